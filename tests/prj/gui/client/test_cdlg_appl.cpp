// The main window, the menu-bar base and the settings bar offscreen: which main-menu buttons
// a user's rights and the place of Server show, in one column; the packing of a bar's
// buttons; the tabs of the settings bar; the typed server address; a start without a
// server; the start-up's check of the database version against a scripted server and the
// real engine; and the start-up's way to the server made beside the window's building.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <cstring>

#include "fb_test_engine.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/gui/client/cdlg_admin.h"
#include "prj/gui/client/cdlg_admin_connection.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_pages.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "schema/db_schema.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

void LogIn(const char* access, const char* login = "Operator") {
  std::memset(&CurrUser, 0, sizeof CurrUser);
  std::snprintf(CurrUser.Login, sizeof CurrUser.Login, "%s", login);
  SetAccess(access);
}

// The main window shown modeless; its start-up runs on the first pump.
class MainWnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::ResetModals();
    SetClock(&clock_);
  }
  void TearDown() override {
    if (dlg_) {
      if (dlg_->IsWindow()) dlg_->DestroyWindow();
      delete dlg_;
    }
    pMainDlg = nullptr;
    ui::SetMainWnd(nullptr);
    std::memset(&CurrUser, 0, sizeof CurrUser);
    bSrvLocal = false;
    clCnfg = T_CL_CNFG();
    SetClock(nullptr);
  }
  void Open() {
    dlg_ = new cDlg_Appl();
    ASSERT_TRUE(dlg_->Create(IDD_APPL_DIALOG, nullptr));
    ui::SetMainWnd(dlg_);
    dlg_->ShowWindow(SW_SHOW);
    ui_test::Pump(5);
  }
  std::vector<int> Shown() const {
    std::vector<int> v;
    for (int i = 0; MainMenu[i].pBttn; ++i)
      if (MainMenu[i].pBttn->IsWindowVisible()) v.push_back(i);
    return v;
  }
  RECT Rect(CWnd& w) const {
    RECT r;
    w.GetWindowRect(&r);
    dlg_->ScreenToClient(&r);
    return r;
  }

  cltest::QuickWaitClock clock_;
  cDlg_Appl* dlg_ = nullptr;
};

// Without a server address the start makes no request, says so twice and lands on the
// connection tab of the settings bar, which shows the missing connection.
TEST_F(MainWnd, StartWithoutServerOpensTheConnectionPage) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  ASSERT_EQ(boxes.Records().size(), 2u);
  EXPECT_EQ(boxes.Records()[0].text, u"Нет ответа от сервера.");
  EXPECT_EQ(boxes.Records()[0].hint, u"Обратитесь к администратору системы.");
  EXPECT_EQ(boxes.Records()[1].text, u"Нет соединения с БД.");
  EXPECT_EQ(pCurrPage, &Dlg_Admin);
  EXPECT_TRUE(Dlg_Admin.IsWindow());
  EXPECT_EQ(AdminMenuBttns[0].Bttn.GetCheck(), BST_CHECKED);
  ASSERT_TRUE(Dlg_Admin_Connection.IsWindow());
  EXPECT_EQ(Dlg_Admin_Connection.GetDlgItem(IDC_TXT_SRV_STATE)->GetWindowTextW(), u"Нет соединения с сервером");
  EXPECT_EQ(Dlg_Admin_Connection.GetDlgItem(IDC_TXT_DB_STATE)->GetWindowTextW(), u"Нет подключения к БД");
  EXPECT_EQ(Shown(), (std::vector<int>{0}));
  // Pressing the current button again changes nothing.
  dlg_->ShowMenuPage(0);
  EXPECT_TRUE(Dlg_Admin_Connection.IsWindow());
}

