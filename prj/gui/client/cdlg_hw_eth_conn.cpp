// The ETH converters: the channel search and the controller grid (see cdlg_hw_eth_conn.h).
#include "prj/gui/client/cdlg_hw_eth_conn.h"

#include <cstdio>

#include <cstring>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/u_logfile_win.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/eth_udp_dev.h"

namespace {

// Discovers ETH converters on the network, points their channels at the server, and searches a
// channel for controllers. Choosing a converter in the tree runs OnItemSel: it reads the channel
// destinations, redirects them if the user agrees, then binds the detail page and fills its grid.
// A channel search first collects a table of serial numbers by address, and Reconcile then applies
// the differences to the slots and to DevList_QX_UDP. Command exchanges share ETH_UDP_Dev, so the
// family lock is taken and the destination set before sending. Slots hold plain pointers to list
// records and must be cleared when a record is deleted.
constexpr int kAddrs = MAX_QX_DEVS_ON_LINE;
// The fast search spends this pause on each address, kAddrs * 100 ms in all, before it reads the
// first reply.
constexpr DWORD kSendPauseMs = 100;

// Reverses the four bytes, 0x01020304 to 0x04030201, for the log and the grid. Stored and compared
// serial numbers stay unswapped.
DWORD SwapSN(DWORD v) { return __builtin_bswap32(v); }

// A reply the device layer took that is shorter than a serial number's. One shorter than a
// frame header never gets here: naming no controller and no command, it is refused below as
// a late reply is, and the address counts as silent.
bool ShortReply(LONG len) { return len > 0 && len < QX_SN_REPLY_LEN; }

// What the line answered: the serial number per address (0: nothing), and whether anything
// answered at all.
struct T_FIND_TBL {
  // Index a - 1 holds address a.
  DWORD SN[kAddrs] = {};
  // A short reply sets this too: the line is alive although the address yields no serial number.
  bool Answered = false;
};

// Sends all requests first and then reads the replies in whatever order they come, filing each
// under the address it carries. If an address answers twice, the later reply stands.
void AskFast(_QX_UDP_DEV& ch, T_FIND_TBL& t) {
  for (int a = 1; a <= kAddrs; a++) {
    if (!ch.SendCmmnd(QX_GET_SN, static_cast<BYTE>(a))) LOG_MSSG("Err. SendGetCmmnd");
    ::Sleep(kSendPauseMs);
  }
  for (int n = 0; n < kAddrs; n++) {
    LONG addr = -1;
    // Cleared before each receive, so a length left from the previous reply is not taken for this
    // one.
    ch.ReplyLen_ASCII = 0;
    const LONG sn = ch.RecvReply(&addr);
    const LONG len = ch.ReplyLen_ASCII;
    if (addr < 1 || addr > kAddrs) LOG_MSSG("iDev: %i", static_cast<int>(addr));
    if (ShortReply(len)) {
      LOG_MSSG("Wtong reply len: %i", static_cast<int>(len));
      t.Answered = true;
      continue;
    }
    // Both values at -1 mean that nothing more came, which ends the reading early.
    if (sn == -1 && addr == -1) break;
    // Keeps a foreign address from indexing outside the table; such a reply does not count as an
    // answer either.
    if (addr < 1 || addr > kAddrs) continue;
    t.SN[addr - 1] = static_cast<DWORD>(sn);
    t.Answered = true;
  }
}

// Finishes one address before asking the next and files the result under the address asked, so no
// reply address has to be checked.
void AskOneByOne(_QX_UDP_DEV& ch, T_FIND_TBL& t) {
  for (int a = 1; a <= kAddrs; a++) {
    ch.ReplyLen_ASCII = 0;
    const LONG sn = ch.Cmmnd(QX_GET_SN, static_cast<BYTE>(a));
    const LONG len = ch.ReplyLen_ASCII;
    if (ShortReply(len)) {
      LOG_MSSG("Wtong reply len: %i", static_cast<int>(len));
      t.Answered = true;
      // The entry stays 0, so Reconcile will remove a controller recorded at this address.
      continue;
    }
    if (sn == -1) continue;
    t.SN[a - 1] = static_cast<DWORD>(sn);
    t.Answered = true;
  }
}

// Creates the list record and stores where it was found. The converter's serial number and address
// are copied as they are now. Returns null if no record could be made, which the caller must
// handle.
T_DEV_DATA_QX_UDP* AddQx(T_DEV_DATA_ETH* c, int iCh, int a, DWORD sn) {
  T_DEV_DATA_QX_UDP* d = DevList_QX_UDP.AddDev_QX_UDP(static_cast<DWORD>(a), sn);
  if (!d) return nullptr;
  T_VALS_QX_ETH_CONN& conn = d->DevData.Vals_QX_ETH_CONN;
  conn.I_DEV.Val = static_cast<DWORD>(a);
  conn.I_CH.Val = static_cast<DWORD>(iCh);
  conn.SN.Val = sn;
  conn.SN_ETH.Val = c->DevData.Vals.SN.Val;
  conn.IP_ADDR.Val = c->DevData.Vals.IP_ADDR.Val;
  return d;
}

// Compares each address with its slot: a silent one loses its controller, an unchanged serial
// number keeps its record, another one replaces it, a new one is added. NumOfQX_Devs changes only
// when a slot becomes empty or filled, not on a replacement.
void Reconcile(T_DEV_DATA_ETH* c, int iCh, const T_FIND_TBL& t) {
  T_ETH_CH_DATA& ch = c->DevData.ChData[iCh];
  for (int a = 1; a <= kAddrs; a++) {
    auto& slot = ch.QX_DevData[a - 1];
    const DWORD s = t.SN[a - 1];
    T_DEV_DATA_QX_UDP* old = slot.pDevData;
    if (s == 0 || s == DEV_VAL_NONE) {
      if (!old) continue;
      // Logged before the deletion because the serial number is read from the record.
      LOG_MSSG("Deleted. iDev: %i   SN: %010u", a, old->Data.SN);
      DelDev(&DevList_QX_UDP, old);
      slot.SN = DEV_VAL_NONE;
      slot.iDev = DEV_VAL_NONE;
      slot.pDevData = nullptr;
      if (ch.NumOfQX_Devs > 0) ch.NumOfQX_Devs--;
      continue;
    }
    // Keeping the record also keeps its link to an access point.
    if (old && old->Data.SN == s) continue;
    // From here on old serves only as a flag that the slot was occupied; the record must not be
    // read again.
    if (old) DelDev(&DevList_QX_UDP, old);
    T_DEV_DATA_QX_UDP* d = AddQx(c, iCh, a, s);
    slot.SN = s;
    slot.iDev = static_cast<DWORD>(a);
    slot.pDevData = d;
    if (!d) {
      // Out of memory: the slot is free again.
      slot.SN = slot.iDev = DEV_VAL_NONE;
      // The old controller is gone and no new one took its place, so 3 becomes 2. For a newly
      // found controller the count was not raised yet.
      if (old && ch.NumOfQX_Devs > 0) ch.NumOfQX_Devs--;
      continue;
    }
    if (old) {
      LOG_MSSG("Replaced. iDev: %i   SN: %010u", a, s);
    } else {
      ch.NumOfQX_Devs++;
      LOG_MSSG("Found. iDev: %i   SN: %010u", a, s);
    }
  }
}

}  // namespace

