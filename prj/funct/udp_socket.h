// UDP socket and message header: the system's only network transport. Every client-server
// request and reply, the server's events, the device families' frames and the discovery
// broadcasts travel as single datagrams through UDP_SOCKET. The module also keeps the
// host's name and own addresses (GetHostAddr) and the dotted-text helper IPtoStr.
// Used by Wardesk and Server alike; failures are logged, nothing throws.
//
// On this system:
//   - a closed object holds INVALID_SOCKET (-1), never 0: descriptor 0 is a valid socket;
//   - Close shuts the socket down before closing it, which wakes a thread blocked in a
//     receive on it (that receive returns -1 or false); m_NoShutdown skips the shutdown
//     for a socket whose descriptor another process also holds. A thread that blocks in a
//     receive is woken with Shutdown and its socket closed only after the thread ended:
//     a descriptor closed under a waiting thread may meanwhile be another file's;
//   - the host's addresses come from the network interfaces (up, not loopback), not from
//     resolving the host name;
//   - RecvMssg takes a reply only from where this socket last sent a unicast datagram
//     (address and port), so that another host cannot answer a request first; a socket
//     that sent nothing yet, or broadcasts (SO_BROADCAST on), takes any sender;
//   - a socket bound to every address answers from the address a request was sent to
//     (EnableLocalAddr, then RecvI with pLocal and Send/SendMssg with that address), so
//     that a client that reached a second address of this host hears the reply from it;
//   - LastBindErr belongs to the calling thread (its one reader reads it right after its
//     own Init on the same thread).
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include "platform/base/wintypes.h"
#include "platform/net/winsock.h"

static_assert(std::endian::native == std::endian::little, "MSSG_HDR is read in place");

// The receive area of RecvMssg: the longest reply a request waits for fits in it.
constexpr int UDP_MAX_BUFF_LEN = 512;
// The longest client-server message that is sent (the fingerprint upload is 514 bytes,
// server messages go up to 1064).
constexpr int UDP_MAX_MSSG_LEN = 1064;

constexpr DWORD MSSG_MAGIC = 0x03030102;  // bytes 02 01 03 03 on the wire
// How many message types there are (MSSG_TYPE 0..33).
constexpr int NUM_OF_MSSG_TYPES = 34;

// Header of every client-server request and reply, little-endian on the wire.
struct MSSG_HDR {
  DWORD Magic;
  BYTE Type;      // MSSG_TYPE, 0..33; 255 when fresh
  BYTE Data;      // 255 in requests; the DATA_EXCH_RSLT code in replies
  WORD MssgLen;   // the whole datagram, header included

  MSSG_HDR() : Magic(MSSG_MAGIC), Type(255), Data(255), MssgLen(sizeof(MSSG_HDR)) {}
};
static_assert(sizeof(MSSG_HDR) == 8);
static_assert(offsetof(MSSG_HDR, Type) == 4 && offsetof(MSSG_HDR, Data) == 5 &&
              offsetof(MSSG_HDR, MssgLen) == 6);

// Whether the 8 bytes at p (any alignment) are the header of a message a reply may be: the
// magic and a type below NUM_OF_MSSG_TYPES.
bool IsReplyHdr(const void* p);

class UDP_SOCKET {
 public:
  SOCKET m_Sock;            // INVALID_SOCKET while closed
  sockaddr_in m_SockAddr;   // bind address; the peer after Init with an address; the last sender
  sockaddr_in m_DstAddr;    // default destination of Send and SendMssg
  bool m_NoShutdown;        // Close only closes (the descriptor was handed to another process)
  std::atomic<bool> m_ShutDown{false};  // Shutdown woke the readers (their receive fails so)

  UDP_SOCKET();
  virtual ~UDP_SOCKET();
  UDP_SOCKET(const UDP_SOCKET&) = delete;
  UDP_SOCKET& operator=(const UDP_SOCKET&) = delete;

  bool IsOpen() const { return m_Sock >= 0; }

