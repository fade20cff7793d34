// Data files of the work folder's Data folder: the name tables of the file kinds, the file
// primitives the hardware JSON files are written and migrated with (temporary file moved
// over the target, exclusive open with delete-on-close), and the load-or-migrate step of
// one file kind. Wardesk and Server share the files through the file system only.
#pragma once

#include <cstddef>
#include <cstdio>
#include "platform/base/wintypes.h"
#include "prj/funct/list.h"

// Index of the two name tables ("Data\<name>.dat" and "Data\<name>.json").
enum HW_DATA_FILE : int {
  HW_DATA_FILE_IND = 0,  // kept for the numbering, as are 1, 2, 12 and 14
  HW_DATA_FILE_HW_CNFG = 1,
  HW_DATA_FILE_HW_AP = 2,
  HW_DATA_FILE_HW_AO = 3,
  HW_DATA_FILE_HW_COM = 4,
  HW_DATA_FILE_HW_ETH = 5,
  HW_DATA_FILE_HW_QX_RS485 = 6,
  HW_DATA_FILE_HW_QX_UDP = 7,
  HW_DATA_FILE_HW_ZRG = 8,
  HW_DATA_FILE_HW_PLX = 9,
  HW_DATA_FILE_HW_MRVT1 = 10,
  HW_DATA_FILE_HW_MRVT2 = 11,
  HW_DATA_FILE_PZ = 12,
  HW_DATA_FILE_HANDLE = 13,  // the ".dat" name is the device-socket hand-over file
  HW_DATA_FILE_TS = 14,
};
constexpr int NUM_OF_HW_DATA_FILES = 15;
constexpr int DATA_FILE_NAME_SIZE = 32;
constexpr int DATA_FILE_PATH_SIZE = 261;  // full paths: at most 260 characters
constexpr int DATA_FILE_TMP_NAME_SIZE = 64;

extern const char DataFileNames_Dat[NUM_OF_HW_DATA_FILES][DATA_FILE_NAME_SIZE];
extern const char DataFileNames_Json[NUM_OF_HW_DATA_FILES][DATA_FILE_NAME_SIZE];

// The work folder every relative name is taken from, with its trailing separator. Each
// program sets it once while it finds its work folder; empty means the current folder.
void SetDataFileWorkDir(const char* workDir);
const char* GetDataFileWorkDir();

// The buffer holding the work folder + `name`, or null when that does not fit `cap`.
char* DataFilePath(char* buff, std::size_t cap, const char* name);
// A stream opened "wb" on `name` + ".tmp" (replacing an old temporary file), its relative
// name put into `tmpName`; null (logged) when the name does not fit or the file cannot be
// made. A writer already writing the same temporary file makes it fail rather than mix
// the two texts.
std::FILE* CreateDataFileTmp(const char* name, char* tmpName, std::size_t tmpCap);
// Moves the temporary file over the target in one step (a reader sees the old or the new
// file); true when the temporary file now is the target. On failure the temporary file is
// deleted and the target stays as it was.
bool ReplaceDataFile(const char* tmpName, const char* name);
// The existing file opened "rb" for exclusive use (one process at a time migrates an
// older file), or null; `busy` tells that another process holds it.
std::FILE* OpenDataFileExcl(const char* name, bool* busy);
// Marks a stream of OpenDataFileExcl so that the file is gone once it is closed.
bool SetDelOnClose(std::FILE* pF);

// The hooks of one file kind. The ".dat" reader reads the older list file from the open
// stream; when it fails it has closed the stream (as the list file functions do).
using LOAD_DAT_FUNCT = bool (*)(std::FILE* pF, int iFile, C_LIST* pList);
using SAVE_JSON_FUNCT = bool (*)(int iFile, C_LIST* pList);
using LOAD_JSON_FUNCT = int (*)(int iFile, C_LIST* pList);

// Loads one file kind: an older ".dat" file that is there is read, written as JSON and,
// when that succeeded, deleted (1; -1 when it cannot be read, the list then empty and the
// file kept); without one the JSON reader's result (1 loaded, 0 no file, -1 bad). While
// another process migrates the ".dat" file, its JSON file is awaited (about 5 s).
int LoadDataFile(int iFile, LOAD_DAT_FUNCT onLoadDat, SAVE_JSON_FUNCT onSaveJson,
                 LOAD_JSON_FUNCT onLoadJson, C_LIST* pList);
