// Working-time terminal notifications: the persons the terminals know (PWT_List) and the
// work schedules (WT_List), both loaded from the database and kept current by the client
// protocol's update notifications, and the notification thread that answers every accepted
// registration on an MRVT1 or MRVT2 terminal with its verdict: on time, late arrival or
// early departure, judged against the person's schedule (or, without one of the person's
// own, the group's).
//
// PWT_Lock guards PWT_List, WT_List and the schedule links of PG_Tree: taken exclusively by
// the update notifications and the configuration reload, shared by the card and
// fingerprint workers and the notification thread.
//
// The producers (the terminals' polling threads) fill the one pending notification under
// its critical section and signal Notify; a notification written before the thread took
// the previous one replaces it. Lock order in the thread: the block's critical section,
// PWT_Lock (released before anything is sent), the terminal family's lock. The polling
// threads take the block's section only after releasing their family lock.
#pragma once

#include <cstdint>
#include "prj/funct/list.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/critical_section.h"
#include "platform/kernel/srw_lock.h"
#include "platform/kernel/thread.h"
#include "schema/wt/w_schhedule.h"

struct T_ELEM_PG;

// One person of STAFF as the terminals need it (NULL columns read as 0).
struct T_ELEM_PWT : T_ELEM_HEAD {
  DWORD ID;
  DWORD ID_GROUP;
  DWORD ID_CARD;
  DWORD ID_FP;
  DWORD ID_WT_SCHEDULE;
  LINK_SLOT<T_ELEM_WT> pWT;  // the schedule in force; null when none

  T_ELEM_PWT();
};

extern C_LIST PWT_List;  // ordered by ID_CARD as loaded; new persons at the tail
extern C_LIST WT_List;   // T_ELEM_WT; iE and ID are WT.ID
extern SRWLOCK PWT_Lock;

// Loads both lists (the persons first; the schedules only when that worked) and links
// groups and persons to their schedules; true when both loads worked. The caller holds
// PWT_Lock exclusively once other threads read the lists.
bool LoadMRV_Data();
bool LoadRersoneData();
bool Loadlist_PWTData();
// The links of the end of Loadlist_PWTData, on their own: every group of PG_Tree to the
// schedule of its Id_WT (left as it was when none matches), every person to its own
// schedule, or, with ID_WT_SCHEDULE 0, to its group's.
void LinkPWT_Schedules();
// The schedule of WT_List with that ID, null when none (or for 0).
T_ELEM_WT* FindWT(DWORD id);

// ---- the notification ------------------------------------------------------------------

// The calendar record of the registration, as the local-time conversion fills it.
struct T_MRVT_TM {
  std::int32_t tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
};

struct T_MRVT_NOTIFY {
  DWORD IP;           // the terminal's IPv4 address, network order
  DWORD SN;           // its serial number as the device list holds it
  DWORD D_TYPE;       // 5 MRVT1, 6 MRVT2
  DWORD LastCmdTick;  // a copy of the terminal's pacing tick (used when its record is gone)
  T_MRVT_TM Tm;       // when the person passed
  DWORD ID_CARD;      // the card number, or the fingerprint record when IS_FP (host order)
  BYTE IS_PASS;       // 6 entry, 7 exit
  BYTE IS_FP;         // 0 card, 1 fingerprint
};

extern T_MRVT_NOTIFY MRVT_Notify;   // the pending notification
extern CRITICAL_SECTION MRVT_NotifyLock;
extern HANDLE hEvnt_MRVT_Notify;    // auto-reset: a notification waits
extern HANDLE hEvnt_MRVT_Update;    // auto-reset: wakes the thread without one

// Creates the two events; false (logged) when one cannot be created.
bool InitMRVT2_Data();
void FreeMRVT2_Data();

// Producer side: replaces the pending notification and signals Notify.
void PostMRVT_Notify(const T_MRVT_NOTIFY& n);

// Monday 0 ... Sunday 6 from the calendar record's weekday (Sunday 0).
int MRVT_WeekDay(const T_MRVT_TM& tm);
// The verdict on a registration: the display command of the terminal family (MRVT1 33 on
// time, 34 late or early; MRVT2 45, 46 late, 47 early) and the line for the log. The
// day's entry of the schedule and its two tolerances decide; a lateness or early leave
// equal to its tolerance is on time.
struct T_MRVT_VERDICT {
  int Cmd;
  char Line[64];
};
T_MRVT_VERDICT MRVT_Verdict(const W_SCHHEDULE& s, const T_MRVT_TM& tm, BYTE isPass, DWORD dType);

// The notification thread; loops until its stop is requested (hThrd_MRVT_Notify's stop
// signals Update, so it never stays in its wait).
DWORD MRVT_NotifyThrdFunct(WorkerThread& self);
extern WorkerThread hThrd_MRVT_Notify;
bool StartMRVT_Notify();
// Requests the stop and joins at most `ms`; false (logged) when the thread still runs.
bool StopMRVT_Notify(DWORD ms);

// The display command to a terminal under its family lock (LT_EVNTS), towards IP:7001,
// without payload, paced by the pacing tick of the terminal's record in its device list (by
// address and serial number; `tick`, the caller's copy, only when there is none). The
// result is not used.
void MRVT1_LockNotify(DWORD IP, DWORD SN, DWORD tick, int cmd);
void MRVT2_LockNotify(DWORD IP, DWORD SN, DWORD tick, int cmd);
