// The discovery and detail pages of the networked families against simulated devices on
// loopback: the typed-address check, the datagram filter of the cycle, searches by broadcast
// to 127.255.255.255 and by a typed address, a known device that moved, the selection that
// points a device's message channel at this computer, attaching and deleting. The search
// binds the fixed port 7000: the program runs alone (in its own network namespace).
#include <arpa/inet.h>

#include <QColor>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <chrono>
#include <string>
#include <vector>

#include "disc_sim.h"
#include "fam/mrvt_sim.h"
#include "fam/plx_sim.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/net/netif.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/adapters.h"
#include "prj/funct/log.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_conn_fam.h"
#include "prj/gui/client/cdlg_hw_mrvt.h"
#include "prj/gui/client/cdlg_hw_qx.h"
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"
#include "prj/gui/client/cdlg_hw_plx.h"
#include "prj/gui/client/cdlg_hw_zrg.h"
#include "prj/hw/inc/eth_udp_dev.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/cntrls/layout.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/client/rs485_lines.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/common/test_common.h"
#include "tests/prj/hw/family_state.h"
#include "tests/support/gui/workstation_test.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"
#include "qx_sim.h"
#include "zrg_sim.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using Bytes = std::vector<BYTE>;

TEST(DiscoveryAddress, TypedTexts) {
  const struct {
    const char16_t* text;
    DISCOVERY_IP_CHECK result;
  } cases[] = {
      {u"192.168.1.50", DISCOVERY_IP_OK},         {u"0.0.0.1", DISCOVERY_IP_OK},
      {u"1..2.3", DISCOVERY_IP_OK},  // an empty number counts as 0 (the address conversion refuses it later)
      {u"192.168.1.255", DISCOVERY_IP_BAD_VALUE}, {u"256.1.1.1", DISCOVERY_IP_BAD_VALUE},
      {u"192.168.1", DISCOVERY_IP_BAD_VALUE},     {u"1.2.3.4.5", DISCOVERY_IP_BAD_VALUE},
      {u"1.2.3.0", DISCOVERY_IP_BAD_VALUE},       {u"99999999999.1.1.1", DISCOVERY_IP_BAD_VALUE},
      {u"192.168.1.5a", DISCOVERY_IP_BAD_CHAR},   {u" 192.168.1.5", DISCOVERY_IP_BAD_CHAR},
      {u"192,168.1.5", DISCOVERY_IP_BAD_CHAR},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckDiscoveryIP(c.text), c.result) << Utf8FromUtf16(c.text);
}

TEST(DiscoveryDatagram, Filter) {
  Bytes reply(20, 1);
  Bytes probe(34, 0);
  std::memcpy(probe.data(), "DeviceDiscoveryVestral[ZRG-470.02]", 34);
  Bytes marked(20, 1);
  std::memcpy(marked.data() + 5, "Vestral", 7);
  // The mark behind the received bytes belongs to an older datagram.
  Bytes stale(40, 1);
  std::memcpy(stale.data() + 22, "Vestral", 7);
  EXPECT_EQ(DiscoveryDatagram(reply.data(), 20), DISCOVERY_REPLY);
  EXPECT_EQ(DiscoveryDatagram(stale.data(), 20), DISCOVERY_REPLY);
  EXPECT_EQ(DiscoveryDatagram(probe.data(), 34), DISCOVERY_SKIP);
  EXPECT_EQ(DiscoveryDatagram(marked.data(), 20), DISCOVERY_SKIP);
  EXPECT_EQ(DiscoveryDatagram(stale.data(), 21), DISCOVERY_SKIP);
  EXPECT_EQ(DiscoveryDatagram(reply.data(), 19), DISCOVERY_END);
  EXPECT_EQ(DiscoveryDatagram(reply.data(), 0), DISCOVERY_END);
  EXPECT_EQ(DiscoveryDatagram(reply.data(), -1), DISCOVERY_END);
}

// The person-readable serial number of a frame's SN word.
constexpr DWORD kZ1 = 0x01020304, kZ2 = 0x11121314, kP1 = 0x21222324, kM1 = 0x31323334;

class HwConnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(z1_.Start());
    ASSERT_TRUE(z2_.Start());
    ASSERT_TRUE(p1_.Start());
    ASSERT_TRUE(m1_.Start());
    ASSERT_TRUE(disc_.Start());  // before the page binds its search socket
    ASSERT_TRUE(disc_.AddDevice("ZRG-470.02", z1_.HostByte(), kZ1));
    ASSERT_TRUE(disc_.AddDevice("ZRG-470", z2_.HostByte(), kZ2));
    ASSERT_TRUE(disc_.AddDevice("PLX-W.01", p1_.HostByte(), kP1));
    ASSERT_TRUE(disc_.AddDevice("MRV-01.01", m1_.HostByte(), kM1));
    cltest::FakeHost();
    for (_UDP_DEV* d : std::initializer_list<_UDP_DEV*>{&ZRG_UDP_Dev, &PLX_UDP_Dev, &MRVT1_UDP_Dev, &MRVT2_UDP_Dev})
      ASSERT_TRUE(d->Bind(0, 0));
    SetClock(&clock_);
    desk_.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 900, 560}, nullptr, 0);
  }
  void TearDown() override {
    if (page_ && page_->IsWindow()) CloseForm(page_);
    desk_.DestroyWindow();
    SetClock(nullptr);
    for (_UDP_DEV* d : std::initializer_list<_UDP_DEV*>{&ZRG_UDP_Dev, &PLX_UDP_Dev, &MRVT1_UDP_Dev, &MRVT2_UDP_Dev})
      d->Sock.Close();
    DiscoverySock.Close();
    ClearHW_Cnfg();
    SetFakeNetAdapters(nullptr);
    GetHostAddr();
    LoadAdapters();
    clCnfg = T_CL_CNFG();
    bSrvConnected = false;
    pAddDevToAP = nullptr;
  }
  void Open(cDlg_HW_FamConn& page) {
    page_ = &page;
    ASSERT_TRUE(page.Create(4, 0, 0, 900, 560, IDD_DLG_HW_CONN_UDP, &desk_));
    page.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  void Type(const char16_t* text) {
    page_->m_cmbIP.SetCurSel(-1);
    page_->m_cmbIP.SetWindowText(text);
  }
  std::vector<std::u16string> TreeTexts() const {
    std::vector<std::u16string> v;
    for (HTREEITEM i = page_->m_tree.GetRootItem(); i; i = page_->m_tree.GetNextSiblingItem(i))
      v.push_back(page_->m_tree.GetItemText(i));
    return v;
  }
  static T_VALS_CONN* Conn(LIST_ELEM* e) {
    auto* d = static_cast<T_DEV_DATA*>(e);
    if (d->Data.Type == DEV_TYPE_ZRG_UDP) return &static_cast<T_DEV_DATA_ZRG*>(d)->DevData.Vals_ZRG_CONN;
    if (d->Data.Type == DEV_TYPE_PLX_UDP) return &static_cast<T_DEV_DATA_PLX*>(d)->DevData.Vals_PLX_CONN;
    return &static_cast<T_DEV_DATA_MRVT*>(d)->DevData.Vals_MRVT_CONN;
  }
  std::vector<std::u16string> BoxTexts() const { return ui_test::BoxTexts(boxes_); }
  void Connected() {
    clCnfg.ServerIP = htonl(0x7F000001u);
    bSrvConnected = true;
  }

  sim::ZrgSim z1_{kZ1}, z2_{kZ2};
  sim::PlxSim p1_{kP1};
  sim::Mrvt1Sim m1_{kM1};
  sim::DiscoverySim disc_;
  hwtest::PrivateFamilyMutexes mutexes_;
  vsttest::FastSleepClock clock_;
  CWnd desk_;
  cDlg_HW_FamConn* page_ = nullptr;
  ui_test::MessageBoxRecorder boxes_{ui_test::ReadInfoBox};
};

// The combo offers the segment; an empty entry and refused texts touch no socket.
TEST_F(HwConnTest, AddressEntry) {
  Open(Dlg_HW_PLX_Conn);
  ASSERT_EQ(page_->m_cmbIP.GetCount(), 1);
  EXPECT_EQ(page_->m_cmbIP.GetLBText(0), u"127.0.0.1 | *");
  EXPECT_EQ(page_->m_cmbIP.GetItemData(0), htonl(0x7FFFFFFFu));
  EXPECT_EQ(page_->m_cmbIP.GetCurSel(), 0);
  Type(u"");
  EXPECT_FALSE(page_->InitSock());
  Type(u"127.0.0.255");
  EXPECT_FALSE(page_->InitSock());
  Type(u"127.0.0.x");
  EXPECT_FALSE(page_->InitSock());
  EXPECT_FALSE(DiscoverySock.IsOpen());
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"Не введен IP, соответствующий сегменту сети, в котором расположены устройства",
                            u"Неправильное значение IP-адреса контроллера",
                            u"Недопустимый символ в значении IP-адреса контроллера"}));
  Type(u"127.0.0.9");
  ASSERT_TRUE(page_->InitSock());
  EXPECT_EQ(std::string(DiscoveryDstIP), "127.0.0.9");
  EXPECT_EQ(DiscoverySock.m_DstAddr.sin_port, htons(7000));
  page_->m_cmbIP.SetCurSel(0);
  ASSERT_TRUE(page_->InitSock());
  EXPECT_EQ(std::string(DiscoveryDstIP), "127.255.255.255");
  EXPECT_EQ(page_->m_caption.GetWindowTextW(), u"PLX контроллеры");
  // The device tree: buttons, lines at the root, the selection always shown, no drag and
  // drop, the whole row selected.
  constexpr DWORD kTreeStyle = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS | TVS_DISABLEDRAGDROP |
                               TVS_SHOWSELALWAYS | TVS_CHECKBOXES | TVS_FULLROWSELECT;
  EXPECT_EQ(page_->m_tree.GetStyle() & kTreeStyle,
            TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT);
}

