// The editors' change history lists (see cdlg_wtd_hist.h).
#include "prj/gui/client/cdlg_wtd_hist.h"

#include <ctime>

#include "platform/base/codepage.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wtd_type.h"

namespace {

// Builds the change history shown in the two editors: the history rows are loaded, each is turned
// into one line of text, and the lines go into a three-column list. The wording of a change comes
// from comparing a row with its predecessor, so the order in which the rows were loaded decides
// the text. WT_HistSetup must run before either fill method, because it inserts the columns and
// sets the font and the drawing callback. The font is kept in a variable shared by both editors,
// so the last setup decides what the callback draws with.
HFONT g_hHistFont = nullptr;  // the editor's font, kept for the drawing callback
constexpr DWORD_PTR kRowData = 100;
constexpr const char16_t* kDash = u"—";

// Replaces the list's own painting, so every row gets a white background whether selected or not.
// The rightmost pixel column of the cell is left unpainted.
int DrawCell(cExList* list, int item, int col, DWORD_PTR, HDC dc, RECT*, RECT* cell) {
  RECT r = *cell;
  r.right -= 1;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  if (g_hHistFont) SelectObject(dc, g_hHistFont);
  ::SetTextColor(dc, Layout.clr_Dlg_Info_txt);
  WCHAR buf[1024];
  const int n = list->GetItemText(item, col, buf, 1024);
  RECT t{cell->left + 4, cell->top, cell->right - 4, cell->bottom};
  DrawTextW(dc, buf, n, &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  return 1;
}

std::u16string TypeName(std::int32_t id) {
  const T_WTD_TYPE* t = WTD_FindType(id);
  return t ? t->NAME : u"?";
}

// An empty note stays empty instead of becoming a pair of quotes, so that AddPart can show it as a
// dash.
std::u16string NoteText(const std::u16string& note) { return note.empty() ? note : u"«" + note + u"»"; }

// Appends one changed field as "label: old → new", with "; " before every part but the first. An
// empty side becomes a dash: label "Документ" with an empty p and c "№ 12" gives "Документ: — → №
// 12".
void AddPart(std::u16string& out, const char16_t* label, const std::u16string& p, const std::u16string& c) {
  if (!out.empty()) out += u"; ";
  out += label;
  out += u": ";
  out += p.empty() ? kDash : p;
  out += u" → ";
  out += c.empty() ? kDash : c;
}

// The three vectors run in parallel, and the loop goes by what, so users and times must be at
// least as long.
void Fill(cExList& list, const std::vector<std::int32_t>& users, const std::vector<std::int64_t>& times,
          const std::vector<std::u16string>& what) {
  list.DeleteAllItems();
  for (size_t i = 0; i < what.size(); ++i) {
    const int row = static_cast<int>(i);
    list.InsertItemData(row, WT_HistWhen(times[i]).c_str(), kRowData + i);
    list.SetItemText(row, 1, WT_HistWho(users[i]).c_str());
    list.SetItemText(row, 2, what[i].c_str());
  }
}

void DbError() { MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN); }

}  // namespace

void WT_HistSetup(cExList& list, HFONT font) {
  g_hHistFont = font;
  list.SetListFont(font);
  list.m_pDrawCell = DrawCell;
  RECT cr{};
  list.GetClientRect(&cr);
  // Room for the vertical scroll bar is taken off first, so that its appearance does not push the
  // columns past the visible width.
  const int W = cr.right - GetSystemMetrics(SM_CXVSCROLL);
  list.InsertColumn(0, u"Когда", LVCFMT_LEFT, W * 22 / 100);
  list.InsertColumn(1, u"Кто", LVCFMT_LEFT, W * 14 / 100);
  // The last column takes what the rounded-down shares leave: a W of 401 gives 88, 56 and 257,
  // which add up to 401 again.
  list.InsertColumn(2, u"Что изменилось", LVCFMT_LEFT, W - W * 22 / 100 - W * 14 / 100);
}

// With only a date the text is "от 01.03.2024". With neither number nor date it is empty, which
// the summary leaves out and AddPart turns into a dash.
std::u16string WTD_HistDocText(const T_WTD_DOC& d) {
  std::u16string s;
  if (!d.DOC_NUM.empty()) s = u"№ " + d.DOC_NUM;
  if (d.DOC_T != 0) {
    if (!s.empty()) s += u" ";
    s += u"от " + WT_DateText(d.DOC_T);
  }
  return s;
}

std::u16string WTD_HistSummary(const T_WTD_DOC& d) {
  std::u16string s = TypeName(d.ID_TYPE) + u", " + WTD_PeriodText(d);
  const std::u16string doc = WTD_HistDocText(d);
  if (!doc.empty()) s += u", " + doc;
  if (!d.NOTE.empty()) s += u", «" + d.NOTE + u"»";
  return s;
}

std::u16string WTFix_HistSummary(const T_WT_FIX& f) {
  std::u16string s;
  // -1 marks a missing time here, so 0, which is midnight, is still printed.
  if (f.T_IN != -1) s = u"приход " + WT_FmtHM(f.T_IN);
  if (f.T_OUT != -1) s += (s.empty() ? u"" : u", ") + std::u16string(u"уход ") + WT_FmtHM(f.T_OUT);
  if (f.REASON != 0) s += u", «" + WTFix_ReasonTxt(f.REASON) + u"»";
  if (!f.NOTE.empty()) s += u", «" + f.NOTE + u"»";
  return s;
}

