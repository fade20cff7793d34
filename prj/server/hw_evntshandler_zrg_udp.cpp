// The ZRG polling thread and the ZRG fetch and clock operations (see hw_evntshandler.h).
#include "dev_time.h"
#include "hw_evntshandler_int.h"
#include "log.h"
#include "zrg_udp_dev.h"

namespace {

// Written and read only by the ZRG polling thread.
T_DEV_EVNT ZRG_PollEvnt;

constexpr const char* kNoReplyLine = "ZRG. NO_REPLY                                      ";

void PollZRG(WorkerThread& self, T_DEV_DATA* p, bool bSynch) {
  auto* pDev = static_cast<T_DEV_DATA_ZRG*>(p);
  const DWORD IP = pDev->DevData.Vals_ZRG_CONN.IP_ADDR.Val;
  const DWORD SN = pDev->DevData.Vals_ZRG_CONN.SN.Val;
  if (bSynch) {
    ZRG_UDP_SynchTime(IP, SN);
    if (!PollRunning(self)) return;
  }
  HW_EVNT_DATA rec;
  T_DEV_EVNT* pEv = ZRG_UDP_LockFetchEvnt(IP, SN);
  PollStore(pEv, DEV_TYPE_ZRG_UDP, *pDev, SN, -1, kNoReplyLine, &rec);
  if (PollFetched(pEv)) ZRG_UDP_LockAckEvnt(IP, SN);
}

}  // namespace

T_DEV_EVNT* ZRG_UDP_LockFetchEvnt(DWORD IP, DWORD SN) {
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_EVNTS);
  if (lock.State != 1) return nullptr;
  ZRG_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  T_DEV_EVNT* p = ZRG_UDP_Dev.FetchEvnt(SN);
  if (!PollFetched(p)) return p;
  ZRG_PollEvnt = *p;
  return &ZRG_PollEvnt;
}

void ZRG_UDP_LockAckEvnt(DWORD IP, DWORD SN) {
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_EVNTS);
  if (lock.State != 1) return;
  ZRG_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  ZRG_UDP_Dev.AckEvnt(SN);
}

void ZRG_UDP_SynchTime(DWORD IP, DWORD SN) {
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_SYNCH_TIME);
  if (lock.State != 1) return;
  LOG_MSSG("SynchTime ZRG: %s %u", IPtoStr(IP), SN);
  ZRG_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  const DWORD devTime = static_cast<DWORD>(ZRG_UDP_Dev.Cmmnd(ZRG_GET_TIME, SN, ZRG_PAYLOAD_NONE));
  const DWORD t = CheckDevTime(devTime);
  // A stop does not wait for the write: the first cycle after the next start checks again.
  if (t == devTime || HW_EvntPollingRun.load() == 0) return;
  if (ZRG_UDP_Dev.CmmndData(ZRG_SET_TIME, SN, &t, 4) == -1) LOG_MSSG("Err. SetTime ZRG: %s %u", IPtoStr(IP), SN);
}

DWORD ZRG_UDP_EvntsHandlerThrdFunct(WorkerThread& self) {
  PollDevList(self, DevList_ZRG, PollZRG);
  return 0;
}
