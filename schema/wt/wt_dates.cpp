// Working-time calendar arithmetic and texts.
//
// Day values are midnights of the zone's standard time (converted without summer time), as
// the stored deviations, corrections and holidays are: so every two days lie exactly 86400
// apart, which the journal's day slots and the day walks rely on. Where the zone has no
// summer time (the system's home zone since 2014) they are the real local midnights.
#include "wt_dates.h"

#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/msprintf.h"

namespace {

// Turns dates and times into day values and back, and builds the texts, day walks and working-day
// tests on top of them. Typed dates pass from the field splitter through WT_MakeDate, which checks
// what WT_MkTime normalised. Day counts run on WTD_ForEachDay, and the working-day count adds
// WT_IsWorkingDay for each visited day. A result of -1 means "no such time" throughout, while a
// day value of 0 stands for "no date".
constexpr std::int64_t kLastTime = 32535215999;  // 3000-12-31 23:59:59 UTC, as LocalTime64

bool LocalDate(std::int64_t t, int& d, int& m, int& y) {
  SYSTEMTIME st;
  if (!LocalTime64(t, &st)) return false;
  d = st.wDay;
  m = st.wMonth;
  y = st.wYear;
  return true;
}

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

bool IsSep(WCHAR c, const char16_t* seps) {
  for (; *seps; seps++)
    if (c == *seps) return true;
  return false;
}

// The numbers of a text like "dd.mm.yyyy" or "hh:mm": at most `max` fields of 1 to
// `maxDigits` digits, each pair split by one of `seps`, blanks anywhere ignored. Returns
// how many fields it found; 0 when the text has another shape.
int SplitFields(const WCHAR* text, const char16_t* seps, int max, int maxDigits, int* fields) {
  int count = 0, digits = 0, value = 0;
  for (const WCHAR* p = text; *p; p++) {
    // A blank does not end a number: "1 2.5" reads as 12 and 5.
    if (*p == u' ') continue;
    if (IsDigit(*p)) {
      if (digits == maxDigits) return 0;
      value = value * 10 + (*p - u'0');
      digits++;
    } else if (IsSep(*p, seps)) {
      // Refuses an empty field and a separator after the last permitted field, so "1..2" and
      // "1.2.3." both give 0.
      if (!digits || count == max - 1) return 0;
      fields[count++] = value;
      digits = value = 0;
    } else {
      return 0;
    }
  }
  if (!digits) return 0;
  fields[count++] = value;
  return count;
}

}  // namespace

std::int64_t WT_MkTime(int d, int m, int y) {
  if (y < 1900 || y > 3000) return -1;
  std::tm t{};
  t.tm_mday = d;
  t.tm_mon = m - 1;
  t.tm_year = y - 1900;
  // Marks the fields as standard time, which keeps day values 86400 apart even in a zone with
  // summer time.
  t.tm_isdst = 0;
  std::time_t r = std::mktime(&t);
  // Negative results are folded into -1 too, so days before 1970 are refused although the year
  // check lets them through.
  return r < 0 || r > kLastTime ? -1 : std::int64_t(r);
}

std::int64_t WT_MakeDate(int d, int m, int y) {
  std::int64_t t = WT_MkTime(d, m, y);
  if (t == -1) return -1;
  int d2, m2, y2;
  // Converting back exposes a normalised date: 31.04 comes back as 1 May, differs from the input
  // and gives -1.
  if (!LocalDate(t, d2, m2, y2) || d2 != d || m2 != m || y2 != y) return -1;
  return t;
}

std::int64_t WT_Today() {
  int d, m, y;
  if (!LocalDate(Time64(), d, m, y)) return -1;
  // Rebuilding the value from the date alone drops the time of day.
  return WT_MakeDate(d, m, y);
}

bool WT_ParseDate(const WCHAR* text, std::int64_t& out) {
  if (!text) return false;
  int fields[3] = {0, 0, 0};
  const int count = SplitFields(text, u".", 3, 4, fields);
  if (count < 2) return false;
  int year;
  if (count == 2) {
    int d, m;
    if (!LocalDate(Time64(), d, m, year)) return false;
  } else {
    // 25 becomes 2025 and 99 becomes 2099; years 100 to 1899 stay as typed and are then refused by
    // WT_MkTime.
    year = fields[2] < 100 ? fields[2] + 2000 : fields[2];
  }
  std::int64_t t = WT_MakeDate(fields[0], fields[1], year);
  if (t == -1) return false;
  out = t;
  return true;
}

bool WT_ParseTime(const WCHAR* text, int& hours, int& minutes) {
  if (!text) return false;
  int fields[2] = {0, 0};
  const int count = SplitFields(text, u":.", 2, 2, fields);
  if (count == 0) return false;
  // The outputs are set before the range test: "25:10" leaves 25 and 10 behind and returns false.
  hours = fields[0];
  minutes = count == 2 ? fields[1] : 0;
  return hours <= 23 && minutes <= 59;
}

