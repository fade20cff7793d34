// The configuration archive of the workstation: the installation's hardware list files and
// a level-0 copy of its database in one ZIP archive, written and taken back on the computer
// Server runs on. The hardware bar's two buttons for it are created hidden.
//
// The archive:
//   _Vestral_cnfg_/                         the one top folder
//   _Vestral_cnfg_/Data/HW_*.dat, HW_*.json  the hardware list files
//   _Vestral_cnfg_/Data/DB/VESTRAL.nbk      the database copy (nbackup, level 0)
//
// Nothing goes through a command interpreter: the files are copied by our own file
// operations, nbackup gets an argument vector and its account in its environment, and the
// work is done in a private temporary folder of this run that is removed on every way out.
// The import checks the archive's members against the layout above before it unpacks
// anything, runs only while Server does not answer, restores the database into a new file
// that replaces the current one only once it reads as a database (the current one is put
// back when the swap fails), and only then replaces the hardware files.
#pragma once

#include <string>

// Where the archive's pieces come from and go to.
// The archive's one top folder.
inline constexpr const char* CNFG_ARCHIVE_TOP = "_Vestral_cnfg_";

struct T_CNFG_ARCHIVE_ENV {
  std::string WorkDir;  // the installation's work folder, with its trailing '/'
  std::string DbName;   // the database as nbackup attaches it (a path or "host/port:path")
  std::string DbFile;   // the database file that the import replaces
  std::string Tool;     // nbackup
};
// The installation's: WorkDir, the database file Data/DB/VESTRAL.FDB (attached as the
// connection string names it, when one is set), the engine root's nbackup or the system's.
T_CNFG_ARCHIVE_ENV CnfgArchiveEnv();

// Checks the archive's members against the layout; *pHasDb: it holds the database copy.
bool CheckCnfgArchive(const std::string& zipPath, bool* pHasDb);

// 0, or the number of the failed step as the boxes name it ("Err#N"): export 1 temporary
// folder, 2 its Data folder, 3 no list file copied, 4 its DB folder, 5 nbackup, 6 archive.
int CnfgArchiveExport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env);
// 0, or: 1 the archive refused or not unpacked, 2 the hardware files not replaced, 3 the
// database not restored or not swapped in (the hardware files are then untouched). The
// database connection of this program is closed for the swap and opened again.
int CnfgArchiveImport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env);

// The bar's handlers: the questions, the file dialog, the busy bar, the work and the boxes.
// The import reloads the hardware configuration and the department tree and then points
// the devices' events at Server; the bar closes its pages itself once it returns true.
void HW_CnfgSaveToFile();
bool HW_CnfgLoadFromFile();
