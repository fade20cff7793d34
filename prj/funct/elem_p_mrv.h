// T_ELEM_P_MRV: one person of a working-time report (journal summary and detail, late
// report, report parameters), kept in the report's C_LIST. A row reader builds one on
// its stack, fills it and adds a copy; the copy then owns the two embedded lists, and the
// report list's delete callback clears them. The record is never stored, so its links
// to the schedule and the department are plain pointers.
#pragma once

#include <cstdint>
#include "list.h"
#include "platform/base/wintypes.h"

struct W_SCHHEDULE;  // the working-time schedule record
struct T_ELEM_PG;    // a department element of the person-group tree

constexpr int TOTAL_REPORT_MAX_PERIOD = 33;  // day slots of a person
constexpr int P_MRV_FIO_LEN = 128;           // UTF-16 units of FIO, with the zero
constexpr int P_MRV_FIO_MAX = 120;           // characters the readers write at most

// One day of the report period (all zero after a reset); the report's code fills it.
struct T_MRV_DAY {
  std::int64_t dT;      // seconds of the pairs whose entry lies on this day
  std::int64_t Norm;    // the schedule's day norm
  std::int64_t dTadj;   // dT with the lateness and early leave within the tolerances
  std::int64_t T0;      // first entry (seconds since 1970); a slot is in use when T1 > T0
  std::int64_t T1;      // last exit paired with an entry of this day
  std::int32_t Late;
  std::int32_t Early;
  DWORD CellType;       // id of the day's winning deviation, 0 when none
  DWORD CellCode;       // its type id
  DWORD CellAttr;       // its packed time range (0: the whole day)
  DWORD CellCodes[4];   // type ids of the deviations the cell shows
  std::int32_t CellCodesCnt;
  std::int32_t CellLate;
  std::int32_t CellEarly;
  std::int32_t CellCredit;
  BYTE FixIn;           // arrival replaced by a correction
  BYTE FixOut;          // departure replaced by a correction
};
static_assert(sizeof(T_MRV_DAY) == 96);

// One pass of a report person (in memory only). An entry that pairs with an exit carries
// the exit's device, time and day here; an exit request that no event completed keeps its
// time in T1 and 0 in T0.
struct T_PASS_DATA {
  DWORD SN;             // device of the pass
  DWORD SN1;            // paired entry: its exit's device
  DWORD ID_EVNT;
  BYTE D_TYPE;          // 1 to 6
  BYTE EVNT_GROUP;
  BYTE EVNT_TYPE;
  BYTE IS_PASS;         // 1 entry, 2 exit
  std::uint16_t IS_FP;  // 1: the event's number is a fingerprint record number
  std::int16_t iMRV0;   // day index of T0
  std::int16_t iMRV1;   // paired entry: day index of its exit
  std::int16_t Rsrv;
  DWORD I_OBJ;          // access object
  std::int64_t dT;      // paired entry: T1 - T0
  std::int64_t T0;
  std::int64_t T1;
  DWORD PassDone;       // 0 requested only, 1 completed, 2 paired
  DWORD Rsrv2;
};
static_assert(sizeof(T_PASS_DATA) == 64);

struct T_ELEM_PASS : T_ELEM_HEAD {
  T_PASS_DATA Data;
  T_ELEM_PASS();
};

struct T_P_MRV_DATA {
  WCHAR FIO[P_MRV_FIO_LEN];  // surname and initials
  DWORD Id_P;                // STAFF.ID
  DWORD Id_Card;             // STAFF.ID_CARD
  DWORD Id_FP;               // STAFF.ID_FP
  DWORD Id_WT_Schedule;      // STAFF.ID_WT_SCHEDULE; 0: the department's schedule
  std::int64_t dTtotal;      // worked seconds of the period
  std::int64_t dTcredit;     // seconds credited by deviations, summed over the day slots
  DWORD TotalsRsrv[3];       // further running values of the report
  T_MRV_DAY MRV[TOTAL_REPORT_MAX_PERIOD];
  C_LIST list_Card;          // card bindings (T_ELEM_CARD); no delete callback
  C_LIST list_Pass;          // passes in time order; no delete callback
  W_SCHHEDULE* pWT;          // the schedule that applies; may be null (no schedule)
  T_ELEM_PG* pE_PG;          // the department the person was read for
  DWORD I_OBJ_In;            // cleared by the constructor
};

struct T_ELEM_P_MRV : T_ELEM_HEAD {
  T_P_MRV_DATA Data;

  // Fresh head, empty lists, every other field zero.
  T_ELEM_P_MRV();
  // Clears list_Pass, then list_Card.
  ~T_ELEM_P_MRV();
  T_ELEM_P_MRV(const T_ELEM_P_MRV&) = delete;
  T_ELEM_P_MRV& operator=(const T_ELEM_P_MRV&) = delete;
};
