// The ETH converter pages against a simulated converter with QX controllers on its channels
// (loopback): the channel search and the controller grid, the converter page (its grid, the
// cell selection, attaching, the search of the three channels, restart and reset), and the
// converters page (the search by broadcast and by address, a moved converter, the selection
// that redirects the channels to the server, deleting). The discovery binds the fixed port
// 7000: the program runs alone (in its own network namespace).
#include <arpa/inet.h>

#include <array>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disc_sim.h"
#include "eth_sim.h"
#include "platform/net/netif.h"
#include "prj/client/client.h"
#include "prj/funct/adapters.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/data/hw_cnfg.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/funct/log.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_eth.h"
#include "prj/gui/client/cdlg_hw_eth_conn.h"
#include "prj/gui/cntrls/layout.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/prj/hw/family_state.h"
#include "tests/support/common/test_common.h"
#include "tests/support/gui/workstation_test.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using SN4 = std::array<BYTE, 4>;
// Serial numbers as the controllers send them (most significant byte of the printed number
// first) and the word the records keep.
constexpr SN4 kQ1 = {0x00, 0x05, 0xF3, 0xA1}, kQ5 = {0x01, 0x02, 0x03, 0x04}, kQ5b = {0x0A, 0x0B, 0x0C, 0x0D};
DWORD Word(const SN4& b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<DWORD>(b[3]) << 24); }

// The log of the program in a folder of the test; Since() gives what was written after the
// mark was taken.
class TestLog {
 public:
  TestLog() {
    dir_ = vsttest::MakeTempDir("/tmp/vst_eth_XXXXXX");
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(dir_ + "/"));
    LogOpen(u"eth.log", false);
  }
  ~TestLog() {
    LogResetState();
    vsttest::RemoveDir(dir_);
  }
  std::string All() const {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }

 private:
  std::string dir_;
};
TestLog* g_Log = nullptr;

class LogMark {
 public:
  LogMark() : from_(g_Log->All().size()) {}
  std::string Since() const {
    const std::string all = g_Log->All();
    return all.size() > from_ ? all.substr(from_) : std::string();
  }

 private:
  std::size_t from_;
};

// The converter simulator with the family sockets of this process on ephemeral ports.
class EthFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Log = &log_;
    ASSERT_TRUE(conv_.Start());
    ASSERT_TRUE(ETH_UDP_Dev.Bind(0, 0));
    for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ASSERT_TRUE(ch.Bind(0, 0));
    hwtest::SetFamilyReplyWaits(250);
    SetClock(&clock_);
    T_DEV_DATA_ETH r;
    r.Data.SN = kConvSN;
    r.DevData.Vals.SN.Val = kConvSN;
    r.DevData.Vals.IP_ADDR.Val = conv_.Addr();
    conv_rec_ = DevList_ETH.AddFoundDev_ETH_UDP(&r);
    FastFind = 1;
  }
  void TearDown() override {
    SetClock(nullptr);
    hwtest::RestoreFamilyReplyWaits();
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    ETH_UDP_Dev.Sock.Close();
    for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ch.Sock.Close();
    ClearHW_Cnfg();
    conv_.Stop();
  }
  QX_FIND_RSLT Find(int ch) { return Find_QX_Devs({conv_rec_, ETH_QX_CH_PORT + ch, ch}); }
  T_ETH_CH_DATA& Ch(int ch) { return conv_rec_->DevData.ChData[ch]; }
  T_DEV_DATA_QX_UDP* At(int ch, int addr) { return Ch(ch).QX_DevData[addr - 1].pDevData; }
  // An access object of the configuration with a point for the controller.
  T_ELEM_AP_DEV* Attach(T_DEV_DATA* d) {
    if (!ao_) {
      T_ELEM_AO ao;
      ao.EDT = HW_CNFG_IT_LOCATION;
      wcsncpy16(ao.Txt, TREE_TXT_LEN, u"Склад");
      ao_ = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
    }
    T_ELEM_AP_DEV ap;
    ap.EDT = d->Data.Type;
    wcsncpy16(ap.Txt, TREE_TXT_LEN, u"дверь");
    ap.Data.iDev = d->iE;
    ap.Data.pDev = d;
    ap.Data.iAO = ao_->iE;
    ap.Data.pAO = ao_;
    auto* p = static_cast<T_ELEM_AP_DEV*>(ao_->list_AP.Add(&ap, sizeof ap));
    d->pE_AP = p;
    d->Data.iAP = p->iE;
    d->Data.iAO = ao_->iE;
    d->Data.bAttached = 1;
    return p;
  }

  static constexpr DWORD kConvSN = 0x44332211;
  TestLog log_;
  sim::EthSim conv_;
  hwtest::PrivateFamilyMutexes mutexes_;
  vsttest::FastSleepClock clock_;
  T_DEV_DATA_ETH* conv_rec_ = nullptr;
  T_ELEM_AO* ao_ = nullptr;
};

// ---- the channel search ----------------------------------------------------------------------

class FindQxTest : public EthFixture, public ::testing::WithParamInterface<BYTE> {};

