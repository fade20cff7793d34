// The per-day deviation calculation: segments and their winners, the main deviation and
// codes of a day, what the deviations excuse and credit against lateness, early leave and
// the norm, the journal cell, the calendar's main deviation, the popup order and the
// late-arrivals test.
#include "wt_test_support.h"

using namespace wttest;

namespace {

// Positions of the standard types.
enum { P_VAC = 0, P_SICK = 1, P_TRIP = 2, P_OFF = 3, P_ABSENT = 4 };
// How a deviation acts: a credit adds its time to the time worked, a reduction lowers the norm by
// it, and a violation excuses nothing.
enum { HOW_CREDIT = 1, HOW_REDUCE = 2, HOW_VIOLATION = 3 };

// Days is the length of the whole deviation, not its share of this day; it matters where the
// shorter of two deviations wins.
WTD_DAY_DOC Whole(std::int32_t id, int type, int how, int days = 1) {
  WTD_DAY_DOC d;
  d.ID = id;
  d.Type = type;
  d.Days = days;
  d.How = how;
  return d;
}
WTD_DAY_DOC Timed(std::int32_t id, int type, int how, std::int32_t start, std::int32_t end, int days = 1) {
  WTD_DAY_DOC d = Whole(id, type, how, days);
  d.Timed = true;
  d.Start = start;
  d.End = end;
  return d;
}

// A working day 09:00-18:00 with a norm of 8 hours.
WTD_DAY_INFO WorkDay() {
  // The norm of 28800 is an hour less than the 32400 seconds between start and end, so a result
  // shows whether it was limited by the window or by the norm.
  WTD_DAY_INFO i;
  i.SchedApplies = true;
  i.WorkingDay = true;
  i.WorkStart = HM(9, 0);
  i.WorkEnd = HM(18, 0);
  i.DayNorm = 28800;
  return i;
}

class DayTest : public WtTest {
 protected:
  void SetUp() override {
    WtTest::SetUp();
    // The types must be loaded first, because Rules() checks the type tags in its text against the
    // loaded list.
    SetStandardTypes();
  }
  // Parses a rules text built around the given JSON members; an empty string leaves the defaults.
  // A parse error is recorded with its message, but the test runs on.
  T_WTD_RULES Rules(const std::string& members) {
    T_WTD_RULES R;
    std::string err;
    EXPECT_TRUE(WTD_Rules_Parse(RulesText(members).c_str(), WTD_TypeTags(), R, err)) << err;
    return R;
  }
};

// Writes each segment as [start,end):winner. The winner is an index into the list of deviations,
// or -1 where nothing covers the time.
std::string SegText(const std::vector<WTD_DAY_SEG>& segs) {
  std::string s;
  for (const WTD_DAY_SEG& g : segs)
    s += "[" + std::to_string(g.Start) + "," + std::to_string(g.End) + "):" + std::to_string(g.Winner) + " ";
  return s;
}

TEST_F(DayTest, Segments) {
  // This rule puts SICK over VACATION, whichever of the two is shorter.
  T_WTD_RULES R = Rules(R"("over": {"VACATION": {"SICK": {}}})");
  struct CASE {
    const char* what;
    std::vector<WTD_DAY_DOC> docs;
    // The window in seconds from the day's midnight; it may run past 86400 for a night shift, and
    // an empty or reversed one yields no segments.
    std::int32_t from, to;
    // Start and end of each timed deviation cut the window, each piece gets its winner, and equal
    // neighbours are joined. In the precedence case the vacation's cuts at 36000 and 43200 vanish
    // again, because the sick leave wins all three pieces.
    std::string segs;
  } cases[] = {
      {"nothing covers", {}, 0, 86400, "[0,86400):-1 "},
      {"empty window", {Whole(1, P_VAC, 1)}, 500, 500, ""},
      {"backwards window", {Whole(1, P_VAC, 1)}, 600, 500, ""},
      {"timed inside whole-day, shorter wins",
       {Whole(1, P_VAC, 1), Timed(2, P_TRIP, 1, 36000, 43200)},
       0,
       86400,
       "[0,36000):0 [36000,43200):1 [43200,86400):0 "},
      {"precedence over the shorter one",
       {Timed(2, P_VAC, 1, 36000, 43200), Whole(1, P_SICK, 1, 3)},
       0,
       86400,
       "[0,86400):1 "},
      {"bounds outside the window are not cut points",
       {Timed(1, P_TRIP, 1, 30000, 40000)},
       32400,
       64800,
       "[32400,40000):0 [40000,64800):-1 "},
      {"neighbours with one winner merge",
       {Timed(1, P_TRIP, 1, 36000, 39600), Timed(2, P_TRIP, 1, 36000, 43200, 2)},
       32400,
       64800,
       "[32400,36000):-1 [36000,39600):0 [39600,43200):1 [43200,64800):-1 "},
      {"an empty or negative range covers nothing",
       {Timed(1, P_TRIP, 1, 40000, 40000), Timed(2, P_TRIP, 1, 43000, 41000)},
       32400,
       64800,
       "[32400,64800):-1 "},
      {"whole-day covers past midnight", {Whole(1, P_VAC, 1)}, 79200, 108000, "[79200,108000):0 "},
  };
  for (const CASE& c : cases)
    EXPECT_EQ(SegText(WTD_Rules_Segments(R, c.docs, c.from, c.to)), c.segs) << c.what;
}

TEST_F(DayTest, EvalDay) {
  T_WTD_RULES R = Rules(R"("over": {"VACATION": {"SICK": {}}})");
  // No schedule applies here, so the measured 1200 and 300 must come back untouched whatever the
  // deviations say.
  WTD_DAY_INFO noSched;
  noSched.Late = 1200;
  noSched.Early = 300;
  WTD_DAY_INFO late40 = WorkDay();  // 40 minutes late (tolerance 15), present
  late40.Present = true;
  late40.Late = 2400;
  late40.LateTol = 900;
  // 3800 seconds short of the norm of 28800, or 2000 short once half an hour has been taken off
  // the norm; credits for this day are capped by that gap.
  late40.WorkedCred = 25000;
  WTD_DAY_INFO lateNormDone = late40;
  lateNormDone.WorkedCred = 26700;  // only 300 s of the norm (less the excused half hour) missing
  WTD_DAY_INFO early = WorkDay();   // left at 16:53:20, tolerance 10 minutes
  early.Present = true;
  early.Early = 4000;
  early.EarlyTol = 600;
  early.WorkedCred = 20000;
  WTD_DAY_INFO present1h = WorkDay();
  present1h.Present = true;
  present1h.WorkedCred = 3600;
  present1h.Late = 1000;
  present1h.Early = 2000;
  WTD_DAY_INFO dayOff = WorkDay();
  // The times and the norm stay set, so a zero credit can come only from the day not being a
  // working one.
  dayOff.WorkingDay = false;
  WTD_DAY_INFO night = WorkDay();  // 22:00 to 06:00 of the next day, 20 minutes late
  night.WorkStart = HM(22, 0);
  // Times after midnight go on counting from the shift's own day, so 06:00 of the next day is
  // 30:00.
  night.WorkEnd = HM(30, 0);
  night.Present = true;
  night.Late = 1200;
  night.WorkedCred = 27600;
  WTD_DAY_INFO absent = WorkDay();

  // Expected: main, codes, then lateness, early leave and credit after the deviations.
  struct OUT {
    // An index into the case's deviations, or -1 for none. The codes below are such indices too,
    // not type positions: two trips on one day give {0}, though the trip type is at position 2.
    int main;
    std::vector<int> codes;
    // Seconds left over once excused time is taken out. For 40 minutes late with the first half
    // hour excused: 2400 - 1800 = 600 late. That is within the tolerance of 900, so these 600 are
    // credited; had the half hour been a credit as well, it would be 1800 + 600 = 2400.
    std::int32_t late, early, credit;
  };
  struct CASE {
    const char* what;
    std::vector<WTD_DAY_DOC> docs;
    WTD_DAY_INFO info;
    OUT out;
  };
  // Being a reduction, it lowers the norm from 28800 to 27000 and shortens the lateness, but adds
  // nothing to the credit itself.
  const WTD_DAY_DOC offFirstHalfHour = Timed(1, P_OFF, HOW_REDUCE, HM(9, 0), HM(9, 30));
  // clang-format off
  const CASE cases[] = {
      {"no deviations", {}, present1h, {-1, {}, 1000, 2000, 0}},
      {"sick over vacation", {Whole(1, P_VAC, HOW_CREDIT, 14), Whole(2, P_SICK, HOW_CREDIT, 3)}, absent,
       {1, {1}, 0, 0, 28800}},
      {"timed inside whole-day under shorter",
       {Whole(1, P_VAC, HOW_CREDIT), Timed(2, P_TRIP, HOW_CREDIT, 36000, 43200)}, absent, {0, {0, 1}, 0, 0, 28800}},
      {"same type twice: one code",
       {Timed(1, P_TRIP, HOW_CREDIT, 32400, 36000), Timed(2, P_TRIP, HOW_CREDIT, 50000, 52000)}, noSched,
       {0, {0}, 1200, 300, 0}},
      {"without schedule: measured values stay, no credit", {Whole(1, P_VAC, HOW_CREDIT)}, noSched,
       {0, {0}, 1200, 300, 0}},
      {"window wholly excused, credit up to the missing norm", {Whole(1, P_VAC, HOW_CREDIT)}, present1h,
       {0, {0}, 0, 0, 25200}},
      {"window wholly excused by reduce_norm: nothing to credit", {Whole(1, P_VAC, HOW_REDUCE)}, present1h,
       {0, {0}, 0, 0, 0}},
      {"window wholly excused, mixed ways",
       {Timed(1, P_VAC, HOW_REDUCE, 32400, 50400), Timed(2, P_TRIP, HOW_CREDIT, 50400, 64800)}, absent,
       {0, {0, 1}, 0, 0, 10800}},
      {"40 min late, first 30 min excused", {offFirstHalfHour}, late40, {0, {0}, 600, 0, 600}},
      {"the same, the norm nearly done", {offFirstHalfHour}, lateNormDone, {0, {0}, 600, 0, 300}},
      {"the same as credit: excused time and the tolerated rest",
       {Timed(1, P_OFF, HOW_CREDIT, HM(9, 0), HM(9, 30))}, late40, {0, {0}, 600, 0, 2400}},
      {"excused beginning longer than the lateness", {Timed(1, P_OFF, HOW_REDUCE, HM(9, 0), HM(10, 0))}, late40,
       {0, {0}, 0, 0, 0}},
      {"excused end, early leave within tolerance credited",
       {Timed(1, P_TRIP, HOW_CREDIT, HM(17, 0), HM(18, 0))}, early, {0, {0}, 0, 400, 4000}},
      {"excused time in the middle moves nothing", {Timed(1, P_TRIP, HOW_CREDIT, HM(12, 0), HM(13, 0))}, late40,
       {0, {0}, 2400, 0, 3600}},
      {"violation excuses nothing", {Whole(1, P_ABSENT, HOW_VIOLATION)}, present1h, {0, {0}, 1000, 2000, 0}},
      {"violation wins the tie rule and excuses nothing",
       {Whole(1, P_ABSENT, HOW_VIOLATION, 1), Whole(2, P_VAC, HOW_CREDIT, 5)}, present1h, {0, {0}, 1000, 2000, 0}},
      {"day off: nothing to credit", {Whole(1, P_VAC, HOW_CREDIT)}, dayOff, {0, {0}, 0, 0, 0}},
      {"not present: lateness not re-measured", {offFirstHalfHour}, absent, {0, {0}, 0, 0, 0}},
      {"night shift: excused evening, lateness after midnight",
       {Timed(1, P_OFF, HOW_REDUCE, HM(22, 0), HM(23, 0))}, night, {0, {0}, 0, 0, 0}},
      {"night shift wholly excused by a whole-day deviation", {Whole(1, P_VAC, HOW_CREDIT)}, night,
       {0, {0}, 0, 0, 1200}},
  };
  // clang-format on
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // The credit never exceeds what is missing from the reduced norm. In the mixed case 18000
    // seconds of reduction leave a norm of 10800, so the credit of 14400 for the afternoon is cut
    // to 10800. An early leave of 4000 with the last hour excused leaves 400, within its
    // tolerance, hence 3600 + 400 = 4000.
    WTD_DAY_RESULT r = WTD_Rules_EvalDay(R, c.docs, c.info);
    EXPECT_EQ(r.Main, c.out.main);
    EXPECT_EQ(r.Codes, c.out.codes);
    EXPECT_EQ(r.Late, c.out.late);
    EXPECT_EQ(r.Early, c.out.early);
    EXPECT_EQ(r.Credit, c.out.credit);
  }
}

