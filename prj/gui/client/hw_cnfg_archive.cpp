// The configuration archive of the workstation (see hw_cnfg_archive.h).
#include "prj/gui/client/hw_cnfg_archive.h"


#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/files.h"
#include "platform/fs/temp_folder.h"
#include "prj/client/client.h"
#include "prj/data/cnfg_archive.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "prj/funct/u_exe.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_sockets.h"

namespace {

constexpr const char* kTop = "_Vestral_cnfg_";
constexpr const char* kDbCopy = "VESTRAL.nbk";
constexpr unsigned char kHeaderPage = 1;  // the page type of a database file's first page

std::u16string U(const std::string& s) { return Utf16FromUtf8(s); }

bool ReadsAsDatabase(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const int c = std::fgetc(f);
  std::fclose(f);
  return c == kHeaderPage;
}

// nbackup with its account in its environment: a level-0 copy of the database (-B), or a
// new database file restored from a copy (-R).
int NbackupCopy(const T_CNFG_ARCHIVE_ENV& env, const std::string& copy) {
  return ExeCmmnd(U(env.Tool).c_str(), {u"-B", u"0", U(env.DbName), U(copy)}, DbToolEnv("SYSDBA", DB_Password()));
}
int NbackupRestore(const T_CNFG_ARCHIVE_ENV& env, const std::string& target, const std::string& copy) {
  return ExeCmmnd(U(env.Tool).c_str(), {u"-R", U(target), U(copy)}, DbToolEnv("SYSDBA", DB_Password()));
}

// gfix of the same engine as nbackup, on the database as nbackup attaches it.
bool Gfix(const T_CNFG_ARCHIVE_ENV& env, EXE_PARAMS params) {
  const std::string gfix = env.Tool.substr(0, env.Tool.find_last_of('/') + 1) + "gfix";
  params.push_back(U(env.DbName));
  return ExeCmmnd(U(gfix).c_str(), params, DbToolEnv("SYSDBA", DB_Password())) == 0;
}
// A full shutdown ends every attachment at once (Server's, other workstations'): none of them
// can go on writing into the file the import sets aside and then deletes.
bool DbShut(const T_CNFG_ARCHIVE_ENV& env) { return Gfix(env, {u"-shut", u"full", u"-force", u"0"}); }
bool DbOnline(const T_CNFG_ARCHIVE_ENV& env) { return Gfix(env, {u"-online", u"normal"}); }

// The list files of one folder into another; true when any was copied.
bool CopyLists(const std::string& from, const std::string& to) {
  bool any = false;
  for (const char* ext : {"dat", "json"})
    any = ExeSysCmmnd(u"copy", {U(from + "HW_*." + ext), U(to)}) || any;
  return any;
}

void Fail(const char* what, int n) {
  char text[64];
  std::snprintf(text, sizeof text, "%s: Err#%i", what, n);
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, U(text).c_str(), nullptr);
}

std::u16string ChooseZip(const WCHAR* title, bool open) {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(pDlg_Appl ? pDlg_Appl->m_hWnd : 0, title, u"zip files\0*.zip\0", 0, path, open, nullptr);
  if (!path[0]) return {};
  return NameWithExt(path, u".zip");
}

}  // namespace

T_CNFG_ARCHIVE_ENV CnfgArchiveEnv() {
  T_CNFG_ARCHIVE_ENV env;
  env.WorkDir.assign(WorkDir, static_cast<std::size_t>(WorkDir_len));
  env.DbFile = env.WorkDir + "Data/DB/VESTRAL.FDB";
  env.DbName = DB_ConnectString[0] ? std::string(DB_ConnectString) : env.DbFile;
  env.Tool = env.WorkDir + "Firebird_5_0/nbackup";
  if (!IsRegularFile(env.Tool)) env.Tool = "/usr/bin/nbackup";
  return env;
}

int CnfgArchiveExport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env) {
  TempFolder tmp;
  const std::string top = tmp.Make("vestral-cnfg-") ? tmp.Base() + kTop + "/" : std::string();
  if (top.empty() || !CreateDirectoryA(top.c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp)");
    return 1;
  }
  if (!CreateDirectoryA((top + "Data/").c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp\\Data)");
    return 2;
  }
  if (!CopyLists(env.WorkDir + "Data/", top + "Data/")) return 3;
  if (!CreateDirectoryA((top + "Data/DB/").c_str())) {
    LOG_ERR("CreateDirectoryW(Tmp\\Data\\DB)");
    return 4;
  }
  if (NbackupCopy(env, top + "Data/DB/" + kDbCopy) != 0) return 5;
  if (!ZipFile(U(tmp.Base() + kTop).c_str(), U(zipPath).c_str())) return 6;
  if (!tmp.Remove()) LOG_ERR("rmdir(Tmp)");
  return 0;
}

