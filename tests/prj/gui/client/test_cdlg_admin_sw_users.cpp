// The system users page offscreen against the real engine: its controls, the administrator's
// box locking the other rights, the refusals of the save, insert, update and delete of
// SW_USERS rows (the password in the login's salted form, kept when none is typed), a user
// added here logging in with the rights given, and a duplicate the database refuses. The
// deletion asks, is logged, and keeps one's own account and the last administrator, whose
// right cannot be taken either: the next start is no first run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "prj/client/sw_pass.h"
#include "prj/gui/client/cdlg_admin_sw_users.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/msgbox.h"
#include "tests/prj/gui/client/admin_page_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using admintest::Cells;

struct Row {
  std::string login, pass, access, createdBy;
};
void OnRow(T_DB_TBL_FIELD* f, void* user) {
  Row r{f[0].Bytes.Txt, f[1].Type ? f[1].Bytes.Txt : "", f[2].Bytes.Txt, std::to_string(f[3].ToU32())};
  static_cast<std::vector<Row>*>(user)->push_back(r);
}

class SwUsers : public admintest::AdminPage {
 protected:
  void TearDown() override {
    AdminPage::TearDown();
    EXPECT_EQ(SwUserList.GetCnt(), 0u);  // the page's list goes with its window
  }
  cDlg_Admin_SW_Users& P() { return Dlg_Admin_SW_Users; }
  void OpenPage() { Open(P(), IDD_DLG_ADMIN_SW_USERS); }
  std::vector<Row> Users() {
    std::vector<Row> rows;
    EXPECT_TRUE(DB_Select("SELECT LOGIN, PASS, ACCESS, CREATED_BY FROM SW_USERS ORDER BY ID", 4, OnRow, &rows));
    return rows;
  }
  CWnd* Box(int right) { return P().GetDlgItem(static_cast<int>(RightBoxIds[right])); }
  bool Checked(int right) { return Box(right)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
  bool Enabled(int right) { return Box(right)->IsWindowEnabled() != 0; }
  // The seven boxes as "checked/enabled" pairs: "C" checked enabled, "c" checked locked,
  // "-" clear enabled, "_" clear locked.
  std::string Boxes() {
    std::string s;
    for (int r = 0; r < NUM_OF_RIGHTS; ++r) s += Checked(r) ? (Enabled(r) ? 'C' : 'c') : (Enabled(r) ? '-' : '_');
    return s;
  }
  void SetBoxes(const char* checks) {
    for (int r = 0; r < NUM_OF_RIGHTS; ++r) Box(r)->SendMessage(BM_SETCHECK, checks[r] == '1' ? BST_CHECKED : BST_UNCHECKED);
  }
  int Line(const char16_t* login) {
    for (int i = 0; i < P().m_List.GetCount(); ++i)
      if (P().m_List.GetText(i) == login) return i;
    return -1;
  }
  void Choose(const char16_t* login) {
    const int i = Line(login);
    ASSERT_GE(i, 0) << Utf8FromUtf16(login);
    RECT rc;
    P().m_List.GetItemRect(i, &rc);
    ui_test::Click(P().m_List.m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  }
  void Type(const char16_t* login, const char16_t* pass) {
    if (login) P().m_EditLogin.SetWindowText(login);
    P().m_EditPass.SetWindowText(pass);
  }
  std::u16string NewTxt() { return P().GetDlgItem(IDC_USERS_NEW_TXT)->GetWindowTextW(); }
  std::vector<std::u16string> Texts(std::size_t from) {
    std::vector<std::u16string> t;
    for (std::size_t i = from; i < boxes_.Records().size(); ++i) t.push_back(boxes_.Records()[i].text);
    return t;
  }

  ui_test::MessageBoxRecorder boxes_{toolkit_test::ReadInfo};
};

TEST_F(SwUsers, ControlTable) {
  OpenPage();
  admintest::ExpectControls(P().m_hWnd, admintest::kSwUsersCtrls);
  EXPECT_TRUE(P().GetDlgItem(IDC_USERS_PASS)->GetStyle() & ES_PASSWORD);
  EXPECT_FALSE(P().m_List.GetStyle() & LBS_SORT);
  EXPECT_EQ(P().m_BttnDel.m_TipText, u"Удалить пользователя");
  EXPECT_EQ(P().m_BttnAdd.m_TipText, u"Добавить пользователя");
  EXPECT_EQ(P().m_BttnSave.m_TipText, u"Запомнить изменения");
  EXPECT_TRUE(boxes_.Records().empty());
}

// The login's labels are Russian, and every text of the page fits its control.
TEST_F(SwUsers, LabelsRussianAndWhole) {
  OpenPage();
  admintest::ExpectLabels(P().m_hWnd, {"\"Пользователь\"", "\"Пароль\""});
  EXPECT_EQ(ui_test::CutTexts(P().m_hWnd), "") << ui_test::DumpWindowTree(P().m_hWnd);
}

// The administrator's box checks and locks the six others; choosing a user shows rights 1
// to 4 as stored (enabled) and 5 and 6 checked and locked for an administrator.
TEST_F(SwUsers, AdministratorLocksTheOtherRights) {
  AddUser("Boss", "b", "1010000");
  AddUser("Kadry", "k", "0100011");
  AddUser("Short", "s", "01");
  OpenPage();
  ASSERT_EQ(P().m_List.GetCount(), 3);
  EXPECT_EQ(P().m_List.GetText(0), u"Boss");  // the database's order
  EXPECT_EQ(Boxes(), "-------");
  ui_test::Click(Box(ACCESS_ADMIN)->m_hWnd);
  EXPECT_EQ(Boxes(), "Cccccc" "c");
  ui_test::Click(Box(ACCESS_ADMIN)->m_hWnd);
  EXPECT_EQ(Boxes(), "-------");
  const struct {
    const char16_t* login;
    const char* boxes;
  } cases[] = {{u"Boss", "C-C--cc"}, {u"Kadry", "-C---CC"}, {u"Short", "-C-----"}, {u"Boss", "C-C--cc"}};
  for (const auto& c : cases) {
    Choose(c.login);
    EXPECT_EQ(Boxes(), c.boxes) << Utf8FromUtf16(c.login);
    EXPECT_EQ(P().m_EditLogin.GetWindowTextW(), c.login);
    EXPECT_FALSE(P().m_EditLogin.IsWindowEnabled());
    EXPECT_EQ(NewTxt(), u"");
    EXPECT_EQ(P().m_bNewUser, 0);
  }
  EXPECT_TRUE(boxes_.Records().empty());
}

// What the save refuses, and what it stores: a new user needs a login that the list does not
// hold byte for byte, a password and one of rights 0 to 4; an edit without a change stores
// nothing; a right alone keeps the password; a typed password replaces it.
TEST_F(SwUsers, SaveRefusalsUpdatesAndThePassword) {
  AddUser("Kadry", "k", "0100000");
  OpenPage();
  const struct {
    const char16_t *login, *pass;
    const char* rights;
    const char16_t* box;  // null: no box
    int focus;            // the control that has the focus after the refusal
  } refused[] = {
      {u"", u"p", "0100000", u"Введите логин", IDC_USERS_LOGIN},
      {u"Smena", u"", "0100000", u"Введите пароль", IDC_USERS_PASS},
      {u"Smena", u"p", "0000011", u"Не определены права доступа для пользователя", IDC_USERS_LOGIN},
      {u"Kadry", u"p", "0100000", u"Пользователь с таким логином уже есть в системе", IDC_USERS_LOGIN},
  };
  for (const auto& c : refused) {
    const std::size_t before = boxes_.Records().size();
    Type(c.login, c.pass);
    SetBoxes(c.rights);
    P().OnBnClickedSave();
    EXPECT_EQ(Texts(before), c.box ? std::vector<std::u16string>{c.box} : std::vector<std::u16string>{})
        << Utf8FromUtf16(c.login);
    EXPECT_EQ(GetFocus(), P().GetDlgItem(c.focus)->m_hWnd) << Utf8FromUtf16(c.login);
    EXPECT_EQ(Users().size(), 1u);
    EXPECT_TRUE(P().m_Pass.text.empty());
  }
  EXPECT_EQ(boxes_.Records()[1].hint, u"Без пароля пользователь не сможет войти в систему.");
  // A login that differs in letter case only is another user.
  CurrUserID = 7;
  Type(u"KADRY", u"Kd-1");
  SetBoxes("0110000");
  P().OnBnClickedSave();
  std::vector<Row> rows = Users();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].login, "KADRY");
  EXPECT_EQ(rows[1].access, "0110000");
  EXPECT_EQ(rows[1].createdBy, "7");
  EXPECT_TRUE(SwPass_Check(rows[1].pass.c_str(), u"Kd-1"));
  EXPECT_EQ(P().m_List.GetCount(), 2);
  EXPECT_EQ(P().m_List.GetCurSel(), 1);
  EXPECT_EQ(P().m_bNewUser, 0);
  EXPECT_FALSE(P().m_EditLogin.IsWindowEnabled());
  EXPECT_EQ(P().m_EditPass.GetWindowTextW(), u"");  // the typed password does not stay
  EXPECT_TRUE(P().m_Pass.text.empty());

