// The client protocol service on a free port over real loopback UDP, with test clients on
// their own 127.0.0.N: registration in the 15 slots, PING, malformed datagrams, the event
// subscription, requests refused without HELLO, the busy answer at five workers, the card
// and fingerprint workers against simulated devices (with the slot file in a temporary
// work folder) and the update notifications on the terminals' lists.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "cnfg_fixture.h"
#include "f_dataexch.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "mrvt_sim.h"
#include "plx_sim.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "srv_client.h"
#include "tests/prj/hw/family_state.h"
#include "zrg_sim.h"

using namespace upl;
using srvtest::TestClient;

namespace {

using srvtest::Rqst;
MSSG_HDR Hdr(BYTE type) { return Rqst<MSSG_HDR>(type); }

// Reply bytes -> header fields.
BYTE DataOf(const std::string& r) { return static_cast<BYTE>(r[5]); }
BYTE TypeOf(const std::string& r) { return static_cast<BYTE>(r[4]); }
DWORD Word(const std::string& r, std::size_t off) {
  DWORD v;
  std::memcpy(&v, r.data() + off, 4);
  return v;
}

class DataExchTest : public CnfgFixture {
 protected:
  void SetUp() override {
    CnfgFixture::SetUp();
    fs::create_directories(dir_ + "/Server");
    std::snprintf(DB_Path, sizeof DB_Path, "%s", "/srv/Вестраль/Data/DB/VESTRAL.FDB");
    DataExchPort = 0;
    ASSERT_TRUE(StartDataExch());
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(DataExchSock.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    EXPECT_TRUE(StopDataExch(5000));
    EXPECT_TRUE(WaitDataExchWorkers(20000));
    DataExchPort = SRV_DATA_EXCH_PORT;
    ClearClients();
    FP_SlotsClose();
    PWT_List.Clear();
    WT_List.Clear();
    CnfgFixture::TearDown();
  }

  std::optional<std::string> Ask(TestClient& c, const void* m, std::size_t n) {
    c.Send(m, n, port_);
    return c.Recv();
  }
  template <class M>
  std::optional<std::string> Ask(TestClient& c, const M& m) {
    return Ask(c, &m, sizeof m);
  }
  // Nothing came back for what was sent before: the next answer is the PING's.
  void ExpectNoReply(TestClient& c) {
    MSSG_HDR ping = Hdr(MSSG_TYPE_PING);
    auto r = Ask(c, ping);
    ASSERT_TRUE(r);
    EXPECT_EQ(TypeOf(*r), MSSG_TYPE_PING);
    EXPECT_EQ(DataOf(*r), 15);
  }
  void Hello(TestClient& c) {
    auto r = Ask(c, Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO));
    ASSERT_TRUE(r);
    ASSERT_EQ(DataOf(*r), DATA_EXCH_OK);
  }
  static int Slots() {
    return static_cast<int>(std::count_if(std::begin(Clients), std::end(Clients), [](const T_CLIENT& c) { return c.IP != 0; }));
  }
  static bool WaitFor(const std::atomic<LONG>& cnt, LONG v) {
    for (int i = 0; i < 3000 && cnt.load() != v; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cnt.load() == v;
  }

  int port_ = 0;
  hwtest::PrivateFamilyMutexes mutexes_;  // the devices' families are this case's alone
};

// A PING with Data 255 gets 15; anything else (an echoed reply) gets nothing.
TEST_F(DataExchTest, PingIsAnsweredOnlyWhenItIsARequest) {
  TestClient c(2);
  ASSERT_TRUE(c.Ok());
  auto r = Ask(c, Hdr(MSSG_TYPE_PING));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  EXPECT_EQ(Word(*r, 0), MSSG_MAGIC);
  EXPECT_EQ(DataOf(*r), 15);
  MSSG_HDR echoed = Hdr(MSSG_TYPE_PING);
  echoed.Data = 15;
  c.Send(echoed, port_);
  ExpectNoReply(c);
}

// Wrong lengths are dropped with one log line each; a bad magic on a known type gets a
// fresh header with result 24; a type of 34 and more is dropped silently.
TEST_F(DataExchTest, MalformedDatagrams) {
  TestClient c(2);
  Hello(c);
  MarkLog();
  MSSG_HDR longer = Hdr(MSSG_TYPE_PING);
  longer.MssgLen = 20;
  c.Send(longer, port_);
  c.Send("\x02\x01\x03\x03\x00", 5, port_);
  ExpectNoReply(c);
  EXPECT_EQ(Count(LoggedSinceMark(), "DataExcng. l != ((MSSG_HDR *)pBuff)->MssgLen)"), 2u);

  MSSG_HELLO bad = Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO);
  bad.Hdr.Magic = 0x01020304;
  auto r = Ask(c, bad);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  EXPECT_EQ(Word(*r, 0), MSSG_MAGIC);
  EXPECT_EQ(TypeOf(*r), 255);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_VERSION);
  EXPECT_EQ(Slots(), 1) << "no second slot";

