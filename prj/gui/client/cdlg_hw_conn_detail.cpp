// The detail pages of the networked families (see cdlg_hw_conn_detail.h).
#include "prj/gui/client/cdlg_hw_conn_detail.h"

#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/udp_socket.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/mrvt1_udp_dev.h"
#include "prj/hw/inc/mrvt2_udp_dev.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/zrg_udp_dev.h"

// Shows one attached device on a detail page and, where needed, redirects that device's message
// channel to this computer. Four tables wrap the different command sets of the device families in
// the same set of function pointers, so the page code calls through m_Fam without knowing the
// family. AttachDev does the main work: it points the rows at values inside the device record,
// aims the family object, reads the channel, and perhaps rewrites it and restarts the device, with
// the family lock object alive throughout. The rows hold pointers and not copies, so a record has
// to be detached before it is freed.
static_assert(sizeof(T_DEV_VAL) == sizeof(T_FIELD_VAL), "a row shows a device value slot");

namespace {

// Created without WS_VISIBLE: the discovery page shows the window itself after creating it.
const DLGTEMPLATE_T kDetailDlg{
    IDD_DLG_HW_CONN_DETAIL, 0, 0, 240, 51, WS_CHILD | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"ListBox", IDC_HW_DETAIL_LIST, "", 8, 8, 219, 16,
      LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_NOSEL | WS_VISIBLE, 0},
     {"Edit", IDC_HW_DETAIL_AP_NAME, "", 7, 28, 130, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_HW_DETAIL_ADD_AP, "Добавить точку доступа", 141, 27, 88, 14,
      BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
// Registers the template during static initialisation, before a page can ask for it by number.
// kDetailDlg stands above so that it is initialised first.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kDetailDlg); }
} kTemplates;

// AttachDev sleeps this long after a restart before it asks the device again; the calling thread
// blocks meanwhile.
constexpr DWORD kRestartWaitMs = 5000;
constexpr BYTE kChannelSlot = 2;  // the message channel among the device's destinations

// Views a device value as a row value in place, so the row follows later changes in the record.
// The assertion above compares sizes alone: a changed field order in either struct would pass it.
T_FIELD_VAL* Slot(T_DEV_VAL& v) { return reinterpret_cast<T_FIELD_VAL*>(&v); }

// Counts the units before the terminating zero, so u"Порт" gives 4. The pointer must not be null.
template <class T>
int Len(const T* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

// ---- the families' commands ----------------------------------------------------------------

T_VALS_CONN* ZrgConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_ZRG*>(p)->DevData.Vals_ZRG_CONN; }
T_VALS_CONN* PlxConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_PLX*>(p)->DevData.Vals_PLX_CONN; }
// Serves both MRVT tables, whose records share one type. Like its neighbours it casts without a
// check, so the record must belong to the table's family.
T_VALS_CONN* MrvtConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_MRVT*>(p)->DevData.Vals_MRVT_CONN; }
// The MRVT commands take the address of this per-record tick as an extra argument; the ZRG and PLX
// calls have none.
DWORD* Tick(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_MRVT*>(p)->DevData.LastCmdTick; }

// The table keeps the address of the mutex handle, not its value, because it is filled at static
// initialisation; AttachDev reads the handle when it locks.
const T_CONN_FAM kZrg{
    DEV_TYPE_ZRG_UDP,
    &_ZRG_UDP_DEV::hDevMtx,
    ZrgConn,
    [](DWORD ip) { ZRG_UDP_Dev.SetDstAddr(ip, DEV_CMMND_PORT); },
    [](T_DEV_DATA* p) { return ZRG_UDP_Dev.Cmmnd(ZRG_GET_DST_IP, p->Data.SN, kChannelSlot); },
    [](T_DEV_DATA* p) { return ZRG_UDP_Dev.Cmmnd(ZRG_GET_SEND_SOCK_PORT, p->Data.SN, kChannelSlot); },
    [](T_DEV_DATA* p, const BYTE* d) { return ZRG_UDP_Dev.CmmndData(ZRG_SET_DST_IP, p->Data.SN, d, 5); },
    [](T_DEV_DATA* p) { return ZRG_UDP_Dev.CmmndData(ZRG_RESTART, p->Data.SN, nullptr, 0); },
    true,
    u"турникет ",
    u"ZRG устройство уже добавлено в расположение"};

