// The loads of a working-time report: the report list's persons only, the types loaded on
// demand, the rules and the times-of-day flag read on every load.
#include "wt_db_test_support.h"
#include "wt_dates.h"
#include "wt_fix_store.h"
#include "wt_list_load.h"
#include "wt_settings_store.h"
#include "wtd_store.h"

using namespace wtdbtest;

namespace {

// Gives the test one group with three persons, entered in list_ in the order a_, b_, c_; dropping
// one of them shows whether a load really follows the list.
class WtListLoad : public WtDbTest {
 protected:
  void SetUp() override {
    WtDbTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // inserts below would run on a broken setup.
    if (HasFatalFailure()) return;
    const std::int32_t g = AddGroup("Отдел", 0);
    a_ = AddPerson(g, "Алексеев");
    b_ = AddPerson(g, "Борисов");
    c_ = AddPerson(g, "Васильев");
    for (std::int32_t p : {a_, b_, c_}) AddToList(p);
  }
  void AddToList(std::int32_t person) {
    T_ELEM_P_MRV e;
    e.Data.Id_P = DWORD(person);
    list_.Add(&e, sizeof e);
  }
  static std::int64_t Apr(int d) { return WT_MakeDate(d, 4, 2025); }

  C_LIST list_;
  std::int32_t a_ = 0, b_ = 0, c_ = 0;
};

}  // namespace

TEST_F(WtListLoad, DeviationsAndCorrectionsOfTheListsPersons) {
  list_.Del(list_.Find(2));  // b_ leaves the report
  const std::int32_t type = Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'TRIP'");
  // b_ gets the same records as the others: a load that ignored the list would return three rows,
  // not two.
  for (std::int32_t p : {a_, b_, c_}) {
    T_WTD_DOC d;
    d.ID_P = p;
    d.D0 = Apr(3);
    d.D1 = Apr(4);
    d.ID_TYPE = type;
    ASSERT_TRUE(WTD_Save(d));
    T_WT_FIX f;
    f.ID_P = p;
    f.D = Apr(7);
    f.T_IN = 3600;
    ASSERT_TRUE(WTFix_Save(f));
  }
  ASSERT_TRUE(WT_WtdTime_Save(true));
  // No types may be loaded yet, or the later non-empty check would not show that the load fetches
  // them itself.
  ASSERT_TRUE(WTD_GetTypes().empty());

  EXPECT_EQ(WT_ListPersons(list_), (std::vector<DWORD>{DWORD(a_), DWORD(c_)}));
  // Starts with one element, so a size of 2 also shows that old content is replaced; appending
  // would give 3.
  std::vector<T_WTD_DOC> docs(1);
  ASSERT_TRUE(WTD_LoadForList(list_, Apr(1), Apr(30), docs));
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0].ID_P, a_);
  EXPECT_EQ(docs[1].ID_P, c_);
  EXPECT_FALSE(WTD_GetTypes().empty());
  EXPECT_EQ(WTD_CurrRules.Tags.size(), WTD_GetTypes().size());
  EXPECT_TRUE(WTD_TimeOfDayInUse);

  ASSERT_TRUE(WT_WtdTime_Save(false));
  // The deviations end on 4 April, one day before this period.
  ASSERT_TRUE(WTD_LoadForList(list_, Apr(5), Apr(30), docs));
  EXPECT_TRUE(docs.empty());
  EXPECT_FALSE(WTD_TimeOfDayInUse);

  std::vector<T_WT_FIX> fixes;
  // The correction's day, 7 April, is the period's last day and still counts.
  ASSERT_TRUE(WTFix_LoadForList(list_, Apr(1), Apr(7), fixes));
  ASSERT_EQ(fixes.size(), 2u);
  EXPECT_EQ(fixes[0].ID_P, a_);
  EXPECT_EQ(fixes[1].ID_P, c_);
  ASSERT_TRUE(WTFix_LoadForList(list_, Apr(8), Apr(30), fixes));
  EXPECT_TRUE(fixes.empty());

  // Without types and without the database the load fails.
  WTD_TypeList.clear();
  DB_Disconnect();
  EXPECT_FALSE(WTD_LoadForList(list_, Apr(1), Apr(30), docs));
  EXPECT_FALSE(WTFix_LoadForList(list_, Apr(1), Apr(30), fixes));
}
