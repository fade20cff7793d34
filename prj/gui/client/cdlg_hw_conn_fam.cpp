// The discovery pages of the networked families (see cdlg_hw_conn_fam.h).
#include "prj/gui/client/cdlg_hw_conn_fam.h"

#include <cstdint>
#include <cstring>

#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/client/init.h"

namespace {

// Runs the discovery pages of four device families from one class and four tables. A search opens
// the shared discovery socket, sends the family's probe, and lets the base page turn replies into
// records and tree items. Selecting an item comes back through a plain callback and a per-family
// page pointer to OnItemSel, which hands the record to the detail page. The page pointer is set in
// OnInitDialog and cleared in OnDestroy, so a callback outside that span does nothing. Deletion
// detaches the detail page first, then removes the access point, the tree item and the record.
T_VALS_CONN* ZrgConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_ZRG*>(p)->DevData.Vals_ZRG_CONN; }
T_VALS_CONN* PlxConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_PLX*>(p)->DevData.Vals_PLX_CONN; }
T_VALS_CONN* MrvtConn(T_DEV_DATA* p) { return &static_cast<T_DEV_DATA_MRVT*>(p)->DevData.Vals_MRVT_CONN; }

// SelLog holds a %08X here, so SelLogElem has to be true; the other tables carry plain text that
// is printed through "%s". The cast in AddFound relies on Tmpl::For returning a ZRG record for
// this type.
const T_FAM_PAGE kZrg{
    {DEV_TYPE_ZRG_UDP, &DevList_ZRG, ZrgConn,
     [](T_DEV_DATA* t) -> T_DEV_DATA* { return DevList_ZRG.AddFoundDev_ZRG_UDP(static_cast<T_DEV_DATA_ZRG*>(t)); },
     true, false, false},
    u"ZRG контроллеры",
    {"DeviceDiscoveryVestral[ZRG-470.02]", "DeviceDiscoveryVestral[ZRG-470]"},
    "Found ZRG devices: %u",
    "ZRG. OnItemSel. Filling FieldsList. 0x%08X",
    true,
    true,
    "IP: %s : %i",
    &Dlg_HW_ZRG_ConnDetail};

// The null second probe selects the single-probe path in OnBnClickedButtonFindDevices.
const T_FAM_PAGE kPlx{
    {DEV_TYPE_PLX_UDP, &DevList_PLX, PlxConn,
     [](T_DEV_DATA* t) -> T_DEV_DATA* { return DevList_PLX.AddFoundDev_PLX_UDP(static_cast<T_DEV_DATA_PLX*>(t)); },
     false, false, true},
    u"PLX контроллеры",
    {"DeviceDiscoveryVestral[PLX-W.01]", nullptr},
    "Found PLX devices: %u",
    "PLX. Filling FieldsList ...",
    false,
    false,
    "IP: %s | %i",
    &Dlg_HW_PLX_ConnDetail};

// CountLog and AddrLog are used as format strings: the first must take one unsigned, the second a
// string and then an int.
const T_FAM_PAGE kMrvt1{
    {DEV_TYPE_MRVT1_UDP, &DevList_MRVT1, MrvtConn,
     [](T_DEV_DATA* t) -> T_DEV_DATA* { return DevList_MRVT1.AddFoundDev_MRVT1_UDP(static_cast<T_DEV_DATA_MRVT*>(t)); },
     false, true, true},
    u"MRVT контроллеры",
    {"DeviceDiscoveryVestral[MRV-01.01]", nullptr},
    "Found MRVT devices: %u",
    "MRVT1. Filling FieldsList ...",
    false,
    false,
    "IP: %s | %i",
    &Dlg_HW_MRVT1_ConnDetail};

// Shares the record type and the caption with kMrvt1; the device type, list, probe and detail page
// keep the two apart.
const T_FAM_PAGE kMrvt2{
    {DEV_TYPE_MRVT2_UDP, &DevList_MRVT2, MrvtConn,
     [](T_DEV_DATA* t) -> T_DEV_DATA* { return DevList_MRVT2.AddFoundDev_MRVT2_UDP(static_cast<T_DEV_DATA_MRVT*>(t)); },
     false, true, true},
    u"MRVT контроллеры",
    {"DeviceDiscoveryVestral[MRV-02.01]", nullptr},
    "Found MRVT devices: %u",
    "MRVT. Filling FieldsList ...",
    false,
    false,
    "IP: %s | %i",
    &Dlg_HW_MRVT2_ConnDetail};

// The pages while their windows exist: the tree callbacks reach them through these.
cDlg_HW_FamConn* pDlg_HW_ZRG_Conn = nullptr;
cDlg_HW_FamConn* pDlg_HW_PLX_Conn = nullptr;
cDlg_HW_FamConn* pDlg_HW_MRVT1_Conn = nullptr;
cDlg_HW_FamConn* pDlg_HW_MRVT2_Conn = nullptr;

