// Working-time terminal notifications, the persons and schedules lists (see f_mrvdata.h).
#include "f_mrvdata.h"

#include <cstdio>
#include <cstring>
#include "dev_data.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/kernel/named_event.h"
#include "prj/data/upload/pg_data.h"
#include "prj/funct/dbg_assert.h"
#include "u_db.h"

// Keeps the persons and their work schedules in memory and turns a registration at a terminal into
// the command that shows its verdict. Loading fills PWT_List, then WT_List, and then links persons
// and groups to schedules. A producer leaves a notification in MRVT_Notify and signals an event;
// the thread finds the person, judges the time under PWT_Lock and sends the command after
// releasing it. InitMRVT2_Data must come before StartMRVT_Notify, and FreeMRVT2_Data after the
// thread has ended, since the thread waits on those events.
C_LIST PWT_List;
C_LIST WT_List;
SRWLOCK PWT_Lock;

T_MRVT_NOTIFY MRVT_Notify;
CRITICAL_SECTION MRVT_NotifyLock;
HANDLE hEvnt_MRVT_Notify = nullptr;
HANDLE hEvnt_MRVT_Update = nullptr;
WorkerThread hThrd_MRVT_Notify;

T_ELEM_PWT::T_ELEM_PWT() : ID(0), ID_GROUP(0), ID_CARD(0), ID_FP(0), ID_WT_SCHEDULE(0) {
  ZeroHead();
  pWT = nullptr;
}

