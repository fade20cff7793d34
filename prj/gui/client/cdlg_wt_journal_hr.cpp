// The journal's deviations report (see cdlg_wt_journal.h): the report persons' deviations of
// the period grouped by type with their counted days, working days and hours, as list lines
// drawn by WT_HR_DrawItem, and as CSV lines through the shared field writer.
#include <algorithm>
#include <ctime>
#include <set>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/ui/gdiplus.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_list_load.h"
#include "schema/wt/wt_settings.h"
#include "schema/wt/wt_sql.h"
#include "schema/wt/wtd_type.h"

// Turns one set of loaded deviation documents into two outputs, list rows and CSV lines.
// OnBnClickedButtonDeviations loads the documents, has WTD_BuildHRReport group them, and flattens
// the groups into WT_HR_Lines, whose element addresses become the row data of the list.
// WT_HR_DrawItem gets such an address back for each cell it paints, while WT_HR_WriteCsv walks
// WT_HR_Groups directly, so the groups must be built before either is called.
std::vector<T_WTD_DOC> WT_HR_Docs;
std::vector<WTD_HR_GROUP> WT_HR_Groups;
std::vector<WT_HR_LIST_LINE> WT_HR_Lines;

namespace {

// Both are made when a report first needs them and kept for later reports; WT_HR_Free deletes and
// nulls them, so the next report makes them afresh.
HFONT g_hBold = nullptr;
HPEN g_hPen = nullptr;

std::u16string U16(const std::string& s) { return Utf16FromUtf8(s); }
std::u16string Num(long long n) { return U16(std::to_string(n)); }

std::u16string DateMinutes(std::int64_t t) {
  if (t == 0) return u"";
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return U16(ms_format("%02i.%02i.%i %02i:%02i", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900, lt.tm_hour, lt.tm_min));
}

}  // namespace

// The last two digits are tested before the last one, because 11 to 14 take the same form as 5 or
// 0. So 1 and 21 give "запись", 3 and 22 give "записи", and 12 and 112 give "записей".
std::u16string WT_RecordsWord(long long n) {
  const long long t = n % 100, l = n % 10;
  if (t >= 11 && t <= 14) return u"записей";
  if (l == 1) return u"запись";
  if (l >= 2 && l <= 4) return u"записи";
  return u"записей";
}

// Takes records, days, working days and minutes. The day part is left out only when there are no
// days but some minutes, so a summary with neither still shows its zero days.
std::u16string WT_HR_SummaryText(long long n, long long d, long long w, long long m) {
  std::u16string s = Num(n) + u" " + WT_RecordsWord(n);
  // The day word depends on the last digits only, so the remainder is enough and fits an int: 1012
  // days is passed as 12.
  if (d > 0 || m == 0)
    s += u" · " + Num(d) + u" " + WT_DaysWord(static_cast<int>(d % 1000)) + u", из них рабочих " + Num(w);
  if (m > 0) s += u" · по часам " + WT_HMText(static_cast<int>(m));
  return s;
}

std::u16string WT_HR_DocText(const T_WTD_DOC& d) {
  std::u16string s = d.DOC_NUM;
  if (d.DOC_T) s += (s.empty() ? u"" : u" ") + std::u16string(u"от ") + WT_DateText(d.DOC_T);
  return s;
}

std::u16string WT_HR_DateTimeText(std::int64_t t) { return DateMinutes(t); }

// The seven texts of a deviation line.
void WT_HR_RowTexts(const HR_LINE& r, std::u16string (&t)[7]) {
  // The order of the seven texts is that of the columns inserted by OnBnClickedButtonDeviations.
  const T_WTD_DOC& d = *r.Doc;
  t[0] = WTD_PersonShortName(d);
  t[1] = WTD_PeriodText(d);
  // A nonzero T0 marks a deviation of part of a day: the days column then shows hours and minutes,
  // and the working days stay blank.
  if (d.T0 != 0) {
    t[2] = WT_HMText(r.Minutes) + u" ч";
    t[3].clear();
  } else {
    t[2] = Num(r.Days);
    // A negative WorkDays is a marker rather than a count, so it is shown as a dash.
    t[3] = r.WorkDays < 0 ? u"–" : Num(r.WorkDays);
  }
  t[4] = WT_HR_DocText(d);
  t[5] = d.NOTE;
  t[6] = WT_UserLogin(d.CREATED_BY);
  if (d.CREATED_T) t[6] += (t[6].empty() ? u"" : u", ") + WT_DateText(d.CREATED_T);
}

