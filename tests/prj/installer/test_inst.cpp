// The running-program check against a helper process that holds a mark, the installer's
// folders with the library's load and initialisation (the real library from the embedded
// image, the test payload as resource 106), the command wrappers' log merges, and the
// helper thread on which the library's commands run.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/kernel/instance_mark.h"
#include "platform/kernel/process.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/installer/inst.h"
#include "prj/installer/instlog.h"
#include "prj/installer/setuplet_loader.h"
#include "mark_holder.h"
#include "setup_test_support.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/common/test_common.h"

using namespace setuptest;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

class InstTest : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    for (const char* d : {"tmp", "var/lib", "opt", "usr/share/applications"}) fs::create_directories(dir_ / d);
    vsttest::LogInto(dir_ / "log", u"Install");
    ui_test::ResetModals();
  }
  void TearDown() override {
    SetClock(nullptr);
    FinishDllLog();
    CloseRunMarks();
    RunCheckPassed = false;
    LogResetState();
    unsetenv("VESTRAL_ROOT");
    unsetenv("TMPDIR");
    InTempDir::TearDown();
  }
  std::string ProgramLog() { return vsttest::LogFolderText(dir_ / "log"); }
  std::string D() { return (dir_ / "var/lib/VESTRAL_ACS").string() + "/"; }
  std::string P() { return (dir_ / "opt/VESTRAL_ACS").string() + "/"; }
  static std::vector<std::u16string> Texts(const ui_test::MessageBoxRecorder& rec) {
    std::vector<std::u16string> v;
    for (const ui_test::BoxRecord& r : rec.Records()) v.push_back(r.text + u" | " + r.hint);
    return v;
  }
  ManualClock clock_{1000000, 1000000};
};

// Neither program runs: both marks are taken and held, so that a Server started meanwhile
// ends at its start; a second check passes at once; no box.
TEST_F(InstTest, CheckPassesAndHoldsBothMarks) {
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  ASSERT_TRUE(CheckRunningPrograms());
  EXPECT_TRUE(RunCheckPassed);
  EXPECT_NE(hServerMtx, nullptr);
  EXPECT_NE(hApplMtx, nullptr);
  for (const char* mark : {SERVER_MARK_NAME, APPL_MARK_NAME}) {
    MarkHolder late(mark);
    EXPECT_EQ(late.ExitCode(), 3u) << mark;  // "already exists": the program ends
  }
  const HANDLE held = hServerMtx;
  EXPECT_TRUE(CheckRunningPrograms());
  EXPECT_EQ(hServerMtx, held);
  EXPECT_TRUE(rec.Records().empty());
  CloseRunMarks();
  EXPECT_FALSE(InstanceMarkHeld(SERVER_MARK_NAME));
  EXPECT_TRUE(RunCheckPassed);  // the flag outlives the handles
}

// A program that runs (a mark held by another process, also after the wait) is named in an
// error box; every mark the check took is given back; the next check runs anew.
TEST_F(InstTest, CheckRefusesWhileAProgramRuns) {
  struct Case {
    const char* held;
    std::u16string box;
  };
  SetClock(&clock_);  // the check's waits pass at once
  for (const Case& c : {Case{SERVER_MARK_NAME, u"VESTRAL ACS Server запущен | Для продолжения установки остановите сервер"},
                        Case{APPL_MARK_NAME,
                             u"VESTRAL ACS Client запущен | Для продолжения установки закройте приложение-клиент"}}) {
    MarkHolder holder(c.held);
    ASSERT_TRUE(holder.Running());
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    const std::uint64_t before = clock_.MonotonicMs();
    EXPECT_FALSE(CheckRunningPrograms());
    EXPECT_GE(clock_.MonotonicMs() - before, RUN_CHECK_WAIT_MS);  // it was waited for
    EXPECT_EQ(Texts(rec), std::vector<std::u16string>{c.box});
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].kind, INFO_KIND_ERR);
    EXPECT_EQ(rec.Records()[0].caption, u"Ошибка пользователя");
    EXPECT_FALSE(RunCheckPassed);
    EXPECT_EQ(hServerMtx, nullptr);
    EXPECT_EQ(hApplMtx, nullptr);
    holder.End();
    EXPECT_FALSE(InstanceMarkHeld(SERVER_MARK_NAME));
    EXPECT_FALSE(InstanceMarkHeld(APPL_MARK_NAME));
  }
  EXPECT_TRUE(CheckRunningPrograms());
}

// A holder that ends while the check waits lets it pass (real time here).
TEST_F(InstTest, CheckWaitsForAHolderThatEnds) {
  auto holder = std::make_unique<MarkHolder>(SERVER_MARK_NAME);
  ASSERT_TRUE(holder->Running());
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    holder->End();
  });
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  EXPECT_TRUE(CheckRunningPrograms());
  ender.join();
  EXPECT_TRUE(rec.Records().empty());
  EXPECT_NE(hServerMtx, nullptr);
}

