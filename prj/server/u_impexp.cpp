// Configuration export and import (see u_impexp.h). Called by the two buttons of the
// control window; the core is stopped and started through f_server_core.h.
#include "u_impexp.h"

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "f_dataexch.h"  // DB_Path
#include "f_server_core.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/fs.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/json.h"
#include "prj/funct/u_db.h"
#include "srv_startup.h"
#include "u_exe.h"

namespace fs = std::filesystem;

namespace {

IMPEXP_BOX_FN g_Box = nullptr;

constexpr const WCHAR* TXT_SYS_ERR_CAPTION = u"Системная ошибка";

void Box(const WCHAR* text, const WCHAR* hint = nullptr) {
  if (g_Box) g_Box(1, TXT_SYS_ERR_CAPTION, text, hint);
  else LOG_TXTW(text);
}

std::string Work(std::string_view rel) { return NativePath(std::string(WorkPath) + std::string(rel)); }

// ---- the private temporary folder ----------------------------------------------------------

// The archive's top folder inside the run's private temporary folder (platform/fs).
std::string Top(const TempFolder& t) { return t.Base() + CNFG_ARCHIVE_DIR + "/"; }

bool MakeTemp(TempFolder& t) {
  if (t.Make()) return true;
  LOG_ERRNO("TempFolder. %s", TempFolderPath().c_str());
  return false;
}

// ---- the database tool ---------------------------------------------------------------------

bool RunGfix(EXE_PARAMS params) {
  params.push_back(Utf16FromUtf8(DB_Path));
  const std::u16string tool = Utf16FromUtf8(DbToolPath("gfix"));
  return ExeCmmnd(tool.c_str(), params, DbToolEnv("SYSDBA", DB_Password())) == 0;
}

bool DB_OnlineQuiet() { return RunGfix({u"-online", u"normal"}); }

// Brings the database online when the function that took it offline ends in any way.
struct DB_ONLINE_GUARD {
  IMPEXP_FORM Form;
  bool Armed = false;
  ~DB_ONLINE_GUARD() {
    if (Armed) DB_Online(Form);
  }
};

// ---- the archive's members -------------------------------------------------------------------

// The name's components; false for a name that leaves its folder (empty, absolute, a
// drive, ".", "..").
bool SplitEntry(const char* name, std::vector<std::string>* parts) {
  parts->clear();
  if (!name || !*name || IsPathSep(name[0])) return false;
  std::string cur;
  for (const char* p = name;; ++p) {
    if (*p && !IsPathSep(*p)) {
      cur += *p;
      continue;
    }
    if (cur == "." || cur == ".." || (cur.size() >= 2 && cur[1] == ':')) return false;
    if (!cur.empty()) parts->push_back(cur);
    cur.clear();
    if (!*p) break;
  }
  return !parts->empty();
}

bool IsHwFileName(const std::string& n) {
  auto ends = [&](std::string_view ext) {
    return n.size() > 3 + ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
  };
  return n.compare(0, 3, "HW_") == 0 && (ends(".dat") || ends(".json"));
}

// The largest hardware file the readers load (the access objects' file has a bound of its
// own; an older ".dat" file becomes the JSON file of its kind, so the same bound holds).
std::uint64_t HwFileBound(const std::string& n) {
  return n.compare(0, 6, "HW_AO.") == 0 ? JSON_LIMIT_AO : JSON_LIMIT_HW;
}

// Room on the file system of `dir` for `need` bytes and a reserve, so that a member larger
// than the disk is refused before it fills the disk.
constexpr std::uint64_t IMPORT_DISK_RESERVE = 16u << 20;
bool RoomFor(const std::string& dir, std::uint64_t need) {
  ULONGLONG avail = 0;
  if (!GetDiskFreeSpaceExA(dir.c_str(), &avail, nullptr, nullptr)) {
    LOG_ERR("Import. GetDiskFreeSpaceEx(%s)", dir.c_str());
    return false;
  }
  if (avail >= need && avail - need >= IMPORT_DISK_RESERVE) return true;
  LOG_MSSG("Import. Мало места на диске: %s (нужно %llu байт, свободно %llu)", dir.c_str(),
           static_cast<unsigned long long>(need), static_cast<unsigned long long>(avail));
  return false;
}

// What one member is: 0 not allowed, 1 a folder of the layout, 2 a hardware file, 3 the database.
int MemberKind(const std::vector<std::string>& c, bool folder) {
  if (c[0] != CNFG_ARCHIVE_DIR) return 0;
  const bool data = c.size() >= 2 && c[1] == "Data";
  const bool db = data && c.size() >= 3 && c[2] == "DB";
  if (folder) return c.size() == 1 || (c.size() == 2 && data) || (c.size() == 3 && db) ? 1 : 0;
  if (c.size() == 3 && data && IsHwFileName(c[2])) return 2;
  if (c.size() == 4 && db && c[3] == DB_FILE_NAME) return 3;
  return 0;
}

// ---- taking files over with a way back -------------------------------------------------------

// The hardware files of the archive copied over Data\, each replaced file kept aside first.
class HW_TAKEOVER {
 public:
  explicit HW_TAKEOVER(std::string aside) : aside_(std::move(aside)) {}
  bool Copy(const std::string& fromDir) {
    std::vector<DirEntry> found;
    if (!ListDir(fromDir + "HW_*", &found) || !CreateDirectoryTree(aside_)) return false;
    for (const DirEntry& e : found) {
      if (e.IsFolder() || !IsHwFileName(e.name)) continue;
      const std::string dst = Work("Data\\" + e.name);
      T_DONE d{dst, aside_ + e.name, IsRegularFile(dst)};
      if (d.Had && !CopyFileA(dst.c_str(), d.Aside.c_str(), FALSE)) return false;
      done_.push_back(d);
      if (!CopyFileA((fromDir + e.name).c_str(), dst.c_str(), FALSE)) {
        LOG_ERR("CopyFile(%s)", dst.c_str());
        return false;
      }
    }
    return true;
  }
  // Puts every file back as it was; true when all were.
  bool Undo() {
    bool ok = true;
    for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
      const bool back = it->Had ? CopyFileA(it->Aside.c_str(), it->Dst.c_str(), FALSE) != FALSE
                                : (DeleteFileA(it->Dst.c_str()) != FALSE || !PathExists(it->Dst));
      if (!back) LOG_ERR("Import. Файл не восстановлен: %s", it->Dst.c_str());
      ok = back && ok;
    }
    done_.clear();
    return ok;
  }

