// The MRVT1 polling thread and the MRVT1 fetch and clock operations (see
// hw_evntshandler.h). A silent terminal gives no record; registrations (group 8) go on to
// the notification thread.
#include "hw_evntshandler_mrvt.h"
#include "mrvt1_udp_dev.h"

namespace {

T_MRVT_POLL MRVT1_Poll;
const T_MRVT_FAM<_MRVT1_UDP_DEV> MRVT1_PollFam{MRVT1_UDP_Dev, _MRVT1_UDP_DEV::hDevMtx, DEV_TYPE_MRVT1_UDP, 8,
                                               MRVT1_Poll};

void PollMRVT1(WorkerThread& self, T_DEV_DATA* p, bool bSynch) { MrvtPollDev(MRVT1_PollFam, self, p, bSynch); }

}  // namespace

T_MRVT_POLL* MRVT1_UDP_LockFetchEvnt(DWORD IP, DWORD SN, DWORD* pTick) {
  return MrvtLockFetchEvnt(MRVT1_PollFam, IP, SN, pTick);
}

void MRVT1_UDP_LockAckEvnt(DWORD IP, DWORD SN, DWORD* pTick) { MrvtLockAckEvnt(MRVT1_PollFam, IP, SN, pTick); }

void MRVT1_UDP_SynchTime(DWORD IP, DWORD SN, DWORD* pTick) { MrvtSynchTime(MRVT1_PollFam, IP, SN, pTick); }

DWORD MRVT1_UDP_EvntsHandlerThrdFunct(WorkerThread& self) {
  PollDevList(self, DevList_MRVT1, PollMRVT1);
  return 0;
}