// The tree takes a bare function pointer with no room for a page, so each family needs its own
// forwarder.
int OnItemSel_ZRG(HTREEITEM item, LIST_ELEM* pE) { return pDlg_HW_ZRG_Conn ? pDlg_HW_ZRG_Conn->OnItemSel(item, pE) : 0; }
int OnItemSel_PLX(HTREEITEM item, LIST_ELEM* pE) { return pDlg_HW_PLX_Conn ? pDlg_HW_PLX_Conn->OnItemSel(item, pE) : 0; }
int OnItemSel_MRVT1(HTREEITEM item, LIST_ELEM* pE) {
  return pDlg_HW_MRVT1_Conn ? pDlg_HW_MRVT1_Conn->OnItemSel(item, pE) : 0;
}
int OnItemSel_MRVT2(HTREEITEM item, LIST_ELEM* pE) {
  return pDlg_HW_MRVT2_Conn ? pDlg_HW_MRVT2_Conn->OnItemSel(item, pE) : 0;
}

// The family's template record for one search.
struct Tmpl {
  T_DEV_DATA_ZRG zrg;
  T_DEV_DATA_PLX plx;
  T_DEV_DATA_MRVT mrvt;
  // Types other than ZRG and PLX get the MRVT record, which covers both MRVT families. The pointer
  // is valid as long as the Tmpl object lives.
  T_DEV_DATA* For(DWORD type) {
    if (type == DEV_TYPE_ZRG_UDP) return &zrg;
    if (type == DEV_TYPE_PLX_UDP) return &plx;
    return &mrvt;
  }
};

}  // namespace

cDlg_HW_ZRG_Conn Dlg_HW_ZRG_Conn;
cDlg_HW_PLX_Conn Dlg_HW_PLX_Conn;
cDlg_HW_MRVT1_Conn Dlg_HW_MRVT1_Conn;
cDlg_HW_MRVT2_Conn Dlg_HW_MRVT2_Conn;

// Hands over the address of the page pointer, not its value: the base fills and clears it as the
// window comes and goes.
cDlg_HW_ZRG_Conn::cDlg_HW_ZRG_Conn() : cDlg_HW_FamConn(kZrg, &pDlg_HW_ZRG_Conn, OnItemSel_ZRG) {}
cDlg_HW_PLX_Conn::cDlg_HW_PLX_Conn() : cDlg_HW_FamConn(kPlx, &pDlg_HW_PLX_Conn, OnItemSel_PLX) {}
cDlg_HW_MRVT1_Conn::cDlg_HW_MRVT1_Conn() : cDlg_HW_FamConn(kMrvt1, &pDlg_HW_MRVT1_Conn, OnItemSel_MRVT1) {}
cDlg_HW_MRVT2_Conn::cDlg_HW_MRVT2_Conn() : cDlg_HW_FamConn(kMrvt2, &pDlg_HW_MRVT2_Conn, OnItemSel_MRVT2) {}

BEGIN_MESSAGE_MAP(cDlg_HW_FamConn, cDlg_HW_ConnUDP)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_HW_CONN_DEL, OnBnClickedButtonDelItem)
ON_BN_CLICKED(IDC_HW_CONN_FIND, OnBnClickedButtonFindDevices)
END_MESSAGE_MAP()

cDlg_HW_FamConn::cDlg_HW_FamConn(const T_FAM_PAGE& fam, cDlg_HW_FamConn** ppSelf, cExTree::ON_SEL_CHANGED onSel)
    : cDlg_HW_ConnUDP(nullptr), m_Fam(fam), m_ppSelf(ppSelf), m_onSel(onSel) {}
cDlg_HW_FamConn::~cDlg_HW_FamConn() = default;

void cDlg_HW_FamConn::DoDataExchange(CDataExchange* pDX) { cDlg_HW_ConnUDP::DoDataExchange(pDX); }

// The page pointer is set before the tree gets its callback and its items, so a selection during
// loading already finds the page.
BOOL cDlg_HW_FamConn::OnInitDialog() {
  cDlg_HW_ConnUDP::OnInitDialog();
  *m_ppSelf = this;
  m_caption.SetWindowText(m_Fam.Caption);
  m_pChild = m_Fam.pDetail;
  m_tree.m_pOnSelChanged = m_onSel;
  if (hImgList) m_tree.SetImageList(hImgList, TVSIL_NORMAL);
  // Devices already in the list appear without a search.
  LoadDevList(&m_tree, m_Fam.Disc.pList);
  return TRUE;
}

// Creates the detail window on first use and later shows it again if hidden. The selection is then
// cleared in the tree and in the list's elements, so the user has to pick a device anew.
void cDlg_HW_FamConn::ShowChild() {
  cDlg_HW_ConnDetail* d = m_Fam.pDetail;
  if (!d->IsWindow())
    d->Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_HW_CONN_DETAIL,
              pDlg_Appl ? static_cast<CWnd*>(pDlg_Appl) : m_pParent);
  if (d->IsWindow() && !d->IsWindowVisible()) d->ShowWindow(SW_SHOWNORMAL);
  m_tree.UnselectItem();
  m_tree.UnselectAll(m_Fam.Disc.pList->GetFirst());
}

