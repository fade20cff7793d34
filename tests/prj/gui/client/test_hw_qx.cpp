// The door controller parameter pages against simulated controllers: on the RS-485 line of
// a pseudo-terminal named in the port table, and on a channel of a simulated converter on
// loopback. The values shown, the four settings written and read back (the controllers hold
// the written byte), the directions and the door sensor kept in the record, the clock, an
// unreachable controller and the controller's own serial port.
#include <arpa/inet.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fam/eth_sim.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/data/hw_cnfg.h"
#include "prj/funct/udp_socket.h"
#include "prj/gui/client/cdlg_hw_eth.h"
#include "prj/gui/client/cdlg_hw_qx.h"
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/hw/inc/eth_udp_dev.h"
#include "qx_sim.h"
#include "tests/prj/gui/client/rs485_lines.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/prj/hw/family_state.h"
#include "tests/support/common/test_common.h"
#include "tests/support/gui/workstation_test.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr std::uint8_t kLineAddr = 2, kEthAddr = 3;
constexpr int kEthCh = 1;
const std::array<std::uint8_t, 4> kLineSN{0x00, 0x05, 0xF3, 0xA1}, kEthSN{0x01, 0x02, 0x03, 0x04};
const WCHAR kExchangeErr[] =
    u"Ошибка обмена данными с устройством.\r\nПроверьте правильность параметров подключения.";