// The deviation covering the start of work stands for the day, not the first of the day.
TEST_F(DayTest, MainIsTheDeviationAtTheStartOfWork) {
  T_WTD_RULES R = Rules("");
  std::vector<WTD_DAY_DOC> docs = {Timed(1, P_TRIP, HOW_CREDIT, HM(7, 0), HM(8, 0)),
                                   Timed(2, P_OFF, HOW_CREDIT, HM(9, 0), HM(10, 0))};
  // With no schedule there is no start of work, and the earliest covered piece decides.
  EXPECT_EQ(WTD_Rules_EvalDay(R, docs, WTD_DAY_INFO{}).Main, 0);
  EXPECT_EQ(WTD_Rules_EvalDay(R, docs, WorkDay()).Main, 1);
  // The trip ends before work begins and so is not the main deviation, yet its code is still
  // listed: codes are collected over the whole day.
  EXPECT_EQ(WTD_Rules_EvalDay(R, docs, WorkDay()).Codes, (std::vector<int>{0, 1}));
}

TEST_F(DayTest, LateStart) {
  T_WTD_RULES R = Rules("");
  struct CASE {
    const char* what;
    std::vector<WTD_DAY_DOC> docs;
    // The start the arrival is measured against, and the end of the working day that limits the
    // search.
    std::int32_t t, end;
    // True when a late arrival still counts after the deviations, false when excused time reaches
    // from the start to the end of the day.
    bool stands;
    // The start after the excused time. Adjoining pieces are followed one after another, credit or
    // reduction alike, but a gap ends the move: with 09:00-10:00 and 10:30-11:00 excused it stays
    // at 10:00.
    std::int32_t movedTo;
  } cases[] = {
      {"no deviations", {}, HM(9, 0), HM(18, 0), true, HM(9, 0)},
      {"whole day excused", {Whole(1, P_VAC, HOW_CREDIT)}, HM(9, 0), HM(18, 0), false, HM(9, 0)},
      {"morning excused",
       {Timed(1, P_OFF, HOW_CREDIT, HM(9, 0), HM(11, 0))},
       HM(9, 0),
       HM(18, 0),
       true,
       HM(11, 0)},
      {"two excused pieces in a row",
       {Timed(1, P_OFF, HOW_CREDIT, HM(9, 0), HM(10, 0)), Timed(2, P_TRIP, HOW_REDUCE, HM(10, 0), HM(11, 0))},
       HM(9, 0),
       HM(18, 0),
       true,
       HM(11, 0)},
      {"a gap stops the move",
       {Timed(1, P_OFF, HOW_CREDIT, HM(9, 0), HM(10, 0)),
        Timed(2, P_TRIP, HOW_REDUCE, HM(10, 30), HM(11, 0))},
       HM(9, 0),
       HM(18, 0),
       true,
       HM(10, 0)},
      {"violation does not excuse", {Whole(1, P_ABSENT, HOW_VIOLATION)}, HM(9, 0), HM(18, 0), true, HM(9, 0)},
      {"start at or after the end", {Whole(1, P_VAC, HOW_CREDIT)}, HM(18, 0), HM(18, 0), true, HM(18, 0)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // The start is passed by reference and moved in place, so each case works on a copy. When the
    // whole day is excused it is left as it was.
    std::int32_t t = c.t;
    EXPECT_EQ(WTD_Rules_LateStart(R, c.docs, c.end, t), c.stands);
    EXPECT_EQ(t, c.movedTo);
  }
}

class DayCellTest : public DayTest {
 protected:
  static constexpr std::int32_t kPerson = 42;
  void SetUp() override {
    // The base must run first, since it loads the types that the rules of each test refer to.
    DayTest::SetUp();
    monday_ = Day(3, 3, 2025);
    sched_ = FiveDays(9, 18);
    sched_.LateTol = 900;
  }
  // A day slot before the cell is worked out: time worked, adjusted time and the measured lateness
  // and early leave, against a norm of nine hours.
  T_MRV_DAY Slot(std::int64_t dT, std::int64_t adj, std::int32_t late = 0, std::int32_t early = 0) {
    T_MRV_DAY s{};
    s.dT = dT;
    s.dTadj = adj;
    s.Norm = 32400;
    s.Late = late;
    s.Early = early;
    // Values that no calculation here produces, so a cell field that is not rewritten gives itself
    // away.
    s.CellType = s.CellCode = s.CellAttr = 77;  // left from an earlier report
    s.CellCodesCnt = 3;
    s.CellCredit = 77;
    return s;
  }
  std::int64_t monday_ = 0;
  W_SCHHEDULE sched_{};
};

TEST_F(DayCellTest, SickOverVacationFillsTheCell) {
  UseRules(R"("over": {"VACATION": {"SICK": {}}})");
  // Only the first two deviations concern this person and this day with a loaded type; the other
  // three must leave no trace in the cell.
  std::vector<T_WTD_DOC> list = {
      Doc(10, kPerson, VACATION, monday_ - 7 * 86400, monday_ + 6 * 86400),
      Doc(11, kPerson, SICK, monday_, monday_ + 2 * 86400),
      Doc(12, kPerson + 1, TRIP, monday_, monday_),              // another person
      Doc(13, kPerson, TRIP, monday_ + 86400, monday_ + 86400),  // another day
      Doc(14, kPerson, 99, monday_, monday_),                    // a type that is not loaded
  };
  T_MRV_DAY s = Slot(0, 0);
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), list, kPerson);
  // CellType carries the id of the winning deviation document, while CellCode carries the id of
  // its type.
  EXPECT_EQ(s.CellType, 11u);
  EXPECT_EQ(s.CellCode, DWORD(SICK));
  EXPECT_EQ(s.CellAttr, 0u);
  // The vacation covers the day as well, but loses every piece of it to the sick leave, so its
  // code is not listed.
  ASSERT_EQ(s.CellCodesCnt, 1);
  EXPECT_EQ(s.CellCodes[0], DWORD(SICK));
  EXPECT_EQ(s.CellLate, 0);
  EXPECT_EQ(s.CellEarly, 0);
  EXPECT_EQ(s.CellCredit, 0);  // credit counts as reduce_norm while times of day are off
  WTD_TimeOfDayInUse = true;
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), list, kPerson);
  // Nothing was worked, so with times of day in use the credit is the full norm of 32400.
  EXPECT_EQ(s.CellCredit, 32400);
  EXPECT_EQ(WTD_CellCodesText(s), u"Б");
}

