// Deviations report counting.
#include "wtd_hr_report.h"

#include <set>

#include "platform/base/clock.h"
#include "wt_dates.h"
#include "wt_settings.h"
#include "wtd_day.h"
#include "wtd_type.h"

namespace {

// Counts days, working days and minutes per deviation within a period and groups them by type.
// WTD_BuildHRReport keeps one line per deviation, at the same position as in the list, and has the
// lines filled either per person and day or per deviation. The finished lines are then copied into
// groups, and they still point into the caller's list, which must outlive the result.
constexpr int kRangeWalkMax = 36600;  // days a period walk visits at most

// The deviation with its range clipped to the period.
T_WTD_DOC Clipped(const T_WTD_DOC& d, std::int64_t from, std::int64_t to) {
  // A deviation outside the period comes out with D0 after D1, which WT_DaysOfRange treats as no
  // days.
  T_WTD_DOC c = d;
  c.D0 = d.D0 > from ? d.D0 : from;
  c.D1 = d.D1 < to ? d.D1 : to;
  return c;
}

}  // namespace

void WT_DaysOfRange(std::int64_t first, std::int64_t last, std::vector<std::int64_t>& out) {
  if (!first || first > last) return;
  SYSTEMTIME st;
  if (!LocalTime64(first, &st)) return;
  for (int k = 0; k < kRangeWalkMax; k++) {
    // Each day is built from the calendar date, not by adding 86400, so a clock change does not
    // shift it off midnight. The day number runs past the month's end and relies on WT_MkTime to
    // carry it over.
    std::int64_t t = WT_MkTime(st.wDay + k, st.wMonth, st.wYear);
    if (t == -1 || t > last) return;
    out.push_back(t);
  }
}

void WTD_HR_CountDoc(const T_WTD_DOC& d, std::int64_t from, std::int64_t to, HR_LINE& line) {
  T_WTD_DOC c = Clipped(d, from, to);
  int days = WTD_DaysCnt(c);
  int work = WTD_WorkDaysCnt(c, WT_GetSchedule(d.ID_WT_SCHEDULE));
  if (d.T0) {
    // Two hours a day over five days, three of them working, gives 120 * 3 = 360 minutes; with
    // work negative it gives 120 * 5 = 600.
    line.Minutes = WTD_TimeMinutes(d.T0) * (work >= 0 ? work : days);
  } else {
    line.Days = days;
    line.WorkDays = work;
  }
}

void WTD_HR_CountPerson(const std::vector<T_WTD_DOC>& list, std::size_t i, std::size_t j, std::int64_t from,
                        std::int64_t to, std::vector<HR_LINE>& lines) {
  if (i >= j || j > list.size()) return;
  const std::vector<T_WTD_DOC> run(list.begin() + std::ptrdiff_t(i), list.begin() + std::ptrdiff_t(j));
  const W_SCHHEDULE* sched = WT_GetSchedule(run.front().ID_WT_SCHEDULE);
  // The set visits a day shared by several deviations once.
  std::set<std::int64_t> days;
  for (const T_WTD_DOC& d : run) {
    std::vector<std::int64_t> range;
    T_WTD_DOC c = Clipped(d, from, to);
    WT_DaysOfRange(c.D0, c.D1, range);
    days.insert(range.begin(), range.end());
  }
  const T_WTD_RULES& R = WTD_Rules_Get();
  const std::int32_t person = run.front().ID_P;
  for (std::int64_t day : days) {
    std::vector<WTD_DAY_DOC> docs;
    std::vector<const T_WTD_DOC*> recs;
    WTD_DayDocs(run, person, day, docs, recs);
    if (docs.empty()) continue;
    auto lineOf = [&](int pos) -> HR_LINE& {
      // recs points into the copy run, so the offset from run.data() plus i gives the line's
      // position in the full list.
      return lines[i + std::size_t(recs[std::size_t(pos)] - run.data())];
    };
    bool working = WT_IsWorkingDay(sched, day);
    std::vector<int> wholeDay;
    bool anyTimed = false;
    for (std::size_t k = 0; k < docs.size(); k++) {
      if (docs[k].Timed) {
        anyTimed = true;
      } else {
        wholeDay.push_back(int(k));
      }
    }
    if (!wholeDay.empty()) {
      HR_LINE& line = lineOf(WTD_Rules_Winner(R, docs, wholeDay));
      line.Days++;
      if (line.WorkDays >= 0 && working) line.WorkDays++;
    }
    if (anyTimed && (!sched || working)) {
      for (const WTD_DAY_SEG& s : WTD_Rules_Segments(R, docs, 0, 86400)) {
        // Whole-day deviations compete here too, and pieces they win add no minutes. A timed 10:00
        // to 12:00 that wins over a whole-day one adds 120 minutes, while the whole-day line still
        // gets its day.
        if (s.Winner >= 0 && docs[std::size_t(s.Winner)].Timed)
          lineOf(s.Winner).Minutes += (s.End - s.Start) / 60;
      }
    }
  }
}

void WTD_BuildHRReport(const std::vector<T_WTD_DOC>& list, std::int64_t from, std::int64_t to,
                       std::vector<WTD_HR_GROUP>& out) {
  out.clear();
  std::vector<HR_LINE> lines(list.size());
  for (std::size_t k = 0; k < list.size(); k++) {
    lines[k].Doc = &list[k];
    // The -1 has to be set before counting, because WTD_HR_CountPerson raises WorkDays only from 0
    // upwards.
    lines[k].WorkDays = WT_GetSchedule(list[k].ID_WT_SCHEDULE) ? 0 : -1;
  }
  if (WTD_Rules_Get().HrTimesheet) {
    for (std::size_t i = 0, j; i < list.size(); i = j) {
      // If a person's records were not adjacent, each run would be decided separately and shared
      // days counted twice.
      for (j = i + 1; j < list.size() && list[j].ID_P == list[i].ID_P; j++) {
      }
      WTD_HR_CountPerson(list, i, j, from, to, lines);
    }
  } else {
    for (std::size_t k = 0; k < list.size(); k++) WTD_HR_CountDoc(list[k], from, to, lines[k]);
  }
  for (const T_WTD_TYPE& type : WTD_GetTypes()) {
    WTD_HR_GROUP g;
    g.TypeId = type.ID;
    for (const HR_LINE& line : lines) {
      if (line.Doc->ID_TYPE != type.ID) continue;
      g.Lines.push_back(line);
      g.DaysSum += line.Days;
      if (line.Doc->T0 == 0 && line.WorkDays > 0) g.WorkDaysSum += line.WorkDays;
      g.MinutesSum += line.Minutes;
    }
    if (!g.Lines.empty()) out.push_back(std::move(g));
  }
}
