// The report period without windows: the period of the entered dates (no end date with its
// inclusive bound, the 33-day cut but for the deviations, start = end, an end before the
// start) in Europe/Moscow and in a zone with daylight saving (Europe/Berlin), its condition
// as bound numbers, and the effective schedule of a report person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "schema/wt/w_schhedule.h"

namespace {

// The zone for one test, the previous one back afterwards.
class Zone {
 public:
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

WTR_DATES Dates(int sd, int sm, int sy, int ed = 0, int em = 0, int ey = 0) {
  return WTR_DATES{sd, sm, sy, ed, em, ey};
}

constexpr std::int64_t kDay = 86400;
// Local midnights computed by hand (Moscow UTC+3; Berlin in its standard time, UTC+1, the
// conversion of the working-time stores).
constexpr std::int64_t kMsk_1Mar2024 = 1709240400, kMsk_1Jan2024 = 1704056400;
constexpr std::int64_t kMsk_3Feb2024 = 1706907600, kMsk_16Feb2024 = 1708030800;
constexpr std::int64_t kBer_25Mar2024 = 1711321200, kBer_6Apr2024 = 1712358000;
constexpr std::int64_t kBer_1Mar2024 = 1709247600, kBer_3Apr2024 = 1712098800;

TEST(WtrPeriod, NoEndDateIsTwoDaysWithTheEndIncluded) {
  Zone z("Europe/Moscow");
  const WTR_PERIOD p = WTR_MakePeriod(Dates(1, 3, 2024), WT_REPORT_TOTAL);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Start, kMsk_1Mar2024);
  EXPECT_EQ(p.End, kMsk_1Mar2024 + 172800);
  EXPECT_TRUE(p.EndIncluded);
  EXPECT_FALSE(p.Cut);
}

TEST(WtrPeriod, LongPeriodsAreCutTo33DaysButForDeviations) {
  Zone z("Europe/Moscow");
  for (int kind : {WT_REPORT_TOTAL, WT_REPORT_DETAIL, WT_REPORT_DETAIL_FULL}) {
    const WTR_PERIOD p = WTR_MakePeriod(Dates(1, 1, 2024, 15, 2, 2024), kind);
    ASSERT_TRUE(p.Ok);
    EXPECT_EQ(p.Start, kMsk_1Jan2024);
    EXPECT_EQ(p.End, kMsk_3Feb2024) << kind;
    EXPECT_EQ(p.End - p.Start, 33 * kDay);
    EXPECT_FALSE(p.EndIncluded);
    EXPECT_TRUE(p.Cut);
    EXPECT_EQ(p.LastDay, 2);
    EXPECT_EQ(p.LastMonth, 2);
    EXPECT_EQ(p.LastYear, 2024);
  }
  const WTR_PERIOD d = WTR_MakePeriod(Dates(1, 1, 2024, 15, 2, 2024), WT_REPORT_DEVIATIONS);
  EXPECT_EQ(d.End, kMsk_16Feb2024);
  EXPECT_EQ(d.End - d.Start, 46 * kDay);
  EXPECT_FALSE(d.Cut);
  // 33 days exactly stay as they are.
  const WTR_PERIOD e = WTR_MakePeriod(Dates(1, 1, 2024, 2, 2, 2024), WT_REPORT_TOTAL);
  EXPECT_EQ(e.End, kMsk_3Feb2024);
  EXPECT_FALSE(e.Cut);
}

TEST(WtrPeriod, StartEqualsEndAndEndsBeforeTheStart) {
  Zone z("Europe/Moscow");
  const WTR_PERIOD one = WTR_MakePeriod(Dates(1, 3, 2024, 1, 3, 2024), WT_REPORT_TOTAL);
  EXPECT_EQ(one.End, one.Start + kDay);
  // One day before the start: an empty period, accepted (End == Start).
  const WTR_PERIOD empty = WTR_MakePeriod(Dates(1, 3, 2024, 29, 2, 2024), WT_REPORT_TOTAL);
  EXPECT_TRUE(empty.Ok);
  EXPECT_EQ(empty.End, empty.Start);
  // Two days before: the end lies before the start (the page's message).
  const WTR_PERIOD before = WTR_MakePeriod(Dates(1, 3, 2024, 28, 2, 2024), WT_REPORT_TOTAL);
  EXPECT_LT(before.End, before.Start);
  // 31.2 is normalised to early March.
  const WTR_PERIOD norm = WTR_MakePeriod(Dates(31, 2, 2024), WT_REPORT_TOTAL);
  EXPECT_EQ(norm.Start, kMsk_1Mar2024 + kDay);
}

TEST(WtrPeriod, DaylightSavingZoneKeepsWholeDays) {
  Zone z("Europe/Berlin");
  // Across the change of 31.03.2024: twelve whole days.
  const WTR_PERIOD p = WTR_MakePeriod(Dates(25, 3, 2024, 5, 4, 2024), WT_REPORT_TOTAL);
  ASSERT_TRUE(p.Ok);
  EXPECT_EQ(p.Start, kBer_25Mar2024);
  EXPECT_EQ(p.End, kBer_6Apr2024);
  EXPECT_EQ(p.End - p.Start, 12 * kDay);
  EXPECT_FALSE(p.Cut);
  // The cut across it: 33 days, the last one the 2nd of April.
  const WTR_PERIOD c = WTR_MakePeriod(Dates(1, 3, 2024, 15, 4, 2024), WT_REPORT_DETAIL);
  EXPECT_EQ(c.Start, kBer_1Mar2024);
  EXPECT_EQ(c.End, kBer_3Apr2024);
  EXPECT_TRUE(c.Cut);
  EXPECT_EQ(c.LastDay, 2);
  EXPECT_EQ(c.LastMonth, 4);
  const WTR_PERIOD n = WTR_MakePeriod(Dates(30, 3, 2024), WT_REPORT_TOTAL);
  EXPECT_EQ(n.End - n.Start, 2 * kDay);
}

// The condition's text holds markers only; its bounds are the values, in marker order.
TEST(WtrPeriod, ConditionIsTwoBoundNumbers) {
  std::vector<T_DB_TBL_FIELD> v;
  EXPECT_EQ(WT_PeriodCondSql(WT_PERIOD_COND{true, 100, 200, false}, &v), "(T >= ?)  and (T < ?)");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].Type, DB_TBL_FIELD_TYPE_64);
  EXPECT_EQ(v[0].Bytes.Val_64, 100u);
  EXPECT_EQ(v[1].Bytes.Val_64, 200u);
  v.clear();
  EXPECT_EQ(WT_PeriodCondSql(WT_PERIOD_COND{true, 100, 300, true}, &v), "(T >= ?)  and (T <= ?)");
  EXPECT_EQ(v[1].Bytes.Val_64, 300u);
  v.clear();
  EXPECT_EQ(WT_PeriodCondSql(WT_PERIOD_COND{false, 0, 300, false}, &v), "(T < ?)");
  EXPECT_EQ(v.size(), 1u);
}

