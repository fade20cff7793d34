// UnInstall's dialog on the offscreen platform: its opening (title, a log of its own beside
// the program file, new at every start), its sequence's boxes per path, what the removal
// leaves (the program file and log in use), the merge of the library's log, and its own
// folder preparation, which creates nothing and stops when the library does not load.
#include <gtest/gtest.h>

#include <memory>

#include "platform/reg/registry.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/gui/install/cdlg_uninstall.h"
#include "prj/installer/setup_abi.h"
#include "prj/installer/setuplet_loader.h"
#include "tests/prj/gui/install/install_test_support.h"
#include "tests/support/ui/ui_harness.h"

using namespace insttest;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

class UnInstallDlgTest : public RootTest {
 protected:
  UnInstallDlgTest() : RootTest("UnInstall") {}
  void TearDown() override {
    Close();
    RootTest::TearDown();
  }
  // The system installed on a server computer by the library, with the uninstaller placed in
  // the program folder as it would be started from there.
  void Installed() {
    vsttest::LogInto(dir_ / "log", u"Install");
    ASSERT_TRUE(InitInstall(106));
    ASSERT_TRUE(DoInstall(0, 1, 0, 0));
    FinishDllLog();
    CloseRunMarks();
    RunCheckPassed = false;
    LogResetState();
    ASSERT_TRUE(fs::exists(D() + "Server/Server"));
    ASSERT_TRUE(fs::exists(P() + "UnInstall"));
    OverrideModuleFilePath(P() + "UnInstall");
  }
  void Open() {
    dlg_ = std::make_unique<cDlg_UnInstall>();
    ASSERT_TRUE(dlg_->Create(IDD_UNINSTALL));
    dlg_->ShowWindow(SW_SHOW);
    ui_test::Pump();
  }
  void Close() {
    if (dlg_ && ::IsWindow(dlg_->m_hWnd)) dlg_->DestroyWindow();
    dlg_.reset();
  }
  std::string OwnLog(const fs::path& folder) const { return Utf8FromCp1251(ReadAll(folder / "UnInstall.log")); }

  std::unique_ptr<cDlg_UnInstall> dlg_;
};

TEST_F(UnInstallDlgTest, OpeningTitleAndItsOwnLog) {
  WriteAll(Setup() / "UnInstall.log", "an earlier run\n");
  Open();
  EXPECT_EQ(dlg_->GetWindowTextW(), u"Инсталлятор VESTRAL ЛИРНАС ");
  EXPECT_EQ(LogNames(), std::vector<std::string>{"UnInstall.log"});
  EXPECT_EQ(fs::current_path(), Setup());
  EXPECT_EQ(std::string(ExeDir), Setup().string() + "/");
  EXPECT_EQ(pMainDlg, dlg_.get());
  EXPECT_NE(dlg_->GetIcon(TRUE), nullptr);
  EXPECT_EQ(dlg_->m_BttnStart.GetWindowTextW(), u"Удалить VESTRAL CKYД  ПО");
  Close();
  const std::string log = OwnLog(Setup());
  EXPECT_EQ(log.find("an earlier run"), std::string::npos) << log;  // new at every start
  EXPECT_EQ(log.find("Curr Dir"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(Setup() / "Inst_1.log"));
}

// A running program: its box, then the error box; nothing loaded or removed; the dialog stays.
TEST_F(UnInstallDlgTest, RunningProgramStopsTheRemoval) {
  Installed();
  MarkHolder server(SERVER_MARK_NAME);
  Open();
  const int loads = LoadedLibraries();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  dlg_->OnStart();
  EXPECT_EQ(Boxes(rec), (std::vector<std::string>{
                            "1|VESTRAL ACS Server запущен|Для продолжения установки остановите сервер",
                            "1|Что-то пошло не так|Обратитесь к администратору системы."}));
  EXPECT_EQ(dlg_->ModalResult(), -1);
  EXPECT_TRUE(dlg_->IsWindowEnabled());
  EXPECT_EQ(LoadedLibraries(), loads);
  EXPECT_TRUE(fs::exists(D() + "Server/Server"));
  // Pressed again once the server has ended: the whole sequence runs.
  server.End();
  dlg_->OnStart();
  ASSERT_EQ(rec.Records().size(), 3u);
  EXPECT_EQ(Boxes(rec)[2], "3|ПО VESTRAL ЛИРНАС удалено|");
  EXPECT_EQ(dlg_->ModalResult(), IDOK);
}

// The removal: its box, the end; the programs and the engine gone, Data stays; the program
// file and the log in use stay in the program folder; the library's lines in the log, its own
// log file gone.
TEST_F(UnInstallDlgTest, RemovalEndsTheProgram) {
  Installed();
  WriteAll(D() + "Data/keep.txt", "data");
  Open();
  const int loads = LoadedLibraries();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  dlg_->OnStart();
  EXPECT_EQ(Boxes(rec), std::vector<std::string>{"3|ПО VESTRAL ЛИРНАС удалено|"});
  EXPECT_EQ(rec.Records()[0].caption, u"Информация");
  EXPECT_EQ(dlg_->ModalResult(), IDOK);
  EXPECT_EQ(LoadedLibraries() - loads, 1);
  EXPECT_EQ(pPrgCurrent, nullptr);
  for (const char* gone : {"Server", "Client", "Firebird_5_0"}) EXPECT_FALSE(fs::exists(D() + gone)) << gone;
  EXPECT_TRUE(fs::exists(D() + "Data/keep.txt"));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_QUERY_VALUE, &key), 2);
  Close();
  EXPECT_TRUE(fs::exists(P() + "UnInstall.log"));  // in use while the library removed the folder
  EXPECT_FALSE(fs::exists(P() + "Inst_1.log"));
  const std::string log = OwnLog(P());
  // The library's lines: the files in use that stayed.
  EXPECT_NE(log.find("rmdir /S /Q " + P()), std::string::npos) << log;
}

// The library's command fails (no desktop for the link): the error box, and the program ends all
// the same.
TEST_F(UnInstallDlgTest, FailedRemovalEndsTheProgramToo) {
  Installed();
  fs::remove_all(dir_ / "usr/share/applications");
  Open();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  dlg_->OnStart();
  EXPECT_EQ(Boxes(rec), std::vector<std::string>{"1|Что-то пошло не так|Обратитесь к администратору системы."});
  EXPECT_EQ(dlg_->ModalResult(), IDOK);
}

// The uninstaller's folders: formed, not created; a name that does not fit stops before the
// load.
TEST_F(UnInstallDlgTest, ItsFolderPreparationCreatesNothing) {
  const int loads = LoadedLibraries();
  EXPECT_TRUE(InitUnInstall(0));
  EXPECT_EQ(std::u16string(DataPath, DataPathLen), Utf16FromUtf8(D()));
  EXPECT_EQ(std::u16string(InstPath, InstPathLen), Utf16FromUtf8(P()));
  EXPECT_FALSE(fs::exists(D()));
  EXPECT_FALSE(fs::exists(P()));
  EXPECT_EQ(LoadedLibraries() - loads, 1);
  setenv("VESTRAL_ROOT", (dir_ / std::string(250, 'a')).c_str(), 1);
  EXPECT_FALSE(InitUnInstall(0));
  EXPECT_EQ(LoadedLibraries() - loads, 1);
}

}  // namespace
