// The converter's data module: what it writes of the converted installation. The current
// lists are the system's own (prj/hw device lists, prj/dataexch AO_Tree, whose load, links,
// delete callbacks and group blobs the system has built); here are the converter's names
// for them, the check that an installation still holds generation-0 data, and the save of
// the converted configuration, which keeps the old data whole until everything is written:
//   SaveHW_Cnfg     the nine list files to "<name>.tmp" beside their targets;
//   WriteGroupsPZ   every group's CNT_PZ and LST_PZ in one transaction;
//   ReplaceHW_Cnfg  the temporary files moved over the targets (LogSaved: "Saved:" and the counts).
// A step that fails leaves every target file and row as it was (DropHW_Cnfg removes the
// temporary files), and has logged why.
//
// The conversion is redone until it is complete: before the first file is replaced, the
// files as they were are kept in Data\HW_GEN0, and the converted files that go over them in
// Data\HW_GEN0\new (second names of the same files, the folder appearing whole); the
// marker Data\HW_CONV.done, written once the files and the groups' rows are converted, says
// the conversion is complete, and only then the kept files go. Each of these steps is on disk
// (files and folders synced) before the next one relies on it. A run that finds the kept
// folder without the marker puts back the files that are still the converted ones and
// starts anew, unless the database tells that the rows are in (the caller's check: the
// rows' transaction leaves its mark there). A Data\HW_GEN0 without the record is not a
// conversion's: nothing in it is put back, and no file is removed for it.
//
// Data and Data\HW_GEN0 are reached through descriptors, every file and folder in them below
// those without following a link (data_dir.h): the update runs the converter as root, and
// members of the group write Data. A link or a second name of a file where a data file should
// be is logged and fails the step that met it.
#pragma once

#include <vector>

#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/hw/inc/dev_data.h"

// The converter's names of the current lists.
inline C_TREE_LIST& Tree_AO = AO_Tree;
inline DEV_LIST& DevList_COM = DevList_COM_PORT;

namespace conv {

// True when the installation is of the current form already: the marker exists, or (no
// conversion begun) Data\HW_AO.dat or a Data\HW_*.json file exists, or a device list file
// holds records of the current size. Logs what it found.
bool IsConverted();
// True when one of the six generation-0 device list files exists (an installation of that
// generation has them; one of the current generation without hardware has none).
bool HasGen0Files();

// Whether a conversion was begun and not completed (the kept folder with its record of the
// converted files, without the marker).
bool ConversionBegun();
// Keeps the files as they are now (those of the nine that exist) and the temporary files of
// SaveHW_Cnfg before they replace them; false (logged) when they cannot all be kept, or a
// Data\HW_GEN0 is there already, and then nothing is kept.
bool KeepOldFiles();
// Of a conversion begun: every target that is still the converted file gets its kept file
// back, or goes when it did not exist before; a target that is not the converted file is
// left as it is (logged when it is not the old file either). True when done (or no
// conversion was begun). False (logged) leaves the kept folder for the next run.
bool RestoreOldFiles();
// Writes the marker, then removes the kept files (each failure logged). False when the marker
// is not written: the kept files stay, for the next run to complete the conversion. Called once the
// files and the rows are converted: without the marker the converted files then tell the
// current form, without the kept files nothing is put back.
bool MarkConverted();

// The eight device list files (COM, ETH, QX_RS485, QX_UDP, PLX, ZRG, MRVT1, MRVT2) to
// their temporary names; false at the first that fails.
bool SaveHW_list();
// SaveHW_list, then Data\HW_AO.dat (each object followed by its access points) to its
// temporary name. On false no temporary file is left.
bool SaveHW_Cnfg();
// Moves the nine temporary files over their targets. False (logged) when one could not be
// moved; the temporary files left are removed.
bool ReplaceHW_Cnfg();
// "Saved:" and the counts of the saved lists (logged by the caller once the whole
// conversion is written).
void LogSaved();
// Removes whatever temporary files SaveHW_Cnfg left.
void DropHW_Cnfg();

// Every group's CNT_PZ (the number of its permissions) and LST_PZ, then `mark` (when given),
// all in one transaction: true when committed, false (nothing changed) otherwise. A group
// without row ID fails it.
bool WriteGroupsPZ(const std::vector<T_ELEM_PG*>& groups, const char* mark = nullptr);

}  // namespace conv