// Nonzero sends all requests before reading replies, 0 asks address by address. The detail page's
// check box flips it.
BYTE FastFind = 1;
cDlg_HW_ETH Dlg_HW_ETH;

// An invalid converter or channel gives the same result as a refused lock. The slots and the
// device list change only on the way to QX_FIND_DONE. The lock object lives through the search and
// Reconcile.
QX_FIND_RSLT Find_QX_Devs(const T_QX_FIND_CTX& ctx) {
  T_DEV_DATA_ETH* c = ctx.pDevData;
  if (!c || ctx.iCh < 0 || ctx.iCh >= NUM_OF_ETH_CH) return QX_FIND_NO_LOCK;
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_FIND);
  if (lock.State != 1) return QX_FIND_NO_LOCK;
  _QX_UDP_DEV& ch = ETH_UDP_Dev.arr_QX_UDP_Devs[ctx.iCh];
  ch.SetDstAddr(c->DevData.Vals.IP_ADDR.Val, ctx.Port);
  T_FIND_TBL t;
  if (FastFind)
    AskFast(ch, t);
  else
    AskOneByOne(ch, t);
  if (!t.Answered) {
    // A line where nothing answers is far more often cut or unpowered than emptied: its
    // controllers and their access points stay until a search hears the line again.
    LOG_MSSG("Find_QX_Devs. Ch: %i   no reply at any address, nothing changed", ctx.iCh);
    return QX_FIND_SILENT;
  }
  Reconcile(c, ctx.iCh, t);
  return QX_FIND_DONE;
}

