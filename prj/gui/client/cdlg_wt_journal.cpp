// The working-time journal's model and page (see cdlg_wt_journal.h).
#include "prj/gui/client/cdlg_wt_journal.h"

#include <cerrno>
#include <cstring>

#include "platform/base/codepage.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/log.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/workplace.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"

// Holds the report persons, the period and its query condition in globals and runs the page that
// shows them as one of four reports. The persons have to be in place before the window is created,
// because OnInitDialog takes the kind in m_ReportType, resets it and calls the matching button
// handler. Saving leads from the file name dialog to ExportTo, which sets pReportFile and runs a
// detail or deviations builder again to write lines, while the summary is written from the list's
// rows. DestroyWindow empties the person list, so the next window needs it filled again.
C_LIST WT_PersonList(WT_PersonDel);
std::int64_t T_Start = 0, T_End = 0;
WT_PERIOD_COND WT_PeriodCond;
cDlg_WT_Journal Dlg_WT_Journal;
cDlg_WT_Journal* pDlg_WT_Journal = nullptr;
int WT_DayColWidth = 0;
FILE* pReportFile = nullptr;
bool WT_CsvWriteFailed = false;

namespace {

// Push-like automatic radio buttons: the one pressed marks the report on show, and a click
// releases the others of the group.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// Positions are in dialog units; OnInitDialog maps the width of 480 to pixels to find how far the
// right-hand controls must move. The two check boxes lack WS_VISIBLE and so start hidden.
const DLGTEMPLATE_T kJournalDlg{
    IDD_DLG_WT_JOURNAL,
    0,
    0,
    480,
    250,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    11,
    nullptr,
    {{"Button", IDC_WTJ_TOTAL, " Сводный отчет ", 4, 2, 70, 15, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_WTJ_DETAIL, "Детализация", 76, 2, 60, 15, kTab, 0},
     {"Button", IDC_WTJ_DETAIL_FULL, " Детализация по всем точкам доступа ", 138, 2, 140, 15, kTab, 0},
     {"Button", IDC_WTJ_DEVIATIONS, " Отклонения ", 280, 2, 60, 15, kTab, 0},
     {"Button", IDC_WTJ_SAVE, "", 460, 2, 16, 16, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0},
     // The options stand on the buttons' line, the reverse order left of the save button; the
     // simplified view is placed between it and " Отклонения " when the summary shows them.
     {"Button", IDC_WTJ_REVERSE, " Обратный порядок сотрудников", 338, 4, 118, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
     {"Button", IDC_WTJ_SIMPLE, " Упрощённый вид", 250, 4, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
     {"SysListView32", IDC_WTJ_LIST, "", 0, 32, 480, 218,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
          WS_HSCROLL,
      0}}};
// The static object registers the template during program start, before a page can be created from
// its dialog number.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kJournalDlg); }
} kTemplates;

}  // namespace

void WT_PersonDel(LIST_ELEM* pE) {
  auto* p = static_cast<T_ELEM_P_MRV*>(pE);
  // The index has to be dropped before a person goes, or a later lookup by card or fingerprint
  // number could return a freed element.
  WT_ForgetPersonIndex();
  p->Data.list_Pass.Clear();
  p->Data.list_Card.Clear();
}

// Start 100 and End 200 with EndIncluded false give a ">=" and a "<" marker and append 100, then
// 200. Without HasStart only the end marker and its value are added. Values already in params stay
// in front, so this text must come after their markers.
std::string WT_PeriodCondSql(const WT_PERIOD_COND& c, std::vector<T_DB_TBL_FIELD>* params) {
  std::string sql;
  T_DB_TBL_FIELD v{};
  if (c.HasStart) {
    sql = "(T >= ?) ";
    v.SetVal_64(static_cast<std::uint64_t>(c.Start));
    params->push_back(v);
  }
  if (!sql.empty()) sql += " and ";
  sql += c.EndIncluded ? "(T <= ?)" : "(T < ?)";
  v.SetVal_64(static_cast<std::uint64_t>(c.End));
  params->push_back(v);
  return sql;
}


// The field is quoted before the suffix is added, so a separator passed as suffix stays outside
// the quotes: " a;b " with suffix ";" becomes "a;b" in quotes, then ";". Only blanks are trimmed,
// not tabs; a text of blanks leaves just the suffix.
bool WT_CsvWriteTrimmed(FILE* f, const std::u16string& text, const char16_t* suffix) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == u' ') ++b;
  while (e > b && text[e - 1] == u' ') --e;
  const std::u16string out = WT_CsvField(text.substr(b, e - b)) + (suffix ? suffix : u"");
  const bool ok = CSV_WriteStr(f, out.c_str(), static_cast<int>(out.size()));
  // The flag stays set until the next export starts, so a builder may go on after a failed line
  // and ExportTo still reports the failure.
  if (!ok) WT_CsvWriteFailed = true;
  return ok;
}

