// UDP_SOCKET on real loopback sockets: the header's wire bytes, RecvMssg's acceptance
// rule, receive time-outs, binding with address reuse and LastBindErr, closing (also
// from another thread), and the host's own addresses.
#include <arpa/inet.h>
#include <unistd.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "log_test_support.h"
#include "platform/net/netif.h"
#include "platform/net/winsock.h"
#include "tests/support/common/test_common.h"
#include "udp_socket.h"

using namespace logtest;

namespace {

const std::string FILE_NAME = "Appl.log 28.10.2026 15-40-50.log";

DWORD Loop() { return htonl(INADDR_LOOPBACK); }

// A plain socket standing in for the peer (a client, the server or a simulator).
struct Peer {
  SOCKET s = INVALID_SOCKET;
  sockaddr_in addr{};
  explicit Peer(int port = 0, bool reuse = false) {
    s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    int on = 1;
    if (reuse) ws::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = port == 0 ? Loop() : INADDR_ANY;
    ws::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t l = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &l);
    addr.sin_addr.s_addr = Loop();
  }
  ~Peer() { closesocket(s); }
  int port() const { return ntohs(addr.sin_port); }
  void SendTo(const sockaddr_in& to, const void* data, int len) {
    ws::sendto(s, data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  std::string Take(int ms = 2000) {
    char buf[2048];
    if (WaitReadable(s, ms) != 1) return "<nothing>";
    int n = ws::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr);
    return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
  }
};

// A port nobody holds, kept for this process.
int FreePort() { return vsttest::FreeUdpPort(); }

// The local address of a bound UDP_SOCKET, aimed at loopback.
sockaddr_in Where(const UDP_SOCKET& u) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  ::getsockname(u.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
  a.sin_addr.s_addr = Loop();
  return a;
}

std::string Hdr(BYTE type = 255, BYTE data = 255, WORD len = 8) {
  MSSG_HDR h;
  h.Type = type;
  h.Data = data;
  h.MssgLen = len;
  return std::string(reinterpret_cast<const char*>(&h), sizeof h);
}

class UdpSocketTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    LogOpen(u"Appl.log", true);
  }
  void TearDown() override {
    SetFakeNetAdapters(nullptr);
    LogFixture::TearDown();
  }
  std::string Logged() {
    LogClose();
    return Read(FILE_NAME);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
};

}  // namespace

TEST_F(UdpSocketTest, FreshHeaderGoesOutAsEightBytes) {
  Peer server;
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(Loop(), server.port()));
  MSSG_HDR h;
  ASSERT_TRUE(u.SendMssg(&h));
  EXPECT_EQ(server.Take(), std::string("\x02\x01\x03\x03\xFF\xFF\x08\x00", 8));
  std::string text = Logged();
  EXPECT_NE(text.find("Init. Sock: " + std::to_string(u.m_Sock) + "   IP: 127.0.0.1   Port: " +
                      std::to_string(server.port())),
            std::string::npos);
}