// Blanks all channel cells and states first, so a null converter simply leaves an empty grid.
void Fill_QX_DevsList(cTblCntrl* pGrid, T_DEV_DATA_ETH* c) {
  LOG_MSSG("Fill_QX_DevsList");
  if (!pGrid || !pGrid->IsWindow()) return;
  for (int r = 0; r < kAddrs; r++) {
    pGrid->SetItemData(r, 0);
    for (int col = 1; col <= NUM_OF_ETH_CH; col++) pGrid->SetItemText(r, col, u"");
  }
  if (c) {
    for (int r = 0; r < kAddrs; r++) {
      DWORD state = 0;
      for (int i = 0; i < NUM_OF_ETH_CH; i++) {
        const T_ETH_CH_DATA& ch = c->DevData.ChData[i];
        if (ch.NumOfQX_Devs == 0) continue;
        const auto& slot = ch.QX_DevData[r];
        const T_DEV_DATA_QX_UDP* d = slot.pDevData;
        if (slot.SN == 0 || slot.SN == DEV_VAL_NONE || !d) continue;
        char b[16];
        // Shown byte-swapped and padded to ten digits: a stored 0x01020304 appears as 0067305985.
        std::snprintf(b, sizeof b, "%010u", SwapSN(slot.SN));
        pGrid->SetItemText(r, i + 1, Utf16FromUtf8(b).c_str());
        // Channel i uses byte i. A free controller on channel 0 and an attached one on channel 2
        // give 0x00020001.
        state |= static_cast<DWORD>(d->Data.iAP != 0 ? 2 : 1) << (8 * i);
      }
      pGrid->SetItemData(r, state);
    }
  }
  pGrid->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- the converters page ---------------------------------------------------------------------

namespace {

constexpr char kProbe[] = "DeviceDiscoveryVestral[NTX-310]";
constexpr int kRecvWaitS = 3;
constexpr DWORD kRestartWaitMs = 8000;

// The page while its window exists: the tree callback reaches it through this.
cDlg_HW_ETH_Conn* pDlg_HW_ETH_Conn = nullptr;

int OnItemSel_ETH(HTREEITEM item, LIST_ELEM* pE) {
  return pDlg_HW_ETH_Conn ? pDlg_HW_ETH_Conn->OnItemSel(item, pE) : 0;
}

void LogChDst(int k, DWORD addr) { LOG_MSSG("%i   IP: %s", k + ETH_CH_SOCK_BASE, IPtoStr(addr)); }

// The caller holds the lock and has set the destination. A failed exchange returns -1, which
// becomes 0xFFFFFFFF and so counts as differing from the server address.
DWORD ReadChDst(int k) {
  const BYTE sock = static_cast<BYTE>(k + ETH_CH_SOCK_BASE);
  return static_cast<DWORD>(ETH_UDP_Dev.Cmmnd(ETH_GET_SOCK_IP_DST_ADDR, &sock, 1));
}

}  // namespace

cDlg_HW_ETH_Conn Dlg_HW_ETH_Conn;

BEGIN_MESSAGE_MAP(cDlg_HW_ETH_Conn, cDlg_HW_ConnUDP)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_HW_CONN_FIND, OnBnClickedButtonFindDevices)
ON_BN_CLICKED(IDC_HW_CONN_DEL, OnBnClickedButtonDelItem)
END_MESSAGE_MAP()

cDlg_HW_ETH_Conn::cDlg_HW_ETH_Conn() : cDlg_HW_ConnUDP(nullptr) {}
cDlg_HW_ETH_Conn::~cDlg_HW_ETH_Conn() = default;

void cDlg_HW_ETH_Conn::DoDataExchange(CDataExchange* pDX) { cDlg_HW_ConnUDP::DoDataExchange(pDX); }

