// The installation library's frame and its initialisation command (see f_install.h): the
// command table, the shared buffers, the payload written out of the carrier's resource
// table, its unpacking into a private folder and the data version.
#include "f_install.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/fd.h"
#include "platform/fs/files.h"
#include "platform/fs/known_folders.h"
#include "platform/fs/path.h"
#include "platform/base/clock.h"
#include "platform/base/msprintf.h"
#include "platform/kernel/process.h"
#include "platform/reg/registry.h"
#include "platform/shell/user_launch.h"
#include "firewall_rules.h"
#include "setup_log.h"
#include "u_exe.h"
#include "u_install.h"

extern "C" __attribute__((visibility("default"))) std::uintptr_t AT[AT_SIZE];
std::uintptr_t AT[AT_SIZE];

WCHAR InstPath[SETUP_PATH_SIZE];
std::int32_t InstPathLen = 0;
WCHAR DataPath[SETUP_PATH_SIZE];
std::int32_t DataPathLen = 0;
char ExePath[SETUP_PATH_SIZE];
std::int32_t ExePathLen = 0;
WCHAR TmpPath[SETUP_PATH_SIZE];
std::int32_t TmpPathLen = 0;
WCHAR CmdLine[SETUP_CMD_SIZE];

std::uint32_t Ver_installed = 0;
const std::uint32_t Ver_library = SETUP_VER_LIBRARY;

namespace {

template <typename T>
std::uintptr_t Addr(T* p) {
  return reinterpret_cast<std::uintptr_t>(p);
}

__attribute__((constructor)) void OnLoad() { FillCommandTable(); }

// Appends `name` behind the folder at its stored length, the length unchanged.
bool AppendAt(WCHAR* buf, std::int32_t len, const char16_t* name, const char* what) {
  return ComposePath(buf, SETUP_PATH_SIZE, buf, len, name, what);
}

std::string Native(const WCHAR* path) { return NativePath(std::u16string_view(path, wcslen16(path))); }

constexpr char kTmpPrefix[] = "_Vestral_Install_";
constexpr char kTmpLock[] = "/.in-use";
int TmpLockFd = -1;  // held (locked) while this run's unpacking folder is in use

void ReleaseTmpLock() {
  if (TmpLockFd >= 0) ::close(TmpLockFd);
  TmpLockFd = -1;
}

// Unpacking folders of earlier runs that were killed before they removed theirs: this user's
// folders of that name whose in-use file nobody holds locked. A run makes its folder under
// the same name with a dot before it, locks it and only then renames it (see MakeTmpPath), so
// a folder of the plain name is always in use while its run lives; one of the dotted name is
// removed only when its in-use file is there and free (a run killed before it got its name).
void RemoveLeftovers(const std::string& temp) {
  DIR* dir = ::opendir(temp.c_str());
  if (!dir) return;
  constexpr std::size_t kLen = sizeof kTmpPrefix - 1 + 6;  // the prefix and mkdtemp's six characters
  while (const dirent* e = ::readdir(dir)) {
    // Only names this library makes.
    const bool staged = e->d_name[0] == '.';
    const char* name = e->d_name + (staged ? 1 : 0);
    if (std::strncmp(name, kTmpPrefix, sizeof kTmpPrefix - 1) != 0 || std::strlen(name) != kLen) continue;
    const std::string path = temp + e->d_name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open((path + kTmpLock).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool free = fd < 0 ? errno == ENOENT && !staged : ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free) {
      SetupLogLine("left over by an earlier run, removed:");
      SetupLogText(Utf16FromUtf8(path).c_str());
      if (!RemoveTree(path)) SETUP_LOG_ERR("RemoveTree(%s)", e->d_name);
    }
    if (fd >= 0) ::close(fd);
  }
  ::closedir(dir);
}

// The in-use file of the folder, locked before it takes its name (another run that looks
// meanwhile finds none, or one in use): the lock's descriptor, or -1 (errno set).
int LockTmpFolder(const std::string& folder) {
  std::string name = folder + kTmpLock + ".XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX) != 0 || ::rename(name.c_str(), (folder + kTmpLock).c_str()) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(name.c_str());
    errno = err;
    return -1;
  }
  return fd;
}

}  // namespace

void (*SetupTmpFolderMade)() = nullptr;

namespace {

// The private unpacking folder: a new folder only this user can reach, never one that
// exists already (another user could have prepared its content). It is made under its name
// with a dot before it, which no other run removes while it has no free in-use file, marked
// in use, and only then renamed to its name, where other runs look for leftovers.
bool MakeTmpPath() {
  const std::string temp = TempFolderPath();
  RemoveLeftovers(temp);
  std::string staged = temp + "." + kTmpPrefix + "XXXXXX";
  if (!mkdtemp(staged.data())) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("CreateDirectoryW(TmpPath)");
    SetupLogText(Utf16FromUtf8(temp).c_str());
    return false;
  }
  if (SetupTmpFolderMade) SetupTmpFolderMade();
  const std::string tmpl = temp + kTmpPrefix + staged.substr(staged.size() - 6);
  TmpLockFd = LockTmpFolder(staged);
  if (TmpLockFd < 0) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("CreateFile(TmpPath in use)");
    RemoveTree(staged);
    return false;
  }
  int rc = ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, tmpl.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && errno == EINVAL) rc = ::rename(staged.c_str(), tmpl.c_str());  // no RENAME_NOREPLACE here
  if (rc != 0) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("MoveFileW(TmpPath)");
    SetupLogText(Utf16FromUtf8(tmpl).c_str());
    RemoveTree(staged);
    ReleaseTmpLock();
    return false;
  }
  const std::u16string path = Utf16FromUtf8(tmpl) + u"/";
  if (path.size() >= SETUP_PATH_SIZE) {
    RemoveTree(tmpl);
    ReleaseTmpLock();
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    SETUP_LOG_ERR("CreateDirectoryW(TmpPath)");
    SetupLogText(path.c_str());
    return false;
  }
  TmpPathLen = static_cast<std::int32_t>(wcsncpy16(TmpPath, SETUP_PATH_SIZE, path));
  return true;
}

