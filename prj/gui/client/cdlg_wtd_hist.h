// The change history lists of the deviation and correction editors ("История изменений"):
// when, who and what changed, the last spelled out by comparing each history row with the one
// before it. Set up once in the editor's OnInitDialog and filled once; GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "prj/gui/cntrls/listctrlex.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wtd_store.h"

// The dialog's font, the drawing callback and the three columns.
void WT_HistSetup(cExList& list, HFONT font);
// The deviation's history (none for ID 0) and the history of a person's day.
void WTD_HistFill(cExList& list, std::int32_t id);
void WTFix_HistFill(cExList& list, std::int32_t person, std::int64_t day);

// The texts of the rows.
std::u16string WTD_HistDocText(const T_WTD_DOC& d);  // "№ 12 от 01.03.2024"
std::u16string WTD_HistSummary(const T_WTD_DOC& d);
std::u16string WTFix_HistSummary(const T_WT_FIX& f);
std::u16string WTD_HistChange(const T_WTD_DOC& p, const T_WTD_DOC& c);
std::u16string WTFix_HistChange(const T_WT_FIX& p, const T_WT_FIX& c);
std::u16string WT_HistWho(std::int32_t userId);
std::u16string WT_HistWhen(std::int64_t t);
// "Что изменилось" of every row, in load order: a correction's previous row is the latest
// earlier row of the same correction.
std::vector<std::u16string> WTD_HistWhat(const std::vector<T_WTD_HIST>& rows);
std::vector<std::u16string> WTFix_HistWhat(const std::vector<T_WT_FIX_HIST>& rows);