TEST_F(DayCellTest, TripAsCreditReducesTheNormWhileTimesOfDayAreOff) {
  UseRules(R"("calc": {"TRIP": "credit"})");
  std::vector<T_WTD_DOC> list = {Doc(1, kPerson, TRIP, monday_, monday_, WTD_PackTime(9, 0, 13, 0))};
  T_MRV_DAY s = Slot(18000, 18000);  // worked 13:00-18:00
  WTD_TimeOfDayInUse = true;
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), list, kPerson);
  // 09:00 to 13:00 is 14400 seconds, exactly what 18000 worked leaves of 32400. The cell also
  // keeps the deviation's packed time range.
  EXPECT_EQ(s.CellCredit, 14400);  // the covered morning, within the missing norm
  EXPECT_EQ(s.CellAttr, WTD_PackTime(9, 0, 13, 0));
  WTD_TimeOfDayInUse = false;
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), list, kPerson);
  // The same deviation now lowers the norm instead, so there is nothing left to credit.
  EXPECT_EQ(s.CellCredit, 0);
}

TEST_F(DayCellTest, WithoutOrWithFlexibleScheduleOnlyTheCodes) {
  UseRules("");
  WTD_TimeOfDayInUse = true;
  std::vector<T_WTD_DOC> list = {Doc(5, kPerson, VACATION, monday_, monday_)};
  W_SCHHEDULE flex = sched_;
  flex.Flexible = 1;
  // The element type is spelled out because a null pointer and an address in one braced list would
  // not give a common type by themselves.
  for (const W_SCHHEDULE* sc : std::vector<const W_SCHHEDULE*>{nullptr, &flex}) {
    T_MRV_DAY s = Slot(3600, 3600, 1500, 200);
    WTD_DayCell(s, sc, monday_, HM(9, 0), HM(18, 0), list, kPerson);
    EXPECT_EQ(s.CellType, 5u);
    EXPECT_EQ(s.CellCodesCnt, 1);
    // With no fixed hours to set the deviation against, lateness and early leave are taken over as
    // measured, although the whole day is covered.
    EXPECT_EQ(s.CellLate, 1500);
    EXPECT_EQ(s.CellEarly, 200);
    EXPECT_EQ(s.CellCredit, 0);
  }
}

