// Mutexes with Windows semantics: recursive per owning thread, shared between processes
// by name, a timed wait, and WAIT_ABANDONED for the first waiter after a holder thread or
// process ended without releasing. Waiting threads, of any process, get the mutex in the
// order they began to wait, so a holder that releases and waits again at once cannot starve
// them. On the GUI thread inside a ui::BlockedScope the windows keep painting during the
// wait, and the waiter keeps its place in that order (platform/base/blocking.h). A named
// mutex is a robust process-shared pthread mutex with its queue of waiters in a
// shared-memory object of kind "mtx" (naming in handle.h). Not given: initial ownership of
// an existing mutex, inheritance; closing the last handle while holding the mutex is not
// allowed.
#pragma once

#include "handle.h"

// Creates the mutex or opens the existing one of that name (GetLastError() is then
// ERROR_ALREADY_EXISTS, and bInitialOwner is ignored). lpName null: a mutex of this process.
HANDLE CreateMutexA(void* lpMutexAttributes, BOOL bInitialOwner, const char* lpName);
// Opens an existing mutex; null with ERROR_FILE_NOT_FOUND when none exists.
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, const char* lpName);
// FALSE with ERROR_NOT_OWNER when the calling thread does not hold it.
BOOL ReleaseMutex(HANDLE hMutex);