  MSSG_HDR unknown = Hdr(40);
  unknown.Magic = 0;
  c.Send(unknown, port_);
  ExpectNoReply(c);
}

// Empty and over-long datagrams are skipped at once: a hundred of them ahead of a PING
// held the port for 100 ms each (10 s), now the PING is answered straight after them.
TEST_F(DataExchTest, FloodOfEmptyAndOverlongDatagramsDoesNotHoldThePort) {
  TestClient c(2);
  const std::string big(SRV_RECV_BUFF_LEN + 100, 'x');
  for (int i = 0; i < 50; ++i) {
    c.Send("", 0, port_);
    c.Send(big.data(), big.size(), port_);
  }
  MSSG_HDR ping = Hdr(MSSG_TYPE_PING);
  c.Send(ping, port_);
  auto r = c.Recv(5000);  // well below the 10 s the pauses took
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), 15);
}

// A server bound to every address answers from the address the request was sent to: the
// workstation's socket takes only a reply from where its request went. A broadcast (the
// workstation's search) is answered from the interface's own address and taken too.
TEST_F(DataExchTest, ReplyLeavesFromTheAddressTheRequestWentTo) {
  TestClient c(3);
  MSSG_HDR ping = Hdr(MSSG_TYPE_PING);
  c.Send(&ping, sizeof ping, port_, srvtest::Loop(2));
  std::uint32_t from = 0;
  ASSERT_TRUE(c.Recv(5000, &from));
  EXPECT_EQ(from, srvtest::Loop(2));

  UDP_SOCKET second;
  LINK_CLIENT link;
  LINK_SENT sent;
  ASSERT_TRUE(second.Init(srvtest::Loop(2), port_));
  MSSG_HELLO hello = Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO);
  ASSERT_TRUE(LinkSendRqst(link, second, &hello.Hdr, LINK_KIND_RQST, &sent, true));
  MSSG_HELLO reply{};
  pollfd pw{second.m_Sock, POLLIN, 0};
  ASSERT_EQ(::poll(&pw, 1, 30000), 1);  // generous: only a failing case waits it out
  ASSERT_TRUE(LinkRecvReply(link, second, &reply, sizeof reply, sent, true));
  EXPECT_EQ(reply.Hdr.Data, DATA_EXCH_OK);
  EXPECT_EQ(second.m_SockAddr.sin_addr.s_addr, srvtest::Loop(2));

  UDP_SOCKET search;
  ASSERT_TRUE(search.Init());
  int on = 1;
  ASSERT_EQ(ws::setsockopt(search.m_Sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
  sockaddr_in all{};
  UDP_SOCKET::InitSockAddr(ws::inet_addr("127.255.255.255"), port_, &all);
  ASSERT_TRUE(LinkSendRqst(link, search, &ping, LINK_KIND_RQST, &sent, true, &all));
  MSSG_HDR pong{};
  pollfd ps{search.m_Sock, POLLIN, 0};
  ASSERT_EQ(::poll(&ps, 1, 30000), 1);
  ASSERT_TRUE(LinkRecvReply(link, search, &pong, sizeof pong, sent));
  EXPECT_EQ(pong.Data, 15);
  EXPECT_EQ(search.m_SockAddr.sin_addr.s_addr, srvtest::Loop(1));
}

// HELLO registers by address and answers with the database path (UTF-8); a second HELLO
// uses no second slot; the sixteenth client gets result 4 until another says BYE; a BYE
// from an unknown address is not answered and changes nothing.
TEST_F(DataExchTest, HelloSlotsAndBye) {
  std::vector<std::unique_ptr<TestClient>> cl;
  for (int n = 2; n <= 17; ++n) cl.push_back(std::make_unique<TestClient>(n));
  auto r = Ask(*cl[0], Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 269u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  EXPECT_STREQ(r->data() + 8, DB_Path);
  Hello(*cl[0]);
  EXPECT_EQ(Slots(), 1);
  EXPECT_NE(Logged().find("already connected: 127.0.0.2"), std::string::npos);

  for (int i = 1; i < 15; ++i) Hello(*cl[i]);
  EXPECT_EQ(Slots(), 15);
  r = Ask(*cl[15], Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 269u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_BUSY_2);
  EXPECT_EQ(r->substr(8), std::string(261, '\0')) << "the request unchanged";

  cl[3]->Send(Hdr(MSSG_TYPE_BYE), port_);
  ExpectNoReply(*cl[3]);
  EXPECT_EQ(Slots(), 14);
  EXPECT_NE(Logged().find("Disonnect from: 127.0.0.5 "), std::string::npos);
  Hello(*cl[15]);
  EXPECT_EQ(Slots(), 15);

  TestClient stranger(30);
  stranger.Send(Hdr(MSSG_TYPE_BYE), port_);
  ExpectNoReply(stranger);
  EXPECT_EQ(Slots(), 15);
}

// The event subscription needs a session of HELLO; card, fingerprint and update requests
// too: without one each is answered DATA_EXCH_ERR_AUTH at once, sealed as the reply to it
// (a workstation whose HELLO got "busy" learns it, rather than waiting out its time-out),
// and no worker starts. BYE and the reserved types stay unanswered.
TEST_F(DataExchTest, RequestsWithoutHelloAreRefused) {
  TestClient c(2);
  auto refused = [&](const void* m, std::size_t n) {
    const std::optional<std::string> r = Ask(c, m, n);
    ASSERT_TRUE(r) << "answered";
    EXPECT_EQ(r->size(), sizeof(MSSG_HDR));
    EXPECT_EQ(TypeOf(*r), static_cast<const BYTE*>(m)[4]);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_AUTH);
  };
  const MSSG_HDR evnts = Hdr(MSSG_TYPE_HW_EVNTS);
  refused(&evnts, sizeof evnts);
  std::optional<std::string> r;
  const std::pair<BYTE, std::size_t> rq[] = {
      {MSSG_TYPE_ADD_CARD, sizeof(MSSG_ADD_CARD)},     {MSSG_TYPE_DEL_CARD, sizeof(MSSG_DEL_CARD)},
      {MSSG_TYPE_ADD_FP, sizeof(MSSG_ADD_FP)},         {MSSG_TYPE_DEL_FP, sizeof(MSSG_DEL_FP)},
      {MSSG_TYPE_UPDATE_P_DATA, sizeof(MSSG_UPDATE_P_DATA)},
      {MSSG_TYPE_UPDATE_WT_DATA, sizeof(MSSG_UPDATE_PG_WT_DATA)},
      {MSSG_TYPE_UPDATE_PG_DATA, sizeof(MSSG_UPDATE_PG_DATA)},
  };
  for (const auto& [type, len] : rq) {
    std::vector<BYTE> m(len, 0);
    InitMssg(reinterpret_cast<MSSG_HDR*>(m.data()), type, static_cast<WORD>(len));
    SCOPED_TRACE(int{type});
    refused(m.data(), len);
  }
  EXPECT_EQ(cnt_CardFP_Workers + cnt_Update_Workers, 0);
  for (BYTE type : {BYTE{MSSG_TYPE_BYE}, BYTE{MSSG_TYPE_DEL_P}, BYTE{MSSG_TYPE_LOGIN}}) {
    c.Send(Hdr(type), port_);
    ExpectNoReply(c);
  }

  Hello(c);
  r = Ask(c, Hdr(MSSG_TYPE_HW_EVNTS));
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  EXPECT_EQ(Clients[0].bEvnts, 1);
}

// ---- the link's tables under floods ----------------------------------------------------------

namespace {

// The real clock moved on by a step the case chooses (both times), as minutes passing.
class ShiftedClock : public vsttest::FastSleepClock {
 public:
  std::int64_t NowUtcMs() override { return FastSleepClock::NowUtcMs() + shift_; }
  std::uint64_t MonotonicMs() override { return FastSleepClock::MonotonicMs() + static_cast<std::uint64_t>(shift_); }
  void Advance(std::int64_t ms) { shift_ += ms; }

 private:
  std::atomic<std::int64_t> shift_{0};
};

// The service started anew under a clock the case moves.
class LinkFloodTest : public DataExchTest {
 protected:
  void SetUp() override {
    DataExchTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(StopDataExch(5000));
    SetClock(&clock_);
    ClearClients();
    LinkResetRefusedLog();
    ASSERT_TRUE(StartDataExch());
    sockaddr_in a{};
    socklen_t l = sizeof a;
    ::getsockname(DataExchSock.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    ASSERT_TRUE(sync_.Ok());
    Hello(sync_);
  }
  void TearDown() override {
    LinkResetRefusedLog();
    DataExchTest::TearDown();
  }
  // What was sent before is dealt with: the port serves in arrival order, and this PING of
  // a session is no greeting of its own.
  void Sync() {
    ASSERT_EQ(sync_.Link().Session() != 0, true);
    ExpectNoReply(sync_);
  }
  // n greetings (PINGs without a session) of the client, a few at a time so that none is
  // lost on the way.
  void Greet(TestClient& c, int n) {
    for (int i = 0; i < n; ++i) {
      c.Send(Hdr(MSSG_TYPE_PING), port_);
      if (i % 25 == 24) Sync();
    }
    Sync();
  }
  // The HELLO of a newcomer taken: true when answered with a session.
  bool NewcomerTaken(int host) {
    TestClient n(host);
    n.Send(Rqst<MSSG_HELLO>(MSSG_TYPE_HELLO), port_);
    Sync();  // its answer, if any, is there before the one to this
    const std::optional<std::string> r = n.Recv(0);
    return r && DataOf(*r) == DATA_EXCH_OK;
  }

  ShiftedClock clock_;
  TestClient sync_{3};
};

// The lines of the refusals for each sender and reason.
std::map<std::string, int> RefusalLines(const std::string& log) {
  std::map<std::string, int> n;
  const std::string tag = "Link. Датаграмма отклонена (";
  for (std::size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
    ++n[log.substr(at + tag.size(), log.find('\n', at) - at - tag.size())];
  return n;
}

}  // namespace

// The greeting table (1,024 nonces) holds each greeting only as long as its date could
// still pass the clock check, and each sender at most its share: one workstation that
// greets without end does not lock the others out (its own greetings past its share are
// dropped, logged as such), and once four senders filled the table the newcomer is told
// off as "full", not as a replay, until their greetings aged past the check (5 minutes),
// not twice that.
TEST_F(LinkFloodTest, GreetingTableHoldsEachGreetingWhileItCanPassAndEachSenderAShare) {
  TestClient greedy(10);
  MarkLog();
  Greet(greedy, 1100);
  EXPECT_TRUE(NewcomerTaken(30)) << "one sender does not fill the table";
  std::string log = LoggedSinceMark();
  EXPECT_EQ(Count(log, "Link. Датаграмма отклонена (приветствий этого адреса слишком много): 127.0.0.10"), 1u);
  EXPECT_EQ(Count(log, "повтор приветствия"), 0u);

  clock_.Advance(LINK_GREETING_SKEW_MS + 1000);  // every greeting so far is past the check
  LinkResetRefusedLog();
  MarkLog();
  std::vector<std::unique_ptr<TestClient>> many;
  for (int h = 40; h < 44; ++h) {
    many.push_back(std::make_unique<TestClient>(h));
    Greet(*many.back(), 256);
  }
  EXPECT_FALSE(NewcomerTaken(31));
  log = LoggedSinceMark();
  EXPECT_EQ(Count(log, "Link. Датаграмма отклонена (таблица приветствий полна): 127.0.0.31"), 1u) << log;
  EXPECT_EQ(Count(log, "повтор приветствия"), 0u);

  clock_.Advance(LINK_GREETING_SKEW_MS + 1000);
  EXPECT_TRUE(NewcomerTaken(32)) << "the table emptied as its greetings aged";
}

// A thousand forged senders, twice over, within a minute: at most 30 refusal lines in all
// and none twice for a sender and reason; the next minute's first refusal is preceded by
// one line that counts the 1,970 left out.
TEST_F(LinkFloodTest, RefusalLogIsBoundedForAThousandSenders) {
  MarkLog();
  const std::string junk(120, 'j');
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 1000; ++i) {
      // 127.1.x.y: loopback, a thousand addresses of their own.
      const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      ASSERT_GE(s, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(0x7F010000u | static_cast<std::uint32_t>((i / 250) << 8 | (i % 250 + 1)));
      ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      sockaddr_in d{};
      d.sin_family = AF_INET;
      d.sin_addr.s_addr = srvtest::Loop(1);
      d.sin_port = htons(static_cast<std::uint16_t>(port_));
      ::sendto(s, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
      ::close(s);
      if (i % 25 == 24) Sync();
    }
  Sync();
  std::string log = LoggedSinceMark();
  const std::map<std::string, int> lines = RefusalLines(log);
  int total = 0;
  std::vector<std::string> again;
  for (const auto& [who, n] : lines) {
    if (n > 1) again.push_back(who);
    total += n;
  }
  EXPECT_EQ(total, 30);
  EXPECT_TRUE(again.empty()) << again.size() << " logged more than once, the first " << again.front();
  EXPECT_EQ(Count(log, "не записано"), 0u);

  clock_.Advance(60000);
  MarkLog();
  TestClient late(60);
  late.SendRaw(junk.data(), junk.size(), port_);
  Sync();
  log = LoggedSinceMark();
  EXPECT_EQ(Count(log, "Link. Отклонённых датаграмм не записано за минуту: 1970"), 1u) << log;
  EXPECT_EQ(Count(log, "Link. Датаграмма отклонена (подпись не сходится): 127.0.0.60"), 1u) << log;
}

// Five card and fingerprint workers at most: the sixth request (ADD_FP too, in 8 bytes) is
// answered busy at once; the five then finish; a later request is served again. The same
// for the update workers.
TEST_F(DataExchTest, BusyAtFiveWorkersOfAKind) {
  TestClient c(2);
  Hello(c);
  AcquireSRWLockExclusive(&PWT_Lock);  // the card workers wait for it
  MSSG_ADD_CARD add = Rqst<MSSG_ADD_CARD>(MSSG_TYPE_ADD_CARD);
  add.ID_PG = 10;
  for (int i = 0; i < 5; ++i) c.Send(add, port_);
  ASSERT_TRUE(WaitFor(cnt_CardFP_Workers, 5));
  auto r = Ask(c, add);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_BUSY);
  r = Ask(c, Rqst<MSSG_ADD_FP>(MSSG_TYPE_ADD_FP));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u) << "the busy reply to ADD_FP is the bare header";
  EXPECT_EQ(DataOf(*r), DATA_EXCH_BUSY);
  ReleaseSRWLockExclusive(&PWT_Lock);
  for (int i = 0; i < 5; ++i) {
    r = c.Recv();
    ASSERT_TRUE(r);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_NO_DATA) << "the tree is empty";
  }
  ASSERT_TRUE(WaitFor(cnt_CardFP_Workers, 0));
  r = Ask(c, add);
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_NO_DATA);

  AcquireSRWLockShared(&PWT_Lock);  // the update workers wait for it
  MSSG_UPDATE_P_DATA upd = Rqst<MSSG_UPDATE_P_DATA>(MSSG_TYPE_UPDATE_P_DATA);
  for (int i = 0; i < 5; ++i) c.Send(upd, port_);
  ASSERT_TRUE(WaitFor(cnt_Update_Workers, 5));
  r = Ask(c, upd);
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_BUSY);
  ReleaseSRWLockShared(&PWT_Lock);
  for (int i = 0; i < 5; ++i) {
    r = c.Recv();
    ASSERT_TRUE(r);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  }
}

