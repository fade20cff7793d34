// The discovery base page and the discovery cycle (see cdlg_hw_conn_udp.h).
#include "prj/gui/client/cdlg_hw_conn_udp.h"

#include <arpa/inet.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/base/codepage.h"
#include "prj/funct/adapters.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/funct/u_logfile_win.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/zrg_udp_dev.h"

namespace {

// Finds devices on the network by UDP and enters them in a family's list and tree. InitSock turns
// the combo box entry into a destination and opens the shared socket; it has to succeed before
// FindDevices is called. FindDevices sends the probe and reads datagrams until a wait passes
// without a usable one, and OnReply then updates a known record or adds a new one through the
// family's table. The socket, receive buffer and destination text are globals shared by the pages,
// so one search has to end before another starts. Closing the socket is left to the caller.
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
// Visible: the bar creates a family page beside the tree and shows only its own page.
const DLGTEMPLATE_T kConnUdpDlg{
    IDD_DLG_HW_CONN_UDP, 0, 0, 93, 180, WS_CHILD | WS_VISIBLE | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_HW_CONN_CAPTION, "ZRG контроллеры", 8, 3, 79, 8, SS_LEFT | WS_VISIBLE, 0},
     {"Static", 0, "", 8, 14, 80, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"SysTreeView32", IDC_HW_CONN_TREE, "", 7, 19, 80, 130,
      TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT | WS_VISIBLE |
          WS_TABSTOP | WS_VSCROLL,
      0},
     {"ComboBox", IDC_HW_CONN_IP, "", 7, 150, 80, 74, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL,
      0},
     {"Button", IDC_HW_CONN_DEL, "", 56, 163, 12, 10, kImgBttn, 0},
     {"Button", IDC_HW_CONN_FIND, "", 73, 163, 12, 10, kImgBttn, 0}}};
// Registers the template during static initialisation, before a page is created from it.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kConnUdpDlg); }
} kTemplates;

// Applies to each wait and not to the whole search: every datagram that does not end the loop
// starts a new wait of 3 seconds.
constexpr int kRecvWaitS = 3;
// Part of the families' probe texts; it tells a probe heard on the network from a device's reply.
// The match is case-sensitive.
constexpr char kProbeMark[] = "Vestral";

void UserErr(const WCHAR* text) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, u""); }

// Returns a string of its own, so two addresses can be used in one log line.
std::string IpTxt(DWORD addr) { return IPtoStr(addr); }

}  // namespace

UDP_SOCKET DiscoverySock;
// Must hold at least UDP_MAX_BUFF_LEN bytes, the length passed to Recv.
BYTE DiscoveryRecvBuf[1024];
char DiscoveryDstIP[32];

// Takes bytes 2 to 5 of the MAC as they lie in memory. For 00 11 22 33 44 55 a little-endian
// machine gets 0x55443322, and the byte swap in the log gives 0x22334455. The copy avoids an
// unaligned read.
DWORD T_DEV_DISCOVERY_REPLY::SN() const {
  DWORD sn;
  std::memcpy(&sn, MAC + 2, 4);
  return sn;
}

DISCOVERY_DATAGRAM DiscoveryDatagram(const BYTE* pData, int len) {
  // The size is cast to int so that a negative length compares as less; unsigned, -1 would look
  // huge and pass. A timeout thus ends the search, and so does a datagram that is too short.
  if (len < static_cast<int>(sizeof(T_DEV_DISCOVERY_REPLY))) return DISCOVERY_END;
  // Only the bytes received: what lies behind them in the buffer is an older datagram's.
  const std::string_view bytes(reinterpret_cast<const char*>(pData), static_cast<std::size_t>(len));
  // Tested before the length, because a probe could happen to be as long as a reply.
  if (bytes.find(kProbeMark) != std::string_view::npos) return DISCOVERY_SKIP;
  if (len != static_cast<int>(sizeof(T_DEV_DISCOVERY_REPLY))) return DISCOVERY_SKIP;
  return DISCOVERY_REPLY;
}