// With RestartNeedsOk false, a restart status other than -1 counts as success.
const T_CONN_FAM kPlx{
    DEV_TYPE_PLX_UDP,
    &_PLX_UDP_DEV::hDevMtx,
    PlxConn,
    [](DWORD ip) { PLX_UDP_Dev.SetDstAddr(ip, DEV_CMMND_PORT); },
    [](T_DEV_DATA* p) { return PLX_UDP_Dev.Cmmnd(PLX_GET_DST_IP, p->Data.SN, kChannelSlot); },
    [](T_DEV_DATA* p) { return PLX_UDP_Dev.Cmmnd(PLX_GET_SEND_SOCK_PORT, p->Data.SN, kChannelSlot); },
    [](T_DEV_DATA* p, const BYTE* d) { return PLX_UDP_Dev.CmmndData(PLX_SET_DST_IP, p->Data.SN, d, 5); },
    [](T_DEV_DATA* p) { return PLX_UDP_Dev.CmmndData(PLX_RESTART, p->Data.SN, nullptr, 0); },
    false,
    u"дверь ",
    u"PLX устройство уже добавлено в расположение"};

const T_CONN_FAM kMrvt1{
    DEV_TYPE_MRVT1_UDP,
    &_MRVT1_UDP_DEV::hDevMtx,
    MrvtConn,
    [](DWORD ip) { MRVT1_UDP_Dev.SetDstAddr(ip, DEV_CMMND_PORT); },
    [](T_DEV_DATA* p) { return MRVT1_UDP_Dev.Cmmnd(MRVT1_GET_DST_IP, p->Data.SN, Tick(p), kChannelSlot); },
    [](T_DEV_DATA* p) { return MRVT1_UDP_Dev.Cmmnd(MRVT1_GET_SEND_SOCK_PORT, p->Data.SN, Tick(p), kChannelSlot); },
    [](T_DEV_DATA* p, const BYTE* d) { return MRVT1_UDP_Dev.CmmndData(MRVT1_SET_DST_IP, p->Data.SN, Tick(p), d, 5); },
    [](T_DEV_DATA* p) { return MRVT1_UDP_Dev.CmmndData(MRVT1_RESTART, p->Data.SN, Tick(p), nullptr, 0); },
    false,
    u"терминал ",
    u"MRVT устройство уже добавлено в расположение"};

// Differs from kMrvt1 in the device type, mutex, device object and command codes; the record type
// and the texts are the same.
const T_CONN_FAM kMrvt2{
    DEV_TYPE_MRVT2_UDP,
    &_MRVT2_UDP_DEV::hDevMtx,
    MrvtConn,
    [](DWORD ip) { MRVT2_UDP_Dev.SetDstAddr(ip, DEV_CMMND_PORT); },
    [](T_DEV_DATA* p) { return MRVT2_UDP_Dev.Cmmnd(MRVT2_GET_DST_IP, p->Data.SN, Tick(p), kChannelSlot); },
    [](T_DEV_DATA* p) { return MRVT2_UDP_Dev.Cmmnd(MRVT2_GET_SEND_SOCK_PORT, p->Data.SN, Tick(p), kChannelSlot); },
    [](T_DEV_DATA* p, const BYTE* d) { return MRVT2_UDP_Dev.CmmndData(MRVT2_SET_DST_IP, p->Data.SN, Tick(p), d, 5); },
    [](T_DEV_DATA* p) { return MRVT2_UDP_Dev.CmmndData(MRVT2_RESTART, p->Data.SN, Tick(p), nullptr, 0); },
    false,
    u"терминал ",
    u"MRVT устройство уже добавлено в расположение"};

}  // namespace

