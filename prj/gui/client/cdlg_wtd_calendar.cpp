// The deviations calendar (see cdlg_wtd_calendar.h): the page and its model first, then the
// grid's drawing, the header, the legend and the mouse, then the CSV export.
#include "prj/gui/client/cdlg_wtd_calendar.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/base/codepage.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/upload/pg_data.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_wt_fix.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_list.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/client/wtd_daylist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/tipwnd.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type.h"
#include "schema/wt/wtd_type_store.h"
#include "prj/gui/client/page_util.h"

// Draws one month as a grid of persons by days and lets the user view, add and export deviations.
// BuildGrid makes the day columns and then calls LoadData, which fills Persons, DevByPerson, Cells
// and DayOff and derives Rows from them; CalDrawCell, the mouse code and the export read these.
// List items hold pointers into Rows, so Rows must not grow or move while the items exist. Edits
// requested from the mouse or the day list go through CalPending and a posted message, and an
// accepted edit ends in Reload.
T_CAL_PENDING CalPending;
cDlg_WTD_Calendar* CalPage = nullptr;
cDlg_WTD_Calendar Dlg_WTD_Calendar;

namespace {

// The person and day of the last day list.
struct {
  std::int32_t Person = 0;
  std::int64_t Day = 0;
} CalDayListCtx;

// The drawing objects, made when the page's window opens and deleted with it.
HFONT g_hFontBold = nullptr;
HPEN g_hPenGrid = nullptr;
HBRUSH g_hBrDayOff = nullptr, g_hBrHdrDayOff = nullptr, g_hBrClosed = nullptr;
HBRUSH g_hBrSel = nullptr;

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kCapt = SS_LEFT | SS_NOTIFY | WS_VISIBLE;
constexpr DWORD kImg = BS_PUSHBUTTON | BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
// The positions are only a starting layout: OnInitDialog fits the controls to the real page and
// compares its width with this template's cx.
const DLGTEMPLATE_T kCalDlg{
    IDD_DLG_WTD_CALENDAR,
    0,
    0,
    480,
    220,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Button", IDC_CAL_LIST_PAGE, " Список ", 7, 3, 60, 15, kTab | WS_GROUP, 0},
     {"Button", IDC_CAL_CALENDAR, " Календарь ", 68, 3, 60, 15, kTab, 0},
     {"Button", IDC_CAL_PREV, "‹", 186, 4, 14, 13, BS_PUSHBUTTON | WS_VISIBLE, 0},
     {"Static", IDC_CAL_MONTH, "", 202, 6, 76, 10, SS_CENTER | WS_VISIBLE, 0},
     {"Button", IDC_CAL_NEXT, "›", 280, 4, 14, 13, BS_PUSHBUTTON | WS_VISIBLE, 0},
     {"Button", IDC_CAL_REFRESH, "", 323, 4, 16, 15, kImg, 0},
     {"Static", IDC_CAL_REFRESH_CAP, "Обновить", 342, 8, 40, 8, kCapt, 0},
     {"Button", IDC_CAL_ADD, "", 392, 4, 16, 15, kImg, 0},
     {"Static", IDC_CAL_ADD_CAP, "Добавить", 411, 8, 40, 8, kCapt, 0},
     {"Button", IDC_CAL_EXPORT, "", 459, 4, 14, 14, kImg, 0},
     {"SysListView32", IDC_CAL_GRID, "", 7, 24, 466, 174,
      LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SINGLESEL | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP | WS_BORDER |
          WS_VSCROLL | WS_HSCROLL,
      0},
     {"Static", IDC_CAL_LEGEND, "", 7, 204, 360, 10, SS_OWNERDRAW | WS_VISIBLE, 0},
     {"Button", IDC_CAL_ONLY_DEV, " Только с отклонениями", 378, 203, 95, 10,
      BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 0}}};
// Registers the template during static initialization, after kCalDlg above it has been set up.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kCalDlg); }
} kTemplates;

constexpr const char16_t* kMonths[12] = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                                         u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
// Indexed by tm_wday, so Sunday must stay first.
constexpr const char16_t* kWeekDays[7] = {u"вс", u"пн", u"вт", u"ср", u"чт", u"пт", u"сб"};

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }
void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

std::tm Local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::u16string Num(long long n) { return Utf16FromUtf8(std::to_string(n)); }

// The 16 added pixels are room around the text.
int CalTextWidth(HDC dc, const std::u16string& s) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx + 16;
}

void CalFillRoundRect(HDC dc, const RECT& r, COLORREF c) { WTD_FillRoundRect(dc, r, c); }

// One legend item: its type and the rectangles of its swatch and name.
struct LEGEND_ITEM {
  // Points into the loaded type list, so an item is good only until the types are loaded again.
  const T_WTD_TYPE* type;
  RECT swatch, name;
};

// Places the legend items from left to right and returns the number of lines, at least 1 even
// without types. A null items only measures. It leaves Layout.hFont selected in dc, so the caller
// restores the font.
int CalLegendLayout(HDC dc, const std::vector<std::int32_t>& types, int width, int h, std::vector<LEGEND_ITEM>* items) {
  int x = 0, line = 0;
  for (std::int32_t id : types) {
    const T_WTD_TYPE* t = WTD_FindType(id);
    if (!t) continue;
    SelectObject(dc, g_hFontBold);
    SIZE code{}, name{};
    GetTextExtentPoint32W(dc, t->CODE.c_str(), static_cast<int>(t->CODE.size()), &code);
    SelectObject(dc, Layout.hFont);
    GetTextExtentPoint32W(dc, t->NAME.c_str(), static_cast<int>(t->NAME.size()), &name);
    const int sw = code.cx + 12, iw = sw + name.cx + 6;
    // An item that would cross the right edge starts a new line, unless it is already first on its
    // line. With a width of 300 and items 140 wide, the second starts at 158 and ends at 298; the
    // third would start at 316 and so wraps.
    if (x > 0 && x + iw > width) x = 0, ++line;
    if (items)
      items->push_back({t, RECT{x, line * h + 2, x + sw, line * h + h - 2},
                        RECT{x + sw + 6, line * h, std::min(x + iw, width), line * h + h}});
    x += iw + 18;
  }
  return line + 1;
}

// Runs when a line of the day list is chosen. It only records the request and posts a message, so
// the modal editor opens after the list's callback has returned. DevId 0 stands for a new
// deviation, since ShowDayList gives its "new" line the id 0.
void CalDayListCallback(int kind) {
  if (!CalPage || (kind != WTD_LINE_WTD && kind != WTD_LINE_FIX)) return;
  CalPending.Person = CalDayListCtx.Person;
  CalPending.DevId = kind == WTD_LINE_WTD ? static_cast<std::int32_t>(WTD_DayListSelId()) : 0;
  CalPending.First = CalPending.Last = CalDayListCtx.Day;
  CalPage->PostMessage(kind == WTD_LINE_WTD ? WM_CAL_WTD_EDIT : WM_CAL_FIX_EDIT);
}

