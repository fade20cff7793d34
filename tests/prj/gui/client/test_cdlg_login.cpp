// The login against the real engine: the first run at the server's computer makes the
// administrator (an Argon2id PASS, rights "11111") and logs in with all seven rights; later
// logins check the password; a user with only rights 5 and 6, a wrong password and empty
// fields are refused; the first run is offered only while no user holds the administrator's
// right, and never on another computer than the server's. The banner picture spans the top.
// Each refused password makes the next try wait longer; passwords count every character
// typed, and the rows stored in the old Windows-1251 form still log in and are stored anew.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fb_test_engine.h"
#include "platform/base/clock.h"
#include "prj/client/client.h"
#include "prj/client/sw_pass.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_login.h"
#include "platform/ui/ui_app.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

struct Row {
  std::string login, pass, access;
};
void OnRow(T_DB_TBL_FIELD* f, void* user) {
  static_cast<std::vector<Row>*>(user)->push_back({f[0].Bytes.Txt, f[1].Bytes.Txt, f[2].Bytes.Txt});
}

// The login runs over the base's main window (not shown), which an abandoned login ends.
class Login : public cltest::MainWindowDb {
 protected:
  std::vector<Row> Users() {
    std::vector<Row> rows;
    EXPECT_TRUE(DB_Select("SELECT LOGIN, PASS, ACCESS FROM SW_USERS ORDER BY ID", 3, OnRow, &rows));
    return rows;
  }
  // Runs LoginUser; each try types a login (null: leave the field) and a password and
  // presses "Войти", the wait after a refusal let pass first; the last try's dialog is
  // closed when it stays open.
  bool Run(std::vector<std::pair<const char16_t*, const char16_t*>> tries, bool* pFirstRun = nullptr,
           std::function<void(cDlg_Login*)> atOpen = {}) {
    // The first run's information box comes before the dialog's own run: answered first.
    std::function<void(CDialog*)> act = [=, this, &act](CDialog* d) {
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) {
        early_.push_back(toolkit_test::ReadInfo(d).text);
        d->EndDialog(IDOK);
        ui_test::OnNextModal(act);
        return;
      }
      if (pFirstRun) *pFirstRun = dl->m_bFirstRun;
      if (atOpen) atOpen(dl);
      for (const auto& t : tries) {
        if (!dl->m_BttnLogin.IsWindowEnabled()) dl->SendMessage(WM_TIMER, LOGIN_RETRY_TIMER);
        if (t.first) dl->m_EditLogin.SetWindowText(t.first);
        dl->m_EditPass.SetWindowText(t.second);
        dl->OnBnClickedButtonLogin();
        if (dl->IsEnding()) return;
      }
      dl->EndDialog(IDCANCEL);
    };
    ui_test::OnNextModal(act);
    return LoginUser();
  }

  std::vector<std::u16string> early_;  // boxes answered before the dialog's own run
};

TEST_F(Login, FirstRunMakesTheAdministrator) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  bool first = false;
  EXPECT_TRUE(Run({{nullptr, u"Start-1"}}, &first));
  EXPECT_TRUE(first);
  EXPECT_EQ(std::string(CurrUser.Login), "Admin");
  EXPECT_EQ(CurrUser.AccessCnt, 5);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CurrUser.Access[i], 1) << i;
  EXPECT_GT(CurrUserID, 0);
  EXPECT_EQ(CurrUser.Pass[0], 0);  // the typed password does not stay
  const std::vector<Row> rows = Users();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].login, "Admin");
  EXPECT_EQ(rows[0].access, "11111");
  EXPECT_EQ(rows[0].pass.rfind("u8$argon2id$", 0), 0u);
  EXPECT_TRUE(SwPass_Check(rows[0].pass.c_str(), u"Start-1"));
  EXPECT_EQ(early_, std::vector<std::u16string>{u"Задайте пароль для администратора системы"});

  // The next login is normal and checks the password.
  bool again = true;
  EXPECT_TRUE(Run({{u"Admin", u"wrong"}, {u"Admin", u"Start-1"}}, &again));
  EXPECT_FALSE(again);
  EXPECT_EQ(CurrUser.Access[ACCESS_WTD_EDIT], 0);  // the stored row grants rights 0 to 4
  EXPECT_EQ(CurrUser.AccessCnt, 5);
  EXPECT_EQ(boxes.Records().back().text, u"Неправильный логин или пароль");
}

