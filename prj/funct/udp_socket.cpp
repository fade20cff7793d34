// UDP_SOCKET, the message header's acceptance rule, the host's own addresses and IPtoStr.
#include "udp_socket.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "dbg_assert.h"
#include "log.h"
#include "platform/net/netif.h"

char HostName[HOST_NAME_LEN] = {};
HOSTENT* pHostEnt = nullptr;

namespace {

// The host entry GetHostAddr builds: our own copy, never the resolver's static one.
HOSTENT g_hostEnt{};
std::vector<DWORD> g_hostAddrs;
std::vector<char*> g_hostAddrList;
char* g_noAliases[1] = {nullptr};

int PortOf(const sockaddr_in& a) { return ntohs(a.sin_port); }

// Seconds of the callers' waits as poll milliseconds (-1 stays "without limit").
int WaitMs(int seconds) {
  if (seconds < 0) return -1;
  return seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
}

}  // namespace

UDP_SOCKET::UDP_SOCKET()
    : m_Sock(INVALID_SOCKET), m_SockAddr{}, m_DstAddr{}, m_NoShutdown(false), m_LastDst{} {}

UDP_SOCKET::~UDP_SOCKET() { Close(); }

bool UDP_SOCKET::Init() {
  if (IsOpen()) Close();
  m_Sock = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  m_LastDst = sockaddr_in{};
  if (m_Sock != INVALID_SOCKET) {
    LOG_MSSG("Sock: %i", m_Sock);
    return true;
  }
  LOG_WSA("socket", 0, 0);
  LOG_MSSG("Err. socket");
  return false;
}

bool UDP_SOCKET::Init(DWORD addr, int port) {
  if (!Init()) return false;
  InitSockAddr(addr, port, &m_SockAddr);
  LOG_MSSG("Init. Sock: %u   IP: %s   Port: %i", m_Sock, IPtoStr(addr), port);
  bool result = true;
  if (addr == 0) {
    result = _Bind(addr, port);
  } else {
    InitSockAddr(addr, port, &m_DstAddr);
  }
  // A failed reuse switch closed the socket: there is no buffer left to adjust.
  if (IsOpen()) {
    RaiseBuffer(SO_SNDBUF, "getsockopt SO_SNDBUF", "SO_SNDBUF: %u", "setsockopt SO_SNDBUF", port);
    RaiseBuffer(SO_RCVBUF, "getsockopt SO_RCVBUF", "SO_RCVBUF: %u", "setsockopt SO_RCVBUF", port);
  }
  return result;
}

void UDP_SOCKET::RaiseBuffer(int option, const char* getText, const char* sizeText, const char* setText,
                             int port) {
  int size = 0;
  int len = sizeof size;
  if (ws::getsockopt(m_Sock, SOL_SOCKET, option, &size, &len) != 0) {
    LOG_WSA(getText, m_Sock, port);
    return;
  }
  if (size >= UDP_MAX_BUFF_LEN) return;
  LOG_MSSG(sizeText, size);
  size = UDP_MAX_BUFF_LEN;
  if (ws::setsockopt(m_Sock, SOL_SOCKET, option, &size, sizeof size) != 0) LOG_WSA(setText, m_Sock, port);
}

