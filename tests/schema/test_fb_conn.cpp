// The schema engine's connection: one-integer and text-stream selects with their refusals,
// the data-only mode, transactions, existence tests and the error texts.
#include <cstring>
#include <string>
#include <vector>

#include "schema_test_support.h"

namespace {

using schematest::SchemaTest;

// Runs the Fb_ functions against a real database, each case on a connection of its own with a
// transaction already open. Statements in a case build on each other's uncommitted rows until the
// case commits or starts again. Results come back on three paths: the return value for success, an
// out parameter or row callback for data, and c_.ErrTxt for the reason of a refusal, to be read
// before the next call on that connection.
class FbConn : public SchemaTest {
 protected:
  void SetUp() override {
    SchemaTest::SetUp();
    ASSERT_TRUE(Fb_Attach(&c_, db_.c_str(), "SYSDBA", Pw())) << c_.ErrTxt;
    ASSERT_TRUE(Fb_Start(&c_)) << c_.ErrTxt;
  }
  void TearDown() override {
    // Detached before the base tears down, the reverse of SetUp; this also runs when an assertion
    // in SetUp failed.
    Fb_Detach(&c_);
    SchemaTest::TearDown();
  }
  FB_CONN c_{};
};

// Row callback: user is the caller's vector, and the text is copied by its given length, not up to
// a terminator.
void Collect(const char* text, int len, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(text, static_cast<std::size_t>(len));
}

}  // namespace

TEST_F(FbConn, ReadIntCases) {
  // One row with SN NULL, so that a NULL value and a missing row are tested apart though both read
  // as 0.
  ASSERT_TRUE(Fb_Exec(&c_, "INSERT INTO DEV_INFO (ID_DEV, SN) VALUES (7, NULL)"));
  struct Case {
    const char* sql;
    bool ok;
    std::int32_t value;
    const char* err;
  } cases[] = {
      {"SELECT ID_DEV FROM DEV_INFO", true, 7, nullptr},
      {"SELECT ID_DEV FROM DEV_INFO WHERE 1 = 0", true, 0, nullptr},
      {"SELECT SN FROM DEV_INFO", true, 0, nullptr},
      {"SELECT ID_DEV, SN FROM DEV_INFO", false, 0, "Fb_ReadInt: ожидалась одна колонка, получено 2"},
      {"SELEKT 1 FROM RDB$DATABASE", false, 0, "isc_dsql_prepare: Dynamic SQL Error. "},
  };
  for (const Case& k : cases) {
    // No case expects 12345, so a match proves that the value was written, also on a refusal.
    std::int32_t v = 12345;
    EXPECT_EQ(k.ok, Fb_ReadInt(&c_, k.sql, &v)) << k.sql;
    EXPECT_EQ(k.value, v) << k.sql;
    if (k.err) {
      // Only the beginning is compared, as the engine's own text goes on after it.
      EXPECT_EQ(0, std::strncmp(c_.ErrTxt, k.err, std::strlen(k.err))) << c_.ErrTxt;
    }
  }
  // A failure leaves the connection usable in the same transaction.
  std::int32_t v = 0;
  // The row with 7 was never committed: reading it back shows that the refusals did not roll the
  // transaction back.
  EXPECT_TRUE(Fb_ReadInt(&c_, "SELECT ID_DEV FROM DEV_INFO", &v));
  EXPECT_EQ(v, 7);
}