TEST_F(DayCellTest, ADayWithoutDeviationsIsReset) {
  UseRules("");
  T_MRV_DAY s = Slot(3600, 3600, 1500, 200);
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), {}, kPerson);
  // The three fields are joined with OR, so one comparison shows that none of the leftover 77s
  // survived.
  EXPECT_EQ(s.CellType | s.CellCode | s.CellAttr, 0u);
  EXPECT_EQ(s.CellCodesCnt, 0);
  EXPECT_EQ(s.CellCredit, 0);
  // The cell's own lateness and early leave are still filled from the measured ones, as the cell
  // shows these figures on ordinary days too.
  EXPECT_EQ(s.CellLate, 1500);
  EXPECT_EQ(s.CellEarly, 200);
}

TEST_F(DayCellTest, CellKeepsAtMostFourCodes) {
  UseRules("");
  std::vector<T_WTD_DOC> list;
  // Five types in five separate hours from 09:00, so none hides another and the day really has
  // five codes.
  const std::int32_t types[] = {VACATION, SICK, TRIP, OFF, ABSENT};
  for (int i = 0; i < 5; i++)
    list.push_back(Doc(i + 1, kPerson, types[i], monday_, monday_, WTD_PackTime(9 + i, 0, 10 + i, 0)));
  T_MRV_DAY s = Slot(0, 0);
  WTD_DayCell(s, &sched_, monday_, HM(9, 0), HM(18, 0), list, kPerson);
  ASSERT_EQ(s.CellCodesCnt, 4);
  // Codes are stored in order of time and the fifth, ABSENT, is dropped. The text below is shorter
  // still: the default rules show two codes joined by "/".
  EXPECT_EQ(s.CellCodes[3], DWORD(OFF));
  EXPECT_EQ(WTD_DayCodes(list, kPerson, monday_), u"ОТ/Б");
}

