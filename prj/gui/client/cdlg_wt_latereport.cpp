// The late-arrivals page (see cdlg_wt_latereport.h).
#include "prj/gui/client/cdlg_wt_latereport.h"

#include <algorithm>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_info.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_day.h"
#include "schema/wt/wt_list_load.h"
#include "schema/wt/wt_sql.h"
#include "schema/wt/wtd_day.h"

// Finds the persons who arrived late on one date and shows them in a list or writes them to a CSV
// file. ReadDay fills the shared WT_PersonList with persons, cards and passes, then loads LateDevs
// and LateFixes; BuildReport walks that list and measures arrivals against the schedules.
// LateReportFile selects the output: while it is null, BuildReport reads the day afresh and fills
// the list; while ExportTo has it set, BuildReport writes what is already in memory. An export
// therefore depends on an earlier build, and OnInitDialog runs one on opening.
std::int64_t LateReportDate = 0;
FILE* LateReportFile = nullptr;
std::vector<T_WTD_DOC> LateDevs;
std::vector<T_WT_FIX> LateFixes;
cDlg_WT_LateReport Dlg_WT_LateReport;

namespace {

const DLGTEMPLATE_T kLateDlg{
    IDD_DLG_WT_LATE_REPORT,
    0,
    0,
    401,
    168,
    WS_POPUP | DS_SETFONT,
    0,
    "Lucida Console",
    12,
    nullptr,
    {{"Static", static_cast<UINT>(-1), "дата выборки: (d.m) ", 4, 6, 80, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Edit", IDC_WTL_DATE, "", 86, 4, 50, 13, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_WTL_BUILD, "Сформировать отчет", 142, 3, 90, 15, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_WTL_SAVE, "", 380, 3, 16, 16, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0},
     {"SysListView32", IDC_WTL_LIST, "", 0, 22, 401, 146,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
          WS_HSCROLL,
      0}}};
// The constructor of the static object registers the template during static initialisation, before
// the dialog is created by its number.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kLateDlg); }
} kTemplates;

std::u16string U16(const std::string& s) { return Utf16FromUtf8(s); }

// Hours are padded to three places and may pass 24, since this is a duration: 3750 s gives 1 hour,
// 150 / 60 = 2 minutes and 30 seconds, "  1:02:30".
std::u16string Hms3(std::int64_t s) {
  return U16(ms_format("%3i:%02i:%02i", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                       static_cast<int>(s % 60)));
}

// The links are LIST_ELEM pointers, so the cast down holds just for lists made of T_ELEM_PG. The
// null link at the end stays null and stops the caller's loop.
T_ELEM_PG* NextPG(T_ELEM_PG* p) { return static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)); }

void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_WT_LateReport, cDlg_Form)
ON_BN_CLICKED(IDC_WTL_BUILD, BuildReport)
ON_BN_CLICKED(IDC_WTL_SAVE, OnBnClickedButtonSaveToFile)
END_MESSAGE_MAP()

cDlg_WT_LateReport::cDlg_WT_LateReport() : cDlg_Form(IDD_DLG_WT_LATE_REPORT, nullptr) {}
cDlg_WT_LateReport::~cDlg_WT_LateReport() = default;

void cDlg_WT_LateReport::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTL_LIST, m_List);
  DDX_Control(pDX, IDC_WTL_DATE, m_EditDate);
  DDX_Control(pDX, IDC_WTL_BUILD, m_BttnBuild);
  DDX_Control(pDX, IDC_WTL_SAVE, m_BttnSave);
}

