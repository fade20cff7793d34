// A test workstation for the Server protocol tests: a UDP socket bound to its own
// 127.0.0.N (the server knows clients by address), sending requests to the server's port on
// 127.0.0.1 and reading the replies.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "mssg_types.h"
#include "tests/support/common/test_common.h"

namespace srvtest {

// A request of layout M and type `type`: zeros, then the header (magic, type, length).
template <class M>
M Rqst(BYTE type) {
  M m;
  std::memset(static_cast<void*>(&m), 0, sizeof m);
  InitMssg(reinterpret_cast<MSSG_HDR*>(&m), type, sizeof m);
  return m;
}

inline std::uint32_t Loop(int n) { return htonl(0x7F000000u | static_cast<std::uint32_t>(n)); }

// A UDP port free on every local address, kept for this process (see vsttest::FreeUdpPort).
inline int FreePort() { return vsttest::FreeUdpPort(); }

class TestClient {
 public:
  explicit TestClient(int hostByte) {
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

  void Send(const void* p, std::size_t n, int port, std::uint32_t to = Loop(1)) {
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = to;
    d.sin_port = htons(static_cast<std::uint16_t>(port));
    ::sendto(s_, p, n, 0, reinterpret_cast<sockaddr*>(&d), sizeof d);
  }
  template <class M>
  void Send(const M& m, int port) {
    Send(&m, sizeof m, port);
  }
  // The next datagram within ms, or nothing; its sender's address to `from` when given.
  std::optional<std::string> Recv(int ms = 30000, std::uint32_t* from = nullptr) {  // generous: only a failing case waits it out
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
};

}  // namespace srvtest