// Two probes on the ZRG page, each model found once, a second search only updates.
TEST_F(HwConnTest, ZrgSearchByBroadcast) {
  Open(Dlg_HW_ZRG_Conn);
  page_->OnBnClickedButtonFindDevices();
  ASSERT_EQ(DevList_ZRG.GetCnt(), 2u);
  std::vector<std::string> models;
  for (const auto& p : disc_.Probes()) models.push_back(p.Text);
  EXPECT_EQ(models, (std::vector<std::string>{"DeviceDiscoveryVestral[ZRG-470.02]", "DeviceDiscoveryVestral[ZRG-470]"}));
  EXPECT_FALSE(DiscoverySock.IsOpen());
  auto* first = static_cast<T_DEV_DATA_ZRG*>(DevList_ZRG.GetFirst());
  T_VALS_CONN* c = &first->DevData.Vals_ZRG_CONN;
  EXPECT_EQ(first->Data.SN, kZ1);
  EXPECT_EQ(first->EDT, DEV_TYPE_ZRG_UDP);
  EXPECT_EQ(c->SN.Val, kZ1);
  EXPECT_EQ(c->IP_ADDR.Val, z1_.Addr());
  EXPECT_EQ(c->IP_MASK.Val, htonl(0xFF000000u));
  EXPECT_EQ(c->IP_PORT.Val, htons(7001));
  EXPECT_EQ(c->IP_EVNT_DST_ADDR.Val, DEV_VAL_NONE);
  EXPECT_EQ(c->SN.NewVal, DEV_VAL_NONE) << "nothing pending";
  const std::u16string a1 = Utf16FromUtf8(IPtoStr(z1_.Addr())), a2 = Utf16FromUtf8(IPtoStr(z2_.Addr()));
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{a1, a2}));
  c->IP_MASK.Val = 0;
  page_->OnBnClickedButtonFindDevices();
  EXPECT_EQ(DevList_ZRG.GetCnt(), 2u);
  EXPECT_EQ(TreeTexts().size(), 2u);
  EXPECT_EQ(c->IP_MASK.Val, htonl(0xFF000000u)) << "the known record is updated";
  EXPECT_TRUE(BoxTexts().empty());
}

// A typed address asks one device; replies of a wrong length are passed over; a reply from
// another address than it carries is reported and taken with its own address.
TEST_F(HwConnTest, TypedAddressAndOddReplies) {
  ASSERT_NE(disc_.AddSpareDevice("PLX-W.01", 0x51525354), 0);
  Open(Dlg_HW_PLX_Conn);
  Type(Utf16FromUtf8(IPtoStr(p1_.Addr())).c_str());
  page_->OnBnClickedButtonFindDevices();
  ASSERT_EQ(DevList_PLX.GetCnt(), 1u);
  EXPECT_EQ(Conn(DevList_PLX.GetFirst())->SN.Val, kP1);
  EXPECT_EQ(disc_.Probes().back().ToHost, p1_.HostByte());

  disc_.SetReplyLen(kP1, 21);
  page_->m_cmbIP.SetCurSel(0);
  page_->OnBnClickedButtonFindDevices();
  EXPECT_EQ(DevList_PLX.GetCnt(), 2u) << "only the other device";
  disc_.SetReplyLen(kP1, 20);
  ClearHW_Cnfg();
  page_->m_tree.DeleteAllItems();
  disc_.SetForeignSource(kP1, true);
  {
    ui_test::AssertRecorder asserts;
    page_->OnBnClickedButtonFindDevices();
    ASSERT_EQ(asserts.Texts().size(), 1u);
    EXPECT_NE(asserts.Texts()[0].find(u"pReply->IP == Sock.SockAddrIn.sin_addr.S_un.S_addr"), std::u16string::npos);
  }
  T_DEV_DATA* d = DevList_PLX.FindBySN(kP1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Conn(d)->IP_ADDR.Val, p1_.Addr());
}

// A ZRG controller known at an address where it no longer answers: its access point is shown
// invalid and the controller is added again at its new address.
TEST_F(HwConnTest, ZrgMovedDevice) {
  T_DEV_DATA_ZRG rec;
  rec.Data.SN = kZ2;
  rec.DevData.Vals_ZRG_CONN.SN.Val = kZ2;
  rec.DevData.Vals_ZRG_CONN.IP_ADDR.Val = sim::LoopAddr(241);  // nothing listens there
  T_DEV_DATA* old = DevList_ZRG.AddFoundDev_ZRG_UDP(&rec);
  C_LIST points;
  T_ELEM_AP_DEV one;
  auto& ap = *static_cast<T_ELEM_AP_DEV*>(points.Add(&one, sizeof one));
  ap.TreeItemData.IsValid = 1;
  old->pE_AP = &ap;
  old->Data.iAP = 1;
  Open(Dlg_HW_ZRG_Conn);
  {
    ui_test::AssertRecorder asserts;
    page_->OnBnClickedButtonFindDevices();
    ASSERT_EQ(asserts.Texts().size(), 1u) << "the one reply from the new address";
  }
  EXPECT_EQ(ap.TreeItemData.IsValid, 0);
  ASSERT_EQ(DevList_ZRG.GetCnt(), 3u);
  EXPECT_EQ(Conn(DevList_ZRG.FindBySN(kZ2, old->pNE))->IP_ADDR.Val, z2_.Addr());
  EXPECT_EQ(TreeTexts().size(), 3u);
  old->pE_AP = nullptr;
}

struct SelCase {
  cDlg_HW_FamConn* page;
  cDlg_HW_ConnDetail* detail;
  const char16_t* defName;
};

// Selecting a found device reads its message channel and points it at this computer (then
// restarts it); a device already pointed here is only read.
TEST_F(HwConnTest, SelectionPointsTheChannelHere) {
  sim::FamDevSim* sims[] = {nullptr, &p1_, &m1_};
  z1_.SetValue(0x05, 0x05, htons(5004));
  p1_.SetValue(sim::Code(0x05, 0x05), htons(5004));
  m1_.SetValue(sim::Code(0x05, 0x05), htons(5004));
  const SelCase cases[] = {{&Dlg_HW_ZRG_Conn, &Dlg_HW_ZRG_ConnDetail, u"турникет "},
                           {&Dlg_HW_PLX_Conn, &Dlg_HW_PLX_ConnDetail, u"дверь "},
                           {&Dlg_HW_MRVT1_Conn, &Dlg_HW_MRVT1_ConnDetail, u"терминал "}};
  for (int k = 0; k < 3; k++) {
    const SelCase& c = cases[k];
    SCOPED_TRACE(k);
    Open(*c.page);
    ASSERT_TRUE(c.detail->IsWindow());
    page_->m_cmbIP.SetCurSel(0);
    page_->OnBnClickedButtonFindDevices();
    HTREEITEM item = page_->m_tree.GetRootItem();
    ASSERT_NE(item, 0u);
    page_->m_tree.SelectItem(item);
    ui_test::Pump();
    EXPECT_EQ(c.detail->m_pDev, nullptr) << "not connected to the server";
    ASSERT_EQ(BoxTexts().size(), static_cast<std::size_t>(k + 1));
    EXPECT_EQ(BoxTexts().back(), u"Подключитесь к серверу");
    Connected();
    page_->m_tree.SelectItem(0);
    page_->m_tree.SelectItem(item);
    ui_test::Pump();
    ASSERT_NE(c.detail->m_pDev, nullptr);
    T_VALS_CONN* v = Conn(c.detail->m_pDev);
    EXPECT_EQ(v->IP_EVNT_DST_ADDR.Val, htonl(0x7F000001u));
    EXPECT_EQ(v->IP_EVNT_DST_PORT.Val, htons(5004));
    const int restarts = k == 0 ? z1_.Restarts() : sims[k]->Count(sim::Code(0x01, 0x02));
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(c.detail->m_edtName.GetWindowTextW(), c.defName);
    EXPECT_EQ(std::string(c.detail->m_rowDstIP.Txt), "127.0.0.1");
    EXPECT_EQ(std::string(c.detail->m_rowDstPort.Txt), "5004");
    // Selected again: the channel already points here, nothing is written.
    page_->m_tree.SelectItem(0);
    page_->m_tree.SelectItem(item);
    ui_test::Pump();
    EXPECT_EQ(k == 0 ? z1_.Restarts() : sims[k]->Count(sim::Code(0x01, 0x02)), 1);
    CloseForm(page_);
    page_ = nullptr;
    bSrvConnected = false;
    ClearHW_Cnfg();
  }
}

C_LIST g_Points;
T_ELEM_AP_DEV* g_Ap = nullptr;
std::u16string g_ApName;
// What the access-object page does for the detail page: a point of that name with the device.
T_ELEM_AP_DEV* MakeAp(const WCHAR* name, T_DEV_DATA* pDev) {
  g_ApName = name;
  T_ELEM_AP_DEV rec;
  g_Ap = static_cast<T_ELEM_AP_DEV*>(g_Points.Add(&rec, sizeof rec));
  std::memcpy(g_Ap->Txt, name, (g_ApName.size() + 1) * sizeof(WCHAR));
  pDev->Data.iAP = g_Ap->iE;
  pDev->pE_AP = g_Ap;
  return g_Ap;
}

