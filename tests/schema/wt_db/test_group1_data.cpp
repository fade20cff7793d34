// Test-data group 1 applied through the fixture tool: migrations 8 (deviations with their
// history) and 9 (cards and passes) on the stand, their refusals, their scenarios, and the
// same rows again after a rollback.
#include "migr_test_data.h"
#include "platform/base/codepage.h"
#include "test_data.h"
#include "wt_db_test_support.h"

using namespace wtdbtest;

namespace {

class Group1Data : public WtDbTest {
 protected:
  void SetUp() override {
    WtDbTest::SetUp();
    if (HasFatalFailure()) return;
    DB_Disconnect();  // the store layer is not used here
    std::string err;
    ASSERT_TRUE(TestData_PrepareStand(db_, Pw(), &err)) << err;
  }
  int ApplyGroup(std::int32_t* n = nullptr) {
    std::int32_t count = 0;
    err_.clear();
    const int rc = TestData_ApplyGroup1(db_, Pw(), &count, &err_);
    if (n) *n = count;
    return rc;
  }
  int RollbackGroup(std::int32_t* n = nullptr) {
    std::int32_t count = 0;
    err_.clear();
    const int rc = TestData_RollbackGroup1(db_, Pw(), &count, &err_);
    if (n) *n = count;
    return rc;
  }
  // Day d of the test calendar as a number text.
  static std::string D(int d) { return std::to_string(Tst_DayDate(d)); }
  // Deviations of a person by surname: "TAG d0-d1[ timed]" in start order.
  std::string DevsOf(const std::string& surname) {
    return Joined("SELECT T.TAG || ' ' || ((W.D0 - " + D(0) + ") / 86400) || '-' || ((W.D1 - " + D(0) +
                      ") / 86400) || SUBSTRING(' timed' FROM 1 FOR IIF(W.T0 <> 0, 6, 0)) FROM WTD W JOIN WTD_TYPE T ON T.ID = W.ID_TYPE "
                      "JOIN STAFF S ON S.ID = W.ID_P WHERE S.SURNAME = '" +
                      surname + "' AND W.ACTIVE = 1 ORDER BY W.D0, W.ID",
                  ", ");
  }
  // Everything generated, without the generated IDs: persons by surname, cards, events.
  std::string Dump() {
    return Joined("SELECT S.SURNAME || '|' || T.TAG || '|' || W.D0 || '|' || W.D1 || '|' || W.T0 || '|' || "
                  "COALESCE(W.DOC_NUM, '-') || '|' || COALESCE(W.DOC_T, 0) || '|' || COALESCE(W.NOTE, '-') || '|' || "
                  "W.CREATED_T || '|' || COALESCE(W.CHANGED_T, 0) || '|' || W.ACTIVE || '|' || (SELECT LIST(H.ACTION "
                  "|| ':' || H.T || ':' || H.D1 || ':' || COALESCE(H.DOC_NUM, '-'), ',') FROM WTD_HIST H WHERE "
                  "H.ID_WTD = W.ID) FROM WTD W JOIN STAFF S ON S.ID = W.ID_P JOIN WTD_TYPE T ON T.ID = W.ID_TYPE "
                  "ORDER BY S.SURNAME, W.D0, W.D1, W.T0, T.TAG",
                  "\n") +
           "\n" +
           Joined("SELECT S.SURNAME || ':' || S.ID_CARD || ':' || C.CREATED_T FROM STAFF S JOIN CARDS C ON C.ID_CARD "
                  "= S.ID_CARD ORDER BY S.ID_CARD",
                  "\n") +
           "\n" +
           Joined("SELECT ID_EVNT || ':' || T || ':' || ID_CARD || ':' || EVNT_GROUP || ':' || EVNT_TYPE || ':' || "
                  "IS_PASS FROM HW_EVNTS ORDER BY ID_EVNT",
                  "\n");
  }
  std::string err_;
};

}  // namespace

