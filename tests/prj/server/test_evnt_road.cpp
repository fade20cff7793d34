// The event road end to end: simulated devices of every family on their own 127.0.0.N,
// the family polling threads started by the polling control, a real Firebird engine (the
// family views and their trigger into HW_EVNTS), and a subscribed workstation whose port
// 5003 is a listener on a free port. Also: silent and late devices, which devices and QX
// slots are polled at all, the clock checks every 21600 s, and a stop while devices are
// silent.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>
#include <vector>

#include "cnfg_fixture.h"
#include "db_schema.h"
#include "eth_sim.h"
#include "evnt_test_support.h"
#include "f_dataexch.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "fb_test_engine.h"
#include "hw_evntpolling.h"
#include "hw_evntpolling_ctl.h"
#include "hw_evntshandler.h"
#include "hw_mrvt1_evmtalive.h"
#include "mrvt_sim.h"
#include "mssg_types.h"
#include "plx_sim.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "srv_client.h"
#include "srv_link.h"
#include "u_db.h"
#include "zrg_sim.h"
#include "tests/support/common/test_common.h"

using namespace upl;

namespace {

// Port 5003 of the subscribed workstation on a free port: every 44-byte record that
// arrived, in order.
class EvntListener {
 public:
  EvntListener() {
    s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = srvtest::Loop(1);
    ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    rec_.SetSocket(s_);
  }
  ~EvntListener() { ::close(s_); }
  int Port() const { return port_; }
  const std::vector<HW_EVNT_DATA>& Got() { return rec_.Got(); }
  int Other() const { return rec_.Other(); }

 private:
  int s_ = -1;
  int port_ = 0;
  evtest::EvntRecords rec_;
};

// A clock whose wall time can be moved on (the monotonic time stays real).
class OffsetClock : public FastClock {
 public:
  std::int64_t NowUtcMs() override { return FastClock::NowUtcMs() + off_.load(); }
  void Skip(std::int64_t ms) { off_ += ms; }

 private:
  std::atomic<std::int64_t> off_{0};
};

using evtest::CtrlEvnt;
using evtest::Row;
using evtest::RowOf;
using evtest::Swap;
using evtest::TermEvnt;

template <class F>
bool WaitUntil(F f, int ms = 30000) {
  return vsttest::WaitUntil(f, ms, 20);
}

std::size_t Requests(const sim::UdpDevSim& d, BYTE cmd1, BYTE cmd2) {
  std::size_t n = 0;
  for (const sim::UdpDevRqst& r : d.Requests()) n += r.Cmd1 == cmd1 && r.Cmd2 == cmd2;
  return n;
}

class EvntRoad : public CnfgFixture {
 protected:
  void SetUp() override {
    CnfgFixture::SetUp();
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    db_ = fb_->NewBaseDb(name);
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    std::int32_t v = 0;
    ASSERT_EQ(0, DbSchema_ApplyMain(db_.c_str(), "SYSDBA", fb_->Password().c_str(), 2, &v)) << DbSchema_LastErr();
    std::strncpy(DB_ConnectString, fb_->Remote(db_).c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
    ClearClients();
    Clients[3].IP = srvtest::Loop(1);
    Clients[3].EvntSession = SrvLinkOpenSession(srvtest::Loop(1));
    Clients[3].bEvnts = 1;
    EvntNotifyPort = listener_.Port();
    ASSERT_TRUE(OpenNotifySock());
    InitEvntLock();
    ForgetLastHW_Evnts();  // as the core's start: each case has a database of its own
    MRVT1_EvntAlivePort = 0;
    ASSERT_TRUE(InitMRVT2_Data());
    // Answering devices must never look silent on a loaded machine: a lost acknowledgement
    // would cost the event.
    SetReplyWaits(2000);
  }
  static void SetReplyWaits(DWORD ms) {
    UdpFamReplyWaitMs = EthReplyWaitMs = QxUdpShortWaitMs = QxUdpLongWaitMs = ms;
  }
  void TearDown() override {
    EXPECT_TRUE(StopHW_EvntPolling());
    FreeMRVT2_Data();
    DropKeptHW_Evnts();
    CloseNotifySock();
    DeleteEvntLock();
    DB_Disconnect();
    ClearClients();
    EvntNotifyPort = CL_EVNT_PORT;
    MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
    CnfgFixture::TearDown();
  }
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    EXPECT_TRUE(evtest::SelectRows(&rows));
    return rows;
  }
  // The no-reply records that arrived for the device.
  std::size_t NoReplies(BYTE dType, DWORD idDev) {
    std::size_t n = 0;
    for (const HW_EVNT_DATA& e : listener_.Got()) n += e.IS_NO_REPLY && e.D_TYPE == dType && e.ID_DEV == idDev;
    return n;
  }
  // A controller behind the converter in slot `slot` of channel `ch`.
  T_DEV_DATA_QX_UDP* QxBehind(T_DEV_DATA_ETH* pEth, int ch, int slot, DWORD sn) {
    T_DEV_DATA_QX_UDP* pQx = QxUdp(sn, pEth->DevData.Vals.IP_ADDR.Val, ch, slot + 1);
    T_ETH_CH_DATA& chd = pEth->DevData.ChData[ch];
    chd.NumOfQX_Devs++;
    chd.QX_DevData[slot].SN = sn;
    chd.QX_DevData[slot].iDev = slot + 1;
    chd.QX_DevData[slot].pDevData = pQx;
    return pQx;
  }
  T_DEV_DATA_ETH* Eth(DWORD ip) {
    T_DEV_DATA_ETH* p = DevList_ETH.AddDev_ETH_UDP(0x0E0E0E0E);
    p->DevData.Vals.IP_ADDR.Val = ip;
    return p;
  }

