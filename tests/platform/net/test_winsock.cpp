// The Winsock-shaped socket layer on real loopback sockets: error numbering, address
// reuse, oversize datagrams, waits, and closing that wakes a blocked receiver.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include "platform/net/winsock.h"

namespace {

// Port 0 leaves the choice to the kernel, which keeps tests from colliding on a fixed port.
sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The address is both input and output: it names what to bind, and on success holds the port
// really bound. A caller that passes port 0 reads its port from there.
SOCKET BoundUdp(sockaddr_in* where, bool reuse = false) {
  SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return s;
  int one = 1;
  // Reuse has to be set before bind, because bind is where the kernel decides whether the port may
  // be shared.
  if (reuse) ws::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (ws::bind(s, reinterpret_cast<sockaddr*>(where), sizeof *where) != 0) {
    // Callers read the bind error after this close, so a successful close must not overwrite the
    // last error.
    closesocket(s);
    return INVALID_SOCKET;
  }
  socklen_t len = sizeof *where;
  ::getsockname(s, reinterpret_cast<sockaddr*>(where), &len);
  return s;
}

int PortOf(const sockaddr_in& a) { return ntohs(a.sin_port); }

}  // namespace

// The numbers the log names and Server compares (10048) must come out of errno exactly.
TEST(WsaErrors, TranslatedFromErrnoPerThread) {
  // EBADF and ENOTSOCK share 10038, as Winsock has one number for both. EDOM stands for an errno
  // with no entry in the translation, which must give WSASYSCALLFAILURE and not 0.
  struct Case { int err; int wsa; } cases[] = {
      {EINTR, 10004},        {EACCES, 10013},       {EFAULT, 10014},       {EINVAL, 10022},
      {EMFILE, 10024},       {EAGAIN, 10035},       {EINPROGRESS, 10036},  {EBADF, 10038},
      {ENOTSOCK, 10038},     {EMSGSIZE, 10040},     {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051}, {ECONNRESET, 10054},   {ENOBUFS, 10055},
      {ENOTCONN, 10057},     {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
      {0, 0},                {EDOM, WSASYSCALLFAILURE},
  };
  for (const Case& c : cases) EXPECT_EQ(WsaErrFromErrno(c.err), c.wsa) << c.err;

  // Both forms are kept: the translated number for comparisons and the raw errno next to it.
  WSASetLastErrorFromErrno(EADDRINUSE);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  EXPECT_EQ(WSAGetLastErrno(), EADDRINUSE);
  // The new thread starts at 0 although this one holds an error, and the value it sets must not
  // show up here after the join.
  std::thread([] {
    EXPECT_EQ(WSAGetLastError(), 0);  // another thread has its own
    WSASetLastError(WSAETIMEDOUT);
  }).join();
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  // Setting the error by its Winsock number also resets the stored errno, so no stale EADDRINUSE
  // is left beside a 0.
  WSASetLastError(0);
  EXPECT_EQ(WSAGetLastErrno(), 0);

  WSADATA d;
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), &d), 0);
  EXPECT_EQ(d.wVersion, MAKEWORD(2, 2));
  EXPECT_EQ(WSACleanup(), 0);
}

TEST(InetAddr, BsdFormsAndRejections) {
  struct Case { const char* text; const char* dotted; } cases[] = {
      {"127.0.0.1", "127.0.0.1"},     {"192.168.1.10", "192.168.1.10"},
      {"255.255.255.255", "255.255.255.255"}, {"0.0.0.0", "0.0.0.0"},
      {"10.1.258", "10.1.1.2"},       {"10.65536", "10.1.0.0"},
      {"167772161", "10.0.0.1"},      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.01", "127.0.0.1"},   {"0XA.0x0.0.0", "10.0.0.0"},
  };
  for (const Case& c : cases) {
    DWORD a = ws::inet_addr(c.text);
    in_addr in{};
    in.s_addr = a;
    EXPECT_STREQ(ws::inet_ntoa(in), c.dotted) << c.text;
  }
  // Among these, 08 has a digit that octal lacks, 65536 is one more than the two remaining bytes
  // hold, and 4294967296 is one more than 32 bits hold.
  const char* bad[] = {"", "256.1.1.1", "1.2.3.4.5", "1.2.3.", "1..2", "08.1.1.1", "0x", "1.2.3.4 x",
                       " 1.2.3.4", "abc", "1.2.3.256", "1.2.65536", "4294967296", "-1"};
  for (const char* b : bad) EXPECT_EQ(ws::inet_addr(b), INADDR_NONE) << b;
  EXPECT_EQ(ws::inet_addr(nullptr), INADDR_NONE);
}

