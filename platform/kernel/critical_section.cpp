// CRITICAL_SECTION functions (see critical_section.h).
#include "critical_section.h"

// Forwards sections to their recursive mutex: each successful enter needs one leave by the same
// thread, and initialising changes nothing.
void InitializeCriticalSection(CRITICAL_SECTION*) {}
void DeleteCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->Mtx.lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->Mtx.try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->Mtx.unlock(); }