  FbTestEngine* fb_ = nullptr;
  std::string db_;
  EvntListener listener_;
  OffsetClock offsetClock_;  // installed by the tests that move the wall clock
};

}  // namespace

// One event of each family travels the whole road: fetched and acknowledged, decoded,
// stored through the family's view with its device type (numbers in host order), and the
// same 44 bytes delivered to the subscribed workstation. The first cycle also set every
// device clock, and the accepted fingerprint registration went on to the notification.
TEST_F(EvntRoad, EveryFamilyReachesTheDatabaseAndTheWorkstation) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(1, 3, {0x31, 0x32, 0x33, 0x34});
  sim::PlxSim plx(0x0005F3A1);
  sim::ZrgSim zrg(0x0007A2B2);
  sim::Mrvt1Sim m1(0x0009C3D3);
  sim::Mrvt2Sim m2(0x000BE4F4);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m1, &m2}) ASSERT_TRUE(d->Start());
  plx.SetClock(1000);

  T_DEV_DATA_ETH* pEth = Eth(eth.Addr());
  T_DEV_DATA_QX_UDP* pQx = QxBehind(pEth, 1, 2, 0x34333231);
  pQx->Data.iAO = 11, pQx->Data.Reader_1 = 1, pQx->DevData.DoorSensorUsed = 1;
  T_DEV_DATA_PLX* pPlx = Plx(plx.SN(), plx.Addr());
  pPlx->Data.iAO = 12, pPlx->Data.Reader_2 = 2;
  T_DEV_DATA_ZRG* pZrg = Zrg(zrg.SN(), zrg.Addr());
  pZrg->Data.iAO = 13, pZrg->Data.Reader_1 = 1;
  T_DEV_DATA_MRVT* pM1 = Mrvt1(m1.SN(), m1.Addr());
  pM1->Data.iAO = 14;
  T_DEV_DATA_MRVT* pM2 = Mrvt2(m2.SN(), m2.Addr());
  pM2->Data.iAO = 15;

  const DWORD t0 = 1767225600;  // 2026-01-01 00:00:00 UTC
  eth.PushEvent(1, 3, CtrlEvnt(101, t0 + 1, 10, 1, 0x00C0FFEE));
  plx.PushEvent(CtrlEvnt(202, t0 + 2, 6, 2, 0x00BEEF01));
  zrg.PushEvent(CtrlEvnt(303, t0 + 3, 7, 1, 0x00BEEF02));
  const T_MRVT_TIME when{26, 1, 2, 9, 15, 30};
  m1.PushEvent(TermEvnt(404, when, 8, 2, 0x00BEEF03));
  m2.PushEvent(TermEvnt(505, when, 7, 5, 300));
  const DWORD tTerm = Swap(MrvtTimeToDevTime(when));

  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] { return Rows().size() >= 5; })) << Rows().size();
  ASSERT_TRUE(WaitUntil([&] {
    CsGuard hold(&MRVT_NotifyLock);
    return MRVT_Notify.D_TYPE == DEV_TYPE_MRVT2_UDP;
  }));
  EXPECT_TRUE(StopHW_EvntPolling());

  const std::vector<Row> expect = {
      {2, 101, pQx->iE, t0 + 1, 0x31323334, 0x00C0FFEE, 10, 1, 0, 11, 0, 0, 1, 0},
      {3, 202, pPlx->iE, t0 + 2, 0xA1F30500, 0x00BEEF01, 6, 2, 0, 12, 0, 0, 2, 0},
      {4, 303, pZrg->iE, t0 + 3, 0xB2A20700, 0x00BEEF02, 7, 1, 0, 13, 0, 0, 1, 0},
      {5, 404, pM1->iE, tTerm, 0xD3C30900, 0x00BEEF03, 8, 2, 0, 14, 0, 1, 0, 0},
      {6, 505, pM2->iE, tTerm, 0xF4E40B00, 300, 7, 5, 0, 15, 0, 0, 7, 1},
  };
  EXPECT_EQ(Rows(), expect);

  std::vector<Row> delivered;
  for (const HW_EVNT_DATA& e : listener_.Got()) {
    if (e.IS_NO_REPLY) continue;
    EXPECT_EQ(DWORD{e.Magic}, MSSG_MAGIC);
    EXPECT_EQ(e.IS_DB_ERR, 0);
    EXPECT_EQ(e.Rsrv[0] | e.Rsrv[1], 0);
    delivered.push_back(RowOf(e));
  }
  std::sort(delivered.begin(), delivered.end());
  EXPECT_EQ(delivered, expect);  // each once: every event was acknowledged
  EXPECT_EQ(listener_.Other(), 0);
  EXPECT_EQ(eth.EventCount(1, 3), 0u);
  for (sim::FamDevSim* d : std::initializer_list<sim::FamDevSim*>{&plx, &m1, &m2}) EXPECT_EQ(d->EventCount(), 0u);
  EXPECT_EQ(zrg.EventCount(), 0u);

  // The clocks were set in the first cycle.
  const std::int64_t now = std::time(nullptr);
  EXPECT_LT(std::abs(static_cast<std::int64_t>(plx.Clock()) - now), 60);
  EXPECT_LT(std::abs(static_cast<std::int64_t>(zrg.Clock()) - now), 60);
  const auto qxClock = eth.Clock(1, 3);
  const std::int64_t qxSecs = (std::int64_t{qxClock[0]} << 24) | (qxClock[1] << 16) | (qxClock[2] << 8) | qxClock[3];
  EXPECT_LT(std::abs(qxSecs - now), 60);
  EXPECT_GE(m2.Clock6()[0], 25);

  // The accepted fingerprint registration, with its card in host order and its calendar.
  CsGuard hold(&MRVT_NotifyLock);
  EXPECT_EQ(MRVT_Notify.IP, m2.Addr());
  EXPECT_EQ(MRVT_Notify.SN, m2.SN());
  EXPECT_EQ(MRVT_Notify.ID_CARD, 300u);
  EXPECT_EQ(MRVT_Notify.IS_PASS, 7);
  EXPECT_EQ(MRVT_Notify.IS_FP, 1);
  EXPECT_EQ(MRVT_Notify.Tm.tm_hour, 9);
  EXPECT_EQ(MRVT_Notify.Tm.tm_min, 15);
  EXPECT_EQ(MRVT_Notify.Tm.tm_mday, 2);
}

