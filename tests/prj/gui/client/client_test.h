// Shared pieces of the workstation tests: a scripted server on a loopback address (each
// datagram answered by a function, or not; it speaks the workstation link as Server does,
// or, as an outsider, neither checks nor seals), a clock whose waits pass ten times faster than
// real time (a 20-second reply wait takes two), the offscreen theme, this computer as
// 127.0.0.1/8 for the device search pages, and a temporary work folder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/net/netif.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/funct/adapters.h"
#include "prj/funct/udp_link.h"
#include "prj/funct/udp_socket.h"
#include "prj/server/hw_evnt_data.h"
#include "prj/server/mssg_types.h"
#include "tests/support/common/test_common.h"

namespace cltest {

inline std::uint32_t Loop(int n) { return htonl(0x7F000000u | static_cast<std::uint32_t>(n)); }

// Real wall time; every wait of the GUI thread's pumping loop sleeps a tenth of what it asks
// while the monotonic time moves the whole step.
class QuickWaitClock : public Clock {
 public:
  std::int64_t NowUtcMs() override {
    if (frozen_) return frozen_;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           utcShift_.load();
  }
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count()) +
           shift_.load();
  }
  void SleepMs(DWORD ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10 + 1));
    shift_ += ms - ms / 10;
  }
  void ShiftWall(std::int64_t ms) { utcShift_ += ms; }
  // The wall clock stands at ms (0: runs again).
  void FreezeWall(std::int64_t ms) { frozen_ = ms; }

 private:
  std::atomic<std::uint64_t> shift_{0};
  std::atomic<std::int64_t> utcShift_{0};
  std::atomic<std::int64_t> frozen_{0};
};

// What the scripted server got: the bytes, the sender and the address it was sent to.
struct GOT {
  std::string bytes;
  sockaddr_in from;
  std::uint32_t to = 0;
  LINK_TRAILER link{};  // the request's trailer (zero from an outsider's server)
};

// The key of a test process that set no database password.
inline void EnsureLinkKey() {
  if (!LinkHasKey()) LinkSetPassword("cltest", 6);
}

// The record sealed as Server pushes it to this workstation's session (counter: a new one
// each time unless given).
inline std::string SealedEvnt(const HW_EVNT_DATA& rec, std::uint64_t ctr = 0) {
  static std::atomic<std::uint64_t> next{1000};
  std::string b(sizeof rec + LINK_TRAILER_LEN, '\0');
  std::memcpy(b.data(), &rec, sizeof rec);
  LinkSeal(reinterpret_cast<BYTE*>(b.data()), sizeof rec, LINK_KIND_EVNT, ClLink.Session(), ctr ? ctr : ++next);
  return b;
}

