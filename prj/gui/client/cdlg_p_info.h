// The person card (dialog 298): the detail form of the departments and persons page, with two
// tab-like radios that show either the person editor (main information, dialog 195) or the
// page of additional personal data cDlg_P_AddInfo (dialog 192: passport, citizenship,
// address, phone). The additional-data page has no database code of its own: when it closes
// it hands its changed values to ScratchPersone, which the editor's save writes.
#pragma once

#include "prj/gui/client/elem_p.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exedit.h"

enum : UINT {
  IDD_DLG_P_INFO = 298,
  IDC_P_INFO_MAIN = 1390,
  IDC_P_INFO_ADD = 1392,
  IDD_DLG_P_ADD_INFO = 192,
  IDC_PA_DOC_SER = 1252,
  IDC_PA_DOC_NUM = 1253,
  IDC_PA_DOC_DATE = 1254,
  IDC_PA_DOC_BY = 1255,
  IDC_PA_HOUSE = 1256,
  IDC_PA_PHONE = 1257,
  IDC_PA_STREET = 1258,
  IDC_PA_COUNTRY = 1259,
  IDC_PA_CITY = 1061,
  IDC_PA_CITIZEN = 1450,
  IDC_PA_CAP_DOC = 1294,
  IDC_PA_CAP_ADDR = 1295,
  IDC_PA_LINE1 = 1296,
  IDC_PA_LINE2 = 1297,
  IDC_PA_LBL_DATE = 1451,
  IDC_PA_LBL_BY = 1452,
  IDC_PA_LBL_CITIZEN = 1453,
  IDC_PA_LBL_COUNTRY = 1454,
  IDC_PA_LBL_CITY = 1455,
  IDC_PA_LBL_STREET = 1456,
  IDC_PA_LBL_HOUSE = 1457,
  IDC_PA_LBL_PHONE = 1458,
};

constexpr int ADD_INFO_FIELDS = 10;
constexpr int ADD_INFO_TXT_MAX = 127;  // characters handed over per value
// The controls of the additional data in the order they are handed over, with their fields.
struct ADD_INFO_CTRL {
  UINT id;
  int field;
};
extern const ADD_INFO_CTRL AddInfoCtrls[ADD_INFO_FIELDS];
// "Россия" and the republics: the choices of citizenship and country.
extern const WCHAR* const AddInfoCountries[25];

class cDlg_P_AddInfo : public cDlg_Form {
 public:
  cDlg_P_AddInfo();
  ~cDlg_P_AddInfo() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  T_ELEM_P** m_ppPE = nullptr;
  BYTE m_bChanged = 0;

  cExEdit m_edit[7];
  cExComboBox m_cb_Citizen, m_cb_Country, m_cb_City;
  cCaption m_cap_Doc, m_cap_Addr;
};

class cDlg_P_Info : public cDlg_Form {
 public:
  cDlg_P_Info();
  ~cDlg_P_Info() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBnClickedRadioMainInfo();
  void OnBnClickedRadioAdditionalInfo();
  void OnShowWindow(BOOL show, UINT status);

  cMenuBttn m_radio_Main, m_radio_Add;

  DECLARE_MESSAGE_MAP()
};

// The top of the card's child area: the bottom of radio 1390 plus 5.
extern INT P_InfoChildTop;
extern cDlg_P_Info Dlg_P_Info;
extern cDlg_P_AddInfo Dlg_P_AddInfo;
