// Working-time settings in SYS_PARAM and what follows from them: the overlap rules text
// (WTD_RULES) with the program's current rule set (wt_settings.h), the earlier months open
// for edits (WT_EDIT_MONTHS) with the first editable date and the closed-month refusals of
// the deviation and correction editors, whether deviations carry a time of day
// (WT_WTD_TIME), and the logged-in user's two edit rights. The working-time dialogs test
// rights and closed months with these before they call the stores. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "wt_fix.h"
#include "wt_settings.h"
#include "wtd_doc.h"

// Out: 0 to 2, or -1 (no row, an invalid value, which is logged, or a failed query).
bool WT_EditMonths_Load(int& months);
// Below 0 deletes the row; above 2 is refused (false, nothing written).
bool WT_EditMonths_Save(int months);
// Out true only for a stored "1".
bool WT_WtdTime_Load(bool& on);
bool WT_WtdTime_Save(bool on);

// Makes the stored rules current, or the default set for the loaded types when the text is
// missing, empty or rejected (a rejected text is logged). True when the query succeeded.
bool WTD_Rules_Load();
// The stored rules text (UTF-8) as it was written; true when the query succeeded.
bool WTD_Rules_ReadText(std::string& text);
// Empty when the text is a valid rule set for the types just reloaded, else the reason
// (Windows-1251). The current rule set is not touched.
std::string WTD_Rules_Check(const std::string& text);
// Stores the bytes unchanged (bound as a blob, so any length); the current rule set is not
// reloaded.
bool WTD_Rules_Save(const std::string& text);

// Local midnight of the first day of the earliest open month, from the database server's
// current date; out 0 when no month is closed. False (out 0) when the setting or the date
// cannot be read or the date cannot be built.
bool WT_FirstEditableDate(std::int64_t& first);
// Local midnight of the first day of the month `months` before that year and month; -1 when
// it cannot be built.
std::int64_t WT_FirstOfMonthBack(std::int64_t year, std::int64_t month, int months);

// 0 open, 1 starts in a closed month and ends in an open one, 2 wholly closed.
int WTD_ClosedState(const T_WTD_DOC& d, std::int64_t first);
// Empty when the edit is allowed, else the refusal with the administrator hint. stored null:
// a new deviation; edited null: a deletion.
std::u16string WTD_CheckEdit(const T_WTD_DOC* stored, const T_WTD_DOC* edited, std::int64_t first);
std::u16string WTFix_CheckEdit(const T_WT_FIX* stored, const T_WT_FIX* edited, std::int64_t first);
std::u16string WT_AddEditHint(const std::u16string& text);

bool WTD_CanEdit();
bool WTFix_CanEdit();