// A failed ADD_CARD is answered with its failure after the card was taken off the devices
// that had accepted it.
TEST_F(DataExchTest, FailedAddCardIsUndone) {
  sim::PlxSim plx(0x11000001);
  sim::ZrgSim zrg(0x22000002);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(zrg.Start());
  Group(10, {AO({Zrg(0x22000002, zrg.Addr()), Plx(0x11000001, plx.Addr())})});
  plx.SetSilent(true);
  TestClient c(2);
  Hello(c);
  MSSG_ADD_CARD add = Rqst<MSSG_ADD_CARD>(MSSG_TYPE_ADD_CARD);
  add.ID_P = 7;
  add.ID_PG = 10;
  add.ID_Card = 0x00102030;
  auto r = Ask(c, add);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_HW);
  EXPECT_EQ(zrg.CardCount(), 0u);
  EXPECT_GE(zrg.RequestCount(), 2u) << "written, then deleted";

  plx.SetSilent(false);
  r = Ask(c, add);
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  EXPECT_TRUE(zrg.HasCard({0x00, 0x10, 0x20, 0x30}));
  EXPECT_TRUE(plx.HasCard({0x00, 0x10, 0x20, 0x30}));
}

class FpTest : public DataExchTest {
 protected:
  void SetUp() override {
    DataExchTest::SetUp();
    ASSERT_TRUE(m2_.Start());
    Group(10, {AO({Mrvt2(0x44000004, m2_.Addr())})});
    for (std::size_t i = 0; i < FP_TMPL_LEN; ++i) add_.Tmpl[i] = static_cast<BYTE>(i);
    add_.ID_P = 7;
    add_.ID_PG = 10;
    Hello(c_);
  }
  void TearDown() override {
    m2_.Stop();
    DataExchTest::TearDown();
  }
  void OpenSlots() { ASSERT_TRUE(FP_SlotsOpen((dir_ + "/").c_str())); }
  MSSG_DEL_FP Del(DWORD slot) {
    MSSG_DEL_FP d = Rqst<MSSG_DEL_FP>(MSSG_TYPE_DEL_FP);
    d.ID_P = 7;
    d.ID_PG = 10;
    d.ID_FP = slot;
    return d;
  }

