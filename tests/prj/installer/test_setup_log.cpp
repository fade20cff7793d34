// The installation library's log: the entry forms as golden text, the version line, the
// rotation at midnight (the entry whole in the new file, the failed step's error number
// kept), the first name kept, over-long wide texts, the assertion report through the
// carrier's box, and the process runner's entries as the library writes them.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "setup_log.h"
#include "setup_test_support.h"
#include "u_exe.h"

using namespace setuptest;

namespace {

std::vector<std::string> BoxTexts;

}  // namespace

// The carrier's assertion box, which the library finds by name.
extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char* text, const char* caption) {
  BoxTexts.push_back(std::string(caption) + "|" + text);
}

namespace {

std::int64_t UtcMs(int y, int mo, int d, int h, int mi, int s) {
  return static_cast<std::int64_t>(UtcSeconds(y, mo, d, h, mi, s)) * 1000;
}

class SetupLog : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    SetupLogResetState();
    SetClock(&clock_);
    clock_.SetUtcMs(UtcMs(2026, 12, 17, 10, 0, 0));
    BoxTexts.clear();
  }
  void TearDown() override {
    SetupLogResetState();
    SetClock(nullptr);
    InTempDir::TearDown();
  }
  // The file without its version line, which must come first.
  std::string Body(const fs::path& p, const std::string& stamp) {
    std::string t = ReadAll(p);
    const std::string head = stamp + "Ver.2.1.3.0   ";
    EXPECT_EQ(t.compare(0, head.size(), head), 0) << t;
    const std::size_t eol = t.find("\r\n");
    EXPECT_NE(eol, std::string::npos);
    // The build's date and time: "Mmm dd yyyy hh:mm:ss".
    EXPECT_EQ(eol - head.size(), 20u) << t;
    return eol == std::string::npos ? t : t.substr(eol + 2);
  }
  ManualClock clock_;
};

TEST_F(SetupLog, EntryFormsAsGoldenText) {
  WriteAll("Inst_1.log", "left by an earlier run\r\n");
  Setup_LogOpen(u"Inst_1", false);
  SetupLogLine("mkdir");
  SetupLogText(u"/путь/Data/");
  SetLastError(ERROR_ACCESS_DENIED);
  const int l1 = __LINE__ + 1;
  SETUP_LOG_ERR("CreateDirectoryW(TmpPath)");
  errno = ENOENT;
  const int l2 = __LINE__ + 1;
  SETUP_LOG_ERRNO("fopen pck");
  SetupLogText(u"text", "\t\t\tCmmnd: ");
  const std::string ts = " 17.12.2026 10:00:00   ";
  const std::string want = ts + "mkdir\r\n" +
                           "/\xEF\xF3\xF2\xFC/Data/\r\n" +
                           ts + "CreateDirectoryW(TmpPath)\r\n" +
                           "test_setup_log.cpp: " + std::to_string(l1) + " TestBody \r\n \r\n" +
                           "\t Err. #5(0x00000005)  \r\n\t " + SysErrText(ERROR_ACCESS_DENIED) + "\r\n\r\n" +
                           ts + "fopen pck\r\n" +
                           "test_setup_log.cpp: " + std::to_string(l2) + " TestBody \r\n \r\n" +
                           "\t Err. #2(0x00000002)   \r\n\t" + ErrnoText(ENOENT) + "\r\n\r\n" +
                           "\t\t\tCmmnd: text\r\n";
  EXPECT_EQ(Body("Inst_1.log", ts), want);
  // A second open empties the file and keeps the first name.
  Setup_LogOpen(u"Other", false);
  SetupLogLine("again");
  EXPECT_EQ(Body("Inst_1.log", ts), ts + "again\r\n");
  EXPECT_FALSE(fs::exists("Other.log"));
  // Closed: nothing more is written; a close with nothing open is harmless.
  Setup_LogClose();
  EXPECT_EQ(Setup_LogFile, nullptr);
  Setup_LogClose();
}

