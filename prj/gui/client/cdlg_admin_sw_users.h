// cDlg_Admin_SW_Users: the system users page of the settings bar (dialog 176). It lists the
// rows of SW_USERS by login and lets an administrator add a user, change a user's rights or
// password and delete a user. Passwords are stored in the login's salted form
// (prj/client/sw_pass.h); every typed text reaches the database as a bound value.
//
// The list is read when the page opens and emptied when it closes; another workstation's
// changes meanwhile are not seen, and the page's login check covers the loaded rows only.
// GUI thread only.
#pragma once

#include <cstdint>

#include "prj/funct/list.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "schema/wt/wt_curr_user.h"

enum : UINT {
  IDD_DLG_ADMIN_SW_USERS = 176,
  IDC_USERS_LIST = 1026,
  IDC_USERS_NEW_TXT = 1302,
  IDC_USERS_LOGIN = 1070,
  IDC_USERS_PASS = 1072,
  IDC_USERS_CAPTION_LIST = 1294,
  IDC_USERS_CAPTION_RIGHTS = 1295,
  IDC_USERS_FRAME_LIST = 1296,
  IDC_USERS_FRAME_RIGHTS = 1297,
  IDC_RIGHT_ADMIN = 1269,
  IDC_RIGHT_PAC = 1141,
  IDC_RIGHT_EVNTS = 1139,
  IDC_RIGHT_HW_CNTRL = 1142,
  IDC_RIGHT_MRV = 1143,
  IDC_RIGHT_WTD_EDIT = 1472,
  IDC_RIGHT_WT_FIX = 1494,
  IDC_USERS_DEL = 1119,
  IDC_USERS_ADD = 1117,
  IDC_USERS_SAVE = 1030,
  IDB_USERS_DEL = 245,
  IDB_USERS_ADD = 248,
  IDB_USERS_SAVE = 231,
};

constexpr int NUM_OF_RIGHTS = ACCESS_WT_FIX + 1;
// The check box of each right, in the order of the characters of SW_USERS.ACCESS.
extern const UINT RightBoxIds[NUM_OF_RIGHTS];

// One user of the page's list: the row's ID, its login (Windows-1251) and rights; Pass is
// not used (the typed password is read whole into the page's m_Pass).
struct T_SW_USER : T_ELEM_HEAD {
  std::int32_t ID;
  char Login[CURR_USER_LOGIN_SIZE];
  char Pass[CURR_USER_LOGIN_SIZE];
  BYTE Access[CURR_USER_ACCESS_SIZE];
  std::int32_t AccessCnt;  // not used here
};
static_assert(sizeof(T_SW_USER) == 44 + 4 + 2 * CURR_USER_LOGIN_SIZE + CURR_USER_ACCESS_SIZE + 4);

extern C_LIST SwUserList;
extern T_SW_USER SwUserEdit;

// The login as the load keeps it: trailing blanks and control characters removed.
void TrimLogin(char* login);
// The seven rights from an ACCESS text: 1 for '1', 0 for anything else or a missing one.
void AccessFromText(const char* access, BYTE* rights);
// The ACCESS text of seven rights.
void AccessToText(const BYTE* rights, char* text);

class cDlg_Admin_SW_Users : public cDlg_Form {
 public:
  cDlg_Admin_SW_Users();
  ~cDlg_Admin_SW_Users() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnSelChangeList();
  void OnBnClickedAdmin();
  void OnBnClickedNewUser();
  void OnBnClickedDelUser();
  void OnBnClickedSave();
  // 0, 1 or 2; see the page's description of the form.
  int ReadLoginPass(bool lenient);
  void SetAdminRights(bool on);

  CListBox m_List;
  cExEdit m_EditLogin, m_EditPass;
  cImgBttn m_BttnDel, m_BttnAdd, m_BttnSave;
  cCaption m_CaptionList, m_CaptionRights;
  cFrameS m_FrameList, m_FrameRights;
  BYTE m_bNewUser = 1;
  T_SW_USER* m_pCurr = nullptr;
  TypedPass m_Pass;  // the password as ReadLoginPass read it

  DECLARE_MESSAGE_MAP()

 private:
  bool LoadUsers();
  void EnterNewUser();
  void CheckRight(int right, bool on);
  bool RightChecked(int right) const;
};

extern cDlg_Admin_SW_Users Dlg_Admin_SW_Users;
extern cDlg_Admin_SW_Users* pDlg_Admin_SW_Users;  // while its window exists
