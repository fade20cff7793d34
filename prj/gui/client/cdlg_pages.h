// The pages of the main menu and of the settings bar that later parts of the program fill:
// each is for now its bar or form with an empty template, so that the main window can open
// and close it like every page.
#pragma once

#include "prj/gui/client/cdlg_admin_feedback.h"
#include "prj/gui/client/cdlg_admin_sw_settings.h"
#include "prj/gui/client/cdlg_admin_sw_users.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_pac.h"

enum : UINT {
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

extern cDlg_HW_Cnfg Dlg_HW_Cnfg;
extern cDlg_HW_Cntrl Dlg_HW_Cntrl;
