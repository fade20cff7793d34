// vst_sim_run: simulated devices of every family for a demonstration installation (scripts/run
// --demo), on 127.0.0.101 to 127.0.0.105.
//   vst_sim_run setup WORK   the installation of the devices in the work folder (hardware files
//                            and DEV_INFO, replacing what was there), then the database brought
//                            to the program's schema and test-data group 1 applied
//   vst_sim_run run [--period MS] [--steps N]
//                            the devices, raising a step of passes every MS milliseconds
//                            (default 5000) until SIGTERM or SIGINT, or after N steps
// The database is WORK/Data/DB/VESTRAL.FDB, by its local path through the embedded engine of
// WORK/Firebird_5_0 with the installation's password file (never printed). Exit status 0, 1
// on failure, 2 on a wrong command line.
#include <arpa/inet.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "demo_devices.h"
#include "migr_test_data.h"
#include "prj/dataexch/datafiles.h"
#include "prj/funct/u_db.h"
#include "test_data.h"

namespace {

constexpr std::uint8_t kFirstHost = 101;
// The demonstration's Server: this computer (scripts/run points Wardesk at 127.0.0.1). The
// converter reports it as its channels' event destination, so that its page accepts it as
// set up and asks nothing.
const std::uint32_t kServerAddr = htonl(INADDR_LOOPBACK);
volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStop(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr, "usage: vst_sim_run setup WORK | vst_sim_run run [--period MS] [--steps N]\n");
  return 2;
}

int Failed(const std::string& why) {
  std::fprintf(stderr, "vst_sim_run: %s\n", why.c_str());
  return 1;
}

int Setup(std::string work) {
  if (work.empty() || work.back() != '/') work += '/';
  demo::Devices d;
  if (!d.Start(kFirstHost)) return Failed("the devices cannot take 127.0.0.101 to 127.0.0.105");
  const std::string db = work + "Data/DB/VESTRAL.FDB";
  if (db.size() >= static_cast<std::size_t>(DB_CONNECT_STRING_SIZE)) return Failed("the work folder's path is too long");
  DB_SetEngineRoot((work + "Firebird_5_0").c_str());
  if (!DB_LoadPassword((work + "Data/DB/SYSDBA.password").c_str())) return Failed("the database password is not read");
  std::memcpy(DB_ConnectString, db.c_str(), db.size() + 1);
  SetDataFileWorkDir(work.c_str());
  if (!DB_Connect()) return Failed("the database " + db + " cannot be attached");
  std::string err;
  const bool configured = demo::Configure(d, true, &err, kServerAddr);
  DB_Disconnect();
  d.Stop();
  if (!configured) return Failed(err);
  std::int32_t n = 0;
  if (!TestData_PrepareStand(db, DB_Password(), &err)) return Failed(err);
  if (TestData_ApplyGroup1(db, DB_Password(), &n, &err) != 0) return Failed(err);
  std::printf("vst_sim_run: the devices' installation written, test data applied (%i)\n", int(n));
  return 0;
}

int Run(int periodMs, long steps) {
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  demo::Devices d;
  if (!d.Start(kFirstHost)) return Failed("the devices cannot take 127.0.0.101 to 127.0.0.105");
  d.SendEventsTo(kServerAddr);
  std::printf("vst_sim_run: devices on 127.0.0.101 to 127.0.0.105, a step every %i ms\n", periodMs);
  std::fflush(stdout);
  // Ids grow from run to run, so that a restarted device's events are new to Server.
  const auto idBase = static_cast<std::uint32_t>(std::time(nullptr) - 1700000000) * 16;
  for (std::uint32_t k = 0; !g_stop && (steps < 0 || k < steps); ++k) {
    for (int waited = 0; !g_stop && waited < periodMs; waited += 100)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (g_stop) break;
    demo::RaiseStep(d, idBase, k, static_cast<std::uint32_t>(std::time(nullptr)), TST_CARD_FIRST, TST_PERSON_COUNT);
  }
  d.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "setup") == 0) return Setup(argv[2]);
  if (argc < 2 || std::strcmp(argv[1], "run") != 0) return Usage();
  int periodMs = 5000;
  long steps = -1;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    char* end = nullptr;
    const long v = std::strtol(argv[i + 1], &end, 10);
    if (!end || *end || v <= 0) return Usage();
    if (std::strcmp(argv[i], "--period") == 0 && v <= 3600000) periodMs = static_cast<int>(v);
    else if (std::strcmp(argv[i], "--steps") == 0) steps = v;
    else return Usage();
  }
  return Run(periodMs, steps);
}