bool UDP_SOCKET::_Bind(DWORD addr, int port) {
  LOG_MSSG("bind. %u %s:%i", m_Sock, IPtoStr(addr), port);
  LastBindErr = 0;
  const sockaddr* sa = reinterpret_cast<const sockaddr*>(&m_SockAddr);
  if (ws::bind(m_Sock, sa, sizeof m_SockAddr) == 0) return true;
  LastBindErr = WSAGetLastError();
  if (LastBindErr != WSAEADDRINUSE) {
    LOG_WSA("bind", m_Sock, port);
    return false;
  }
  LOG_MSSG("WSAEADDRINUSE: %u %i", m_Sock, port);
  int on = 1;
  if (ws::setsockopt(m_Sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    LOG_WSA("setsockopt SO_REUSEADDR", m_Sock, port);
    closesocket(m_Sock, !m_NoShutdown);
    m_Sock = INVALID_SOCKET;
    m_NoShutdown = false;
    // No second bind on a closed object (the descriptor may already be someone else's).
    WSASetLastError(WSAENOTSOCK);
    LOG_WSA("bind", m_Sock, port);
    return false;
  }
  if (ws::bind(m_Sock, sa, sizeof m_SockAddr) == 0) return true;
  LOG_WSA("bind", m_Sock, port);
  return false;
}

void UDP_SOCKET::Close() {
  if (!IsOpen()) return;
  LOG_MSSG("Close Sock: %i", m_Sock);
  closesocket(m_Sock, !m_NoShutdown);
  m_Sock = INVALID_SOCKET;
  m_NoShutdown = false;
  m_ShutDown = false;
}

// A receive of 0 bytes is an empty datagram, or a socket woken by Shutdown: the cause goes
// into the last error (none for the empty datagram, see RecvSocketFailed). A socket shut down
// is the orderly end of its thread: a note says so, with no error entry. True for that case.
bool UDP_SOCKET::NoteShutDown(int n, const char* call, SOCKET s) const {
  if (n == 0) WSASetLastError(m_ShutDown ? WSAESHUTDOWN : 0);
  if (n != 0 || !m_ShutDown) return false;
  LOG_MSSG("%s. socket shut down: %u Port: %u", call, s, PortOf(m_SockAddr));
  WSASetLastError(WSAESHUTDOWN);
  return true;
}

void UDP_SOCKET::Shutdown() {
  // An unconnected datagram socket reports ENOTCONN, yet its readers are woken.
  if (!IsOpen() || m_NoShutdown) return;
  m_ShutDown = true;
  ws::shutdown(m_Sock, SD_BOTH);
}

bool UDP_SOCKET::EnableLocalAddr() {
  int on = 1;
  if (ws::setsockopt(m_Sock, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0) return true;
  LOG_WSA("setsockopt IP_PKTINFO", m_Sock, PortOf(m_SockAddr));
  return false;
}

bool UDP_SOCKET::Send(const void* pData, int len, const sockaddr_in* pDst, DWORD local) {
  const sockaddr_in* to = pDst != nullptr ? pDst : &m_DstAddr;
  m_LastDst = *to;
  int sent = ws::sendto_from(m_Sock, pData, len, 0, reinterpret_cast<const sockaddr*>(to), sizeof *to, local);
  if (sent == len) return true;
  LOG_MSSG("Sent: %i bytes", sent);
  LOG_WSA("send", m_Sock, PortOf(*to));
  return false;
}

bool UDP_SOCKET::SendMssg(const MSSG_HDR* pMssg, const sockaddr_in* pDst, DWORD local) {
  int Len = pMssg->MssgLen;
  DBG_ASSERT(Len <= UDP_MAX_MSSG_LEN);
  const sockaddr_in* to = pDst != nullptr ? pDst : &m_DstAddr;
  m_LastDst = *to;
  int sent = ws::sendto_from(m_Sock, pMssg, Len, 0, reinterpret_cast<const sockaddr*>(to), sizeof *to, local);
  if (sent == Len) return true;
  LOG_MSSG("SendMssg: %i | %i bytes", sent, Len);
  LOG_WSA("send", m_Sock, PortOf(*to));
  return false;
}

int UDP_SOCKET::Recv(void* pBuff, int size, int timeout) {
  SOCKET s = m_Sock;  // another thread's Close may change the member meanwhile
  int ready = WaitReadable(s, WaitMs(timeout));
  if (ready == SOCKET_ERROR) {
    LOG_MSSG("Recv. select err: -1");
    LOG_WSA("Recv. select= -1", s, PortOf(m_SockAddr));
    return -1;
  }
  if (ready == 0) {
    LOG_MSSG("Recv: %u Port: %u select timeout: %u", s, PortOf(m_SockAddr), timeout);
    return 0;
  }
  int fromLen = sizeof m_SockAddr;
  int n = ws::recvfrom(s, pBuff, size, 0, reinterpret_cast<sockaddr*>(&m_SockAddr), &fromLen);
  if (n > 0) return n;
  if (NoteShutDown(n, "Recv", s)) return -1;
  LOG_MSSG("Recv. recvfrom err. DATA");
  LOG_WSA("Recv. recvfrom", s, PortOf(m_SockAddr));
  return -1;
}

int UDP_SOCKET::RecvI(void* pBuff, int size, sockaddr_in* pFrom, DWORD* pLocal) {
  SOCKET s = m_Sock;
  int ready = WaitReadable(s, -1);
  if (ready == SOCKET_ERROR) {
    LOG_MSSG("RecvI. select err: -1");
    LOG_WSA("Recv. select= -1", s, PortOf(m_SockAddr));
    return -1;
  }
  if (ready == 0) return 0;
  int fromLen = sizeof(sockaddr_in);
  int n = ws::recvfrom_local(s, pBuff, size, 0, reinterpret_cast<sockaddr*>(pFrom),
                             pFrom != nullptr ? &fromLen : nullptr, pLocal);
  if (n > 0) return n;
  if (NoteShutDown(n, "RecvI", s)) return -1;
  LOG_MSSG("RecvI. recvfrom err. DATA");
  LOG_WSA("RecvI. recvfrom", s, PortOf(m_SockAddr));
  return -1;
}

bool UDP_SOCKET::RecvMssg(void* pMssg, int expLen, int timeout) {
  BYTE area[UDP_MAX_BUFF_LEN] = {};  // this call's own: other threads receive meanwhile
  SOCKET s = m_Sock;
  int ready;
  if (timeout < 0) {
    // A negative time-out is no wait at all here (the wait has no form without limit).
    WSASetLastError(WSAEINVAL);
    ready = SOCKET_ERROR;
  } else {
    ready = WaitReadable(s, WaitMs(timeout));
  }
  if (ready == SOCKET_ERROR) {
    LOG_MSSG("RecvMssg. select err: -1");
    LOG_WSA("Recv. select= -1", s, PortOf(m_SockAddr));
    return false;
  }
  if (ready == 0) {
    LOG_MSSG("RecvMssg: %u Port: %u select timeout: %u", s, PortOf(m_SockAddr), timeout);
    return false;
  }
  int fromLen = sizeof m_SockAddr;
  int n = ws::recvfrom(s, area, sizeof area, 0, reinterpret_cast<sockaddr*>(&m_SockAddr), &fromLen);
  if (n <= 0) {
    if (NoteShutDown(n, "RecvMssg", s)) return false;
    LOG_MSSG("RecvMssg. recvfrom err. DATA");
    LOG_WSA("RecvMssg. recvfrom", s, PortOf(m_SockAddr));
    return false;
  }
  if (!IsRequestPeer(m_SockAddr)) {
    std::string from = IPtoStr(m_SockAddr.sin_addr.s_addr);
    LOG_MSSG("RecvMssg: reply from %s:%i, request to %s:%i", from.c_str(), PortOf(m_SockAddr),
             IPtoStr(m_LastDst.sin_addr.s_addr), PortOf(m_LastDst));
    return false;
  }
  if (n != expLen) {
    LOG_MSSG("recvfrom err. l = Len");
    return false;
  }
  if (!IsReplyHdr(area)) return false;
  std::memcpy(pMssg, area, static_cast<size_t>(n));
  return true;
}

bool IsReplyHdr(const void* p) {
  MSSG_HDR h;
  std::memcpy(&h, p, sizeof h);
  return h.Magic == MSSG_MAGIC && h.Type < NUM_OF_MSSG_TYPES;
}

bool UDP_SOCKET::IsRequestPeer(const sockaddr_in& from) const {
  DWORD to = ntohl(m_LastDst.sin_addr.s_addr);
  bool unicast = m_LastDst.sin_family == AF_INET && to != INADDR_ANY && to != INADDR_BROADCAST &&
                 (to >> 28) != 0xE;  // not multicast
  if (!unicast) return true;
  int on = 0;
  int len = sizeof on;
  if (ws::getsockopt(m_Sock, SOL_SOCKET, SO_BROADCAST, &on, &len) == 0 && on != 0) return true;
  return from.sin_addr.s_addr == m_LastDst.sin_addr.s_addr && from.sin_port == m_LastDst.sin_port;
}

bool RecvSocketFailed() {
  const int e = WSAGetLastError();
  return e != 0 && e != WSAEMSGSIZE;
}

void UDP_SOCKET::InitSockAddr(DWORD addr, int port, sockaddr_in* pSockAddrIn) {
  DBG_ASSERT(pSockAddrIn != 0);
  if (pSockAddrIn == nullptr) return;
  pSockAddrIn->sin_family = AF_INET;
  pSockAddrIn->sin_port = htons(static_cast<std::uint16_t>(port));
  pSockAddrIn->sin_addr.s_addr = addr;
}

void _InitSockAddr(const char* pIP, int port, sockaddr_in* pSockAddrIn) {
  DBG_ASSERT(pSockAddrIn != 0);
  if (pSockAddrIn == nullptr) return;
  DWORD addr = pIP != nullptr ? ws::inet_addr(pIP) : INADDR_ANY;
  UDP_SOCKET::InitSockAddr(addr, port, pSockAddrIn);
}

void GetHostAddr() {
  HostName[0] = 0;
  pHostEnt = nullptr;
  if (ws::gethostname(HostName, HOST_NAME_LEN) != 0) {
    HostName[0] = 0;
    LOG_WSA("gethostname", 0, 0);
    return;
  }
  LOG_MSSG("%s", HostName);
  // The host's own addresses are those of its interfaces: resolving the name gives a
  // loopback address on this system.
  g_hostAddrs = LocalHostAddrs();
  // A computer whose only network is loopback (a workstation beside its server) is no fault:
  // a note, once until the computer has an address again.
  static bool s_noAddrNoted = false;
  if (g_hostAddrs.empty()) {
    if (!s_noAddrNoted) LOG_MSSG("gethostbyname: no address of %s outside loopback", HostName);
    s_noAddrNoted = true;
    WSASetLastError(WSANO_DATA);
    return;
  }
  s_noAddrNoted = false;
  g_hostAddrList.clear();
  for (DWORD& a : g_hostAddrs) g_hostAddrList.push_back(reinterpret_cast<char*>(&a));
  g_hostAddrList.push_back(nullptr);
  g_hostEnt.h_name = HostName;
  g_hostEnt.h_aliases = g_noAliases;
  g_hostEnt.h_addrtype = AF_INET;
  g_hostEnt.h_length = sizeof(DWORD);
  g_hostEnt.h_addr_list = g_hostAddrList.data();
  pHostEnt = &g_hostEnt;
}

const char* IPtoStr(DWORD addr) {
  thread_local char buf[16];
  const auto* b = reinterpret_cast<const unsigned char*>(&addr);
  std::snprintf(buf, sizeof buf, "%i.%i.%i.%i", b[0], b[1], b[2], b[3]);
  return buf;
}
