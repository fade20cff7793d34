// Working-time dates, times and texts: date building and validation, the typed date and
// time parsers, the texts of the views, day counts of a deviation and the working-day test.
#include "platform/base/clock.h"
#include "wt_test_support.h"

using namespace wttest;

namespace {

class DatesTest : public WtTest {
 protected:
  void SetUp() override {
    WtTest::SetUp();
    // The clock takes milliseconds while Day() gives seconds. The fixed date supplies the year for
    // typed dates without one, and noon makes WT_Today() cut off a real time of day.
    clock_.SetUtcMs(Day(15, 6, 2025) * 1000 + 12 * 3600 * 1000);
    SetClock(&clock_);
  }
  void TearDown() override {
    // The global clock pointer refers to a member of this fixture, so it has to be withdrawn
    // before the object goes away.
    SetClock(nullptr);
    WtTest::TearDown();
  }
  ManualClock clock_;
};

// Shows a time value as local date and time, so that an hour shifted by the zone is visible; a
// failed conversion gives a text that matches no expected date.
std::string LocalText(std::int64_t t) {
  SYSTEMTIME st;
  if (!LocalTime64(t, &st)) return "invalid";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%u %02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour,
                st.wMinute);
  return buf;
}

TEST_F(DatesTest, MakeDateRefusesDatesThatDoNotExist) {
  EXPECT_EQ(LocalText(WT_MakeDate(29, 2, 2024)), "29.02.2024 00:00");
  EXPECT_EQ(WT_MakeDate(29, 2, 2023), -1);
  EXPECT_EQ(WT_MakeDate(31, 4, 2024), -1);
  EXPECT_EQ(WT_MakeDate(0, 1, 2024), -1);
  EXPECT_EQ(WT_MakeDate(1, 13, 2024), -1);
  EXPECT_EQ(WT_MakeDate(1, 1, 1969), -1);  // before the unix era: not representable
  // WT_MkTime normalises instead.
  EXPECT_EQ(WT_MkTime(32, 1, 2024), WT_MakeDate(1, 2, 2024));
  EXPECT_EQ(WT_MkTime(0, 3, 2024), WT_MakeDate(29, 2, 2024));
  EXPECT_EQ(WT_Today(), Day(15, 6, 2025));
}

// In a zone with summer time a day value is the midnight of standard time (01:00 in
// summer), so days stay exactly 86400 apart across the changes, as the stored dates are.
TEST_F(DatesTest, DaysInAZoneWithSummerTime) {
  UseZone("Europe/Berlin");
  EXPECT_EQ(LocalText(WT_MakeDate(1, 1, 2024)), "01.01.2024 00:00");
  EXPECT_EQ(LocalText(WT_MakeDate(1, 7, 2024)), "01.07.2024 01:00");
  // Clocks go forward on 31 March 2024 and back on 27 October, so these local days last 23 and 25
  // hours; the day values must still differ by exactly 86400.
  EXPECT_EQ(WT_MakeDate(1, 4, 2024) - WT_MakeDate(31, 3, 2024), 86400);
  EXPECT_EQ(WT_MakeDate(28, 10, 2024) - WT_MakeDate(27, 10, 2024), 86400);
  EXPECT_EQ(WT_MakeDate(1, 1, 2025) - WT_MakeDate(1, 1, 2024), 366 * 86400);
  T_WTD_DOC d = Doc(1, 1, VACATION, WT_MakeDate(28, 3, 2024), WT_MakeDate(3, 4, 2024));
  // Both ends count: 28 to 31 March are four days and 1 to 3 April three, with the clock change in
  // between.
  EXPECT_EQ(WTD_DaysCnt(d), 7);
  W_SCHHEDULE s = FiveDays(9, 18);
  EXPECT_FALSE(WT_IsWorkingDay(&s, WT_MakeDate(31, 3, 2024)));  // a Sunday
  EXPECT_TRUE(WT_IsWorkingDay(&s, WT_MakeDate(1, 4, 2024)));
  std::int64_t parsed = 0;
  // The parser has to give the same 01:00 summer value as WT_MakeDate, otherwise typed dates would
  // not equal computed ones.
  EXPECT_TRUE(WT_ParseDate(u"1.7.2024", parsed));
  EXPECT_EQ(parsed, WT_MakeDate(1, 7, 2024));
}

