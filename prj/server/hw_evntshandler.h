// Event polling threads of the device families: one thread per networked family
// (QX controllers behind ETH converters, PLX, ZRG, MRVT1, MRVT2) walks the family's device
// list in cycles, fetches each attached device's current event under the family lock,
// decodes it into one HW_EVNT_DATA record and hands the record to StoreHW_Evnt, which
// stores it and pushes it to the subscribed workstations, and only then acknowledges the
// event to the device (under the family lock again): a stop or a kill of Server before the
// acknowledgement leaves the event on the device, which hands it over again to the next
// run, and the repeat check takes it once. A QX, PLX or
// ZRG device that does not answer gives a record marked IS_NO_REPLY (pushed, not stored);
// a silent terminal gives nothing. The first cycle after a start, and then one cycle every
// 21600 s, also brings each device's clock in line with the server's.
//
// Poll rounds of a family start at least HW_EVNT_POLL_MS apart (QX: before each converter).
// The threads run while the polling flag is set and their stop is not requested; they test
// both before every device and between a device's clock and event steps, so that a stop
// waits at most for the exchange in progress. A family lock is held only inside one
// operation (cDevLock), never across that test, and never while StoreHW_Evnt or the
// terminals' notification hand-off runs.
//
// The polling control (hw_evntpolling_ctl.h) starts and stops the threads; the device lists
// do not change while they run. The fetch and clock operations below are also what the
// device families' objects offer for polling; each takes the family lock itself.
#pragma once

#include <atomic>
#include <cstdint>
#include "f_mrvdata.h"
#include "hw_evnt_data.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/thread.h"
#include "prj/hw/inc/dev.h"
#include "prj/hw/inc/dev_data.h"

// The polling flag: 1 while the polling runs (set and cleared by the polling control).
extern std::atomic<LONG> HW_EvntPollingRun;

constexpr DWORD HW_EVNT_POLL_MS = 300;             // floor between two poll rounds of a family
constexpr std::int64_t HW_SYNCH_TIME_PERIOD = 21600;  // seconds between two clock checks

// Forgets the last event stored per device (the repeat check of the fetch): at the core's
// start, whose attachment may be to another database. Neither a start of the polling nor a
// reload of the configuration forgets them; a device's first event after this is looked up
// in the database (StoredHW_Evnt).
void ForgetLastHW_Evnts();

// The thread bodies; each returns 0 once the flag is cleared or its stop is requested.
DWORD QX_UDP_EvntsHandlerThrdFunct(WorkerThread& self);
DWORD PLX_UDP_EvntsHandlerThrdFunct(WorkerThread& self);
DWORD ZRG_UDP_EvntsHandlerThrdFunct(WorkerThread& self);
DWORD MRVT1_UDP_EvntsHandlerThrdFunct(WorkerThread& self);
DWORD MRVT2_UDP_EvntsHandlerThrdFunct(WorkerThread& self);

// ---- fetch operations --------------------------------------------------------------------
// Each takes the family lock (LT_EVNTS), points the family socket (QX: channel ch's socket)
// at the device and fetches its current event without acknowledging it: a copy of the
// event (valid until the next fetch of the family), null (no event, a refused or failed
// exchange after a reply, the lock not obtained), DEV_EVNT_NONE (the device answered that it
// holds no event) or DEV_EVNT_NO_REPLY (nothing answered).
// The Ack operations acknowledge the event fetched last from that device, under the lock
// again (nothing without it: the device hands the event over again).

T_DEV_EVNT* QX_UDP_LockFetchEvnt(int ch, DWORD IP, int port, BYTE addr);
T_DEV_EVNT* PLX_UDP_LockFetchEvnt(DWORD IP, DWORD SN);
T_DEV_EVNT* ZRG_UDP_LockFetchEvnt(DWORD IP, DWORD SN);
void QX_UDP_LockAckEvnt(int ch, DWORD IP, int port, BYTE addr);
void PLX_UDP_LockAckEvnt(DWORD IP, DWORD SN);
void ZRG_UDP_LockAckEvnt(DWORD IP, DWORD SN);

// The terminals' fetch: the terminal's event converted to the layout of the other families
// (MrvtEvntConvert), with its calendar record; never DEV_EVNT_NO_REPLY (a silent terminal
// gives null). The acknowledgement sets the pacing tick and takes a copy of it (LastCmdTick)
// under the lock.
struct T_MRVT_POLL {
  T_DEV_EVNT Evnt;
  T_MRVT_TM Tm;
  DWORD LastCmdTick;
  bool NoneHeld;  // the last fetch: the terminal answered that it holds no event
};
T_MRVT_POLL* MRVT1_UDP_LockFetchEvnt(DWORD IP, DWORD SN, DWORD* pTick);
T_MRVT_POLL* MRVT2_UDP_LockFetchEvnt(DWORD IP, DWORD SN, DWORD* pTick);
void MRVT1_UDP_LockAckEvnt(DWORD IP, DWORD SN, DWORD* pTick);
void MRVT2_UDP_LockAckEvnt(DWORD IP, DWORD SN, DWORD* pTick);

// A terminal event (year - 2000, month, day, hour, minute, second at bytes 4-9, local time;
// group 11, type 12; card or fingerprint record at 28-31) in the common layout: id as it
// came, time as seconds since 1970 most significant byte first, group at 10, type at 11,
// zeros, the card at 18-21. *pTm gets the calendar record of the local-time conversion.
void MrvtEvntConvert(const T_DEV_EVNT& raw, T_DEV_EVNT* pEvnt, T_MRVT_TM* pTm);

// ---- clock operations ---------------------------------------------------------------------
// Each takes the family lock (LT_SYNCH_TIME), reads the device clock and, when CheckDevTime
// says so, writes the server's time (not once the polling flag is cleared); a failed write
// is logged. Nothing without the lock.

void QX_UDP_SynchTime(int ch, DWORD IP, int port, BYTE addr);
void PLX_UDP_SynchTime(DWORD IP, DWORD SN);
void ZRG_UDP_SynchTime(DWORD IP, DWORD SN);
void MRVT1_UDP_SynchTime(DWORD IP, DWORD SN, DWORD* pTick);
void MRVT2_UDP_SynchTime(DWORD IP, DWORD SN, DWORD* pTick);

// ---- decoding -----------------------------------------------------------------------------

// Checks a fetched event against the family's event table (dType: 2 QX ... 6 MRVT2) and
// fills the event fields of a record whose D_TYPE, ID_DEV, SN and I_OBJ are set. An event
// outside the table is logged as the family logs it, gets 255 in its group or type byte and
// leaves the record's event fields 0; false then. `dev` gives the readers' directions and
// PassType; doorSensorUsed is the QX controller's (-1 not set, 0 not used, 1 used).
bool DecodeHW_Evnt(T_DEV_EVNT& ev, const T_DEV_COMMON& dev, LONG doorSensorUsed, HW_EVNT_DATA* p);