  sim::Mrvt2Sim m2_{0x44000004};
  TestClient c_{2};
  MSSG_ADD_FP add_ = Rqst<MSSG_ADD_FP>(MSSG_TYPE_ADD_FP);
};

// The first ADD_FP gets slot 1, the template lands on the terminal under it and the slot is
// used; a DEL_FP frees it again.
TEST_F(FpTest, AddAndDeleteFingerprint) {
  OpenSlots();
  auto r = Ask(c_, add_);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 16u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  EXPECT_EQ(Word(*r, 8), 7u);
  EXPECT_EQ(Word(*r, 12), 1u);
  EXPECT_TRUE(m2_.HasRecord(1));
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_USED);
  EXPECT_EQ(fs::file_size(dir_ + "/Server/ID_FP.dat"), 12008u);

  r = Ask(c_, Del(1));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 8u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  EXPECT_FALSE(m2_.HasRecord(1));
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_FREE);
}

// Refused by the terminal: the device result, slot 0, the slot free again, nothing left on
// the terminal under that number.
TEST_F(FpTest, RefusedTemplateFreesTheSlot) {
  OpenSlots();
  m2_.RefuseStore(-1);
  auto r = Ask(c_, add_);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 16u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_HW);
  EXPECT_EQ(Word(*r, 12), 0u);
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_FREE);
  EXPECT_EQ(m2_.RecordCount(), 0u);
}

