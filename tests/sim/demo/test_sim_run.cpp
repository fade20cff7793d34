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

#include "evnt_test_support.h"
#include "fb_test_engine.h"
#include "migr_test_data.h"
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

  EXPECT_EQ(devices.Stop(), 0u) << devices.Output();
  EXPECT_EQ(srv.Stop(), 0u);
  if (HasFailure()) e2e::PrintLogs(work, "Server", srv.Output() + setup.Output() + devices.Output());
}

}  // namespace
