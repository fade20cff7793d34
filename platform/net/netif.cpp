// Adapter table from getifaddrs, or a fake one set by a test.
#include "platform/net/netif.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include "platform/net/winsock.h"

namespace {

// Folds the kernel's per-address rows into one entry per interface name and hands out either that
// list or a substitute. The substitute and its error code are process-wide and guarded by one
// mutex, which is released before the system table is read. The local address list is filtered
// from the same result, so a substitute governs it too.
std::mutex g_fakeMutex;
std::optional<std::vector<NetAdapter>> g_fake;
int g_fakeErrno = 0;

std::string BaseName(const char* ifName) {
  std::string n = ifName != nullptr ? ifName : "";
  size_t colon = n.find(':');
  return colon == std::string::npos ? n : n.substr(0, colon);
}

// The returned reference points into the vector, so it holds just until the next call that appends
// an adapter.
NetAdapter& AdapterNamed(std::vector<NetAdapter>* list, const std::string& name) {
  for (NetAdapter& a : *list) {
    if (a.name == name) return a;
  }
  list->emplace_back();
  list->back().name = name;
  return list->back();
}

DWORD AddrOf(const sockaddr* sa) {
  return sa != nullptr && sa->sa_family == AF_INET
             ? reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr
             : 0;
}

bool ReadSystemTable(std::vector<NetAdapter>* out) {
  ifaddrs* head = nullptr;
  if (::getifaddrs(&head) != 0) {
    WSASetLastErrorFromErrno(errno);
    return false;
  }
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> hold(head, ::freeifaddrs);
  std::vector<NetAdapter> list;
  for (ifaddrs* i = head; i != nullptr; i = i->ifa_next) {
    // Every interface shows once per family; the first sighting fixes its place.
    NetAdapter& a = AdapterNamed(&list, BaseName(i->ifa_name));
    // An alias row such as "eth0:1" adds its address to eth0 but leaves the flags to the row with
    // the plain name.
    if (i->ifa_name != nullptr && BaseName(i->ifa_name) == i->ifa_name) {
      a.up = (i->ifa_flags & IFF_UP) != 0;
      a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
    }
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    NetIfAddr ad;
    ad.addr = AddrOf(i->ifa_addr);
    ad.mask = AddrOf(i->ifa_netmask);
    ad.prefixLen = PrefixFromMask(ad.mask);
    // ifa_broadaddr shares its storage with the peer address of a point-to-point link, so the flag
    // decides whether it may be read as a broadcast address.
    if (i->ifa_flags & IFF_BROADCAST) ad.bcast = AddrOf(i->ifa_broadaddr);
    a.addrs.push_back(ad);
  }
  *out = std::move(list);
  return true;
}

}  // namespace

bool GetNetAdapters(std::vector<NetAdapter>* out) {
  {
    std::lock_guard<std::mutex> hold(g_fakeMutex);
    // Tested before the list, so the error wins when both were set.
    if (g_fakeErrno != 0) {
      WSASetLastErrorFromErrno(g_fakeErrno);
      errno = g_fakeErrno;
      return false;
    }
    if (g_fake) {
      if (out != nullptr) *out = *g_fake;
      return true;
    }
  }
  std::vector<NetAdapter> list;
  if (!ReadSystemTable(&list)) return false;
  if (out != nullptr) *out = std::move(list);
  return true;
}

std::vector<DWORD> LocalHostAddrs() {
  std::vector<NetAdapter> list;
  std::vector<DWORD> addrs;
  if (!GetNetAdapters(&list)) return addrs;
  for (const NetAdapter& a : list) {
    if (!a.up || a.loopback) continue;
    for (const NetIfAddr& ad : a.addrs) addrs.push_back(ad.addr);
  }
  return addrs;
}

void SetFakeNetAdapters(const std::vector<NetAdapter>* list, int failErrno) {
  std::lock_guard<std::mutex> hold(g_fakeMutex);
  g_fakeErrno = failErrno;
  if (list != nullptr) g_fake = *list;
  else g_fake.reset();
}

DWORD MaskFromPrefix(BYTE prefixLen) {
  // Handled apart because shifting a 32-bit value by 32 is undefined.
  if (prefixLen == 0) return 0;
  if (prefixLen >= 32) return 0xFFFFFFFFu;
  // For 24: 1 << 8 is 256, less 1 is 0xFF, inverted 0xFFFFFF00, which is 255.255.255.0.
  return htonl(~((1u << (32 - prefixLen)) - 1));
}

BYTE PrefixFromMask(DWORD mask) {
  return static_cast<BYTE>(__builtin_popcount(mask));
}