// Added, kept, replaced, deleted: the channel's slots and the controller list follow the line
// in either way of asking; the other channels are left alone.
TEST_P(FindQxTest, ChannelFollowsTheLine) {
  FastFind = GetParam();
  conv_.AddQx(1, 1, kQ1);
  conv_.AddQx(1, 5, kQ5);
  conv_.AddQx(0, 2, kQ1);  // another channel's controller is not searched
  LogMark log;
  ASSERT_EQ(Find(1), QX_FIND_DONE);
  EXPECT_EQ(Ch(1).NumOfQX_Devs, 2u);
  ASSERT_EQ(DevList_QX_UDP.GetCnt(), 2u);
  T_DEV_DATA_QX_UDP* d1 = At(1, 1);
  T_DEV_DATA_QX_UDP* d5 = At(1, 5);
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(d5, nullptr);
  for (int a = 1; a <= 16; a++)
    if (a != 1 && a != 5) {
      EXPECT_EQ(At(1, a), nullptr) << a;
    }
  EXPECT_EQ(Ch(1).QX_DevData[4].SN, Word(kQ5));
  EXPECT_EQ(Ch(1).QX_DevData[4].iDev, 5u);
  const T_VALS_QX_ETH_CONN& c = d5->DevData.Vals_QX_ETH_CONN;
  EXPECT_EQ(d5->Data.SN, Word(kQ5));
  EXPECT_EQ(d5->Data.Type, DEV_TYPE_QX_UDP);
  EXPECT_EQ(c.SN.Val, Word(kQ5));
  EXPECT_EQ(c.I_DEV.Val, 5u);
  EXPECT_EQ(c.I_CH.Val, 1u);
  EXPECT_EQ(c.SN_ETH.Val, kConvSN);
  EXPECT_EQ(c.IP_ADDR.Val, conv_.Addr());
  EXPECT_EQ(Ch(0).NumOfQX_Devs, 0u);
  EXPECT_NE(log.Since().find("Found. iDev: 5   SN: 0067305985"), std::string::npos) << log.Since();
  for (const auto& r : conv_.QxRequests()) EXPECT_EQ(r.Ch, 1);

  // The same line again: the same records.
  ASSERT_EQ(Find(1), QX_FIND_DONE);
  EXPECT_EQ(At(1, 1), d1);
  EXPECT_EQ(At(1, 5), d5);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 2u);

  // Another controller at 5 replaces the attached one, whose access point goes with it.
  Attach(d5);
  conv_.AddQx(1, 5, kQ5b);
  LogMark log2;
  ASSERT_EQ(Find(1), QX_FIND_DONE);
  EXPECT_EQ(Ch(1).NumOfQX_Devs, 2u);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 2u);
  ASSERT_NE(At(1, 5), nullptr);
  EXPECT_EQ(At(1, 5)->Data.SN, Word(kQ5b));
  EXPECT_EQ(At(1, 5)->Data.iAP, 0u);
  EXPECT_EQ(ao_->list_AP.GetCnt(), 0u) << "the point left with the old controller";
  EXPECT_NE(log2.Since().find("Replaced. iDev: 5"), std::string::npos);

  // The controller at 1 no longer answers.
  conv_.RemoveQx(1, 1);
  LogMark log3;
  ASSERT_EQ(Find(1), QX_FIND_DONE);
  EXPECT_EQ(Ch(1).NumOfQX_Devs, 1u);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 1u);
  EXPECT_EQ(At(1, 1), nullptr);
  EXPECT_EQ(Ch(1).QX_DevData[0].SN, DEV_VAL_NONE);
  EXPECT_EQ(Ch(1).QX_DevData[0].iDev, DEV_VAL_NONE);
  EXPECT_NE(log3.Since().find("Deleted. iDev: 1"), std::string::npos);
}

// A channel where no address answers keeps its controllers (and their access points), and
// says so; the converter unreachable alike.
TEST_P(FindQxTest, SilentChannelChangesNothing) {
  FastFind = GetParam();
  conv_.AddQx(2, 3, kQ1);
  ASSERT_EQ(Find(2), QX_FIND_DONE);
  T_DEV_DATA_QX_UDP* d = At(2, 3);
  ASSERT_NE(d, nullptr);
  T_ELEM_AP_DEV* ap = Attach(d);
  sim::EthSimFaults silent;
  silent.Silent = true;
  conv_.SetChFaults(2, silent);
  LogMark log;
  EXPECT_EQ(Find(2), QX_FIND_SILENT);
  EXPECT_EQ(At(2, 3), d);
  EXPECT_EQ(d->pE_AP.get(), ap);
  EXPECT_EQ(Ch(2).NumOfQX_Devs, 1u);
  EXPECT_NE(log.Since().find("Find_QX_Devs. Ch: 2   no reply at any address, nothing changed"), std::string::npos);
  conv_.Stop();
  EXPECT_EQ(Find(2), QX_FIND_SILENT);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 1u);
}

// Short replies at one address are dropped (the address counts as silent and loses its
// controller). STX ETX alone and a cut frame with its header are logged with their length
// ("Wtong reply len"); a frame shorter than its header (10 characters: 4 bytes) names no
// controller and no command, so the device layer refuses it as it refuses a late reply
// ("Err. reply refused") and the search never sees its length. A line whose only answer is
// STX ETX is not silent.
TEST_P(FindQxTest, ShortRepliesAreDropped) {
  FastFind = GetParam();
  const struct {
    int len;
    const char* line;
  } cases[] = {{10, "Err. reply refused: 4 bytes"}, {2, "Wtong reply len: 2"}, {18, "Wtong reply len: 18"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.len);
    conv_.AddQx(0, 1, kQ1);
    conv_.AddQx(0, 7, kQ5);
    ASSERT_EQ(Find(0), QX_FIND_DONE);
    ASSERT_NE(At(0, 7), nullptr);
    conv_.SetQxReplyLen(0, 7, c.len);
    LogMark log;
    ASSERT_EQ(Find(0), QX_FIND_DONE);
    EXPECT_EQ(At(0, 7), nullptr);
    EXPECT_NE(At(0, 1), nullptr);
    EXPECT_EQ(Ch(0).NumOfQX_Devs, 1u);
    const std::string got = log.Since();
    EXPECT_NE(got.find(c.line), std::string::npos) << got;
    if (c.len == 10) {
      EXPECT_EQ(got.find("Wtong reply len"), std::string::npos) << got;
    }
    conv_.SetQxReplyLen(0, 7, -1);
  }
  conv_.RemoveQx(0, 1);
  conv_.SetQxReplyLen(0, 7, 2);
  EXPECT_EQ(Find(0), QX_FIND_DONE) << "STX ETX is an answer";
  EXPECT_EQ(Ch(0).NumOfQX_Devs, 0u);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, FindQxTest, ::testing::Values(BYTE{1}, BYTE{0}),
                         [](const auto& i) { return std::string(i.param ? "Fast" : "OneByOne"); });

