// Correction store: the active corrections of a period for a list of persons, the
// correction of one person and day, saving (insert or update), soft deletion, the history
// of a person's day, the reason texts and the time-of-day text. Every change and its
// WT_FIX_HIST row are one statement in one transaction; deletion clears ACTIVE.
//
// Rights and closed months are tested by the callers first (wt_settings_store.h). GUI
// thread only; not re-entrant (the per-row functions append to the module's current list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wt_fix.h"
#include "wt_sql.h"

constexpr std::size_t WT_FIX_NOTE_LEN = 256;  // characters stored of the comment

// One WT_FIX_HIST row: Fix.ID holds ID_FIX, the other fields the copied columns.
struct T_WT_FIX_HIST {
  std::int32_t ACTION = 0;
  std::int32_t USER_ID = 0;  // 0 when NULL
  std::int64_t T = 0;
  T_WT_FIX Fix;
};

// Active corrections of the persons on the days first..last, by ID within each slice of
// WT_ID_SLICE persons.
bool WTFix_Load(const std::vector<DWORD>& persons, std::int64_t first, std::int64_t last,
                std::vector<T_WT_FIX>& out);
// The day's active correction with the largest ID into fix (ID 0 when there is none); fix
// is left unchanged when the query fails.
bool WTFix_LoadDay(std::int32_t person, std::int64_t day, T_WT_FIX& fix);
// ID 0 inserts (ACTIVE 1, history action 1), any other ID updates T_IN, T_OUT, REASON and
// NOTE (action 2).
bool WTFix_Save(const T_WT_FIX& f);
bool WTFix_Delete(const T_WT_FIX& f);
// The history of every correction the person ever had on the day, deleted ones included.
bool WTFix_Hist_Load(std::int32_t person, std::int64_t day, std::vector<T_WT_FIX_HIST>& out);

// "Забыл отметиться", "Потерял идентификатор", "Работает удалённо", "Другое" for 1..4;
// empty for any other code.
std::u16string WTFix_ReasonTxt(std::int32_t reason);
// "hh:mm" of seconds after the day's start; empty for -1.
std::u16string WT_FmtHM(std::int32_t secs);

std::string WTFix_HistSql(const std::string& idText, std::int32_t action, const std::string& user,
                          const std::string& now);
// Result columns 0..7 (ID, ID_P, D, T_IN, T_OUT, REASON, NOTE, ACTIVE); NULL times give -1.
void WTFix_ReadFix(const XSQLVAR* col, T_WT_FIX& f);
