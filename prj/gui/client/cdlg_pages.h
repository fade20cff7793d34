// The pages of the main menu and of the settings bar that later parts of the program fill:
// each is for now its bar or form with an empty template, so that the main window can open
// and close it like every page.
#pragma once

#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_pac.h"

enum : UINT {
  IDD_DLG_ADMIN_SW_USERS = 176,
  IDD_DLG_ADMIN_SW_SETTINGS = 175,
  IDD_DLG_ADMIN_FEEDBACK = 288,
  IDD_DLG_HW_CNFG = 169,
  IDD_DLG_HW_CNTRL = 171,
};

class cDlg_HW_Cnfg : public cDlg_Menu {
 public:
  cDlg_HW_Cnfg() : cDlg_Menu(IDD_DLG_HW_CNFG, nullptr) {}
};
// The door and turnstile opening panel.
class cDlg_HW_Cntrl : public cDlg_Form {
 public:
  cDlg_HW_Cntrl() : cDlg_Form(IDD_DLG_HW_CNTRL, nullptr) {}
  BOOL OnInitDialog() override;
};
// The tabs of the settings bar other than the connection page.
class cDlg_AdminPage : public cDlg_Form {
 public:
  explicit cDlg_AdminPage(UINT idd) : cDlg_Form(idd, nullptr) {}
  BOOL OnInitDialog() override;
};

extern cDlg_HW_Cnfg Dlg_HW_Cnfg;
extern cDlg_HW_Cntrl Dlg_HW_Cntrl;
extern cDlg_AdminPage Dlg_Admin_SW_Users, Dlg_Admin_FeedBack, Dlg_Admin_SW_Settings;