// The folders from the known folders (one separator, however the folder ends), created; the
// library loaded and initialised with the payload; its lines merged. Again: the existing
// folders logged with 183, the library loaded anew and initialised once more.
TEST_F(InstTest, InitInstallMakesTheFoldersAndRunsCommandOne) {
  ASSERT_TRUE(InitInstall(106)) << ProgramLog();
  EXPECT_EQ(Utf8FromUtf16(std::u16string(DataPath, DataPathLen)), D());
  EXPECT_EQ(Utf8FromUtf16(std::u16string(InstPath, InstPathLen)), P());
  EXPECT_TRUE(fs::is_directory(D()));
  EXPECT_TRUE(fs::is_directory(P()));
  EXPECT_TRUE(fs::is_directory(D() + "Data"));  // command 1's
  std::string log = ProgramLog();
  EXPECT_NE(log.find("mkdir\r\n" + D() + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ver: 2.1.3.0 | 3 | 0"), std::string::npos) << log;  // merged from Inst_1.log
  EXPECT_EQ(log.find("CreateDirectoryW"), std::string::npos) << log;
  std::uintptr_t* first = SetupletTable();

  ASSERT_TRUE(InitInstall(106));
  EXPECT_NE(SetupletTable(), first);  // a new copy of the library
  log = ProgramLog();
  for (const char* e : {"CreateDirectoryW(DataPath)", "CreateDirectoryW(InstPath)"}) {
    const std::size_t at = log.find(e);
    ASSERT_NE(at, std::string::npos) << e << "\n" << log;
    EXPECT_NE(log.find("Err. #183(", at), std::string::npos) << log;
  }
  FinishDllLog();
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));
}

// A known folder that cannot be had, or a work folder whose parent is missing: false, and
// the library is not loaded; a folder that does not fit is not written beyond its buffer.
TEST_F(InstTest, InitInstallFailures) {
  std::uintptr_t* before = SetupletTable();
  fs::remove_all(dir_ / "opt");
  EXPECT_FALSE(InitInstall(106));
  EXPECT_NE(ProgramLog().find("CreateDirectoryW(InstPath)"), std::string::npos) << ProgramLog();
  EXPECT_EQ(SetupletTable(), before);
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));

  WCHAR buf[SETUP_PATH_SIZE];
  std::int32_t len = -1;
  EXPECT_TRUE(MakeInstallFolder(u"/x/", buf, &len));
  EXPECT_EQ(std::u16string(buf, len), u"/x/VESTRAL_ACS/");
  EXPECT_TRUE(MakeInstallFolder(u"/x", buf, &len));
  EXPECT_EQ(std::u16string(buf, len), u"/x/VESTRAL_ACS/");
  EXPECT_TRUE(MakeInstallFolder(std::u16string(260 - 13, u'a'), buf, &len));
  EXPECT_EQ(len, 260);
  len = -1;
  EXPECT_FALSE(MakeInstallFolder(std::u16string(260 - 12, u'a'), buf, &len));
  EXPECT_EQ(len, -1);
}

// A temporary folder the library's image cannot be written to: the load fails with that
// folder's own error in the log, not with the one an earlier step left (the existing work
// folder's 183).
TEST_F(InstTest, UnwritableTempFolderIsLoggedWithItsCause) {
  ASSERT_TRUE(InitInstall(106)) << ProgramLog();
  FinishDllLog();
  WriteAll(dir_ / "tmp/file", "");
  setenv("TMPDIR", (dir_ / "tmp/file/sub").c_str(), 1);  // a file where a folder should be
  EXPECT_FALSE(InitInstall(106));
  const std::string log = ProgramLog();
  const std::size_t at = log.find("LoadSetuplet");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("Err. #3(", at), std::string::npos) << log;
  EXPECT_EQ(log.find("Err. #183(", at), std::string::npos) << log;
  EXPECT_NE(log.find("\t TMPDIR: " + (dir_ / "tmp/file/sub").string() + "/", at), std::string::npos) << log;
}

// The wrappers merge the library's lines after their command: the update's go on from where
// the merge of command 1 stopped; the uninstall's start the merge afresh.
TEST_F(InstTest, WrappersMergeTheLibrarysLog) {
  ASSERT_TRUE(InitInstall(106));
  fs::create_directories(D() + "Client");
  const std::int32_t afterInit = DllLogOffset;
  EXPECT_GT(afterInit, 0);
  EXPECT_TRUE(DoUpdate()) << ProgramLog();
  EXPECT_GE(DllLogOffset, afterInit);
  EXPECT_TRUE(DoUnInstall());
  const std::string log = ProgramLog();
  // Command 4 opens the library's log anew: its version line is not copied, its lines are.
  EXPECT_NE(log.find("uninstall"), std::string::npos) << log;
  EXPECT_EQ(toolkit_test::CountOf(log, "   Ver."), 1u) << log;  // the program's own only
}

// The library's work runs on a helper thread: the GUI thread waits with the program's own
// posted messages held (the order of steps is kept) and shows the library's box itself.
TEST_F(InstTest, CommandsRunOnAHelperThread) {
  struct Counter : CWnd {
    int posted = 0;
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_USER + 7) posted++;
      return CWnd::WindowProc(m, w, l);
    }
  } wnd;
  ASSERT_TRUE(wnd.CreateEx(0, "Static", u"", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
  bool boxOnGui = false, workOnGui = true;
  std::u16string boxText;
  ui::SetSystemBoxHook([&](const std::u16string& text, const std::u16string& caption, UINT) {
    boxOnGui = ui::IsGuiThread();
    boxText = caption + u": " + text;
    return IDOK;
  });
  const bool r = RunOnHelper([&] {
    workOnGui = ui::IsGuiThread();
    wnd.PostMessage(WM_USER + 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto box = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(RTLD_DEFAULT, "Setup_AssertBox"));
    if (box) box("!!! f_install.cpp: 1 ", "Dbg Info");
    return wnd.posted == 0;  // not delivered while the work runs
  });
  ui::SetSystemBoxHook(nullptr);
  EXPECT_TRUE(r);
  EXPECT_FALSE(workOnGui);
  EXPECT_TRUE(boxOnGui);
  EXPECT_EQ(boxText, u"Dbg Info: !!! f_install.cpp: 1 ");
  ui_test::Pump();
  EXPECT_EQ(wnd.posted, 1);
  wnd.DestroyWindow();
}

}  // namespace