namespace {

// The indexes follow the column order of the SELECT in LoadRersoneData, so the two must change
// together.
void ReadRow_PWT(T_DB_TBL_FIELD* f, void*) {
  T_ELEM_PWT e;
  e.ID = f[0].ToU32();
  e.ID_GROUP = f[1].ToU32();
  e.ID_CARD = f[2].ToU32();
  e.ID_FP = f[3].ToU32();
  e.ID_WT_SCHEDULE = f[4].ToU32();
  PWT_List.Add(&e, sizeof e);
}

void ReadRow_WT_Id(T_DB_TBL_FIELD* f, void*) {
  // A row without these two fields stays out of the list, and a person who refers to it is then
  // linked to no schedule.
  if (f[0].Type == DB_TBL_FIELD_TYPE_UNDEFINED || f[3].Type == DB_TBL_FIELD_TYPE_UNDEFINED) return;
  T_ELEM_WT e;
  e.iE = f[0].ToU32();
  e.ID = static_cast<std::int32_t>(e.iE);
  WT_List.AddKeepId(&e, sizeof e);
}

// One segment of the schedule blob into the element's schedule.
bool Get_WT(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* pE = static_cast<T_ELEM_WT*>(user);
  ISC_STATUS_ARRAY status{};
  BYTE seg[W_SCHHEDULE_SIZE];
  unsigned short len = 0;
  const ISC_STATUS rc = isc_get_segment(status, blob, &len, sizeof seg, reinterpret_cast<ISC_SCHAR*>(seg));
  // isc_segment means the segment was longer than the buffer and a part of it was read;
  // isc_segstr_eof means the blob has ended. Neither counts as a failure.
  if (rc != 0 && status[1] != isc_segment && status[1] != isc_segstr_eof) {
    LogLocker hold;
    LOG_MSSG("GET_DATA_T. isc_get_segment. blob_seg_len: %u   cnt_Bytes: %u:", len,
             static_cast<unsigned>(W_SCHHEDULE_SIZE));
    DB_LogStatusLines(status);
    return false;
  }
  // No data comes with the end of the blob, so the parser is given a length of 0.
  if (status[1] == isc_segstr_eof) len = 0;
  WT_ReadSchedSeg(seg, len, pE->DATA);
  return true;
}

bool ReadWT_Data(T_ELEM_WT* pE) { return DB_ReadBlob("WT", "DATA", pE->ID, Get_WT, pE, 0); }

// Walks the list and returns the first match. The caller must hold PWT_Lock for as long as it uses
// the pointer.
T_ELEM_PWT* FindPerson(DWORD card, bool isFP) {
  for (LIST_ELEM* p = PWT_List.GetFirst(); p; p = p->pNE) {
    auto* pE = static_cast<T_ELEM_PWT*>(p);
    if ((isFP ? pE->ID_FP : pE->ID_CARD) == card) return pE;
  }
  return nullptr;
}

// Any type other than MRVT1 is treated as MRVT2. Both values are made int so that the two branches
// share a type.
int DefaultCmd(DWORD dType) {
  return dType == DEV_TYPE_MRVT1_UDP ? int{MRVT1_NOTIFY_WT_OK} : int{MRVT2_NOTIFY_WT_OK};
}

// The pacing tick of the terminal's own record (the one every other command to it keeps),
// null when the list holds no such terminal.
DWORD* TerminalTick(const DEV_LIST& list, DWORD IP, DWORD SN) {
  // Address and serial number must both match, so another terminal at the same address does not
  // share the tick. The pointer leads into the list record and is good only under the family lock.
  for (LIST_ELEM* p = list.GetFirst(); p; p = p->pNE) {
    auto* pDev = static_cast<T_DEV_DATA_MRVT*>(p);
    if (pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val == IP && pDev->DevData.Vals_MRVT_CONN.SN.Val == SN)
      return &pDev->DevData.LastCmdTick;
  }
  return nullptr;
}

// The verdict keeps the terminal's 100 ms after the command before it (the fetch's
// acknowledgement, a card write of another thread): paced by the record's own tick, read
// and written under the family lock like every other; the copy only when the record is gone.
template <class DEV>
void LockNotify(DEV& dev, const DEV_LIST& list, DWORD type, DWORD IP, DWORD SN, DWORD tick, int cmd) {
  cDevLock lock(DEV::hDevMtx, type, LT_EVNTS);
  // Without the lock the command is dropped and not tried again.
  if (lock.State != 1) return;
  DWORD* pTick = TerminalTick(list, IP, SN);
  dev.SetDstAddr(IP, DEV_CMMND_PORT);
  // With the record gone, the pacing works on the local parameter, and what is written to it is
  // lost on return.
  dev.CmmndData(cmd, SN, pTick ? pTick : &tick, nullptr, 0);
}

// Steps 2 to 9 of one notification; runs with the block's section held.
void NotifyOne(const T_MRVT_NOTIFY& n) {
  int cmd = DefaultCmd(n.D_TYPE);
  // Held until the verdict is computed, because pP and pWT point into lists that a reload clears.
  // The verdict is a copy, so the lock can go before the send. An unknown person, or one without a
  // schedule, gets no command.
  AcquireSRWLockShared(&PWT_Lock);
  T_ELEM_PWT* pP = FindPerson(n.ID_CARD, n.IS_FP != 0);
  if (!pP) {
    ReleaseSRWLockShared(&PWT_Lock);
    return;
  }
  T_ELEM_WT* pWT = pP->pWT;
  if (!pWT) {
    LOG_MSSG("Persone: %u   Card: %u   WRS: -", pP->ID, pP->ID_CARD);
    ReleaseSRWLockShared(&PWT_Lock);
    return;
  }
  LOG_MSSG("Persone: %u   Card: %u   WRS: %u | %u", pP->ID, pP->ID_CARD, static_cast<DWORD>(pWT->ID),
           pP->ID_WT_SCHEDULE);
  const T_MRVT_VERDICT v = MRVT_Verdict(pWT->DATA, n.Tm, n.IS_PASS, n.D_TYPE);
  ReleaseSRWLockShared(&PWT_Lock);
  LOG_MSSG("%s", v.Line);
  cmd = v.Cmd;
  if (n.D_TYPE == DEV_TYPE_MRVT1_UDP)
    MRVT1_LockNotify(n.IP, n.SN, n.LastCmdTick, cmd);
  else
    MRVT2_LockNotify(n.IP, n.SN, n.LastCmdTick, cmd);
}

}  // namespace

T_ELEM_WT* FindWT(DWORD id) {
  if (id == 0) return nullptr;
  for (LIST_ELEM* p = WT_List.GetFirst(); p; p = p->pNE) {
    auto* pE = static_cast<T_ELEM_WT*>(p);
    if (static_cast<DWORD>(pE->ID) == id) return pE;
  }
  return nullptr;
}

bool LoadRersoneData() {
  LOG_MSSG("LoadRersoneData");
  PWT_List.Clear();
  // The list was emptied beforehand, so a failed query does not bring the former persons back.
  return DB_Select("SELECT ID, ID_GROUP, ID_CARD, ID_FP, ID_WT_SCHEDULE FROM STAFF  ORDER BY ID_CARD", 5,
                   ReadRow_PWT, nullptr);
}

