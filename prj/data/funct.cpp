// Work folder, raw configuration records, backups and folder removal (see funct.h).
// Owns the global path buffer WorkDir and the client record clCnfg; called from the
// start-up of Wardesk and from its hardware and settings pages.
#include "prj/data/funct.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/fs.h"
#include "prj/dataexch/datafiles.h"
#include "prj/funct/udp_socket.h"

char WorkDir[WORK_DIR_SIZE];
std::int32_t WorkDir_len = 0;
WCHAR (&LogDirW)[LOG_PATH_SIZE] = LogDir;
std::int32_t LogDirW_len = 0;
T_CL_CNFG clCnfg;
std::int32_t LogKeepDays = 0;

namespace {

constexpr int LOG_DIR_UNITS = 260;  // LogDirW holds at most this many units with its zero

// Cuts WorkDir right after the last separator before `end`; its index, or -1 when none.
int CutAtSeparator(int end) {
  for (int i = end - 1; i >= 0; i--) {
    if (IsPathSep(WorkDir[i])) {
      WorkDir[i + 1] = 0;
      return i;
    }
  }
  return -1;
}

void MakeWorkSubDir(const char* name) {
  if (SetWorkDirName(name)) CreateDirectoryA(WorkDir);  // an existing folder is fine
}

}  // namespace

bool SetWorkDirName(const char* name) {
  std::size_t n = name ? std::strlen(name) : 0;
  if (WorkDir_len < 0 || static_cast<std::size_t>(WorkDir_len) + n >= sizeof(WorkDir)) return false;
  std::memcpy(WorkDir + WorkDir_len, name, n);
  WorkDir[WorkDir_len + n] = 0;
  return true;
}

void InitWorkDirs() {
  WorkDir[0] = 0;
  DWORD len = GetModuleFileNameA(nullptr, WorkDir, WORK_DIR_SIZE);
  WorkDir[len < WORK_DIR_SIZE ? len : WORK_DIR_SIZE - 1] = 0;
  WorkDir_len = 0;
  // The program's own folder becomes the current one; its parent is the work folder.
  int first = CutAtSeparator(static_cast<int>(std::strlen(WorkDir)));
  if (first >= 0) {
    SetCurrentDirectoryA(WorkDir);
    int second = CutAtSeparator(first);
    if (second >= 0) WorkDir_len = second + 1;
  }
  if (WorkDir_len == 0) WorkDir[0] = 0;

  MakeWorkSubDir("Log\\");
  std::u16string logDir = Utf16FromUtf8(std::string_view(WorkDir, std::strlen(WorkDir)));
  if (logDir.size() > LOG_DIR_UNITS) logDir.resize(LOG_DIR_UNITS);
  std::memcpy(LogDirW, logDir.data(), logDir.size() * sizeof(WCHAR));
  LogDirW[logDir.size()] = 0;
  LogDirW_len = static_cast<std::int32_t>(logDir.size());

  MakeWorkSubDir("Data\\");
  MakeWorkSubDir("Data\\Backup\\");
  WorkDir[WorkDir_len] = 0;
  SetDataFileWorkDir(WorkDir);  // the hardware files live under the same work folder
}

bool LoadCnfgData(const char* name, void* rec, std::int32_t len) {
  if (!rec || len < 0) return false;
  std::memset(rec, 0, static_cast<std::size_t>(len));
  if (!SetWorkDirName(name)) {
    LOG_MSSG("LoadCnfgData. path too long: %s", name ? name : "");
    return false;
  }
  LOG_MSSG("LoadCnfgData. %s", WorkDir);
  std::FILE* pF = FileOpen(WorkDir, "rb");
  if (!pF) {
    LOG_ERRNO("%s", name);
    return false;
  }
  std::size_t got = std::fread(rec, 1, static_cast<std::size_t>(len), pF);
  std::fclose(pF);
  if (got != static_cast<std::size_t>(len)) {
    LOG_MSSG("fread: %u | %i", static_cast<unsigned>(got), len);
    LOG_ERRNO("fread. (Rslt != DataLen)");
    return false;
  }
  return true;
}

bool SaveCnfgData(const char* name, const void* rec, std::int32_t len) {
  if (!rec || len < 0) return false;
  if (!SetWorkDirName(name)) {
    LOG_MSSG("SaveCnfgData. path too long: %s", name ? name : "");
    return false;
  }
  LOG_MSSG("SaveCnfgData. %s", WorkDir);
  // Written whole beside the file and renamed over it: a failed or cut write (a full disk,
  // the end of the process) leaves the old record, never a part of the new one. In the
  // installation the record lies in a sticky folder (Client, Server) where a member may not
  // replace a file root or another member made: the record is then written over it in place.
  if (!WriteFileShared(WorkDir, rec, static_cast<std::size_t>(len))) {
    LOG_ERR("%s", name);
    return false;
  }
  return true;
}

