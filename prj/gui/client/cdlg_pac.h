// cDlg_PAC: the personnel bar (dialog 253), the strip the main window shows for the
// personnel section. Its one visible choice, the staff radio, opens the departments and
// persons page below it; the visitors and card validation choices exist hidden. On its right
// the search for a person by card number or surname.
#pragma once

#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/exedit.h"

enum : UINT {
  IDD_DLG_PAC = 253,
  IDC_PAC_STAFF = 1249,
  IDC_PAC_VISITORS = 1245,
  IDC_PAC_VALIDATION = 1248,
  IDC_PAC_FIND_TXT = 1266,
  IDC_PAC_FIND = 1265,
};
// The search button's picture.
enum : UINT { IDB_PAC_FIND = 184 };
// The card validation list's dialog.
enum : UINT { IDD_DLG_CARDS_VALIDATION = 285 };

class cDlg_PAC : public cDlg_Menu {
 public:
  cDlg_PAC();
  ~cDlg_PAC() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnDestroy();
  void OnBnClickedRadioStaff();
  void OnBnClickedRadioVisitors();
  void OnBnClickedRadioCardsValidation();
  void OnBnClickedButtonFind();
  void OnEnSetfocusFind();

  cExEdit m_edit_Find;
  cImgBttn m_bttn_Find;

  DECLARE_MESSAGE_MAP()

 private:
  void ShowPersones(std::int32_t kind);
};

extern T_MENU_BTTN PAC_MenuBttns[2];
extern cDlg_PAC Dlg_PAC;
// The card validation list's page (the radio that shows it is created hidden).
extern cDlg_Form* pDlg_CardsValidation;