BEGIN_MESSAGE_MAP(cDlg_WT_Journal, cDlg_Form)
ON_BN_CLICKED(IDC_WTJ_TOTAL, OnBnClickedButtonTotal)
ON_BN_CLICKED(IDC_WTJ_DETAIL, OnBnClickedButtonDetail)
ON_BN_CLICKED(IDC_WTJ_DETAIL_FULL, OnBnClickedButtonDetailFull)
ON_BN_CLICKED(IDC_WTJ_DEVIATIONS, OnBnClickedButtonDeviations)
ON_BN_CLICKED(IDC_WTJ_SAVE, OnBnClickedButtonSaveToFile)
ON_BN_CLICKED(IDC_WTJ_REVERSE, OnBnClickedCheckReverse)
ON_BN_CLICKED(IDC_WTJ_SIMPLE, OnBnClickedCheckSimpleView)
ON_NOTIFY(NM_RCLICK, IDC_WTJ_LIST, OnNMRClickReport)
ON_MESSAGE(WM_JOURNAL_WTD_EDIT, OnWtdEdit)
ON_MESSAGE(WM_JOURNAL_FIX_EDIT, OnFixEdit)
END_MESSAGE_MAP()

cDlg_WT_Journal::cDlg_WT_Journal() : cDlg_Form(IDD_DLG_WT_JOURNAL, nullptr) {}
cDlg_WT_Journal::~cDlg_WT_Journal() {
  // The brushes and the bold font outlive the window and are reused by the next one, so they are
  // deleted here and not in DestroyWindow.
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(m_hBoldFont), static_cast<HGDIOBJ>(m_hBrTotal),
                    static_cast<HGDIOBJ>(m_hBrDayOff), static_cast<HGDIOBJ>(m_hBrSelLine)})
    if (o) DeleteObject(o);
}

bool cDlg_WT_Journal::WT_PeriodTooLong() {
  // The division drops a part of a day: with a limit of 33, a span of 33 days and 5 hours counts
  // as 33 and passes.
  const std::int64_t days = (T_End - T_Start) / 86400;
  if (days <= TOTAL_REPORT_MAX_PERIOD) return false;
  cMenuBttn* const bttns[] = {&m_BttnTotal, &m_BttnDetail, &m_BttnDetailFull, &m_BttnDeviations};
  for (cMenuBttn* b : bttns)
    if (b->m_hWnd) {
      // The click has already pressed the refused report's button, so the check is moved to the
      // deviations, which this limit does not cover.
      b->SetCheck(b == &m_BttnDeviations ? BST_CHECKED : BST_UNCHECKED);
      b->Invalidate();
    }
  const std::u16string hint = u"Сводный отчёт и детализация строятся не больше чем на " +
                              Utf16FromUtf8(std::to_string(TOTAL_REPORT_MAX_PERIOD)) + u" " +
                              WT_DaysWord(TOTAL_REPORT_MAX_PERIOD) + u". Период задаётся на вкладке «Отчёты».";
  MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Период отчёта слишком длинный.", hint.c_str());
  return true;
}

void cDlg_WT_Journal::OnBnClickedButtonSaveToFile() {
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для записи отчета", u"csv files\0*.csv*;\0", 0, path, false, nullptr);
  // The buffer starts zeroed, so an empty first character means that no name was chosen.
  if (!path[0]) return;
  std::u16string name = WT_CsvName(path);
  // A name that ".csv" would take past the name buffer is refused, not cut.
  if (name.size() >= FILE_NAME_DLG_PATH) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Слишком длинное имя файла.", nullptr);
    return;
  }
  ExportTo(name);
}

