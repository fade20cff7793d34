// The PLX polling thread and the PLX fetch and clock operations (see hw_evntshandler.h).
// A controller that does not answer gives a no-reply record; nothing is logged for it, nor
// for an event outside the table.
#include "dev_time.h"
#include "hw_evntshandler_int.h"
#include "log.h"
#include "plx_udp_dev.h"

namespace {

// Written and read only by the PLX polling thread.
T_DEV_EVNT PLX_PollEvnt;

void PollPLX(WorkerThread& self, T_DEV_DATA* p, bool bSynch) {
  auto* pDev = static_cast<T_DEV_DATA_PLX*>(p);
  const DWORD IP = pDev->DevData.Vals_PLX_CONN.IP_ADDR.Val;
  const DWORD SN = pDev->DevData.Vals_PLX_CONN.SN.Val;
  if (bSynch) {
    PLX_UDP_SynchTime(IP, SN);
    if (!PollRunning(self)) return;
  }
  HW_EVNT_DATA rec;
  T_DEV_EVNT* pEv = PLX_UDP_LockFetchEvnt(IP, SN);
  PollStore(pEv, DEV_TYPE_PLX_UDP, *pDev, SN, -1, nullptr, &rec);
  if (PollFetched(pEv)) PLX_UDP_LockAckEvnt(IP, SN);
}

}  // namespace

T_DEV_EVNT* PLX_UDP_LockFetchEvnt(DWORD IP, DWORD SN) {
  cDevLock lock(_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP, LT_EVNTS);
  if (lock.State != 1) return nullptr;
  PLX_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  T_DEV_EVNT* p = PLX_UDP_Dev.FetchEvnt(SN);
  if (!PollFetched(p)) return p;
  PLX_PollEvnt = *p;
  return &PLX_PollEvnt;
}

void PLX_UDP_LockAckEvnt(DWORD IP, DWORD SN) {
  cDevLock lock(_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP, LT_EVNTS);
  if (lock.State != 1) return;
  PLX_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  PLX_UDP_Dev.AckEvnt(SN);
}

void PLX_UDP_SynchTime(DWORD IP, DWORD SN) {
  cDevLock lock(_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP, LT_SYNCH_TIME);
  if (lock.State != 1) return;
  LOG_MSSG("SynchTime PLX: %s %u", IPtoStr(IP), SN);
  PLX_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  const DWORD devTime = static_cast<DWORD>(PLX_UDP_Dev.Cmmnd(PLX_GET_TIME, SN, UDP_FAM_NO_VAL));
  const DWORD t = CheckDevTime(devTime);
  // A stop does not wait for the write: the first cycle after the next start checks again.
  if (t == devTime || HW_EvntPollingRun.load() == 0) return;
  if (PLX_UDP_Dev.CmmndData(PLX_SET_TIME, SN, &t, UDP_FAM_KIND_4) == -1)
    LOG_MSSG("Err. SetTime PLX: %s %u", IPtoStr(IP), SN);
}

DWORD PLX_UDP_EvntsHandlerThrdFunct(WorkerThread& self) {
  PollDevList(self, DevList_PLX, PollPLX);
  return 0;
}
