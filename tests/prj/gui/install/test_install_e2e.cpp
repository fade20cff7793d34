// The whole installation on an X server against a test root: Install's dialog with the real
// payload (the built programs, the engine scripts) chooses the full installation on the server
// computer with the start after installation; the engine service answers, Server and Wardesk
// run from the work folder as the desktop user (started through the launcher, here a user of
// the test root's group), Server migrates the payload's database and answers the client
// protocol; an update follows; then UnInstall's dialog removes the system. The dialogs are
// photographed on the X server, the boxes recorded, the library's logs found merged into the
// programs' own.
//
// Fixed ports (the engine's 30550, Server's 5001...): the case runs alone, in a network
// namespace of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/kernel/instance_mark.h"
#include "platform/kernel/process.h"
#include "platform/reg/registry.h"
#include "prj/funct/u_db.h"
#include "prj/gui/install/cdlg_install.h"
#include "prj/gui/install/cdlg_uninstall.h"
#include "prj/installer/setup_abi.h"
#include "srv_client.h"
#include "tests/prj/gui/install/install_test_support.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"

using namespace insttest;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr uid_t kUser = 65534;  // the desktop user: nobody, of the group nogroup
constexpr const char* kGroup = "nogroup";

template <class F>
bool WaitUntil(F f, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    ui_test::Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return f();
}

// The processes that run a program file: pid, uid and current folder.
struct Proc {
  pid_t pid;
  uid_t uid;
  std::string cwd;
};
std::vector<Proc> Running(const std::string& program) {
  std::vector<Proc> v;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code ec;
    if (fs::read_symlink(e.path() / "exe", ec).string() != program || ec) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    v.push_back({static_cast<pid_t>(std::stol(name)), st.st_uid, fs::read_symlink(e.path() / "cwd", ec).string()});
  }
  return v;
}

void EndAll(const std::string& program) {
  for (const Proc& p : Running(program)) ::kill(p.pid, SIGTERM);
  if (!WaitUntil([&] { return Running(program).empty(); }, 30000))
    for (const Proc& p : Running(program)) ::kill(p.pid, SIGKILL);
  WaitUntil([&] { return Running(program).empty(); }, 10000);
}

class InstallOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui_test::OnX());
    char tmpl[] = "/tmp/vst_install_e2e_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const char* d : {"tmp", "var/lib", "opt", "usr/share/applications", "setup"}) fs::create_directories(root_ / d);
    for (const char* d : {"Fonts", "Img"})
      fs::copy(BuildDir() / "bin" / d, root_ / "setup" / d, fs::copy_options::recursive);
    setenv("VESTRAL_ROOT", root_.c_str(), 1);
    setenv("VESTRAL_GROUP", kGroup, 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    setenv("SUDO_UID", std::to_string(kUser).c_str(), 1);
    unsetenv("VESTRAL_LAUNCH_RECORD");
    // The desktop session of the user: a process of that user on this X server.
    PROCESS_START ps;
    ps.Program = KernelChild();
    ps.Args = {"as-user", std::to_string(kUser), std::to_string(kUser), "sleep"};
    ps.Env = {std::string("DISPLAY=") + std::getenv("DISPLAY")};
    ps.NullStdin = true;
    session_ = StartProcess(ps);
    ASSERT_NE(session_, nullptr);
    LogResetState();
  }
  void TearDown() override {
    for (const char* p : {"Server/Server", "Client/Wardesk"}) EndAll(D() + p);
    if (fs::exists(D() + "Firebird_5_0/fb-stop"))
      std::system(("bash '" + D() + "Firebird_5_0/fb-stop' '" + D() + "' >/dev/null 2>&1").c_str());
    if (session_) {
      TerminateProcess(session_, 9);
      WaitForSingleObject(session_, 10000);
      CloseHandle(session_);
    }
    FinishDllLog();
    CloseRunMarks();
    RunCheckPassed = false;
    LogResetState();
    OverrideModuleFilePath("");
    for (const char* v : {"VESTRAL_ROOT", "VESTRAL_GROUP", "TMPDIR", "SUDO_UID"}) unsetenv(v);
    if (!HasFailure()) {
      std::error_code ec;
      fs::remove_all(root_, ec);
    } else {
      std::cerr << "test root kept: " << root_ << "\n";
    }
  }
  std::string D() const { return (root_ / "var/lib/VESTRAL_ACS").string() + "/"; }
  std::string P() const { return (root_ / "opt/VESTRAL_ACS").string() + "/"; }
  bool EngineAnswers() const {
    const std::string e = D() + "Firebird_5_0/";
    return std::system(("bash -c '. \"" + e + "fb-common.sh\"; fb_paths \"" + D() + "\"; fb_read_password; fb_ping'")
                           .c_str()) == 0;
  }
  // Asked on the workstation link with the installation's key (its engine password).
  bool ServerAnswers() const {
    if (!DB_LoadPassword((D() + "Data/DB/SYSDBA.password").c_str())) return false;
    srvtest::TestClient pinger(1);
    for (int i = 0; i < 4; ++i) {
      pinger.Send(srvtest::Rqst<MSSG_PING>(MSSG_TYPE_PING), SRV_DATA_EXCH_PORT);
      std::optional<std::string> r = pinger.Recv(500);
      if (r && r->size() == sizeof(MSSG_HDR) && static_cast<BYTE>((*r)[5]) == 15) return true;
    }
    return false;
  }
  // Server and Wardesk started by the launcher: the desktop user's, in their folders.
  void ExpectProgramsRun() {
    EXPECT_TRUE(WaitUntil([this] { return ServerAnswers(); }, 120000)) << "Server does not answer";
    for (const char* p : {"Server/Server", "Client/Wardesk"}) {
      EXPECT_TRUE(WaitUntil([&] { return !Running(D() + p).empty(); }, 30000)) << p;
      for (const Proc& r : Running(D() + p)) {
        EXPECT_EQ(r.uid, kUser) << p;
        EXPECT_EQ(r.cwd + "/", D() + std::string(p).substr(0, std::string(p).find('/') + 1)) << p;
      }
    }
    EXPECT_TRUE(InstanceMarkHeld(SERVER_MARK_NAME));
    EXPECT_TRUE(InstanceMarkHeld(APPL_MARK_NAME));
  }
  std::string LogOf(const std::string& prefix, const fs::path& folder) const {
    std::string all;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ".log")
        all += Utf8FromCp1251(ReadAll(e.path()));
    return all;
  }
  void Click(CWnd* dlg, UINT id) {
    ui_test::Click(::GetDlgItem(dlg->m_hWnd, static_cast<int>(id)));
    ui_test::Pump();
  }
  // Something listens on the engine's port on loopback.
  static bool EnginePortOpen() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(30550);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return open;
  }

  fs::path root_;
  HANDLE session_ = nullptr;
};

// RootTest::Boxes is protected; the same reading of the recorder.
struct BoxReader : RootTest {
  using RootTest::Boxes;
};

