// The installation library's frame and its initialisation command (see f_install.h): the
// command table, the shared buffers, the payload written out of the carrier's resource
// table, its unpacking into a private folder and the data version.
#include "f_install.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/known_folders.h"
#include "platform/fs/path.h"
#include "platform/reg/registry.h"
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

// The private unpacking folder: a new folder only this user can reach, never one that
// exists already (another user could have prepared its content).
bool MakeTmpPath() {
  std::string tmpl = TempFolderPath() + "_Vestral_Install_XXXXXX";
  if (!mkdtemp(tmpl.data())) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("CreateDirectoryW(TmpPath)");
    return false;
  }
  const std::u16string path = Utf16FromUtf8(tmpl) + u"/";
  if (path.size() >= SETUP_PATH_SIZE) {
    RemoveTree(tmpl);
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
}

std::FILE* OpenVer(const char16_t* mode, const char* failText) {
  std::FILE* f = FileOpenW(DataPath, mode);
  if (!f) {
    SETUP_LOG_ERRNO("%s", failText);
    SetupLogText(DataPath);
  }
  return f;
}

// Data/ver.dat: the last 4-byte record is the installed data version; the file is left
// holding the library's version alone.
void VersionFile() {
  if (!AppendAt(DataPath, DataPathLen, u"Data/ver.dat", "ver.dat")) return;
  std::FILE* F = FileOpenW(DataPath, u"r+b");
  if (!F) {
    SETUP_LOG_ERRNO("_wfopen(ver.dat)");
    SetupLogText(DataPath);
    F = OpenVer(u"wb", "_wfopen(new wbver.dat)");
    if (!F) F = OpenVer(u"a+b", "_wfopen(new a+bver.dat)");
  } else {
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
    if (len > 4) {
      SetupLogLine("truncating %u", static_cast<unsigned>(len));
      std::fclose(F);
      F = OpenVer(u"wb", "_wfopen(truncate ver.dat)");
    }
  }
  if (!F) {
    SetupAssertFailed("F != 0", __FILE__, __LINE__, __func__);
    return;
  }
  if (std::fseek(F, 0, SEEK_SET) != 0) SETUP_LOG_ERRNO("fseek(0 for wr)");
  const unsigned char rec[4] = {static_cast<unsigned char>(Ver_library), static_cast<unsigned char>(Ver_library >> 8),
                                static_cast<unsigned char>(Ver_library >> 16),
                                static_cast<unsigned char>(Ver_library >> 24)};
  if (std::fwrite(rec, 1, 4, F) < 4) SETUP_LOG_ERRNO("wr ver");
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
  VersionFile();
  SetupLogLine("ver: %s | %u | %u ", SETUP_PRODUCT_VERSION, Ver_library, Ver_installed);
  if (Ver_installed == 0) DateRule();
  InstPath[InstPathLen] = 0;
  DataPath[DataPathLen] = 0;
  return true;
}

// The full installation, the update, the uninstall and the start as the logged-on user
// are not built yet: each reports failure (and does what the log's life asks of it).
bool Setup_Install(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t) {
  Setup_LogClose();
  return false;
}

bool Setup_Update() {
  Setup_LogClose();
  return false;
}

bool Setup_UnInstall() {
  Setup_LogOpen(u"Inst_1", false);
  return false;
}

void ExeAsUser(std::intptr_t, std::intptr_t) {}