TEST_F(DayCellTest, CodesText) {
  UseRules(R"("cell": {"max_codes": 2, "join": "+"})");
  T_MRV_DAY s{};
  s.CellCodesCnt = 3;
  s.CellCodes[0] = VACATION;
  s.CellCodes[1] = SICK;
  s.CellCodes[2] = TRIP;
  EXPECT_EQ(WTD_CellCodesText(s), u"ОТ+Б");
  s.CellCodes[0] = 99;  // a type no longer in the list is skipped and not counted
  // The unknown id takes up no place in the limit of two, so the third stored code moves up into
  // the text.
  EXPECT_EQ(WTD_CellCodesText(s), u"Б+К");
  s.CellCodesCnt = 0;
  EXPECT_EQ(WTD_CellCodesText(s), u"");
  UseRules(R"("cell": {"max_codes": 4, "join": " · "})");
  s.CellCodesCnt = 3;
  EXPECT_EQ(WTD_CellCodesText(s), u"Б · К");
  UseRules(R"("cell": {"join": ""})");
  // An empty join is accepted and sets the codes side by side; the limit is back at its default of
  // two, since these rules do not give one.
  EXPECT_EQ(WTD_CellCodesText(s), u"БК");
  // Written straight into the current rules, past the parser; text that cannot be converted
  // becomes an empty join.
  WTD_CurrRules.CellJoin = "\xFF";  // not UTF-8
  EXPECT_EQ(WTD_Rules_JoinText(), u"");
}