DWORD Word(const std::array<std::uint8_t, 4>& b) {
  DWORD w;
  std::memcpy(&w, b.data(), 4);
  return w;
}
std::array<std::uint8_t, 4> Be(std::uint32_t t) {
  return {static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8),
          static_cast<std::uint8_t>(t)};
}
std::uint32_t FromBe(const std::array<std::uint8_t, 4>& b) {
  return (static_cast<std::uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}
std::uint32_t Now() { return static_cast<std::uint32_t>(Time64()); }
void SyncToSecond() {
  const std::int64_t t = Time64();
  while (Time64() == t) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// What a controller of both kinds holds before the page opens.
struct Preset {
  std::uint8_t c1, c2;
  std::uint32_t v;
};
const Preset kPresets[] = {
    {0x01, 0x01, 0x04030201},  // version 1.2.3.4
    {0x01, 0x03, 0x07000407},  // model
    {0x0b, 0x01, 2},           // battery low
    {0x09, 0x04, 50},          // lock time 5000 ms
    {0x09, 0x02, 1},           // electromechanical
    {0x0a, 0x02, 1},           // anti-passback on
    {0x0d, 0x02, 0},           // Wiegand-26
    {0x0e, 0x02, 3},           // controller mode
};

class QxParamsTest : public ::testing::Test {
 public:
  void SetUp() override {
    map_ = vsttest::MakeTempDir("/tmp/vst_qxp_XXXXXX");
    ASSERT_FALSE(map_.empty());
    ASSERT_TRUE(cltest::StartRs485Lines(empty_, line_, map_ + "/com_ports.map", "COM9 " + map_ + "/gone spare\n"));
    line_.AddController(kLineAddr);
    line_.SetSN(kLineAddr, kLineSN);
    ASSERT_TRUE(eth_.Start());
    eth_.AddQx(kEthCh, kEthAddr, kEthSN);
    for (const Preset& p : kPresets) {
      line_.SetValue(kLineAddr, p.c1, p.c2, p.v);
      eth_.SetQxValue(kEthCh, kEthAddr, p.c1, p.c2, p.v);
    }
    ASSERT_TRUE(ETH_UDP_Dev.arr_QX_UDP_Devs[kEthCh].Bind(0, 0));
    SetClock(&clock_);
    lineRec_ = DevList_QX_RS485.AddDev_QX_RS485(kLineAddr, Word(kLineSN));
    lineRec_->DevData.Vals_QX_RS485_CONN.Port = 4;
    ethRec_ = DevList_QX_UDP.AddDev_QX_UDP(kEthAddr, Word(kEthSN));
    T_VALS_QX_ETH_CONN& c = ethRec_->DevData.Vals_QX_ETH_CONN;
    c.IP_ADDR.Val = eth_.Addr();
    c.I_CH.Val = kEthCh;
    c.SN_ETH.Val = 0x44332211;
    desk_.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1000, 760}, nullptr, 0);
  }
  void TearDown() override {
    for (cDlg_HW_QX* p : {static_cast<cDlg_HW_QX*>(&Dlg_HW_QX_RS485), static_cast<cDlg_HW_QX*>(&Dlg_HW_QX_UDP)})
      if (p->IsWindow()) CloseForm(p);
    desk_.DestroyWindow();
    SetClock(nullptr);
    QX_RS485_ConnDev.ComPort.ClosePort();
    ETH_UDP_Dev.arr_QX_UDP_Devs[kEthCh].Sock.Close();
    ClearHW_Cnfg();
    SetComPortMapFile("");
    eth_.Stop();
    line_.Stop();
    empty_.Stop();
    vsttest::RemoveDir(map_);
  }
  void Open(cDlg_HW_QX& page, T_DEV_DATA* rec, UINT idd) {
    page.m_pDevData = rec;
    ASSERT_TRUE(page.Create(5, 0, 0, 1000, 760, idd, &desk_));
    page.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  void OpenLine() { Open(Dlg_HW_QX_RS485, lineRec_, IDD_DLG_HW_QX_RS485); }
  void OpenEth() { Open(Dlg_HW_QX_UDP, ethRec_, IDD_DLG_HW_QX_UDP); }
  static cDlg_HW_QX& d() { return Dlg_HW_QX_UDP; }
  std::vector<std::u16string> BoxTexts() const { return ui_test::BoxTexts(boxes_); }
  static T_DEV_VAL* Slots(T_VALS_QX& v) { return reinterpret_cast<T_DEV_VAL*>(&v); }
  // The requests of one command the line carried, as their payloads.
  std::vector<sim::QxBytes> LineSent(std::uint8_t c1, std::uint8_t c2) const {
    std::vector<sim::QxBytes> v;
    for (const auto& r : line_.Requests())
      if (r.Frame.size() >= 6 && r.Frame[3] == c1 && r.Frame[4] == c2) v.emplace_back(r.Frame.begin() + 6, r.Frame.end());
    return v;
  }
  std::vector<sim::EBytes> EthSent(std::uint8_t c1, std::uint8_t c2) const {
    std::vector<sim::EBytes> v;
    for (const auto& r : eth_.QxRequests())
      if (r.Frame.size() >= 6 && r.Frame[3] == c1 && r.Frame[4] == c2) v.emplace_back(r.Frame.begin() + 6, r.Frame.end());
    return v;
  }
  // Types a value into a row of the field list as the user does.
  static void TypeInRow(cExListBox& list, int row, const std::u16string& text) {
    RECT r{};
    list.GetItemRect(row, &r);
    ui_test::Click(list.m_hWnd, list.ColX + 20, (r.top + r.bottom) / 2);
    ASSERT_TRUE(list.Editor.IsOpen());
    ::SendMessage(list.Editor.m_hWnd, EM_SETSEL, 0, -1);
    ui_test::Type(list.Editor.m_hWnd, text);
    ui_test::Key(list.Editor.m_hWnd, Qt::Key_Return);
  }

  sim::QxLineSim empty_, line_;
  sim::EthSim eth_;
  std::string map_;
  hwtest::PrivateFamilyMutexes mutexes_;
  vsttest::FastSleepClock clock_;
  CWnd desk_;
  T_DEV_DATA_QX_RS485* lineRec_ = nullptr;
  T_DEV_DATA_QX_UDP* ethRec_ = nullptr;
  ui_test::MessageBoxRecorder boxes_{ui_test::ReadInfoBox};
};

// Both pages show the controller's values; a clock 5 s off is left alone on the line, one 6 s
// off is set behind the converter and read back; a time table that is off is switched on.
TEST_F(QxParamsTest, RowsShowTheControllersValues) {
  SyncToSecond();
  line_.SetClock(kLineAddr, Be(Now() - 5));
  eth_.SetQxClock(kEthCh, kEthAddr, Be(Now() - 6));
  const struct {
    cDlg_HW_QX* page;
    void (QxParamsTest::*open)();
    T_VALS_QX* vals;
  } cases[] = {{&Dlg_HW_QX_RS485, &QxParamsTest::OpenLine, &lineRec_->DevData.Vals},
               {&Dlg_HW_QX_UDP, &QxParamsTest::OpenEth, &ethRec_->DevData.Vals}};
  long setFrom = 0, setTo = 0;  // the converter page's opening, in which it sets the clock
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page == &Dlg_HW_QX_UDP ? "converter" : "line");
    const long openedAt = static_cast<long>(Now());
    (this->*c.open)();
    if (c.page == &Dlg_HW_QX_UDP) setFrom = openedAt, setTo = static_cast<long>(Now());
    cDlg_HW_QX& d = *c.page;
    EXPECT_TRUE(d.m_bConnected);
    const UINT idd = c.page == &Dlg_HW_QX_UDP ? IDD_DLG_HW_QX_UDP : IDD_DLG_HW_QX_RS485;
    EXPECT_EQ(ui_test::TemplateMismatches(d.m_hWnd, idd), "") << ui_test::DumpWindowTree(d.m_hWnd);
    // Against another page's table it tells what is missing.
    EXPECT_NE(ui_test::TemplateMismatches(d.m_hWnd, IDD_DLG_HW_ETH), "");
    EXPECT_EQ(std::string(d.NumRowOf(QX_V_SW_VER)->Txt), "1.2.3.4");
    EXPECT_EQ(std::string(d.NumRowOf(QX_V_MODEL_NUM)->Txt), "7407");
    EXPECT_EQ(std::string(d.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "5000");
    EXPECT_GT(d.NumRowOf(QX_V_TIME)->TxtLen, 0);
    const struct {
      int slot;
      const char16_t* text;
    } choices[] = {{QX_V_BATTERY_STATE, u"низкий уровень заряда"},
                   {QX_V_LOCK_MODE, u"электромеханический"},
                   {QX_V_ANTI_PASS_BACK_MODE, u"контроль прохода включен"},
                   {QX_V_READER_FORMAT, u"Wiegand-26"}};
    for (const auto& ch : choices) {
      T_FIELD_CHOICE* row = d.ChoiceRowOf(ch.slot);
      ASSERT_LT(static_cast<DWORD>(row->pVal->Cur), row->ItemCount) << ch.slot;
      EXPECT_EQ(std::u16string(row->Items[row->pVal->Cur].Txt), ch.text) << ch.slot;
    }
    T_DEV_VAL* v = Slots(*c.vals);
    EXPECT_EQ(v[QX_V_CONTROLLER_MODE].Val, 3u) << "kept in the record, no row shows it";
    EXPECT_EQ(d.m_list.GetCount(), 10);
    for (int i = QX_V_SW_VER; i < QX_NUM_VALS; i++) EXPECT_EQ(v[i].NewVal, DEV_VAL_NONE) << i;
  }
  EXPECT_TRUE(BoxTexts().empty()) << Utf8FromUtf16(BoxTexts().front());
  EXPECT_TRUE(LineSent(0x08, 0x01).empty()) << "5 s off: left alone";
  EXPECT_EQ(line_.Requests().front().Frame[3], 0x03) << "the serial number comes first";
  ASSERT_EQ(EthSent(0x08, 0x01).size(), 1u) << "6 s off: set";
  // Set to the time of the setting (the simulated clock stands still), not to the time of
  // this check, which a slow run reaches seconds later.
  const long set = static_cast<long>(FromBe(eth_.Clock(kEthCh, kEthAddr)));
  EXPECT_GE(set, setFrom - 1);
  EXPECT_LE(set, setTo + 1);
  EXPECT_EQ(ethRec_->DevData.Vals.TIME.Val, Word(eth_.Clock(kEthCh, kEthAddr))) << "read back";
  EXPECT_EQ(line_.TimeTableState(kLineAddr), 1);
  EXPECT_EQ(eth_.TimeTableState(kEthCh, kEthAddr), 1);
  // The connection values of each page.
  EXPECT_EQ(Dlg_HW_QX_RS485.m_edtBusAddr.GetWindowTextW(), u"2");
  EXPECT_EQ(Dlg_HW_QX_RS485.m_edtSN.GetWindowTextW(), u"390049");
  cExListBox& conn = Dlg_HW_QX_UDP.m_listConn;
  ASSERT_EQ(conn.GetCount(), 5);
  auto num = [&conn](int i) { return std::string(reinterpret_cast<T_FIELD_NUM*>(conn.GetItemData(i))->Txt); };
  EXPECT_EQ(num(0), "16909060");
  EXPECT_EQ(num(1), "3");
  EXPECT_EQ(num(2), "287454020");
  EXPECT_EQ(num(3), IPtoStr(eth_.Addr()));
  auto* chRow = reinterpret_cast<T_FIELD_CHOICE*>(conn.GetItemData(4));
  EXPECT_EQ(std::u16string(chRow->Items[chRow->pVal->Cur].Txt), u"XP5 / Канал 2");
}