TEST_F(InstallOnX, InstallUpdateAndUninstall) {
  OverrideModuleFilePath((root_ / "setup/Install").string());

  // ---- the full installation on the server computer, the programs started afterwards
  {
    ResetInstallChoices();
    cDlg_Install dlg;
    ASSERT_TRUE(dlg.Create(IDD_INSTALL));
    Click(&dlg, IDC_INST_FULL_LABEL);
    Click(&dlg, IDC_INST_SERVER_LABEL);
    ASSERT_TRUE(dlg.IsDlgButtonChecked(IDC_INST_RUNAFTER));
    ui_test::ShotOnX(dlg.m_hWnd, "install_dialog");
    EXPECT_EQ(ui_test::TemplateMismatches(dlg.m_hWnd, IDD_INSTALL), "") << ui_test::DumpWindowTree(dlg.m_hWnd);
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Click(&dlg, IDC_INST_START);
    EXPECT_EQ(BoxReader::Boxes(rec), (std::vector<std::string>{"3|ПО установлено|", "3|Для запуска приложения нажмите OK|"}));
    EXPECT_EQ(dlg.ModalResult(), IDOK);
    dlg.DestroyWindow();
  }
  EXPECT_TRUE(EnginePortOpen());
  EXPECT_TRUE(EngineAnswers());
  ExpectProgramsRun();
  struct stat st {};
  ASSERT_EQ(::stat((D() + "Data/DB/VESTRAL.FDB").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);  // the group's: the service and the user's Server share it
  // Server migrated the payload's base database at its start.
  const std::string srvLog = LogOf("Server", D() + "Log");
  EXPECT_NE(srvLog.find("DbSchema. Миграция 1: "), std::string::npos) << srvLog;
  EXPECT_NE(srvLog.find("DbSchema. Готово, применено"), std::string::npos) << srvLog;
  EXPECT_EQ(srvLog.find("Схема не обновлена"), std::string::npos) << srvLog;
  EXPECT_TRUE(fs::exists(root_ / "etc/tmpfiles.d/vestral.conf"));
  EXPECT_TRUE(fs::exists(root_ / "usr/share/applications/VESTRAL ACS.desktop"));
  std::string log = LogOf("Install ", root_ / "setup");
  EXPECT_NE(log.find("Run Server"), std::string::npos) << log;
  EXPECT_NE(log.find("ver: 2.1.3.0"), std::string::npos) << log;  // the library's lines, merged
  EXPECT_FALSE(fs::exists(root_ / "setup/Inst_1.log"));
  for (const char* p : {"Server/Server", "Client/Wardesk"}) EndAll(D() + p);

  // ---- the update, without starting the programs
  {
    LogResetState();
    ResetInstallChoices();
    cDlg_Install dlg;
    ASSERT_TRUE(dlg.Create(IDD_INSTALL));
    Click(&dlg, IDC_INST_UPDATE_LABEL);
    Click(&dlg, IDC_INST_RUNAFTER);
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Click(&dlg, IDC_INST_START);
    EXPECT_EQ(BoxReader::Boxes(rec), std::vector<std::string>{"3|ПО обновлено|"});
    dlg.DestroyWindow();
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_QUERY_VALUE, &key), 0);
  WCHAR version[32] = {};
  DWORD type = 0, cb = sizeof version;
  EXPECT_EQ(RegQueryValueExW(key, u"DisplayVersion", nullptr, &type, reinterpret_cast<BYTE*>(version), &cb), 0);
  EXPECT_EQ(std::u16string(version), u"2.1.3.0");
  RegCloseKey(key);
  EXPECT_TRUE(Running(D() + "Server/Server").empty());
  log = LogOf("Install ", root_ / "setup");
  EXPECT_NE(log.find("DisplayVersion: 2.1.3.0"), std::string::npos) << log;

  // ---- the removal, by the uninstaller in the program folder
  ASSERT_TRUE(fs::exists(P() + "UnInstall"));
  OverrideModuleFilePath(P() + "UnInstall");
  LogResetState();
  {
    cDlg_UnInstall dlg;
    ASSERT_TRUE(dlg.Create(IDD_UNINSTALL));
    ui_test::ShotOnX(dlg.m_hWnd, "uninstall_dialog");
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    Click(&dlg, IDC_UNINST_START);
    EXPECT_EQ(BoxReader::Boxes(rec), std::vector<std::string>{"3|ПО VESTRAL ЛИРНАС удалено|"});
    EXPECT_EQ(dlg.ModalResult(), IDOK);
    dlg.DestroyWindow();
  }
  for (const char* gone : {"Server", "Client", "Firebird_5_0"}) EXPECT_FALSE(fs::exists(D() + gone)) << gone;
  EXPECT_TRUE(fs::exists(D() + "Data/DB/VESTRAL.FDB"));  // the data stay
  EXPECT_FALSE(fs::exists(root_ / "usr/share/applications/VESTRAL ACS.desktop"));
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_QUERY_VALUE, &key), 2);
  EXPECT_TRUE(fs::exists(P() + "UnInstall.log"));
  EXPECT_FALSE(fs::exists(P() + "Inst_1.log"));
  log = LogOf("UnInstall", fs::path(P()));
  EXPECT_NE(log.find("rmdir /S /Q " + P()), std::string::npos) << log;  // the library's lines, merged
  EXPECT_FALSE(EnginePortOpen());  // the engine service is gone with its folder
}

}  // namespace
