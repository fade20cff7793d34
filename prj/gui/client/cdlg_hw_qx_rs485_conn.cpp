/*
 * Lets an operator pick a serial port, poll its RS-485 line for controllers and attach a found one
 * to an access point or delete it. The port refresh fills the combo box; the search opens the
 * chosen port, polls the bus and reconciles the answers with the port's stored entry, which
 * FillList then shows. Rows, bus addresses and slots of that entry run in parallel: row i is slot
 * i and address i + 1. A row's item data holds the controller's pointer, which the add and delete
 * buttons act on, so a removed controller must leave its row and slot too.
 */
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"

#include <cstdio>
#include <cstdlib>

#include "platform/base/codepage.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/u_serialport.h"

namespace {

// Sizes the list, the poll and the walk over arr_QX_Dev alike, so that array needs at least this
// many slots.
constexpr int kRows = MAX_QX_DEVS_ON_LINE;
const WCHAR kNoDev[] = u"Не выбрано VMD устройство";

const DLGTEMPLATE_T kRs485Dlg{
    IDD_DLG_HW_CONN_RS485, 0, 0, 120, 212, WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Button", IDC_HW_RS485_REFRESH, "Обновить список COM-портов", 7, 4, 106, 12, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"ComboBox", IDC_HW_RS485_PORT, "", 7, 19, 106, 74, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL,
      0},
     {"Button", IDC_HW_RS485_FIND, "Найти VMD  контроллеры", 7, 34, 106, 12, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_HW_RS485_CAPTION, "Подключенные устройства:", 7, 50, 106, 8, SS_LEFT | WS_VISIBLE, 0},
     {"Static", 0, "", 7, 59, 106, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"SysListView32", IDC_HW_RS485_LIST, "", 7, 62, 106, 110,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER | WS_VISIBLE | WS_TABSTOP, 0},
     {"Edit", IDC_HW_RS485_AP_NAME, "", 7, 176, 106, 12, ES_AUTOHSCROLL | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_HW_RS485_ADD_AP, "добавить точку доступа", 7, 191, 106, 12, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_HW_RS485_DEL, "Удалить VMD контроллер", 7, 191, 106, 12, BS_PUSHBUTTON | WS_TABSTOP, 0}}};
// The constructor of this static object registers the template during program start, before the
// page can be created from it.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kRs485Dlg); }
} kTemplates;

// Reverses the four bytes: 0x01020304 becomes 0x04030201. ShowRow prints the result in decimal, so
// a raw 0x01000000 appears as 0000000001.
DWORD SwapSN(DWORD v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// A controller element leaves the configuration: detached from its access point first (its
// card store is cleared), then removed from the list.
void DropDev(T_DEV_DATA_QX_RS485* pDev) {
  if (!pDev) return;
  if (pDev->Data.iAP && pDev->pE_AP) DelDevFromAP(pDev->pE_AP);
  DevList_QX_RS485.Del(pDev);
}

// Compares the whole name, so "COM1" does not find "COM10". The cast is unchecked:
// DevList_COM_PORT must hold nothing but T_ELEM_COM elements. Null means the port has no entry
// yet.
T_ELEM_COM* FindComEntry(const std::u16string& fullName) {
  for (LIST_ELEM* e = DevList_COM_PORT.GetFirst(); e; e = e->pNE) {
    auto* c = static_cast<T_ELEM_COM*>(e);
    if (fullName == c->FullName) return c;
  }
  return nullptr;
}

}  // namespace

_QX_RS485_DEV QX_RS485_ConnDev;
cDlg_HW_QX_RS485_Conn Dlg_HW_QX_RS485_Conn;

BEGIN_MESSAGE_MAP(cDlg_HW_QX_RS485_Conn, cDlg_Form)
ON_BN_CLICKED(IDC_HW_RS485_REFRESH, OnBnClickedButtonGetComPortList)
ON_BN_CLICKED(IDC_HW_RS485_FIND, OnBnClickedButtonFindDevices)
ON_BN_CLICKED(IDC_HW_RS485_ADD_AP, OnBnClickedButtonAddDevToAP)
ON_BN_CLICKED(IDC_HW_RS485_DEL, OnBnClickedButtonDel)
END_MESSAGE_MAP()

cDlg_HW_QX_RS485_Conn::cDlg_HW_QX_RS485_Conn() : cDlg_Form(IDD_DLG_HW_CONN_RS485, nullptr) {}
cDlg_HW_QX_RS485_Conn::~cDlg_HW_QX_RS485_Conn() = default;

