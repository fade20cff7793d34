// The login of Wardesk: the current user CurrUser with its rights (schema/wt/wt_curr_user.h
// holds the record, as the working-time stores read it), the login procedure LoginUser and
// its dialog cDlg_Login (dialog 163), and the first run that creates the administrator.
#pragma once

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
};

constexpr int LOGIN_TEXT_MAX = 130;  // characters kept of a typed login or password
constexpr const char* FIRST_ADMIN_LOGIN = "Admin";
constexpr const char* FIRST_ADMIN_ACCESS = "11111";

// True when a user is logged in; false (and the program ends) when the dialog was left.
bool LoginUser();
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
  void OnBnClickedButtonLogin();
  void OnBnClickedButtonClose();

  cExEdit m_EditLogin, m_EditPass;
  cExBttn m_BttnLogin, m_BttnClose;
  BYTE m_bFirstRun = 0;

  DECLARE_MESSAGE_MAP()
};
