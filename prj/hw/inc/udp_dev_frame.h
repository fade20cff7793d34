// The request/reply frame of the networked controllers and terminals (PLX, ZRG, MRVT1,
// MRVT2): a 16-byte header with a request counter, the device's serial number, a byte-sum
// checksum and a two-byte command code, then a short payload. Requests go to UDP port 7001
// of the device from its family socket; the reply comes back to that socket.
//
// A reply counts only when it comes from the device the request went to (its address; the
// device's port is not compared) and echoes the request's counter and command. Datagrams
// that queued up before a request (late replies to earlier ones) are dropped before it is
// sent, so no late reply is taken for a later request.
#pragma once

#include <cstddef>
#include "platform/base/wintypes.h"
#include "udp_socket.h"

// The header, little-endian as held in memory.
struct T_UDP_DEV_HDR {
  DWORD Cnt;     // request counter; ignored in replies
  DWORD Rsrv;    // 0 in requests; a reply carries the request's Cnt here
  DWORD SN;      // serial number of the addressed device (the word of its record)
  BYTE CS;       // checksum: the frame's byte sum is 0 modulo 256
  BYTE Cmd1;     // command group (echoed)
  BYTE Cmd2;     // command within the group (echoed)
  BYTE Status;   // 0 in requests; the command's status in replies
};
static_assert(sizeof(T_UDP_DEV_HDR) == 16 && offsetof(T_UDP_DEV_HDR, SN) == 8 &&
              offsetof(T_UDP_DEV_HDR, CS) == 12 && offsetof(T_UDP_DEV_HDR, Status) == 15);

constexpr int UDP_DEV_HDR_LEN = 16;
constexpr int UDP_DEV_MAX_REPLY = 145;                     // header and up to 129 data bytes
constexpr int UDP_DEV_MAX_DATA = UDP_DEV_MAX_REPLY - UDP_DEV_HDR_LEN;
constexpr int UDP_DEV_REPLY_WAIT_MS = 3000;

// A frame buffer: header and data.
struct T_UDP_DEV_FRAME {
  T_UDP_DEV_HDR Hdr;
  BYTE Data[UDP_DEV_MAX_DATA];
};
static_assert(offsetof(T_UDP_DEV_FRAME, Data) == UDP_DEV_HDR_LEN && sizeof(T_UDP_DEV_FRAME) >= UDP_DEV_MAX_REPLY);

// Reply status texts (status 3 and above has none).
extern const char UdpStatusTxt[3][256];

// The two's complement of the 8-bit sum of the bytes.
BYTE UdpDevCheckSum(const void* pData, int len);
// The counter of the next request: +1, with 0xFFFFFFFF replaced by 1 (0 and 0xFFFFFFFF are
// never sent).
DWORD UdpDevNextCnt(DWORD cnt);
// Fills the request after its header's counter: SN, command, status 0, the payload; then
// advances the counter, clears Rsrv and sets the checksum. Returns the frame length.
int UdpDevMakeRqst(T_UDP_DEV_FRAME* pF, DWORD SN, BYTE Cmd1, BYTE Cmd2, const BYTE* pPayload, int len);

// What a received datagram is with respect to a request.
enum UDP_DEV_REPLY : int {
  UDP_DEV_REPLY_OK = 0,         // answers the request
  UDP_DEV_REPLY_SHORT = 1,      // fewer than 16 bytes
  UDP_DEV_REPLY_WRONG_CNT = 2,  // bytes 4 to 7 are not the request's counter
  UDP_DEV_REPLY_WRONG_CMD = 3,  // bytes 13 and 14 are not the request's command
};
// Checks in this order: length, counter echo, command echo.
UDP_DEV_REPLY UdpDevCheckReply(const BYTE* pReply, int len, const T_UDP_DEV_HDR& rqst);
// The counter echo of a reply of at least 8 bytes.
DWORD UdpDevReplyCnt(const BYTE* pReply);

// Drops every datagram already queued on the socket (each logged).
void UdpDevDrain(UDP_SOCKET& sock);
// One datagram from the socket's default peer address within waitMs: its length, 0 at the
// time-out, -1 on a socket error. Datagrams from other senders and datagrams longer than
// the buffer are logged and dropped, and the wait goes on. The sender goes to m_SockAddr.
int UdpDevRecvFromPeer(UDP_SOCKET& sock, void* pBuff, int cap, int waitMs);

// Milliseconds left until a deadline of the monotonic clock (0 when passed).
class UdpDevDeadline {
 public:
  explicit UdpDevDeadline(int ms);
  int Left() const;

 private:
  long long endNs_;
};