// The proposed name on yellow, the access point made through the tree page, a second add
// refused; deleting detaches the detail page and removes the record, twice is refused.
TEST_F(HwConnTest, AttachAndDelete) {
  pAddDevToAP = MakeAp;
  Connected();
  Open(Dlg_HW_PLX_Conn);
  page_->m_cmbIP.SetCurSel(0);
  page_->OnBnClickedButtonFindDevices();
  ASSERT_EQ(DevList_PLX.GetCnt(), 1u);
  page_->m_tree.SelectItem(page_->m_tree.GetRootItem());
  ui_test::Pump();
  cDlg_HW_ConnDetail& d = Dlg_HW_PLX_ConnDetail;
  ASSERT_NE(d.m_pDev, nullptr);
  HDC dc = GetDC(d.m_edtName.m_hWnd);
  EXPECT_EQ(d.OnCtlColor(dc, &d.m_edtName, CTLCOLOR_EDIT), Layout.hBr_Yellow);
  d.m_edtName.SetWindowText(u"дверь 12");
  d.OnBnClickedButtonAddAp();
  EXPECT_EQ(g_ApName, u"дверь 12");
  EXPECT_EQ(d.m_pDev->pE_AP, g_Ap);
  EXPECT_NE(d.OnCtlColor(dc, &d.m_edtName, CTLCOLOR_EDIT), Layout.hBr_Yellow);
  ReleaseDC(d.m_edtName.m_hWnd, dc);
  d.OnBnClickedButtonAddAp();
  EXPECT_EQ(BoxTexts().back(), u"PLX устройство уже добавлено в расположение");
  // Detached before the deletion (no card store to clear on an unattached device).
  d.m_pDev->pE_AP = nullptr;
  d.m_pDev->Data.iAP = 0;
  boxes_.Answer(IDCANCEL);
  page_->OnBnClickedButtonDelItem();
  EXPECT_EQ(DevList_PLX.GetCnt(), 1u) << "declined";
  EXPECT_NE(d.m_pDev, nullptr);
  page_->OnBnClickedButtonDelItem();
  EXPECT_EQ(DevList_PLX.GetCnt(), 0u);
  EXPECT_EQ(d.m_pDev, nullptr);
  EXPECT_TRUE(TreeTexts().empty());
  page_->OnBnClickedButtonDelItem();
  EXPECT_EQ(BoxTexts().back(), u"Устройство не выбрано");
}

// The simulators' clocks stand still while the page reads: a clock set just after this
// computer's second turned stays within the same second for the read.
void SyncToSecond() {
  const std::int64_t t = Time64();
  while (Time64() == t) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// The ZRG parameter page against the simulated controller.
class ZrgParamsTest : public HwConnTest {
 protected:
  void SetUp() override {
    HwConnTest::SetUp();
    T_DEV_DATA_ZRG r;
    r.Data.SN = kZ1;
    r.DevData.Vals_ZRG_CONN.SN.Val = kZ1;
    r.DevData.Vals_ZRG_CONN.IP_ADDR.Val = z1_.Addr();
    rec_ = DevList_ZRG.AddFoundDev_ZRG_UDP(&r);
    z1_.SetValue(0x03, 0x02, kZ1);
    z1_.SetValue(0x01, 0x01, 0x04030201);  // version 1.2.3.4
    z1_.SetValue(0x01, 0x03, 0x07000407);
    z1_.SetValue(0x08, 0x01, 1);
    z1_.SetValue(0x0b, 0x01, 12);            // both error bits
    z1_.SetValue(0x09, 0x02, 1);
    z1_.SetValue(0x0f, 0x02, 2);
    z1_.SetValue(0x0c, 0x04, 5);
    z1_.SetValue(0x0d, 0x02, 30);
    z1_.SetValue(0x0e, 0x02, 0x1207);        // a reply word with more than its byte
  }
  void TearDown() override {
    if (Dlg_HW_ZRG.IsWindow()) CloseForm(&Dlg_HW_ZRG);
    HwConnTest::TearDown();
  }
  void OpenPage() {
    Dlg_HW_ZRG.m_pDevData = rec_;
    desk_.MoveWindow(0, 0, 1000, 760);
    ASSERT_TRUE(Dlg_HW_ZRG.Create(5, 0, 0, 1000, 760, IDD_DLG_HW_ZRG, &desk_));
    Dlg_HW_ZRG.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  T_DEV_VAL* Vals() { return reinterpret_cast<T_DEV_VAL*>(&rec_->DevData.Vals); }
  std::size_t Sent(std::uint8_t c1, std::uint8_t c2) const {
    std::size_t n = 0;
    for (const auto& r : z1_.Requests()) n += r.Cmd1 == c1 && r.Cmd2 == c2;
    return n;
  }
  static std::uint32_t Now() { return static_cast<std::uint32_t>(Time64()); }
  T_DEV_DATA_ZRG* rec_ = nullptr;
};

TEST_F(ZrgParamsTest, ShowsTheControllersValues) {
  SyncToSecond();
  z1_.SetClock(Now() - 5);  // within the tolerance: left alone
  OpenPage();
  EXPECT_TRUE(BoxTexts().empty());
  cDlg_HW_ZRG& d = Dlg_HW_ZRG;
  EXPECT_TRUE(d.m_bConnected);
  EXPECT_EQ(std::string(d.NumRowOf(0)->Txt), "1.2.3.4");
  EXPECT_EQ(std::string(d.NumRowOf(8)->Txt), "500");
  EXPECT_EQ(std::string(d.NumRowOf(9)->Txt), "3000");
  EXPECT_EQ(std::string(d.NumRowOf(10)->Txt), "700") << "the low byte";
  EXPECT_EQ(std::string(d.m_rowConnIP.Txt), IPtoStr(z1_.Addr()));
  T_DEV_VAL* v = Vals();
  EXPECT_EQ(v[3].Val, 1u);   // battery
  EXPECT_EQ(v[4].Val, 1u);   // file system: bit 3
  EXPECT_EQ(v[5].Val, 1u);   // storage: bit 2
  EXPECT_EQ(v[6].Val, 1u);   // reader format
  EXPECT_EQ(v[7].Val, 2u);   // indicator
  EXPECT_EQ(Sent(0x07, 0x01), 0u) << "a clock 5 s off is not set";
  EXPECT_EQ(z1_.Requests().front().Cmd1, 0x03) << "the serial number comes first";
}

TEST_F(ZrgParamsTest, CorrectsAClockSixSecondsOff) {
  z1_.SetClock(Now() - 6);
  OpenPage();
  EXPECT_EQ(Sent(0x07, 0x01), 1u);
  EXPECT_LE(std::labs(static_cast<long>(z1_.Clock()) - static_cast<long>(Now())), 1);
  EXPECT_EQ(__builtin_bswap32(Vals()[2].Val), z1_.Clock()) << "read back";
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ZrgParamsTest, WritesChangedSettingsAndReadsThemBack) {
  z1_.SetClock(Now());
  OpenPage();
  cDlg_HW_ZRG& d = Dlg_HW_ZRG;
  d.OnBnClickedSave();
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0], u"Настройки не изменялись.\r\nНет необходимости их сохранять. ");
  T_DEV_VAL* v = Vals();
  v[8].NewVal = 12;   // the pass time-out typed as 1234 ms
  v[6].NewVal = 0;    // reader format chosen back to Wiegand-26
  v[7].NewVal = 0;    // indicator refused by the controller
  v[10].NewVal = 255; // 25 500 ms: not sent
  z1_.ForceStatus(0x0f, 0x01, 2);
  z1_.ClearRequests();
  d.OnBnClickedSave();
  EXPECT_EQ(v[8].Val, 12u);
  EXPECT_EQ(v[8].NewVal, DEV_VAL_NONE) << "the controller holds it";
  EXPECT_EQ(std::string(d.NumRowOf(8)->Txt), "1200");
  EXPECT_EQ(v[6].Val, 0u);
  EXPECT_EQ(v[6].NewVal, DEV_VAL_NONE);
  EXPECT_EQ(v[7].NewVal, 0u) << "refused: still pending";
  EXPECT_EQ(Sent(0x0f, 0x02), 0u) << "no read-back of a refused setting";
  EXPECT_EQ(v[10].NewVal, 255u);
  EXPECT_EQ(Sent(0x0e, 0x01), 0u);
  // The written byte is what the controller answers from now on.
  d.OnBnClickedReread();
  EXPECT_EQ(v[8].Val, 12u);
  EXPECT_EQ(v[7].NewVal, DEV_VAL_NONE) << "a re-read drops what was not saved";
}

