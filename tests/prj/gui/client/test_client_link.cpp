// The server link of the workstation against a scripted server on 127.0.0.2 (a free port in
// place of 5001) and the real database engine: PING and its replies, the search for a server
// (its local phase over a replaced adapter table, its broadcast phase to 127.0.0.255), HELLO
// with the database connection and its connection string, BYE, the keep-alive rule on the
// replaceable clock, and which event datagrams the receiver takes; what outsiders send in
// place of Server (replies, events) is not taken, and a stuck receiver does not hold the
// end up.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "fb_test_engine.h"
#include "platform/net/netif.h"
#include "prj/client/client.h"
#include "prj/funct/adapters.h"
#include "prj/gui/client/cdlg_admin_connection.h"
#include "prj/gui/client/cdlg_appl.h"
#include "platform/base/codepage.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/server/hw_evnt_data.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

using cltest::FakeServer;
using cltest::Loop;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

NetAdapter Adapter(const char* name, bool loop, std::vector<const char*> addrs) {
  NetAdapter a;
  a.name = name;
  a.up = true;
  a.loopback = loop;
  for (const char* s : addrs) {
    NetIfAddr ad;
    inet_pton(AF_INET, s, &ad.addr);
    ad.prefixLen = 8;
    ad.mask = MaskFromPrefix(8);
    a.addrs.push_back(ad);
  }
  return a;
}

DWORD Ip(const char* s) {
  DWORD a = 0;
  inet_pton(AF_INET, s, &a);
  return a;
}

class Link : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = vsttest::FreeUdpPort();
    ASSERT_NE(port_, 0);
    ClSrvPort = port_;
    SetClock(&clock_);
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    fb_->OpenLog();
    DbEnginePort = fb_->Port();
    // The test engine's folder is the installation's: its databases lie in Data/DB.
    std::snprintf(WorkDir, WORK_DIR_SIZE, "%s/", fb_->Work().c_str());
    WorkDir_len = static_cast<std::int32_t>(std::strlen(WorkDir));
  }
  void TearDown() override {
    DisconnectServer();
    WorkDir[0] = 0;
    WorkDir_len = 0;
    SetFakeNetAdapters(nullptr);
    LoadAdapters();
    SetClock(nullptr);
    clCnfg = T_CL_CNFG();
    bSrvLocal = false;
  }
  void Adapters(const std::vector<NetAdapter>& table) {
    SetFakeNetAdapters(&table);
    LoadAdapters();
  }

  int port_ = 0;
  cltest::QuickWaitClock clock_;
  FbTestEngine* fb_ = nullptr;
};

// The three forms of the database connection string.
TEST_F(Link, ConnectionStringForms) {
  Adapters({Adapter("lo", true, {"127.0.0.1"}), Adapter("eth0", false, {"10.1.2.3"})});
  const struct {
    const char* addr;
    bool local;
    const char* expect;
  } cases[] = {
      {"127.0.0.2", true, "localhost/30550:/srv/Data/DB/VESTRAL.FDB"},
      {"10.1.2.3", true, "localhost/30550:/srv/Data/DB/VESTRAL.FDB"},
      {"10.1.2.4", false, "10.1.2.4/30550:/srv/Data/DB/VESTRAL.FDB"},
      {"192.168.0.9", false, "192.168.0.9/30550:/srv/Data/DB/VESTRAL.FDB"},
  };
  DbEnginePort = 30550;
  for (const auto& c : cases) {
    EXPECT_EQ(IsLocalAddr(Ip(c.addr)), c.local) << c.addr;
    EXPECT_EQ(MakeDbConnStr(Ip(c.addr), IsLocalAddr(Ip(c.addr)), "/srv/Data/DB/VESTRAL.FDB"), c.expect) << c.addr;
  }
}

// The engine's port comes from the installation's engine configuration when it sets one:
// its last valid setting; a number out of range, or a setting inside a comment of any
// length, sets nothing.
TEST_F(Link, EnginePortOfTheInstallation) {
  const std::string work = vsttest::MakeTempDir("/tmp/vst_cl_XXXXXX") + "/";
  const struct {
    std::optional<std::string> conf;
    int port;
  } cases[] = {
      {std::nullopt, 30550},
      {"#RemoteServicePort = 1\nRemoteBindAddress = 127.0.0.1\n", 30550},
      {"RemoteServicePort = 31234\n", 31234},
      {"  RemoteServicePort=31235\n", 31235},
      {"RemoteServicePort = 0\n", 30550},
      {"RemoteServicePort = 4294972296\n", 30550},  // 2^32 + 5000: no wrap to 5000
      {"RemoteServicePort = 65536\n", 30550},
      {"RemoteServicePort = 31236\r\nRemoteServicePort = x\r\n", 31236},
      {"RemoteServicePort = 31237", 31237},
      // A long comment is one line: a setting in its middle is still commented out.
      {"RemoteServicePort = 31238\n#" + std::string(300, ' ') + "RemoteServicePort = 31239\n", 31238},
  };
  for (const auto& c : cases) {
    DbEnginePort = 30550;
    std::filesystem::remove(work + "Firebird_5_0/firebird.conf");
    if (c.conf) vsttest::WriteBytes(work + "Firebird_5_0/firebird.conf", *c.conf);
    LoadDbEnginePort(work.c_str());
    EXPECT_EQ(DbEnginePort, c.port) << c.conf.value_or("no file");
  }
  vsttest::RemoveDir(work);
}

