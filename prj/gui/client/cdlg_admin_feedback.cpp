// The log export page (see cdlg_admin_feedback.h).
#include "prj/gui/client/cdlg_admin_feedback.h"

#include <ctime>
#include <utility>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/fs/files.h"
#include "platform/fs/temp_folder.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kFeedBackDlg{
    IDD_DLG_ADMIN_FEEDBACK, 0, 0, 203, 86, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_FEEDBACK_CAPTION, " выгрузить логи за период ", 10, 10, 150, 10, kText, 0},
     {"Static", 0, "c ", 10, 32, 12, 8, kText, 0},
     {"Edit", IDC_FEEDBACK_FROM, "", 24, 30, 60, 12, kEdit, 0},
     {"Static", 0, "по", 92, 32, 12, 8, kText, 0},
     {"Edit", IDC_FEEDBACK_TO, "", 106, 30, 60, 12, kEdit, 0},
     {"Button", IDC_FEEDBACK_SAVE, "Заархивировать логи в файл ", 10, 56, 156, 14,
      BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kFeedBackDlg); }
} kTemplates;

constexpr ULONGLONG kEpochDiffSeconds = 11644473600ULL;  // 1601-01-01 to 1970-01-01

// Shifts the epoch from 1970 to 1601 and turns seconds into 100 ns units: Unix time 0 gives
// 11644473600 * 10000000 = 116444736000000000.
ULONGLONG FileTimeOf(std::int64_t unixSeconds) {
  return static_cast<ULONGLONG>(unixSeconds + static_cast<std::int64_t>(kEpochDiffSeconds)) * 10000000ULL;
}
// Joins the two 32-bit halves into one number, so that creation times compare directly with the
// period's limits.
ULONGLONG Ticks(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// No separator is added in front of "Log/", so WorkDir has to end with one.
std::string LogFolder() { return std::string(WorkDir, static_cast<std::size_t>(WorkDir_len)) + "Log/"; }

}  // namespace

cDlg_Admin_FeedBack Dlg_Admin_FeedBack;

std::u16string LogZipName(std::u16string name) { return NameWithExt(std::move(name), u".zip"); }

void LogExportPeriod(int day1, int month1, int year1, int day2, int month2, int year2, ULONGLONG* from,
                     ULONGLONG* to) {
  // Only day and month decide whether an end was given; the year is not looked at. With 5.3 as the
  // start and no end, the period is 5 March from midnight to midnight.
  if (day2 == 0 && month2 == 0) {
    day2 = day1;
    month2 = month1;
    year2 = year1;
  }
  *from = FileTimeOf(LocalMidnight(day1, month1, year1));
  *to = FileTimeOf(LocalMidnight(day2, month2, year2) + 86400);
}

std::vector<std::string> LogFilesInPeriod(const std::vector<DirEntry>& entries, ULONGLONG from, ULONGLONG to,
                                          std::vector<std::string>* skipped) {
  std::vector<std::string> names;
  for (const DirEntry& e : entries) {
    const ULONGLONG t = Ticks(e.creation);
    // The end is exclusive: for 5.3 to 6.3 a file created on 6 March at 23:59 is taken, one
    // created at 0:00 on 7 March is not. As this test comes first, folders outside the period are
    // not reported as skipped.
    if (t < from || t >= to) continue;
    if (e.IsFolder()) {
      if (skipped) skipped->push_back(e.name);
      continue;
    }
    names.push_back(e.name);
  }
  return names;
}

BEGIN_MESSAGE_MAP(cDlg_Admin_FeedBack, cDlg_Form)
ON_BN_CLICKED(IDC_FEEDBACK_SAVE, OnBnClickedButtonSaveSettings)
END_MESSAGE_MAP()

cDlg_Admin_FeedBack::cDlg_Admin_FeedBack() : cDlg_Form(IDD_DLG_ADMIN_FEEDBACK, nullptr) {}
cDlg_Admin_FeedBack::~cDlg_Admin_FeedBack() = default;

void cDlg_Admin_FeedBack::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_FEEDBACK_FROM, m_EditFrom);
  DDX_Control(pDX, IDC_FEEDBACK_TO, m_EditTo);
  DDX_Control(pDX, IDC_FEEDBACK_SAVE, m_BttnSave);
  DDX_Control(pDX, IDC_FEEDBACK_CAPTION, m_Caption);
}