bool cDlg_WT_Journal::ExportTo(const std::u16string& path) {
  FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    MsgBoxDataExch(TXT_SYS_ERR, DATA_EXCH_LOAD_CNFG, nullptr);
    return false;
  }
  // From here until it is reset, the builders write lines to this file instead of filling the
  // list; left set, it would send the next normal report to a closed file.
  pReportFile = f;
  WT_CsvWriteFailed = false;
  bool ok = true;
  switch (m_ReportType) {
    case WT_REPORT_TOTAL:
      ok = WT_TotalCsv(f, m_List, m_bSimpleView);
      break;
    case WT_REPORT_DETAIL:
      OnBnClickedButtonDetail();
      break;
    case WT_REPORT_DETAIL_FULL:
      OnBnClickedButtonDetailFull();
      break;
    case WT_REPORT_DEVIATIONS:
      OnBnClickedButtonDeviations();
      break;
    default:
      break;
  }
  pReportFile = nullptr;
  ok = ok && !WT_CsvWriteFailed;
  // The flush and the close stand first in their conditions so that they run even after an earlier
  // failure; otherwise the file would stay open. Both can reveal a write error that buffering had
  // hidden.
  ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    LOG_ERR("Export. Ошибка записи файла %s", Utf8FromUtf16(path).c_str());
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Не удалось записать файл.", path.c_str());
  }
  return ok;
}

void cDlg_WT_Journal::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTJ_LIST, m_List);
  DDX_Control(pDX, IDC_WTJ_TOTAL, m_BttnTotal);
  DDX_Control(pDX, IDC_WTJ_DETAIL, m_BttnDetail);
  DDX_Control(pDX, IDC_WTJ_DETAIL_FULL, m_BttnDetailFull);
  DDX_Control(pDX, IDC_WTJ_DEVIATIONS, m_BttnDeviations);
  DDX_Control(pDX, IDC_WTJ_SAVE, m_BttnSave);
}

