// The door and turnstile opening panel (see cdlg_hw_cntrl.h): template 171, the access
// points of DEV_INFO, the buttons by device type and the opening request to Server.
#include "prj/gui/client/cdlg_hw_cntrl.h"

#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/gui/client/page_util.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev_data.h"
#include "prj/server/mssg_types.h"

namespace {

// The opening buttons start disabled: until a row is clicked there is no device to open.
// EnableOpenButtons then enables those that suit its type.
constexpr DWORD kPush = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP | WS_DISABLED;
const DLGTEMPLATE_T kHW_Cntrl_Dlg{
    IDD_DLG_HW_CNTRL, 0, 0, 303, 189, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_HW_CNTRL_CAPTION, "Точки доступа", 8, 6, 200, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Static", IDC_HW_CNTRL_FRAME, "", 8, 18, 190, 163, SS_OWNERDRAW | WS_VISIBLE, 0},
     {"SysListView32", IDC_HW_CNTRL_LIST, "", 12, 22, 182, 155,
      LVS_SMALLICON | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS | LVS_SINGLESEL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_HW_CNTRL_OPEN_DOOR, "Открыть дверь", 204, 18, 94, 16, kPush, 0},
     {"Button", IDC_HW_CNTRL_OPEN_IN, "Открыть турникет на вход", 204, 40, 94, 16, kPush, 0},
     {"Button", IDC_HW_CNTRL_OPEN_OUT, "Открыть турникет на выход", 204, 62, 94, 16, kPush, 0}}};
// The forms of one door and one turnstile: no part of the program opens them.
const DLGTEMPLATE_T kOpenDoor_Dlg{
    197, 0, 0, 120, 40, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", 1046, "дверь", 6, 6, 108, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Button", 1283, "Открыть дверь", 6, 20, 108, 14, BS_PUSHBUTTON | WS_VISIBLE, 0}}};
const DLGTEMPLATE_T kOpenTurnstile_Dlg{
    196, 0, 0, 120, 58, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", 1046, "турникет", 6, 6, 108, 10, SS_LEFT | WS_VISIBLE, 0},
     {"Button", 1283, "Открыть турникет на вход", 6, 20, 108, 14, BS_PUSHBUTTON | WS_VISIBLE, 0},
     {"Button", 1284, "Открыть турникет на выход", 6, 38, 108, 14, BS_PUSHBUTTON | WS_VISIBLE, 0}}};
// Registered during static initialisation, before the panel's window can be created.
struct Templates {
  Templates() {
    for (const DLGTEMPLATE_T* t : {&kHW_Cntrl_Dlg, &kOpenDoor_Dlg, &kOpenTurnstile_Dlg}) ui::RegisterDialogTemplate(t);
  }
} kTemplates;

// Undoes the byte swap that WriteDevInfo applies to serial numbers: 0x04030201 from the row goes
// out as 0x01020304.
DWORD Swap32(DWORD v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

// The door test is a range, so it depends on the door controllers having neighbouring type values.
// A type that is neither door nor turnstile gets the last picture.
int RowImage(DWORD type) {
  if (type >= DEV_TYPE_QX_RS485 && type <= DEV_TYPE_PLX_UDP) return iImg_Door;
  if (type == DEV_TYPE_ZRG_UDP) return iImg_Turnstile;
  return iImg_133;
}

// Rows the panel lists: devices with a serial number that are not working-time terminals.
bool Offered(const T_DEV_INFO& r) {
  // Drops the rows of the objects themselves, which are written with type 0, and access points
  // without a device, whose serial number is 0.
  const DWORD type = r.EDT;
  return type != 0 && r.SN != 0 && type != DEV_TYPE_MRVT1_UDP && type != DEV_TYPE_MRVT2_UDP;
}

}  // namespace

cDlg_HW_Cntrl Dlg_HW_Cntrl;

BEGIN_MESSAGE_MAP(cDlg_HW_Cntrl, cDlg_Form)
ON_NOTIFY(NM_CLICK, IDC_HW_CNTRL_LIST, OnNMClickList)
ON_BN_CLICKED(IDC_HW_CNTRL_OPEN_DOOR, OnBnClickedButtonOpenDoor)
ON_BN_CLICKED(IDC_HW_CNTRL_OPEN_IN, OnBnClickedButtonOpenIn)
ON_BN_CLICKED(IDC_HW_CNTRL_OPEN_OUT, OnBnClickedButtonOpenOut)
END_MESSAGE_MAP()

cDlg_HW_Cntrl::cDlg_HW_Cntrl() : cDlg_Form(IDD_DLG_HW_CNTRL, nullptr) {}
cDlg_HW_Cntrl::~cDlg_HW_Cntrl() = default;

void cDlg_HW_Cntrl::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_CNTRL_LIST, m_list);
  DDX_Control(pDX, IDC_HW_CNTRL_CAPTION, m_cap);
  DDX_Control(pDX, IDC_HW_CNTRL_FRAME, m_frame);
  DDX_Control(pDX, IDC_HW_CNTRL_OPEN_DOOR, m_bttn_OpenDoor);
  DDX_Control(pDX, IDC_HW_CNTRL_OPEN_IN, m_bttn_OpenIn);
  DDX_Control(pDX, IDC_HW_CNTRL_OPEN_OUT, m_bttn_OpenOut);
}

