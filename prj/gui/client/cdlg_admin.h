// cDlg_Admin: the settings bar (dialog 162), a menu bar with four tabs: the server
// connection page, the system users, the saving of log files and the general settings.
// It decides which tabs the user may see or use; its current page is its current child.
#pragma once

#include "prj/gui/client/cdlg_menu.h"

enum : UINT {
  IDD_DLG_ADMIN = 162,
  IDC_TAB_CONNECTION = 1130,
  IDC_TAB_SW_USERS = 1121,
  IDC_TAB_FEEDBACK = 1381,
  IDC_TAB_SW_SETTINGS = 1382,
};
constexpr int NUM_OF_ADMIN_TABS = 4;

class cDlg_Admin : public cDlg_Menu {
 public:
  cDlg_Admin();
  ~cDlg_Admin() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void ArrangeMenuBttns();
  void ShowPage(int tab);
  void OnTabConnection() { ShowPage(0); }
  void OnTabSwUsers() { ShowPage(1); }
  void OnTabFeedBack() { ShowPage(2); }
  void OnTabSwSettings() { ShowPage(3); }
  void OnDestroy();

  DECLARE_MESSAGE_MAP()
};

extern T_MENU_BTTN AdminMenuBttns[NUM_OF_ADMIN_TABS + 1];
extern cDlg_Admin Dlg_Admin;
