// Internal to the polling units (hw_evntshandler*.cpp): the cycle state every family thread
// keeps and the steps they share: the run test, the 300 ms throttle, the clock-check flag,
// the record of one fetch, and the walk of a device list.
#pragma once

#include <cstdint>
#include "hw_evntshandler.h"

// Per thread: the tick of the previous round and when the clocks are next checked.
struct T_POLL_CYCLE {
  DWORD PrevTick;
  std::int64_t NextSynch = 0;  // 0: the first cycle checks every clock
  bool bSynch = false;         // this cycle checks the clocks
  T_POLL_CYCLE();
};

// The flag is set and the thread's stop is not requested.
bool PollRunning(WorkerThread& self);
// Sleeps for what is left of HW_EVNT_POLL_MS since the previous round (woken by a stop).
void PollThrottle(WorkerThread& self, T_POLL_CYCLE& c);
// At the start of a cycle: sets bSynch when the next check is due, and the time after it.
void PollSynchFlag(T_POLL_CYCLE& c);

enum POLL_RSLT : int {
  POLL_NONE = 0,      // no event: nothing recorded
  POLL_NO_REPLY = 1,  // the no-reply record was handed on
  POLL_INVALID = 2,   // an event outside the table was handed on with its fields 0
  POLL_EVNT = 3,      // a valid event was handed on
};
// Builds the record of one fetch result and hands it to StoreHW_Evnt: D_TYPE, ID_DEV (the
// record's iE), SN and I_OBJ (its iAO), then the no-reply mark (logging noReplyLine when
// given) or the decoded event. The record stays readable (converted) afterwards. A valid
// event equal to the last one of that device (SN, ID_EVNT and T; for a device's first
// event since the core's start, one found stored) was stored already: POLL_NONE. Null and
// DEV_EVNT_NONE record nothing (POLL_NONE); DEV_EVNT_NONE also tells the repeat check that
// the device holds nothing fetched before.
POLL_RSLT PollStore(T_DEV_EVNT* pEv, BYTE dType, const T_DEV_DATA& dev, DWORD SN, LONG doorSensorUsed,
                    const char* noReplyLine, HW_EVNT_DATA* pRec);

// A fetch that brought an event (not null, DEV_EVNT_NONE or DEV_EVNT_NO_REPLY): once
// PollStore has stored it, or found it stored, it is acknowledged.
inline bool PollFetched(const T_DEV_EVNT* pEv) { return pEv && pEv != DEV_EVNT_NO_REPLY && pEv != DEV_EVNT_NONE; }

// One device of a list (its clock when bSynch, then its event).
using POLL_DEV_FN = void (*)(WorkerThread& self, T_DEV_DATA* pDev, bool bSynch);
// The cycles of the PLX, ZRG, MRVT1 and MRVT2 threads: throttle, clock flag, then every
// device with an access object, in list order, while the thread runs.
void PollDevList(WorkerThread& self, const DEV_LIST& list, POLL_DEV_FN fn);