// Paints one cell. Person rows (Kind 1) are drawn cell by cell, while the department heading (Kind
// 0) and the message row (Kind 2) are painted as one strip from column 0 and skipped for the other
// columns.
int CalDrawCell(cExList* list, int, int col, DWORD_PTR data, HDC dc, RECT* row, RECT* cell) {
  const auto* r = reinterpret_cast<const T_CAL_ROW*>(data);
  cDlg_WTD_Calendar* page = CalPage;
  SetBkMode(dc, TRANSPARENT);
  if (r->Kind == 1) {
    SelectObject(dc, g_hPenGrid);
    RECT R = *cell;
    // Leaves the last pixel column unfilled for the vertical grid line.
    R.right -= 1;
    auto* grid = static_cast<cCalList*>(list);
    if (col >= 1 && page && col <= page->DaysInMonth) {
      // Cells and DayOff hold 31 slots per person whatever the month's length: person 2, day 5 is
      // slot 2 * 31 + 4 = 66.
      const size_t slot = static_cast<size_t>(r->PersonIdx) * 31 + static_cast<size_t>(col - 1);
      const int lo = std::min(grid->SelStart, grid->SelEnd), hi = std::max(grid->SelStart, grid->SelEnd);
      // Works because the item data points to an element of page->Rows; a copied row would give a
      // meaningless index.
      const int rowIdx = static_cast<int>(r - page->Rows.data());
      // The selection colour wins over the day-off colour, and white is left for the rest.
      HBRUSH bg = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
      if (rowIdx == grid->SelRow && col >= lo && col <= hi) bg = g_hBrSel;
      else if (slot < page->DayOff.size() && page->DayOff[slot]) bg = g_hBrDayOff;
      FillRect(dc, &R, bg);
      if (slot >= page->Cells.size()) return 1;
      const WTD_DAY_MAIN& c = page->Cells[slot];
      if (c.TypeId == 0) return 1;
      const T_WTD_TYPE* t = WTD_FindType(c.TypeId);
      // A deviation whose type is not in the loaded list is still shown, as a grey cell with a
      // question mark.
      const COLORREF clr = t ? t->CLR : RGB(200, 200, 200);
      const RECT S{R.left + 2, R.top + 3, R.right - 2, R.bottom - 3};
      // A deviation for part of the day gets a pale tint with dark text, one for the whole day the
      // type's full colour.
      CalFillRoundRect(dc, S, c.Timed ? CalTintColor(clr) : clr);
      const std::u16string code = t ? t->CODE : u"?";
      ::SetTextColor(dc, c.Timed ? RGB(60, 60, 60) : CalTextColor(clr));
      HGDIOBJ of = SelectObject(dc, g_hFontBold);
      RECT tr = S;
      DrawTextW(dc, code.c_str(), static_cast<int>(code.size()), &tr, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
      SelectObject(dc, of);
      // A black corner shows that the day has more deviations than the one drawn. The null pen
      // keeps the triangle without an outline, and the grid pen is selected again afterwards.
      if (c.Count > 1) {
        const POINT tri[3] = {{R.right, R.top}, {R.right, R.top + 9}, {R.right - 9, R.top}};
        HGDIOBJ ob = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Polygon(dc, tri, 3);
        SelectObject(dc, ob);
        SelectObject(dc, g_hPenGrid);
      }
      return 1;
    }
    FillRect(dc, &R, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (col != 0) return 1;
    WCHAR buf[256];
    const int n = list->GetItemText(static_cast<int>(r - (page ? page->Rows.data() : r)), 0, buf, 256);
    ::SetTextColor(dc, Layout.clr_LB_txt);
    RECT tr{R.left + 8, R.top, R.right - 4, R.bottom};
    DrawTextW(dc, buf, n, &tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    return 1;
  }
  SelectObject(dc, GetStockObject(NULL_PEN));
  if (col != 0) return 0;
  RECT all = *row;
  FillRect(dc, &all, r->Kind == 0 ? Layout.hBr_Yellow : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT tr = all;
  // The heading is centred in the visible part of the row, so it stays in view when the grid is
  // scrolled sideways.
  if (r->Kind == 0) {
    RECT cr{};
    list->GetClientRect(&cr);
    tr.left = std::max(tr.left, cr.left);
    tr.right = std::min(tr.right, cr.right);
  }
  tr.left += 8;
  tr.right -= 4;
  std::u16string text;
  if (r->Kind == 0 && r->Group) text = r->Group->Txt;
  else if (page) text = page->Persons.empty() ? u"Сотрудников нет: выберите подразделение или сотрудников в «Списке»"
                                              : u"У сотрудников нет отклонений в этом месяце";
  HGDIOBJ of = SelectObject(dc, r->Kind == 0 ? g_hFontBold : Layout.hFontList);
  ::SetTextColor(dc, r->Kind == 0 ? Layout.clr_LB_txt : Layout.clr_Hint_txt);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr,
            DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (r->Kind == 0 ? DT_CENTER : 0u));
  SelectObject(dc, of);
  return 0;
}

}  // namespace

// ---- Helpers -----------------------------------------------------------------------------------

std::int64_t CalAddMonths(std::int64_t date, int months) {
  // Returns the first day of the month that lies the given number of months from date; the day
  // within date is dropped, so 0 months gives the start of its own month. December plus 1 gives m
  // = 12, which becomes month 0 of the next year.
  const std::tm tm = Local(date);
  int m = tm.tm_mon + months, y = tm.tm_year + 1900;
  while (m < 0) m += 12, --y;
  while (m > 11) m -= 12, ++y;
  return WT_MakeDate(1, m + 1, y);
}

COLORREF CalTextColor(COLORREF c) {
  // Weighted brightness on a scale of 0 to 255. Pure red gives 299 * 255 / 1000 = 76 and so white
  // text; a grey of 200 gives 200 and dark text.
  const int luma = (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
  return luma >= 150 ? RGB(40, 40, 40) : RGB(255, 255, 255);
}

COLORREF CalTintColor(COLORREF c) {
  // Mixes 35 percent of the colour with 65 percent of white, as 16575 is 65 * 255. A channel of 0
  // becomes 165, 200 becomes 235 and 255 stays 255.
  const auto t = [](int ch) { return static_cast<BYTE>((ch * 35 + 16575) / 100); };
  return RGB(t(GetRValue(c)), t(GetGValue(c)), t(GetBValue(c)));
}

std::u16string CalWrapText(const std::u16string& text) {
  // Breaks text into lines of at most 70 UTF-16 units. Line breaks and tabs count as spaces, and
  // runs of spaces shrink to one, so the note's own line structure is lost. Blank text gives an
  // empty string.
  std::u16string s = text;
  for (char16_t& c : s)
    if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
  std::u16string lines, line;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == u' ') ++i;
    size_t j = i;
    while (j < s.size() && s[j] != u' ') ++j;
    if (j == i) break;
    std::u16string word = s.substr(i, j - i);
    i = j;
    // A word longer than a line is cut into pieces of 70, after the line collected so far is
    // written out. A word of 150 gives two full lines, and its last 10 characters begin the next
    // one.
    while (word.size() > 70) {
      if (!line.empty()) lines += u"\n" + line, line.clear();
      lines += u"\n" + word.substr(0, 70);
      word.erase(0, 70);
    }
    // The 1 is the joining space: 40 characters and a word of 29 fill the line exactly, a word of
    // 30 moves to the next.
    if (!line.empty() && line.size() + word.size() + 1 > 70) lines += u"\n" + line, line.clear();
    if (word.empty()) continue;
    if (!line.empty()) line += u' ';
    line += word;
  }
  if (!line.empty()) lines += u"\n" + line;
  // Each line was added with a newline before it, so the first character is dropped.
  return lines.empty() ? lines : lines.substr(1);
}

// ---- The page ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(cDlg_WTD_Calendar, cDlg_Form)
ON_BN_CLICKED(IDC_CAL_LIST_PAGE, OnBnClickedList)
ON_BN_CLICKED(IDC_CAL_PREV, OnBnClickedButtonPrev)
ON_BN_CLICKED(IDC_CAL_NEXT, OnBnClickedButtonNext)
ON_BN_CLICKED(IDC_CAL_REFRESH, OnBnClickedButtonRefresh)
ON_STN_CLICKED(IDC_CAL_REFRESH_CAP, OnBnClickedButtonRefresh)
ON_BN_CLICKED(IDC_CAL_ADD, OnBnClickedButtonAdd)
ON_STN_CLICKED(IDC_CAL_ADD_CAP, OnBnClickedButtonAdd)
ON_BN_CLICKED(IDC_CAL_EXPORT, OnBnClickedButtonExport)
ON_BN_CLICKED(IDC_CAL_ONLY_DEV, OnBnClickedCheckOnlyDev)
ON_MESSAGE(WM_CAL_WTD_EDIT, OnCalWtdEdit)
ON_MESSAGE(WM_CAL_FIX_EDIT, OnCalFixEdit)
ON_MESSAGE(WM_DRAWITEM, OnDrawItemMsg)
ON_WM_SIZE()
END_MESSAGE_MAP()

cDlg_WTD_Calendar::cDlg_WTD_Calendar() : cDlg_Form(IDD_DLG_WTD_CALENDAR, nullptr) {}
cDlg_WTD_Calendar::~cDlg_WTD_Calendar() = default;

void cDlg_WTD_Calendar::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_CAL_GRID, m_Grid);
  DDX_Control(pDX, IDC_CAL_LIST_PAGE, m_BttnList);
  DDX_Control(pDX, IDC_CAL_CALENDAR, m_BttnCalendar);
  DDX_Control(pDX, IDC_CAL_PREV, m_BttnPrev);
  DDX_Control(pDX, IDC_CAL_NEXT, m_BttnNext);
  DDX_Control(pDX, IDC_CAL_ADD, m_BttnAdd);
  DDX_Control(pDX, IDC_CAL_REFRESH, m_BttnRefresh);
  DDX_Control(pDX, IDC_CAL_EXPORT, m_BttnExport);
}