  // Saved again unchanged: nothing to store.
  std::size_t before = boxes_.Records().size();
  P().OnBnClickedSave();
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Данные не изменялись"});
  // A right only: ACCESS changes, PASS stays.
  Choose(u"Kadry");
  SetBoxes("0100100");
  P().OnBnClickedSave();
  rows = Users();
  EXPECT_EQ(rows[0].access, "0100100");
  EXPECT_TRUE(SwPass_Check(rows[0].pass.c_str(), u"k"));
  // A typed password replaces the stored one.
  const std::string oldPass = rows[0].pass;
  Type(nullptr, u"New-2");
  P().OnBnClickedSave();
  rows = Users();
  EXPECT_NE(rows[0].pass, oldPass);
  EXPECT_TRUE(SwPass_Check(rows[0].pass.c_str(), u"New-2"));
  EXPECT_EQ(rows[0].access, "0100100");
  EXPECT_EQ(Texts(before).size(), 1u) << "no box after the two updates";
  EXPECT_EQ(P().m_EditPass.GetWindowTextW(), u"");
}

// A user added on the page logs in with the rights given, with a password of characters
// Windows-1251 lacks: only that password, not its "?" form.
TEST_F(SwUsers, AddedUserLogsIn) {
  AddUser("Admin", "a", "1111100");
  OpenPage();
  ui_test::Click(P().m_BttnAdd.m_hWnd);
  EXPECT_EQ(NewTxt(), u"Новый пользователь");
  EXPECT_EQ(GetFocus(), P().m_EditLogin.m_hWnd);
  Type(u"Оператор", u"Оп-密码");
  SetBoxes("0010010");
  ui_test::Click(P().m_BttnSave.m_hWnd);
  ASSERT_EQ(Users().size(), 2u);
  EXPECT_EQ(Users()[1].login, Cp1251FromUtf8("Оператор"));
  EXPECT_TRUE(SwPass_Check(Users()[1].pass.c_str(), u"Оп-密码"));
  EXPECT_TRUE(boxes_.Records().empty());
  CloseForm(&P());

  ui_test::OnNextModal(cltest::LoginAs(u"Оператор", u"Оп-??"));
  EXPECT_FALSE(LoginUser());
  EXPECT_EQ(BoxTexts(boxes_), std::vector<std::u16string>{u"Неправильный логин или пароль"});
  ui_test::OnNextModal(cltest::LoginAs(u"Оператор", u"Оп-密码"));
  ASSERT_TRUE(LoginUser());
  EXPECT_EQ(std::string(CurrUser.Login), Cp1251FromUtf8("Оператор"));
  EXPECT_EQ(std::vector<int>(CurrUser.Access, CurrUser.Access + 7), (std::vector<int>{0, 0, 1, 0, 0, 1, 0}));
  EXPECT_EQ(CurrUser.AccessCnt, 1);
}

