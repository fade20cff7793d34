// Arrival and departure corrections of a journal day: the day's stays laid out from the
// person's paired passes, a correction merged into them, and the corrected worked time,
// first arrival and last departure written back into the day slot. Also the device-only
// arrival and departure the correction editor shows. GUI thread only.
//
// The pass list belongs to the journal (its pass element T_ELEM_PASS); the functions that
// walk it are templates over that element, which supplies Data.iMRV0, Data.IS_PASS,
// Data.T0, Data.T1 and Data.PassDone.
#pragma once

#include <cstdint>
#include <vector>

#include "prj/funct/elem_p_mrv.h"
#include "wt_fix.h"

// One stay; -1 = no entry or no exit known. Seconds after the day's midnight.
struct WT_FIX_SEG {
  std::int32_t In = -1;
  std::int32_t Out = -1;
};

struct WT_FIX_SUM {
  std::int32_t Worked = 0;
  std::int32_t First = -1;
  std::int32_t Last = -1;
};

// The fields of one pass that the stay layout reads.
struct WT_PASS_VIEW {
  std::int16_t iMRV0;  // day index of the pass
  BYTE Kind;           // 1 entry, 2 exit
  std::int64_t T0;     // time of the pass
  std::int64_t T1;     // on a paired entry: the time of its exit
  DWORD PassDone;      // 0 not part of a stay, 1 without partner, 2 paired
};

// Appends the stay a pass of day index i stands for (none for the exit half of a pair).
void WT_AddPassSeg(std::vector<WT_FIX_SEG>& segs, const WT_PASS_VIEW& p, int i, std::int64_t day);
// The stays of day i, in pass-list order.
template <class PASS>
std::vector<WT_FIX_SEG> WT_DayPassSegs(const T_ELEM_P_MRV& person, int i, std::int64_t day) {
  std::vector<WT_FIX_SEG> segs;
  for (LIST_ELEM* e = person.Data.list_Pass.GetFirst(); e; e = e->pNE) {
    const auto& d = static_cast<const PASS*>(e)->Data;
    WT_AddPassSeg(segs, WT_PASS_VIEW{d.iMRV0, BYTE(d.IS_PASS), d.T0, d.T1, DWORD(d.PassDone)}, i, day);
  }
  return segs;
}

// The stays with a corrected arrival and departure (-1 = not corrected) merged in.
WT_FIX_SUM WTFix_Merge(std::vector<WT_FIX_SEG> segs, std::int32_t in, std::int32_t out);

// The last correction of the list for this person and day, or null.
const T_WT_FIX* WTFix_FindForDay(const std::vector<T_WT_FIX>& fixes, DWORD person, std::int64_t day);
// Writes the corrected figures of day i into its slot and the person's total; clears the
// slot's correction flags when the day has no correction.
void WTFix_ApplySegs(T_ELEM_P_MRV& person, int i, std::int64_t day, const std::vector<WT_FIX_SEG>& segs,
                     const T_WT_FIX* fix);
template <class PASS>
void WTFix_ApplyToDay(T_ELEM_P_MRV& person, int i, std::int64_t day, const std::vector<T_WT_FIX>& fixes) {
  if (i < 0 || i >= TOTAL_REPORT_MAX_PERIOD) return;
  const T_WT_FIX* fix = WTFix_FindForDay(fixes, person.Data.Id_P, day);
  std::vector<WT_FIX_SEG> segs;
  if (fix) segs = WT_DayPassSegs<PASS>(person, i, day);
  WTFix_ApplySegs(person, i, day, segs, fix);
}

// The device-only first arrival and last departure of the stays; true when there is a stay.
bool WT_SegsDeviceTimes(const std::vector<WT_FIX_SEG>& segs, std::int32_t& first, std::int32_t& last);
template <class PASS>
bool WT_DayDeviceTimes(const T_ELEM_P_MRV& person, int i, std::int64_t day, std::int32_t& first,
                       std::int32_t& last) {
  return WT_SegsDeviceTimes(WT_DayPassSegs<PASS>(person, i, day), first, last);
}
