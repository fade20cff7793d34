// The local network adapters: one list element per IPv4 address of every adapter, with
// its mask, prefix length and, for the host's own addresses, its directed broadcast.
// Loaded once at start-up (after GetHostAddr) by Wardesk and Server; the device pages
// offer the addresses with a broadcast as the segments to search for devices.
#pragma once

#include "list.h"
#include "platform/base/wintypes.h"

// One local address; all values in network byte order.
struct T_ADAPTER_ADDR {
  DWORD Addr;
  DWORD Bcast;      // (Addr & Mask) | ~Mask for the host's own addresses, else 0
  DWORD Mask;
  BYTE PrefixLen;

  T_ADAPTER_ADDR() : Addr(0), Bcast(0), Mask(0), PrefixLen(0) {}
};

// The list element: the head, then the address. EDT stays -1; iE comes from the list.
struct T_ELEM_ADAPTER : T_ELEM_HEAD, T_ADAPTER_ADDR {
  T_ELEM_ADAPTER() { ZeroHead(); }
};

// Every address, in the order the system lists the adapters and their addresses.
extern C_LIST AdapterList;

// Rebuilds AdapterList from the system's adapter table; failures are only logged.
void LoadAdapters();
// The directed broadcast of `addr` when it is one of the host's addresses (pHostEnt),
// else 0 (also when there is no host entry).
DWORD GetBcastAddr(DWORD addr, DWORD mask);