BOOL cDlg_WTD_Calendar::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_BttnCalendar.SetCheck(BST_CHECKED);
  const struct {
    cImgBttn* b;
    UINT bmp;
    const char16_t* tip;
  } imgs[] = {{&m_BttnAdd, 233, u"Добавить отклонение на выделенные дни"},
              {&m_BttnRefresh, 326, u"Обновить календарь (F5): показать изменения с других рабочих мест"},
              {&m_BttnExport, 276, u"Выгрузить календарь в файл"}};
  for (const auto& i : imgs) {
    i.b->m_clrBk = m_clr_Bk;
    i.b->m_clrImgFace = m_clr_Bk;
    i.b->SetTipText(i.tip);
    i.b->SetImgRes(i.bmp);
  }
  m_BttnPrev.SetFaceColor(m_clr_Bk);
  m_BttnPrev.SetTipText(u"Предыдущий месяц");
  m_BttnNext.SetFaceColor(m_clr_Bk);
  m_BttnNext.SetTipText(u"Следующий месяц");
  if (CWnd* w = GetDlgItem(IDC_CAL_MONTH)) w->SetFont(Layout.hFontSB);
  if (CWnd* w = GetDlgItem(IDC_CAL_ONLY_DEV)) w->SetFont(Layout.hFont);
  // Without the right to edit, only adding is disabled here; refreshing, export and changing the
  // month stay available.
  if (!WTD_CanEdit())
    for (UINT id : {IDC_CAL_ADD, IDC_CAL_ADD_CAP}) GetDlgItem(static_cast<int>(id))->EnableWindow(FALSE);
  // The grid and the legend row follow the page's size.
  RECT cr{}, gr = ChildRect(this, IDC_CAL_GRID);
  GetClientRect(&cr);
  const RECT lg = ChildRect(this, IDC_CAL_LEGEND), cb = ChildRect(this, IDC_CAL_ONLY_DEV);
  const int bottomGap = cr.bottom > 0 ? 6 : 0;
  const int rowTop = cr.bottom - bottomGap - (cb.bottom - cb.top);
  // gr.left serves as the margin throughout. On a page 960 wide with a margin of 14 and a box 190
  // wide, the box starts at 756, and the legend of 728 runs from 14 to 742, one margin short of
  // it.
  GetDlgItem(IDC_CAL_ONLY_DEV)->SetWindowPos(nullptr, cr.right - (cb.right - cb.left) - gr.left, rowTop, 0, 0,
                                             SWP_NOSIZE | SWP_NOZORDER);
  GetDlgItem(IDC_CAL_LEGEND)->SetWindowPos(nullptr, lg.left, rowTop, cr.right - (cb.right - cb.left) - 3 * gr.left,
                                           lg.bottom - lg.top, SWP_NOZORDER);
  m_Grid.SetWindowPos(nullptr, 0, 0, cr.right - 2 * gr.left, std::max<int>(rowTop - 6 - gr.top, 40),
                      SWP_NOMOVE | SWP_NOZORDER);
  // On a page of another width than the template the month's arrows and caption keep to the
  // middle and the buttons on the right to the right edge, so that none is cut off.
  RECT tpl{0, 0, kCalDlg.cx, 0};
  // Turns the template width from dialog units into pixels so that it can be compared with the
  // client width.
  MapDialogRect(&tpl);
  if (const int shift = cr.right - tpl.right; shift != 0) {
    // The middle group stays clear of the right one, as far from it as the arrows from the caption.
    const RECT prev = ChildRect(this, IDC_CAL_PREV), month = ChildRect(this, IDC_CAL_MONTH);
    const RECT next = ChildRect(this, IDC_CAL_NEXT), refresh = ChildRect(this, IDC_CAL_REFRESH);
    // Half the shift centres the group, but on a narrow page it could run into the right one. With
    // next.right 294, refresh.left 323, a caption gap of 2 and a shift of -60, half is -30 but the
    // limit is 323 - 60 - 2 - 294 = -33, so -33 is used.
    const int midShift = std::min<int>(shift / 2, refresh.left + shift - (month.left - prev.right) - next.right);
    for (UINT id : {IDC_CAL_PREV, IDC_CAL_MONTH, IDC_CAL_NEXT, IDC_CAL_REFRESH, IDC_CAL_REFRESH_CAP, IDC_CAL_ADD,
                    IDC_CAL_ADD_CAP, IDC_CAL_EXPORT})
      if (CWnd* w = GetDlgItem(static_cast<int>(id))) {
        const RECT r = ChildRect(this, id);
        const bool middle = id == IDC_CAL_PREV || id == IDC_CAL_MONTH || id == IDC_CAL_NEXT;
        w->SetWindowPos(nullptr, r.left + (middle ? midShift : shift), r.top, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
  }
  // The bold font stands for the whole set: the six objects are made together here, and
  // DestroyWindow deletes them together and resets the handles to null.
  if (!g_hFontBold) {
    LOGFONTW lf{};
    GetObjectW(Layout.hFontList, sizeof lf, &lf);
    lf.lfWeight = 700;
    g_hFontBold = CreateFontIndirectW(&lf);
    g_hPenGrid = CreatePen(PS_SOLID, 1, Layout.clr_Report_Grid);
    g_hBrDayOff = CreateSolidBrush(Layout.clr_Report_DayOff_bck);
    const COLORREF h = Layout.clr_List_hdr_bck;
    // The day-off header is the normal header colour at 92 percent per channel, so 200 becomes
    // 184.
    g_hBrHdrDayOff = CreateSolidBrush(RGB(GetRValue(h) * 92 / 100, GetGValue(h) * 92 / 100, GetBValue(h) * 92 / 100));
    g_hBrClosed = CreateHatchBrush(HS_BDIAGONAL, Layout.clr_Report_Closed);
    g_hBrSel = CreateSolidBrush(Layout.clr_Report_SelLine);
  }
  // Set before BuildGrid, because CalDrawCell and cCalList::WindowProc reach the page through this
  // pointer.
  CalPage = this;
  m_Grid.m_pDrawCell = CalDrawCell;
  m_Grid.SetListFont(Layout.hFontList);
  if (!m_pHdr) m_pHdr = std::make_unique<cCalHdr>();
  m_pHdr->SubclassWindow(m_Grid.GetHeaderCtrl()->m_hWnd);
  // Only an unset month becomes the current one. DestroyWindow does not reset MonthStart, so
  // reopening the page returns to the month last viewed.
  if (MonthStart == 0) MonthStart = CalAddMonths(std::time(nullptr), 0);
  BuildGrid();
  return TRUE;
}

BOOL cDlg_WTD_Calendar::DestroyWindow() {
  // The window goes first. While the grid exists its items point into Rows and its drawing uses
  // the pens and brushes, so the data and the objects are released only afterwards.
  const BOOL r = cDlg_Form::DestroyWindow();
  CalPage = nullptr;
  Rows.clear();
  Cells.clear();
  DayOff.clear();
  DevByPerson.clear();
  Persons.clear();
  for (HGDIOBJ* o : {reinterpret_cast<HGDIOBJ*>(&g_hFontBold), reinterpret_cast<HGDIOBJ*>(&g_hPenGrid),
                     reinterpret_cast<HGDIOBJ*>(&g_hBrDayOff), reinterpret_cast<HGDIOBJ*>(&g_hBrHdrDayOff),
                     reinterpret_cast<HGDIOBJ*>(&g_hBrClosed), reinterpret_cast<HGDIOBJ*>(&g_hBrSel)})
    if (*o) DeleteObject(*o), *o = nullptr;
  return r;
}

BOOL cDlg_WTD_Calendar::PreTranslateMessage(MSG* pMsg) {
  // Enter in the grid adds a deviation for the selected days. It is consumed even when no row is
  // selected, so neither an error message nor the dialog's own Enter handling follows.
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN && pMsg->hwnd == m_Grid.m_hWnd) {
    if (m_Grid.SelRow >= 0) OnBnClickedButtonAdd();
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
    OnBnClickedButtonRefresh();
    return TRUE;
  }
  return cDlg_Form::PreTranslateMessage(pMsg);
}