BOOL cDlg_HW_ETH_Conn::OnInitDialog() {
  cDlg_HW_ConnUDP::OnInitDialog();
  pDlg_HW_ETH_Conn = this;
  m_pChild = &Dlg_HW_ETH;
  m_caption.SetWindowText(u"HJE конвертеры");
  if (hImgList) m_tree.SetImageList(hImgList, TVSIL_NORMAL);
  LoadDevList(&m_tree, &DevList_ETH);
  m_tree.m_pOnSelChanged = OnItemSel_ETH;
  return TRUE;
}

// Creates the detail window on first need, in the free area of this page, then drops the tree
// selection so that the user has to choose a converter.
void cDlg_HW_ETH_Conn::ShowChild() {
  if (!Dlg_HW_ETH.IsWindow())
    Dlg_HW_ETH.Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_HW_ETH,
                      pDlg_Appl ? static_cast<CWnd*>(pDlg_Appl) : m_pParent);
  if (Dlg_HW_ETH.IsWindow() && !Dlg_HW_ETH.IsWindowVisible()) Dlg_HW_ETH.ShowWindow(SW_SHOWNORMAL);
  m_tree.UnselectItem();
  m_tree.UnselectAll(DevList_ETH.GetFirst());
}

// The page objects are global and outlive their windows, so their pointers are cleared by hand.
void cDlg_HW_ETH_Conn::OnDestroy() {
  CloseForm(&Dlg_HW_ETH);
  m_pChild = nullptr;
  Default();
  pDlg_HW_ETH_Conn = nullptr;
  // The device lists may be freed while no page is open (a configuration import, a logout):
  // the pages forget their converter with their windows.
  Dlg_HW_ETH.Unbind();
  m_pDevData = nullptr;
}

void cDlg_HW_ETH_Conn::OnBnClickedButtonFindDevices() {
  if (!InitSock()) return;
  cBusyBar busy(&m_cmbIP, cBusyBar::Over);
  FindConverters();
}

void cDlg_HW_ETH_Conn::FindConverters() {
  // One template serves all replies; OnReply overwrites the fields that a reply carries.
  T_DEV_DATA_ETH tmpl;
  m_tree.UnselectItem();
  // The length comes from strlen, so the probe goes out without its terminating zero.
  if (!DiscoverySock.Send(kProbe, static_cast<int>(std::strlen(kProbe)))) {
    DiscoverySock.Close();
    return;
  }
  RecvReplies(false, [&](const T_DEV_DISCOVERY_REPLY& rp) {
    OnReply(rp, &tmpl);
    // Redrawn after each reply, because this thread stays in the receive loop until the replies
    // stop.
    m_tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  });
  // The socket is shared by the process, so it is closed on this path as on the failed send.
  DiscoverySock.Close();
  LOG_MSSG("Found ETH devices: %u", DevList_ETH.GetCnt());
}

void cDlg_HW_ETH_Conn::OnReply(const T_DEV_DISCOVERY_REPLY& rp, T_DEV_DATA_ETH* t) {
  const DWORD sn = rp.SN();
  LOG_MSSG("MAC: %X %X %X %X %X %X", rp.MAC[0], rp.MAC[1], rp.MAC[2], rp.MAC[3], rp.MAC[4], rp.MAC[5]);
  LOG_MSSG("SN: %8u", SwapSN(sn));
  LOG_MSSG("SN: %8u | 0x%8X", sn, sn);
  // Several records may carry one serial number, since a converter that answers from a new address
  // gets a new record. A record with the same address is refreshed and ends the work; one with
  // another address is tested, and the walk goes on.
  for (T_DEV_DATA* p = DevList_ETH.FindBySN(sn, DevList_ETH.GetFirst()); p; p = DevList_ETH.FindBySN(sn, p->pNE)) {
    T_VALS_ETH& v = static_cast<T_DEV_DATA_ETH*>(p)->DevData.Vals;
    if (v.IP_ADDR.Val == rp.IP) {
      v.IP_ADDR.Val = rp.IP;
      v.IP_MASK.Val = rp.Mask;
      v.IP_GATEWAY.Val = rp.Gateway;
      v.IP_PORT.Val = rp.Port;
      return;
    }
    // The same converter at another address: is the old one still answering?
    cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_CONN);
    // Without the lock the old address cannot be asked, so its record keeps its present state.
    if (lock.State != 1) continue;
    ETH_UDP_Dev.SetDstAddr(v.IP_ADDR.Val, DEV_CMMND_PORT);
    // Silence at the old address marks the record invalid, and OnItemSel then stops before
    // contacting it.
    if (ETH_UDP_Dev.Cmmnd(ETH_GET_IP_ADDR, nullptr, 0) == -1) p->TreeItemData.IsValid = 0;
  }
  t->Data.SN = sn;
  t->DevData.Vals.SN.Val = sn;
  t->DevData.Vals.IP_ADDR.Val = rp.IP;
  t->DevData.Vals.IP_MASK.Val = rp.Mask;
  t->DevData.Vals.IP_GATEWAY.Val = rp.Gateway;
  t->DevData.Vals.IP_PORT.Val = rp.Port;
  // A newly found converter has no known controllers until its channels are searched.
  for (T_ETH_CH_DATA& ch : t->DevData.ChData) ch.NumOfQX_Devs = 0;
  LOG_MSSG("SN:  %8u", sn);
  T_DEV_DATA_ETH* pNew = DevList_ETH.AddFoundDev_ETH_UDP(t);
  if (!pNew) return;
  // The tree item is bound to the list's record, not to the template, which the next reply
  // overwrites.
  AddFoundItem(rp.IP, pNew);
}

