// Sockets in the Winsock shape over BSD sockets. SOCKET is the descriptor; every call
// here sets the thread's last socket error (WSAGetLastError) in Winsock numbering when it
// fails. Calls whose names BSD shares live in namespace ws (ws::bind, ws::recvfrom, ...);
// the rest keep their Winsock names (WSAStartup, closesocket).
// Differences from Winsock that callers see: closesocket first shuts the socket down, so
// a thread blocked in a receive on it wakes (its receive returns 0 or fails); a datagram
// longer than the buffer fails with WSAEMSGSIZE as on Windows (the kernel would cut it
// silently); no ICMP "port unreachable" is reported on the next receive.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include "platform/base/wintypes.h"

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;
using SOCKADDR = struct sockaddr;
using SOCKADDR_IN = struct sockaddr_in;
using HOSTENT = struct hostent;

// shutdown() directions.
enum : int { SD_RECEIVE = SHUT_RD, SD_SEND = SHUT_WR, SD_BOTH = SHUT_RDWR };

// Winsock error numbers.
enum : int {
  WSABASEERR = 10000,
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEFAULT = 10014,
  WSAEINVAL = 10022,
  WSAEMFILE = 10024,
  WSAEWOULDBLOCK = 10035,
  WSAEINPROGRESS = 10036,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEDESTADDRREQ = 10039,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAENOPROTOOPT = 10042,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEOPNOTSUPP = 10045,
  WSAEPFNOSUPPORT = 10046,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAENETDOWN = 10050,
  WSAENETUNREACH = 10051,
  WSAENETRESET = 10052,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAESHUTDOWN = 10058,
  WSAETOOMANYREFS = 10059,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAELOOP = 10062,
  WSAENAMETOOLONG = 10063,
  WSAEHOSTDOWN = 10064,
  WSAEHOSTUNREACH = 10065,
  WSAENOTEMPTY = 10066,
  WSAEPROCLIM = 10067,
  WSAEUSERS = 10068,
  WSAEDQUOT = 10069,
  WSAESTALE = 10070,
  WSAEREMOTE = 10071,
  WSASYSNOTREADY = 10091,
  WSAVERNOTSUPPORTED = 10092,
  WSANOTINITIALISED = 10093,
  WSAEDISCON = 10101,
  WSASYSCALLFAILURE = 10107,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

// Nothing to start or stop here; kept so the programs' start-up and exit keep their steps.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();

int WSAGetLastError();
void WSASetLastError(int code);
// The errno behind the thread's last socket error (0 when it was set by WSASetLastError).
int WSAGetLastErrno();
// Winsock number of an errno value; WSASYSCALLFAILURE for values without one.
int WsaErrFromErrno(int err);
// Sets the thread's socket error from errno and returns the Winsock number.
int WSASetLastErrorFromErrno(int err);

// Closes a socket. With `shutdownFirst` (the default) it is shut down in both directions
// before, which wakes a thread blocked on it in another call. A socket whose descriptor
// was handed to another process must be closed without it (shutdown acts on every copy).
int closesocket(SOCKET s, bool shutdownFirst = true);

// Waits until the socket is readable: 1 readable (data, or shut down), 0 time-out,
// SOCKET_ERROR on failure. timeoutMs -1 waits without limit, 0 polls. An interrupted
// wait goes on with the time left. On the GUI thread inside a ui::BlockedScope the windows
// keep painting meanwhile (platform/base/blocking.h); every receive of UDP_SOCKET waits here.
int WaitReadable(SOCKET s, int timeoutMs);

namespace ws {

// The socket is not inherited by started programs.
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* addr, int len);
int setsockopt(SOCKET s, int level, int name, const void* value, int len);
int getsockopt(SOCKET s, int level, int name, void* value, int* len);
// Never raises SIGPIPE.
int sendto(SOCKET s, const void* buf, int len, int flags, const sockaddr* to, int toLen);
// A datagram longer than `len` fills the buffer and fails with WSAEMSGSIZE (it is gone).
int recvfrom(SOCKET s, void* buf, int len, int flags, sockaddr* from, int* fromLen);
// recvfrom that also gives the local address the datagram came in on, as the address a
// reply to it must leave from (for a broadcast: the receiving interface's own address),
// network order. The socket needs IP_PKTINFO set (Winsock: WSARecvMsg with the same
// option) before the datagram arrives; without it *pLocal is 0.
int recvfrom_local(SOCKET s, void* buf, int len, int flags, sockaddr* from, int* fromLen, DWORD* pLocal);
// sendto that leaves from the local address `local` (network order; 0: the system's
// choice), as WSASendMsg with IP_PKTINFO.
int sendto_from(SOCKET s, const void* buf, int len, int flags, const sockaddr* to, int toLen, DWORD local);
int shutdown(SOCKET s, int how);
// WSAEFAULT when the name does not fit in `len` bytes with its terminator.
int gethostname(char* name, int len);

// inet_addr: dotted text in the BSD forms "a.b.c.d", "a.b.c" (c 16 bits), "a.b" (b 24
// bits) and "a" (32 bits), each part decimal, 0x hex or 0 octal; INADDR_NONE for anything
// else (empty text, a part out of range, trailing characters). Network byte order.
DWORD inet_addr(const char* text);
// "%u.%u.%u.%u" of the address; a buffer of the calling thread, valid until its next call.
const char* inet_ntoa(in_addr addr);

}  // namespace ws
