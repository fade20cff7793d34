// The server connection page (see cdlg_admin_connection.h).
#include "prj/gui/client/cdlg_admin_connection.h"

#include <arpa/inet.h>

#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/progresscntrl.h"

namespace {

// Shared by the page's push buttons; the template adds WS_DISABLED where a button must start
// greyed.
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
const DLGTEMPLATE_T kConnDlg{
    IDD_DLG_ADMIN_CONNECTION, 0, 0, 203, 250, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_FRAME_SRV, "", 10, 10, 178, 162, WS_VISIBLE, 0},
     {"Static", IDC_CAPTION_SRV, "Сервер СКУД", 25, 15, 105, 10, kText, 0},
     {"Button", IDC_BTTN_FIND_SERVER, "Найти сервер", 25, 36, 151, 12, kBttn, 0},
     {"Button", IDC_CHECK_SRV_LOCAL, " Сервер находится на этом компьютере", 25, 69, 154, 10,
      BS_AUTOCHECKBOX | WS_VISIBLE | WS_DISABLED, 0},
     {"Static", 0, "IP-адрес сервера ", 25, 83, 70, 10, kText, 0},
     {"ComboBox", IDC_COMBO_SRV_IP, "", 96, 82, 81, 53, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_TXT_SRV_STATE, "Нет соединения с сервером", 25, 99, 151, 8, kText, 0},
     {"Button", IDC_BTTN_CONNECT, "Подключиться к серверу", 25, 111, 151, 12, kBttn, 0},
     {"Button", IDC_BTTN_SAVE_CONN, "Запомнить параметры соединения", 25, 125, 151, 12, kBttn, 0},
     {"Button", IDC_BTTN_TEST_CONN, "Проверить соединение", 25, 150, 151, 12, kBttn | WS_DISABLED, 0},
     {"Static", IDC_FRAME_DB, "", 10, 182, 178, 58, WS_VISIBLE, 0},
     {"Static", IDC_CAPTION_DB, "Сервер БД", 25, 187, 105, 10, kText, 0},
     {"Static", IDC_TXT_DB_STATE, "Нет соединения с БД", 25, 208, 151, 8, kText, 0},
     {"Button", IDC_BTTN_CONNECT_DB, "Подключиться к серверу БД", 25, 220, 151, 12, kBttn | WS_DISABLED, 0}}};
// Registers the template during static initialisation. kConnDlg stands above kTemplates in the
// same file, so it is already built by then.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kConnDlg); }
} kTemplates;

const WCHAR kConnOk[] = u"Соединение установлено";
const WCHAR kHintFind[] = u"Выполните поиск сервера или введите IP-адрес вручную.";
const WCHAR kChooseIP[] = u"Выберите IP-адрес из списка";

// The busy bar over a control for the length of a handler.
class BusyOver {
 public:
  // A bar that is already running is stopped first, so that two do not animate at once.
  explicit BusyOver(CWnd* ctrl) {
    if (pPrgCurrent) pPrgCurrent->StopAnnimation();
    bar_.CreateOver(ctrl);
    bar_.StartAnnimation();
  }
  ~BusyOver() { Stop(); }
  // Runs twice when a handler stops the bar early, the second time from the destructor; the window
  // test keeps the second run from destroying a window that is gone.
  void Stop() {
    bar_.StopAnnimation();
    if (bar_.IsWindow()) bar_.DestroyWindow();
  }

 private:
  cProgressCntrl bar_;
};

}  // namespace

cDlg_Admin_Connection Dlg_Admin_Connection;
DWORD ConnEnteredIP = 0;
std::int32_t ConnChanged = 0;

// Writes *pAddr only on success, so a caller that set it to 0 still has 0 after a refusal.
// inet_pton takes just the full four-part dotted form: host names, shortened forms and surrounding
// spaces all fail.
bool ParseServerAddr(const std::u16string& text, DWORD* pAddr) {
  const std::string a = Utf8FromUtf16(text);
  in_addr in{};
  if (a.empty() || ::inet_pton(AF_INET, a.c_str(), &in) != 1) return false;
  // s_addr is in network order, so the loopback constant has to be converted before the
  // comparison; the all-ones value reads the same in either order.
  if (in.s_addr == htonl(INADDR_LOOPBACK) || in.s_addr == INADDR_NONE) return false;
  *pAddr = in.s_addr;
  return true;
}

