// The MRVT2 polling thread and the MRVT2 fetch and clock operations (see
// hw_evntshandler.h). A silent terminal gives no record; registrations (group 7) go on to
// the notification thread.
#include "hw_evntshandler_mrvt.h"
#include "mrvt2_udp_dev.h"

namespace {

T_MRVT_POLL MRVT2_Poll;
const T_MRVT_FAM<_MRVT2_UDP_DEV> MRVT2_PollFam{MRVT2_UDP_Dev, _MRVT2_UDP_DEV::hDevMtx, DEV_TYPE_MRVT2_UDP, 7,
                                               MRVT2_Poll};

void PollMRVT2(WorkerThread& self, T_DEV_DATA* p, bool bSynch) { MrvtPollDev(MRVT2_PollFam, self, p, bSynch); }

}  // namespace

T_MRVT_POLL* MRVT2_UDP_LockFetchEvnt(DWORD IP, DWORD SN, DWORD* pTick) {
  return MrvtLockFetchEvnt(MRVT2_PollFam, IP, SN, pTick);
}

void MRVT2_UDP_LockAckEvnt(DWORD IP, DWORD SN, DWORD* pTick) { MrvtLockAckEvnt(MRVT2_PollFam, IP, SN, pTick); }

void MRVT2_UDP_SynchTime(DWORD IP, DWORD SN, DWORD* pTick) { MrvtSynchTime(MRVT2_PollFam, IP, SN, pTick); }

DWORD MRVT2_UDP_EvntsHandlerThrdFunct(WorkerThread& self) {
  PollDevList(self, DevList_MRVT2, PollMRVT2);
  return 0;
}
