// The computer's network adapters and their IPv4 addresses, from the kernel's interface
// table (getifaddrs), in the order the kernel lists the interfaces. The host's own
// addresses come from here as well, never from resolving the host name (on Debian that
// gives a loopback address). Tests replace the table with SetFakeNetAdapters.
#pragma once

#include <string>
#include <vector>
#include "platform/base/wintypes.h"

// One IPv4 address of an adapter; addresses and masks in network byte order.
struct NetIfAddr {
  DWORD addr = 0;
  DWORD mask = 0;
  DWORD bcast = 0;       // the interface's broadcast address; 0 when it has none
  BYTE prefixLen = 0;    // bits set in the mask
};

struct NetAdapter {
  std::string name;      // "eth0" (an alias label "eth0:1" counts as eth0)
  bool up = false;
  bool loopback = false;
  std::vector<NetIfAddr> addrs;  // may be empty: an adapter without an IPv4 address
};

// Every adapter, with or without IPv4 addresses. False, with the thread's socket error
// and errno set, when the table cannot be read.
bool GetNetAdapters(std::vector<NetAdapter>* out);

// The host's IPv4 addresses: of adapters that are up and not loopback, in order.
std::vector<DWORD> LocalHostAddrs();

// Replaces the table for this process (nullptr restores the system's); with failErrno
// non-zero, GetNetAdapters fails with that errno instead. The list is copied.
void SetFakeNetAdapters(const std::vector<NetAdapter>* list, int failErrno = 0);

// The prefix length and mask of each other, in network byte order.
DWORD MaskFromPrefix(BYTE prefixLen);
BYTE PrefixFromMask(DWORD mask);