BOOL cDlg_WT_Journal::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  pDlg_WT_Journal = this;
  // The column width and the bold font are made together, once; a later window finds the width set
  // and keeps both.
  if (WT_DayColWidth == 0) {
    HDC dc = ::GetDC(0);
    HGDIOBJ old = SelectObject(dc, Layout.hFontList);
    SIZE sz{};
    static const char16_t kSample[] = u"  00:00:00 - 00:00:00  ";
    GetTextExtentPoint32W(dc, kSample, static_cast<int>(std::char_traits<char16_t>::length(kSample)), &sz);
    WT_DayColWidth = sz.cx;
    LOGFONTW lf{};
    GetObjectW(Layout.hFontList, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    // A negative height asks for the character height without internal leading: 14 points at 96
    // dots per inch give MulDiv(14, 96, 72) = 19, so -19.
    lf.lfHeight = -MulDiv(14, GetDeviceCaps(dc, LOGPIXELSY), 72);
    m_hBoldFont = CreateFontIndirectW(&lf);
    SelectObject(dc, old);
    ::ReleaseDC(0, dc);
  }
  if (!m_hBrTotal) m_hBrTotal = CreateSolidBrush(Layout.clr_Report_Total_bck);
  if (!m_hBrDayOff) m_hBrDayOff = CreateSolidBrush(Layout.clr_Report_DayOff_bck);
  if (!m_hBrSelLine) m_hBrSelLine = CreateSolidBrush(Layout.clr_Report_SelLine);
  m_List.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, SWP_FRAMECHANGED);
  m_BttnSave.m_clrBk = Layout.clr_Menu_bck;
  m_BttnSave.SetTipText(u"Сохранить отчёт в файл");
  m_BttnSave.SetImgRes(276);
  RECT cr, lr;
  GetClientRect(&cr);
  m_List.GetWindowRect(&lr);
  ScreenToClient(&lr);
  m_List.SetWindowPos(nullptr, 0, lr.top, cr.right, cr.bottom - lr.top, SWP_NOZORDER);
  // The save button and the reverse order keep their distance to the right edge, so that on a
  // page narrower than the template neither is cut off nor runs into the report buttons.
  RECT tpl{0, 0, kJournalDlg.cx, 0};
  MapDialogRect(&tpl);
  // A page 80 pixels narrower than the mapped template gives a shift of -80, which moves both
  // controls left by 80.
  if (const int shift = cr.right - tpl.right; shift != 0)
    for (CWnd* w : {static_cast<CWnd*>(&m_BttnSave), GetDlgItem(IDC_WTJ_REVERSE)}) {
      if (!w) continue;
      RECT r{};
      w->GetWindowRect(&r);
      ScreenToClient(&r);
      w->SetWindowPos(nullptr, r.left + shift, r.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
  m_bSimpleView = WP_GetBool("WT_TOTAL_SIMPLE_VIEW", false);
  for (UINT id : {IDC_WTJ_REVERSE, IDC_WTJ_SIMPLE})
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) {
      w->SetFont(Layout.hFont);
      w->SendMessage(BM_SETCHECK, (id == IDC_WTJ_REVERSE ? m_bReverse : m_bSimpleView) ? BST_CHECKED : BST_UNCHECKED);
    }
  // " Отклонения " stands right of the all-points button, as far from it as the detail
  // button is from the all-points one.
  RECT r1292, r1293, r1523;
  m_BttnDetail.GetWindowRect(&r1292);
  m_BttnDetailFull.GetWindowRect(&r1293);
  m_BttnDeviations.GetWindowRect(&r1523);
  ScreenToClient(&r1292);
  ScreenToClient(&r1293);
  ScreenToClient(&r1523);
  // In the template's units the gap is 138 - 136 = 2, so the button lands at 278 + 2 = 280.
  m_BttnDeviations.SetWindowPos(nullptr, r1293.right + (r1293.left - r1292.right), r1293.top, r1523.right - r1523.left,
                                r1293.bottom - r1293.top, SWP_NOZORDER);
  if (CHeaderCtrl* h = m_List.GetHeaderCtrl()) {
    if (!pWT_ReportHdr) pWT_ReportHdr = std::make_unique<cWT_ReportHdr>();
    if (!pWT_ReportHdr->SubclassWindow(h->m_hWnd)) return FALSE;
  }
  // The report asked for is the one shown; the next creation shows it again only when the
  // report selection asks for it.
  m_Shown = m_ReportType;
  m_ReportType = WT_REPORT_NONE;
  cMenuBttn* const bttns[] = {&m_BttnTotal, &m_BttnDetail, &m_BttnDetailFull, &m_BttnDeviations};
  // The array order must follow the WT_REPORT_ values 1 to 4, since index i stands for kind i + 1.
  for (int i = 0; i < 4; ++i) bttns[i]->SetCheck(m_Shown == i + 1 ? BST_CHECKED : BST_UNCHECKED);
  // Setting a check sends no click, so the handler that builds the report is called directly.
  if (m_Shown == WT_REPORT_TOTAL) OnBnClickedButtonTotal();
  if (m_Shown == WT_REPORT_DETAIL) OnBnClickedButtonDetail();
  if (m_Shown == WT_REPORT_DETAIL_FULL) OnBnClickedButtonDetailFull();
  if (m_Shown == WT_REPORT_DEVIATIONS) OnBnClickedButtonDeviations();
  return TRUE;
}

BOOL cDlg_WT_Journal::DestroyWindow() {
  pDlg_WT_Journal = nullptr;
  // The header object is shared by successive windows, so it must let go of this window before the
  // next OnInitDialog can attach it again.
  if (pWT_ReportHdr && pWT_ReportHdr->m_hWnd) pWT_ReportHdr->UnsubclassWindow();
  WT_PersonList.Clear();
  m_Shown = WT_REPORT_NONE;
  const BOOL r = cDlg_Form::DestroyWindow();
  // Freed only after the window is gone, because the list draws the deviations report from these
  // vectors, font and pen.
  WT_HR_Free();
  return r;
}
