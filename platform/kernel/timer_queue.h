// Timer queues with the Windows function names: each queue has one timer thread that
// runs the callbacks in turn (a long callback delays the queue's other timers). A timer
// fires first after its due time, then every period (0: once). Deleting a timer or a
// queue with INVALID_HANDLE_VALUE for the completion event waits until a running callback
// has returned; with null it does not wait: no callback starts any more, and while one still
// runs the delete returns FALSE with ERROR_IO_PENDING (the deletion is done all the same; a
// queue's thread is joined once that callback returned, at the latest at exit). A wait for a
// callback counts as a join (blocking::JoinScope). A timer deleted from its own callback does not
// wait, and a queue cannot be deleted from its own callbacks (ERROR_BUSY).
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
// CompletionEvent: INVALID_HANDLE_VALUE waits for a running callback, null does not.
BOOL DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent);
BOOL DeleteTimerQueueEx(HANDLE TimerQueue, HANDLE CompletionEvent);
// DeleteTimerQueueEx with null: without waiting.
BOOL DeleteTimerQueue(HANDLE TimerQueue);
