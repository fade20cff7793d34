// The server link of the workstation against a scripted server on 127.0.0.2 (a free port in
// place of 5001) and the real database engine: PING and its replies, the search for a server
// (its local phase over a replaced adapter table, its broadcast phase to 127.0.0.255), HELLO
// with the database connection and its connection string, BYE, the keep-alive rule on the
// replaceable clock, and which event datagrams the receiver takes.
#include <gtest/gtest.h>

#include <cstring>

#include "fb_test_engine.h"
#include "platform/net/netif.h"
#include "prj/client/client.h"
#include "prj/funct/adapters.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/server/hw_evnt_data.h"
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
  }
  void TearDown() override {
    DisconnectServer();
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

// Only an 8-byte PING answer with the result 15 counts; anything else fails at once.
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
// goes unanswered; the one to 127.0.0.255 is answered by two servers, 127.0.0.8 and then
// 127.0.0.9 (sockets of their own beside the listener, which itself stays silent).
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
  const int a8 = answerer(8), a9 = answerer(9);
  ASSERT_GE(a8, 0);
  ASSERT_GE(a9, 0);
  FakeServer srv(0, port_, [&](const std::string& r) -> std::optional<std::string> {
    const std::vector<cltest::GOT> got = srv.Got();  // this request is its last entry
    if (got.size() < 2) return std::nullopt;
    const std::string reply = cltest::Reply(r, 15);
    for (int fd : {a8, a9})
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
  EXPECT_EQ(listed, (std::vector<DWORD>{Loop(8), Loop(9)}));
  const std::vector<cltest::GOT> got = srv.Got();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].to, Loop(3)) << "the local phase asks the adapter's address";
  EXPECT_EQ(got[1].to, Loop(255)) << "the broadcast phase asks the adapter's /24 broadcast";
  ::close(a8);
  ::close(a9);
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
    return cltest::HelloReply(r, ++n == 1 ? 0 : DATA_EXCH_BUSY_2, "/nowhere/NONE.FDB");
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

// The receiver takes 44-byte records with the magic from the server's address (from any
// local address when Server runs here) and notes their time.
TEST_F(Link, EventDatagrams) {
  Adapters({Adapter("lo", true, {"127.0.0.1"}), Adapter("eth0", false, {"10.1.2.3"})});
  HW_EVNT_DATA e;
  std::string rec(reinterpret_cast<const char*>(&e), sizeof e);
  std::string bad = rec;
  bad[0] = 0;
  const struct {
    std::string bytes;
    const char* from;
    bool local;
    bool taken;
  } cases[] = {
      {rec, "10.9.9.9", false, true},
      {rec.substr(0, 43), "10.9.9.9", false, false},
      {rec + "x", "10.9.9.9", false, false},
      {bad, "10.9.9.9", false, false},
      {rec, "10.9.9.8", false, false},
      {rec, "10.1.2.3", true, true},
      {rec, "10.1.2.3", false, false},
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
}

}  // namespace