void DropTmpPath() {
  if (TmpPathLen > 0) RemoveTree(Native(TmpPath));
  ReleaseTmpLock();
}

// Data/ver.dat: the last 4-byte record is the installed data version. Only read here: the
// library's version is recorded once an installation or an update has succeeded, so that a
// failed update is tried again.
void ReadVersionFile() {
  if (!AppendAt(DataPath, DataPathLen, u"Data/ver.dat", "ver.dat")) return;
  // Members of the group write Data: a link is not followed, and a pipe or anything else
  // that is no regular file is not waited on, each as a file that cannot be opened (a folder
  // opens, and its read fails).
  std::FILE* F = nullptr;
  const int fd = ::open(Native(DataPath).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) errno = EINVAL;
  else if (fd >= 0) F = ::fdopen(fd, "rb");
  if (!F) {
    if (fd >= 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
    }
    SETUP_LOG_ERRNO("_wfopen(ver.dat)");
    SetupLogText(DataPath);
    return;
  }
  std::fseek(F, 0, SEEK_END);
  const long len = std::ftell(F);
  SetupLogLine("F_len: %u", static_cast<unsigned>(len));
  if (std::fseek(F, len - 4, SEEK_SET) != 0) SETUP_LOG_ERRNO("fseek(F_len- 4)");
  unsigned char rec[4];
  if (std::fread(rec, 1, 4, F) < 4) {
    SETUP_LOG_ERRNO("rd ver");
  } else {
    Ver_installed = static_cast<std::uint32_t>(rec[0]) | static_cast<std::uint32_t>(rec[1]) << 8 |
                    static_cast<std::uint32_t>(rec[2]) << 16 | static_cast<std::uint32_t>(rec[3]) << 24;
  }
  SetupLogLine("ver: %u ", Ver_installed);
  std::fclose(F);
}

// An installation without ver.dat is told by the date its client program was built on.
void DateRule() {
  if (!AppendAt(DataPath, DataPathLen, u"Client/Wardesk", "Client/Wardesk")) return;
  FILETIME ft;
  if (!GetFileTimes(Native(DataPath), nullptr, nullptr, &ft)) {
    SETUP_LOG_ERR("GetFileAttributesExW");
    return;
  }
  const time_t t = static_cast<time_t>(UnixNsFromFileTime(ft) / 1000000000);
  struct tm utc{}, local{};
  gmtime_r(&t, &utc);
  localtime_r(&t, &local);
  auto on = [&](int month, int day) {
    return (utc.tm_mon + 1 == month && utc.tm_mday == day) || (local.tm_mon + 1 == month && local.tm_mday == day);
  };
  if (on(4, 9)) {
    Ver_installed = 2;
    SetupLogLine("Set Ver_installed to 2");
  } else if (on(6, 9)) {
    Ver_installed = 3;
    SetupLogLine("Set Ver_installed to 3");
  }
}

}  // namespace

bool ComposePath(WCHAR* out, int cap, const WCHAR* base, int baseLen, const char16_t* name, const char* what) {
  const std::size_t nameLen = wcslen16(name);
  if (baseLen < 0 || static_cast<std::size_t>(baseLen) + nameLen >= static_cast<std::size_t>(cap)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    SETUP_LOG_ERR("%s", what);
    SetupLogText(name);
    return false;
  }
  if (out != base) std::memmove(out, base, static_cast<std::size_t>(baseLen) * sizeof(WCHAR));
  std::memcpy(out + baseLen, name, (nameLen + 1) * sizeof(WCHAR));
  return true;
}

void FillCommandTable() {
  AT[0] = 0;
  AT[AT_INIT_INSTALL] = Addr(&Setup_InitInstall);
  AT[AT_INSTALL] = Addr(&Setup_Install);
  AT[AT_UPDATE] = Addr(&Setup_Update);
  AT[AT_UNINSTALL] = Addr(&Setup_UnInstall);
  AT[AT_EXE_AS_USER] = Addr(&ExeAsUser);
  AT[AT_INST_PATH] = Addr(InstPath);
  AT[AT_INST_PATH_LEN] = Addr(&InstPathLen);
  AT[AT_DATA_PATH] = Addr(DataPath);
  AT[AT_DATA_PATH_LEN] = Addr(&DataPathLen);
  AT[AT_EXE_PATH] = Addr(ExePath);
  AT[AT_EXE_PATH_LEN] = Addr(&ExePathLen);
  AT[AT_END] = AT_END_MARK;
}

bool Extract(std::intptr_t module, std::int32_t resId, const WCHAR* path) {
  const auto* table = module ? static_cast<const SETUP_RCDATA*>(
                                   dlsym(reinterpret_cast<void*>(module), SETUP_RCDATA_TABLE_NAME))
                             : nullptr;
  const std::uint32_t id = static_cast<std::uint32_t>(resId) & 0xFFFF;
  const SETUP_RCDATA* res = nullptr;
  for (const SETUP_RCDATA* r = table; r && r->id != 0 && !res; r++)
    if (r->id == id) res = r;
  if (!res) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    SETUP_LOG_ERR("FR");
    return false;
  }
  std::FILE* f = FileOpenW(path, u"wb");
  if (!f) {
    SETUP_LOG_ERRNO("fopen pck");
    return false;
  }
  bool ok = true;
  if (std::fwrite(res->data, 1, res->size, f) != res->size) {
    SETUP_LOG_ERRNO("fwrite pck");
    ok = false;
  }
  std::fclose(f);
  return ok;
}

