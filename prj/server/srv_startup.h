// Server start-up steps that need no window: the work folder (Server's own variant: the
// parent of the program's folder, the current folder left alone), the server configuration
// record Server\ccnfg with its state word, the database path, the engine root and the
// installation's database password, the check of the engine's temporary folders, and the
// schema update. The control window runs them in its start order; the core (f_server_core.h)
// and the configuration export and import (u_impexp.h) read what they set.
//
// Paths: WorkPath and DB_Path are native UTF-8 paths ('/'); names appended to WorkPath keep
// the system's relative form ("Data\DB\Tmp"), which every file operation accepts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/base/wintypes.h"

constexpr int SRV_WORK_PATH_SIZE = 261;  // characters with the terminator

// The work folder with its trailing separator (set by InitWorkDirs_Server).
extern char WorkPath[SRV_WORK_PATH_SIZE];
extern std::int32_t WorkPath_len;

// ---- Server\ccnfg -------------------------------------------------------------------------

enum SRV_STATE : WORD {
  SRV_STATE_NORMAL = 0,
  SRV_STATE_IMPORT_ERR = 1,  // the last import failed
  SRV_STATE_EXPORTED = 2,    // the data were exported: this server's life as a server ended
};

// Stored raw and whole. Nothing reads the reserved bytes; they are written back as read.
struct T_SRV_CNFG {
  BYTE Rsrv1[10];
  WORD State;
  BYTE Rsrv2[8];
};
static_assert(sizeof(T_SRV_CNFG) == 20);
static_assert(offsetof(T_SRV_CNFG, State) == 10 && offsetof(T_SRV_CNFG, Rsrv2) == 12);

constexpr const char* SRV_CNFG_FILE = "Server\\ccnfg";
extern T_SRV_CNFG srvCnfg;

// Reads Server\ccnfg (zero-filled first: a missing or short file gives 0 for what it lacks).
bool LoadSrvCnfg();
// Writes the whole record.
bool SaveSrvCnfg();
// Sets the state, writes the record and logs "State: %u".
bool SetSrvState(WORD state);

// ---- work folder and paths ------------------------------------------------------------------

// WorkPath is the parent of the program's folder (programPath: the program file, null for
// this process's own); creates Log (the log's folder from now on), Data and Data\Backup in
// it. The current folder is not changed. Also the work folder of the common data functions
// (LoadCnfgData, the hardware files).
void InitWorkDirs_Server(const char* programPath = nullptr);

// The database folder under WorkPath + "Data\" for a build kind: 1 "DB_Bin", 2 "DB_Src",
// 5 "DB_NoPass", 7 "DB_OEM01" when that folder exists, otherwise "DB".
const char* GetDbFolder(int buildKind);

constexpr int SRV_BUILD_KIND = 2;  // the schema engine's "Debug_Src"
constexpr const char* DB_FILE_NAME = "VESTRAL.FDB";
constexpr const char* FB_ROOT_DIR = "Firebird_5_0";

// Builds DB_Path (the database file; the HELLO reply carries it, the export and import work
// on it) and the embedded attachment's DB_ConnectString, and logs "WorkPath: %s | DB_Path: %s".
// False when the path would not fit.
bool MakeDbPath();

// The engine root WorkPath + "Firebird_5_0" (native, no trailing separator).
std::string FbRootDir();
// Points this process at the installation: the embedded engine at the engine root, the
// database password from Data\DB\SYSDBA.password, Data\HANDLE.dat, the COM port table and
// the hardware files' folder. False (logged) when the password cannot be read.
bool SetSrvInstallPaths();

// A database tool (gfix, nbackup): the engine root's own copy when it is there and can be
// run, else the system's (/usr/bin).
std::string DbToolPath(const char* name);

// ---- the engine's temporary folders ----------------------------------------------------------

// Checks the "TempDirectories" setting of the engine root's firebird.conf: when it names no
// existing folder, the line is kept behind a "#" and a new setting points at
// WorkPath + "Data\DB\Tmp". Every outcome is a log line at most; the start goes on.
void CheckFbTempDir();
// The same on the given engine folder.
void CheckFbTempDir(const std::string& engineDir);

// The text work of the check, on its own: finds the setting in `conf` and, when none of its
// folders exists (relative ones under engineDir), builds the new text with `newDir` and the
// date. 0 nothing to change (no setting, empty, or a folder exists), 1 *pNew built; the old
// value goes to *pOld either way.
int FbConfTempDirFix(const std::string& conf, const std::string& engineDir, const std::string& newDir,
                     const SYSTEMTIME& date, std::string* pNew, std::string* pOld);

// ---- schema ----------------------------------------------------------------------------------

// Brings the database at DB_Path to the program's schema: 0 applied or current (the stored
// overlap rules then checked), 1 attach failed, 2 database error, 3 database newer than the
// program, 4 roll-back refused.
int UpdateDbSchema();
// The schema engine's log callback: one log line.
void DbSchemaLog(const char* text);
