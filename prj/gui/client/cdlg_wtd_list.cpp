// The deviations list page (see cdlg_wtd_list.h).
#include "prj/gui/client/cdlg_wtd_list.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>

#include "platform/base/codepage.h"
#include "prj/data/funct_dlg.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_hist.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/wtd_daylist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wt_sql.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type.h"
#include "schema/wt/wtd_type_store.h"

// Shows the deviations of the persons and period chosen in Dlg_WTD_PG_P and lets the user add,
// change, delete and export them. Reload reads them from the database into Rows, and FillList
// makes one list item per element, with a pointer to that element as item data. DrawCell,
// GetSelRow and the commands work through these pointers, so Rows may be replaced only after the
// items are gone. Changes are not patched into the list: after a successful save or deletion the
// page is loaded again. The CSV export writes Rows, so it holds what the list shows.
cDlg_WTD_List Dlg_WTD_List;

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
// SS_NOTIFY makes a static control report clicks; without it the captions beside the buttons would
// not react.
constexpr DWORD kCapt = SS_LEFT | SS_NOTIFY | WS_VISIBLE;
constexpr DWORD kImg = BS_PUSHBUTTON | BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// Positions are in dialog units. LayoutListPage derives its margins and gaps from them, so moving
// a control here also changes the spacing at run time.
const DLGTEMPLATE_T kListDlg{
    IDD_DLG_WTD_LIST,
    0,
    0,
    360,
    220,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Button", IDC_WTDL_LIST_PAGE, " Список ", 7, 3, 60, 15, kTab | WS_GROUP, 0},
     {"Button", IDC_WTDL_CALENDAR, " Календарь ", 68, 3, 60, 15, kTab, 0},
     {"Button", IDC_WTDL_ADD, "", 136, 4, 16, 15, kImg, 0},
     {"Static", IDC_WTDL_ADD_CAP, "Добавить", 154, 8, 34, 8, kCapt, 0},
     {"Button", IDC_WTDL_EDIT, "", 190, 4, 16, 15, kImg, 0},
     {"Static", IDC_WTDL_EDIT_CAP, "Изменить", 208, 8, 34, 8, kCapt, 0},
     {"Button", IDC_WTDL_DEL, "", 244, 4, 16, 15, kImg, 0},
     {"Static", IDC_WTDL_DEL_CAP, "Удалить", 262, 8, 30, 8, kCapt, 0},
     {"Button", IDC_WTDL_REFRESH, "", 294, 4, 16, 15, kImg, 0},
     {"Static", IDC_WTDL_REFRESH_CAP, "Обновить", 312, 8, 34, 8, kCapt, 0},
     {"Button", IDC_WTDL_EXPORT, "", 294, 200, 16, 15, kImg, 0},
     {"Static", IDC_WTDL_EXPORT_CAP, "Выгрузить", 312, 204, 40, 8, kCapt, 0},
     {"SysListView32", IDC_WTDL_GRID, "", 7, 24, 346, 172,
      LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VISIBLE |
          WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL,
      0},
     {"Static", IDC_WTDL_SUMMARY, "", 7, 204, 200, 8, kText, 0},
     {"Button", IDC_WTDL_DELETED, " Показывать удалённые", 210, 203, 95, 10,
      BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0}}};
// The constructor of this static object registers the template during start-up, before a window
// can be created from it. kListDlg stands above it in the same file and is therefore initialised
// first.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kListDlg); }
} kTemplates;

// Both handles are shared with the drawing callback, which has no access to the page's members.
// The brush is created in OnInitDialog and deleted in DestroyWindow; while it is null a selected
// row is painted white.
HBRUSH g_hBrSel = nullptr;
HFONT g_hListFont = nullptr;

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

std::u16string Num(long long n) { return Utf16FromUtf8(std::to_string(n)); }

// Callers treat a negative result as "working days unknown" and then show a dash or an empty
// field, or count calendar days instead.
int WorkDays(const T_WTD_DOC& d) { return WTD_WorkDaysCnt(d, WT_GetSchedule(d.ID_WT_SCHEDULE)); }

std::u16string DocText(const T_WTD_DOC& d) {
  std::u16string s = d.DOC_NUM;
  if (d.DOC_T != 0) s += (s.empty() ? u"" : u" ") + std::u16string(u"от ") + WT_DateText(d.DOC_T);
  return s;
}

std::u16string GroupName(std::int32_t id) {
  const T_ELEM_PG* g = FindPG(static_cast<DWORD>(id));
  return g ? std::u16string(g->Txt) : std::u16string();
}