// The title bar's buttons stand where the template puts them; the title is drawn in a
// proportional face, whole, and ends before the login button; the buttons keep their texts whole.
RECT ClientRect(cDlg_Appl* dlg, CWnd& w) {
  RECT r;
  w.GetWindowRect(&r);
  dlg->ScreenToClient(&r);
  return r;
}
void ExpectTitleFits(cDlg_Appl* dlg) {
  const DLGTEMPLATE_T* tpl = ui::FindDialogTemplate(IDD_APPL_DIALOG);
  ASSERT_TRUE(tpl);
  const struct {
    int id, x, y, cx, cy;
  } bttns[] = {{IDC_BTTN_LOGIN, 103, 4, 98, 0}, {IDC_BTTN_MINIMIZE, 203, 4, 15, 17}, {IDC_BTTN_CLOSE, 219, 4, 15, 17}};
  for (const auto& b : bttns) {
    CWnd* w = dlg->GetDlgItem(b.id);
    ASSERT_TRUE(w) << b.id;
    const RECT want = ui::DluToPixels(tpl, b.x, b.y, b.cx, b.cy), got = ClientRect(dlg, *w);
    EXPECT_EQ(got.left, want.left) << b.id;
    EXPECT_EQ(got.top, want.top) << b.id;
    EXPECT_EQ(got.right, want.right) << b.id;
  }
  const RECT login = ClientRect(dlg, *dlg->GetDlgItem(IDC_BTTN_LOGIN));
  ASSERT_NE(dlg->m_hTitleText, nullptr);
  LOGFONTW lf{};
  ASSERT_TRUE(GetObjectW(dlg->m_hTitleText, sizeof lf, &lf));
  const std::u16string face(lf.lfFaceName);
  EXPECT_NE(face, u"Lucida Console");
  // Whole (on one line, or broken between its words within the bar's height) in its room, in
  // no less than 8 points.
  const int room = dlg->m_xTitleEnd - (32 + 7);
  HDC dc = ::GetDC(dlg->m_hWnd);
  HGDIOBJ old = SelectObject(dc, dlg->m_hTitleText);
  const std::u16string title = u"VESTRAL ЛИРНАС ver. 2.1.3.0";
  RECT calc{0, 0, room, 0};
  DrawTextW(dc, title.c_str(), -1, &calc, DT_CALCRECT | (dlg->m_bTitleWraps ? DT_WORDBREAK : DT_SINGLELINE));
  SIZE narrow{}, wide{}, word{};
  GetTextExtentPoint32W(dc, u"i", 1, &narrow);
  GetTextExtentPoint32W(dc, u"W", 1, &wide);
  GetTextExtentPoint32W(dc, u"ЛИРНАС", 6, &word);
  SelectObject(dc, old);
  ::ReleaseDC(dlg->m_hWnd, dc);
  EXPECT_LT(narrow.cx, wide.cx) << Utf8FromUtf16(face);  // not a monospace face
  EXPECT_LE(dlg->m_xTitleEnd, login.left);
  EXPECT_LE(-lf.lfHeight, MulDiv(12, 96, 72));
  EXPECT_GE(-lf.lfHeight, MulDiv(8, 96, 72));
  EXPECT_LE(calc.right - calc.left, room) << (dlg->m_bTitleWraps ? "wrapped" : "one line");
  EXPECT_LE(word.cx, room);
  EXPECT_LE(calc.bottom - calc.top, dlg->m_cyTitle);
  EXPECT_EQ(ui_test::CutTexts(dlg->m_hWnd), "");
}

TEST_F(MainWnd, TitleFitsBeforeItsButtons) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  ExpectTitleFits(dlg_);
}