// A clock 6 s off on the line is set to this computer's and read back. The re-read word is
// compared as seconds: a clock that ran on a second is confirmed, one 6 s away is not.
TEST_F(QxParamsTest, LineClockSixSecondsOffIsSet) {
  line_.SetClock(kLineAddr, Be(Now() - 6));
  OpenLine();
  ASSERT_EQ(LineSent(0x08, 0x01).size(), 1u);
  EXPECT_LE(std::labs(static_cast<long>(FromBe(line_.Clock(kLineAddr))) - static_cast<long>(Now())), 1);
  EXPECT_TRUE(BoxTexts().empty()) << Utf8FromUtf16(BoxTexts().front());
  const struct {
    int skew;
    std::vector<std::u16string> boxes;
  } cases[] = {{1, {}}, {5, {}}, {6, {u"Ошибка установки времени", kExchangeErr}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skew);
    line_.SetClockSkew(kLineAddr, c.skew);
    line_.SetClock(kLineAddr, Be(Now() - 100));
    line_.ClearRequests();
    const std::size_t before = BoxTexts().size();
    Dlg_HW_QX_RS485.OnBnClickedReread();
    EXPECT_EQ(LineSent(0x08, 0x01).size(), 1u);
    const std::vector<std::u16string> all = BoxTexts();
    EXPECT_EQ(std::vector<std::u16string>(all.begin() + static_cast<long>(before), all.end()), c.boxes);
  }
}