std::u16string WhenText(std::int64_t t) { return WT_HistWhen(t); }

// The 16 extra pixels cover the 6 and 4 that DrawCell keeps free at the sides of a cell and leave
// a little to spare. The font stays selected in dc, so the caller restores the old one.
int TextWidth(HDC dc, HFONT f, const char16_t* s) {
  SelectObject(dc, f);
  SIZE sz{};
  GetTextExtentPoint32W(dc, s, static_cast<int>(std::char_traits<char16_t>::length(s)), &sz);
  return sz.cx + 16;
}

// Draws from the T_WTD_DOC behind the item, and for the type column from the type itself rather
// than the item's text. Deleted rows get grey text and a grey badge, and so does the badge of an
// unknown type, whose code is shown as "?".
int DrawCell(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT*, RECT* cell) {
  const auto* row = reinterpret_cast<const T_WTD_DOC*>(data);
  if (!row) return 0;
  RECT r = *cell;
  r.right -= 1;
  const bool sel = (list->GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) != 0;
  FillRect(dc, &r, sel && g_hBrSel ? g_hBrSel : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  if (g_hListFont) SelectObject(dc, g_hListFont);
  const COLORREF fg = row->ACTIVE ? Layout.clr_LB_txt : RGB(150, 150, 150);
  ::SetTextColor(dc, fg);
  RECT t{cell->left + 6, cell->top, cell->right - 4, cell->bottom};
  constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (col == 1) {
    const T_WTD_TYPE* type = WTD_FindType(row->ID_TYPE);
    const std::u16string code = type ? type->CODE : u"?";
    const COLORREF clr = row->ACTIVE && type ? type->CLR : RGB(200, 200, 200);
    SIZE sz{};
    // The code is measured after the list font has been selected, since the badge width depends on
    // it: the text plus 12 pixels, which centring splits into 6 on each side.
    GetTextExtentPoint32W(dc, code.c_str(), static_cast<int>(code.size()), &sz);
    const RECT badge{t.left, cell->top + 3, t.left + sz.cx + 12, cell->bottom - 3};
    WTD_FillRoundRect(dc, badge, clr);
    ::SetTextColor(dc, WTD_CodeTextColor(clr));
    RECT br = badge;
    DrawTextW(dc, code.c_str(), static_cast<int>(code.size()), &br, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    ::SetTextColor(dc, fg);
    const std::u16string name = type ? type->NAME : u"";
    RECT nr{badge.right + 8, t.top, t.right, t.bottom};
    DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &nr, kLine);
    return 1;
  }
  WCHAR buf[319];
  const int n = list->GetItemText(item, col, buf, 319);
  DrawTextW(dc, buf, n, &t, kLine);
  return 1;
}

// The control's rectangle in the page's client coordinates; all zeros when there is no such
// control.
RECT RectIn(CWnd* dlg, UINT id) {
  RECT r{};
  if (CWnd* w = dlg->GetDlgItem(static_cast<int>(id))) {
    w->GetWindowRect(&r);
    dlg->ScreenToClient(&r);
  }
  return r;
}

// A negative width keeps the present one. The height is kept in either case.
void MoveTo(CWnd* dlg, UINT id, int x, int y, int width = -1) {
  CWnd* w = dlg->GetDlgItem(static_cast<int>(id));
  if (!w) return;
  const RECT r = RectIn(dlg, id);
  w->SetWindowPos(nullptr, x, y, width < 0 ? r.right - r.left : width, r.bottom - r.top,
                  SWP_NOZORDER | SWP_NOACTIVATE);
}

// Lays the page out in the width the pane leaves it. The commands follow the two tabs, each
// button with its caption, and go on in further lines when the page is too narrow for them;
// the summary line, the deleted-rows box and the export stand on one line under the list when
// they fit, else the summary takes a line of its own below the other two. The list fills what
// is left. The template's own distances are kept.
void LayoutListPage(CWnd* p) {
  // The template size is in dialog units and has to be mapped to pixels before it can be compared
  // with the control rectangles.
  RECT cr{}, tpl{0, 0, kListDlg.cx, kListDlg.cy};
  p->GetClientRect(&cr);
  ::MapDialogRect(p->m_hWnd, &tpl);
  // The distances are read from where the controls stand now. The layout therefore relies on
  // running once, on a freshly created page; a second run would measure its own earlier result.
  const RECT lr = RectIn(p, IDC_WTDL_GRID), tab = RectIn(p, IDC_WTDL_CALENDAR);
  const RECT add = RectIn(p, IDC_WTDL_ADD), addCap = RectIn(p, IDC_WTDL_ADD_CAP), edit = RectIn(p, IDC_WTDL_EDIT);
  const int margin = lr.left, right = cr.right - margin;
  const int capGap = addCap.left - add.right, pairGap = edit.left - addCap.right;
  // The step to a further command line, in template units: the tab height 15 plus the 1 by which
  // the buttons sit lower than the tabs, so 16. A button is 15 high, which leaves 1 between the
  // lines.
  const int btnH = add.bottom - add.top, step = tab.bottom - tab.top + (add.top - tab.top);
  int x = add.left, y = add.top;
  const UINT pairs[][2] = {{IDC_WTDL_ADD, IDC_WTDL_ADD_CAP},
                           {IDC_WTDL_EDIT, IDC_WTDL_EDIT_CAP},
                           {IDC_WTDL_DEL, IDC_WTDL_DEL_CAP},
                           {IDC_WTDL_REFRESH, IDC_WTDL_REFRESH_CAP}};
  for (const auto& pr : pairs) {
    const RECT b = RectIn(p, pr[0]), c = RectIn(p, pr[1]);
    const int w = (b.right - b.left) + capGap + (c.right - c.left);
    // A pair that does not fit moves to the left margin of the next line. The x > margin test
    // stops a pair wider than the page from wrapping again and leaving an empty line.
    if (x + w > right && x > margin) {
      x = margin;
      y += step;
    }
    MoveTo(p, pr[0], x, y);
    MoveTo(p, pr[1], x + (b.right - b.left) + capGap, y + (c.top - b.top));
    x += w + pairGap;
  }
  // Keeps the template's distance between commands and list. In template units one command line
  // gives 4 + 15 + 5 = 24, two lines give 20 + 15 + 5 = 40.
  const int listTop = y + btnH + (lr.top - add.bottom);
  // Under the list.
  const RECT sr = RectIn(p, IDC_WTDL_SUMMARY), cb = RectIn(p, IDC_WTDL_DELETED);
  const RECT eb = RectIn(p, IDC_WTDL_EXPORT), ec = RectIn(p, IDC_WTDL_EXPORT_CAP);
  const int gap = cb.left - sr.right, bottomGap = tpl.bottom - sr.bottom;
  const int exportW = (eb.right - eb.left) + capGap + (ec.right - ec.left);
  const int lineH = std::max({static_cast<int>(sr.bottom - sr.top), static_cast<int>(cb.bottom - cb.top),
                              static_cast<int>(eb.bottom - eb.top)});
  const int bottom = cr.bottom - bottomGap;
  // In template units this is 207 + 3 + 95 + 3 + 58 = 366 against the right edge less the margin
  // of 7, so one line needs a page about 373 wide. That is more than the template's own 360, where
  // the box and the export would overlap.
  const bool oneLine = sr.right + gap + (cb.right - cb.left) + gap + exportW <= right;
  // On a line of its own the summary may wrap once.
  const int sumH = oneLine ? sr.bottom - sr.top : 2 * (sr.bottom - sr.top);
  // Counted upwards from the bottom edge. In template units the shared line is 15 high and starts
  // 15 above it; with the summary underneath it starts 16 + 3 + 15 = 34 above.
  const int lineTop = oneLine ? bottom - lineH : bottom - sumH - gap - lineH;
  const auto centred = [&](const RECT& r) { return lineTop + (lineH - (r.bottom - r.top)) / 2; };
  const int exportX = right - exportW;
  if (oneLine) {
    MoveTo(p, IDC_WTDL_SUMMARY, sr.left, centred(sr));
    MoveTo(p, IDC_WTDL_DELETED, cb.left, centred(cb));
  } else {
    if (CWnd* w = p->GetDlgItem(IDC_WTDL_SUMMARY))
      w->SetWindowPos(nullptr, margin, bottom - sumH, right - margin, sumH, SWP_NOZORDER | SWP_NOACTIVATE);
    // The box is narrowed if need be, so that it ends one gap before the export button instead of
    // running under it.
    MoveTo(p, IDC_WTDL_DELETED, margin, centred(cb), std::min<int>(cb.right - cb.left, exportX - gap - margin));
  }
  MoveTo(p, IDC_WTDL_EXPORT, exportX, centred(eb));
  MoveTo(p, IDC_WTDL_EXPORT_CAP, exportX + (eb.right - eb.left) + capGap, centred(ec));
  // The list takes the rest of the height but at least 40 pixels, so it never gets a zero or
  // negative height on a very low page.
  if (CWnd* list = p->GetDlgItem(IDC_WTDL_GRID))
    list->SetWindowPos(nullptr, margin, listTop, right - margin, std::max(lineTop - gap - listTop, 40),
                       SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Whole-day deviations give calendar and working days, such as "14 / 10", or "14 / –" when the
// working days are unknown. Part-day ones give hours: 90 minutes over 5 working days make 450
// minutes, with calendar days standing in when the working days are unknown.
std::u16string WTD_ListDaysText(const T_WTD_DOC& d) {
  const int n = WTD_DaysCnt(d), w = WorkDays(d);
  if (d.T0 != 0) return WT_HMText(WTD_TimeMinutes(d.T0) * (w >= 0 ? w : n)) + u" ч";
  return Num(n) + u" / " + (w >= 0 ? Num(w) : std::u16string(u"–"));
}

// Part-day rows add to the hours only and whole-day rows to the days only, so no row is counted in
// both. Deleted rows are just counted and take no part in the totals or the overlap test.
std::u16string WTD_ListSummary(const std::vector<T_WTD_DOC>& rows) {
  int records = 0, deleted = 0, days = 0, work = 0, minutes = 0;
  bool overlaps = false;
  const T_WTD_DOC* prev = nullptr;
  std::int64_t maxEnd = 0;
  for (const T_WTD_DOC& r : rows) {
    if (!r.ACTIVE) {
      ++deleted;
      continue;
    }
    ++records;
    const bool samePerson = prev && prev->ID_P == r.ID_P;
    // This finds overlaps only if a person's rows stand together in order of start date. The start
    // is compared with the latest end so far, not with the previous row's end: after 1–10 and 3–4,
    // a row 8–9 is still caught by the 10. A shared boundary day counts as an overlap.
    if (samePerson && r.D0 <= maxEnd) overlaps = true;
    if (!samePerson || WTD_EndDate(r) > maxEnd) maxEnd = WTD_EndDate(r);
    const int n = WTD_DaysCnt(r), w = WorkDays(r);
    if (r.T0 != 0) {
      minutes += WTD_TimeMinutes(r.T0) * (w >= 0 ? w : n);
    } else {
      days += n;
      // Rows with unknown working days add to the calendar days but not to this sum.
      if (w > 0) work += w;
    }
    prev = &r;
  }
  std::u16string s = u"Записей: " + Num(records) + u"  ·  дней: " + Num(days) + u", из них рабочих " + Num(work);
  if (minutes > 0) s += u"  ·  по часам: " + WT_HMText(minutes);
  if (overlaps) s += u"  ·  без учёта пересечений";
  if (deleted > 0) s += u"  ·  удалённых: " + Num(deleted);
  return s;
}

// A name ending in .csv in any letter case is kept. Otherwise a three-character extension or a
// lone final dot is replaced: "plan.xls" and "plan." both become "plan.csv". Other endings are
// kept in front of the new one, so "list.2024" becomes "list.2024.csv".
std::u16string WTD_CsvName(std::u16string name) {
  const size_t n = name.size();
  if (n >= 4 && ToUpper16(name.substr(n - 4)) == u".CSV") return name;
  // The length test comes first because n is unsigned, and n - 4 would wrap round for a shorter
  // name.
  if (n > 3 && name[n - 4] == u'.') name.resize(n - 4);
  else if (n >= 1 && name[n - 1] == u'.') name.pop_back();
  return name + u".csv";
}

// The deleted-rows box is wired straight to Reload, because the rows it adds have to come from the
// database; they are not merely hidden in the list.
BEGIN_MESSAGE_MAP(cDlg_WTD_List, cDlg_Form)
ON_BN_CLICKED(IDC_WTDL_ADD, OnBnClickedButtonAdd)
ON_STN_CLICKED(IDC_WTDL_ADD_CAP, OnBnClickedButtonAdd)
ON_BN_CLICKED(IDC_WTDL_EDIT, OnBnClickedButtonEdit)
ON_STN_CLICKED(IDC_WTDL_EDIT_CAP, OnBnClickedButtonEdit)
ON_BN_CLICKED(IDC_WTDL_DEL, OnBnClickedButtonDel)
ON_STN_CLICKED(IDC_WTDL_DEL_CAP, OnBnClickedButtonDel)
ON_BN_CLICKED(IDC_WTDL_REFRESH, OnBnClickedButtonRefresh)
ON_STN_CLICKED(IDC_WTDL_REFRESH_CAP, OnBnClickedButtonRefresh)
ON_BN_CLICKED(IDC_WTDL_EXPORT, OnBnClickedButtonExport)
ON_STN_CLICKED(IDC_WTDL_EXPORT_CAP, OnBnClickedButtonExport)
ON_BN_CLICKED(IDC_WTDL_DELETED, Reload)
ON_BN_CLICKED(IDC_WTDL_CALENDAR, OnBnClickedCalendar)
ON_NOTIFY(NM_DBLCLK, IDC_WTDL_GRID, OnNMDblclkList)
END_MESSAGE_MAP()

cDlg_WTD_List::cDlg_WTD_List() : cDlg_Form(IDD_DLG_WTD_LIST, nullptr) {}
cDlg_WTD_List::~cDlg_WTD_List() = default;

void cDlg_WTD_List::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTDL_GRID, m_List);
  DDX_Control(pDX, IDC_WTDL_ADD, m_BttnAdd);
  DDX_Control(pDX, IDC_WTDL_EDIT, m_BttnEdit);
  DDX_Control(pDX, IDC_WTDL_DEL, m_BttnDel);
  DDX_Control(pDX, IDC_WTDL_REFRESH, m_BttnRefresh);
  DDX_Control(pDX, IDC_WTDL_EXPORT, m_BttnExport);
  DDX_Control(pDX, IDC_WTDL_LIST_PAGE, m_BttnListPage);
  DDX_Control(pDX, IDC_WTDL_CALENDAR, m_BttnCalendar);
}

// The order matters: the controls are attached by the base call, then laid out, then the columns
// are sized to the final list width, and the rows are loaded last, when there are columns to take
// them.
BOOL cDlg_WTD_List::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  const struct {
    cImgBttn* b;
    UINT bmp;
    const char16_t* tip;
  } imgs[] = {{&m_BttnAdd, IDB_WTD_ADD, u"Добавить отклонение"},
              {&m_BttnEdit, IDB_WTD_EDIT, u"Изменить отклонение"},
              {&m_BttnDel, IDB_WTD_DEL, u"Удалить отклонение"},
              {&m_BttnRefresh, IDB_WTD_REFRESH, u"Обновить список (F5): показать изменения с других рабочих мест"},
              {&m_BttnExport, IDB_WTD_EXPORT, u"Выгрузить список в файл"}};
  for (const auto& i : imgs) {
    i.b->m_clrBk = m_clr_Bk;
    i.b->m_clrImgFace = m_clr_Bk;
    i.b->SetTipText(i.tip);
    i.b->SetImgRes(i.bmp);
  }
  // Without the edit right the buttons and their captions are disabled together. Double-click and
  // Enter still open a row, and OpenEditor then makes the editor read-only.
  if (!WTD_CanEdit())
    for (UINT id : {IDC_WTDL_ADD, IDC_WTDL_EDIT, IDC_WTDL_DEL, IDC_WTDL_ADD_CAP, IDC_WTDL_EDIT_CAP, IDC_WTDL_DEL_CAP})
      if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  LayoutListPage(this);
  if (!g_hBrSel) g_hBrSel = CreateSolidBrush(Layout.clr_Report_SelLine);
  g_hListFont = Layout.hFontList;
  m_List.m_pDrawCell = DrawCell;
  m_List.SetListFont(Layout.hFontList);
  // Column widths by their sample texts.
  RECT lc{};
  m_List.GetClientRect(&lc);
  const int W = lc.right - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = ::GetDC(m_List.m_hWnd);
  // TextWidth leaves its font selected, so the original one is remembered here and put back before
  // the DC is released.
  HGDIOBJ old = GetCurrentObject(dc, OBJ_FONT);
  // The period column must fit both forms of the text, a range of dates and one date with a range
  // of hours, so the wider sample counts.
  int P = std::max(TextWidth(dc, Layout.hFontList, u"00.00.0000 – 00.00.0000"),
                   TextWidth(dc, Layout.hFontList, u"00.00.0000 00:00–00:00"));
  int N = TextWidth(dc, Layout.hFontList, u"Константинов Игорь В.");
  // The header text is measured too, in Layout.hFont, because it can be wider than the cell texts.
  int D = std::max(TextWidth(dc, Layout.hFontList, u"00:00 ч"), TextWidth(dc, Layout.hFont, u"Дней / раб."));
  if (old) SelectObject(dc, old);
  ::ReleaseDC(m_List.m_hWnd, dc);
  int R = W - (P + D + N);
  // R is the room for type, document and comment together and is held to at least a third. The
  // other columns then shrink in proportion: W = 900 with P = 250, D = 100, N = 350 leaves R =
  // 200, so R becomes 300 and the rest share 600 as 214, 85 and 301. The name column takes the
  // rounding remainder.
  if (R < W / 3) {
    R = W / 3;
    const int share = W - R, sum = P + D + N;
    const int p = P * share / sum, d = D * share / sum;
    P = p;
    D = d;
    N = share - p - d;
  }
  m_List.InsertColumn(0, u"Сотрудник", LVCFMT_LEFT, N);
  m_List.InsertColumn(1, u"Вид отклонения", LVCFMT_LEFT, R * 38 / 100);
  m_List.InsertColumn(2, u"Период", LVCFMT_LEFT, P);
  m_List.InsertColumn(3, u"Дней / раб.", LVCFMT_LEFT, D);
  m_List.InsertColumn(4, u"Документ", LVCFMT_LEFT, R * 30 / 100);
  m_List.InsertColumn(5, u"Комментарий", LVCFMT_LEFT, R - R * 38 / 100 - R * 30 / 100);
  m_BttnListPage.SetCheck(BST_CHECKED);
  Reload();
  return TRUE;
}

