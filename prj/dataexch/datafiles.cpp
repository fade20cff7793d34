// Data file kinds and the file primitives of the hardware files (see datafiles.h). Called
// by the hardware JSON files (hw_json.cpp) and the configuration load of both programs.
#include "prj/dataexch/datafiles.h"

#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/fs/fs.h"
#include "prj/funct/log.h"

const char DataFileNames_Dat[NUM_OF_HW_DATA_FILES][DATA_FILE_NAME_SIZE] = {
    "Data\\IND.dat",       "Data\\HW_CNFG.dat",     "Data\\HW_AP.dat",   "Data\\HW_AO.dat",
    "Data\\HW_COM.dat",    "Data\\HW_ETH.dat",      "Data\\HW_QX_RS485.dat", "Data\\HW_QX_UDP.dat",
    "Data\\HW_ZRG.dat",    "Data\\HW_PLX.dat",      "Data\\HW_MRVT1.dat", "Data\\HW_MRVT2.dat",
    "Data\\PZ.dat",        "Data\\HANDLE.dat",      "Data\\TS.dat"};
const char DataFileNames_Json[NUM_OF_HW_DATA_FILES][DATA_FILE_NAME_SIZE] = {
    "Data\\IND.json",      "Data\\HW_CNFG.json",    "Data\\HW_AP.json",  "Data\\HW_AO.json",
    "Data\\HW_COM.json",   "Data\\HW_ETH.json",     "Data\\HW_QX_RS485.json", "Data\\HW_QX_UDP.json",
    "Data\\HW_ZRG.json",   "Data\\HW_PLX.json",     "Data\\HW_MRVT1.json", "Data\\HW_MRVT2.json",
    "Data\\PZ.json",       "Data\\HANDLE.json",     "Data\\TS.json"};

namespace {

char g_WorkDir[DATA_FILE_PATH_SIZE];

constexpr int REPLACE_TRIES = 5;
constexpr DWORD REPLACE_PAUSE_MS = 100;
constexpr int BUSY_TRIES = 50;
constexpr DWORD BUSY_PAUSE_MS = 100;

}  // namespace

void SetDataFileWorkDir(const char* workDir) {
  std::size_t n = workDir ? std::strlen(workDir) : 0;
  if (n >= sizeof(g_WorkDir)) n = 0;  // a folder that leaves no room for a name is no folder
  std::memcpy(g_WorkDir, workDir, n);
  g_WorkDir[n] = 0;
}

const char* GetDataFileWorkDir() { return g_WorkDir; }

char* DataFilePath(char* buff, std::size_t cap, const char* name) {
  if (!buff || !name) return nullptr;
  std::size_t dir = std::strlen(g_WorkDir), n = std::strlen(name);
  if (dir + n >= cap) return nullptr;
  std::memcpy(buff, g_WorkDir, dir);
  std::memcpy(buff + dir, name, n + 1);
  return buff;
}

std::FILE* CreateDataFileTmp(const char* name, char* tmpName, std::size_t tmpCap) {
  if (!name || !tmpName) return nullptr;
  std::size_t cap = tmpCap < DATA_FILE_TMP_NAME_SIZE ? tmpCap : DATA_FILE_TMP_NAME_SIZE;
  if (std::strlen(name) + 4 >= cap) return nullptr;
  std::strcpy(tmpName, name);
  std::strcat(tmpName, ".tmp");
  char path[DATA_FILE_PATH_SIZE];
  if (!DataFilePath(path, sizeof path, tmpName)) return nullptr;
  std::FILE* pF = OpenFileExclusive(path, "wb");
  if (!pF) LOG_ERR("%s", tmpName);
  return pF;
}

bool ReplaceDataFile(const char* tmpName, const char* name) {
  char from[DATA_FILE_PATH_SIZE], to[DATA_FILE_PATH_SIZE];
  if (!DataFilePath(from, sizeof from, tmpName) || !DataFilePath(to, sizeof to, name)) return false;
  for (int i = 1;; i++) {
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD err = GetLastError();
    if (i == REPLACE_TRIES || (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED)) break;
    Sleep(REPLACE_PAUSE_MS);
  }
  LOG_ERR("MoveFileExA");
  DeleteFileA(from);
  return false;
}

std::FILE* OpenDataFileExcl(const char* name, bool* busy) {
  if (busy) *busy = false;
  char path[DATA_FILE_PATH_SIZE];
  if (!DataFilePath(path, sizeof path, name)) return nullptr;
  std::FILE* pF = OpenFileExclusive(path, "rb");
  if (!pF && busy) {
    DWORD err = GetLastError();
    *busy = err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
  }
  return pF;
}

bool SetDelOnClose(std::FILE* pF) {
  if (pF && SetDeleteOnClose(pF)) return true;
  LOG_ERR("SetFileInformationByHandle");
  return false;
}

int LoadDataFile(int iFile, LOAD_DAT_FUNCT onLoadDat, SAVE_JSON_FUNCT onSaveJson,
                 LOAD_JSON_FUNCT onLoadJson, C_LIST* pList) {
  if (iFile < 0 || iFile >= NUM_OF_HW_DATA_FILES || !onLoadDat || !onSaveJson || !onLoadJson) return -1;
  bool busy = false;
  std::FILE* pF = OpenDataFileExcl(DataFileNames_Dat[iFile], &busy);
  if (pF) {
    if (!onLoadDat(pF, iFile, pList)) {
      // A list read in part is no configuration: the caller gets it empty, as after a
      // bad JSON file, and the file stays for the next start.
      if (pList) pList->Clear();
      return -1;
    }
    if (onSaveJson(iFile, pList)) SetDelOnClose(pF);
    std::fclose(pF);
    return 1;
  }
  if (!busy) return onLoadJson(iFile, pList);
  // Another process is migrating the file: its JSON file appears when it is done.
  for (int i = 0; i < BUSY_TRIES; i++) {
    int rslt = onLoadJson(iFile, pList);
    if (rslt != 0) return rslt;
    Sleep(BUSY_PAUSE_MS);
  }
  LOG_MSSG("%s: файл занят другим процессом", DataFileNames_Dat[iFile]);
  return -1;
}
