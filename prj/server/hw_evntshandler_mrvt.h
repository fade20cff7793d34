// Internal to the two terminal polling units: what MRVT1 and MRVT2 share, written once for
// both family objects (whose operations have the same forms). A terminal's registration
// event (group MRVT1 8, MRVT2 7) of an odd type (an accepted registration) goes on to the
// terminals' notification thread after it was stored and acknowledged; the notify block is
// taken only after the family lock was left.
#pragma once

#include "dev_time.h"
#include "hw_evntshandler_int.h"
#include "log.h"
#include "platform/base/clock.h"
#include "udp_fam_dev.h"  // DEV_EVNT_NO_REPLY, DEV_CMMND_PORT

template <class DEV>
struct T_MRVT_FAM {
  DEV& Dev;
  HANDLE& hDevMtx;
  BYTE DType;     // DEV_TYPE_MRVT1_UDP or DEV_TYPE_MRVT2_UDP
  BYTE RegGroup;  // the registration group
  T_MRVT_POLL& Poll;  // written and read only by the family's polling thread
};

template <class DEV>
T_MRVT_POLL* MrvtLockFetchEvnt(const T_MRVT_FAM<DEV>& f, DWORD IP, DWORD SN, DWORD* pTick) {
  f.Poll.NoneHeld = false;
  cDevLock lock(f.hDevMtx, f.DType, LT_EVNTS);
  if (lock.State != 1) return nullptr;
  f.Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  T_DEV_EVNT* p = f.Dev.FetchEvnt(SN);
  // The fetch is not paced, but it is a command to the terminal: the next paced one keeps
  // its 100 ms after it.
  *pTick = GetTickCount();
  f.Poll.NoneHeld = p == DEV_EVNT_NONE;  // of this terminal's fetch alone
  if (!PollFetched(p)) return nullptr;
  MrvtEvntConvert(*p, &f.Poll.Evnt, &f.Poll.Tm);
  return &f.Poll;
}

// The acknowledgement, a command to the terminal too: the verdict on the registration keeps
// its 100 ms after it.
template <class DEV>
void MrvtLockAckEvnt(const T_MRVT_FAM<DEV>& f, DWORD IP, DWORD SN, DWORD* pTick) {
  cDevLock lock(f.hDevMtx, f.DType, LT_EVNTS);
  if (lock.State != 1) return;
  f.Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  f.Dev.AckEvnt(SN);
  *pTick = GetTickCount();
  f.Poll.LastCmdTick = *pTick;  // the tick is the family's: copied while the lock is held
}

template <class DEV>
void MrvtSynchTime(const T_MRVT_FAM<DEV>& f, DWORD IP, DWORD SN, DWORD* pTick) {
  cDevLock lock(f.hDevMtx, f.DType, LT_SYNCH_TIME);
  if (lock.State != 1) return;
  LOG_MSSG("SynchTime MRVT: %s %u", IPtoStr(IP), SN);
  f.Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  const DWORD devTime = static_cast<DWORD>(f.Dev.GetTime(SN, pTick));
  const DWORD t = CheckDevTime(devTime);
  // A stop does not wait for the write: the first cycle after the next start checks again.
  if (t == devTime || HW_EvntPollingRun.load() == 0) return;
  if (f.Dev.SetTime(SN, pTick, t) == -1) LOG_MSSG("Err. SetTime MRVT: %s %u", IPtoStr(IP), SN);
}

template <class DEV>
void MrvtPollDev(const T_MRVT_FAM<DEV>& f, WorkerThread& self, T_DEV_DATA* p, bool bSynch) {
  auto* pDev = static_cast<T_DEV_DATA_MRVT*>(p);
  const DWORD IP = pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val;
  const DWORD SN = pDev->DevData.Vals_MRVT_CONN.SN.Val;
  DWORD* pTick = &pDev->DevData.LastCmdTick;
  if (bSynch) {
    MrvtSynchTime(f, IP, SN, pTick);
    if (!PollRunning(self)) return;
  }
  T_MRVT_POLL* pPoll = MrvtLockFetchEvnt(f, IP, SN, pTick);
  HW_EVNT_DATA rec;
  T_DEV_EVNT* pEv = pPoll ? &pPoll->Evnt : f.Poll.NoneHeld ? DEV_EVNT_NONE : nullptr;
  const POLL_RSLT r = PollStore(pEv, f.DType, *pDev, SN, -1, nullptr, &rec);
  if (!pPoll) return;
  MrvtLockAckEvnt(f, IP, SN, pTick);
  if (r != POLL_EVNT || rec.EVNT_GROUP != f.RegGroup || (rec.EVNT_TYPE & 1) == 0) return;
  // The card is in host order now (StoreHW_Evnt converted the record).
  T_MRVT_NOTIFY n{IP, SN, f.DType, pPoll->LastCmdTick, pPoll->Tm, rec.ID_CARD, rec.IS_PASS, rec.IS_FP};
  PostMRVT_Notify(n);
}