TEST_F(DatesTest, ParseDate) {
  struct CASE {
    const char16_t* text;
    // The date a text stands for. A missing year is taken from the clock (2025 here), years 0 to
    // 99 count from 2000, and spaces are dropped even inside a number, so "1 2.3.2024" is 12
    // March.
    int d, m, y;  // 0: refused
  } cases[] = {
      {u"5.3", 5, 3, 2025},
      {u"05.03.24", 5, 3, 2024},
      {u"5 . 3 . 2024", 5, 3, 2024},
      {u"1 2.3.2024", 12, 3, 2024},
      {u"29.2.2024", 29, 2, 2024},
      {u"1.1.99", 1, 1, 2099},
      {u"1.1.0", 1, 1, 2000},
      {u" 7.11.2030 ", 7, 11, 2030},
      {u"05/03/2024", 0, 0, 0},
      {u"5.3.", 0, 0, 0},
      {u".5.3", 0, 0, 0},
      {u"5..3", 0, 0, 0},
      {u"5", 0, 0, 0},
      {u"", 0, 0, 0},
      {u"   ", 0, 0, 0},
      {u"5.3.2024.1", 0, 0, 0},
      {u"5.3.2024.", 0, 0, 0},
      {u"00005.3", 0, 0, 0},
      {u"31.4.2024", 0, 0, 0},
      {u"29.2.2023", 0, 0, 0},
      {u"1.1.100", 0, 0, 0},
      {u"5,3", 0, 0, 0},
      {u"5.3.2024x", 0, 0, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.text));
    // A marker that is no result of any case: a refused text must leave the output as it was.
    std::int64_t out = 12345;
    bool ok = WT_ParseDate(c.text, out);
    EXPECT_EQ(ok, c.d != 0);
    EXPECT_EQ(out, c.d ? WT_MakeDate(c.d, c.m, c.y) : 12345);
  }
  std::int64_t out = 1;
  EXPECT_FALSE(WT_ParseDate(nullptr, out));
}

TEST_F(DatesTest, ParseTime) {
  struct CASE {
    const char16_t* text;
    bool ok;
    // The two kinds of refusal differ. Well-formed text out of range still stores its numbers
    // ("24:00" gives 24 and 0), malformed text stores nothing, so the outputs mean something only
    // together with the return value.
    int h, m;  // -1: not written
  } cases[] = {
      {u"9", true, 9, 0},           {u"9:5", true, 9, 5},      {u"9.05", true, 9, 5},
      {u" 23 : 59 ", true, 23, 59}, {u"0:00", true, 0, 0},     {u"24:00", false, 24, 0},
      {u"9:60", false, 9, 60},      {u"123", false, -1, -1},   {u"9:", false, -1, -1},
      {u":30", false, -1, -1},      {u"", false, -1, -1},      {u"9:05:00", false, -1, -1},
      {u"9-05", false, -1, -1},     {u"9:005", false, -1, -1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.text));
    int h = -1, m = -1;
    EXPECT_EQ(WT_ParseTime(c.text, h, m), c.ok);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(m, c.m);
  }
}

TEST_F(DatesTest, DaysWord) {
  struct CASE {
    // The last digit picks the word form (21 like 1, 22 and 33 like 2), except that numbers ending
    // in 11 to 14 take the form of 5, as 111 and 112 show.
    int n;
    const char16_t* word;
  } cases[] = {{1, u"день"},   {2, u"дня"},   {4, u"дня"},   {5, u"дней"},  {11, u"дней"},
               {12, u"дней"},  {14, u"дней"}, {21, u"день"}, {22, u"дня"},  {111, u"дней"},
               {112, u"дней"}, {0, u"дней"},  {33, u"дня"},  {101, u"день"}};
  for (const CASE& c : cases) EXPECT_EQ(std::u16string(WT_DaysWord(c.n)), c.word) << c.n;
}

TEST_F(DatesTest, Texts) {
  // Zero means "no date" and gives an empty text, not 1970.
  EXPECT_EQ(WT_DateText(0), u"");
  EXPECT_EQ(WT_DateText(Day(5, 3, 2025)), u"05.03.2025");
  EXPECT_EQ(WT_HMText(0), u"0:00");
  // The argument is in minutes: 605 = 10 * 60 + 5. Hours do not wrap at 24, so 6000 gives 100:00.
  EXPECT_EQ(WT_HMText(605), u"10:05");
  EXPECT_EQ(WT_HMText(6000), u"100:00");
  EXPECT_EQ(WTD_TimeRangeText(0), u"");
  EXPECT_EQ(WTD_TimeRangeText(WTD_PackTime(9, 0, 13, 30)), u"09:00–13:30");

  T_WTD_DOC d = Doc(1, 1, VACATION, Day(28, 12, 2024), Day(3, 1, 2025), WTD_PackTime(9, 0, 13, 30));
  // The years differ, so both are written out; within one year the first date drops its year, and
  // a single day is shown once.
  EXPECT_EQ(WTD_PeriodText(d), u"28.12.2024 – 03.01.2025 09:00–13:30");
  d = Doc(1, 1, VACATION, Day(1, 3, 2025), Day(5, 3, 2025));
  EXPECT_EQ(WTD_PeriodText(d), u"01.03 – 05.03.2025");
  d = Doc(1, 1, VACATION, Day(1, 3, 2025), Day(1, 3, 2025));
  EXPECT_EQ(WTD_PeriodText(d), u"01.03.2025");

  d.SURNAME = u"Иванова";
  EXPECT_EQ(WTD_PersonFullName(d), u"Иванова");
  EXPECT_EQ(WTD_PersonShortName(d), u"Иванова");
  d.PATRONYMIC = u"Петровна";
  EXPECT_EQ(WTD_PersonFullName(d), u"Иванова Петровна");
  // The short form cuts only the patronymic to an initial; the given name stays whole, and a
  // missing part leaves no double space.
  EXPECT_EQ(WTD_PersonShortName(d), u"Иванова П.");
  d.NAME = u"Анна";
  EXPECT_EQ(WTD_PersonFullName(d), u"Иванова Анна Петровна");
  EXPECT_EQ(WTD_PersonShortName(d), u"Иванова Анна П.");
}