// Every deletion asks first and is logged; one's own account and the last holder of the
// administrator's right (as the database has it now) are kept without a question, and
// that right cannot be taken from its last holder: one administrator is always left, so the
// next start is a normal login, not the first run that would hand the system to anyone.
TEST_F(SwUsers, DeletionAsksAndKeepsAnAdministrator) {
  AddUser("Admin", "a", "1111100");
  AddUser("Chief", "c", "1000000");
  AddUser("Kadry", "k", "0100000");
  CurrUserID = std::stoi(Cells("SELECT ID FROM SW_USERS WHERE LOGIN='Admin'").at(0));
  const auto logText = [] {
    std::ifstream f(Utf8FromUtf16(LogPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  OpenPage();
  const struct {
    const char16_t* login;
    const char* rights;  // null: delete; else the boxes saved
    int answer;          // to the question
    std::vector<std::u16string> boxes;
    const char* stored;  // the logins and rights afterwards
  } steps[] = {
      {u"Kadry", nullptr, IDCANCEL, {u"Вы действительно хотите удалить пользователя?"},
       "Admin 1111100, Chief 1000000, Kadry 0100000"},
      {u"Kadry", nullptr, IDOK, {u"Вы действительно хотите удалить пользователя?"}, "Admin 1111100, Chief 1000000"},
      {u"Admin", nullptr, IDOK, {u"Нельзя удалить свою учетную запись"}, "Admin 1111100, Chief 1000000"},
      {u"Admin", "0111100", IDOK, {}, "Admin 0111100, Chief 1000000"},
      {u"Chief", nullptr, IDOK, {u"Нельзя удалить последнего администратора"}, "Admin 0111100, Chief 1000000"},
      {u"Chief", "0100000", IDOK, {u"Нельзя снять права администратора с последнего администратора"},
       "Admin 0111100, Chief 1000000"},
      {u"Admin", "1111111", IDOK, {}, "Admin 1111111, Chief 1000000"},
      {u"Chief", nullptr, IDOK, {u"Вы действительно хотите удалить пользователя?"}, "Admin 1111111"},
      {u"Admin", "0100000", IDOK, {u"Нельзя снять права администратора с последнего администратора"},
       "Admin 1111111"},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(Utf8FromUtf16(st.login) + (st.rights ? std::string(" ") + st.rights : " deleted"));
    Choose(st.login);
    const std::size_t before = boxes_.Records().size();
    const std::size_t logBefore = logText().size();
    boxes_.Answer(st.answer);
    if (st.rights) {
      SetBoxes(st.rights);
      ui_test::Click(P().m_BttnSave.m_hWnd);
    } else {
      ui_test::Click(P().m_BttnDel.m_hWnd);
    }
    EXPECT_EQ(Texts(before), st.boxes);
    std::string stored;
    for (const std::string& r : Cells("SELECT LOGIN || ' ' || ACCESS FROM SW_USERS ORDER BY ID"))
      stored += (stored.empty() ? "" : ", ") + r;
    EXPECT_EQ(stored, st.stored);
    EXPECT_EQ(P().m_List.GetCount(), static_cast<int>(SwUserList.GetCnt()));
    // A deletion is logged once it was confirmed.
    const std::string log = logText();
    const bool deleted = !st.rights && st.answer == IDOK && st.boxes.size() == 1 &&
                         st.boxes[0] == u"Вы действительно хотите удалить пользователя?";
    EXPECT_EQ(log.substr(std::min(logBefore, log.size())).find(" _____ DEL_SW_USR: " + Utf8FromUtf16(st.login)) !=
                  std::string::npos,
              deleted);
    if (!st.boxes.empty() && st.boxes[0] == u"Вы действительно хотите удалить пользователя?") {
      EXPECT_EQ(boxes_.Records()[before].hint, st.login);
    }
  }
  CloseForm(&P());

  // The next start: a normal login for the administrator left.
  bool firstRun = true;
  ui_test::OnNextModal([&](CDialog* d) {
    auto* dl = dynamic_cast<cDlg_Login*>(d);
    ASSERT_TRUE(dl);
    firstRun = dl->m_bFirstRun != 0;
    cltest::LoginAs(u"Admin", u"a")(d);
  });
  EXPECT_TRUE(LoginUser());
  EXPECT_FALSE(firstRun);
  EXPECT_EQ(CurrUser.Access[ACCESS_ADMIN], 1);
}

// Without any administrator left (another workstation took the right or deleted the row)
// the server's computer asks for the administrator's password again; an empty one is
// refused, the one given logs in with all rights beside the users kept.
TEST_F(SwUsers, FirstRunWithoutAnAdministrator) {
  AddUser("Kadry", "k", "0100000");
  std::vector<std::u16string> early;
  std::function<void(CDialog*)> act = [&](CDialog* d) {
    auto* dl = dynamic_cast<cDlg_Login*>(d);
    if (!dl) {
      early.push_back(toolkit_test::ReadInfo(d).text);
      d->EndDialog(IDOK);
      ui_test::OnNextModal(act);
      return;
    }
    EXPECT_TRUE(dl->m_bFirstRun);
    EXPECT_EQ(dl->m_EditLogin.GetWindowTextW(), u"Admin");
    EXPECT_FALSE(dl->m_EditLogin.IsWindowEnabled());
    dl->m_EditPass.SetWindowText(u"");
    dl->OnBnClickedButtonLogin();
    EXPECT_FALSE(dl->IsEnding());
    cltest::LoginAs(u"Admin", u"Новый-1")(d);
  };
  ui_test::OnNextModal(act);
  EXPECT_TRUE(LoginUser());
  EXPECT_EQ(early, std::vector<std::u16string>{u"Задайте пароль для администратора системы"});
  EXPECT_EQ(BoxTexts(boxes_), std::vector<std::u16string>{u"Введите пароль"});
  EXPECT_EQ(CurrUser.AccessCnt, 5);
  EXPECT_EQ(Cells("SELECT LOGIN || ' ' || ACCESS FROM SW_USERS ORDER BY ID"),
            (std::vector<std::string>{"Kadry 0100000", "Admin 11111"}));
}

// A complete new user typed, then a line chosen: "Запомнить" keeps the form, "Не запоминать"
// shows the chosen user; the add button refuses while the typed user waits.
TEST_F(SwUsers, TypedNewUserIsKeptOnRequest) {
  AddUser("Kadry", "k", "0100000");
  OpenPage();
  Type(u"Smena", u"s1");
  std::size_t before = boxes_.Records().size();
  P().OnBnClickedNewUser();
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Уже есть данные для нового пользователя.\r\n"});
  EXPECT_EQ(boxes_.Records().back().hint, u"Сохраните данные или просто введите другие данные.");
  boxes_.Answer(IDOK);
  Choose(u"Kadry");
  EXPECT_EQ(boxes_.Records().back().text, u"Введены данные для нового пользователя.");
  EXPECT_EQ(boxes_.Records().back().hint, u"Запомнить данные?");
  EXPECT_EQ(P().m_List.GetCurSel(), -1);
  EXPECT_EQ(P().m_EditLogin.GetWindowTextW(), u"Smena");
  EXPECT_EQ(P().m_EditPass.GetWindowTextW(), u"s1");
  EXPECT_EQ(P().m_bNewUser, 1);
  boxes_.Answer(IDCANCEL);
  Choose(u"Kadry");
  EXPECT_EQ(P().m_EditLogin.GetWindowTextW(), u"Kadry");
  EXPECT_EQ(P().m_EditPass.GetWindowTextW(), u"");
  EXPECT_EQ(P().m_bNewUser, 0);
}

// A login the loaded list does not show but the database refuses (another workstation added
// it meanwhile, under a unique index): the insert's -1 is a failure with the database box,
// the list and the form stay.
TEST_F(SwUsers, DuplicateRefusedByTheDatabaseIsReported) {
  Sql("CREATE UNIQUE INDEX SW_USERS_LOGIN_TEST ON SW_USERS (LOGIN)");
  OpenPage();
  AddUser("Late", "l", "0100000");
  Type(u"Late", u"x");
  SetBoxes("0100000");
  const std::size_t before = boxes_.Records().size();
  P().OnBnClickedSave();
  EXPECT_EQ(Texts(before), std::vector<std::u16string>{u"Ошибка при обращении к БД."});
  EXPECT_EQ(P().m_List.GetCount(), 0);
  EXPECT_EQ(SwUserList.GetCnt(), 0u);
  EXPECT_EQ(P().m_bNewUser, 1);
  EXPECT_EQ(P().m_EditLogin.GetWindowTextW(), u"Late");
  EXPECT_EQ(Users().size(), 1u);
}

}  // namespace
