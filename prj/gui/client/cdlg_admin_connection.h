// cDlg_Admin_Connection: the server connection page of the settings bar (dialog 213). The
// workstation finds its server there, connects to it and keeps its address in Client\ccnfg;
// it is also the page the program lands on whenever the start-up could not connect.
#pragma once

#include <string>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"

enum : UINT {
  IDD_DLG_ADMIN_CONNECTION = 213,
  IDC_BTTN_FIND_SERVER = 1015,
  IDC_CHECK_SRV_LOCAL = 1156,
  IDC_COMBO_SRV_IP = 1114,
  IDC_TXT_SRV_STATE = 1046,
  IDC_BTTN_CONNECT = 1013,
  IDC_BTTN_SAVE_CONN = 1014,
  IDC_BTTN_TEST_CONN = 1016,
  IDC_TXT_DB_STATE = 1051,
  IDC_BTTN_CONNECT_DB = 1285,
  IDC_FRAME_SRV = 1296,
  IDC_FRAME_DB = 1297,
  IDC_CAPTION_SRV = 1294,
  IDC_CAPTION_DB = 1295,
};
constexpr int SRV_IP_TEXT_MAX = 29;

// What the typed address is: a valid dotted IPv4 address other than 127.0.0.1 and the
// all-ones address gives true with the address (network order).
bool ParseServerAddr(const std::u16string& text, DWORD* pAddr);

class cDlg_Admin_Connection : public cDlg_Form {
 public:
  cDlg_Admin_Connection();
  ~cDlg_Admin_Connection() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void SetConnState();
  void SetDB_State();
  void OnBnClickedButtonFindServer();
  void OnBnClickedButtonConnect();
  void SaveSettings();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnComboSetFocus();
  void OnComboEditChange();

  cExBttn m_BttnFind, m_BttnConnect, m_BttnConnectDb, m_BttnSave;
  cExComboBox m_ComboIP;
  cFrameS m_FrameSrv, m_FrameDb;
  cCaption m_CaptionSrv, m_CaptionDb;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Admin_Connection Dlg_Admin_Connection;
// The entered address and whether a connection changed clCnfg's address since the last save.
extern DWORD ConnEnteredIP;
extern std::int32_t ConnChanged;
