// Server start-up steps without a window (see srv_startup.h). Owns WorkPath and srvCnfg;
// called by the control window at start and after an import, read by the core.
#include "srv_startup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db_schema.h"
#include "f_dataexch.h"  // DB_Path
#include "log.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/base/msprintf.h"
#include "platform/fs/fs.h"
#include "platform/serial/win_comm.h"
#include "prj/data/funct.h"
#include "prj/dataexch/datafiles.h"
#include "prj/funct/u_db.h"
#include "prj/hw/inc/dev_sockets.h"
#include "schema/wt/wtd_rules.h"

// WorkPath is the base that the folder, database and engine paths below are built on, so
// InitWorkDirs_Server has to run before the other path steps. MakeDbPath then derives DB_Path, and
// SetSrvInstallPaths passes on the engine root and loads the password. UpdateDbSchema uses both
// the path and the password, so it comes after them. The text is either empty or ends with a
// separator.
char WorkPath[SRV_WORK_PATH_SIZE] = "";
std::int32_t WorkPath_len = 0;
T_SRV_CNFG srvCnfg{};

namespace {

// Joins without adding a separator, since WorkPath already ends with one. With an empty WorkPath
// the result is relative to the current directory.
std::string Work(std::string_view rel) { return NativePath(std::string(WorkPath) + std::string(rel)); }

void MakeWorkDir(const char* rel) { CreateDirectoryA(Work(rel).c_str()); }  // an existing one is fine

// The log's folder, as the log module wants it: UTF-16 with the trailing separator.
void SetLogDir(const std::string& dir) {
  std::u16string w = Utf16FromUtf8(dir);
  // One element is kept back for the terminator; a longer folder name is cut, not rejected.
  if (w.size() >= LOG_PATH_SIZE) w.resize(LOG_PATH_SIZE - 1);
  LogLocker hold;
  std::memcpy(LogDir, w.data(), w.size() * sizeof(WCHAR));
  LogDir[w.size()] = 0;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Setting bit 0x20 folds ASCII case: 'T' (0x54) and 't' (0x74) both give 0x74. This is exact only
// when one side is all letters, as the key compared here is; '[' and '{' would also count as
// equal.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// A folder entry of the setting is absolute when it names a root ('/', '\') or a drive.
bool IsAbsoluteEntry(const std::string& e) {
  // e must not be empty, because e[0] is read without a check; the caller skips empty entries
  // first.
  return (e.size() >= 2 && e[1] == ':') || IsPathSep(e[0]);
}

// Appends to *out without clearing it, so the caller passes an empty string. After a read error
// the part already read stays there and the result is false.
bool ReadWhole(const std::string& path, std::string* out) {
  std::FILE* f = FileOpen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The new configuration beside the old one, then moved over it; false with the error.
bool ReplaceConf(const std::string& conf, const std::string& text, DWORD* err) {
  const std::string tmp = conf + ".new";
  std::FILE* f = FileOpen(tmp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose writes out what is still buffered, so a full disk may show only here. It stands before
  // `&& ok` so that the file is closed even after a failed write.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) *err = WinErrFromErrno(errno);
  if (ok && !MoveFileExA(tmp.c_str(), conf.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *err = GetLastError();
    ok = false;
  }
  // The error is already stored in *err, so this clean-up cannot overwrite it.
  if (!ok) DeleteFileA(tmp.c_str());
  return ok;
}

}  // namespace

// ---- Server\ccnfg -------------------------------------------------------------------------

bool LoadSrvCnfg() { return LoadCnfgData(SRV_CNFG_FILE, &srvCnfg, sizeof srvCnfg); }

bool SaveSrvCnfg() { return SaveCnfgData(SRV_CNFG_FILE, &srvCnfg, sizeof srvCnfg); }

// The new state stays in srvCnfg even when saving fails; the result tells only whether it reached
// the file.
bool SetSrvState(WORD state) {
  srvCnfg.State = state;
  const bool ok = SaveSrvCnfg();
  LOG_MSSG("State: %u", static_cast<unsigned>(srvCnfg.State));
  return ok;
}

// ---- work folder and paths ------------------------------------------------------------------

void InitWorkDirs_Server(const char* programPath) {
  std::string prog = programPath ? std::string(programPath) : ModuleFilePath();
  // Cut after the second separator from the end: the parent of the program's folder.
  std::size_t cut = std::string::npos;
  // For "/opt/wd/Server/Server.exe" the first pass stops before "Server.exe", the second before
  // "Server", which leaves "/opt/wd/". The break at cut 0 matters: cut - 1 would wrap round to
  // npos and restart the search from the end. With fewer than two separators in a relative path,
  // the work folder becomes empty.
  for (int seen = 0; seen < 2; ++seen) {
    cut = prog.find_last_of("/\\", cut == std::string::npos ? std::string::npos : cut - 1);
    if (cut == std::string::npos || cut == 0) break;
  }
  std::string work = cut == std::string::npos ? std::string() : prog.substr(0, cut + 1);
  if (work.size() >= SRV_WORK_PATH_SIZE) work.clear();
  std::memcpy(WorkPath, work.data(), work.size());
  WorkPath[work.size()] = 0;
  WorkPath_len = static_cast<std::int32_t>(work.size());

  // The common data functions build their names on the same folder.
  std::memcpy(WorkDir, WorkPath, work.size() + 1);
  WorkDir_len = WorkPath_len;

  // The log folder comes first, so that the later steps have somewhere to log.
  MakeWorkDir("Log\\");
  SetLogDir(Work("Log\\"));
  MakeWorkDir("Data\\");
  // Follows its parent, as CreateDirectoryA makes only the last level of a path.
  MakeWorkDir("Data\\Backup\\");
  SetDataFileWorkDir(WorkPath);
}

const char* GetDbFolder(int buildKind) {
  const char* candidate;
  switch (buildKind) {
    case 1: candidate = "DB_Bin"; break;
    case 2: candidate = "DB_Src"; break;
    case 5: candidate = "DB_NoPass"; break;
    case 7: candidate = "DB_OEM01"; break;
    default: return "DB";
  }
  // A special build falls back to "DB" when its own folder is absent, so the answer depends on
  // WorkPath and on the disk.
  return IsFolder(Work(std::string("Data\\") + candidate)) ? candidate : "DB";
}

bool MakeDbPath() {
  const std::string path = Work(ms_format("Data\\%s\\%s", GetDbFolder(SRV_BUILD_KIND), DB_FILE_NAME));
  // The same text goes into both buffers, so it must fit each with its terminator. On failure
  // DB_Path is emptied, while DB_ConnectString keeps its earlier content.
  if (path.size() >= SRV_DB_PATH_SIZE || path.size() >= static_cast<std::size_t>(DB_CONNECT_STRING_SIZE)) {
    LOG_MSSG("DB_Path too long: %s", path.c_str());
    DB_Path[0] = 0;
    return false;
  }
  std::memcpy(DB_Path, path.c_str(), path.size() + 1);
  std::memcpy(DB_ConnectString, path.c_str(), path.size() + 1);
  LOG_MSSG("WorkPath: %s | DB_Path: %s", WorkPath, DB_Path);
  return true;
}

std::string FbRootDir() { return Work(FB_ROOT_DIR); }

bool SetSrvInstallPaths() {
  DB_SetEngineRoot(FbRootDir().c_str());
  SetHandleDatPath(Work("Data\\HANDLE.dat"));
  SetComPortMapFile(Work(COM_PORT_MAP_FILE));
  SetDataFileWorkDir(WorkPath);
  // Only the password decides the result; the paths above stay set either way.
  if (DB_LoadPassword(Work(DB_PASSWORD_FILE).c_str())) return true;
  LOG_MSSG("Err. Пароль БД не прочитан: %s", Work(DB_PASSWORD_FILE).c_str());
  return false;
}

std::string DbToolPath(const char* name) {
  const std::string own = PathJoin(FbRootDir(), name);
  std::error_code ec;
  const auto perms = std::filesystem::status(own, ec).permissions();
  // The installation's own tool is taken only if it is a regular file its owner may execute.
  // Otherwise the /usr/bin path is returned without checking that the tool exists there.
  if (!ec && IsRegularFile(own) && (perms & std::filesystem::perms::owner_exec) != std::filesystem::perms::none)
    return own;
  return PathJoin("/usr/bin", name);
}

// ---- the engine's temporary folders ----------------------------------------------------------

int FbConfTempDirFix(const std::string& conf, const std::string& engineDir, const std::string& newDir,
                     const SYSTEMTIME& date, std::string* pNew, std::string* pOld) {
  std::size_t lineStart = 0, lineLen = 0;
  bool found = false;
  std::string value;
  // The first matching line wins. A commented-out line does not match, because its key begins with
  // '#'. Text without a final newline still ends the loop, as pos becomes size + 1.
  for (std::size_t pos = 0; pos <= conf.size() && !found;) {
    std::size_t end = conf.find('\n', pos);
    if (end == std::string::npos) end = conf.size();
    // The length leaves out the line ending, so the replacement further down keeps the original
    // one.
    std::size_t len = end - pos;
    while (len > 0 && conf[pos + len - 1] == '\r') --len;
    const std::string line = Trim(std::string_view(conf).substr(pos, len));
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos && eq >= 1 && IEquals(Trim(std::string_view(line).substr(0, eq)), "TempDirectories")) {
      found = true;
      value = Trim(std::string_view(line).substr(eq + 1));
      lineStart = pos;
      lineLen = len;
    }
    pos = end + 1;
  }
  // The old value is handed back even when the result is 0; *pNew is written only when it is 1.
  if (pOld) *pOld = value;
  if (!found || value.empty()) return 0;

  for (std::size_t b = 0; b <= value.size();) {
    std::size_t e = value.find(';', b);
    if (e == std::string::npos) e = value.size();
    const std::string entry = Trim(std::string_view(value).substr(b, e - b));
    b = e + 1;
    if (entry.empty()) continue;
    const std::string dir = IsAbsoluteEntry(entry) ? entry : engineDir + "/" + entry;
    // One existing folder in the list is enough to leave the configuration alone.
    if (IsFolder(dir)) return 0;
  }

  const std::string oldLine = conf.substr(lineStart, lineLen);
  const char* eol = conf.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  // The old line is kept as a comment, with the new setting on a line of its own below it.
  const std::string repl =
      ms_format("#%s   (FIX-086: no such directory, replaced by Server.exe %02u.%02u.%04u)%sTempDirectories = %s",
                oldLine.c_str(), static_cast<unsigned>(date.wDay), static_cast<unsigned>(date.wMonth),
                static_cast<unsigned>(date.wYear), eol, newDir.c_str());
  *pNew = conf.substr(0, lineStart) + repl + conf.substr(lineStart + lineLen);
  return 1;
}

void CheckFbTempDir() { CheckFbTempDir(FbRootDir()); }

void CheckFbTempDir(const std::string& engineDirIn) {
  // Only the installation's own engine root is looked at: a folder named by the
  // environment is not a place to rewrite files in.
  std::string engineDir = engineDirIn;
  if (!engineDir.empty() && IsPathSep(engineDir.back())) engineDir.pop_back();
  if (engineDir.empty()) return;
  const std::string confPath = engineDir + "/firebird.conf";
  std::string conf;
  if (!ReadWhole(confPath, &conf)) return;

  const std::string newDir = Work("Data\\DB\\Tmp");
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string text, oldValue;
  if (FbConfTempDirFix(conf, engineDir, newDir, now, &text, &oldValue) == 0) return;

  // The folder is made before the configuration is touched, so the file never gets to name a
  // folder that could not be created. Once both exist, the next start finds the folder and changes
  // nothing.
  if (!CreateDirectoryTree(newDir)) {
    LOG_MSSG("firebird.conf: каталога TempDirectories = %s нет, создать %s не удалось (%u)", oldValue.c_str(),
             newDir.c_str(), GetLastError());
    return;
  }
  DWORD err = 0;
  if (ReplaceConf(confPath, text, &err)) {
    LOG_MSSG("firebird.conf: каталога TempDirectories = %s нет - заменён на %s", oldValue.c_str(), newDir.c_str());
  } else {
    LOG_MSSG(
        "firebird.conf: каталога TempDirectories = %s нет, записать %s не удалось (%u) - замените строку на "
        "TempDirectories = %s и перезапустите сервер",
        oldValue.c_str(), confPath.c_str(), err, newDir.c_str());
  }
}

// ---- schema ----------------------------------------------------------------------------------

void DbSchemaLog(const char* text) { LOG_MSSG("%s", text ? text : ""); }

int UpdateDbSchema() {
  // The log and rules hooks are set before the schema is applied, so that they are in place while
  // it runs.
  DbSchema_SetLogFunc(DbSchemaLog);
  DbSchema_SetRulesCheck(WTD_Rules_CheckText);
  const int r = DbSchema_ApplyMain(DB_Path, "SYSDBA", DB_Password(), SRV_BUILD_KIND, nullptr);
  if (r == DB_SCHEMA_OK) {
    DbSchema_LoadRules(DB_Path, "SYSDBA", DB_Password());  // its result only reaches the log
    return 0;
  }
  LOG_MSSG("DbSchema. Схема не обновлена: %s", DbSchema_LastErr());
  return r;
}
