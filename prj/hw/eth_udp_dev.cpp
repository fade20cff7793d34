// The ETH converter command layer: the command table and the two converter operations,
// each with its own static buffers and counter.
#include "eth_udp_dev.h"

#include <cstring>
#include "log.h"
#include "udp_dev_frame.h"

const T_CMMND ETH_CmmndTbl[NUM_OF_ETH_CMMNDS] = {
    {"ETH_GET_SW_VER", 0x01, 0x01},
    {"ETH_RESTART", 0x01, 0x02},
    {"ETH_SET_SN", 0x03, 0x01},
    {"ETH_GET_SN", 0x03, 0x02},
    {"ETH_RESET_PARAMS", 0x03, 0x03},
    {"ETH_SET_IP_ADDR", 0x04, 0x01},
    {"ETH_SET_IP_MASK", 0x04, 0x02},
    {"ETH_SET_IP_GATEWAY", 0x04, 0x03},
    {"ETH_GET_IP_ADDR", 0x04, 0x04},
    {"ETH_GET_IP_MASK", 0x04, 0x05},
    {"ETH_GET_IP_GATEWAY", 0x04, 0x06},
    {"ETH_SET_SOCK_IP_RCV_PORT", 0x05, 0x01},
    {"ETH_SET_SOCK_IP_DST_PORT", 0x05, 0x02},
    {"ETH_SET_SOCK_IP_DST_ADDR", 0x05, 0x03},
    {"ETH_GET_SOCK_IP_RCV_PORT", 0x05, 0x04},
    {"ETH_GET_SOCK_IP_DST_PORT", 0x05, 0x05},
    {"ETH_GET_SOCK_IP_DST_ADDR", 0x05, 0x06},
    {"ETH_SET_QX_DEV_BAUDRATE", 0x06, 0x01},
    {"ETH_GET_QX_DEV_BAUDRATE", 0x06, 0x02},
};

DWORD EthReplyWaitMs = ETH_REPLY_WAIT_MS;

T_ETH_BUFFS& ETH_CmmndBuffs() {
  static T_ETH_BUFFS b;
  return b;
}
T_ETH_BUFFS& ETH_CmmndECBuffs() {
  static T_ETH_BUFFS b;
  return b;
}

