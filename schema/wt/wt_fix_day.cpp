// Stays of a day and their merge with a correction.
#include "wt_fix_day.h"

// Lays out a day's passes as stays, merges a correction into them and writes the result to the day
// slot and the person's total. A paired entry yields the whole stay, so its exit adds nothing; an
// unpaired pass yields a stay with one side -1. Times are seconds after the day's midnight until
// WTFix_ApplySegs adds the day back.
void WT_AddPassSeg(std::vector<WT_FIX_SEG>& segs, const WT_PASS_VIEW& p, int i, std::int64_t day) {
  if (p.iMRV0 != i || p.PassDone == 0) return;
  if (p.Kind == 1) {
    segs.push_back({std::int32_t(p.T0 - day), p.PassDone == 2 ? std::int32_t(p.T1 - day) : -1});
  } else if (p.Kind == 2 && p.PassDone == 1) {
    segs.push_back({-1, std::int32_t(p.T0 - day)});
  }
}

WT_FIX_SUM WTFix_Merge(std::vector<WT_FIX_SEG> segs, std::int32_t in, std::int32_t out) {
  if (in != -1) {
    // With arrival corrected to 45000, a stay 32400–43200 is dropped and a following 46800–61200
    // becomes 45000–61200, 16200 worked.
    std::erase_if(segs, [&](const WT_FIX_SEG& s) { return s.Out != -1 && s.Out <= in; });
    if (segs.empty()) {
      segs.push_back({in, -1});
    } else {
      segs.front().In = in;
    }
  }
  if (out != -1) {
    std::erase_if(segs, [&](const WT_FIX_SEG& s) { return s.In != -1 && s.In >= out; });
    if (segs.empty()) {
      segs.push_back({-1, out});
    } else {
      segs.back().Out = out;
    }
  }
  WT_FIX_SUM sum;
  for (const WT_FIX_SEG& s : segs) {
    bool complete = s.In != -1 && s.Out != -1 && s.In < s.Out;
    if (complete) {
      sum.Worked += s.Out - s.In;
      if (s.Out > sum.Last) sum.Last = s.Out;
    }
    if (s.In != -1 && (sum.First == -1 || s.In < sum.First)) sum.First = s.In;
  }
  // A corrected time is reported even when no complete stay supports it and Worked is 0.
  if (in != -1) sum.First = in;
  if (out != -1) sum.Last = out;
  return sum;
}

const T_WT_FIX* WTFix_FindForDay(const std::vector<T_WT_FIX>& fixes, DWORD person, std::int64_t day) {
  const T_WT_FIX* fix = nullptr;
  for (const T_WT_FIX& f : fixes) {
    if (DWORD(f.ID_P) == person && f.D == day) fix = &f;
  }
  return fix;
}

void WTFix_ApplySegs(T_ELEM_P_MRV& person, int i, std::int64_t day, const std::vector<WT_FIX_SEG>& segs,
                     const T_WT_FIX* fix) {
  if (i < 0 || i >= TOTAL_REPORT_MAX_PERIOD) return;
  T_MRV_DAY& slot = person.Data.MRV[i];
  slot.FixIn = slot.FixOut = 0;
  if (!fix) return;
  WT_FIX_SUM sum = WTFix_Merge(segs, fix->T_IN, fix->T_OUT);
  // Adds only the difference, so it must run before slot.dT is overwritten; applying the same
  // correction again adds 0.
  person.Data.dTtotal += sum.Worked - slot.dT;
  slot.dT = sum.Worked;
  slot.T0 = sum.First == -1 ? 0 : day + sum.First;
  slot.T1 = sum.Last == -1 ? 0 : day + sum.Last;
  slot.FixIn = fix->T_IN != -1;
  slot.FixOut = fix->T_OUT != -1;
}

bool WT_SegsDeviceTimes(const std::vector<WT_FIX_SEG>& segs, std::int32_t& first, std::int32_t& last) {
  WT_FIX_SUM sum = WTFix_Merge(segs, -1, -1);
  first = sum.First;
  last = sum.Last;
  for (const WT_FIX_SEG& s : segs) {
    // The merge takes Last from complete stays only; this also counts an exit without entry.
    if (s.Out > last) last = s.Out;
  }
  return !segs.empty();
}
