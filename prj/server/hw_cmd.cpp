// Hardware command service (see hw_cmd.h).
#include "hw_cmd.h"

#include <cstring>
#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "f_server.h"
#include "hw_evntpolling_ctl.h"
#include "log.h"
#include "mssg_types.h"
#include "plx_udp_dev.h"
#include "srv_link.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "zrg_udp_dev.h"

// Serves the hardware command port: clients ask here to open a door or turnstile, to hand over
// device sockets or to reload the configuration. One thread takes checked datagrams from
// RecvSrvRequest, and HW_CmdRequest tests the magic word before Dispatch tests the sender's
// registration and picks the handler. A handler only returns a result code; the reply is then
// built over the request in the same buffer. Requests run one after another on that thread, so a
// slow device or a reload delays the next one.
int HW_CmdPort = SRV_HW_CMD_PORT;
UDP_SOCKET HW_CmdSock;
WorkerThread hThrd_HW;

namespace {

bool Registered(DWORD IP) {
  // Free slots hold 0, so an address of 0 would otherwise match one of them and count as
  // registered.
  if (IP == 0) return false;
  for (const T_CLIENT& c : Clients)
    if (c.IP.load() == IP) return true;
  return false;
}

// ---- opening ------------------------------------------------------------------------------

// The passage side of a turnstile for the requested direction (1 entry, else exit).
BYTE TurnstileSide(const T_DEV_DATA_ZRG& d, BYTE dir) {
  // With Reader_1 = 1 and Reader_2 = 2, entry gives side 0 and exit side 1; with the two swapped,
  // entry gives 1 and exit 0.
  if (dir == 1) return d.Data.Reader_1 == 1 ? 0 : 1;
  return d.Data.Reader_2 == 2 ? 1 : 0;
}

BYTE OpenTurnstile(DWORD SN, BYTE dir) {
  auto* pDev = static_cast<T_DEV_DATA_ZRG*>(DevList_ZRG.FindBySN(SN));
  if (!pDev) {
    LOG_MSSG("Err. Open TURNSTILE: WRONG_DATA | SN ");
    return DATA_EXCH_WRONG_DATA;
  }
  const BYTE side = TurnstileSide(*pDev, dir);
  LOG_MSSG("Open TURNSTILE: %i | %i | %i", pDev->Data.Reader_1, pDev->Data.Reader_2, side);
  if (!ZRG_UDP_Dev.SetPassMode(pDev->DevData.Vals_ZRG_CONN.IP_ADDR.Val, SN, side)) {
    LOG_MSSG("Err. Open TURNSTILE: %i", side);
    return DATA_EXCH_ERR_HW;
  }
  LOG_MSSG("OK. Open TURNSTILE: %i", side);
  return DATA_EXCH_OK;
}

BYTE OpenDoorPLX(DWORD SN) {
  auto* pDev = static_cast<T_DEV_DATA_PLX*>(DevList_PLX.FindBySN(SN));
  if (!pDev) {
    LOG_MSSG("Err. Open DOOR_PLX: WRONG_DATA | SN ");
    return DATA_EXCH_WRONG_DATA;
  }
  if (!PLX_UDP_SetPassRqstSign(pDev->DevData.Vals_PLX_CONN.IP_ADDR.Val, SN)) {
    LOG_MSSG("Err. Open DOOR_PLX ");
    return DATA_EXCH_ERR_HW;
  }
  LOG_MSSG("OK. Open DOOR_PLX ");
  return DATA_EXCH_OK;
}

BYTE OpenDoorQX(DWORD SN) {
  auto* pDev = static_cast<T_DEV_DATA_QX_UDP*>(DevList_QX_UDP.FindBySN(SN));
  // An unknown serial number leaves pConn null, so one test below covers both a missing device and
  // a bad channel.
  const T_VALS_QX_ETH_CONN* pConn = pDev ? &pDev->DevData.Vals_QX_ETH_CONN : nullptr;
  // A channel outside the converter's three would address no socket at all.
  if (!pConn || pConn->I_CH.Val >= static_cast<DWORD>(NUM_OF_ETH_CH)) {
    LOG_MSSG("Err. Open DOOR_QX: WRONG_DATA | SN ");
    return DATA_EXCH_WRONG_DATA;
  }
  const int ch = static_cast<int>(pConn->I_CH.Val);
  // Held until the return: the destination set below belongs to a shared device object, and
  // another user could change it before PassRqst sends.
  cDevLock lock(_ETH_UDP_DEV::hDevMtx, DEV_TYPE_QX_UDP, LT_OPEN);
  if (lock.State != 1) {
    LOG_MSSG("Err. Open DOOR_QX: LOCK ");
    return DATA_EXCH_HW_SYNCH_ERR;
  }
  _QX_UDP_DEV& qx = ETH_UDP_Dev.arr_QX_UDP_Devs[ch];
  // Each channel has its own port, counted up from the base: channel 2 is reached at
  // ETH_QX_CH_PORT + 2.
  qx.SetDstAddr(pConn->IP_ADDR.Val, ETH_QX_CH_PORT + ch);
  if (!qx.PassRqst(static_cast<BYTE>(pConn->I_DEV.Val))) {
    LOG_MSSG("Err. Open DOOR_QX ");
    return DATA_EXCH_ERR_HW;
  }
  LOG_MSSG("OK. Open DOOR_QX ");
  return DATA_EXCH_OK;
}

BYTE OnOpen(const MSSG_OPEN& m) {
  switch (m.DevType) {
    case DEV_TYPE_ZRG_UDP: return OpenTurnstile(m.SN, m.Dir);
    case DEV_TYPE_PLX_UDP: return OpenDoorPLX(m.SN);
    case DEV_TYPE_QX_UDP: return OpenDoorQX(m.SN);
    default: return m.Hdr.Data;  // not a door: the request's 255 comes back
  }
}

// ---- the other requests -------------------------------------------------------------------

BYTE OnHwCnfg(const MSSG_HW_CNFG& m, const sockaddr_in& from) {
  // Only a Wardesk on this computer can take sockets over; say no before anything is offered.
  if (!IsLocalHostAddr(from.sin_addr.s_addr)) {
    LOG_MSSG("HW_CNFG. Запрос не с этого компьютера: %s", IPtoStr(from.sin_addr.s_addr));
    return DATA_EXCH_ERR_AUTH;
  }
  return DuplicateDevSockets(m.ProcessId) ? DATA_EXCH_OK : DATA_EXCH_ERR_WSA;
}

// The reload runs on this thread, so the reply waits for its result. FreeServer joins this thread
// before it stops the polling, because a reload restarts the polling.
BYTE OnUpdateCnfg() {
  LOG_MSSG("UPDATE_CNFG_DATA");
  return ReloadHW_Cnfg() ? DATA_EXCH_OK : DATA_EXCH_INT_ERR;
}

void Dispatch(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_RQST& rq) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  const BYTE type = pHdr->Type;
  // Other types are dropped without a reply, even for a registered sender.
  if (type != MSSG_TYPE_HW_CNFG && type != MSSG_TYPE_UPDATE_CNFG_DATA && type != MSSG_TYPE_OPEN) return;
  BYTE rslt = DATA_EXCH_ERR_AUTH;
  if (!Registered(from.sin_addr.s_addr)) {
    LOG_MSSG("HW_Cmd. Нет регистрации (HELLO): %s", IPtoStr(from.sin_addr.s_addr));
  } else if (type == MSSG_TYPE_HW_CNFG) {
    rslt = OnHwCnfg(*reinterpret_cast<const MSSG_HW_CNFG*>(buff), from);
  } else if (type == MSSG_TYPE_UPDATE_CNFG_DATA) {
    rslt = OnUpdateCnfg();
  } else {
    // The handlers read the full layout whatever the datagram's length. This relies on the rest of
    // buff being zeroed, as TakeSrvRequest does: an OPEN cut off after its header reads SN as 0.
    rslt = OnOpen(*reinterpret_cast<const MSSG_OPEN*>(buff));
  }
  MakeReply(pHdr, rslt, sizeof(MSSG_HDR));
  SrvLinkReply(pSock, pHdr, from, local, rq);  // from the address the request reached
}

}  // namespace