// One terminal of two refuses: the other's copy is deleted again before the slot is freed,
// so the number can go to the next person without a stale template behind it.
TEST_F(FpTest, PartlyWrittenTemplateIsUndone) {
  sim::Mrvt2Sim other(0x44000005);
  ASSERT_TRUE(other.Start());
  Group(11, {AO({Mrvt2(0x44000005, other.Addr()), Mrvt2(0x44000004, m2_.Addr())})});
  m2_.RefuseStore(-1);
  OpenSlots();
  add_.ID_PG = 11;
  auto r = Ask(c_, add_);
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_ERR_HW);
  EXPECT_EQ(Word(*r, 12), 0u);
  EXPECT_FALSE(other.HasRecord(1)) << "taken, then deleted";
  EXPECT_EQ(FP_SlotState(1), FP_SLOT_FREE);
}

// No slot to give (all 3000 used, or no slot file): result 20, slot 0, no terminal work.
// A DEL_FP for a number outside the slots is refused before any terminal work.
TEST_F(FpTest, NoSlotOrBadSlotMeansNoDeviceWork) {
  {
    std::ofstream f(dir_ + "/Server/ID_FP.dat", std::ios::binary);
    std::vector<DWORD> img(3002, FP_SLOT_USED);
    img[0] = img[1] = 0;
    f.write(reinterpret_cast<const char*>(img.data()), 12008);
  }
  OpenSlots();
  auto r = Ask(c_, add_);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 16u);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_NO_DATA);
  EXPECT_EQ(Word(*r, 12), 0u);
  for (DWORD slot : {0u, 3001u, 65537u}) {
    r = Ask(c_, Del(slot));
    ASSERT_TRUE(r);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_WRONG_DATA) << slot;
  }
  FP_SlotsClose();
  r = Ask(c_, add_);
  ASSERT_TRUE(r);
  EXPECT_EQ(DataOf(*r), DATA_EXCH_NO_DATA) << "no slot file";
  EXPECT_EQ(m2_.RequestCount(), 0u);
}