BEGIN_MESSAGE_MAP(cDlg_Admin_Connection, cDlg_Form)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_BTTN_FIND_SERVER, OnBnClickedButtonFindServer)
ON_BN_CLICKED(IDC_BTTN_CONNECT, OnBnClickedButtonConnect)
ON_BN_CLICKED(IDC_BTTN_SAVE_CONN, SaveSettings)
ON_CONTROL(CBN_SETFOCUS, IDC_COMBO_SRV_IP, OnComboSetFocus)
ON_CONTROL(CBN_EDITCHANGE, IDC_COMBO_SRV_IP, OnComboEditChange)
END_MESSAGE_MAP()

cDlg_Admin_Connection::cDlg_Admin_Connection() : cDlg_Form(IDD_DLG_ADMIN_CONNECTION, nullptr) {}
cDlg_Admin_Connection::~cDlg_Admin_Connection() = default;

void cDlg_Admin_Connection::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_BTTN_FIND_SERVER, m_BttnFind);
  DDX_Control(pDX, IDC_BTTN_CONNECT, m_BttnConnect);
  DDX_Control(pDX, IDC_BTTN_CONNECT_DB, m_BttnConnectDb);
  DDX_Control(pDX, IDC_BTTN_SAVE_CONN, m_BttnSave);
  DDX_Control(pDX, IDC_COMBO_SRV_IP, m_ComboIP);
  DDX_Control(pDX, IDC_FRAME_SRV, m_FrameSrv);
  DDX_Control(pDX, IDC_FRAME_DB, m_FrameDb);
  DDX_Control(pDX, IDC_CAPTION_SRV, m_CaptionSrv);
  DDX_Control(pDX, IDC_CAPTION_DB, m_CaptionDb);
}

BOOL cDlg_Admin_Connection::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  // Starting from the stored address means that a save without any change is recognised as such by
  // SaveSettings. A stored 0 means no address, and the field then stays empty.
  ConnEnteredIP = clCnfg.ServerIP;
  if (ConnEnteredIP != 0) m_ComboIP.SetWindowText(Utf16FromUtf8(IPtoStr(ConnEnteredIP)));
  SetConnState();
  SetDB_State();
  m_FrameSrv.Init();
  m_FrameDb.Init();
  return TRUE;
}

// Copies the link flags to the page and changes nothing else. Without a window it warns and
// returns, so a call while the page is closed has no effect.
void cDlg_Admin_Connection::SetConnState() {
  DBG_ASSERT(m_hWnd != 0, DBG_MODE_WARN);
  if (!m_hWnd) return;
  CWnd* check = GetDlgItem(IDC_CHECK_SRV_LOCAL);
  // The box is disabled in the template and only displays a state: it is checked when there is a
  // link and that server runs on this computer.
  if (check) check->SendMessage(BM_SETCHECK, bSrvConnected && bSrvLocal ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemTextW(IDC_TXT_SRV_STATE, bSrvConnected ? kConnOk : u"Нет соединения с сервером");
}

void cDlg_Admin_Connection::SetDB_State() {
  SetDlgItemTextW(IDC_TXT_DB_STATE, bDB_Connected ? kConnOk : u"Нет подключения к БД");
  m_BttnConnectDb.SetWindowText(bDB_Connected ? u"Переподключиться к БД" : u"Подключиться к БД");
}

// Paints the two state lines in the OK or the warning colour, read from the flags at each repaint,
// so they follow the link once the text is set again. Other controls get the form's usual colours.
HBRUSH cDlg_Admin_Connection::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (kind == CTLCOLOR_STATIC) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, m_clr_Bk);
    if (id == IDC_TXT_SRV_STATE || id == IDC_TXT_DB_STATE) {
      const bool ok = id == IDC_TXT_SRV_STATE ? bSrvConnected.load() : bDB_Connected;
      SetTextColor(dc, ok ? Layout.clr_Ok_txt : Layout.clr_Warning);
      return *m_phBr_Bk;
    }
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

