// The hardware command service on a free port over real loopback UDP, with test clients
// on their own 127.0.0.N and simulated devices: requests refused without HELLO, malformed
// datagrams, the opening of turnstiles and doors of each family, the socket hand-over to
// the requesting process only, and the reload that answers once the polling runs again.
// Also the polling control's thread sets (which threads a configuration starts, and that
// a stop ends them all).
#include <sys/types.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "cnfg_fixture.h"
#include "dev_sockets.h"
#include "eth_sim.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "platform/net/fd_pass.h"
#include "hw_cmd.h"
#include "hw_evntpolling.h"
#include "hw_evntpolling_ctl.h"
#include "hw_mrvt1_evmtalive.h"
#include "mrvt_sim.h"
#include "mssg_types.h"
#include "plx_sim.h"
#include "prj/data/hw_cnfg.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "srv_client.h"
#include "zrg_sim.h"
#include "tests/support/common/test_common.h"

using namespace upl;
using srvtest::TestClient;

namespace {

constexpr std::uint16_t kPlxPass = sim::Code(0x0d, 0x01);

using srvtest::Rqst;

MSSG_OPEN Open(DWORD devType, DWORD SN, BYTE dir = 1) {
  MSSG_OPEN m = Rqst<MSSG_OPEN>(MSSG_TYPE_OPEN);
  m.DevType = devType;
  m.SN = SN;
  m.Dir = dir;
  return m;
}

BYTE DataOf(const std::string& r) { return static_cast<BYTE>(r[5]); }
BYTE TypeOf(const std::string& r) { return static_cast<BYTE>(r[4]); }

WORD LocalPort(SOCKET s) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  return ntohs(a.sin_port);
}

template <class F>
bool WaitUntil(F f, int ms = 30000) {
  return vsttest::WaitUntil(f, ms, 10);
}

class HwCmdTest : public CnfgFixture {
 protected:
  void SetUp() override {
    CnfgFixture::SetUp();
    ASSERT_TRUE(ETH_UDP_Dev.Bind(0, 0));
    fs::create_directories(dir_ + "/Data");
    SetHandleDatPath(dir_ + "/Data/HANDLE.dat");
    SetDataFileWorkDir((dir_ + "/").c_str());
    ClearClients();
    LinkResetRefusedLog();
    InitEvntLock();
    MRVT1_EvntAlivePort = 0;
    ASSERT_TRUE(InitMRVT2_Data());
    // Answering devices must never look silent on a loaded machine.
    UdpFamReplyWaitMs = EthReplyWaitMs = QxUdpShortWaitMs = QxUdpLongWaitMs = 2000;
    HW_CmdPort = 0;
    ASSERT_TRUE(StartHW_Cmd());
    port_ = LocalPort(HW_CmdSock.m_Sock);
    TestClient::HwPort = port_;
  }
  void TearDown() override {
    EXPECT_TRUE(StopHW_Cmd(5000));
    EXPECT_TRUE(StopHW_EvntPolling());
    FdPassWithdraw();
    FreeMRVT2_Data();
    DeleteEvntLock();
    ClearClients();
    TestClient::HwPort = SRV_HW_CMD_PORT;
    HW_CmdPort = SRV_HW_CMD_PORT;
    MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
    SetHandleDatPath("Data/HANDLE.dat");
    SetDataFileWorkDir("");
    ETH_UDP_Dev.Sock.Close();
    ClearHW_Cnfg();
    CnfgFixture::TearDown();
  }

  // The workstation said HELLO: its address holds a client slot and the link a session of it.
  static void Register(TestClient& c, int slot = 0) {
    Clients[slot].IP = c.Addr();
    c.Link().Adopt(SrvLinkOpenSession(c.Addr()));
  }