bool LoadClCnfg() {
  bool ok = LoadCnfgData(CL_CNFG_FILE, &clCnfg, CL_CNFG_SIZE) ||
            LoadCnfgData(CL_CNFG_FILE, &clCnfg, CL_CNFG_SIZE_OLD);
  LOG_MSSG("clCnfg.ServerIP: %s", IPtoStr(clCnfg.ServerIP));
  return ok;
}

bool SaveClCnfg() { return SaveCnfgData(CL_CNFG_FILE, &clCnfg, CL_CNFG_SIZE); }

// ---- old log files ----------------------------------------------------------------------

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DayNumber(int y, int m, int d) {
  y -= m <= 2;
  std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - static_cast<int>(era * 400);
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool Digits(const char* s, int n, int* v) {
  *v = 0;
  for (int i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    *v = *v * 10 + (s[i] - '0');
  }
  return true;
}

// The date of a log name "<name> dd.mm.yyyy hh-mm-ss.<ext>", as a day number.
bool LogNameDay(const std::string& name, std::int64_t* day) {
  std::size_t dot = name.rfind('.');
  std::size_t end = dot == std::string::npos ? name.size() : dot;
  constexpr std::size_t kStamp = 20;  // " dd.mm.yyyy hh-mm-ss"
  if (end < kStamp) return false;
  const char* s = name.c_str() + end - kStamp;
  int d, m, y, hh, mi, ss;
  if (s[0] != ' ' || s[3] != '.' || s[6] != '.' || s[11] != ' ' || s[14] != '-' || s[17] != '-')
    return false;
  if (!Digits(s + 1, 2, &d) || !Digits(s + 4, 2, &m) || !Digits(s + 7, 4, &y) ||
      !Digits(s + 12, 2, &hh) || !Digits(s + 15, 2, &mi) || !Digits(s + 18, 2, &ss))
    return false;
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  *day = DayNumber(y, m, d);
  return true;
}

}  // namespace

std::int32_t DelOldLogFiles() {
  std::string dir = Utf8FromUtf16(std::u16string_view(LogDirW, wcslen16(LogDirW)));
  std::vector<DirEntry> entries;
  if (!ListDir(dir + "*.*", &entries)) return 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::int64_t limit = DayNumber(now.wYear, now.wMonth, now.wDay) - LogKeepDays;
  std::int32_t deleted = 0;
  for (const DirEntry& e : entries) {
    std::int64_t day = 0;
    if (e.IsFolder() || !LogNameDay(e.name, &day) || day >= limit) continue;
    if (DeleteFileA((dir + e.name).c_str())) deleted++;
  }
  return deleted;
}

// ---- backups and folders ----------------------------------------------------------------

void BackupDirName(const SYSTEMTIME& st, char* buff, std::size_t size) {
  std::snprintf(buff, size, "Data\\Backup\\%02i.%02i.%i", int{st.wMonth}, int{st.wDay},
                int{st.wYear});
}

void BackupData() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  char name[64];
  BackupDirName(st, name, sizeof(name));
  if (!SetWorkDirName(name)) {
    LOG_MSSG("BackupData. path too long: %s", name);
    return;
  }
  std::string backupDir = WorkDir;
  CreateDirectoryA(backupDir.c_str());  // an existing folder is fine: it gets the new copies
  WorkDir[WorkDir_len] = 0;
  std::string dataDir = std::string(WorkDir) + "Data\\";

  // Copied file by file (no command interpreter), keeping times and modes.
  for (const char* pattern : {"*.dat", "*.json"}) {
    std::vector<DirEntry> entries;
    if (!ListDir(dataDir + pattern, &entries)) {
      LOG_ERR("BackupData. %s%s", dataDir.c_str(), pattern);
      continue;
    }
    for (const DirEntry& e : entries) {
      if (e.IsFolder()) continue;
      std::string from = dataDir + e.name;
      std::string to = backupDir + "\\" + e.name;
      if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) LOG_ERR("BackupData. %s", from.c_str());
    }
  }
}

bool RmDir(const char* path) {
  if (!path || !*path) return false;
  if (RemoveTree(path)) return true;
  LOG_ERR("RmDir: %s", path);
  return false;
}

bool RmDirW(const WCHAR* path) {
  if (!path) return false;
  return RmDir(Utf8FromUtf16(std::u16string_view(path, wcslen16(path))).c_str());
}