BOOL cDlg_WT_LateReport::OnInitDialog() {
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_BttnSave.m_clrBk = Layout.clr_Menu_bck;
  m_BttnSave.SetTipText(u"Сохранить список опоздавших в файл");
  m_BttnSave.SetImgRes(276);
  RECT cr, lr;
  GetClientRect(&cr);
  // The list's screen rectangle is turned into client coordinates, so its top stays where the
  // template put it while its width and height grow to the page's edges.
  m_List.GetWindowRect(&lr);
  ScreenToClient(&lr);
  m_List.SetWindowPos(nullptr, 0, lr.top, cr.right, cr.bottom - lr.top, SWP_NOZORDER);
  m_List.SetListFont(Layout.hFontList);
  static const struct {
    const char16_t* Caption;
    int Width;
  } kCols[] = {{u"ФИО", 350},           {u"Опоздание", 200},       {u"Допустимо", 200},
               {u"Время прихода", 200}, {u"Начало раб. дня", 200}, {u"Точка доступа", 300}};
  // The column order is fixed by BuildReport, which fills subitems 1 to 5 by number.
  for (int i = 0; i < 6; ++i) m_List.InsertColumn(i, kCols[i].Caption, LVCFMT_LEFT, kCols[i].Width);
  m_EditDate.Init();
  // The date is a global and outlives the window, so a reopened page starts with the date last
  // used; 0 means none was chosen yet.
  if (LateReportDate == 0) LateReportDate = WT_Today();
  const std::time_t t = static_cast<std::time_t>(LateReportDate);
  std::tm lt{};
  localtime_r(&t, &lt);
  // tm_mon counts from 0, hence the + 1: 7 March is shown as "7.3". The field must be filled
  // before BuildReport, because ReadDay takes the date from it.
  SetDlgItemTextW(IDC_WTL_DATE, U16(ms_format("%i.%i", lt.tm_mday, lt.tm_mon + 1)).c_str());
  BuildReport();
  return TRUE;
}

BOOL cDlg_WT_LateReport::DestroyWindow() {
  // The person list is global and not owned by the window, so it has to be emptied here by hand.
  WT_PersonList.Clear();
  return cDlg_Form::DestroyWindow();
}

// The date's persons, entries, deviations and corrections; false after a shown error.
bool cDlg_WT_LateReport::ReadDay() {
  // Stops at the first failure. The date is stored before the database is read, so after a
  // database error LateReportDate already holds the new day and the person list may be partly
  // filled.
  INT d = 0, m = 0, y = 0;
  if (!GetDlgItemDate(IDC_WTL_DATE, &d, &m, &y, false)) return false;
  const std::int64_t day = WT_MkTime(d, m, y);
  if (day < 0) return false;
  LateReportDate = day;
  const std::int64_t end = day + 86400;
  // The model's first day is set to the chosen date, which is why BuildReport finds the day's
  // result in MRV[0].
  T_Start = day;
  WT_ResetPersons();
  WT_PersonList.Clear();
  std::vector<T_ELEM_PG*> depts;
  for (auto* pg = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); pg; pg = NextPG(pg)) {
    // Departments without registration objects or without a schedule are left out. This also keeps
    // the object list below from being empty, as "I_OBJ in ()" is not valid SQL.
    if (pg->Data.MRV_Objs[0] == 0 || WT_MrvObjsCount(pg->Data) == 0 || pg->Data.pE_WT == nullptr) continue;
    if (!WT_ReadDepartmentPersons(pg)) {
      DbError();
      return false;
    }
    depts.push_back(pg);
  }
  // The card history too, as for the journal: an entry with a card the person held then is
  // the person's arrival.
  if (!WT_LoadPersonsCards(WT_PersonList)) {
    DbError();
    return false;
  }
  for (T_ELEM_PG* pg : depts) {
    // The department's object list as numbers, never its stored text.
    const std::string objs = WT_IdList(WT_MrvObjs(pg->Data), 0, SIZE_MAX);
    WT_PASS_FILTER filter;
    filter.Depts.emplace_back(pg->Data.Id, std::vector<DWORD>{});
    // One query runs for each D_TYPE from 1 to 6, and the type is returned as a constant first
    // column. The 11 passed to DB_Select is the number of selected columns and must change
    // together with them.
    for (int type = 1; type <= 6; ++type) {
      const std::string n = std::to_string(type);
      const std::string sql = "select " + n +
                              " as d_type, I_OBJ, T, SN, id_card as CARD, IS_PASS, ID_EVNT, EVNT_GROUP, EVNT_TYPE, "
                              "EVNT_STATE, IS_FP FROM HW_EVNTS where (D_TYPE = " +
                              n + ") and (IS_PASS IN ('1', '3', '6')) and (T >= ?) and (T <= ?) and (I_OBJ in (" +
                              objs + "))  ORDER BY I_OBJ, SN, T, ID_EVNT ASCENDING";
      T_DB_TBL_FIELD params[2]{};
      params[0].SetVal_64(static_cast<std::uint64_t>(day));
      params[1].SetVal_64(static_cast<std::uint64_t>(end));
      if (!DB_Select(sql.c_str(), 11, ReadRow_MRV_Full, &filter, params, 2)) {
        DbError();
        return false;
      }
    }
  }
  // The pairing needs the passes of all departments, so it comes after the loop; the corrections
  // loaded next are applied later, in BuildReport.
  Arrange();
  if (!WTD_LoadForList(WT_PersonList, day, day, LateDevs) || !WTFix_LoadForList(WT_PersonList, day, day, LateFixes)) {
    DbError();
    return false;
  }
  return true;
}