  template <class M>
  std::optional<std::string> Ask(TestClient& c, const M& m, int ms = 30000) {
    c.Send(&m, sizeof m, port_);
    return c.Recv(ms);
  }
  // The answer to a request, which must be the 8-byte header of its type.
  template <class M>
  int Rslt(TestClient& c, const M& m, int ms = 30000) {
    auto r = Ask(c, m, ms);
    if (!r) return -1;
    EXPECT_EQ(r->size(), 8u);
    EXPECT_EQ(TypeOf(*r), reinterpret_cast<const MSSG_HDR*>(&m)->Type);
    return DataOf(*r);
  }

  int port_ = 0;
};

}  // namespace

// Nothing is done for a workstation that did not say HELLO from its address: without a
// session each request is answered DATA_EXCH_ERR_AUTH, sealed, so its sender need not wait
// out its time-out; with a session but no client slot (the slot freed under it) the same.
// No device hears of it, no hand-over file is written.
TEST_F(HwCmdTest, RequestsWithoutHelloAreRefused) {
  sim::ZrgSim zrg(0x00C0FFEE);
  ASSERT_TRUE(zrg.Start());
  Zrg(zrg.SN(), zrg.Addr());
  TestClient stranger(41), unslotted(40), known(42);
  Register(known);
  unslotted.Link().Adopt(SrvLinkOpenSession(unslotted.Addr()));
  MarkLog();

  MSSG_HW_CNFG cnfg = Rqst<MSSG_HW_CNFG>(MSSG_TYPE_HW_CNFG);
  cnfg.ProcessId = static_cast<DWORD>(::getpid());
  EXPECT_EQ(Rslt(stranger, Open(DEV_TYPE_ZRG_UDP, zrg.SN())), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(Rslt(stranger, Rqst<MSSG_HDR>(MSSG_TYPE_UPDATE_CNFG_DATA)), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(Rslt(stranger, cnfg), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(Count(LoggedSinceMark(), "Link. Датаграмма отклонена (нет сеанса): 127.0.0.41"), 1u)
      << "once a minute per sender";

  EXPECT_EQ(Rslt(unslotted, Open(DEV_TYPE_ZRG_UDP, zrg.SN())), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(Rslt(unslotted, Rqst<MSSG_HDR>(MSSG_TYPE_UPDATE_CNFG_DATA)), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(Rslt(unslotted, cnfg), DATA_EXCH_ERR_AUTH);
  EXPECT_EQ(zrg.RequestCount(), 0u);
  EXPECT_FALSE(fs::exists(dir_ + "/Data/HANDLE.dat"));
  EXPECT_FALSE(hThrd_PLX_UDP_Evnts.Running());
  EXPECT_EQ(Count(LoggedSinceMark(), "HW_Cmd. Нет регистрации (HELLO): 127.0.0.40"), 3u);

  // The same opening from the registered address goes through.
  EXPECT_EQ(Rslt(known, Open(DEV_TYPE_ZRG_UDP, zrg.SN())), DATA_EXCH_OK);
  EXPECT_EQ(zrg.PassModes().size(), 1u);
}

// A datagram whose length is not its MssgLen is dropped (logged); a bad magic comes back
// with result 24 and its own length; types of 34 and more, and the types this port does
// not serve, get nothing.
TEST_F(HwCmdTest, MalformedDatagrams) {
  TestClient c(43);
  Register(c);
  MarkLog();
  MSSG_OPEN longer = Open(5, 1);
  longer.Hdr.MssgLen = 30;
  c.Send(&longer, sizeof longer, port_);
  c.Send("\x02\x01\x03", 3, port_);
  MSSG_HDR ping = Rqst<MSSG_HDR>(MSSG_TYPE_PING);
  c.Send(&ping, sizeof ping, port_);
  MSSG_HDR high = Rqst<MSSG_HDR>(40);
  high.Magic = 0;
  c.Send(&high, sizeof high, port_);
  // Only the terminal's opening below is answered.
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_MRVT1_UDP, 1)), 255);
  EXPECT_EQ(Count(LoggedSinceMark(), "Evnt Polling. l != ((MSSG_HDR *)pBuff)->MssgLen)"), 2u);

  MSSG_OPEN bad = Open(DEV_TYPE_ZRG_UDP, 1);
  bad.Hdr.Magic = 0x01020304;
  auto r = Ask(c, bad);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), sizeof(MSSG_OPEN));
  EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_VERSION);
  std::string sent(reinterpret_cast<const char*>(&bad), sizeof bad);
  sent[5] = static_cast<char>(DATA_EXCH_ERR_VERSION);
  EXPECT_EQ(*r, sent);
}

