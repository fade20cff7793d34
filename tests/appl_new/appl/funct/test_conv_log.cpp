// The converter's log: its file beside the program, emptied at every run, no header, the
// exact bytes of each entry form, the console echo in UTF-8 and the midnight rotation on the
// replaceable clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "conv_log.h"
#include "dbg_assert.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "tests/support/common/test_common.h"

namespace {

using vsttest::LocalMs;
using namespace std::string_literals;

class ConvLog : public ::testing::Test {
 protected:
  void SetUp() override {
    vsttest::UseTestZone();
    dir_ = vsttest::MakeTempDir("/tmp/vst_convlog_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    At(2026, 10, 28, 15, 40, 50);
    SetClock(&clock_);
    LogResetState();
    ConvLogSetup();
    OverrideModuleFilePath(dir_ + "/Rebaser");
  }
  void TearDown() override {
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    vsttest::RemoveDir(dir_);
  }
  void At(int y, int mo, int d, int h, int mi, int s) { clock_.SetUtcMs(LocalMs(y, mo, d, h, mi, s)); }
  std::string Read(const std::string& name) const { return vsttest::ReadBytes(dir_ + "/" + name); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : vsttest::fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  ManualClock clock_;
};

// The name base ends at the first '.' of the program file's name, never at one of a folder.
TEST_F(ConvLog, FileBesideProgramNamedToFirstDot) {
  struct Case {
    std::string folder, program, expected;
  } cases[] = {
      {"", "Rebaser", "Rebaser.log"},
      {"", "Rebaser.v2.exe", "Rebaser.log"},
      {"/bin.d", "Rebaser", "Rebaser.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    LogResetState();
    ConvLogSetup();
    vsttest::fs::create_directories(dir_ + c.folder);
    OverrideModuleFilePath(dir_ + c.folder + "/" + c.program);
    LogOpen(nullptr, false);
    LOG_MSSG("x");
    LogClose();
    EXPECT_EQ(vsttest::ReadBytes(dir_ + c.folder + "/" + c.expected), " 28.10.2026 15:40:50   x\r\n");
  }
}

// Each run empties the file; no header line; the console gets every entry in UTF-8 while the
// file holds Windows-1251, '%' passed through as it stands.
TEST_F(ConvLog, RunEmptiesFileAndEchoesEveryEntry) {
  vsttest::WriteBytes(dir_ + "/Rebaser.log", "old run\r\n");
  LogOpen(nullptr, false);
  testing::internal::CaptureStdout();
  LOG_MSSG("Весь объект %s", "100%");
  LOG_TXTW(u"Дверь", "%u: ", 7);
  const std::string out = testing::internal::GetCapturedStdout();
  LogClose();

  const std::string file = " 28.10.2026 15:40:50   "s + Cp1251FromUtf8("Весь объект") + " 100%\r\n7: " +
                           Cp1251FromUtf8("Дверь") + "\r\n";
  EXPECT_EQ(Read("Rebaser.log"), file);
  EXPECT_EQ(out, " 28.10.2026 15:40:50   Весь объект 100%\r\n7: Дверь\r\n");
}

// The error entry: location lines first, then the site's text and errno with its text.
// A failed check: "!!! file: line", the function, the condition; the run goes on.
TEST_F(ConvLog, ErrorEntryAndAssertionForms) {
  LogOpen(nullptr, false);
  errno = ENOENT;
  const int line = __LINE__ + 1;
  LOG_ERRNO("%s", "Data\\HW_AP.dat");
  bool after = false;
  const int line2 = __LINE__ + 1;
  DBG_ASSERT(1 == 2);
  after = true;
  LogClose();

  EXPECT_TRUE(after);
  const std::string expected = " 28.10.2026 15:40:50   test_conv_log.cpp: " + std::to_string(line) +
                               " \r\nTestBody \r\n\tData\\HW_AP.dat\r\nErr. #2(0x00000002)   \r\n\t" +
                               ErrnoText(ENOENT) + "\r\n" + " 28.10.2026 15:40:50   !!! test_conv_log.cpp: " +
                               std::to_string(line2) + " \r\nTestBody \r\n1 == 2\r\n";
  EXPECT_EQ(Read("Rebaser.log"), expected);
}

// The entry at midnight opens the dated file and is its first line; the one a second before
// stays; a gap of days rotates once, to the next midnight after the entry.
TEST_F(ConvLog, MidnightRotationOnTheClock) {
  LogOpen(nullptr, false);
  At(2026, 10, 28, 23, 59, 59);
  LOG_MSSG("before");
  At(2026, 10, 29, 0, 0, 0);
  LOG_MSSG("at");
  At(2026, 11, 2, 7, 8, 9);
  LOG_MSSG("days later");
  At(2026, 11, 2, 9, 0, 0);
  LOG_MSSG("same day");
  LogClose();

  EXPECT_EQ(Files(), (std::vector<std::string>{"Rebaser 02.11.2026 07-08-09.log", "Rebaser 29.10.2026 00-00-00.log",
                                               "Rebaser.log"}));
  EXPECT_EQ(Read("Rebaser.log"), " 28.10.2026 23:59:59   before\r\n");
  EXPECT_EQ(Read("Rebaser 29.10.2026 00-00-00.log"), " 29.10.2026 00:00:00   at\r\n");
  EXPECT_EQ(Read("Rebaser 02.11.2026 07-08-09.log"),
            " 02.11.2026 07:08:09   days later\r\n 02.11.2026 09:00:00   same day\r\n");
}

// With no file the console still gets the lines.
TEST_F(ConvLog, EchoWithoutFile) {
  testing::internal::CaptureStdout();
  LOG_TXTW(u"Зона", "%u: ", 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "3: Зона\r\n");
  EXPECT_TRUE(Files().empty());
}

}  // namespace