void cDlg_WT_LateReport::BuildReport() {
  cProgressCntrl progress;
  if (m_hWnd) {
    progress.CreateCentered(this);
    progress.StartAnnimation();
  }
  // The mode is read once here. In file mode ReadDay is skipped, so the file holds the day last
  // loaded, even if the date field has been edited since.
  FILE* f = LateReportFile;
  if (!f && !ReadDay()) {
    progress.StopAnnimation();
    return;
  }
  if (!f) {
    // Redrawing is turned off while rows are added and must be turned on again at the end.
    // ReadDay's failure return comes earlier, so it cannot leave the list frozen.
    m_List.SendMessage(WM_SETREDRAW, FALSE, 0);
    m_List.DeleteAllItems();
  }
  // A failed write is just remembered and the walk goes on; ExportTo checks the flag at the end.
  auto put = [&](const std::u16string& s) {
    if (!CSV_WriteStr(f, s.c_str(), static_cast<int>(s.size()))) m_bWriteFailed = true;
  };
  const T_ELEM_PG* lastPG = nullptr;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto* pE = static_cast<T_ELEM_P_MRV*>(e);
    T_P_MRV_DATA& P = pE->Data;
    // Corrections are applied before the tests below, since one can supply the entry of a person
    // with no passes. In file mode they are already in the model from the build on screen.
    if (!f) WTFix_ApplyToDay<T_ELEM_PASS>(*pE, 0, LateReportDate, LateFixes);
    T_MRV_DAY& S0 = P.MRV[0];
    if (!P.pWT || (P.list_Pass.GetCnt() == 0 && !S0.FixIn)) continue;
    // Without an arrival of the day the person is not late: nothing to measure.
    if (S0.T0 == 0) continue;
    const std::time_t at = static_cast<std::time_t>(S0.T0);
    std::tm lt{};
    localtime_r(&at, &lt);
    // tm_wday counts from Sunday = 0, the schedule's days from Monday = 0: Monday gives (1 + 6) %
    // 7 = 0, Sunday (0 + 6) % 7 = 6.
    const int wd = (lt.tm_wday + 6) % 7;
    const W_SCHHEDULE* wt = P.pWT;
    if (wt->Flexible || !WT_IsWorkingDay(wt, LateReportDate)) continue;
    std::int32_t start = wt->Day[wd].StartH * 3600 + wt->Day[wd].StartM * 60;
    // Deviations are weighed before the lateness is computed, because the start used below is the
    // one left after this call.
    if (!WTD_LateStands(LateDevs, static_cast<std::int32_t>(P.Id_P), LateReportDate, wt, start)) continue;
    // Both sides are seconds since local midnight: an arrival at 09:12:30 is 33150, a start at
    // 09:00 is 32400, so L is 750. An early arrival gives a negative L.
    const std::int32_t L = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec - start;
    S0.Late = L;
    // Lateness equal to the tolerance is still accepted: with LateTol 600, 600 is skipped and 601
    // is reported.
    if (L <= wt->LateTol) continue;
    // The department heading is written when its first late person turns up, so departments
    // without any get none. This relies on persons of one department standing together in the
    // list; otherwise the heading would repeat.
    if (P.pE_PG != lastPG) {
      lastPG = P.pE_PG;
      const std::u16string name = P.pE_PG ? P.pE_PG->Txt : u"";
      if (f)
        put(WT_CsvField(name) + u";;;;;;;\r\n");
      else
        m_List.InsertItemData(m_List.GetItemCount(), name.c_str(), LIST_ROW_MARKED_CENTRED);
    }
    // The asterisk marks an arrival that comes from a correction.
    const std::u16string arrival = U16(ms_format(S0.FixIn ? "%02i:%02i:%02i*" : "%02i:%02i:%02i", lt.tm_hour, lt.tm_min, lt.tm_sec));
    const std::u16string startText = U16(ms_format("%02i:%02i", start / 3600, start % 3600 / 60));
    // The device list is shared, so it is read under the lock. Every path down to the release must
    // pass through it: a continue or return added in between would leave the lock held.
    AcquireSRWLockShared(&DevInfoLock);
    std::u16string place;
    for (LIST_ELEM* d = DevInfoList.GetFirst(); d; d = d->pNE)
      if (static_cast<T_DEV_INFO*>(d)->ID_AO == P.I_OBJ_In) {
        place = static_cast<T_DEV_INFO*>(d)->NAME;
        break;
      }
    if (f) {
      put(u";" + WT_CsvField(P.FIO) + u";");
      if (!WT_CsvWriteTrimmed(f, Hms3(L), u";")) m_bWriteFailed = true;
      if (!WT_CsvWriteTrimmed(f, Hms3(wt->LateTol), u";")) m_bWriteFailed = true;
      put(arrival + u";" + startText + u";" + WT_CsvField(place) + u";\r\n");
    } else {
      const int row = m_List.InsertItemData(m_List.GetItemCount(), P.FIO, 0);
      m_List.SetItemText(row, 1, Hms3(L).c_str());
      m_List.SetItemText(row, 2, Hms3(wt->LateTol).c_str());
      m_List.SetItemText(row, 3, arrival.c_str());
      m_List.SetItemText(row, 4, startText.c_str());
      m_List.SetItemText(row, 5, place.c_str());
    }
    ReleaseSRWLockShared(&DevInfoLock);
  }
  if (!f) {
    m_List.SendMessage(WM_SETREDRAW, TRUE, 0);
    m_List.Invalidate();
  }
  progress.StopAnnimation();
}