bool IsLocalHostAddr(DWORD IP) {
  if ((ntohl(IP) >> 24) == 127) return true;
  if (!pHostEnt) return false;
  for (char** pp = pHostEnt->h_addr_list; *pp; ++pp) {
    DWORD a;
    // Copied because the entries are plain char pointers, with no promise of DWORD alignment.
    std::memcpy(&a, *pp, sizeof a);
    if (a == IP) return true;
  }
  return false;
}

bool PLX_UDP_SetPassRqstSign(DWORD IP, DWORD SN) {
  // Covers the address, the command and the reading of LastStatus, which all use the one shared
  // PLX_UDP_Dev. A lock not obtained reads as a failed opening to the caller.
  cDevLock lock(_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP, LT_OPEN);
  if (lock.State != 1) return false;
  PLX_UDP_Dev.SetDstAddr(IP, DEV_CMMND_PORT);
  // A refusal (status 1 or 2) carries no data and would read as 0: the door is open only
  // when the controller said so.
  return PLX_UDP_Dev.Cmmnd(PLX_SET_PASS_RQST_SIGN, SN, UDP_FAM_NO_VAL) == 0 && PLX_UDP_Dev.LastStatus == 0;
}

void HW_CmdRequest(UDP_SOCKET* pSock, BYTE* buff, int l, const sockaddr_in& from, DWORD local, const LINK_RQST& rq) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  // The bound also protects the MssgTypeTxt index below. A type beyond it skips the magic test and
  // is left to Dispatch.
  if (pHdr->Type < NUM_OF_MSSG_TYPES) {
    if (pHdr->Magic != MSSG_MAGIC) {
      pHdr->Data = DATA_EXCH_ERR_VERSION;
      pHdr->MssgLen = static_cast<WORD>(l);
      SrvLinkReply(pSock, pHdr, from, local, rq);
      return;
    }
    LOG_MSSG("%s", MssgTypeTxt[pHdr->Type]);
  }
  Dispatch(pSock, buff, from, local, rq);
}

