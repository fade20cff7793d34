// bench_evnt_road: the Server's event road under load. N simulated devices of every
// networked family (see evnt_road_plan.h for the shares) generate events at a set rate for a
// set time; the Server's family polling threads poll them, store every event into a real
// Firebird database (the test engine; the Server's embedded attachment, so the engine's work
// is counted in this process) and push the 44-byte records to a subscribed workstation. The
// devices and the workstation run in a process of their own (this program started with
// --sim-child), so the CPU figure of this process is the Server's alone.
//
// Per device count it prints: events generated / stored (rows of HW_EVNTS) / delivered
// (records at the workstation), events delivered twice, events left on the devices; the
// round period of each family's polling (the time between two event requests to one
// device, min / median / max, against the floor of 300 ms a round, for QX 300 ms per
// converter) and the walk (first device of a round to its last); the Server's CPU time with
// polling alone (per second) and per stored event. Before the polling starts and after it
// stopped, in the same run and database, it measures the floor of storing one event: one
// prepared insert of an event row into its view plus one commit on an attachment of its
// own, back to back and paced (a pause before each row, as the polling stores), in rounds
// alternating with StoreHW_Evnt of the same records, and again amid the run, holding the
// event lock for short windows; and prints the road's storage rate while the devices
// generate and its CPU per stored event (above polling alone, and with the polling) as
// ratios to those floors, with the share of event requests that found nothing waiting (a
// road that storage bounds finds an event at every request).
//
// A timed tool, not Google Benchmark: each case is one long run whose set-up (an engine, a
// database, a thousand devices in another process) costs far more than anything repeatable,
// and what it measures are counts and distributions, not the time of an iteration.
//
// Run it in a network namespace of its own, so that nothing else on the machine shares the
// loopback addresses and ports it binds (127.0.1.1 upwards, 7001, 7005-7007):
//   unshare -n sh -c 'ip link set lo up; build/bench/bench_evnt_road'
// Saturated (storage the limit, on a disk): --devices=1000 --rate=3 --seconds=40 --drain=5.
// Options (the defaults shown):
//   --devices=100,1000   device counts, one case each
//   --seconds=20         how long the devices generate events
//   --rate=0.1           events per device per second (Poisson arrivals)
//   --idle=3             seconds of polling without events, for the polling's own CPU
//   --drain=60           longest wait after generation for queues to empty
//   --warm=120           longest wait for every device to be polled twice before measuring
//   --seed=1             the generator's seed
//   --keep               keep the work folder (Server.log, the engine and the databases)
#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db_schema.h"
#include "evnt_road_plan.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "fb_test_engine.h"
#include "hw_evntpolling.h"
#include "hw_evntpolling_ctl.h"
#include "hw_evntshandler.h"
#include "hw_mrvt1_evmtalive.h"
#include "mssg_types.h"
#include "srv_link.h"
#include "tests/prj/hw/family_state.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"

extern char** environ;

namespace {

using namespace bench;

struct T_OPTS {
  std::vector<std::size_t> Devices{100, 1000};
  double Seconds = 20, Rate = 0.1, Idle = 3, Drain = 60, Warm = 120;
  std::uint64_t Seed = 1;
  bool Keep = false;
};

bool ParseOpts(int argc, char** argv, T_OPTS* pO) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const std::size_t eq = a.find('=');
    const std::string name = a.substr(0, eq), val = eq == std::string::npos ? "" : a.substr(eq + 1);
    char* end = nullptr;
    if (name == "--keep" && val.empty()) {
      pO->Keep = true;
    } else if (name == "--devices" && !val.empty()) {
      pO->Devices.clear();
      for (const char* p = val.c_str(); *p;) {
        const auto n = std::strtoull(p, &end, 10);
        if (end == p || n == 0) return false;
        pO->Devices.push_back(n);
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != 0) return false;
      }
    } else if (name == "--seed" && !val.empty()) {
      pO->Seed = std::strtoull(val.c_str(), &end, 10);
      if (*end) return false;
    } else {
      double* p = name == "--seconds" ? &pO->Seconds
                  : name == "--rate"  ? &pO->Rate
                  : name == "--idle"  ? &pO->Idle
                  : name == "--drain" ? &pO->Drain
                  : name == "--warm"  ? &pO->Warm
                                      : nullptr;
      if (!p || val.empty()) return false;
      *p = std::strtod(val.c_str(), &end);
      if (*end || *p < 0) return false;
    }
  }
  return !pO->Devices.empty() && pO->Seconds > 0;
}

double CpuSec() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double WallSec() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// ---- the simulator process ---------------------------------------------------------------

