// Configuration export and import of Server: the whole installation's data (the database
// and the hardware configuration files) moved to another server computer in one ZIP archive
// with the layout
//   _Vestral_cnfg_/                      the one top folder
//   _Vestral_cnfg_/Data/HW_*.dat, HW_*.json   the hardware configuration files
//   _Vestral_cnfg_/Data/DB/VESTRAL.FDB   the database, copied while it is shut down
// Both run on the control window's thread, stop the core first and take the database offline
// with gfix for the time of the copy; whatever happens, a database they took offline is
// brought online again before they return. The work is done in a private temporary folder
// (made for this run, readable by this user only) that is removed at the end.
//
// The import changes the live data only after the archive was checked and unpacked and the
// engine confirmed the shutdown: the archive must hold the members above and nothing else
// (no other folders or files, no links, nothing outside its top folder, no hardware file
// larger than its readers load), and the disks must have room for what it unpacks to. The current
// database and the hardware files it replaces are kept aside until the new ones are in place
// and the engine has opened the new database; a failure puts them back.
//
// Failures are message boxes with their "Err#" numbers through the box function the
// window installs (without one, the log only).
#pragma once

#include <cstdint>
#include <string>
#include "platform/base/wintypes.h"

using IMPEXP_BOX_FN = void (*)(int kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint);
void ImpExp_SetMsgBox(IMPEXP_BOX_FN fn);

constexpr const char* CNFG_ARCHIVE_DIR = "_Vestral_cnfg_";

enum IMPEXP_FORM : int { IMPEXP_EXPORT = 0, IMPEXP_IMPORT = 1 };

// The archive name as both buttons make it: the exports' one name rule (NameWithExt) with
// ".zip".
std::u16string CfgArchiveName(const std::u16string& name);

// What the archive's members unpack to, by its directory.
struct T_CFG_ARCHIVE_SIZE {
  std::uint64_t Total = 0;  // every member, in bytes
};

// Checks the archive's members against the layout above; *pHasDb: it holds the database.
// False (logged) when it cannot be read, holds anything else, or a hardware file larger
// than its readers load (4 MiB for the access objects, 16 MiB for the others). The sizes go
// to *pSize (when given) for the free-space check before unpacking.
bool CheckCfgArchive(const WCHAR* zipPath, bool* pHasDb, T_CFG_ARCHIVE_SIZE* pSize = nullptr);

// The database tool on DB_Path: full shutdown now / back online. True when gfix ended with 0.
bool DB_Shut();
// Back online; on failure the log line and the box of the form. The caller's result stays.
bool DB_Online(IMPEXP_FORM form);

// Writes the archive; true when it was written. The core is stopped from the database
// shutdown on, also after a failure (the caller starts it again).
bool cmfg_Export(const WCHAR* zipPath);
// Takes the archive's database and hardware files over; true when they were taken over.
// On false, *pKept tells whether the previous data are in place as they were (nothing
// changed, or every change was undone); false only when undoing failed as well.
bool cmfg_Import(const WCHAR* zipPath, bool* pKept = nullptr);
