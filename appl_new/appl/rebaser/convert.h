// The conversion of the generation-0 configuration the readers of funct_0 loaded into the
// current one, in memory, in three stages that find what the earlier ones made by id (ids
// are carried over unchanged): the device records (QX_UDP, ETH, PLX, ZRG; QX_RS485 and COM
// entries are dropped), the access-object tree with one access-point list per object, and
// every person group's pass zones as the access objects they cover. Nothing is written
// here: the groups' lists wait in ConvGroups for the one transaction that stores them.
//
// Every stage expects its target lists empty, as the program starts them.
#pragma once

#include <memory>
#include <vector>

#include "funct_0.h"
#include "prj/data/upload/pg_data.h"

// The converted groups, in the order of Tree_PG_0; each holds Data.Id and Data.list_AO.
extern std::vector<std::unique_ptr<T_ELEM_PG>> ConvGroups;

// DevList_QX_UDP, DevList_ETH (slots bound to the converted QX_UDP records), DevList_PLX
// and DevList_ZRG from their generation-0 lists; DevList_QX_RS485 takes only the next id.
void ConvertDevices();
// Tree_AO from Tree_AP_0, every device access point in its location's list_AP and its
// converted device bound to it.
void ConvertTree();
// ConvGroups from Tree_PG_0 and List_PZ_0; each access object's cnt_PG counts the entries
// that name it.
void ConvertGroups();
// The three stages in order.
void Convert();
// Empties ConvGroups and every current list the stages fill.
void ClearConverted();