// Devices that stay silent, or answer too late: controllers give no-reply records that
// reach the workstation but not the database, a silent terminal gives nothing, and a late
// answer is never taken for the next device's: only the answering device's event is
// stored, under that device.
TEST_F(EvntRoad, SilentAndLateDevices) {
  sim::PlxSim silent(0x01000001), ok(0x02000002), late(0x03000003);
  sim::ZrgSim zrg(0x04000004);
  sim::Mrvt1Sim m1(0x05000005);
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(0, 1, {1, 2, 3, 4});
  eth.PushEvent(0, 1, CtrlEvnt(9, 9, 10, 1, 9));
  sim::EthSimFaults quiet;
  quiet.Silent = true;
  eth.SetChFaults(0, quiet);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&silent, &ok, &late, &zrg, &m1})
    ASSERT_TRUE(d->Start());
  silent.SetSilent(true);
  zrg.SetSilent(true);
  m1.SetSilent(true);
  SetReplyWaits(1000);
  late.SetReplyDelayMs(1500);
  late.PushEvent(CtrlEvnt(77, 1000, 7, 1, 0x7777));
  ok.PushEvent(CtrlEvnt(88, 2000, 7, 1, 0x8888));

  T_DEV_DATA_PLX* pSilent = Plx(silent.SN(), silent.Addr());
  T_DEV_DATA_PLX* pLate = Plx(late.SN(), late.Addr());
  T_DEV_DATA_PLX* pOk = Plx(ok.SN(), ok.Addr());
  T_DEV_DATA_ZRG* pZrg = Zrg(zrg.SN(), zrg.Addr());
  T_DEV_DATA_MRVT* pM1 = Mrvt1(m1.SN(), m1.Addr());
  T_DEV_DATA_QX_UDP* pQx = QxBehind(Eth(eth.Addr()), 0, 0, 0x04030201);
  for (T_DEV_DATA* d : std::initializer_list<T_DEV_DATA*>{pSilent, pLate, pOk, pZrg, pM1, pQx}) d->Data.iAO = 3;

  MarkLog();
  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] {
    return NoReplies(3, pSilent->iE) >= 2 && NoReplies(3, pLate->iE) >= 2 && NoReplies(4, pZrg->iE) >= 1 &&
           NoReplies(2, pQx->iE) >= 2 && !Rows().empty();
  }));
  EXPECT_TRUE(StopHW_EvntPolling());

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], 3u);
  EXPECT_EQ(rows[0][1], 88u);
  EXPECT_EQ(rows[0][2], pOk->iE);
  EXPECT_EQ(rows[0][4], Swap(ok.SN()));

  for (const HW_EVNT_DATA& e : listener_.Got()) {
    EXPECT_NE(e.D_TYPE, DEV_TYPE_MRVT1_UDP);
    if (!e.IS_NO_REPLY) {
      EXPECT_EQ(DWORD{e.ID_DEV}, pOk->iE);
      EXPECT_EQ(DWORD{e.ID_EVNT}, 88u);
      continue;
    }
    HW_EVNT_DATA expect;
    expect.D_TYPE = e.D_TYPE;
    expect.ID_DEV = e.ID_DEV;
    expect.I_OBJ = 3;
    expect.IS_NO_REPLY = 1;
    const T_DEV_DATA* src = e.ID_DEV == pSilent->iE && e.D_TYPE == 3 ? static_cast<T_DEV_DATA*>(pSilent)
                            : e.ID_DEV == pLate->iE && e.D_TYPE == 3 ? static_cast<T_DEV_DATA*>(pLate)
                            : e.D_TYPE == 4                          ? static_cast<T_DEV_DATA*>(pZrg)
                            : e.D_TYPE == 2                          ? static_cast<T_DEV_DATA*>(pQx)
                                                                     : nullptr;
    ASSERT_NE(src, nullptr) << int(e.D_TYPE) << " " << DWORD{e.ID_DEV};
    expect.SN = Swap(e.D_TYPE == 2 ? 0x04030201 : src->Data.SN);
    EXPECT_EQ(std::memcmp(&e, &expect, sizeof e), 0) << int(e.D_TYPE) << " " << DWORD{e.ID_DEV};
  }
  const std::string log = LoggedSinceMark();
  EXPECT_NE(log.find("ZRG. NO_REPLY                                      "), std::string::npos);
  EXPECT_NE(log.find("QX_UDP NO_REPLY                                      "), std::string::npos);
}

