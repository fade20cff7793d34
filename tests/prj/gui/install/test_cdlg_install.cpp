// Install's dialog on the offscreen platform: what its opening sets up, the rules by which
// the controls follow the choices, the label clicks, the warning colours, the minimised
// window's icon, the Start sequence's boxes per path (the real library from the embedded
// image with the test payload), the programs it starts through the launcher, and the
// uninstall entry's version after an update.
#include <gtest/gtest.h>

#include <memory>

#include "platform/reg/registry.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/install/cdlg_install.h"
#include "prj/installer/setup_abi.h"
#include "prj/installer/setuplet_loader.h"
#include "tests/prj/gui/install/install_test_support.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/x_server.h"

using namespace insttest;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

class InstallDlgTest : public DlgRootTest<cDlg_Install> {
 protected:
  InstallDlgTest() : DlgRootTest("Install", IDD_INSTALL) {}
  void SetUp() override {
    RootTest::SetUp();
    ResetInstallChoices();
  }
  HWND Item(UINT id) const { return ::GetDlgItem(dlg_->m_hWnd, static_cast<int>(id)); }
  bool Enabled(UINT id) const { return ::IsWindowEnabled(Item(id)); }
  bool Checked(UINT id) const { return dlg_->IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED; }
  void Click(UINT id) {
    ui_test::Click(Item(id));
    ui_test::Pump();
  }
  std::u16string StartText() const { return dlg_->m_BttnStart.GetWindowTextW(); }
  // The text colour the dialog gives a static control.
  COLORREF LabelColour(UINT id) {
    HDC dc = ::GetDC(Item(id));
    ::SetTextColor(dc, RGB(1, 2, 3));
    dlg_->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(Item(id)));
    const COLORREF c = CDC::FromHandle(dc)->GetTextColor();
    ::ReleaseDC(Item(id), dc);
    return c;
  }
  std::string Log() const {
    std::string all;
    for (const std::string& n : LogNames())
      if (n.rfind("Install ", 0) == 0) all += LogText(n);
    return all;
  }
};

// ---- the opening --------------------------------------------------------------------------------

// The log beside the program file, named with the opening's date and time; the program's folder
// as the current folder and ExeDir; the title; the controls of the list disabled.
TEST_F(InstallDlgTest, OpeningSetsUpLogFolderAndTitle) {
  Open();
  const std::vector<std::string> logs = LogNames();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0], std::regex("Install \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d-\\d\\d-\\d\\d\\.log")))
      << logs[0];
  EXPECT_EQ(fs::current_path(), Setup());
  EXPECT_EQ(std::string(ExeDir), Setup().string() + "/");
  EXPECT_EQ(ExeDirLen, static_cast<std::int32_t>(Setup().string().size() + 1));
  EXPECT_NE(Log().find("Curr Dir: " + Setup().string() + "/"), std::string::npos) << Log();
  EXPECT_EQ(dlg_->GetWindowTextW(), u"Инсталлятор VESTRAL ЛИРНАС ver.2.1.3.0");
  EXPECT_EQ(pMainDlg, dlg_.get());
  EXPECT_NE(dlg_->GetIcon(TRUE), nullptr);
  EXPECT_NE(dlg_->GetIcon(FALSE), nullptr);
  EXPECT_EQ(StartText(), u"Старт");
  for (UINT id : {IDC_INST_SERVER_LABEL, IDC_INST_CLIENT_LABEL, IDC_INST_SERVER, IDC_INST_CLIENT,
                  IDC_INST_PLACE_CAPTION, IDC_INST_OPTIONS_CAPTION, IDC_INST_LINK, IDC_INST_AUTOSTART,
                  IDC_INST_RUNAFTER})
    EXPECT_FALSE(Enabled(id)) << id;
  for (UINT id : {IDC_INST_FULL, IDC_INST_UPDATE, IDC_INST_FULL_LABEL, IDC_INST_UPDATE_LABEL,
                  IDC_INST_TYPE_CAPTION, IDC_INST_START})
    EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_FALSE(Checked(IDC_INST_RUNAFTER));
  // The banner shows the built-in picture.
  const QImage shot = ui_test::Shown(dlg_->m_hWnd);
  RECT rc;
  ::GetWindowRect(Item(IDC_INST_BANNER), &rc);
  POINT c{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  dlg_->ScreenToClient(&c);
  ui_test::SavePng(shot, "install_dialog");
  EXPECT_FALSE(ui_test::IsBlank(shot.copy(c.x - 60, c.y - 10, 120, 20)));
  Close();
  EXPECT_EQ(pMainDlg, nullptr);
}

