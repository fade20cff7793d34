// Bench-only simulated devices in large numbers (see multi_dev_sim.h).
#include "multi_dev_sim.h"

#include <arpa/inet.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

#include "qx_sim.h"

namespace bsim {

namespace {

// Serves many simulated devices from one thread for each family. DatagramLoop waits on its sockets
// with epoll, drains the ready ones and hands each datagram, with the tag its socket was bound
// under, to the family's OnDatagram. That override checks the frame, finds the unit from the tag,
// notes event asks in PollTimes and replies on the same socket. Requests that fail a check are
// dropped without a reply. PollTimes has its own lock, so figures can be read while the thread
// serves.
constexpr int kQxChPort = 7005;
constexpr int kQxChannels = 3;
constexpr int kQxAddrs = 17;  // bus addresses 1-16, index 0 unused
constexpr std::uint32_t kChTagBit = 0x80000000u;

// The cast on p[3] keeps a top byte of 0x80 or more from being shifted into the sign bit of an
// int.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

int Nibble(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Byte sum modulo 256. A frame carries a checksum byte that brings its total to 0, so receivers
// test for 0.
std::uint8_t Sum(const std::uint8_t* p, std::size_t n) {
  std::uint8_t s = 0;
  for (std::size_t i = 0; i < n; i++) s = static_cast<std::uint8_t>(s + p[i]);
  return s;
}

double Ms(std::int64_t us) { return static_cast<double>(us) / 1000.0; }

}  // namespace

std::int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint32_t BenchAddr(std::size_t index) {
  const std::uint32_t hi = 1 + static_cast<std::uint32_t>(index / 254);
  const std::uint32_t lo = 1 + static_cast<std::uint32_t>(index % 254);
  return htonl(0x7F000000u | (hi << 8) | lo);
}

// ---- PollTimes -------------------------------------------------------------------------

void PollTimes::Resize(std::size_t units) {
  std::lock_guard<std::mutex> l(mtx_);
  last_.assign(units, 0);
  asks_.assign(units, 0);
}

void PollTimes::Asked(std::size_t unit, std::int64_t nowUs, bool waiting) {
  std::lock_guard<std::mutex> l(mtx_);
  if (unit >= last_.size()) return;
  if (rec_) recAsks_++, recEmpty_ += waiting ? 0 : 1;
  // A last_ of 0 means not asked yet, so a first ask gives no period. Asks at 1000000 and 1250000
  // us give 250000.
  if (rec_ && last_[unit] != 0) periods_.push_back(nowUs - last_[unit]);
  // Kept up even when not recording, so the first period recorded may begin before Record(true).
  last_[unit] = nowUs;
  asks_[unit]++;
  if (unit == 0) roundStart_ = nowUs;
  // roundStart_ of 0 means no open round: the last unit asked twice without unit 0 between gives
  // one walk. With a single unit, the same ask opens and closes the round, a walk of 0.
  if (unit + 1 == last_.size() && roundStart_ != 0) {
    if (rec_) walks_.push_back(nowUs - roundStart_);
    roundStart_ = 0;
  }
}

void PollTimes::Record(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  if (on) {
    periods_.clear();
    walks_.clear();
    recAsks_ = recEmpty_ = 0;
  }
  // Switching off keeps the samples for Summarise.
  rec_ = on;
}

void PollTimes::RestartAsks() {
  std::lock_guard<std::mutex> l(mtx_);
  recAsks_ = recEmpty_ = 0;
}

std::size_t PollTimes::MinAsks() const {
  std::lock_guard<std::mutex> l(mtx_);
  return asks_.empty() ? 0 : *std::min_element(asks_.begin(), asks_.end());
}

PollTimes::Summary PollTimes::Summarise(double floorMs) const {
  std::vector<std::int64_t> p, w;
  Summary s;
  {
    // Only the copying happens under the lock; sorting outside it keeps the serving thread from
    // waiting in Asked.
    std::lock_guard<std::mutex> l(mtx_);
    p = periods_;
    w = walks_;
    s.Asks = recAsks_, s.Empty = recEmpty_;
  }
  std::sort(p.begin(), p.end());
  std::sort(w.begin(), w.end());
  s.Periods = p.size();
  std::int64_t sum = 0;
  for (std::int64_t v : p) {
    s.Short += Ms(v) < 0.9 * floorMs;
    sum += v;
  }
  if (!p.empty()) s.MeanMs = Ms(sum) / static_cast<double>(p.size());
  // For an even count the median is the upper of the two middle values: of four samples, index 2.
  // Without samples the figures stay 0.
  if (!p.empty()) s.MinMs = Ms(p.front()), s.MedMs = Ms(p[p.size() / 2]), s.MaxMs = Ms(p.back());
  s.Walks = w.size();
  if (!w.empty()) s.WalkMedMs = Ms(w[w.size() / 2]), s.WalkMaxMs = Ms(w.back());
  return s;
}

// ---- DatagramLoop ----------------------------------------------------------------------

DatagramLoop::DatagramLoop() : ep_(::epoll_create1(EPOLL_CLOEXEC)) {}

DatagramLoop::~DatagramLoop() {
  // The thread must have ended before its descriptors are closed. Derived classes also call Stop
  // in their own destructors, because OnDatagram uses members that are gone by the time this one
  // runs.
  Stop();
  for (int s : socks_) ::close(s);
  if (ep_ >= 0) ::close(ep_);
}

int DatagramLoop::BindWatched(std::uint32_t addr, int port, std::uint32_t tag) {
  const int s = sim::BindSimSocket(addr, port);
  if (s < 0) return -1;
  epoll_event ev{};
  ev.events = EPOLLIN;
  // The tag goes in the upper 32 bits and the descriptor in the lower: tag 0x80000007 on socket 12
  // becomes 0x800000070000000C. Run splits them again.
  ev.data.u64 = (static_cast<std::uint64_t>(tag) << 32) | static_cast<std::uint32_t>(s);
  if (::epoll_ctl(ep_, EPOLL_CTL_ADD, s, &ev) != 0) {
    ::close(s);
    return -1;
  }
  socks_.push_back(s);
  return s;
}

bool DatagramLoop::Start() {
  if (ep_ < 0 || run_) return ep_ >= 0;
  // Set before the thread starts, as Run would otherwise see false and return at once.
  run_ = true;
  thr_ = std::thread([this] { Run(); });
  return true;
}

// May be called repeatedly, but not from OnDatagram, where the thread would join itself.
void DatagramLoop::Stop() {
  run_ = false;
  if (thr_.joinable()) thr_.join();
}

void DatagramLoop::Run() {
  std::uint8_t buf[2048];
  epoll_event evs[64];
  while (run_) {
    // The time-out bounds how long a stop waits.
    const int n = ::epoll_wait(ep_, evs, 64, 50);
    for (int i = 0; i < n; i++) {
      const int s = static_cast<int>(evs[i].data.u64 & 0xFFFFFFFFu);
      const auto tag = static_cast<std::uint32_t>(evs[i].data.u64 >> 32);
      // Reads until the socket has nothing left. buf is reused for every datagram, so OnDatagram
      // must copy what it wants to keep.
      for (;;) {
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t got = ::recvfrom(s, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl);
        if (got < 0) break;
        OnDatagram(tag, s, buf, static_cast<std::size_t>(got), from);
      }
    }
  }
}

// ---- MultiDevSim -----------------------------------------------------------------------

bool MultiDevSim::Add(std::uint32_t addr, std::unique_ptr<UdpUnit> dev) {
  // The tag is the index the device takes in devs_ just below, which is how OnDatagram finds it.
  if (BindWatched(addr, sim::UDP_DEV_PORT, static_cast<std::uint32_t>(devs_.size())) < 0) return false;
  devs_.push_back({std::move(dev), 0});
  times_.Resize(devs_.size());
  return true;
}

void MultiDevSim::OnDatagram(std::uint32_t tag, int sock, const std::uint8_t* p, std::size_t n,
                             const sockaddr_in& from) {
  if (tag >= devs_.size() || n < sim::UDP_DEV_HDR || Sum(p, n) != 0) return;
  Dev& d = devs_[tag];
  sim::UdpDevRqst rq;
  rq.Framed = rq.CheckSumOk = true;
  rq.Cnt = Le32(p);
  rq.SN = Le32(p + 8);
  rq.Cmd1 = p[13];
  rq.Cmd2 = p[14];
  rq.Payload.assign(p + sim::UDP_DEV_HDR, p + n);
  rq.From = from;
  if (rq.SN != d.Dev->SnWord()) return;
  // Noted before Answer, so the waiting flag shows the queue as the request found it.
  if (rq.Cmd1 == evnt1_ && rq.Cmd2 == evnt2_) times_.Asked(tag, NowUs(), d.Dev->Queued() != 0);
  const sim::UdpDevAnswer a = d.Dev->Answer(rq);
  if (!a.Reply) return;
  // Counts only replies sent; a device's first carries 1.
  const Bytes f = sim::UdpDevFrame(++d.ReplyCnt, rq.Cnt, rq.SN, rq.Cmd1, rq.Cmd2, a.Status, a.Data);
  ::sendto(sock, f.data(), f.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

// ---- QxConvSim -------------------------------------------------------------------------

int QxConvSim::AddConverter(std::uint32_t addr) {
  const int conv = static_cast<int>(convs_.size());
  for (int ch = 0; ch < kQxChannels; ch++) {
    const auto tag = kChTagBit | static_cast<std::uint32_t>(conv * kQxChannels + ch);
    if (BindWatched(addr, kQxChPort + ch, tag) < 0) return -1;
  }
  convs_.push_back(addr);
  // Each converter adds 3 * 17 = 51 slots at the end, so existing slots keep their places.
  lookup_.resize(convs_.size() * kQxChannels * kQxAddrs, -1);
  return conv;
}

std::size_t QxConvSim::AddQx(int conv, int ch, std::uint8_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_.push_back({conv, ch, addr, {}});
  // Converter 1, channel 2, address 5 gives slot (1 * 3 + 2) * 17 + 5 = 90. A second controller on
  // the same slot takes over its requests.
  lookup_[(static_cast<std::size_t>(conv) * kQxChannels + ch) * kQxAddrs + addr % kQxAddrs] =
      static_cast<int>(qx_.size() - 1);
  times_.Resize(qx_.size());
  return qx_.size() - 1;
}

void QxConvSim::Push(std::size_t unit, const Evnt32& e) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[unit].Events.push_back(e);
}

std::size_t QxConvSim::Queued(std::size_t unit) const {
  std::lock_guard<std::mutex> l(mtx_);
  return qx_[unit].Events.size();
}

void QxConvSim::OnDatagram(std::uint32_t tag, int sock, const std::uint8_t* p, std::size_t n, const sockaddr_in& from) {
  // STX, two hex digits per byte of {Addr, CS, 0x01, Cmd1, Cmd2, Status, data...}, ETX.
  if (n < 14 || p[0] != 0x02 || p[n - 1] != 0x03 || n % 2 != 0) return;
  sim::QxBytes fr;
  for (std::size_t i = 1; i + 1 < n; i += 2) {
    const int hi = Nibble(p[i]), lo = Nibble(p[i + 1]);
    if (hi < 0 || lo < 0) return;
    fr.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  if (Sum(fr.data(), fr.size()) != 0) return;
  // Without its top bit the tag is converter * 3 + channel, matching the slot formula in AddQx.
  const std::size_t slot = static_cast<std::size_t>(tag & ~kChTagBit) * kQxAddrs + fr[0] % kQxAddrs;
  std::uint8_t status = 0;
  sim::QxBytes data;
  {
    std::lock_guard<std::mutex> l(mtx_);
    if (slot >= lookup_.size() || lookup_[slot] < 0) return;  // nobody at that bus address
    const auto unit = static_cast<std::size_t>(lookup_[slot]);
    Qx& q = qx_[unit];
    const std::uint16_t code = static_cast<std::uint16_t>((fr[3] << 8) | fr[4]);
    switch (code) {
      case 0x0701:
        // The event stays at the front until 07.02 removes it, so a repeated ask gets the same
        // one.
        times_.Asked(unit, NowUs(), !q.Events.empty());
        if (q.Events.empty())
          status = 1;
        else
          data.assign(q.Events.front().begin(), q.Events.front().end());
        break;
      case 0x0702:
        if (!q.Events.empty()) q.Events.pop_front();
        break;
      case 0x0802: {
        const auto t = static_cast<std::uint32_t>(std::time(nullptr));
        data = {static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16),
                static_cast<std::uint8_t>(t >> 8), static_cast<std::uint8_t>(t)};
        break;
      }
      case 0x0801:
        break;
      default:
        data.assign(4, 0);
        break;
    }
  }
  sim::QxBytes reply{fr[0], 0, 0x01, fr[3], fr[4], status};
  reply.insert(reply.end(), data.begin(), data.end());
  const std::string text = sim::QxLine(reply);
  ::sendto(sock, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

}  // namespace bsim