// Only devices attached to an access object are polled; on a converter a channel without
// controllers is skipped whole, and a slot only counts with its serial number, its bus
// address and its attached controller record.
TEST_F(EvntRoad, OnlyAttachedDevicesAndUsableSlotsArePolled) {
  sim::PlxSim loose(0x06000006), used(0x07000007);
  ASSERT_TRUE(loose.Start());
  ASSERT_TRUE(used.Start());
  Plx(loose.SN(), loose.Addr());  // iAO 0
  Plx(used.SN(), used.Addr())->Data.iAO = 2;
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  T_DEV_DATA_ETH* pEth = Eth(eth.Addr());
  // Channel 0: a slot filled, but the channel counts no controller.
  QxBehind(pEth, 0, 0, 0x10)->Data.iAO = 2;
  pEth->DevData.ChData[0].NumOfQX_Devs = 0;
  // Channel 1: slots 0-3 unusable, slot 4 polled (bus address 5).
  T_ETH_CH_DATA& ch1 = pEth->DevData.ChData[1];
  QxBehind(pEth, 1, 0, 0x20)->Data.iAO = 2;
  ch1.QX_DevData[0].SN = DEV_VAL_NONE;
  QxBehind(pEth, 1, 1, 0x21)->Data.iAO = 2;
  ch1.QX_DevData[1].iDev = 0;
  QxBehind(pEth, 1, 2, 0x22)->Data.iAO = 2;
  ch1.QX_DevData[2].pDevData = nullptr;
  QxBehind(pEth, 1, 3, 0x23);  // iAO 0
  QxBehind(pEth, 1, 4, 0x24)->Data.iAO = 2;
  // Channel 2: the last slot (bus address 16).
  QxBehind(pEth, 2, 15, 0x2F)->Data.iAO = 2;

  ASSERT_TRUE(StartHW_EvntPolling());
  auto fetches = [&](int ch, int addr) {
    int n = 0;
    for (const sim::QxUdpRqst& r : eth.QxRequests())
      n += r.Ch == ch && r.Frame.size() > 4 && r.Frame[0] == addr && r.Frame[3] == 0x07 && r.Frame[4] == 0x01;
    return n;
  };
  ASSERT_TRUE(WaitUntil([&] { return fetches(1, 5) >= 2 && fetches(2, 16) >= 2 && Requests(used, 6, 1) >= 2; }));
  EXPECT_TRUE(StopHW_EvntPolling());
  for (const sim::QxUdpRqst& r : eth.QxRequests()) {
    ASSERT_FALSE(r.Frame.empty());
    const bool polled = (r.Ch == 1 && r.Frame[0] == 5) || (r.Ch == 2 && r.Frame[0] == 16);
    EXPECT_TRUE(polled) << r.Ch << " " << int(r.Frame[0]);
  }
  EXPECT_EQ(loose.RequestCount(), 0u);
  EXPECT_TRUE(eth.Requests().empty());  // the converter itself is not asked anything
}

