// Correction store against a real engine: changes with their history rows, NULL times read
// as -1, the inclusive period, the day's latest correction, slices of persons; and the
// reason and time texts.
#include "wt_db_test_support.h"
#include "wt_dates.h"
#include "wt_fix_store.h"

using namespace wtdbtest;

namespace {

class WtFixStore : public WtDbTest {
 protected:
  void SetUp() override {
    WtDbTest::SetUp();
    if (HasFatalFailure()) return;
    group_ = AddGroup("Цех", 0);
    ivan_ = AddPerson(group_, "Иванов");
  }
  static std::int64_t Feb(int d) { return WT_MakeDate(d, 2, 2025); }
  T_WT_FIX Fix(std::int32_t person, int day, std::int32_t in, std::int32_t out) const {
    T_WT_FIX f;
    f.ID_P = person;
    f.D = Feb(day);
    f.T_IN = in;
    f.T_OUT = out;
    f.REASON = 1;
    return f;
  }
  std::int32_t LastId() { return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM WT_FIX"); }
  std::int32_t group_ = 0, ivan_ = 0;
};

}  // namespace

// Arrival only: the departure is stored NULL and comes back -1; reason 4 without a comment
// is the editor's business and stored with NULL; an update changes only times, reason and
// comment; deletion hides the correction from the loads but not from the day's history.
TEST_F(WtFixStore, ChangesAndHistoryOfADay) {
  CurrUserID = 3;
  T_WT_FIX f = Fix(ivan_, 28, 9 * 3600, -1);
  f.REASON = 4;
  ASSERT_TRUE(WTFix_Save(f));
  const std::int32_t id = LastId();
  EXPECT_EQ(Row(Cols({"T_IN", "T_OUT", "REASON", "NOTE", "ACTIVE", "CREATED_BY"}),
                "WT_FIX WHERE ID = " + std::to_string(id)),
            "32400|NULL|4|NULL|1|3");
  T_WT_FIX day;
  ASSERT_TRUE(WTFix_LoadDay(ivan_, Feb(28), day));
  EXPECT_EQ(day.ID, id);
  EXPECT_EQ(day.T_OUT, -1);
  EXPECT_EQ(WT_FmtHM(day.T_OUT), u"");

  T_WT_FIX e = day;
  e.ID_P = ivan_ + 50;
  e.D = Feb(1);
  e.T_OUT = 18 * 3600;
  e.NOTE = u"пропуск забыл дома, д'Артаньян";
  CurrUserID = 0;
  ASSERT_TRUE(WTFix_Save(e));
  EXPECT_EQ(Row(Cols({"ID_P", "D", "T_OUT", "NOTE", "CHANGED_BY"}), "WT_FIX WHERE ID = " + std::to_string(id)),
            std::to_string(ivan_) + "|" + std::to_string(Feb(28)) + "|64800|пропуск забыл дома, д'Артаньян|NULL");

  CurrUserID = 9;
  ASSERT_TRUE(WTFix_Delete(e));
  EXPECT_EQ(Row(Cols({"ACTIVE", "CHANGED_BY"}), "WT_FIX WHERE ID = " + std::to_string(id)), "0|9");
  std::vector<T_WT_FIX> list;
  ASSERT_TRUE(WTFix_Load({DWORD(ivan_)}, Feb(1), Feb(28), list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(WTFix_LoadDay(ivan_, Feb(28), day));
  EXPECT_EQ(day.ID, 0);

  std::vector<T_WT_FIX_HIST> h;
  ASSERT_TRUE(WTFix_Hist_Load(ivan_, Feb(28), h));
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].ACTION, WT_HIST_CREATED);
  EXPECT_EQ(h[0].USER_ID, 3);
  EXPECT_EQ(h[0].Fix.T_OUT, -1);
  EXPECT_EQ(h[1].ACTION, WT_HIST_CHANGED);
  EXPECT_EQ(h[1].USER_ID, 0);
  EXPECT_EQ(h[1].Fix.T_OUT, 64800);
  EXPECT_EQ(h[1].Fix.NOTE, e.NOTE);
  EXPECT_EQ(h[2].ACTION, WT_HIST_DELETED);
  EXPECT_FALSE(h[2].Fix.ACTIVE);
  EXPECT_EQ(h[2].Fix.ID, id);
}

// The period includes both ends; of two active corrections of a day the later one counts; a
// failed query leaves the record alone.
TEST_F(WtFixStore, PeriodAndDayLoads) {
  for (int d : {1, 14, 28}) ASSERT_TRUE(WTFix_Save(Fix(ivan_, d, 8 * 3600, 17 * 3600)));
  ASSERT_TRUE(WTFix_Save(Fix(ivan_, 14, 10 * 3600, -1)));
  const std::int32_t later = LastId();
  std::vector<T_WT_FIX> list;
  ASSERT_TRUE(WTFix_Load({DWORD(ivan_)}, Feb(1), Feb(28), list));
  EXPECT_EQ(list.size(), 4u);
  ASSERT_TRUE(WTFix_Load({DWORD(ivan_)}, Feb(2), Feb(27), list));
  EXPECT_EQ(list.size(), 2u);
  ASSERT_TRUE(WTFix_Load({}, Feb(1), Feb(28), list));
  EXPECT_TRUE(list.empty());

  T_WT_FIX day;
  ASSERT_TRUE(WTFix_LoadDay(ivan_, Feb(14), day));
  EXPECT_EQ(day.ID, later);
  EXPECT_EQ(day.T_IN, 36000);

  DB_Disconnect();
  T_WT_FIX keep = Fix(ivan_, 5, 1, 2);
  keep.ID = 77;
  EXPECT_FALSE(WTFix_LoadDay(ivan_, Feb(14), keep));
  EXPECT_EQ(keep.ID, 77);
  EXPECT_EQ(keep.T_IN, 1);
}

// 600 persons: two slices, both searched.
TEST_F(WtFixStore, PersonsGoInSlices) {
  const std::int32_t other = AddPerson(group_, "Петров");
  std::vector<DWORD> ids(600);
  for (std::size_t i = 0; i < ids.size(); i++) ids[i] = DWORD(800000 + i);
  ids[0] = DWORD(ivan_);
  ids[599] = DWORD(other);
  ASSERT_TRUE(WTFix_Save(Fix(ivan_, 3, 1, 2)));
  ASSERT_TRUE(WTFix_Save(Fix(other, 3, 1, 2)));
  std::vector<T_WT_FIX> list;
  ASSERT_TRUE(WTFix_Load(ids, Feb(1), Feb(28), list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].ID_P, ivan_);
  EXPECT_EQ(list[1].ID_P, other);
}

TEST(WtFixTexts, ReasonsAndTimes) {
  const std::pair<std::int32_t, std::u16string> reasons[] = {
      {0, u""}, {1, u"Забыл отметиться"}, {2, u"Потерял идентификатор"}, {3, u"Работает удалённо"},
      {4, u"Другое"}, {5, u""}};
  for (const auto& [code, text] : reasons) EXPECT_EQ(WTFix_ReasonTxt(code), text) << code;
  const std::pair<std::int32_t, std::u16string> times[] = {
      {0, u"00:00"}, {3661, u"01:01"}, {86399, u"23:59"}, {-1, u""}, {90000, u"25:00"}};
  for (const auto& [secs, text] : times) EXPECT_EQ(WT_FmtHM(secs), text) << secs;
}
