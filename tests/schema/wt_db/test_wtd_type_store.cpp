// Deviation type store against a real engine: the loaded list in SORT order with the ru-RU
// texts, new types after every other with the tag of their ID, updates that never touch
// the tag, and the lookups.
#include "wt_db_test_support.h"
#include "wtd_type_store.h"

using namespace wtdbtest;

namespace {
class WtdTypeStore : public WtDbTest {};
}  // namespace

// The seeded types load in SORT order with their texts; a type without a ru-RU row loads
// with empty texts and gets the row on its first update; the tag and SORT never change.
TEST_F(WtdTypeStore, LoadAndUpdateKeepTagAndSort) {
  ASSERT_TRUE(WTD_Types_Load());
  ASSERT_GE(WTD_GetTypes().size(), 10u);
  EXPECT_EQ(WTD_GetTypes()[0].TAG, "VACATION");
  EXPECT_EQ(WTD_GetTypes()[0].CODE, u"ОТ");
  EXPECT_EQ(WTD_GetTypes()[0].NAME, u"Отпуск");
  EXPECT_TRUE(WTD_GetTypes()[0].IS_EXCUSED);
  const T_WTD_TYPE& truancy = *WTD_FindType(Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'TRUANCY'"));
  EXPECT_FALSE(truancy.IS_EXCUSED);
  EXPECT_EQ(WTD_TypeTags()[std::size_t(WTD_TypeIndex(truancy.ID))], "TRUANCY");

  ASSERT_TRUE(Sql("INSERT INTO WTD_TYPE (TAG, IS_EXCUSED, CLR, SORT, ACTIVE) VALUES ('BARE', 0, 255, 5, 0)"));
  const std::int32_t bare = Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'BARE'");
  ASSERT_TRUE(WTD_Types_Load());
  EXPECT_EQ(WTD_GetTypes()[0].ID, bare);  // SORT 5 comes before the seeds' 10
  EXPECT_EQ(WTD_GetTypes()[0].CODE, u"");
  EXPECT_FALSE(WTD_GetTypes()[0].ACTIVE);

  T_WTD_TYPE t = WTD_GetTypes()[0];
  t.CODE = u"ЗАП'ИСЬ10С";  // 10 characters, 8 stored
  t.NAME = u"Д'Артаньян";
  t.TAG = "OTHER";
  t.CLR = 0x00123456;
  t.ACTIVE = true;
  ASSERT_TRUE(WTD_Types_Save(t));
  EXPECT_EQ(Row(Cols({"TAG", "SORT", "CLR", "ACTIVE", "IS_EXCUSED"}), "WTD_TYPE WHERE ID = " + std::to_string(bare)),
            "BARE|5|1193046|1|0");
  EXPECT_EQ(Row(Cols({"CODE", "NAME"}), "WTD_TYPE_TXT WHERE LANG = 'ru-RU' AND ID_TYPE = " + std::to_string(bare)),
            "ЗАП'ИСЬ1|Д'Артаньян");
  t.NAME.clear();
  ASSERT_TRUE(WTD_Types_Save(t));
  EXPECT_EQ(Row(Cols({"NAME"}), "WTD_TYPE_TXT WHERE ID_TYPE = " + std::to_string(bare)), "NULL");
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE_TXT WHERE ID_TYPE = " + std::to_string(bare)));
}

// New types sort after every other (SORT 1 in an empty table) and are tagged USER_<ID>.
TEST_F(WtdTypeStore, NewTypesGetTheNextSortAndTheirTag) {
  ASSERT_TRUE(Sql("DELETE FROM WTD_TYPE_TXT"));
  ASSERT_TRUE(Sql("DELETE FROM WTD_TYPE"));
  CurrUserID = 4;
  T_WTD_TYPE t;
  t.CODE = u"Н1";
  t.NAME = u"Первый";
  ASSERT_TRUE(WTD_Types_Save(t));
  t.CODE = u"Н2";
  t.IS_EXCUSED = false;
  ASSERT_TRUE(WTD_Types_Save(t));
  ASSERT_TRUE(WTD_Types_Load());
  ASSERT_EQ(WTD_GetTypes().size(), 2u);
  const T_WTD_TYPE &a = WTD_GetTypes()[0], &b = WTD_GetTypes()[1];
  EXPECT_EQ(a.TAG, "USER_" + std::to_string(a.ID));
  EXPECT_EQ(b.TAG, "USER_" + std::to_string(b.ID));
  EXPECT_FALSE(b.IS_EXCUSED);
  EXPECT_EQ(b.CODE, u"Н2");
  EXPECT_EQ(Row(Cols({"SORT", "CREATED_BY"}), "WTD_TYPE WHERE ID = " + std::to_string(a.ID)), "1|4");
  EXPECT_EQ(Row(Cols({"SORT"}), "WTD_TYPE WHERE ID = " + std::to_string(b.ID)), "2");

  EXPECT_EQ(WTD_FindType(0), nullptr);
  EXPECT_EQ(WTD_FindType(b.ID + 100), nullptr);
  EXPECT_EQ(WTD_TypeIndex(b.ID + 100), -1);

  // A failed load is not the previous list.
  DB_Disconnect();
  EXPECT_FALSE(WTD_Types_Load());
  EXPECT_TRUE(WTD_GetTypes().empty());
}
