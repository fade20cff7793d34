// Shared fixture of the working-time store tests: a fresh database of the program's schema
// per test on the test engine, the database layer connected to it, the log in the engine's
// work folder, and the module state (logged-in user, type list, rules, user cache) reset.
// Helpers add departments, persons and users and read rows back on an own connection.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/funct/log.h"
#include "prj/funct/u_db.h"
#include "schema_test_support.h"
#include "wt_curr_user.h"
#include "wt_settings.h"
#include "wt_sql.h"
#include "wtd_day.h"
#include "wtd_type.h"

namespace wtdbtest {

class WtDbTest : public schematest::SchemaTest {
 protected:
  void SetUp() override {
    schematest::SchemaTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, Apply()) << DbSchema_LastErr();
    ASSERT_TRUE(DB_SetPassword(Pw()));
    Use(db_);
    ASSERT_TRUE(DB_Connect());
    fb_->OpenLog();
    CurrUser = T_CURR_USER{};
    CurrUserID = 0;
    WTD_TypeList.clear();
    WTD_CurrRules = T_WTD_RULES{};
    WTD_TimeOfDayInUse = false;
    WT_Users_Load();  // the cache of an earlier test's database goes
  }
  void TearDown() override {
    DB_Disconnect();
    LogResetState();
    schematest::SchemaTest::TearDown();
  }

  static void Use(const std::string& connect) {
    std::memset(DB_ConnectString, 0, sizeof DB_ConnectString);
    std::strncpy(DB_ConnectString, connect.c_str(), DB_CONNECT_STRING_SIZE - 1);
  }
  // The log as UTF-8.
  std::string LogText() const {
    std::ifstream f(Utf8FromUtf16(LogPath), std::ios::binary);
    return Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
  }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) n++;
    return n;
  }

  // The row's texts as UTF-8 ("NULL" for NULL), columns joined by "|".
  std::string Row(const std::string& cols, const std::string& from) {
    const std::vector<std::string> r = Texts("SELECT " + cols + " FROM " + from);
    if (r.size() != 1) return "<" + std::to_string(r.size()) + " rows>";
    return Utf8FromCp1251(r[0]);
  }
  // "a || '|' || b ..." with NULLs shown.
  static std::string Cols(const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names)
      s += (s.empty() ? "" : " || '|' || ") + std::string("COALESCE(CAST(") + n + " AS VARCHAR(300)), 'NULL')";
    return s;
  }

  // A top-level department with that schedule (0 = none); its ID.
  std::int32_t AddGroup(const std::string& name, std::int32_t sched) {
    EXPECT_TRUE(Sql("INSERT INTO PG (ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (0, '" + name + "', 2, " +
                    (sched ? std::to_string(sched) : "NULL") + ")"))
        << last_;
    return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM PG");
  }
  std::int32_t AddSchedule(const std::string& name) {
    EXPECT_TRUE(Sql("INSERT INTO WT (NAME) VALUES ('" + name + "')")) << last_;
    return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM WT");
  }
  std::int32_t AddPerson(std::int32_t group, const std::string& surname, const std::string& name = "Иван",
                         const std::string& patronymic = "Иванович", std::int32_t sched = 0) {
    EXPECT_TRUE(Sql("INSERT INTO STAFF (ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_WT_SCHEDULE, ACTIVE) VALUES (" +
                    std::to_string(group) + ", '" + surname + "', '" + name + "', '" + patronymic + "', " +
                    (sched ? std::to_string(sched) : "NULL") + ", 1)"))
        << last_;
    return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM STAFF");
  }
  std::int32_t AddUser(const std::string& login) {
    EXPECT_TRUE(Sql("INSERT INTO SW_USERS (LOGIN, ACCESS) VALUES ('" + login + "', '1111111')")) << last_;
    return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM SW_USERS");
  }
  static void Login(const std::string& utf8) {
    std::memset(CurrUser.Login, 0, sizeof CurrUser.Login);
    const std::string a = Cp1251FromUtf8(utf8);
    std::memcpy(CurrUser.Login, a.data(), std::min(a.size(), sizeof CurrUser.Login - 1));
  }
};

}  // namespace wtdbtest