BOOL cDlg_HW_Cntrl::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_list.SetBkColor(m_clr_Bk);
  m_list.SetTextBkColor(m_clr_Bk);
  if (hImgList) m_list.SetImageList(hImgList, LVSIL_SMALL);
  // The selection points into m_rows, so it is cleared before the vector is emptied. The rows are
  // not changed after this method has filled them, which keeps later pointers valid.
  m_pSelRow = nullptr;
  m_rows.clear();
  // The shared lock is held just long enough to copy the rows. The list control is filled from the
  // copy after the release, so slow window calls do not hold up a writer of the list.
  AcquireSRWLockShared(&DevInfoLock);
  for (LIST_ELEM* e = DevInfoList.GetFirst(); e; e = e->pNE) {
    const auto& r = *static_cast<T_DEV_INFO*>(e);
    // The name is copied into a string of the row, so the panel does not depend on the list's
    // elements once the lock is released. Later changes of the list do not show until the window
    // is created again.
    if (Offered(r)) m_rows.push_back({r.iE, r.EDT, r.SN, std::u16string(r.NAME)});
  }
  ReleaseSRWLockShared(&DevInfoLock);
  for (std::size_t i = 0; i < m_rows.size(); ++i) {
    const int item = m_list.InsertItem(static_cast<int>(i), m_rows[i].NAME.c_str(), RowImage(m_rows[i].TYPE));
    // Each item carries its index in m_rows; the click handler goes by this value rather than by
    // the item's position.
    if (item >= 0) m_list.SetItemData(item, i);
  }
  m_frame.Init();
  // "Открыть турникет на выход" is wider than its button in the template's font here.
  FitBttnTexts(this, {IDC_HW_CNTRL_OPEN_DOOR, IDC_HW_CNTRL_OPEN_IN, IDC_HW_CNTRL_OPEN_OUT});
  return TRUE;
}

void cDlg_HW_Cntrl::OnNMClickList(NMHDR* nm, LRESULT* result) {
  const auto* ia = reinterpret_cast<NMITEMACTIVATE*>(nm);
  // Cleared first, so a click beside the items, which reports item -1, drops the earlier selection
  // and, through type 0, disables all three buttons.
  m_pSelRow = nullptr;
  if (ia->iItem >= 0) {
    const auto i = static_cast<std::size_t>(m_list.GetItemData(ia->iItem));
    // The index is checked before the pointer is taken, so an item without a matching row counts
    // as no selection.
    if (i < m_rows.size()) m_pSelRow = &m_rows[i];
  }
  EnableOpenButtons(m_pSelRow ? m_pSelRow->TYPE : 0);
  *result = 0;
}

// A QX controller on a workstation's own RS-485 line (type 1) gets no door button: Server
// has no command for it.
void cDlg_HW_Cntrl::EnableOpenButtons(DWORD type) {
  const bool door = type == DEV_TYPE_QX_UDP || type == DEV_TYPE_PLX_UDP;
  const bool turnstile = type == DEV_TYPE_ZRG_UDP;
  m_bttn_OpenDoor.EnableWindow(door);
  // Both directions go together: a turnstile row enables the two turnstile buttons and disables
  // the door button, and a door row does the reverse.
  m_bttn_OpenIn.EnableWindow(turnstile);
  m_bttn_OpenOut.EnableWindow(turnstile);
}

// Doors carry Dir 0: Server reads it only for turnstiles.
void cDlg_HW_Cntrl::OnBnClickedButtonOpenDoor() { Open(0, "Send Open Door"); }
// The direction is 1 for the way in and 2 for the way out; with 0 for doors, these are the values
// Open puts into the request.
void cDlg_HW_Cntrl::OnBnClickedButtonOpenIn() { Open(1, "Send Open Turnstile In"); }
void cDlg_HW_Cntrl::OnBnClickedButtonOpenOut() { Open(2, "Send Open Turnstile Out"); }

void cDlg_HW_Cntrl::Open(BYTE dir, const char* logText) {
  if (!m_pSelRow) return;
  cBusyBar busy(this, cBusyBar::Centred);
  // Value-initialised, so fields not set below go out as zeros.
  alignas(4) MSSG_OPEN m{};
  InitMssg(&m.Hdr, MSSG_TYPE_OPEN, sizeof m);
  m.ID_DEV = m_pSelRow->ID_DEV;
  m.DevType = m_pSelRow->TYPE;
  // DEV_INFO holds the serial number with its bytes reversed; the request carries it in the
  // device's own order.
  m.SN = Swap32(m_pSelRow->SN);
  m.Dir = dir;
  LOG_MSSG("%s", logText);
  // The reply is the bare header with the result.
  BYTE rslt = DATA_EXCH_NO_REPLY;
  // The reply lands in the request's own header, so Data is read as the result only after a
  // successful exchange. Otherwise the preset no-reply code stands.
  if (Exchange(clCnfg.ServerIP, ClHwPort, &m.Hdr, sizeof(MSSG_HDR), CL_RQST_TIMEOUT)) rslt = m.Hdr.Data;
  // Stopped by hand before the scope ends, so the bar is gone when the error box opens. A
  // successful opening shows no message.
  busy.Stop();
  if (rslt != DATA_EXCH_OK) MsgBoxDataExch(TXT_SYS_ERR, rslt, nullptr);
}
