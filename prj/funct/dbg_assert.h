// Internal checks: a failed DBG_ASSERT is logged and, by mode, shown in a warning box; the
// program always goes on. The box goes through a sink the toolkit installs; without one
// (converter, installer steps, tests) the check only logs, so nothing ever blocks on it.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"

// Modes: 0 log only; 1 log + warning box with OK (every check of the system);
// 2 log + box with Yes/No, No breaks into an attached debugger. Others behave as 1.
constexpr std::int32_t DBG_MODE_LOG = 0;
constexpr std::int32_t DBG_MODE_WARN = 1;
constexpr std::int32_t DBG_MODE_ASK = 2;

// Returns true when the site should stop in the debugger.
bool DbgAssertFailed(const char* file, std::int32_t line, const char* func, const char* cond,
                     std::int32_t mode);

// Shows the warning box (no owner window, warning icon) and returns true when Yes was
// chosen; called without the log lock held, on the failing thread. nullptr = no box.
using DbgAssertBoxFn = bool (*)(const WCHAR* text, const WCHAR* caption, bool yesNo);
void DbgSetAssertBox(DbgAssertBoxFn fn);

bool DbgDebuggerPresent();
void DbgBreak();  // stops in an attached debugger; nothing without one

// DBG_ASSERT(cond) or DBG_ASSERT(cond, mode); the mode defaults to the warning box.
#define DBG_ASSERT_2(cond, mode)                                                     \
  do {                                                                               \
    if (!(cond) && DbgAssertFailed(__FILE__, __LINE__, __func__, #cond, (mode)))     \
      DbgBreak();                                                                    \
  } while (0)
#define DBG_ASSERT_1(cond) DBG_ASSERT_2(cond, DBG_MODE_WARN)
#define DBG_ASSERT_PICK(_1, _2, name, ...) name
#define DBG_ASSERT(...) DBG_ASSERT_PICK(__VA_ARGS__, DBG_ASSERT_2, DBG_ASSERT_1, unused)(__VA_ARGS__)

// Developer aid: the trace list box of the developer dialog (0 while it is closed).
extern std::uint32_t hDbgList;
using DbgListClearFn = void (*)(std::uint32_t hList);
void DbgSetListClear(DbgListClearFn fn);  // the toolkit's way to empty a list box
void DbgListClear();
