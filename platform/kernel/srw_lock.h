// SRWLOCK: a slim reader/writer lock of one process (std::shared_mutex) with the Windows
// function names. Ready when constructed; InitializeSRWLock changes nothing. Not given:
// recursion (as on Windows), use across processes, condition variables.
#pragma once

#include <shared_mutex>
#include "platform/base/wintypes.h"

struct SRWLOCK {
  std::shared_mutex Mtx;
};
using PSRWLOCK = SRWLOCK*;

inline void InitializeSRWLock(SRWLOCK*) {}
inline void AcquireSRWLockExclusive(SRWLOCK* l) { l->Mtx.lock(); }
inline void ReleaseSRWLockExclusive(SRWLOCK* l) { l->Mtx.unlock(); }
inline void AcquireSRWLockShared(SRWLOCK* l) { l->Mtx.lock_shared(); }
inline void ReleaseSRWLockShared(SRWLOCK* l) { l->Mtx.unlock_shared(); }
inline BOOL TryAcquireSRWLockExclusive(SRWLOCK* l) { return l->Mtx.try_lock() ? TRUE : FALSE; }
inline BOOL TryAcquireSRWLockShared(SRWLOCK* l) { return l->Mtx.try_lock_shared() ? TRUE : FALSE; }
