// Event polling control: starts and stops the polling threads of the device families as
// one set (hw_evntshandler.h), with the terminals' notification thread (f_mrvdata.h) and
// keep-alive listener (hw_mrvt1_evmtalive.h) whenever a terminal family is polled, and
// reloads the hardware configuration while the set is stopped. The server core starts and
// stops the set; the hardware command service reloads it.
//
// A stop clears the polling flag, asks every thread of the set to stop (which wakes its
// waits), then joins each for at most HW_THRD_STOP_MS. Threads are never killed: a thread
// that outlives its join is logged and still runs, and the set counts as stopped only once
// it has ended, so the device lists are never reloaded or freed under a running thread.
// Start, stop and reload are serialised among themselves.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/thread.h"

// The set's own threads in their stop order (the QX RS-485 handle is never started by
// Server: controllers on a local line are not polled); hThrd_MRVT_Notify and
// hThrd_MRVT1_EvntAlive follow them.
extern WorkerThread hThrd_QX_RS485_Evnts;
extern WorkerThread hThrd_QX_UDP_Evnts;
extern WorkerThread hThrd_PLX_UDP_Evnts;
extern WorkerThread hThrd_ZRG_UDP_Evnts;
extern WorkerThread hThrd_MRVT1_UDP_Evnts;
extern WorkerThread hThrd_MRVT2_UDP_Evnts;

constexpr DWORD HW_THRD_STOP_MS = 5000;        // the join of one thread
constexpr DWORD HW_THRD_LATE_STOP_MS = 20000;  // a reload's further wait for a late thread

// Sets the flag and starts the thread of every family with devices (ETH converters for the
// QX thread, PLX, ZRG, MRVT1, MRVT2), logging each family's device count; with a terminal
// thread also the notification thread and the keep-alive listener. True when all that was
// due runs; on a failure everything started is stopped again and the result is false.
bool StartHW_EvntPolling();
// Clears the flag and stops the whole set; true when every thread ended within its join.
bool StopHW_EvntPolling();
// Joins what still runs of the set for at most ms in all; true when nothing runs.
bool WaitHW_EvntPolling(DWORD ms);
// Stops the set, reloads the hardware configuration, the group tree and the terminals'
// persons and schedules under PWT_Lock held exclusively, and starts the set again: the
// start's result. False without a reload when a thread did not end.
bool ReloadHW_Cnfg();
