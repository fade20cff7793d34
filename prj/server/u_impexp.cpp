// Configuration export and import (see u_impexp.h). Called by the two buttons of the
// control window; the core is stopped and started through f_server_core.h.
#include "u_impexp.h"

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
#include "prj/data/cnfg_archive.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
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
  const std::string path = NativePath(std::u16string_view(zipPath ? zipPath : u""));
  T_CNFG_ARCHIVE_MEMBERS m;
  const bool ok = CheckCnfgArchiveMembers(path, DB_FILE_NAME, "CheckCfgArchive", &m);
  *pHasDb = m.HasDb;
  if (pSize) pSize->Total = m.Total;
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
  if (!MakeTemp(tmp) || !CheckCfgArchive(zipPath, &hasDb, &size) || !CnfgArchiveRoomFor(tmp.Base(), size.Total) ||
      !CnfgArchiveRoomFor(Work("Data"), size.Total) || !UnzipFile(zipPath, Utf16FromUtf8(tmp.Base()).c_str())) {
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

  HW_FILES_TAKEOVER hw(Work("Data\\"), tmp.Base() + "aside/");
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