bool CreateProgRefEntry() {
  struct NARROW {
    const char* name;
    std::string text;
    const char* step;
  };
  const NARROW narrow[] = {
      {"Comments", Cp1251FromUtf8("VESTRAL СКУД (x86 ru-ru)"), "RegSetValueEx(Comments)"},
      {"DisplayName", "VESTRAL ACS", "RegSetValueEx(DisplayName)"},
      {"DisplayVersion", SETUP_PRODUCT_VERSION, "RegSetValueEx(DisplayVersion)"},
      {"HelpLink", SETUP_MAKER_HOST, "RegSetValueEx(HelpLink)"},
      {"Publisher", "VESTRAL", "RegSetValueEx(Publisher)"},
      {"URLUpdateInfo", SETUP_MAKER_HOST, "RegSetValueEx(URLUpdateInfo)"},
      {"URLInfoAbout", SETUP_MAKER_HOST, "RegSetValueEx(URLInfoAbout)"},
  };
  auto ok = [](LSTATUS r) { return r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS; };
  auto wide = [](HKEY k, const WCHAR* name) {
    return RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(InstPath),
                          static_cast<DWORD>((wcslen16(InstPath) + 1) * sizeof(WCHAR)));
  };
  auto dword = [](HKEY k, const char* name, DWORD v) {
    return RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  };
  HKEY hKey = nullptr;
  bool res = false;
  const char* step = "RegCreateKeyExA(Uninst)";
  LSTATUS r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, SETUP_UNINST_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
  for (std::size_t i = 0; ok(r) && i < std::size(narrow); i++) {
    step = narrow[i].step;
    r = RegSetValueExA(hKey, narrow[i].name, 0, REG_SZ, reinterpret_cast<const BYTE*>(narrow[i].text.c_str()),
                       static_cast<DWORD>(narrow[i].text.size() + 1));
  }
  if (ok(r)) {
    InstPath[InstPathLen] = 0;
    step = "RegSetValueEx(_InstallLocation";
    r = wide(hKey, u"InstallLocation");
  }
  if (ok(r)) {
    // The uninstaller's path, composed in place behind the folder (the length unchanged).
    if (!AppendAt(InstPath, InstPathLen, u"" SETUP_UNINSTALLER, "RegSetValueEx(_UninstallString)")) return false;
    step = "RegSetValueEx(_UninstallString)";
    r = wide(hKey, u"UninstallString");
  }
  if (ok(r)) {
    step = "RegSetValueEx(_DisplayIcon)";
    r = wide(hKey, u"DisplayIcon");
  }
  if (ok(r)) {
    step = "RegSetValueEx(NoModify)";
    r = dword(hKey, "NoModify", 0);
  }
  if (ok(r)) {
    step = "RegSetValueEx(NoRepair)";
    r = dword(hKey, "NoRepair", 0);
  }
  if (ok(r)) {
    step = "RegSetValueEx(EstimatedSize)";
    r = dword(hKey, "EstimatedSize", 300000);
  }
  if (ok(r)) {
    RegCloseKey(hKey);
    hKey = nullptr;
    step = "RegCreateKeyExA(Prog)";
    r = RegCreateKeyExA(HKEY_LOCAL_MACHINE, SETUP_PROG_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &hKey, nullptr);
    res = ok(r);
  }
  if (!res) {
    SetLastError(static_cast<DWORD>(r));
    SETUP_LOG_ERR("%s", step);
  }
  if (hKey) RegCloseKey(hKey);
  return res;
}

bool Setup_InitInstall(std::intptr_t module, std::intptr_t resId) {
  Setup_LogOpen(u"Inst_1", false);
  TmpPathLen = 0;
  TmpPath[0] = 0;
  if (!MakeTmpPath()) return false;
  bool ok = ComposePath(CmdLine, SETUP_CMD_SIZE, TmpPath, TmpPathLen, u"tmp.zip", "tmp.zip");
  if (ok) ok = resId != 0 ? Extract(module, static_cast<std::int32_t>(resId), CmdLine) : SplitPackage(CmdLine);
  if (ok) {
    ok = UnZip(CmdLine, TmpPath);
    ExeSysCmmnd(u"del", {std::u16string(CmdLine)});
  }
  if (ok && (ok = AppendAt(TmpPath, TmpPathLen, u"VESTRAL_ACS/", "TmpPath"))) TmpPathLen += 12;
  if (ok && (ok = AppendAt(DataPath, DataPathLen, u"Data/", "Data"))) {
    SetupLogLine("mkdir");
    SetupLogText(DataPath);
    if (!CreateDirectoryW(DataPath)) {
      const DWORD e = GetLastError();
      SETUP_LOG_ERR("");
      ok = e == ERROR_ALREADY_EXISTS;
    }
  }
  if (!ok) {
    DropTmpPath();
    InstPath[InstPathLen] = 0;
    DataPath[DataPathLen] = 0;
    return false;
  }
  ReadVersionFile();
  SetupLogLine("ver: %s | %u | %u ", SETUP_PRODUCT_VERSION, Ver_library, Ver_installed);
  if (Ver_installed == 0) DateRule();
  InstPath[InstPathLen] = 0;
  DataPath[DataPathLen] = 0;
  return true;
}

// ---- the full installation, the update and the uninstall -----------------------------------

