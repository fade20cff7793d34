// The ETH family (Ethernet to RS485 converters): its family object ETH_UDP_Dev with the
// three channel objects through which the QX controllers behind the converters are
// reached (channel k: the converter's UDP port 7005 + k). The channels share the ETH
// family mutex. The device layer (dev_globals.cpp, dev_sockets.cpp) builds the objects;
// the command layer lives in eth_udp_dev.cpp and qx_udp_dev.cpp.
//
// The converter's own commands (ETH_CmmndTbl) travel in an 11-byte header: a request
// counter (32-bit), 4 reserved bytes, a byte-sum checksum, the two command bytes, then 0,
// 1, 2, 4 or 5 payload bytes; the converter listens on UDP port 7001. The QX controllers
// of a channel get the QX request text (STX, hex, ETX; qx_dev.h) as one datagram to the
// channel's port and answer the same way.
//
// Every caller holds the ETH family lock and has pointed the socket in use at the
// converter. A reply counts only when it comes from that converter and answers the
// request: queued datagrams are dropped before a request, a converter reply must echo the
// counter and command, a QX reply must come from the addressed controller and echo the
// command; anything else is logged and refused while the wait goes on. The one exception
// is a QX reply of STX ETX alone: taken as status 0 without data (a plain command gives 0,
// the bus search reads it as the reply of address 0; an event fetch as no event).
#pragma once

#include "dev.h"
#include "qx_dev.h"

enum ETH_CMMND : int {
  ETH_GET_SW_VER = 0,
  ETH_RESTART = 1,
  ETH_SET_SN = 2,
  ETH_GET_SN = 3,
  ETH_RESET_PARAMS = 4,
  ETH_SET_IP_ADDR = 5,
  ETH_SET_IP_MASK = 6,
  ETH_SET_IP_GATEWAY = 7,
  ETH_GET_IP_ADDR = 8,
  ETH_GET_IP_MASK = 9,
  ETH_GET_IP_GATEWAY = 10,
  ETH_SET_SOCK_IP_RCV_PORT = 11,
  ETH_SET_SOCK_IP_DST_PORT = 12,
  ETH_SET_SOCK_IP_DST_ADDR = 13,
  ETH_GET_SOCK_IP_RCV_PORT = 14,
  ETH_GET_SOCK_IP_DST_PORT = 15,
  ETH_GET_SOCK_IP_DST_ADDR = 16,
  ETH_SET_QX_DEV_BAUDRATE = 17,
  ETH_GET_QX_DEV_BAUDRATE = 18,
  NUM_OF_ETH_CMMNDS
};
static_assert(NUM_OF_ETH_CMMNDS == 19);
extern const T_CMMND ETH_CmmndTbl[NUM_OF_ETH_CMMNDS];

// The UDP port of converter channel 0 (local and on the converter).
constexpr int ETH_QX_CH_PORT = 7005;
// The converter's socket number of channel k is 5 + k.
constexpr BYTE ETH_CH_SOCK_BASE = 5;

// The converter frame header (packed, little-endian).
#pragma pack(push, 1)
struct T_ETH_HDR {
  DWORD Cnt;   // request counter; a reply repeats it at Rsrv
  DWORD Rsrv;  // 0 in requests
  BYTE CS;     // all bytes of the frame add up to 0 modulo 256
  BYTE Cmd1;
  BYTE Cmd2;
};
#pragma pack(pop)
static_assert(sizeof(T_ETH_HDR) == 11 && offsetof(T_ETH_HDR, Rsrv) == 4 && offsetof(T_ETH_HDR, CS) == 8 &&
              offsetof(T_ETH_HDR, Cmd1) == 9 && offsetof(T_ETH_HDR, Cmd2) == 10);

constexpr int ETH_HDR_LEN = 11;
constexpr int ETH_MAX_PAYLOAD = 5;
constexpr int ETH_MAX_REPLY = 140;

// Request and reply buffers of one converter operation (static for the program).
struct T_ETH_BUFFS {
  BYTE Rqst[ETH_HDR_LEN + ETH_MAX_PAYLOAD]{};
  BYTE Reply[ETH_MAX_REPLY]{};
};

// Builds the converter request of table row `ind` in b.Rqst with the counter after the one
// it holds: the payload when its length is 1, 2 or 4 (or 5 with allow5), else none.
// Returns the frame length.
int EthMakeRqst(T_ETH_BUFFS& b, int ind, const void* pData, int len, bool allow5);

