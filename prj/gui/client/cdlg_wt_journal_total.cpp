// The journal's summary (see cdlg_wt_journal.h): the day table, the per-day figures of every
// report person against its schedule (norm, lateness and early leave with the tolerated parts
// credited, corrections, deviation cells), the list rows, and the summary's CSV lines.
#include <ctime>
#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/dbg_assert.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/csv_write.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_day.h"
#include "schema/wt/wt_list_load.h"
#include "schema/wt/wtd_day.h"
#include "schema/wt/wtd_type.h"

// Builds the summary around one shared day index: entry d of WT_Days, entry d of a person's MRV
// and list column d + 2 are the same day. OnBnClickedButtonTotal loads the passes, and BuildTotal
// makes the day table, loads deviations and corrections, has WT_TotalCompute fill the figures, and
// adds rows that hold the address of their person. WT_TotalCsv later reads those rows back, so it
// needs a built list and a person list that is still loaded.
T_WT_DAY WT_Days[TOTAL_REPORT_MAX_PERIOD];
// Number of entries of WT_Days in use; zero while no summary is built.
int WT_DayCnt = 0;
std::vector<T_WTD_DOC> WT_TotalDocs;
std::vector<T_WT_FIX> WT_TotalFixes;

namespace {

std::u16string U16(const std::string& s) { return Utf16FromUtf8(s); }

std::tm Local(std::int64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return lt;
}

std::int32_t SecsOfDay(std::int64_t t, bool withSeconds) {
  const std::tm lt = Local(t);
  return lt.tm_hour * 3600 + lt.tm_min * 60 + (withSeconds ? lt.tm_sec : 0);
}

// The departure as a local time of the day's own date, whole minutes: 24:40 for 00:40 of
// the next date. The day slots run 86 400 s from a standard-time midnight, so in summer a
// slot holds the first hour of the next date; counted from the date, such a departure is
// after the day's end and never an early leave.
std::int64_t DepartureSecs(std::int64_t t1, const T_WT_DAY& day) {
  const std::tm lt = Local(t1);
  const std::int64_t dates =
      DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1), static_cast<unsigned>(lt.tm_mday)) -
      DaysFromCivil(day.Year, static_cast<unsigned>(day.Month), static_cast<unsigned>(day.Day));
  // For a departure at 00:40 on the next date this is 86400 + 2400 = 88800, that is 24:40.
  return dates * 86400 + lt.tm_hour * 3600 + lt.tm_min * 60;
}

}  // namespace

// Hours are not wrapped at 24: 93784 seconds give 26:03:04. With padded the hours take three
// places, so the texts line up.
std::u16string WT_DurText(std::int64_t s, bool padded) {
  const long long h = s / 3600, m = (s - 3600 * h) / 60, sec = s - 3600 * h - 60 * m;
  return U16(ms_format(padded ? "%3lli:%02lli:%02lli" : "%lli:%02lli:%02lli", h, m, sec));
}

// The asterisk marks a time set by a correction.
std::u16string WT_TimeText(std::int64_t t, bool fix) {
  const std::tm lt = Local(t);
  return U16(ms_format(fix ? " %3i:%02i:%02i*" : " %3i:%02i:%02i", lt.tm_hour, lt.tm_min, lt.tm_sec));
}

int WT_MakeDays() {
  WT_DayCnt = 0;
  // Without an end the table covers 32 days from the start; 2764800 is 32 times 86400.
  const std::int64_t end = T_End == 0 ? T_Start + 2764800 : T_End;
  // The array size also bounds the loop, so a longer period is cut off there.
  for (std::int64_t t = T_Start; t < end && WT_DayCnt < TOTAL_REPORT_MAX_PERIOD; t += 86400) {
    const std::tm lt = Local(t);
    T_WT_DAY& d = WT_Days[WT_DayCnt++];
    d.T0 = t;
    d.T1 = t + 86400;
    d.Day = lt.tm_mday;
    d.Month = lt.tm_mon + 1;
    d.Year = lt.tm_year + 1900;
    // Moves the week's start from Sunday to Monday, as the schedule's Day array is indexed: Monday
    // 1 becomes 0 and Sunday 0 becomes 6.
    d.WeekDay = (lt.tm_wday + 6) % 7;
  }
  return WT_DayCnt;
}

