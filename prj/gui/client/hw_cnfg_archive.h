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
// The import checks every member against the layout (and its size against what the readers
// load) before it unpacks anything, takes only an archive with both the database copy and
// hardware files, checks the room on the disks, runs only while Server does not answer, and
// restores the database into a new file; then the live database is shut down (which ends
// every other attachment, so no workstation goes on writing into the file set aside), the
// new file is put in place on disk with the hardware files, the replaced ones kept aside
// until the engine opened the new database, and put back (and in work again) on any failure.
#pragma once

#include <functional>
#include <string>

#include "prj/data/cnfg_archive.h"

// Where the archive's pieces come from and go to.
struct T_CNFG_ARCHIVE_ENV {
  std::string WorkDir;  // the installation's work folder, with its trailing '/'
  std::string DbName;   // the database as nbackup attaches it (a path or "host/port:path")
  std::string DbFile;   // the database file that the import replaces
  std::string Tool;     // nbackup
};
// The installation's: WorkDir, the database file Data/DB/VESTRAL.FDB (attached as the
// connection string names it, when one is set), the engine root's nbackup or the system's.
T_CNFG_ARCHIVE_ENV CnfgArchiveEnv();

// Checks the archive's members against the layout (CheckCnfgArchiveMembers with the
// database copy VESTRAL.nbk).
bool CheckCnfgArchive(const std::string& zipPath, T_CNFG_ARCHIVE_MEMBERS* pMembers);

// 0, or the number of the failed step as the boxes name it ("Err#N"): export 1 temporary
// folder, 2 its Data folder, 3 no list file copied, 4 its DB folder, 5 nbackup, 6 archive.
int CnfgArchiveExport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env);
// 0, or: 1 the archive refused or not unpacked, 2 the hardware files not replaced, 3 the
// database not restored, not shut down, not swapped in or not opened again. On every failure the database
// and the hardware files are as they were. The database connection of this program is
// closed for the swap and opened again.
int CnfgArchiveImport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env);

// The bar's handlers: the questions, the file dialog, the busy bar, the work and the boxes.
// Once the archive is taken over, the import calls closePages (the bar's pages show what the
// reload frees), reloads the hardware configuration and the department tree and then points
// the devices' events at Server; true when all of it succeeded.
void HW_CnfgSaveToFile();
bool HW_CnfgLoadFromFile(const std::function<void()>& closePages);