TEST_F(DatesTest, PackedTimeRange) {
  DWORD t0 = WTD_PackTime(9, 15, 17, 45);
  // From the lowest byte up: start hour 9, start minute 15 (0x0F), end hour 17 (0x11), end minute
  // 45 (0x2D).
  EXPECT_EQ(t0, 0x2D110F09u);
  int sh, sm, eh, em;
  WTD_UnpackTime(t0, &sh, &sm, &eh, &em);
  // Folds the four values into one decimal number, 9 15 17 45, so that swapped fields are caught
  // by a single comparison.
  EXPECT_EQ(sh * 1000000 + sm * 10000 + eh * 100 + em, 9151745);
  EXPECT_EQ(WTD_TimeMinutes(t0), 510);
  EXPECT_EQ(WTD_TimeMinutes(0), 0);
  // An end before the start counts as zero minutes, not as a range running past midnight.
  EXPECT_EQ(WTD_TimeMinutes(WTD_PackTime(12, 0, 11, 0)), 0);
  EXPECT_EQ(WTD_PackTime(0x109, 0, 0, 0), 9u);  // the low byte of each argument
}

TEST_F(DatesTest, DayCountsOfADeviation) {
  EXPECT_EQ(WTD_DaysCnt(Doc(1, 1, VACATION, Day(30, 1, 2025), Day(2, 2, 2025))), 4);
  // Reversed periods and a missing start date give 0 instead of a negative or huge count.
  EXPECT_EQ(WTD_DaysCnt(Doc(1, 1, VACATION, Day(2, 2, 2025), Day(30, 1, 2025))), 0);
  EXPECT_EQ(WTD_DaysCnt(Doc(1, 1, VACATION, Day(2, 2, 2025), Day(2, 2, 2025))), 1);
  EXPECT_EQ(WTD_DaysCnt(Doc(1, 1, VACATION, 0, Day(2, 2, 2025))), 0);
  // Fifteen years are 5480 days; the count stops at WTD_DAY_WALK_MAX, so for very long periods it
  // is a ceiling and not the true length.
  EXPECT_EQ(WTD_DaysCnt(Doc(1, 1, VACATION, Day(1, 1, 2020), Day(1, 1, 2035))), WTD_DAY_WALK_MAX);

  W_SCHHEDULE s = FiveDays(9, 18);
  T_WTD_DOC friToMon = Doc(1, 1, VACATION, Day(7, 3, 2025), Day(10, 3, 2025));
  // Without a schedule the answer is -1, "unknown", which callers must keep apart from 0 working
  // days.
  EXPECT_EQ(WTD_WorkDaysCnt(friToMon, nullptr), -1);
  EXPECT_EQ(WTD_WorkDaysCnt(friToMon, &s), 2);
  s.Holidays[5] = Day(10, 3, 2019);  // Monday's date in another year
  // Friday and Monday count. The holiday on Monday's date has no effect until UseHolidays is set,
  // and then matches by day and month only.
  EXPECT_EQ(WTD_WorkDaysCnt(friToMon, &s), 2);
  s.UseHolidays = 1;
  EXPECT_EQ(WTD_WorkDaysCnt(friToMon, &s), 1);
}

TEST_F(DatesTest, HolidaysRecurEveryYearWhenUsed) {
  W_SCHHEDULE s = FiveDays(9, 18);
  // 8 March 2025 is a Saturday; with the days off cleared, only the holiday can make it a
  // non-working day.
  for (W_SCHHEDULE_DAY& d : s.Day) d.DayOff = 0;
  s.Holidays[11] = Day(8, 3, 2020);
  EXPECT_TRUE(WT_IsWorkingDay(&s, Day(8, 3, 2025)));
  s.UseHolidays = 1;
  EXPECT_FALSE(WT_IsWorkingDay(&s, Day(8, 3, 2025)));
  EXPECT_FALSE(WT_IsWorkingDay(&s, Day(8, 3, 2020)));
  EXPECT_TRUE(WT_IsWorkingDay(&s, Day(9, 3, 2025)));
  EXPECT_TRUE(WT_IsWorkingDay(&s, Day(8, 4, 2025)));
  // With no schedule no day counts as working.
  EXPECT_FALSE(WT_IsWorkingDay(nullptr, Day(9, 3, 2025)));
}

}  // namespace
