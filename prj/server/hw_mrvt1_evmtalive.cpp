// Terminal keep-alive listener (see hw_mrvt1_evmtalive.h).
#include "hw_mrvt1_evmtalive.h"

#include "dev_data.h"
#include "log.h"
#include "mrvt1_udp_dev.h"

int MRVT1_EvntAlivePort = MRVT1_EVNT_ALIVE_PORT;
UDP_SOCKET MRVT1_EvntAliveSock;
WorkerThread hThrd_MRVT1_EvntAlive;

namespace {

constexpr int EVNT_GROUP_BYTE = 11;
constexpr BYTE EVNT_GROUP_CNTRL_STATE = 7;  // "Общее состояние контроллера"

T_DEV_DATA_MRVT* FindTerminal(DWORD IP) {
  for (LIST_ELEM* p = DevList_MRVT1.GetFirst(); p; p = p->pNE) {
    auto* pDev = static_cast<T_DEV_DATA_MRVT*>(p);
    if (pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val == IP) return pDev;
  }
  return nullptr;
}

// The acknowledgement, towards the terminal's command port on the family's own socket:
// the socket stays bound to its port, which the handed-over copy in Wardesk shares.
void Acknowledge(T_DEV_DATA_MRVT* pDev) {
  cDevLock lock(_MRVT1_UDP_DEV::hDevMtx, DEV_TYPE_MRVT1_UDP, LT_DEL_CARD);
  if (lock.State != 1) return;
  MRVT1_UDP_Dev.SetDstAddr(pDev->DevData.Vals_MRVT_CONN.IP_ADDR.Val, DEV_CMMND_PORT);
  MRVT1_UDP_Dev.CmmndData(MRVT1_CONTROLLER_STATE_ACK, pDev->Data.SN, &pDev->DevData.LastCmdTick, nullptr, 0);
}

}  // namespace

DWORD MRVT1_EvntAliveThrdFunct(WorkerThread& self) {
  BYTE buff[MRVT1_EVNT_ALIVE_LEN];
  while (!self.StopRequested()) {
    sockaddr_in from{};
    const int l = MRVT1_EvntAliveSock.RecvI(buff, sizeof buff, &from);
    if (l <= 0) {
      // A socket that fails at once must not make the thread spin; an empty or over-long
      // datagram is only skipped (a pause would let any host hold the listener up).
      if (l < 0 && RecvSocketFailed()) self.StopWait(100);
      continue;
    }
    MRVT1_EvntAliveDatagram(buff, l, from.sin_addr.s_addr);
  }
  return 0;
}

void MRVT1_EvntAliveDatagram(const BYTE* buff, int l, DWORD IP) {
  T_DEV_DATA_MRVT* pDev = FindTerminal(IP);
  if (!pDev) return;
  if (l < 16) {
    LOG_MSSG("MRVT1_EvntAlive. wrong reply len: %i", l);
    return;
  }
  if (buff[EVNT_GROUP_BYTE] == EVNT_GROUP_CNTRL_STATE) Acknowledge(pDev);
}

bool InitMRVT1_EvntAlive() {
  MRVT1_EvntAliveSock.Init(0, MRVT1_EvntAlivePort);  // a failed bind shows in the receive
  if (!hThrd_MRVT1_EvntAlive.Start([](WorkerThread& self) { MRVT1_EvntAliveThrdFunct(self); },
                                   [] { MRVT1_EvntAliveSock.Shutdown(); })) {
    LOG_ERR("CreateThread(hThrd_MRVT1_EvntAlive)");
    MRVT1_EvntAliveSock.Close();
    return false;
  }
  return true;
}

bool StopMRVT1_EvntAlive(DWORD ms) {
  hThrd_MRVT1_EvntAlive.RequestStop();
  const bool ended = hThrd_MRVT1_EvntAlive.Join(ms);
  if (ended) {
    MRVT1_EvntAliveSock.Close();
  } else {
    // Its thread may still be on the descriptor: closed, it could become another file's.
    LOG_MSSG("hThrd_MRVT1_EvntAlive: not ended in %u ms", ms);
  }
  return ended;
}