// Fills the day figures of each listed person. The day table and the passes must be ready before
// the call.
void WT_TotalCompute(const std::vector<T_WTD_DOC>& docs, const std::vector<T_WT_FIX>& fixes) {
  // Each person's own deviations and corrections, so a day looks only at its person's.
  std::unordered_map<std::int32_t, std::vector<T_WTD_DOC>> docsOf;
  std::unordered_map<std::int32_t, std::vector<T_WT_FIX>> fixesOf;
  for (const T_WTD_DOC& d : docs) docsOf[d.ID_P].push_back(d);
  for (const T_WT_FIX& f : fixes) fixesOf[f.ID_P].push_back(f);
  static const std::vector<T_WTD_DOC> kNoDocs;
  static const std::vector<T_WT_FIX> kNoFixes;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto* pE = static_cast<T_ELEM_P_MRV*>(e);
    T_P_MRV_DATA& P = pE->Data;
    const auto di = docsOf.find(static_cast<std::int32_t>(P.Id_P));
    const auto fi = fixesOf.find(static_cast<std::int32_t>(P.Id_P));
    const std::vector<T_WTD_DOC>& myDocs = di == docsOf.end() ? kNoDocs : di->second;
    const std::vector<T_WT_FIX>& myFixes = fi == fixesOf.end() ? kNoFixes : fi->second;
    P.dTcredit = 0;
    // Corrections come before the schedule test, so persons without a schedule get them too, and
    // before lateness is worked out from the day's times.
    for (int d = 0; d < WT_DayCnt; ++d) WTFix_ApplyToDay<T_ELEM_PASS>(*pE, d, WT_Days[d].T0, myFixes);
    const W_SCHHEDULE* wt = P.pWT;
    // Without a schedule there is no norm, lateness, early leave or deviation cell to work out.
    if (!wt) continue;
    for (int d = 0; d < WT_DayCnt; ++d) {
      T_MRV_DAY& S = P.MRV[d];
      const W_SCHHEDULE_DAY& w = wt->Day[WT_Days[d].WeekDay];
      const std::int32_t start = w.StartH * 3600 + w.StartM * 60;
      const std::int32_t end = w.EndH * 3600 + w.EndM * 60;
      S.Norm = w.Norm;
      if (S.dT != 0) {
        S.dTadj = S.dT;
        // Lateness and early leave are measured only on working days of a schedule with fixed
        // hours.
        if (!wt->Flexible && WT_IsWorkingDay(wt, WT_Days[d].T0)) {
          if (S.Late == 0) {
            // Arriving before the start gives a negative value, which earns no credit. With a
            // 09:00 start and LateTol 300, an arrival at 09:03:00 gives 180, which is added to
            // dTadj; one at 09:06:00 gives 360 and adds nothing.
            S.Late = SecsOfDay(S.T0, true) - start;
            if (S.Late >= 1 && S.Late <= wt->LateTol) S.dTadj += S.Late;
          }
          if (S.Early == 0) {
            // A stay that ends on a later date leaves after the day's end, not early.
            S.Early = static_cast<std::int32_t>(end - DepartureSecs(S.T1, WT_Days[d]));
            // The departure is cut to whole minutes: for an 18:00 end, leaving at 17:55:40 counts
            // as 17:55 and gives 300 seconds, credited if EarlyTol is at least 300.
            if (S.Early >= 1 && S.Early <= wt->EarlyTol) S.dTadj += S.Early;
          }
        }
      }
      // Runs for days without presence too, since a deviation can fill an otherwise empty day. It
      // comes after the lateness and early leave, which are passed in with S.
      WTD_DayCell(S, wt, WT_Days[d].T0, start, end, myDocs, static_cast<std::int32_t>(P.Id_P));
      P.dTcredit += S.CellCredit;
    }
    std::int64_t sum = 0;
    for (const T_MRV_DAY& S : P.MRV) sum += S.dT;
    // The day figures must add up to the person's total; a mismatch is only logged.
    DBG_ASSERT(sum == P.dTtotal, DBG_MODE_LOG);
  }
}