// Only an 8-byte PING answer with the result 15 counts; anything else is no answer.
TEST_F(Link, PingReplies) {
  const struct {
    const char* name;
    std::function<std::optional<std::string>(const std::string&)> answer;
    bool ok;
  } cases[] = {
      {"answer 15", [](const std::string& r) { return cltest::Reply(r, 15); }, true},
      {"answer 0", [](const std::string& r) { return cltest::Reply(r, 0); }, false},
      {"9 bytes", [](const std::string& r) { return cltest::Reply(r, 15, 9); }, false},
      {"bad magic",
       [](const std::string& r) {
         std::string x = cltest::Reply(r, 15);
         x[0] = 0;
         return std::optional<std::string>(x);
       },
       false},
      {"silent", [](const std::string&) { return std::optional<std::string>(); }, false},
  };
  for (const auto& c : cases) {
    FakeServer srv(Loop(2), port_, c.answer);
    ASSERT_TRUE(srv.Ok());
    EXPECT_EQ(Send_PING(Loop(2)), c.ok) << c.name;
    EXPECT_EQ(srv.Count(MSSG_TYPE_PING), 1) << c.name;
  }
}

// The local phase asks every adapter address but the loopback one and stops at the first
// that answers: Server runs here.
TEST_F(Link, FindServerLocalPhase) {
  FakeServer srv(Loop(2), port_, [](const std::string& r) { return cltest::Reply(r, 15); });
  ASSERT_TRUE(srv.Ok());
  Adapters({Adapter("lo", true, {"127.0.0.1"}), Adapter("eth0", false, {"127.0.0.3", "127.0.0.2"})});
  EXPECT_EQ(FindServer(), Loop(2));
  EXPECT_TRUE(bSrvLocal);
  ASSERT_NE(SrvList.m_pF.get(), nullptr);
  EXPECT_EQ(SrvList.m_pF->EDT, Loop(2));
  EXPECT_EQ(SrvList.m_Cnt, 1u);
}

// Without a local answer the /24 broadcast of each adapter is asked; every server that
// answers is listed, and the last one is returned. The request to the adapter's own address
// goes unanswered; the one to 127.0.0.255 is answered first as Server answers it, from the
// address the request reached (the loopback's 127.0.0.255 is this computer's own: the
// datagram never left it), then by two servers, 127.0.0.8 and 127.0.0.9 (sockets of their
// own beside the listener, which itself stays silent). This computer's Server is listed by
// the adapter's own address, not by the broadcast's; every address listed is one the
// connection page takes.
TEST_F(Link, FindServerBroadcastPhase) {
  const auto answerer = [](int n) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loop(n);
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
  };
  const int own = answerer(255), a8 = answerer(8), a9 = answerer(9);
  ASSERT_GE(own, 0);
  ASSERT_GE(a8, 0);
  ASSERT_GE(a9, 0);
  FakeServer srv(0, port_, [&](const std::string& r) -> std::optional<std::string> {
    const std::vector<cltest::GOT> got = srv.Got();  // this request is its last entry
    if (got.size() < 2) return std::nullopt;
    const std::string reply = FakeServer::SealReply(cltest::Reply(r, 15), r, got.back().link);
    for (int fd : {own, a8, a9})
      ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&got.back().from),
               sizeof got.back().from);
    return std::nullopt;
  });
  ASSERT_TRUE(srv.Ok());
  Adapters({Adapter("eth0", false, {"127.0.0.3"})});
  EXPECT_EQ(FindServer(), Loop(9));
  EXPECT_FALSE(bSrvLocal);
  std::vector<DWORD> listed;
  for (LIST_ELEM* e = SrvList.GetFirst(); e; e = e->pNE) listed.push_back(e->EDT);
  EXPECT_EQ(listed, (std::vector<DWORD>{Loop(3), Loop(8), Loop(9)}));
  for (DWORD a : listed) {
    DWORD taken = 0;
    EXPECT_TRUE(ParseServerAddr(Utf16FromUtf8(IPtoStr(a)), &taken)) << IPtoStr(a);
  }
  const std::vector<cltest::GOT> got = srv.Got();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].to, Loop(3)) << "the local phase asks the adapter's address";
  EXPECT_EQ(got[1].to, Loop(255)) << "the broadcast phase asks the adapter's /24 broadcast";
  for (int fd : {own, a8, a9}) ::close(fd);
}