std::int64_t cDlg_WTD_Calendar::DayDate(int day) const {
  // Built from calendar fields instead of adding seconds to MonthStart, so days of 23 or 25 hours
  // at a clock change do not shift the result.
  const std::tm tm = Local(MonthStart);
  return WT_MakeDate(day, tm.tm_mon + 1, tm.tm_year + 1900);
}

// Rebuilds the columns for MonthStart, since their number and weekdays differ from month to month,
// and then loads the rows. Callers set MonthStart first.
void cDlg_WTD_Calendar::BuildGrid() {
  const std::tm tm = Local(MonthStart);
  SetDlgItemTextW(IDC_CAL_MONTH, (std::u16string(kMonths[tm.tm_mon]) + u" " + Num(tm.tm_year + 1900)).c_str());
  // One second before the first of the next month lies on this month's last day, so February gives
  // 28 or 29 without a table.
  DaysInMonth = Local(CalAddMonths(MonthStart, 1) - 1).tm_mday;
  std::int64_t first = 0;
  WT_FirstEditableDate(first);
  // The header is hatched when the month begins before the first editable date; a date of 0 means
  // that no month is shown as closed.
  m_pHdr->HdrClosed = first != 0 && MonthStart < first;
  m_Grid.SendMessage(WM_SETREDRAW, FALSE);
  m_Grid.DeleteAllItems();
  while (m_Grid.DeleteColumn(0)) {
  }
  RECT cr{};
  m_Grid.GetClientRect(&cr);
  const int avail = cr.right - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = ::GetDC(m_Grid.m_hWnd);
  HGDIOBJ old = SelectObject(dc, Layout.hFontList);
  const int nameW = CalTextWidth(dc, u"Константинов Игорь В.");
  SelectObject(dc, old);
  ::ReleaseDC(m_Grid.m_hWnd, dc);
  // The days share the width left beside the names but get at least 22 pixels. With 1000
  // available, names of 170 and 30 days, a column is 830 / 30 = 27 wide; with 700 it would be 17,
  // so 22 is used and the grid scrolls sideways.
  const int dayW = std::max((avail - nameW) / std::max(DaysInMonth, 1), 22);
  m_Grid.InsertColumn(0, u"Сотрудник", LVCFMT_LEFT, nameW);
  for (bool& f : m_pHdr->HdrDayOff) f = false;
  for (int d = 1; d <= DaysInMonth; ++d) {
    const int w = Local(DayDate(d)).tm_wday;
    m_pHdr->HdrDayOff[d] = w == 0 || w == 6;
    // The line break puts the weekday under the number; cCalHdr::DrawItem draws both lines.
    m_Grid.InsertColumn(d, (Num(d) + u"\r\n" + kWeekDays[w]).c_str(), LVCFMT_CENTER, dayW);
  }
  // The header items exist only after the columns were inserted, so the owner-draw flag is added
  // in a second pass. Column 0 is included.
  for (int i = 0; i <= DaysInMonth; ++i) {
    HDITEMW hi{};
    hi.mask = HDI_FORMAT;
    m_pHdr->GetItem(i, &hi);
    hi.fmt |= HDF_OWNERDRAW;
    m_pHdr->SetItem(i, &hi);
  }
  m_Grid.SendMessage(WM_SETREDRAW, TRUE);
  LoadData();
}