namespace {

constexpr int kEC_ReplyLen = 13;  // header and the two confirmation characters

DWORD Word(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

const char* DstTxt(const _UDP_DEV& dev) { return IPtoStr(dev.Sock.m_DstAddr.sin_addr.s_addr); }

// False (logged) when the datagram does not answer the request: a late reply to an earlier
// request, or the reply to another command.
bool Answers(const _UDP_DEV& dev, const T_ETH_BUFFS& b, const T_CMMND& c, const BYTE* r) {
  const DWORD cnt = Word(b.Rqst + offsetof(T_ETH_HDR, Cnt));
  const DWORD echo = Word(r + offsetof(T_ETH_HDR, Rsrv));
  if (echo != cnt) {
    LOG_MSSG("%s   %s    %010u \r\n \t Wrong reply cnt: 0x%08X | 0x%08X", c.Name, DstTxt(dev), 0u, cnt, echo);
    return false;
  }
  const BYTE r1 = r[offsetof(T_ETH_HDR, Cmd1)];
  const BYTE r2 = r[offsetof(T_ETH_HDR, Cmd2)];
  if (r1 != c.Cmd1 || r2 != c.Cmd2) {
    LOG_MSSG("%s   %s    %010u \r\n \t Wrong cmmnd reply. Byte1: 0x%02X | 0x%02X   Byte2: 0x%02X | 0x%02X", c.Name,
             DstTxt(dev), 0u, r1, c.Cmd1, r2, c.Cmd2);
    return false;
  }
  return true;
}

// Sends the request and waits for the converter's answer to it, copied into b.Reply (the
// bytes after it keep what the caller cleared). The answer's length; the length of a
// datagram of the converter shorter than the header (not copied); 0 after the time-out,
// -1 after a socket error, -2 when the send failed.
int SendRecv(_UDP_DEV& dev, T_ETH_BUFFS& b, const T_CMMND& c, int* pRefused) {
  *pRefused = 0;
  UdpDevDrain(dev.Sock);
  dev.pFrame = b.Rqst;
  if (!dev.Sock.Send(b.Rqst, dev.Len)) return -2;
  UdpDevDeadline deadline(static_cast<int>(EthReplyWaitMs));
  BYTE got[ETH_MAX_REPLY];
  for (;;) {
    const int n = UdpDevRecvFromPeer(dev.Sock, got, sizeof got, deadline.Left());
    dev.Len = n;
    if (n < ETH_HDR_LEN) return n;
    if (!Answers(dev, b, c, got)) {
      (*pRefused)++;
      continue;
    }
    std::memcpy(b.Reply, got, static_cast<size_t>(n));
    return n;
  }
}

}  // namespace

int EthMakeRqst(T_ETH_BUFFS& b, int ind, const void* pData, int len, bool allow5) {
  const T_CMMND& c = ETH_CmmndTbl[ind];
  const bool sendPayload = pData != nullptr && (len == 1 || len == 2 || len == 4 || (allow5 && len == 5));
  if (!sendPayload) len = 0;
  const DWORD cnt = UdpDevNextCnt(Word(b.Rqst + offsetof(T_ETH_HDR, Cnt)));
  T_ETH_HDR h{cnt, 0, 0, c.Cmd1, c.Cmd2};
  std::memcpy(b.Rqst, &h, sizeof h);
  if (len > 0) std::memcpy(b.Rqst + ETH_HDR_LEN, pData, static_cast<size_t>(len));
  b.Rqst[offsetof(T_ETH_HDR, CS)] = UdpDevCheckSum(b.Rqst, ETH_HDR_LEN + len);
  return ETH_HDR_LEN + len;
}

LONG _ETH_UDP_DEV::Cmmnd(int ind, const void* pData, int len) {
  if (ind < 0 || ind >= NUM_OF_ETH_CMMNDS) return -1;
  T_ETH_BUFFS& b = ETH_CmmndBuffs();
  Len = EthMakeRqst(b, ind, pData, len, false);
  std::memset(b.Reply + ETH_HDR_LEN, 0, 4);
  int refused = 0;
  const int n = SendRecv(*this, b, ETH_CmmndTbl[ind], &refused);
  if (n == -2) return -1;
  if (n < ETH_HDR_LEN) {
    if (n > 0 || refused == 0) LOG_MSSG("wrong reply len: %i ", n);
    return -1;
  }
  return static_cast<LONG>(Word(b.Reply + ETH_HDR_LEN));
}

LONG _ETH_UDP_DEV::CmmndEC(int ind, const void* pData, int len) {
  if (ind < 0 || ind >= NUM_OF_ETH_CMMNDS) return -1;
  T_ETH_BUFFS& b = ETH_CmmndECBuffs();
  Len = EthMakeRqst(b, ind, pData, len, true);
  std::memset(b.Reply + ETH_HDR_LEN, 0, 4);
  int refused = 0;
  const int n = SendRecv(*this, b, ETH_CmmndTbl[ind], &refused);
  if (n == -2) return -1;
  if (n < kEC_ReplyLen) {
    if (n > 0 || refused == 0) LOG_MSSG("wrong reply len: %i | %u", n, static_cast<DWORD>(kEC_ReplyLen));
    return -1;
  }
  const BYTE e = b.Reply[ETH_HDR_LEN];
  const BYTE k = b.Reply[ETH_HDR_LEN + 1];
  if (e != 'E' || k != 'C') {
    LOG_MSSG("wrong reply suffix: %c | %c", e, k);
    return -1;
  }
  return 0;
}