// HELLO answered with the database path: the link connects to the database through the
// engine's service; BYE goes once.
TEST_F(Link, HelloConnectsTheDatabaseAndByeGoesOnce) {
  const std::string db = fb_->NewMainDb(FbTestEngine::TestName());
  ASSERT_FALSE(db.empty()) << fb_->Error();
  FakeServer srv(Loop(2), port_, [&](const std::string& r) -> std::optional<std::string> {
    if (cltest::TypeOf(r) == MSSG_TYPE_HELLO) return cltest::HelloReply(r, 0, db);
    return std::nullopt;
  });
  ASSERT_TRUE(srv.Ok());
  clCnfg.ServerIP = Loop(2);
  EXPECT_TRUE(ConnectServer(Loop(2)));
  EXPECT_TRUE(bSrvConnected);
  EXPECT_TRUE(bDB_Connected);
  EXPECT_TRUE(bSrvLocal);
  EXPECT_EQ(std::string(DB_ConnStr), "localhost/" + std::to_string(fb_->Port()) + ":" + db);
  DisconnectServer();
  DisconnectServer();
  EXPECT_FALSE(bSrvConnected);
  EXPECT_FALSE(bDB_Connected);
  for (int i = 0; i < 50 && srv.Count(MSSG_TYPE_BYE) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(srv.Count(MSSG_TYPE_BYE), 1);
}

// A greeting whose database cannot be attached leaves the server connected without the
// database; a full server is reported in a box.
TEST_F(Link, HelloWithoutDatabaseAndBusyServer) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  FakeServer srv(Loop(2), port_, [&](const std::string& r) -> std::optional<std::string> {
    static int n = 0;
    return cltest::HelloReply(r, ++n == 1 ? 0 : DATA_EXCH_BUSY_2, std::string(WorkDir) + "Data/DB/NONE.FDB");
  });
  ASSERT_TRUE(srv.Ok());
  EXPECT_FALSE(ConnectServer(Loop(2)));
  EXPECT_TRUE(bSrvConnected);
  EXPECT_FALSE(bDB_Connected);
  EXPECT_EQ(LoadClientData(), DATA_EXCH_ERR);
  EXPECT_FALSE(ConnectServer(Loop(2)));
  EXPECT_FALSE(bSrvConnected);
  ASSERT_EQ(boxes.Records().size(), 1u);
  EXPECT_EQ(boxes.Records()[0].caption, u"Системная ошибка");
  EXPECT_EQ(boxes.Records()[0].text, u"Сервер занят.\r\nПовторите запрос позже.");
}

