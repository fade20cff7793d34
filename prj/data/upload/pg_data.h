// The person-group tree PG_Tree: one element per row of table PG (departments and person
// groups), each with its pass permissions (the access objects of AO_Tree its persons may
// pass) and its working-time schedule. The card and fingerprint upload walks it to find the
// devices of a group; Server's terminal notifications link each group to its schedule.
//
// Only the records, the tree and the look-up live here; loading and saving the tree (table
// PG, blobs LST_PZ and MRV_OBJS) belong to the group-tree loaders of the two programs.
// The tree takes no lock: Server guards it with PWT_Lock, Wardesk uses it on its GUI thread.
#pragma once

#include "prj/dataexch/hw_ao.h"
#include "prj/funct/list.h"
#include "platform/base/wintypes.h"

struct T_ELEM_WT;  // a schedule element of the working-time schedule lists

constexpr int PG_MRV_OBJS_SIZE = 8192;  // the working-time objects text, terminator included

// One pass permission of a group (element of T_PG_DATA::list_AO).
struct T_ELEM_PG_AO : T_TREE_ELEM {  // iE: the permitted access object's iE; Txt: its name
  LINK_SLOT<T_ELEM_AO> pAO;  // the permitted access object of AO_Tree
  LONG MRV_Mark;             // 2: the object counts for working time for this group
  LONG Flags;                // 1: made by the permission editor (kept as stored)

  T_ELEM_PG_AO();
};

struct T_PG_DATA {
  DWORD Id;          // PG.ID
  DWORD Id_Parent;   // PG.ID_PARENT; 0 for a root group
  LONG Type;         // the group kind (low 16 bits of PG.TYPE); EDT holds it too
  LONG cnt_AO;       // number of pass permissions
  DWORD cnt_P;       // number of persons of the group
  C_LIST list_AO;    // T_ELEM_PG_AO; no delete callback
  char MRV_Objs[PG_MRV_OBJS_SIZE];  // iE values of the working-time objects, "," between
  LONG MRV_ObjsLen;
  DWORD Id_WT;                 // PG.ID_WT_SCHEDULE
  LINK_SLOT<T_ELEM_WT> pE_WT;  // the schedule element in force; null until linked

  T_PG_DATA();
  ~T_PG_DATA();
  T_PG_DATA(const T_PG_DATA&) = delete;
  T_PG_DATA& operator=(const T_PG_DATA&) = delete;
};

// One department or person group; iE is the tree's own running id, not PG.ID.
struct T_ELEM_PG : T_TREE_ELEM {
  T_PG_DATA Data;

  T_ELEM_PG() {}
};
// The 32-bit image's size, kept so that the tree's element copies match the other programs.
static_assert(sizeof(T_ELEM_PG) == 8580);

// Delete callback of PG_Tree: frees the group's permissions.
void OnDelE_PG(LIST_ELEM* pE);

extern C_TREE_LIST PG_Tree;

// The first group of the tree, in list order, whose Data.Id is `id`; null when none.
T_ELEM_PG* FindPG(DWORD id);
// Adds a copy of the group record to the tree (a root when `pParent` is null) and hands the
// record's permissions over to the copy; the record's own list is left empty.
T_ELEM_PG* AddPG(T_ELEM_PG* pRec, T_ELEM_PG* pParent);
