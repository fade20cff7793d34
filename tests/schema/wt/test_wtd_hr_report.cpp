// Deviations report counting: by documents every deviation counts its clipped range, by
// timesheet each day counts only for the deviation that wins it; working days need a
// schedule; groups follow the type list.
#include "wt_test_support.h"
#include "wtd_hr_report.h"

using namespace wttest;

namespace {

class HrReportTest : public WtTest {
 protected:
  void SetUp() override {
    WtTest::SetUp();
    SetStandardTypes();
    AddSchedule(kSched, FiveDays(9, 18));
    mar_ = [](int d) { return Day(d, 3, 2025); };  // 3 March 2025 is a Monday
  }
  static constexpr std::int32_t kSched = 7;
  std::int64_t (*mar_)(int) = nullptr;

  T_WTD_DOC With(T_WTD_DOC d, std::int32_t sched) {
    d.ID_WT_SCHEDULE = sched;
    return d;
  }
  // Days / work days / minutes of every line, group by group: "TYPE:d/w/m ...".
  std::string Figures(const std::vector<T_WTD_DOC>& list, std::int64_t from, std::int64_t to) {
    std::vector<WTD_HR_GROUP> groups;
    WTD_BuildHRReport(list, from, to, groups);
    std::string s;
    for (const WTD_HR_GROUP& g : groups) {
      s += WTD_FindType(g.TypeId)->TAG + ":";
      for (const HR_LINE& l : g.Lines)
        s += " #" + std::to_string(l.Doc->ID) + "=" + std::to_string(l.Days) + "/" +
             std::to_string(l.WorkDays) + "/" + std::to_string(l.Minutes);
      s += " sum " + std::to_string(g.DaysSum) + "/" + std::to_string(g.WorkDaysSum) + "/" +
           std::to_string(g.MinutesSum) + "; ";
    }
    return s;
  }
};

TEST_F(HrReportTest, SickLeaveInsideAVacation) {
  std::vector<T_WTD_DOC> list = {With(Doc(1, 10, VACATION, mar_(3), mar_(16)), kSched),
                                 With(Doc(2, 10, SICK, mar_(5), mar_(7)), kSched)};
  UseRules(R"("over": {"VACATION": {"SICK": {}}}, "reports": {"hr_deviations": {"count": "documents"}})");
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)), "VACATION: #1=14/10/0 sum 14/10/0; SICK: #2=3/3/0 sum 3/3/0; ");
  UseRules(R"("over": {"VACATION": {"SICK": {}}})");
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)), "VACATION: #1=11/7/0 sum 11/7/0; SICK: #2=3/3/0 sum 3/3/0; ");
  // Without a rule, under "later" the vacation stored later takes every day; the sick
  // leave keeps its line with nothing counted.
  UseRules(R"("default": "later")");
  list[0].ID = 9;
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)), "VACATION: #9=14/10/0 sum 14/10/0; SICK: #2=0/0/0 sum 0/0/0; ");
}

TEST_F(HrReportTest, OnlyDaysInsideThePeriodCount) {
  std::vector<T_WTD_DOC> list = {With(Doc(1, 10, VACATION, mar_(3), mar_(16)), kSched)};
  for (const char* count : {"documents", "timesheet"}) {
    SCOPED_TRACE(count);
    UseRules(std::string(R"("reports": {"hr_deviations": {"count": ")") + count + "\"}}");
    EXPECT_EQ(Figures(list, mar_(10), mar_(20)), "VACATION: #1=7/5/0 sum 7/5/0; ");
    EXPECT_EQ(Figures(list, mar_(1), mar_(3)), "VACATION: #1=1/1/0 sum 1/1/0; ");
  }
}

TEST_F(HrReportTest, WithoutScheduleNoWorkingDays) {
  std::vector<T_WTD_DOC> list = {Doc(1, 10, VACATION, mar_(3), mar_(9)),
                                 With(Doc(2, 11, VACATION, mar_(3), mar_(9)), kSched),
                                 Doc(3, 12, TRIP, mar_(3), mar_(9), WTD_PackTime(14, 0, 16, 0))};
  for (const char* count : {"documents", "timesheet"}) {
    SCOPED_TRACE(count);
    UseRules(std::string(R"("reports": {"hr_deviations": {"count": ")") + count + "\"}}");
    EXPECT_EQ(Figures(list, mar_(1), mar_(31)),
              "VACATION: #1=7/-1/0 #2=7/5/0 sum 14/5/0; TRIP: #3=0/-1/840 sum 0/0/840; ");
  }
}

TEST_F(HrReportTest, MinutesOfATimedDeviation) {
  // 14:00-16:00 from Monday to Sunday; on Wednesday a sick leave 15:00-16:00 lies over it.
  std::vector<T_WTD_DOC> list = {
      With(Doc(1, 10, TRIP, mar_(3), mar_(9), WTD_PackTime(14, 0, 16, 0)), kSched),
      With(Doc(2, 10, SICK, mar_(5), mar_(5), WTD_PackTime(15, 0, 16, 0)), kSched)};
  UseRules(R"("over": {"TRIP": {"SICK": {}}}, "reports": {"hr_deviations": {"count": "documents"}})");
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)), "SICK: #2=0/0/60 sum 0/0/60; TRIP: #1=0/0/600 sum 0/0/600; ");
  UseRules(R"("over": {"TRIP": {"SICK": {}}})");
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)), "SICK: #2=0/0/60 sum 0/0/60; TRIP: #1=0/0/540 sum 0/0/540; ");
}

TEST_F(HrReportTest, TimesheetRunsPerPerson) {
  // Two persons with overlapping vacations: each person's days count for that person only.
  std::vector<T_WTD_DOC> list = {With(Doc(1, 10, VACATION, mar_(3), mar_(7)), kSched),
                                 With(Doc(2, 10, OFF, mar_(7), mar_(7)), kSched),
                                 With(Doc(3, 11, VACATION, mar_(3), mar_(7)), kSched),
                                 With(Doc(4, 11, 99, mar_(3), mar_(7)), kSched)};  // type not loaded
  UseRules("");
  EXPECT_EQ(Figures(list, mar_(1), mar_(31)),
            "VACATION: #1=4/4/0 #3=5/5/0 sum 9/9/0; OFF: #2=1/1/0 sum 1/1/0; ");
  std::vector<WTD_HR_GROUP> groups;
  WTD_BuildHRReport({}, mar_(1), mar_(31), groups);
  EXPECT_TRUE(groups.empty());
}

TEST_F(HrReportTest, DaysOfRange) {
  std::vector<std::int64_t> days;
  WT_DaysOfRange(Day(30, 12, 2024), Day(2, 1, 2025), days);
  EXPECT_EQ(days, (std::vector<std::int64_t>{Day(30, 12, 2024), Day(31, 12, 2024), Day(1, 1, 2025),
                                             Day(2, 1, 2025)}));
  days.clear();
  WT_DaysOfRange(Day(2, 1, 2025), Day(1, 1, 2025), days);
  WT_DaysOfRange(0, Day(1, 1, 2025), days);
  EXPECT_TRUE(days.empty());
  WT_DaysOfRange(Day(1, 1, 2025), Day(1, 1, 2025) + 3600, days);
  EXPECT_EQ(days.size(), 1u);
}

}  // namespace