void cDlg_WT_LateReport::OnBnClickedButtonSaveToFile() {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для записи отчета", u"csv files\0*.csv*;\0", 0, path, false, nullptr);
  // An empty path means no file was chosen, and nothing is written.
  if (!path[0]) return;
  const std::u16string name = WT_CsvName(path);
  if (name.size() >= FILE_NAME_DLG_PATH) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Слишком длинное имя файла.", nullptr);
    return;
  }
  ExportTo(name);
}

bool cDlg_WT_LateReport::ExportTo(const std::u16string& path) {
  // Binary mode keeps the "\r\n" written by the code unchanged.
  FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_LOAD_CNFG, nullptr);
    return false;
  }
  m_bWriteFailed = false;
  static const char16_t kHead[] =
      u"Подразделение;ФИО;Опоздание;Допустимо;Время прихода;Начало раб. дня;Точка доступа;\r\n";
  if (!CSV_WriteStr(f, kHead, -1)) m_bWriteFailed = true;
  // Setting the global switches BuildReport to file output. It must be null again before the next
  // build, or that build would write to a closed file.
  LateReportFile = f;
  BuildReport();
  LateReportFile = nullptr;
  bool ok = !m_bWriteFailed && std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands on the left of && so that the file is closed even after an earlier failure; its
  // own result counts too, as buffered data may fail to reach the disk only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    LOG_ERR("Export. Ошибка записи файла %s", Utf8FromUtf16(path).c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Не удалось записать файл.", path.c_str());
  }
  return ok;
}