void LinkPWT_Schedules() {
  // Groups come first, because persons without a schedule of their own take the link from their
  // group in the second loop.
  for (LIST_ELEM* p = PG_Tree.GetFirst(); p; p = p->pNE) {
    auto* pG = static_cast<T_ELEM_PG*>(p);
    if (T_ELEM_WT* pWT = FindWT(pG->Data.Id_WT)) pG->Data.pE_WT = pWT;
  }
  for (LIST_ELEM* p = PWT_List.GetFirst(); p; p = p->pNE) {
    auto* pP = static_cast<T_ELEM_PWT*>(p);
    if (pP->ID_WT_SCHEDULE != 0) {
      // There is no fallback to the group here: with ID_WT_SCHEDULE 7 and no schedule 7 in WT_List
      // the person gets null, even if the group has a schedule.
      pP->pWT = FindWT(pP->ID_WT_SCHEDULE);
    } else {
      T_ELEM_PG* pG = FindPG(pP->ID_GROUP);
      pP->pWT = pG ? static_cast<T_ELEM_WT*>(pG->Data.pE_WT) : nullptr;
    }
    if (!pP->pWT)
      LOG_MSSG(" Od_P: %u   Group: %u   Card: %u   WTS: %u   NULL", pP->ID, pP->ID_GROUP, pP->ID_CARD,
               pP->ID_WT_SCHEDULE);
  }
}

bool Loadlist_PWTData() {
  WT_List.Clear();
  LOG_MSSG("Loadlist_PWTData");
  T_DB_TBL_FIELD vals[NUM_OF_FIELDS_WT];
  if (!DB_Select("WT", arr_FieldNames_WT, NUM_OF_FIELDS_WT, nullptr, ReadRow_WT_Id, nullptr, vals)) return false;
  // The query above delivers the IDs; the blobs are read afterwards, one schedule at a time. A
  // blob that cannot be read does not end the load.
  for (LIST_ELEM* p = WT_List.GetFirst(); p; p = p->pNE) ReadWT_Data(static_cast<T_ELEM_WT*>(p));
  LinkPWT_Schedules();
  return true;
}

bool LoadMRV_Data() {
  LOG_MSSG("LoadMRV_Data");
  // The persons must be in place first, since the linking at the end of Loadlist_PWTData walks
  // them.
  if (!LoadRersoneData()) return false;
  return Loadlist_PWTData();
}

// ---- the notification ------------------------------------------------------------------

bool InitMRVT2_Data() {
  InitializeCriticalSection(&MRVT_NotifyLock);
  // Created unsignalled, so the thread sleeps until the first notification is posted.
  if (!hEvnt_MRVT_Notify) hEvnt_MRVT_Notify = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!hEvnt_MRVT_Notify) {
    LOG_ERR("CreateEvent: Notify");
    return false;
  }
  if (!hEvnt_MRVT_Update) hEvnt_MRVT_Update = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!hEvnt_MRVT_Update) {
    LOG_ERR("CreateEvent:Update");
    return false;
  }
  return true;
}

void FreeMRVT2_Data() {
  if (hEvnt_MRVT_Notify) CloseHandle(hEvnt_MRVT_Notify);
  if (hEvnt_MRVT_Update) CloseHandle(hEvnt_MRVT_Update);
  // Cleared handles make PostMRVT_Notify skip its signal and StartMRVT_Notify refuse to start.
  hEvnt_MRVT_Notify = hEvnt_MRVT_Update = nullptr;
  DeleteCriticalSection(&MRVT_NotifyLock);
}

void PostMRVT_Notify(const T_MRVT_NOTIFY& n) {
  {
    // The thread keeps this section while it sends a command, so a producer may wait here for that
    // long. It is left before the signal, so the woken thread does not run into it.
    CsGuard hold(&MRVT_NotifyLock);
    MRVT_Notify = n;
  }
  if (hEvnt_MRVT_Notify) SetEvent(hEvnt_MRVT_Notify);
}

int MRVT_WeekDay(const T_MRVT_TM& tm) {
  // Sunday 0 becomes -1 and then 6, Monday 1 becomes 0, Saturday 6 becomes 5. The remainder keeps
  // a larger weekday inside the day array.
  const int d = tm.tm_wday - 1;
  return d < 0 ? 6 : d % WT_DAYS;
}

