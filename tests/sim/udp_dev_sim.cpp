// The family-independent part of the simulated UDP devices.
#include "udp_dev_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace sim {

namespace {

// The steady clock doesn't jump when the system time is changed, so due times stay valid.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads four bytes without a check, so the caller must have made sure of the length. The top byte
// is widened first because shifting it as an int could reach the sign bit.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutLe32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint16_t CmdKey(std::uint8_t c1, std::uint8_t c2) { return static_cast<std::uint16_t>((c1 << 8) | c2); }

}  // namespace

std::uint32_t LoopAddr(std::uint8_t n) { return htonl(0x7F000000u | n); }

// The checksum byte, at index 12, is pushed as 0 and filled in last, once header and data are in
// place. The payload length is not limited here.
Bytes UdpDevFrame(std::uint32_t cnt, std::uint32_t rsrv, std::uint32_t sn, std::uint8_t cmd1, std::uint8_t cmd2,
                  std::uint8_t status, const Bytes& data) {
  Bytes f;
  PutLe32(f, cnt);
  PutLe32(f, rsrv);
  PutLe32(f, sn);
  f.push_back(0);
  f.push_back(cmd1);
  f.push_back(cmd2);
  f.push_back(status);
  f.insert(f.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (std::uint8_t b : f) sum = static_cast<std::uint8_t>(sum + b);
  // A sum of 0x2A gives 0xD6, which brings the total to 0x100; a sum of 0 wraps to a checksum of
  // 0.
  f[12] = static_cast<std::uint8_t>(0x100 - sum);
  return f;
}

UdpDevSim::UdpDevSim(std::uint32_t snWord) : sn_(snWord) {}

UdpDevSim::~UdpDevSim() { Stop(); }

// Binds a Unix socket in Linux's abstract namespace: the name starts with a zero byte, leaves no
// file behind and can be held by one socket at a time. The UDP bind can't serve as this lock,
// since address reuse lets a second socket take the same address and port.
int ClaimLoopHost(int n) {
  int c = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (c < 0) return -1;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  int len = std::snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "vestral-sim.%u.udp%d.%d", ::getuid(), UDP_DEV_PORT, n);
  // In an abstract name every byte within the given length counts, so the length covers the
  // leading zero byte and the printed text but not the rest of sun_path.
  if (::bind(c, reinterpret_cast<sockaddr*>(&a), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len)) != 0) {
    ::close(c);
    return -1;
  }
  return c;
}