// On X: the same, and on the screen the title's letters lie between the icon and the end of
// its room, none in the columns just before the login button.
class MainWndOnX : public MainWnd {};
TEST_F(MainWndOnX, TitleFitsBeforeItsButtons) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  const QImage shot = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_main_window");
  ExpectTitleFits(dlg_);
  ASSERT_FALSE(shot.isNull());
  RECT wr{};
  dlg_->GetWindowRect(&wr);
  POINT origin{0, 0};
  ::ClientToScreen(dlg_->m_hWnd, &origin);
  const int dx = origin.x - wr.left, dy = origin.y - wr.top;
  const COLORREF txt = Layout.clr_TitleBar_txt;
  const QColor ink(GetRValue(txt), GetGValue(txt), GetBValue(txt));
  auto inked = [&](int x) {  // a pixel of the title's colour in this client column of the bar
    for (int y = 0; y < dlg_->m_cyTitle; ++y) {
      const QColor c = shot.pixelColor(x + dx, y + dy);
      if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) + std::abs(c.blue() - ink.blue()) < 60)
        return true;
    }
    return false;
  };
  int first = -1, last = -1;
  const RECT login = Rect(*dlg_->GetDlgItem(IDC_BTTN_LOGIN));
  for (int x = 32 + 7; x < login.left; ++x)
    if (inked(x)) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_GE(first, 32 + 7);
  EXPECT_GT(last - first, (dlg_->m_xTitleEnd - 39) / 2) << "the title drawn across its room";
  EXPECT_LT(last, dlg_->m_xTitleEnd);
}

// The rights (and for the hardware entry the place of Server) decide the buttons; the shown
// ones stand in one column in table order, without gaps.
TEST_F(MainWnd, ButtonsByRightsAndPlaceOfServer) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  const INT step = MainMenu[1].y - MainMenu[0].y;
  ASSERT_GT(step, 0);
  const struct {
    const char* access;
    bool local;
    std::vector<int> shown;
  } cases[] = {
      {"00001", true, {0, 5}},
      {"10000", false, {0}},
      {"10000", true, {0, 1}},
      {"11111", true, {0, 1, 2, 3, 4, 5}},
      {"11111", false, {0, 2, 3, 4, 5}},
      {"01100", true, {0, 2, 3}},
      {"0001011", true, {0, 4}},
  };
  for (const auto& c : cases) {
    LogIn(c.access);
    bSrvLocal = c.local;
    dlg_->ArrangeMenuBttns();
    EXPECT_EQ(Shown(), c.shown) << c.access << " local " << c.local;
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
      const RECT r = Rect(*MainMenu[c.shown[k]].pBttn);
      EXPECT_EQ(r.top, MainMenu[0].y + static_cast<INT>(k) * step) << c.access << " entry " << c.shown[k];
    }
    EXPECT_EQ(dlg_->m_BttnLogin.GetWindowTextW(), u"Operator");
  }
}

// The settings bar's tabs by rights, place of Server and connection.
TEST_F(MainWnd, SettingsBarTabs) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  const struct {
    const char* access;
    bool local, connected;
    bool users, settings, usersEnabled;
  } cases[] = {
      {"", false, false, false, false, false},
      {"01000", true, true, false, false, true},
      {"10000", true, true, true, true, true},
      {"10000", false, true, false, true, true},
      {"10000", true, false, true, true, false},
  };
  for (const auto& c : cases) {
    if (c.access[0]) LogIn(c.access);
    else std::memset(&CurrUser, 0, sizeof CurrUser);
    bSrvLocal = c.local;
    bSrvConnected = c.connected;
    if (Dlg_Admin.IsWindow()) CloseForm(&Dlg_Admin);
    pCurrBttn = nullptr;
    pCurrPage = nullptr;
    dlg_->ShowMenuPage(0);
    ASSERT_TRUE(Dlg_Admin.IsWindow());
    EXPECT_EQ(AdminMenuBttns[0].Bttn.IsWindowVisible() != 0, true);
    EXPECT_EQ(AdminMenuBttns[1].Bttn.IsWindowVisible() != 0, c.users) << c.access;
    EXPECT_EQ(AdminMenuBttns[2].Bttn.IsWindowVisible() != 0, true);
    EXPECT_EQ(AdminMenuBttns[3].Bttn.IsWindowVisible() != 0, c.settings) << c.access;
    EXPECT_EQ(AdminMenuBttns[1].Bttn.IsWindowEnabled() != 0, c.usersEnabled) << c.access;
    // Packed: the visible tabs stand side by side from x 3, 3 pixels apart.
    INT x = 3;
    for (int i = 0; AdminMenuBttns[i].CtrlId; ++i) {
      if (!AdminMenuBttns[i].Bttn.IsWindowVisible()) continue;
      RECT r;
      AdminMenuBttns[i].Bttn.GetWindowRect(&r);
      Dlg_Admin.ScreenToClient(&r);
      EXPECT_EQ(r.left, x) << c.access << " tab " << i;
      EXPECT_EQ(r.top, MENU_BTTN_TOP);
      x = r.right + 3;
    }
  }
  bSrvConnected = false;
}