// The clocks are checked in the first cycle after each start and then once every 21600 s,
// not in the cycles between.
TEST_F(EvntRoad, ClocksAreCheckedAtStartAndEvery21600s) {
  OffsetClock& clock = offsetClock_;
  SetClock(&clock);
  sim::PlxSim plx(0x08000008);
  ASSERT_TRUE(plx.Start());
  Plx(plx.SN(), plx.Addr())->Data.iAO = 1;
  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] { return Requests(plx, 6, 1) >= 4; }));
  EXPECT_EQ(Requests(plx, 7, 2), 1u);  // read once
  EXPECT_EQ(Requests(plx, 7, 1), 1u);  // and set from 0 to now

  clock.Skip(HW_SYNCH_TIME_PERIOD * 1000);
  ASSERT_TRUE(WaitUntil([&] { return Requests(plx, 7, 2) == 2; }));
  const std::size_t fetched = Requests(plx, 6, 1);
  ASSERT_TRUE(WaitUntil([&] { return Requests(plx, 6, 1) >= fetched + 3; }));
  EXPECT_EQ(Requests(plx, 7, 2), 2u);
  EXPECT_EQ(Requests(plx, 7, 1), 2u);  // 6 h apart: written again

  EXPECT_TRUE(StopHW_EvntPolling());
  ASSERT_TRUE(StartHW_EvntPolling());
  EXPECT_TRUE(WaitUntil([&] { return Requests(plx, 7, 2) == 3; }));
  EXPECT_TRUE(StopHW_EvntPolling());
  SetClock(&clock_);
}