int BindSimSocket(std::uint32_t addr, int port) {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Address reuse has to be set before the bind to have an effect on it.
  int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Returns false with the simulator stopped when no address could be had; a given host byte is
// tried just once.
bool UdpDevSim::Start(std::uint8_t hostByte) {
  Stop();
  // Starting from the process id spreads parallel test processes over the range, so they seldom
  // compete for the same address.
  const int first = hostByte != 0 ? hostByte : 2 + static_cast<int>(::getpid() % 253);
  const int tries = hostByte != 0 ? 1 : 253;
  for (int i = 0; i < tries; i++) {
    // Walks 2 to 254 once, wrapping at the end: process id 1000 starts at 243, reaches 254 at i =
    // 11 and goes on with 2 at i = 12.
    int n = hostByte != 0 ? first : 2 + (first - 2 + i) % 253;
    // The claim comes before the bind and is closed again if the bind fails, so a host that can't
    // be used doesn't stay reserved.
    int claim = ClaimLoopHost(n);
    if (claim < 0) continue;
    int s = BindSimSocket(LoopAddr(static_cast<std::uint8_t>(n)), UDP_DEV_PORT);
    if (s >= 0) {
      sock_ = s;
      claim_ = claim;
      host_ = static_cast<std::uint8_t>(n);
      // The descriptors and run_ must be set before the thread starts, because Run reads them
      // straight away.
      run_ = true;
      thr_ = std::thread([this] { Run(); });
      return true;
    }
    ::close(claim);
  }
  return false;
}

// Joins before closing, as the thread uses sock_ without the lock. The claim goes last, so nobody
// else can take the host while the socket is still bound.
void UdpDevSim::Stop() {
  run_ = false;
  if (thr_.joinable()) thr_.join();
  if (sock_ >= 0) ::close(sock_);
  if (claim_ >= 0) ::close(claim_);
  sock_ = claim_ = -1;
}

std::uint32_t UdpDevSim::Addr() const { return LoopAddr(host_); }

void UdpDevSim::SetSilent(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  silent_ = on;
}
// Applies to replies built from now on; those already queued keep their due time.
void UdpDevSim::SetReplyDelayMs(int ms) {
  std::lock_guard<std::mutex> l(mtx_);
  delayMs_ = ms;
}
void UdpDevSim::SetBadReplyCheckSum(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  badCs_ = on;
}
void UdpDevSim::SetWrongCounterEcho(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  wrongCnt_ = on;
}
void UdpDevSim::SetWrongCmdEcho(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  wrongCmd_ = on;
}
void UdpDevSim::SetReplyLen(int len) {
  std::lock_guard<std::mutex> l(mtx_);
  replyLen_ = len;
}
// A length set here takes precedence over SetReplyLen for that command, even when it is the longer
// one.
void UdpDevSim::CutReply(std::uint8_t cmd1, std::uint8_t cmd2, int len) {
  std::lock_guard<std::mutex> l(mtx_);
  if (len < 0)
    cut_.erase(CmdKey(cmd1, cmd2));
  else
    cut_[CmdKey(cmd1, cmd2)] = len;
}
void UdpDevSim::SetStaleFirst(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  staleFirst_ = on;
}
// While set, OnDatagram calls Peek in place of Handle for this command.
void UdpDevSim::ForceStatus(std::uint8_t cmd1, std::uint8_t cmd2, int status) {
  std::lock_guard<std::mutex> l(mtx_);
  if (status < 0)
    forced_.erase(CmdKey(cmd1, cmd2));
  else
    forced_[CmdKey(cmd1, cmd2)] = status;
}
// The count goes down with each lost reply: with 2, the third request is answered again. A
// negative count doesn't reach 0 and so lasts until it is changed.
void UdpDevSim::LoseReplies(std::uint8_t cmd1, std::uint8_t cmd2, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  if (n == 0)
    lose_.erase(CmdKey(cmd1, cmd2));
  else
    lose_[CmdKey(cmd1, cmd2)] = n;
}

// Needs a started device, as it uses that socket. What is sent here is not kept as the previous
// reply.
void UdpDevSim::SendRaw(const Bytes& bytes, const sockaddr_in& to) { Transmit(bytes, to); }

std::vector<UdpDevRqst> UdpDevSim::Requests() const {
  std::lock_guard<std::mutex> l(mtx_);
  return journal_;
}
std::size_t UdpDevSim::RequestCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return journal_.size();
}
void UdpDevSim::ClearRequests() {
  std::lock_guard<std::mutex> l(mtx_);
  journal_.clear();
}
// Compares with the present length of the journal, so ClearRequests starts the count again.
// Returns at once when enough requests are already there.
bool UdpDevSim::WaitRequests(std::size_t n, int ms) const {
  std::unique_lock<std::mutex> l(mtx_);
  return journalCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return journal_.size() >= n; });
}
// An empty queue is not enough: Run takes due replies out before it sends them, and inFlight_
// covers that gap.
bool UdpDevSim::WaitRepliesSent(int ms) const {
  std::unique_lock<std::mutex> l(mtx_);
  return journalCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return pending_.empty() && inFlight_ == 0; });
}