// A const object at namespace scope is local to its file by default; the extern declaration in the
// header is what makes these four visible to the page classes.
const T_CONN_FAM ConnFam_ZRG = kZrg, ConnFam_PLX = kPlx, ConnFam_MRVT1 = kMrvt1, ConnFam_MRVT2 = kMrvt2;

ADD_DEV_TO_AP_FN pAddDevToAP = nullptr;

cDlg_HW_ZRG_ConnDetail Dlg_HW_ZRG_ConnDetail;
cDlg_HW_PLX_ConnDetail Dlg_HW_PLX_ConnDetail;
cDlg_HW_MRVT1_ConnDetail Dlg_HW_MRVT1_ConnDetail;
cDlg_HW_MRVT2_ConnDetail Dlg_HW_MRVT2_ConnDetail;

BEGIN_MESSAGE_MAP(cDlg_HW_ConnDetail, cDlg_Form)
ON_WM_CTLCOLOR()
ON_BN_CLICKED(IDC_HW_DETAIL_ADD_AP, OnBnClickedButtonAddAp)
END_MESSAGE_MAP()

cDlg_HW_ConnDetail::cDlg_HW_ConnDetail(const T_CONN_FAM& fam) : cDlg_Form(IDD_DLG_HW_CONN_DETAIL, nullptr), m_Fam(fam) {}
cDlg_HW_ConnDetail::~cDlg_HW_ConnDetail() = default;

void cDlg_HW_ConnDetail::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_DETAIL_LIST, m_list);
  DDX_Control(pDX, IDC_HW_DETAIL_AP_NAME, m_edtName);
  DDX_Control(pDX, IDC_HW_DETAIL_ADD_AP, m_bttnAdd);
}

// Fixes the index order 0 to 6 that the caption table and both slots arrays rely on: serial
// number, address, mask, gateway, port, server address, server port. A row added here has to be
// added in those three places and in the loops that count to 7. i must lie in that range.
T_FIELD_NUM* cDlg_HW_ConnDetail::ValRows(int i) {
  T_FIELD_NUM* rows[] = {&m_rowSN, &m_rowIP, &m_rowMask, &m_rowGateway, &m_rowPort, &m_rowDstIP, &m_rowDstPort};
  return rows[i];
}

BOOL cDlg_HW_ConnDetail::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  m_edtName.Init();
  const struct {
    const WCHAR* Caption;
    LONG Kind;
  } vals[] = {{u"Серийный номер", FIELD_SN}, {u"IP-адрес устройства", FIELD_IP}, {u"Маска подсети", FIELD_IP},
              {u"Адрес шлюза", FIELD_IP},    {u"Порт", FIELD_PORT},             {u"IP-адрес сервера", FIELD_IP},
              {u"Порт", FIELD_PORT}};
  m_hdrNet.SetHeader(u"Сетевые параметры", Len(u"Сетевые параметры"));
  m_hdrChannel.SetHeader(u"Канал передачи сообщений", Len(u"Канал передачи сообщений"));
  // Set leaves the rows without a value; the slots are bound further down if a device is attached.
  for (int i = 0; i < 7; i++) ValRows(i)->Set(vals[i].Caption, Len(vals[i].Caption), vals[i].Kind, true, nullptr);
  T_FIELD_HEAD* rows[] = {&m_hdrNet, &m_rowSN, &m_rowIP, &m_rowMask, &m_rowGateway, &m_rowPort,
                          &m_hdrChannel, &m_rowDstIP, &m_rowDstPort};
  // The copy takes sizeof m_rows bytes, so the local array needs as many entries as the member: 2
  // headings + 7 values = 9, the count given to Init.
  std::memcpy(m_rows, rows, sizeof m_rows);  // the list keeps the table
  m_list.Init(m_rows, 9);
  // A device may have been attached before this window existed, and the rows have just been reset,
  // so they are bound to its values again.
  if (m_pConnVals) {
    T_DEV_VAL* slots[] = {&m_pConnVals->SN, &m_pConnVals->IP_ADDR, &m_pConnVals->IP_MASK, &m_pConnVals->IP_GATEWAY,
                          &m_pConnVals->IP_PORT, &m_pConnVals->IP_EVNT_DST_ADDR, &m_pConnVals->IP_EVNT_DST_PORT};
    for (int i = 0; i < 7; i++) ValRows(i)->pVal = Slot(*slots[i]);
  }
  // The placement measures the list's bottom edge, so it follows the filling of the list.
  RefreshVals();
  PlaceControls();
  return TRUE;
}