// Exactly one datagram decides each call; only an exact-length, well-formed message is
// copied, and the caller's buffer is otherwise left alone.
TEST_F(UdpSocketTest, RecvMssgAcceptanceRule) {
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, FreePort()));
  sockaddr_in me = Where(u);
  Peer client;
  std::string ok8 = Hdr(5, 0, 8);
  std::string badMagic[4];
  for (int i = 0; i < 4; ++i) {
    badMagic[i] = ok8;
    badMagic[i][i] ^= 0x40;
  }
  struct Case { const char* what; std::string datagram; int expLen; bool accepted; const char* logged; } cases[] = {
      {"exact", ok8, 8, true, nullptr},
      {"type 33", Hdr(33, 0, 8), 8, true, nullptr},
      {"longer than expected", ok8 + "XXXX", 8, false, "recvfrom err. l = Len"},
      {"shorter than expected", ok8, 12, false, "recvfrom err. l = Len"},
      {"magic byte 0", badMagic[0], 8, false, nullptr},
      {"magic byte 1", badMagic[1], 8, false, nullptr},
      {"magic byte 2", badMagic[2], 8, false, nullptr},
      {"magic byte 3", badMagic[3], 8, false, nullptr},
      {"type 34", Hdr(34, 0, 8), 8, false, nullptr},
      {"type 255", Hdr(), 8, false, nullptr},
      {"600 bytes", std::string(600, 'x'), 600, false, "RecvMssg. recvfrom err. DATA"},
      {"reply of 269", Hdr(7, 1, 269) + std::string(261, 'r'), 269, true, nullptr},
  };
  for (const Case& c : cases) {
    LogClose();
    std::filesystem::remove(dir_ + "/" + FILE_NAME);
    LogOpen(u"Appl.log", true);
    client.SendTo(me, c.datagram.data(), static_cast<int>(c.datagram.size()));
    std::vector<char> buf(600, '#');
    bool got = u.RecvMssg(buf.data(), c.expLen, 5);
    EXPECT_EQ(got, c.accepted) << c.what;
    if (c.accepted) {
      EXPECT_EQ(std::string(buf.data(), c.datagram.size()), c.datagram) << c.what;
      EXPECT_EQ(buf[c.datagram.size()], '#') << c.what;
    } else {
      EXPECT_EQ(std::string(buf.data(), buf.size()), std::string(600, '#')) << c.what;
    }
    EXPECT_EQ(ntohs(u.m_SockAddr.sin_port), client.port()) << c.what;
    EXPECT_EQ(WaitReadable(u.m_Sock, 0), 0) << c.what << ": more than one datagram consumed or left";
    std::string text = Logged();
    if (c.logged != nullptr) {
      EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << "\n" << text;
    } else {
      // Nothing after the header line.
      EXPECT_EQ(Count(text, "\r\n"), 1u) << c.what << "\n" << text;
    }
    if (std::string(c.what) == "600 bytes") {
      EXPECT_NE(text.find("WSAEMSGSIZE"), std::string::npos) << text;
      EXPECT_NE(text.find("RecvMssg. recvfrom"), std::string::npos);
    }
  }
}

TEST_F(UdpSocketTest, ReceiveTimeoutsAndUnlimitedWait) {
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, FreePort()));
  // The time-out lines print m_SockAddr's port: still the bound one here.
  std::string port = std::to_string(ntohs(u.m_SockAddr.sin_port));
  char buf[64];
  EXPECT_EQ(u.Recv(buf, sizeof buf, 0), 0);
  EXPECT_FALSE(u.RecvMssg(buf, 8, 0));
  EXPECT_FALSE(u.RecvMssg(buf, 8, -1));
  sockaddr_in me = Where(u);
  Peer client;
  auto later = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.SendTo(me, "hello", 5);
  });
  EXPECT_EQ(u.Recv(buf, sizeof buf, -1), 5);
  later.get();
  EXPECT_EQ(ntohs(u.m_SockAddr.sin_port), client.port());
  client.SendTo(me, "again", 5);
  sockaddr_in from{};
  EXPECT_EQ(u.RecvI(buf, sizeof buf, &from), 5);
  EXPECT_EQ(ntohs(from.sin_port), client.port());
  std::string sock = std::to_string(u.m_Sock);
  std::string text = Logged();
  EXPECT_NE(text.find("Recv: " + sock + " Port: " + port + " select timeout: 0"), std::string::npos) << text;
  EXPECT_NE(text.find("RecvMssg: " + sock + " Port: "), std::string::npos);
  EXPECT_NE(text.find("RecvMssg. select err: -1"), std::string::npos);
}