TEST_F(EthFixture, FastSearchSendsAllThenCollects) {
  conv_.AddQx(0, 16, kQ1);
  ASSERT_EQ(Find(0), QX_FIND_DONE);
  const auto rq = conv_.QxRequests();
  ASSERT_EQ(rq.size(), 16u) << "one request per address, none repeated";
  for (int a = 1; a <= 16; a++) EXPECT_EQ(rq[a - 1].Frame[0], a);
  EXPECT_GE(clock_.slept.load(), 1600u) << "100 ms after every send";
  EXPECT_NE(At(0, 16), nullptr);
}

// With the converter's family held elsewhere beyond the wait, nothing is asked or changed.
TEST_F(EthFixture, LockHeldElsewhere) {
  conv_.AddQx(0, 1, kQ1);
  DevLockWaitMs = 200;
  hwtest::FamilyLockHolder other(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_EVNTS);
  EXPECT_EQ(Find(0), QX_FIND_NO_LOCK);
  EXPECT_TRUE(conv_.QxRequests().empty());
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 0u);
  other.Release();
  EXPECT_EQ(Find(0), QX_FIND_DONE);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 1u);
}

// ---- the grid --------------------------------------------------------------------------------

class QxGridTest : public EthFixture {
 protected:
  void SetUp() override {
    EthFixture::SetUp();
    desk_.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 500}, nullptr, 0);
    ASSERT_TRUE(grid_.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, RECT{0, 0, 480, 480}, &desk_, 1027));
    grid_.InsertColumn(0, u"", LVCFMT_LEFT, 55);
    for (int c = 1; c <= 3; c++) grid_.InsertColumn(c, u"", LVCFMT_CENTER, 120);
    for (int r = 0; r < 16; r++) {
      grid_.InsertItem(r, u"");
      grid_.SetItemData(r, 0xFFFFFFFF);
      for (int c = 1; c <= 3; c++) grid_.SetItemText(r, c, u"x");
    }
  }
  void TearDown() override {
    grid_.DestroyWindow();
    desk_.DestroyWindow();
    EthFixture::TearDown();
  }
  CWnd desk_;
  cTblCntrl grid_;
};

TEST_F(QxGridTest, TextsAndStateBytes) {
  conv_.AddQx(0, 1, kQ1);
  conv_.AddQx(1, 1, kQ5);
  conv_.AddQx(2, 5, kQ5b);
  for (int ch = 0; ch < 3; ch++) ASSERT_EQ(Find(ch), QX_FIND_DONE);
  Attach(At(1, 1));
  Fill_QX_DevsList(&grid_, conv_rec_);
  const struct {
    int row, col;
    const char16_t* text;
  } cells[] = {{0, 1, u"0000390049"}, {0, 2, u"0016909060"}, {0, 3, u""},
               {4, 1, u""},           {4, 2, u""},           {4, 3, u"0168496141"},
               {15, 1, u""}};
  for (const auto& c : cells) EXPECT_EQ(grid_.GetItemText(c.row, c.col), c.text) << c.row << "," << c.col;
  EXPECT_EQ(grid_.GetItemData(0), 0x00000201u) << "channel 0 free of points, channel 1 in one";
  EXPECT_EQ(grid_.GetItemData(4), 0x00010000u);
  for (int r : {1, 2, 3, 5, 15}) EXPECT_EQ(grid_.GetItemData(r), 0u) << r;
  // A record-less slot or an emptied channel shows nothing.
  Ch(2).NumOfQX_Devs = 0;
  Fill_QX_DevsList(&grid_, conv_rec_);
  EXPECT_EQ(grid_.GetItemText(4, 3), u"");
  EXPECT_EQ(grid_.GetItemData(4), 0u);
}

// ---- the converter page ----------------------------------------------------------------------