// Reply waits (tests shorten them): converter commands 3 s, QX plain commands and the
// event acknowledgement 1 s, QX payload commands and the event fetch 3 s.
constexpr DWORD ETH_REPLY_WAIT_MS = 3000;
constexpr DWORD QX_UDP_SHORT_WAIT_MS = 1000;
constexpr DWORD QX_UDP_LONG_WAIT_MS = 3000;
extern DWORD EthReplyWaitMs;
extern DWORD QxUdpShortWaitMs;
extern DWORD QxUdpLongWaitMs;

// One converter channel: the QX core and its own socket.
class _QX_UDP_DEV : public _QX_DEV {
 public:
  HANDLE hDevMtx;   // the ETH family mutex
  UDP_SOCKET Sock;

  _QX_UDP_DEV() : hDevMtx(nullptr) {}

  void SetDstAddr(DWORD IP, int port) { Sock.InitSockAddr(IP, port); }
  SOCKET GetSocket() const { return Sock.m_Sock; }
  bool Bind(DWORD IP, int port) { return Sock.Init(IP, port); }
  void SetSocket(SOCKET s);

  // The command without payload, 1 s: the reply's data value (decoded bytes 6-9, the first
  // one lowest; 0 when the reply has no data), whatever the status; -1 when the send
  // failed, nothing answered or the reply was not framed.
  LONG Cmmnd(int ind, BYTE addr);
  // The command with a payload, 3 s: the reply's status (0-255), or -1 as above.
  LONG CmmndData(int ind, BYTE addr, const BYTE* pPayload, int len);
  bool WriteUserID(BYTE addr, const BYTE* pID);  // true for status 0
  bool DelUserID(BYTE addr, const BYTE* pID);    // true unless the exchange failed
  bool PassRqst(BYTE addr);                      // true for status 0
  // Sends the command without waiting: true when sent (bus search).
  bool SendCmmnd(int ind, BYTE addr);
  // One reply within 1 s, no request sent: its data value, with the replying controller's
  // address in *pAddr (-1 there when nothing valid came); -1 when nothing valid came.
  LONG RecvReply(LONG* pAddr);
  // QX_SET_TIME_TABLE_STATE with payload 1: the status, or -1.
  LONG TimeTableOn(BYTE addr);
  // The event copy once its acknowledgement was sent, whatever the reply to that (a
  // controller that kept the event hands it over again); null (no event, an unframed
  // reply, or the acknowledgement not sent); DEV_EVNT_NO_REPLY when nothing came.
  T_DEV_EVNT* GetEvnt(BYTE addr);
  // GetEvnt in two steps: the fetch (the event left on the controller; never DEV_EVNT_NONE:
  // a status other than 0 is no event or an error, which the status does not tell apart) and the
  // acknowledgement of the event fetched last (true when sent), as the polling stores the
  // event between.
  T_DEV_EVNT* FetchEvnt(BYTE addr);
  bool AckEvnt(BYTE addr);

 private:
  // Sends Rqst_ASCII (len bytes) after dropping queued datagrams.
  bool Send(int len);
  // Waits up to waitMs for a framed reply of the controller addressed in Rqst to that
  // command (anyAddr: of any controller): 1 taken, 0 not framed, -1 nothing came.
  int Recv(DWORD waitMs, bool anyAddr, bool logUnframed);
};

// The event copy of the QX controllers behind converters (overwritten by the next event).
extern T_DEV_EVNT QX_UDP_Evnt;

class _ETH_UDP_DEV : public _UDP_DEV {
 public:
  static LONG cnt_ref;
  static HANDLE hDevMtx;
  _QX_UDP_DEV arr_QX_UDP_Devs[NUM_OF_ETH_CH];

  _ETH_UDP_DEV();
  ~_ETH_UDP_DEV();
  _ETH_UDP_DEV(const _ETH_UDP_DEV&) = delete;
  _ETH_UDP_DEV& operator=(const _ETH_UDP_DEV&) = delete;

  // The command with a payload of 1, 2 or 4 bytes (another length: none): the reply's
  // bytes 11-14 as a little-endian value (0 where the reply has none), or -1.
  LONG Cmmnd(int ind, const void* pData, int len);
  // The command with a payload of 1, 2, 4 or 5 bytes (another length: none): 0 when the
  // converter confirmed with 'E' 'C' at bytes 11 and 12, else -1.
  LONG CmmndEC(int ind, const void* pData, int len);
};

extern _ETH_UDP_DEV ETH_UDP_Dev;

// The static buffers of the two converter operations.
T_ETH_BUFFS& ETH_CmmndBuffs();
T_ETH_BUFFS& ETH_CmmndECBuffs();
