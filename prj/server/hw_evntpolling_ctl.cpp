// Event polling control (see hw_evntpolling_ctl.h).
#include "hw_evntpolling_ctl.h"

#include <chrono>
#include <mutex>
#include "f_mrvdata.h"
#include "hw_evntshandler.h"
#include "hw_mrvt1_evmtalive.h"
#include "log.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"

WorkerThread hThrd_QX_RS485_Evnts;
WorkerThread hThrd_QX_UDP_Evnts;
WorkerThread hThrd_PLX_UDP_Evnts;
WorkerThread hThrd_ZRG_UDP_Evnts;
WorkerThread hThrd_MRVT1_UDP_Evnts;
WorkerThread hThrd_MRVT2_UDP_Evnts;

namespace {

// Start, stop and reload run on the control window's thread and on the hardware command
// thread; one at a time. Recursive: a failed start stops what it started.
std::recursive_mutex CtlLock;

using THRD_FN = DWORD (*)(WorkerThread&);

// One family thread: what it is called in the log, its family's name and device list.
struct T_FAM_THRD {
  const char* Name;
  const char* Fam;
  WorkerThread* pThrd;
  THRD_FN Fn;
  const DEV_LIST* pList;
};

const T_FAM_THRD FamThrds[] = {
    {"hThrd_QX_UDP_Evnts", "ETH", &hThrd_QX_UDP_Evnts, QX_UDP_EvntsHandlerThrdFunct, &DevList_ETH},
    {"hThrd_PLX_UDP_Evnts", "PLX", &hThrd_PLX_UDP_Evnts, PLX_UDP_EvntsHandlerThrdFunct, &DevList_PLX},
    {"hThrd_ZRG_UDP_Evnts", "ZRG", &hThrd_ZRG_UDP_Evnts, ZRG_UDP_EvntsHandlerThrdFunct, &DevList_ZRG},
    {"hThrd_MRVT1_UDP_Evnts", "MRVT1", &hThrd_MRVT1_UDP_Evnts, MRVT1_UDP_EvntsHandlerThrdFunct, &DevList_MRVT1},
    {"hThrd_MRVT2_UDP_Evnts", "MRVT2", &hThrd_MRVT2_UDP_Evnts, MRVT2_UDP_EvntsHandlerThrdFunct, &DevList_MRVT2},
};

// Every thread of the set in the stop order, with its name.
struct T_SET_THRD {
  const char* Name;
  WorkerThread* pThrd;
};
const T_SET_THRD SetThrds[] = {
    {"hThrd_QX_RS485_Evnts", &hThrd_QX_RS485_Evnts},   {"hThrd_QX_UDP_Evnts", &hThrd_QX_UDP_Evnts},
    {"hThrd_PLX_UDP_Evnts", &hThrd_PLX_UDP_Evnts},     {"hThrd_ZRG_UDP_Evnts", &hThrd_ZRG_UDP_Evnts},
    {"hThrd_MRVT1_UDP_Evnts", &hThrd_MRVT1_UDP_Evnts}, {"hThrd_MRVT2_UDP_Evnts", &hThrd_MRVT2_UDP_Evnts},
    {"hThrd_MRVT_Notify", &hThrd_MRVT_Notify},         {"hThrd_MRVT1_EvntAlive", &hThrd_MRVT1_EvntAlive},
};

bool StartFamThrd(const T_FAM_THRD& f) {
  const DWORD n = f.pList->GetCnt();
  if (n == 0) {
    LOG_MSSG("%s: 0 devices", f.Fam);
    return true;
  }
  LOG_MSSG("%s: %u devices", f.Fam, n);
  const THRD_FN fn = f.Fn;
  if (f.pThrd->Start([fn](WorkerThread& self) { fn(self); })) return true;
  LOG_ERR("CreateThread(%s)", f.Name);
  return false;
}

bool StartTerminalThrds() {
  if (!StartMRVT_Notify()) {
    LOG_MSSG("StartHW_EvntPolling. hThrd_MRVT_Notify not started");
    return false;
  }
  return InitMRVT1_EvntAlive();
}

// The notification thread and the listener are stopped through their own modules, which
// also close the listener's socket once it has ended.
bool JoinSetThrd(const T_SET_THRD& t, DWORD ms) {
  bool ended;
  if (t.pThrd == &hThrd_MRVT_Notify) ended = StopMRVT_Notify(ms);
  else if (t.pThrd == &hThrd_MRVT1_EvntAlive) ended = StopMRVT1_EvntAlive(ms);
  else ended = t.pThrd->Join(ms);
  if (!ended) LOG_MSSG("%s: not ended in %u ms", t.Name, ms);
  return ended;
}

}  // namespace

bool StartHW_EvntPolling() {
  std::lock_guard<std::recursive_mutex> hold(CtlLock);
  LOG_MSSG("StartHW_EvntPolling");
  HW_EvntPollingRun = 1;
  for (const T_FAM_THRD& f : FamThrds) {
    if (StartFamThrd(f)) continue;
    StopHW_EvntPolling();
    return false;
  }
  if (!hThrd_MRVT1_UDP_Evnts.Running() && !hThrd_MRVT2_UDP_Evnts.Running()) return true;
  if (StartTerminalThrds()) return true;
  StopHW_EvntPolling();
  return false;
}

bool StopHW_EvntPolling() {
  std::lock_guard<std::recursive_mutex> hold(CtlLock);
  HW_EvntPollingRun = 0;
  // All are asked first, so that they wind down together rather than one after another.
  for (const T_SET_THRD& t : SetThrds) t.pThrd->RequestStop();
  bool all = true;
  for (const T_SET_THRD& t : SetThrds) all = JoinSetThrd(t, HW_THRD_STOP_MS) && all;
  return all;
}

bool WaitHW_EvntPolling(DWORD ms) {
  std::lock_guard<std::recursive_mutex> hold(CtlLock);
  // The joins wait in real time, so the bound is real time too.
  using std::chrono::steady_clock;
  const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(ms);
  bool all = true;
  for (const T_SET_THRD& t : SetThrds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - steady_clock::now()).count();
    if (t.pThrd->Running()) all = JoinSetThrd(t, left > 0 ? static_cast<DWORD>(left) : 0) && all;
    else JoinSetThrd(t, 0);  // an ended thread: joined, the listener's socket closed
  }
  return all;
}

bool ReloadHW_Cnfg() {
  std::lock_guard<std::recursive_mutex> hold(CtlLock);
  if (!StopHW_EvntPolling() && !WaitHW_EvntPolling(HW_THRD_LATE_STOP_MS)) {
    LOG_MSSG("ReloadHW_Cnfg. Потоки опроса не завершились, конфигурация не перезагружена");
    return false;
  }
  AcquireSRWLockExclusive(&PWT_Lock);
  LoadHW_Cnfg();
  LoadPG_Server();
  LoadMRV_Data();
  ReleaseSRWLockExclusive(&PWT_Lock);
  return StartHW_EvntPolling();
}