TEST_F(DayCellTest, DayCodesAndMainDeviation) {
  UseRules(R"("over": {"VACATION": {"SICK": {}}}, "cell": {"join": "+"})");
  std::vector<T_WTD_DOC> list = {
      Doc(1, kPerson, VACATION, monday_, monday_ + 4 * 86400),
      Doc(2, kPerson, SICK, monday_, monday_),
      Doc(3, kPerson, TRIP, monday_ + 86400, monday_ + 86400, WTD_PackTime(14, 0, 16, 0)),
      Doc(4, kPerson, OFF, monday_ + 2 * 86400, monday_ + 2 * 86400, WTD_PackTime(15, 0, 16, 0)),
      Doc(5, kPerson, TRIP, monday_ + 2 * 86400, monday_ + 2 * 86400, WTD_PackTime(10, 0, 11, 0)),
  };
  EXPECT_EQ(WTD_DayCodes(list, kPerson, monday_), u"Б");
  // The trip covers only 14:00 to 16:00, so the vacation keeps the rest of the day and both codes
  // appear, the one that begins the day first.
  EXPECT_EQ(WTD_DayCodes(list, kPerson, monday_ + 86400), u"ОТ+К");
  EXPECT_EQ(WTD_DayCodes(list, kPerson, monday_ + 7 * 86400), u"");

  WTD_DAY_MAIN m = WTD_DayMain(list, kPerson, monday_);
  EXPECT_EQ(m.DocId, 2);
  EXPECT_EQ(m.TypeId, SICK);
  EXPECT_FALSE(m.Timed);
  // Count takes in the deviations that lost the day as well, here the vacation under the sick
  // leave.
  EXPECT_EQ(m.Count, 2);
  m = WTD_DayMain(list, kPerson, monday_ + 86400);  // the whole-day one stands for the day
  EXPECT_EQ(m.DocId, 1);
  EXPECT_EQ(m.Count, 2);
  // Only timed deviations on a person's day: the one of the earliest covered piece.
  m = WTD_DayMain(list, kPerson + 1, monday_);
  EXPECT_EQ(m.Count, 0);
  EXPECT_EQ(m.DocId, 0);
  // Leaves documents 4 and 5, both with times of day. Document 5 stands later in the list but
  // starts at 10:00, before 15:00, and so becomes the main one.
  std::vector<T_WTD_DOC> timed(list.begin() + 3, list.end());
  m = WTD_DayMain(timed, kPerson, monday_ + 2 * 86400);
  EXPECT_TRUE(m.Timed);
  EXPECT_EQ(m.DocId, 5);
  EXPECT_EQ(m.TypeId, TRIP);
  EXPECT_EQ(m.Count, 2);
}