int CnfgArchiveImport(const std::string& zipPath, const T_CNFG_ARCHIVE_ENV& env) {
  // Everything about the archive is known before the installation is touched: its members,
  // that it holds both halves (one without the other would leave a database and hardware
  // files of two installations), and the room for what it unpacks to.
  T_CNFG_ARCHIVE_MEMBERS m;
  if (!CheckCnfgArchive(zipPath, &m)) return 1;
  if (!m.HasDb || !m.HasHw) {
    LOG_MSSG("Cnfg archive. Нет %s: %s", m.HasDb ? "файлов оборудования" : "копии базы данных", zipPath.c_str());
    return 1;
  }
  TempFolder tmp;
  if (!tmp.Make("vestral-cnfg-")) return 1;
  const std::string dbDir = env.DbFile.substr(0, env.DbFile.find_last_of('/') + 1);
  if (!CnfgArchiveRoomFor(tmp.Base(), m.Total) || !CnfgArchiveRoomFor(dbDir.empty() ? "." : dbDir, m.Total) ||
      !UnzipFile(U(zipPath).c_str(), U(tmp.Base()).c_str()))
    return 1;
  const std::string ex = tmp.Base() + kTop + "/";

  // The database into a file of its own first, which must read as a database.
  const std::string fresh = env.DbFile + ".new", old = env.DbFile + ".old";
  DeleteFileA(fresh.c_str());
  if (NbackupRestore(env, fresh, ex + "Data/DB/" + kDbCopy) != 0 || !ReadsAsDatabase(fresh)) {
    DeleteFileA(fresh.c_str());
    return 3;
  }
  // Then both halves in place, the replaced ones kept aside until the engine opened the new
  // database: any failure puts back the database and every hardware file.
  const bool wasConnected = DB_IsConnected();
  if (wasConnected) DB_Disconnect();
  const bool hadDb = IsRegularFile(env.DbFile);
  const bool shut = hadDb && ReadsAsDatabase(env.DbFile);
  bool dbMoved = false;
  HW_FILES_TAKEOVER hw(env.WorkDir + "Data/", tmp.Base() + "aside/");
  int step = 0;
  if (shut && !DbShut(env)) {
    LOG_MSSG("Cnfg import. База не остановлена: %s", env.DbName.c_str());
    step = 3;
  } else if (hadDb && !MoveFileExA(env.DbFile.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING))
    step = 3;
  // The new file is on disk, and so is its name, before the old one may go.
  else if (!(dbMoved =
                 MoveFileExA(fresh.c_str(), env.DbFile.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)))
    step = 3;
  else if (!hw.Copy(ex + "Data/")) step = 2;
  else if (wasConnected && !DB_Connect()) step = 3;
  if (step != 0) {
    LOG_ERR("Cnfg import. Шаг %i", step);
    if (!hw.Undo()) LOG_MSSG("Cnfg import. Файлы оборудования восстановлены не все");
    if (dbMoved) DeleteFileA(env.DbFile.c_str());
    if (hadDb && IsRegularFile(old) && !MoveFileExA(old.c_str(), env.DbFile.c_str(), MOVEFILE_REPLACE_EXISTING))
      LOG_ERR("Cnfg import. База не восстановлена: %s", old.c_str());
    DeleteFileA(fresh.c_str());
    if (shut && !DbOnline(env)) LOG_MSSG("Cnfg import. База не возвращена в работу: %s", env.DbName.c_str());
    if (wasConnected && !DB_IsConnected()) DB_Connect();
    return step;
  }
  DeleteFileA(old.c_str());
  if (!tmp.Remove()) LOG_ERR("rmdir(Tmp)");
  return 0;
}

void HW_CnfgSaveToFile() {
  if (MsgBoxYesNo(TXT_ATTENTION, u"После экспорта данных сервер будет остановлен.",
                  u"В противном случае все события после экспорта будут потеряны для нового сервера.", u"Отмена",
                  u"Выполнить экспорт") != IDOK)
    return;
  const std::u16string zip = ChooseZip(u"Введите имя файла для сохранения данных", false);
  if (zip.empty()) return;
  cBusyBar busy(pDlg_Appl, cBusyBar::Centred);
  const int r = CnfgArchiveExport(Utf8FromUtf16(zip), CnfgArchiveEnv());
  busy.Stop();
  if (r != 0) {
    Fail("Ошибка экспорта данных", r);
    return;
  }
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Экспорт данных завершен", nullptr);
}

bool HW_CnfgLoadFromFile(const std::function<void()>& closePages) {
  const std::u16string zip = ChooseZip(u"Введите имя файла с данными", true);
  if (zip.empty()) return false;
  if (MsgBoxYesNo(TXT_ATTENTION, u"В процессе импорта данных сервер будет остановлен.",
                  u"После импорта все текущие данные оборудования и сотрудников будут удалены из БД и заменены на "
                  u"новые.",
                  u"Отмена", u"Продолжить") != IDOK)
    return false;
  if (MsgBoxYesNo(TXT_ATTENTION, u"Сервер, с которого переносятся данные, должен быть остановлен.",
                  u"В противном случае ПО будет работать с ошибками.", u"Отмена", u"Выполнить импорт") != IDOK)
    return false;
  cBusyBar busy(pDlg_Appl, cBusyBar::Centred);
  // The database file is replaced: Server must not hold it.
  if (Send_PING(clCnfg.ServerIP ? clCnfg.ServerIP : 0x0100007F)) {
    busy.Stop();
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Сервер работает. Импорт данных невозможен.",
           u"Остановите сервер и повторите импорт.");
    return false;
  }
  const int r = CnfgArchiveImport(Utf8FromUtf16(zip), CnfgArchiveEnv());
  if (r != 0) {
    busy.Stop();
    Fail("Ошибка импорта данных", r);
    return false;
  }
  // The pages show elements of the configuration and the department tree that the reload
  // frees: they go first, whatever the reload then gives.
  if (closePages) closePages();
  int step = 0;
  if (!LoadHW_Cnfg()) step = 4;
  else if (!LoadPG()) step = 5;
  else if (!HW_ReplaceDstIP(clCnfg.ServerIP)) step = 6;
  busy.Stop();
  if (step != 0) {
    Fail("Ошибка импорта данных", step);
    return false;
  }
  MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Импорт данных завершен", nullptr);
  return true;
}