// The port already held by a simulator with reuse: the retry binds and LastBindErr keeps
// 10048. Held without reuse: Init fails. A later bind on a free port resets it; an Init
// with an address does not bind and leaves it alone.
TEST_F(UdpSocketTest, BindWithReuseRetryAndLastBindErr) {
  Peer sim(FreePort(), true);
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, sim.port()));
  EXPECT_EQ(LastBindErr, WSAEADDRINUSE);
  std::string sock = std::to_string(u.m_Sock);
  EXPECT_TRUE(u.Init(Loop(), 7001));
  EXPECT_EQ(LastBindErr, WSAEADDRINUSE);
  std::thread([] { LastBindErr = 0; }).join();  // another thread's binds are its own
  EXPECT_EQ(LastBindErr, WSAEADDRINUSE);
  EXPECT_TRUE(u.Init(0, FreePort()));
  EXPECT_EQ(LastBindErr, 0);

  Peer holder(FreePort(), false);
  UDP_SOCKET v;
  EXPECT_FALSE(v.Init(0, holder.port()));
  EXPECT_EQ(LastBindErr, WSAEADDRINUSE);
  EXPECT_TRUE(v.IsOpen());  // the socket stays open after a failed bind
  std::string text = Logged();
  EXPECT_NE(text.find("bind. " + sock + " 0.0.0.0:" + std::to_string(sim.port())), std::string::npos) << text;
  EXPECT_NE(text.find("WSAEADDRINUSE: " + sock + " " + std::to_string(sim.port())), std::string::npos);
  EXPECT_NE(text.find("bind\r\n"), std::string::npos);
  EXPECT_NE(text.find("WSAEADDRINUSE \t -Err #10048(0x00002740)   bind   Sock: "), std::string::npos);
}

TEST_F(UdpSocketTest, CloseLogsOnceAndNeverForAClosedObject) {
  {
    UDP_SOCKET never;
    never.Close();
  }
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init());
  std::string line = "Close Sock: " + std::to_string(u.m_Sock);
  u.Close();
  u.Close();
  EXPECT_FALSE(u.IsOpen());
  EXPECT_FALSE(u.Send("x", 1, nullptr));
  std::string text = Logged();
  EXPECT_EQ(Count(text, "Close Sock: "), 1u) << text;
  EXPECT_NE(text.find(line), std::string::npos);
  EXPECT_NE(text.find("Sent: -1 bytes"), std::string::npos);
}

// A thread blocked in RecvI on the socket (as a listening thread waits); its result.
namespace {
std::future<int> BlockedRecvI(UDP_SOCKET& u) {
  std::promise<void> started;
  auto waiter = std::async(std::launch::async, [&u, &started] {
    char buf[44];
    started.set_value();
    return u.RecvI(buf, sizeof buf);
  });
  started.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return waiter;
}
}  // namespace

// The listening threads end this way: another thread closes the socket.
TEST_F(UdpSocketTest, CloseFromAnotherThreadWakesRecvI) {
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, FreePort()));
  auto waiter = BlockedRecvI(u);
  u.Close();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "RecvI not woken";
  EXPECT_EQ(waiter.get(), -1);
}

// The stopping threads are woken by Shutdown: the waiter returns, and the descriptor stays
// the socket's until it is closed after the thread ended (a descriptor closed under a
// waiting thread may be handed to the next file opened).
TEST_F(UdpSocketTest, ShutdownWakesRecvIAndKeepsTheDescriptor) {
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, FreePort()));
  const SOCKET fd = u.m_Sock;
  auto waiter = BlockedRecvI(u);
  u.Shutdown();
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "RecvI not woken";
  EXPECT_EQ(waiter.get(), -1);
  const std::string text = Logged();
  // The orderly end of a listening thread: a note, no error entry.
  EXPECT_NE(text.find("RecvI. socket shut down: " + std::to_string(fd)), std::string::npos) << text;
  EXPECT_EQ(text.find("recvfrom err. DATA"), std::string::npos) << text;
  EXPECT_EQ(text.find("WSAESHUTDOWN"), std::string::npos) << text;
  EXPECT_TRUE(u.IsOpen());
  EXPECT_EQ(u.m_Sock, fd);
  int type = 0;
  socklen_t len = sizeof type;
  EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len), 0);
  EXPECT_EQ(type, SOCK_DGRAM);
  u.Close();
  u.Shutdown();  // closed: nothing
  EXPECT_FALSE(u.IsOpen());
}

// A socket whose descriptor another holder shares (dup stands in for the hand-over) is
// closed without disturbing that holder when m_NoShutdown is set.
TEST_F(UdpSocketTest, NoShutdownLeavesTheOtherHolderReceiving) {
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(0, FreePort()));
  sockaddr_in me = Where(u);
  SOCKET other = ::dup(u.m_Sock);
  u.m_NoShutdown = true;
  u.Close();
  EXPECT_FALSE(u.m_NoShutdown);  // a new socket of this object is its own again
  EXPECT_EQ(WaitReadable(other, 0), 0);
  Peer client;
  client.SendTo(me, "frame", 5);
  char buf[8];
  ASSERT_EQ(WaitReadable(other, 2000), 1);
  EXPECT_EQ(ws::recvfrom(other, buf, sizeof buf, 0, nullptr, nullptr), 5);
  closesocket(other);
}