std::u16string WTD_HistChange(const T_WTD_DOC& p, const T_WTD_DOC& c) {
  std::u16string s;
  if (p.ID_TYPE != c.ID_TYPE) AddPart(s, u"Вид", TypeName(p.ID_TYPE), TypeName(c.ID_TYPE));
  // The days and the part-day time share one part, because WTD_PeriodText renders them together;
  // changing two of them at once still gives a single "Период" entry.
  if (p.D0 != c.D0 || p.D1 != c.D1 || p.T0 != c.T0) AddPart(s, u"Период", WTD_PeriodText(p), WTD_PeriodText(c));
  if (p.DOC_NUM != c.DOC_NUM || p.DOC_T != c.DOC_T) AddPart(s, u"Документ", WTD_HistDocText(p), WTD_HistDocText(c));
  if (p.NOTE != c.NOTE) AddPart(s, u"Комментарий", NoteText(p.NOTE), NoteText(c.NOTE));
  return s.empty() ? u"Без изменений" : s;
}

std::u16string WTFix_HistChange(const T_WT_FIX& p, const T_WT_FIX& c) {
  std::u16string s;
  if (p.T_IN != c.T_IN) AddPart(s, u"Приход", WT_FmtHM(p.T_IN), WT_FmtHM(c.T_IN));
  if (p.T_OUT != c.T_OUT) AddPart(s, u"Уход", WT_FmtHM(p.T_OUT), WT_FmtHM(c.T_OUT));
  if (p.REASON != c.REASON) AddPart(s, u"Причина", WTFix_ReasonTxt(p.REASON), WTFix_ReasonTxt(c.REASON));
  if (p.NOTE != c.NOTE) AddPart(s, u"Комментарий", NoteText(p.NOTE), NoteText(c.NOTE));
  return s.empty() ? u"Без изменений" : s;
}

// Falls back from the login to "#" and the number, then to a dash for user 0.
std::u16string WT_HistWho(std::int32_t userId) {
  std::u16string login = WT_UserLogin(userId);
  if (!login.empty()) return login;
  if (userId != 0) return u"#" + Utf16FromUtf8(std::to_string(userId));
  return kDash;
}

std::u16string WT_HistWhen(std::int64_t t) {
  if (t == 0) return {};
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  // The stored time is converted to the workstation's local time zone.
  localtime_r(&tt, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02i.%02i.%i %02i:%02i", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                tm.tm_min);
  return Utf16FromUtf8(buf);
}

// Every row is taken to belong to one deviation, so the predecessor is simply the row before. A
// change that comes first has nothing to compare with and is written as a full summary.
std::vector<std::u16string> WTD_HistWhat(const std::vector<T_WTD_HIST>& rows) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const T_WTD_HIST& r = rows[i];
    if (r.ACTION == 1) out.push_back(u"Создано: " + WTD_HistSummary(r.Doc));
    else if (r.ACTION == 3) out.push_back(u"Удалено");
    else if (i > 0) out.push_back(WTD_HistChange(rows[i - 1].Doc, r.Doc));
    else out.push_back(u"Изменено: " + WTD_HistSummary(r.Doc));
  }
  return out;
}

std::vector<std::u16string> WTFix_HistWhat(const std::vector<T_WT_FIX_HIST>& rows) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < rows.size(); ++i) {
    const T_WT_FIX_HIST& r = rows[i];
    const T_WT_FIX_HIST* prev = nullptr;
    // A day's rows may mix several corrections, so the search goes backwards to the nearest row
    // with the same ID. The index is unsigned and is tested before it is decremented: i = 2 visits
    // 1 and 0, and i = 0 visits nothing.
    for (size_t j = i; j-- > 0;)
      if (rows[j].Fix.ID == r.Fix.ID) {
        prev = &rows[j];
        break;
      }
    if (r.ACTION == 1) out.push_back(u"Создано: " + WTFix_HistSummary(r.Fix));
    else if (r.ACTION == 3) out.push_back(u"Удалено");
    else if (prev) out.push_back(WTFix_HistChange(prev->Fix, r.Fix));
    else out.push_back(u"Изменено: " + WTFix_HistSummary(r.Fix));
  }
  return out;
}

void WTD_HistFill(cExList& list, std::int32_t id) {
  std::vector<T_WTD_HIST> rows;
  // A failed load is told, and the list is still refilled from whatever rows holds, so the
  // previous contents do not stay on screen.
  if (id != 0 && !WTD_Hist_Load(id, rows)) DbError();
  std::vector<std::int32_t> users;
  std::vector<std::int64_t> times;
  for (const T_WTD_HIST& r : rows) users.push_back(r.USER_ID), times.push_back(r.T);
  Fill(list, users, times, WTD_HistWhat(rows));
}

void WTFix_HistFill(cExList& list, std::int32_t person, std::int64_t day) {
  std::vector<T_WT_FIX_HIST> rows;
  if (!WTFix_Hist_Load(person, day, rows)) DbError();
  std::vector<std::int32_t> users;
  std::vector<std::int64_t> times;
  for (const T_WT_FIX_HIST& r : rows) users.push_back(r.USER_ID), times.push_back(r.T);
  Fill(list, users, times, WTFix_HistWhat(rows));
}
