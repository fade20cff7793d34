// Tipscan and Sharelet. Tipscan runs as a child from a Client folder of its own, its
// scanner stand-in playing a script; this process stands in for Wardesk (it creates the
// events and holds the block through Sharelet) with a stand-in of the capture dialog.
// Covered: the prompt sequences of the scripted captures (good placements, time-out,
// capture and template failures, the library's cancel, a failed enrolment with the
// scanner's restart), the block after each kind of end, a stop and a request signalled
// together, a stop or a new request while a capture waits for a finger, the starts that
// fail (no events, no scanner, no scanner library), the log lines, OnComplete's cases, and
// the block shared by two processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>

#include "appl_new/appl/fps/fps.h"
#include "appl_new/appl/fps/fps_log.h"
#include "appl_new/appl/fps/tipscan.h"
#include "platform/base/codepage.h"
#include "platform/kernel/named_event.h"
#include "tests/prj/fps/tipscan_test.h"

namespace {

using namespace tipscan_test;

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

// The first load of the library in this test's root: every byte of the block is zero.
TEST(Sharelet, FirstLoadIsAllZero) {
  ASSERT_NE(FP_ExData, nullptr);
  const auto* b = reinterpret_cast<const BYTE*>(FP_ExData);
  EXPECT_TRUE(std::all_of(b, b + sizeof(FP_EX_DATA), [](BYTE x) { return x == 0; }));
}

const std::vector<int> kGood = {1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0};
constexpr const char* kOk = R"({"wait": 2, "hold": 2})";

std::string Script(const std::vector<std::string>& attempts, const std::string& more = "") {
  std::string s = R"({"attempts": [)";
  for (std::size_t i = 0; i < attempts.size(); ++i) s += (i ? ", " : "") + attempts[i];
  return s + "]" + more + "}";
}

std::vector<BYTE> Pattern(const std::vector<BYTE>& unit, std::size_t n) {
  std::vector<BYTE> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = unit[i % unit.size()];
  return v;
}

class Tipscan : public ::testing::Test {
 protected:
  void SetUp() override {
    ex_ = FP_ExData;
    ASSERT_NE(ex_, nullptr);
    ASSERT_TRUE(dlg_.Open());
  }
  void TearDown() override {
    Close_FP_Data();
    if (dlg_.image.IsWindow()) dlg_.image.DestroyWindow();
    if (dlg_.IsWindow()) dlg_.DestroyWindow();
  }
  // Wardesk's start: the events, Rslt -1, Tipscan; then until Tipscan waits.
  HANDLE StartReady(const WorkFolder& w) {
    Close_FP_Data();  // a case's events end with it
    EXPECT_TRUE(Initialize_FP_Data(true));
    ex_->Rslt = FP_RSLT_NONE;
    ex_->isRun = 0;
    HANDLE h = w.Start();
    EXPECT_NE(h, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return ex_->isRun == 1 || WaitForSingleObject(h, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(ex_->isRun, 1) << w.Log();
    EXPECT_EQ(ex_->Rslt, FP_RSLT_BUSY);
    return h;
  }
  // The capture dialog shown: its windows in the block, the request set; until the result.
  void Request() {
    dlg_.Register(ex_);
    ex_->RqstNo = ++rqstNo_;  // the dialog numbers its requests
    ASSERT_TRUE(SetEvent(hEvnt_Tipscan));
  }
  bool WaitResult() {
    return PumpUntil([&] { return !dlg_.results.empty(); });
  }
  // Wardesk's end: the stop event; Tipscan ends and leaves the block cleared.
  void Stop(HANDLE h, const WorkFolder& w) {
    SetEvent(hEvnt_Stop);
    EXPECT_EQ(Finish(h), 0u);
    EXPECT_EQ(ex_->isRun, 0);
    EXPECT_EQ(ex_->Rslt, FP_RSLT_BUSY);
    EXPECT_EQ(ex_->hWndImage, 0u);
    EXPECT_NE(w.Log().find("Tipscan completed\r\n"), std::string::npos) << w.Log();
  }

  FP_EX_DATA* ex_ = nullptr;
  DlgStandIn dlg_;
  DWORD rqstNo_ = 0x7000;
};

// One request per script: the prompts in order, the result and what the enrolment was made
// of. The template of attempt n carries n, so "1,3,4" says which placements counted.
TEST_F(Tipscan, PromptSequencesOfScriptedCaptures) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<int> prompts;
    LPARAM result;
    const char* madeOf;  // the enrolment's templates, or null when none is built
  };
  const std::string enrol = R"(, "enrol": [{"result": 0, "bytes": "A1B2C3D4E5"}])";
  const std::vector<Case> cases = {
      {"three good placements", Script({kOk, kOk, kOk}, enrol), kGood, 1, "1,2,3"},
      // The finger stays after the time-out: the capture is tried again at once.
      {"time-out at the second", Script({kOk, R"({"capture": -10, "hold": 1})", kOk, kOk}, enrol),
       {1, 0, 3, 0, 2, 0, 4, 0, 3, 0, 2, 0, 3, 0}, 1, "1,3,4"},
      // Lifted after the time-out: it waits for the next press.
      {"time-out, finger lifted", Script({R"({"capture": -10})", kOk, kOk, kOk}, enrol),
       {1, 0, 4, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0}, 1, "2,3,4"},
      {"bad quality at the third", Script({kOk, kOk, R"({"capture": -11})", kOk}, enrol),
       {1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0}, 1, "1,2,4"},
      {"template failure", Script({kOk, R"({"template": -3})", kOk, kOk}, enrol),
       {1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0}, 1, "1,3,4"},
      {"library's cancel", Script({kOk, R"({"capture": -21})"}), {1, 0, 3, 0, 2, 0, 5}, 0, nullptr},
      {"enrolment failure", Script({kOk, kOk, kOk}, R"(, "enrol": [{"result": -12}])"), kGood, 0, "1,2,3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkFolder w(std::string("seq-") + std::to_string(&c - cases.data()));
    w.Sim(c.script);
    dlg_.prompts.clear();
    dlg_.results.clear();
    dlg_.image.sizes.clear();
    std::memset(ex_->Tmpl, 0x5A, sizeof ex_->Tmpl);
    HANDLE h = StartReady(w);
    Request();
    ASSERT_TRUE(WaitResult()) << w.Trace();
    EXPECT_EQ(dlg_.prompts, c.prompts);
    EXPECT_EQ(dlg_.results, (std::vector<std::pair<LPARAM, LPARAM>>{{c.result, c.result}}));
    EXPECT_EQ(ex_->Rslt, c.result);
    EXPECT_EQ(DWORD{ex_->RsltNo}, DWORD{ex_->RqstNo});  // the result names its request (copies: packed fields)
    const std::string trace = w.Trace();
    if (c.madeOf)
      EXPECT_NE(trace.find(std::string("GetTemplateForRegister ") + c.madeOf), std::string::npos) << trace;
    else
      EXPECT_EQ(trace.find("GetTemplateForRegister"), std::string::npos) << trace;
    if (c.result == 1) {
      // The first 498 bytes of the enrolment template; the two after them untouched.
      const std::vector<BYTE> want = Pattern({0xA1, 0xB2, 0xC3, 0xD4, 0xE5}, FP_TMPL_LEN);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), ex_->Tmpl));
      EXPECT_EQ(ex_->Tmpl[498], 0x5A);
      EXPECT_EQ(ex_->Tmpl[499], 0x5A);
      EXPECT_NE(w.Log().find("OnComplete. pData: 0x"), std::string::npos);
    } else {
      EXPECT_TRUE(std::all_of(ex_->Tmpl, ex_->Tmpl + sizeof ex_->Tmpl, [](BYTE b) { return b == 0x5A; }));
      EXPECT_NE(w.Log().find("OnComplete. pData: 0x00000000  Rslt: 0\r\n"), std::string::npos) << w.Log();
    }
    // Each good image was shown in the picture control.
    std::size_t good = 0;
    for (std::size_t p = trace.find("CaptureFingerImage 10 -> 0\n"); p != std::string::npos;
         p = trace.find("CaptureFingerImage 10 -> 0\n", p + 1))
      ++good;
    EXPECT_EQ(dlg_.image.sizes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>(good, {64, 80}))) << trace;
    if (std::string(c.name) == "enrolment failure") {
      // The scanner is released and started again 1000 ms later.
      std::smatch m;
      ASSERT_TRUE(std::regex_search(trace, m, std::regex(R"((\d+) GetTemplateForRegister 1,2,3 -> -12\n(\d+) Uninitialize\n(\d+) SetDatabasePath [^\n]*\n(\d+) Initialize -> 0\n)"))) << trace;
      EXPECT_GE(std::stoll(m[4]) - std::stoll(m[2]), 1000);
    }
    Stop(h, w);
  }
}