// The fingerprint upload (514 bytes) and the longest server message pass the send
// check; only a longer one reports it, and is sent all the same.
TEST_F(UdpSocketTest, SendLimitAdmitsProtocolMessages) {
  Peer server;
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(Loop(), server.port()));
  for (int len : {514, 1064, 1100}) {
    std::vector<BYTE> m(static_cast<size_t>(len), 0xAB);
    MSSG_HDR h;
    h.Type = 20;
    h.MssgLen = static_cast<WORD>(len);
    std::memcpy(m.data(), &h, sizeof h);
    EXPECT_TRUE(u.SendMssg(reinterpret_cast<MSSG_HDR*>(m.data())));
    EXPECT_EQ(server.Take().size(), static_cast<size_t>(len));
  }
  std::string text = Logged();
  EXPECT_EQ(Count(text, "Len <= UDP_MAX_MSSG_LEN"), 1u) << text;
}

TEST_F(UdpSocketTest, AddressHelpers) {
  EXPECT_STREQ(IPtoStr(0), "0.0.0.0");
  EXPECT_STREQ(IPtoStr(Loop()), "127.0.0.1");
  const char* mine = IPtoStr(ws::inet_addr("192.168.1.10"));
  std::string other;
  std::thread([&] { other = IPtoStr(ws::inet_addr("10.0.0.1")); }).join();
  EXPECT_STREQ(mine, "192.168.1.10");
  EXPECT_EQ(other, "10.0.0.1");

  sockaddr_in a{};
  _InitSockAddr(nullptr, 5001, &a);
  EXPECT_EQ(a.sin_family, AF_INET);
  EXPECT_EQ(a.sin_addr.s_addr, 0u);
  EXPECT_EQ(ntohs(a.sin_port), 5001);
  _InitSockAddr("10.0.0.1", 5004, &a);
  EXPECT_EQ(a.sin_addr.s_addr, ws::inet_addr("10.0.0.1"));
  _InitSockAddr("no address", 5004, &a);
  EXPECT_EQ(a.sin_addr.s_addr, 0xFFFFFFFFu);
  _InitSockAddr("1.2.3.4", 1, nullptr);
  UDP_SOCKET::InitSockAddr(1, 1, nullptr);
  EXPECT_EQ(Count(Logged(), "pSockAddrIn != 0"), 2u);
}