DISCOVERY_IP_CHECK CheckDiscoveryIP(const WCHAR* text) {
  long long num = 0;
  int count = 0;
  for (int i = 0;; i++) {
    const WCHAR c = text[i];
    if (c >= u'0' && c <= u'9') {
      // Stops growing once the number reaches 100000, so a long run of digits cannot overflow and
      // still fails the range test.
      if (num < 100000) num = num * 10 + (c - u'0');
      continue;
    }
    // The terminating zero is handled like a dot, so that the last part is checked too.
    if (c != u'.' && c != 0) return DISCOVERY_IP_BAD_CHAR;
    const long long lo = count == 3 ? 1 : 0;
    // Parts after the fourth skip the range test; the final count rejects them, as with
    // "1.2.3.4.5", where it is 5.
    if (count <= 3 && (num < lo || num > 254)) return DISCOVERY_IP_BAD_VALUE;
    count++;
    num = 0;
    if (c == 0) break;
  }
  return count == 4 ? DISCOVERY_IP_OK : DISCOVERY_IP_BAD_VALUE;
}

cDlg_HW_ConnUDP::cDlg_HW_ConnUDP(CWnd* parent) : cDlg_Form(IDD_DLG_HW_CONN_UDP, parent) {}
cDlg_HW_ConnUDP::~cDlg_HW_ConnUDP() = default;

void cDlg_HW_ConnUDP::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HW_CONN_TREE, m_tree);
  DDX_Control(pDX, IDC_HW_CONN_IP, m_cmbIP);
  DDX_Control(pDX, IDC_HW_CONN_DEL, m_bttnDel);
  DDX_Control(pDX, IDC_HW_CONN_FIND, m_bttnFind);
  DDX_Control(pDX, IDC_HW_CONN_CAPTION, m_caption);
}

BOOL cDlg_HW_ConnUDP::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;
  m_bttnDel.m_clrBk = Layout.clr_Dlg_Tree_bck;
  m_bttnFind.m_clrBk = Layout.clr_Dlg_Tree_bck;
  m_bttnDel.SetTipText(u"Удалить контроллер");
  m_bttnDel.SetImgRes(IDB_HW_CONN_DEL);
  m_bttnFind.SetTipText(u"Найти контроллеры");
  m_bttnFind.SetImgRes(IDB_HW_CONN_FIND);
  // Offers one network segment per adapter that has a broadcast address. The text shows the
  // adapter's own address, while the item data carries the broadcast address that InitSock sends
  // to.
  for (LIST_ELEM* e = AdapterList.GetFirst(); e; e = e->pNE) {
    const auto* a = static_cast<T_ELEM_ADAPTER*>(e);
    if (a->Bcast == 0) continue;
    const std::u16string txt = Utf16FromUtf8(IpTxt(a->Addr) + " | *");
    const int i = m_cmbIP.AddString(txt.c_str());
    if (i >= 0) m_cmbIP.SetItemData(i, a->Bcast);
  }
  // Preselects the first segment, so a search can start without typing.
  if (m_cmbIP.GetCount() > 0) m_cmbIP.SetCurSel(0);
  CalcSize(0, 0);
  PlaceControls();
  return TRUE;
}

// Lays the page out from the bottom up, and the tree takes what is left. With a client bottom of
// 360, a margin of 4, buttons 20 high and a combo 24 high, the button row starts at 336 and the
// combo at 336 - 4 - 24 = 308; a tree whose top is 38 becomes 308 - 4 - 38 = 266 high.
void cDlg_HW_ConnUDP::PlaceControls() {
  const int M = Layout.DY_CNTRLS, G = Layout.DX_CNTRLS;
  RECT client{};
  GetClientRect(&client);
  const RECT find = ChildRect(this, m_bttnFind), del = ChildRect(this, m_bttnDel);
  RECT cmb = ChildRect(this, m_cmbIP);
  const RECT tree = ChildRect(this, m_tree);
  const int bw = find.right - find.left, bh = find.bottom - find.top;
  const int rowTop = client.bottom - M - bh;
  // Lines the search button up with the combo's right edge; the delete button stands to its left.
  const int findLeft = cmb.right - bw;
  m_bttnFind.MoveWindow(findLeft, rowTop, bw, bh);
  m_bttnDel.MoveWindow(findLeft - (del.right - del.left) - G, rowTop, del.right - del.left, del.bottom - del.top);
  const int ch = cmb.bottom - cmb.top;
  const int cmbTop = rowTop - M - ch;
  m_cmbIP.MoveWindow(cmb.left, cmbTop, cmb.right - cmb.left, ch);
  m_tree.MoveWindow(tree.left, tree.top, tree.right - tree.left, cmbTop - M - tree.top);
}

