// Shared fixture of the schema tests: a fresh base database per test on the test engine,
// the engine's log lines collected, an own embedded connection for checks, and the
// program's migration registry restored after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db_schema.h"
#include "fb_conn.h"
#include "fb_test_engine.h"
#include "migration.h"
#include "platform/base/codepage.h"

namespace schematest {

inline std::vector<std::string> g_Log;
inline void CollectLog(const char* text) { g_Log.emplace_back(text); }

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    db_ = NewDb(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(db_.empty());
    g_Log.clear();
    DbSchema_SetLogFunc(CollectLog);
  }
  void TearDown() override {
    SetMigrRegistry(nullptr, 0);
    DbSchema_SetLogFunc(nullptr);
    DbSchema_SetRulesCheck(nullptr);
  }

  std::string NewDb(const std::string& name) {
    const std::string path = fb_->NewBaseDb(name);
    EXPECT_FALSE(path.empty()) << fb_->Error();
    return path;
  }
  const char* Pw() const { return fb_->Password().c_str(); }

  int Apply(std::int32_t* version = nullptr, const std::string& db = "") {
    std::int32_t v = 0;
    const int rc = DbSchema_ApplyMain((db.empty() ? db_ : db).c_str(), "SYSDBA", Pw(), 2, &v);
    if (version) *version = v;
    return rc;
  }
  std::string Fingerprint(const std::string& db = "") {
    char text[17] = {};
    std::int32_t lines = 0;
    EXPECT_EQ(0, DbSchema_Fingerprint((db.empty() ? db_ : db).c_str(), "SYSDBA", Pw(), text,
                                      &lines))
        << DbSchema_LastErr();
    return text;
  }

  // Statements and queries on an own connection, each committed; UTF-8 texts become 1251.
  bool Sql(const std::string& utf8) {
    FB_CONN c;
    bool ok = Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
              Fb_Exec(&c, Cp1251FromUtf8(utf8).c_str()) && Fb_Commit(&c);
    if (!ok) last_ = c.ErrTxt;
    Fb_Detach(&c);
    return ok;
  }
  std::int32_t Int(const std::string& utf8) {
    FB_CONN c;
    std::int32_t v = -999;
    if (!(Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
          Fb_ReadInt(&c, Cp1251FromUtf8(utf8).c_str(), &v)))
      ADD_FAILURE() << utf8 << ": " << c.ErrTxt;
    Fb_Detach(&c);
    return v;
  }
  // The rows of a one-column text select, as the engine gives the bytes.
  std::vector<std::string> Texts(const std::string& utf8) {
    std::vector<std::string> rows;
    FB_CONN c;
    if (!(Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
          Fb_ForEachText(&c, Cp1251FromUtf8(utf8).c_str(),
                         [](const char* t, int n, void* u) {
                           static_cast<std::vector<std::string>*>(u)->emplace_back(
                               t, static_cast<std::size_t>(n));
                         },
                         &rows)))
      ADD_FAILURE() << utf8 << ": " << c.ErrTxt;
    Fb_Detach(&c);
    return rows;
  }
  std::string Joined(const std::string& utf8, const char* sep = ",") {
    std::string out;
    for (const std::string& r : Texts(utf8)) out += (out.empty() ? "" : sep) + r;
    return out;
  }
  // Runs a migration's Up or Down in a transaction of its own, committed on success.
  bool Run(C_MIGRATION& m, bool up) {
    FB_CONN c;
    bool ok = Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
              (up ? m.Up(&c) : m.Down(&c)) && Fb_Commit(&c);
    last_ = c.ErrTxt;
    Fb_Detach(&c);
    return ok;
  }
  static bool Logged(const std::string& line) {
    for (const std::string& l : g_Log)
      if (l == line) return true;
    return false;
  }

  FbTestEngine* fb_ = nullptr;
  std::string db_;
  std::string last_;  // the connection's error text of the last Sql or Run
};

}  // namespace schematest