// Measures with the font now selected in the DC, so callers must select the drawing font first.
int WT_TextWidth(HDC dc, const std::u16string& s) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

// List rows hold addresses inside WT_HR_Lines, so rows of this report must not be drawn after this
// call.
void WT_HR_Free() {
  WT_HR_Docs.clear();
  WT_HR_Groups.clear();
  WT_HR_Lines.clear();
  if (g_hBold) DeleteObject(g_hBold);
  if (g_hPen) DeleteObject(g_hPen);
  g_hBold = nullptr;
  g_hPen = nullptr;
}

namespace {

// Gathers the result of one CSV run: WT_HR_WriteCsv sets it to true, and a failed field turns it
// false until the next run.
bool g_CsvOk = true;

void CsvLine(FILE* f, const std::u16string (&t)[15]) {
  // The write stands to the left of &&, so later fields are still written after a failure. The
  // last field also ends in a semicolon, which gives 15 separators a line.
  for (int i = 0; i < 15; ++i) g_CsvOk = CSV_WriteField(f, t[i].c_str(), i == 14 ? u";\r\n" : u";") && g_CsvOk;
}

std::u16string DeptOf(DWORD idP) {
  const T_ELEM_P_MRV* p = WT_FindPerson(idP);
  return p && p->Data.pE_PG ? std::u16string(p->Data.pE_PG->Txt) : u"";
}

}  // namespace

// Writes the heading, then the rows of each group followed by its subtotal, then the grand total.
// The result is false if a single field could not be written.
bool WT_HR_WriteCsv(FILE* f) {
  g_CsvOk = true;
  const std::u16string head[15] = {u"Код",     u"Вид отклонения", u"Сотрудник",      u"Подразделение", u"С",
                                   u"По",      u"Часть дня",      u"Дней",           u"Рабочих",       u"Часов",
                                   u"Документ", u"Дата документа", u"Комментарий",   u"Внёс",          u"Когда внесено"};
  CsvLine(f, head);
  long long rows = 0, days = 0, work = 0, mins = 0;
  for (const WTD_HR_GROUP& g : WT_HR_Groups) {
    // A type that is not found leaves the code and name empty, but its rows and subtotal are still
    // written and counted.
    const T_WTD_TYPE* T = WTD_FindType(g.TypeId);
    const std::u16string code = T ? T->CODE : u"", name = T ? T->NAME : u"";
    for (const HR_LINE& r : g.Lines) {
      const T_WTD_DOC& d = *r.Doc;
      // Part-day rows fill the hours column and leave both day columns empty; whole-day rows do
      // the reverse, so a column never mixes units.
      const bool part = d.T0 != 0;
      const std::u16string t[15] = {code,
                                    name,
                                    WTD_PersonFullName(d),
                                    DeptOf(static_cast<DWORD>(d.ID_P)),
                                    WT_DateText(d.D0),
                                    WT_DateText(d.D1),
                                    WTD_TimeRangeText(d.T0),
                                    part ? u"" : Num(r.Days),
                                    part || r.WorkDays < 0 ? u"" : Num(r.WorkDays),
                                    part ? WT_HMText(r.Minutes) : u"",
                                    d.DOC_NUM,
                                    WT_DateText(d.DOC_T),
                                    d.NOTE,
                                    WT_UserLogin(d.CREATED_BY),
                                    DateMinutes(d.CREATED_T)};
      CsvLine(f, t);
    }
    const long long n = static_cast<long long>(g.Lines.size());
    // The caption takes the person's column, so that the sums fall under the same day, working-day
    // and hour columns as the rows above.
    const std::u16string sum[15] = {code, name, u"Итого по виду: " + Num(n) + u" " + WT_RecordsWord(n),
                                    u"", u"", u"", u"", Num(g.DaysSum), Num(g.WorkDaysSum),
                                    g.MinutesSum >= 1 ? WT_HMText(g.MinutesSum) : u"", u"", u"", u"", u"", u""};
    CsvLine(f, sum);
    rows += n;
    days += g.DaysSum;
    work += g.WorkDaysSum;
    mins += g.MinutesSum;
  }
  const std::u16string fin[15] = {u"", u"", u"Итого: " + Num(rows) + u" " + WT_RecordsWord(rows), u"", u"", u"", u"",
                                  Num(days), Num(work), mins >= 1 ? WT_HMText(static_cast<int>(mins)) : u"",
                                  u"", u"", u"", u"", u""};
  CsvLine(f, fin);
  return g_CsvOk;
}