// True means that the lock was obtained, not that each read succeeded. The software version is
// asked only while it is unset; the channel destinations are read anew each time.
bool cDlg_HW_ETH_Conn::ReadChannels(T_DEV_DATA_ETH* c) {
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_PARAMS);
  if (lock.State != 1) return false;
  ETH_UDP_Dev.SetDstAddr(c->DevData.Vals.IP_ADDR.Val, DEV_CMMND_PORT);
  if (c->DevData.Vals.SW_VER.Val == DEV_VAL_NONE)
    c->DevData.Vals.SW_VER.Val = static_cast<DWORD>(ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0));
  for (int k = 0; k < NUM_OF_ETH_CH; k++) {
    LogChDst(k, c->DevData.arr_IP_DST_ADDR[k]);
    c->DevData.arr_IP_DST_ADDR[k] = ReadChDst(k);
    LogChDst(k, c->DevData.arr_IP_DST_ADDR[k]);
  }
  return true;
}

// Writes the server address to every channel that has another one, then restarts the converter.
// IP_DST_ADDR is set to the server only when no channel failed and the restart, if one was needed,
// was confirmed; OnItemSel reads it as the mark of a finished redirection.
void cDlg_HW_ETH_Conn::RedirectChannels(T_DEV_DATA_ETH* c) {
  const DWORD server = clCnfg.ServerIP;
  int failed = 0, changed = 0;
  bool restarted = false;
  {
    // The inner block limits the lock to the exchanges, so it is not held during the 8-second
    // wait.
    cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_PARAMS);
    if (lock.State != 1) return;  // nothing sent: the next choice asks again
    ETH_UDP_Dev.SetDstAddr(c->DevData.Vals.IP_ADDR.Val, DEV_CMMND_PORT);
    for (int k = 0; k < NUM_OF_ETH_CH; k++) {
      DWORD& dst = c->DevData.arr_IP_DST_ADDR[k];
      if (dst == server) continue;
      // Read again before writing, so a channel that already points at the server is not
      // rewritten.
      dst = ReadChDst(k);
      LogChDst(k, dst);
      if (dst == server) continue;
      // Five bytes: the socket number, then the address in the byte order it has in memory. For k
      // = 1 the first byte is ETH_CH_SOCK_BASE + 1.
      BYTE data[5] = {static_cast<BYTE>(k + ETH_CH_SOCK_BASE)};
      std::memcpy(data + 1, &server, 4);
      if (ETH_UDP_Dev.CmmndEC(ETH_SET_SOCK_IP_DST_ADDR, data, 5) == -1) {
        failed++;
        continue;
      }
      dst = server;
      changed++;
    }
    // One failed channel ends the work before the restart and leaves IP_DST_ADDR untouched.
    if (failed != 0) return;
    // All channels already point at the server, so the address is recorded without a restart.
    if (changed == 0) {
      c->DevData.Vals.IP_DST_ADDR.Val = server;
      return;
    }
    restarted = ETH_UDP_Dev.CmmndEC(ETH_RESTART, nullptr, 0) != -1;
  }
  // The converter takes its new destinations only with a restart: without one the server
  // address is not recorded, and the next choice asks again.
  if (!restarted) return;
  LOG_MSSG("ETH_CT_RESTART");
  ::Sleep(kRestartWaitMs);
  c->DevData.Vals.IP_DST_ADDR.Val = server;
}

