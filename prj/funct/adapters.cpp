// AdapterList from the kernel's interface table.
#include "adapters.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>
#include "log.h"
#include "platform/base/lasterror.h"
#include "platform/net/netif.h"
#include "platform/net/winsock.h"
#include "udp_socket.h"

// Builds the table of the host's IPv4 addresses from the system's adapters, with mask and
// broadcast worked out for each. LoadAdapters empties the list before it queries, so a failed
// query or a table without addresses leaves it empty. The broadcast comes from GetBcastAddr, which
// reads pHostEnt; that must be set before the load, or Bcast is 0 in each element.
C_LIST AdapterList;

namespace {

// The failure lines of the adapter query, with its Windows result code.
void LogQueryFailure(DWORD code) {
  LOG_MSSG("Call to GetAdaptersAddresses failed with error: %d\n", static_cast<int>(code));
  if (code == ERROR_NO_DATA) {
    LOG_MSSG("\tNo addresses were found for the requested parameters\n");
    return;
  }
  std::string text = SysErrText(code);
  if (!text.empty()) LOG_MSSG("\tError: %s", text.c_str());
}

bool AnyIPv4(const std::vector<NetAdapter>& list) {
  for (const NetAdapter& a : list) {
    if (!a.addrs.empty()) return true;
  }
  return false;
}

}  // namespace

void LoadAdapters() {
  AdapterList.Clear();
  std::vector<NetAdapter> list;
  if (!GetNetAdapters(&list)) {
    int err = WSAGetLastErrno();
    LogQueryFailure(err != 0 ? WinErrFromErrno(err) : static_cast<DWORD>(WSAGetLastError()));
    return;
  }
  // Checked ahead of the loop, so a table without a single address is logged once as a failure and
  // not as one line per adapter.
  if (!AnyIPv4(list)) {
    LogQueryFailure(ERROR_NO_DATA);
    return;
  }
  for (const NetAdapter& a : list) {
    if (a.addrs.empty()) {
      LOG_MSSG("\tNo Unicast Addresses\n");
      continue;
    }
    for (const NetIfAddr& ad : a.addrs) {
      T_ELEM_ADAPTER e;
      e.Addr = ad.addr;
      e.PrefixLen = ad.prefixLen;
      e.Mask = MaskFromPrefix(ad.prefixLen);
      e.Bcast = GetBcastAddr(e.Addr, e.Mask);
      AdapterList.Add(&e, sizeof e);
      LOG_MSSG("\tUnicast IP: %s   Mask: %d", IPtoStr(e.Addr), static_cast<std::int32_t>(e.Mask));
    }
  }
}

DWORD GetBcastAddr(DWORD addr, DWORD mask) {
  if (pHostEnt == nullptr) return 0;
  for (char** p = pHostEnt->h_addr_list; *p != nullptr; ++p) {
    DWORD own;
    std::memcpy(&own, *p, sizeof own);
    // With a 24-bit mask the first three bytes are kept and the last becomes 255. The operators
    // work bit by bit, so network byte order needs no swap.
    if (own == addr) return (addr & mask) | ~mask;
  }
  return 0;
}