void cDlg_HW_QX_RS485_Conn::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_RS485_LIST, m_list);
  DDX_Control(pDX, IDC_HW_RS485_REFRESH, m_bttnRefresh);
  DDX_Control(pDX, IDC_HW_RS485_FIND, m_bttnFind);
  DDX_Control(pDX, IDC_HW_RS485_ADD_AP, m_bttnAdd);
  DDX_Control(pDX, IDC_HW_RS485_PORT, m_cbPort);
  DDX_Control(pDX, IDC_HW_RS485_AP_NAME, m_edtName);
}

BOOL cDlg_HW_QX_RS485_Conn::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;
  m_list.m_clrEmptyBk = m_list.m_clrBk = Layout.clr_Tbl_bck;
  m_list.m_clrSelBk = Layout.clr_Tbl_Sel_bck;
  m_list.m_clrOffBk = Layout.clr_Tbl_Off_bck;
  m_list.m_clrTxt = Layout.clr_Tbl_txt;
  RECT lr;
  m_list.GetClientRect(&lr);
  // Two columns share the client width with 5 pixels to spare: at a width of 200 they take 55 and
  // 140.
  m_list.InsertColumn(0, u"", LVCFMT_LEFT, 55);
  m_list.InsertColumn(1, u"SN", LVCFMT_CENTER, lr.right - 60);
  for (int i = 0; i < kRows; ++i) {
    WCHAR t[8];
    const std::string s = [i] {
      char b[8];
      std::snprintf(b, sizeof b, "%2i", i + 1);
      return std::string(b);
    }();
    const std::u16string w = Utf16FromUtf8(s);
    wcsncpy16(t, 8, w.c_str());
    m_list.InsertItem(i, t);
    // Zero item data marks a row without a controller; SelectedDev hands it on as null.
    m_list.SetItemData(i, 0);
  }
  m_list.m_nLastRow = kRows - 1;
  m_list.m_nLastCol = 1;
  // The list as high as its rows, then the name and its button below it.
  RECT r0{};
  int rowH = 0;
  if (m_list.GetItemRect(0, &r0, LVIR_BOUNDS)) rowH = r0.bottom - r0.top;
  RECT wr;
  m_list.GetWindowRect(&wr);
  ScreenToClient(&wr);
  // The top of the first row is the height of the header above it. With a top of 20, rows of 18
  // and 16 rows the list becomes 20 + 288 + 8 = 316 high. If the row rectangle cannot be read,
  // both values stay 0 and just the margin of 8 remains.
  const int listH = r0.top + rowH * kRows + 8;
  m_list.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, listH, SWP_NOMOVE | SWP_NOZORDER);
  // The edit takes its own height when it is prepared: the button goes below that.
  m_edtName.Init();
  RECT er;
  m_edtName.GetWindowRect(&er);
  ScreenToClient(&er);
  const int yName = wr.top + listH + Layout.DY_CNTRLS;
  m_edtName.SetWindowPos(nullptr, er.left, yName, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_bttnAdd.SetWindowPos(nullptr, er.left, yName + (er.bottom - er.top) + Layout.DY_CNTRLS, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER);
  OnBnClickedButtonGetComPortList();
  m_cbPort.SetCurSel(1);
  return TRUE;
}

// The serial number counts only together with a device; a null device empties the cell whatever sn
// holds. The item data is replaced in both cases, so text and pointer cannot drift apart.
void cDlg_HW_QX_RS485_Conn::ShowRow(int row, DWORD sn, T_DEV_DATA_QX_RS485* pDev) {
  if (pDev) {
    char b[16];
    std::snprintf(b, sizeof b, "%010u", SwapSN(sn));
    m_list.SetItemText(row, 1, Utf16FromUtf8(b).c_str());
  } else {
    m_list.SetItemText(row, 1, u"");
  }
  m_list.SetItemData(row, reinterpret_cast<DWORD_PTR>(pDev));
}

// Blanks the rows before looking for the entry, so pointers of the previous port are gone even
// when this returns early. The entry is looked up by name just when m_pElemCom is null; whoever
// changes the port must reset that pointer first.
void cDlg_HW_QX_RS485_Conn::FillList() {
  for (int i = 0; i < kRows; ++i) ShowRow(i, 0, nullptr);
  if (!m_pElemCom) m_pElemCom = FindComEntry(m_StrComPortFullName);
  if (!m_pElemCom) return;
  for (int i = 0; i < kRows; ++i) {
    const auto& s = m_pElemCom->arr_QX_Dev[i];
    // The signed comparison treats 0 and values with the top bit set as an empty slot.
    if (static_cast<LONG>(s.iDev) > 0) ShowRow(i, s.SN, s.pDevData.get());
  }
}