void cDlg_Admin_Connection::OnComboSetFocus() {
  // The list has entries only after a search has found servers; an empty one is not dropped down.
  if (m_ComboIP.GetCount() > 0) m_ComboIP.ShowDropDown(TRUE);
}

void cDlg_Admin_Connection::OnComboEditChange() {
  // CBN_EDITCHANGE comes after the field has changed, so length 0 means that the user has just
  // deleted the last character.
  if (m_ComboIP.GetWindowTextLength() == 0) m_ComboIP.ShowDropDown(FALSE);
}

void cDlg_Admin_Connection::OnBnClickedButtonFindServer() {
  // The question comes before anything is cleared: any answer but IDOK leaves the list and the
  // typed address as they were.
  if (bSrvConnected &&
      MsgBoxYesNo(TXT_ATTENTION, kConnOk, u"Вы действительно хотите выполнить поиск сервера?", u"Отмена",
                  u"Найти сервер") != IDOK)
    return;
  BusyOver busy(&m_BttnFind);
  // Results of an earlier search must go first, since the loop below only appends and would mix
  // old addresses with new ones.
  m_ComboIP.ResetContent();
  m_ComboIP.SetCurSel(-1);
  m_ComboIP.SetWindowText(u"");
  FindServer();
  // Stopped here rather than by the destructor, or the bar would keep running behind the message
  // boxes below.
  busy.Stop();
  if (CWnd* check = GetDlgItem(IDC_CHECK_SRV_LOCAL))
    check->SendMessage(BM_SETCHECK, bSrvLocal ? BST_CHECKED : BST_UNCHECKED);
  if (SrvList.m_pF) {
    for (LIST_ELEM* p = SrvList.m_pF; p; p = p->pNE) m_ComboIP.AddString(Utf16FromUtf8(IPtoStr(p->EDT)).c_str());
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, kChooseIP, nullptr);
    m_ComboIP.SetFocus();
    m_ComboIP.ShowDropDown(TRUE);
    // Opening the list may select an entry, so the selection is cleared and the prompt is put in
    // the field last. The prompt is no address: pressing the connect button without choosing one
    // ends in the wrong-address message.
    m_ComboIP.SetCurSel(-1);
    m_ComboIP.SetWindowText(kChooseIP);
  } else {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Сервер не найден.",
           u"Проверьте, запущен ли сервер.\r\nЕсли сервер находится в другой подсети, введите его IP-адрес.");
    m_ComboIP.SetWindowText(u"");
    m_ComboIP.SetFocus();
  }
}