// The banner across the top: the picture resource 206 in a bitmap static, drawn over the
// whole control (the picture is the control's size).
TEST_F(Login, BannerAcrossTheTop) {
  ui::RegisterImageResource(IDB_LOGIN_BANNER, ui::ProgramDir() + "Img/res_206.png");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  bool seen = false;
  Run({}, nullptr, [&](cDlg_Login* dl) {
    seen = true;
    const auto tree = ui_test::WindowTree(dl->m_hWnd);
    const ui_test::WindowInfo* banner = nullptr;
    for (const auto& w : tree)
      if (w.depth == 1 && w.text == u"#206") banner = &w;
    ASSERT_TRUE(banner) << ui_test::DumpWindowTree(tree);
    EXPECT_EQ(banner->className, u"Static");
    EXPECT_TRUE(banner->visible);
    const RECT want = ui::DluToPixels(ui::FindDialogTemplate(IDD_DLG_LOGIN), 0, 2, 156, 28);
    EXPECT_EQ(banner->rect.left, want.left);
    EXPECT_EQ(banner->rect.top, want.top);
    EXPECT_EQ(banner->rect.right, want.right);
    EXPECT_EQ(banner->rect.bottom, want.bottom);
    // The picture's gradient from the top left corner to the bottom right one.
    const QImage shown = ui_test::Grab(banner->hwnd);
    for (const QPoint& at : {QPoint(2, 1), QPoint(2, shown.height() / 2), QPoint(shown.width() - 3, shown.height() - 2)}) {
      const QColor c = shown.pixelColor(at);
      EXPECT_EQ(c.red(), 100) << at.x() << "," << at.y();
      EXPECT_EQ(c.green(), 150) << at.x() << "," << at.y();
      EXPECT_GE(c.blue(), 178) << at.x() << "," << at.y();
    }
  });
  EXPECT_TRUE(seen);
}

TEST_F(Login, RefusalsAndRights) {
  AddUser("Boss", "b0ss", "1");
  AddUser("Kadry", "k", "0100011");
  AddUser("Smena", "s", "0000011");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  const struct {
    const char16_t *login, *pass;
    const char16_t* box;  // the refusal, or null for a login
    int cnt;
  } cases[] = {
      {u"", u"x", u"Введите имя пользователя", 0},
      {u"Kadry", u"", u"Введите пароль", 0},
      {u"Smena", u"s", u"Неправильный логин или пароль", 0},
      {u"Kadry", u"K", u"Неправильный логин или пароль", 0},
      {u"Nobody", u"k", u"Неправильный логин или пароль", 0},
      {u"Kadry", u"k", nullptr, 1},
      {u"Boss", u"b0ss", nullptr, 1},
  };
  for (const auto& c : cases) {
    bool first = true;
    const std::size_t before = boxes.Records().size();
    EXPECT_EQ(Run({{c.login, c.pass}}, &first), c.box == nullptr) << Utf8FromUtf16(c.login);
    EXPECT_FALSE(first);  // a user with the administrator's right exists
    if (c.box) {
      ASSERT_EQ(boxes.Records().size(), before + 1);
      EXPECT_EQ(boxes.Records().back().text, c.box);
    } else {
      EXPECT_EQ(CurrUser.AccessCnt, c.cnt);
    }
  }
  EXPECT_EQ(CurrUser.Access[ACCESS_ADMIN], 1);
  // Kadry's rights as stored: 1, 5 and 6.
  Run({{u"Kadry", u"k"}});
  EXPECT_EQ(std::vector<int>(CurrUser.Access, CurrUser.Access + 7), (std::vector<int>{0, 1, 0, 0, 0, 1, 1}));
}

// No first run on another computer than the server's; none while another user holds the
// administrator's right although the "Admin" row is gone.
TEST_F(Login, FirstRunOnlyWithoutAnAdministratorAtTheServer) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  bSrvLocal = false;
  bool first = true;
  EXPECT_FALSE(Run({{u"Admin", u"x"}}, &first));
  EXPECT_FALSE(first);
  bSrvLocal = true;
  AddUser("Chief", "c", "1000000");
  first = true;
  EXPECT_FALSE(Run({{u"Admin", u"x"}}, &first));
  EXPECT_FALSE(first);
  EXPECT_EQ(Users().size(), 1u);
}

