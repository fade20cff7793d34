// A test workstation for the Server protocol tests: a UDP socket bound to its own
// 127.0.0.N (the server knows clients by address), sending requests to the server's port on
// 127.0.0.1 and reading the replies. It speaks the workstation link as Wardesk does: Send
// seals (HELLO, and PING without a session, as greetings; the requests of port 5004 by
// their type), Recv gives the message of a verified reply to one of its requests, and a
// HELLO answered with 0 starts its session. SendRaw and RecvRaw are an outsider's: bytes
// as they stand. Without a key in the process (no database password set) it sets one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "hw_evnt_data.h"
#include "mssg_types.h"
#include "prj/funct/udp_link.h"
#include "tests/support/common/test_common.h"

namespace srvtest {

// A request of layout M and type `type`: zeros, then the header (magic, type, length). The
// header is copied in: a packed layout may lie anywhere (the second of an array of 21-byte
// MSSG_OPEN), where the header is no aligned object.
template <class M>
M Rqst(BYTE type) {
  M m;
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  MSSG_HDR h;
  InitMssg(&h, type, sizeof m);
  std::memcpy(static_cast<void*>(&m), &h, sizeof h);
  return m;
}

inline std::uint32_t Loop(int n) { return htonl(0x7F000000u | static_cast<std::uint32_t>(n)); }

// A UDP port free on every local address, kept for this process (see vsttest::FreeUdpPort).
inline int FreePort() { return vsttest::FreeUdpPort(); }

// The key of a process that set no database password.
inline void EnsureLinkKey() {
  if (!LinkHasKey()) LinkSetPassword("srvtest", 7);
}

// The 44-byte record of a pushed event datagram when it verifies (any session), else nothing.
inline std::optional<std::string> OpenEvnt(const std::string& d, LINK_TRAILER* pT = nullptr) {
  LINK_TRAILER t;
  if (LinkOpen(reinterpret_cast<const BYTE*>(d.data()), static_cast<int>(d.size()), &t) !=
          static_cast<int>(sizeof(HW_EVNT_DATA)) ||
      t.Kind != LINK_KIND_EVNT)
    return std::nullopt;
  if (pT) *pT = t;
  return d.substr(0, sizeof(HW_EVNT_DATA));
}

class TestClient {
 public:
  explicit TestClient(int hostByte) {
    EnsureLinkKey();
    s_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Loop(hostByte);
    ok_ = ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    addr_ = a.sin_addr.s_addr;
  }
  ~TestClient() { ::close(s_); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool Ok() const { return ok_; }
  std::uint32_t Addr() const { return addr_; }

  // The hardware command port (its requests are sealed for it, as Wardesk seals by port);
  // the fixture of an in-process service sets its free port.
  static inline int HwPort = SRV_HW_CMD_PORT;

  // The bytes sealed as this workstation's next request to the port (dated ageMs in the
  // past); an empty datagram stays empty.
  std::string Sealed(const void* p, std::size_t n, int port, std::int64_t ageMs = 0) {
    if (n == 0) return std::string();
    const bool greeting = n >= sizeof(MSSG_HDR) && (static_cast<const BYTE*>(p)[4] == MSSG_TYPE_HELLO ||
                                                    (static_cast<const BYTE*>(p)[4] == MSSG_TYPE_PING && link_.Session() == 0));
    LINK_SENT sent;
    LINK_TRAILER t = link_.NextRqst(port == HwPort ? LINK_KIND_HW_RQST : LINK_KIND_RQST, greeting, &sent);
    t.TimeMs -= ageMs;
    std::string b(n + LINK_TRAILER_LEN, '\0');
    std::memcpy(b.data(), p, n);
    LinkSeal(reinterpret_cast<BYTE*>(b.data()), static_cast<int>(n), t);
    sent_[sent.Ctr] = sent;
    if (n >= sizeof(MSSG_HDR) && static_cast<const BYTE*>(p)[4] == MSSG_TYPE_BYE) link_.Reset();  // as Wardesk
    return b;
  }
  void Send(const void* p, std::size_t n, int port, std::uint32_t to = Loop(1)) {
    const std::string b = Sealed(p, n, port);
    SendRaw(b.data(), b.size(), port, to);
  }
  template <class M>
  void Send(const M& m, int port) {
    Send(&m, sizeof m, port);
  }
  void SendRaw(const void* p, std::size_t n, int port, std::uint32_t to = Loop(1)) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = to;
    d.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(s_, p, n, 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  // The message of the next datagram within ms that verifies as the reply to one of this
  // workstation's requests (others are passed over), or nothing; its sender's address to
  // `from` when given.
  std::optional<std::string> Recv(int ms = 30000, std::uint32_t* from = nullptr) {  // generous: only a failing case waits it out
    for (;;) {
      std::optional<std::string> d = RecvRaw(ms, from);
      if (!d) return d;
      LINK_TRAILER t;
      const int l = LinkOpen(reinterpret_cast<const BYTE*>(d->data()), static_cast<int>(d->size()), &t);
      if (l < 0) continue;
      const auto it = sent_.find(t.Echo);
      if (it == sent_.end()) continue;
      const bool hello = l >= 8 && static_cast<BYTE>((*d)[4]) == MSSG_TYPE_HELLO;
      if (!link_.TakeReply(t, it->second, hello, l >= 8 ? static_cast<BYTE>((*d)[5]) : 255)) continue;
      sent_.erase(it);
      return d->substr(0, static_cast<std::size_t>(l));
    }
  }
  // HELLO to the port and its reply: true when a session started.
  bool Hello(int port) {
    MSSG_HELLO m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    InitMssg(&m.Hdr, MSSG_TYPE_HELLO, sizeof m);
    Send(&m, sizeof m, port);
    const std::optional<std::string> r = Recv();
    return r && r->size() > 5 && (*r)[5] == 0 && link_.Session() != 0;
  }
  LINK_CLIENT& Link() { return link_; }
  // The next datagram within ms as it came, or nothing; its sender's address to `from` when given.
  std::optional<std::string> RecvRaw(int ms = 30000, std::uint32_t* from = nullptr) {
    pollfd p{s_, POLLIN, 0};
    if (::poll(&p, 1, ms) != 1) return std::nullopt;
    char buf[2048];
    sockaddr_in a{};
    socklen_t al = sizeof a;
    const ssize_t n = ::recvfrom(s_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &al);
    if (from) *from = a.sin_addr.s_addr;
    if (n < 0) return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
  }

 private:
  int s_ = -1;
  bool ok_ = false;
  std::uint32_t addr_ = 0;
  LINK_CLIENT link_;
  std::map<std::uint64_t, LINK_SENT> sent_;  // the requests whose replies are awaited
};

}  // namespace srvtest
