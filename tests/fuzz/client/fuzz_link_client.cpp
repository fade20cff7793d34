// Fuzz target of Wardesk's checks on the workstation link: the event receiver's handling of
// one datagram (TakeEvntDatagram) and the check of a reply to a request (LinkTakeReply), on
// bytes as they arrive; no socket is read. Byte 0: bit 0 a reply rather than an event;
// bit 1 the harness seals the rest as Server would (then byte 1 picks the session: 0 none,
// 1 the workstation's, else another; bytes 2-9 the counter, 10-17 the echo, byte 18 the
// kind); for a reply, bit 2 the reply to a HELLO, bit 3 the bare busy header accepted, and
// bytes 1-2 the expected length (low byte first), the bytes above following them. The
// workstation's session is new for every input.
#include <cstdint>
#include <cstring>

#include "prj/client/client.h"
#include "prj/funct/udp_link.h"
#include "prj/server/hw_evnt_data.h"

namespace {

constexpr DWORD kServer = 0x0200007F;  // 127.0.0.2, network order
constexpr std::uint64_t kSession = 0x5E55;
constexpr std::uint64_t kRqstCtr = 7;

// The input after its header bytes, sealed as they say; the length, 0 when too short.
int Seal(const std::uint8_t* data, std::size_t size, BYTE* buf, std::size_t cap) {
  constexpr std::size_t kHead = 18;
  if (size < kHead || size - kHead + LINK_TRAILER_LEN > cap) return 0;
  const std::uint64_t session = data[0] == 0 ? 0 : data[0] == 1 ? kSession : 0x0BADC0DE;
  std::uint64_t ctr, echo;
  std::memcpy(&ctr, data + 1, sizeof ctr);
  std::memcpy(&echo, data + 9, sizeof echo);
  const int l = static_cast<int>(size - kHead);
  std::memcpy(buf, data + kHead, static_cast<std::size_t>(l));
  return LinkSeal(buf, l, data[17] & 7, session, ctr, echo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (LinkSetPassword("fuzz", 4), clCnfg.ServerIP = kServer, true);
  (void)once;
  if (size < 3) return 0;
  const BYTE mode = data[0];
  const bool reply = (mode & 1) != 0;
  const std::uint8_t* rest = data + 1;
  std::size_t restLen = size - 1;
  int expLen = 0;
  if (reply) {
    expLen = rest[0] | (rest[1] << 8);
    rest += 2;
    restLen -= 2;
  }
  alignas(4) BYTE buf[UDP_MAX_MSSG_LEN + LINK_TRAILER_LEN];
  int n;
  if (mode & 2) {
    n = Seal(rest, restLen, buf, sizeof buf);
    if (n == 0) return 0;
  } else {
    if (restLen > sizeof buf) return 0;
    std::memcpy(buf, rest, restLen);
    n = static_cast<int>(restLen);
  }
  ClLink.Adopt(kSession);
  if (!reply) {
    TakeEvntDatagram(buf, n, kServer, 1000);
    return 0;
  }
  LINK_SENT sent;
  sent.Ctr = kRqstCtr;
  sent.SentMs = LinkNowMs();
  sent.Greeting = (mode & 4) != 0;
  alignas(4) BYTE out[UDP_MAX_BUFF_LEN];
  LinkTakeReply(ClLink, buf, n, kServer, true, out, expLen, sent, (mode & 4) != 0, (mode & 8) != 0);
  return 0;
}
