// CRITICAL_SECTION: a recursive lock of one process with the Windows function names.
// The lock exists from the struct's construction; Initialize/Delete only mark it in use,
// so deleting and initialising a section that another thread holds (a log reset) never
// destroys a held lock: that thread still leaves it, and others wait for it. Not given:
// spin counts, debug info, use across processes.
#pragma once

#include <mutex>
#include "platform/base/wintypes.h"

struct CRITICAL_SECTION {
  std::recursive_mutex Mtx;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
// TRUE when the calling thread now holds it (also when it held it already).
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

// Holds a section for a scope.
class CsGuard {
 public:
  explicit CsGuard(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
  ~CsGuard() { LeaveCriticalSection(cs_); }
  CsGuard(const CsGuard&) = delete;
  CsGuard& operator=(const CsGuard&) = delete;

 private:
  CRITICAL_SECTION* cs_;
};