T_MRVT_VERDICT MRVT_Verdict(const W_SCHHEDULE& s, const T_MRVT_TM& tm, BYTE isPass, DWORD dType) {
  const bool mrvt1 = dType == DEV_TYPE_MRVT1_UDP;
  const W_SCHHEDULE_DAY& d = s.Day[MRVT_WeekDay(tm)];
  const std::int32_t t = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  // Starts as on time; the branches change the command only when a tolerance is exceeded.
  T_MRVT_VERDICT v{DefaultCmd(dType), {}};
  if (isPass == 6) {
    // In seconds: with a start of 09:00 (32400) and a tolerance of 300, 09:05:00 gives 300 and is
    // on time, 09:05:01 gives 301 and is late. Arriving before the start gives a negative value
    // and is on time.
    const std::int32_t late = t - (d.StartH * 3600 + d.StartM * 60);
    const bool bad = late > s.LateTol;
    if (bad) v.Cmd = mrvt1 ? int{MRVT1_NOTIFY_WT_ERR} : int{MRVT2_NOTIFY_WT_LATE};
    // The line shows no seconds, so an OK and a LATE entry can carry the same minute.
    std::snprintf(v.Line, sizeof v.Line, bad ? "In LATE: %02i:%02i | %02i:%02i" : "In OK: %02i:%02i | %02i:%02i",
                  tm.tm_hour, tm.tm_min, d.StartH, d.StartM);
  } else {
    // Reached for every value other than 6. With an end of 18:00 (64800) and a tolerance of 600,
    // leaving at 17:49:59 (64199) gives 601 and is early; leaving after the end gives a negative
    // value.
    const std::int32_t early = (d.EndH * 3600 + d.EndM * 60) - t;
    const bool bad = early > s.EarlyTol;
    if (bad) v.Cmd = mrvt1 ? int{MRVT1_NOTIFY_WT_ERR} : int{MRVT2_NOTIFY_WT_LEAVE};
    std::snprintf(v.Line, sizeof v.Line,
                  bad ? "Out EARLY: %02i:%02i | %02i:%02i" : "Out OK: %02i:%02i | %02i:%02i", tm.tm_hour,
                  tm.tm_min, d.EndH, d.EndM);
  }
  return v;
}

DWORD MRVT_NotifyThrdFunct(WorkerThread& self) {
  const HANDLE ev[2] = {hEvnt_MRVT_Notify, hEvnt_MRVT_Update};
  while (!self.StopRequested()) {
    // When both events are set, the lower index wins, so a waiting notification is still handled
    // before the stop test ends the loop.
    const DWORD w = WaitForMultipleObjects(2, ev, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0 + 1) continue;  // Update: only the stop test
    // A failed wait ends the thread; going on would spin without sleeping.
    if (w != WAIT_OBJECT_0) break;
    // Held through the whole of NotifyOne, which reads MRVT_Notify by reference while a producer
    // might want to replace it.
    CsGuard hold(&MRVT_NotifyLock);
    NotifyOne(MRVT_Notify);
  }
  return 0;
}

bool StartMRVT_Notify() {
  if (!hEvnt_MRVT_Notify || !hEvnt_MRVT_Update) return false;
  // The wait has no time-out, so the stop flag alone would not wake the thread; the callback
  // signals Update for that.
  if (!hThrd_MRVT_Notify.Start([](WorkerThread& self) { MRVT_NotifyThrdFunct(self); },
                               [] { SetEvent(hEvnt_MRVT_Update); })) {
    LOG_ERR("CreateThread(hThrd_MRVT_Notify)");
    return false;
  }
  return true;
}

bool StopMRVT_Notify(DWORD ms) {
  hThrd_MRVT_Notify.RequestStop();
  // After false the thread may still use the events and the section, so they must not be freed
  // yet.
  if (hThrd_MRVT_Notify.Join(ms)) return true;
  LOG_MSSG("hThrd_MRVT_Notify: not ended in %u ms", ms);
  return false;
}

void MRVT1_LockNotify(DWORD IP, DWORD SN, DWORD tick, int cmd) {
  // Device object, list and type must belong to the same family; with the other list the record
  // would not be found and the pacing would fall back to the caller's tick.
  LockNotify(MRVT1_UDP_Dev, DevList_MRVT1, DEV_TYPE_MRVT1_UDP, IP, SN, tick, cmd);
}

void MRVT2_LockNotify(DWORD IP, DWORD SN, DWORD tick, int cmd) {
  LockNotify(MRVT2_UDP_Dev, DevList_MRVT2, DEV_TYPE_MRVT2_UDP, IP, SN, tick, cmd);
}
