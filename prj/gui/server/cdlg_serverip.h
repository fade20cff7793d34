// The address dialog of the configuration import (dialog 213): the operator chooses which of
// this computer's IPv4 addresses the devices are to send their events to. With one address
// it is taken without showing anything; with none the dialog says so and ends.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/listctrls.h"

enum : UINT {
  IDD_SERVER_IP = 213,
  IDC_SRV_IP_FRAME = 1296,
  IDC_SRV_IP_CAPTION = 1294,
  IDC_SRV_IP_COMBO = 1114,
  IDC_SRV_IP_REMEMBER = 1014,
};

class cDlg_ServerIP : public CDialog {
 public:
  explicit cDlg_ServerIP(CWnd* parent = nullptr);

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnBnClickedRemember();
  void OnBnClickedIgnored() {}

  CStatic m_Frame;    // 1296
  CButton m_Bttn;     // 1014
  CComboBox m_Combo;  // 1114
  // The chosen address, network order: 0 none chosen, all ones the computer has none.
  DWORD m_IP = 0;

  DECLARE_MESSAGE_MAP()
};