// The hardware bar with its tree page (where attaching puts the access points) and the
// converter page beside it, as the converters page makes it.
class EthPageTest : public EthFixture {
 protected:
  void SetUp() override {
    EthFixture::SetUp();
    if (HasFatalFailure()) return;
    work_ = cltest::UseTempWorkDir("/tmp/vst_hweth_XXXXXX");
    ASSERT_FALSE(work_.empty());
    if (!hImgList) InitImgList();
    desk_.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1300, 800}, nullptr, 0);
    ASSERT_TRUE(Dlg_HW_Cnfg.Create(2, 0, 30, 1300, 770, IDD_DLG_HW_CNFG, &desk_));
    Dlg_HW_Cnfg.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
    ASSERT_TRUE(Dlg_HW_AO.IsWindow());
    Dlg_HW_AO.m_cb_Name.SetWindowText(u"Проходная");
    Dlg_HW_AO.OnBnClickedButtonNewLocation();
    ao_page_ = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
    ASSERT_NE(ao_page_, nullptr);
    Dlg_HW_AO.m_tree_AO.SelectItem(ao_page_->TreeItemData.hItem);
    ui_test::Pump();
  }
  void TearDown() override {
    if (Dlg_HW_ETH.IsWindow()) CloseForm(&Dlg_HW_ETH);
    Dlg_HW_ETH.Unbind();
    if (Dlg_HW_Cnfg.IsWindow()) CloseForm(&Dlg_HW_Cnfg);
    desk_.DestroyWindow();
    EthFixture::TearDown();
    cltest::DropTempWorkDir(work_);
  }
  void OpenPage() {
    ASSERT_TRUE(Dlg_HW_ETH.Create(5, 260, 70, 1300, 780, IDD_DLG_HW_ETH, &desk_));
    Dlg_HW_ETH.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  // What the converters page does when it binds the converter.
  void Bind() {
    Dlg_HW_ETH.m_pDevData = conv_rec_;
    Dlg_HW_ETH.BindVals(&conv_rec_->DevData.Vals);
    Fill_QX_DevsList(&Dlg_HW_ETH.m_grid, conv_rec_);
  }
  // A click in the middle of a grid cell, as the user makes it.
  void ClickCell(int row, int col) {
    cTblCntrl& g = Dlg_HW_ETH.m_grid;
    RECT rc{};
    ASSERT_TRUE(g.GetSubItemRect(row, col, LVIR_BOUNDS, &rc));
    ui_test::Click(g.m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ui_test::Pump();
  }
  bool Yellow() {
    cDlg_HW_ETH& p = Dlg_HW_ETH;
    HDC dc = GetDC(p.m_edtName.m_hWnd);
    const bool y = p.OnCtlColor(dc, &p.m_edtName, CTLCOLOR_EDIT) == Layout.hBr_Yellow;
    ReleaseDC(p.m_edtName.m_hWnd, dc);
    return y;
  }
  std::vector<std::u16string> BoxTexts() const { return ui_test::BoxTexts(boxes_); }

  std::string work_;
  CWnd desk_;
  T_ELEM_AO* ao_page_ = nullptr;
  ui_test::MessageBoxRecorder boxes_{ui_test::ReadInfoBox};
};

TEST_F(EthPageTest, OpensWithItsGridAndHiddenControls) {
  FastFind = 0;
  OpenPage();
  cDlg_HW_ETH& p = Dlg_HW_ETH;
  cTblCntrl& g = p.m_grid;
  ASSERT_EQ(g.GetItemCount(), 16);
  EXPECT_EQ(g.GetItemText(0, 0), u" 1");
  EXPECT_EQ(g.GetItemText(15, 0), u"16");
  const char16_t* titles[] = {u"", u"Канал 1 / XP7", u"Канал 2 / XP5", u"Канал 3 / XP3"};
  for (int c = 0; c < 4; c++) {
    WCHAR t[64] = {};
    HDITEMW it{};
    it.mask = HDI_TEXT;
    it.pszText = t;
    it.cchTextMax = 64;
    ASSERT_TRUE(g.GetHeaderCtrl()->GetItem(c, &it)) << c;
    EXPECT_EQ(std::u16string(t), titles[c]);
  }
  for (int r = 0; r < 16; r++) EXPECT_EQ(g.GetItemData(r), 0u);
  EXPECT_EQ(ui_test::TemplateMismatches(p.m_hWnd, IDD_DLG_HW_ETH), "") << ui_test::DumpWindowTree(p.m_hWnd);
  EXPECT_EQ(FastFind, 1);
  EXPECT_EQ(p.IsDlgButtonChecked(IDC_HW_ETH_FAST), BST_CHECKED);
  for (UINT id : {IDC_HW_ETH_RESTART, IDC_HW_ETH_RESET, IDC_HW_ETH_FAST, IDC_HW_ETH_SAVE_CONN})
    EXPECT_FALSE(p.GetDlgItem(id)->IsWindowVisible()) << id;
  p.OnBnClickedCheckFast();
  EXPECT_EQ(FastFind, 0);
  p.OnBnClickedCheckFast();
  EXPECT_EQ(FastFind, 1);
  // Without a converter: only the messages, nothing sent.
  p.OnBnClickedButtonFindDevices();
  p.OnBnClickedButtonAddAccessPoint();
  p.OnBnClickedRestart();
  EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{u"Не выбран HJ E конвертер", u"Не выбран HJ E конвертер"}));
  EXPECT_TRUE(conv_.QxRequests().empty());
  EXPECT_TRUE(conv_.Requests().empty());
}