// Reads persons and deviations for the scope chosen on the list page and rebuilds everything
// derived from them. The items are deleted before Rows is cleared, because their data points into
// it.
void cDlg_WTD_Calendar::LoadData() {
  m_Grid.SendMessage(WM_SETREDRAW, FALSE);
  m_Grid.DeleteAllItems();
  Rows.clear();
  Persons.clear();
  DevByPerson.clear();
  Cells.clear();
  DayOff.clear();
  UsedTypes.clear();
  // Row numbers change with the new data, so the old selection and an unfinished drag are dropped.
  m_Grid.SelRow = -1;
  m_Grid.Dragging = false;
  const std::tm tm = Local(MonthStart);
  const std::int64_t monthEnd = WT_MakeDate(DaysInMonth, tm.tm_mon + 1, tm.tm_year + 1900);
  int kind = WTD_SCOPE_PERSONS;
  std::vector<DWORD> ids;
  Dlg_WTD_PG_P.GetScope(&kind, &ids);
  // Types are read here only when none are loaded; the refresh button reloads them explicitly.
  if (WTD_GetTypes().empty()) WTD_Types_Load();
  WTD_Rules_Load();
  std::vector<T_WTD_DOC> devs;
  // When the persons cannot be loaded, the deviations are not asked for. After the message the
  // method goes on with what it has, so the grid still ends in a consistent state.
  if (!WT_LoadPersons(kind, ids, Persons) || !WTD_Load(kind, ids, MonthStart, monthEnd, false, devs)) DbError();
  for (const T_WTD_DOC& d : devs) DevByPerson[static_cast<std::uint32_t>(d.ID_P)].push_back(d);
  Cells.assign(Persons.size() * 31, WTD_DAY_MAIN{});
  DayOff.assign(Persons.size() * 31, false);
  for (size_t i = 0; i < Persons.size(); ++i) {
    const T_WTD_DOC& p = Persons[i];
    const W_SCHHEDULE* sched = WT_GetSchedule(p.ID_WT_SCHEDULE);
    const auto it = DevByPerson.find(static_cast<std::uint32_t>(p.ID_P));
    for (int d = 1; d <= DaysInMonth; ++d) {
      const std::int64_t date = DayDate(d);
      const size_t slot = i * 31 + static_cast<size_t>(d - 1);
      // A person without a schedule gets no day-off shading.
      DayOff[slot] = sched && !WT_IsWorkingDay(sched, date);
      if (it != DevByPerson.end()) Cells[slot] = WTD_DayMain(it->second, p.ID_P, date);
    }
  }
  // Going through the types rather than the deviations gives the legend each type once, in the
  // order of the type list.
  for (const T_WTD_TYPE& t : WTD_GetTypes())
    if (std::any_of(devs.begin(), devs.end(), [&](const T_WTD_DOC& d) { return d.ID_TYPE == t.ID; }))
      UsedTypes.push_back(t.ID);
  const bool only = IsDlgButtonChecked(IDC_CAL_ONLY_DEV) == BST_CHECKED;
  // Persons appear in the order of the department tree, and a person whose group is not in the
  // tree gets no row. The heading is added with the first person that passes the filter, so a
  // department of three with one deviating person gives two rows under the filter, and a
  // department with none gives no heading.
  for (LIST_ELEM* e = PG_Tree.GetFirst(); e; e = e->pNE) {
    auto* g = static_cast<T_ELEM_PG*>(e);
    bool heading = false;
    for (size_t i = 0; i < Persons.size(); ++i) {
      if (static_cast<DWORD>(Persons[i].ID_GROUP) != g->Data.Id) continue;
      if (only && !DevByPerson.count(static_cast<std::uint32_t>(Persons[i].ID_P))) continue;
      if (!heading) Rows.push_back({0, g, -1}), heading = true;
      Rows.push_back({1, g, static_cast<std::int32_t>(i)});
    }
  }
  // The grid is never left without a row: a single Kind 2 row carries the explanation.
  if (Rows.empty()) Rows.push_back({2, nullptr, -1});
  // Items are inserted in a separate loop once Rows is complete; adding to the vector in between
  // could move its elements and leave earlier items with stale pointers.
  for (size_t r = 0; r < Rows.size(); ++r) {
    const T_CAL_ROW& row = Rows[r];
    std::u16string text;
    if (row.Kind == 0) text = row.Group->Txt;
    else if (row.Kind == 1) text = WTD_PersonShortName(Persons[static_cast<size_t>(row.PersonIdx)]);
    else text = Persons.empty() ? u"Сотрудников нет: выберите подразделение или сотрудников в «Списке»"
                                : u"У сотрудников нет отклонений в этом месяце";
    m_Grid.InsertItemData(static_cast<int>(r), text.c_str(), reinterpret_cast<DWORD_PTR>(&Rows[r]));
  }
  m_Grid.SendMessage(WM_SETREDRAW, TRUE);
  m_Grid.Invalidate(FALSE);
  LayoutLegend();
}

// Reloads the data and scrolls back to the old position. rebuild also remakes the columns and the
// closed-month mark, which a plain data change does not need.
void cDlg_WTD_Calendar::Reload(bool rebuild) {
  const int top = m_Grid.GetTopIndex();
  if (rebuild) BuildGrid();
  else LoadData();
  if (top > 0 && m_Grid.GetItemCount() > 0) {
    RECT r{};
    m_Grid.GetItemRect(0, &r, LVIR_BOUNDS);
    // Scroll takes pixels here: a top row of 12 with rows 20 high gives 240.
    m_Grid.Scroll(SIZE{0, top * (r.bottom - r.top)});
  }
}

int cDlg_WTD_Calendar::FindPerson(std::int32_t person) const {
  for (size_t i = 0; i < Persons.size(); ++i)
    if (Persons[i].ID_P == person) return static_cast<int>(i);
  return -1;
}

void cDlg_WTD_Calendar::OnBnClickedButtonPrev() {
  MonthStart = CalAddMonths(MonthStart, -1);
  BuildGrid();
}

void cDlg_WTD_Calendar::OnBnClickedButtonNext() {
  MonthStart = CalAddMonths(MonthStart, 1);
  BuildGrid();
}

void cDlg_WTD_Calendar::OnBnClickedButtonRefresh() {
  TipWnd_Cancel(m_Grid.m_hWnd);
  // Reloaded explicitly, because LoadData skips this while types are present and would miss
  // changes made elsewhere.
  WTD_Types_Load();
  Reload(true);
}

void cDlg_WTD_Calendar::OnBnClickedList() { Dlg_WTD_PG_P.ShowList(); }

void cDlg_WTD_Calendar::OnBnClickedButtonAdd() {
  if (!WTD_CanEdit()) return;
  const int sel = m_Grid.SelRow;
  // The selected row may be missing (-1), a heading or the message row; only a person row can take
  // a deviation.
  if (sel < 0 || sel >= static_cast<int>(Rows.size()) || Rows[static_cast<size_t>(sel)].Kind != 1) {
    UserError(u"Выделите дни в строке сотрудника");
    return;
  }
  // A drag to the left leaves SelEnd below SelStart: dragging from day 12 to day 9 must still give
  // the period 9 to 12.
  const int lo = std::min(m_Grid.SelStart, m_Grid.SelEnd), hi = std::max(m_Grid.SelStart, m_Grid.SelEnd);
  NewDeviation(Rows[static_cast<size_t>(sel)].PersonIdx, DayDate(lo), DayDate(hi));
}