// Has two roles. With pReportFile set it only writes the groups already built and leaves the list
// alone; otherwise it loads the period and fills the list.
void cDlg_WT_Journal::OnBnClickedButtonDeviations() {
  if (pReportFile) {
    // The handler returns nothing, so a failed write is passed on through this flag.
    if (!WT_HR_WriteCsv(pReportFile)) WT_CsvWriteFailed = true;
    return;
  }
  if (m_ReportType == WT_REPORT_DEVIATIONS) return;
  cProgressCntrl progress;
  if (m_hWnd) {
    progress.CreateCentered(this);
    progress.StartAnnimation();
  }
  m_ReportType = m_Shown = WT_REPORT_DEVIATIONS;
  ShowSummaryOptions(false);
  cExList& L = m_List;
  // Redrawing stays off while rows and columns change and is turned on again at the end; a return
  // added in between would leave the list frozen.
  L.SendMessage(WM_SETREDRAW, FALSE, 0);
  // The rows go before the vectors, since their item data points into WT_HR_Lines.
  WT_ClearList(L);
  WT_HR_Docs.clear();
  WT_HR_Groups.clear();
  WT_HR_Lines.clear();
  // T_End is the exclusive end, so one day less is the start of the last day: for seven days,
  // T_End is T_Start + 604800 and last is T_Start + 518400.
  const std::int64_t first = T_Start, last = T_End - 86400;
  // A failed load is reported, but the report is still built from what WT_HR_Docs holds.
  if (!WTD_LoadForList(WT_PersonList, first, last, WT_HR_Docs))
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
  WTD_BuildHRReport(WT_HR_Docs, first, last, WT_HR_Groups);
  if (!g_hBold) {
    LOGFONTW lf{};
    GetObjectW(Layout.hFontList, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    g_hBold = CreateFontIndirectW(&lf);
  }
  if (!g_hPen) g_hPen = CreatePen(PS_SOLID, 1, Layout.clr_Report_Grid);
  // Must follow WT_ClearList, which resets the drawing callback.
  L.m_pDrawCell = WT_HR_DrawItem;
  L.SetListFont(Layout.hFontList);

  // Column widths from sample texts; the rest to the document and the comment.
  RECT cr{};
  L.GetClientRect(&cr);
  const int W = cr.right - GetSystemMetrics(SM_CXVSCROLL);
  HDC dc = ::GetDC(0);
  HGDIOBJ old = SelectObject(dc, Layout.hFontList);
  // The 16 extra pixels cover the margins WT_HR_DrawItem leaves around the text, 6 on the left and
  // 4 on the right. The lambda measures in the DC's current font, so the font changes between the
  // calls matter.
  auto measure = [&](const std::u16string& s) { return WT_TextWidth(dc, s) + 16; };
  const int wName = measure(u"Константинопольский И. К.");
  const int wPeriod = std::max(measure(u"00.00.0000 – 00.00.0000"), measure(u"00.00.0000 00:00–00:00"));
  int wDays = measure(u"00:00 ч");
  SelectObject(dc, g_hBold);
  wDays = std::max(wDays, measure(u"Дней"));
  const int wWork = measure(u"Рабочих");
  SelectObject(dc, Layout.hFontList);
  const int wBy = measure(u"kadrovik, 00.00.0000");
  // The DC gets its own font back before it is released.
  SelectObject(dc, old);
  ::ReleaseDC(0, dc);
  // The document and comment columns share what is left, but at least a quarter of the width. With
  // W = 1200 and 700 taken, R is 500, split 200 and 300; with 1000 taken, R is 300 and the columns
  // run 100 pixels past the width.
  const int R = std::max(W - wName - wPeriod - wDays - wWork - wBy, W / 4);
  const int wDoc = R * 40 / 100;
  const struct {
    const char16_t* Caption;
    int Width;
  } cols[7] = {{u"Сотрудник", wName},  {u"Период", wPeriod},       {u"Дней", wDays}, {u"Рабочих", wWork},
               {u"Документ", wDoc},    {u"Комментарий", R - wDoc}, {u"Внёс", wBy}};
  for (int i = 0; i < 7; ++i) L.InsertColumn(i, cols[i].Caption, LVCFMT_LEFT, cols[i].Width);
  if (CHeaderCtrl* h = L.GetHeaderCtrl())
    for (int i = 0; i < 7; ++i) {
      HDITEMW it{};
      it.mask = HDI_FORMAT;
      h->GetItem(i, &it);
      // The format is read first and the flag added to it, so the bits already set are kept.
      it.fmt |= HDF_OWNERDRAW;
      h->SetItem(i, &it);
    }

  std::set<DWORD> depts;
  std::u16string deptName;
  // Counts distinct departments; persons without one are passed over. deptName keeps the last new
  // name, so it is used only when the set has exactly one entry.
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE)
    if (const T_ELEM_PG* pg = static_cast<T_ELEM_P_MRV*>(e)->Data.pE_PG)
      if (depts.insert(pg->Data.Id).second) deptName = pg->Txt;
  std::u16string sub;
  if (depts.size() == 1) sub = u" · " + deptName;
  if (depts.size() > 1) sub = u" · подразделений: " + Num(static_cast<long long>(depts.size()));

  // Kinds are 0 for the title, 1 for a group heading, 2 for a deviation, 3 for the total and 4 for
  // the note on counting; -1 stands where no group or row applies. One group of two deviations
  // gives 0, 1, 2, 2, 3, 4.
  WT_HR_Lines.push_back({0, -1, -1});
  long long rows = 0, days = 0, work = 0, mins = 0;
  for (int g = 0; g < static_cast<int>(WT_HR_Groups.size()); ++g) {
    WT_HR_Lines.push_back({1, g, -1});
    for (int j = 0; j < static_cast<int>(WT_HR_Groups[g].Lines.size()); ++j) WT_HR_Lines.push_back({2, g, j});
    rows += static_cast<long long>(WT_HR_Groups[g].Lines.size());
    days += WT_HR_Groups[g].DaysSum;
    work += WT_HR_Groups[g].WorkDaysSum;
    mins += WT_HR_Groups[g].MinutesSum;
  }
  WT_HR_Lines.push_back({3, -1, -1});
  WT_HR_Lines.push_back({4, -1, -1});
  // Runs only after the last push_back: each row stores the address of its line, and a vector that
  // grew later could move its elements and leave those addresses dangling.
  for (WT_HR_LIST_LINE& line : WT_HR_Lines) {
    std::u16string t[7];
    switch (line.Kind) {
      case 0:
        t[0] = u"Отклонения с " + WT_DateText(first) + u" по " + WT_DateText(last) + sub;
        break;
      case 1: {
        const WTD_HR_GROUP& g = WT_HR_Groups[line.Group];
        const T_WTD_TYPE* T = WTD_FindType(g.TypeId);
        t[0] = (T ? T->NAME : u"") + u" — " +
               WT_HR_SummaryText(static_cast<long long>(g.Lines.size()), g.DaysSum, g.WorkDaysSum, g.MinutesSum);
        break;
      }
      case 2:
        WT_HR_RowTexts(WT_HR_Groups[line.Group].Lines[line.Row], t);
        break;
      case 3:
        t[0] = WT_HR_Groups.empty() ? u"Отклонений за период нет" : u"Итого: " + WT_HR_SummaryText(rows, days, work, mins);
        break;
      default:
        t[0] = WTD_Rules_Get().HrTimesheet
                   ? u"Дни — по табелю: день с несколькими отклонениями считается один раз, у действующего по "
                     u"правилам пересечения. Считаются только дни периода отчёта."
                   : u"Дни — по документам: каждая запись считается целиком, дни пересечений — у каждой записи. "
                     u"Считаются только дни периода отчёта.";
    }
    const int row = L.InsertItemData(L.GetItemCount(), t[0].c_str(), reinterpret_cast<DWORD_PTR>(&line));
    for (int c = 1; c < 7; ++c)
      if (!t[c].empty()) L.SetItemText(row, c, t[c].c_str());
  }
  L.SendMessage(WM_SETREDRAW, TRUE, 0);
  L.Invalidate();
  progress.StopAnnimation();
}