// A stop signalled together with a request ends Tipscan without a capture; the request
// stays set. Both are set before Tipscan waits, so they are both there when it looks.
TEST_F(Tipscan, StopAndRequestTogetherEndWithoutCapture) {
  WorkFolder w("together");
  w.Sim(Script({kOk, kOk, kOk}));
  Close_FP_Data();
  ASSERT_TRUE(Initialize_FP_Data(true));
  ex_->isRun = 0;
  dlg_.Register(ex_);
  SetEvent(hEvnt_Tipscan);
  SetEvent(hEvnt_Stop);
  EXPECT_EQ(Finish(w.Start()), 0u);
  EXPECT_TRUE(dlg_.prompts.empty());
  EXPECT_EQ(w.Trace().find("SetConfig"), std::string::npos) << w.Trace();
  EXPECT_NE(w.Log().find("Tipscan completed\r\n"), std::string::npos);
  EXPECT_EQ(ex_->isRun, 0);
  EXPECT_EQ(ex_->hWndImage, 0u);
  EXPECT_EQ(WaitForSingleObject(hEvnt_Tipscan, 0), WAIT_OBJECT_0);
}

// A capture waiting for a finger: a new request (the dialog was cancelled and opened
// again) cancels it, and only the new one prompts; the stop cancels the library and
// releases it; no result message comes.
TEST_F(Tipscan, RequestOrStopWhileAFingerIsAwaited) {
  WorkFolder w("awaited");
  w.Sim(Script({R"({"wait": -1})"}));
  HANDLE h = StartReady(w);
  Request();
  ASSERT_TRUE(PumpUntil([&] { return dlg_.prompts.size() == 1; }));
  Request();
  ASSERT_TRUE(PumpUntil([&] { return dlg_.prompts.size() == 2; }));
  EXPECT_EQ(dlg_.prompts, (std::vector<int>{1, 1}));
  Stop(h, w);
  EXPECT_TRUE(dlg_.results.empty());
  const std::string trace = w.Trace();
  const std::size_t cancel = trace.rfind("FpCancel"), release = trace.rfind("Uninitialize");
  ASSERT_NE(cancel, std::string::npos) << trace;
  EXPECT_LT(cancel, release);
  EXPECT_EQ(dlg_.prompts.size(), 2u);
}