// Lateness equal to the tolerance is not shown, only what exceeds it; without a schedule nothing
// is. The early-leave test below follows the same rule.
bool WT_LateShown(const T_ELEM_P_MRV* p, const T_MRV_DAY& S) { return p->Data.pWT && S.CellLate > p->Data.pWT->LateTol; }
bool WT_EarlyShown(const T_ELEM_P_MRV* p, const T_MRV_DAY& S) {
  return p->Data.pWT && S.CellEarly > p->Data.pWT->EarlyTol;
}

void WT_SimpleCellText(const T_ELEM_P_MRV* p, int d, std::u16string* text, bool* warn) {
  const T_MRV_DAY& S = p->Data.MRV[d];
  const std::int64_t W = S.dTadj + S.CellCredit;
  text->clear();
  *warn = false;
  // The cell stays blank when there is no time to show, or when it has a deviation code while
  // CellAttr is zero.
  if (W == 0 || (S.CellCode != 0 && S.CellAttr == 0)) return;
  *text = WT_DurText(W, false);
  *warn = WT_LateShown(p, S) || WT_EarlyShown(p, S);
}

// ---- The list -------------------------------------------------------------------------------

namespace {

// Starts with Sunday, unlike T_WT_DAY::WeekDay, so BuildTotal looks names up by (WeekDay + 1) % 7:
// Monday 0 reads entry 1 and Sunday 6 reads entry 0.
const char16_t* const kWeekNames[7] = {u"воскресенье", u"понедельник", u"вторник", u"среда",
                                       u"четверг",     u"пятница",     u"суббота"};

void OwnerDrawHeader(cExList& list) {
  CHeaderCtrl* h = list.GetHeaderCtrl();
  if (!h) return;
  for (int i = 0; i < h->GetItemCount(); ++i) {
    HDITEMW it{};
    it.mask = HDI_FORMAT;
    h->GetItem(i, &it);
    it.fmt |= HDF_OWNERDRAW;
    h->SetItem(i, &it);
  }
}

}  // namespace

// Deletes rows and columns and drops both callbacks, so a report must set its own callbacks after
// this call.
void WT_ClearList(cExList& list) {
  list.DeleteAllItems();
  CHeaderCtrl* h = list.GetHeaderCtrl();
  while (h && h->GetItemCount() > 0) list.DeleteColumn(0);
  list.m_pDrawCell = nullptr;
  list.m_pGetCellColor = nullptr;
}

void cDlg_WT_Journal::OnBnClickedButtonTotal() {
  // A filled summary is not rebuilt; a caller that wants a rebuild sets m_ReportType to another
  // value first.
  if (m_ReportType == WT_REPORT_TOTAL && WT_PersonList.GetCnt() != 0) return;
  if (WT_PeriodTooLong()) return;
  cProgressCntrl progress;
  if (m_hWnd) {
    progress.CreateCentered(this);
    progress.StartAnnimation();
  }
  // Passes are loaded only when the type was not the summary already, so this must run before
  // m_ReportType is set below.
  if (m_ReportType != WT_REPORT_TOTAL) WT_LoadPasses(WT_REPORT_TOTAL, m_pPeriodCond);
  m_ReportType = m_Shown = WT_REPORT_TOTAL;
  ShowSummaryOptions(true);
  cExList& L = m_List;
  L.SendMessage(WM_SETREDRAW, FALSE, 0);
  WT_ClearList(L);
  // With no persons BuildTotal is skipped, and the zero keeps days of an earlier summary out of
  // the CSV heading.
  WT_DayCnt = 0;
  if (WT_PersonList.GetCnt() != 0) BuildTotal();
  L.SendMessage(WM_SETREDRAW, TRUE, 0);
  L.Invalidate();
  progress.StopAnnimation();
}

