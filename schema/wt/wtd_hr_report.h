// Figures of the journal's deviations report: per deviation its counted calendar days,
// working days and minutes within the period, grouped by type in type-list order. Counted
// by documents (each deviation its whole clipped range) or by timesheet (each day only the
// deviation that wins it under the overlap rules), as the current rule set says.
#pragma once

#include <cstdint>
#include <vector>

#include "w_schhedule.h"
#include "wtd_doc.h"

struct HR_LINE {
  const T_WTD_DOC* Doc = nullptr;  // in the caller's list
  std::int32_t Days = 0;
  std::int32_t WorkDays = 0;  // -1 when the person has no schedule
  std::int32_t Minutes = 0;
};

struct WTD_HR_GROUP {
  std::int32_t TypeId = 0;
  std::vector<HR_LINE> Lines;
  std::int32_t DaysSum = 0;
  std::int32_t WorkDaysSum = 0;
  std::int32_t MinutesSum = 0;
};

// list: each person's deviations next to each other (as the loads sort them).
void WTD_BuildHRReport(const std::vector<T_WTD_DOC>& list, std::int64_t from, std::int64_t to,
                       std::vector<WTD_HR_GROUP>& out);
void WTD_HR_CountDoc(const T_WTD_DOC& d, std::int64_t from, std::int64_t to, HR_LINE& line);
// The run of one person's deviations at positions i .. j-1; lines are the caller's, by position.
void WTD_HR_CountPerson(const std::vector<T_WTD_DOC>& list, std::size_t i, std::size_t j, std::int64_t from,
                        std::int64_t to, std::vector<HR_LINE>& lines);
// Every calendar day from first to last.
void WT_DaysOfRange(std::int64_t first, std::int64_t last, std::vector<std::int64_t>& out);
