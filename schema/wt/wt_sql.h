// Working-time SQL building blocks: number values and ID lists for statement texts, user
// texts bound as parameters, the two runners over the database layer, the readers of a
// fetched row's described columns, and the program users of SW_USERS (the author of every
// write and the logins the history views show). GUI thread only; not re-entrant (the user
// cache and the stores' per-row functions are module state).
//
// Statement texts carry only numbers and constants. Every user text is bound to a "?"
// marker (WT_PARAMS); WT_SqlText, the quoted literal form, is kept for texts composed for
// display or export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "prj/funct/u_db.h"

// History actions of WTD_HIST and WT_FIX_HIST.
enum : std::int32_t { WT_HIST_CREATED = 1, WT_HIST_CHANGED = 2, WT_HIST_DELETED = 3 };

// IDs sent per IN list of the batched loads.
constexpr std::size_t WT_ID_SLICE = 500;
// Longest text a bound value holds (Windows-1251 bytes).
constexpr std::size_t WT_PARAM_TEXT_MAX = DB_TXT_SIZE - 1;

std::string WT_SqlNum(std::int64_t v);
std::string WT_SqlId(std::int64_t v);   // "NULL" for 0
std::string WT_SqlOpt(std::int32_t v);  // "NULL" for -1
// "NULL" for an empty text, else the first n characters in Windows-1251 between single
// quotes, every quote doubled.
std::string WT_SqlText(const std::u16string& text, std::size_t n);
// The IDs of positions start .. min(size, start + count) - 1, joined by "," without blanks.
std::string WT_IdList(const std::vector<DWORD>& ids, std::size_t start, std::size_t count);

// Values for the "?" markers of one statement, in marker order.
struct WT_PARAMS {
  std::vector<T_DB_TBL_FIELD> Vals;
  // The first n characters of the text in Windows-1251 (n at most WT_PARAM_TEXT_MAX); an
  // empty text binds NULL.
  void Text(const std::u16string& text, std::size_t n);
};

bool WT_Exec(const std::string& stmt);
bool WT_Exec(const std::string& stmt, const WT_PARAMS& params);
// Runs a statement whose one "?" marker takes the bytes as a blob, in a transaction of its
// own on an attachment of its own (the database layer binds blobs only to rows by ID).
// False without a connection of the layer.
bool WT_ExecBlob(const std::string& stmt, const std::string& bytes);
// DB_Select with a per-row function over the described columns.
bool WT_Select(const std::string& stmt, int columns, DB_READ_ROW_RAW fn);

bool WT_ColIsNull(const XSQLVAR& c);
// 32- and 16-bit columns sign-extended, 64-bit as they are; NULL and other types give 0.
std::int64_t WT_ColInt(const XSQLVAR& c);
// VARCHAR bytes, CHAR bytes without trailing blanks; NULL and other types give "".
std::string WT_ColText(const XSQLVAR& c);
// WT_ColText converted from Windows-1251.
std::u16string WT_ColWText(const XSQLVAR& c);

// The SQL value of the author of a write: CurrUserID, NULL when nobody is logged in.
std::string WT_AuthorSql();

// Refills the user cache from SW_USERS; false (cache empty, not loaded) on failure.
bool WT_Users_Load();
// SW_USERS.ID of CurrUser's login (exact match), reloading the cache once on a miss; 0 when
// not found.
std::int32_t WT_CurrUserId();
// LOGIN of that user, reloading the cache once on a miss; empty for 0 or not found.
std::u16string WT_UserLogin(std::int32_t id);
