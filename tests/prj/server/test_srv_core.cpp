// The server core started and stopped for real in a temporary work folder with a real engine:
// the schema brought up to date, the client protocol and the hardware command service on
// their sockets (free ports in place of 5001 and 5004, loopback clients), the fingerprint slot
// file opened, and a stop that closes every socket and the database and can be followed by
// another start. Also the reduced starts: a stored state that is not normal, a database that
// cannot be attached, and a hardware command port that another program holds.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "db_schema.h"
#include "f_dataexch.h"
#include "f_server.h"
#include "f_mrvdata.h"
#include "f_server_core.h"
#include "fb_test_engine.h"
#include "hw_cmd.h"
#include "hw_evntpolling.h"
#include "hw_mrvt1_evmtalive.h"
#include "log.h"
#include "mssg_types.h"
#include "srv_client.h"
#include "tests/prj/hw/family_state.h"
#include "srv_startup.h"
#include "u_db.h"

namespace fs = std::filesystem;

namespace {

using srvtest::FreePort;

MSSG_HDR Rqst(BYTE type) {
  MSSG_HDR h;
  h.Type = type;
  return h;
}

// What came back for one request: the reply's Data, or -1 for no reply.
int Ask(srvtest::TestClient& c, const void* rq, std::size_t len, int port, std::string* reply = nullptr, int ms = 30000) {
  c.Send(rq, len, port);
  const auto r = c.Recv(ms);
  if (!r || r->size() < sizeof(MSSG_HDR)) return -1;
  if (reply) *reply = *r;
  return static_cast<BYTE>((*r)[5]);
}

class SrvCore : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    const std::string work = fb_->Work();
    fs::create_directories(work + "/Server");
    std::error_code ec;
    fs::remove(work + "/Server/ID_FP.dat", ec);
    InitWorkDirs_Server((work + "/Server/Server").c_str());
    LogOpen(u"Server.log", true);
    ASSERT_TRUE(SetSrvInstallPaths());
    std::memset(&srvCnfg, 0, sizeof srvCnfg);
    ASSERT_FALSE(fb_->NewBaseDb("VESTRAL").empty()) << fb_->Error();
    ASSERT_TRUE(MakeDbPath());
    DataExchPort = FreePort();
    HW_CmdPort = FreePort();
    srvtest::TestClient::HwPort = HW_CmdPort;
    EvntNotifyPort = FreePort();
    MRVT1_EvntAlivePort = 0;
    devPorts_.Ephemeral();
  }
  void TearDown() override {
    FreeServer();
    DataExchPort = SRV_DATA_EXCH_PORT;
    HW_CmdPort = SRV_HW_CMD_PORT;
    srvtest::TestClient::HwPort = SRV_HW_CMD_PORT;
    EvntNotifyPort = CL_EVNT_PORT;
    MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
  }
  FbTestEngine* fb_ = nullptr;
  hwtest::DevSockPorts devPorts_;
};

// The full start: migrations applied, PING and HELLO on the client-protocol port (HELLO
// hands out the database path), the hardware command service serving a registered client,
// the slot file made. The stop closes both ports and the database; FreeServer again is
// harmless; a second start (as after an import) serves again.
TEST_F(SrvCore, StartsServesStopsAndStartsAgain) {
  ASSERT_EQ(UpdateDbSchema(), 0) << DbSchema_LastErr();
  std::int32_t version = -1;
  EXPECT_EQ(DbSchema_Check(DB_Path, "SYSDBA", DB_Password(), &version), 0);
  EXPECT_EQ(version, DbSchema_KnownVersion());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(InitServer(), INIT_SERVER_OK);
    EXPECT_TRUE(ServerStarted());
    EXPECT_EQ(HW_CmdSockErr, 0);
    EXPECT_TRUE(DB_IsConnected());
    EXPECT_TRUE(fs::exists(std::string(WorkPath) + "Server/ID_FP.dat"));

    srvtest::TestClient c(7);
    ASSERT_TRUE(c.Ok());
    const MSSG_HDR ping = Rqst(MSSG_TYPE_PING);
    EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort), 15);
    MSSG_HELLO hello{};
    hello.Hdr = Rqst(MSSG_TYPE_HELLO);
    hello.Hdr.MssgLen = sizeof hello;
    std::string reply;
    ASSERT_EQ(Ask(c, &hello, sizeof hello, DataExchPort, &reply), 0);
    ASSERT_EQ(reply.size(), sizeof hello);
    EXPECT_STREQ(reply.c_str() + 8, DB_Path);
    // The reload answers once the polling runs again.
    const MSSG_HDR reload = Rqst(MSSG_TYPE_UPDATE_CNFG_DATA);
    EXPECT_EQ(Ask(c, &reload, sizeof reload, HW_CmdPort), 0);

    FreeServer();
    EXPECT_FALSE(ServerStarted());
    EXPECT_FALSE(DB_IsConnected());
    EXPECT_FALSE(DataExchSock.IsOpen());
    EXPECT_FALSE(HW_CmdSock.IsOpen());
    EXPECT_FALSE(NotifySock.IsOpen());
    for (const T_CLIENT& cl : Clients) EXPECT_EQ(cl.IP.load(), 0u);
    EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort, nullptr, 300), -1);
    FreeServer();
  }
}