// Empty and over-long datagrams are skipped at once (they paused the port 100 ms each).
TEST_F(HwCmdTest, FloodOfEmptyAndOverlongDatagramsDoesNotHoldThePort) {
  TestClient c(44);
  Register(c);
  const std::string big(SRV_RECV_BUFF_LEN + 100, 'x');
  for (int i = 0; i < 50; ++i) {
    c.Send("", 0, port_);
    c.Send(big.data(), big.size(), port_);
  }
  MSSG_OPEN open = Open(DEV_TYPE_MRVT1_UDP, 1);
  c.Send(&open, sizeof open, port_);
  auto r = c.Recv(5000);  // well below the 10 s the pauses took
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), 255);
}

// Bound to every address, the port answers from the address the request was sent to.
TEST_F(HwCmdTest, ReplyLeavesFromTheAddressTheRequestWentTo) {
  TestClient c(45);
  Register(c);
  MSSG_OPEN open = Open(DEV_TYPE_MRVT1_UDP, 1);
  for (int host : {2, 1}) {
    c.Send(&open, sizeof open, port_, srvtest::Loop(host));
    std::uint32_t from = 0;
    ASSERT_TRUE(c.Recv(5000, &from)) << host;
    EXPECT_EQ(from, srvtest::Loop(host));
  }
}

// The passage side of a turnstile follows the requested direction and the readers'
// directions; an unknown serial number is wrong data, a silent turnstile a device failure.
TEST_F(HwCmdTest, TurnstileSide) {
  sim::ZrgSim zrg(0x00C0FFEE);
  ASSERT_TRUE(zrg.Start());
  T_DEV_DATA_ZRG* pDev = Zrg(zrg.SN(), zrg.Addr());
  TestClient c(44);
  Register(c);
  struct Case {
    BYTE Dir;
    DWORD Reader_1, Reader_2;
    BYTE Side;
  };
  const Case cases[] = {
      {1, 1, 2, 0},  // entry at the entry reader's side
      {1, 2, 2, 1},  // entry, the first reader counts exits
      {2, 1, 2, 1},  // exit at the exit reader's side
      {2, 1, 1, 0},  // exit, the second reader counts entries
      {0, 1, 1, 0},  // no direction counts as exit
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.Dir) + "/" + std::to_string(k.Reader_1) + "/" + std::to_string(k.Reader_2));
    pDev->Data.Reader_1 = k.Reader_1;
    pDev->Data.Reader_2 = k.Reader_2;
    MarkLog();
    EXPECT_EQ(Rslt(c, Open(DEV_TYPE_ZRG_UDP, zrg.SN(), k.Dir)), DATA_EXCH_OK);
    ASSERT_FALSE(zrg.PassModes().empty());
    EXPECT_EQ(zrg.PassModes().back(), std::make_pair(k.Side, BYTE{2}));
    EXPECT_NE(LoggedSinceMark().find("OK. Open TURNSTILE: " + std::to_string(k.Side)), std::string::npos);
  }
  const std::size_t sent = zrg.PassModes().size();
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_ZRG_UDP, 0x12345678)), DATA_EXCH_WRONG_DATA);
  zrg.SetSilent(true);
  MarkLog();
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_ZRG_UDP, zrg.SN(), 1)), DATA_EXCH_ERR_HW);
  EXPECT_NE(LoggedSinceMark().find("Err. Open TURNSTILE: 0"), std::string::npos);
  EXPECT_EQ(zrg.PassModes().size(), sent);
}