// Without an Img folder beside the program the boxes get the system's icons; with one, its
// pictures.
TEST_F(InstallDlgTest, MessageBoxPicturesFallBackToSystemIcons) {
  Open();
  for (int k = 1; k <= 4; ++k) {
    ASSERT_NE(InfoIcon[k].pImg, nullptr) << k;
    EXPECT_EQ(InfoIcon[k].pImg->GetWidth(), static_cast<UINT>(GetSystemMetrics(SM_CXICON))) << k;
  }
  Close();
  fs::create_directories(Setup() / "Img");
  for (const char* f : {"icon-err.png", "Icon _ attention.png", "icon-success.png", "icon-question.png"})
    fs::copy_file(BuildDir() / "tests/Img" / f, Setup() / "Img" / f);
  const Gdiplus::Bitmap file(u"Img/icon-err.png");
  ASSERT_GT(file.GetWidth(), 0u);
  Open();
  EXPECT_EQ(InfoIcon[1].pImg->GetWidth(), file.GetWidth());
}

// ---- the choices ------------------------------------------------------------------------------

TEST_F(InstallDlgTest, ControlsFollowTheInstallType) {
  Open();
  const std::vector<UINT> follow = {IDC_INST_SERVER_LABEL, IDC_INST_CLIENT_LABEL, IDC_INST_SERVER,
                                    IDC_INST_CLIENT,       IDC_INST_PLACE_CAPTION, IDC_INST_OPTIONS_CAPTION,
                                    IDC_INST_LINK,         IDC_INST_AUTOSTART};
  struct Step {
    UINT click;
    std::int32_t type;
    bool enabled;  // the controls that follow the type
    bool link, autoStart, runAfter;
    std::u16string start;
  };
  const Step steps[] = {
      {IDC_INST_FULL, 1, true, true, false, true, u"Установить VESTRAL ЛИРНАС ПО"},
      {IDC_INST_AUTOSTART, 1, true, true, true, true, u"Установить VESTRAL ЛИРНАС ПО"},
      {IDC_INST_LINK, 1, true, false, true, true, u"Установить VESTRAL ЛИРНАС ПО"},
      {IDC_INST_UPDATE, 2, false, false, true, true, u"Обновить VESTRAL ЛИРНАС ПО"},
      {IDC_INST_RUNAFTER, 2, false, false, true, false, u"Обновить VESTRAL ЛИРНАС ПО"},
      {IDC_INST_FULL_LABEL, 1, true, true, true, true, u"Установить VESTRAL ЛИРНАС ПО"},  // 1007 keeps its state
      {IDC_INST_UPDATE_LABEL, 2, false, true, true, true, u"Обновить VESTRAL ЛИРНАС ПО"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.click);
    Click(s.click);
    EXPECT_EQ(InstType, s.type);
    EXPECT_EQ(InstCntrlsEnabled, s.enabled);
    for (UINT id : follow) EXPECT_EQ(Enabled(id), s.enabled) << id;
    EXPECT_TRUE(Enabled(IDC_INST_RUNAFTER));
    EXPECT_EQ(Checked(IDC_INST_LINK), s.link);
    EXPECT_EQ(Checked(IDC_INST_AUTOSTART), s.autoStart);
    EXPECT_EQ(Checked(IDC_INST_RUNAFTER), s.runAfter);
    EXPECT_EQ(Checked(IDC_INST_FULL), s.type == 1);
    EXPECT_EQ(Checked(IDC_INST_UPDATE), s.type == 2);
    EXPECT_EQ(StartText(), s.start);
  }
  // Checking from code sends no click: the stored options are the user's last clicks.
  EXPECT_FALSE(IsLink);
  EXPECT_TRUE(IsAutoStart);
  EXPECT_FALSE(IsRunAfter);
}

