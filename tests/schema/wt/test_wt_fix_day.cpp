// Corrections of a journal day: the stays laid out from the paired passes, a corrected
// arrival or departure merged into them, the figures written back into the day slot and the
// person's total, and the device-only times of the correction editor.
#include "wt_fix_day.h"
#include "wt_test_support.h"

using namespace wttest;

namespace {

// The journal's pass element as its report defines it (head, then the pass fields).
struct T_PASS_DATA {
  DWORD SN, SN1, ID_EVNT;
  BYTE D_TYPE, EVNT_GROUP, EVNT_TYPE, IS_PASS;
  WORD IS_FP;
  std::int16_t iMRV0, iMRV1;
  DWORD I_OBJ;
  std::int64_t dT, T0, T1;
  DWORD PassDone;
};
struct T_ELEM_PASS : T_ELEM_HEAD {
  T_PASS_DATA Data{};
};

enum : BYTE { ENTRY = 1, EXIT = 2 };

std::string SegsText(const std::vector<WT_FIX_SEG>& segs) {
  std::string s;
  for (const WT_FIX_SEG& g : segs) s += "{" + std::to_string(g.In) + "," + std::to_string(g.Out) + "}";
  return s;
}

TEST(FixMerge, Cases) {
  const std::int32_t none = -1;
  const std::vector<WT_FIX_SEG> twoStays = {{HM(9, 0), HM(12, 0)}, {HM(13, 0), HM(17, 30)}};
  struct CASE {
    const char* what;
    std::vector<WT_FIX_SEG> segs;
    std::int32_t in, out;              // the correction
    std::int32_t worked, first, last;  // the merged figures
  };
  // clang-format off
  const CASE cases[] = {
      {"no passes, both corrected", {}, HM(9, 0), HM(18, 0), 9 * 3600, HM(9, 0), HM(18, 0)},
      {"arrival moved later", {{HM(8, 50), HM(12, 0)}, {HM(13, 0), HM(17, 30)}}, HM(9, 0), none,
       3 * 3600 + 4 * 3600 + 1800, HM(9, 0), HM(17, 30)},
      {"arrival after the morning stay drops it", twoStays, HM(12, 30), none, 5 * 3600, HM(12, 30), HM(17, 30)},
      {"arrival at the end of a stay drops it", twoStays, HM(12, 0), none, 5 * 3600 + 1800, HM(12, 0), HM(17, 30)},
      {"departure before a later entry drops that stay", twoStays, none, HM(12, 30), 3 * 3600 + 1800, HM(9, 0),
       HM(12, 30)},
      {"lone entry and a corrected departure", {{HM(8, 0), none}}, none, HM(17, 0), 9 * 3600, HM(8, 0), HM(17, 0)},
      {"lone exit and a corrected arrival", {{none, HM(17, 0)}}, HM(8, 0), none, 9 * 3600, HM(8, 0), HM(17, 0)},
      {"arrival not before departure", {}, HM(18, 0), HM(9, 0), 0, HM(18, 0), HM(9, 0)},
      {"arrival not before departure, with stays", {{HM(9, 0), HM(17, 0)}}, HM(18, 0), HM(9, 0), 0, HM(18, 0),
       HM(9, 0)},
      {"no correction", {{HM(9, 0), HM(12, 0)}, {HM(13, 0), none}, {none, HM(19, 0)}}, none, none, 3 * 3600,
       HM(9, 0), HM(12, 0)},
      {"nothing at all", {}, none, none, 0, none, none},
      {"stay past midnight", {{HM(22, 0), HM(30, 0)}}, HM(21, 0), none, 9 * 3600, HM(21, 0), HM(30, 0)},
  };
  // clang-format on
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    WT_FIX_SUM s = WTFix_Merge(c.segs, c.in, c.out);
    EXPECT_EQ(s.Worked, c.worked);
    EXPECT_EQ(s.First, c.first);
    EXPECT_EQ(s.Last, c.last);
  }
}

class FixDayTest : public WtTest {
 protected:
  void SetUp() override {
    WtTest::SetUp();
    day0_ = Day(3, 3, 2025);
    person_.Data.Id_P = 42;
  }
  void TearDown() override {
    person_.Data.list_Pass.Clear();
    WtTest::TearDown();
  }
  // A pass on day index i at hh:mm of that day; an entry paired with its exit at exitHM.
  void Pass(int i, BYTE kind, std::int32_t at, DWORD done, std::int32_t exitAt = -1) {
    T_ELEM_PASS p;
    p.Data.iMRV0 = std::int16_t(i);
    p.Data.IS_PASS = kind;
    p.Data.T0 = day0_ + i * 86400 + at;
    p.Data.T1 = exitAt >= 0 ? day0_ + i * 86400 + exitAt : 0;
    p.Data.PassDone = done;
    person_.Data.list_Pass.Add(&p, sizeof p);
  }
  std::int64_t D(int i) const { return day0_ + i * 86400; }
  T_WT_FIX Fix(std::int32_t person, int i, std::int32_t in, std::int32_t out) const {
    T_WT_FIX f;
    f.ID_P = person;
    f.D = D(i);
    f.T_IN = in;
    f.T_OUT = out;
    return f;
  }

  std::int64_t day0_ = 0;
  T_ELEM_P_MRV person_;
};