// Opens the editor on a new deviation of person index i for the days first to last, both included.
// A closed month is refused before the dialog opens, so the user does not fill it in for nothing.
void cDlg_WTD_Calendar::NewDeviation(int i, std::int64_t first, std::int64_t last) {
  if (!WTD_CanEdit() || i < 0 || i >= static_cast<int>(Persons.size())) return;
  T_WTD_DOC d = Persons[static_cast<size_t>(i)];
  // Only the person's identity, group and schedule are taken over; the other fields keep the
  // defaults of a new document.
  T_WTD_DOC fresh;
  fresh.ID_P = d.ID_P;
  fresh.SURNAME = d.SURNAME;
  fresh.NAME = d.NAME;
  fresh.PATRONYMIC = d.PATRONYMIC;
  fresh.ID_GROUP = d.ID_GROUP;
  fresh.ID_WT_SCHEDULE = d.ID_WT_SCHEDULE;
  fresh.D0 = first;
  fresh.D1 = last;
  std::int64_t limit = 0;
  if (!WT_FirstEditableDate(limit)) {
    DbError();
    return;
  }
  const std::u16string refusal = WTD_CheckEdit(nullptr, &fresh, limit);
  if (!refusal.empty()) {
    UserError(u"Месяц закрыт для правки.", refusal.c_str());
    return;
  }
  cDlg_WTD_Edit e(this);
  e.Doc = fresh;
  if (e.DoModal() == IDOK) Reload(false);
}

void cDlg_WTD_Calendar::OpenDeviation(int i, std::int32_t id) {
  if (i < 0 || i >= static_cast<int>(Persons.size())) return;
  const auto it = DevByPerson.find(static_cast<std::uint32_t>(Persons[static_cast<size_t>(i)].ID_P));
  // A deviation that disappeared in a reload since the request was made is passed over without a
  // message.
  if (it == DevByPerson.end()) return;
  for (const T_WTD_DOC& d : it->second) {
    if (d.ID != id) continue;
    cDlg_WTD_Edit e(this);
    e.Doc = d;
    // The same dialog serves for viewing: it is read-only without the right to edit or for an
    // inactive deviation.
    e.ReadOnly = !(WTD_CanEdit() && d.ACTIVE);
    if (e.DoModal() == IDOK) Reload(false);
    // Must follow at once: Reload rebuilds DevByPerson, after which d and the loop's iterators are
    // no longer valid.
    return;
  }
}

// Shows the menu of one day: its deviations, then the commands the user may run. row must be a
// person row, as HitTestDay guarantees to the callers.
void cDlg_WTD_Calendar::ShowDayList(int row, int day) {
  TipWnd_Cancel(m_Grid.m_hWnd);
  const T_WTD_DOC& p = Persons[static_cast<size_t>(Rows[static_cast<size_t>(row)].PersonIdx)];
  const std::int64_t date = DayDate(day);
  std::vector<WTD_POPUP_LINE> lines;
  const auto it = DevByPerson.find(static_cast<std::uint32_t>(p.ID_P));
  if (it != DevByPerson.end())
    for (const T_WTD_DOC* d : WTD_DayPopupLines(it->second, p.ID_P, date))
      lines.push_back({WTD_LINE_WTD, u"Отклонение " + WTD_ShortPeriodText(*d) + u"…", static_cast<DWORD>(d->ID),
                       static_cast<DWORD>(d->ID_TYPE)});
  // The journal's wording: "Отклонение…" on a day without deviations, else "Новое отклонение…".
  if (WTD_CanEdit()) lines.push_back({WTD_LINE_WTD, lines.empty() ? u"Отклонение…" : u"Новое отклонение…", 0, 0});
  if (WTFix_CanEdit()) lines.push_back({WTD_LINE_FIX, u"Исправить приход и уход…", 0, 0});
  // Checked before the heading is inserted, so a day with nothing to show or do does not open a
  // list with a heading alone.
  if (lines.empty()) return;
  const std::tm tm = Local(date);
  char head[32];
  std::snprintf(head, sizeof head, "%02i.%02i.%i   ", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  lines.insert(lines.begin(), {WTD_LINE_HEAD, Utf16FromUtf8(head) + WTD_PersonShortName(p), 0, 0});
  // Stored before the list is shown, because CalDayListCallback takes the person and day from
  // here.
  CalDayListCtx.Person = p.ID_P;
  CalDayListCtx.Day = date;
  RECT cell{};
  m_Grid.GetSubItemRect(row, day, LVIR_BOUNDS, &cell);
  const size_t slot = static_cast<size_t>(Rows[static_cast<size_t>(row)].PersonIdx) * 31 + static_cast<size_t>(day - 1);
  WTD_DayListShow(m_hWnd, m_Grid.m_hWnd, cell, lines, true, static_cast<DWORD>(Cells[slot].DocId), CalDayListCallback);
}

LRESULT cDlg_WTD_Calendar::OnCalWtdEdit(WPARAM, LPARAM) {
  // The person is looked up again by id, since a reload between posting and handling may have
  // changed the indexes.
  const int i = FindPerson(CalPending.Person);
  const T_CAL_PENDING p = CalPending;
  // Clearing Person uses up the request: a second message finds 0 and does nothing. The copy above
  // keeps the values for the modal dialog's duration.
  CalPending.Person = 0;
  if (p.Person == 0 || i < 0) return 0;
  if (p.DevId != 0) OpenDeviation(i, p.DevId);
  else NewDeviation(i, p.First, p.Last);
  return 0;
}

LRESULT cDlg_WTD_Calendar::OnCalFixEdit(WPARAM, LPARAM) {
  // Opens the correction of arrival and departure for the pending day, with the same single use of
  // CalPending as OnCalWtdEdit.
  const int i = FindPerson(CalPending.Person);
  const std::int64_t day = CalPending.First;
  const std::int32_t person = CalPending.Person;
  CalPending.Person = 0;
  if (person == 0 || i < 0 || !WTFix_CanEdit()) return 0;
  cDlg_WT_Fix e(this);
  e.Fix.ID_P = person;
  e.Fix.D = day;
  e.HasPasses = false;
  const T_WTD_DOC& p = Persons[static_cast<size_t>(i)];
  int found = 0;
  // Loads the day's stored correction and the device's own times; if either fails, the dialog is
  // not opened on incomplete data.
  if (!WTFix_LoadDay(person, day, e.Fix) ||
      !WT_GetDevInOut(static_cast<DWORD>(person), static_cast<DWORD>(p.ID_GROUP), day, &e.DevIn, &e.DevOut, &found)) {
    DbError();
    return 0;
  }
  e.HasPasses = found != 0;
  e.PersonName = WTD_PersonFullName(p);
  if (e.DoModal() == IDOK) Reload(false);
  return 0;
}

// ---- Grid, header, legend and mouse ------------------------------------------------------------

cCalList::cCalList() { m_bNoFlicker = true; }
cCalList::~cCalList() = default;

LRESULT cCalList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_CAPTURECHANGED:
      // Messages go to the page only when this list is its grid. A false from OnGridMouse lets the
      // base class process the message too.
      if (CalPage && &CalPage->m_Grid == this && CalPage->OnGridMouse(message, wParam, lParam)) return 0;
      break;
    default: break;
  }
  return cExList::WindowProc(message, wParam, lParam);
}

cCalHdr::cCalHdr() : CHeaderCtrlEx(1) {}
cCalHdr::~cCalHdr() = default;

