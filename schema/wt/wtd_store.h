// Deviation store: the deviations of a period for persons, groups or everyone (with their
// person's names, group and effective schedule), saving (insert or update), soft deletion,
// the history of one deviation, a person's other deviations on the same days, and the
// person rows of the deviation views. Every change and its WTD_HIST row are one statement
// in one transaction; nothing is ever removed (deletion clears ACTIVE).
//
// Rights and closed months are tested by the callers first (wt_settings_store.h); the
// store tests neither. GUI thread only; not re-entrant (the per-row functions append to the
// module's current out list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wt_sql.h"
#include "wtd_doc.h"

// Scope of the loads: the IDs are persons, groups, or ignored (everyone).
enum : int { WTD_SCOPE_PERSONS = 0, WTD_SCOPE_GROUPS = 1, WTD_SCOPE_ALL = 2 };

// Stored lengths of the deviation's texts, in characters.
constexpr std::size_t WTD_DOC_NUM_LEN = 32;
constexpr std::size_t WTD_NOTE_LEN = 256;

// One WTD_HIST row: Doc.ID holds ID_WTD, Doc.ID_P .. Doc.ACTIVE the copied columns.
struct T_WTD_HIST {
  std::int32_t ACTION = 0;
  std::int32_t USER_ID = 0;  // 0 when NULL
  std::int64_t T = 0;
  T_WTD_DOC Doc;
};

// Deviations whose days touch [from, to] (both inclusive), sorted by WTD_DocLess. A load
// that fails in a later slice keeps (sorted) the rows of the earlier ones.
bool WTD_Load(int mode, const std::vector<DWORD>& ids, std::int64_t from, std::int64_t to,
              bool withDeleted, std::vector<T_WTD_DOC>& out);
// ID 0 inserts (ACTIVE 1, history action 1), any other ID updates (action 2); the new ID
// stays in the database (callers reload).
bool WTD_Save(const T_WTD_DOC& d);
bool WTD_Delete(const T_WTD_DOC& d);
bool WTD_Hist_Load(std::int32_t id, std::vector<T_WTD_HIST>& out);
// The person's active deviations touching d's days, d itself left out.
bool WTD_LoadOverlaps(const T_WTD_DOC& d, std::vector<T_WTD_DOC>& out);
// Person rows (names, group, effective schedule, ID_P) sorted by WTD_PersonLess.
bool WT_LoadPersons(int mode, const std::vector<DWORD>& ids, std::vector<T_WTD_DOC>& out);
// Fills d's person fields; true when the person was found.
bool WTD_LoadPersone(std::int32_t person, T_WTD_DOC& d);

// The statement that copies the row, as it now is, into WTD_HIST ("; " at its end).
std::string WTD_HistSql(const std::string& idText, std::int32_t action, const std::string& user,
                        const std::string& now);
// Result columns 0..9 (ID, ID_P, D0, D1, T0, ID_TYPE, DOC_NUM, DOC_T, NOTE, ACTIVE).
void WTD_ReadDoc(const XSQLVAR* col, T_WTD_DOC& d);

// Surname, name, patronymic (Latin letters without case, every other unit by its code).
int WTD_NameCmp(const T_WTD_DOC& a, const T_WTD_DOC& b);
// Names, then ID_P, D0, ID.
bool WTD_DocLess(const T_WTD_DOC& a, const T_WTD_DOC& b);
// Names, then ID_P.
bool WTD_PersonLess(const T_WTD_DOC& a, const T_WTD_DOC& b);