TEST_F(ZrgParamsTest, DirectionsAndPassType) {
  z1_.SetClock(Now());
  OpenPage();
  cDlg_HW_ZRG& d = Dlg_HW_ZRG;
  const struct {
    int r1, r2;
    DWORD passType;
    bool warn1, warn2;
  } cases[] = {{1, 1, 1, true, true}, {1, 2, 3, false, false}, {0, 2, 2, true, false}};
  for (const auto& c : cases) {
    d.m_cmbDir1.SetCurSel(c.r1);
    d.OnCbnSelchangeDir1();
    d.m_cmbDir2.SetCurSel(c.r2);
    d.OnCbnSelchangeDir2();
    EXPECT_EQ(rec_->Data.PassType, c.passType);
    HDC dc = GetDC(d.m_cmbDir1.m_hWnd);  // SetTextColor answers the colour the page set
    d.OnCtlColor(dc, &d.m_cmbDir1, CTLCOLOR_EDIT);
    EXPECT_EQ(SetTextColor(dc, 0), c.warn1 ? Layout.clr_Warning : Layout.clr_Ok_txt);
    d.OnCtlColor(dc, &d.m_cmbDir2, CTLCOLOR_EDIT);
    EXPECT_EQ(SetTextColor(dc, 0), c.warn2 ? Layout.clr_Warning : Layout.clr_Ok_txt);
    ReleaseDC(d.m_cmbDir1.m_hWnd, dc);
  }
  EXPECT_EQ(Sent(0x0c, 0x03), 0u) << "directions stay in the record";
}