// Deviation lines are painted cell by cell. The other kinds are painted once, on column 0, across
// the whole row, and their remaining columns are skipped so as not to cover that text.
int WT_HR_DrawItem(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT* row, RECT* cell) {
  const auto* line = reinterpret_cast<const WT_HR_LIST_LINE*>(data);
  SetBkMode(dc, TRANSPARENT);
  WCHAR buf[512] = {};
  constexpr UINT kFlags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (line->Kind == 2) {
    if (g_hPen) SelectObject(dc, g_hPen);
    const bool selected = list->GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED;
    HBRUSH br = selected && pDlg_WT_Journal ? pDlg_WT_Journal->m_hBrSelLine : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RECT f{cell->left, cell->top, cell->right, cell->bottom};
    FillRect(dc, &f, br);
    const int n = list->GetItemText(item, col, buf, 511);
    RECT t{cell->left + 6, cell->top, cell->right - 4, cell->bottom};
    ::SetTextColor(dc, Layout.clr_LB_txt);
    DrawTextW(dc, buf, n, &t, kFlags);
    return 1;
  }
  SelectObject(dc, GetStockObject(NULL_PEN));
  if (col != 0) return 0;
  HBRUSH br = line->Kind == 1 ? Layout.hBr_Yellow : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(dc, row, br);
  RECT t{row->left + 6, row->top, row->right - 4, row->bottom};
  // The group index is checked before use; a heading outside the range is drawn without its code
  // box.
  if (line->Kind == 1 && line->Group >= 0 && line->Group < static_cast<int>(WT_HR_Groups.size())) {
    const T_WTD_TYPE* T = WTD_FindType(WT_HR_Groups[line->Group].TypeId);
    const std::u16string code = T ? T->CODE : u"?";
    const COLORREF clr = T ? T->CLR : RGB(200, 200, 200);
    HGDIOBJ old = SelectObject(dc, g_hBold ? g_hBold : Layout.hFontList);
    const int w = WT_TextWidth(dc, code);
    RECT sw{t.left, t.top + 3, t.left + w + 12, t.bottom - 3};
    {
      // The inner block destroys the Graphics object before plain GDI draws on the same DC again.
      Gdiplus::Graphics g(dc);
      g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      Gdiplus::GraphicsPath path;
      const int r = 3, d = 2 * r;
      // Four quarter arcs of radius 3 run clockwise from the top left corner; GDI+ joins them with
      // straight edges.
      path.AddArc(sw.left, sw.top, d, d, 180.0f, 90.0f);
      path.AddArc(sw.right - d - 1, sw.top, d, d, 270.0f, 90.0f);
      path.AddArc(sw.right - d - 1, sw.bottom - d - 1, d, d, 0.0f, 90.0f);
      path.AddArc(sw.left, sw.bottom - d - 1, d, d, 90.0f, 90.0f);
      path.CloseFigure();
      Gdiplus::SolidBrush b(Gdiplus::Color(GetRValue(clr), GetGValue(clr), GetBValue(clr)));
      g.FillPath(&b, &path);
    }
    // Weighted brightness from 0 to 255 picks a readable text colour: RGB(200, 200, 200) gives 200
    // and black text, RGB(255, 0, 0) gives 76 and white text.
    const int bright = (GetRValue(clr) * 299 + GetGValue(clr) * 587 + GetBValue(clr) * 114) / 1000;
    ::SetTextColor(dc, bright >= 150 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    std::u16string c = code;
    DrawTextW(dc, c.data(), static_cast<int>(c.size()), &sw, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    SelectObject(dc, old);
    // The heading text starts to the right of the code box.
    t.left = sw.right + 8;
  }
  const int n = list->GetItemText(item, 0, buf, 511);
  if (line->Kind == 4) {
    SelectObject(dc, Layout.hFontList);
    ::SetTextColor(dc, Layout.clr_Hint_txt);
  } else {
    SelectObject(dc, g_hBold ? g_hBold : Layout.hFontList);
    ::SetTextColor(dc, Layout.clr_LB_txt);
  }
  DrawTextW(dc, buf, n, &t, kFlags);
  return 0;
}