BOOL cDlg_WTD_List::DestroyWindow() {
  // The window goes first: while the list exists its items point into Rows and its drawing uses
  // the brush. Resetting the brush to null lets a later OnInitDialog create it again.
  const BOOL r = cDlg_Form::DestroyWindow();
  Rows.clear();
  if (g_hBrSel) DeleteObject(g_hBrSel);
  g_hBrSel = nullptr;
  return r;
}

BOOL cDlg_WTD_List::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
    OnBnClickedButtonRefresh();
    return TRUE;
  }
  // Enter is taken only when the list itself has the focus, and it is swallowed even with no row
  // selected, so it does not reach the dialog's default handling.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_List.m_hWnd) {
    if (T_WTD_DOC* r = GetSelRow(false)) OpenEditor(*r);
    return TRUE;
  }
  return cDlg_Form::PreTranslateMessage(pMsg);
}

// The selection is remembered by record ID, since both the pointer and the row number lose their
// meaning once the rows are replaced.
void cDlg_WTD_List::Reload() {
  std::int32_t selId = 0;
  if (const T_WTD_DOC* r = GetSelRow(false)) selId = r->ID;
  int kind = WTD_SCOPE_PERSONS;
  std::vector<DWORD> ids;
  Dlg_WTD_PG_P.GetScope(&kind, &ids);
  std::vector<T_WTD_DOC> rows;
  const bool withDeleted = IsDlgButtonChecked(IDC_WTDL_DELETED) == BST_CHECKED;
  // The rows are loaded into a local vector, so the items on screen still have valid data behind
  // them during the load and while an error message is open. After a failure the list is refilled
  // from whatever was loaded.
  if (!WTD_Load(kind, ids, Dlg_WTD_PG_P.PeriodFrom, Dlg_WTD_PG_P.PeriodTo, withDeleted, rows)) DbError();
  // Must come before Rows is replaced: the assignment frees the elements that the old items point
  // to.
  m_List.DeleteAllItems();
  Rows = std::move(rows);
  FillList(selId);
}