// Restart and factory reset (hidden buttons): the command, then the values read again; a
// restart fails on any status but 0, a reset only without an answer; a reset is asked first.
TEST_F(ZrgParamsTest, RestartAndResetReadTheValuesAgain) {
  z1_.SetClock(Now());
  OpenPage();
  cDlg_HW_ZRG& d = Dlg_HW_ZRG;
  const std::u16string fail = u"Ошибка при выполнении команды";
  const struct {
    const char* name;
    bool reset;
    int status;  // forced on the command; -1 carries it out, -2 the controller is silent
    int answer;  // to the reset's question
    std::size_t sent, rereads;
    bool failBox;
  } cases[] = {
      {"restart done", false, -1, 0, 1, 1, false},
      {"restart refused", false, 1, 0, 1, 0, true},
      {"reset answered with a status", true, 2, IDOK, 1, 1, false},
      {"reset without an answer", true, -2, IDOK, 1, 0, true},
      {"reset not confirmed", true, -1, IDCANCEL, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t c1 = c.reset ? 0x03 : 0x01, c2 = c.reset ? 0x03 : 0x02;
    z1_.ForceStatus(c1, c2, c.status >= -1 ? c.status : -1);
    z1_.SetSilent(c.status == -2);
    z1_.ClearRequests();
    const std::size_t boxes = BoxTexts().size();
    if (c.reset) {
      boxes_.Answer(c.answer);
      d.OnBnClickedReset();
    } else {
      d.OnBnClickedRestart();
    }
    z1_.SetSilent(false);
    EXPECT_EQ(Sent(c1, c2), c.sent);
    EXPECT_EQ(Sent(0x03, 0x02), c.rereads) << "the serial number read first on a re-read";
    const std::vector<std::u16string> shown = BoxTexts();
    const bool failed = shown.size() > boxes && shown.back() == fail;
    EXPECT_EQ(failed, c.failBox);
  }
}

TEST_F(ZrgParamsTest, SilentControllerShowsTheConnectionError) {
  z1_.SetSilent(true);
  OpenPage();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения."}))
      << "no clock message for a time that was never read";
  EXPECT_EQ(Dlg_HW_ZRG.NumRowOf(8)->TxtLen, 0);
  EXPECT_EQ(Dlg_HW_ZRG.CurSN, kZ1) << "later commands still reach the record's controller";
}

// The PLX parameter page against the simulated controller: its values, a setting written and
// read back (the controller holds the byte), the clock, and a failed read failing the whole.
class PlxParamsTest : public HwConnTest {
 protected:
  void SetUp() override {
    HwConnTest::SetUp();
    T_DEV_DATA_PLX r;
    r.Data.SN = kP1;
    r.DevData.Vals_PLX_CONN.SN.Val = kP1;
    r.DevData.Vals_PLX_CONN.IP_ADDR.Val = p1_.Addr();
    rec_ = DevList_PLX.AddFoundDev_PLX_UDP(&r);
    p1_.SetValue(sim::Code(0x03, 0x02), kP1);
    p1_.SetValue(sim::Code(0x01, 0x01), 0x01000302);
    p1_.SetValue(sim::Code(0x08, 0x01), 2);
    // Settings the controller already holds: a lock-open time of 3000 ms, the lock type.
    PLX_UDP_Dev.SetDstAddr(p1_.Addr(), DEV_CMMND_PORT);
    const BYTE lockTime = 30, lockType = 1;
    ASSERT_EQ(PLX_UDP_Dev.CmmndData(PLX_SET_LOCK_OPEN_W_TIME, kP1, &lockTime, 1), 0);
    ASSERT_EQ(PLX_UDP_Dev.CmmndData(PLX_SET_LOCK_TYPE, kP1, &lockType, 1), 0);
    p1_.ClearRequests();
  }
  void TearDown() override {
    if (Dlg_HW_PLX.IsWindow()) CloseForm(&Dlg_HW_PLX);
    HwConnTest::TearDown();
  }
  void OpenPage() {
    Dlg_HW_PLX.m_pDevData = rec_;
    desk_.MoveWindow(0, 0, 1000, 760);
    ASSERT_TRUE(Dlg_HW_PLX.Create(5, 0, 0, 1000, 760, IDD_DLG_HW_PLX, &desk_));
    Dlg_HW_PLX.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  T_DEV_VAL* Vals() { return reinterpret_cast<T_DEV_VAL*>(&rec_->DevData.Vals); }
  static std::uint32_t Now() { return static_cast<std::uint32_t>(Time64()); }
  T_DEV_DATA_PLX* rec_ = nullptr;
};

TEST_F(PlxParamsTest, ShowsWritesAndReadsBack) {
  p1_.SetClock(Now() - 6);
  OpenPage();
  EXPECT_TRUE(BoxTexts().empty());
  cDlg_HW_PLX& d = Dlg_HW_PLX;
  EXPECT_EQ(std::string(d.NumRowOf(0)->Txt), "2.3.0.1");
  EXPECT_EQ(std::string(d.NumRowOf(5)->Txt), "3000");
  T_DEV_VAL* v = Vals();
  EXPECT_EQ(v[2].Val, 2u);  // battery
  EXPECT_EQ(v[7].Val, 1u);  // lock type
  EXPECT_LE(std::labs(static_cast<long>(p1_.Clock()) - static_cast<long>(Now())), 1) << "a clock 6 s off is set";
  v[7].NewVal = 2;   // electromagnetic
  v[9].NewVal = 2;   // the buzzer on
  v[5].NewVal = 25;  // 2500 ms
  d.OnBnClickedSave();
  EXPECT_EQ(p1_.Param(sim::Code(0x0c, 0x01)), 2);
  EXPECT_EQ(p1_.Param(sim::Code(0x0c, 0x03)), 25);
  EXPECT_EQ(v[7].Val, 2u);
  for (int i : {5, 7, 9}) EXPECT_EQ(v[i].NewVal, DEV_VAL_NONE) << i;
  EXPECT_EQ(std::string(d.NumRowOf(5)->Txt), "2500");
}

TEST_F(PlxParamsTest, AFailedReadFailsTheRead) {
  p1_.SetClock(Now() + 3);  // as it will be when the unanswered read has waited its 3 s
  p1_.DropCount(sim::Code(0x0f, 0x01), 1);  // the buzzer read goes unanswered
  OpenPage();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                            u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения."}));
  EXPECT_EQ(Vals()[9].Val, DEV_VAL_NONE);
  EXPECT_EQ(Vals()[7].Val, 1u) << "the other values are shown";
}

// The terminal pages against simulated terminals of both families: the values, the clock in
// local-time form set when 6 s off and read back, the two settings with each family's codes.
std::array<std::uint8_t, 6> Clock6(std::int64_t t) {
  SYSTEMTIME st{};
  LocalTime64(t, &st);
  return {static_cast<std::uint8_t>(st.wYear - 2000), static_cast<std::uint8_t>(st.wMonth),
          static_cast<std::uint8_t>(st.wDay), static_cast<std::uint8_t>(st.wHour),
          static_cast<std::uint8_t>(st.wMinute), static_cast<std::uint8_t>(st.wSecond)};
}
std::int64_t Secs6(const std::array<std::uint8_t, 6>& c) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(2000 + c[0]);
  st.wMonth = c[1];
  st.wDay = c[2];
  st.wHour = c[3];
  st.wMinute = c[4];
  st.wSecond = c[5];
  return MkTime64(st);
}

TEST_F(HwConnTest, TerminalPages) {
  constexpr DWORD kM2 = 0x41424344;
  sim::Mrvt2Sim m2{kM2};
  ASSERT_TRUE(m2.Start());
  const struct {
    sim::FamDevSim* dev;
    DWORD sn;
    cDlg_HW_Params* page;
    DEV_DATA_LIST* list;
    std::uint16_t beeperSet;
    int clockOff;
  } cases[] = {{&m1_, kM1, &Dlg_HW_MRVT1, &DevList_MRVT1, sim::Code(0x0e, 0x01), 6},
               {&m2, kM2, &Dlg_HW_MRVT2, &DevList_MRVT2, sim::Code(0x0b, 0x01), 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sn);
    T_DEV_DATA_MRVT r;
    r.Data.SN = c.sn;
    r.DevData.Vals_MRVT_CONN.SN.Val = c.sn;
    r.DevData.Vals_MRVT_CONN.IP_ADDR.Val = c.dev->Addr();
    auto* rec = c.list == &DevList_MRVT1 ? DevList_MRVT1.AddFoundDev_MRVT1_UDP(&r) : DevList_MRVT2.AddFoundDev_MRVT2_UDP(&r);
    c.dev->SetValue(sim::Code(0x03, 0x02), c.sn);
    c.dev->SetValue(sim::Code(0x01, 0x01), 0x00000105);
    c.dev->SetValue(sim::Code(0x06, 0x01), 1);
    SyncToSecond();
    const std::int64_t now = Time64();
    c.dev->SetClock6(Clock6(now - c.clockOff));
    c.page->m_pDevData = rec;
    desk_.MoveWindow(0, 0, 1000, 760);
    ASSERT_TRUE(c.page->Create(5, 0, 0, 1000, 760, IDD_DLG_HW_MRVT, &desk_));
    c.page->ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
    EXPECT_TRUE(BoxTexts().empty());
    T_DEV_VAL* v = reinterpret_cast<T_DEV_VAL*>(&rec->DevData.Vals);
    EXPECT_EQ(std::string(c.page->NumRowOf(0)->Txt), "5.1.0.0");
    EXPECT_EQ(v[3].Val, 1u);  // battery
    const std::int64_t shown = Secs6(c.dev->Clock6());
    if (c.clockOff >= 6)
      EXPECT_LE(std::llabs(shown - Time64()), 1) << "set to this computer's time";
    else
      EXPECT_EQ(shown, now - c.clockOff) << "5 s off is left alone";
    v[5].NewVal = 2;  // the sound signal on
    c.page->OnBnClickedSave();
    EXPECT_EQ(c.dev->Param(c.beeperSet), 2);
    EXPECT_EQ(v[5].Val, 2u);
    EXPECT_EQ(v[5].NewVal, DEV_VAL_NONE);
    CloseForm(c.page);
  }
}

// The rows of the detail and parameter pages: kind, caption and whether they can be edited,
// in list order, as each page's table gives them.
struct RowSpec {
  LONG kind;
  const char16_t* caption;
  bool readOnly;
};
void ExpectRows(const cExListBox& list, const std::vector<RowSpec>& want) {
  ASSERT_EQ(list.RowCount, static_cast<int>(want.size()));
  for (int i = 0; i < list.RowCount; ++i) {
    const auto* row = static_cast<const T_FIELD_DATA*>(list.Rows[i]);
    EXPECT_EQ(row->Type, want[i].kind) << i;
    EXPECT_EQ(std::u16string(row->Caption, static_cast<std::size_t>(row->CaptionLen)), want[i].caption) << i;
    if (row->Type != FIELD_HEADER) {
      EXPECT_EQ(static_cast<const T_FIELD_VALUE*>(row)->ReadOnly != 0, want[i].readOnly) << i;
    }
  }
}

TEST_F(HwConnTest, PageRowsAsTheirTables) {
  Open(Dlg_HW_ZRG_Conn);
  ExpectRows(Dlg_HW_ZRG_ConnDetail.m_list,
             {{FIELD_HEADER, u"Сетевые параметры", true},
              {FIELD_SN, u"Серийный номер", true},
              {FIELD_IP, u"IP-адрес устройства", true},
              {FIELD_IP, u"Маска подсети", true},
              {FIELD_IP, u"Адрес шлюза", true},
              {FIELD_PORT, u"Порт", true},
              {FIELD_HEADER, u"Канал передачи сообщений", true},
              {FIELD_IP, u"IP-адрес сервера", true},
              {FIELD_PORT, u"Порт", true}});
  const std::vector<RowSpec> info = {{FIELD_HEADER, u"Информация об устройстве", true},
                                     {FIELD_VER, u"Версия ПО", true},
                                     {FIELD_MODEL, u"Модель", true}};
  const struct {
    cDlg_HW_Params* page;
    UINT idd;
    T_DEV_DATA* rec;
    std::vector<RowSpec> rows;
  } pages[] = {
      {&Dlg_HW_ZRG, IDD_DLG_HW_ZRG, nullptr,
       {{FIELD_DATETIME, u"Время", true},
        {FIELD_CHOICE, u"Батарея", true},
        {FIELD_CHOICE, u"Файловая система", true},
        {FIELD_CHOICE, u"Подсистема хранения параметров", true},
        {FIELD_HEADER, u"Настройки устройства", true},
        {FIELD_CHOICE, u"формат сообщения", false},
        {FIELD_CHOICE, u"тип панели индикации", false},
        {FIELD_TIME_MS, u"время ожидания совершения прохода, m sec", false},
        {FIELD_TIME_MS, u"время ожидания совершения прохода идентификатора с типом \"пользовательский\"", false},
        {FIELD_TIME_MS, u"время подачи сигнала \"Несанкционированный проход\", m sec", false}}},
      {&Dlg_HW_PLX, IDD_DLG_HW_PLX, nullptr,
       {{FIELD_CHOICE, u"Батарея", true},
        {FIELD_DATETIME, u"Время", true},
        {FIELD_HEADER, u"Настройки устройства", true},
        {FIELD_CHOICE, u"формат сообщения", false},
        {FIELD_TIME_MS, u"время, определяющее длительность активного состояния сигнала \"Открыть замок\", m sec", false},
        {FIELD_TIME_MS,
         u"время с момента открытия двери, по истечении которого контроллер формирует событие \"Тревога. Дверь "
         u"открыта\", m sec",
         false},
        {FIELD_CHOICE, u"Тип замка", false},
        {FIELD_CHOICE, u"режим работы датчика двери", false},
        {FIELD_CHOICE, u"режим работы зуммера", false}}},
      {&Dlg_HW_MRVT1, IDD_DLG_HW_MRVT, nullptr,
       {{FIELD_DATETIME, u"Время", true},
        {FIELD_CHOICE, u"Батарея", true},
        {FIELD_HEADER, u"Настройки устройства", true},
        {FIELD_CHOICE, u"формат сообщения", false},
        {FIELD_CHOICE, u"звуковое оповещение", false}}},
  };
  T_DEV_DATA_ZRG z;
  z.DevData.Vals_ZRG_CONN.SN.Val = kZ1;
  z.DevData.Vals_ZRG_CONN.IP_ADDR.Val = z1_.Addr();
  T_DEV_DATA_PLX p;
  p.DevData.Vals_PLX_CONN.SN.Val = kP1;
  p.DevData.Vals_PLX_CONN.IP_ADDR.Val = p1_.Addr();
  T_DEV_DATA_MRVT m;
  m.DevData.Vals_MRVT_CONN.SN.Val = kM1;
  m.DevData.Vals_MRVT_CONN.IP_ADDR.Val = m1_.Addr();
  T_DEV_DATA* recs[] = {DevList_ZRG.AddFoundDev_ZRG_UDP(&z), DevList_PLX.AddFoundDev_PLX_UDP(&p),
                        DevList_MRVT1.AddFoundDev_MRVT1_UDP(&m)};
  z1_.SetValue(0x03, 0x02, kZ1);
  z1_.SetClock(static_cast<std::uint32_t>(Time64()));
  p1_.SetValue(sim::Code(0x03, 0x02), kP1);
  p1_.SetClock(static_cast<std::uint32_t>(Time64()));
  m1_.SetValue(sim::Code(0x03, 0x02), kM1);
  m1_.SetClock6(Clock6(Time64()));
  for (int i = 0; i < 3; ++i) {
    const auto& c = pages[i];
    SCOPED_TRACE(c.idd);
    c.page->m_pDevData = recs[i];
    ASSERT_TRUE(c.page->Create(5, 0, 0, 1000, 760, c.idd, &desk_));
    std::vector<RowSpec> rows = info;
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    ExpectRows(c.page->m_list, rows);
    ExpectRows(c.page->m_listConn, {{FIELD_SN, u"Серийный номер", true}, {FIELD_IP, u"IP-адрес устройства", true}});
    CloseForm(c.page);
  }
}

// The hardware bar with the tree page beside the family pages: each networked family chosen
// in the combo shows its discovery page; a device found there and attached gets its access
// point under the selected location; selecting the point opens the device's parameter page
// with the controller's values in place of the family page.
class HwBarTest : public HwConnTest {
 protected:
  void SetUp() override {
    HwConnTest::SetUp();
    if (HasFatalFailure()) return;
    // The bar saves the configuration when it closes: into a folder of this test.
    work_ = cltest::UseTempWorkDir("/tmp/vst_hwbar_XXXXXX");
    ASSERT_FALSE(work_.empty());
    InitImgList();
    desk_.MoveWindow(0, 0, 1200, 760);
    ASSERT_TRUE(Dlg_HW_Cnfg.Create(2, 0, 30, 1200, 760, IDD_DLG_HW_CNFG, &desk_));
    Dlg_HW_Cnfg.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
    ASSERT_TRUE(Dlg_HW_AO.IsWindow());
  }
  void TearDown() override {
    if (Dlg_HW_Cnfg.IsWindow()) CloseForm(&Dlg_HW_Cnfg);
    page_ = nullptr;
    HwConnTest::TearDown();
    cltest::DropTempWorkDir(work_);
  }
  // Picks the combo item of a family as the user does.
  void Choose(DWORD family) {
    cExComboBox& cb = Dlg_HW_Cnfg.m_cb_DevType;
    for (int i = 0; i < cb.GetCount(); ++i)
      if (cb.GetItemData(i) == family) cb.SetCurSel(i);
    Dlg_HW_Cnfg.OnCbnSelendokDevType();
    ui_test::Pump();
  }
  std::string work_;
};

TEST_F(HwBarTest, FamilyPagesAttachAndParameterPages) {
  Connected();
  const std::uint32_t now = static_cast<std::uint32_t>(Time64());
  z1_.SetValue(0x03, 0x02, kZ1);
  z1_.SetValue(0x01, 0x01, 0x04030201);
  z1_.SetClock(now);
  p1_.SetValue(sim::Code(0x03, 0x02), kP1);
  p1_.SetValue(sim::Code(0x01, 0x01), 0x01000302);
  p1_.SetClock(now);
  m1_.SetValue(sim::Code(0x03, 0x02), kM1);
  m1_.SetValue(sim::Code(0x01, 0x01), 0x00000105);
  m1_.SetClock6(Clock6(Time64()));
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Проходная");
  Dlg_HW_AO.OnBnClickedButtonNewLocation();
  ASSERT_EQ(AO_Tree.GetCnt(), 1u);
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  const struct {
    DWORD family;
    cDlg_HW_FamConn* page;
    cDlg_HW_ConnDetail* detail;  // null: only shown
    cDlg_HW_Params* params;
    DWORD sn;
    const char* version;
  } cases[] = {
      {DEV_FAMILY_ZRG, &Dlg_HW_ZRG_Conn, &Dlg_HW_ZRG_ConnDetail, &Dlg_HW_ZRG, kZ1, "1.2.3.4"},
      {DEV_FAMILY_PLX, &Dlg_HW_PLX_Conn, &Dlg_HW_PLX_ConnDetail, &Dlg_HW_PLX, kP1, "2.3.0.1"},
      {DEV_FAMILY_MRVT1, &Dlg_HW_MRVT1_Conn, &Dlg_HW_MRVT1_ConnDetail, &Dlg_HW_MRVT1, kM1, "5.1.0.0"},
      {DEV_FAMILY_MRVT2, &Dlg_HW_MRVT2_Conn, nullptr, nullptr, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    // The location stays selected for the attaching.
    Dlg_HW_AO.m_tree_AO.SelectItem(ao->TreeItemData.hItem);
    ui_test::Pump();
    Choose(c.family);
    ASSERT_EQ(pCurrConnPage, c.page);
    ASSERT_TRUE(c.page->IsWindow() && c.page->IsWindowVisible());
    EXPECT_EQ(Dlg_HW_AO.m_pChild, nullptr);
    if (!c.detail) continue;
    page_ = c.page;
    page_->m_cmbIP.SetCurSel(0);
    page_->OnBnClickedButtonFindDevices();
    HTREEITEM found = page_->m_tree.GetRootItem();
    ASSERT_NE(found, 0u);
    page_->m_tree.SelectItem(found);
    ui_test::Pump();
    T_DEV_DATA* dev = c.detail->m_pDev;
    ASSERT_NE(dev, nullptr);
    ASSERT_EQ(dev->Data.SN, c.sn);
    const std::u16string name = u"точка " + Utf16FromUtf8(std::to_string(c.family));
    c.detail->m_edtName.SetWindowText(name.c_str());
    c.detail->OnBnClickedButtonAddAp();
    ASSERT_NE(dev->pE_AP, nullptr) << (BoxTexts().empty() ? "" : Utf8FromUtf16(BoxTexts().back()));
    auto* ap = static_cast<T_ELEM_AP_DEV*>(dev->pE_AP.get());
    EXPECT_EQ(ap->Data.pAO, ao);
    EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetItemText(ap->TreeItemData.hItem), name);
    EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetParentItem(ap->TreeItemData.hItem), ao->TreeItemData.hItem);
    // The point selected: its device's page replaces the family page.
    Dlg_HW_AO.m_tree_AO.SelectItem(ap->TreeItemData.hItem);
    ui_test::Pump(2);
    EXPECT_EQ(pCurrConnPage, nullptr);
    EXPECT_FALSE(c.page->IsWindowVisible());
    ASSERT_EQ(Dlg_HW_AO.m_pChild, c.params);
    ASSERT_TRUE(c.params->IsWindow() && c.params->IsWindowVisible());
    EXPECT_EQ(c.params->m_pDevData, dev);
    EXPECT_TRUE(c.params->m_bConnected);
    EXPECT_EQ(std::string(c.params->NumRowOf(0)->Txt), c.version);
    EXPECT_EQ(Dlg_HW_Cnfg.m_iLastDevFamily, -1);
    // Whole, in the area right of the tree.
    RECT tree{}, prm{}, cl{};
    Dlg_HW_AO.m_tree_AO.GetWindowRect(&tree);
    c.params->GetWindowRect(&prm);
    desk_.GetWindowRect(&cl);
    EXPECT_GE(prm.left, tree.right);
    EXPECT_LE(prm.right, cl.right);
    EXPECT_GE(prm.top, cl.top);
    EXPECT_LE(prm.bottom, cl.bottom);
    RECT save{};
    c.params->GetDlgItem(IDC_HW_PRM_SAVE)->GetWindowRect(&save);
    EXPECT_LE(save.right, prm.right) << "the save button inside the page";
  }
  EXPECT_EQ(ao->list_AP.GetCnt(), 3u);
  EXPECT_TRUE(BoxTexts().empty()) << Utf8FromUtf16(BoxTexts().front());
  // The tree page goes with the bar, and with it the detail pages' way of attaching.
  CloseForm(&Dlg_HW_Cnfg);
  EXPECT_EQ(pAddDevToAP, nullptr);
}