// The start answers no PING before every port is bound: with the start held between the
// client protocol's port and the hardware port (here by the lists' lock, which the loads in
// between take), a PING waits; once the start is through it is answered, and by then the
// hardware port serves.
TEST_F(SrvCore, PingIsAnsweredOnlyOnceEveryPortIsBound) {
  ASSERT_EQ(UpdateDbSchema(), 0) << DbSchema_LastErr();
  AcquireSRWLockExclusive(&PWT_Lock);
  int started = -1;
  std::thread start([&] { started = InitServer(); });
  while (!hThrd_DataExch.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  srvtest::TestClient c(11);
  ASSERT_TRUE(c.Ok());
  const MSSG_HDR ping = Rqst(MSSG_TYPE_PING);
  c.Send(&ping, sizeof ping, DataExchPort);
  EXPECT_FALSE(c.Recv(1000)) << "answered while port 5004 is not bound";
  ReleaseSRWLockExclusive(&PWT_Lock);
  const std::optional<std::string> r = c.Recv(30000);
  ASSERT_TRUE(r);
  EXPECT_EQ(static_cast<BYTE>((*r)[5]), 15);
  EXPECT_TRUE(HW_CmdSock.IsOpen());
  start.join();
  EXPECT_EQ(started, INIT_SERVER_OK);
  MSSG_HELLO hello{};
  hello.Hdr = Rqst(MSSG_TYPE_HELLO);
  hello.Hdr.MssgLen = sizeof hello;
  ASSERT_EQ(Ask(c, &hello, sizeof hello, DataExchPort), 0);
  const MSSG_HDR reload = Rqst(MSSG_TYPE_UPDATE_CNFG_DATA);
  EXPECT_EQ(Ask(c, &reload, sizeof reload, HW_CmdPort), 0);
}

// Stored state "exported" (and "import failed"): only the client protocol runs: PING and
// HELLO are answered, the database stays detached and port 5004 is not served.
TEST_F(SrvCore, StoppedStateServesTheProtocolOnly) {
  for (WORD state : {SRV_STATE_EXPORTED, SRV_STATE_IMPORT_ERR}) {
    SCOPED_TRACE(state);
    srvCnfg.State = state;
    ASSERT_EQ(InitServer(), INIT_SERVER_STATE);
    srvtest::TestClient c(8);
    const MSSG_HDR ping = Rqst(MSSG_TYPE_PING);
    EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort), 15);
    MSSG_HELLO hello{};
    hello.Hdr = Rqst(MSSG_TYPE_HELLO);
    hello.Hdr.MssgLen = sizeof hello;
    EXPECT_EQ(Ask(c, &hello, sizeof hello, DataExchPort), 0);
    EXPECT_FALSE(DB_IsConnected());
    const MSSG_HDR reload = Rqst(MSSG_TYPE_UPDATE_CNFG_DATA);
    EXPECT_EQ(Ask(c, &reload, sizeof reload, HW_CmdPort, nullptr, 300), -1);
    FreeServer();
    EXPECT_FALSE(DataExchSock.IsOpen());
  }
}

// A database that cannot be attached: result 2, the protocol still answers until the stop.
TEST_F(SrvCore, DatabaseMissingLeavesTheProtocolRunning) {
  std::strcpy(DB_ConnectString, (std::string(WorkPath) + "Data/DB/NONE.FDB").c_str());
  ASSERT_EQ(InitServer(), INIT_SERVER_DB);
  srvtest::TestClient c(9);
  const MSSG_HDR ping = Rqst(MSSG_TYPE_PING);
  EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort), 15);
  FreeServer();
  EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort, nullptr, 300), -1);
}

// Another program holds the hardware command port: the core runs (result 3) and keeps the
// bind's error for the window, which tells "address in use" from other errors.
TEST_F(SrvCore, HardwarePortTakenIsReported) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(HW_CmdPort));
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(InitServer(), INIT_SERVER_HW_PORT);
  EXPECT_EQ(HW_CmdSockErr, WSAEADDRINUSE);
  EXPECT_TRUE(DB_IsConnected());
  srvtest::TestClient c(10);
  const MSSG_HDR ping = Rqst(MSSG_TYPE_PING);
  EXPECT_EQ(Ask(c, &ping, sizeof ping, DataExchPort), 15);
  FreeServer();
  ::close(s);
}

}  // namespace