// Without a device the rows drop their pointers first, so that the list does not read a record
// that is about to go.
void cDlg_HW_ConnDetail::RefreshVals() {
  if (!m_pConnVals)
    for (int i = 0; i < 7; i++) ValRows(i)->pVal = nullptr;
  m_list.UpdateVals();
}

void cDlg_HW_ConnDetail::PlaceControls() {
  const int g = Layout.DY_CNTRLS;
  RECT list{}, edit{}, bttn{};
  m_list.GetWindowRect(&list);
  ScreenToClient(&list);
  m_edtName.GetWindowRect(&edit);
  ScreenToClient(&edit);
  m_bttnAdd.GetWindowRect(&bttn);
  ScreenToClient(&bttn);
  // Puts the edit three gaps below the list and moves the button by the same distance, keeping
  // their offset. With a list bottom of 200, a gap of 4 and an edit top of 50, dy is 200 + 12 - 50
  // = 162 and the edit lands at 212. A second call with an unchanged list gives 0.
  const int dy = list.bottom + 3 * g - edit.top;
  m_edtName.MoveWindow(edit.left, edit.top + dy, edit.right - edit.left, edit.bottom - edit.top);
  m_bttnAdd.MoveWindow(bttn.left, bttn.top + dy, bttn.right - bttn.left, bttn.bottom - bttn.top);
  CalcSize(0, dy);
}

// The family object must already be aimed at this device, with the family lock held. A result of
// -1 is stored as 0xFFFFFFFF.
void cDlg_HW_ConnDetail::ReadChannel(T_VALS_CONN* c) {
  c->IP_EVNT_DST_ADDR.Val = static_cast<DWORD>(m_Fam.GetDstIp(m_pDev));
  LOG_MSSG("%s", IPtoStr(c->IP_EVNT_DST_ADDR.Val));
}

// Shows the access point's name, or the family's default name for a device that has no point yet.
// m_pDev must not be null here.
void cDlg_HW_ConnDetail::SetNameEdit() {
  if (!m_hWnd) return;
  if (m_pDev->Data.iAP != 0) {
    DBG_ASSERT(m_pDev->pE_AP != nullptr, DBG_MODE_WARN);
    T_ELEM_AP_DEV* pAP = m_pDev->pE_AP;
    // The record claims a point but has no element for it: the edit is left empty.
    m_edtName.SetWindowText(pAP ? pAP->Txt : u"");
  } else {
    m_edtName.SetWindowText(m_Fam.DefName);
  }
}