// The search of the three channels fills the grid; a chosen cell proposes a name (on yellow)
// or shows its access point's; attaching the controller of column 2 marks only byte 1 of
// its row; attaching it again is refused.
TEST_F(EthPageTest, SearchSelectAndAttach) {
  conv_.AddQx(0, 1, kQ1);
  conv_.AddQx(1, 1, kQ5);
  conv_.AddQx(2, 4, kQ5b);
  OpenPage();
  Bind();
  cDlg_HW_ETH& p = Dlg_HW_ETH;
  EXPECT_EQ(std::string(p.m_rows[0].Txt), "287454020") << "0x44332211 byte-swapped, as a person reads it";
  EXPECT_EQ(std::string(p.m_rows[2].Txt), IPtoStr(conv_.Addr()));
  p.OnBnClickedButtonFindDevices();
  EXPECT_EQ(p.m_grid.GetItemText(0, 1), u"0000390049");
  EXPECT_EQ(p.m_grid.GetItemText(0, 2), u"0016909060");
  EXPECT_EQ(p.m_grid.GetItemText(3, 3), u"0168496141");
  EXPECT_EQ(p.m_grid.GetItemData(0), 0x0101u);
  std::set<int> channels;
  for (const auto& r : conv_.QxRequests()) channels.insert(r.Ch);
  EXPECT_EQ(channels, (std::set<int>{0, 1, 2}));

  ClickCell(2, 1);
  EXPECT_EQ(pSelDev, nullptr);
  EXPECT_EQ(p.m_edtName.GetWindowTextW(), u"");
  ClickCell(0, 2);
  ASSERT_EQ(pSelDev, At(1, 1));
  EXPECT_EQ(p.m_edtName.GetWindowTextW(), u"дверь");
  EXPECT_TRUE(Yellow());
  p.m_edtName.SetWindowText(u"дверь 2");
  p.OnBnClickedButtonAddAccessPoint();
  T_DEV_DATA_QX_UDP* d = At(1, 1);
  ASSERT_NE(d->pE_AP.get(), nullptr) << (BoxTexts().empty() ? "" : Utf8FromUtf16(BoxTexts().back()));
  EXPECT_EQ(d->pE_AP->Data.pAO, ao_page_);
  EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetItemText(d->pE_AP->TreeItemData.hItem), u"дверь 2");
  EXPECT_EQ(p.m_grid.GetItemData(0), 0x0201u) << "only the byte of channel 1";
  EXPECT_FALSE(Yellow());
  p.OnBnClickedButtonAddAccessPoint();
  EXPECT_EQ(BoxTexts().back(), u"QX устройство уже добавлено в расположение");
  ClickCell(0, 1);
  EXPECT_TRUE(Yellow());
  ClickCell(0, 2);
  EXPECT_EQ(p.m_edtName.GetWindowTextW(), u"дверь 2");
  EXPECT_FALSE(Yellow());
  // A search keeps the attached controller: the grid shows it in state 2 again.
  p.OnBnClickedButtonFindDevices();
  EXPECT_EQ(p.m_grid.GetItemData(0), 0x0201u);
  EXPECT_EQ(pSelDev, d);
  ClickCell(5, 1);
  p.OnBnClickedButtonAddAccessPoint();
  EXPECT_EQ(BoxTexts().back(), u"Не выбрано VMD устройство");
  EXPECT_EQ(BoxTexts().size(), 2u);
}

// A channel that holds controllers and no longer answers keeps them, and the page says so;
// the chosen controller that a search removed is no longer the chosen one.
TEST_F(EthPageTest, SilentChannelAndRemovedChoice) {
  conv_.AddQx(0, 1, kQ1);
  conv_.AddQx(1, 3, kQ5);
  OpenPage();
  Bind();
  cDlg_HW_ETH& p = Dlg_HW_ETH;
  p.OnBnClickedButtonFindDevices();
  EXPECT_TRUE(BoxTexts().empty()) << "an empty channel is no news";
  ClickCell(2, 2);
  ASSERT_EQ(pSelDev, At(1, 3));
  sim::EthSimFaults silent;
  silent.Silent = true;
  conv_.SetChFaults(0, silent);
  conv_.RemoveQx(1, 3);
  conv_.AddQx(1, 4, kQ5b);  // channel 1 still answers
  p.OnBnClickedButtonFindDevices();
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, u"Контроллеры канала не ответили. Конфигурация канала не изменена.");
  EXPECT_EQ(boxes_.Records()[0].hint, u"Канал 1 / XP7");
  EXPECT_EQ(boxes_.Records()[0].caption, u"Системная ошибка");
  EXPECT_NE(At(0, 1), nullptr);
  EXPECT_EQ(p.m_grid.GetItemText(0, 1), u"0000390049");
  EXPECT_EQ(At(1, 3), nullptr);
  EXPECT_EQ(pSelDev, nullptr);
  EXPECT_EQ(p.m_edtName.GetWindowTextW(), u"");
}

// Restart and reset take the converter's family and wait 8 s only after its confirmation.
TEST_F(EthPageTest, RestartAndReset) {
  OpenPage();
  Bind();
  cDlg_HW_ETH& p = Dlg_HW_ETH;
  const std::uint64_t before = clock_.slept.load();
  p.OnBnClickedRestart();
  EXPECT_EQ(conv_.Restarts(), 1);
  EXPECT_EQ(clock_.slept.load() - before, 8000u);
  p.OnBnClickedReset();
  EXPECT_EQ(conv_.Resets(), 1);
  EXPECT_EQ(clock_.slept.load() - before, 16000u);
  conv_.SetNoEC(true);
  p.OnBnClickedRestart();
  EXPECT_EQ(conv_.Restarts(), 2);
  EXPECT_EQ(clock_.slept.load() - before, 16000u) << "not confirmed: no wait";
  conv_.SetNoEC(false);
  DevLockWaitMs = 200;
  {
    hwtest::FamilyLockHolder other(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_EVNTS);
    p.OnBnClickedReset();
  }
  EXPECT_EQ(conv_.Resets(), 1) << "nothing sent while Server polls";
  // A converter known only by the address it was given.
  conv_rec_->DevData.Vals.IP_ADDR.NewVal = conv_rec_->DevData.Vals.IP_ADDR.Val;
  conv_rec_->DevData.Vals.IP_ADDR.Val = DEV_VAL_NONE;
  p.OnBnClickedRestart();
  EXPECT_EQ(conv_.Restarts(), 3);
  EXPECT_TRUE(BoxTexts().empty());
}