// With several PLX doors the named one opens, and only it; a refusal is not an opening.
TEST_F(HwCmdTest, PlxOpensTheNamedDoorOnly) {
  sim::PlxSim a(0x0A0A0A0A), b(0x0B0B0B0B);
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  Plx(a.SN(), a.Addr());
  Plx(b.SN(), b.Addr());
  TestClient c(45);
  Register(c);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_PLX_UDP, b.SN())), DATA_EXCH_OK);
  EXPECT_EQ(b.Count(kPlxPass), 1);
  EXPECT_EQ(a.Count(kPlxPass), 0);
  EXPECT_EQ(a.RequestCount(), 0u);

  b.RefuseCount(kPlxPass, 1);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_PLX_UDP, b.SN())), DATA_EXCH_ERR_HW);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_PLX_UDP, 0x0C0C0C0C)), DATA_EXCH_WRONG_DATA);
  EXPECT_EQ(b.Count(kPlxPass), 1);
}

// A QX door behind a converter: the pass request goes to the controller's bus address on
// its channel; a refusal is a device failure; the ETH family held elsewhere past the lock
// wait gives DATA_EXCH_HW_SYNCH_ERR with nothing sent.
TEST_F(HwCmdTest, QxDoorBehindAConverter) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(2, 4, {0x51, 0x52, 0x53, 0x54});
  const DWORD sn = 0x54535251;
  QxUdp(sn, eth.Addr(), 2, 4);
  TestClient c(46);
  Register(c);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_QX_UDP, sn)), DATA_EXCH_OK);
  EXPECT_EQ(eth.PassRqsts(2, 4), 1);

  eth.ForceQxStatus(2, 4, 0x0c, 0x01, 1);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_QX_UDP, sn)), DATA_EXCH_ERR_HW);
  eth.ForceQxStatus(2, 4, 0x0c, 0x01, -1);
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_QX_UDP, 0x01010101)), DATA_EXCH_WRONG_DATA);

  // Another thread holds the converter's family (as a poll or Wardesk would).
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_ETH_UDP, LT_PARAMS);
    held = lock.State == 1;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
  DevLockWaitMs = 200;
  const std::size_t before = eth.QxRequests().size();
  EXPECT_EQ(Rslt(c, Open(DEV_TYPE_QX_UDP, sn)), DATA_EXCH_HW_SYNCH_ERR);
  release = true;
  holder.join();
  EXPECT_EQ(eth.QxRequests().size(), before);
}