class SimChild {
 public:
  bool Start(std::size_t devices, std::uint64_t seed) {
    int down[2], up[2];
    if (::pipe2(down, O_CLOEXEC) != 0 || ::pipe2(up, O_CLOEXEC) != 0) return false;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, down[0], 0);
    posix_spawn_file_actions_adddup2(&fa, up[1], 1);
    std::string mode = "--sim-child", nTxt = std::to_string(devices), seedTxt = std::to_string(seed);
    char* args[] = {self, mode.data(), nTxt.data(), seedTxt.data(), nullptr};
    const int rc = posix_spawn(&pid_, self, &fa, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(down[0]);
    ::close(up[1]);
    if (rc != 0) {
      ::close(down[1]);
      ::close(up[0]);
      pid_ = -1;
      return false;
    }
    to_ = ::fdopen(down[1], "w");
    from_ = ::fdopen(up[0], "r");
    return to_ && from_;
  }
  ~SimChild() {
    if (to_) {
      Send("quit");
      std::fclose(to_);
    }
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  void Send(const std::string& line) {
    std::fprintf(to_, "%s\n", line.c_str());
    std::fflush(to_);
  }
  // The next line (without its end); false when the process went away.
  bool Read(std::string* pLine) {
    char buf[1024];
    if (!std::fgets(buf, sizeof buf, from_)) return false;
    *pLine = buf;
    while (!pLine->empty() && (pLine->back() == '\n' || pLine->back() == '\r')) pLine->pop_back();
    return true;
  }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

// ---- the Server side ---------------------------------------------------------------------

// The planned devices as the Server's device lists hold them: every device attached to an
// access object, readers 1 entry and 2 exit, QX controllers with their door sensor.
void BuildDevLists(const T_PLAN& plan) {
  std::vector<T_DEV_DATA_ETH*> eths;
  for (std::size_t i = 0; i < plan.Converters.size(); i++) {
    T_DEV_DATA_ETH* p = DevList_ETH.AddDev_ETH_UDP(0x0E000000u | static_cast<DWORD>(i + 1));
    p->DevData.Vals.IP_ADDR.Val = plan.Converters[i];
    eths.push_back(p);
  }
  for (const T_UNIT& u : plan.Units) {
    T_DEV_DATA* d = nullptr;
    switch (u.Fam) {
      case BF_QX: {
        T_DEV_DATA_QX_UDP* q = DevList_QX_UDP.AddDev_QX_UDP(static_cast<DWORD>(u.Slot + 1), u.SnWord);
        q->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = u.Addr;
        q->DevData.Vals_QX_ETH_CONN.I_CH.Val = static_cast<DWORD>(u.Ch);
        q->DevData.DoorSensorUsed = 1;
        T_ETH_CH_DATA& ch = eths[static_cast<std::size_t>(u.Conv)]->DevData.ChData[u.Ch];
        ch.NumOfQX_Devs++;
        ch.QX_DevData[u.Slot].SN = u.SnWord;
        ch.QX_DevData[u.Slot].iDev = static_cast<DWORD>(u.Slot + 1);
        ch.QX_DevData[u.Slot].pDevData = q;
        d = q;
        break;
      }
      case BF_PLX: {
        T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(u.SnWord);
        p->DevData.Vals_PLX_CONN.IP_ADDR.Val = u.Addr;
        d = p;
        break;
      }
      case BF_ZRG: {
        T_DEV_DATA_ZRG* p = DevList_ZRG.AddDev_ZRG_UDP(u.SnWord);
        p->DevData.Vals_ZRG_CONN.IP_ADDR.Val = u.Addr;
        d = p;
        break;
      }
      case BF_MRVT1:
      case BF_MRVT2: {
        T_DEV_DATA_MRVT* p =
            u.Fam == BF_MRVT1 ? DevList_MRVT1.AddDev_MRVT1_UDP(u.SnWord) : DevList_MRVT2.AddDev_MRVT2_UDP(u.SnWord);
        p->DevData.Vals_MRVT_CONN.IP_ADDR.Val = u.Addr;
        d = p;
        break;
      }
      default:
        break;
    }
    if (!d) continue;
    d->Data.iAO = 1 + static_cast<DWORD>(u.Index % 50);
    d->Data.Reader_1 = 1;
    d->Data.Reader_2 = 2;
  }
}

void ClearDevLists() {
  for (DEV_LIST* l :
       {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1, &DevList_MRVT2, &DevList_ETH})
    l->Clear();
}

std::uint32_t U32(const T_DB_TBL_FIELD& f) {
  switch (f.Type) {
    case DB_TBL_FIELD_TYPE_64:
      return static_cast<std::uint32_t>(f.Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32:
      return static_cast<std::uint32_t>(f.Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_16:
      return f.Bytes.Val_16;
    case DB_TBL_FIELD_TYPE_8:
      return f.Bytes.Val_8;
    default:
      return 0xFFFFFFFF;
  }
}

// The rows of HW_EVNTS by family, and those stored more than once (same device type,
// serial number and event number).
struct T_STORED {
  std::size_t Rows[BF_COUNT] = {}, Dups[BF_COUNT] = {};
  bool Ok = false;
};

void CollectRow(T_DB_TBL_FIELD* f, void* user) {
  auto* rows = static_cast<std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>*>(user);
  rows->emplace_back(U32(f[0]), U32(f[1]), U32(f[2]));
}

T_STORED CountStored() {
  T_STORED s;
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> rows;
  // (Without the rows of the floor amid the run, all of the floor's serial numbers.)
  const std::string sql = "SELECT D_TYPE, SN, ID_EVNT FROM HW_EVNTS WHERE SN NOT BETWEEN " + std::to_string(FLOOR_SN) +
                          " AND " + std::to_string(FLOOR_SN + FLOOR_SN_SPAN - 1);
  s.Ok = DB_Select(sql.c_str(), 3, CollectRow, &rows);
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> seen;
  for (const auto& r : rows) {
    const BENCH_FAM f = FamOfDType(static_cast<std::uint8_t>(std::get<0>(r)));
    if (f == BF_COUNT) continue;
    s.Rows[f]++;
    if (!seen.insert(r).second) s.Dups[f]++;
  }
  return s;
}

void TakeFirst(T_DB_TBL_FIELD* f, void* user) { *static_cast<int*>(user) = static_cast<int>(U32(f[0])); }

// Whether the database engine runs inside this process (the embedded attachment).
bool EngineInProcess() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libEngine") != std::string::npos) return true;
  return false;
}

// ---- the storage floor ---------------------------------------------------------------------

bool Fail(const char* what);

constexpr int STORE_COST_EVENTS = 2000;  // of each, in STORE_COST_ROUNDS alternating rounds
constexpr int STORE_COST_ROUNDS = 4;
constexpr const char* STORE_COST_VIEW = "HW_EVNTS_PLX_UDP";
// The paced floor's pause before each row: a polling thread stores an event after an
// exchange with its device, never back to back.
constexpr int STORE_COST_PACE_US = 1000;

struct T_STORE_COST {
  double WallUs = 0, CpuUs = 0;  // per event; wall without the pauses
  bool Ok = false;
  double ThreadCpuUs = 0;  // of it, the storing thread's (before and after the run)
};

// One measurement of the floor: back to back, paced, and StoreHW_Evnt back to back.
struct T_FLOORS {
  T_STORE_COST Floor, Paced, Store;
  bool Ok() const { return Floor.Ok && Paced.Ok && Store.Ok; }
};

// This thread's CPU time (the embedded engine works in the caller's thread).
double ThreadCpuSec() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

HW_EVNT_DATA CostRecord(DWORD n) {
  HW_EVNT_DATA e;
  e.D_TYPE = 3;
  e.EVNT_GROUP = 7, e.EVNT_TYPE = 1;
  e.T = htonl(1767225600u + n), e.ID_EVNT = htonl(900000 + n), e.SN = htonl(FLOOR_SN);
  e.ID_CARD = htonl(0x00C0FFEEu), e.ID_DEV = 1, e.I_OBJ = 1, e.IS_PASS = 6;
  return e;
}

// One prepared insert of an event row into STORE_COST_VIEW and one commit per event, on an
// attachment of its own to the same database: what any storing of the event must cost.
class Attachment {
 public:
  ~Attachment() {
    if (st_) isc_dsql_free_statement(sv_, &st_, DSQL_drop);
    if (db_) isc_detach_database(sv_, &db_);
  }

 protected:
  bool Attach(const std::string& password) {
    char dpb[256];
    short len = 0;
    dpb[len++] = isc_dpb_version1;
    dpb[len++] = isc_dpb_user_name, dpb[len++] = 6;
    std::memcpy(dpb + len, "SYSDBA", 6), len += 6;
    dpb[len++] = isc_dpb_password, dpb[len++] = static_cast<char>(password.size());
    std::memcpy(dpb + len, password.data(), password.size()), len += static_cast<short>(password.size());
    return !isc_attach_database(sv_, 0, DB_ConnectString, &db_, len, dpb) && !isc_dsql_allocate_statement(sv_, &db_, &st_);
  }
  ISC_STATUS sv_[20] = {};
  isc_db_handle db_ = 0;
  isc_stmt_handle st_ = 0;
};

// The rows of HW_EVNTS, counted on an attachment of its own (the Server's is the polling's).
class RowCounter : public Attachment {
 public:
  bool Open(const std::string& password) {
    XSQLDA* out = reinterpret_cast<XSQLDA*>(raw_);
    out->version = SQLDA_VERSION1, out->sqln = out->sqld = 1;
    out->sqlvar[0].sqltype = SQL_INT64 + 1, out->sqlvar[0].sqllen = 8;
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&n_), out->sqlvar[0].sqlind = &null_;
    isc_tr_handle tr = 0;
    return Attach(password) && !isc_start_transaction(sv_, &tr, 1, &db_, 0, nullptr) &&
           !isc_dsql_prepare(sv_, &tr, &st_, 0, "SELECT COUNT(*) FROM HW_EVNTS", 3, nullptr) &&
           !isc_commit_transaction(sv_, &tr);
  }
  // -1 when it failed.
  long long Count() {
    isc_tr_handle tr = 0;
    XSQLDA* out = reinterpret_cast<XSQLDA*>(raw_);
    if (isc_start_transaction(sv_, &tr, 1, &db_, 0, nullptr)) return -1;
    const bool ok = !isc_dsql_execute2(sv_, &tr, &st_, 3, nullptr, out);
    isc_commit_transaction(sv_, &tr);
    return ok ? static_cast<long long>(n_) : -1;
  }

 private:
  alignas(XSQLDA) unsigned char raw_[XSQLDA_LENGTH(1)] = {};
  std::int64_t n_ = 0;
  short null_ = 0;
};

class InsertFloor : public Attachment {
 public:
  bool Open(const std::string& password) {
    const std::string sql = std::string("INSERT INTO ") + STORE_COST_VIEW +
                            " (ID_EVNT, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
                            "IS_HW_STATE, IS_NA_PASS, IS_PASS, IS_FP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    XSQLDA* in = reinterpret_cast<XSQLDA*>(raw_);
    in->version = SQLDA_VERSION1, in->sqln = in->sqld = 13;
    for (int i = 0; i < 13; ++i) {
      XSQLVAR& v = in->sqlvar[i];
      v.sqltype = i < 9 ? SQL_LONG : SQL_SHORT;
      v.sqllen = i < 9 ? 4 : 2;
      v.sqldata = i < 9 ? reinterpret_cast<char*>(&longs_[i]) : reinterpret_cast<char*>(&shorts_[i - 9]);
    }
    isc_tr_handle tr = 0;
    return Attach(password) && !isc_start_transaction(sv_, &tr, 1, &db_, 0, nullptr) &&
           !isc_dsql_prepare(sv_, &tr, &st_, 0, sql.c_str(), 3, nullptr) && !isc_commit_transaction(sv_, &tr);
  }
  // n rows, with a pause of paceUs before each; *pWorkSec: the wall time without the pauses.
  bool Run(DWORD first, int n, int paceUs, double* pWorkSec) {
    for (DWORD k = first; k < first + static_cast<DWORD>(n); ++k) {
      if (paceUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(paceUs));
      const double t0 = WallSec();
      const HW_EVNT_DATA e = CostRecord(k);
      const std::int32_t vals[9] = {static_cast<std::int32_t>(ntohl(e.ID_EVNT)), 1, static_cast<std::int32_t>(ntohl(e.T)),
                                    static_cast<std::int32_t>(ntohl(e.SN)), static_cast<std::int32_t>(ntohl(e.ID_CARD)),
                                    7, 1, 0, 1};
      std::memcpy(longs_, vals, sizeof longs_);
      shorts_[2] = 6;
      isc_tr_handle tr = 0;
      if (isc_start_transaction(sv_, &tr, 1, &db_, 0, nullptr) ||
          isc_dsql_execute(sv_, &tr, &st_, 3, reinterpret_cast<XSQLDA*>(raw_))) {
        if (tr) isc_rollback_transaction(sv_, &tr);
        return false;
      }
      if (isc_commit_transaction(sv_, &tr)) return false;
      *pWorkSec += WallSec() - t0;
    }
    return true;
  }

 private:
  alignas(XSQLDA) unsigned char raw_[XSQLDA_LENGTH(13)] = {};
  std::int32_t longs_[9] = {};
  std::int16_t shorts_[4] = {};
};

// StoreHW_Evnt of the same records, with nobody subscribed (the floor pushes nothing either).
bool ServerStore(DWORD first, int n) {
  bool ok = true;
  for (DWORD k = first; k < first + static_cast<DWORD>(n); ++k) {
    HW_EVNT_DATA e = CostRecord(k);
    StoreHW_Evnt(&e);
    ok = ok && !e.IS_DB_ERR;
  }
  return ok;
}

// The floor back to back, the floor paced and the Server's storage in alternating rounds,
// so that all see the same machine; per event. `base`: the first event number used.
T_FLOORS MeasureStoreCost(const std::string& password, DWORD base) {
  T_FLOORS m;
  InsertFloor floor;
  if (!floor.Open(password)) {
    Fail("the prepared insert could not be prepared");
    return m;
  }
  const BYTE subscribed = Clients[0].bEvnts.exchange(0);
  const int n = STORE_COST_EVENTS / STORE_COST_ROUNDS;
  double fw = 0, fc = 0, pw = 0, pc = 0, sw = 0, sc = 0, ftc = 0, ptc = 0;
  bool fOk = true, pOk = true, sOk = true;
  for (int r = 0; r < STORE_COST_ROUNDS; ++r) {
    const DWORD at = base + static_cast<DWORD>(r) * 3 * static_cast<DWORD>(n);
    double c0 = CpuSec(), tc0 = ThreadCpuSec();
    fOk = floor.Run(at, n, 0, &fw) && fOk;
    fc += CpuSec() - c0, ftc += ThreadCpuSec() - tc0;
    c0 = CpuSec(), tc0 = ThreadCpuSec();
    pOk = floor.Run(at + static_cast<DWORD>(n), n, STORE_COST_PACE_US, &pw) && pOk;
    pc += CpuSec() - c0, ptc += ThreadCpuSec() - tc0;
    c0 = CpuSec();
    const double t0 = WallSec();
    sOk = ServerStore(at + 2 * static_cast<DWORD>(n), n) && sOk;
    sc += CpuSec() - c0, sw += WallSec() - t0;
  }
  Clients[0].bEvnts = subscribed;
  const double k = 1e6 / STORE_COST_EVENTS;
  m.Floor = {k * fw, k * fc, fOk || Fail("the prepared insert failed"), k * ftc};
  m.Paced = {k * pw, k * pc, pOk || Fail("the paced prepared insert failed"), k * ptc};
  m.Store = {k * sw, k * sc, sOk || Fail("StoreHW_Evnt failed")};
  return m;
}

// The mean of the measurements before and after the run.
T_STORE_COST Mean(const T_STORE_COST& a, const T_STORE_COST& b) {
  return {(a.WallUs + b.WallUs) / 2, (a.CpuUs + b.CpuUs) / 2, a.Ok && b.Ok};
}

// The floor amid the run: every FLOOR_AMID_EVERY_SEC of the measured span the sampler
// holds the event lock (the polling threads wait for it, as they wait for one another) and
// stores FLOOR_AMID_ROWS rows back to back and as many paced on the floor's attachment, so
// that the floor sees the disk and the machine of the same moments as the road.
constexpr double FLOOR_AMID_EVERY_SEC = 2;
constexpr int FLOOR_AMID_ROWS = 40;

// The rows stored while the devices generate, from a mark past the start (queues have
// formed when the road is saturated) to the end of the generation, less the floor's.
struct T_SATURATION {
  double FromSec = 0, ToSec = 0;   // since the run began
  long long Rows = -1;             // the road's rows in between; -1 unknown
  double SelfCpuSec = 0;           // the sampler thread's own CPU, counts and floors with it
  long Held = 0, Samples = 0;      // the event lock found held, of the samples taken
  long FreeWaiting = 0;            // samples that found it free with records waiting their turn
  double WaitingSum = 0;           // the records waiting, summed over the samples
  double FloorSec = 0;             // time spent on the floor amid the run (not sampled)
  int FloorWindows = 0;
  double FloorWork = 0, FloorCpu = 0, PacedWork = 0, PacedCpu = 0;  // seconds, this thread's CPU
  bool FloorOk = true;
  // Each window: when it began and ended, the rows counted then, its back-to-back time a row.
  struct T_WINDOW {
    double From, To;
    long long RowsFrom, RowsTo;
    double FloorUs;
  };
  std::vector<T_WINDOW> Windows;
  double SampledSec() const { return ToSec - FromSec - FloorSec; }
};

// One floor window amid the run: `at` the first event number; the rows it stored.
int FloorAmid(InsertFloor& floor, RowCounter& rc, DWORD at, T_SATURATION* pS) {
  const double t0 = WallSec();
  CsGuard hold(&EvntLock);
  T_SATURATION::T_WINDOW w{WallSec(), 0, rc.Count(), 0, 0};
  double c0 = ThreadCpuSec();
  const double work0 = pS->FloorWork;
  pS->FloorOk = floor.Run(at, FLOOR_AMID_ROWS, 0, &pS->FloorWork) && pS->FloorOk;
  pS->FloorCpu += ThreadCpuSec() - c0;
  w.FloorUs = 1e6 * (pS->FloorWork - work0) / FLOOR_AMID_ROWS;
  c0 = ThreadCpuSec();
  pS->FloorOk = floor.Run(at + FLOOR_AMID_ROWS, FLOOR_AMID_ROWS, STORE_COST_PACE_US, &pS->PacedWork) && pS->FloorOk;
  pS->PacedCpu += ThreadCpuSec() - c0;
  w.RowsTo = rc.Count();
  w.To = WallSec();
  if (w.RowsFrom >= 0 && w.RowsTo >= 0) pS->Windows.push_back(w);
  pS->FloorSec += WallSec() - t0;
  pS->FloorWindows++;
  return 2 * FLOOR_AMID_ROWS;
}

void SampleSaturation(const std::string& password, double runStart, double seconds, T_SATURATION* pS) {
  const double cpu0 = ThreadCpuSec();
  RowCounter rc;
  InsertFloor floor;
  if (!rc.Open(password) || !floor.Open(password)) {
    Fail("the row count or the floor amid the run could not be prepared");
    return;
  }
  pS->FromSec = MarkSec(seconds), pS->ToSec = seconds;
  auto countAt = [&](double sec) {
    const double wait = runStart + sec - WallSec();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    return rc.Count();
  };
  const long long a = countAt(pS->FromSec);
  long long floorRows = 0;
  DWORD at = 1100000;
  double nextFloor = WallSec() + FLOOR_AMID_EVERY_SEC / 2;
  // Every millisecond in between: whether a store holds the event lock (saturated: always).
  for (double end = runStart + pS->ToSec; WallSec() < end;) {
    if (WallSec() >= nextFloor && end - WallSec() > 1) {
      floorRows += FloorAmid(floor, rc, at, pS);
      at += 2 * FLOOR_AMID_ROWS;
      nextFloor += FLOOR_AMID_EVERY_SEC;
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t waiting = WaitingHW_Evnts();
    if (TryEnterCriticalSection(&EvntLock)) {
      LeaveCriticalSection(&EvntLock);
      if (waiting) ++pS->FreeWaiting;
    } else {
      ++pS->Held;
    }
    pS->WaitingSum += static_cast<double>(waiting);
    ++pS->Samples;
  }
  const long long b = countAt(pS->ToSec);
  if (a >= 0 && b >= 0) pS->Rows = b - a - floorRows;
  pS->SelfCpuSec = ThreadCpuSec() - cpu0;
}

// The push of one stored event to the subscribed workstation, side by side in alternating
// rounds: as before the link was authenticated (StoreHW_Evnt with nobody subscribed, then
// the 44-byte record sent as Push sent it) and as now (StoreHW_Evnt with the workstation
// subscribed: the record sealed for its session and sent). The records go to a socket of
// this process that nobody reads, not to the simulators' listener.
void MeasurePushCost(T_STORE_COST* pPlain, T_STORE_COST* pSealed) {
  UDP_SOCKET sink;
  if (!sink.Init(htonl(INADDR_LOOPBACK), 0) || !sink._Bind(htonl(INADDR_LOOPBACK), 0)) {
    Fail("no socket for the push cost");
    return;
  }
  sockaddr_in at{};
  socklen_t al = sizeof at;
  ::getsockname(sink.m_Sock, reinterpret_cast<sockaddr*>(&at), &al);
  const sockaddr_in listener = NotifySock.m_DstAddr;
  NotifySock.m_DstAddr.sin_port = at.sin_port;
  const BYTE subscribed = Clients[0].bEvnts.load();
  const std::uint64_t session = Clients[0].EvntSession.load();
  Clients[0].EvntSession = SrvLinkOpenSession(Clients[0].IP.load());
  const int n = STORE_COST_EVENTS / STORE_COST_ROUNDS;
  double pw = 0, pc = 0, sw = 0, sc = 0;
  bool pOk = true, sOk = true;
  for (int r = 0; r < STORE_COST_ROUNDS; ++r) {
    const DWORD base = 1000000u + static_cast<DWORD>(r) * 2 * static_cast<DWORD>(n);
    Clients[0].bEvnts = 0;
    double c0 = CpuSec(), t0 = WallSec();
    for (DWORD k = base; k < base + static_cast<DWORD>(n); ++k) {
      HW_EVNT_DATA e = CostRecord(k);
      StoreHW_Evnt(&e);
      pOk = NotifySock.Send(&e, sizeof e) && !e.IS_DB_ERR && pOk;
    }
    pc += CpuSec() - c0, pw += WallSec() - t0;
    Clients[0].bEvnts = 1;
    c0 = CpuSec(), t0 = WallSec();
    sOk = ServerStore(base + static_cast<DWORD>(n), n) && sOk;
    sc += CpuSec() - c0, sw += WallSec() - t0;
  }
  Clients[0].bEvnts = subscribed;
  Clients[0].EvntSession = session;
  NotifySock.m_DstAddr = listener;
  *pPlain = {1e6 * pw / STORE_COST_EVENTS, 1e6 * pc / STORE_COST_EVENTS, pOk || Fail("the plain push failed")};
  *pSealed = {1e6 * sw / STORE_COST_EVENTS, 1e6 * sc / STORE_COST_EVENTS, sOk || Fail("the sealed push failed")};
}

struct T_CASE_RESULT {
  T_PLAN Plan;
  T_SIM_RESULT Sim;
  T_STORED Stored;
  double WarmSec = 0, IdleCpuPerSec = 0, RunWallSec = 0, RunCpuSec = 0;
  T_FLOORS Before, After;  // measured before and after the run
  T_SATURATION Sat;
  T_STORE_COST PushPlain, PushSealed;  // StoreHW_Evnt and its push: as before, sealed
  std::size_t Kept = 0;
  bool Embedded = false;
  int ForcedWrites = -1;  // the database's setting, -1 unknown
};

bool Fail(const char* what) {
  std::fprintf(stderr, "bench_evnt_road: %s\n", what);
  return false;
}

// The Server's part of the event road, as the core starts it: database, notify socket and
// event lock, the terminals' notification events, the device lists, the polling set.
bool StartServerSide(FbTestEngine& fb, const T_PLAN& plan, int listenerPort, T_CASE_RESULT* pR) {
  const std::string db = fb.NewBaseDb("EVNT_ROAD_" + std::to_string(plan.Units.size()));
  std::int32_t version = 0;
  if (db.empty() || DbSchema_ApplyMain(db.c_str(), "SYSDBA", fb.Password().c_str(), 2, &version) != 0)
    return Fail("cannot make the database");
  std::strncpy(DB_ConnectString, db.c_str(), DB_CONNECT_STRING_SIZE - 1);
  if (!DB_Connect()) return Fail("DB_Connect failed");
  ClearClients();
  Clients[0].IP = htonl(INADDR_LOOPBACK);
  Clients[0].EvntSession = SrvLinkOpenSession(Clients[0].IP.load());
  Clients[0].bEvnts = 1;
  EvntNotifyPort = listenerPort;
  if (!OpenNotifySock()) return Fail("OpenNotifySock failed");
  InitEvntLock();
  // The storage floor and the Server's storage, before the polling, on the same database;
  // their rows go again so that the run counts only its own.
  pR->Before = MeasureStoreCost(fb.Password(), 900000);
  MeasurePushCost(&pR->PushPlain, &pR->PushSealed);
  if (!DB_Exe("DELETE FROM HW_EVNTS")) return Fail("cannot empty HW_EVNTS");
  MRVT1_EvntAlivePort = 0;
  if (!InitMRVT2_Data()) return Fail("InitMRVT2_Data failed");
  BuildDevLists(plan);
  ForgetLastHW_Evnts();  // as the core's start: each case has a database of its own
  return StartHW_EvntPolling() || Fail("StartHW_EvntPolling failed");
}

void StopServerSide(const std::string& password, T_CASE_RESULT* pR) {
  if (!StopHW_EvntPolling()) Fail("a polling thread did not end within its join");
  pR->Stored = CountStored();
  // The floor again, on the database as the run left it.
  pR->After = MeasureStoreCost(password, 950000);
  pR->Kept = KeptHW_Evnts();
  FreeMRVT2_Data();
  DropKeptHW_Evnts();
  CloseNotifySock();
  DeleteEvntLock();
  DB_Disconnect();
  ClearClients();
  EvntNotifyPort = CL_EVNT_PORT;
  MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
  ClearDevLists();
}

bool ReadResult(SimChild& child, T_SIM_RESULT* pR) {
  std::string line;
  while (child.Read(&line)) {
    if (line == "end") return true;
    if (!ParseFamLine(line.c_str(), pR) && !ParseChildLine(line.c_str(), pR)) Fail(("odd line: " + line).c_str());
  }
  return Fail("the simulator process ended early");
}

bool RunCase(const T_OPTS& o, std::size_t devices, FbTestEngine& fb, T_CASE_RESULT* pR) {
  pR->Plan = MakePlan(devices);
  SimChild child;
  std::string line;
  int port = 0;
  if (!child.Start(devices, o.Seed) || !child.Read(&line) || std::sscanf(line.c_str(), "ready %d", &port) != 1)
    return Fail("the simulator process did not start");
  bool ok = StartServerSide(fb, pR->Plan, port, pR);
  pR->Embedded = EngineInProcess();
  if (ok) DB_Select("SELECT MON$FORCED_WRITES FROM MON$DATABASE", 1, TakeFirst, &pR->ForcedWrites);
  if (ok) {
    // The first round checks every clock; measuring starts once every device was polled twice.
    const double w0 = WallSec();
    child.Send("warm " + std::to_string(static_cast<int>(o.Warm * 1000)));
    int warmed = 0;
    ok = child.Read(&line) && std::sscanf(line.c_str(), "warm %d", &warmed) == 1;
    pR->WarmSec = WallSec() - w0;
    if (ok && !warmed) Fail("not every device was polled twice within --warm; measuring anyway");
  }
  if (ok) {
    const double c0 = CpuSec(), t0 = WallSec();
    std::this_thread::sleep_for(std::chrono::duration<double>(o.Idle));
    pR->IdleCpuPerSec = o.Idle > 0 ? (CpuSec() - c0) / (WallSec() - t0) : 0;

    char cmd[128];
    std::snprintf(cmd, sizeof cmd, "run %d %.6f %d %d", static_cast<int>(o.Seconds * 1000), o.Rate,
                  static_cast<int>(o.Drain * 1000), static_cast<int>(MarkSec(o.Seconds) * 1000));
    const double c1 = CpuSec(), t1 = WallSec();
    child.Send(cmd);
    std::thread sampler(SampleSaturation, fb.Password(), t1, o.Seconds, &pR->Sat);
    ok = ReadResult(child, &pR->Sim);
    sampler.join();
    pR->RunCpuSec = CpuSec() - c1 - pR->Sat.SelfCpuSec;
    pR->RunWallSec = WallSec() - t1;
  }
  StopServerSide(fb.Password(), pR);
  return ok;
}

// ---- the report --------------------------------------------------------------------------

void Print(const T_OPTS& o, const T_CASE_RESULT& r) {
  const T_SIM_RESULT& s = r.Sim;
  std::size_t gen = 0, stored = 0, deliv = 0, dups = 0, sdups = 0, left = 0, noRep = 0, dbErr = 0;
  std::printf("\n== %zu devices: %s\n", r.Plan.Units.size(), PlanText(r.Plan).c_str());
  std::printf("   %.3g events/s per device for %.0f s, then %.1f s to drain; warm-up %.1f s\n", o.Rate, o.Seconds,
              s.DrainSec, r.WarmSec);
  std::printf("   database engine %s; forced writes %s\n",
              r.Embedded ? "embedded (its work counts in the Server's CPU)" : "NOT in this process",
              r.ForcedWrites == 1   ? "on"
              : r.ForcedWrites == 0 ? "off"
                                    : "unknown");
  std::printf("%-6s %7s %9s %7s %9s %4s %4s %5s %8s | %-25s %6s %7s | %-15s | %s\n", "family", "devices",
              "generated", "stored", "delivered", "dup", "lost", "left", "no-reply", "period ms min/med/mean/max", "floor",
              "short", "walk ms med/max", "asks none waiting");
  for (int f = 0; f < BF_COUNT; f++) {
    const T_FAM_RESULT& fr = s.Fam[f];
    // Lost: generated, yet neither stored (once) nor still waiting on the device.
    const std::size_t st = r.Stored.Rows[f], once = st - r.Stored.Dups[f];
    const std::size_t lost = fr.Generated > once + fr.Left ? fr.Generated - once - fr.Left : 0;
    char period[64] = "-", walk[32] = "-", shortTxt[16] = "-", empty[48] = "-";
    if (fr.Asks)
      std::snprintf(empty, sizeof empty, "%zu of %zu (%.1f%%)", fr.Empty, fr.Asks,
                    100.0 * static_cast<double>(fr.Empty) / static_cast<double>(fr.Asks));
    if (fr.Periods) {
      std::snprintf(period, sizeof period, "%.0f / %.0f / %.0f / %.0f", fr.MinMs, fr.MedMs, fr.MeanMs, fr.MaxMs);
      std::snprintf(shortTxt, sizeof shortTxt, "%.0f%%", 100.0 * static_cast<double>(fr.Short) / fr.Periods);
    }
    if (fr.Walks) std::snprintf(walk, sizeof walk, "%.1f / %.1f", fr.WalkMedMs, fr.WalkMaxMs);
    std::printf("%-6s %7zu %9zu %7zu %9zu %4zu %4zu %5zu %8zu | %-25s %6.0f %7s | %-15s | %s\n", FamInfo[f].Name,
                fr.Units, fr.Generated, st, fr.Delivered, fr.Dups + r.Stored.Dups[f], lost, fr.Left, fr.NoReply, period,
                FloorMs(r.Plan, f), shortTxt, walk, empty);
    gen += fr.Generated, stored += st, deliv += fr.Delivered, dups += fr.Dups, sdups += r.Stored.Dups[f];
    left += fr.Left, noRep += fr.NoReply, dbErr += fr.DbErr;
  }
  std::printf("%-6s %7zu %9zu %7zu %9zu %4zu\n", "all", r.Plan.Units.size(), gen, stored, deliv, dups + sdups);
  if (dbErr || r.Kept || s.Other || !r.Stored.Ok)
    std::printf("   records marked IS_DB_ERR %zu, kept for a lost database %zu, other datagrams %zu%s\n", dbErr, r.Kept,
                s.Other, r.Stored.Ok ? "" : ", HW_EVNTS COULD NOT BE READ");
  const double above = r.RunCpuSec - r.IdleCpuPerSec * r.RunWallSec;
  std::printf("   Server CPU: polling alone %.1f ms/s; run and drain %.2f s CPU in %.1f s (%.1f%% of a core)",
              r.IdleCpuPerSec * 1000, r.RunCpuSec, r.RunWallSec, 100 * r.RunCpuSec / r.RunWallSec);
  if (stored)
    std::printf("; per stored event %.0f us, %.0f us above polling alone", 1e6 * r.RunCpuSec / stored,
                1e6 * above / stored);
  // The simulators keep up when no request went unanswered (no-reply 0) and, saturated,
  // nearly every event ask found an event waiting.
  std::printf("\n   simulators and workstation (own process): %.2f s CPU (%.1f%% of a core)\n", s.CpuSec,
              r.RunWallSec > 0 ? 100 * s.CpuSec / r.RunWallSec : 0.0);
  std::printf("   storage floor: one prepared insert + commit into %s on an attachment of its own (%d, in %d "
              "rounds alternating with a paced one, %d us pause before each row, and StoreHW_Evnt):\n",
              STORE_COST_VIEW, STORE_COST_EVENTS, STORE_COST_ROUNDS, STORE_COST_PACE_US);
  for (const auto& [when, m] : {std::pair<const char*, const T_FLOORS&>{"before the run", r.Before},
                                std::pair<const char*, const T_FLOORS&>{"after the run", r.After}}) {
    if (!m.Ok()) {
      std::printf("     %-14s NOT MEASURED\n", when);
      continue;
    }
    std::printf("     %-14s back to back %.0f us, %.0f us CPU (%.0f the thread's); paced %.0f us, %.0f us CPU (%.0f); "
                "StoreHW_Evnt %.0f us, %.0f us CPU (storage rate %.2fx)\n",
                when, m.Floor.WallUs, m.Floor.CpuUs, m.Floor.ThreadCpuUs, m.Paced.WallUs, m.Paced.CpuUs,
                m.Paced.ThreadCpuUs, m.Store.WallUs, m.Store.CpuUs, m.Floor.WallUs / m.Store.WallUs);
  }
  const T_SATURATION& sat = r.Sat;
  const int amidRows = sat.FloorWindows * FLOOR_AMID_ROWS;
  const bool amid = amidRows > 0 && sat.FloorOk;
  const T_STORE_COST amidFloor = {amid ? 1e6 * sat.FloorWork / amidRows : 0, amid ? 1e6 * sat.FloorCpu / amidRows : 0,
                                  amid};
  const T_STORE_COST amidPaced = {amid ? 1e6 * sat.PacedWork / amidRows : 0, amid ? 1e6 * sat.PacedCpu / amidRows : 0,
                                  amid};
  if (amid)
    std::printf("     amid the run   back to back %.0f us, %.0f us CPU; paced %.0f us, %.0f us CPU (%d windows of %d "
                "rows each, the event lock held by the bench meanwhile; CPU of the storing thread alone)\n",
                amidFloor.WallUs, amidFloor.CpuUs, amidPaced.WallUs, amidPaced.CpuUs, sat.FloorWindows,
                2 * FLOOR_AMID_ROWS);
  else
    std::printf("     amid the run   NOT MEASURED\n");
  if (r.Before.Ok() && r.After.Ok()) {
    const T_STORE_COST floor = Mean(r.Before.Floor, r.After.Floor), paced = Mean(r.Before.Paced, r.After.Paced);
    const double offered = o.Rate * static_cast<double>(r.Plan.Units.size());
    if (sat.Rows > 0 && sat.SampledSec() > 0 && sat.Samples > 0) {
      const double span = sat.SampledSec(), rate = static_cast<double>(sat.Rows) / span;
      const double held = static_cast<double>(sat.Held) / static_cast<double>(sat.Samples);
      // The event lock's time per stored event: at saturation (held always) the road's rate
      // is its inverse; the rate itself also pays the lock's changes of hands.
      const double heldUs = 1e6 * held * span / static_cast<double>(sat.Rows);
      std::printf("   the road from %.0f s to %.0f s of the generation (%.1f s without the floor's windows): %.0f "
                  "events/s stored (offered %.0f/s); the event lock held in %.1f%% of %ld samples (%s), %.0f us "
                  "per stored event\n",
                  sat.FromSec, sat.ToSec, span, rate, offered, 100 * held, sat.Samples,
                  held >= 0.9 ? "saturated" : "not saturated: the polling's pace bounds the rate", heldUs);
      // A store that is idle while records wait is time the road loses against the floor.
      std::printf("   records waiting for their turn at the store: %.2f on average; the event lock free while "
                  "records waited in %.2f%% of the samples\n",
                  sat.WaitingSum / static_cast<double>(sat.Samples),
                  100.0 * static_cast<double>(sat.FreeWaiting) / static_cast<double>(sat.Samples));
      std::printf("   storage rate against the floor (target >= 0.95x): by the lock's time per event %.2fx amid the "
                  "run (%.0f/s), %.2fx before/after (%.0f/s); by events stored %.2fx amid, %.2fx before/after\n",
                  amid ? amidFloor.WallUs / heldUs : 0.0, amid ? 1e6 / amidFloor.WallUs : 0.0, floor.WallUs / heldUs,
                  1e6 / floor.WallUs, amid ? rate * amidFloor.WallUs / 1e6 : 0.0, rate * floor.WallUs / 1e6);
    }
    // Paired with the floor of the same moments: the road's rate between two windows against
    // the back-to-back floor of those two windows; the median and range of these ratios
    // are what a disk whose speed drifts within the run leaves of the comparison.
    // In all: the time the floor of each span would take for the road's rows of that span,
    // over the spans' time.
    std::vector<double> paired;
    double floorSec = 0, roadSec = 0;
    for (std::size_t k = 1; k < sat.Windows.size(); ++k) {
      const T_SATURATION::T_WINDOW &a = sat.Windows[k - 1], &b = sat.Windows[k];
      const double span = b.From - a.To;
      if (span <= 0 || b.RowsFrom < a.RowsTo) continue;
      const double rows = static_cast<double>(b.RowsFrom - a.RowsTo), floorUs = (a.FloorUs + b.FloorUs) / 2;
      paired.push_back(rows / span * floorUs / 1e6);
      floorSec += rows * floorUs / 1e6, roadSec += span;
    }
    if (!paired.empty()) {
      std::sort(paired.begin(), paired.end());
      std::printf("   storage rate between two floor windows against their floor (target >= 0.95x): %.2fx in all; "
                  "median %.2fx of %zu spans (%.2f-%.2fx)\n",
                  floorSec / roadSec, paired[paired.size() / 2], paired.size(), paired.front(), paired.back());
    }
    if (stored) {
      const double perEvnt = 1e6 * above / static_cast<double>(stored);
      const double allPerEvnt = 1e6 * r.RunCpuSec / static_cast<double>(stored);
      std::printf("   CPU per stored event above polling alone against the floor's (target <= 1.5x): %.2fx back to "
                  "back, %.2fx paced (before/after, whole process); %.2fx back to back, %.2fx paced (amid the run, "
                  "storing thread)\n",
                  perEvnt / floor.CpuUs, perEvnt / paced.CpuUs, amid ? perEvnt / amidFloor.CpuUs : 0.0,
                  amid ? perEvnt / amidPaced.CpuUs : 0.0);
      // Saturated, nearly every poll fetches an event, so polling alone (measured at the idle
      // pace, many polls a second) takes off more than the polls of the run cost: the figure
      // with the polling included bounds the road's CPU from above, the one above from below.
      std::printf("   CPU per stored event, polling included: %.2fx back to back, %.2fx paced (before/after); "
                  "%.2fx back to back, %.2fx paced (amid)\n",
                  allPerEvnt / floor.CpuUs, allPerEvnt / paced.CpuUs, amid ? allPerEvnt / amidFloor.CpuUs : 0.0,
                  amid ? allPerEvnt / amidPaced.CpuUs : 0.0);
    }
  }
  if (r.PushPlain.Ok && r.PushSealed.Ok) {
    std::printf("   a stored event and its push (%d, in %d rounds alternating): as before (44 bytes) %.1f us, "
                "%.1f us CPU; sealed %.1f us, %.1f us CPU: CPU %.3fx (target <= 1.05x)\n",
                STORE_COST_EVENTS, STORE_COST_ROUNDS, r.PushPlain.WallUs, r.PushPlain.CpuUs, r.PushSealed.WallUs,
                r.PushSealed.CpuUs, r.PushSealed.CpuUs / r.PushPlain.CpuUs);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--sim-child") == 0)
    return SimChildMain(std::strtoul(argv[2], nullptr, 10), std::strtoull(argv[3], nullptr, 10));
  T_OPTS o;
  if (!ParseOpts(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: %s [--devices=100,1000] [--seconds=20] [--rate=0.1] [--idle=3] [--drain=60] "
                 "[--warm=120] [--seed=1] [--keep]\n",
                 argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const std::string dir = vsttest::MakeTempDir("/tmp/vst_bench_road_XXXXXX");
  if (dir.empty()) {
    Fail("no work folder");
    return 1;
  }
  vsttest::LogInto(dir, u"Server");  // Server.log
  FbTestEngine& fb = FbTestEngine::Get();
  fb.Start();
  int rc = 0;
  if (!fb.Ok()) {
    Fail(fb.Error().c_str());
    rc = 1;
  } else {
    // The family locks of this process alone: nothing outside the bench waits for them.
    hwtest::PrivateFamilyMutexes mutexes;
    if (!hwtest::BindFamilySockets()) {
      Fail("cannot bind the family sockets");
      rc = 1;
    }
    for (std::size_t i = 0; rc == 0 && i < o.Devices.size(); i++) {
      T_CASE_RESULT r;
      if (!RunCase(o, o.Devices[i], fb, &r)) rc = 1;
      Print(o, r);
    }
    hwtest::CloseFamilySockets();
  }
  if (o.Keep) {
    std::printf("work folder kept: %s (Server.log), engine: %s\n", dir.c_str(), fb.Work().c_str());
    setenv("VESTRAL_KEEP_FB", "1", 1);
  }
  fb.Stop();
  LogResetState();
  if (!o.Keep) vsttest::RemoveDir(dir);
  return rc;
}