TEST_F(DayCellTest, PopupLinesInDisplayOrder) {
  UseRules("");
  std::vector<T_WTD_DOC> list = {
      Doc(1, kPerson, TRIP, monday_, monday_, WTD_PackTime(14, 0, 15, 0)),
      Doc(2, kPerson, OFF, monday_, monday_, WTD_PackTime(9, 0, 10, 0)),
      Doc(3, kPerson, VACATION, monday_, monday_ + 86400),
      Doc(4, kPerson, SICK, monday_ - 86400, monday_),
      Doc(5, kPerson, ABSENT, monday_, monday_),
  };
  std::vector<std::int32_t> ids;
  for (const T_WTD_DOC* d : WTD_DayPopupLines(list, kPerson, monday_)) ids.push_back(d->ID);
  // Whole-day deviations come first, the one that began the day before at their head, followed by
  // those with times in order of their start, 09:00 before 14:00.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{4, 3, 5, 2, 1}));
}

TEST_F(DayCellTest, LateArrivalExcused) {
  UseRules("");
  std::vector<T_WTD_DOC> wholeDay = {Doc(1, kPerson, VACATION, monday_, monday_)};
  std::vector<T_WTD_DOC> morning = {Doc(2, kPerson, OFF, monday_, monday_, WTD_PackTime(9, 0, 10, 0))};
  std::vector<T_WTD_DOC> absent = {Doc(3, kPerson, ABSENT, monday_, monday_)};
  W_SCHHEDULE flex = sched_;
  flex.Flexible = 1;
  struct CASE {
    const char* what;
    const std::vector<T_WTD_DOC>* list;
    const W_SCHHEDULE* sched;
    // Despite the function's name, true means that the lateness still stands and false that it is
    // excused.
    bool stands;
    // The start of work after the call. Without a schedule, or with a flexible one, the deviations
    // are not applied: the lateness stands and the start does not move.
    std::int32_t t;
  } cases[] = {
      {"whole day excused", &wholeDay, &sched_, false, HM(9, 0)},
      {"morning excused", &morning, &sched_, true, HM(10, 0)},
      {"violation", &absent, &sched_, true, HM(9, 0)},
      {"no schedule", &wholeDay, nullptr, true, HM(9, 0)},
      {"flexible schedule", &wholeDay, &flex, true, HM(9, 0)},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::int32_t t = HM(9, 0);
    EXPECT_EQ(WTD_IsLateExcused(*c.list, kPerson, monday_, c.sched, t), c.stands);
    EXPECT_EQ(t, c.t);
  }
  std::int32_t t = HM(9, 0);
  // The excused morning belongs to Monday and must not move Tuesday's start.
  EXPECT_TRUE(WTD_LateStands(morning, kPerson, monday_ + 86400, &sched_, t));  // another day
  EXPECT_EQ(t, HM(9, 0));
  // A shift starting after the weekday's end runs into the next day.
  W_SCHHEDULE nightSched = sched_;
  // Monday now ends at 06:00, before the 22:00 start used below. The end therefore has to be taken
  // as 30:00; otherwise the start would lie after the end and the excused hour would not move it
  // to 23:00.
  nightSched.Day[0].EndH = 6;
  std::vector<T_WTD_DOC> evening = {Doc(4, kPerson, OFF, monday_, monday_, WTD_PackTime(22, 0, 23, 0))};
  t = HM(22, 0);
  EXPECT_TRUE(WTD_IsLateExcused(evening, kPerson, monday_, &nightSched, t));
  EXPECT_EQ(t, HM(23, 0));
}

