// Kernel-object handles: a process-wide table of small handle values (multiples of 4,
// never reused, printable as 32 bits) that stand for our own objects, with CloseHandle
// and the waits. Gives: invalid or closed handles fail with ERROR_INVALID_HANDLE instead
// of touching freed memory; an object stays alive while a wait on it runs. Does not give:
// handle inheritance or duplication, waits for all of several objects.
//
// Names of named objects: "Global\X", "Local\X" and "X" are one object, the user's own
// (on Linux nothing of another user is opened or created: mode 0600, owner checked). It
// lives in the POSIX shared-memory object "/vestral.<uid>[.r<hash>].<kind>.<X>", where
// <hash> stands for $VESTRAL_ROOT when that names a root other than "/" (so installations
// and test roots side by side do not meet), <kind> is mtx, evt or blk, and the bytes of X
// other than letters, digits, '.', '-', '_' are written %XX.
#pragma once

#include <memory>
#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"

enum : DWORD {
  WAIT_OBJECT_0 = 0x00000000,
  WAIT_ABANDONED = 0x00000080,
  WAIT_ABANDONED_0 = 0x00000080,
  WAIT_TIMEOUT = 0x00000102,
  WAIT_FAILED = 0xFFFFFFFF,
  MAXIMUM_WAIT_OBJECTS = 64,
  STILL_ACTIVE = 259,
};

// Access rights the objects check.
enum : DWORD {
  SYNCHRONIZE = 0x00100000,
  STANDARD_RIGHTS_REQUIRED = 0x000F0000,
  MUTEX_MODIFY_STATE = 0x0001,
  MUTEX_ALL_ACCESS = 0x001F0001,
  EVENT_MODIFY_STATE = 0x0002,
  EVENT_ALL_ACCESS = 0x001F0003,
  PROCESS_ALL_ACCESS = 0x001FFFFF,
};

// One object behind a handle. Close work belongs in the destructor, which runs when the
// last handle is closed and no wait holds the object any more.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
  // The default: the object cannot be waited on.
  virtual DWORD Wait(DWORD ms);
};

// Enters an object into the table with the access the handle grants; never null.
HANDLE InsertHandle(std::shared_ptr<KernelObject> obj, DWORD access);
// The object of a handle (null with ERROR_INVALID_HANDLE when unknown or closed).
std::shared_ptr<KernelObject> LookupHandle(HANDLE h, DWORD* access = nullptr);

// The object of a handle when it has the type T and the handle grants `need` access;
// null with ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED otherwise.
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h, DWORD need = 0) {
  DWORD access = 0;
  auto obj = std::dynamic_pointer_cast<T>(LookupHandle(h, &access));
  if (!obj) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if ((access & need) != need) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return obj;
}

// The handle as the 32-bit value the logs print ("0x%08X").
inline DWORD HandleValue(HANDLE h) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(h)); }

BOOL CloseHandle(HANDLE h);
DWORD WaitForSingleObject(HANDLE h, DWORD ms);
// Waits until one of the objects is signalled and returns WAIT_OBJECT_0 plus the lowest
// signalled index. Events only; bWaitAll is not supported (WAIT_FAILED, ERROR_NOT_SUPPORTED).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL bWaitAll, DWORD ms);