TEST_F(FbConn, ForEachTextDeliversRowsAndRefusesWideColumns) {
  ASSERT_TRUE(Fb_Exec(&c_, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (1, 'one')"));
  ASSERT_TRUE(Fb_Exec(&c_, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (2, NULL)"));
  std::vector<std::string> rows;
  EXPECT_TRUE(Fb_ForEachText(&c_, "SELECT NAME FROM DEV_INFO ORDER BY ID_DEV", Collect, &rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"one", ""}));

  rows.clear();
  EXPECT_TRUE(Fb_ForEachText(&c_, "SELECT NAME FROM DEV_INFO WHERE 1 = 0", Collect, &rows));
  EXPECT_TRUE(rows.empty());

  // 5000 exceeds the 4096-byte limit. The table has two rows, yet none may reach the callback;
  // rows is checked after both refusals.
  EXPECT_FALSE(Fb_ForEachText(
      &c_, "SELECT CAST(NAME AS VARCHAR(5000)) FROM DEV_INFO", Collect, &rows));
  EXPECT_STREQ(c_.ErrTxt, "Fb_ForEachText: ожидалась одна текстовая колонка до 4096 байт");
  EXPECT_FALSE(Fb_ForEachText(&c_, "SELECT ID_DEV, NAME FROM DEV_INFO", Collect, &rows));
  EXPECT_TRUE(rows.empty());

  // Numbers come as their text; a column of exactly 4096 bytes is accepted whole.
  EXPECT_TRUE(Fb_ForEachText(&c_, "SELECT ID_DEV FROM DEV_INFO ORDER BY ID_DEV", Collect, &rows));
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2"}));
  rows.clear();
  EXPECT_TRUE(Fb_ForEachText(&c_, "SELECT CAST(LPAD('', 4096, 'z') AS VARCHAR(4096)) FROM RDB$DATABASE",
                             Collect, &rows));
  // Fatal on a mismatch, since rows[0] must exist for the next check.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], std::string(4096, 'z'));
}

// Data-only: a statement that changes the schema is refused before it runs; data statements
// (also EXECUTE BLOCK) run.
TEST_F(FbConn, DataOnlyModeRefusesSchemaChanges) {
  c_.DataOnly = true;
  const char* create = "CREATE TABLE T_REFUSED (A INTEGER)";
  EXPECT_FALSE(Fb_Exec(&c_, create));
  EXPECT_EQ(std::string(c_.ErrTxt),
            std::string("Режим «только данные»: оператор меняет схему и не выполнен — ") + create);
  EXPECT_FALSE(Fb_Exec(&c_, "ALTER TABLE DEV_INFO ADD X INTEGER"));
  EXPECT_TRUE(Fb_Exec(&c_, "INSERT INTO DEV_INFO (ID_DEV) VALUES (5)"));
  EXPECT_TRUE(Fb_Exec(&c_, "EXECUTE BLOCK AS BEGIN INSERT INTO DEV_INFO (ID_DEV) VALUES (6); END"));
  EXPECT_TRUE(Fb_Exec(&c_, "UPDATE DEV_INFO SET SN = 1"));
  // Here the engine refuses, not the mode: the error names the prepare step, whereas outside this
  // mode Fb_Exec reports isc_dsql_execute_immediate.
  EXPECT_FALSE(Fb_Exec(&c_, "UPDATE NO_SUCH SET SN = 1"));
  EXPECT_EQ(0, std::strncmp(c_.ErrTxt, "isc_dsql_prepare: ", 18)) << c_.ErrTxt;
  c_.DataOnly = false;
  // Ends the transaction so that rows 5 and 6 are visible outside it; the existence test then
  // needs a new one.
  ASSERT_TRUE(Fb_Commit(&c_));
  bool exists = true;
  ASSERT_TRUE(Fb_Start(&c_));
  ASSERT_TRUE(Fb_TableExists(&c_, "T_REFUSED", &exists));
  EXPECT_FALSE(exists);
  // Rows 5 and 6 both got SN = 1 from the update, hence 2.
  EXPECT_EQ(2, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE SN = 1"));

  // The long statement's text is cut at 300 characters in the message.
  c_.DataOnly = true;
  // 21 + 400 + 10 = 431 characters, still valid SQL thanks to the blanks, of which the message
  // keeps 300.
  const std::string longDdl = "CREATE TABLE T_LONG (" + std::string(400, ' ') + "A INTEGER)";
  EXPECT_FALSE(Fb_Exec(&c_, longDdl.c_str()));
  EXPECT_EQ(std::string(c_.ErrTxt).size(),
            std::strlen("Режим «только данные»: оператор меняет схему и не выполнен — ") + 300);
}

TEST_F(FbConn, TransactionsAndExistenceTests) {
  // Starting again rolls the open transaction back.
  ASSERT_TRUE(Fb_Exec(&c_, "INSERT INTO DEV_INFO (ID_DEV) VALUES (1)"));
  ASSERT_TRUE(Fb_Start(&c_));
  // Starts at -1 so that the 0 must come from the select.
  std::int32_t n = -1;
  ASSERT_TRUE(Fb_ReadInt(&c_, "SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO", &n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(Fb_Commit(&c_));
  EXPECT_TRUE(Fb_Commit(&c_));  // nothing open
  Fb_Rollback(&c_);             // nothing open: harmless

  ASSERT_TRUE(Fb_Start(&c_));
  ASSERT_TRUE(Fb_Exec(&c_, "CREATE VIEW V_DEV (ID_DEV) AS SELECT ID_DEV FROM DEV_INFO"));
  // Firebird completes schema changes at commit, so the view is looked up in a later transaction.
  ASSERT_TRUE(Fb_Commit(&c_));
  ASSERT_TRUE(Fb_Start(&c_));
  // A null column selects the table test. Views count as tables, and names match by exact case:
  // unquoted names are stored in capitals, so "dev_info" is not found.
  struct Case {
    const char* table;
    const char* column;
    bool exists;
  } cases[] = {{"DEV_INFO", nullptr, true}, {"V_DEV", nullptr, true},   {"dev_info", nullptr, false},
               {"NO_SUCH", nullptr, false}, {"DEV_INFO", "SN", true},   {"DEV_INFO", "XX", false},
               {"V_DEV", "ID_DEV", true},   {"NO_SUCH", "SN", false}};
  for (const Case& k : cases) {
    // Starts as the opposite of the expected answer, so an unwritten result fails. Absence is no
    // error: the call itself still returns true.
    bool e = !k.exists;
    EXPECT_TRUE(k.column ? Fb_ColumnExists(&c_, k.table, k.column, &e)
                         : Fb_TableExists(&c_, k.table, &e));
    EXPECT_EQ(e, k.exists) << k.table << " " << (k.column ? k.column : "");
  }
}

TEST_F(FbConn, AttachFailuresAndErrorText) {
  // A separate connection, so that c_ stays attached for the error text below.
  FB_CONN bad;
  EXPECT_FALSE(Fb_Attach(&bad, (fb_->Work() + "/none.fdb").c_str(), "SYSDBA", Pw()));
  EXPECT_EQ(0, std::strncmp(bad.ErrTxt, "isc_attach_database: ", 21)) << bad.ErrTxt;
  EXPECT_EQ(bad.Db, 0u);
  Fb_Detach(&bad);  // harmless after a failed attach

  EXPECT_FALSE(Fb_Attach(&bad, db_.c_str(), "SYSDBA", std::string(252, 'p').c_str()));
  EXPECT_NE(std::strstr(bad.ErrTxt, "не помещаются"), nullptr);
  EXPECT_FALSE(Fb_Attach(&bad, fb_->Remote(db_).c_str(), "SYSDBA", "wrong"));

  // Every message of the status vector, each ended by a full stop and a blank.
  EXPECT_FALSE(Fb_Exec(&c_, "INSERT INTO NO_SUCH_TABLE VALUES (1)"));
  const std::string err = c_.ErrTxt;
  // rfind from position 0 matches only at the very start, making this a prefix test.
  EXPECT_EQ(err.rfind("isc_dsql_execute_immediate: Dynamic SQL Error. SQL error code = -204. ", 0),
            0u)
      << err;
  EXPECT_NE(err.find("Table unknown. NO_SUCH_TABLE. "), std::string::npos) << err;
  EXPECT_EQ(err.substr(err.size() - 2), ". ");
}