void cDlg_HW_FamConn::OnDestroy() {
  Default();
  *m_ppSelf = nullptr;
  m_Fam.pDetail->DestroyWindow();
  // The device lists may be freed while no page is open (a configuration import, a logout):
  // the pages forget their device with their windows, and the next opening starts unselected.
  m_Fam.pDetail->m_pDev = nullptr;
  m_Fam.pDetail->m_pConnVals = nullptr;
  m_pDevData = nullptr;
}

// One template record on the stack serves the whole search. InitSock reports its own errors, so a
// failure ends here without another message.
void cDlg_HW_FamConn::OnBnClickedButtonFindDevices() {
  Tmpl tmpl;
  T_DEV_DATA* pTmpl = tmpl.For(m_Fam.Disc.Type);
  if (!InitSock()) return;
  CWaitCursor wait;
  cBusyBar busy(&m_cmbIP, cBusyBar::Over);
  if (m_Fam.Probes[1]) {
    // Two models, each with its own cycle; the socket stays open between them.
    for (const char* probe : m_Fam.Probes) {
      LOG_MSSG("______________");
      // The result is not used: if the first probe cannot be sent, the second model is still
      // tried.
      FindDevices(probe, m_Fam.Disc, pTmpl);
      // Compares pointers, not texts: it is true in the first round and logs the interim count.
      if (probe == m_Fam.Probes[0]) LOG_MSSG(m_Fam.CountLog, m_Fam.Disc.pList->GetCnt());
    }
    DiscoverySock.Close();
    LOG_MSSG(m_Fam.CountLog, m_Fam.Disc.pList->GetCnt());
    return;
  }
  const char* probe = m_Fam.Probes[0];
  if (!DiscoverySock.Send(probe, static_cast<int>(std::strlen(probe)))) {
    DiscoverySock.Close();
    return;
  }
  // The probe has already gone out above, where a failed send ends the search, so this call just
  // collects replies.
  FindDevices(probe, m_Fam.Disc, pTmpl, false);
  DiscoverySock.Close();
  LOG_MSSG(m_Fam.CountLog, m_Fam.Disc.pList->GetCnt());
}

// Attaches the selected device to the detail page. It needs a server connection, an existing
// detail window and a valid tree entry.
int cDlg_HW_FamConn::OnItemSel(HTREEITEM, LIST_ELEM* pE) {
  if (clCnfg.ServerIP == 0 || !bSrvConnected) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Подключитесь к серверу", u"");
    return 0;
  }
  cDlg_HW_ConnDetail* d = m_Fam.pDetail;
  if (!d->IsWindow() || !pE) return 0;
  // The element's address is cut to 32 bits to fit %08X: 0x7F12345678AB is logged as 0x345678AB.
  if (m_Fam.SelLogElem)
    LOG_MSSG(m_Fam.SelLog, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(pE)));
  else
    LOG_MSSG("%s", m_Fam.SelLog);
  auto* pDev = static_cast<T_DEV_DATA*>(pE);
  if (pDev->TreeItemData.IsValid == 0) return 0;
  cBusyBar busy(&m_cmbIP, cBusyBar::Over);
  T_VALS_CONN* c = m_Fam.Disc.Conn(pDev);
  LOG_MSSG("SN: %u", m_Fam.SnOfData ? pDev->Data.SN : c->SN.Val);
  const WORD port = static_cast<WORD>(c->IP_PORT.Val);
  // The port is kept in network byte order and swapped for the log: 7001 is 0x1B59, reads as
  // 0x591B on a little-endian machine, and the swap restores it.
  LOG_MSSG(m_Fam.AddrLog, IPtoStr(c->IP_ADDR.Val), static_cast<int>(static_cast<WORD>((port >> 8) | (port << 8))));
  m_pDevData = pDev;
  // May take several seconds if the device has to be restarted; the busy bar lives until this
  // function returns.
  d->AttachDev(pDev);
  return 0;
}

void cDlg_HW_FamConn::OnBnClickedButtonDelItem() {
  if (!m_pDevData) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Устройство не выбрано", u"");
    return;
  }
  if (MsgBoxDel(TXT_ATTENTION, u"Вы действительно хотите удалить контроллер?",
                u"При этом устройство будет удалено из зоны доступа и будет удалена соответствующая точка доступа. ") !=
      IDOK)
    return;
  // The detail page lets go of the record first, since its rows point into it.
  m_Fam.pDetail->AttachDev(nullptr);
  if (m_pDevData->Data.iAP != 0 && m_pDevData->pE_AP != nullptr) {
    DelDevFromAP(m_pDevData->pE_AP);
    // Removing the point is expected to have cleared both links in the record; if not, a warning
    // is raised and the deletion goes on.
    if (!(m_pDevData->Data.iAP == 0 && m_pDevData->pE_AP == nullptr))
      DbgAssertFailed(__FILE__, __LINE__, __func__, "(m_pDevData->Data.iAP == 0) && (m_pDevData->pE_AP == NULL)",
                      DBG_MODE_WARN);
  }
  // The item handle is read from the record, so the tree item goes before the record does.
  m_tree.DeleteItem(m_pDevData->TreeItemData.hItem);
  m_Fam.Disc.pList->Del(m_pDevData);
  m_pDevData = nullptr;
}
