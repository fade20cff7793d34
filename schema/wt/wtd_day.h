// Deviations of one person on one day: which deviations touch the day, which wins each
// piece of it under the overlap rules, and how much of the working time they excuse and
// credit. Serves the journal's day cells and codes, the calendar's cells, the day-list
// popup and the late-arrivals report. Works on the loaded deviations of a period, the
// loaded type list and the current rule set (WTD_Rules_Get); GUI thread only.
//
// Times within a day are seconds after its local midnight; the working window may end
// after 86400 when the shift ends on the next day.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prj/funct/elem_p_mrv.h"
#include "w_schhedule.h"
#include "wtd_doc.h"
#include "wtd_rules.h"

// One piece of a day and the position of the deviation that wins it (-1: none covers it).
struct WTD_DAY_SEG {
  std::int32_t Start = 0;
  std::int32_t End = 0;
  std::int32_t Winner = -1;
};

// What the journal knows of the day.
struct WTD_DAY_INFO {
  bool SchedApplies = false;  // the person has a schedule and it is not flexible
  bool WorkingDay = false;
  std::int32_t WorkStart = 0;
  std::int32_t WorkEnd = 0;
  bool Present = false;  // the person has worked time on the day
  std::int32_t DayNorm = 0;
  std::int32_t WorkedCred = 0;  // worked seconds with the tolerated lateness and early leave
  std::int32_t Late = 0;        // measured from the passes
  std::int32_t Early = 0;
  std::int32_t LateTol = 0;
  std::int32_t EarlyTol = 0;
};

struct WTD_DAY_RESULT {
  int Main = -1;           // the deviation that stands for the day
  std::vector<int> Codes;  // one position per type, in time order
  std::int32_t Late = 0;   // after the deviations
  std::int32_t Early = 0;
  std::int32_t Credit = 0;  // worked seconds credited by the deviations
};

// The calendar's main deviation of a day.
struct WTD_DAY_MAIN {
  std::int32_t TypeId = 0;
  std::int32_t DocId = 0;
  bool Timed = false;
  std::int32_t Count = 0;  // deviations touching the day
};

// Deviations may carry a time of day (setting WT_WTD_TIME); read by each load for a report.
// While off, a deviation counted as credit reduces the norm instead.
extern bool WTD_TimeOfDayInUse;

// Display order: first day, whole-day before timed, then start time.
bool WTD_DocOrder(const T_WTD_DOC& a, const T_WTD_DOC& b);
void WTD_TimeSecs(DWORD t0, std::int32_t& start, std::int32_t& end);
// The person's deviations touching the day whose type is loaded, in list order: the
// calculation's view and the records they came from (same positions).
void WTD_DayDocs(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day,
                 std::vector<WTD_DAY_DOC>& docs, std::vector<const T_WTD_DOC*>& recs);
bool WTD_DocCovers(const WTD_DAY_DOC& d, std::int32_t s0, std::int32_t s1);
bool WTD_DocExcused(const std::vector<WTD_DAY_DOC>& docs, int i);
// Pieces covering [from, to), cut at the time-range bounds, each with its winner; equal
// neighbours are merged.
std::vector<WTD_DAY_SEG> WTD_Rules_Segments(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                                            std::int32_t from, std::int32_t to);
WTD_DAY_RESULT WTD_Rules_EvalDay(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                                 const WTD_DAY_INFO& info);
// False when the rest of the working window from t to end is wholly excused; otherwise
// true with t moved past the excused run that begins at it.
bool WTD_Rules_LateStart(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs, std::int32_t end,
                         std::int32_t& t);

// Fills the deviation fields of a journal day slot (CellType .. CellCredit) from the slot's
// measured figures. workStart and workEnd are the schedule's times of the day's weekday.
void WTD_DayCell(T_MRV_DAY& slot, const W_SCHHEDULE* sched, std::int64_t day, std::int32_t workStart,
                 std::int32_t workEnd, const std::vector<T_WTD_DOC>& list, std::int32_t person);
// The CODEs of the slot's types that are still loaded, at most the rules' max_codes,
// joined by the rules' join text.
std::u16string WTD_CellCodesText(const T_MRV_DAY& slot);
std::u16string WTD_Rules_JoinText();
// The day's codes without a schedule.
std::u16string WTD_DayCodes(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day);
WTD_DAY_MAIN WTD_DayMain(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day);
std::vector<const T_WTD_DOC*> WTD_DayPopupLines(const std::vector<T_WTD_DOC>& list, std::int32_t person,
                                                std::int64_t day);
// True when lateness is still to be measured, from t moved past an excused beginning;
// false when deviations excuse the whole rest of the working day.
bool WTD_IsLateExcused(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day,
                       const W_SCHHEDULE* sched, std::int32_t& t);
// The late-arrivals report's name for the same test.
inline bool WTD_LateStands(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day,
                           const W_SCHHEDULE* sched, std::int32_t& t) {
  return WTD_IsLateExcused(list, person, day, sched, t);
}
