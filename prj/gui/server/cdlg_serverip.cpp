// The address dialog of the configuration import (see cdlg_serverip.h).
#include "prj/gui/server/cdlg_serverip.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "prj/funct/udp_socket.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

// Lets the operator pick one of the computer's addresses and leaves it in m_IP for the caller to
// read after DoModal. OnInitDialog fills the combo box from pHostEnt and ends the dialog at once
// unless there are at least two addresses; otherwise OnBnClickedRemember takes the selected one.
constexpr DWORD kSsEtchedHorz = 0x10;
constexpr UINT kNoId = 0xFFFF;
constexpr DWORD kShown = WS_VISIBLE;

const DLGTEMPLATE_T kServerIpDlg{
    IDD_SERVER_IP, 0, 0, 203, 102, WS_POPUP | DS_MODALFRAME | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_SRV_IP_FRAME, "", 10, 10, 178, 78, SS_ETCHEDFRAME | kShown, 0},
     {"Static", IDC_SRV_IP_CAPTION, "Сервер СКУД", 25, 15, 63, 8, SS_LEFT | kShown, 0},
     {"Static", kNoId, "", 25, 25, 105, 1, kSsEtchedHorz | kShown, 0},
     {"Static", kNoId, "IP-адрес сервера ", 25, 46, 67, 8, SS_LEFT | kShown, 0},
     {"ComboBox", IDC_SRV_IP_COMBO, "", 96, 45, 81, 53, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | kShown, 0},
     {"Button", IDC_SRV_IP_REMEMBER, "Запомнить IP сервера", 26, 60, 151, 12, BS_PUSHBUTTON | WS_TABSTOP | kShown, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kServerIpDlg); }
} kTemplates;

const WCHAR TXT_CHOOSE_IP[] = u"Выберите IP-адрес из списка";

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_ServerIP, CDialog)
ON_BN_CLICKED(IDC_SRV_IP_REMEMBER, OnBnClickedRemember)
ON_BN_CLICKED(1015, OnBnClickedIgnored)
END_MESSAGE_MAP()

cDlg_ServerIP::cDlg_ServerIP(CWnd* parent) : CDialog(IDD_SERVER_IP, parent) {}

void cDlg_ServerIP::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SRV_IP_FRAME, m_Frame);
  DDX_Control(pDX, IDC_SRV_IP_REMEMBER, m_Bttn);
  DDX_Control(pDX, IDC_SRV_IP_COMBO, m_Combo);
}

BOOL cDlg_ServerIP::OnInitDialog() {
  CDialog::OnInitDialog();
  // Stays 0 if the dialog is closed without a choice, which the caller tells apart from all ones.
  m_IP = 0;
  int n = 0;
  DWORD only = 0;
  if (pHostEnt && pHostEnt->h_addr_list) {
    for (char** a = pHostEnt->h_addr_list; *a; ++a, ++n) {
      DWORD ip;
      // The entry is a pointer to raw bytes with no promised alignment, so they are copied; the
      // byte order stays that of the network.
      std::memcpy(&ip, *a, sizeof ip);
      const int i = m_Combo.AddString(Utf16FromUtf8(IPtoStr(ip)).c_str());
      // The address travels with its row, so the shown text never has to be parsed back.
      m_Combo.SetItemData(i, ip);
      only = ip;
    }
  }
  if (n == 1) {
    m_IP = only;
    EndDialog(IDOK);
    return TRUE;
  }
  if (n == 0) {
    m_IP = 0xFFFFFFFF;
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Компьютеру не назначен IP-адрес", nullptr);
    EndDialog(IDOK);
    return TRUE;
  }
  GotoDlgCtrl(&m_Combo);
  m_Combo.ShowDropDown(TRUE);
  m_Combo.SetCurSel(-1);
  // Must follow SetCurSel(-1), which clears the edit field and would wipe the prompt.
  m_Combo.SetWindowText(TXT_CHOOSE_IP);
  return FALSE;  // the focus is set
}

void cDlg_ServerIP::OnBnClickedRemember() {
  const int sel = m_Combo.GetCurSel();
  // The edit field accepts typing, but only a row picked from the list has an address, so typed
  // text alone is refused.
  if (sel < 0) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, TXT_CHOOSE_IP, nullptr);
    m_Combo.SetFocus();
    return;
  }
  m_IP = static_cast<DWORD>(m_Combo.GetItemData(sel));
  EndDialog(IDOK);
}