// The update notifications on the persons, schedules and group tree.
TEST_F(DataExchTest, UpdateNotifications) {
  TestClient c(2);
  Hello(c);
  T_ELEM_PG* g10 = Group(10, {});
  auto send = [&](const auto& m) {
    auto r = Ask(c, m);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size(), 8u);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  };
  // A new schedule, then assigned to group 10.
  MSSG_UPDATE_PG_WT_DATA wt = Rqst<MSSG_UPDATE_PG_WT_DATA>(MSSG_TYPE_UPDATE_WT_DATA);
  wt.ID_WT = 5;
  wt.bNew = 1;
  wt.W_Schedule[0] = 9;  // Monday starts at 9
  send(wt);
  T_ELEM_WT* pWT = FindWT(5);
  ASSERT_NE(pWT, nullptr);
  EXPECT_EQ(pWT->DATA.Day[0].StartH, 9);
  wt.bNew = 0;
  wt.ID_PG = 10;
  send(wt);
  EXPECT_EQ(g10->Data.Id_WT, 5u);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(g10->Data.pE_WT), pWT);

  // New persons: of group 10 (its schedule), of an unknown group (none); then a change.
  MSSG_UPDATE_P_DATA p = Rqst<MSSG_UPDATE_P_DATA>(MSSG_TYPE_UPDATE_P_DATA);
  p.ID_P = 100;
  p.ID_PG = 10;
  p.ID_Card = 555;
  p.bNew = 1;
  send(p);
  p.ID_P = 101;
  p.ID_PG = 99;
  send(p);
  ASSERT_EQ(PWT_List.GetCnt(), 2u);
  auto* p100 = static_cast<T_ELEM_PWT*>(PWT_List.GetFirst());
  auto* p101 = static_cast<T_ELEM_PWT*>(static_cast<LIST_ELEM*>(p100->pNE));
  EXPECT_EQ(static_cast<T_ELEM_WT*>(p100->pWT), pWT);
  EXPECT_EQ(p100->ID_WT_SCHEDULE, 5u);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(p101->pWT), nullptr);
  p.ID_P = 100;
  p.bNew = 0;
  p.ID_Card = 777;
  p.ID_FP = 12;
  send(p);
  EXPECT_EQ(p100->ID_CARD, 777u);
  EXPECT_EQ(p100->ID_FP, 12u);
  EXPECT_EQ(p100->ID_GROUP, 10u);

  // The schedule removed from the group; a new group is read from the database (none here:
  // nothing is added; the read itself is tested with the group tree); deleting group 10
  // takes its persons away.
  wt.ID_WT = 0;
  send(wt);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(g10->Data.pE_WT), nullptr);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(p100->pWT), nullptr);
  MSSG_UPDATE_PG_DATA pg = Rqst<MSSG_UPDATE_PG_DATA>(MSSG_TYPE_UPDATE_PG_DATA);
  pg.ID_PG = 11;
  pg.db_ID_PG_parent = 10;
  pg.bAdd = 1;
  send(pg);
  EXPECT_EQ(FindPG(11), nullptr);
  pg.ID_PG = 10;
  pg.db_ID_PG_parent = 0;
  pg.bAdd = 0;
  send(pg);
  EXPECT_EQ(FindPG(10), nullptr);
  ASSERT_EQ(PWT_List.GetCnt(), 1u);
  EXPECT_EQ(static_cast<T_ELEM_PWT*>(PWT_List.GetFirst())->ID, 101u);
}