class EthPageTestOnX : public EthPageTest {};
TEST_F(EthPageTestOnX, Page) {
  conv_.AddQx(0, 1, kQ1);
  conv_.AddQx(2, 9, kQ5b);
  OpenPage();
  Bind();
  Dlg_HW_ETH.OnBnClickedButtonFindDevices();
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_eth_converter");
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_HW_ETH.m_hWnd, IDD_DLG_HW_ETH), "") << ui_test::DumpWindowTree(desk_.m_hWnd);
}

// ---- the converters page ---------------------------------------------------------------------

const DWORD kServer = htonl(0x7F000001u);

// The converters page chosen in the bar's family combo, the converter answering discovery.
class ConvPageTest : public EthPageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(disc_.Start());  // before the page binds its search socket
    EthPageTest::SetUp();
    if (HasFatalFailure()) return;
    DevList_ETH.Del(conv_rec_);
    conv_rec_ = nullptr;
    ASSERT_TRUE(disc_.AddDevice("NTX-310", conv_.HostByte(), kConvSN));
    cltest::FakeHost();
    Choose();
  }
  void TearDown() override {
    EthPageTest::TearDown();
    DiscoverySock.Close();
    SetFakeNetAdapters(nullptr);
    GetHostAddr();
    LoadAdapters();
    clCnfg = T_CL_CNFG();
    bSrvConnected = false;
  }
  void Choose() {
    cExComboBox& cb = Dlg_HW_Cnfg.m_cb_DevType;
    for (int i = 0; i < cb.GetCount(); ++i)
      if (cb.GetItemData(i) == DEV_FAMILY_ETH) cb.SetCurSel(i);
    Dlg_HW_Cnfg.OnCbnSelendokDevType();
    ui_test::Pump();
  }
  void Connected() {
    clCnfg.ServerIP = kServer;
    bSrvConnected = true;
  }
  void Search() {
    pg_.m_cmbIP.SetCurSel(0);
    pg_.OnBnClickedButtonFindDevices();
  }
  std::vector<std::u16string> TreeTexts() const {
    std::vector<std::u16string> v;
    for (HTREEITEM i = pg_.m_tree.GetRootItem(); i; i = pg_.m_tree.GetNextSiblingItem(i))
      v.push_back(pg_.m_tree.GetItemText(i));
    return v;
  }
  T_DEV_DATA_ETH* First() { return static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst()); }
  void Select(T_DEV_DATA* d) {
    pg_.m_tree.SelectItem(0);
    pg_.m_tree.SelectItem(d->TreeItemData.hItem);
    ui_test::Pump();
  }
  std::size_t Sent(std::uint8_t c1, std::uint8_t c2) const {
    std::size_t n = 0;
    for (const auto& r : conv_.Requests()) n += r.Cmd1 == c1 && r.Cmd2 == c2;
    return n;
  }
  void AllChannelsToServer() {
    for (BYTE k = 5; k <= 7; k++) conv_.SetSockDst(k, kServer);
  }

  sim::DiscoverySim disc_;
  cDlg_HW_ETH_Conn& pg_ = Dlg_HW_ETH_Conn;
};

// Found by broadcast and by its address; a second search only refreshes its network values.
TEST_F(ConvPageTest, SearchAddsTheConverterOnce) {
  ASSERT_EQ(pCurrConnPage, &pg_);
  ASSERT_TRUE(pg_.IsWindowVisible());
  ASSERT_TRUE(Dlg_HW_ETH.IsWindow() && Dlg_HW_ETH.IsWindowVisible()) << "the converter page beside it";
  EXPECT_EQ(pg_.m_caption.GetWindowTextW(), u"HJE конвертеры");
  Search();
  ASSERT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(disc_.Probes().back().Text, "DeviceDiscoveryVestral[NTX-310]");
  EXPECT_FALSE(DiscoverySock.IsOpen());
  T_DEV_DATA_ETH* c = First();
  const T_VALS_ETH& v = c->DevData.Vals;
  EXPECT_EQ(c->EDT, DEV_TYPE_ETH_UDP);
  EXPECT_EQ(c->Data.Type, DEV_TYPE_ETH_UDP);
  EXPECT_EQ(c->Data.SN, kConvSN);
  EXPECT_EQ(v.SN.Val, kConvSN);
  EXPECT_EQ(v.IP_ADDR.Val, conv_.Addr());
  EXPECT_EQ(v.IP_MASK.Val, htonl(0xFF000000u));
  EXPECT_EQ(v.IP_GATEWAY.Val, kServer);
  EXPECT_EQ(v.IP_PORT.Val, htons(7001));
  EXPECT_EQ(v.IP_DST_ADDR.Val, DEV_VAL_NONE);
  for (const auto& ch : c->DevData.ChData) EXPECT_EQ(ch.NumOfQX_Devs, 0u);
  EXPECT_EQ(TreeTexts(), std::vector<std::u16string>{Utf16FromUtf8(IPtoStr(conv_.Addr()))});
  c->DevData.Vals.IP_MASK.Val = 0;
  pg_.m_cmbIP.SetCurSel(-1);
  pg_.m_cmbIP.SetWindowText(Utf16FromUtf8(IPtoStr(conv_.Addr())).c_str());
  pg_.OnBnClickedButtonFindDevices();
  EXPECT_EQ(disc_.Probes().back().ToHost, conv_.HostByte());
  EXPECT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(TreeTexts().size(), 1u);
  EXPECT_EQ(First(), c);
  EXPECT_EQ(c->DevData.Vals.IP_MASK.Val, htonl(0xFF000000u));
  EXPECT_TRUE(conv_.Requests().empty()) << "nothing asked of a converter at its known address";
  EXPECT_TRUE(BoxTexts().empty());
}

