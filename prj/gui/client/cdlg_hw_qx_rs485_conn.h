// cDlg_HW_QX_RS485_Conn: the family page of the QX door controllers on a local RS-485 line
// (dialog 164): the serial ports present, the bus search at the addresses 1 to 16 with the
// serial number found at each, and the attaching of a found controller to an access point.
// The page's own serial link QX_RS485_ConnDev stays open after a search; the controller
// page talks through it. GUI thread only.
#pragma once

#include <string>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "prj/hw/inc/dev_data.h"
#include "prj/hw/inc/qx_dev.h"

enum : UINT {
  IDC_HW_RS485_PORT = 1001,
  IDC_HW_RS485_REFRESH = 1010,
  IDC_HW_RS485_FIND = 1134,
  IDC_HW_RS485_ADD_AP = 1127,
  IDC_HW_RS485_DEL = 1023,
  IDC_HW_RS485_LIST = 1026,
  IDC_HW_RS485_AP_NAME = 1128,
  IDC_HW_RS485_CAPTION = 1106,
};

class cDlg_HW_QX_RS485_Conn : public cDlg_Form {
 public:
  cDlg_HW_QX_RS485_Conn();
  ~cDlg_HW_QX_RS485_Conn() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void OnBnClickedButtonGetComPortList();
  void OnBnClickedButtonFindDevices();
  void OnBnClickedButtonAddDevToAP();
  void OnBnClickedButtonDel();
  // The list from the serial-port entry of the remembered port.
  void FillList();

  std::u16string m_StrComPortFullName;
  LONG m_cbInd = -1;
  LONG m_iComPort = -1;
  T_ELEM_COM* m_pElemCom = nullptr;

  cExComboBox m_cbPort;
  cExBttn m_bttnRefresh, m_bttnFind, m_bttnAdd;
  cTblCntrl m_list;
  cExEdit m_edtName;

  DECLARE_MESSAGE_MAP()

 private:
  T_DEV_DATA_QX_RS485* SelectedDev();
  void ShowRow(int row, DWORD sn, T_DEV_DATA_QX_RS485* pDev);
};

extern cDlg_HW_QX_RS485_Conn Dlg_HW_QX_RS485_Conn;
// The serial link of this page and of the controller page (not the device layer's own).
extern _QX_RS485_DEV QX_RS485_ConnDev;