// Each refused password disables "Войти" for longer, 1 s doubled each time up to 30 s, on
// the window's timer (the test's clock moves it): a click meanwhile tries nothing, not even
// the right password, and Enter in the password stays there instead of reaching "Закрыть
// приложение"; once the wait is over the right password logs in.
TEST_F(Login, EachRefusalWaitsLonger) {
  AddUser("Boss", "b0ss", "1");
  AddUser("Kadry", "k", "0100000");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ManualClock clock(SysClock().NowUtcMs(), SysClock().MonotonicMs());
  const struct {
    std::int64_t waitMs;
    const char16_t* hint;
  } refusals[] = {{1000, u"Повторите попытку через 1 с."},   {2000, u"Повторите попытку через 2 с."},
                  {4000, u"Повторите попытку через 4 с."},   {8000, u"Повторите попытку через 8 с."},
                  {16000, u"Повторите попытку через 16 с."}, {30000, u"Повторите попытку через 30 с."},
                  {30000, u"Повторите попытку через 30 с."}};
  bool loggedIn = false;
  Run({}, nullptr, [&](cDlg_Login* dl) {
    SetClock(&clock);
    int n = 0;
    for (const auto& r : refusals) {
      SCOPED_TRACE(++n);
      dl->m_EditLogin.SetWindowText(u"Kadry");
      dl->m_EditPass.SetWindowText(u"K");
      std::size_t before = boxes.Records().size();
      ui_test::Click(dl->m_BttnLogin.m_hWnd);
      ASSERT_EQ(boxes.Records().size(), before + 1);
      EXPECT_EQ(boxes.Records().back().text, u"Неправильный логин или пароль");
      EXPECT_EQ(boxes.Records().back().hint, r.hint);
      EXPECT_EQ(dl->m_Failures, n);
      EXPECT_FALSE(dl->m_BttnLogin.IsWindowEnabled());
      EXPECT_EQ(GetFocus(), dl->m_EditPass.m_hWnd);
      // While it waits: the right password is not even looked at.
      dl->m_EditPass.SetWindowText(u"k");
      before = boxes.Records().size();
      ui_test::Click(dl->m_BttnLogin.m_hWnd);
      dl->OnBnClickedButtonLogin();
      ui_test::Key(dl->m_EditPass.m_hWnd, Qt::Key_Return);
      EXPECT_EQ(boxes.Records().size(), before);
      EXPECT_FALSE(dl->IsEnding());
      EXPECT_EQ(CurrUser.AccessCnt, 0);
      EXPECT_EQ(GetFocus(), dl->m_EditPass.m_hWnd);
      clock.Advance(r.waitMs - 1);
      ui_test::Pump(2);
      EXPECT_FALSE(dl->m_BttnLogin.IsWindowEnabled());
      clock.Advance(1);
      ui_test::Pump(2);
      EXPECT_TRUE(dl->m_BttnLogin.IsWindowEnabled());
    }
    SetClock(nullptr);
    dl->m_EditPass.SetWindowText(u"k");
    ui_test::Click(dl->m_BttnLogin.m_hWnd);
    loggedIn = dl->IsEnding();
  });
  SetClock(nullptr);
  EXPECT_TRUE(loggedIn);
  EXPECT_EQ(CurrUser.AccessCnt, 1);
  EXPECT_EQ(LoginRetryDelayMs(0), 0u);
  EXPECT_EQ(LoginRetryDelayMs(40), 30000u);
}

// Every typed character counts: "密码" and "??" are two passwords. A row stored before in the
// Windows-1251 form (no "u8" mark; its hash made over the page's bytes, '?' for what it
// lacks) still logs in with what was typed then, and is stored anew over the typed text:
// the old "密码" row (hashed as "??") takes "密码" once and from then on refuses "??".
TEST_F(Login, PasswordsKeepEveryCharacter) {
  AddUser("Boss", "b0ss", "1");
  AddUser("Li", "密码", "0100000");
  const auto addOld = [](const char* login, const char* pass) {
    cltest::Sql(std::string("INSERT INTO SW_USERS (LOGIN, PASS, ACCESS) VALUES ('") + login + "', '" + pass + "', '0010000')");
  };
  // Argon2id texts of the bytes "Пароль-1" in Windows-1251 and of "??", as stored before.
  addOld("Old", "$argon2id$v=19$m=65536,t=2,p=1$K2mvqOFs6GgIlzldeVeI/Q$euBv5jCqux2vtIj8QphD1fceB5XIXpMv3UfZs4zMKl4");
  addOld("OldLi", "$argon2id$v=19$m=65536,t=2,p=1$SNfmIQKyyhU27b5p1IDewg$jZn6h/rDi04ClpwxL1uy/LQMmLAoHzzL3E7al1ZJ5ac");
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  const auto pass = [](const char* login) {
    return cltest::Col(std::string("SELECT PASS FROM SW_USERS WHERE LOGIN='") + login + "'").at(0);
  };
  const struct {
    const char16_t *login, *pass;
    bool in;
    const char* stored;  // the PASS form afterwards: "u8" or "old"
  } cases[] = {
      {u"Li", u"??", false, "u8"},
      {u"Li", u"密码", true, "u8"},
      {u"Old", u"Пароль-2", false, "old"},
      {u"Old", u"Пароль-1", true, "u8"},  // the old form verified, then stored anew
      {u"Old", u"Пароль-1", true, "u8"},  // and the new form verifies too
      {u"OldLi", u"密码", true, "u8"},
      {u"OldLi", u"??", false, "u8"},
      {u"OldLi", u"密码", true, "u8"},
  };
  for (const auto& c : cases) {
    const std::string login = Utf8FromUtf16(c.login);
    SCOPED_TRACE(login + " / " + Utf8FromUtf16(c.pass));
    EXPECT_EQ(Run({{c.login, c.pass}}), c.in);
    EXPECT_EQ(pass(login.c_str()).rfind("u8$argon2id$", 0) == 0, std::string(c.stored) == "u8");
  }
  EXPECT_TRUE(SwPass_Check(pass("Old").c_str(), u"Пароль-1"));
  EXPECT_FALSE(SwPass_Check(pass("OldLi").c_str(), u"??"));
}

}  // namespace