// Deleting a group takes its whole branch: the client deletes the subgroups with it and
// tells only the top one. None of the branch's groups, and none of their persons, stay for
// the terminals (a card or fingerprint slot given again would find the deleted person
// first); the groups beside and above the branch keep theirs.
TEST_F(DataExchTest, DeletedGroupTakesItsSubgroupsAndTheirPersons) {
  struct {
    DWORD deleted, parent;
    std::vector<DWORD> goneGroups, keptGroups, keptPersons;
  } cases[] = {
      {10, 0, {10, 11, 12, 13}, {20}, {200}},
      {11, 10, {11, 12}, {10, 13, 20}, {100, 130, 200}},
      {12, 11, {12}, {10, 11, 13, 20}, {100, 110, 130, 200}},
  };
  TestClient c(2);
  Hello(c);
  auto send = [&](const auto& m) {
    auto r = Ask(c, m);
    ASSERT_TRUE(r);
    EXPECT_EQ(DataOf(*r), DATA_EXCH_OK);
  };
  for (const auto& k : cases) {
    PG_Tree.Clear();
    PWT_List.Clear();
    T_ELEM_PG* g10 = Group(10, {});
    T_ELEM_PG* g11 = Group(11, {}, g10);
    Group(12, {}, g11);
    Group(13, {}, g10);
    Group(20, {});
    MSSG_UPDATE_P_DATA p = Rqst<MSSG_UPDATE_P_DATA>(MSSG_TYPE_UPDATE_P_DATA);
    p.bNew = 1;
    for (DWORD g : {10u, 11u, 12u, 13u, 20u}) {
      p.ID_P = g * 10;
      p.ID_PG = g;
      p.ID_Card = 5000 + g;
      send(p);
    }
    MSSG_UPDATE_PG_DATA pg = Rqst<MSSG_UPDATE_PG_DATA>(MSSG_TYPE_UPDATE_PG_DATA);
    pg.ID_PG = k.deleted;
    pg.db_ID_PG_parent = k.parent;
    pg.bAdd = 0;
    send(pg);
    for (DWORD g : k.goneGroups) EXPECT_EQ(FindPG(g), nullptr) << k.deleted << ": group " << g;
    for (DWORD g : k.keptGroups) EXPECT_NE(FindPG(g), nullptr) << k.deleted << ": group " << g;
    EXPECT_EQ(PG_Tree.GetCnt(), k.keptGroups.size()) << k.deleted;
    std::vector<DWORD> persons;
    for (LIST_ELEM* e = PWT_List.GetFirst(); e; e = e->pNE) persons.push_back(static_cast<T_ELEM_PWT*>(e)->ID);
    EXPECT_EQ(persons, k.keptPersons) << k.deleted;
  }
}

}  // namespace