void cDlg_WT_Journal::BuildTotal() {
  cExList& L = m_List;
  L.m_pDrawCell = DrawCell;
  L.SetListFont(Layout.hFontList);
  L.InsertColumn(0, u"ФИО", LVCFMT_LEFT, 200);
  L.InsertColumn(1, u"Всего \r\nотработано", LVCFMT_LEFT, 150);
  WT_MakeDays();
  for (int d = 0; d < WT_DayCnt; ++d) {
    const T_WT_DAY& D = WT_Days[d];
    const std::u16string title =
        std::u16string(kWeekNames[(D.WeekDay + 1) % 7]) + U16(ms_format("\r\n%02i.%02i.%i", D.Day, D.Month, D.Year));
    L.InsertColumn(d + 2, title.c_str(), LVCFMT_LEFT, WT_DayColWidth);
  }
  OwnerDrawHeader(L);
  WT_TotalDocs.clear();
  WT_TotalFixes.clear();
  const std::int64_t last = WT_DayCnt ? WT_Days[WT_DayCnt - 1].T0 : T_Start;
  bool ok = WTD_LoadForList(WT_PersonList, T_Start, T_End - 1, WT_TotalDocs);
  // The load stands before && ok, so corrections are read even if the deviations failed. After the
  // message the summary is still built from what was loaded.
  ok = WTFix_LoadForList(WT_PersonList, T_Start, last, WT_TotalFixes) && ok;
  if (!ok) MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
  WT_TotalCompute(WT_TotalDocs, WT_TotalFixes);
  DWORD lastPG = 0;
  bool first = true;
  int deptRow = -1;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto* p = static_cast<T_ELEM_P_MRV*>(e);
    const DWORD pg = p->Data.pE_PG ? p->Data.pE_PG->Data.Id : 0;
    // A heading is added whenever the department differs from the previous person's, so a person
    // list not ordered by department would repeat headings. The flag is needed because a first
    // person without a department has id 0, the same as the starting lastPG.
    if (first || pg != lastPG) {
      first = false;
      lastPG = pg;
      deptRow = L.InsertItemData(L.GetItemCount(), p->Data.pE_PG ? p->Data.pE_PG->Txt : u"", LIST_ROW_MARKED_CENTRED);
    }
    // A person takes three rows, or one in the simple view. The digit in column 0 tells the rows
    // apart, and WT_TotalCsv uses it to write each person once.
    static const char16_t* const kFull[] = {u"1", u"2", u"3"};
    static const char16_t* const kSimple[] = {u"4"};
    const char16_t* const* kinds = m_bSimpleView ? kSimple : kFull;
    const int n = m_bSimpleView ? 1 : 3;
    for (int k = 0; k < n; ++k) {
      // In reverse order each person goes right under the department's heading and pushes earlier
      // ones down, so A, B, C become C, B, A, while the person's own rows keep their order.
      const int at = m_bReverse ? deptRow + 1 + k : L.GetItemCount();
      L.InsertItemData(at, kinds[k], reinterpret_cast<DWORD_PTR>(p));
    }
  }
}

// ---- CSV --------------------------------------------------------------------------------

namespace {

// A field as the summary writes it: as it stands, quoted only when it holds a separator, a
// quote or a line break, so that such a name keeps the columns in place.
std::u16string Field(const std::u16string& s) {
  if (s.find_first_of(u";\"\r\n") == std::u16string::npos) return s;
  std::u16string q = u"\"";
  for (char16_t c : s) {
    // An inner quote is doubled, so a"b is written as "a""b".
    if (c == u'"') q += u'"';
    q += c;
  }
  return q + u"\"";
}

// Starts with Monday and is indexed by WeekDay directly, unlike kWeekNames.
const char16_t* const kWeekAbbr[7] = {u"понед", u"вторн", u"среда", u"четв", u"пятн", u"субб", u"воскр"};

}  // namespace

std::u16string WT_CsvField(const std::u16string& s) { return Field(s); }

