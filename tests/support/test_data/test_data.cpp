// Test-data group 1 as a fixture (see test_data.h).
#include "test_data.h"

#include "db_schema.h"
#include "fb_conn.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

namespace {

// Returns false so that callers can fail in one statement; err may be null.
bool Fail(std::string* err, const std::string& why) {
  if (err) *err = why;
  return false;
}

bool AddTurnstile(const std::string& db, const std::string& password, std::string* err) {
  FB_CONN c;
  std::int32_t n = 0;
  // The chain stops at the first step that fails, and n is used only when all three succeeded.
  bool ok = Fb_Attach(&c, db.c_str(), "SYSDBA", password.c_str()) && Fb_Start(&c) &&
            Fb_ReadInt(&c, "SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE TYPE = 4 AND ID_AO = 2", &n);
  // Rows are added only when the count is zero, so preparing the same database twice does not
  // duplicate the turnstile.
  if (ok && n == 0) {
    const std::string object =
        Cp1251FromUtf8("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (0, 0, 0, 0, 2, 'Здание')");
    // With the header's constants the values become (1, 4, 70001, 1, 2, name), which is just what
    // the count above looks for: TYPE 4 at ID_AO 2.
    const std::string device = Cp1251FromUtf8(
        ms_format("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (%i, 4, %i, 1, 2, 'Турникет')",
                  TEST_DATA_TURNSTILE_DEV, TEST_DATA_TURNSTILE_SN));
    ok = Fb_Exec(&c, object.c_str()) && Fb_Exec(&c, device.c_str());
  }
  // Both inserts share one transaction, so they are committed together or not at all.
  ok = ok && Fb_Commit(&c);
  // The error text is copied out before the connection is detached.
  if (!ok) Fail(err, c.ErrTxt);
  Fb_Detach(&c);
  return ok;
}

}  // namespace

// The migrations run first because AddTurnstile reads and fills DEV_INFO.
bool TestData_PrepareStand(const std::string& db, const std::string& password, std::string* err) {
  std::int32_t version = 0;
  if (DbSchema_ApplyMain(db.c_str(), "SYSDBA", password.c_str(), 2, &version) != DB_SCHEMA_OK)
    return Fail(err, DbSchema_LastErr());
  return AddTurnstile(db, password, err);
}

int TestData_ApplyGroup1(const std::string& db, const std::string& password, std::int32_t* count,
                         std::string* err) {
  const int rc = DbSchema_ApplyGroup(db.c_str(), "SYSDBA", password.c_str(), TEST_DATA_GROUP, count);
  // err is written only on failure, so a caller's earlier text survives a success.
  if (rc != DB_SCHEMA_OK && err) *err = DbSchema_LastErr();
  return rc;
}

int TestData_RollbackGroup1(const std::string& db, const std::string& password, std::int32_t* count,
                            std::string* err) {
  const int rc = DbSchema_RollbackGroup(db.c_str(), "SYSDBA", password.c_str(), TEST_DATA_GROUP, count);
  if (rc != DB_SCHEMA_OK && err) *err = DbSchema_LastErr();
  return rc;
}
