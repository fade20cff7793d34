// The QX controllers behind an ETH converter channel: the QX request text goes to the
// converter's channel port as one datagram, the controller's reply text comes back the same
// way and is checked with the QX core (qx_dev.h).
#include <cstring>
#include "eth_udp_dev.h"
#include "log.h"
#include "udp_dev_frame.h"

DWORD QxUdpShortWaitMs = QX_UDP_SHORT_WAIT_MS;
DWORD QxUdpLongWaitMs = QX_UDP_LONG_WAIT_MS;
T_DEV_EVNT QX_UDP_Evnt{};

namespace {

constexpr int kFrameHdr = 6;  // address, checksum, 0x01, command, status
constexpr int kEvntLen = 32;

// Decoded bytes 18-21 of an event reply, cleared by a bare event request.
constexpr int kEvntCardAt = 18;

}  // namespace

bool _QX_UDP_DEV::Send(int len) {
  if (len <= 0) return false;
  return Sock.Send(Rqst_ASCII, len);
}

int _QX_UDP_DEV::Recv(DWORD waitMs, bool anyAddr, bool logUnframed) {
  UdpDevDeadline deadline(static_cast<int>(waitMs));
  for (;;) {
    ReplyLen_ASCII = UdpDevRecvFromPeer(Sock, Reply_ASCII, QX_MAX_REPLY_ASCII, deadline.Left());
    if (ReplyLen_ASCII <= 0) {
      ReplyLen = 0;
      return -1;
    }
    if (!DecodeReply()) {
      if (logUnframed) LOG_MSSG("Err. wrong cmmnd tag");
      return 0;
    }
    // STX ETX alone is a framed reply without a frame: status 0 and no data. It names no
    // controller and no command, so it cannot be told from a late one; it is taken as it is.
    if (ReplyLen_ASCII == 2) return 1;
    const bool cmdOk = ReplyLen >= kFrameHdr && Reply[3] == Rqst[4] && Reply[4] == Rqst[5];
    if (anyAddr ? cmdOk : ReplyAnswersRqst()) return 1;
    // Another controller's or another command's reply (a late one): not this answer.
    LOG_MSSG("Err. reply refused: %i bytes, addr %u, cmmnd 0x%02X 0x%02X for addr %u, cmmnd 0x%02X 0x%02X", ReplyLen,
             Reply[0], Reply[3], Reply[4], Rqst[1], Rqst[4], Rqst[5]);
    ReplyLen = 0;
  }
}

LONG _QX_UDP_DEV::Cmmnd(int ind, BYTE addr) {
  CmmndInd = ind;
  std::memset(Reply + kFrameHdr, 0, 4);
  UdpDevDrain(Sock);
  if (!Send(MakeFrame(ind, addr, nullptr, 0))) return -1;
  if (Recv(QxUdpShortWaitMs, false, true) != 1) return -1;
  ReportStatus();  // the status is logged, not part of the result
  return static_cast<LONG>(ReplyData32());
}

LONG _QX_UDP_DEV::CmmndData(int ind, BYTE addr, const BYTE* pPayload, int len) {
  CmmndInd = ind;
  std::memset(Reply + kFrameHdr, 0, 4);
  UdpDevDrain(Sock);
  if (!Send(MakeFrame(ind, addr, pPayload, len))) return -1;
  if (Recv(QxUdpLongWaitMs, false, true) != 1) return -1;
  return ReportStatus();
}

bool _QX_UDP_DEV::WriteUserID(BYTE addr, const BYTE* pID) {
  return CmmndData(QX_USER_WRITE_USER_ID, addr, pID, 4) == 0;
}

bool _QX_UDP_DEV::DelUserID(BYTE addr, const BYTE* pID) { return CmmndData(QX_USER_DEL_USER_ID, addr, pID, 4) != -1; }

bool _QX_UDP_DEV::PassRqst(BYTE addr) { return CmmndData(QX_PASS_RQST, addr, nullptr, 0) == 0; }

bool _QX_UDP_DEV::SendCmmnd(int ind, BYTE addr) {
  CmmndInd = ind;
  // No drain here: the bus search sends to every address before it collects the replies.
  const int len = MakeFrame(ind, addr, nullptr, 0);
  if (ind == QX_GET_CURR_EVNT) std::memset(Reply + kEvntCardAt, 0, 4);
  return Send(len);
}

LONG _QX_UDP_DEV::RecvReply(LONG* pAddr) {
  std::memset(Reply + kFrameHdr, 0, 4);
  *pAddr = -1;
  if (Recv(QxUdpShortWaitMs, true, true) != 1) return -1;
  ReportStatus();
  *pAddr = Reply[0];
  return static_cast<LONG>(ReplyData32());
}

LONG _QX_UDP_DEV::TimeTableOn(BYTE addr) {
  CmmndInd = QX_SET_TIME_TABLE_STATE;
  UdpDevDrain(Sock);
  if (!Send(MakeTimeTableOn(addr))) return -1;
  if (Recv(QxUdpLongWaitMs, false, true) != 1) return -1;
  return ReportStatus();
}

T_DEV_EVNT* _QX_UDP_DEV::FetchEvnt(BYTE addr) {
  CmmndInd = QX_GET_CURR_EVNT;
  std::memset(Reply + kFrameHdr, 0, kEvntLen);
  UdpDevDrain(Sock);
  if (!Send(MakeFrame(QX_GET_CURR_EVNT, addr, nullptr, 0))) return DEV_EVNT_NO_REPLY;
  const int got = Recv(QxUdpLongWaitMs, false, false);
  if (got < 0) return DEV_EVNT_NO_REPLY;
  // Unframed, STX ETX alone (no event bytes at all), or another status: no event, or an
  // error of a controller that may still hold one (the status does not tell which), so
  // never DEV_EVNT_NONE.
  if (got == 0 || ReplyLen < kFrameHdr || Reply[5] != 0) return nullptr;
  std::memcpy(QX_UDP_Evnt.Bytes, Reply + kFrameHdr, kEvntLen);
  return &QX_UDP_Evnt;
}

bool _QX_UDP_DEV::AckEvnt(BYTE addr) {
  // The controller deletes the event when told that it was taken. A sent acknowledgement
  // counts as done, whatever came back: the controller may have deleted the event on it
  // (its answer lost or late); one that kept it hands it over again with the next fetch,
  // and the storage takes it once.
  CmmndInd = QX_GET_CURR_EVNT_ACK;
  UdpDevDrain(Sock);
  if (!Send(MakeFrame(QX_GET_CURR_EVNT_ACK, addr, nullptr, 0))) return false;
  if (Recv(QxUdpShortWaitMs, false, true) == 1) ReportStatus();  // a refusal is logged
  return true;
}

T_DEV_EVNT* _QX_UDP_DEV::GetEvnt(BYTE addr) {
  T_DEV_EVNT* p = FetchEvnt(addr);
  if (p == DEV_EVNT_NONE) return nullptr;
  if (!p || p == DEV_EVNT_NO_REPLY) return p;
  return AckEvnt(addr) ? p : nullptr;
}