// Each of the four settings is written as one byte and read back; the controllers hold the
// byte, so no pending value stays. The lock time typed in milliseconds goes out in tenths of
// a second, 25 500 ms as the byte 0xFF with its length.
TEST_F(QxParamsTest, SettingsWrittenAndReadBack) {
  const struct {
    cDlg_HW_QX* page;
    void (QxParamsTest::*open)();
    T_VALS_QX* vals;
    bool eth;
  } pages[] = {{&Dlg_HW_QX_RS485, &QxParamsTest::OpenLine, &lineRec_->DevData.Vals, false},
               {&Dlg_HW_QX_UDP, &QxParamsTest::OpenEth, &ethRec_->DevData.Vals, true}};
  for (const auto& pg : pages) {
    SCOPED_TRACE(pg.eth ? "converter" : "line");
    line_.SetClock(kLineAddr, Be(Now()));
    eth_.SetQxClock(kEthCh, kEthAddr, Be(Now()));
    (this->*pg.open)();
    cDlg_HW_QX& d = *pg.page;
    T_DEV_VAL* v = Slots(*pg.vals);
    const std::size_t before = BoxTexts().size();
    d.OnBnClickedSave();
    ASSERT_EQ(BoxTexts().size(), before + 1);
    EXPECT_EQ(BoxTexts().back(), u"Настройки не изменялись.\r\nНет необходимости их сохранять. ");
    TypeInRow(d.m_list, 6, u"3000");
    EXPECT_EQ(v[QX_V_LOCK_W_TIME].NewVal, 30u);
    v[QX_V_LOCK_MODE].NewVal = 0;
    v[QX_V_ANTI_PASS_BACK_MODE].NewVal = 0;
    v[QX_V_READER_FORMAT].NewVal = 1;
    line_.ClearRequests();
    eth_.ClearQxRequests();
    d.OnBnClickedSave();
    const struct {
      int slot;
      std::uint8_t c1, c2;
      std::uint8_t byte;
    } writes[] = {{QX_V_LOCK_W_TIME, 0x09, 0x03, 30},
                  {QX_V_LOCK_MODE, 0x09, 0x01, 0},
                  {QX_V_ANTI_PASS_BACK_MODE, 0x0a, 0x01, 0},
                  {QX_V_READER_FORMAT, 0x0d, 0x01, 1}};
    for (const auto& w : writes) {
      const auto sent = pg.eth ? EthSent(w.c1, w.c2) : LineSent(w.c1, w.c2);
      ASSERT_EQ(sent.size(), 1u) << w.slot;
      EXPECT_EQ(sent[0], (std::vector<std::uint8_t>{w.byte})) << w.slot;
      EXPECT_EQ(v[w.slot].Val, w.byte) << w.slot;
      EXPECT_EQ(v[w.slot].NewVal, DEV_VAL_NONE) << w.slot << ": the controller holds it";
    }
    EXPECT_EQ(std::string(d.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "3000");
    d.OnBnClickedSave();
    EXPECT_EQ(BoxTexts().back(), u"Настройки не изменялись.\r\nНет необходимости их сохранять. ");
    // The longest lock time: 0xFF is a value, not the end of the payload.
    TypeInRow(d.m_list, 6, u"25500");
    ASSERT_EQ(v[QX_V_LOCK_W_TIME].NewVal, 255u);
    d.OnBnClickedSave();
    const auto sent = pg.eth ? EthSent(0x09, 0x03) : LineSent(0x09, 0x03);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (std::vector<std::uint8_t>{0xFF}));
    EXPECT_EQ(v[QX_V_LOCK_W_TIME].NewVal, DEV_VAL_NONE);
    // A re-read shows what the controller holds now.
    d.OnBnClickedReread();
    EXPECT_EQ(std::string(d.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "25500");
    EXPECT_EQ(v[QX_V_READER_FORMAT].Val, 1u);
    CloseForm(pg.page);
  }
  EXPECT_EQ(BoxTexts().size(), 4u) << Utf8FromUtf16(BoxTexts().back());
}

// A setting whose read-back does not come keeps its pending value (and no message says so).
TEST_F(QxParamsTest, UnconfirmedWriteStaysPending) {
  eth_.SetQxClock(kEthCh, kEthAddr, Be(Now()));
  OpenEth();
  T_DEV_VAL* v = Slots(ethRec_->DevData.Vals);
  v[QX_V_READER_FORMAT].NewVal = 1;
  v[QX_V_LOCK_MODE].NewVal = 0;
  eth_.DropQx(kEthCh, kEthAddr, 0x0d, 0x02, 1);
  d().OnBnClickedSave();
  EXPECT_EQ(v[QX_V_READER_FORMAT].NewVal, 1u) << "still pending";
  EXPECT_EQ(v[QX_V_READER_FORMAT].Val, DEV_VAL_NONE);
  EXPECT_EQ(v[QX_V_LOCK_MODE].NewVal, DEV_VAL_NONE);
  EXPECT_TRUE(BoxTexts().empty());
  T_FIELD_CHOICE* row = d().ChoiceRowOf(QX_V_READER_FORMAT);
  EXPECT_EQ(row->pVal->New, 1) << "the row shows the pending value";
}

// The directions and the door sensor go to the record only; PassType follows the directions;
// the converter page draws the combos in the warning colour while a choice is missing or
// both directions are the same.
TEST_F(QxParamsTest, DirectionsAndDoorSensorStored) {
  eth_.SetQxClock(kEthCh, kEthAddr, Be(Now()));
  ethRec_->Data.Reader_1 = 2;
  ethRec_->DevData.DoorSensorUsed = 0;
  OpenEth();
  cDlg_HW_QX& p = d();
  EXPECT_EQ(p.m_cmbDir1.GetCurSel(), 2);
  EXPECT_EQ(p.m_cmbDir2.GetCurSel(), 0);
  EXPECT_EQ(p.m_cmbDoorSensor.GetCurSel(), 1) << "not connected";
  eth_.ClearQxRequests();
  const struct {
    int r1, r2, door;
    DWORD passType;
    LONG sensor;
    bool warn1, warn2, warnDoor;
  } cases[] = {{1, 1, 2, 1, 1, true, true, true},
               {1, 2, 1, 3, 0, false, false, false},
               {0, 2, 0, 2, -1, true, false, true}};
  for (const auto& c : cases) {
    p.m_cmbDir1.SetCurSel(c.r1);
    p.OnCbnSelchangeDir1();
    p.m_cmbDir2.SetCurSel(c.r2);
    p.OnCbnSelchangeDir2();
    p.m_cmbDoorSensor.SetCurSel(c.door);
    p.OnCbnSelendokDoorSensor();
    EXPECT_EQ(ethRec_->Data.Reader_1, static_cast<DWORD>(c.r1));
    EXPECT_EQ(ethRec_->Data.PassType, c.passType);
    EXPECT_EQ(ethRec_->DevData.DoorSensorUsed, c.sensor);
    const struct {
      cExComboBox* cmb;
      bool warn;
    } colours[] = {{&p.m_cmbDir1, c.warn1}, {&p.m_cmbDir2, c.warn2}, {&p.m_cmbDoorSensor, c.warnDoor}};
    for (const auto& k : colours) {
      HDC dc = GetDC(k.cmb->m_hWnd);  // SetTextColor answers the colour the page set
      p.OnCtlColor(dc, k.cmb, CTLCOLOR_EDIT);
      EXPECT_EQ(SetTextColor(dc, 0), k.warn ? Layout.clr_Warning : Layout.clr_Ok_txt) << c.r1 << c.r2 << c.door;
      ReleaseDC(k.cmb->m_hWnd, dc);
    }
  }
  EXPECT_TRUE(eth_.QxRequests().empty()) << "nothing sent";
  p.SendMessage(WM_COMMAND, IDC_HW_QX_SENSOR_ON, 0);
  EXPECT_EQ(ethRec_->DevData.DoorSensorUsed, 1);
  p.SendMessage(WM_COMMAND, IDC_HW_QX_SENSOR_OFF, 0);
  EXPECT_EQ(ethRec_->DevData.DoorSensorUsed, 0);
}

// The converter page's hidden restart and factory reset: sent under the lock, then the
// controller is read again; a command nobody answers gives the exchange message (restart: any
// status but 0 too).
TEST_F(QxParamsTest, RestartAndResetReadAgain) {
  eth_.SetQxClock(kEthCh, kEthAddr, Be(Now()));
  OpenEth();
  const struct {
    void (cDlg_HW_QX::*press)();
    std::uint8_t c1, c2;
    int drop;     // requests of the command left unanswered
    int status;   // the controller's status (-1: its own)
    bool reread;
  } cases[] = {{&cDlg_HW_QX::OnBnClickedRestart, 0x01, 0x02, 0, -1, true},
               {&cDlg_HW_QX::OnBnClickedRestart, 0x01, 0x02, 0, 1, false},
               {&cDlg_HW_QX::OnBnClickedRestart, 0x01, 0x02, 1, -1, false},
               {&cDlg_HW_QX::OnBnClickedReset, 0x03, 0x03, 0, 1, true},
               {&cDlg_HW_QX::OnBnClickedReset, 0x03, 0x03, 1, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.c1) << "." << int(c.c2) << " drop " << c.drop << " status " << c.status);
    eth_.ForceQxStatus(kEthCh, kEthAddr, c.c1, c.c2, c.status);
    if (c.drop) eth_.DropQx(kEthCh, kEthAddr, c.c1, c.c2, c.drop);
    eth_.ClearQxRequests();
    const std::size_t before = BoxTexts().size();
    (d().*c.press)();
    EXPECT_EQ(EthSent(c.c1, c.c2).size(), 1u);
    EXPECT_EQ(EthSent(0x01, 0x01).size(), c.reread ? 1u : 0u) << "read again";
    if (c.reread) {
      EXPECT_EQ(BoxTexts().size(), before);
    } else {
      ASSERT_EQ(BoxTexts().size(), before + 1);
      EXPECT_EQ(BoxTexts().back(), u"Ошибка обмена данными с устройством");
    }
    cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_PARAMS);
    EXPECT_EQ(lock.State, 1) << "the lock is free again";
  }
}