// A family page stands beside the tree page in the area below the bar, as high as the tree
// page, and its detail page lies between the two.
TEST_F(HwBarTest, FamilyPageBesideTheTree) {
  auto rect = [](CWnd& w) {
    RECT r{};
    w.GetWindowRect(&r);
    return r;
  };
  const RECT tree = rect(Dlg_HW_AO), bar = rect(Dlg_HW_Cnfg);
  const struct {
    DWORD family;
    cDlg_Form* page;
    cDlg_Form* detail;
  } cases[] = {{DEV_FAMILY_ZRG, &Dlg_HW_ZRG_Conn, &Dlg_HW_ZRG_ConnDetail},
               {DEV_FAMILY_MRVT2, &Dlg_HW_MRVT2_Conn, &Dlg_HW_MRVT2_ConnDetail},
               {DEV_FAMILY_QX_RS485, &Dlg_HW_QX_RS485_Conn, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    Choose(c.family);
    ASSERT_TRUE(c.page->IsWindow() && c.page->IsWindowVisible());
    const RECT pg = rect(*c.page);
    EXPECT_GE(pg.left, tree.right);
    EXPECT_LE(pg.right, bar.right);
    EXPECT_EQ(pg.top, tree.top);
    EXPECT_EQ(pg.bottom, tree.bottom);
    if (!c.detail) continue;
    ASSERT_TRUE(c.detail->IsWindow() && c.detail->IsWindowVisible());
    const RECT d = rect(*c.detail);
    EXPECT_GE(d.left, tree.right);
    EXPECT_LE(d.right, pg.left);
    EXPECT_GE(d.top, tree.top);
    EXPECT_LE(d.bottom, tree.bottom);
  }
}

// A family chosen while a device's page is open closes that page; the permission view hides
// the family page and clears the combo, and back in the hardware view the same family shows
// its page again.
TEST_F(HwBarTest, FamilyChoiceAgainstDevicePageAndViews) {
  z1_.SetValue(0x03, 0x02, kZ1);
  z1_.SetClock(static_cast<std::uint32_t>(Time64()));
  T_DEV_DATA_ZRG r;
  r.Data.SN = kZ1;
  r.DevData.Vals_ZRG_CONN.SN.Val = kZ1;
  r.DevData.Vals_ZRG_CONN.IP_ADDR.Val = z1_.Addr();
  T_DEV_DATA* dev = DevList_ZRG.AddFoundDev_ZRG_UDP(&r);
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Склад");
  Dlg_HW_AO.OnBnClickedButtonNewLocation();
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  Dlg_HW_AO.m_tree_AO.SelectItem(ao->TreeItemData.hItem);
  ui_test::Pump();
  T_ELEM_AP_DEV* ap = Dlg_HW_AO.AddDevToAP(u"турникет", dev);
  ASSERT_NE(ap, nullptr);
  Choose(DEV_FAMILY_ZRG);
  ASSERT_EQ(pCurrConnPage, &Dlg_HW_ZRG_Conn);
  Dlg_HW_AO.m_tree_AO.SelectItem(ap->TreeItemData.hItem);
  ui_test::Pump(2);
  ASSERT_EQ(Dlg_HW_AO.m_pChild, &Dlg_HW_ZRG);
  EXPECT_FALSE(Dlg_HW_ZRG_Conn.IsWindowVisible());

  Choose(DEV_FAMILY_PLX);
  EXPECT_EQ(Dlg_HW_AO.m_pChild, nullptr);
  EXPECT_FALSE(Dlg_HW_ZRG.IsWindow()) << "the device's page is closed";
  ASSERT_EQ(pCurrConnPage, &Dlg_HW_PLX_Conn);
  EXPECT_TRUE(Dlg_HW_PLX_Conn.IsWindowVisible());

  Dlg_HW_Cnfg.OnBnClickedRadioPZ();
  ui_test::Pump();
  EXPECT_EQ(pCurrConnPage, nullptr);
  EXPECT_FALSE(Dlg_HW_PLX_Conn.IsWindowVisible());
  EXPECT_EQ(Dlg_HW_Cnfg.m_cb_DevType.GetCurSel(), -1);
  EXPECT_FALSE(Dlg_HW_Cnfg.m_cb_DevType.IsWindowEnabled());

  Dlg_HW_Cnfg.OnBnClickedRadioAO();
  ui_test::Pump();
  EXPECT_TRUE(Dlg_HW_Cnfg.m_cb_DevType.IsWindowEnabled());
  Choose(DEV_FAMILY_PLX);
  EXPECT_EQ(pCurrConnPage, &Dlg_HW_PLX_Conn);
  EXPECT_TRUE(Dlg_HW_PLX_Conn.IsWindowVisible());
  EXPECT_TRUE(BoxTexts().empty()) << Utf8FromUtf16(BoxTexts().front());
}

// The RS-485 page on two simulated lines named in the port table: it opens on the second
// entry; the search finds the controllers at their bus addresses; the same port searched
// again sends nothing; a line where nothing answers changes nothing; a search of the port
// again keeps an answering controller (and its access point) and replaces one whose serial
// number changed.
class HwRs485Test : public HwBarTest {
 protected:
  void SetUp() override {
    map_ = vsttest::MakeTempDir("/tmp/vst_com_XXXXXX");
    ASSERT_FALSE(map_.empty());
    ASSERT_TRUE(cltest::StartRs485Lines(empty_, line_, map_ + "/com_ports.map"));
    line_.AddController(2);
    line_.SetSN(2, {0x00, 0x05, 0xF3, 0xA1});
    line_.AddController(5);
    line_.SetSN(5, {0x01, 0x02, 0x03, 0x04});
    HwBarTest::SetUp();
  }
  void TearDown() override {
    HwBarTest::TearDown();
    QX_RS485_ConnDev.ComPort.ClosePort();
    Dlg_HW_QX_RS485_Conn.m_StrComPortFullName.clear();
    Dlg_HW_QX_RS485_Conn.m_cbInd = Dlg_HW_QX_RS485_Conn.m_iComPort = -1;
    Dlg_HW_QX_RS485_Conn.m_pElemCom = nullptr;
    SetComPortMapFile("");
    line_.Stop();
    empty_.Stop();
    vsttest::RemoveDir(map_);
  }
  std::vector<std::u16string> SnColumn() {
    std::vector<std::u16string> v;
    for (int i = 0; i < 16; ++i) v.push_back(Dlg_HW_QX_RS485_Conn.m_list.GetItemText(i, 1));
    return v;
  }
  void Search(int port) {
    Dlg_HW_QX_RS485_Conn.m_cbPort.SetCurSel(port);
    Dlg_HW_QX_RS485_Conn.OnBnClickedButtonFindDevices();
  }
  sim::QxLineSim empty_, line_;
  std::string map_;
};

TEST_F(HwRs485Test, SearchAttachAndReconcile) {
  cDlg_HW_QX_RS485_Conn& pg = Dlg_HW_QX_RS485_Conn;
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Проходная");
  Dlg_HW_AO.OnBnClickedButtonNewLocation();
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  Dlg_HW_AO.m_tree_AO.SelectItem(ao->TreeItemData.hItem);
  ui_test::Pump();
  Choose(DEV_FAMILY_QX_RS485);
  ASSERT_EQ(pCurrConnPage, &pg);
  ASSERT_TRUE(pg.IsWindowVisible());
  ASSERT_EQ(pg.m_cbPort.GetCount(), 2);
  EXPECT_EQ(pg.m_cbPort.GetCurSel(), 1) << "the second entry";
  EXPECT_EQ(pg.m_cbPort.GetLBText(1), u"COM4 : USB-RS485");

  pg.OnBnClickedButtonFindDevices();
  std::vector<std::u16string> expect(16);
  expect[1] = u"0000390049";  // 00 05 F3 A1, sent most significant byte first
  expect[4] = u"0016909060";
  EXPECT_EQ(SnColumn(), expect);
  ASSERT_EQ(DevList_QX_RS485.GetCnt(), 2u);
  ASSERT_EQ(DevList_COM_PORT.GetCnt(), 1u);
  auto* com = static_cast<T_ELEM_COM*>(DevList_COM_PORT.GetFirst());
  EXPECT_EQ(com->iPort, 4);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<LONG>(com->arr_QX_Dev[i].iDev) > 0, i == 1 || i == 4) << i;
  auto* at2 = reinterpret_cast<T_DEV_DATA_QX_RS485*>(pg.m_list.GetItemData(1));
  ASSERT_NE(at2, nullptr);
  EXPECT_EQ(at2->DevData.Vals_QX_RS485_CONN.iDev, 2);
  EXPECT_EQ(at2->DevData.Vals_QX_RS485_CONN.Port, 4) << "the controller's own port";

  line_.ClearRequests();
  pg.OnBnClickedButtonFindDevices();
  EXPECT_TRUE(line_.Requests().empty()) << "the same port is not searched again";
  EXPECT_EQ(SnColumn(), expect);

  // Attached; a second time refused.
  pg.m_list.SelectCell(1, 1);
  pg.m_edtName.SetWindowText(u"дверь 1");
  pg.OnBnClickedButtonAddDevToAP();
  ASSERT_NE(at2->pE_AP, nullptr);
  T_ELEM_AP_DEV* ap = at2->pE_AP;
  EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetItemText(ap->TreeItemData.hItem), u"дверь 1");
  pg.OnBnClickedButtonAddDevToAP();
  EXPECT_EQ(BoxTexts().back(), u"QX устройство уже добавлено в расположение");
  pg.m_list.SelectCell(0, 1);
  pg.OnBnClickedButtonAddDevToAP();
  EXPECT_EQ(BoxTexts().back(), u"Не выбрано VMD устройство");

  Search(0);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 2u) << "nothing answered on the other line";
  EXPECT_EQ(DevList_COM_PORT.GetCnt(), 1u);
  EXPECT_EQ(SnColumn(), std::vector<std::u16string>(16));

  line_.SetSN(5, {0x0A, 0x0B, 0x0C, 0x0D});
  Search(1);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 2u);
  EXPECT_EQ(DevList_COM_PORT.GetCnt(), 1u) << "the port's entry is reused";
  EXPECT_EQ(reinterpret_cast<T_DEV_DATA_QX_RS485*>(pg.m_list.GetItemData(1)), at2) << "kept";
  EXPECT_EQ(at2->pE_AP.get(), ap);
  expect[4] = u"0168496141";
  EXPECT_EQ(SnColumn(), expect);

  // The unattached controller at address 5 deleted: its element, slot and row go.
  pg.m_list.SelectCell(4, 1);
  pg.OnBnClickedButtonDel();
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 1u);
  EXPECT_EQ(com->arr_QX_Dev[4].iDev, 0u);
  expect[4].clear();
  EXPECT_EQ(SnColumn(), expect);
  EXPECT_EQ(pg.m_list.GetItemData(4), 0u);
}