 private:
  struct T_DONE {
    std::string Dst, Aside;
    bool Had;
  };
  std::string aside_;
  std::vector<T_DONE> done_;
};

// The live database set aside under a name of its own beside it, the archive's put in its
// place.
class DB_SWAP {
 public:
  bool Put(const std::string& newDb) {
    aside_ = std::string(DB_Path) + ".import-old";
    had_ = IsRegularFile(DB_Path);
    if (had_ && !MoveFileExA(DB_Path, aside_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      LOG_ERR("MoveFileExW(DB)");
      had_ = false;
      return false;
    }
    moved_ = true;
    if (MoveFileExA(newDb.c_str(), DB_Path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
      return true;
    LOG_ERR("MoveFileExW(DB)");
    return false;
  }
  bool Undo() {
    if (!moved_) return true;
    moved_ = false;
    DeleteFileA(DB_Path);
    if (!had_ || MoveFileExA(aside_.c_str(), DB_Path, MOVEFILE_REPLACE_EXISTING)) return true;
    LOG_ERR("Import. База не восстановлена: %s", aside_.c_str());
    return false;
  }
  void Commit() {
    if (had_) DeleteFileA(aside_.c_str());
    moved_ = false;
  }

 private:
  std::string aside_;
  bool had_ = false;
  bool moved_ = false;
};

}  // namespace

void ImpExp_SetMsgBox(IMPEXP_BOX_FN fn) { g_Box = fn; }

std::u16string CfgArchiveName(const std::u16string& name) { return NameWithExt(name, u".zip"); }

bool CheckCfgArchive(const WCHAR* zipPath, bool* pHasDb, T_CFG_ARCHIVE_SIZE* pSize) {
  *pHasDb = false;
  T_CFG_ARCHIVE_SIZE size;
  const std::string path = NativePath(std::u16string_view(zipPath ? zipPath : u""));
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    LOG_MSSG("CheckCfgArchive. Архив не открыт: %s (%i)", path.c_str(), err);
    return false;
  }
  bool ok = true, hasHw = false;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<std::string> parts;
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_uint32_t type = 0;
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attr) == 0 &&
        opsys == ZIP_OPSYS_UNIX)
      type = (attr >> 16) & 0170000;
    const std::size_t len = name ? std::strlen(name) : 0;
    const bool folder = (len && IsPathSep(name[len - 1])) || type == 0040000;
    // Only plain files and folders: a link or a device could point anywhere.
    const bool plain = type == 0 || type == 0100000 || type == 0040000;
    const int kind = plain && SplitEntry(name, &parts) ? MemberKind(parts, folder) : 0;
    if (kind == 0) {
      LOG_MSSG("CheckCfgArchive. Недопустимый элемент архива: %s", name ? name : "");
      ok = false;
      break;
    }
    // Sizes from the archive's directory, before anything is unpacked (the unpacking
    // writes no member beyond them).
    zip_stat_t zs;
    zip_stat_init(&zs);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &zs) != 0 || !(zs.valid & ZIP_STAT_SIZE)) {
      LOG_MSSG("CheckCfgArchive. Нет размера элемента архива: %s", name);
      ok = false;
      break;
    }
    if (kind == 2 && zs.size > HwFileBound(parts.back())) {
      LOG_MSSG("CheckCfgArchive. Файл оборудования больше допустимого (%llu байт): %s",
               static_cast<unsigned long long>(zs.size), name);
      ok = false;
    }
    // Saturated: sizes a directory claims could otherwise wrap the sum to what fits any disk.
    size.Total = zs.size > UINT64_MAX - size.Total ? UINT64_MAX : size.Total + zs.size;
    hasHw = hasHw || kind == 2;
    if (kind == 3) *pHasDb = true;
  }
  zip_discard(za);
  if (ok && !hasHw && !*pHasDb) {
    LOG_MSSG("CheckCfgArchive. В архиве нет данных конфигурации: %s", path.c_str());
    ok = false;
  }
  if (pSize) *pSize = size;
  return ok;
}