void cDlg_HW_QX_RS485_Conn::OnBnClickedButtonGetComPortList() {
  GetComPortList();
  if (ComPortList.empty()) {
    m_cbPort.SetWindowText(u"COM-порты не найдены");
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR,
           u"На компьютере нет доступных COM-портов.\r\nПроверьте, что USB-RS485 адаптер подключен к компьютеру и для "
           u"него установлен соответствующий драйвер.",
           nullptr);
    return;
  }
  m_cbPort.ResetContent();
  int found = -1;
  for (const T_COM_PORT_ENTRY& p : ComPortList) {
    const int i = m_cbPort.AddString(p.FullName);
    const std::u16string full = p.FullName;
    // Compares what follows the first three characters, "7" in "COM7". The length tests keep
    // substr(3) from yielding an empty number that would match another empty one.
    if (m_StrComPortFullName.size() > 3 && full.size() > 3 && full.substr(3) == m_StrComPortFullName.substr(3))
      found = i;
  }
  if (found < 0) {
    m_cbPort.SetCurSel(-1);
    m_cbPort.SetWindowText(u"Выберите COM- порт");
    m_cbPort.SendMessage(CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"Выберите COM- порт"));
    return;
  }
  DBG_ASSERT(m_cbInd == found);
  DBG_ASSERT(m_iComPort == std::atoi(Utf8FromUtf16(m_StrComPortFullName.substr(3)).c_str()));
  m_cbPort.SetWindowText(m_StrComPortFullName.c_str());
  m_cbPort.SetCurSel(found);
  FillList();
}

// Closes the link first, because the chosen port may be the one already held open here. A return
// before OpenPort succeeds therefore leaves the link closed, while a successful search leaves it
// open for the controller page.
void cDlg_HW_QX_RS485_Conn::OnBnClickedButtonFindDevices() {
  cComPort& port = QX_RS485_ConnDev.ComPort;
  if (port.Opened) port.ClosePort();
  const int sel = m_cbPort.GetCurSel();
  const std::u16string text = m_cbPort.GetWindowTextW().substr(0, 512);
  // Four characters are the shortest usable name: the three-letter prefix and one digit.
  if (sel < 0 || text.size() < 4) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR,
           u"Задайте номер COM-порта.\r\nЕсли на компьютере нет доступных COM-портов для подключения,\r\nпроверьте, что "
           u"USB-RS485 адаптер подключен к компьютеру и для него установлен соответствующий драйвер.",
           nullptr);
    return;
  }
  m_StrComPortFullName = text;
  const int iPort = std::atoi(Utf8FromUtf16(text.substr(3)).c_str());
  cBusyBar busy(pDlg_Appl ? static_cast<CWnd*>(pDlg_Appl) : this, cBusyBar::Centred);
  LOG_MSSG("Opening Port: %i", iPort);
  if (!port.OpenPort(iPort, 38400, NOPARITY, ONESTOPBIT, 8)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR,
           u"Ошибка открытия порта.\r\nПроверьте, что \r\nUSB-RS485 адаптер подключен к компьютеру \r\nи порт не открыт в "
           u"другой программе.",
           m_StrComPortFullName.c_str());
    return;
  }
  // The same list position and port number as last time: the link has been reopened, and the rows
  // come from the stored entry without polling the bus.
  if (sel == m_cbInd && iPort == m_iComPort) {
    FillList();
    return;
  }
  m_cbInd = sel;
  m_iComPort = iPort;
  // The port's entry of an earlier search is reconciled with this one: a controller that
  // answers with the same serial number keeps its element (and access point), another
  // serial number replaces it, a silent address drops it. A bus where nothing answered
  // changes nothing.
  T_ELEM_COM* pEntry = FindComEntry(m_StrComPortFullName);
  DWORD sn[kRows] = {};
  bool answered[kRows] = {};
  int count = 0;
  // Polls all the addresses before anything stored is touched, so a silent bus can still leave the
  // entry as it was. Addresses start at 1 and the arrays at 0, so address 3 lands in index 2.
  for (int a = 1; a <= kRows; ++a) {
    const LONG v = QX_RS485_ConnDev.Cmmnd(QX_GET_SN, static_cast<BYTE>(a));
    // The value -1 stands for no answer and is tested before the cast to DWORD, where it would
    // look like the serial number 0xFFFFFFFF.
    if (v == -1) continue;
    answered[a - 1] = true;
    sn[a - 1] = static_cast<DWORD>(v);
    ++count;
  }
  // Switches away from the previous port's entry before FillList runs. When this port has none,
  // the null makes FillList look it up again, find nothing and leave the rows blank.
  m_pElemCom = pEntry;
  if (count == 0) {
    LOG_MSSG("No controller answered on port %i", iPort);
    FillList();
    return;
  }
  // Reached only after at least one answer, so a port with a silent bus gets no entry.
  if (!pEntry) {
    T_ELEM_COM rec;
    rec.EDT = DEV_TYPE_COM_PORT;
    rec.iPort = iPort;
    wcsncpy16(rec.FullName, 512, m_StrComPortFullName.c_str());
    pEntry = static_cast<T_ELEM_COM*>(DevList_COM_PORT.Add(&rec, sizeof rec));
    if (!pEntry) return;
  }
  pEntry->iPort = iPort;
  for (int i = 0; i < kRows; ++i) {
    auto& slot = pEntry->arr_QX_Dev[i];
    T_DEV_DATA_QX_RS485* old = static_cast<LONG>(slot.iDev) > 0 ? slot.pDevData.get() : nullptr;
    // Skips the slot entirely, which is what preserves the element's access point. If address 3
    // held serial A and now answers B, the code below drops A, empties slot 2 and adds a new
    // element for B.
    if (old && answered[i] && old->Data.SN == sn[i]) continue;
    if (old) DropDev(old);
    slot.SN = 0;
    slot.iDev = 0;
    slot.pDevData = nullptr;
    if (!answered[i]) continue;
    T_DEV_DATA_QX_RS485* d = DevList_QX_RS485.AddDev_QX_RS485(static_cast<DWORD>(i + 1), sn[i]);
    // The slot was emptied above, so a failed add leaves it vacant instead of pointing at the
    // dropped controller.
    if (!d) continue;
    d->DevData.Vals_QX_RS485_CONN.Port = iPort;
    slot.SN = sn[i];
    slot.iDev = static_cast<DWORD>(i + 1);
    slot.pDevData = d;
  }
  m_pElemCom = pEntry;
  FillList();
}

