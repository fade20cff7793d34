// The loads of a working-time report: the deviations and the corrections of the persons of
// the report list (T_ELEM_P_MRV elements) for the report period. The journal's summary, its
// deviations report and the late-arrivals report call them before the per-day calculation.
#pragma once

#include <cstdint>
#include <vector>

#include "prj/funct/elem_p_mrv.h"
#include "wt_fix.h"
#include "wtd_doc.h"

// The persons' IDs in list order.
std::vector<DWORD> WT_ListPersons(const C_LIST& list);
// Loads the types when none are loaded, then the rules and the times-of-day flag
// (WTD_TimeOfDayInUse), then the persons' active deviations touching [from, to]. False when
// the types cannot be loaded or the deviation query fails.
bool WTD_LoadForList(const C_LIST& list, std::int64_t from, std::int64_t to, std::vector<T_WTD_DOC>& out);
// The persons' active corrections of the days first..last.
bool WTFix_LoadForList(const C_LIST& list, std::int64_t first, std::int64_t last, std::vector<T_WT_FIX>& out);
