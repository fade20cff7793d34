// The UDP device frame: checksum, counter, request building, reply checks, and the
// reception that takes replies only from the addressed device.
#include "udp_dev_frame.h"

#include <chrono>
#include <cstring>
#include "log.h"

// Builds numbered, checksummed request frames and receives the replies to them. The reply is
// expected to repeat the request's counter in the place where the request has Rsrv, which tells a
// current answer from a late one. UdpDevDrain empties the socket before a request is sent;
// UdpDevRecvFromPeer then waits for the device, with UdpDevDeadline spreading one time limit over
// several waits. The status texts cover 0 to 2 only, so a status must be range-checked before it
// serves as an index.
const char UdpStatusTxt[3][256] = {"успешно", "ошибка", "команда не поддерживается"};

namespace {

// Bounds the drain, so a flood of datagrams cannot hold an exchange forever.
constexpr int kMaxDrained = 256;

int PortOf(const sockaddr_in& a) { return ntohs(a.sin_port); }

}  // namespace

// Two's complement of the byte sum, so data and checksum add up to 0 modulo 256: 0x10, 0x20 and
// 0xF0 sum to 0x20 and give 0xE0.
BYTE UdpDevCheckSum(const void* pData, int len) {
  const BYTE* p = static_cast<const BYTE*>(pData);
  BYTE sum = 0;
  for (int i = 0; i < len; i++) sum = static_cast<BYTE>(sum + p[i]);
  return static_cast<BYTE>(0x100 - sum);
}

// Skips 0 and 0xFFFFFFFF: both 0xFFFFFFFE and 0xFFFFFFFF are followed by 1.
DWORD UdpDevNextCnt(DWORD cnt) {
  cnt++;
  return cnt == 0xFFFFFFFFu || cnt == 0 ? 1 : cnt;
}

int UdpDevMakeRqst(T_UDP_DEV_FRAME* pF, DWORD SN, BYTE Cmd1, BYTE Cmd2, const BYTE* pPayload, int len) {
  if (pPayload == nullptr || len < 0) len = 0;
  if (len > UDP_DEV_MAX_DATA) len = UDP_DEV_MAX_DATA;
  pF->Hdr.SN = SN;
  pF->Hdr.Cmd1 = Cmd1;
  pF->Hdr.Cmd2 = Cmd2;
  pF->Hdr.Status = 0;
  if (len > 0) std::memcpy(pF->Data, pPayload, static_cast<size_t>(len));
  // The previous counter is taken from the frame itself, so the caller must keep the same buffer
  // between requests.
  pF->Hdr.Cnt = UdpDevNextCnt(pF->Hdr.Cnt);
  pF->Hdr.Rsrv = 0;
  // Zeroed first, or the old checksum would enter the new sum.
  pF->Hdr.CS = 0;
  pF->Hdr.CS = UdpDevCheckSum(pF, UDP_DEV_HDR_LEN + len);
  return UDP_DEV_HDR_LEN + len;
}

DWORD UdpDevReplyCnt(const BYTE* pReply) {
  DWORD v;
  std::memcpy(&v, pReply + offsetof(T_UDP_DEV_HDR, Rsrv), sizeof v);
  return v;
}

UDP_DEV_REPLY UdpDevCheckReply(const BYTE* pReply, int len, const T_UDP_DEV_HDR& rqst) {
  // The length test must come first, as the later ones read header fields.
  if (pReply == nullptr || len < UDP_DEV_HDR_LEN) return UDP_DEV_REPLY_SHORT;
  if (UdpDevReplyCnt(pReply) != rqst.Cnt) return UDP_DEV_REPLY_WRONG_CNT;
  if (pReply[offsetof(T_UDP_DEV_HDR, Cmd1)] != rqst.Cmd1 || pReply[offsetof(T_UDP_DEV_HDR, Cmd2)] != rqst.Cmd2)
    return UDP_DEV_REPLY_WRONG_CMD;
  return UDP_DEV_REPLY_OK;
}

void UdpDevDrain(UDP_SOCKET& sock) {
  SOCKET s = sock.m_Sock;
  BYTE scratch[2048];
  for (int i = 0; i < kMaxDrained && WaitReadable(s, 0) == 1; i++) {
    sockaddr_in from{};
    int fromLen = sizeof from;
    int n = ws::recvfrom(s, scratch, sizeof scratch, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // An oversized datagram reports an error but is already off the queue, so draining goes on.
    if (n < 0 && WSAGetLastError() != WSAEMSGSIZE) return;
    LOG_MSSG("Late datagram dropped: %i bytes from %s:%i", n, IPtoStr(from.sin_addr.s_addr), PortOf(from));
  }
}

int UdpDevRecvFromPeer(UDP_SOCKET& sock, void* pBuff, int cap, int waitMs) {
  SOCKET s = sock.m_Sock;
  const DWORD peer = sock.m_DstAddr.sin_addr.s_addr;
  UdpDevDeadline deadline(waitMs);
  for (;;) {
    // Refused datagrams do not restart the wait; only the time left is used.
    int ready = WaitReadable(s, deadline.Left());
    if (ready == SOCKET_ERROR) {
      LOG_MSSG("Recv. select err: -1");
      LOG_WSA("Recv. select= -1", s, PortOf(sock.m_DstAddr));
      return -1;
    }
    if (ready == 0) {
      LOG_MSSG("Recv: %u Port: %u select timeout: %u", s, PortOf(sock.m_DstAddr), waitMs / 1000);
      return 0;
    }
    sockaddr_in from{};
    int fromLen = sizeof from;
    int n = ws::recvfrom(s, pBuff, cap, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0 && WSAGetLastError() != WSAEMSGSIZE) {
      LOG_MSSG("Recv. recvfrom err. DATA");
      LOG_WSA("Recv. recvfrom", s, PortOf(sock.m_DstAddr));
      return -1;
    }
    if (n < 0) {
      LOG_MSSG("Datagram over %i bytes from %s:%i refused", cap, IPtoStr(from.sin_addr.s_addr), PortOf(from));
      continue;
    }
    // Only the IP address is compared, so the device may answer from another port.
    if (from.sin_addr.s_addr != peer) {
      LOG_MSSG("Datagram from %s:%i refused: not the addressed device", IPtoStr(from.sin_addr.s_addr), PortOf(from));
      continue;
    }
    // Returning 0 here would look like a time-out to the caller.
    if (n == 0) {
      LOG_MSSG("Empty datagram from %s:%i refused", IPtoStr(from.sin_addr.s_addr), PortOf(from));
      continue;
    }
    sock.m_SockAddr = from;
    return n;
  }
}

UdpDevDeadline::UdpDevDeadline(int ms) {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  endNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() + static_cast<long long>(ms) * 1000000;
}

int UdpDevDeadline::Left() const {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  // Rounds up, so 0.4 ms left still gives 1 ms and not an early time-out.
  long long left = (endNs_ - now + 999999) / 1000000;
  return left > 0 ? static_cast<int>(left) : 0;
}