// Starts that end at once: without the events (the two-write error lines, then "Tipscan
// completed with error"; isRun untouched), without a scanner (no "Tipscan completed"), and
// without the scanner library (the program does not start). Each start's log holds only
// that start's lines.
TEST_F(Tipscan, FailedStarts) {
  WorkFolder w("failed");
  w.Sim(Script({kOk}));
  Close_FP_Data();
  ex_->isRun = 0;
  EXPECT_EQ(Finish(w.Start()), 0u);
  const std::string log = w.Log();
  EXPECT_TRUE(std::regex_search(log, std::regex(
      R"(^ \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d   Ver\.2\.1\.3\.0   [A-Z][a-z]{2} [ \d]\d \d{4} \d\d:\d\d:\d\d\r\n)"))) << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(
      R"( \d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d   fp_data\.cpp: \d+ Initialize_FP_Data \r\n\tOpenEvent\(Stop\)\r\n\tErr\. #2\(0x00000002\)  \r\n\t[^\r\n]+\r\n)"))) << log;
  EXPECT_NE(log.find("Tipscan completed with error\r\n"), std::string::npos);
  EXPECT_EQ(log.find("hEvnt_Stop"), std::string::npos);
  EXPECT_EQ(ex_->isRun, 0);

  ASSERT_TRUE(Initialize_FP_Data(true));
  w.NoScanner();
  EXPECT_EQ(Finish(w.Start()), 0u);
  const std::string second = w.Log();
  EXPECT_NE(second.find("hEvnt_Stop: 0x"), std::string::npos) << second;
  EXPECT_EQ(second.find("Tipscan completed"), std::string::npos) << second;
  EXPECT_EQ(second.find("OpenEvent"), std::string::npos);  // the first start's lines are gone
  EXPECT_EQ(ex_->isRun, 0);

  WorkFolder bare("no-library", false);
  bare.Sim(Script({kOk}));
  DWORD code = Finish(bare.Start());
  EXPECT_NE(code, 0u);
  EXPECT_FALSE(fs::exists(bare.Dir() / "FPS.log.log"));
}