namespace {

constexpr char16_t kInstance[] = u"_VESTRAL_Instance";
constexpr char16_t kLinkName[] = u"VESTRAL ACS.desktop";
constexpr char16_t kRunServer[] = u"VESTRAL ACSServer";
constexpr char16_t kRunClient[] = u"VESTRAL ACSClient";

// The work folder, the program folder and the payload folder with a name behind them (the
// buffers themselves keep their lengths and are ended there).
std::u16string D(const char16_t* name = u"") { return std::u16string(DataPath, DataPathLen) + name; }
std::u16string P(const char16_t* name = u"") { return std::u16string(InstPath, InstPathLen) + name; }
std::u16string T(const char16_t* name = u"") { return std::u16string(TmpPath, TmpPathLen) + name; }

void EndPaths() {
  InstPath[InstPathLen] = 0;
  DataPath[DataPathLen] = 0;
  TmpPath[TmpPathLen] = 0;
}

bool Sys(const char16_t* cmd, const EXE_PARAMS& params) { return ExeSysCmmnd(cmd, params); }

std::int32_t Bat(const std::u16string& file, const std::u16string& param, const std::u16string& folder = u"") {
  return ExeBatFile(file.c_str(), {param}, folder.empty() ? nullptr : folder.c_str());
}

// The payload's rights script on a folder of the work folder.
bool Rights(const char16_t* folder) { return Bat(T(u"2.sh"), D(folder)) == 0; }

// The library's data version recorded as the one record of Data/ver.dat. Data is the group's
// to write: the record goes to a new file that takes the name, so that a link a member put in
// its place is replaced, never followed by root.
void WriteVersionFile() {
  const std::u16string path = D(u"Data/ver.dat");
  const unsigned char rec[4] = {static_cast<unsigned char>(Ver_library), static_cast<unsigned char>(Ver_library >> 8),
                                static_cast<unsigned char>(Ver_library >> 16),
                                static_cast<unsigned char>(Ver_library >> 24)};
  AtomicFile F;
  if (!F.OpenNative(Native(path.c_str()), 0640)) {  // the group reads it (the installation's table)
    SETUP_LOG_ERR("_wfopen(new wbver.dat)");
    SetupLogText(path.c_str());
    SetupAssertFailed("F != 0", __FILE__, __LINE__, __func__);
    return;
  }
  if (!F.Write(rec, 4) || !F.Commit()) {
    SETUP_LOG_ERR("wr ver");
    SetupLogText(path.c_str());
  }
}

// The unpacked payload goes on every way out: the whole private folder that holds it.
void RemovePayload() {
  if (TmpPathLen <= 0) return;
  TmpPath[TmpPathLen] = 0;
  std::string folder = Native(TmpPath);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::size_t sep = folder.rfind('/');
  if (sep != std::string::npos && PathFileName(folder) == "VESTRAL_ACS") folder.resize(sep);
  if (!RemoveTree(folder)) {
    errno = EIO;
    SETUP_LOG_ERRNO("system(rmdir Tmp");
  }
  ReleaseTmpLock();
}

// The common desktop with the link's name; empty (logged) when there is none.
std::u16string LinkPath() {
  WCHAR desk[MAX_PATH];
  const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desk);
  if (FAILED(hr)) {
    SETUP_LOG_ERR("SHGetFolderPathW(COMMON_DESKTOP)");
    return u"";
  }
  std::u16string link = desk;
  if (link.empty() || !IsPathSep(link.back())) link += u'/';
  return link + kLinkName;
}

bool SetRunValue(HKEY hKey, const char16_t* name, const std::u16string& program) {
  const LSTATUS r = RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                                   static_cast<DWORD>((program.size() + 1) * sizeof(WCHAR)));
  if (r == ERROR_SUCCESS) return true;
  SetLastError(static_cast<DWORD>(r));
  return false;
}

