// Working-time dates, times and texts: days are 64-bit unix times of local midnights of the
// workstation's time zone. Calendar arithmetic, typed date and time parsing, the date,
// period and name texts of the working-time views, day counts of a deviation, the
// working-day test of a schedule and the schedule lookup by ID. No state; nothing logs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "w_schhedule.h"
#include "wtd_doc.h"

// Local midnight of day d of month m (1-12) of year y; out-of-range days are normalised
// (day 32 of January is 1 February); -1 when it cannot be represented.
std::int64_t WT_MkTime(int d, int m, int y);
// As WT_MkTime, but -1 also for a date that does not exist (31.04, 29.02 of a common year).
std::int64_t WT_MakeDate(int d, int m, int y);
std::int64_t WT_Today();

// "d.m" or "d.m.y" (1 to 4 digits a field, blanks ignored anywhere, a year below 100 is
// 20yy, no year = this year). True with out set when the text is a valid date; out is left
// unchanged otherwise.
bool WT_ParseDate(const WCHAR* text, std::int64_t& out);
// "h", "h:m" or "h.m" (1 or 2 digits a field, blanks ignored). Hours and minutes are written
// once the text is read; true when they are at most 23 and 59.
bool WT_ParseTime(const WCHAR* text, int& hours, int& minutes);

std::u16string WT_DateText(std::int64_t day);  // "dd.mm.yyyy"; empty for 0
std::u16string WT_HMText(int minutes);         // "h:mm"
const WCHAR* WT_DaysWord(int n);               // день / дня / дней
std::u16string WTD_TimeRangeText(DWORD t0);    // "hh:mm–hh:mm"; empty for 0
std::u16string WTD_PeriodText(const T_WTD_DOC& d);
std::u16string WTD_PersonFullName(const T_WTD_DOC& d);
std::u16string WTD_PersonShortName(const T_WTD_DOC& d);

constexpr int WTD_DAY_WALK_MAX = 3660;  // days a deviation's walk visits at most
// Visits every calendar day from D0's date up to D1 (at most WTD_DAY_WALK_MAX).
void WTD_ForEachDay(const T_WTD_DOC& d, const std::function<void(std::int64_t)>& visit);
int WTD_DaysCnt(const T_WTD_DOC& d);
// Working days of the range under the schedule; -1 without a schedule.
int WTD_WorkDaysCnt(const T_WTD_DOC& d, const W_SCHHEDULE* sched);
// False without a schedule, on a day off of the weekday, and on a holiday (day and month of
// any year) when the schedule uses holidays.
bool WT_IsWorkingDay(const W_SCHHEDULE* sched, std::int64_t day);
// Monday = 0 ... Sunday = 6 of a local time; -1 when it cannot be converted.
int WT_WeekDay(std::int64_t t);
// The schedule with that ID in WT_SchedList, or null (always null for 0). Never loads.
const W_SCHHEDULE* WT_GetSchedule(std::int32_t id);
