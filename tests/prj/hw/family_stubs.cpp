// Recording stand-ins for the other families' command layers (see family_stubs.h).
#include "family_stubs.h"

#include <arpa/inet.h>

#include "eth_udp_dev.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "plx_udp_dev.h"

// Takes the place of the command layers at link time: each member function hands its arguments to
// Record, which journals the call in StubCalls and answers from StubResults. Both containers are
// process-wide and unguarded, so StubReset belongs between cases, before new results are scripted.
std::vector<StubCall> StubCalls;
std::map<std::tuple<std::string, int, int>, LONG> StubResults;

void StubReset() {
  StubCalls.clear();
  StubResults.clear();
}

namespace {

LONG Record(const std::string& fn, int ind, DWORD SN, const void* p, int len, const UDP_SOCKET& s, int ch = -1) {
  StubCall c;
  c.Fn = fn;
  c.Ind = ind;
  c.SN = SN;
  if (p != nullptr && len > 0) c.Payload.assign(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + len);
  // The address stays in network byte order; only the port is converted to host order.
  c.DstIP = s.m_DstAddr.sin_addr.s_addr;
  c.DstPort = ntohs(s.m_DstAddr.sin_port);
  c.Channel = ch;
  StubCalls.push_back(c);
  // A payload starting with 5 looks up {fn, ind, 5}, then {fn, ind, -1}, then yields 0; an empty
  // payload goes straight to the -1 entry.
  int first = c.Payload.empty() ? -1 : c.Payload[0];
  auto it = StubResults.find({fn, ind, first});
  if (it == StubResults.end()) it = StubResults.find({fn, ind, -1});
  return it == StubResults.end() ? 0 : it->second;
}

// Other kinds, such as 6 or 129, give 0, so Record never reads pData and journals no payload.
int KindLen(int kind) { return kind == 1 || kind == 2 || kind == 4 || kind == 5 ? kind : 0; }

}  // namespace

LONG _PLX_UDP_DEV::Cmmnd(int ind, DWORD SN, BYTE Data) {
  return Record("PLX.Cmmnd", ind, SN, &Data, Data != 255 ? 1 : 0, Sock);
}
LONG _PLX_UDP_DEV::CmmndData(int ind, DWORD SN, const void* pData, int kind) {
  return Record("PLX.CmmndData", ind, SN, pData, KindLen(kind), Sock);
}
// The unnamed DWORD* is never written, so the caller's variable keeps its value.
LONG _MRVT1_UDP_DEV::Cmmnd(int ind, DWORD SN, DWORD*, BYTE Data) {
  return Record("MRVT1.Cmmnd", ind, SN, &Data, Data != 255 ? 1 : 0, Sock);
}
LONG _MRVT1_UDP_DEV::CmmndData(int ind, DWORD SN, DWORD*, const void* pData, int kind) {
  return Record("MRVT1.CmmndData", ind, SN, pData, KindLen(kind), Sock);
}
LONG _MRVT2_UDP_DEV::Cmmnd(int ind, DWORD SN, DWORD*, BYTE Data) {
  return Record("MRVT2.Cmmnd", ind, SN, &Data, Data != 255 ? 1 : 0, Sock);
}
LONG _MRVT2_UDP_DEV::CmmndData(int ind, DWORD SN, DWORD*, const void* pData, int kind) {
  return Record("MRVT2.CmmndData", ind, SN, pData, KindLen(kind), Sock);
}
LONG _MRVT2_UDP_DEV::ClearFP_DB(DWORD SN, DWORD*) { return Record("MRVT2.ClearFP_DB", 0, SN, nullptr, 0, Sock); }
// Unlike CmmndEC, a length of 5 is journalled as empty here.
LONG _ETH_UDP_DEV::Cmmnd(int ind, const void* pData, int len) {
  return Record("ETH.Cmmnd", ind, 0, pData, len == 1 || len == 2 || len == 4 ? len : 0, Sock);
}
LONG _ETH_UDP_DEV::CmmndEC(int ind, const void* pData, int len) {
  return Record("ETH.CmmndEC", ind, 0, pData, KindLen(len), Sock);
}
// The subtraction yields the channel index only for elements of arr_QX_UDP_Devs; addr is
// journalled even when 255.
LONG _QX_UDP_DEV::Cmmnd(int ind, BYTE addr) {
  int ch = static_cast<int>(this - ETH_UDP_Dev.arr_QX_UDP_Devs);
  return Record("QX_UDP.Cmmnd", ind, 0, &addr, 1, Sock, ch);
}
