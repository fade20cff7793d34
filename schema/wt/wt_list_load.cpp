// The loads of a working-time report (see wt_list_load.h).
#include "wt_list_load.h"

#include "wt_fix_store.h"
#include "wt_settings_store.h"
#include "wtd_day.h"
#include "wtd_store.h"
#include "wtd_type_store.h"

std::vector<DWORD> WT_ListPersons(const C_LIST& list) {
  std::vector<DWORD> ids;
  ids.reserve(list.GetCnt());
  // The cast is unchecked, so the list may hold nothing but T_ELEM_P_MRV elements.
  for (LIST_ELEM* e = list.GetFirst(); e; e = e->pNE) ids.push_back(static_cast<T_ELEM_P_MRV*>(e)->Data.Id_P);
  return ids;
}

bool WTD_LoadForList(const C_LIST& list, std::int64_t from, std::int64_t to, std::vector<T_WTD_DOC>& out) {
  out.clear();
  // The types come first because the rules are parsed against their tags. The next two results are
  // not tested, since on failure those loads fall back to the default rules and to no time of day.
  if (WTD_GetTypes().empty() && !WTD_Types_Load()) return false;
  WTD_Rules_Load();
  WT_WtdTime_Load(WTD_TimeOfDayInUse);
  return WTD_Load(WTD_SCOPE_PERSONS, WT_ListPersons(list), from, to, false, out);
}

bool WTFix_LoadForList(const C_LIST& list, std::int64_t first, std::int64_t last, std::vector<T_WT_FIX>& out) {
  return WTFix_Load(WT_ListPersons(list), first, last, out);
}