// The person's own schedule when it is set and not the department's; else the department's;
// none when the own one is not listed.
TEST(WtrPeriod, EffectiveSchedule) {
  WT_SchedList.Clear();
  T_ELEM_WT a, b;
  a.ID = a.iE = 5;
  b.ID = b.iE = 6;
  auto* pa = static_cast<T_ELEM_WT*>(WT_SchedList.AddKeepId(&a, sizeof a));
  auto* pb = static_cast<T_ELEM_WT*>(WT_SchedList.AddKeepId(&b, sizeof b));
  ASSERT_TRUE(pa && pb);
  T_ELEM_PG pg;
  pg.Data.Id_WT = 5;
  pg.Data.pE_WT = pa;
  EXPECT_EQ(WT_EffectiveSchedule(0, &pg), &pa->DATA);
  EXPECT_EQ(WT_EffectiveSchedule(5, &pg), &pa->DATA);
  EXPECT_EQ(WT_EffectiveSchedule(6, &pg), &pb->DATA);
  EXPECT_EQ(WT_EffectiveSchedule(99, &pg), nullptr);
  T_ELEM_PG none;
  EXPECT_EQ(WT_EffectiveSchedule(0, &none), nullptr);
  EXPECT_EQ(WT_EffectiveSchedule(6, &none), &pb->DATA);
  WT_SchedList.Clear();
}

}  // namespace