void UdpDevSim::Transmit(const Bytes& bytes, const sockaddr_in& to) {
  ::sendto(sock_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Each round sends the replies that are due, then waits for one datagram, for 20 ms at most so
// that Stop is noticed, or less when a queued reply falls due sooner.
void UdpDevSim::Run() {
  std::uint8_t buf[2048];
  while (run_) {
    int wait = 20;
    std::vector<Pending> due;
    {
      std::lock_guard<std::mutex> l(mtx_);
      std::int64_t now = NowMs();
      // Looks at the front only, so replies leave in the order they were queued: one with a
      // shorter delay waits behind an earlier one with a longer delay.
      while (!pending_.empty() && pending_.front().dueMs <= now) {
        due.push_back(pending_.front());
        pending_.pop_front();
      }
      // Set under the same lock that emptied the queue, so WaitRepliesSent can't find both at zero
      // before the sending is done.
      inFlight_ = due.size();
      if (!pending_.empty()) wait = static_cast<int>(std::min<std::int64_t>(wait, pending_.front().dueMs - now));
    }
    if (!due.empty()) {
      for (const auto& p : due) Transmit(p.bytes, p.to);
      std::lock_guard<std::mutex> l(mtx_);
      inFlight_ = 0;
      journalCv_.notify_all();
    }
    pollfd p{sock_, POLLIN, 0};
    if (::poll(&p, 1, wait < 0 ? 0 : wait) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(sock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) continue;
    // The arrival time is taken here, before the hook runs, so a slow hook uses up part of the
    // reply delay.
    OnDatagram(Bytes(buf, buf + n), from, NowMs());
  }
}

void UdpDevSim::OnRequest(std::function<void(const UdpDevRqst&)> fn) {
  std::lock_guard<std::mutex> l(mtx_);
  onRequest_ = std::move(fn);
}

// Decodes the datagram, runs the hook, journals, then lets the family answer and applies the
// switches to the reply.
void UdpDevSim::OnDatagram(const Bytes& in, const sockaddr_in& from, std::int64_t nowMs) {
  UdpDevRqst rq;
  rq.Raw = in;
  rq.From = from;
  rq.AtMs = nowMs;
  // The header fields are read only when this holds; a shorter datagram is journalled with them at
  // 0.
  rq.Framed = in.size() >= UDP_DEV_HDR;
  std::uint8_t sum = 0;
  for (std::uint8_t b : in) sum = static_cast<std::uint8_t>(sum + b);
  rq.CheckSumOk = rq.Framed && sum == 0;
  if (rq.Framed) {
    rq.Cnt = Le32(&in[0]);
    rq.SN = Le32(&in[8]);
    rq.Cmd1 = in[13];
    rq.Cmd2 = in[14];
    rq.Payload.assign(in.begin() + UDP_DEV_HDR, in.end());
  }
  std::function<void(const UdpDevRqst&)> hook;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Copied so that it can run without the lock: the mutex is not recursive, and a hook may call
    // the simulator's own methods. Switches it sets already count for this datagram.
    hook = onRequest_;
  }
  if (hook) hook(rq);
  std::vector<Bytes> out;
  int delay = 0;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Journalled before the tests below, so requests that get no answer can be seen and waited for
    // too.
    journal_.push_back(rq);
    journalCv_.notify_all();
    if (!rq.CheckSumOk || rq.SN != sn_ || silent_) return;
    auto f = forced_.find(CmdKey(rq.Cmd1, rq.Cmd2));
    UdpDevAnswer a;
    if (f != forced_.end())
      a = {true, static_cast<std::uint8_t>(f->second), Peek(rq)};
    else
      a = Handle(rq);
    if (!a.Reply) return;
    // Checked after the answer was made, so the command has had its effect. A lost reply neither
    // raises replyCnt_ nor becomes the previous reply.
    auto lost = lose_.find(CmdKey(rq.Cmd1, rq.Cmd2));
    if (lost != lose_.end()) {
      if (lost->second > 0 && --lost->second == 0) lose_.erase(lost);
      return;
    }
    // The request's Cnt goes into the Rsrv field, while the device's own counter, 1 for the first
    // reply, fills Cnt.
    Bytes frame = UdpDevFrame(++replyCnt_, wrongCnt_ ? rq.Cnt + 1 : rq.Cnt, sn_, rq.Cmd1,
                              static_cast<std::uint8_t>(wrongCmd_ ? rq.Cmd2 + 1 : rq.Cmd2), a.Status, a.Data);
    // XOR with a non-zero value changes the byte whatever it was, so the sum can't come out as 0.
    if (badCs_) frame[12] = static_cast<std::uint8_t>(frame[12] ^ 0x5A);
    auto c = cut_.find(CmdKey(rq.Cmd1, rq.Cmd2));
    int len = c != cut_.end() ? c->second : replyLen_;
    if (len >= 0 && static_cast<std::size_t>(len) < frame.size()) frame.resize(static_cast<std::size_t>(len));
    if (staleFirst_ && !lastReply_.empty()) out.push_back(lastReply_);
    out.push_back(frame);
    // Kept as sent, so a reply that was damaged or cut is repeated in that form.
    lastReply_ = frame;
    delay = delayMs_;
    if (delay > 0) {
      // Counted from arrival. A stale reply and the new one share the due time, and the queue
      // order keeps the stale one first.
      for (auto& b : out) pending_.push_back({nowMs + delay, b, from});
      return;
    }
  }
  // Replies without delay go out here, after the lock is released.
  for (const auto& b : out) Transmit(b, from);
}

}  // namespace sim
