// Common data functions of Wardesk and Server: the work folder with its global path
// buffer, small raw records read and written whole (the client's Client\ccnfg), backups
// of the data files, folder removal, ZIP archives and the file-choice dialog.
//
// Paths are the file system's 8-bit texts (UTF-8 here, where the system had its ANSI code
// page); either separator is accepted everywhere (platform/fs), and the work folder keeps
// the separator the program file's path has.
//
// The path buffer has no lock and holds one name at a time: a name appended by one caller
// is valid until the next caller appends its own. Everything here runs on the caller's
// thread and blocks it while it works.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/base/wintypes.h"
#include "prj/funct/log.h"

// ---- work folder (InitWorkDirs) ------------------------------------------------------

constexpr int WORK_DIR_SIZE = 261;  // characters with the terminator

// The work folder with its trailing separator in the first WorkDir_len characters; users
// write a relative name at WorkDir_len and use the whole buffer as the full path.
extern char WorkDir[WORK_DIR_SIZE];
extern std::int32_t WorkDir_len;
// The work folder's Log folder with its trailing separator, in UTF-16: the log module's
// folder (LogDir of prj/funct/log.h), which the log file's path is built from.
extern WCHAR (&LogDirW)[LOG_PATH_SIZE];
extern std::int32_t LogDirW_len;

// Finds the work folder (the parent of the program's folder), makes the program's folder
// the current directory and creates Log, Data and Data\Backup in the work folder.
// Runs once at start-up, before the log is opened.
void InitWorkDirs();

// Writes `name` at WorkDir_len; false (nothing written) when the whole path would not
// fit the buffer.
bool SetWorkDirName(const char* name);

// ---- raw configuration records -------------------------------------------------------

// Reads the file (relative to the work folder) into the record: zero-filled first, true
// only when `len` bytes came; bytes beyond `len` are ignored, a short file keeps the
// bytes read and zeros after them.
bool LoadCnfgData(const char* name, void* rec, std::int32_t len);
// Creates (replaces) the file with the record's `len` bytes, whole or not at all (a new
// file renamed over the old one); true when all were written.
bool SaveCnfgData(const char* name, const void* rec, std::int32_t len);

// The client configuration record, also the layout of the file Client\ccnfg (the older
// form of the file has the first 8 bytes only).
struct T_CL_CNFG {
  DWORD ServerIP;  // IPv4 of the computer that runs Server, network order; 0 = none
  DWORD Port;      // 5001 when 0 (set by the client start-up); not otherwise read
  BYTE UseFP;      // 1: a fingerprint scanner is used on this workstation
  BYTE Rsrv[3];    // zero

  T_CL_CNFG() : ServerIP(0), Port(0), UseFP(0), Rsrv{0, 0, 0} {}
};
static_assert(sizeof(T_CL_CNFG) == 12);
static_assert(offsetof(T_CL_CNFG, Port) == 4 && offsetof(T_CL_CNFG, UseFP) == 8);

constexpr const char* CL_CNFG_FILE = "Client\\ccnfg";
constexpr std::int32_t CL_CNFG_SIZE = 12;
constexpr std::int32_t CL_CNFG_SIZE_OLD = 8;

extern T_CL_CNFG clCnfg;

// The client start-up's read of Client\ccnfg into clCnfg: the 12-byte form, else the
// older 8-byte one, else all zero; logs the server address. True when either form read.
bool LoadClCnfg();
// Writes the whole 12-byte clCnfg to Client\ccnfg.
bool SaveClCnfg();

// Deletes from the Log folder every file whose name ends, before its extension, in the
// log names' date and time (" dd.mm.yyyy hh-mm-ss") dated before today less
// LogKeepDays days; returns the number of files deleted. No program calls it.
extern std::int32_t LogKeepDays;
std::int32_t DelOldLogFiles();

// ---- backups and folders ---------------------------------------------------------------

// Copies Data\*.dat and Data\*.json of the work folder into Data\Backup\MM.DD.YYYY\ (the
// month first), keeping their times and modes; a copy that fails is logged and the others
// go on. Returns nothing, as the pages that call it expect nothing.
void BackupData();
// The backup folder's name for a date: "Data\Backup\%02i.%02i.%i" (month, day, year).
void BackupDirName(const SYSTEMTIME& st, char* buff, std::size_t size);

// Remove a folder with everything in it; a failure is logged with the path. No program
// calls them.
bool RmDir(const char* path);
bool RmDirW(const WCHAR* path);

// ---- ZIP archives (funct_zip.cpp) ------------------------------------------------------

// Writes the 22 bytes of an empty archive (end-of-central-directory record only).
bool CreateEmptyZipFile(const WCHAR* zipPath);
// Packs a file, or a folder with everything in it, into a new archive: a folder becomes
// the archive's top entry under its own name. True when the archive was written and holds
// at least one entry; on false no archive file is left behind.
bool ZipFile(const WCHAR* srcPath, const WCHAR* zipPath);
// Extracts every entry of the archive into the destination folder (which must exist),
// replacing existing files. An archive with an entry that would land outside the folder
// (absolute name, drive, "..", a link) is refused whole before anything is written.
// True when every entry was extracted.
bool UnzipFile(const WCHAR* zipPath, const WCHAR* dstPath);
// Number of entries in the archive, 0 when it cannot be read.
std::int32_t GetZipItemsCount(const WCHAR* zipPath);