// The address typed on the connection page.
TEST(ConnectionPage, AddressRules) {
  const struct {
    const char16_t* text;
    bool ok;
  } cases[] = {
      {u"192.168.1.10", true}, {u"127.0.0.2", true},         {u"10.0.0.1", true},  {u"127.0.0.1", false},
      {u"255.255.255.255", false}, {u"1.2.3", false},       {u"10.0.0.256", false}, {u"abc", false},
      {u"", false},            {u" 10.0.0.1", false},        {u"10.0.0.1 ", false},
  };
  for (const auto& c : cases) {
    DWORD a = 0;
    EXPECT_EQ(ParseServerAddr(c.text, &a), c.ok) << Utf8FromUtf16(c.text);
  }
}

// The bar base's layout: packed buttons close a hidden one's gap, unpacked ones keep their
// template x; all stand 4 pixels down, the bar's height less 8.
enum : UINT { IDD_TEST_BAR = 7201, ID_B1 = 11, ID_B2 = 12, ID_B3 = 13 };
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kBar{IDD_TEST_BAR, 0, 0, 300, 24, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
                         {{"Button", ID_B1, "Один", 10, 0, 60, 17, kTab, 0},
                          {"Button", ID_B2, "Два", 80, 0, 50, 17, kTab, 0},
                          {"Button", ID_B3, "Три", 150, 0, 40, 17, kTab, 0}}};
struct Reg {
  Reg() { ui::RegisterDialogTemplate(&kBar); }
} kReg;

TEST(MenuBar, Packing) {
  toolkit_test::BrushWnd parent(&cLayout::hBr_WS);
  ASSERT_TRUE(parent.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 600}, nullptr, 0));
  const struct {
    bool pack;
    BYTE hidden2;
  } cases[] = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
  for (const auto& c : cases) {
    cDlg_Menu bar(IDD_TEST_BAR, &parent);
    ASSERT_TRUE(bar.Create(2, 0, 0, 900, 600, IDD_TEST_BAR, &parent));
    T_MENU_BTTN table[] = {{{}, ID_B1, 0}, {{}, ID_B2, c.hidden2}, {{}, ID_B3, 0}, {{}, 0, 0}};
    const DLGTEMPLATE_T* tpl = &kBar;
    bar.SetMenuBttns(table, c.pack);
    RECT client;
    bar.GetClientRect(&client);
    INT x = 3;
    for (int i = 0; i < 3; ++i) {
      const RECT t = ui::DluToPixels(tpl, tpl->items[i].x, 0, tpl->items[i].cx, 17);
      RECT r;
      table[i].Bttn.GetWindowRect(&r);
      bar.ScreenToClient(&r);
      const bool shown = (table[i].Bttn.GetStyle() & WS_VISIBLE) != 0;
      EXPECT_EQ(shown, !table[i].bHidden) << i;
      if (!shown) continue;
      EXPECT_EQ(r.left, c.pack ? x : t.left) << i;
      EXPECT_EQ(r.top, 4);
      EXPECT_EQ(r.bottom - r.top, client.bottom - 8);
      EXPECT_EQ(r.right - r.left, t.right - t.left);
      x += (r.right - r.left) + 3;
    }
    T_MENU_BTTN none[] = {{{}, 0, 0}};
    bar.SetMenuBttns(none, true);  // nothing to lay out
    bar.DestroyWindow();
  }
  parent.DestroyWindow();
}