// A controller found on the line and attached: selecting its access point shows the
// controller's parameter page beside the tree with the controller's values, and another
// point replaces it with that device's page.
TEST_F(HwRs485Test, AccessPointShowsTheControllersPage) {
  line_.SetValue(2, 0x01, 0x01, 0x04030201);
  line_.SetValue(2, 0x09, 0x04, 30);
  const std::uint32_t now = static_cast<std::uint32_t>(Time64());
  line_.SetClock(2, {static_cast<BYTE>(now >> 24), static_cast<BYTE>(now >> 16), static_cast<BYTE>(now >> 8),
                     static_cast<BYTE>(now)});
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Проходная");
  Dlg_HW_AO.OnBnClickedButtonNewLocation();
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  Dlg_HW_AO.m_tree_AO.SelectItem(ao->TreeItemData.hItem);
  ui_test::Pump();
  Choose(DEV_FAMILY_QX_RS485);
  cDlg_HW_QX_RS485_Conn& pg = Dlg_HW_QX_RS485_Conn;
  pg.OnBnClickedButtonFindDevices();
  pg.m_list.SelectCell(1, 1);
  pg.m_edtName.SetWindowText(u"дверь 1");
  pg.OnBnClickedButtonAddDevToAP();
  auto* dev = reinterpret_cast<T_DEV_DATA_QX_RS485*>(pg.m_list.GetItemData(1));
  ASSERT_NE(dev, nullptr);
  ASSERT_NE(dev->pE_AP, nullptr);
  T_ELEM_AP_DEV* ap = dev->pE_AP;
  // The same controller also behind a converter's channel (nothing answers there).
  T_DEV_DATA_QX_UDP* eth = DevList_QX_UDP.AddDev_QX_UDP(4, 0x01020304);
  eth->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = htonl(0x7F0000FEu);
  eth->DevData.Vals_QX_ETH_CONN.I_CH.Val = 0;
  T_ELEM_AP_DEV* ap2 = Dlg_HW_AO.AddDevToAP(u"дверь 2", eth);
  ASSERT_NE(ap2, nullptr);
  ASSERT_EQ(BoxTexts(), std::vector<std::u16string>{u"Ошибка обмена данными с устройством."}) << "its store not cleared";

  Dlg_HW_AO.m_tree_AO.SelectItem(ap->TreeItemData.hItem);
  ui_test::Pump(2);
  EXPECT_EQ(pCurrConnPage, nullptr);
  ASSERT_EQ(Dlg_HW_AO.m_pChild, &Dlg_HW_QX_RS485);
  ASSERT_TRUE(Dlg_HW_QX_RS485.IsWindow() && Dlg_HW_QX_RS485.IsWindowVisible());
  EXPECT_EQ(Dlg_HW_QX_RS485.m_pDevData, dev);
  EXPECT_EQ(Dlg_HW_QX_RS485.m_pE_AP_Dev, ap);
  EXPECT_EQ(std::string(Dlg_HW_QX_RS485.NumRowOf(QX_V_SW_VER)->Txt), "1.2.3.4");
  EXPECT_EQ(std::string(Dlg_HW_QX_RS485.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "3000");
  EXPECT_EQ(BoxTexts().size(), 1u) << Utf8FromUtf16(BoxTexts().back());

  ETH_UDP_Dev.arr_QX_UDP_Devs[0].Bind(0, 0);
  Dlg_HW_AO.m_tree_AO.SelectItem(ap2->TreeItemData.hItem);
  ui_test::Pump(2);
  EXPECT_FALSE(Dlg_HW_QX_RS485.IsWindow()) << "closed for the other point";
  ASSERT_EQ(Dlg_HW_AO.m_pChild, &Dlg_HW_QX_UDP);
  EXPECT_EQ(Dlg_HW_QX_UDP.m_pDevData, eth);
  ASSERT_EQ(BoxTexts().size(), 2u);
  EXPECT_EQ(BoxTexts()[1], u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения.");
  ETH_UDP_Dev.arr_QX_UDP_Devs[0].Sock.Close();
}

// The page beside the tree holds its texts whole, its controls apart, and its list shows the
// 16 bus addresses without scrolling.
TEST_F(HwRs485Test, PageHoldsItsTextsAndRows) {
  cDlg_HW_QX_RS485_Conn& pg = Dlg_HW_QX_RS485_Conn;
  Choose(DEV_FAMILY_QX_RS485);
  ASSERT_TRUE(pg.IsWindowVisible());
  const auto tree = ui_test::WindowTree(pg.m_hWnd);
  const std::string dump = ui_test::DumpWindowTree(tree);
  for (UINT id : {IDC_HW_RS485_REFRESH, IDC_HW_RS485_FIND, IDC_HW_RS485_ADD_AP, IDC_HW_RS485_CAPTION}) {
    CWnd* w = pg.GetDlgItem(static_cast<int>(id));
    ASSERT_NE(w, nullptr) << id;
    const std::u16string text = w->GetWindowTextW();
    RECT rc{};
    w->GetClientRect(&rc);
    const SIZE sz = MeasureTextLine(w->GetFont(), text.c_str(), static_cast<int>(text.size()));
    const int pad = id == IDC_HW_RS485_CAPTION ? 0 : 8;
    EXPECT_LE(sz.cx + pad, rc.right - rc.left) << Utf8FromUtf16(text) << "\n" << dump;
  }
  std::vector<const ui_test::WindowInfo*> shown;
  for (const auto& w : tree)
    if (w.depth == 1 && w.visible) shown.push_back(&w);
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const RECT& a = shown[i]->rect;
      const RECT& b = shown[j]->rect;
      EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
          << shown[i]->id << " and " << shown[j]->id << "\n" << dump;
    }
  RECT client{}, last{};
  pg.m_list.GetClientRect(&client);
  ASSERT_TRUE(pg.m_list.GetItemRect(15, &last, LVIR_BOUNDS));
  EXPECT_LE(last.bottom, client.bottom) << dump;
  const ui_test::WindowInfo* header = nullptr;
  for (const auto& w : tree)
    if (w.className == u"SysHeader32") header = &w;
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->rect.right - header->rect.left, client.right - client.left) << "no vertical scroll bar\n" << dump;
  // The address column without a title, 55 pixels, left; "SN" centred, the list's width less 60.
  RECT wr{};
  pg.m_list.GetWindowRect(&wr);
  const struct {
    const char16_t* title;
    int fmt, width;
  } cols[] = {{u"", HDF_LEFT, 55}, {u"SN", HDF_CENTER, static_cast<int>(wr.right - wr.left) - 60}};
  for (int i = 0; i < 2; ++i) {
    WCHAR title[16] = {};
    HDITEMW hi{};
    hi.mask = HDI_TEXT | HDI_FORMAT;
    hi.pszText = title;
    hi.cchTextMax = 16;
    ASSERT_TRUE(pg.m_list.GetHeaderCtrl()->GetItem(i, &hi));
    EXPECT_EQ(std::u16string(title), cols[i].title) << i;
    EXPECT_EQ(hi.fmt & (HDF_LEFT | HDF_RIGHT | HDF_CENTER), cols[i].fmt) << i;
    EXPECT_EQ(pg.m_list.GetColumnWidth(i), cols[i].width) << i;
  }
}