TEST_F(SetupLog, RotationTakesTheEntryWholeAndKeepsTheFailedStepsError) {
  clock_.SetUtcMs(UtcMs(2026, 12, 17, 23, 59, 58));
  Setup_LogOpen(u"Inst_1", false);
  SetupLogLine("before");
  clock_.SetUtcMs(UtcMs(2026, 12, 18, 0, 0, 1));
  SetLastError(ERROR_PATH_NOT_FOUND);
  SETUP_LOG_ERR("step");
  SetupLogLine("later");
  EXPECT_EQ(Body("Inst_1.log", " 17.12.2026 23:59:58   "), " 17.12.2026 23:59:58   before\r\n");
  const std::string ts = " 18.12.2026 00:00:01   ";
  const std::string rotated = Body("Inst_1 18.12.2026 00-00-01.log", ts);
  EXPECT_EQ(rotated.compare(0, (ts + "step\r\n").size(), ts + "step\r\n"), 0) << rotated;
  EXPECT_NE(rotated.find("\t Err. #3(0x00000003)  "), std::string::npos) << rotated;
  EXPECT_NE(rotated.find(ts + "later\r\n"), std::string::npos);
}

TEST_F(SetupLog, OverlongWideTextAddsNothing) {
  Setup_LogOpen(u"Inst_1", false);
  SetupLogText(std::u16string(259, u'ж').c_str());
  SetupLogText(std::u16string(260, u'a').c_str());
  SetupLogText(std::u16string(300, u'a').c_str(), "\t Params: ");
  const std::string ts = " 17.12.2026 10:00:00   ";
  EXPECT_EQ(Body("Inst_1.log", ts), std::string(259, '\xE6') + "\r\n" + "\t Params: \r\n");
}

TEST_F(SetupLog, AssertionReportGoesToLogAndBoxAndTheCallGoesOn) {
  Setup_LogOpen(u"Inst_1", false);
  int x = 2;
  const int line = __LINE__ + 1;
  SETUP_ASSERT(x == 1);
  SetupLogLine("went on");
  const std::string text = "!!! test_setup_log.cpp: " + std::to_string(line) + "    TestBody \r\n\t x == 1";
  const std::string ts = " 17.12.2026 10:00:00   ";
  EXPECT_EQ(Body("Inst_1.log", ts), ts + text + "\r\n" + ts + "went on\r\n");
  ASSERT_EQ(BoxTexts.size(), 1u);
  EXPECT_EQ(BoxTexts[0], "Dbg Info|" + text);
}

TEST_F(SetupLog, RunnerEntriesInTheLibrarysLog) {
  Setup_LogOpen(u"Inst_1", false);
  WriteAll("ok.sh", "exit 0\n");
  WriteAll("fail.sh", "exit 1\n");
  EXPECT_EQ(ExeBatFile(u"ok.sh", {}, nullptr), 0);
  const std::string ts = " 17.12.2026 10:00:00   ";
  EXPECT_EQ(Body("Inst_1.log", ts), "");
  EXPECT_EQ(ExeBatFile(u"fail.sh", {u"a b"}, nullptr), 1);
  EXPECT_EQ(ExeBatFile(u"missing.sh", {}, u"/tmp"), -1);
  EXPECT_FALSE(ExeSysCmmnd(u"xcopy", {u"no_such_folder", u"to", u"/S"}));
  const std::string body = Body("Inst_1.log", ts);
  for (const char* piece : {"ShellExecuteEx\r\n", "Exit code: 1\r\n", "\t\t\tCmmnd: fail.sh\r\n",
                            "\t\t\tParams: \"a b\"\r\n", "\t\t\tWorkDir: \r\n", "\t\t\tCmmnd: missing.sh\r\n",
                            "system\r\n", "xcopy no_such_folder to /S\r\n"})
    EXPECT_NE(body.find(piece), std::string::npos) << piece << "\n" << body;
}

}  // namespace