// Data/DB and Data/Backup (made when missing). Data lies in the work folder, which only root
// changes, but the group writes Data: a member may have put a link in place of DB, of the
// database or of Backup. Each is opened without following a link, and the copies between
// them (CopyFileAt) neither, so root reads and writes only files of the installation; a copy
// is a new file that takes its name (never one that was there).
bool OpenDatabaseFolders(UniqueFd* dbDir, UniqueFd* backupDir) {
  auto fail = [](int err) {
    SetLastErrorFromErrno(err);
    return false;
  };
  UniqueFd data(::open(Native(D(u"Data").c_str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data) return fail(errno);
  dbDir->Reset(::openat(data.get(), "DB", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!*dbDir) return fail(errno);
  if (::mkdirat(data.get(), "Backup", 0777) != 0 && errno != EEXIST) return fail(errno);
  backupDir->Reset(::openat(data.get(), "Backup", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  return *backupDir || fail(errno);
}

// The database copied to Data/Backup/<name>.
bool CopyDatabaseToBackup(const std::string& name) {
  UniqueFd dbDir, backupDir;
  return OpenDatabaseFolders(&dbDir, &backupDir) &&
         CopyFileAt(dbDir.get(), "VESTRAL.FDB", backupDir.get(), name, true, true);
}

// A copy of the installed database in Data/Backup before the payload's replaces it; `kept`
// gets its name there (empty when there was none to keep).
bool BackupDatabase(std::string* kept) {
  kept->clear();
  const std::u16string db = D(u"Data/DB/VESTRAL.FDB");
  if (!PathExists(Native(db.c_str()))) return true;
  SYSTEMTIME st;
  GetLocalTime(&st);
  std::u16string backup =
      D(u"Data/Backup/") + Utf16FromUtf8(ms_format("VESTRAL.FDB.%04u%02u%02u-%02u%02u%02u", st.wYear, st.wMonth,
                                                   st.wDay, st.wHour, st.wMinute, st.wSecond));
  for (int n = 2; PathExists(Native(backup.c_str())) && n < 100; n++) {
    const std::size_t dash = backup.rfind(u'~');
    backup = (dash == std::u16string::npos ? backup : backup.substr(0, dash)) + u"~" + Utf16FromUtf8(std::to_string(n));
  }
  const std::size_t slash = backup.rfind(u'/');
  if (!CopyDatabaseToBackup(Utf8FromUtf16(backup.substr(slash + 1)))) {
    SETUP_LOG_ERR("CopyFile(VESTRAL.FDB)");
    SetupLogText(backup.c_str());
    return false;
  }
  SetupLogLine("database kept as");
  SetupLogText(backup.c_str());
  *kept = Utf8FromUtf16(backup.substr(slash + 1));
  return true;
}

// After a failed installation, the database kept in Data/Backup/<kept> in place of the
// payload's again (the copy in Data/Backup stays).
void RestoreDatabase(const std::string& kept) {
  const std::u16string backup = D(u"Data/Backup/") + Utf16FromUtf8(kept);
  UniqueFd dbDir, backupDir;
  if (!OpenDatabaseFolders(&dbDir, &backupDir) ||
      !CopyFileAt(backupDir.get(), kept, dbDir.get(), "VESTRAL.FDB", false, true)) {
    SETUP_LOG_ERR("CopyFile(VESTRAL.FDB): not put back, the installed database is kept as");
    SetupLogText(backup.c_str());
    return;
  }
  SetupLogLine("the installation failed: the installed database is put back from");
  SetupLogText(backup.c_str());
}

// The installation's group: vestral on the real root when we are root, VESTRAL_GROUP's under
// a test root (as the rights script takes it); null when there is none (yet).
const struct group* InstallGroup() {
  const char* name = VestralRoot() == "/" && ::geteuid() == 0 ? SETUP_GROUP : ::getenv("VESTRAL_GROUP");
  return name && *name ? ::getgrnam(name) : nullptr;
}

// A folder on the path of what root runs: root's (when we are root), written by its owner
// alone; the group reads it (02750) where there is a group, others get nothing. Without a
// group only the writes of others go.
void SecureFolder(const std::u16string& path) {
  const std::string p = Native(path.c_str());
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  const struct group* g = InstallGroup();
  if (::geteuid() == 0 && ::lchown(p.c_str(), 0, g ? g->gr_gid : static_cast<gid_t>(-1)) != 0) {
    SETUP_LOG_ERRNO("chown(root)");
    SetupLogText(path.c_str());
  }
  if (::chmod(p.c_str(), g ? 02750 : (st.st_mode & 0755)) != 0) {
    SETUP_LOG_ERRNO("chmod(go-w)");
    SetupLogText(path.c_str());
  }
}

// Whether root may run the file: it and every folder on its path up to the installation's
// root are ours (root's) and written by us alone. A file someone else could have changed is
// not run (logged).
bool SafeToRun(const std::u16string& file) {
  const std::string root = VestralRoot();
  std::string p = Native(file.c_str());
  for (;;) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return true;  // missing: the runner reports it
    if (S_ISLNK(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & 022) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      SETUP_LOG_ERR("not run: changeable by others");
      SetupLogText(file.c_str());
      SetupLogText(Utf16FromUtf8(p).c_str());
      return false;
    }
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t sep = p.rfind('/');
    if (sep == std::string::npos || p + "/" == root || p == root || p == "/") return true;
    p.resize(sep == 0 ? 1 : sep);
  }
}

// The files directly in the folder (the engine kit) root's and written by root alone.
void SecureFiles(const std::u16string& folder) {
  const std::string f = Native(folder.c_str());
  DIR* dir = ::opendir(f.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    const std::string p = f + (f.back() == '/' ? "" : "/") + e->d_name;
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::geteuid() == 0 && st.st_uid != 0 && ::lchown(p.c_str(), 0, static_cast<gid_t>(-1)) != 0)
      SETUP_LOG_ERRNO("chown(root) %s", e->d_name);
    if ((st.st_mode & 022) != 0 && ::chmod(p.c_str(), st.st_mode & 07755) != 0) SETUP_LOG_ERRNO("chmod(go-w) %s", e->d_name);
  }
  ::closedir(dir);
}

// The engine root of an installation as an earlier one left it: root's alone again, with the
// payload's engine scripts in it, before root runs any of them.
void SecureEngineRoot() {
  const std::u16string E = D(u"Firebird_5_0/");
  if (!PathExists(Native(E.c_str()))) return;
  SecureFolder(D());
  SecureFolder(E);
  SecureFolder(E + u"intl");
  Sys(u"xcopy", {T(u"Firebird_5_0"), E, u"/S", u"/Y"});
  SecureFiles(E);
}

// The engine of the work folder stopped by the payload's script (never by one an earlier
// installation left in the work folder); true when none runs afterwards.
bool StopEngine() {
  if (!PathExists(Native(D(u"Firebird_5_0").c_str()))) return true;
  if (Bat(T(u"Firebird_5_0/stop_service.sh"), D()) == 0) return true;
  SetupLogLine("the engine of the work folder is not stopped");
  return false;
}

// The engine kit into the work folder, every file anew (a file changed there since is not
// kept), then its service installed and started. True when it runs.
bool InstallFirebird() {
  const std::u16string E = D(u"Firebird_5_0/");
  SecureFolder(E);
  SecureFolder(E + u"intl");
  if (!Sys(u"xcopy", {T(u"Firebird_5_0"), E, u"/S", u"/Y"})) return false;
  SecureFiles(E);
  return Bat(E + u"install_service.sh", kInstance, E) == 0;
}

// A tree the uninstall may remove: the work or the program folder, or a folder directly
// inside the work folder, under the installation's root, reached through no link.
bool RemovableTree(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::string root = VestralRoot();
  if (p.compare(0, root.size(), root) != 0 || (root != "/" && p.compare(root.size(), 1, "/") != 0)) return false;
  const std::string parent = PathFolder(p);
  const bool inWork = PathFileName(p) == "VESTRAL_ACS" || PathFileName(parent.substr(0, parent.size() - 1)) == "VESTRAL_ACS";
  char real[PATH_MAX];
  return inWork && ::realpath(parent.c_str(), real) && std::string(real) + "/" == parent;
}

// inUseStays: the files this process runs or has open stay (the uninstaller's own program
// and logs in the program folder), as files in use stay on Windows.
void RemoveInstalled(const std::u16string& folder, bool inUseStays = false) {
  if (!PathExists(Native(folder.c_str()))) return;
  if (!RemovableTree(Native(folder.c_str()))) {
    SetLastError(ERROR_ACCESS_DENIED);
    SETUP_LOG_ERR("rmdir refused");
    SetupLogText(folder.c_str());
    return;
  }
  if (!inUseStays) {
    Sys(u"rmdir", {u"/S", u"/Q", folder});
  } else if (RemoveTreeExceptInUse(Native(folder.c_str()))) {
    SetupLogText((u"rmdir /S /Q " + folder).c_str());
  } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
    // What stays is what we run and write (the uninstaller, its log): no failure.
    SetupLogLine("removed but the files in use:");
    SetupLogText((u"rmdir /S /Q " + folder).c_str());
  } else {
    SETUP_LOG_ERR("system");
    SetupLogText((u"rmdir /S /Q " + folder).c_str());
  }
}

// The converter's longest run: one that has not ended by then is stopped and counts as
// failed (a conversion cut short is undone and done again by its next run).
constexpr DWORD kConvertWaitMs = 10 * 60 * 1000;

// The engine's account, which the converter runs as where the installation has a group.
constexpr char kEngineAccount[] = "firebird";

// Who the converter runs as. Where the installation has a group and we are root, its embedded
// engine writes its lock tables into the engine's lock folder, which the group writes, and it
// opens the database by a name in Data/DB, which the group writes too: a member's link there
// must lead the engine nowhere root's rights reach. So it runs as the engine's account in the
// group (as the service and the engine folder's isql do), sharing the lock tables with the
// service (a lock folder of its own would let two engines write one database unawares).
// Without a group there are no members, and it runs as we do.
struct CONV_ACCOUNT {
  bool asEngine = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// False (logged) when the converter must not run: root with a group, and no engine account.
bool ConverterAccount(CONV_ACCOUNT* a) {
  const struct group* g = ::geteuid() == 0 ? InstallGroup() : nullptr;
  if (!g) return true;
  const struct passwd* pw = ::getpwnam(kEngineAccount);
  if (!pw) {
    SetLastError(ERROR_ACCESS_DENIED);
    SETUP_LOG_ERR("no account %s: the converter is not run as root", kEngineAccount);
    return false;
  }
  a->asEngine = true;
  a->uid = pw->pw_uid;
  a->gid = g->gr_gid;
  return true;
}

// The converter's folder and program readable by the account (the folder root's alone to
// change), and its log, which it writes beside its program, made by us and given to it.
bool PrepareForAccount(const std::string& folder, const std::string& program, const CONV_ACCOUNT& a) {
  if (!a.asEngine) return ::chmod(program.c_str(), 0700) == 0;
  const std::string log = folder + "/Rebaser.log";
  UniqueFd fd(::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  return ::chown(folder.c_str(), 0, a.gid) == 0 && ::chmod(folder.c_str(), 0750) == 0 &&
         ::chown(program.c_str(), 0, a.gid) == 0 && ::chmod(program.c_str(), 0750) == 0 && fd &&
         ::fchown(fd.get(), a.uid, a.gid) == 0;
}

// Runs the converter to its end; true when it ended with exit code 0 (converted, or nothing
// to convert), else logged. As the engine's account it gets the engine service's umask, so
// that the group shares what its engine makes (lock tables, data files).
bool RunConverter(const std::u16string& program, const CONV_ACCOUNT& a) {
  PROCESS_START ps;
  ps.Program = Native(program.c_str());
  if (a.asEngine) {
    ps.Args = {"--reuid=" + std::to_string(a.uid), "--regid=" + std::to_string(a.gid), "--clear-groups", ps.Program};
    ps.Program = "/usr/bin/setpriv";
  }
  ps.NullStdin = true;
  const mode_t umaskWas = a.asEngine ? ::umask(007) : 0;
  HANDLE h = StartProcess(ps);
  if (a.asEngine) ::umask(umaskWas);
  if (!h) {
    SETUP_LOG_ERR("CreateProcess(Rebaser)");
    return false;
  }
  DWORD code = 0;
  bool ok = false;
  if (WaitForSingleObject(h, kConvertWaitMs) != WAIT_OBJECT_0) {
    SetupLogLine("Rebaser: not ended within %u s, stopped", static_cast<unsigned>(kConvertWaitMs / 1000));
    TerminateProcess(h, 1);
    WaitForSingleObject(h, INFINITE);
  } else if (!GetExitCodeProcess(h, &code)) {
    SETUP_LOG_ERR("GetExitCodeProcess(Rebaser)");
  } else if (code != 0) {
    SetupLogLine("Rebaser: exit code %u, the data are not converted", static_cast<unsigned>(code));
  } else {
    ok = true;
  }
  CloseHandle(h);
  return ok;
}

// The generation-0 conversion: Rebaser from the payload run from a new folder of the work
// folder that only root can change (the converter takes the folder above its own for the
// work folder), never from one the group can write, as the account ConverterAccount names;
// its log put beside the library's, the folder removed, then the rights of Data renewed. True
// only when the converter was run and succeeded and the rights were set.
bool ConvertGeneration0() {
  SetupLogLine("updating ver from %i to %i", static_cast<int>(Ver_installed), static_cast<int>(Ver_library));
  SecureFolder(D());
  CONV_ACCOUNT account;
  if (!ConverterAccount(&account)) return false;
  // The group's rights on Data first: the account reads and replaces the data files through
  // the group, and a file it could not open would count as absent.
  if (account.asEngine && !Rights(u"Data")) return false;
  std::string tmpl = Native(D(u".Rebaser.XXXXXX").c_str());
  if (!::mkdtemp(tmpl.data())) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("CreateDirectoryW(Rebaser)");
    SetupLogText(D().c_str());
    return false;
  }
  const std::u16string folder = Utf16FromUtf8(tmpl) + u"/", target = folder + u"Rebaser", source = T(u"Rebaser");
  bool ran = false, converted = false;
  if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
    SETUP_LOG_ERR("CopyFile");
    SetupLogText(source.c_str());
    SetupLogText(target.c_str());
  } else if (!PrepareForAccount(tmpl, Native(target.c_str()), account)) {
    SETUP_LOG_ERRNO("chmod(Rebaser)");
    SetupLogText(target.c_str());
  } else if (SafeToRun(target)) {
    ran = true;
    converted = RunConverter(target, account);
  }
  const std::u16string log = folder + u"Rebaser.log";
  WCHAR logFolder[SETUP_LOG_PATH_SIZE];
  SetupLogFolder(logFolder, SETUP_LOG_PATH_SIZE);
  const std::u16string copy = std::u16string(logFolder) + u"Rebaser.log";
  if (ran && !CopyFileW(log.c_str(), copy.c_str(), FALSE)) {
    SETUP_LOG_ERR("CopyFile");
    SetupLogText(log.c_str());
    SetupLogText(copy.c_str());
  }
  if (!RemoveTree(tmpl)) {
    SETUP_LOG_ERR("RemoveTree");
    SetupLogText(folder.c_str());
  }
  if (!ran) return false;
  const bool rights = Rights(u"Data");
  return converted && rights;
}

bool ServerFlag = false;

}  // namespace

bool Setup_Install(std::intptr_t client, std::intptr_t link, std::intptr_t autorun, std::intptr_t /*runAfter*/) {
  const bool server = client == 0;
  bool res = false, engine = false;
  // Once the installed database is kept the payload's may replace it (the first copy of Data
  // takes newer files): a failure from then on puts the kept one back.
  bool replacing = false;
  std::string kept;
  HKEY hKey = nullptr;
  EndPaths();
  SecureFolder(D());
  SecureFolder(P());
  do {
    // No engine keeps the installed database open while it is replaced: attached
    // workstations would go on writing into the old file.
    if (server && !StopEngine()) break;
    if (!Sys(u"copy", {T(u"" SETUP_UNINSTALLER), P(), u"/Y"})) break;
    // The server's copies replace the installed database: it is kept first.
    if (server && !BackupDatabase(&kept)) break;
    replacing = server && !kept.empty();
    if (!Sys(u"xcopy", {T(u"Data"), D(u"Data/"), u"/E", u"/D", u"/Y"})) break;
    if (server) {
      if (!Sys(u"xcopy", {T(u"Server"), D(u"Server/"), u"/S", u"/D", u"/Y"})) break;
      if (!Rights(u"Server")) break;
      if (!Sys(u"xcopy", {T(u"Data"), D(u"Data/"), u"/E", u"/Y"})) break;
      if (!Rights(u"Data")) break;
      engine = true;
      if (!InstallFirebird()) break;
    }
    bool stop = false;
    for (const char16_t* folder : {u"Client/", u"Log/"}) {
      if (CreateDirectoryW(D(folder).c_str())) continue;
      const DWORD e = GetLastError();
      const bool client = folder[0] == u'C';
      // An existing Client folder is logged (as an installation over an earlier one has always
      // logged it); an existing Log folder is no event at all.
      if (client || e != ERROR_ALREADY_EXISTS) SETUP_LOG_ERR(client ? "CreateDirectoryW(Client)" : "CreateDirectoryW(Log)");
      stop = stop || e != ERROR_ALREADY_EXISTS;
    }
    if (stop) break;
    if (!Rights(u"Log")) break;
    // The workstation's settings (the server's address) stay as they were set; only a new
    // installation gets the payload's.
    if (PathExists(Native(D(u"Client/ccnfg").c_str()))) {
      DeleteFileW(T(u"Client/ccnfg").c_str());
    } else if (!Sys(u"copy", {T(u"Client/ccnfg"), D(u"Client/ccnfg"), u"/Y"})) {
      break;
    }
    if (!Rights(u"Client")) break;
    if (!Sys(u"xcopy", {T(u"Client"), D(u"Client/"), u"/S", u"/D", u"/Y"})) break;
    if (!CreateProgRefEntry()) break;
    InstPath[InstPathLen] = 0;
    const LSTATUS r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_RUN_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (r != ERROR_SUCCESS && r != ERROR_ALREADY_EXISTS) {
      hKey = nullptr;
      SetLastError(static_cast<DWORD>(r));
      SETUP_LOG_ERR("RegCreateKeyExA(Run)");
      break;
    }
    if (server) {
      const std::u16string srv = D(u"Server/Server");
      if (!SetRunValue(hKey, kRunServer, srv)) {
        SETUP_LOG_ERR("RegSetValueEx(Run Server)");
        break;
      }
      // The terminals' keep-alive datagrams reach Server on 7002 as well.
      EnableUDP(srv.c_str(), u"7002", true);
      EnableTCP(srv.c_str(), nullptr, true);
    }
    const std::u16string wardesk = D(u"Client/Wardesk");
    EnableUDP(wardesk.c_str(), nullptr, true);
    if (autorun && !SetRunValue(hKey, kRunClient, wardesk)) {
      SETUP_LOG_ERR("RegSetValueEx(Run Client)");
      break;
    }
    // Not wanted this time: the start an earlier installation set up goes.
    if (!autorun) {
      const LSTATUS d = RegDeleteKeyValueW(hKey, nullptr, kRunClient);
      if (d != ERROR_SUCCESS && d != ERROR_FILE_NOT_FOUND) {
        SetLastError(static_cast<DWORD>(d));
        SETUP_LOG_ERR("RegDeleteKeyValue(Run Client)");
        break;
      }
    }
    if (link) {
      const std::u16string lnk = LinkPath();
      if (lnk.empty()) break;
      CreateLink(wardesk.c_str(), lnk.c_str(), u"VESTRAL Client", false);
    }
    // The modes of the installation's table over the whole work folder (folders copied after
    // their rights were set, files an earlier installation left) and the program folder,
    // whose group the rights script may have made only now.
    if (!Rights(u"")) break;
    SecureFolder(D());
    SecureFolder(P());
    WriteVersionFile();
    res = true;
  } while (false);
  if (hKey) RegCloseKey(hKey);
  EndPaths();
  // A failed installation leaves no engine running on what it half installed, and the
  // operator's database where it was (unless an engine that could not be stopped has the
  // payload's open).
  const bool stopped = !res && engine && StopEngine();
  if (stopped) SetupLogLine("the engine started by this installation is stopped again");
  if (!res && replacing) {
    if (!engine || stopped) {
      RestoreDatabase(kept);
    } else {
      SetupLogLine("the engine runs: the installed database is not put back, it is kept as");
      SetupLogText((D(u"Data/Backup/") + Utf16FromUtf8(kept)).c_str());
    }
  }
  RemovePayload();
  Setup_LogClose();
  return res;
}

bool Setup_UpdateData() {
  // Which data are of generation 0 the converter tells from the data themselves (it leaves
  // data of the current generation alone), so that an installation without ver.dat is safe.
  if (Ver_installed == 0) return ServerFlag ? ConvertGeneration0() : true;
  if (Ver_installed > 2) return true;
  // The schema script needs the engine: only the server computer has it.
  if (!ServerFlag) return true;
  const std::u16string isql = D(u"Firebird_5_0/isql");
  if (!SafeToRun(isql) || !SafeToRun(D(u"Firebird_5_0/fb-common.sh"))) return false;
  const EXE_PARAMS params = {u"-i", T(u"STAFF.sql"), u"-q", D(u"Data/DB/VESTRAL.FDB")};
  return ExeBatFile(isql.c_str(), params, nullptr) == 0;
}

bool Setup_Update() {
  EndPaths();
  ServerFlag = GetFileAttributesW(D(u"Server/Server").c_str()) != INVALID_FILE_ATTRIBUTES;
  bool res = false;
  if (Bat(T(u"u.sh"), D()) != 0) {
    RemovePayload();
    return false;
  }
  Sys(u"copy", {T(u"" SETUP_UNINSTALLER), P(), u"/Y"});
  SecureEngineRoot();
  const std::u16string lnk = LinkPath();
  if (lnk.empty()) {
    RemovePayload();
    return false;
  }
  CreateLink(D(u"Client/Wardesk").c_str(), lnk.c_str(), u"VESTRAL Client", true);
  res = Setup_UpdateData();
  // The same modes as after a full installation.
  if (res) res = Rights(u"");
  SecureFolder(P());
  if (res) WriteVersionFile();
  EndPaths();
  RemovePayload();
  Setup_LogClose();
  return res;
}

bool Setup_UnInstall() {
  Setup_LogOpen(u"Inst_1", false);
  EndPaths();
  const std::u16string E = D(u"Firebird_5_0/");
  if (SafeToRun(E + u"uninstall_service.sh") && SafeToRun(E + u"fb-stop") && SafeToRun(E + u"fb-common.sh"))
    Bat(E + u"uninstall_service.sh", kInstance, E);
  // The programs and the engine go; Data (the database, its backups) and Log stay.
  for (const char16_t* folder : {u"Server", u"Client", u"Firebird_5_0"}) RemoveInstalled(D(folder));
  RemoveInstalled(P(), true);
  // The run folder is not made again at the next boot.
  const std::string tmpfiles = PathJoin(VestralRoot(), "etc/tmpfiles.d/vestral.conf");
  if (::unlink(tmpfiles.c_str()) != 0 && errno != ENOENT) {
    SETUP_LOG_ERRNO("DeleteFile(tmpfiles.d)");
    SetupLogText(Utf16FromUtf8(tmpfiles).c_str());
  }
  LSTATUS r = RegDeleteKeyA(HKEY_LOCAL_MACHINE, SETUP_UNINST_KEY);
  if (r != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(r));
    SETUP_LOG_ERR("RegDeleteKey(Uninst)");
  }
  HKEY hKey = nullptr;
  r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_RUN_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &hKey, nullptr);
  if (r != ERROR_SUCCESS) {
    hKey = nullptr;
    SetLastError(static_cast<DWORD>(r));
    SETUP_LOG_ERR("RegCreateKeyExA(Run)");
  } else {
    if ((r = RegDeleteKeyValueW(hKey, nullptr, kRunServer)) != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(r));
      SETUP_LOG_ERR("RegDeleteKeyValue(Run Server)");
    }
    if ((r = RegDeleteKeyValueW(hKey, nullptr, kRunClient)) != ERROR_SUCCESS) {
      SetLastError(static_cast<DWORD>(r));
      SETUP_LOG_ERR("RegDeleteKeyValue(Run Client)");
    }
  }
  bool res = false;
  const std::u16string lnk = LinkPath();
  if (!lnk.empty()) {
    if (!DeleteFileW(lnk.c_str())) SETUP_LOG_ERR("DeleteFileW(lnk)");
    res = true;
  }
  if (hKey) RegCloseKey(hKey);
  EndPaths();
  return res;
}

// The program as the desktop user, in its session; nothing is logged, nothing comes back.
void ExeAsUser(std::intptr_t file, std::intptr_t folder) {
  const auto* f = reinterpret_cast<const WCHAR*>(file);
  const auto* d = reinterpret_cast<const WCHAR*>(folder);
  if (!f || !*f) return;
  StartAsDesktopUser(Native(f), d ? Native(d) : std::string());
}