// The ZRG page with its detail page on a real X server, after a search and a selection.
class HwConnTestOnX : public HwConnTest {};
TEST_F(HwConnTestOnX, ZrgPages) {
  Connected();
  Open(Dlg_HW_ZRG_Conn);
  page_->OnBnClickedButtonFindDevices();
  page_->m_tree.SelectItem(page_->m_tree.GetRootItem());
  ui_test::Pump(4);
  ASSERT_NE(Dlg_HW_ZRG_ConnDetail.m_pDev, nullptr);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_zrg_discovery");
}

// The RS-485 page beside the tree on a real X server, after a search of the line.
class HwRs485TestOnX : public HwRs485Test {};
TEST_F(HwRs485TestOnX, Page) {
  Choose(DEV_FAMILY_QX_RS485);
  ASSERT_EQ(pCurrConnPage, &Dlg_HW_QX_RS485_Conn);
  Dlg_HW_QX_RS485_Conn.OnBnClickedButtonFindDevices();
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_rs485");
}

TEST_F(HwConnTestOnX, TerminalPage) {
  T_DEV_DATA_MRVT r;
  r.Data.SN = kM1;
  r.DevData.Vals_MRVT_CONN.SN.Val = kM1;
  r.DevData.Vals_MRVT_CONN.IP_ADDR.Val = m1_.Addr();
  m1_.SetValue(sim::Code(0x03, 0x02), kM1);
  m1_.SetClock6(Clock6(Time64()));
  Dlg_HW_MRVT1.m_pDevData = DevList_MRVT1.AddFoundDev_MRVT1_UDP(&r);
  desk_.MoveWindow(0, 0, 1000, 600);
  ASSERT_TRUE(Dlg_HW_MRVT1.Create(5, 0, 0, 1000, 600, IDD_DLG_HW_MRVT, &desk_));
  Dlg_HW_MRVT1.ShowWindow(SW_SHOWNORMAL);
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_mrvt_params");
  CloseForm(&Dlg_HW_MRVT1);
}

class PlxParamsTestOnX : public PlxParamsTest {};
TEST_F(PlxParamsTestOnX, Page) {
  p1_.SetClock(Now());
  OpenPage();
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_plx_params");
}

// The choice lists of the parameter pages, opened on a real X server: the lines are painted in
// the theme's list colours with their texts (the pages are globals built before the theme,
// and a list that kept the colours of that moment painted solid black lines).
TEST_F(PlxParamsTestOnX, ChoiceListShowsItsTexts) {
  p1_.SetClock(Now());
  OpenPage();
  cExListBox& list = Dlg_HW_PLX.m_list;
  int row = -1;
  for (int i = 0; i < list.RowCount; ++i) {
    const auto* r = static_cast<const T_FIELD_DATA*>(list.Rows[i]);
    if (std::u16string(r->Caption, static_cast<std::size_t>(r->CaptionLen)) == u"Тип замка") row = i;
  }
  ASSERT_GE(row, 0);
  RECT cell{};
  list.GetItemRect(row, &cell);
  ui_test::Click(list.m_hWnd, list.ColX + 20, (cell.top + cell.bottom) / 2);
  ui_test::Pump(2);
  cAdjListBox& choice = list.Editor.Popup;
  ASSERT_TRUE(::IsWindow(choice.m_hWnd));
  ASSERT_EQ(choice.GetCount(), 3);
  const QImage shot = ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_plx_lock_type_list");
  RECT desk{}, r{};
  ::GetWindowRect(desk_.m_hWnd, &desk);
  const QColor bck(GetRValue(Layout.clr_LB_bck), GetGValue(Layout.clr_LB_bck), GetBValue(Layout.clr_LB_bck));
  for (int line = 0; line < choice.GetCount(); ++line) {
    SCOPED_TRACE(line);
    choice.GetItemRect(line, &r);
    ::ClientToScreen(choice.m_hWnd, reinterpret_cast<POINT*>(&r));
    ::ClientToScreen(choice.m_hWnd, reinterpret_cast<POINT*>(&r) + 1);
    int background = 0, text = 0, all = 0;
    for (int y = r.top + 2; y < r.bottom - 2; ++y)
      for (int x = r.left + 2; x < r.right - 2; ++x, ++all) {
        const QColor c(shot.pixel(x - desk.left, y - desk.top));
        if (c == bck) ++background;
        else if (c.lightness() < 200) ++text;
      }
    EXPECT_GT(background, all / 2) << "the line's background";
    EXPECT_GT(text, 20) << "the line's text";
    EXPECT_LT(text, all / 4);
  }
}

class ZrgParamsTestOnX : public ZrgParamsTest {};
TEST_F(ZrgParamsTestOnX, Page) {
  z1_.SetClock(Now());
  OpenPage();
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_zrg_params");
}

}  // namespace