TEST_F(InstallDlgTest, LabelsChooseTheirRadioButtons) {
  Open();
  Click(IDC_INST_FULL_LABEL);
  Click(IDC_INST_SERVER_LABEL);
  EXPECT_EQ(CompType, 1);
  EXPECT_TRUE(Checked(IDC_INST_SERVER));
  EXPECT_FALSE(Checked(IDC_INST_CLIENT));
  Click(IDC_INST_CLIENT_LABEL);
  EXPECT_EQ(CompType, 2);
  EXPECT_FALSE(Checked(IDC_INST_SERVER));
  EXPECT_TRUE(Checked(IDC_INST_CLIENT));
  Click(IDC_INST_SERVER);
  EXPECT_EQ(CompType, 1);
  EXPECT_FALSE(Checked(IDC_INST_CLIENT));
  // The update leaves the computer type; its labels do not react while disabled.
  Click(IDC_INST_UPDATE);
  Click(IDC_INST_CLIENT_LABEL);
  EXPECT_EQ(CompType, 1);
}

// The labels of a choice not yet made show in the warning colour.
TEST_F(InstallDlgTest, WarningColoursUntilAChoiceIsMade) {
  Open();
  const COLORREF warn = Layout.clr_Warning, other = LabelColour(IDC_INST_TYPE_CAPTION);
  ASSERT_NE(other, warn);
  struct Row {
    const char* after;
    COLORREF full, update, server, client;
  };
  const Row rows[] = {{"opening", warn, warn, warn, warn},
                      {"full installation", other, other, warn, warn},
                      {"client computer", other, other, other, other}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.after);
    if (std::string(r.after) == "full installation") Click(IDC_INST_FULL);
    if (std::string(r.after) == "client computer") Click(IDC_INST_CLIENT_LABEL);
    EXPECT_EQ(LabelColour(IDC_INST_FULL_LABEL), r.full);
    EXPECT_EQ(LabelColour(IDC_INST_UPDATE_LABEL), r.update);
    EXPECT_EQ(LabelColour(IDC_INST_SERVER_LABEL), r.server);
    EXPECT_EQ(LabelColour(IDC_INST_CLIENT_LABEL), r.client);
  }
}

// Minimised, the dialog paints the icon background and the application icon in the middle.
TEST_F(InstallDlgTest, MinimisedDialogShowsItsIcon) {
  class Probe : public CWnd {
   public:
    int erases = 0;
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_INSTALL_ICON));
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_ICONERASEBKGND) {
        ++erases;
        RECT rc;
        GetClientRect(&rc);
        FillRect(reinterpret_cast<HDC>(w), &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        return 1;
      }
      if (m == WM_PAINT) {
        PaintIconic(this, icon, 32, 32);
        return 0;
      }
      return CWnd::WindowProc(m, w, l);
    }
  } probe;
  RegisterInstallImages();
  ASSERT_NE(probe.icon, nullptr);
  ASSERT_TRUE(probe.CreateEx(0, "STATIC", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 101, 81}, nullptr, 0));
  ui_test::Pump();
  probe.Invalidate();
  ui_test::Pump();
  EXPECT_GE(probe.erases, 1);
  const QImage shot = ui_test::Grab(probe.m_hWnd);
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::black));
  // (101 - 32 + 1) / 2 = 35, (81 - 32 + 1) / 2 = 25: the icon's middle is not the background.
  EXPECT_NE(QColor(shot.pixel(35 + 16, 25 + 12)), QColor(Qt::black));
  EXPECT_EQ(QColor(shot.pixel(34, 25 + 16)), QColor(Qt::black));
  probe.DestroyWindow();
  DestroyIcon(probe.icon);
}

