// cDlg_AC: the access-permissions bar (dialog 181): the permission editor in its permissions
// mode (radio 1315, dialog 259) or in its pass-zone fine-tuning mode (radio 1320, dialog
// 174), and a button that checks the permission configuration. The main window builds the
// object but no menu button shows it: permissions are edited from the hardware bar.
#pragma once

#include "prj/gui/client/cdlg_menu.h"

enum : UINT {
  IDD_DLG_AC = 181,
  IDC_AC_CHECK = 1030,
  IDC_AC_SCHEDULES = 1244,
  IDC_AC_PERMISSIONS = 1315,
  IDC_AC_ZONES = 1320,
};
// The activation button's picture.
enum : UINT { IDB_AC_CHECK = 231 };

class cDlg_AC : public cDlg_Menu {
 public:
  cDlg_AC();
  ~cDlg_AC() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBnClickedRadioPermissions();
  void OnBnClickedRadioZones();
  void OnBnClickedRadioSchedules() {}
  void OnBnClickedButtonActivate();
  void OnDestroy();

  cImgBttn m_bttn_Check;

  DECLARE_MESSAGE_MAP()

 private:
  // The editor in mode `mode` from template `idd`, unless it is shown so already.
  void ShowEditor(UINT radio, BYTE mode, UINT idd);
};

extern T_MENU_BTTN AC_MenuBttns[3];
extern cDlg_AC Dlg_AC;
// The main window's reference to the bar it builds with the others (no menu entry shows it).
extern cDlg_Menu* const pDlg_AC;