// A UDP server on addr:port (addr 0: every address) answering each datagram with what the
// function returns (nothing: no answer). It takes only verified requests (Got holds their
// messages) and seals its answers for them, a HELLO's naming a new session; an outsider
// takes and answers bytes as they stand.
class FakeServer {
 public:
  using Answer = std::function<std::optional<std::string>(const std::string& rqst)>;
  FakeServer(std::uint32_t addr, int port, Answer answer, bool outsider = false)
      : answer_(std::move(answer)), outsider_(outsider) {
    EnsureLinkKey();
    s_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = addr;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const int on = 1;
    ok_ = s_ >= 0 && ::setsockopt(s_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) == 0 &&
          ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok_) th_ = std::thread([this] { Run(); });
  }
  ~FakeServer() {
    stop_ = true;
    if (s_ >= 0) ::shutdown(s_, SHUT_RDWR);
    if (th_.joinable()) th_.join();
    if (s_ >= 0) ::close(s_);
  }
  bool Ok() const { return ok_; }
  std::vector<GOT> Got() {
    std::lock_guard<std::mutex> hold(m_);
    return got_;
  }
  // How many requests of that type came.
  int Count(BYTE type) {
    int n = 0;
    for (const GOT& g : Got()) n += g.bytes.size() >= sizeof(MSSG_HDR) && static_cast<BYTE>(g.bytes[4]) == type;
    return n;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{s_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[2048];
      alignas(cmsghdr) char ctl[CMSG_SPACE(sizeof(in_pktinfo))];
      sockaddr_in from{};
      iovec iov{buf, sizeof buf};
      msghdr mh{};
      mh.msg_name = &from;
      mh.msg_namelen = sizeof from;
      mh.msg_iov = &iov;
      mh.msg_iovlen = 1;
      mh.msg_control = ctl;
      mh.msg_controllen = sizeof ctl;
      const ssize_t n = ::recvmsg(s_, &mh, 0);
      if (n <= 0) break;
      std::uint32_t to = 0;
      for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
          to = reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr;
      std::string rq(buf, static_cast<std::size_t>(n));
      LINK_TRAILER t{};
      if (!outsider_) {
        const int l = LinkOpen(reinterpret_cast<const BYTE*>(buf), static_cast<int>(n), &t);
        if (l < 0) continue;
        rq.resize(static_cast<std::size_t>(l));
      }
      {
        std::lock_guard<std::mutex> hold(m_);
        got_.push_back({rq, from, to, t});
      }
      std::optional<std::string> r = answer_(rq);
      if (!r) continue;
      if (!outsider_) *r = SealReply(*r, rq, t);
      ::sendto(s_, r->data(), r->size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
  }

 public:
  // The reply sealed as a server of this installation seals it for the request (its message
  // and trailer): a HELLO's names a new session.
  static std::string SealReply(std::string reply, const std::string& rq, const LINK_TRAILER& t) {
    static std::atomic<std::uint64_t> ctr{0};
    const std::uint64_t session = TypeOfRq(rq) == MSSG_TYPE_HELLO ? LinkRandom64() : t.Session;
    const std::size_t l = reply.size();
    reply.resize(l + LINK_TRAILER_LEN);
    LinkSeal(reinterpret_cast<BYTE*>(reply.data()), static_cast<int>(l), LINK_KIND_REPLY, session, ++ctr, t.Counter);
    return reply;
  }

 private:
  static BYTE TypeOfRq(const std::string& rq) { return rq.size() >= 8 ? static_cast<BYTE>(rq[4]) : 255; }
  Answer answer_;
  bool outsider_ = false;
  int s_ = -1;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread th_;
  std::mutex m_;
  std::vector<GOT> got_;
};

// The request turned into its reply with that result byte (and the length of the request).
inline std::string Reply(const std::string& rq, BYTE result, std::size_t len = 0) {
  std::string r = rq;
  if (len) r.resize(len, '\0');
  r[5] = static_cast<char>(result);
  const auto l = static_cast<std::uint16_t>(r.size());
  std::memcpy(&r[6], &l, sizeof l);
  return r;
}

// A HELLO reply carrying the database path.
inline std::string HelloReply(const std::string& rq, BYTE result, const std::string& path) {
  std::string r = Reply(rq, result, sizeof(MSSG_HELLO));
  std::memset(&r[8], 0, MSSG_HELLO_PATH_LEN);
  std::memcpy(&r[8], path.data(), std::min<std::size_t>(path.size(), MSSG_HELLO_PATH_LEN - 1));
  return r;
}

// A server on 127.0.0.n at a free port that accepts every request (result 0, the bare header),
// with the workstation pointed at it; null when no port was free or it could not bind.
inline std::unique_ptr<FakeServer> AcceptingServer(int n) {
  const int port = vsttest::FreeUdpPort();
  if (port == 0) return nullptr;
  ClSrvPort = port;
  clCnfg.ServerIP = Loop(n);
  auto srv = std::make_unique<FakeServer>(Loop(n), port, [](const std::string& r) { return Reply(r, 0, 8); });
  if (!srv->Ok()) return nullptr;
  return srv;
}

inline BYTE TypeOf(const std::string& rq) { return rq.size() >= 8 ? static_cast<BYTE>(rq[4]) : 255; }

// This computer as 127.0.0.1/8 (a segment with its broadcast), so that the search pages
// offer it and find it in a device's /24 network (the host address list leaves loopback out).
inline void FakeHost() {
  static std::vector<NetAdapter> list;
  list.clear();
  NetAdapter a;
  a.name = "sim0";
  a.up = true;
  a.addrs.push_back({htonl(0x7F000001u), htonl(0xFF000000u), htonl(0x7FFFFFFFu), 8});
  list.push_back(a);
  SetFakeNetAdapters(&list);
  GetHostAddr();
  LoadAdapters();
}

// A new temporary folder with its Data folder as the workstation's work folder (WorkDir ends
// in the slash); empty when it could not be made.
inline std::string UseTempWorkDir(const std::string& pattern) {
  const std::string dir = vsttest::MakeTempDir(pattern);
  if (dir.empty()) return dir;
  std::filesystem::create_directories(std::filesystem::path(dir) / "Data");
  const std::string w = dir + "/";
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", w.c_str());
  WorkDir_len = static_cast<std::int32_t>(w.size());
  return dir;
}

// No work folder again, the temporary one removed.
inline void DropTempWorkDir(const std::string& dir) {
  WorkDir[0] = 0;
  WorkDir_len = 0;
  vsttest::RemoveDir(dir);
}

}  // namespace cltest
