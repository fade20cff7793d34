// SQL building blocks of the working-time stores: value texts and ID lists, the column
// readers over real fetched columns, and the user cache behind the logins.
#include "wt_db_test_support.h"

using namespace wtdbtest;

// Value forms: NULL where a value is absent, decimal numbers, quotes doubled after the cut
// (a quote must never be left single or split from its double).
TEST(WtSqlValues, NumbersTextsAndIdLists) {
  EXPECT_EQ(WT_SqlNum(-5), "-5");
  EXPECT_EQ(WT_SqlNum(1785531600), "1785531600");
  EXPECT_EQ(WT_SqlId(0), "NULL");
  EXPECT_EQ(WT_SqlId(17), "17");
  EXPECT_EQ(WT_SqlOpt(-1), "NULL");
  EXPECT_EQ(WT_SqlOpt(0), "0");

  EXPECT_EQ(WT_SqlText(u"", 256), "NULL");
  EXPECT_EQ(WT_SqlText(u"O'Neil", 256), "'O''Neil'");
  EXPECT_EQ(WT_SqlText(u"Д'Арк", 256), Cp1251FromUtf8("'Д''Арк'"));
  EXPECT_EQ(WT_SqlText(std::u16string(300, u'я'), 256), "'" + std::string(256, '\xFF') + "'");
  EXPECT_EQ(WT_SqlText(u"ab'cd", 3), "'ab'''");  // the cut keeps a whole doubled quote

  const std::vector<DWORD> ids = {5, 7, 9};
  EXPECT_EQ(WT_IdList(ids, 0, 500), "5,7,9");
  EXPECT_EQ(WT_IdList(ids, 2, 1), "9");
  EXPECT_EQ(WT_IdList(ids, 3, 500), "");
  EXPECT_EQ(WT_IdList({4294967295u}, 0, 1), "4294967295");
}

TEST(WtSqlValues, BoundTextsAreCutAndEmptyIsNull) {
  WT_PARAMS p;
  p.Text(u"", 32);
  p.Text(std::u16string(40, u'x'), 32);
  p.Text(std::u16string(300, u'ж'), 256);
  ASSERT_EQ(p.Vals.size(), 3u);
  EXPECT_EQ(p.Vals[0].Type, DB_TBL_FIELD_TYPE_UNDEFINED);
  EXPECT_EQ(std::string(p.Vals[1].Bytes.Txt), std::string(32, 'x'));
  EXPECT_EQ(std::string(p.Vals[2].Bytes.Txt), std::string(256, '\xE6'));  // past the 255 of SetTxt
}

namespace {

std::vector<std::int64_t> g_Ints;
std::vector<std::string> g_Texts;
std::vector<bool> g_Nulls;

// Columns: NULL INTEGER, CHAR(10), SMALLINT, BIGINT, VARCHAR, INTEGER, text read as a number.
void OnRow(XSQLVAR* col) {
  for (int i = 0; i < 7; i++) {
    g_Ints.push_back(WT_ColInt(col[i]));
    g_Texts.push_back(WT_ColText(col[i]));
    g_Nulls.push_back(WT_ColIsNull(col[i]));
  }
  g_Texts.push_back(Utf8FromUtf16(WT_ColWText(col[4])));
}

}  // namespace

class WtSqlDb : public WtDbTest {};

// Column readers over the engine's own descriptions: sign extension, NULLs, blank-padded
// CHAR, non-number columns giving 0, Windows-1251 texts converted.
TEST_F(WtSqlDb, ColumnReadersFollowTheDescribedTypes) {
  ASSERT_TRUE(WT_Select(Cp1251FromUtf8("SELECT CAST(NULL AS INTEGER), CAST('abcd' AS CHAR(10)), CAST(-3 AS "
                                       "SMALLINT), CAST(-5000000000 AS BIGINT), CAST('Ёлка' AS VARCHAR(10)), "
                                       "CAST(-7 AS INTEGER), CAST('12' AS VARCHAR(5)) FROM RDB$DATABASE"),
                        7, OnRow));
  EXPECT_EQ(g_Ints, (std::vector<std::int64_t>{0, 0, -3, -5000000000LL, 0, -7, 0}));
  EXPECT_EQ(g_Texts, (std::vector<std::string>{"", "abcd", "", "", Cp1251FromUtf8("Ёлка"), "", "12", "Ёлка"}));
  EXPECT_EQ(g_Nulls, (std::vector<bool>{true, false, false, false, false, false, false}));
}

// The user cache: exact login match, a user created after the load found by the reload,
// logins by ID; a failing load leaves nothing to find.
TEST_F(WtSqlDb, UsersAreFoundByExactLoginAndReloadedOnAMiss) {
  const std::int32_t admin = AddUser("Admin");
  const std::int32_t olga = AddUser("Ольга");
  ASSERT_TRUE(WT_Users_Load());

  Login("Admin");
  EXPECT_EQ(WT_CurrUserId(), admin);
  Login("ADMIN");
  EXPECT_EQ(WT_CurrUserId(), 0);  // letter case counts
  Login("Ольга");
  EXPECT_EQ(WT_CurrUserId(), olga);
  EXPECT_EQ(WT_UserLogin(olga), u"Ольга");
  EXPECT_EQ(WT_UserLogin(0), u"");

  const std::int32_t late = AddUser("Пётр");  // after the cache was loaded
  Login("Пётр");
  EXPECT_EQ(WT_CurrUserId(), late);
  EXPECT_EQ(WT_UserLogin(late), u"Пётр");
  EXPECT_EQ(WT_UserLogin(late + 100), u"");

  DB_Disconnect();
  EXPECT_FALSE(WT_Users_Load());
  Login("Admin");
  EXPECT_EQ(WT_CurrUserId(), 0);
  EXPECT_EQ(WT_UserLogin(admin), u"");
}

// The author of every write is CurrUserID, NULL when nobody is logged in.
TEST(WtSqlValues, AuthorIsTheLoggedInUsersId) {
  CurrUserID = 0;
  EXPECT_EQ(WT_AuthorSql(), "NULL");
  CurrUserID = 42;
  EXPECT_EQ(WT_AuthorSql(), "42");
  CurrUserID = 0;
}