DWORD HW_CmdThrdFunct(WorkerThread& self, UDP_SOCKET* pSock) {
  // Aligned because the bytes are read in place as message structures with DWORD fields.
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  sockaddr_in from{};
  DWORD local = 0;
  int l = 0;
  LINK_RQST rq;
  while (RecvSrvRequest(self, pSock, buff, &from, &local, &l, "Evnt Polling. l != ((MSSG_HDR *)pBuff)->MssgLen)", false,
                        LINK_KIND_HW_RQST, &rq))
    HW_CmdRequest(pSock, buff, l, from, local, rq);
  LOG_MSSG("HW_CmdThrdFunct complited");
  return 0;
}

bool StartHW_Cmd() {
  // A failed bind does not end the start: the thread runs anyway, and InitServer judges the port
  // by IsOpen and LastBindErr.
  if (HW_CmdSock.Init(0, HW_CmdPort)) HW_CmdSock.EnableLocalAddr();
  // The second function wakes the thread on a stop request: shutting the socket down ends a
  // receive that would otherwise keep blocking.
  if (!hThrd_HW.Start([](WorkerThread& self) { HW_CmdThrdFunct(self, &HW_CmdSock); }, [] { HW_CmdSock.Shutdown(); })) {
    LOG_ERR("CreateThread(hThrd_HW)");
    return false;
  }
  return true;
}

// False means the thread still runs and the socket is still open; the caller must join again
// before it takes away anything the thread uses, as FreeServer does with WaitThrd.
bool StopHW_Cmd(DWORD ms) {
  hThrd_HW.RequestStop();
  const bool ended = hThrd_HW.Join(ms);
  if (ended) {
    HW_CmdSock.Close();
  } else {
    // Its thread may still be on the descriptor: closed, it could become another file's.
    LOG_MSSG("hThrd_HW: not ended in %u ms", ms);
  }
  return ended;
}