// Follows the list's row order, so a reversed list gives a reversed file. A day takes one field in
// the simple form and five in the full one; the result is false if a write failed.
bool WT_TotalCsv(FILE* f, cExList& list, bool simple) {
  bool ok = true;
  auto put = [&](const std::u16string& line) {
    // The write comes first in the expression, so lines after a failed one are still tried.
    ok = CSV_WriteStr(f, line.c_str(), static_cast<int>(line.size())) && ok;
  };
  std::u16string head = u"Подразделение;ФИО;T sum;";
  for (int d = 0; d < WT_DayCnt; ++d) {
    const std::u16string day =
        std::u16string(kWeekAbbr[WT_Days[d].WeekDay]) + U16(ms_format(" %02i.%02i ", WT_Days[d].Day, WT_Days[d].Month));
    if (simple) {
      head += day + u";";
    } else {
      for (const char16_t* part : {u" вход ;", u" отклонение ;", u" выход ;", u" выход раньше ;", u" время ;"})
        head += day + part;
    }
  }
  put(head + u"\r\n");
  DWORD lastPG = 0;
  const int rows = list.GetItemCount();
  for (int r = 0; r < rows; ++r) {
    const DWORD_PTR data = list.GetItemData(r);
    if (data == LIST_ROW_MARKED_CENTRED || data == 0) continue;
    const std::u16string kind = list.GetItemText(r, 0);
    // Takes only the first of a person's three rows, or the single simple one.
    if (kind != u"1" && kind != u"4") continue;
    const auto* p = reinterpret_cast<const T_ELEM_P_MRV*>(data);
    const T_P_MRV_DATA& P = p->Data;
    const DWORD pg = P.pE_PG ? P.pE_PG->Data.Id : 0;
    // The department gets a line of its own when it changes, and the persons' lines below leave
    // that field empty.
    if (pg != lastPG) {
      lastPG = pg;
      WCHAR path[257] = {};
      PG_Tree.GetParentsTxt(P.pE_PG, path, 256);
      put(Field(path) + u";;;\r\n");
    }
    // The total includes the time credited by deviations, not just the time present.
    std::u16string line = u";" + Field(P.FIO) + u";" + WT_DurText(P.dTtotal + P.dTcredit, true) + u";";
    for (int d = 0; d < WT_DayCnt; ++d) {
      const T_MRV_DAY& S = P.MRV[d];
      const T_WTD_TYPE* T = S.CellCode ? WTD_FindType(static_cast<std::int32_t>(S.CellCode)) : nullptr;
      const std::u16string codes = T ? WTD_CellCodesText(S) : std::u16string();
      if (simple) {
        std::u16string time;
        bool warn = false;
        WT_SimpleCellText(p, d, &time, &warn);
        line += Field(time + (!time.empty() && !codes.empty() ? u" " : u"") + codes) + u";";
      } else if (S.dTadj != 0) {
        DBG_ASSERT(S.T1 > S.T0, DBG_MODE_LOG);
        line += WT_TimeText(S.T0, S.FixIn) + u";";
        // Deviation codes and lateness share the second field; lateness within the tolerance is
        // left out.
        line += Field(codes + (WT_LateShown(p, S) ? WT_DurText(S.CellLate, true) : u"")) + u";";
        line += WT_TimeText(S.T1, S.FixOut) + u";";
        if (WT_EarlyShown(p, S)) line += WT_DurText(S.CellEarly, true);
        line += u";" + WT_DurText(S.dTadj + S.CellCredit, true) + u";";
      } else if (T) {
        // A day with a deviation but no counted presence has codes and perhaps credited time. It
        // must still write five separators, like the other branches, or the later days would
        // shift.
        line += u";" + Field(codes) + u";;;" + (S.CellCredit ? WT_DurText(S.CellCredit, true) : u"") + u";";
      } else {
        line += u";;;;;";
      }
    }
    put(line + u"\r\n");
  }
  return ok;
}

// A dot fourth from the end counts as the start of an extension and is replaced: "report.txt" and
// "report." both become "report.csv", while "a.xlsx" becomes "a.xlsx.csv". The comparison is
// case-sensitive, so ".CSV" is rewritten as ".csv".
std::u16string WT_CsvName(const std::u16string& chosen) {
  std::u16string name = chosen;
  const std::size_t n = name.size();
  if (n >= 4 && name.compare(n - 4, 4, u".csv") == 0) return name;
  if (n >= 4 && name[n - 4] == u'.')
    name.resize(n - 4);
  else if (n >= 1 && name[n - 1] == u'.')
    name.resize(n - 1);
  return name + u".csv";
}