// A stop while every polled device is silent, at the full reply waits: every thread ends
// within its join, and no family lock stays held.
TEST_F(EvntRoad, StopWhileDevicesAreSilent) {
  UdpFamReplyWaitMs = UDP_FAM_REPLY_WAIT_MS;
  QxUdpShortWaitMs = QX_UDP_SHORT_WAIT_MS;
  QxUdpLongWaitMs = QX_UDP_LONG_WAIT_MS;
  sim::PlxSim plx(0x09000009);
  sim::ZrgSim zrg(0x0A00000A);
  sim::Mrvt2Sim m2(0x0B00000B);
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(0, 1, {1, 1, 1, 1});
  sim::EthSimFaults quiet;
  quiet.Silent = true;
  eth.SetChFaults(0, quiet);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m2}) {
    ASSERT_TRUE(d->Start());
    d->SetSilent(true);
  }
  Plx(plx.SN(), plx.Addr())->Data.iAO = 1;
  Zrg(zrg.SN(), zrg.Addr())->Data.iAO = 1;
  Mrvt2(m2.SN(), m2.Addr())->Data.iAO = 1;
  QxBehind(Eth(eth.Addr()), 0, 0, 0x01010101)->Data.iAO = 1;

  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] {
    return plx.RequestCount() > 0 && zrg.RequestCount() > 0 && m2.RequestCount() > 0 && !eth.QxRequests().empty();
  }));
  EXPECT_TRUE(StopHW_EvntPolling());
  for (WorkerThread* t : {&hThrd_QX_UDP_Evnts, &hThrd_PLX_UDP_Evnts, &hThrd_ZRG_UDP_Evnts, &hThrd_MRVT2_UDP_Evnts,
                          &hThrd_MRVT_Notify, &hThrd_MRVT1_EvntAlive})
    EXPECT_FALSE(t->Running());
  for (HANDLE h : {_ETH_UDP_DEV::hDevMtx, _PLX_UDP_DEV::hDevMtx, _ZRG_UDP_DEV::hDevMtx, _MRVT2_UDP_DEV::hDevMtx}) {
    cDevLock lock(h, DEV_TYPE_PLX_UDP, LT_PARAMS);
    EXPECT_EQ(lock.State, 1);
  }
}

// An acknowledgement the device did not take (its answer lost): the event was stored when
// the acknowledgement went, and the same event handed over again (same SN, ID_EVNT and T)
// is acknowledged again without a second row or a second record; the next event is new.
TEST_F(EvntRoad, EventHandedOverAgainIsStoredOnce) {
  sim::PlxSim plx(0x0C00000C);
  ASSERT_TRUE(plx.Start());
  SetReplyWaits(500);
  T_DEV_DATA_PLX* pPlx = Plx(plx.SN(), plx.Addr());
  pPlx->Data.iAO = 4;
  plx.DropCount(sim::Code(0x06, 0x02), 1);  // the first acknowledgement goes unheard
  plx.PushEvent(CtrlEvnt(61, 6100, 7, 1, 0x6161));
  plx.PushEvent(CtrlEvnt(62, 6200, 7, 1, 0x6262));

  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] { return plx.EventCount() == 0 && Rows().size() >= 2; }));
  EXPECT_TRUE(StopHW_EvntPolling());
  EXPECT_EQ(Requests(plx, 0x06, 0x02), 3u);  // the first event acknowledged twice
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], 61u);
  EXPECT_EQ(rows[1][1], 62u);
  std::vector<DWORD> delivered;
  for (const HW_EVNT_DATA& e : listener_.Got())
    if (!e.IS_NO_REPLY) delivered.push_back(e.ID_EVNT);
  EXPECT_EQ(delivered, (std::vector<DWORD>{61, 62}));
}

// The verdict on a registration keeps the terminal's 100 ms after the command before it,
// the acknowledgement of the fetch that brought the registration.
TEST_F(EvntRoad, VerdictKeepsTheTerminalsPacing) {
  sim::Mrvt1Sim m1(0x0D00000D);
  ASSERT_TRUE(m1.Start());
  T_DEV_DATA_MRVT* pM1 = Mrvt1(m1.SN(), m1.Addr());
  pM1->Data.iAO = 5;
  T_ELEM_WT wt;
  wt.iE = 5;
  wt.ID = 5;
  T_ELEM_PWT person;
  person.ID = 1;
  person.ID_CARD = 0x00BEEF05;
  person.pWT = static_cast<T_ELEM_WT*>(WT_List.AddKeepId(&wt, sizeof wt));
  PWT_List.Add(&person, sizeof person);
  m1.PushEvent(TermEvnt(406, T_MRVT_TIME{26, 1, 2, 9, 15, 30}, 8, 3, 0x00BEEF05));  // an entry

  ASSERT_TRUE(StartHW_EvntPolling());
  const bool sent = WaitUntil([&] { return Requests(m1, 0x0d, 0x01) + Requests(m1, 0x0d, 0x02) > 0; });
  EXPECT_TRUE(StopHW_EvntPolling());
  PWT_List.Clear();
  WT_List.Clear();
  ASSERT_TRUE(sent);
  const std::vector<sim::UdpDevRqst> rq = m1.Requests();
  const auto verdict = std::find_if(rq.begin(), rq.end(), [](const sim::UdpDevRqst& r) { return r.Cmd1 == 0x0d; });
  ASSERT_NE(verdict, rq.begin());
  const sim::UdpDevRqst& before = *(verdict - 1);
  EXPECT_EQ(before.Cmd1, 0x09);  // the fetch's acknowledgement
  EXPECT_EQ(before.Cmd2, 0x02);
  // Arrival times: the sends are 100 ms apart, the receipt may shift a little.
  EXPECT_GE(verdict->AtMs - before.AtMs, 95);
}