// The dialog's texts say what is true on this system: no control names another one, and
// neither do the exchange results the programs show.
TEST_F(InstallDlgTest, TextsNameNoOtherSystem) {
  Open();
  std::vector<std::u16string> texts;
  ::EnumChildWindows(
      dlg_->m_hWnd,
      [](HWND h, LPARAM l) -> BOOL {
        WCHAR buf[256] = {};
        ::GetWindowTextW(h, buf, 256);
        reinterpret_cast<std::vector<std::u16string>*>(l)->push_back(buf);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  CWnd* autostart = dlg_->GetDlgItem(IDC_INST_AUTOSTART);
  ASSERT_NE(autostart, nullptr);
  EXPECT_EQ(autostart->GetWindowTextW(), u" Запускать при входе в систему");
  for (int i = 0; i < DATA_EXCH_RSLT_COUNT; ++i) texts.push_back(TXT_DATA_EXCH_RSLT[i]);
  ASSERT_GT(texts.size(), 20u);
  for (const std::u16string& t : texts) EXPECT_EQ(t.find(u"Windows"), std::u16string::npos) << Utf8FromUtf16(t);
}

// ---- the Start sequence ----------------------------------------------------------------------

enum class Prep { None, ServerRuns, ClientRuns, WorkFolderBlocked, NameTooLong, RightsFail, UpdateFails, ClientInstalled };

struct StartPath {
  const char* name;
  std::vector<UINT> clicks;
  Prep prep;
  std::vector<std::string> boxes;
  bool ended;
  bool loaded;                   // the library was loaded
  std::vector<std::string> runs;  // programs under the work folder started, in order
  bool failed = false;            // the run failed: Install ends with a non-zero status
};

const char* const kWrong = "1|Что-то пошло не так|Обратитесь к администратору системы.";
const char* const kRunOk = "3|Для запуска приложения нажмите OK|";

class InstallStartTest : public InstallDlgTest, public ::testing::WithParamInterface<StartPath> {};

TEST_P(InstallStartTest, BoxesAndEffects) {
  const StartPath& p = GetParam();
  std::unique_ptr<MarkHolder> holder;
  if (p.prep == Prep::ServerRuns) holder = std::make_unique<MarkHolder>(SERVER_MARK_NAME);
  if (p.prep == Prep::ClientRuns) holder = std::make_unique<MarkHolder>(APPL_MARK_NAME);
  if (p.prep == Prep::WorkFolderBlocked) WriteAll(dir_ / "var/lib/VESTRAL_ACS", "a file in the way");
  if (p.prep == Prep::NameTooLong) setenv("VESTRAL_ROOT", (dir_ / std::string(250, 'a')).c_str(), 1);
  if (p.prep == Prep::RightsFail) WriteAll(dir_ / "fail", "2.sh Server");
  if (p.prep == Prep::UpdateFails) WriteAll(dir_ / "fail", "u.sh");
  if (p.prep == Prep::ClientInstalled) fs::create_directories(D() + "Client");
  Open();
  const int loads = LoadedLibraries();
  for (UINT id : p.clicks) Click(id);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  dlg_->OnStart();
  EXPECT_EQ(Boxes(rec), p.boxes);
  EXPECT_EQ(dlg_->ModalResult(), p.ended ? IDOK : -1);
  EXPECT_EQ(LoadedLibraries() - loads, p.loaded ? 1 : 0);
  EXPECT_TRUE(dlg_->IsWindowEnabled());  // the busy bar gave the dialog back
  EXPECT_EQ(pPrgCurrent, nullptr);
  std::string runs;
  for (const std::string& r : p.runs) runs += D() + r + "\t" + D() + r.substr(0, r.find('/') + 1) + "\n";
  EXPECT_EQ(Launches(), runs);
  EXPECT_EQ(InstallFailed, p.failed);
  // After success the marks are given back (the programs may start); a refusing check holds none.
  if (p.ended || p.prep == Prep::ServerRuns || p.prep == Prep::ClientRuns) {
    EXPECT_EQ(hServerMtx, nullptr);
    EXPECT_EQ(hApplMtx, nullptr);
  }
  if (p.ended) {
    EXPECT_TRUE(dlg_->GetExStyle() & WS_EX_TOPMOST);
  }
  const std::string log = Log();
  if (p.runs.empty()) {
    EXPECT_EQ(log.find("Run Server"), std::string::npos);
  } else {
    const long server = LineTime(log, "Run Server"), client = LineTime(log, "Run Client");
    ASSERT_GE(server, 0) << log;
    ASSERT_GE(client, 0) << log;
    // The pause after the server's start, and none when there is no server.
    if (p.runs.size() == 2) EXPECT_GE(client - server, 7) << log;
    else EXPECT_LE(client - server, 2) << log;
  }
  // The update's version in the uninstall entry: only after a successful update.
  const bool updated = p.boxes.size() > 0 && p.boxes[0] == "3|ПО обновлено|";
  EXPECT_EQ(log.find("RegOpenKeyExW(Uninst)") != std::string::npos, updated) << log;
  // Closing merges the library's log into the program's and removes it.
  Close();
  EXPECT_FALSE(fs::exists(Setup() / "Inst_1.log"));
  if (p.loaded) {
    EXPECT_NE(Log().find(D() + "Data/"), std::string::npos) << Log();  // the library's line
  }
}

const StartPath kStartPaths[] = {
    {"NothingChosen", {}, Prep::None, {"1|Выберите тип установки ПО|"}, false, false, {}},
    {"NoComputerType", {IDC_INST_FULL}, Prep::None, {"1|Выберите тип компьютера для установки ПО|"}, false, false, {}},
    {"ServerRuns",
     {IDC_INST_FULL, IDC_INST_SERVER},
     Prep::ServerRuns,
     {"1|VESTRAL ACS Server запущен|Для продолжения установки остановите сервер", kWrong},
     false, false, {}, true},
    {"ClientRuns",
     {IDC_INST_UPDATE},
     Prep::ClientRuns,
     {"1|VESTRAL ACS Client запущен|Для продолжения установки закройте приложение-клиент", kWrong},
     false, false, {}, true},
    {"FolderNameTooLong", {IDC_INST_FULL, IDC_INST_CLIENT}, Prep::NameTooLong, {kWrong}, false, false, {}, true},
    {"CommandOneFails", {IDC_INST_FULL, IDC_INST_CLIENT}, Prep::WorkFolderBlocked, {kWrong}, false, true, {}, true},
    {"FullServerRunAfter",
     {IDC_INST_FULL, IDC_INST_SERVER_LABEL},
     Prep::None,
     {"3|ПО установлено|", kRunOk},
     true, true, {"Server/Server", "Client/Wardesk"}},
    {"FullClientNoRun",
     {IDC_INST_FULL, IDC_INST_CLIENT, IDC_INST_RUNAFTER},
     Prep::None,
     {"3|ПО установлено|"},
     true, true, {}},
    {"FullFails",
     {IDC_INST_FULL, IDC_INST_SERVER},
     Prep::RightsFail,
     {"1|Ошибка при установке ПО|Подробное описание ошибки содержится в логе установки"},
     false, true, {}, true},
    {"UpdateOnClientRunAfter",
     {IDC_INST_UPDATE_LABEL},
     Prep::ClientInstalled,
     {"3|ПО обновлено|", kRunOk},
     true, true, {"Client/Wardesk"}},
    {"UpdateFails",
     {IDC_INST_UPDATE},
     Prep::UpdateFails,
     {"1|Ошибка при обновлении ПО|Подробное описание ошибки содержится в логе установки"},
     false, true, {}, true},
};
INSTANTIATE_TEST_SUITE_P(Paths, InstallStartTest, ::testing::ValuesIn(kStartPaths),
                         [](const ::testing::TestParamInfo<StartPath>& i) { return std::string(i.param.name); });

// A second Start after a failed installation passes the check at once and loads the library
// again.
TEST_F(InstallDlgTest, SecondStartAfterAFailureLoadsAgain) {
  WriteAll(dir_ / "fail", "2.sh Server");
  Open();
  const int loads = LoadedLibraries();
  Click(IDC_INST_FULL);
  Click(IDC_INST_SERVER);
  Click(IDC_INST_RUNAFTER);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  dlg_->OnStart();
  EXPECT_TRUE(RunCheckPassed);
  EXPECT_NE(hServerMtx, nullptr);
  fs::remove(dir_ / "fail");
  MarkHolder late(SERVER_MARK_NAME);  // the marks are still held: a Server started now ends
  EXPECT_EQ(late.ExitCode(), 3u);
  dlg_->OnStart();
  const std::vector<std::string> boxes = Boxes(rec);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "1|Ошибка при установке ПО|Подробное описание ошибки содержится в логе установки");
  // The first run kept the database before it stopped; the second replaced it.
  EXPECT_EQ(boxes[1].rfind("3|ПО установлено|База данных заменена новой, прежняя сохранена в\r\n" + D() +
                               "Data/Backup/VESTRAL.FDB.",
                           0),
            0u)
      << boxes[1];
  EXPECT_EQ(LoadedLibraries() - loads, 2);
  EXPECT_EQ(dlg_->ModalResult(), IDOK);
  EXPECT_FALSE(InstallFailed);  // the installation that counts succeeded
}

// A second full installation on the server replaces the database: the closing box says so
// and names the copy of the operator's database.
TEST_F(InstallDlgTest, ReinstallationNamesTheKeptDatabase) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ResetInstallChoices();
    Open();
    Click(IDC_INST_FULL);
    Click(IDC_INST_SERVER);
    Click(IDC_INST_RUNAFTER);
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    dlg_->OnStart();
    const std::vector<std::string> boxes = Boxes(rec);
    ASSERT_EQ(boxes.size(), 1u);
    std::vector<fs::path> kept;
    if (fs::exists(D() + "Data/Backup")) kept.assign(fs::directory_iterator(D() + "Data/Backup"), {});
    if (run == 0) {
      EXPECT_EQ(boxes[0], "3|ПО установлено|");  // nothing replaced
      EXPECT_TRUE(kept.empty());
    } else {
      ASSERT_EQ(kept.size(), 1u);
      EXPECT_EQ(boxes[0], "3|ПО установлено|База данных заменена новой, прежняя сохранена в\r\n" + kept[0].string());
    }
    Close();
  }
}