// Null detaches the page from its device, which the deletion does before it removes the record.
// Otherwise this talks to the device and may block for seconds.
void cDlg_HW_ConnDetail::AttachDev(T_DEV_DATA* pDev) {
  m_pDev = pDev;
  if (!pDev) {
    m_pConnVals = nullptr;
    RefreshVals();
    if (m_hWnd) m_edtName.SetWindowText(u"");
    return;
  }
  T_VALS_CONN* c = m_Fam.Conn(pDev);
  m_pConnVals = c;
  T_DEV_VAL* slots[] = {&c->SN, &c->IP_ADDR, &c->IP_MASK, &c->IP_GATEWAY, &c->IP_PORT, &c->IP_EVNT_DST_ADDR,
                        &c->IP_EVNT_DST_PORT};
  // Bound before the lock is tried, so the rows have the record's stored values even if the lock
  // is not obtained.
  for (int i = 0; i < 7; i++) ValRows(i)->pVal = Slot(*slots[i]);
  {
    cDevLock lock(*m_Fam.phMtx, m_Fam.Type, LT_PARAMS);
    if (lock.State == 1) {
      // The family object is shared by the family's devices, so it is aimed before the first
      // command; otherwise the commands would go to the address set last.
      m_Fam.Aim(c->IP_ADDR.Val);
      ReadChannel(c);
      c->IP_EVNT_DST_PORT.Val = static_cast<DWORD>(m_Fam.GetDstPort(pDev));
      DWORD own = 0;
      bool found = false;
      // The address list ends with a null pointer; without host data the loop does not run and the
      // channel stays as it is.
      for (int i = 0; pHostEnt && pHostEnt->h_addr_list[i]; i++) {
        DWORD a;
        std::memcpy(&a, pHostEnt->h_addr_list[i], 4);
        LOG_MSSG("%s", IPtoStr(a));
        if ((a & 0x00FFFFFFu) == (c->IP_ADDR.Val & 0x00FFFFFFu)) {
          own = a;
          found = true;
          break;
        }
      }
      if (found) {
        LOG_MSSG("%u | %u", c->IP_EVNT_DST_ADDR.Val, own);
        const std::string dst = IPtoStr(c->IP_EVNT_DST_ADDR.Val);
        LOG_MSSG("%s | %s", dst.c_str(), IPtoStr(own));
        // A device that already reports to this address is neither rewritten nor restarted.
        if (c->IP_EVNT_DST_ADDR.Val != own) {
          BYTE data[5] = {kChannelSlot};
          std::memcpy(data + 1, &own, 4);
          if (m_Fam.SetDstIp(pDev, data) != -1) {
            const LONG st = m_Fam.Restart(pDev);
            // Status 1 would pass for PLX or MRVT but not for ZRG. If the restart does not count,
            // the row keeps the address read before the change.
            if (m_Fam.RestartNeedsOk ? st == 0 : st != -1) {
              ::Sleep(kRestartWaitMs);
              // Read back so that the row shows what the device reports, not what was sent to it.
              ReadChannel(c);
            }
          }
        }
      }
    }
    // Runs whether or not the lock was obtained.
    RefreshVals();
    SetNameEdit();
  }
}

// Refuses a device that has both a point number and its element. A number without an element is a
// stale link: it is cleared and a new point is made.
void cDlg_HW_ConnDetail::OnBnClickedButtonAddAp() {
  if (!m_pDev) return;
  m_edtName.GetWindowText(m_ApName, AP_NAME_LEN);
  if (m_pDev->Data.iAP != 0) {
    if (m_pDev->pE_AP != nullptr) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, m_Fam.AlreadyTxt, u"");
      return;
    }
    DBG_ASSERT(m_pDev->pE_AP != nullptr, DBG_MODE_WARN);
    m_pDev->Data.iAP = 0;
  }
  T_ELEM_AP_DEV* pAP = pAddDevToAP ? pAddDevToAP(m_ApName, m_pDev) : nullptr;
  // Stored even when null, so a refused creation leaves the record without an element.
  m_pDev->pE_AP = pAP;
  // Repainting at once makes OnCtlColor choose the edit's background again.
  if (pAP) m_edtName.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Marks the name edit yellow while the attached device has no access point. The text background
// and the returned brush are both needed: one covers the area behind the letters, the other the
// rest of the edit.
HBRUSH cDlg_HW_ConnDetail::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  if (wnd && wnd->GetDlgCtrlID() == IDC_HW_DETAIL_AP_NAME && m_pDev && m_pDev->Data.iAP == 0) {
    SetBkColor(dc, Layout.clr_Yellow);
    return Layout.hBr_Yellow;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}
