// The database layer's failures in the converter's log: the statement as a stamped entry, the
// operation and call, the status lines, all echoed; an attach failure names the database in
// the file only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conv_log.h"
#include "fb_test_engine.h"
#include "platform/fs/path.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"

namespace {

class ConvDbReport : public FbDbTest {
 protected:
  ConvDbReport() : FbDbTest(false) {}
  void SetUp() override {
    FbDbTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    dir_ = vsttest::MakeTempDir("/tmp/vst_convdb_XXXXXX");
    LogResetState();
    ConvLogSetup();
    // Set before LogOpen, since the log takes its folder and name from the program path:
    // dir_/Rebaser gives dir_/Rebaser.log.
    OverrideModuleFilePath(dir_ + "/Rebaser");
    LogOpen(nullptr, false);
    ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
  }
  // Undoes the process-wide state for the next test; the folder goes last because the log file
  // lies in it.
  void TearDown() override {
    DB_Disconnect();
    DB_SetReportForms(nullptr);
    LogResetState();
    OverrideModuleFilePath("");
    vsttest::RemoveDir(dir_);
  }
  // Call before DB_Connect. At most SIZE - 1 characters are copied, and the buffer's last byte is
  // left as it is.
  static void Use(const std::string& db) { std::strncpy(DB_ConnectString, db.c_str(), DB_CONNECT_STRING_SIZE - 1); }
  std::string Log() const { return vsttest::ReadBytes(dir_ + "/Rebaser.log"); }

  std::string dir_;
};

// Drops the 23-character time stamp of every line that starts with one.
std::string Unstamped(const std::string& text) {
  std::string out;
  std::size_t p = 0;
  while (p < text.size()) {
    // A line keeps its "\r\n"; a last one without it runs to the end of the text.
    std::size_t e = text.find("\r\n", p);
    e = e == std::string::npos ? text.size() : e + 2;
    std::string line = text.substr(p, e - p);
    // In " 28.10.2026 15:40:50   " index 0 is a space, 3 a dot and 20-22 spaces. The size test
    // comes first to keep the indexes in range.
    if (line.size() >= 23 && line[0] == ' ' && line[3] == '.' && line.compare(20, 3, "   ") == 0) line.erase(0, 23);
    out += line;
    p = e;
  }
  return out;
}

TEST_F(ConvDbReport, FailedStatementReportEchoed) {
  Use(db_);
  ASSERT_TRUE(DB_Connect());
  // Capture starts after the connect, so it holds just the failed statement's echo.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DB_Exe("ALTER TABLE NO_SUCH_TABLE ADD X INTEGER"));
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string log = Unstamped(Log());
  const std::string head = "ALTER TABLE NO_SUCH_TABLE ADD X INTEGER\r\n\t DB_Exe. isc_dsql_execute_immediate\r\n\r\n\t ";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  // The search starts past the head, because the statement itself already contains the table name.
  EXPECT_NE(log.find("NO_SUCH_TABLE", head.size()), std::string::npos) << log;  // the engine's text
  EXPECT_EQ(Unstamped(out), log);
}

TEST_F(ConvDbReport, AttachFailureNamesDatabaseInFileOnly) {
  const std::string missing = fb_->Work() + "/Data/DB/MISSING.FDB";
  Use(missing);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(DB_Connect());
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string log = Unstamped(Log());
  const std::string head = "DB_Connect. isc_attach_database\r\n" + missing + "\r\n\t ";
  ASSERT_EQ(log.compare(0, head.size(), head), 0) << log;
  // Stepping back 2 keeps the head's closing tab and space, which begin the first status line. The
  // echo is compared with its stamps left in, so a stamped line would fail too.
  EXPECT_EQ(out, log.substr(head.size() - 2)) << "only the status lines are echoed";
}

}  // namespace
