// The event-road bench's device plan and the line protocol between the bench (the Server
// side) and its simulator process (devices and the subscribed workstation).
//
// The plan follows from the device count alone, so both processes build the same one: the
// families in fixed shares, QX controllers QX_PER_CHANNEL to an RS-485 channel of an ETH
// converter, every device (and converter) on an address of its own from 127.0.1.1 on, serial
// numbers (family + 1) << 24 | (number in the family + 1). Units are listed family by family
// in the order the Server polls them.
//
// Protocol (one text line each way, the simulator's stdin and stdout):
//   simulator: "ready <listener port>"       once its devices and the listener are bound
//   bench: "warm <ms>"        -> "warm <1|0> <ms taken>"   every unit asked twice (or not)
//   bench: "run <ms> <rate> <drain ms> <mark ms>"
//                             -> one "fam ..." line per family, "child ...", "end": events
//                                generated for ms at rate per device per second, then the
//                                drain (queues empty and every event delivered, or the
//                                drain time over); event asks counted from the mark on
//   bench: "quit"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

enum BENCH_FAM : int { BF_QX, BF_PLX, BF_ZRG, BF_MRVT1, BF_MRVT2, BF_COUNT };

struct T_FAM_INFO {
  const char* Name;
  std::uint8_t DType;  // DEV_TYPE of the family's records
  int Percent;         // share of the devices (PLX takes what rounding leaves)
};
extern const T_FAM_INFO FamInfo[BF_COUNT];

// The family of a record's D_TYPE; BF_COUNT for none.
BENCH_FAM FamOfDType(std::uint8_t dType);

// The serial numbers of the rows the bench stores itself (the storage floor): of no planned
// device, and left out of every count of the road's rows and records.
constexpr std::uint32_t FLOOR_SN = 0x0205F3A1u;
constexpr std::uint32_t FLOOR_SN_SPAN = 1000;
inline bool IsFloorSn(std::uint32_t sn) { return sn >= FLOOR_SN && sn < FLOOR_SN + FLOOR_SN_SPAN; }

constexpr int QX_PER_CHANNEL = 10;
constexpr int QX_CHANNELS = 3;

struct T_UNIT {
  BENCH_FAM Fam;
  std::size_t Index;     // within the family, in poll order
  std::uint32_t Addr;    // the device's address, for QX its converter's (network order)
  int Conv, Ch, Slot;    // QX: converter, channel 0-2, slot 0-15 (bus address Slot + 1)
  std::uint32_t SnWord;  // as the frame header carries it
};

struct T_PLAN {
  std::vector<T_UNIT> Units;
  std::vector<std::uint32_t> Converters;  // ETH converter addresses, in poll order
  std::size_t Count[BF_COUNT] = {};
};
T_PLAN MakePlan(std::size_t devices);
// "PLX 45, QX 25 (1 ETH converter, 10 a channel), ZRG 10, MRVT1 10, MRVT2 10"
std::string PlanText(const T_PLAN& plan);
// Where the measuring of a run of `seconds` starts (queues have formed by then when the
// road is saturated), in seconds since the generation began.
double MarkSec(double seconds);
// The least time between two event requests to one unit that the polling's throttle is
// meant to keep: 300 ms a round, for QX 300 ms for each converter of the pass.
double FloorMs(const T_PLAN& plan, int fam);

// What the simulator process saw of one family during a run.
struct T_FAM_RESULT {
  std::size_t Units = 0, Generated = 0, Delivered = 0, Dups = 0, NoReply = 0, DbErr = 0, Left = 0;
  std::size_t Periods = 0, Short = 0, Walks = 0;
  std::size_t Asks = 0, Empty = 0;  // event asks from the mark on; of them, none waiting
  double MinMs = 0, MedMs = 0, MeanMs = 0, MaxMs = 0, WalkMedMs = 0, WalkMaxMs = 0;
};
struct T_SIM_RESULT {
  T_FAM_RESULT Fam[BF_COUNT];
  double CpuSec = 0;      // the simulator process during the run and drain
  double DrainSec = 0;    // from the end of generation to the end of the drain
  std::size_t Other = 0;  // datagrams at the listener that were no 44-byte record
};
std::string FamLine(int fam, const T_FAM_RESULT& r);
bool ParseFamLine(const char* line, T_SIM_RESULT* pR);
std::string ChildLine(const T_SIM_RESULT& r);
bool ParseChildLine(const char* line, T_SIM_RESULT* pR);

// The simulator process: `bench_evnt_road --sim-child <devices> <seed>`.
int SimChildMain(std::size_t devices, std::uint64_t seed);

}  // namespace bench
