// Adapter table: the real kernel table, the fake one tests install, and the host's own
// addresses derived from it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <cerrno>
#include "platform/net/netif.h"
#include "platform/net/winsock.h"

namespace {

// The value is in network byte order, as inet_addr gives it, so it compares directly with the
// addresses and masks of the adapter table.
DWORD A(const char* dotted) { return ws::inet_addr(dotted); }

NetAdapter Adapter(const char* name, bool up, bool loop, std::vector<NetIfAddr> addrs) {
  NetAdapter a;
  a.name = name;
  a.up = up;
  a.loopback = loop;
  a.addrs = std::move(addrs);
  return a;
}

// The mask is derived from the prefix so that the two always agree; the broadcast field is left as
// NetIfAddr initialises it.
NetIfAddr Addr(const char* ip, BYTE prefix) {
  NetIfAddr x;
  x.addr = A(ip);
  x.prefixLen = prefix;
  x.mask = MaskFromPrefix(prefix);
  return x;
}

}  // namespace

TEST(NetIf, MaskAndPrefix) {
  struct Case { BYTE prefix; const char* mask; } cases[] = {
      {0, "0.0.0.0"}, {8, "255.0.0.0"}, {16, "255.255.0.0"}, {24, "255.255.255.0"},
      {25, "255.255.255.128"}, {31, "255.255.255.254"}, {32, "255.255.255.255"},
  };
  // Both directions are checked on each pair, with the ends 0 and 32 included because a shift by
  // the full 32 bits is undefined in C++.
  for (const Case& c : cases) {
    EXPECT_EQ(MaskFromPrefix(c.prefix), A(c.mask)) << int(c.prefix);
    EXPECT_EQ(PrefixFromMask(A(c.mask)), c.prefix) << c.mask;
  }
  // The bytes 255, 255, 255, 0 in memory read as 0x00FFFFFF on a little-endian machine, which is
  // 16777215.
  EXPECT_EQ(static_cast<std::int32_t>(MaskFromPrefix(24)), 16777215);  // as the log prints it
}

TEST(NetIf, SystemTableHasTheLoopbackAdapter) {
  // The fake table outlives the call that sets it, so it is cleared first to reach the kernel's
  // own table.
  SetFakeNetAdapters(nullptr);
  std::vector<NetAdapter> list;
  ASSERT_TRUE(GetNetAdapters(&list));
  const NetAdapter* lo = nullptr;
  for (const NetAdapter& a : list) {
    if (a.loopback) lo = &a;
  }
  ASSERT_NE(lo, nullptr);
  EXPECT_TRUE(lo->up);
  ASSERT_FALSE(lo->addrs.empty());
  EXPECT_EQ(lo->addrs[0].addr, A("127.0.0.1"));
  EXPECT_EQ(lo->addrs[0].prefixLen, 8);
  EXPECT_EQ(lo->addrs[0].mask, A("255.0.0.0"));
  EXPECT_EQ(lo->addrs[0].bcast, 0u);  // loopback has no broadcast
  // After ntohl the first octet is the top byte, so the shift by 24 leaves 127 for any 127.x.x.x
  // address.
  for (DWORD own : LocalHostAddrs()) EXPECT_NE(ntohl(own) >> 24, 127u);
}

// The fake table stands in for the kernel's everywhere, including the host addresses.
TEST(NetIf, FakeTableAndFailureInjection) {
  std::vector<NetAdapter> fake = {
      Adapter("lo", true, true, {Addr("127.0.0.1", 8)}),
      Adapter("eth0", true, false, {Addr("192.168.1.10", 24), Addr("10.0.0.5", 32)}),
      Adapter("wlan0", false, false, {Addr("172.16.0.9", 16)}),
      Adapter("tun0", true, false, {}),
  };
  SetFakeNetAdapters(&fake);
  std::vector<NetAdapter> got;
  ASSERT_TRUE(GetNetAdapters(&got));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[1].name, "eth0");
  ASSERT_EQ(got[1].addrs.size(), 2u);
  EXPECT_EQ(got[1].addrs[1].addr, A("10.0.0.5"));
  EXPECT_TRUE(got[3].addrs.empty());
  std::vector<DWORD> own = LocalHostAddrs();
  ASSERT_EQ(own.size(), 2u);  // not loopback, not the adapter that is down
  EXPECT_EQ(own[0], A("192.168.1.10"));
  EXPECT_EQ(own[1], A("10.0.0.5"));

  // A null table with an errno makes the lookup itself fail: ENOMEM surfaces as WSAENOBUFS, and
  // the host addresses come back empty.
  SetFakeNetAdapters(nullptr, ENOMEM);
  EXPECT_FALSE(GetNetAdapters(&got));
  EXPECT_EQ(WSAGetLastError(), WSAENOBUFS);
  EXPECT_TRUE(LocalHostAddrs().empty());

  // Without an errno the null table ends the injected failure too, so tests run later see the real
  // adapters.
  SetFakeNetAdapters(nullptr);
  ASSERT_TRUE(GetNetAdapters(&got));
  bool hasLo = false;
  for (const NetAdapter& a : got) hasLo = hasLo || a.loopback;
  EXPECT_TRUE(hasLo);
}