  // A fresh IPv4 UDP socket (an open one is closed first). Addresses are left as they are.
  bool Init();
  // A fresh socket aimed at `addr`:`port` (no bind), or with `addr` 0 bound to `port` on
  // every local address; send and receive buffers raised to 512 bytes when smaller.
  bool Init(DWORD addr, int port);
  // Binds to m_SockAddr, once more with address reuse when the port is in use.
  bool _Bind(DWORD addr, int port);
  void Close();
  // Wakes every thread blocked in a receive on this socket (it returns -1) and keeps the
  // descriptor, so that it cannot be reused under that thread; Close follows once the
  // thread ended. Nothing for a closed socket or one with m_NoShutdown.
  void Shutdown();
  // Asks the system for the local address each datagram reaches (RecvI's pLocal).
  bool EnableLocalAddr();

  // One datagram to `pDst`, or to m_DstAddr when it is null; true when all went. `local`
  // (network order, 0: the system's choice) is the address it leaves from.
  bool Send(const void* pData, int len, const sockaddr_in* pDst = nullptr, DWORD local = 0);
  // One datagram of the message's MssgLen bytes.
  bool SendMssg(const MSSG_HDR* pMssg, const sockaddr_in* pDst = nullptr, DWORD local = 0);
  // Length received, 0 on time-out (seconds; -1 waits without limit), -1 on error.
  // The sender goes to m_SockAddr.
  int Recv(void* pBuff, int size, int timeout);
  // Waits without limit; the length, or -1 on error (also when another thread closes
  // the socket). The sender goes to `pFrom` when given, and the local address the datagram
  // reached (the one to answer from; 0 without EnableLocalAddr) to `pLocal`.
  int RecvI(void* pBuff, int size, sockaddr_in* pFrom = nullptr, DWORD* pLocal = nullptr);
  // One datagram within `timeout` seconds, accepted only when it is exactly `expLen`
  // bytes with a reply's header (IsReplyHdr) and comes from the request's peer (see
  // above); then copied to `pMssg` and true. The sender goes to m_SockAddr.
  bool RecvMssg(void* pMssg, int expLen, int timeout);

  static void InitSockAddr(DWORD addr, int port, sockaddr_in* pSockAddrIn);
  void InitSockAddr(DWORD addr, int port) { InitSockAddr(addr, port, &m_DstAddr); }
  // Whether a datagram from `from` may be the reply to this socket's latest send (RecvMssg's
  // rule, above).
  bool IsRequestPeer(const sockaddr_in& from) const;

 private:
  sockaddr_in m_LastDst;   // where the latest Send or SendMssg went
  void RaiseBuffer(int option, const char* getText, const char* sizeText, const char* setText, int port);
  bool NoteShutDown(int n, const char* call, SOCKET s) const;
};

// After a receive that failed (-1 or false): true when the socket itself failed, false
// when only the datagram was at fault (empty, or longer than the buffer) and the next one
// can be taken at once. Reads this thread's last socket error.
bool RecvSocketFailed();

// Fills an IPv4 socket address from dotted text (null: any address; text that is no
// address gives the all-ones address).
void _InitSockAddr(const char* pIP, int port, sockaddr_in* pSockAddrIn);

// Winsock error of the first bind attempt of this thread's latest _Bind; 0 when it worked.
// Defined here (constant-initialised) so that every reader reaches it directly.
inline thread_local std::int32_t LastBindErr = 0;

// The host's name and own IPv4 addresses, filled once at start-up by GetHostAddr.
constexpr int HOST_NAME_LEN = 260;
extern char HostName[HOST_NAME_LEN];
// Null before GetHostAddr or when the host has no address; otherwise h_addr_list holds
// the addresses (4 bytes each, network order) up to a null entry.
extern HOSTENT* pHostEnt;
void GetHostAddr();

// "%i.%i.%i.%i" of the address's bytes in memory order; a buffer of the calling thread,
// valid until its next call.
const char* IPtoStr(DWORD addr);
