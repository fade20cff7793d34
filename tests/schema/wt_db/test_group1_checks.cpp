// Test-data group 1: what migrations 8 and 9 refuse (and that a refused member writes
// nothing), the user columns with and without the Admin user, and what their Down removes.
#include "migr_test_data.h"
#include "platform/base/codepage.h"
#include "test_data.h"
#include "wt_db_test_support.h"

using namespace wtdbtest;

namespace {

class Group1Checks : public WtDbTest {
 protected:
  void SetUp() override {
    WtDbTest::SetUp();
    if (HasFatalFailure()) return;
    DB_Disconnect();
  }
  int ApplyGroup() {
    std::int32_t n = 0;
    err_.clear();
    return TestData_ApplyGroup1(db_, Pw(), &n, &err_);
  }
  std::string Applied() { return Joined("SELECT VERSION FROM DB_SCHEMA WHERE KIND = 'G' ORDER BY VERSION"); }
  bool EndsWith(const std::string& tail) const {
    return err_.size() >= tail.size() && err_.compare(err_.size() - tail.size(), tail.size(), tail) == 0;
  }
  std::string err_;
};

}  // namespace

// Without persons neither 8 nor 9 runs.
TEST_F(Group1Checks, DeviationsAndPassesNeedTheTestStaff) {
  EXPECT_FALSE(Run(Migr_C_GROUP_0008_0001_TEST_DEVIATIONS, true));
  EXPECT_EQ(last_, "Нет тестовых сотрудников: сначала миграция 0003");
  EXPECT_FALSE(Run(Migr_C_GROUP_0009_0001_TEST_PASSES, true));
  EXPECT_EQ(last_, "Нет тестовых сотрудников: сначала миграция 0003");
}

// Migration 8 refuses persons who already have deviations and a missing type tag; the
// members before it stay applied, and the refused one leaves no row.
TEST_F(Group1Checks, DeviationsRefuseExistingRowsAndMissingTypes) {
  ASSERT_TRUE(Sql("DELETE FROM WTD_TYPE_TXT WHERE ID_TYPE IN (SELECT ID FROM WTD_TYPE WHERE TAG = 'ABSENCE_UNKNOWN')"));
  ASSERT_TRUE(Sql("DELETE FROM WTD_TYPE WHERE TAG = 'ABSENCE_UNKNOWN'"));
  EXPECT_EQ(ApplyGroup(), DB_SCHEMA_ERROR);
  EXPECT_TRUE(EndsWith("В справочнике нет вида ABSENCE_UNKNOWN: нужна миграция 0005")) << err_;
  EXPECT_EQ(Applied(), "3");
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD"), 0);

  ASSERT_TRUE(Sql("INSERT INTO WTD_TYPE (TAG, SORT) VALUES ('ABSENCE_UNKNOWN', 90)"));
  const std::int32_t p = Int("SELECT CAST(MIN(ID) AS INTEGER) FROM STAFF");
  ASSERT_TRUE(Sql("INSERT INTO WTD (ID_P, D0, D1, T0, T1) VALUES (" + std::to_string(p) + ", 0, 0, 0, 0)"));
  ASSERT_TRUE(Sql("INSERT INTO WTD (ID_P, D0, D1, T0, T1) VALUES (" + std::to_string(p) + ", 1, 1, 0, 0)"));
  EXPECT_EQ(ApplyGroup(), DB_SCHEMA_ERROR);
  EXPECT_TRUE(EndsWith("У тестовых сотрудников уже есть отклонения (2)")) << err_;
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD"), 2);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_HIST"), 0);
}

// With an Admin user every author column names it (CHANGED_BY only where there was a
// change); Down takes the test persons' deviations, hand-made ones too, and no other.
TEST_F(Group1Checks, AdminAuthorsAndDownScope) {
  std::string e;
  ASSERT_TRUE(TestData_PrepareStand(db_, Pw(), &e)) << e;
  const std::int32_t admin = AddUser("Admin");
  const std::int32_t g = AddGroup("Охрана", 0);
  const std::int32_t guard = AddPerson(g, "Сторожев");
  ASSERT_EQ(ApplyGroup(), 0) << err_;
  const std::string a = std::to_string(admin);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE CREATED_BY IS DISTINCT FROM " + a +
                " OR (CHANGED_T IS NULL) <> (CHANGED_BY IS NULL) OR CHANGED_BY <> " + a),
            0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_HIST WHERE USER_ID IS DISTINCT FROM " + a), 0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM CARDS WHERE CREATED_BY IS DISTINCT FROM " + a), 0);

  const std::int32_t test = Int("SELECT CAST(MIN(S.ID) AS INTEGER) FROM STAFF S JOIN PG G ON G.ID = S.ID_GROUP "
                                "WHERE G.NAME = 'Бухгалтерия'");
  for (std::int32_t p : {guard, test}) {
    ASSERT_TRUE(Sql("INSERT INTO WTD (ID_P, D0, D1, T0, T1) VALUES (" + std::to_string(p) + ", 0, 0, 0, 0)"));
    ASSERT_TRUE(Sql("INSERT INTO WTD_HIST (ID_WTD, ACTION, ID_P) VALUES (1, 1, " + std::to_string(p) + ")"));
  }
  ASSERT_TRUE(Run(Migr_C_GROUP_0009_0001_TEST_PASSES, false)) << last_;
  ASSERT_TRUE(Run(Migr_C_GROUP_0008_0001_TEST_DEVIATIONS, false)) << last_;
  EXPECT_EQ(Joined("SELECT ID_P FROM WTD"), std::to_string(guard));
  EXPECT_EQ(Joined("SELECT ID_P FROM WTD_HIST"), std::to_string(guard));
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF WHERE ID_CARD IS NOT NULL"), 0);
}