// Drawing is switched off while the items are inserted, to avoid flicker, and the list is then
// repainted once. A selectId of 0, or one that is no longer among the rows, leaves nothing
// selected.
void cDlg_WTD_List::FillList(std::int32_t selectId) {
  m_List.SendMessage(WM_SETREDRAW, FALSE);
  m_List.DeleteAllItems();
  int sel = -1;
  for (size_t i = 0; i < Rows.size(); ++i) {
    const T_WTD_DOC& r = Rows[i];
    const int item = static_cast<int>(i);
    // The item keeps the address of the element, so Rows must not grow, shrink or be reordered
    // until the list is emptied again.
    m_List.InsertItemData(item, WTD_PersonShortName(r).c_str(), reinterpret_cast<DWORD_PTR>(&Rows[i]));
    const T_WTD_TYPE* t = WTD_FindType(r.ID_TYPE);
    m_List.SetItemText(item, 1, t ? t->NAME.c_str() : u"");
    m_List.SetItemText(item, 2, WTD_PeriodText(r).c_str());
    m_List.SetItemText(item, 3, WTD_ListDaysText(r).c_str());
    m_List.SetItemText(item, 4, DocText(r).c_str());
    m_List.SetItemText(item, 5, r.NOTE.c_str());
    if (selectId != 0 && r.ID == selectId) sel = item;
  }
  m_List.SendMessage(WM_SETREDRAW, TRUE);
  m_List.Invalidate();
  if (sel >= 0) {
    m_List.SetItemState(sel, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_List.EnsureVisible(sel, FALSE);
  }
  SetDlgItemTextW(IDC_WTDL_SUMMARY, WTD_ListSummary(Rows).c_str());
}

// The pointer returned leads into Rows and is good only until the next Reload. The window test
// lets the method be called before the list control exists.
T_WTD_DOC* cDlg_WTD_List::GetSelRow(bool withMessage) {
  const int i = m_List.m_hWnd ? m_List.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (i < 0 || static_cast<size_t>(i) >= Rows.size()) {
    if (withMessage) UserError(u"Выберите запись в списке");
    return nullptr;
  }
  return reinterpret_cast<T_WTD_DOC*>(m_List.GetItemData(i));
}

void cDlg_WTD_List::OpenEditor(const T_WTD_DOC& row) {
  cDlg_WTD_Edit e(this);
  // The editor works on its own copy, so a cancelled edit leaves Rows untouched. The reference row
  // itself is dead after Reload and must not be used past that call.
  e.Doc = row;
  e.ReadOnly = !WTD_CanEdit() || !row.ACTIVE;
  if (e.DoModal() == IDOK) Reload();
}

void cDlg_WTD_List::OnNMDblclkList(NMHDR*, LRESULT* result) {
  *result = 0;
  if (T_WTD_DOC* r = GetSelRow(false)) OpenEditor(*r);
}

// Builds a new deviation from the person selected in the tree page, preset to today as a single
// day. The ID stays unset here, which is why the saved row has to be looked up afterwards.
void cDlg_WTD_List::OnBnClickedButtonAdd() {
  if (!WTD_CanEdit()) return;
  const T_ELEM_P* p = Dlg_WTD_PG_P.GetSinglePerson();
  if (!p) {
    UserError(u"Выберите одного сотрудника");
    return;
  }
  const auto text = [&](int col) {
    std::u16string s = TxtOf(p->F(col)).substr(0, 130);
    // Doubled apostrophes in the person's texts are folded into one: "О''Нил" becomes "О'Нил".
    // Moving past the kept apostrophe stops a run from collapsing entirely, so four become two.
    for (size_t i = 0; (i = s.find(u"''", i)) != std::u16string::npos; ++i) s.erase(i, 1);
    return s;
  };
  T_WTD_DOC d;
  d.ID_P = static_cast<std::int32_t>(U32Of(p->F(0)));
  d.SURNAME = text(8);
  d.NAME = text(9);
  d.PATRONYMIC = text(10);
  d.ID_GROUP = static_cast<std::int32_t>(U32Of(p->F(3)));
  const T_ELEM_PG* g = Dlg_WTD_PG_P.m_pPG;
  const std::int32_t own = static_cast<std::int32_t>(U32Of(p->F(5)));
  // The person's own schedule counts only if the group has one. With group 3 and own 7 the result
  // is 7, with own 0 it is 3, and with group 0 it is 0 whatever the person has.
  d.ID_WT_SCHEDULE = !g || g->Data.Id_WT == 0 ? 0 : own != 0 ? own : static_cast<std::int32_t>(g->Data.Id_WT);
  d.D0 = d.D1 = WT_Today();
  cDlg_WTD_Edit e(this);
  e.Doc = d;
  if (e.DoModal() != IDOK) return;
  Reload();
  // The new row is taken to be the person's row with the highest ID. If the person has no row in
  // the list, the selection stays as Reload left it.
  int best = -1;
  std::int32_t bestId = 0;
  for (size_t i = 0; i < Rows.size(); ++i)
    if (Rows[i].ID_P == d.ID_P && Rows[i].ID > bestId) bestId = Rows[i].ID, best = static_cast<int>(i);
  if (best >= 0) {
    m_List.SetItemState(best, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_List.EnsureVisible(best, FALSE);
  }
}

void cDlg_WTD_List::OnBnClickedButtonEdit() {
  if (!WTD_CanEdit()) return;
  if (T_WTD_DOC* r = GetSelRow(true)) OpenEditor(*r);
}

// The checks run from cheap to costly, and the question is asked last, so the user is never asked
// to confirm a deletion that would be refused anyway.
void cDlg_WTD_List::OnBnClickedButtonDel() {
  if (!WTD_CanEdit()) return;
  T_WTD_DOC* r = GetSelRow(true);
  if (!r) return;
  if (!r->ACTIVE) {
    UserError(u"Запись уже удалена");
    return;
  }
  std::int64_t first = 0;
  // The limit is read anew for each deletion, because a month may have been closed since the list
  // was loaded. If it cannot be read, nothing is deleted.
  if (!WT_FirstEditableDate(first)) {
    DbError();
    return;
  }
  // There is no new version of the record to check, hence the nullptr; an empty text means the
  // deletion is allowed.
  const std::u16string refusal = WTD_CheckEdit(r, nullptr, first);
  if (!refusal.empty()) {
    UserError(u"Месяц закрыт для правки.", refusal.c_str());
    return;
  }
  if (MsgBoxYesNo(TXT_ATTENTION, u"Удалить отклонение?", u"Запись останется в истории изменений.", u"Отмена",
                  u"Удалить") != IDOK)
    return;
  if (WTD_Delete(*r)) Reload();
  else DbError();
}

void cDlg_WTD_List::OnBnClickedButtonRefresh() {
  // The types come first, since filling and drawing the rows looks up their names, codes and
  // colours.
  WTD_Types_Load();
  Reload();
}

void cDlg_WTD_List::OnBnClickedCalendar() { Dlg_WTD_PG_P.ShowCalendar(); }

// Writes a header and one line per element of Rows, deleted ones included when they are shown.
// Returns false after telling the user of a failure; a file broken off by a write error is left on
// disk.
bool cDlg_WTD_List::WriteCsv(const std::u16string& path) {
  // Binary mode keeps the "\r\n" written at the end of each line exactly as it is.
  FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    UserError(u"Не удалось создать файл.", path.c_str());
    return false;
  }
  static const char16_t* const kHead[16] = {u"Сотрудник", u"Подразделение", u"Код",         u"Вид отклонения",
                                            u"С",         u"По",            u"Часть дня",   u"Дней",
                                            u"Рабочих",   u"Часов",         u"Документ",    u"Дата документа",
                                            u"Комментарий", u"Внёс",        u"Когда внесено", u"Состояние"};
  bool ok = true;
  // Fields are separated by semicolons, and the sixteenth ends the line. After the first failed
  // write ok stays false and no further field is written.
  const auto line = [&](const std::u16string (&v)[16]) {
    for (int i = 0; i < 16 && ok; ++i) ok = CSV_WriteField(f, v[i].c_str(), i == 15 ? u"\r\n" : u";");
  };
  std::u16string head[16];
  for (int i = 0; i < 16; ++i) head[i] = kHead[i];
  line(head);
  for (const T_WTD_DOC& r : Rows) {
    if (!ok) break;
    const T_WTD_TYPE* t = WTD_FindType(r.ID_TYPE);
    const int n = WTD_DaysCnt(r), w = WorkDays(r);
    // The values must stand in the same order as kHead. The hours are filled only for part-day
    // rows, by the same rule as in WTD_ListDaysText, and unknown working days leave their field
    // empty.
    const std::u16string v[16] = {WTD_PersonFullName(r),
                                  GroupName(r.ID_GROUP),
                                  t ? t->CODE : u"",
                                  t ? t->NAME : u"",
                                  WT_DateText(r.D0),
                                  WT_DateText(r.D1),
                                  WTD_TimeRangeText(r.T0),
                                  Num(n),
                                  w >= 0 ? Num(w) : u"",
                                  r.T0 != 0 ? WT_HMText(WTD_TimeMinutes(r.T0) * (w >= 0 ? w : n)) : u"",
                                  r.DOC_NUM,
                                  WT_DateText(r.DOC_T),
                                  r.NOTE,
                                  WT_UserLogin(r.CREATED_BY),
                                  WhenText(r.CREATED_T),
                                  r.ACTIVE ? u"" : u"удалена"};
    line(v);
  }
  // Buffered data may reach the disk only here, so a full disk can first show up as a failed
  // fclose. The file is closed even when an earlier write failed.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    LOG_ERRNO("fwrite");
    UserError(u"Не удалось записать файл.", path.c_str());
  }
  return ok;
}

void cDlg_WTD_List::OnBnClickedButtonExport() {
  if (Rows.empty()) {
    UserError(u"Нет записей для выгрузки");
    return;
  }
  WCHAR path[FILE_NAME_DLG_PATH + 1] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для записи отклонений", u"csv files\0*.csv*;\0\0", 0, path, false,
                 nullptr);
  // The buffer starts out zeroed, so an empty path means that no file was chosen.
  if (!path[0]) return;
  WriteCsv(WTD_CsvName(path));
}
