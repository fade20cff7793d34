// The login of Wardesk: the current user CurrUser with its rights (schema/wt/wt_curr_user.h
// holds the record, as the working-time stores read it), the login procedure LoginUser and
// its dialog cDlg_Login (dialog 163), and the first run that creates the administrator.
#pragma once

#include <string>

#include "platform/ui/dialog.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/exedit.h"
#include "schema/wt/wt_curr_user.h"

enum : UINT {
  IDD_DLG_LOGIN = 163,
  IDC_EDIT_LOGIN = 1070,
  IDC_EDIT_PASS = 1072,
  IDC_BTTN_DO_LOGIN = 1074,
  IDC_BTTN_CLOSE_APPL = 1076,
  IDB_LOGIN_BANNER = 206,
  LOGIN_RETRY_TIMER = 1,  // ends the wait after a refused password
};

constexpr int LOGIN_TEXT_MAX = 130;  // characters kept of a typed login or password
constexpr const char* FIRST_ADMIN_LOGIN = "Admin";
constexpr const char* FIRST_ADMIN_ACCESS = "11111";

// The password typed in an edit, its first LOGIN_TEXT_MAX characters; wiped when it goes.
struct TypedPass {
  TypedPass() = default;
  explicit TypedPass(const CWnd& edit) { Read(edit); }
  ~TypedPass() { Wipe(); }
  TypedPass(const TypedPass&) = delete;
  TypedPass& operator=(const TypedPass&) = delete;
  void Read(const CWnd& edit);
  void Wipe();
  std::u16string text;
};

// How long "Войти" stays disabled after the given number of refused passwords in a row:
// 1 s after the first, doubled after each further one, at most 30 s.
UINT LoginRetryDelayMs(int failures);

// The first-run check of the login: whether some user holds the administrator's right (1),
// none does (0), or the query failed (-1). Any thread, on the open database connection.
int AdminExists();
// The check not made yet: LoginUser makes it.
constexpr int ADMIN_CHECK_NOW = -2;
// True when a user is logged in; false (and the program ends) when the dialog was left.
// `admin`: the first-run check's answer when it was made beforehand (the start-up makes it
// on its way to the server), else ADMIN_CHECK_NOW.
bool LoginUser(int admin = ADMIN_CHECK_NOW);
// A row function of the rights queries: the first column is the ACCESS text; with a user
// value other than null the line "Login: ..." is logged.
void ReadAccess(T_DB_TBL_FIELD* row, void* user);
// Sets Access and AccessCnt from an ACCESS text.
void SetAccess(const char* access);

class cDlg_Login : public CDialog {
 public:
  explicit cDlg_Login(CWnd* parent = nullptr);
  ~cDlg_Login() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  void OnShowWindow(BOOL show, UINT status);
  void OnTimer(UINT_PTR id);
  void OnBnClickedButtonLogin();
  void OnBnClickedButtonClose();

  cExEdit m_EditLogin, m_EditPass;
  cExBttn m_BttnLogin, m_BttnClose;
  BYTE m_bFirstRun = 0;
  int m_Failures = 0;  // refused passwords in a row

  DECLARE_MESSAGE_MAP()
};
