// vst_sim_run as scripts/run --demo runs it, without a display: its setup writes the devices'
// installation into a work folder of the test engine and applies the test data; then its
// devices run on their loopback addresses beside the built Server (a child on its fixed
// ports, so alone), which stores the passes they raise, of every family; SIGTERM ends them.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <thread>

#include <arpa/inet.h>

#include "demo_devices.h"
#include "evnt_test_support.h"
#include "fb_test_engine.h"
#include "migr_test_data.h"
#include "prj/data/hw_cnfg.h"
#include "prj/dataexch/datafiles.h"
#include "prj/hw/inc/eth_udp_dev.h"
#include "tests/support/e2e/installed_programs.h"

namespace fs = std::filesystem;

namespace {

std::int32_t Count(const char* sql) {
  std::int32_t n = -1;
  EXPECT_TRUE(DB_Select(sql, 1,
                        [](T_DB_TBL_FIELD* f, void* user) { *static_cast<std::int32_t*>(user) = f->ToU32(); }, &n))
      << sql;
  return n;
}

TEST(SimRunE2E, DemoDevicesOfEveryFamilyReachServer) {
  FbTestEngine& fb = FbTestEngine::Get();
  ASSERT_TRUE(fb.Ok()) << fb.Error();
  const std::string work = fs::canonical(fb.Work()).string() + "/";
  const std::string db = fb.NewBaseDb("VESTRAL");
  ASSERT_FALSE(db.empty()) << fb.Error();
  e2e::InstallServer(work);

  e2e::Child setup;
  PROCESS_START ps;
  ps.Program = VESTRAL_SIM_RUN_BIN;
  ps.Args = {"setup", work};
  ASSERT_TRUE(setup.Start(ps));
  ASSERT_EQ(setup.Wait(600000), 0u) << setup.Output();

  const auto start = static_cast<std::uint32_t>(std::time(nullptr));
  e2e::Child devices;
  ps.Args = {"run", "--period", "300"};
  ASSERT_TRUE(devices.Start(ps));
  e2e::ServerChild srv;
  ASSERT_TRUE(srv.Start(work));

  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb.Remote(db).c_str());
  ASSERT_TRUE(DB_Connect());
  // The test data: the persons with their cards, the history of passes.
  EXPECT_EQ(Count(("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF WHERE ID_CARD BETWEEN " + std::to_string(TST_CARD_FIRST) +
                   " AND " + std::to_string(TST_CARD_LAST))
                      .c_str()),
            TST_PERSON_COUNT);
  EXPECT_EQ(Count("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO"), 7);  // two objects, five devices
  // Live passes of every family, stamped from the start on.
  std::set<std::uint32_t> families;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (families.size() < 5 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<evtest::Row> rows;
    ASSERT_TRUE(evtest::SelectRows(&rows));
    families.clear();
    for (const evtest::Row& r : rows)
      if (r[3] + 5 >= start) families.insert(r[0]);
  }
  EXPECT_EQ(families.size(), 5u);
  DB_Disconnect();

  // The converter is set up for this computer's Server, in the installation and on the
  // device: its page takes it without asking to rewrite its network settings.
  const DWORD server = htonl(INADDR_LOOPBACK);
  SetDataFileWorkDir(work.c_str());
  ASSERT_TRUE(LoadHW_Cnfg());
  const auto* conv = static_cast<const T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  ASSERT_NE(conv, nullptr);
  EXPECT_EQ(conv->DevData.Vals.IP_DST_ADDR.Val, server);
  ASSERT_TRUE(ETH_UDP_Dev.Sock.Init(0, 0));
  ETH_UDP_Dev.SetDstAddr(conv->DevData.Vals.IP_ADDR.Val, DEV_CMMND_PORT);
  for (BYTE sock = 5; sock <= 7; ++sock)
    EXPECT_EQ(static_cast<DWORD>(ETH_UDP_Dev.Cmmnd(ETH_GET_SOCK_IP_DST_ADDR, &sock, 1)), server) << int(sock);
  ETH_UDP_Dev.Sock.Close();
  ClearHW_Cnfg();

  EXPECT_EQ(devices.Stop(), 0u) << devices.Output();
  EXPECT_EQ(srv.Stop(), 0u);
  if (HasFailure()) e2e::PrintLogs(work, "Server", srv.Output() + setup.Output() + devices.Output());
}

// A refused passage raises the workstation's warning popup over whatever the operator does:
// the demonstration's steps (one every 5 s) raise one at most every 3 minutes.
TEST(DemoSteps, RefusedPassagesAreRare) {
  demo::Devices d;
  constexpr std::uint32_t kSteps = 3 * 36;  // 9 minutes of steps
  for (std::uint32_t k = 0; k < kSteps; ++k) demo::RaiseStep(d, 1000, k, 1767258000 + 5 * k, 0, 0);
  const std::size_t refused = d.plx.EventCount() - kSteps;  // beside the one card of every step
  EXPECT_LE(refused, 3u);
  EXPECT_GE(refused, 1u) << "the demonstration still shows one";
}

}  // namespace