// Only a click in the serial number column counts as a selection; one in the number column gives
// null, as does an empty row.
T_DEV_DATA_QX_RS485* cDlg_HW_QX_RS485_Conn::SelectedDev() {
  if (m_list.m_nSelRow < 0 || m_list.m_nSelCol < 1) return nullptr;
  return reinterpret_cast<T_DEV_DATA_QX_RS485*>(m_list.GetItemData(m_list.m_nSelRow));
}

void cDlg_HW_QX_RS485_Conn::OnBnClickedButtonAddDevToAP() {
  WCHAR name[129] = {};
  m_edtName.GetWindowText(name, 129);
  T_DEV_DATA_QX_RS485* pDev = SelectedDev();
  if (!pDev) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoDev, nullptr);
    return;
  }
  // A nonzero iAP with an element means the controller is already attached, and the request is
  // refused. Without an element the number is stale: it is reset and the attaching goes on.
  if (pDev->Data.iAP != 0) {
    DBG_ASSERT(pDev->pE_AP);
    if (pDev->pE_AP) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"QX устройство уже добавлено в расположение", nullptr);
      return;
    }
    pDev->Data.iAP = 0;
  }
  pDev->pE_AP = Dlg_HW_AO.AddDevToAP(name, pDev);
}

// Works from the outside in: the access point lets go first, then the port's slot and the list row
// give up the pointer, and the element is deleted last. Deleting earlier would leave those holders
// pointing at a removed element.
void cDlg_HW_QX_RS485_Conn::OnBnClickedButtonDel() {
  T_DEV_DATA_QX_RS485* pDev = SelectedDev();
  if (!pDev) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoDev, nullptr);
    return;
  }
  if (pDev->Data.iAP && pDev->pE_AP) {
    DelDevFromAP(pDev->pE_AP);
    DBG_ASSERT(pDev->Data.iAP == 0 && !pDev->pE_AP);
  }
  if (m_pElemCom)
    for (auto& s : m_pElemCom->arr_QX_Dev)
      if (s.pDevData.get() == pDev) {
        s.SN = 0;
        s.iDev = 0;
        s.pDevData = nullptr;
      }
  ShowRow(m_list.m_nSelRow, 0, nullptr);
  DevList_QX_RS485.Del(pDev);
}
