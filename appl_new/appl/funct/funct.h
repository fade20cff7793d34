// The converter's data module: what it writes of the converted installation. The current
// lists are the system's own (prj/hw device lists, prj/dataexch AO_Tree, whose load, links,
// delete callbacks and group blobs the system has built); here are the converter's names
// for them, the check that an installation still holds generation-0 data, and the save of
// the converted configuration, which keeps the old data whole until everything is written:
//   SaveHW_Cnfg     the nine list files to "<name>.tmp" beside their targets;
//   WriteGroupsPZ   every group's CNT_PZ and LST_PZ in one transaction;
//   ReplaceHW_Cnfg  the temporary files moved over the targets, then "Saved:" and the counts.
// A step that fails leaves every target file and row as it was (DropHW_Cnfg removes the
// temporary files), and has logged why.
#pragma once

#include <vector>

#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/hw/inc/dev_data.h"

// The converter's names of the current lists.
inline C_TREE_LIST& Tree_AO = AO_Tree;
inline DEV_LIST& DevList_COM = DevList_COM_PORT;

namespace conv {

// True when the installation is of the current form already: Data\HW_AO.dat or a
// Data\HW_*.json file exists, or a device list file holds records of the current size.
// Logs what it found.
bool IsConverted();

// The eight device list files (COM, ETH, QX_RS485, QX_UDP, PLX, ZRG, MRVT1, MRVT2) to
// their temporary names; false at the first that fails.
bool SaveHW_list();
// SaveHW_list, then Data\HW_AO.dat (each object followed by its access points) to its
// temporary name. On false no temporary file is left.
bool SaveHW_Cnfg();
// Moves the nine temporary files over their targets and logs "Saved:" with the counts.
// False (logged) when one could not be moved; the temporary files left are removed.
bool ReplaceHW_Cnfg();
// Removes whatever temporary files SaveHW_Cnfg left.
void DropHW_Cnfg();

// Every group's CNT_PZ (the number of its permissions) and LST_PZ, all in one transaction:
// true when committed, false (nothing changed) otherwise. A group without row ID fails it.
bool WriteGroupsPZ(const std::vector<T_ELEM_PG*>& groups);

}  // namespace conv