// An unreachable controller: blank values, only the connection error (no clock is set for a
// time never read), and the converter's lock free again.
TEST_F(QxParamsTest, UnreachableControllerShowsTheConnectionErrorOnly) {
  sim::EthSimFaults f;
  f.Silent = true;
  eth_.SetChFaults(kEthCh, f);
  OpenEth();
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kExchangeErr});
  EXPECT_TRUE(EthSent(0x08, 0x01).empty());
  EXPECT_TRUE(d().m_bConnected);
  EXPECT_EQ(d().NumRowOf(QX_V_SW_VER)->TxtLen, 0);
  EXPECT_EQ(ethRec_->DevData.Vals.LOCK_W_TIME.Val, DEV_VAL_NONE);
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_PARAMS);
  EXPECT_EQ(lock.State, 1);
}

// The line page talks on the controller's own port: it replaces another open port, and
// refuses with the port message (nothing sent) when that port cannot be opened.
TEST_F(QxParamsTest, TalksOnTheControllersOwnPort) {
  const std::u16string kPortErr =
      u"Ошибка открытия порта.\r\nПроверьте, что \r\nUSB-RS485 адаптер подключен к компьютеру \r\nи порт не открыт в "
      u"другой программе.";
  const struct {
    int openBefore;  // the port a bus search left open (-1: none)
    LONG own;
    bool answers;
  } cases[] = {{3, 4, true}, {-1, 4, true}, {4, 4, true}, {4, 9, false}, {-1, -1, false}};
  cComPort& port = QX_RS485_ConnDev.ComPort;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.openBefore << " -> " << c.own);
    if (port.Opened) port.ClosePort();
    if (c.openBefore >= 0) {
      ASSERT_TRUE(port.OpenPort(c.openBefore, 38400, NOPARITY, ONESTOPBIT, 8));
    }
    line_.SetClock(kLineAddr, Be(Now()));
    line_.ClearRequests();
    empty_.ClearRequests();
    const std::size_t boxes = BoxTexts().size();
    lineRec_->DevData.Vals_QX_RS485_CONN.Port = c.own;
    OpenLine();
    EXPECT_TRUE(empty_.Requests().empty());
    if (c.answers) {
      EXPECT_EQ(BoxTexts().size(), boxes) << Utf8FromUtf16(BoxTexts().back());
      EXPECT_FALSE(line_.Requests().empty());
      EXPECT_EQ(std::string(Dlg_HW_QX_RS485.NumRowOf(QX_V_SW_VER)->Txt), "1.2.3.4");
    } else {
      ASSERT_EQ(BoxTexts().size(), boxes + 1);
      EXPECT_EQ(BoxTexts().back(), kPortErr);
      EXPECT_TRUE(line_.Requests().empty());
      EXPECT_EQ(Dlg_HW_QX_RS485.NumRowOf(QX_V_SW_VER)->TxtLen, 0);
      lineRec_->DevData.Vals.LOCK_W_TIME.NewVal = 40;
      Dlg_HW_QX_RS485.OnBnClickedSave();
      EXPECT_EQ(BoxTexts().back(), kPortErr);
      EXPECT_TRUE(line_.Requests().empty()) << "nothing written elsewhere";
      EXPECT_EQ(lineRec_->DevData.Vals.LOCK_W_TIME.NewVal, 40u);
      lineRec_->DevData.Vals.LOCK_W_TIME.NewVal = DEV_VAL_NONE;
    }
    CloseForm(&Dlg_HW_QX_RS485);
  }
}

}  // namespace