std::u16string WT_DateText(std::int64_t day) {
  int d, m, y;
  if (!day || !LocalDate(day, d, m, y)) return {};
  return ms_wformat(u"%02i.%02i.%i", d, m, y);
}

std::u16string WT_HMText(int minutes) { return ms_wformat(u"%i:%02i", minutes / 60, minutes % 60); }

const WCHAR* WT_DaysWord(int n) {
  int r100 = n % 100, r10 = n % 10;
  // Must come before the last-digit tests: 12 takes "дней" although 22 takes "дня".
  if (r100 >= 11 && r100 <= 14) return u"дней";
  if (r10 == 1) return u"день";
  if (r10 >= 2 && r10 <= 4) return u"дня";
  return u"дней";
}

std::u16string WTD_TimeRangeText(DWORD t0) {
  if (!t0) return {};
  int sh, sm, eh, em;
  WTD_UnpackTime(t0, &sh, &sm, &eh, &em);
  return ms_wformat(u"%02i:%02i–%02i:%02i", sh, sm, eh, em);
}

std::u16string WTD_PeriodText(const T_WTD_DOC& doc) {
  std::u16string s;
  int d0, m0, y0, d1, m1, y1;
  if (doc.D0 == doc.D1) {
    s = WT_DateText(doc.D0);
  } else if (LocalDate(doc.D0, d0, m0, y0) && LocalDate(doc.D1, d1, m1, y1)) {
    // The first year is left out when both are equal: "03.02 – 07.02.2025", but "28.12.2024 –
    // 03.01.2025".
    s = y0 == y1 ? ms_wformat(u"%02i.%02i – %02i.%02i.%i", d0, m0, d1, m1, y1)
                 : ms_wformat(u"%02i.%02i.%i – %02i.%02i.%i", d0, m0, y0, d1, m1, y1);
  }
  if (doc.T0) s += u" " + WTD_TimeRangeText(doc.T0);
  return s;
}

std::u16string WTD_PersonFullName(const T_WTD_DOC& d) {
  std::u16string s = d.SURNAME;
  if (!d.NAME.empty()) s += u" " + d.NAME;
  if (!d.PATRONYMIC.empty()) s += u" " + d.PATRONYMIC;
  return s;
}

std::u16string WTD_PersonShortName(const T_WTD_DOC& d) {
  std::u16string s = d.SURNAME;
  if (!d.NAME.empty()) s += u" " + d.NAME;
  if (!d.PATRONYMIC.empty()) {
    // Only the patronymic is cut to its initial; the first name stays whole.
    s += u' ';
    s += d.PATRONYMIC[0];
    s += u'.';
  }
  return s;
}

void WTD_ForEachDay(const T_WTD_DOC& doc, const std::function<void(std::int64_t)>& visit) {
  int d, m, y;
  if (!doc.D0 || doc.D1 < doc.D0 || !LocalDate(doc.D0, d, m, y)) return;
  for (int i = 0; i < WTD_DAY_WALK_MAX; i++) {
    // Stepping the day number leaves month ends to mktime: 30 January plus 3 is day 33, which
    // becomes 2 February. Each visited value is a midnight, even if D0 carries a time of day.
    std::int64_t t = WT_MkTime(d + i, m, y);
    if (t == -1 || t > doc.D1) return;
    visit(t);
  }
}

int WTD_DaysCnt(const T_WTD_DOC& d) {
  int n = 0;
  WTD_ForEachDay(d, [&](std::int64_t) { n++; });
  return n;
}

int WTD_WorkDaysCnt(const T_WTD_DOC& d, const W_SCHHEDULE* sched) {
  if (!sched) return -1;
  int n = 0;
  WTD_ForEachDay(d, [&](std::int64_t t) { n += WT_IsWorkingDay(sched, t) ? 1 : 0; });
  return n;
}

int WT_WeekDay(std::int64_t t) {
  SYSTEMTIME st;
  if (!LocalTime64(t, &st)) return -1;
  // SYSTEMTIME counts from Sunday = 0, so Sunday becomes 6 and Monday 0.
  return (st.wDayOfWeek + 6) % 7;
}

bool WT_IsWorkingDay(const W_SCHHEDULE* sched, std::int64_t day) {
  if (!sched) return false;
  int w = WT_WeekDay(day);
  if (w < 0 || sched->Day[w].DayOff) return false;
  if (!sched->UseHolidays) return true;
  int d, m, y;
  if (!LocalDate(day, d, m, y)) return true;
  for (std::int64_t h : sched->Holidays) {
    int hd, hm, hy;
    // Empty slots must be skipped, since time 0 would otherwise convert to a date around 1 January
    // 1970 and match it every year.
    if (h && LocalDate(h, hd, hm, hy) && hd == d && hm == m) return false;
  }
  return true;
}

const W_SCHHEDULE* WT_GetSchedule(std::int32_t id) {
  if (!id) return nullptr;
  LIST_ELEM* e = WT_SchedList.Find(DWORD(id));
  // Points into the list element itself, so it is valid only while that element exists.
  return e ? &static_cast<T_ELEM_WT*>(e)->DATA : nullptr;
}