// The device sockets go to the process the request names, from this computer only: the
// requesting process collects all eight (the very sockets of the server, by their ports);
// an offer made for another process cannot be collected by this one.
TEST_F(HwCmdTest, SocketHandOverToTheRequestingProcess) {
  TestClient c(47);
  Register(c);
  MSSG_HW_CNFG m = Rqst<MSSG_HW_CNFG>(MSSG_TYPE_HW_CNFG);
  m.ProcessId = static_cast<DWORD>(::getpid());
  ASSERT_EQ(Rslt(c, m), DATA_EXCH_OK);

  std::ifstream f(dir_ + "/Data/HANDLE.dat", std::ios::binary);
  T_DEV_SOCK_REC rec[NUM_OF_DEV_SOCKS];
  f.read(reinterpret_cast<char*>(rec), sizeof rec);
  ASSERT_EQ(f.gcount(), static_cast<std::streamsize>(sizeof rec));
  FD_PASS_TICKET t{};
  std::memcpy(t.Name, rec[0].HandOverName, sizeof t.Name);
  std::memcpy(t.Token, rec[0].Token, sizeof t.Token);
  t.OwnerPid = rec[0].OwnerPid;
  int fds[NUM_OF_DEV_SOCKS];
  ASSERT_TRUE(FdPassCollect(t, fds, NUM_OF_DEV_SOCKS, 5000));
  const SOCKET own[NUM_OF_DEV_SOCKS] = {
      ETH_UDP_Dev.arr_QX_UDP_Devs[0].Sock.m_Sock, ETH_UDP_Dev.arr_QX_UDP_Devs[1].Sock.m_Sock,
      ETH_UDP_Dev.arr_QX_UDP_Devs[2].Sock.m_Sock, PLX_UDP_Dev.Sock.m_Sock,
      ZRG_UDP_Dev.Sock.m_Sock,                    MRVT1_UDP_Dev.Sock.m_Sock,
      MRVT2_UDP_Dev.Sock.m_Sock,                  ETH_UDP_Dev.Sock.m_Sock};
  for (int i = 0; i < NUM_OF_DEV_SOCKS; ++i) {
    ASSERT_GE(fds[i], 0) << i;
    EXPECT_EQ(rec[i].TargetPid, static_cast<DWORD>(::getpid()));
    EXPECT_EQ(LocalPort(fds[i]), LocalPort(own[i])) << i;
    FdClose(fds[i]);
  }

  // For another process: offered to it, never to us.
  m.ProcessId = static_cast<DWORD>(::getppid());
  ASSERT_EQ(Rslt(c, m), DATA_EXCH_OK);
  std::ifstream g(dir_ + "/Data/HANDLE.dat", std::ios::binary);
  g.read(reinterpret_cast<char*>(rec), sizeof rec);
  std::memcpy(t.Name, rec[0].HandOverName, sizeof t.Name);
  std::memcpy(t.Token, rec[0].Token, sizeof t.Token);
  EXPECT_FALSE(FdPassCollect(t, fds, NUM_OF_DEV_SOCKS, 1000));
}

// Which addresses count as this computer's for the hand-over.
TEST(HwCmdAddr, LocalHostAddresses) {
  EXPECT_TRUE(IsLocalHostAddr(srvtest::Loop(1)));
  EXPECT_TRUE(IsLocalHostAddr(inet_addr("127.8.9.10")));
  EXPECT_FALSE(IsLocalHostAddr(0));
  GetHostAddr();
  bool testNetIsOurs = false;
  if (pHostEnt) {
    for (char** pp = pHostEnt->h_addr_list; *pp; ++pp) {
      DWORD a;
      std::memcpy(&a, *pp, 4);
      EXPECT_TRUE(IsLocalHostAddr(a)) << IPtoStr(a);
      testNetIsOurs = testNetIsOurs || a == inet_addr("192.0.2.77");
    }
  }
  if (!testNetIsOurs) {
    EXPECT_FALSE(IsLocalHostAddr(inet_addr("192.0.2.77")));
  }
}

// A reload answers only once the polling runs on the new configuration; when the polling
// cannot start again the answer is DATA_EXCH_INT_ERR and nothing is left running.
TEST_F(HwCmdTest, ReloadAnswersAfterThePollingRestarted) {
  sim::PlxSim plx(0x0D0D0D0D);
  ASSERT_TRUE(plx.Start());
  T_DEV_DATA_PLX* pDev = Plx(plx.SN(), plx.Addr());
  pDev->Data.iAO = 1;
  ASSERT_TRUE(SaveHW_Cnfg());
  ClearHW_Cnfg();
  TestClient c(48);
  Register(c);
  MarkLog();
  EXPECT_EQ(Rslt(c, Rqst<MSSG_HDR>(MSSG_TYPE_UPDATE_CNFG_DATA), 30000), DATA_EXCH_OK);
  EXPECT_TRUE(hThrd_PLX_UDP_Evnts.Running());
  EXPECT_FALSE(hThrd_MRVT_Notify.Running());
  ASSERT_EQ(DevList_PLX.GetCnt(), 1u);
  EXPECT_TRUE(WaitUntil([&] { return plx.RequestCount() > 0; }));
  const std::string log = LoggedSinceMark();
  EXPECT_NE(log.find("UPDATE_CNFG_DATA"), std::string::npos);
  EXPECT_NE(log.find("PLX: 1 devices"), std::string::npos);

  // A terminal's notification thread cannot start without its events: the set is stopped.
  sim::Mrvt2Sim m2(0x0E0E0E0E);
  ASSERT_TRUE(m2.Start());
  T_DEV_DATA_MRVT* pT = Mrvt2(m2.SN(), m2.Addr());
  pT->Data.iAO = 1;
  ASSERT_TRUE(SaveHW_Cnfg());
  FreeMRVT2_Data();
  EXPECT_EQ(Rslt(c, Rqst<MSSG_HDR>(MSSG_TYPE_UPDATE_CNFG_DATA), 30000), DATA_EXCH_INT_ERR);
  EXPECT_EQ(DevList_MRVT2.GetCnt(), 1u);
  EXPECT_FALSE(hThrd_PLX_UDP_Evnts.Running());
  EXPECT_FALSE(hThrd_MRVT2_UDP_Evnts.Running());
  EXPECT_FALSE(hThrd_MRVT1_EvntAlive.Running());
}

