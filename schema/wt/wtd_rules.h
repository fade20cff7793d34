// Overlap rules of deviations: the rule set T_WTD_RULES built from a "vestral-wtd-rules-1"
// text for one list of deviation type tags (parser: wtd_rules_parse.cpp), its checker and
// the lookups the per-day calculation, the deviations report and the deviation editor ask
// of it (wtd_rules_check.cpp). Pure functions over their arguments; the program's current
// rule set is kept by wt_settings.
//
// Texts are UTF-8: the rules text, the pair texts and the error messages (which quote names
// and values of the rules text unchanged). The log converts them; a caller that shows one
// in an 8-bit control converts it once.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

constexpr const char* WTD_RULES_FORMAT = "vestral-wtd-rules-1";

// Ways of counting a deviation type (Calc).
enum : std::int32_t {
  WTD_CALC_NONE = 0,
  WTD_CALC_CREDIT = 1,
  WTD_CALC_REDUCE_NORM = 2,
  WTD_CALC_VIOLATION = 3
};
// Tie rules (Default).
enum : std::int32_t { WTD_DEFAULT_SHORTER = 0, WTD_DEFAULT_LATER = 1 };

constexpr int WTD_CELL_MAX_CODES = 4;         // most codes a journal cell can show
constexpr std::size_t WTD_CELL_JOIN_MAX = 8;  // bytes of the join text

struct WTD_RULES_PAIR {
  std::string name;
  std::string warn;
};

struct T_WTD_RULES {
  std::vector<std::string> Tags;                 // the tag list the set was built for
  std::vector<BYTE> Over;                        // [x*n + y] = 1: type y lies over type x
  std::map<std::int32_t, WTD_RULES_PAIR> Pairs;  // texts of Over entries, by x*n + y
  std::vector<std::int32_t> Calc;                // per type: WTD_CALC_*
  std::int32_t Default = WTD_DEFAULT_SHORTER;
  std::int32_t CellMaxCodes = 2;
  std::string CellJoin = "/";
  bool HrTimesheet = true;
};

// ---- parser ---------------------------------------------------------------------------

// The rule set for these tags with nothing ordered and every setting at its default.
void WTD_Rules_Default(const std::vector<std::string>& tags, T_WTD_RULES& R);
// True when the zero-terminated text is a valid rule set for these tags: out is then
// replaced. Otherwise out is untouched and err holds the one message ("строка N: ..." when
// the place is known).
bool WTD_Rules_Parse(const char* text, const std::vector<std::string>& tags, T_WTD_RULES& out,
                     std::string& err);
// The parse as a yes/no check in the form the schema engine's hook takes
// (DbSchema_SetRulesCheck).
bool WTD_Rules_CheckText(const char* text, const std::vector<std::string>& tags, std::string* err);

// ---- raw entries and the checker --------------------------------------------------------

// A name of "over" or "calc" with the place it was read (for the line of a message).
struct RAW_NAME {
  std::string name;
  const char* pos = nullptr;
};
struct RAW_CALC {
  RAW_NAME name;
  std::int32_t way = 0;  // WTD_CALC_CREDIT .. WTD_CALC_VIOLATION
};
struct RAW_OVER {
  RAW_NAME lower;
  RAW_NAME upper;
  std::string name;
  std::string warn;
};

// What the parse shares with the checker.
struct WTD_RULES_CTX {
  const char* text = nullptr;  // start of the rules text (line numbers)
  const std::vector<std::string>* tags = nullptr;
  std::map<std::string, std::vector<int>> groups;  // group name -> type positions
  std::string err;                                 // the message, once one failed
};

// Sets ctx.err: "строка N: <message>" with the line of pos, or the message alone for null.
void WTD_Rules_Fail(WTD_RULES_CTX& ctx, const char* pos, const std::string& message);
// "*" (every type, specificity 0), "@group" (1) or a tag (2).
bool WTD_Rules_ResolveName(WTD_RULES_CTX& ctx, const RAW_NAME& name, std::vector<int>& types, int& specificity);
bool WTD_Rules_CheckOver(WTD_RULES_CTX& ctx, const std::vector<RAW_OVER>& raw, T_WTD_RULES& R);
bool WTD_Rules_CheckCalc(WTD_RULES_CTX& ctx, const std::vector<RAW_CALC>& raw, T_WTD_RULES& R);

// ---- lookups ---------------------------------------------------------------------------

// A deviation as the day calculation sees it.
struct WTD_DAY_DOC {
  std::int32_t ID = 0;     // larger = stored later (compared unsigned)
  std::int32_t Type = -1;  // position of its type in the rule set's tags
  std::int32_t Days = 0;   // calendar days of its date range
  bool Timed = false;      // has a time range within the day
  std::int32_t Start = 0;  // seconds after midnight (0 when not timed)
  std::int32_t End = 0;
  std::int32_t How = 0;  // resolved way: 1 credit, 2 reduce_norm, 3 violation
};

// True when type y lies over type x (false for positions out of range).
bool WTD_Rules_IsOver(const T_WTD_RULES& R, int x, int y);
// The texts of entry x*n + y, or null.
const WTD_RULES_PAIR* WTD_Rules_GetPair(const T_WTD_RULES& R, int x, int y);
// True when p beats q: by precedence of their types, else by the tie rule.
bool WTD_Rules_Beats(const T_WTD_RULES& R, const WTD_DAY_DOC& p, const WTD_DAY_DOC& q);
// True when p wins the tie rule against q.
bool WTD_Rules_TieBreak(const T_WTD_RULES& R, const WTD_DAY_DOC& p, const WTD_DAY_DOC& q);
// The position (an element of `list`) of the deviation that wins among docs[list...], or -1.
int WTD_Rules_Winner(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                     const std::vector<int>& list);
