// T_WTD_DOC, one deviation (a row of WTD with its person's names, group and effective
// schedule), and its packed time range. The deviation views, editors and the per-day
// calculation hold lists of these records by value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

struct T_WTD_DOC {
  std::int32_t ID = 0;       // 0 while not stored; a larger ID was stored later
  std::int32_t ID_P = 0;     // STAFF.ID
  std::int64_t D0 = 0;       // first day (local midnight)
  std::int64_t D1 = 0;       // last day (local midnight)
  DWORD T0 = 0;              // packed time range of every day; 0 = whole days
  std::int32_t ID_TYPE = 0;  // WTD_TYPE.ID
  std::u16string DOC_NUM;
  std::int64_t DOC_T = 0;  // document date; 0 = none
  std::u16string NOTE;
  std::int32_t CREATED_BY = 0;
  std::int32_t CHANGED_BY = 0;
  std::int64_t CREATED_T = 0;
  std::int64_t CHANGED_T = 0;
  bool ACTIVE = true;
  std::u16string SURNAME;
  std::u16string NAME;
  std::u16string PATRONYMIC;
  std::int32_t ID_GROUP = 0;
  std::int32_t ID_WT_SCHEDULE = 0;  // the effective schedule (WT.ID) or 0
};

// T0: byte 0 start hour, 1 start minute, 2 end hour, 3 end minute (low byte of each).
DWORD WTD_PackTime(int startH, int startM, int endH, int endM);
void WTD_UnpackTime(DWORD t0, int* startH, int* startM, int* endH, int* endM);
// Minutes from start to end, 0 when the end is not after the start and for T0 = 0.
int WTD_TimeMinutes(DWORD t0);
// D1, or D0 when D1 is 0.
std::int64_t WTD_EndDate(const T_WTD_DOC& d);
