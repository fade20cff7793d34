// T_WT_FIX, one correction of a person's arrival, departure or both on one day (a row of
// WT_FIX). The journal applies the loaded corrections per day (wt_fix_day.h).
#pragma once

#include <cstdint>
#include <string>

struct T_WT_FIX {
  std::int32_t ID = 0;      // 0 while not stored
  std::int32_t ID_P = 0;    // STAFF.ID
  std::int64_t D = 0;       // the day (local midnight)
  std::int32_t T_IN = -1;   // corrected arrival, seconds after the day's start; -1 = not corrected
  std::int32_t T_OUT = -1;  // corrected departure, as T_IN
  std::int32_t REASON = 0;  // 1 to 4
  std::u16string NOTE;
  bool ACTIVE = true;
};