// Every receive of a socket shut down ends at once with -1 or false and the shut-down error
// (so its thread's loop stops: RecvSocketFailed), and logs a note instead of an error entry.
TEST_F(UdpSocketTest, ReceivesOfASocketShutDownEndWithANote) {
  struct Case {
    const char* name;
    std::function<bool(UDP_SOCKET&)> failed;  // the receive reported a failure
  } cases[] = {
      {"Recv", [](UDP_SOCKET& u) { char b[44]; return u.Recv(b, sizeof b, 5) == -1; }},
      {"RecvI", [](UDP_SOCKET& u) { char b[44]; return u.RecvI(b, sizeof b) == -1; }},
      {"RecvMssg", [](UDP_SOCKET& u) { MSSG_HDR h; return !u.RecvMssg(&h, sizeof h, 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogClose();
    std::filesystem::remove(dir_ + "/" + FILE_NAME);
    LogOpen(u"Appl.log", true);
    UDP_SOCKET u;
    ASSERT_TRUE(u.Init(0, FreePort()));
    u.Shutdown();
    EXPECT_TRUE(c.failed(u));
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
    EXPECT_TRUE(RecvSocketFailed());
    const std::string text = Logged();
    EXPECT_NE(text.find(std::string(c.name) + ". socket shut down: "), std::string::npos) << text;
    EXPECT_EQ(text.find("recvfrom"), std::string::npos) << text;
    EXPECT_EQ(text.find("Err #"), std::string::npos) << text;
    u.Close();
  }
}

// The host's own addresses are the interfaces' (up, not loopback); none gives no entry.
TEST_F(UdpSocketTest, HostAddressesFromTheInterfaces) {
  NetAdapter lo, eth, down;
  lo.name = "lo";
  lo.up = lo.loopback = true;
  lo.addrs = {NetIfAddr{Loop(), MaskFromPrefix(8), 0, 8}};
  eth.name = "eth0";
  eth.up = true;
  eth.addrs = {NetIfAddr{ws::inet_addr("192.168.1.10"), MaskFromPrefix(24), 0, 24},
               NetIfAddr{ws::inet_addr("10.1.2.3"), MaskFromPrefix(8), 0, 8}};
  down.name = "eth1";
  down.addrs = {NetIfAddr{ws::inet_addr("172.16.0.1"), MaskFromPrefix(16), 0, 16}};
  std::vector<NetAdapter> table = {lo, eth, down};
  SetFakeNetAdapters(&table);
  GetHostAddr();
  EXPECT_GT(std::strlen(HostName), 0u);
  ASSERT_NE(pHostEnt, nullptr);
  std::vector<std::string> own;
  for (char** p = pHostEnt->h_addr_list; *p != nullptr; ++p) {
    DWORD a;
    std::memcpy(&a, *p, 4);
    own.push_back(IPtoStr(a));
  }
  EXPECT_EQ(own, (std::vector<std::string>{"192.168.1.10", "10.1.2.3"}));
  EXPECT_STREQ(pHostEnt->h_name, HostName);

  // Only loopback (a workstation on its server's computer, or no network yet): no addresses,
  // and a note once, no error entry.
  std::vector<NetAdapter> onlyLoop = {lo};
  SetFakeNetAdapters(&onlyLoop);
  GetHostAddr();
  EXPECT_EQ(pHostEnt, nullptr);
  GetHostAddr();
  EXPECT_EQ(pHostEnt, nullptr);
  std::string text = Logged();
  EXPECT_NE(text.find(std::string("   ") + HostName + "\r\n"), std::string::npos);
  EXPECT_EQ(Count(text, std::string("gethostbyname: no address of ") + HostName + " outside loopback"), 1u) << text;
  EXPECT_EQ(text.find("WSANO_DATA"), std::string::npos) << text;
  EXPECT_EQ(text.find("Err #"), std::string::npos) << text;
}

// A request's reply counts only from the peer the request went to; discovery (broadcast
// on) and listening sockets (nothing sent) take any sender.
TEST_F(UdpSocketTest, RecvMssgTakesTheReplyOnlyFromTheRequestsPeer) {
  Peer server, intruder;
  UDP_SOCKET u;
  ASSERT_TRUE(u.Init(Loop(), server.port()));
  MSSG_HDR ping;
  ping.Type = 0;
  ASSERT_TRUE(u.SendMssg(&ping));
  sockaddr_in client{};
  socklen_t l = sizeof client;
  ::getsockname(u.m_Sock, reinterpret_cast<sockaddr*>(&client), &l);
  client.sin_addr.s_addr = Loop();
  std::string reply = Hdr(0, 15, 8);
  char buf[8] = {};
  intruder.SendTo(client, reply.data(), 8);
  EXPECT_FALSE(u.RecvMssg(buf, 8, 5));
  EXPECT_EQ(buf[0], 0);
  server.SendTo(client, reply.data(), 8);
  EXPECT_TRUE(u.RecvMssg(buf, 8, 5));

  int on = 1;
  ASSERT_EQ(ws::setsockopt(u.m_Sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
  intruder.SendTo(client, reply.data(), 8);
  EXPECT_TRUE(u.RecvMssg(buf, 8, 5));
  EXPECT_EQ(ntohs(u.m_SockAddr.sin_port), intruder.port());
  std::string text = Logged();
  EXPECT_NE(text.find("RecvMssg: reply from 127.0.0.1:" + std::to_string(intruder.port()) +
                      ", request to 127.0.0.1:" + std::to_string(server.port())),
            std::string::npos)
      << text;
}