// The engine's folder as the installation's work folder for one test (its databases lie in
// its Data/), the former one back afterwards.
struct WorkAt {
  explicit WorkAt(const std::string& dir) : saved(WorkDir, static_cast<std::size_t>(WorkDir_len)) {
    std::snprintf(WorkDir, WORK_DIR_SIZE, "%s/", dir.c_str());
    WorkDir_len = static_cast<std::int32_t>(std::strlen(WorkDir));
  }
  ~WorkAt() {
    std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", saved.c_str());
    WorkDir_len = static_cast<std::int32_t>(saved.size());
  }
  WorkAt(const WorkAt&) = delete;
  WorkAt& operator=(const WorkAt&) = delete;
  const std::string saved;
};

// The start-up's version check with a database through a scripted server: a database the
// program knows gives no box; one newer than the program is refused and lands on the
// settings page although server and database are connected.
class StartUpCheck : public MainWnd {};

TEST_F(StartUpCheck, SchemaCheckOutcomes) {
  FbTestEngine& fb = FbTestEngine::Get();
  ASSERT_TRUE(fb.Ok()) << fb.Error();
  fb.OpenLog();
  DbEnginePort = fb.Port();
  const int port = vsttest::FreeUdpPort();
  ClSrvPort = port;
  const std::string db = fb.NewMainDb(FbTestEngine::TestName());
  ASSERT_FALSE(db.empty());
  const WorkAt work(fb.Work());
  cltest::FakeServer srv(cltest::Loop(2), port, [&](const std::string& r) -> std::optional<std::string> {
    switch (cltest::TypeOf(r)) {
      case MSSG_TYPE_PING: return cltest::Reply(r, 15);
      case MSSG_TYPE_HELLO: return cltest::HelloReply(r, 0, db);
      default: return cltest::Reply(r, 0);
    }
  });
  ASSERT_TRUE(srv.Ok());
  ClHwPort = port;
  ClEvntPort = vsttest::FreeUdpPort();
  const struct {
    bool newer;
  } cases[] = {{false}, {true}};
  for (const auto& c : cases) {
    if (c.newer) {
      DB_ConnectString[0] = 0;
      std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb.Remote(db).c_str());
      ASSERT_TRUE(DB_Connect());
      ASSERT_TRUE(DB_Exe("INSERT INTO DB_SCHEMA (VERSION, NAME, APPLIED_T, KIND) VALUES (9999, 'future', 0, 'M')"));
      DB_Disconnect();
    }
    clCnfg.ServerIP = cltest::Loop(2);
    ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
    // The login dialog (the administrator of the new database is made on the first run);
    // the boxes before it are answered as they come.
    std::function<void(CDialog*)> login = [&login](CDialog* d) {
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) {
        d->EndDialog(IDOK);
        ui_test::OnNextModal(login);
        return;
      }
      if (!dl->m_bFirstRun) dl->m_EditLogin.SetWindowText(u"Admin");
      dl->m_EditPass.SetWindowText(u"secret");
      dl->OnBnClickedButtonLogin();
    };
    ui_test::OnNextModal(login);
    Open();
    int newer = 0, noServer = 0;
    for (const auto& b : boxes.Records()) {
      newer += b.text == u"База данных новее программы. Обновите клиент.";
      noServer += b.text == u"Нет ответа от сервера." || b.text == u"Нет соединения с БД.";
    }
    EXPECT_EQ(newer, c.newer ? 1 : 0);
    EXPECT_EQ(noServer, 0);
    EXPECT_TRUE(bSrvConnected);
    EXPECT_TRUE(bDB_Connected);
    EXPECT_EQ(std::string(CurrUser.Login), "Admin");
    EXPECT_EQ(pCurrPage == &Dlg_Admin, c.newer);
    dlg_->DestroyWindow();
    delete dlg_;
    dlg_ = nullptr;
  }
}