// A converter known at an address where it no longer answers: its item is invalid, the
// converter is added again at its new address; choosing the invalid item only remembers it,
// and deleting removes it.
TEST_F(ConvPageTest, MovedConverter) {
  Connected();
  T_DEV_DATA_ETH r;
  r.Data.SN = kConvSN;
  r.DevData.Vals.SN.Val = kConvSN;
  r.DevData.Vals.IP_ADDR.Val = sim::LoopAddr(241);  // nothing listens there
  T_DEV_DATA_ETH* old = DevList_ETH.AddFoundDev_ETH_UDP(&r);
  CloseForm(&pg_);
  Dlg_HW_Cnfg.m_iLastDevFamily = -1;
  pCurrConnPage = nullptr;
  Choose();
  ASSERT_TRUE(pg_.IsWindow());
  ASSERT_EQ(TreeTexts().size(), 1u);
  {
    ui_test::AssertRecorder asserts;
    Search();
  }
  EXPECT_EQ(old->TreeItemData.IsValid, 0);
  ASSERT_EQ(DevList_ETH.GetCnt(), 2u);
  EXPECT_EQ(static_cast<T_DEV_DATA_ETH*>(old->pNE.get())->DevData.Vals.IP_ADDR.Val, conv_.Addr());
  EXPECT_EQ(TreeTexts(), (std::vector<std::u16string>{u"127.0.0.241", Utf16FromUtf8(IPtoStr(conv_.Addr()))}));
  conv_.ClearRequests();
  Select(old);
  EXPECT_EQ(pg_.m_pDevData, old);
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, nullptr);
  EXPECT_TRUE(conv_.Requests().empty());
  pg_.OnBnClickedButtonDelItem();
  EXPECT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(TreeTexts(), std::vector<std::u16string>{Utf16FromUtf8(IPtoStr(conv_.Addr()))});
  EXPECT_TRUE(BoxTexts().empty());
}

// A converter whose channels and recorded destination are already the server's is shown
// without a question; without the server nothing is read.
TEST_F(ConvPageTest, SelectionWithEverythingSet) {
  Search();
  T_DEV_DATA_ETH* c = First();
  ASSERT_NE(c, nullptr);
  Select(c);
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Подключитесь к серверу"});
  EXPECT_TRUE(conv_.Requests().empty());
  Connected();
  AllChannelsToServer();
  c->DevData.Vals.IP_DST_ADDR.Val = kServer;
  conv_.SetValue(0x01, 0x01, 0x04030201);
  conv_.AddQx(2, 3, kQ1);
  ASSERT_EQ(Find_QX_Devs({c, ETH_QX_CH_PORT + 2, 2}), QX_FIND_DONE);
  Select(c);
  EXPECT_EQ(BoxTexts().size(), 1u) << "no question";
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, c);
  EXPECT_EQ(std::string(Dlg_HW_ETH.m_rows[1].Txt), "1.2.3.4");
  EXPECT_EQ(std::string(Dlg_HW_ETH.m_rows[6].Txt), "127.0.0.1");
  EXPECT_EQ(Dlg_HW_ETH.m_grid.GetItemText(2, 3), u"0000390049");
  EXPECT_EQ(Sent(0x05, 0x06), 3u);
  EXPECT_EQ(Sent(0x05, 0x03), 0u);
  EXPECT_EQ(conv_.Restarts(), 0);
  for (int k = 0; k < 3; k++) EXPECT_EQ(c->DevData.arr_IP_DST_ADDR[k], kServer);
  // The version is read once.
  Select(c);
  EXPECT_EQ(Sent(0x01, 0x01), 1u);
}

// A new converter: the question; "No" changes nothing and leaves the page empty; "Yes" sets
// the channels, restarts the converter, waits 8 s and shows it.
TEST_F(ConvPageTest, SelectionAsksNoThenYes) {
  Connected();
  Search();
  T_DEV_DATA_ETH* c = First();
  conv_.SetSockDst(6, kServer);  // one channel already right
  boxes_.Answer(IDCANCEL);
  Select(c);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  const ui_test::BoxRecord& q = boxes_.Records()[0];
  EXPECT_EQ(q.caption, u"Внимание");
  EXPECT_EQ(q.text, u"При добавлении устройства в конфигурацию его сетевые настройки будут изменены.\r\nПри этом связь с "
                    u"устройством будет потеряна для сервера, указанного в настройках.");
  EXPECT_EQ(q.hint, u"Изменить параметры?");
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, nullptr);
  EXPECT_EQ(Dlg_HW_ETH.m_rows[2].pVal, nullptr);
  EXPECT_EQ(Sent(0x05, 0x03), 0u);
  EXPECT_EQ(c->DevData.Vals.IP_DST_ADDR.Val, DEV_VAL_NONE);
  EXPECT_EQ(conv_.SockDst(5), 0u);

  const std::uint64_t slept = clock_.slept.load();
  Select(c);  // answered "Yes"
  EXPECT_EQ(boxes_.Records().size(), 2u);
  EXPECT_EQ(Sent(0x05, 0x03), 2u) << "only the two channels that differ";
  for (BYTE k = 5; k <= 7; k++) EXPECT_EQ(conv_.SockDst(k), kServer) << int(k);
  EXPECT_EQ(conv_.Restarts(), 1);
  EXPECT_GE(clock_.slept.load() - slept, 8000u);
  EXPECT_EQ(c->DevData.Vals.IP_DST_ADDR.Val, kServer);
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, c);
  EXPECT_EQ(std::string(Dlg_HW_ETH.m_rows[6].Txt), "127.0.0.1");
  EXPECT_EQ(std::string(Dlg_HW_ETH.m_rows[2].Txt), IPtoStr(conv_.Addr()));
  // Chosen again: nothing more to ask.
  Select(c);
  EXPECT_EQ(boxes_.Records().size(), 2u);
  EXPECT_EQ(conv_.Restarts(), 1);
}

