// cDlg_HW_Cnfg: the hardware bar (dialog 169), the strip the main window shows for the
// equipment entry. Two views: the access-object tree with one device-family page beside it
// (chosen in the bar's combo), or the access-permission editor. The bar activates the
// configuration (every valid card of every department into the devices of the access points
// it may pass, the configuration saved, checked and announced to Server), and saves the
// configuration and rewrites DEV_INFO when its window closes.
#pragma once

#include <string>

#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/excombobox.h"

enum : UINT {
  IDD_DLG_HW_CNFG = 169,
  IDC_HW_CNFG_RADIO_AO = 1317,
  IDC_HW_CNFG_RADIO_PZ = 1315,
  IDC_HW_CNFG_ACTIVATE = 1030,
  IDC_HW_CNFG_LOAD = 1055,
  IDC_HW_CNFG_SAVE = 1329,
  IDC_HW_CNFG_LBL_DEV_TYPE = 1312,
  IDC_HW_CNFG_DEV_TYPE = 1387,
};
enum : UINT { IDB_HW_CNFG_ACTIVATE = 231, IDB_HW_CNFG_LOAD = 242, IDB_HW_CNFG_SAVE = 276 };
enum : UINT { IDD_DLG_HW_CONN_RS485 = 164, IDD_DLG_HW_CONN = 166 };

// The family of a combo item (its item data).
enum DEV_FAMILY_ITEM : DWORD {
  DEV_FAMILY_QX_RS485 = 1,
  DEV_FAMILY_ETH = 2,
  DEV_FAMILY_PLX = 3,
  DEV_FAMILY_ZRG = 4,
  DEV_FAMILY_MRVT1 = 5,
  DEV_FAMILY_MRVT2 = 6,
};

// The discovery page of each family (by DEV_FAMILY_ITEM) and its dialog; null while the
// family's page is not in the program (choosing the family then shows nothing).
struct T_HW_CONN_PAGE {
  cDlg_Form* pPage;
  UINT IDD;
};
extern T_HW_CONN_PAGE HW_ConnPages[DEV_FAMILY_MRVT2 + 1];

// The access-permission editor of the permission view (dialog 259): the page, its mode byte
// (1 permissions) and the refill of its access-object tree; a null page: no permission view.
struct T_HW_PZ_VIEW {
  cDlg_Form* pPage;
  BYTE* pMode;
  void (*RefillAO)();
};
extern T_HW_PZ_VIEW HW_PZ_View;

class cDlg_HW_Cnfg : public cDlg_Menu {
 public:
  cDlg_HW_Cnfg();
  ~cDlg_HW_Cnfg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void ShowChild() override;

  void OnDestroy();
  void OnBnClickedRadioAO();
  void OnBnClickedRadioPZ();
  void OnBnClickedButtonActivate();
  void OnBnClickedButtonSaveToFile();
  void OnBnClickedButtonLoadFromFile();
  void OnCbnSelendokDevType();
  void ShowAO_Page();

  cImgBttn m_bttn_Activate, m_bttn_Load, m_bttn_Save;
  cExComboBox m_cb_DevType;
  int m_iLastDevFamily = -1;

  DECLARE_MESSAGE_MAP()

 private:
  void SaveDevInfo();
  // Closes the editor, the tree page and the family pages; no page current, no radio checked.
  void ClosePages();
};

extern T_MENU_BTTN HW_MenuBttns[3];
extern cDlg_HW_Cnfg Dlg_HW_Cnfg;
// The family page shown right of the tree, or null.
extern cDlg_Form* pCurrConnPage;
// The bar's checked radio, or null after a tree selection unchecked it.
extern CWnd* pCurrHW_Radio;

// DEV_INFO's NAME of an object or access-point name: Windows-1251, cut to at most 99 bytes
// (a cut is logged).
std::string DevInfoName(const WCHAR* name);
// The rows of DEV_INFO for the configuration in memory (AO_Tree): each object's row, then
// one row per access point; written in one transaction with the removal of the rows before.
// False (and DEV_INFO unchanged) when the database refused any of it.
bool WriteDevInfo();