// Migration 9 needs exactly one ZRG turnstile with a serial number at access object 2, and
// none of the set's events and cards.
TEST_F(Group1Checks, PassesNeedOneTurnstileAndNoCardsOfTheSet) {
  ASSERT_TRUE(Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO) VALUES (5, 4, 0, 2)"));  // no serial number
  ASSERT_TRUE(Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO) VALUES (6, 4, 77, 3)"));  // another object
  EXPECT_EQ(ApplyGroup(), DB_SCHEMA_ERROR);
  EXPECT_TRUE(EndsWith("Нужен один турникет на объекте 2 «Здание» (DEV_INFO, тип 4), найдено 0: проходы "
                       "заводятся в базу стенда"))
      << err_;
  EXPECT_EQ(Applied(), "3,8");
  ASSERT_TRUE(Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO) VALUES (7, 4, 78, 2)"));
  ASSERT_TRUE(Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AO) VALUES (8, 4, 79, 2)"));
  EXPECT_EQ(ApplyGroup(), DB_SCHEMA_ERROR);
  EXPECT_TRUE(EndsWith("найдено 2: проходы заводятся в базу стенда")) << err_;
  ASSERT_TRUE(Sql("DELETE FROM DEV_INFO WHERE ID_DEV = 8"));

  struct CASE {
    std::string setup, undo, message;
  } cases[] = {
      {"INSERT INTO HW_EVNTS_ZRG_UDP (ID_DEV, T, ID_EVNT) VALUES (1, 1, 1000000007)",
       "DELETE FROM HW_EVNTS WHERE ID_EVNT = 1000000007", "Проходы набора уже есть (1): проходы заводятся в базу без них"},
      {"INSERT INTO CARDS (ID_CARD) VALUES (9100999)", "DELETE FROM CARDS",
       "Карты набора уже выданы (1): проходы заводятся в базу без них"},
      {"UPDATE STAFF SET ID_CARD = 9100500 WHERE SURNAME = 'Архипов'", "UPDATE STAFF SET ID_CARD = NULL",
       "Карты набора уже у сотрудников (1): проходы заводятся в базу без них"},
      {"UPDATE STAFF SET ID_CARD = 5 WHERE SURNAME IN ('Архипов', 'Белова')", "UPDATE STAFF SET ID_CARD = NULL",
       "У тестовых сотрудников уже есть карты (2): проходы заводятся в базу без них"},
  };
  for (const CASE& c : cases) {
    ASSERT_TRUE(Sql(c.setup)) << last_;
    EXPECT_EQ(ApplyGroup(), DB_SCHEMA_ERROR);
    EXPECT_TRUE(EndsWith(c.message)) << err_;
    EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS WHERE ID_EVNT <> 1000000007"), 0);
    ASSERT_TRUE(Sql(c.undo)) << last_;
  }
  EXPECT_EQ(ApplyGroup(), 0) << err_;
  EXPECT_EQ(Applied(), "3,8,9");
  EXPECT_EQ(Joined("SELECT DISTINCT ID_DEV || ':' || SN FROM HW_EVNTS"), "7:78");
}

// The developer program: the password only from ISC_PASSWORD, then the same group
// operations as the fixture.
TEST_F(Group1Checks, ToolAppliesAndRollsBackTheGroup) {
  const std::string tool = VST_TEST_DATA_TOOL;
  // In a sanitizer build the leak tracer trips over the client library's dynamic TLS at the
  // tool's exit; leaks are checked in this process, not in the child.
  const std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
  const std::vector<std::string> env = {"ISC_PASSWORD=" + fb_->Password(), noLeakCheck};
  std::string out;
  EXPECT_EQ(fb_->Run(tool, {"apply", db_}, {"ISC_PASSWORD=", noLeakCheck}, &out), 2);
  EXPECT_EQ(fb_->Run(tool, {"apply"}, env, &out), 2);
  ASSERT_EQ(fb_->Run(tool, {"apply", db_}, env, &out), 0) << out;
  EXPECT_NE(out.find("apply: 3"), std::string::npos) << out;
  EXPECT_EQ(Applied(), "3,8,9");
  ASSERT_EQ(fb_->Run(tool, {"rollback", db_}, env, &out), 0) << out;
  EXPECT_NE(out.find("rollback: 3"), std::string::npos) << out;
  EXPECT_EQ(Applied(), "");
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE TYPE = 4 AND ID_AO = 2"), 1);  // the stand stays
}