// The thread set follows the configuration: no device, no thread (five "0 devices" lines);
// controllers alone start their family's thread only; terminals add the notification
// thread and the keep-alive listener. A stop ends every thread of the set.
TEST_F(HwCmdTest, PollingSetFollowsTheConfiguration) {
  MarkLog();
  ASSERT_TRUE(StartHW_EvntPolling());
  for (WorkerThread* t : {&hThrd_QX_UDP_Evnts, &hThrd_PLX_UDP_Evnts, &hThrd_ZRG_UDP_Evnts, &hThrd_MRVT1_UDP_Evnts,
                          &hThrd_MRVT2_UDP_Evnts, &hThrd_MRVT_Notify, &hThrd_MRVT1_EvntAlive})
    EXPECT_FALSE(t->Running());
  const std::string none = LoggedSinceMark();
  for (const char* line : {"ETH: 0 devices", "PLX: 0 devices", "ZRG: 0 devices", "MRVT1: 0 devices",
                           "MRVT2: 0 devices"})
    EXPECT_NE(none.find(line), std::string::npos) << line;
  EXPECT_TRUE(StopHW_EvntPolling());

  sim::PlxSim plx(0x1A1A1A1A);
  ASSERT_TRUE(plx.Start());
  Plx(plx.SN(), plx.Addr())->Data.iAO = 1;
  ASSERT_TRUE(StartHW_EvntPolling());
  EXPECT_TRUE(hThrd_PLX_UDP_Evnts.Running());
  EXPECT_FALSE(hThrd_MRVT_Notify.Running());
  EXPECT_FALSE(hThrd_MRVT1_EvntAlive.Running());
  EXPECT_FALSE(MRVT1_EvntAliveSock.IsOpen());
  EXPECT_TRUE(StopHW_EvntPolling());
  EXPECT_FALSE(hThrd_PLX_UDP_Evnts.Running());

  DevList_PLX.Clear();
  sim::Mrvt2Sim m2(0x1B1B1B1B);
  ASSERT_TRUE(m2.Start());
  Mrvt2(m2.SN(), m2.Addr())->Data.iAO = 1;
  ASSERT_TRUE(StartHW_EvntPolling());
  EXPECT_TRUE(hThrd_MRVT2_UDP_Evnts.Running());
  EXPECT_FALSE(hThrd_MRVT1_UDP_Evnts.Running());
  EXPECT_TRUE(hThrd_MRVT_Notify.Running());
  EXPECT_TRUE(hThrd_MRVT1_EvntAlive.Running());
  EXPECT_TRUE(MRVT1_EvntAliveSock.IsOpen());
  EXPECT_TRUE(StopHW_EvntPolling());
  for (WorkerThread* t : {&hThrd_MRVT2_UDP_Evnts, &hThrd_MRVT_Notify, &hThrd_MRVT1_EvntAlive})
    EXPECT_FALSE(t->Running());
  EXPECT_FALSE(MRVT1_EvntAliveSock.IsOpen());
}
