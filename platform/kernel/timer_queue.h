// Timer queues with the Windows function names: each queue has one timer thread that
// runs the callbacks in turn (a long callback delays the queue's other timers). A timer
// fires first after its due time, then every period (0: once). Deleting a timer or a
// queue always waits until its running callback has returned (as INVALID_HANDLE_VALUE
// for the completion event asks on Windows); a timer deleted from its own callback does
// not wait, and a queue cannot be deleted from its own callbacks (ERROR_BUSY).
// Not given: the WT_ flags' thread choices, completion events (only null and
// INVALID_HANDLE_VALUE are taken).
#pragma once

#include "handle.h"

using BOOLEAN = BYTE;
using WAITORTIMERCALLBACK = void (*)(void* lpParameter, BOOLEAN TimerOrWaitFired);

enum : ULONG {
  WT_EXECUTEDEFAULT = 0x00000000,
  WT_EXECUTEONLYONCE = 0x00000008,
};

HANDLE CreateTimerQueue();
// TimerQueue null: the process's default queue.
BOOL CreateTimerQueueTimer(HANDLE* phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback,
                           void* Parameter, DWORD DueTime, DWORD Period, ULONG Flags);
BOOL ChangeTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, ULONG DueTime, ULONG Period);
// CompletionEvent: null, or INVALID_HANDLE_VALUE; both wait for a running callback.
BOOL DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent);
BOOL DeleteTimerQueueEx(HANDLE TimerQueue, HANDLE CompletionEvent);
BOOL DeleteTimerQueue(HANDLE TimerQueue);
