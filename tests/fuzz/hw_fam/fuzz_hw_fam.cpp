// Fuzz target for the reply handling of the PLX, ZRG, MRVT1, MRVT2 and ETH command layers and
// of the QX controllers behind a converter: the input chooses an operation and the datagrams a
// device answers its requests with (through real UDP on loopback).
//
// Input: byte 0 the operation, byte 1 flags (bit 0: the reply gets the request's counter
// echo, bit 1: its command echo, so the later checks are reached), then the replies, each
// as a length byte and that many bytes.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "eth_udp_dev.h"
#include "platform/base/clock.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

int g_dev = -1;
std::mutex g_m;
std::deque<Bytes> g_replies;
std::uint8_t g_flags = 0;

// Where a reply of the current operation echoes the request: the counter at bytes 4-7
// (from request bytes 0-3) and the command at `cmdAt` (-1: a QX text, nothing patched).
int g_cmdAt = -1;

// The device: answers each request with the next reply of the input, patched as the flags say.
void Device() {
  std::uint8_t buf[2048];
  for (;;) {
    pollfd p{g_dev, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    const ssize_t n = recvfrom(g_dev, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) continue;
    Bytes r;
    {
      std::lock_guard<std::mutex> l(g_m);
      if (g_replies.empty()) continue;
      r = g_replies.front();
      g_replies.pop_front();
      if (g_cmdAt >= 0) {
        if ((g_flags & 1) && r.size() >= 8 && n >= 4) std::memcpy(&r[4], buf, 4);
        const auto at = static_cast<std::size_t>(g_cmdAt);
        if ((g_flags & 2) && r.size() >= at + 2 && static_cast<std::size_t>(n) >= at + 2) {
          r[at] = buf[at];
          r[at + 1] = buf[at + 1];
        }
      }
    }
    sendto(g_dev, r.data(), r.size(), 0, reinterpret_cast<sockaddr*>(&from), fl);
  }
}

// Sleeps of the command layers (pacing, the scanner hand-over) return at once.
ManualClock g_clock;

void Init() {
  SetClock(&g_clock);
  // The device thread answers within microseconds on loopback, and nearly every operation
  // ends waiting for a reply the input no longer has: the waits are as short as the answers
  // allow (a reply later than that is a missing one, a path of its own).
  UdpFamReplyWaitMs = 2;
  EthReplyWaitMs = 2;
  QxUdpShortWaitMs = 2;
  QxUdpLongWaitMs = 2;
  ZrgReplyWaitMs = 2;
  g_dev = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000001);
  bind(g_dev, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(g_dev, reinterpret_cast<sockaddr*>(&a), &l);
  const int port = ntohs(a.sin_port);
  const DWORD ip = htonl(0x7F000001);
  for (_UDP_DEV* d : {static_cast<_UDP_DEV*>(&PLX_UDP_Dev), static_cast<_UDP_DEV*>(&ZRG_UDP_Dev),
                      static_cast<_UDP_DEV*>(&MRVT1_UDP_Dev),
                      static_cast<_UDP_DEV*>(&MRVT2_UDP_Dev), static_cast<_UDP_DEV*>(&ETH_UDP_Dev)}) {
    d->Sock.Init(0, 0);
    d->SetDstAddr(ip, port);
  }
  ETH_UDP_Dev.arr_QX_UDP_Devs[0].Sock.Init(0, 0);
  ETH_UDP_Dev.arr_QX_UDP_Devs[0].SetDstAddr(ip, port);
  std::thread(Device).detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (Init(), true);
  (void)once;
  if (size < 2) return 0;
  const int op = data[0] % 16;
  {
    std::lock_guard<std::mutex> l(g_m);
    g_replies.clear();
    g_flags = data[1];
    g_cmdAt = op <= 6 || op >= 12 ? 13 : op <= 8 ? 9 : -1;
    for (std::size_t i = 2; i < size;) {
      const std::size_t n = std::min<std::size_t>(data[i], size - i - 1);
      g_replies.emplace_back(data + i + 1, data + i + 1 + n);
      i += 1 + n;
    }
  }
  DWORD tick = 0;
  const BYTE card[4] = {0xFF, 1, 2, 3};
  LONG addr = 0;
  _QX_UDP_DEV& ch = ETH_UDP_Dev.arr_QX_UDP_Devs[0];
  switch (op) {
    case 0: PLX_UDP_Dev.Cmmnd(PLX_GET_SW_VER, 1, 0xFF); break;
    case 1: PLX_UDP_Dev.WriteID(1, card); break;
    case 2: PLX_UDP_Dev.GetEvnt(1); break;
    case 3: MRVT1_UDP_Dev.GetEvnt(1); break;
    case 4: MRVT1_UDP_Dev.GetTime(1, &tick); break;
    case 5: MRVT2_UDP_Dev.GetEvnt(1); break;
    case 6: MRVT2_UDP_Dev.ClearFP_DB(1, &tick); break;
    case 7: ETH_UDP_Dev.Cmmnd(ETH_GET_SW_VER, nullptr, 0); break;
    case 8: ETH_UDP_Dev.CmmndEC(ETH_RESTART, nullptr, 0); break;
    case 9: ch.Cmmnd(QX_GET_SN, 1); break;
    case 10: ch.GetEvnt(1); break;
    case 11:
      ch.SendCmmnd(QX_GET_SN, 1);
      ch.RecvReply(&addr);
      break;
    case 12: ZRG_UDP_Dev.Cmmnd(ZRG_GET_TIME, 1, ZRG_PAYLOAD_NONE); break;
    case 13: ZRG_UDP_Dev.WriteID(1, card); break;
    case 14: ZRG_UDP_Dev.GetEvnt(1); break;
    default: ZRG_UDP_Dev.CmmndData(ZRG_SET_PASS_MODE, 1, card, 2); break;
  }
  return 0;
}
