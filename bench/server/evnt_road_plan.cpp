// The event-road bench's device plan and result lines (see evnt_road_plan.h).
#include "evnt_road_plan.h"

#include <algorithm>

#include <cinttypes>
#include <cstdio>

#include "hw_evntshandler.h"
#include "multi_dev_sim.h"

namespace bench {

// PLX door controllers are the bulk of a site; QX controllers sit on the older lines behind
// converters; turnstiles and working-time terminals stand at the entrances.
const T_FAM_INFO FamInfo[BF_COUNT] = {
    {"QX", 2, 25}, {"PLX", 3, 45}, {"ZRG", 4, 10}, {"MRVT1", 5, 10}, {"MRVT2", 6, 10},
};

// BF_COUNT is one past the last family, so callers must test for it before indexing a per-family
// array; the listener counts such datagrams as Other.
BENCH_FAM FamOfDType(std::uint8_t dType) {
  for (int f = 0; f < BF_COUNT; f++)
    if (FamInfo[f].DType == dType) return static_cast<BENCH_FAM>(f);
  return BF_COUNT;
}

// Each family but PLX gets its share rounded to the nearest whole: 6 devices give QX (6 * 25 + 50)
// / 100 = 2, the three 10 % families 1 each, and PLX the 1 left.
T_PLAN MakePlan(std::size_t devices) {
  T_PLAN plan;
  std::size_t rest = devices;
  for (int f = 0; f < BF_COUNT; f++) {
    if (f == BF_PLX) continue;
    plan.Count[f] = (devices * static_cast<std::size_t>(FamInfo[f].Percent) + 50) / 100;
    // Clamped because rest is unsigned and would wrap to a huge PLX count.
    rest -= plan.Count[f] <= rest ? plan.Count[f] : rest;
  }
  plan.Count[BF_PLX] = rest;

  std::size_t addr = 0;
  const std::size_t perConv = QX_PER_CHANNEL * QX_CHANNELS;
  // Rounded up, so a part-filled converter still counts: 30 QX units need 1, 31 need 2, none need
  // 0.
  const std::size_t convs = (plan.Count[BF_QX] + perConv - 1) / perConv;
  // Converters take the first addresses and must exist before the loop below, where QX units look
  // theirs up.
  for (std::size_t c = 0; c < convs; c++) plan.Converters.push_back(bsim::BenchAddr(addr++));
  for (int f = 0; f < BF_COUNT; f++) {
    for (std::size_t i = 0; i < plan.Count[f]; i++) {
      // The number must stay within 24 bits or it spills into the family byte. FLOOR_SN is PLX
      // number 390049 in this scheme, so a plan must hold fewer PLX units than that.
      T_UNIT u{static_cast<BENCH_FAM>(f),
               i,
               0,
               -1,
               -1,
               -1,
               (static_cast<std::uint32_t>(f + 1) << 24) | static_cast<std::uint32_t>(i + 1)};
      if (f == BF_QX) {
        // Unit 47 lands on converter 1 as its number 17: channel 1, slot 7.
        u.Conv = static_cast<int>(i / perConv);
        u.Ch = static_cast<int>(i % perConv) / QX_PER_CHANNEL;
        u.Slot = static_cast<int>(i % QX_PER_CHANNEL);
        u.Addr = plan.Converters[static_cast<std::size_t>(u.Conv)];
      } else {
        u.Addr = bsim::BenchAddr(addr++);
      }
      plan.Units.push_back(u);
    }
  }
  return plan;
}

std::string PlanText(const T_PLAN& plan) {
  char buf[256];
  const std::size_t convs = plan.Converters.size();
  std::snprintf(buf, sizeof buf,
                "PLX %zu, QX %zu (behind %zu ETH converter%s, %d a channel), ZRG %zu, MRVT1 %zu, MRVT2 %zu",
                plan.Count[BF_PLX], plan.Count[BF_QX], convs, convs == 1 ? "" : "s", QX_PER_CHANNEL, plan.Count[BF_ZRG],
                plan.Count[BF_MRVT1], plan.Count[BF_MRVT2]);
  return buf;
}

// A 4 s run is marked at 1 s; from 8 s on the mark stays at 2 s.
double MarkSec(double seconds) { return std::min(2.0, seconds / 4); }

double FloorMs(const T_PLAN& plan, int fam) {
  const double poll = HW_EVNT_POLL_MS;
  return fam == BF_QX ? poll * static_cast<double>(plan.Converters.size()) : poll;
}

// Field order and count must match ParseFamLine.
std::string FamLine(int fam, const T_FAM_RESULT& r) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "fam %d %zu %zu %zu %zu %zu %zu %zu %zu %zu %.3f %.3f %.3f %.3f %zu %.3f %.3f %zu %zu",
                fam, r.Units, r.Generated, r.Delivered, r.Dups, r.NoReply, r.DbErr, r.Left, r.Periods, r.Short,
                r.MinMs, r.MedMs, r.MeanMs, r.MaxMs, r.Walks, r.WalkMedMs, r.WalkMaxMs, r.Asks, r.Empty);
  return buf;
}

bool ParseFamLine(const char* line, T_SIM_RESULT* pR) {
  int fam = -1;
  T_FAM_RESULT r;
  const int n = std::sscanf(line, "fam %d %zu %zu %zu %zu %zu %zu %zu %zu %zu %lf %lf %lf %lf %zu %lf %lf %zu %zu",
                            &fam, &r.Units, &r.Generated, &r.Delivered, &r.Dups, &r.NoReply, &r.DbErr, &r.Left,
                            &r.Periods, &r.Short, &r.MinMs, &r.MedMs, &r.MeanMs, &r.MaxMs, &r.Walks, &r.WalkMedMs,
                            &r.WalkMaxMs, &r.Asks, &r.Empty);
  // All 19 fields must convert, and fam is checked before it indexes Fam; a rejected line leaves
  // *pR untouched.
  if (n != 19 || fam < 0 || fam >= BF_COUNT) return false;
  pR->Fam[fam] = r;
  return true;
}

std::string ChildLine(const T_SIM_RESULT& r) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "child %.6f %.3f %zu", r.CpuSec, r.DrainSec, r.Other);
  return buf;
}

// Converts straight into *pR, so a line cut short returns false with the earlier fields already
// overwritten.
bool ParseChildLine(const char* line, T_SIM_RESULT* pR) {
  return std::sscanf(line, "child %lf %lf %zu", &pR->CpuSec, &pR->DrainSec, &pR->Other) == 3;
}

}  // namespace bench
