// The event-road bench's simulator process: the planned devices of every family, the event
// generator that feeds their queues, and the workstation that subscribed to the events
// (a listener on 127.0.0.1 counting the 44-byte records, sealed). Kept out of the Server's process
// so that the Server's CPU figure holds the Server's work alone. Driven by the bench over
// stdin/stdout (evnt_road_plan.h).
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include "evnt_road_plan.h"
#include "evnt_tables.h"
#include "hw_evnt_data.h"
#include "mrvt_sim.h"
#include "multi_dev_sim.h"
#include "plx_sim.h"
#include "prj/funct/udp_link.h"
#include "zrg_sim.h"

namespace bench {

namespace {

using bsim::Evnt32;

void PutBe32(Evnt32& e, int at, std::uint32_t v) {
  for (int i = 0; i < 4; i++) e[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

struct T_KIND {
  std::uint8_t Group, Type, State;  // State: the state byte of a door event (card events 0)
};

// What each family reports, in turn: mostly identifiers read at a reader, now and then a
// door or passage signal; the terminals report registrations (accepted ones go on to the
// notification thread).
const T_KIND kKinds[BF_COUNT][4] = {
    {{10, 1, 0}, {10, 2, 0}, {10, 1, 0}, {5, 1, 2}},  // QX
    {{6, 1, 0}, {6, 2, 0}, {6, 1, 0}, {8, 1, 2}},     // PLX
    {{7, 1, 0}, {7, 2, 0}, {7, 1, 0}, {8, 1, 0}},     // ZRG
    {{8, 3, 0}, {8, 1, 0}, {8, 3, 0}, {8, 2, 0}},     // MRVT1
    {{7, 3, 0}, {7, 1, 0}, {7, 7, 0}, {7, 5, 0}},     // MRVT2
};

bool KindsValid() {
  for (int f = 0; f < BF_COUNT; f++)
    for (const T_KIND& k : kKinds[f])
      if (!IsValidEvnt(FamInfo[f].DType, k.Group, k.Type)) {
        std::fprintf(stderr, "sim: %s event %u.%u is not in the family's table\n", FamInfo[f].Name, k.Group, k.Type);
        return false;
      }
  return true;
}

// Event number `id` of a unit as its device sends it (controllers: id and time most
// significant byte first, group 10, type 11, QX state 12, card 18-21 whose last byte is the
// PLX/ZRG state; terminals: id, local calendar at 4-9, group 11, type 12, card 28-31).
Evnt32 MakeEvnt(BENCH_FAM fam, std::uint32_t id, std::uint32_t card) {
  const T_KIND& k = kKinds[fam][id % 4];
  Evnt32 e{};
  PutBe32(e, 0, id);
  const std::time_t now = std::time(nullptr);
  if (fam == BF_MRVT1 || fam == BF_MRVT2) {
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::uint8_t cal[6] = {static_cast<std::uint8_t>(tm.tm_year - 100), static_cast<std::uint8_t>(tm.tm_mon + 1),
                                 static_cast<std::uint8_t>(tm.tm_mday),       static_cast<std::uint8_t>(tm.tm_hour),
                                 static_cast<std::uint8_t>(tm.tm_min),        static_cast<std::uint8_t>(tm.tm_sec)};
    std::memcpy(e.data() + 4, cal, 6);
    e[11] = k.Group;
    e[12] = k.Type;
    PutBe32(e, 28, card);
    return e;
  }
  PutBe32(e, 4, static_cast<std::uint32_t>(now));
  e[10] = k.Group;
  e[11] = k.Type;
  if (fam == BF_QX) e[12] = k.State;
  PutBe32(e, 18, k.State != 0 && fam != BF_QX ? k.State : card);
  return e;
}

// The subscribed workstation's port 5003: every record counted by family, each event
// (device type, serial number, event number) remembered to find those delivered twice.
class Listener {
 public:
  bool Open() {
    s_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int big = 8 << 20;
    ::setsockopt(s_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof a;
    if (::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
      return false;
    port_ = ntohs(a.sin_port);
    run_ = true;
    thr_ = std::thread([this] { Run(); });
    return true;
  }
  ~Listener() {
    run_ = false;
    if (thr_.joinable()) thr_.join();
    if (s_ >= 0) ::close(s_);
  }
  int Port() const { return port_; }
  // Events delivered (each once) of every family.
  std::size_t Delivered() const {
    std::lock_guard<std::mutex> l(mtx_);
    return seen_.size();
  }
  void Fill(T_SIM_RESULT* pR) const {
    std::lock_guard<std::mutex> l(mtx_);
    for (int f = 0; f < BF_COUNT; f++) {
      pR->Fam[f].Delivered = delivered_[f];
      pR->Fam[f].Dups = dups_[f];
      pR->Fam[f].NoReply = noReply_[f];
      pR->Fam[f].DbErr = dbErr_[f];
    }
    pR->Other = other_;
  }

 private:
  void Run() {
    std::uint8_t buf[256];
    while (run_) {
      pollfd p{s_, POLLIN, 0};
      if (::poll(&p, 1, 50) != 1) continue;
      const ssize_t n = ::recv(s_, buf, sizeof buf, 0);
      if (n < 0) continue;
      Count(buf, static_cast<std::size_t>(n));
    }
  }
  void Count(const std::uint8_t* buf, std::size_t n) {
    std::lock_guard<std::mutex> l(mtx_);
    HW_EVNT_DATA e;
    // Sealed on the workstation link: the record, then the trailer (this process has no key
    // to check it; the counts are what matters here).
    const BENCH_FAM f = n == sizeof e + LINK_TRAILER_LEN ? FamOfDType(buf[4]) : BF_COUNT;
    if (f == BF_COUNT) {
      other_++;
      return;
    }
    std::memcpy(static_cast<void*>(&e), buf, sizeof e);
    if (IsFloorSn(e.SN)) return;  // the bench's own, stored amid the run
    if (e.IS_NO_REPLY) {
      noReply_[f]++;
      return;
    }
    if (e.IS_DB_ERR) dbErr_[f]++;
    if (seen_.insert({e.D_TYPE, DWORD{e.SN}, DWORD{e.ID_EVNT}}).second)
      delivered_[f]++;
    else
      dups_[f]++;
  }

  int s_ = -1;
  int port_ = 0;
  std::thread thr_;
  std::atomic<bool> run_{false};
  mutable std::mutex mtx_;
  std::set<std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>> seen_;
  std::size_t delivered_[BF_COUNT] = {}, dups_[BF_COUNT] = {}, noReply_[BF_COUNT] = {}, dbErr_[BF_COUNT] = {};
  std::size_t other_ = 0;
};

// One planned unit as the generator sees it.
struct T_GEN_UNIT {
  BENCH_FAM Fam;
  std::function<void(const Evnt32&)> Push;
  std::function<std::size_t()> Queued;
  std::uint32_t Seq = 0;
  std::uint32_t CardBase = 0;
  double NextAt = 0;  // seconds into the run
};

// Every planned device, served.
class SimSet {
 public:
  bool Build(const T_PLAN& plan) {
    for (std::uint32_t a : plan.Converters)
      if (qx_.AddConverter(a) < 0) return Fail(a);
    for (const T_UNIT& u : plan.Units) {
      T_GEN_UNIT g{u.Fam, {}, {}, 0, (u.SnWord & 0x00FFFFFF) * 1000u, 0};
      if (u.Fam == BF_QX) {
        const std::size_t i = qx_.AddQx(u.Conv, u.Ch, static_cast<std::uint8_t>(u.Slot + 1));
        g.Push = [this, i](const Evnt32& e) { qx_.Push(i, e); };
        g.Queued = [this, i] { return qx_.Queued(i); };
      } else if (!AddUdp(u, &g)) {
        return Fail(u.Addr);
      }
      units_.push_back(std::move(g));
    }
    KeepClocks();
    return true;
  }
  bool Start() {
    bool ok = qx_.Start();
    for (bsim::MultiDevSim* m : Families()) ok = m->Start() && ok;
    ticker_ = std::thread([this] {
      while (run_) {
        for (int i = 0; i < 20 && run_; i++) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        KeepClocks();
      }
    });
    return ok;
  }
  ~SimSet() {
    run_ = false;
    if (ticker_.joinable()) ticker_.join();
  }
  std::vector<T_GEN_UNIT>& Units() { return units_; }
  bsim::PollTimes& Times(int fam) { return fam == BF_QX ? qx_.Times() : Families()[fam - 1]->Times(); }

 private:
  std::vector<bsim::MultiDevSim*> Families() { return {&plx_, &zrg_, &m1_, &m2_}; }
  bool Fail(std::uint32_t addr) {
    in_addr a{addr};
    std::fprintf(stderr, "sim: cannot bind %s (run the bench in a network namespace of its own)\n", inet_ntoa(a));
    return false;
  }
  template <class SIM>
  bool AddTo(bsim::MultiDevSim& m, const T_UNIT& u, T_GEN_UNIT* pG, std::vector<SIM*>* pKeep) {
    auto dev = std::make_unique<bsim::UdpUnitOf<SIM>>(u.SnWord);
    bsim::UdpUnit* p = dev.get();
    pKeep->push_back(dev.get());
    if (!m.Add(u.Addr, std::move(dev))) return false;
    pG->Push = [p](const Evnt32& e) { p->Push(e); };
    pG->Queued = [p] { return p->Queued(); };
    return true;
  }
  bool AddUdp(const T_UNIT& u, T_GEN_UNIT* pG) {
    switch (u.Fam) {
      case BF_PLX:
        return AddTo<sim::PlxSim>(plx_, u, pG, &plxs_);
      case BF_ZRG:
        return AddTo<sim::ZrgSim>(zrg_, u, pG, &zrgs_);
      case BF_MRVT1:
        return AddTo<sim::Mrvt1Sim>(m1_, u, pG, &m1s_);
      case BF_MRVT2:
        return AddTo<sim::Mrvt2Sim>(m2_, u, pG, &m2s_);
      default:
        return false;
    }
  }
  // Device clocks that run: the Server's clock check finds them right and writes nothing.
  void KeepClocks() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::array<std::uint8_t, 6> cal = {
        static_cast<std::uint8_t>(tm.tm_year - 100), static_cast<std::uint8_t>(tm.tm_mon + 1),
        static_cast<std::uint8_t>(tm.tm_mday),       static_cast<std::uint8_t>(tm.tm_hour),
        static_cast<std::uint8_t>(tm.tm_min),        static_cast<std::uint8_t>(tm.tm_sec)};
    for (sim::PlxSim* d : plxs_) d->SetClock(static_cast<std::uint32_t>(now));
    for (sim::ZrgSim* d : zrgs_) d->SetClock(static_cast<std::uint32_t>(now));
    for (sim::Mrvt1Sim* d : m1s_) d->SetClock6(cal);
    for (sim::Mrvt2Sim* d : m2s_) d->SetClock6(cal);
  }

  bsim::QxConvSim qx_;
  bsim::MultiDevSim plx_{0x06, 0x01}, zrg_{0x06, 0x01}, m1_{0x09, 0x01}, m2_{0x09, 0x01};
  std::vector<sim::PlxSim*> plxs_;
  std::vector<sim::ZrgSim*> zrgs_;
  std::vector<sim::Mrvt1Sim*> m1s_;
  std::vector<sim::Mrvt2Sim*> m2s_;
  std::vector<T_GEN_UNIT> units_;
  std::thread ticker_;
  std::atomic<bool> run_{true};
};

double CpuSec() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Warm(const T_PLAN& plan, SimSet& sims, int ms) {
  const std::int64_t end = bsim::NowUs() + std::int64_t{ms} * 1000;
  for (;;) {
    bool all = true;
    for (int f = 0; f < BF_COUNT; f++) all = all && (plan.Count[f] == 0 || sims.Times(f).MinAsks() >= 2);
    if (all) return true;
    if (bsim::NowUs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Poisson arrivals at `rate` a second on every unit for `ms`, then the drain: until the
// queues are empty and everything generated arrived (at most drainMs).
T_SIM_RESULT Run(const T_PLAN& plan, SimSet& sims, const Listener& listener, int ms, double rate, int drainMs,
                 int markMs, std::mt19937_64& rng) {
  T_SIM_RESULT r;
  const double cpu0 = CpuSec();
  for (int f = 0; f < BF_COUNT; f++) sims.Times(f).Record(true);
  std::exponential_distribution<double> gap(rate > 0 ? rate : 1.0);
  std::vector<T_GEN_UNIT>& units = sims.Units();
  for (T_GEN_UNIT& u : units) u.NextAt = rate > 0 ? gap(rng) : 1e300;
  const std::int64_t t0 = bsim::NowUs();
  const double secs = ms / 1000.0;
  std::size_t generated = 0;
  bool marked = false;
  for (;;) {
    const double now = static_cast<double>(bsim::NowUs() - t0) / 1e6;
    if (now >= secs) break;
    if (!marked && now * 1000 >= markMs) {
      for (int f = 0; f < BF_COUNT; f++) sims.Times(f).RestartAsks();
      marked = true;
    }
    for (T_GEN_UNIT& u : units) {
      for (; u.NextAt <= now; u.NextAt += gap(rng)) {
        ++u.Seq;
        u.Push(MakeEvnt(u.Fam, u.Seq, u.CardBase + u.Seq % 1000));
        r.Fam[u.Fam].Generated++;
        generated++;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (int f = 0; f < BF_COUNT; f++) sims.Times(f).Record(false);

  const std::int64_t g1 = bsim::NowUs();
  const std::int64_t drainEnd = g1 + std::int64_t{drainMs} * 1000;
  auto queued = [&] {
    std::size_t n = 0;
    for (T_GEN_UNIT& u : units) n += u.Queued();
    return n;
  };
  while (bsim::NowUs() < drainEnd && (queued() != 0 || listener.Delivered() < generated))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  r.DrainSec = static_cast<double>(bsim::NowUs() - g1) / 1e6;

  listener.Fill(&r);
  for (T_GEN_UNIT& u : units) {
    r.Fam[u.Fam].Units++;
    r.Fam[u.Fam].Left += u.Queued();
  }
  for (int f = 0; f < BF_COUNT; f++) {
    const bsim::PollTimes::Summary s = sims.Times(f).Summarise(FloorMs(plan, f));
    T_FAM_RESULT& fr = r.Fam[f];
    fr.Periods = s.Periods, fr.Short = s.Short, fr.MinMs = s.MinMs, fr.MedMs = s.MedMs, fr.MeanMs = s.MeanMs,
    fr.MaxMs = s.MaxMs;
    fr.Walks = s.Walks, fr.WalkMedMs = s.WalkMedMs, fr.WalkMaxMs = s.WalkMaxMs;
    fr.Asks = s.Asks, fr.Empty = s.Empty;
  }
  r.CpuSec = CpuSec() - cpu0;
  return r;
}

void RaiseFileLimit() {
  rlimit l{};
  if (::getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
    l.rlim_cur = l.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &l);
  }
}

}  // namespace

int SimChildMain(std::size_t devices, std::uint64_t seed) {
  RaiseFileLimit();
  if (!KindsValid()) return 2;
  const T_PLAN plan = MakePlan(devices);
  SimSet sims;
  Listener listener;
  if (!sims.Build(plan) || !listener.Open() || !sims.Start()) return 3;
  std::mt19937_64 rng(seed);
  std::printf("ready %d\n", listener.Port());
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    int ms = 0, drainMs = 0, markMs = 0;
    double rate = 0;
    if (std::sscanf(line, "warm %d", &ms) == 1) {
      const std::int64_t t0 = bsim::NowUs();
      const bool ok = Warm(plan, sims, ms);
      std::printf("warm %d %" PRId64 "\n", ok ? 1 : 0, (bsim::NowUs() - t0) / 1000);
    } else if (std::sscanf(line, "run %d %lf %d %d", &ms, &rate, &drainMs, &markMs) == 4) {
      const T_SIM_RESULT r = Run(plan, sims, listener, ms, rate, drainMs, markMs, rng);
      for (int f = 0; f < BF_COUNT; f++) std::printf("%s\n", FamLine(f, r.Fam[f]).c_str());
      std::printf("%s\nend\n", ChildLine(r).c_str());
    } else if (std::strncmp(line, "quit", 4) == 0) {
      break;
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace bench