int cDlg_HW_ETH_Conn::OnItemSel(HTREEITEM, LIST_ELEM* pE) {
  if (clCnfg.ServerIP == 0 || !bSrvConnected) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Подключитесь к серверу", u"");
    return 0;
  }
  if (!pDlg_HW_ETH_Conn || !pE || !Dlg_HW_ETH.IsWindow()) return 0;
  auto* c = static_cast<T_DEV_DATA_ETH*>(pE);
  // Set before the validity check, so that a converter marked invalid can still be deleted.
  m_pDevData = c;
  LOG_MSSG("ETH. OnItemSel. Filling FieldsList ...");
  if (c->TreeItemData.IsValid == 0) return 0;
  const DWORD server = clCnfg.ServerIP;
  {
    cBusyBar busy(&m_cmbIP, cBusyBar::Over);
    DBG_ASSERT(c->DevData.Vals.IP_ADDR.Val != DEV_VAL_NONE, DBG_MODE_WARN);
    // The detail page lets go of the previous converter first, so a failed read leaves none bound.
    Dlg_HW_ETH.Unbind();
    if (!ReadChannels(c)) return 0;
    Dlg_HW_ETH.m_pDevData = c;
    int differ = 0;
    for (DWORD a : c->DevData.arr_IP_DST_ADDR) differ += a != server;
    // The recorded destination counts as well: a converter whose channels all match but which was
    // never recorded still brings up the question, and RedirectChannels then only records the
    // address.
    if (differ != 0 || c->DevData.Vals.IP_DST_ADDR.Val != server) {
      // The busy bar must not run under the question; a second one covers the redirection and its
      // wait.
      busy.Stop();
      if (MsgBoxYesNo(TXT_ATTENTION,
                      u"При добавлении устройства в конфигурацию его сетевые настройки будут изменены.\r\nПри этом "
                      u"связь с устройством будет потеряна для сервера, указанного в настройках.",
                      u"Изменить параметры?", u"Нет", u"Да") != IDOK) {
        // After a refusal the detail page shows no converter, while this page keeps it chosen.
        Fill_QX_DevsList(&Dlg_HW_ETH.m_grid, nullptr);
        Dlg_HW_ETH.Unbind();
        return 0;
      }
      cBusyBar again(&m_cmbIP, cBusyBar::Over);
      RedirectChannels(c);
    }
  }
  // Reached even if the redirection did not finish, since RedirectChannels reports no result; the
  // values are shown as they stand.
  Dlg_HW_ETH.BindVals(&c->DevData.Vals);
  LOG_MSSG("OnItemSel. Vals attached");
  LOG_MSSG("OnItemSel. Fill_QX_DevsList");
  Fill_QX_DevsList(&Dlg_HW_ETH.m_grid, c);
  Dlg_HW_ETH.SetFocus();
  return 0;
}

// Deletes from the inside out: the controllers' records, the detail page's pointers, the tree
// item, and last the converter's own record, from which the slots and the item handle are read.
void cDlg_HW_ETH_Conn::OnBnClickedButtonDelItem() {
  if (!m_pDevData || !m_tree.m_hSelItem) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Не выбран ETH конвертер", u"");
    m_cmbIP.SetFocus();
    return;
  }
  for (T_ETH_CH_DATA& ch : m_pDevData->DevData.ChData) {
    if (ch.NumOfQX_Devs == 0) continue;
    for (auto& slot : ch.QX_DevData) {
      T_DEV_DATA_QX_UDP* d = slot.pDevData;
      if (!d) continue;
      DBG_ASSERT(slot.iDev != 0 && slot.iDev != DEV_VAL_NONE, DBG_MODE_WARN);
      DelDev(&DevList_QX_UDP, d);
      slot.pDevData = nullptr;
    }
  }
  // The page showed this converter or none: it shows none now.
  Fill_QX_DevsList(&Dlg_HW_ETH.m_grid, nullptr);
  Dlg_HW_ETH.Unbind();
  m_tree.DeleteItem(m_pDevData->TreeItemData.hItem);
  DevList_ETH.Del(m_pDevData);
  m_pDevData = nullptr;
}
