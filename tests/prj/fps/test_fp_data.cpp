// The fingerprint exchange between two processes: open before create fails with the
// exchange's log lines; the events Wardesk's side creates reach the other process, each
// signal wakes it once (auto-reset) and a stop signalled together with a request wins,
// leaving the request set; the block mapped by both is the same memory. The other process
// is a stand-in that only waits on the events and writes what it is told; what Tipscan
// itself does with a request (the capture, the template in the block, its stop) is tested
// with the real program in test_tipscan.
#include <gtest/gtest.h>

#include <cctype>
#include <stdlib.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "fp_data.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/process.h"

namespace {

// The line "hEvnt_Stop: 0x%08X   hEvnt_Tipscan: 0x%08X" CR LF somewhere in the text.
bool HasHandleLine(const std::string& text) {
  const std::string stop = "hEvnt_Stop: 0x", req = "   hEvnt_Tipscan: 0x";
  const auto hex8 = [&](std::size_t at) {
    if (text.size() < at + 8) return false;
    for (std::size_t i = at; i < at + 8; ++i)
      if (!std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'A' || text[i] > 'F')) return false;
    return true;
  };
  for (std::size_t p = text.find(stop); p != std::string::npos; p = text.find(stop, p + 1)) {
    const std::size_t a = p + stop.size(), b = a + 8 + req.size();
    if (hex8(a) && text.compare(a + 8, req.size(), req) == 0 && hex8(b) && text.compare(b + 8, 2, "\r\n") == 0)
      return true;
  }
  return false;
}

namespace fs = std::filesystem;

class FpExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst-fps-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // Its own root: the fixed event names do not meet those of other tests or programs.
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    LogResetState();
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir_ + "/"));
    LogOpen(u"Appl", false);
  }
  void TearDown() override {
    Close_FP_Data();
    LogResetState();
    unsetenv("VESTRAL_ROOT");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Read(const std::string& name) const {
    std::ifstream f(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  HANDLE Child(std::vector<std::string> args) {
    PROCESS_START ps;
    ps.Program = (fs::read_symlink("/proc/self/exe").parent_path() / "fps_child").string();
    args.insert(args.begin() + 1, dir_);
    ps.Args = args;
    ps.NullStdin = true;
    HANDLE h = StartProcess(ps);
    EXPECT_NE(h, nullptr);
    return h;
  }
  static DWORD ExitCode(HANDLE h) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(h, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return code;
  }

  std::string dir_;
};

// Tipscan started before Wardesk created the events ends at once, logging the step that
// failed; after creation it opens both and logs the two handle values (only that side).
TEST_F(FpExchange, OpenBeforeCreateFailsThenSucceeds) {
  EXPECT_EQ(ExitCode(Child({"open"})), 2u);
  std::string childLog = Read("fps_child.log");
  EXPECT_NE(childLog.find("OpenEvent(Stop)\r\n"), std::string::npos) << childLog;
  EXPECT_EQ(childLog.find("OpenEvent(Tipscan)"), std::string::npos);

  ASSERT_TRUE(Initialize_FP_Data(true));
  EXPECT_NE(hEvnt_Stop, nullptr);
  EXPECT_NE(hEvnt_Tipscan, nullptr);
  EXPECT_EQ(ExitCode(Child({"open"})), 0u);
  childLog = Read("fps_child.log");
  EXPECT_TRUE(HasHandleLine(childLog)) << childLog;
  EXPECT_EQ(Read("Appl.log").find("hEvnt_Stop"), std::string::npos);
}

// With only the stop event there, the open fails at the request event and the stop
// handle stays open until Close_FP_Data.
TEST_F(FpExchange, SecondOpenFailureKeepsFirstHandle) {
  HANDLE stop = CreateEventA(nullptr, FALSE, FALSE, FP_EVNT_STOP_NAME);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(Initialize_FP_Data(false));
  EXPECT_NE(hEvnt_Stop, nullptr);
  EXPECT_EQ(hEvnt_Tipscan, nullptr);
  EXPECT_NE(Read("Appl.log").find("OpenEvent(Tipscan)\r\n"), std::string::npos);
  Close_FP_Data();
  EXPECT_EQ(hEvnt_Stop, nullptr);
  CloseHandle(stop);
}

TEST_F(FpExchange, EventsWakeOncePerSignalStopWinsAndTheBlockIsShared) {
  HANDLE hBlk = nullptr;
  FP_EX_DATA* blk = FP_MapExData(&hBlk);
  ASSERT_NE(blk, nullptr);
  const auto* bytes = reinterpret_cast<const BYTE*>(blk);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(FP_EX_DATA), [](BYTE b) { return b == 0; }));
  ASSERT_TRUE(Initialize_FP_Data(true));
  blk->Rslt = FP_RSLT_NONE;
  blk->hWndDlg = 0x00010203;
  blk->hWndImage = 0x00040506;
  blk->Tmpl[498] = 0xAB;  // bytes 506 and 507 of the block
  blk->Tmpl[499] = 0xCD;

  std::string ackName = "Global\\fps-ack", goName = "Global\\fps-go";
  HANDLE ack = CreateEventA(nullptr, FALSE, FALSE, ackName.c_str());
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, goName.c_str());
  HANDLE tipscan = Child({"serve", ackName, goName});
  ASSERT_EQ(WaitForSingleObject(ack, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(blk->isRun, 1);
  EXPECT_EQ(blk->Rslt, FP_RSLT_BUSY);

  for (int request = 1; request <= 2; ++request) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(SetEvent(hEvnt_Tipscan));
    ASSERT_EQ(WaitForSingleObject(ack, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(blk->Rslt, FP_RSLT_READY);
    EXPECT_TRUE(std::all_of(blk->Tmpl, blk->Tmpl + FP_TMPL_LEN, [&](BYTE b) { return b == 0x40 + request; }));
    EXPECT_EQ(bytes[506], 0xAB);
    EXPECT_EQ(bytes[507], 0xCD);
    EXPECT_EQ(WaitForSingleObject(hEvnt_Tipscan, 0), WAIT_TIMEOUT);  // the signal was taken
    if (request == 2) {
      // While Tipscan is busy, Wardesk asks again and then stops: the stop comes first.
      SetEvent(hEvnt_Tipscan);
      SetEvent(hEvnt_Stop);
    }
    SetEvent(go);
  }
  EXPECT_EQ(ExitCode(tipscan), 2u);
  EXPECT_EQ(blk->isRun, 0);
  EXPECT_EQ(blk->Rslt, FP_RSLT_BUSY);
  EXPECT_EQ(blk->hWndImage, 0u);
  EXPECT_EQ(blk->hWndDlg, 0x00010203u);
  EXPECT_EQ(WaitForSingleObject(hEvnt_Tipscan, 0), WAIT_OBJECT_0);  // the request was left
  CloseHandle(ack);
  CloseHandle(go);
  CloseHandle(hBlk);
}

}  // namespace
