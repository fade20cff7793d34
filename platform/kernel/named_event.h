// Events with Windows semantics: manual or auto reset (a set auto-reset event releases
// one wait and clears; a second set before that wait is lost), shared between processes
// by name in a shared-memory object of kind "evt" (naming in handle.h). Waits sleep on
// one per-user change counter that every set bumps, so a wait on several events
// (WaitForMultipleObjects in handle.h) sees a set of any of them; other sets only cost a
// spurious wake. Not given: PulseEvent, inheritance.
#pragma once

#include "handle.h"

// Creates the event or opens the existing one of that name (GetLastError() is then
// ERROR_ALREADY_EXISTS; its reset mode and state are kept). lpName null: an event of
// this process.
HANDLE CreateEventA(void* lpEventAttributes, BOOL bManualReset, BOOL bInitialState, const char* lpName);
// Opens an existing event; null with ERROR_FILE_NOT_FOUND when none exists. A handle
// without EVENT_MODIFY_STATE cannot set or reset (ERROR_ACCESS_DENIED).
HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, const char* lpName);
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