bool DB_Shut() { return RunGfix({u"-shut", u"full", u"-force", u"0"}); }

bool DB_Online(IMPEXP_FORM form) {
  if (DB_OnlineQuiet()) return true;
  LOG_MSSG("Не удалось вернуть базу в работу после gfix -shut");
  Box(form == IMPEXP_EXPORT ? u"Ошибка экспорта данных: Err#8." : u"Ошибка импорта данных: Err#5.",
      u"Обратитесь к администратору системы.");
  return false;
}

bool cmfg_Export(const WCHAR* zipPath) {
  LOG_MSSG("_____ Data Eport");
  TempFolder tmp;
  const bool made = MakeTemp(tmp);
  if (!made || !CreateDirectoryA(Top(tmp).c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp)");
    Box(u"Ошибка экспорта данных: Err#1");
    return false;
  }
  const std::string data = Top(tmp) + "Data/";
  if (!CreateDirectoryA(data.c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp\\Data)");
    Box(u"Ошибка экспорта данных: Err#2");
    return false;
  }
  FreeServer();
  DB_ONLINE_GUARD guard{IMPEXP_EXPORT};
  if (!DB_Shut()) {
    Box(u"Ошибка экспорта данных: Err#3");
    return false;
  }
  guard.Armed = true;
  const std::u16string dataW = Utf16FromUtf8(data);
  const bool dat = ExeSysCmmnd(u"copy", {Utf16FromUtf8(Work("Data\\HW_*.dat")), dataW});
  const bool json = ExeSysCmmnd(u"copy", {Utf16FromUtf8(Work("Data\\HW_*.json")), dataW});
  if (!dat && !json) {
    Box(u"Ошибка экспорта данных: Err#4");
    return false;
  }
  const std::string db = data + "DB/";
  if (!CreateDirectoryA(db.c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp\\Data\\DB)");
    Box(u"Ошибка экспорта данных: Err#5");
    return false;
  }
  if (!ExeSysCmmnd(u"copy", {Utf16FromUtf8(DB_Path), Utf16FromUtf8(db)})) {
    Box(u"Ошибка экспорта данных: Err#6");
    return false;
  }
  const std::u16string top = Utf16FromUtf8(tmp.Base() + CNFG_ARCHIVE_DIR);
  if (!ZipFile(top.c_str(), zipPath)) {
    Box(u"Ошибка экспорта данных: Err#7");
    return false;
  }
  return true;
}

bool cmfg_Import(const WCHAR* zipPath, bool* pKept) {
  bool kept = true;
  if (pKept) *pKept = true;
  LOG_MSSG("_____ Data Import");
  FreeServer();

  TempFolder tmp;
  bool hasDb = false;
  T_CFG_ARCHIVE_SIZE size;
  // The members unpack into the temporary folder; the database then moves into its folder
  // (a copy when that is another file system) and the hardware files into Data.
  if (!MakeTemp(tmp) || !CheckCfgArchive(zipPath, &hasDb, &size) || !RoomFor(tmp.Base(), size.Total) ||
      !RoomFor(Work("Data"), size.Total) || !UnzipFile(zipPath, Utf16FromUtf8(tmp.Base()).c_str())) {
    Box(u"Ошибка импорта данных: Err#2");
    return false;
  }

  // Nothing is replaced under an engine that still has the database open. A server without
  // a database file (a new installation) has nothing to shut down.
  DB_ONLINE_GUARD guard{IMPEXP_IMPORT};
  if (IsRegularFile(DB_Path)) {
    if (!DB_Shut()) {
      LOG_MSSG("Ошибка импорта данных: Err#1");
      if (srvCnfg.State == SRV_STATE_NORMAL) Box(u"Ошибка импорта данных: Err#1");
      return false;
    }
    guard.Armed = true;
  }

  HW_TAKEOVER hw(tmp.Base() + "aside/");
  if (!hw.Copy(Top(tmp) + "Data/")) {
    Box(u"Ошибка импорта данных: Err#3");
    kept = hw.Undo();
    if (pKept) *pKept = kept;
    return false;
  }
  if (hasDb) {
    DB_SWAP sw;
    // The engine opening the new file (to bring it online) is the proof that it is a database.
    const bool put = sw.Put(Top(tmp) + "Data/DB/" + DB_FILE_NAME);
    if (!put || !DB_OnlineQuiet()) {
      if (put) LOG_MSSG("Import. База из архива не открывается: %s", DB_Path);
      Box(u"Ошибка импорта данных: Err#4");
      kept = sw.Undo();
      kept = hw.Undo() && kept;
      if (pKept) *pKept = kept;
      return false;
    }
    guard.Armed = false;  // the new database is online already
    sw.Commit();
  }
  return true;
}