// The keep-alive pings only while connected and only when no event came for a minute.
TEST_F(Link, KeepAliveRule) {
  FakeServer srv(Loop(2), port_, [](const std::string& r) { return cltest::Reply(r, 15); });
  ASSERT_TRUE(srv.Ok());
  clock_.FreezeWall(1767225600000);
  clCnfg.ServerIP = Loop(2);
  const std::int64_t now = 1767225600;
  const struct {
    bool connected;
    std::int64_t lastEvnt;
    bool ping;
  } cases[] = {
      {true, 0, true},          // no event yet
      {true, now - 60, true},   // a minute ago
      {true, now - 59, false},  // within the minute
      {true, now, false},
      {false, 0, false},  // not connected
  };
  int expected = 0;
  for (const auto& c : cases) {
    bSrvConnected = c.connected;
    LastEvntT = c.lastEvnt;
    EXPECT_EQ(KeepAliveDue(), c.ping) << c.lastEvnt;
    KeepAliveTimerProc(nullptr, 1);
    expected += c.ping;
    for (int i = 0; i < 100 && srv.Count(MSSG_TYPE_PING) < expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(srv.Count(MSSG_TYPE_PING), expected) << c.lastEvnt;
  }
  bSrvConnected = false;
  LastEvntT = 0;
  clock_.FreezeWall(0);
}

// The receiver takes 44-byte records sealed for this workstation's session, each counter
// once, with the magic, from the server's address (from any local address when Server runs
// here) and notes their time. A record as it stands, one byte changed, a replay, a record of
// another session and a reply in place of an event are not taken.
TEST_F(Link, EventDatagrams) {
  Adapters({Adapter("lo", true, {"127.0.0.1"}), Adapter("eth0", false, {"10.1.2.3"})});
  ClLink.Adopt(0x5E55);
  HW_EVNT_DATA e;
  const std::string plain(reinterpret_cast<const char*>(&e), sizeof e);
  const std::string rec = cltest::SealedEvnt(e);
  HW_EVNT_DATA noMagic;
  noMagic.Magic = 0;
  std::string changed = cltest::SealedEvnt(e);
  changed[20] = static_cast<char>(changed[20] ^ 0x01);
  std::string tagChanged = cltest::SealedEvnt(e);
  tagChanged.back() = static_cast<char>(tagChanged.back() ^ 0x01);
  ClLink.Adopt(0x07E4);
  const std::string otherSession = cltest::SealedEvnt(e);
  ClLink.Adopt(0x5E55);
  std::string reply = rec;
  LINK_TRAILER tr;
  ASSERT_EQ(LinkOpen(reinterpret_cast<const BYTE*>(reply.data()), static_cast<int>(reply.size()), &tr), 44);
  tr.Kind = LINK_KIND_REPLY;
  tr.Counter += 100000;
  LinkSeal(reinterpret_cast<BYTE*>(reply.data()), 44, tr);
  const struct {
    std::string bytes;
    const char* from;
    bool local;
    bool taken;
  } cases[] = {
      {rec, "10.9.9.9", false, true},
      {rec, "10.9.9.9", false, false},  // the same again: a replay
      {cltest::SealedEvnt(e).substr(0, 43), "10.9.9.9", false, false},
      {cltest::SealedEvnt(e) + "x", "10.9.9.9", false, false},
      {plain, "10.9.9.9", false, false},
      {changed, "10.9.9.9", false, false},
      {tagChanged, "10.9.9.9", false, false},
      {otherSession, "10.9.9.9", false, false},
      {reply, "10.9.9.9", false, false},
      {cltest::SealedEvnt(noMagic), "10.9.9.9", false, false},
      {cltest::SealedEvnt(e), "10.9.9.8", false, false},
      {cltest::SealedEvnt(e), "10.1.2.3", true, true},
      {cltest::SealedEvnt(e), "10.1.2.3", false, false},
  };
  clCnfg.ServerIP = Ip("10.9.9.9");
  std::int64_t t = 1000;
  for (const auto& c : cases) {
    bSrvLocal = c.local;
    LastEvntT = 0;
    EXPECT_EQ(TakeEvntDatagram(c.bytes.data(), static_cast<int>(c.bytes.size()), Ip(c.from), ++t), c.taken) << c.from;
    EXPECT_EQ(LastEvntT.load(), c.taken ? t : 0);
  }
  LastEvntT = 0;
  ClLink.Reset();
}

// The log of the two cases below: the other sender's datagram left no line, the forged one
// of the peer (10.9.9.9) its refusal.
static void ExpectOnlyThePeersForgeryLogged() {
  const std::string log = Utf8FromCp1251(vsttest::ReadBytes(Utf8FromUtf16(LogPath)));
  EXPECT_EQ(log.find("10.9.9.8"), std::string::npos) << log;
  EXPECT_NE(log.find("Link. Датаграмма отклонена (подпись не сходится): 10.9.9.9"), std::string::npos) << log;
}

// A datagram on the event port from another sender than Server is dropped before its tag is
// checked: a stream of them costs no tag computation and leaves nothing in the log. A forged
// one from Server's address is logged.
TEST_F(Link, EventDatagramsOfOtherSendersNotChecked) {
  Adapters({Adapter("lo", true, {"127.0.0.1"}), Adapter("eth0", false, {"10.1.2.3"})});
  ClLink.Adopt(0x5E55);
  LinkResetRefusedLog();
  HW_EVNT_DATA e;
  std::string forged = cltest::SealedEvnt(e);
  forged.back() = static_cast<char>(forged.back() ^ 0x01);
  clCnfg.ServerIP = Ip("10.9.9.9");
  bSrvLocal = false;
  EXPECT_FALSE(TakeEvntDatagram(forged.data(), static_cast<int>(forged.size()), Ip("10.9.9.8"), 1));
  EXPECT_FALSE(TakeEvntDatagram(forged.data(), static_cast<int>(forged.size()), Ip("10.9.9.9"), 2));
  ExpectOnlyThePeersForgeryLogged();
  ClLink.Reset();
}

// The same for a reply: a datagram from another sender than the request's peer is dropped
// before its tag is checked; a forged one from the peer is logged.
TEST_F(Link, RepliesOfOtherSendersNotChecked) {
  ClLink.Adopt(0x5E55);
  LinkResetRefusedLog();
  MSSG_HDR rq;
  InitMssg(&rq, MSSG_TYPE_PING, sizeof rq);
  LINK_SENT sent;
  alignas(4) BYTE forged[sizeof rq + LINK_TRAILER_LEN];
  std::memcpy(forged, &rq, sizeof rq);
  ASSERT_EQ(LinkSeal(forged, sizeof rq, ClLink.NextRqst(LINK_KIND_RQST, false, &sent)), static_cast<int>(sizeof forged));
  forged[sizeof forged - 1] ^= 0x01;
  MSSG_HDR out;
  EXPECT_FALSE(LinkTakeReply(ClLink, forged, sizeof forged, Ip("10.9.9.8"), false, &out, sizeof out, sent));
  EXPECT_FALSE(LinkTakeReply(ClLink, forged, sizeof forged, Ip("10.9.9.9"), true, &out, sizeof out, sent));
  ExpectOnlyThePeersForgeryLogged();
  ClLink.Reset();
}

// A verified reply of the peer is taken only with a message's header (the magic, a known
// type) and the expected length, or as the bare busy header where that is accepted; what is
// not taken leaves the caller's buffer alone.
TEST_F(Link, ReplyTakenOnlyWithItsShape) {
  ClLink.Adopt(0x5E55);
  const struct {
    const char* what;
    DWORD magic;
    BYTE type;
    BYTE data;
    int expLen;
    bool acceptBusy;
    bool taken;
  } cases[] = {
      {"exact", MSSG_MAGIC, MSSG_TYPE_PING, 15, 8, false, true},
      {"type 33", MSSG_MAGIC, 33, 0, 8, false, true},
      {"type 34", MSSG_MAGIC, 34, 0, 8, false, false},
      {"type 255", MSSG_MAGIC, 255, 0, 8, false, false},
      {"other magic", MSSG_MAGIC ^ 0x40, MSSG_TYPE_PING, 15, 8, false, false},
      {"shorter than expected", MSSG_MAGIC, MSSG_TYPE_PING, 3, 12, false, false},
      {"busy header", MSSG_MAGIC, MSSG_TYPE_PING, 3, 12, true, true},
      {"busy header with result 0", MSSG_MAGIC, MSSG_TYPE_PING, 0, 12, true, false},
      {"busy header of type 34", MSSG_MAGIC, 34, 3, 12, true, false},
  };
  for (const auto& c : cases) {
    LINK_SENT sent;
    ClLink.NextRqst(LINK_KIND_RQST, false, &sent);
    MSSG_HDR h;
    h.Magic = c.magic;
    h.Type = c.type;
    h.Data = c.data;
    alignas(4) BYTE reply[sizeof h + LINK_TRAILER_LEN];
    std::memcpy(reply, &h, sizeof h);
    ASSERT_EQ(LinkSeal(reply, sizeof h, LINK_KIND_REPLY, 0x5E55, 1, sent.Ctr), static_cast<int>(sizeof reply));
    std::string out(12, '#');
    EXPECT_EQ(LinkTakeReply(ClLink, reply, sizeof reply, Ip("10.9.9.9"), true, out.data(), c.expLen, sent, false,
                            c.acceptBusy),
              c.taken)
        << c.what;
    const std::string hdr(reinterpret_cast<const char*>(&h), sizeof h);
    EXPECT_EQ(out, c.taken ? hdr + "####" : std::string(12, '#')) << c.what;
  }
  ClLink.Reset();
}

// The difference to Server's clock that requests are dated by comes from the session's own
// Server: the reply to a greeting (a PING to another address, the search) from a Server whose
// clock is ten minutes ahead leaves it alone, while a reply within the session sets it.
TEST_F(Link, GreetingReplyLeavesTheClockDifference) {
  ClLink.Adopt(0x5E55);
  const auto answer = [](const LINK_SENT& sent, std::uint64_t session, std::int64_t aheadMs) {
    LINK_TRAILER t{};
    t.Session = session;
    t.Counter = 1;
    t.Echo = sent.Ctr;
    t.TimeMs = LinkNowMs() + aheadMs;
    t.Kind = LINK_KIND_REPLY;
    return t;
  };
  const auto dating = [] {
    LINK_SENT s;
    return ClLink.NextRqst(LINK_KIND_RQST, false, &s).TimeMs - LinkNowMs();
  };
  LINK_SENT greeting;
  ClLink.NextRqst(LINK_KIND_RQST, true, &greeting);
  ASSERT_TRUE(ClLink.TakeReply(answer(greeting, 0, 600000), greeting, false, 15));
  EXPECT_LT(std::llabs(dating()), 60000);
  LINK_SENT inSession;
  ClLink.NextRqst(LINK_KIND_RQST, false, &inSession);
  ASSERT_TRUE(ClLink.TakeReply(answer(inSession, 0x5E55, 600000), inSession, false, 15));
  EXPECT_GT(dating(), 540000);
  ClLink.Reset();
  ClLink.Adopt(0x5E55);
  ASSERT_TRUE(ClLink.TakeReply(answer(inSession, 0x5E55, 0), inSession, false, 15));  // back to Server's own
}

// A reply that took long (Server dates it when its work is done: a card write past a silent
// controller) leaves the difference to Server's clock as the short round trips measured it;
// requests stay dated in Server's clock, not ahead of it by half the work. The HELLO's
// reply sets it whatever its round trip.
TEST_F(Link, LongRoundTripLeavesTheClockDifference) {
  ClLink.Adopt(0x5E55);
  const auto reply = [](const LINK_SENT& sent, std::int64_t timeMs) {
    LINK_TRAILER t{};
    t.Session = ClLink.Session();
    t.Counter = 1;
    t.Echo = sent.Ctr;
    t.TimeMs = timeMs;
    t.Kind = LINK_KIND_REPLY;
    return t;
  };
  const auto dating = [] {
    LINK_SENT s;
    return ClLink.NextRqst(LINK_KIND_RQST, false, &s).TimeMs - LinkNowMs();
  };
  const struct {
    const char* what;
    std::int64_t tripMs;  // how long before now the request went
    bool hello;
    std::int64_t datedMs;  // its requests' dating afterwards, against this clock
  } cases[] = {
      {"a card write of 12 s, dated when done", 12000, false, 0},
      {"one of 1.2 s", 1200, false, 0},
      {"a short one, Server 3 s ahead", 200, false, 3000},
      {"a long HELLO, Server 8 s ahead", 4000, true, 8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LINK_SENT sent;
    ClLink.NextRqst(LINK_KIND_RQST, c.hello, &sent);
    sent.SentMs -= c.tripMs;
    const std::int64_t srvNow = LinkNowMs() + c.datedMs;
    if (c.hello) {
      LINK_TRAILER t = reply(sent, srvNow - c.tripMs / 2);
      t.Session = 0x5E56;
      ASSERT_TRUE(ClLink.TakeReply(t, sent, true, 0));
    } else {
      ASSERT_TRUE(ClLink.TakeReply(reply(sent, srvNow), sent, false, 0));
    }
    EXPECT_LT(std::llabs(dating() - c.datedMs), 500);
    if (!c.hello) {
      // Back to Server's own clock for the next case.
      ClLink.NextRqst(LINK_KIND_RQST, false, &sent);
      ASSERT_TRUE(ClLink.TakeReply(reply(sent, LinkNowMs()), sent, false, 0));
    }
  }
  ClLink.Reset();
}

// A notification counts as done only when Server answered it with 0: one that was refused
// (a request taken for stale, a busy Server) or not answered is sent once more as a new
// request (its own counter, dated anew), and one that still is not done is shown.
TEST_F(Link, NotificationNotDoneIsSentOnceMoreThenShown) {
  const auto answer = [](std::vector<int> results) {
    auto n = std::make_shared<std::size_t>(0);
    return [results, n](const std::string& r) -> std::optional<std::string> {
      const int res = *n < results.size() ? results[(*n)++] : 0;
      if (res < 0) return std::nullopt;
      return cltest::Reply(r, static_cast<BYTE>(res), sizeof(MSSG_HDR));
    };
  };
  const struct {
    const char* what;
    std::vector<int> answers;  // -1: none
    int result;
    int sent;
    bool shown;
  } cases[] = {
      {"done", {0}, DATA_EXCH_OK, 1, false},
      {"refused, then done", {DATA_EXCH_ERR_AUTH, 0}, DATA_EXCH_OK, 2, false},
      {"busy twice", {DATA_EXCH_BUSY, DATA_EXCH_BUSY}, DATA_EXCH_BUSY, 2, true},
      {"no answer, then done", {-1, 0}, DATA_EXCH_OK, 2, false},
      {"no answer twice", {-1, -1}, DATA_EXCH_NO_REPLY, 2, true},
  };
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  clCnfg.ServerIP = Loop(2);
  ClLink.Adopt(0x5E55);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeServer srv(Loop(2), port_, answer(c.answers));
    ASSERT_TRUE(srv.Ok());
    const std::size_t before = boxes.Records().size();
    EXPECT_EQ(Send_UPDATE_P_DATA(7, 10, 555, 0, 0), c.result);
    const std::vector<cltest::GOT> got = srv.Got();
    ASSERT_EQ(static_cast<int>(got.size()), c.sent);
    if (got.size() == 2) {
      EXPECT_EQ(got[0].bytes, got[1].bytes) << "the same message";
      EXPECT_NE(got[0].link.Counter, got[1].link.Counter) << "a new request";
    }
    ASSERT_EQ(boxes.Records().size(), before + (c.shown ? 1 : 0));
    if (c.shown) {
      EXPECT_EQ(boxes.Records().back().caption, u"Системная ошибка");
    }
  }
  ClLink.Reset();
}

// A program in place of Server (one that holds the port while Server is down) answers the
// workstation's greeting with a database of its own, and its PING: neither reply is taken,
// nothing is attached. A sealed reply that is not the answer to the request (a replay of
// an earlier one) is not taken either. A keyed server that names a database outside the
// installation's data folder gets a box, and no attachment.
TEST_F(Link, ForgedRepliesAreNotTaken) {
  const std::string db = fb_->NewMainDb(FbTestEngine::TestName());
  ASSERT_FALSE(db.empty()) << fb_->Error();
  std::snprintf(DB_ConnStr, sizeof DB_ConnStr, "%s", "before");
  {
    FakeServer outsider(Loop(2), port_, [&](const std::string& r) -> std::optional<std::string> {
      if (cltest::TypeOf(r) == MSSG_TYPE_PING) return cltest::Reply(r, PING_REPLY_DATA);
      return cltest::HelloReply(r, 0, db);
    }, true);
    ASSERT_TRUE(outsider.Ok());
    EXPECT_FALSE(Send_PING(Loop(2)));
    EXPECT_FALSE(ConnectServer(Loop(2)));
    EXPECT_EQ(outsider.Count(MSSG_TYPE_HELLO), 1);
  }
  {
    // Sealed, but echoing another request's number.
    FakeServer replayer(Loop(2), port_, [&](const std::string& r) -> std::optional<std::string> {
      std::string rep = cltest::HelloReply(r.substr(0, r.size() - LINK_TRAILER_LEN), 0, db);
      const std::size_t l = rep.size();
      rep.resize(l + LINK_TRAILER_LEN);
      LinkSeal(reinterpret_cast<BYTE*>(rep.data()), static_cast<int>(l), LINK_KIND_REPLY, 0x1234, 0, 42);
      return rep;
    }, true);
    ASSERT_TRUE(replayer.Ok());
    EXPECT_FALSE(ConnectServer(Loop(2)));
  }
  EXPECT_FALSE(bSrvConnected);
  EXPECT_FALSE(bDB_Connected);
  EXPECT_FALSE(DB_IsConnected());
  EXPECT_STREQ(DB_ConnStr, "before");

  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  const std::string elsewhere = fb_->Work() + "/elsewhere/Data/DB/X.FDB";
  for (const std::string& path : {elsewhere, fb_->Work() + "/Data/../Data/DB/X.FDB", std::string("/etc/passwd")}) {
    FakeServer srv(Loop(2), port_, [&](const std::string& r) { return cltest::HelloReply(r, 0, path); });
    ASSERT_TRUE(srv.Ok());
    EXPECT_FALSE(ConnectServer(Loop(2))) << path;
    EXPECT_FALSE(bDB_Connected) << path;
    EXPECT_STREQ(DB_ConnStr, "before") << path;
    DisconnectServer();
  }
  ASSERT_EQ(boxes.Records().size(), 3u);
  EXPECT_EQ(boxes.Records()[0].caption, u"Системная ошибка");
  EXPECT_EQ(boxes.Records()[0].text,
            u"Сервер указал базу данных вне папки данных установки:\r\n" + Utf16FromUtf8(elsewhere));
}

// Without the link's key (no Data/DB/SYSDBA.password) nothing is sent: a box names the file
// and what the administrator does. Once the administrator has copied the file, the next
// attempt reads it and goes out, without a restart.
TEST_F(Link, MissingKeyIsExplainedAndReadAgainOnceCopied) {
  FakeServer srv(Loop(2), port_, [](const std::string& r) { return cltest::Reply(r, 0); });
  ASSERT_TRUE(srv.Ok());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  const std::string work = vsttest::MakeTempDir("/tmp/vst_keyless_XXXXXX") + "/";
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", work.c_str());
  WorkDir_len = static_cast<std::int32_t>(work.size());
  LinkSetPassword("", 0);
  EXPECT_FALSE(ConnectServer(Loop(2)));
  EXPECT_FALSE(Send_PING(Loop(2)));
  EXPECT_TRUE(srv.Got().empty());
  ASSERT_EQ(boxes.Records().size(), 2u);
  for (const ui_test::BoxRecord& b : boxes.Records()) {
    EXPECT_EQ(b.text, u"Не найден файл ключа связи с сервером:\r\n" + Utf16FromUtf8(work + "Data/DB/SYSDBA.password"));
    EXPECT_NE(b.hint.find(u"SYSDBA.password"), std::u16string::npos);
  }

  std::filesystem::create_directories(work + "Data/DB");
  std::filesystem::copy_file(fb_->PasswordFile(), work + "Data/DB/SYSDBA.password");
  std::filesystem::permissions(work + "Data/DB/SYSDBA.password",
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                   std::filesystem::perms::group_read);
  Send_PING(Loop(2));
  EXPECT_TRUE(LinkHasKey());
  EXPECT_EQ(srv.Got().size(), 1u) << "the copied key was not read again";
  EXPECT_EQ(boxes.Records().size(), 2u);
  ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
  vsttest::RemoveDir(work);
}

// The receiver running: records that outsiders send to the workstation's event port reach
// no view; Server's own does. A receiver stuck in its handling does not hold up the stop.
class EvntReceiver : public Link {
 protected:
  void SetUp() override {
    Link::SetUp();
    ClEvntPort = vsttest::FreeUdpPort();
    ASSERT_NE(ClEvntPort, 0);
    srv_ = std::make_unique<FakeServer>(Loop(2), port_, [](const std::string& r) -> std::optional<std::string> {
      if (cltest::TypeOf(r) == MSSG_TYPE_BYE) return std::nullopt;
      return cltest::Reply(r, 0, 8);
    });
    ASSERT_TRUE(srv_->Ok());
    clCnfg.ServerIP = Loop(2);
    bSrvLocal = false;
    ClLink.Adopt(0xE7E7);
    std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
    CurrUser.Access[ACCESS_EVNTS] = 1;
    Seen().clear();
    EvntRecordFn = [](const HW_EVNT_DATA& rec, std::int64_t) {
      std::unique_lock<std::mutex> hold(Mtx());
      Seen().push_back(rec.ID_EVNT);
      Cv().notify_all();
      Cv().wait(hold, [] { return !Hold(); });
    };
    ASSERT_TRUE(Init_HW_DataExch(Loop(2)));
    ASSERT_TRUE(EvntThrdRunning());
  }
  void TearDown() override {
    StopEvntThrd();
    EvntRecordFn = nullptr;
    std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
    ClEvntPort = 5003;
    srv_.reset();
    Link::TearDown();
  }
  static std::mutex& Mtx() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& Cv() {
    static std::condition_variable cv;
    return cv;
  }
  static std::vector<DWORD>& Seen() {
    static std::vector<DWORD> v;
    return v;
  }
  static bool& Hold() {
    static bool h = false;
    return h;
  }
  bool WaitSeen(std::size_t n) {
    std::unique_lock<std::mutex> hold(Mtx());
    return Cv().wait_for(hold, std::chrono::seconds(30), [n] { return Seen().size() >= n; });
  }
  void SendTo(int fromHost, const std::string& b) {
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loop(fromHost);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d.sin_port = htons(static_cast<std::uint16_t>(ClEvntPort));
    ::sendto(s, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
    ::close(s);
  }
  std::unique_ptr<FakeServer> srv_;
};

TEST_F(EvntReceiver, ForgedEventsReachNoView) {
  HW_EVNT_DATA fault;
  fault.D_TYPE = 3;
  fault.IS_HW_STATE = 1;
  fault.ID_EVNT = 666;
  const std::string plain(reinterpret_cast<const char*>(&fault), sizeof fault);
  const std::string sealed = cltest::SealedEvnt(fault);
  std::string changed = cltest::SealedEvnt(fault);
  changed[12] = static_cast<char>(changed[12] ^ 0x02);
  SendTo(2, plain);    // from the server's own address, as it stands
  SendTo(9, plain);    // from another local address
  SendTo(9, sealed);   // a captured record from another address
  SendTo(2, changed);  // one byte changed
  SendTo(2, sealed);   // taken once...
  SendTo(2, sealed);   // ...and not again
  HW_EVNT_DATA own;
  own.ID_EVNT = 777;
  SendTo(2, cltest::SealedEvnt(own));
  ASSERT_TRUE(WaitSeen(2));
  std::lock_guard<std::mutex> hold(Mtx());
  EXPECT_EQ(Seen(), (std::vector<DWORD>{666, 777}));
}

TEST_F(EvntReceiver, StuckReceiverDoesNotHoldTheStop) {
  {
    std::lock_guard<std::mutex> hold(Mtx());
    Hold() = true;
  }
  HW_EVNT_DATA e;
  e.ID_EVNT = 1;
  SendTo(2, cltest::SealedEvnt(e));
  ASSERT_TRUE(WaitSeen(1));  // the receiver now waits in its handling
  std::mutex m;
  std::condition_variable cv;
  bool stopped = false;
  std::thread stopper([&] {
    StopEvntThrd();
    std::lock_guard<std::mutex> hold(m);
    stopped = true;
    cv.notify_all();
  });
  bool stoppedWhileStuck;
  {
    std::unique_lock<std::mutex> hold(m);
    stoppedWhileStuck = cv.wait_for(hold, std::chrono::seconds(60), [&] { return stopped; });
  }
  {
    std::lock_guard<std::mutex> hold(Mtx());
    Hold() = false;
    Cv().notify_all();
  }
  stopper.join();
  EXPECT_TRUE(stoppedWhileStuck);
  EXPECT_FALSE(EvntThrdRunning());
  // Once the receiver let go has ended, its socket is closed and a new subscription works.
  for (int i = 0; i < 3000 && EvntSock.IsOpen(); ++i) {
    StopEvntThrd();
    if (EvntSock.IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(EvntSock.IsOpen());
  EXPECT_TRUE(Init_HW_DataExch(Loop(2)));
  EXPECT_TRUE(EvntThrdRunning());
}

}  // namespace