// Fills in only the start, with today's day and month, such as "5.3" on 5 March (tm_mon counts
// from 0). The end stays empty, which means the start day, so pressing the button at once exports
// today's files.
BOOL cDlg_Admin_FeedBack::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_EditFrom.Init();
  m_EditTo.Init();
  const std::time_t now = static_cast<std::time_t>(SysClock().NowUtcMs() / 1000);
  std::tm lt{};
  localtime_r(&now, &lt);
  m_EditFrom.SetWindowText(Utf16FromUtf8(ms_format("%i.%i", lt.tm_mday, lt.tm_mon + 1)).c_str());
  return TRUE;
}

BOOL cDlg_Admin_FeedBack::DestroyWindow() { return cDlg_Form::DestroyWindow(); }

void cDlg_Admin_FeedBack::OnBnClickedButtonSaveSettings() {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для сохранения логов", u"zip files\0*.zip*;\0", 0, path, false, nullptr);
  // The buffer starts zeroed, so an empty path means that no name was chosen.
  if (!path[0]) return;
  ExportTo(LogZipName(path));
}

// Checks both dates, lists the Log folder, copies the matching files to a temporary folder, zips
// that folder and removes it. Nothing is created on disk until the dates are valid and the listing
// has worked.
bool cDlg_Admin_FeedBack::ExportTo(const std::u16string& zipPath) {
  INT d1 = 0, m1 = 0, y1 = 0, d2 = 0, m2 = 0, y2 = 0;
  if (!GetDlgItemDate(IDC_FEEDBACK_FROM, &d1, &m1, &y1, false)) return false;
  // The period is turned into file times, where 99.99 would silently become a day years on.
  if (!IsCalendarDay(d1, m1, y1)) {
    RefuseDate(IDC_FEEDBACK_FROM);
    return false;
  }
  if (!GetDlgItemDate(IDC_FEEDBACK_TO, &d2, &m2, &y2, true)) return false;
  // An empty end arrives as day 0 and month 0 and must skip the calendar check, which it would
  // fail; LogExportPeriod then gives it its meaning.
  if ((d2 != 0 || m2 != 0) && !IsCalendarDay(d2, m2, y2)) {
    RefuseDate(IDC_FEEDBACK_TO);
    return false;
  }
  ULONGLONG from = 0, to = 0;
  LogExportPeriod(d1, m1, y1, d2, m2, y2, &from, &to);

  const std::string logDir = LogFolder();
  std::vector<DirEntry> entries;
  if (!ListDir(logDir + "*.*", &entries)) {
    LOG_ERR("ListDir. %s", logDir.c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Логи не найдены", nullptr);
    return false;
  }
  TempFolder tmp;
  // `top` stays empty when the temporary folder could not be made, so the next test covers both
  // failures.
  const std::string top = tmp.Make() ? tmp.Base() + LOG_ARCHIVE_DIR : std::string();
  if (top.empty() || !CreateDirectoryA(top.c_str())) {
    LOG_ERR("CreateDirectory(Tmp)");
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка создания архива", nullptr);
    return false;
  }
  std::vector<std::string> skipped;
  int copied = 0;
  for (const std::string& name : LogFilesInPeriod(entries, from, to, &skipped)) {
    const std::string src = logDir + name;
    // An entry that is not a folder may still be no ordinary file, for example a pipe, whose
    // copying could block; it joins the skipped folders in the log.
    if (!IsRegularFile(src)) {
      skipped.push_back(name);
      continue;
    }
    // One failed copy is logged and does not stop the rest; `copied` counts the successes, and a
    // single one is enough for an archive.
    if (CopyFileA(src.c_str(), (top + "/" + name).c_str(), FALSE)) ++copied;
    else LOG_ERR("CopyFile. %s", src.c_str());
  }
  for (const std::string& name : skipped) LOG_MSSG("Log export. Не файл, пропущен: %s", name.c_str());
  bool ok = false;
  if (copied == 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Файлы за указанный период не найдены.",
           u"Проверьте, правильно ли введена дата выборки.");
  } else {
    cBusyBar busy(this, cBusyBar::Over);
    // Zips the folder itself rather than its files one by one; that is why LOG_ARCHIVE_DIR becomes
    // the archive's top entry.
    ok = ZipFile(Utf16FromUtf8(top).c_str(), zipPath.c_str());
    if (!ok) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка создания архива", nullptr);
  }
  // Has to come after ZipFile, which reads the copies. A failed removal is logged but does not
  // change the result: the archive is already written.
  if (!tmp.Remove()) LOG_ERR("RemoveDirector(Tmp)");
  return ok;
}