TEST_F(FixDayTest, StaysOfADay) {
  Pass(0, ENTRY, HM(8, 50), 2, HM(12, 0));
  Pass(0, EXIT, HM(12, 0), 2);              // the exit half adds nothing
  Pass(0, ENTRY, HM(13, 0), 1);             // entry without exit
  Pass(0, EXIT, HM(19, 0), 1);              // exit without entry
  Pass(0, ENTRY, HM(20, 0), 0);             // not part of a stay
  Pass(1, ENTRY, HM(9, 0), 2, HM(18, 0));   // another day
  Pass(0, ENTRY, HM(22, 0), 2, HM(30, 0));  // a stay past midnight
  EXPECT_EQ(SegsText(WT_DayPassSegs<T_ELEM_PASS>(person_, 0, D(0))),
            "{31800,43200}{46800,-1}{-1,68400}{79200,108000}");
  EXPECT_EQ(SegsText(WT_DayPassSegs<T_ELEM_PASS>(person_, 1, D(1))), "{32400,64800}");
  EXPECT_EQ(SegsText(WT_DayPassSegs<T_ELEM_PASS>(person_, 2, D(2))), "");
}

TEST_F(FixDayTest, CorrectionRewritesTheDaySlot) {
  Pass(0, ENTRY, HM(8, 50), 2, HM(12, 0));
  Pass(0, EXIT, HM(12, 0), 2);
  Pass(0, ENTRY, HM(13, 0), 2, HM(17, 30));
  Pass(0, EXIT, HM(17, 30), 2);
  T_MRV_DAY& s = person_.Data.MRV[0];
  s.dT = 3 * 3600 + 600 + 4 * 3600 + 1800;
  s.T0 = D(0) + HM(8, 50);
  s.T1 = D(0) + HM(17, 30);
  person_.Data.MRV[1].dT = 1000;
  person_.Data.dTtotal = s.dT + 1000;

  std::vector<T_WT_FIX> fixes = {Fix(42, 0, HM(7, 0), HM(20, 0)),  // replaced by the later one
                                 Fix(43, 0, HM(10, 0), -1),        // another person
                                 Fix(42, 1, HM(11, 0), -1),        // another day
                                 Fix(42, 0, HM(9, 0), -1)};
  WTFix_ApplyToDay<T_ELEM_PASS>(person_, 0, D(0), fixes);
  EXPECT_EQ(s.dT, 3 * 3600 + 4 * 3600 + 1800);
  EXPECT_EQ(person_.Data.dTtotal, s.dT + 1000);
  EXPECT_EQ(s.T0, D(0) + HM(9, 0));
  EXPECT_EQ(s.T1, D(0) + HM(17, 30));
  EXPECT_EQ(s.FixIn, 1);
  EXPECT_EQ(s.FixOut, 0);
}

TEST_F(FixDayTest, CorrectionOfADayWithoutPasses) {
  T_MRV_DAY& s = person_.Data.MRV[2];
  WTFix_ApplyToDay<T_ELEM_PASS>(person_, 2, D(2), {Fix(42, 2, HM(9, 0), HM(18, 0))});
  EXPECT_EQ(s.dT, 9 * 3600);
  EXPECT_EQ(person_.Data.dTtotal, 9 * 3600);
  EXPECT_EQ(s.T0, D(2) + HM(9, 0));
  EXPECT_EQ(s.T1, D(2) + HM(18, 0));
  EXPECT_EQ(s.FixIn, 1);
  EXPECT_EQ(s.FixOut, 1);
  // Only the arrival, and no passes: nothing worked, no departure.
  WTFix_ApplyToDay<T_ELEM_PASS>(person_, 3, D(3), {Fix(42, 3, HM(9, 0), -1)});
  EXPECT_EQ(person_.Data.MRV[3].dT, 0);
  EXPECT_EQ(person_.Data.MRV[3].T1, 0);
  EXPECT_EQ(person_.Data.MRV[3].FixOut, 0);
}

TEST_F(FixDayTest, DayWithoutCorrectionKeepsItsFiguresAndLosesItsFlags) {
  Pass(0, ENTRY, HM(9, 0), 2, HM(18, 0));
  T_MRV_DAY& s = person_.Data.MRV[0];
  s.dT = 32400;
  s.T0 = D(0) + HM(9, 0);
  s.FixIn = s.FixOut = 1;  // left from an earlier application
  person_.Data.dTtotal = 32400;
  WTFix_ApplyToDay<T_ELEM_PASS>(person_, 0, D(0), {Fix(42, 1, HM(10, 0), -1)});
  EXPECT_EQ(s.dT, 32400);
  EXPECT_EQ(s.T0, D(0) + HM(9, 0));
  EXPECT_EQ(s.FixIn | s.FixOut, 0);
  EXPECT_EQ(person_.Data.dTtotal, 32400);
  WTFix_ApplyToDay<T_ELEM_PASS>(person_, 40, D(40), {Fix(42, 40, HM(10, 0), -1)});  // out of the period
  EXPECT_EQ(person_.Data.dTtotal, 32400);
}

TEST_F(FixDayTest, DeviceTimes) {
  std::int32_t first = 0, last = 0;
  EXPECT_FALSE(WT_DayDeviceTimes<T_ELEM_PASS>(person_, 0, D(0), first, last));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
  Pass(0, EXIT, HM(18, 5), 1);
  EXPECT_TRUE(WT_DayDeviceTimes<T_ELEM_PASS>(person_, 0, D(0), first, last));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, HM(18, 5));
  Pass(0, ENTRY, HM(8, 55), 2, HM(12, 0));
  Pass(0, ENTRY, HM(13, 0), 1);
  EXPECT_TRUE(WT_DayDeviceTimes<T_ELEM_PASS>(person_, 0, D(0), first, last));
  EXPECT_EQ(first, HM(8, 55));
  EXPECT_EQ(last, HM(18, 5));
}

}  // namespace