// Goes from the cheapest check to the riskiest step: the text is parsed, a change of server
// confirmed, the new server pinged, and only then is the old link dropped. ConnectServer's outcome
// is read from bSrvConnected. After a success the address is offered for saving and the data are
// loaded.
void cDlg_Admin_Connection::OnBnClickedButtonConnect() {
  // A dotted IPv4 address has at most 15 characters, so the cut never shortens a valid one.
  const std::u16string text = m_ComboIP.GetWindowTextW().substr(0, SRV_IP_TEXT_MAX);
  if (text.empty()) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не задан IP-адрес сервера.", kHintFind);
    m_ComboIP.SetFocus();
    return;
  }
  DWORD addr = 0;
  const bool valid = ParseServerAddr(text, &addr);
  ConnEnteredIP = addr;
  LOG_MSSG("Settings. Connecting %s", Utf8FromUtf16(text).c_str());
  if (!valid) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильный IP-адрес сервера.", kHintFind);
    m_ComboIP.SetFocus();
    return;
  }
  // Lives until the handler returns, so each early return below also removes the bar.
  BusyOver busy(GetDlgItem(IDC_TXT_SRV_STATE));
  // Taken before any disconnection; it is the address to go back to if the new server fails.
  const DWORD before = clCnfg.ServerIP;
  bool switching = false;
  if (bSrvConnected) {
    // Three cases with a live link: another address needs a confirmation and sets `switching`; the
    // same address with the database connected leaves nothing to do; the same address without the
    // database goes on and connects again, without a disconnection first.
    if (addr != clCnfg.ServerIP) {
      if (MsgBoxYesNo(TXT_ATTENTION, u"Соединение с сервером уже установлено.",
                      u"Вы действительно хотите подключиться к другому серверу?", u"Отмена", u"Подключиться") != IDOK)
        return;
      switching = true;
    } else if (bDB_Connected) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Соединение с сервером уже установлено", nullptr);
      return;
    }
  }
  // The current link stays until the other server has answered: one that does not answer
  // changes nothing.
  if (!Send_PING(addr)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Нет ответа от сервера.\r\nПроверьте значение IP,\r\nубедитесь, что сервер запущен.",
           nullptr);
    SetConnState();
    SetDB_State();
    return;
  }
  if (switching) DisconnectServer();  // the earlier link's data (its hardware set-up among them) go
  ConnectServer(addr);
  // The other server answered the ping but took no greeting: back to the one of before, so
  // that its data are loaded again instead of left empty.
  bool back = false;
  if (!bSrvConnected && switching) {
    ConnectServer(before);
    back = bSrvConnected;
  }
  // Refreshed after the last connection attempt and before the message boxes, so that the page
  // behind them shows the final state.
  SetConnState();
  SetDB_State();
  if (back) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_NO_SERVER_REPLY, TXT_CALL_ADMIN);
    LoadClientData();
  } else if (bSrvConnected) {
    // The new address is in force in memory from here on, and ConnChanged = 1 records that the
    // file does not have it yet. If the user answers "later", the flag stays 1 and DestroyWindow
    // asks again when the page closes.
    if (clCnfg.ServerIP != addr) {
      clCnfg.ServerIP = addr;
      ConnChanged = 1;
    }
    if (ConnChanged == 1 &&
        MsgBoxYesNo(TXT_ATTENTION, kConnOk, u"Запомнить настройки?", u"Позже", u"Запомнить") == IDOK)
      SaveSettings();
    // The user stays logged in: what the disconnection emptied is loaded again from the new
    // link, as a login loads it; an empty set-up left in its place would be saved over the
    // stored one by the next page that closes.
    if (CurrUser.AccessCnt == 0) LoginUser();
    else if (switching) LoadClientData();
  } else {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_NO_SERVER_REPLY, TXT_CALL_ADMIN);
  }
}

void cDlg_Admin_Connection::SaveSettings() {
  // After a successful connection clCnfg already holds the entered address, so the comparison
  // alone would find no change; ConnChanged is what shows that the file still lacks it.
  if (ConnEnteredIP != clCnfg.ServerIP || ConnChanged == 1) {
    clCnfg.ServerIP = ConnEnteredIP;
    if (!SaveClCnfg()) {
      MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Настройки не сохранены.", TXT_CALL_ADMIN);
      return;
    }
    // Cleared only once the file has been written, so a refused save after a connection is offered
    // again on closing.
    ConnChanged = 0;
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Настройки сохранены", nullptr);
  } else {
    MsgBox(INFO_KIND_INFO, TXT_INFORMATION, u"Настройки не изменялись.\r\nНет необходимости их сохранять. ", nullptr);
  }
}

// Asks while the page still exists, before the base class destroys it. The m_hWnd test keeps a
// call on a page without a window from asking.
BOOL cDlg_Admin_Connection::DestroyWindow() {
  if (ConnChanged == 1 && m_hWnd &&
      MsgBoxYesNo(TXT_ATTENTION, u"IP-адрес сервера был изменен.", u"Запомнить параметры подключения?",
                  u"Не запоминать", u"Запомнить") == IDOK)
    SaveSettings();
  return cDlg_Form::DestroyWindow();
}