// ---- the uninstall entry's version ---------------------------------------------------------------

TEST_F(InstallDlgTest, DisplayVersionWithTheKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            0);
  const std::u16string old = u"1.0", pub = u"VESTRAL";
  RegSetValueExW(key, u"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(old.c_str()), 8);
  RegSetValueExW(key, u"Publisher", 0, REG_SZ, reinterpret_cast<const BYTE*>(pub.c_str()), 16);
  RegCloseKey(key);
  vsttest::LogInto(dir_ / "log", u"Install");
  UpdateDisplayVersion();
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_QUERY_VALUE, &key), 0);
  WCHAR buf[32] = {};
  DWORD type = 0, cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key, u"DisplayVersion", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), 0);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(cb, 16u);
  EXPECT_EQ(std::u16string(buf), u"2.1.3.0");
  cb = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key, u"Publisher", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), 0);
  EXPECT_EQ(std::u16string(buf), u"VESTRAL");
  RegCloseKey(key);
  EXPECT_NE(vsttest::LogFolderText(dir_ / "log").find("DisplayVersion: 2.1.3.0"), std::string::npos);
}

TEST_F(InstallDlgTest, DisplayVersionWithoutTheKey) {
  vsttest::LogInto(dir_ / "log", u"Install");
  UpdateDisplayVersion();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"" SETUP_UNINST_KEY, 0, KEY_QUERY_VALUE, &key), 2);
  const std::string log = vsttest::LogFolderText(dir_ / "log");
  EXPECT_NE(log.find("RegOpenKeyExW(Uninst)"), std::string::npos) << log;
  EXPECT_NE(log.find("2"), std::string::npos);
  EXPECT_EQ(log.find("DisplayVersion:"), std::string::npos);
}

}  // namespace

namespace {

// The programs need root, unless a test root is set: without, an error box and no dialog.
TEST_F(InstallDlgTest, WithoutRootRightsAnErrorBox) {
  ASSERT_EQ(geteuid(), 0u) << "the test runs as root";
  EXPECT_TRUE(HasInstallRights());
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  EXPECT_TRUE(PrepareInstallProgram("Install"));  // a test root
  unsetenv("VESTRAL_ROOT");
  EXPECT_TRUE(PrepareInstallProgram("Install"));  // root
  EXPECT_TRUE(rec.Records().empty());
  setenv("VESTRAL_ROOT", "/", 1);  // the real root is no test root
  ASSERT_EQ(seteuid(65534), 0);
  const bool rights = HasInstallRights(), prepared = PrepareInstallProgram("Install");
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_FALSE(rights);
  EXPECT_FALSE(prepared);
  EXPECT_EQ(Boxes(rec), std::vector<std::string>{"1|Для установки нужны права администратора|Запустите программу от "
                                                 "имени root: sudo или pkexec"});
}

}  // namespace