void cCalHdr::DrawItem(DRAWITEMSTRUCT* dis) {
  WCHAR buf[129] = {};
  HDITEMW hi{};
  hi.mask = HDI_TEXT;
  hi.pszText = buf;
  hi.cchTextMax = 128;
  GetItem(static_cast<int>(dis->itemID), &hi);
  const int idx = static_cast<int>(dis->itemID);
  // Item 0 is the name column, so the day arrays are read only for 1 to 31.
  const bool day = idx >= 1 && idx <= 31;
  RECT r = dis->rcItem;
  HDC dc = dis->hDC;
  FillRect(dc, &r, day && HdrDayOff[idx] && g_hBrHdrDayOff ? g_hBrHdrDayOff : Layout.hBr_ListHdr);
  if (day && HdrClosed && g_hBrClosed) FillRect(dc, &r, g_hBrClosed);
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, Layout.clr_List_hdr_txt);
  HGDIOBJ old = m_pFont ? SelectObject(dc, m_pFont) : nullptr;
  RECT m = r;
  DrawTextW(dc, buf, -1, &m, DT_CALCRECT | DT_CENTER | DT_EDITCONTROL | DT_WORDBREAK | DT_NOPREFIX);
  // DrawTextW does not centre several lines vertically, so the text is measured first. In a header
  // 40 high, text of 28 starts 6 lower.
  r.top += ((r.bottom - r.top) - (m.bottom - m.top)) / 2;
  DrawTextW(dc, buf, -1, &r, DT_CENTER | DT_NOPREFIX);
  if (old) SelectObject(dc, old);
}