// A channel that refuses its destination: no restart, the recorded destination unchanged,
// the page still shows the converter, and the next choice asks again. A refused restart
// leaves the recorded destination unset too.
TEST_F(ConvPageTest, RefusedChannelOrRestart) {
  Connected();
  Search();
  T_DEV_DATA_ETH* c = First();
  conv_.SetSockRefused(7, true);
  Select(c);
  EXPECT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(conv_.SockDst(5), kServer);
  EXPECT_EQ(conv_.SockDst(7), 0u);
  EXPECT_EQ(conv_.Restarts(), 0);
  EXPECT_EQ(c->DevData.Vals.IP_DST_ADDR.Val, DEV_VAL_NONE);
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, c);
  Select(c);
  EXPECT_EQ(boxes_.Records().size(), 2u) << "asked again";
  EXPECT_EQ(Sent(0x05, 0x03), 4u) << "three the first time, then only the refused one";

  conv_.SetSockRefused(7, false);
  conv_.SetRestartRefused(true);
  const std::uint64_t slept = clock_.slept.load();
  Select(c);
  EXPECT_EQ(conv_.SockDst(7), kServer);
  EXPECT_EQ(conv_.Restarts(), 1);
  EXPECT_LT(clock_.slept.load() - slept, 8000u) << "no wait without a restart";
  EXPECT_EQ(c->DevData.Vals.IP_DST_ADDR.Val, DEV_VAL_NONE);
  conv_.SetRestartRefused(false);
  Select(c);
  EXPECT_EQ(boxes_.Records().size(), 4u);
  EXPECT_EQ(conv_.Restarts(), 1) << "the channels are set: nothing to restart for";
  EXPECT_EQ(c->DevData.Vals.IP_DST_ADDR.Val, kServer);
}

// Deleting a converter takes its controllers with it (an attached one leaves its access
// point); a second delete finds nothing chosen.
TEST_F(ConvPageTest, DeleteWithAttachedControllers) {
  Connected();
  AllChannelsToServer();
  Search();
  T_DEV_DATA_ETH* c = First();
  c->DevData.Vals.IP_DST_ADDR.Val = kServer;
  conv_.AddQx(0, 2, kQ1);
  conv_.AddQx(1, 9, kQ5);
  Select(c);
  Dlg_HW_ETH.OnBnClickedButtonFindDevices();
  ASSERT_EQ(DevList_QX_UDP.GetCnt(), 2u);
  Dlg_HW_AO.m_tree_AO.SelectItem(ao_page_->TreeItemData.hItem);
  ui_test::Pump();
  Dlg_HW_ETH.m_grid.SelectCell(8, 2);
  Dlg_HW_ETH.OnDevCellSel();
  Dlg_HW_ETH.OnBnClickedButtonAddAccessPoint();
  ASSERT_EQ(ao_page_->list_AP.GetCnt(), 1u) << (BoxTexts().empty() ? "" : Utf8FromUtf16(BoxTexts().back()));
  Select(c);
  pg_.OnBnClickedButtonDelItem();
  EXPECT_EQ(DevList_ETH.GetCnt(), 0u);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 0u);
  EXPECT_EQ(ao_page_->list_AP.GetCnt(), 0u);
  EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetChildItem(ao_page_->TreeItemData.hItem), 0u);
  EXPECT_TRUE(TreeTexts().empty());
  EXPECT_EQ(Dlg_HW_ETH.m_pDevData, nullptr);
  EXPECT_EQ(pSelDev, nullptr);
  EXPECT_EQ(Dlg_HW_ETH.m_grid.GetItemText(8, 2), u"");
  EXPECT_TRUE(BoxTexts().empty());
  pg_.OnBnClickedButtonDelItem();
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Не выбран ETH конвертер"});
}

class ConvPageTestOnX : public ConvPageTest {};
TEST_F(ConvPageTestOnX, Page) {
  Connected();
  AllChannelsToServer();
  // The page alone on the desk, its converter page in the room it leaves.
  CloseForm(&Dlg_HW_Cnfg);
  ASSERT_TRUE(pg_.Create(4, 0, 0, 1300, 800, IDD_DLG_HW_CONN_UDP, &desk_));
  pg_.ShowWindow(SW_SHOWNORMAL);
  ui_test::Pump(2);
  ASSERT_TRUE(Dlg_HW_ETH.IsWindow());
  Search();
  First()->DevData.Vals.IP_DST_ADDR.Val = kServer;
  Select(First());
  ui_test::Pump(4);
  ui_test::ShotOnX(desk_.m_hWnd, "wardesk_hw_eth_converters");
}

}  // namespace