TEST(InetAddr, NtoaBufferBelongsToTheThread) {
  in_addr a{}, b{};
  a.s_addr = ws::inet_addr("1.2.3.4");
  b.s_addr = ws::inet_addr("5.6.7.8");
  const char* mine = ws::inet_ntoa(a);
  std::string other;
  std::thread([&] { other = ws::inet_ntoa(b); }).join();
  EXPECT_STREQ(mine, "1.2.3.4");
  EXPECT_EQ(other, "5.6.7.8");
}

// A port held by a socket without reuse cannot be shared; with reuse on both it can
// (the simulators and the server rely on it).
TEST(UdpSockets, AddressReuseNeedsBothSides) {
  sockaddr_in first = Loopback(0);
  SOCKET a = BoundUdp(&first);
  ASSERT_NE(a, INVALID_SOCKET);
  sockaddr_in same = Loopback(PortOf(first));
  // Only the second socket asks for reuse here; the first was bound without it, so the bind must
  // fail.
  EXPECT_EQ(BoundUdp(&same, true), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
  closesocket(a);

  sockaddr_in r1 = Loopback(0);
  SOCKET b = BoundUdp(&r1, true);
  ASSERT_NE(b, INVALID_SOCKET);
  sockaddr_in r2 = Loopback(PortOf(r1));
  SOCKET c = BoundUdp(&r2, true);
  EXPECT_NE(c, INVALID_SOCKET);
  closesocket(b);
  closesocket(c);
}

TEST(UdpSockets, OversizeDatagramFailsWithMsgSizeAndIsConsumed) {
  sockaddr_in rx = Loopback(0);
  SOCKET r = BoundUdp(&rx);
  ASSERT_NE(r, INVALID_SOCKET);
  SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(WaitReadable(r, 0), 0);

  char big[600];
  std::memset(big, 'x', sizeof big);
  ASSERT_EQ(ws::sendto(s, big, sizeof big, 0, reinterpret_cast<sockaddr*>(&rx), sizeof rx), 600);
  // The short datagram queued behind the long one shows the consumption: the next receive must
  // return these 12 bytes, not the rest of the 600.
  ASSERT_EQ(ws::sendto(s, big, 12, 0, reinterpret_cast<sockaddr*>(&rx), sizeof rx), 12);
  ASSERT_EQ(WaitReadable(r, 2000), 1);
  char buf[512];
  sockaddr_in from{};
  int fromLen = sizeof from;
  EXPECT_EQ(ws::recvfrom(r, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(buf[511], 'x');  // the buffer holds the datagram's start, as on Windows
  EXPECT_EQ(ws::recvfrom(r, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 12);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  EXPECT_EQ(WaitReadable(r, 0), 0);
  closesocket(r);
  closesocket(s);
}

// A socket bound to every address learns which one a datagram was sent to and answers
// from it: a request to 127.0.0.2 is answered from 127.0.0.2, not from the first address;
// a broadcast from the interface's own address. Over-long datagrams fail as in recvfrom.
TEST(UdpSockets, ReplyLeavesFromTheAddressTheRequestReached) {
  // The address stays zero, which is INADDR_ANY, and port 0 is replaced by the bound port that the
  // sends below use.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  SOCKET r = BoundUdp(&any);
  ASSERT_NE(r, INVALID_SOCKET);
  int on = 1;
  // With this option the kernel hands over the destination address along with a datagram; a socket
  // bound to every address could not learn it from getsockname.
  ASSERT_EQ(ws::setsockopt(r, IPPROTO_IP, IP_PKTINFO, &on, sizeof on), 0);
  SOCKET c = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_EQ(ws::setsockopt(c, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
  struct Case {
    const char* to;
    const char* replyFrom;
  } cases[] = {{"127.0.0.2", "127.0.0.2"}, {"127.0.0.1", "127.0.0.1"}, {"127.255.255.255", "127.0.0.1"}};
  for (const Case& k : cases) {
    sockaddr_in to = Loopback(PortOf(any));
    to.sin_addr.s_addr = ws::inet_addr(k.to);
    ASSERT_EQ(ws::sendto(c, "ping", 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4) << k.to;
    ASSERT_EQ(WaitReadable(r, 2000), 1) << k.to;
    char buf[16];
    sockaddr_in from{};
    int fromLen = sizeof from;
    // The start value 1 matches none of the expected addresses, so the check fails if the call
    // does not fill it in.
    DWORD local = 1;
    ASSERT_EQ(ws::recvfrom_local(r, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen, &local), 4);
    EXPECT_EQ(local, ws::inet_addr(k.replyFrom)) << k.to;
    ASSERT_EQ(ws::sendto_from(r, "pong", 4, 0, reinterpret_cast<sockaddr*>(&from), fromLen, local), 4);
    ASSERT_EQ(WaitReadable(c, 2000), 1);
    sockaddr_in back{};
    int backLen = sizeof back;
    ASSERT_EQ(ws::recvfrom(c, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&back), &backLen), 4);
    EXPECT_EQ(back.sin_addr.s_addr, ws::inet_addr(k.replyFrom)) << k.to;
    EXPECT_EQ(PortOf(back), PortOf(any));
  }
  // 40 bytes into a buffer of 16 take the over-long path, here also with null sender arguments,
  // which the call must accept.
  char big[40] = {};
  sockaddr_in to = Loopback(PortOf(any));
  ASSERT_EQ(ws::sendto(c, big, sizeof big, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 40);
  ASSERT_EQ(WaitReadable(r, 2000), 1);
  char buf[16];
  DWORD local = 0;
  EXPECT_EQ(ws::recvfrom_local(r, buf, sizeof buf, 0, nullptr, nullptr, &local), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  closesocket(r);
  closesocket(c);
}

TEST(UdpSockets, ErrorsOnClosedOrBadSockets) {
  char b[4];
  EXPECT_EQ(WaitReadable(-1, 0), SOCKET_ERROR);
  SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_NE(::fcntl(s, F_GETFD) & FD_CLOEXEC, 0);
  closesocket(s);
  // The closed descriptor is used as a bare number, so nothing may open another descriptor between
  // the close and these calls, or the number could be valid again.
  EXPECT_EQ(ws::recvfrom(s, b, sizeof b, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_TCP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);
  // The socket is closed as well, yet WSAEFAULT is expected: the null length pointer is reported
  // ahead of the bad descriptor.
  EXPECT_EQ(ws::getsockopt(s, SOL_SOCKET, SO_SNDBUF, b, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// Closing from another thread must wake a receiver blocked without limit: the
// programs' listening threads end that way.
TEST(UdpSockets, CloseWakesABlockedReceiver) {
  sockaddr_in rx = Loopback(0);
  SOCKET r = BoundUdp(&rx);
  ASSERT_NE(r, INVALID_SOCKET);
  std::promise<int> waiting;
  auto result = std::async(std::launch::async, [&] {
    waiting.set_value(1);
    int w = WaitReadable(r, -1);
    char buf[16];
    // When the wait does not report a datagram, its own result (0 or SOCKET_ERROR) is passed on,
    // so every way of being woken without data ends at 0 or below.
    int n = w == 1 ? ws::recvfrom(r, buf, sizeof buf, 0, nullptr, nullptr) : w;
    return n;
  });
  waiting.get_future().wait();
  // The promise is set just before the wait is entered, so this pause gives the receiver time to
  // block; otherwise the close could come first and no wake-up would be tested.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(closesocket(r), 0);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "receiver not woken";
  EXPECT_LE(result.get(), 0);  // no datagram: 0 (shut down) or an error
}

// A descriptor handed to another holder (dup here) is left alone when the first is
// closed without shutdown; with shutdown, a wait on the copy no longer blocks and its
// receive returns 0, which a listening loop takes for an error.
TEST(UdpSockets, CloseWithoutShutdownLeavesCopiesAlone) {
  for (bool shut : {false, true}) {
    sockaddr_in rx = Loopback(0);
    SOCKET r = BoundUdp(&rx);
    ASSERT_NE(r, INVALID_SOCKET);
    // dup gives a second descriptor for the same socket, so the socket stays open and bound until
    // both are closed.
    SOCKET copy = ::dup(r);
    ASSERT_GE(copy, 0);
    closesocket(r, shut);
    char buf[8];
    if (shut) {
      // Shutdown acts on the socket and not on one descriptor, so it reaches the copy: the wait
      // reports readable at once, and the receive returns 0 without a datagram.
      ASSERT_EQ(WaitReadable(copy, 0), 1) << "shutdown did not reach the copy";
      EXPECT_EQ(ws::recvfrom(copy, buf, sizeof buf, 0, nullptr, nullptr), 0);
    } else {
      // Nothing is readable at first, which rules out a shutdown; the datagram sent next must
      // still arrive on the copy through the port bound by the closed descriptor.
      EXPECT_EQ(WaitReadable(copy, 0), 0);
      SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
      ws::sendto(s, "ping", 4, 0, reinterpret_cast<sockaddr*>(&rx), sizeof rx);
      ASSERT_EQ(WaitReadable(copy, 2000), 1);
      EXPECT_EQ(ws::recvfrom(copy, buf, sizeof buf, 0, nullptr, nullptr), 4);
      closesocket(s);
    }
    closesocket(copy);
  }
}

TEST(HostName, FitsOrFailsWithFault) {
  char name[260];
  ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
  EXPECT_GT(std::strlen(name), 0u);
  // One byte holds only the terminating 0, and the name was just shown not to be empty, so it
  // cannot fit and the call must fail instead of cutting it short.
  char tiny[1];
  EXPECT_EQ(ws::gethostname(tiny, sizeof tiny), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(ws::gethostname(nullptr, 10), SOCKET_ERROR);
}
