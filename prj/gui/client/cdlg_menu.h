// cDlg_Menu: the base of the main window's menu bars (the settings bar, the events monitor,
// the hardware, personal-access and working-time bars): a strip of tab buttons across the
// top of the work area, laid out from the bar's static table; below it the bar shows one of
// its own pages, which the derived bar's button handlers create.
#pragma once

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"

// One record of a bar's button table; a control id of 0 ends the table.
struct T_MENU_BTTN {
  cMenuBttn Bttn;
  UINT CtrlId;
  BYTE bHidden;  // 1: hidden, takes no room
};

class cDlg_Menu : public cDlg_Form {
 public:
  cDlg_Menu(UINT IDD, CWnd* parent);
  ~cDlg_Menu() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Lays out the table's buttons at the bar's top, 4 pixels down, the bar's height less 8;
  // packed side by side 3 pixels apart from x 3, or at their template x.
  void SetMenuBttns(T_MENU_BTTN* table, bool pack);

 protected:
  // The window the bar's pages belong to: the main window, or the bar's parent without one.
  CWnd* PageOwner() const;
  // Whether the bar's radio id is there and checked.
  bool RadioChecked(UINT id);
  // The page as the bar's child: created (kind, template idd) over the bar's free area and shown.
  void OpenPage(cDlg_Form* page, int kind, UINT idd);
};

// The buttons' distance from the bar's top and bottom.
constexpr int MENU_BTTN_TOP = 4;