TEST_F(DayCellTest, RulesFollowTheTypeList) {
  UseRules(R"("over": {"VACATION": {"SICK": {}}}, "cell": {"join": "+"})");
  EXPECT_EQ(WTD_Rules_Get().CellJoin, "+");
  // The rules were built for five types; a change of the type list makes them out of date.
  WTD_TypeList.push_back({6, "USER_6", u"Н", u"Новый", 0, true, true});
  // Fetching the rules again brings them in line with six types. Everything set for the old list
  // falls back to the defaults, the join to "/" and the SICK over VACATION rule to none.
  const T_WTD_RULES& R = WTD_Rules_Get();
  EXPECT_EQ(R.Tags.size(), 6u);
  EXPECT_EQ(R.CellJoin, "/");
  EXPECT_FALSE(WTD_Rules_IsOver(R, P_VAC, P_SICK));
}

TEST_F(DayCellTest, HowComesFromTheRulesOrTheExcusedFlag) {
  UseRules(R"("calc": {"VACATION": "reduce_norm", "SICK": "violation"})");
  std::vector<T_WTD_DOC> list = {
      Doc(1, kPerson, VACATION, monday_, monday_), Doc(2, kPerson, SICK, monday_, monday_),
      Doc(3, kPerson, TRIP, monday_, monday_), Doc(4, kPerson, ABSENT, monday_, monday_)};
  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  // Fills two parallel lists: docs[i] holds what the calculation needs, recs[i] points to the
  // record it came from.
  WTD_DayDocs(list, kPerson, monday_, docs, recs);
  ASSERT_EQ(docs.size(), 4u);
  EXPECT_EQ(docs[0].How, HOW_REDUCE);
  // A calc rule goes before the type's own excused flag, which decides only for types without a
  // rule.
  EXPECT_EQ(docs[1].How, HOW_VIOLATION);
  EXPECT_EQ(docs[2].How, HOW_CREDIT);     // excused type without a rule
  EXPECT_EQ(docs[3].How, HOW_VIOLATION);  // not excused, no rule
  EXPECT_EQ(docs[2].Type, P_TRIP);
  // The pointers lead into the caller's list, so that list must outlive them and must not grow
  // while they are in use.
  EXPECT_EQ(recs[3], &list[3]);
  EXPECT_FALSE(WTD_DocExcused(docs, 1));
  EXPECT_TRUE(WTD_DocExcused(docs, 0));
  // -1 is the "no winner" index of a segment; it is accepted and counts as not excused.
  EXPECT_FALSE(WTD_DocExcused(docs, -1));
}

}  // namespace