// OnComplete in this process: a template with success copies exactly 498 bytes and sends
// 1, 1; a null pointer or a failure flag sends 0, 0 and leaves Tmpl as it was; a template
// with a failure flag is logged.
TEST_F(Tipscan, OnCompleteCases) {
  char tmpl[] = "/tmp/vst-oncomplete-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  LogResetState();
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir + "/"));
  LogOpen(u"FPS.log", false);
  dlg_.Register(ex_);
  BYTE data[SFEP_ENROL_SIZE];
  for (std::size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<BYTE>(0x80 + i);
  struct Case {
    bool withData;
    BYTE flag;
    LONG rslt;
    bool copied;
    bool failLine;
  } cases[] = {{false, 1, 0, false, false}, {true, 1, 1, true, false}, {true, 0, 0, false, true}, {false, 0, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.withData << int{c.flag});
    std::memset(ex_->Tmpl, 0x11, sizeof ex_->Tmpl);
    dlg_.results.clear();
    const std::size_t before = ReadFile(dir + "/FPS.log.log").size();
    OnComplete(c.withData ? data : nullptr, c.flag);
    EXPECT_EQ(ex_->Rslt, c.rslt);
    EXPECT_EQ(dlg_.results, (std::vector<std::pair<LPARAM, LPARAM>>{{c.rslt, c.rslt}}));
    EXPECT_EQ(std::equal(data, data + FP_TMPL_LEN, ex_->Tmpl), c.copied);
    EXPECT_EQ(ex_->Tmpl[498], 0x11);
    const std::string added = ReadFile(dir + "/FPS.log.log").substr(before);
    EXPECT_NE(added.find("OnComplete. pData: 0x"), std::string::npos) << added;
    EXPECT_EQ(added.find("   pData: 0x") != std::string::npos, c.failLine) << added;
  }
  LogResetState();
  fs::remove_all(dir);
}

// The block of Sharelet seen by two processes: a byte written by one is read by the other
// at once, and a process that loads and unloads the library changes nothing.
TEST_F(Tipscan, BlockSharedBetweenProcesses) {
  const std::string child = (fs::read_symlink("/proc/self/exe").parent_path() / "sharelet_child").string();
  auto run = [&](std::vector<std::string> args) {
    PROCESS_START ps;
    ps.Program = child;
    ps.Args = std::move(args);
    ps.CaptureOut = true;
    ps.NullStdin = true;
    HANDLE h = StartProcess(ps);
    EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
    std::string out = ProcessOutput(h);
    CloseHandle(h);
    return out;
  };
  auto* bytes = reinterpret_cast<BYTE*>(ex_);
  bytes[873] = 0x00;
  bytes[874] = 0x3C;
  EXPECT_EQ(run({"read", "873", "2"}), "003C\n");
  EXPECT_EQ(run({"write", "513", "165"}), "ok\n");
  EXPECT_EQ(bytes[513], 165);
  EXPECT_EQ(run({"read", "513", "1"}), "A5\n");  // another load: still there
  bytes[513] = 0;
  bytes[874] = 0;
}

}  // namespace