// Acknowledgement replies lost on the way back, for every family: the device took each of
// those acknowledgements and removed its event, so every event is stored and delivered
// exactly once. The first acknowledgement of each device never reached it: that event is
// handed over again and acknowledged again, without a second row.
TEST_F(EvntRoad, LostAcknowledgementRepliesLoseNoEvent) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(2, 5, {0x51, 0x52, 0x53, 0x54});
  sim::PlxSim plx(0x0A00000A);
  sim::ZrgSim zrg(0x0B00000B);
  sim::Mrvt1Sim m1(0x0C00000C);
  sim::Mrvt2Sim m2(0x0D00000D);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m1, &m2}) ASSERT_TRUE(d->Start());
  SetReplyWaits(1000);  // each lost reply costs one wait

  T_DEV_DATA_QX_UDP* pQx = QxBehind(Eth(eth.Addr()), 2, 4, 0x54535251);
  T_DEV_DATA_PLX* pPlx = Plx(plx.SN(), plx.Addr());
  T_DEV_DATA_ZRG* pZrg = Zrg(zrg.SN(), zrg.Addr());
  T_DEV_DATA_MRVT* pM1 = Mrvt1(m1.SN(), m1.Addr());
  T_DEV_DATA_MRVT* pM2 = Mrvt2(m2.SN(), m2.Addr());
  for (T_DEV_DATA* d : std::initializer_list<T_DEV_DATA*>{pQx, pPlx, pZrg, pM1, pM2}) d->Data.iAO = 7;

  constexpr int kEvnts = 4;
  const DWORD t0 = 1767225600;
  std::map<BYTE, std::vector<DWORD>> want;  // D_TYPE: ID_EVNT in order
  for (DWORD k = 0; k < kEvnts; ++k) {
    const T_MRVT_TIME when{26, 1, 3, 10, 0, static_cast<BYTE>(k)};
    eth.PushEvent(2, 5, CtrlEvnt(200 + k, t0 + k, 10, 1, 0x2000 + k));
    plx.PushEvent(CtrlEvnt(300 + k, t0 + k, 7, 1, 0x3000 + k));
    zrg.PushEvent(CtrlEvnt(400 + k, t0 + k, 7, 1, 0x4000 + k));
    m1.PushEvent(TermEvnt(500 + k, when, 8, 2, 0x5000 + k));
    m2.PushEvent(TermEvnt(600 + k, when, 7, 2, 0x6000 + k));
    for (BYTE t = 2; t <= 6; ++t) want[t].push_back(100 * t + k);
  }
  // The first acknowledgement never reaches the device, the replies of the next two are lost.
  eth.DropQx(2, 5, 0x07, 0x02, 1);
  eth.LoseQxReplies(2, 5, 0x07, 0x02, 2);
  const struct {
    sim::FamDevSim* Dev;
    BYTE AckCmd1;
  } fams[] = {{&plx, 0x06}, {&m1, 0x09}, {&m2, 0x09}};
  for (const auto& f : fams) {
    f.Dev->DropCount(sim::Code(f.AckCmd1, 0x02), 1);
    f.Dev->LoseReplies(f.AckCmd1, 0x02, 2);
  }
  // The ZRG controller refuses the first acknowledgements (it keeps the event) until told
  // otherwise; the replies of the first two are lost.
  zrg.ForceStatus(0x06, 0x02, 1);
  zrg.LoseReplies(0x06, 0x02, 2);

  ASSERT_TRUE(StartHW_EvntPolling());
  ASSERT_TRUE(WaitUntil([&] { return Requests(zrg, 0x06, 0x02) >= 1; }));
  zrg.ForceStatus(0x06, 0x02, -1);
  ASSERT_TRUE(WaitUntil([&] {
    return eth.EventCount(2, 5) + plx.EventCount() + zrg.EventCount() + m1.EventCount() + m2.EventCount() == 0 &&
           Rows().size() >= 5 * kEvnts;
  }));
  EXPECT_TRUE(StopHW_EvntPolling());

  std::map<BYTE, std::vector<DWORD>> stored, delivered;
  for (const Row& r : Rows()) stored[static_cast<BYTE>(r[0])].push_back(r[1]);
  for (const HW_EVNT_DATA& e : listener_.Got())
    if (!e.IS_NO_REPLY) delivered[e.D_TYPE].push_back(e.ID_EVNT);
  for (auto& [t, ids] : stored) std::sort(ids.begin(), ids.end());
  EXPECT_EQ(stored, want);
  EXPECT_EQ(delivered, want);  // each once, in the device's order
  EXPECT_GE(Requests(plx, 0x06, 0x02), kEvnts + 1u);  // the first event acknowledged twice
  EXPECT_GE(Requests(zrg, 0x06, 0x02), kEvnts + 1u);
}

