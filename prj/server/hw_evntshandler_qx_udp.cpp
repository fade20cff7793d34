// The polling thread of the QX controllers behind ETH converters, and their fetch and clock
// operations (see hw_evntshandler.h). The thread walks every converter, its channels 0 to
// 2 and on each channel the 16 bus slots; a slot is polled when it names a controller
// (SN and address set) whose record is linked and attached to an access object. The
// controller in slot k answers at bus address k + 1 on the converter's port 7005 + channel,
// through that channel's socket. Rounds are throttled per converter.
#include "dev_time.h"
#include "eth_udp_dev.h"
#include "hw_evntshandler_int.h"
#include "log.h"

namespace {

// Written and read only by the QX polling thread.
T_DEV_EVNT QX_UDP_PollEvnt;

constexpr const char* kNoReplyLine = "QX_UDP NO_REPLY                                      ";

bool ValidCh(int ch) { return ch >= 0 && ch < NUM_OF_ETH_CH; }

bool SlotSet(DWORD v) { return v != 0 && v != DEV_VAL_NONE; }

void PollSlot(WorkerThread& self, int ch, DWORD IP, int slot, const T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& ref,
              bool bSynch) {
  if (!SlotSet(ref.SN) || !SlotSet(ref.iDev)) return;
  T_DEV_DATA_QX_UDP* pDev = ref.pDevData.get();
  if (!pDev || pDev->Data.iAO == 0) return;
  const int port = ETH_QX_CH_PORT + ch;
  const BYTE addr = static_cast<BYTE>(slot + 1);
  if (bSynch) {
    QX_UDP_SynchTime(ch, IP, port, addr);
    if (!PollRunning(self)) return;
  }
  HW_EVNT_DATA rec;
  T_DEV_EVNT* pEv = QX_UDP_LockFetchEvnt(ch, IP, port, addr);
  PollStore(pEv, DEV_TYPE_QX_UDP, *pDev, ref.SN, pDev->DevData.DoorSensorUsed, kNoReplyLine, &rec);
  if (PollFetched(pEv)) QX_UDP_LockAckEvnt(ch, IP, port, addr);
}

void PollConverter(WorkerThread& self, const T_DEV_DATA_ETH& eth, bool bSynch) {
  const DWORD IP = eth.DevData.Vals.IP_ADDR.Val;
  for (int ch = 0; ch < NUM_OF_ETH_CH && PollRunning(self); ++ch) {
    const T_ETH_CH_DATA& chd = eth.DevData.ChData[ch];
    if (chd.NumOfQX_Devs == 0) continue;
    for (int slot = 0; slot < MAX_QX_DEVS_ON_LINE && PollRunning(self); ++slot)
      PollSlot(self, ch, IP, slot, chd.QX_DevData[slot], bSynch);
  }
}

}  // namespace

T_DEV_EVNT* QX_UDP_LockFetchEvnt(int ch, DWORD IP, int port, BYTE addr) {
  if (!ValidCh(ch)) return nullptr;
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_EVNTS);
  if (lock.State != 1) return nullptr;
  _QX_UDP_DEV& qx = ETH_UDP_Dev.arr_QX_UDP_Devs[ch];
  qx.SetDstAddr(IP, port);
  T_DEV_EVNT* p = qx.FetchEvnt(addr);
  if (!PollFetched(p)) return p;
  QX_UDP_PollEvnt = *p;
  return &QX_UDP_PollEvnt;
}

void QX_UDP_LockAckEvnt(int ch, DWORD IP, int port, BYTE addr) {
  if (!ValidCh(ch)) return;
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_EVNTS);
  if (lock.State != 1) return;
  _QX_UDP_DEV& qx = ETH_UDP_Dev.arr_QX_UDP_Devs[ch];
  qx.SetDstAddr(IP, port);
  qx.AckEvnt(addr);
}

void QX_UDP_SynchTime(int ch, DWORD IP, int port, BYTE addr) {
  if (!ValidCh(ch)) return;
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_SYNCH_TIME);
  if (lock.State != 1) return;
  LOG_MSSG("SynchTime QX: %s %i", IPtoStr(IP), addr);
  _QX_UDP_DEV& qx = ETH_UDP_Dev.arr_QX_UDP_Devs[ch];
  qx.SetDstAddr(IP, port);
  const DWORD devTime = static_cast<DWORD>(qx.Cmmnd(QX_GET_TIME, addr));
  const DWORD t = CheckDevTime(devTime);
  // A stop does not wait for the write: the first cycle after the next start checks again.
  if (t == devTime || HW_EvntPollingRun.load() == 0) return;
  if (qx.CmmndData(QX_SET_TIME, addr, reinterpret_cast<const BYTE*>(&t), 4) == -1)
    LOG_MSSG("Err. SetTime QX: %s %i", IPtoStr(IP), addr);
}

DWORD QX_UDP_EvntsHandlerThrdFunct(WorkerThread& self) {
  T_POLL_CYCLE c;
  while (PollRunning(self)) {
    PollSynchFlag(c);
    // Without a converter the round still keeps its floor (the list never changes while
    // the thread runs, so this only guards against a spin).
    if (!DevList_ETH.GetFirst()) PollThrottle(self, c);
    for (LIST_ELEM* p = DevList_ETH.GetFirst(); p && PollRunning(self); p = p->pNE) {
      PollThrottle(self, c);
      if (PollRunning(self)) PollConverter(self, *static_cast<T_DEV_DATA_ETH*>(p), c.bSynch);
    }
  }
  return 0;
}