LRESULT cDlg_WTD_Calendar::OnDrawItemMsg(WPARAM wParam, LPARAM lParam) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
  // The image buttons are owner-drawn as well and send the same message, so everything but the
  // legend goes to the standard handling.
  if (wParam != IDC_CAL_LEGEND || !dis) {
    CWnd::OnDrawItem(static_cast<int>(wParam), dis);
    return TRUE;
  }
  HDC dc = dis->hDC;
  const RECT rc = dis->rcItem;
  FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (!g_hFontBold) return TRUE;
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, Layout.hFont);
  RECT u{0, 0, 0, 10};
  // The line height is 10 dialog units, the same as in LayoutLegend; with different values the
  // items would not fit the control's height.
  MapDialogRect(&u);
  std::vector<LEGEND_ITEM> items;
  CalLegendLayout(dc, UsedTypes, rc.right - rc.left, u.bottom, &items);
  for (LEGEND_ITEM& it : items) {
    // The layout starts at 0,0, so the rectangles are moved to the place of the drawing area.
    OffsetRect(&it.swatch, rc.left, rc.top);
    OffsetRect(&it.name, rc.left, rc.top);
    CalFillRoundRect(dc, it.swatch, it.type->CLR);
    SelectObject(dc, g_hFontBold);
    ::SetTextColor(dc, CalTextColor(it.type->CLR));
    DrawTextW(dc, it.type->CODE.c_str(), static_cast<int>(it.type->CODE.size()), &it.swatch,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, Layout.hFont);
    ::SetTextColor(dc, Layout.clr_LB_txt);
    DrawTextW(dc, it.type->NAME.c_str(), static_cast<int>(it.type->NAME.size()), &it.name,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  return TRUE;
}

void cDlg_WTD_Calendar::OnSize(UINT, int, int) {
  Default();
  // WM_SIZE can arrive while the window is still being created; LayoutLegend returns early until
  // the controls and the bold font exist.
  LayoutLegend();
}

// Gives the legend the height its types need and the grid the rest. LoadData calls it as well,
// since another month may use other types.
void cDlg_WTD_Calendar::LayoutLegend() {
  CWnd* legend = GetDlgItem(IDC_CAL_LEGEND);
  CWnd* check = GetDlgItem(IDC_CAL_ONLY_DEV);
  if (!legend || !check || !m_Grid.m_hWnd || !g_hFontBold) return;
  RECT u{0, 1, 6, 10};
  MapDialogRect(&u);
  const int g = u.top, gap = u.right, h = u.bottom;
  const RECT cb = ChildRect(this, IDC_CAL_ONLY_DEV), lg = ChildRect(this, IDC_CAL_LEGEND),
             gr = ChildRect(this, IDC_CAL_GRID);
  HDC dc = ::GetDC(legend->m_hWnd);
  HGDIOBJ old = SelectObject(dc, Layout.hFont);
  const int lines = CalLegendLayout(dc, UsedTypes, lg.right - lg.left, h, nullptr);
  SelectObject(dc, old);
  ::ReleaseDC(legend->m_hWnd, dc);
  // The lower edge is fixed at the check box row and extra lines grow upwards. With g 2, gap 12, h
  // 20 and the box at 500, the bottom is 522; three lines start at 462 and the grid ends at 450.
  const int bottom = cb.top + g + h, top = bottom - lines * h;
  legend->SetWindowPos(nullptr, lg.left, top, lg.right - lg.left, lines * h, SWP_NOZORDER | SWP_NOACTIVATE);
  // When the legend would leave the grid no height, the grid keeps its size.
  if (top - gap > gr.top) m_Grid.SetWindowPos(nullptr, gr.left, gr.top, gr.right - gr.left, top - gap - gr.top,
                                              SWP_NOZORDER | SWP_NOACTIVATE);
  legend->Invalidate();
}

// Finds the person row and day under a point; row and day are written only when it returns true.
// Headings, the message row and the name column do not count as hits.
bool cDlg_WTD_Calendar::HitTestDay(int x, int y, bool clamp, int* row, int* day) {
  const int nRows = m_Grid.GetItemCount();
  if (clamp) {
    if (m_Grid.SelRow < 0 || m_Grid.SelRow >= nRows || DaysInMonth < 1) return false;
    RECT first{}, last{};
    m_Grid.GetSubItemRect(m_Grid.SelRow, 1, LVIR_BOUNDS, &first);
    m_Grid.GetSubItemRect(m_Grid.SelRow, DaysInMonth, LVIR_BOUNDS, &last);
    // During a drag the point is pulled into the selected row, so leaving the row or the grid
    // still picks a day. If the last day ends at 900, an x of 950 becomes 899 and hits that day.
    x = std::max(x, static_cast<int>(first.left));
    y = (first.top + first.bottom) / 2;
    if (x >= last.right) x = last.right - 1;
  }
  LVHITTESTINFO hi{};
  hi.pt = POINT{x, y};
  m_Grid.SubItemHitTest(&hi);
  if (hi.iItem < 0 || hi.iItem >= static_cast<int>(Rows.size()) || Rows[static_cast<size_t>(hi.iItem)].Kind != 1)
    return false;
  if (hi.iSubItem < 1 || hi.iSubItem > DaysInMonth) return false;
  *row = hi.iItem;
  *day = hi.iSubItem;
  return true;
}

void cDlg_WTD_Calendar::InvalidateRow(int row) {
  // Accepts -1, so callers can pass a missing selection.
  if (row < 0 || row >= m_Grid.GetItemCount()) return;
  RECT r{};
  m_Grid.GetItemRect(row, &r, LVIR_BOUNDS);
  m_Grid.InvalidateRect(&r, FALSE);
}

// Handles the grid's mouse messages and returns true for those the list must not process itself.
bool cDlg_WTD_Calendar::OnGridMouse(UINT message, WPARAM, LPARAM lParam) {
  // With the mouse captured, coordinates can be negative; the cast to short turns 0xFFF6 into -10
  // instead of 65526.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  int row = -1, day = 0;
  cCalList& g = m_Grid;
  switch (message) {
    case WM_MOUSEMOVE:
      if (g.Dragging) {
        // SelStart stays as the anchor and only SelEnd follows the mouse; nothing is redrawn while
        // the day is unchanged.
        if (!HitTestDay(x, y, true, &row, &day) || day == g.SelEnd) return true;
        g.SelEnd = day;
        InvalidateRow(g.SelRow);
        return true;
      }
      // No tip is started while the day list is open.
      if (WTD_DayListIsShown()) return false;
      if (HitTestDay(x, y, false, &row, &day)) {
        const size_t slot = static_cast<size_t>(Rows[static_cast<size_t>(row)].PersonIdx) * 31 + static_cast<size_t>(day - 1);
        if (Cells[slot].Count > 0) {
          RECT r{};
          g.GetSubItemRect(row, day, LVIR_BOUNDS, &r);
          g.ClientToScreen(&r);
          const std::u16string tip = CellTipText(Rows[static_cast<size_t>(row)].PersonIdx, day);
          TipWnd_TrackRect(g.m_hWnd, &r, tip.c_str());
        }
      }
      return false;
    case WM_LBUTTONDOWN: {
      TipWnd_Cancel(g.m_hWnd);
      g.SetFocus();
      const int old = g.SelRow;
      // A click outside the day cells, or by a user who may not edit, clears the selection. Both
      // the old and the new row are redrawn.
      g.SelRow = -1;
      if (HitTestDay(x, y, false, &row, &day) && WTD_CanEdit()) {
        g.SelRow = row;
        g.SelStart = g.SelEnd = day;
        g.Dragging = true;
        g.SetCapture();
      }
      InvalidateRow(old);
      InvalidateRow(g.SelRow);
      return true;
    }
    case WM_LBUTTONUP:
      if (g.Dragging) {
        // Reset first, because ReleaseCapture itself brings a WM_CAPTURECHANGED back to this
        // method.
        g.Dragging = false;
        ::ReleaseCapture();
      }
      return true;
    // Another window may take the capture in the middle of a drag; the drag ends, but the days
    // selected so far stay.
    case WM_CAPTURECHANGED: g.Dragging = false; return false;
    case WM_LBUTTONDBLCLK: {
      TipWnd_Cancel(g.m_hWnd);
      if (!HitTestDay(x, y, false, &row, &day)) return true;
      const int pi = Rows[static_cast<size_t>(row)].PersonIdx;
      const WTD_DAY_MAIN& c = Cells[static_cast<size_t>(pi) * 31 + static_cast<size_t>(day - 1)];
      // Several deviations open the list to choose from, a single one opens directly, also for a
      // user who can only view. On an empty day OnCalWtdEdit gets DevId 0 and starts a new
      // deviation, which needs the right to edit.
      if (c.Count > 1) {
        ShowDayList(row, day);
      } else if (c.Count > 0 || WTD_CanEdit()) {
        CalPending.Person = Persons[static_cast<size_t>(pi)].ID_P;
        CalPending.DevId = c.DocId;
        CalPending.First = CalPending.Last = DayDate(day);
        PostMessage(WM_CAL_WTD_EDIT);
      }
      return true;
    }
    // Consumed here; the day list opens when the button is released.
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      TipWnd_Cancel(g.m_hWnd);
      g.SetFocus();
      return true;
    case WM_RBUTTONUP:
      if (HitTestDay(x, y, false, &row, &day)) ShowDayList(row, day);
      return true;
    default: return false;
  }
}

// Joins the wrapped notes of the day's deviations, one below another. Deviations without a note
// add nothing, so the text can be empty even on a marked day.
std::u16string cDlg_WTD_Calendar::CellTipText(int i, int day) {
  const T_WTD_DOC& p = Persons[static_cast<size_t>(i)];
  const auto it = DevByPerson.find(static_cast<std::uint32_t>(p.ID_P));
  if (it == DevByPerson.end()) return {};
  std::u16string tip;
  for (const T_WTD_DOC* d : WTD_DayPopupLines(it->second, p.ID_P, DayDate(day))) {
    const std::u16string w = CalWrapText(d->NOTE);
    if (w.empty()) continue;
    if (!tip.empty()) tip += u"\n";
    tip += w;
  }
  return tip;
}

// ---- CSV export --------------------------------------------------------------------------------

bool cDlg_WTD_Calendar::WriteCsv(const std::u16string& path) {
  FILE* f = std::fopen(Utf8FromUtf16(path).c_str(), "wb");
  if (!f) {
    LOG_ERRNO("fopen");
    UserError(u"Не удалось создать файл.", path.c_str());
    return false;
  }
  // From here on ok carries the first failure, and the later writes are skipped. A line has a
  // name, a department, one field per day and the total: 33 fields in a month of 30 days.
  bool ok = CSV_WriteField(f, u"Сотрудник", u";") && CSV_WriteField(f, u"Подразделение", u";");
  for (int d = 1; d <= DaysInMonth && ok; ++d) ok = CSV_WriteField(f, WT_DateText(DayDate(d)).c_str(), u";");
  ok = ok && CSV_WriteField(f, u"Дней с отклонениями на весь день", u"\r\n");
  // Rows gives the export the grid's order and its filter. Heading rows are skipped, and the
  // department stands in the second field instead.
  for (const T_CAL_ROW& r : Rows) {
    if (!ok) break;
    if (r.Kind != 1) continue;
    const T_WTD_DOC& p = Persons[static_cast<size_t>(r.PersonIdx)];
    ok = CSV_WriteField(f, WTD_PersonFullName(p).c_str(), u";") &&
         CSV_WriteField(f, r.Group ? r.Group->Txt : u"", u";");
    const auto it = DevByPerson.find(static_cast<std::uint32_t>(p.ID_P));
    int whole = 0;
    for (int d = 1; d <= DaysInMonth && ok; ++d) {
      const WTD_DAY_MAIN& c = Cells[static_cast<size_t>(r.PersonIdx) * 31 + static_cast<size_t>(d - 1)];
      // Judged by the day's main deviation: three whole-day cells and one for part of a day give
      // 3. The day fields themselves come from WTD_DayCodes.
      if (c.TypeId != 0 && !c.Timed) ++whole;
      const std::u16string codes = it != DevByPerson.end() ? WTD_DayCodes(it->second, p.ID_P, DayDate(d)) : u"";
      ok = CSV_WriteField(f, codes.c_str(), u";");
    }
    ok = ok && CSV_WriteField(f, Num(whole).c_str(), u"\r\n");
  }
  // Buffered data may reach the disk only at closing, so a full disk can show up first here.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    LOG_ERRNO("fwrite");
    UserError(u"Не удалось записать файл.", path.c_str());
  }
  return ok;
}

void cDlg_WTD_Calendar::OnBnClickedButtonExport() {
  // Headings and the message row alone would give a file with a title line only.
  if (std::none_of(Rows.begin(), Rows.end(), [](const T_CAL_ROW& r) { return r.Kind == 1; })) {
    UserError(u"В календаре нет сотрудников для выгрузки");
    return;
  }
  WCHAR path[FILE_NAME_DLG_PATH] = {};
  GetFileNameDlg(m_hWnd, u"Введите имя файла для записи календаря", u"csv files\0*.csv*;\0\0", 0, path, false, nullptr);
  // An empty path means that no file was chosen, and the export ends without a message.
  if (!path[0]) return;
  WriteCsv(WTD_CsvName(path));
}