// A card moved from one person to another: removed from person 3 (which no update tells
// Server), then bound to person 51, whose update Server gets. The next pass with the card
// names 51, and so does every later one; 3 is no longer its holder in Server's list. The
// same for a fingerprint slot freed and given again.
TEST_F(EvntRoad, PassAfterACardMovedNamesItsNewHolder) {
  fs::create_directories(dir_ + "/Server");
  std::snprintf(DB_Path, sizeof DB_Path, "%s", "/srv/Data/DB/VESTRAL.FDB");
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, ID_GROUP, ID_CARD, ID_FP) VALUES (3, 'A', 8, 9100003, 17)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, ID_GROUP) VALUES (51, 'B', 8)"));
  ASSERT_TRUE(LoadMRV_Data());
  DataExchPort = 0;
  ASSERT_TRUE(StartDataExch());
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ::getsockname(DataExchSock.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
  const int port = ntohs(a.sin_port);
  srvtest::TestClient c(2);
  ASSERT_TRUE(c.Ok());
  c.Send(srvtest::Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO), port);
  ASSERT_TRUE(c.Recv());
  MSSG_UPDATE_P_DATA upd = srvtest::Rqst<MSSG_UPDATE_P_DATA>(MSSG_TYPE_UPDATE_P_DATA);
  upd.ID_P = 51;
  upd.ID_PG = 8;
  upd.ID_Card = 9100003;
  upd.ID_FP = 17;
  c.Send(upd, port);
  const auto reply = c.Recv();
  ASSERT_TRUE(reply);
  EXPECT_EQ(static_cast<BYTE>((*reply)[5]), DATA_EXCH_OK);

  sim::Mrvt1Sim m1(0x0E00000E);
  ASSERT_TRUE(m1.Start());
  Mrvt1(m1.SN(), m1.Addr())->Data.iAO = 5;
  m1.PushEvent(TermEvnt(701, T_MRVT_TIME{26, 1, 2, 9, 15, 30}, 8, 3, 9100003));
  m1.PushEvent(TermEvnt(702, T_MRVT_TIME{26, 1, 2, 18, 5, 0}, 8, 3, 9100003));
  ASSERT_TRUE(StartHW_EvntPolling());
  const std::string line = "Persone: 51   Card: 9100003   WRS: -";
  const auto passes = [&] {
    std::size_t n = 0;
    const std::string log = Logged();
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const bool both = WaitUntil([&] { return passes() == 2; });
  EXPECT_TRUE(StopHW_EvntPolling());
  EXPECT_TRUE(StopDataExch(5000));
  EXPECT_TRUE(WaitDataExchWorkers(20000));
  DataExchPort = SRV_DATA_EXCH_PORT;
  EXPECT_TRUE(both) << Logged();
  EXPECT_EQ(Logged().find("Persone: 3 "), std::string::npos);
  std::vector<std::array<DWORD, 3>> list;
  for (LIST_ELEM* e = PWT_List.GetFirst(); e; e = e->pNE) {
    const auto* p = static_cast<const T_ELEM_PWT*>(e);
    list.push_back({p->ID, p->ID_CARD, p->ID_FP});
  }
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (std::vector<std::array<DWORD, 3>>{{3, 0, 0}, {51, 9100003, 17}}));
  PWT_List.Clear();
  WT_List.Clear();
}