// The way to the server begun beside the building of the main window, as the program's
// start begins it: every failure on it shows its boxes on the GUI thread, in their order
// (the way's own before the start-up's), with no login window, and lands on the settings
// page; a way that reaches a new database opens the login window in first-run mode (whose
// own box asks for the administrator's password), after no box.
class StartUpLink : public MainWnd {};

TEST_F(StartUpLink, FailuresShowTheirBoxesBeforeAnyLogin) {
  FbTestEngine& fb = FbTestEngine::Get();
  ASSERT_TRUE(fb.Ok()) << fb.Error();
  fb.OpenLog();
  DbEnginePort = fb.Port();
  const int port = vsttest::FreeUdpPort();
  ClSrvPort = ClHwPort = port;
  ClEvntPort = vsttest::FreeUdpPort();
  const std::string db = fb.NewMainDb(FbTestEngine::TestName());
  ASSERT_FALSE(db.empty());
  const WorkAt work(fb.Work());
  const std::string outside = fb.Work() + "/elsewhere/Data/DB/X.FDB";
  const std::u16string kLogin = u"(the login window)";
  const struct {
    const char* name;
    DWORD ip;
    BYTE hello;  // the greeting's result
    std::string path;
    std::vector<std::u16string> boxes;
    bool login;
  } cases[] = {
      {"no server address", 0, DATA_EXCH_OK, db, {u"Нет ответа от сервера.", u"Нет соединения с БД."}, false},
      {"busy server",
       cltest::Loop(2),
       DATA_EXCH_BUSY_2,
       db,
       {u"Сервер занят.\r\nПовторите запрос позже.", u"Нет ответа от сервера.", u"Нет соединения с БД."},
       false},
      {"database outside the data folder",
       cltest::Loop(2),
       DATA_EXCH_OK,
       outside,
       {u"Сервер указал базу данных вне папки данных установки:\r\n" + Utf16FromUtf8(outside),
        u"Нет соединения с БД."},
       false},
      {"database not attachable", cltest::Loop(2), DATA_EXCH_OK, std::string(WorkDir) + "Data/DB/NONE.FDB",
       {u"Нет соединения с БД."}, false},
      // (after the login the scripted server does not serve the events)
      {"database reached",
       cltest::Loop(2),
       DATA_EXCH_OK,
       db,
       {u"Задайте пароль для администратора системы", kLogin, u"Ошибка инициализации событий."},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cltest::FakeServer srv(cltest::Loop(2), port, [&](const std::string& r) -> std::optional<std::string> {
      switch (cltest::TypeOf(r)) {
        case MSSG_TYPE_PING: return cltest::Reply(r, 15);
        case MSSG_TYPE_HELLO: return cltest::HelloReply(r, c.hello, c.path);
        default: return cltest::Reply(r, 0);
      }
    });
    ASSERT_TRUE(srv.Ok());
    clCnfg.ServerIP = c.ip;
    // Every box as it comes, and the login window in its place among them, logged in.
    bool boxOffGuiThread = false;
    ui_test::MessageBoxRecorder boxes([&](CDialog* d) {
      boxOffGuiThread |= !ui::IsGuiThread();
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) return toolkit_test::ReadInfo(d);
      dl->m_EditPass.SetWindowText(u"secret");
      dl->OnBnClickedButtonLogin();
      return ui_test::BoxRecord{{}, kLogin, {}, 0, 0};
    });
    ASSERT_TRUE(StartServerLink());
    Open();
    EXPECT_EQ(ui_test::BoxTexts(boxes), c.boxes);
    EXPECT_FALSE(boxOffGuiThread);
    EXPECT_EQ(std::string(CurrUser.Login), c.login ? "Admin" : "");
    EXPECT_EQ(pCurrPage == &Dlg_Admin, !c.login);
    dlg_->DestroyWindow();
    delete dlg_;
    dlg_ = nullptr;
  }
}

}  // namespace