// The whole group on the stand: members 3, 8, 9 in order with their history rows; the
// fixed overlap scenarios; the recipe's document numbers and history shapes; then rollback
// and a second application that writes the same rows.
TEST_F(Group1Data, AppliesRollsBackAndRepeatsExactly) {
  std::int32_t n = 0;
  ASSERT_EQ(ApplyGroup(&n), 0) << err_;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(Joined("SELECT VERSION || KIND || GRP FROM DB_SCHEMA WHERE KIND = 'G' ORDER BY VERSION"), "3G1,8G1,9G1");

  // Fixed scenarios (test days: 0 = 1 August).
  EXPECT_NE(DevsOf("Егорова").find("VACATION 19-30, SICK 24-25"), std::string::npos) << DevsOf("Егорова");
  EXPECT_NE(DevsOf("Белова").find("TRIP 41-43, TIMEOFF 41-41 timed"), std::string::npos) << DevsOf("Белова");
  EXPECT_NE(DevsOf("Павлов").find("TRIP 52-54, VACATION_UNPAID 53-53"), std::string::npos) << DevsOf("Павлов");
  EXPECT_NE(DevsOf("Жукова").find("VACATION 93-104"), std::string::npos) << DevsOf("Жукова");
  EXPECT_NE(DevsOf("Савельева").find("CHILDCARE 107-121"), std::string::npos);
  EXPECT_EQ(DevsOf("Савельева").substr(DevsOf("Савельева").size() - 17), "CHILDCARE 107-121");

  // Every office department has 55 deviations before the cut-off; nothing is dated later.
  EXPECT_EQ(Joined("SELECT IIF(COUNT(*) >= 55, 'ok', COUNT(*)) FROM WTD W JOIN STAFF S ON S.ID = W.ID_P JOIN PG G ON "
                   "G.ID = S.ID_GROUP WHERE W.ACTIVE = 1 AND W.D0 < " +
                   D(70) + " AND G.NAME IN ('Администрация', 'Бухгалтерия', 'Отдел кадров') GROUP BY G.ID"),
            "ok,ok,ok");
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE CHANGED_T >= " + D(71)), 0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE D0 < " + D(0) + " OR D1 > " + D(121) +
                " OR D1 < D0"),
            0);
  // No Admin user: every user column is NULL.
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE CREATED_BY IS NOT NULL OR CHANGED_BY IS NOT NULL"),
            0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_HIST WHERE USER_ID IS NOT NULL"), 0);

  // Document counters: the first of each series.
  for (const char* num : {"101-о", "301-к", "справка-вызов 401", "910000000001"})
    EXPECT_EQ(Int(std::string("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE DOC_NUM = '") + num + "'"), 1) << num;

  // An extended sick leave: entered for three days without the certificate, changed the day
  // after its end with the full range and the number.
  const std::string sick = "(SELECT ID FROM WTD_TYPE WHERE TAG = 'SICK')";
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W WHERE W.ID_TYPE = " + sick +
                " AND W.DOC_NUM IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WTD_HIST H WHERE H.ID_WTD = W.ID AND "
                "H.ACTION = 1 AND H.D1 = W.D0 + 2 * 86400 AND H.DOC_NUM IS NULL AND H.DOC_T IS NULL) "),
            0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W WHERE W.ID_TYPE = " + sick +
                " AND W.DOC_NUM IS NOT NULL AND NOT EXISTS (SELECT 1 FROM WTD_HIST H WHERE H.ID_WTD = W.ID AND "
                "H.ACTION = 2 AND H.D1 = W.D1 AND H.DOC_NUM = W.DOC_NUM AND H.T >= W.D1 + 86400 AND H.T < W.D1 + "
                "2 * 86400)"),
            0);
  EXPECT_GT(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE DOC_NUM STARTING WITH '9100'"), 0);
  // A vacation: created without its order, changed with it; CHANGED_T the change or the deletion.
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W WHERE W.ID_TYPE = (SELECT ID FROM WTD_TYPE WHERE TAG = "
                "'VACATION') AND (W.DOC_NUM IS NULL OR W.CHANGED_T <> (SELECT MAX(H.T) FROM WTD_HIST H WHERE "
                "H.ID_WTD = W.ID) OR (SELECT LIST(H.ACTION || COALESCE(H.DOC_NUM, '-')) FROM WTD_HIST H WHERE "
                "H.ID_WTD = W.ID) NOT STARTING WITH '1-,2' || W.DOC_NUM)"),
            0);
  // Deleted ones: ACTIVE 0 and a last history row with action 3; some exist.
  EXPECT_GT(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE ACTIVE = 0"), 0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W WHERE W.ACTIVE = 0 AND (SELECT FIRST 1 H.ACTION FROM "
                "WTD_HIST H WHERE H.ID_WTD = W.ID ORDER BY H.ID DESC) <> 3"),
            0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W WHERE (SELECT COUNT(*) FROM WTD_HIST H WHERE H.ID_WTD = "
                "W.ID) <> 1 + IIF(W.ACTIVE = 0, 1, 0) + IIF(W.CHANGED_T IS NOT NULL AND (W.ACTIVE = 1 OR W.DOC_NUM "
                "IS NOT NULL AND W.ID_TYPE IN (SELECT ID FROM WTD_TYPE WHERE TAG IN ('VACATION', 'SICK'))), 1, 0)"),
            0);

  // Passes: a request and its completion a second later without a card, consecutive
  // ID_EVNT, all in HW_EVNTS as ZRG events; distinct times; one card per person.
  const std::int32_t rows = Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS");
  EXPECT_GT(rows, 10000);
  EXPECT_EQ(rows % 2, 0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS R JOIN HW_EVNTS C ON C.ID_EVNT = R.ID_EVNT + 1 WHERE "
                "MOD(R.ID_EVNT, 2) = 0 AND R.EVNT_GROUP = 7 AND C.EVNT_GROUP = 8 AND C.T = R.T + 1 AND C.ID_CARD = 0 "
                "AND R.ID_CARD BETWEEN 9100001 AND 9100050 AND R.D_TYPE = 4 AND C.D_TYPE = 4 AND R.SN = " +
                std::to_string(TEST_DATA_TURNSTILE_SN) + " AND R.I_OBJ = 2 AND C.IS_PASS = '3' AND ((R.EVNT_TYPE = "
                "1 AND R.IS_PASS = '1' AND C.EVNT_TYPE = 1) OR (R.EVNT_TYPE = 2 AND R.IS_PASS = '2' AND C.EVNT_TYPE "
                "= 3))"),
            rows / 2);
  EXPECT_EQ(Int("SELECT CAST(COUNT(DISTINCT T) AS INTEGER) FROM HW_EVNTS"), rows);
  EXPECT_EQ(Int("SELECT CAST(MIN(ID_EVNT) AS INTEGER) FROM HW_EVNTS"), 1000000000);
  EXPECT_EQ(Int("SELECT CAST(MAX(ID_EVNT) AS INTEGER) FROM HW_EVNTS"), 1000000000 + rows - 1);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM CARDS C JOIN STAFF S ON S.ID = C.ID_P AND S.ID_CARD = "
                "C.ID_CARD AND S.ID_GROUP = C.ID_PG"),
            50);
  EXPECT_EQ(Int("SELECT CAST(MIN(CREATED_T) - " + std::to_string(Tst_DayTime(-31, 36000)) +
                " AS INTEGER) FROM CARDS"),
            0);
  // The holiday worker's in and out on 4 November; nobody else passes that day.
  EXPECT_EQ(Joined("SELECT S.SURNAME || ':' || E.EVNT_TYPE FROM HW_EVNTS E JOIN STAFF S ON S.ID_CARD = E.ID_CARD "
                   "WHERE E.T >= " +
                   D(95) + " AND E.T < " + D(96) + " ORDER BY E.T"),
            Cp1251FromUtf8("Баранов:1,Баранов:2"));
  // No passes on the working days of a whole-day deviation (a Saturday visit may happen).
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD W JOIN STAFF S ON S.ID = W.ID_P JOIN HW_EVNTS E ON "
                "E.ID_CARD = S.ID_CARD AND E.T >= W.D0 AND E.T < W.D1 + 86400 JOIN PG G ON G.ID = S.ID_GROUP WHERE "
                "W.ACTIVE = 1 AND W.T0 = 0 AND (MOD((E.T - " +
                D(0) + ") / 86400, 7) > 1 OR G.NAME IN ('Производственники', 'Закупщики') AND MOD((E.T - " + D(0) +
                ") / 86400, 7) = 0)"),
            0);
  // Six-day workers have passes on Saturdays; flexible workers none on weekends.
  EXPECT_GT(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS E JOIN STAFF S ON S.ID_CARD = E.ID_CARD JOIN PG G ON "
                "G.ID = S.ID_GROUP WHERE G.NAME = 'Закупщики' AND E.T >= " +
                D(7) + " AND E.T < " + D(8)),
            0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS E JOIN STAFF S ON S.ID_CARD = E.ID_CARD JOIN PG G ON "
                "G.ID = S.ID_GROUP WHERE G.NAME = 'Продажники' AND MOD((E.T - " +
                D(0) + ") / 86400, 7) IN (0, 1)"),
            0);

  const std::string first = Dump();
  ASSERT_EQ(RollbackGroup(&n), 0) << err_;
  EXPECT_EQ(n, 3);
  for (const char* t : {"WTD", "WTD_HIST", "HW_EVNTS", "CARDS", "STAFF", "WT"})
    EXPECT_EQ(Int(std::string("SELECT CAST(COUNT(*) AS INTEGER) FROM ") + t), 0) << t;
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE KIND = 'G'"), 0);

  ASSERT_EQ(ApplyGroup(&n), 0) << err_;
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(Dump() == first) << "the second application differs";
}