// Prepares the socket for one of two targets: a selected list item means a broadcast to that
// segment, typed text means a single device. Failures are reported to the user here.
bool cDlg_HW_ConnUDP::InitSock() {
  WCHAR entry[DISCOVERY_IP_TXT_LEN + 1] = {};
  m_cmbIP.GetWindowText(entry, DISCOVERY_IP_TXT_LEN + 1);
  if (entry[0] == 0) {
    UserErr(u"Не введен IP, соответствующий сегменту сети, в котором расположены устройства");
    m_cmbIP.SetFocus();
    return false;
  }
  const int sel = m_cmbIP.GetCurSel();
  const bool segment = sel >= 0;
  if (segment) {
    std::memset(DiscoveryDstIP, 0, sizeof DiscoveryDstIP);
    // Copies one byte less than the buffer, which has been zeroed, so the text stays terminated.
    std::strncpy(DiscoveryDstIP, IPtoStr(static_cast<DWORD>(m_cmbIP.GetItemData(sel))), sizeof DiscoveryDstIP - 1);
    LOG_MSSG("%i: %s", sel, DiscoveryDstIP);
  } else {
    const std::string typed = Utf8FromUtf16(entry);
    LOG_MSSG("%s", typed.c_str());
    const DISCOVERY_IP_CHECK chk = CheckDiscoveryIP(entry);
    if (chk != DISCOVERY_IP_OK) {
      UserErr(chk == DISCOVERY_IP_BAD_CHAR ? u"Недопустимый символ в значении IP-адреса контроллера"
                                           : u"Неправильное значение IP-адреса контроллера");
      m_cmbIP.SetFocus();
      return false;
    }
    std::memset(DiscoveryDstIP, 0, sizeof DiscoveryDstIP);
    std::strncpy(DiscoveryDstIP, typed.c_str(), sizeof DiscoveryDstIP - 1);
  }
  if (!DiscoverySock.Init(0, DISCOVERY_PORT)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка инициализации сетевых параметров", u"");
    return false;
  }
  // Set after Init, on the opened socket; Send then needs no address.
  _InitSockAddr(DiscoveryDstIP, DISCOVERY_PORT, &DiscoverySock.m_DstAddr);
  if (!segment) return true;
  const int on = 1;
  // Sockets refuse to send to a broadcast address unless this option is on; a typed address
  // returns above without it.
  if (ws::setsockopt(DiscoverySock.m_Sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    LOG_WSA("setsockopt SO_BROADCAST", DiscoverySock.m_Sock, DISCOVERY_PORT);
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Ошибка инициализации сетевых параметров", u"");
    return false;
  }
  return true;
}

// Returns false when the probe could not be sent; a search that finds nothing still returns true.
// Pass sendProbe as false if the probe is already out.
bool cDlg_HW_ConnUDP::FindDevices(const char* probe, const T_DISCOVERY_FAM& fam, T_DEV_DATA* pTmpl, bool sendProbe) {
  if (sendProbe && !DiscoverySock.Send(probe, static_cast<int>(std::strlen(probe)))) return false;
  RecvReplies(fam.HexDump, [&](const T_DEV_DISCOVERY_REPLY& rp) {
    OnReply(rp, fam, pTmpl);
    m_tree.Invalidate();
    // Paints at once, because the receive loop keeps this thread from handling paint messages.
    m_tree.UpdateWindow();
  });
  return true;
}

void cDlg_HW_ConnUDP::RecvReplies(bool hexDump, const std::function<void(const T_DEV_DISCOVERY_REPLY&)>& onReply) {
  for (;;) {
    const int len = DiscoverySock.Recv(DiscoveryRecvBuf, UDP_MAX_BUFF_LEN, kRecvWaitS);
    if (hexDump && len >= static_cast<int>(sizeof(T_DEV_DISCOVERY_REPLY))) {
      // Held until the whole dump is written.
      LogLocker hold;
      LogHexDump(DiscoveryRecvBuf, len);
    }
    const DISCOVERY_DATAGRAM kind = DiscoveryDatagram(DiscoveryRecvBuf, len);
    if (kind == DISCOVERY_END) break;
    if (kind == DISCOVERY_SKIP) continue;
    T_DEV_DISCOVERY_REPLY rp;
    // The classification has confirmed the exact length, so the copy fills the whole struct.
    std::memcpy(&rp, DiscoveryRecvBuf, sizeof rp);
    const DWORD from = DiscoverySock.m_SockAddr.sin_addr.s_addr;
    // A device may report an address other than the one it sent from. This is logged, and the
    // reply is still processed with the address it reports.
    if (rp.IP != from) {
      DbgAssertFailed(__FILE__, __LINE__, __func__, "pReply->IP == Sock.SockAddrIn.sin_addr.S_un.S_addr", DBG_MODE_WARN);
      const std::string src = IpTxt(from);
      LOG_MSSG(" !!! recv IP: %s    reply IP: %s", src.c_str(), IpTxt(rp.IP).c_str());
    }
    onReply(rp);
  }
}

// Called when a known serial number answers from a new address: asks the old address whether a
// device is still there. The record must be a ZRG one, as the cast and the family object assume.
void cDlg_HW_ConnUDP::CheckOldAddr(T_DEV_DATA* pRec, DWORD sn) {
  DBG_ASSERT(0, DBG_MODE_WARN);
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_CONN);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(static_cast<T_DEV_DATA_ZRG*>(pRec)->DevData.Vals_ZRG_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
  // An answer means the old address is still in use, so its record stays as it is.
  if (ZRG_UDP_Dev.Cmmnd(ZRG_GET_IP_ADDR, sn, 4) != -1) return;
  // The old address is silent: its access point is shown invalid until it is bound again.
  T_ELEM_AP_DEV* pAP = pRec->pE_AP;
  if (pAP)
    pAP->TreeItemData.IsValid = 0;
  else
    DbgAssertFailed(__FILE__, __LINE__, __func__, "pZRG->pE_AP != NULL", DBG_MODE_WARN);
}

// A reply is matched by serial number and address together. If both agree, the record's network
// values are refreshed; a known number at a new address gets a record of its own.
void cDlg_HW_ConnUDP::OnReply(const T_DEV_DISCOVERY_REPLY& rp, const T_DISCOVERY_FAM& fam, T_DEV_DATA* pTmpl) {
  const DWORD sn = rp.SN();
  if (fam.ReplyLogs) {
    LOG_MSSG("MAC: %X %X %X %X %X %X", rp.MAC[0], rp.MAC[1], rp.MAC[2], rp.MAC[3], rp.MAC[4], rp.MAC[5]);
    LOG_MSSG("SN: %8u", __builtin_bswap32(sn));
    LOG_MSSG("SN: %8u | 0x%8X", sn, sn);
  }
  DEV_DATA_LIST* list = fam.pList;
  // Several records can share a serial number, so the search resumes behind each hit until one has
  // the reply's address.
  for (T_DEV_DATA* p = list->FindBySN(sn, list->GetFirst()); p; p = list->FindBySN(sn, p->pNE)) {
    T_VALS_CONN* c = fam.Conn(p);
    if (c->IP_ADDR.Val == rp.IP) {
      c->IP_ADDR.Val = rp.IP;
      c->IP_MASK.Val = rp.Mask;
      c->IP_GATEWAY.Val = rp.Gateway;
      c->IP_PORT.Val = rp.Port;
      return;
    }
    if (fam.ProbeOldAddr) CheckOldAddr(p, sn);
  }
  // The template is reused from reply to reply, so each value set here must be written every time,
  // or the previous device's would carry over.
  T_VALS_CONN* t = fam.Conn(pTmpl);
  pTmpl->Data.SN = sn;
  t->SN.Val = sn;
  t->IP_ADDR.Val = rp.IP;
  t->IP_MASK.Val = rp.Mask;
  t->IP_GATEWAY.Val = rp.Gateway;
  t->IP_PORT.Val = rp.Port;
  // The reply does not supply the message channel; it is read when the device is attached to the
  // detail page.
  t->IP_EVNT_DST_ADDR.Val = DEV_VAL_NONE;
  t->IP_EVNT_DST_PORT.Val = DEV_VAL_NONE;
  LOG_MSSG("SN:  %8u", sn);
  T_DEV_DATA* pNew = fam.AddFound(pTmpl);
  // Nothing was added to the list, so there is nothing to show in the tree.
  if (!pNew) return;
  AddFoundItem(rp.IP, pNew);
}

void cDlg_HW_ConnUDP::AddFoundItem(DWORD ip, LIST_ELEM* pElem) {
  const std::u16string txt = Utf16FromUtf8(IpTxt(ip));
  const HTREEITEM item = m_tree.InsertItem(txt.c_str(), TREE_ITEM_KIND, TVI_ROOT, TVI_LAST, -1, nullptr);
  // Ties the item to its record, which is how a later selection finds the device.
  if (item) m_tree.SetItemData(item, pElem, TREE_ITEM_KIND, 0);
}
