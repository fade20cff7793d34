// The simulated ETH converter and the QX controllers on its channels.
#include "eth_sim.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "udp_dev_sim.h"

namespace sim {

namespace {

// Uses the steady clock, so a change of the system time cannot shift the due times of delayed
// replies.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Joins the two command bytes into one map key: 0x03 and 0x02 give 0x0302, the form used in the
// case labels of OnChannel.
std::uint16_t Key(std::uint8_t c1, std::uint8_t c2) { return static_cast<std::uint16_t>((c1 << 8) | c2); }

std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
  // otherwise reach the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void PutLe32(EBytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Adds the bytes modulo 256. The checksum byte is chosen to bring the total to 0, so a received
// frame is valid when this returns 0 over all of it.
std::uint8_t Sum(const EBytes& b) {
  std::uint8_t s = 0;
  for (std::uint8_t x : b) s = static_cast<std::uint8_t>(s + x);
  return s;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The QX wire text of a binary frame, checksum filled in.
EBytes QxText(EBytes frame, bool badCs) {
  // The checksum field is cleared first so that an old value does not count in the sum. The frame
  // must have at least two bytes.
  frame[1] = 0;
  // If the other bytes sum to 0x35, the checksum is 0xCB and the total wraps to 0. A sum of 0
  // gives 0x100, which the cast cuts to 0.
  frame[1] = static_cast<std::uint8_t>(0x100 - Sum(frame));
  // Flipping bits with a nonzero mask always changes the byte, so the total can no longer be 0.
  if (badCs) frame[1] ^= 0x5A;
  static const char hex[] = "0123456789ABCDEF";
  // Each byte becomes two hex digits between the 0x02 and 0x03 marks, so a 6-byte frame is sent as
  // 14 bytes.
  EBytes t{0x02};
  for (std::uint8_t b : frame) {
    t.push_back(static_cast<std::uint8_t>(hex[b >> 4]));
    t.push_back(static_cast<std::uint8_t>(hex[b & 15]));
  }
  t.push_back(0x03);
  return t;
}

}  // namespace

EthSim::EthSim() = default;

EthSim::~EthSim() { Stop(); }

// A given host byte is tried once; with 0, all numbers from 2 to 254 are tried. An address is
// taken only if its claim and all its ports succeed; otherwise everything opened for it is closed
// before the next try.
bool EthSim::Start(std::uint8_t hostByte) {
  Stop();
  // Starting from the process id makes test processes running side by side likely to begin at
  // different addresses.
  const int first = hostByte != 0 ? hostByte : 2 + static_cast<int>((::getpid() + 101) % 253);
  const int tries = hostByte != 0 ? 1 : 253;
  for (int i = 0; i < tries; i++) {
    // The search wraps within 2 to 254: starting at 254, the next try is 2 + (252 + 1) % 253 = 2.
    const int n = hostByte != 0 ? first : 2 + (first - 2 + i) % 253;
    // The address is claimed like any simulated device's, so that no device of another
    // family (or process) answers on it too.
    const int claim = ClaimLoopHost(n);
    if (claim < 0) continue;
    bool ok = true;
    for (int k = 0; k <= ETH_SIM_CHANNELS && ok; k++) {
      // Socket 0 is the converter's own command port; socket k serves channel k - 1 on consecutive
      // ports from ETH_SIM_CH_PORT.
      socks_[k] = BindSimSocket(LoopAddr(static_cast<std::uint8_t>(n)), k == 0 ? ETH_SIM_PORT : ETH_SIM_CH_PORT + k - 1);
      ok = socks_[k] >= 0;
    }
    if (ok) {
      // The members are set before the thread starts, as the thread reads them.
      claim_ = claim;
      host_ = static_cast<std::uint8_t>(n);
      run_ = true;
      thr_ = std::thread([this] { Run(); });
      return true;
    }
    for (int& s : socks_) {
      if (s >= 0) ::close(s);
      s = -1;
    }
    ::close(claim);
  }
  return false;
}

// The join comes before the closing because Run uses socks_ without the lock. It returns within
// about one poll timeout of 20 ms, unless a request hook is still busy.
void EthSim::Stop() {
  run_ = false;
  if (thr_.joinable()) thr_.join();
  for (int& s : socks_) {
    if (s >= 0) ::close(s);
    s = -1;
  }
  if (claim_ >= 0) ::close(claim_);
  claim_ = -1;
}

std::uint32_t EthSim::Addr() const { return LoopAddr(host_); }

// Waits for delayed replies only; those sent without delay are not tracked here. inFlight_ is
// needed because Run takes replies out of pending_ before it has sent them. Returns false when the
// time runs out.
bool EthSim::WaitRepliesSent(int ms) const {
  std::unique_lock<std::mutex> l(mtx_);
  return sentCv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return pending_.empty() && inFlight_ == 0; });
}

// Sets what OnConverter returns for a command that has no handling of its own. For 0x0404 a value
// set here replaces the converter's own address.
void EthSim::SetValue(std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t v) {
  std::lock_guard<std::mutex> l(mtx_);
  values_[Key(cmd1, cmd2)] = v;
}
std::uint32_t EthSim::SockDst(std::uint8_t sock) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = sockDst_.find(sock);
  return it == sockDst_.end() ? 0 : it->second;
}
void EthSim::SetSockDst(std::uint8_t sock, std::uint32_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  sockDst_[sock] = addr;
}
int EthSim::Restarts() const {
  std::lock_guard<std::mutex> l(mtx_);
  return restarts_;
}
int EthSim::Resets() const {
  std::lock_guard<std::mutex> l(mtx_);
  return resets_;
}
void EthSim::SetNoEC(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  noEC_ = on;
}
void EthSim::SetSockRefused(std::uint8_t sock, bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  if (on)
    sockRefused_.insert(sock);
  else
    sockRefused_.erase(sock);
}
void EthSim::SetRestartRefused(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  restartRefused_ = on;
}
void EthSim::SetFaults(const EthSimFaults& f) {
  std::lock_guard<std::mutex> l(mtx_);
  conv_ = f;
}
std::vector<EthRqst> EthSim::Requests() const {
  std::lock_guard<std::mutex> l(mtx_);
  return journal_;
}
void EthSim::ClearRequests() {
  std::lock_guard<std::mutex> l(mtx_);
  journal_.clear();
}

// Adding a controller that already exists replaces just its serial number; its users, events and
// other state stay.
void EthSim::AddQx(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> snBytes) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].SN = snBytes;
}
void EthSim::RemoveQx(int ch, std::uint8_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_.erase({ch, addr});
}
// Like the other setters that index qx_, this creates the controller if it is not there, and it
// then answers requests. A length below 2 leaves the reply uncut.
void EthSim::SetQxReplyLen(int ch, std::uint8_t addr, int len) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].ReplyLen = len;
}
void EthSim::SetQxValue(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t v) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].Values[Key(cmd1, cmd2)] = v;
}
// A negative status removes the forcing. The forced status only replaces the byte in the reply:
// the command itself is still carried out.
void EthSim::ForceQxStatus(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int status) {
  std::lock_guard<std::mutex> l(mtx_);
  auto& f = qx_[{ch, addr}].Forced;
  if (status < 0)
    f.erase(Key(cmd1, cmd2));
  else
    f[Key(cmd1, cmd2)] = status;
}
void EthSim::AddUser(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> id) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].Users.insert(id);
}
// Looks up with find rather than indexing, so that a query does not create a controller.
bool EthSim::HasUser(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> id) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = qx_.find({ch, addr});
  return it != qx_.end() && it->second.Users.count(id) != 0;
}
void EthSim::PushEvent(int ch, std::uint8_t addr, std::array<std::uint8_t, 32> e) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].Events.push_back(e);
}
std::size_t EthSim::EventCount(int ch, std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = qx_.find({ch, addr});
  return it == qx_.end() ? 0 : it->second.Events.size();
}
void EthSim::SetQxClock(int ch, std::uint8_t addr, std::array<std::uint8_t, 4> bytes) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].Clock = bytes;
}

std::array<std::uint8_t, 4> EthSim::Clock(int ch, std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = qx_.find({ch, addr});
  return it == qx_.end() ? std::array<std::uint8_t, 4>{} : it->second.Clock;
}
int EthSim::PassRqsts(int ch, std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = qx_.find({ch, addr});
  return it == qx_.end() ? 0 : it->second.Pass;
}
int EthSim::TimeTableState(int ch, std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = qx_.find({ch, addr});
  return it == qx_.end() ? -1 : it->second.TT;
}
// The next n requests with this command are ignored before they take effect: the controller's
// state does not change and no reply is sent. A negative n ignores them until it is set again, and
// 0 ends it.
void EthSim::DropQx(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  qx_[{ch, addr}].Drop[Key(cmd1, cmd2)] = n;
}
// Unlike DropQx, the command takes effect and only its reply is lost. The entry is erased for 0
// because OnChannel treats its mere presence as a loss; a negative n loses replies until it is
// cleared.
void EthSim::LoseQxReplies(int ch, std::uint8_t addr, std::uint8_t cmd1, std::uint8_t cmd2, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  std::map<std::uint16_t, int>& lose = qx_[{ch, addr}].Lose;
  if (n == 0)
    lose.erase(Key(cmd1, cmd2));
  else
    lose[Key(cmd1, cmd2)] = n;
}
void EthSim::SetChFaults(int ch, const EthSimFaults& f) {
  std::lock_guard<std::mutex> l(mtx_);
  ch_[ch] = f;
}
std::vector<QxUdpRqst> EthSim::QxRequests() const {
  std::lock_guard<std::mutex> l(mtx_);
  return qxJournal_;
}
void EthSim::ClearQxRequests() {
  std::lock_guard<std::mutex> l(mtx_);
  qxJournal_.clear();
}
// Sends unasked bytes from a channel's port. The 1 skips the converter's socket, so ch counts from
// 0.
void EthSim::SendFromCh(int ch, const EBytes& bytes, const sockaddr_in& to) {
  ::sendto(socks_[1 + ch], bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Needs mtx_ held by the caller, since it may add to pending_. Undelayed replies go to the
// caller's list, which the caller sends after it has released the lock.
void EthSim::Queue(int sock, const EBytes& b, const sockaddr_in& to, int delayMs, std::int64_t now,
                   std::vector<Pending>* pNow) {
  if (delayMs > 0)
    pending_.push_back({now + delayMs, sock, b, to});
  else
    pNow->push_back({now, sock, b, to});
}

void EthSim::Run() {
  std::uint8_t buf[2048];
  while (run_) {
    // The timeout is at most 20 ms, so that Stop is noticed soon, and shorter when a reply falls
    // due earlier: one due in 7 ms gives a wait of 7.
    int wait = 20;
    std::vector<Pending> due;
    {
      std::lock_guard<std::mutex> l(mtx_);
      const std::int64_t now = NowMs();
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->DueMs <= now) {
          due.push_back(*it);
          it = pending_.erase(it);
        } else {
          wait = static_cast<int>(std::min<std::int64_t>(wait, it->DueMs - now));
          ++it;
        }
      }
      // Set under the same lock that emptied pending_, so WaitRepliesSent cannot see both as empty
      // while these replies are still unsent.
      inFlight_ = due.size();
    }
    if (!due.empty()) {
      for (const auto& p : due)
        ::sendto(p.Sock, p.Bytes.data(), p.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.To), sizeof p.To);
      std::lock_guard<std::mutex> l(mtx_);
      inFlight_ = 0;
      sentCv_.notify_all();
    }
    pollfd fds[1 + ETH_SIM_CHANNELS];
    for (int k = 0; k <= ETH_SIM_CHANNELS; k++) fds[k] = {socks_[k], POLLIN, 0};
    if (::poll(fds, 1 + ETH_SIM_CHANNELS, wait < 0 ? 0 : wait) <= 0) continue;
    for (int k = 0; k <= ETH_SIM_CHANNELS; k++) {
      if ((fds[k].revents & POLLIN) == 0) continue;
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(socks_[k], buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n < 0) continue;
      EBytes in(buf, buf + n);
      if (k == 0)
        OnConverter(in, from, NowMs());
      else
        OnChannel(k - 1, in, from, NowMs());
    }
  }
}

// Frame layout: bytes 0-3 the sender's counter, 4-7 the echoed counter in a reply, 8 the checksum,
// 9 and 10 the command, then the data. Requests shorter than 11 bytes are recorded with CheckSumOk
// false and get no answer.
void EthSim::OnConverter(const EBytes& in, const sockaddr_in& from, std::int64_t now) {
  EthRqst rq;
  rq.Raw = in;
  rq.CheckSumOk = in.size() >= 11 && Sum(in) == 0;
  if (in.size() >= 11) {
    rq.Cnt = Le32(&in[0]);
    rq.Cmd1 = in[9];
    rq.Cmd2 = in[10];
    rq.Payload.assign(in.begin() + 11, in.end());
  }
  std::vector<Pending> out;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Recorded before any check, so a test also sees requests that were damaged or met with
    // silence.
    journal_.push_back(rq);
    if (!rq.CheckSumOk || conv_.Silent) return;
    const std::uint16_t code = Key(rq.Cmd1, rq.Cmd2);
    EBytes data;
    const EBytes ec = noEC_ ? EBytes{'N', 'O'} : EBytes{'E', 'C'};
    const EBytes& p = rq.Payload;
    if (code == Key(0x05, 0x03)) {
      // The payload is the socket number and a 4-byte address, kept in the byte order it came in.
      // A refused socket keeps its former address; a payload of another size gets a reply without
      // data.
      if (p.size() == 5 && sockRefused_.count(p[0])) {
        data = EBytes{'N', 'O'};
      } else if (p.size() == 5) {
        std::uint32_t a;
        std::memcpy(&a, &p[1], 4);
        sockDst_[p[0]] = a;
        data = ec;
      }
    } else if (code == Key(0x05, 0x06)) {
      // A socket that was never set, or a payload of the wrong size, reads as address 0.
      std::uint32_t a = p.size() == 1 && sockDst_.count(p[0]) ? sockDst_[p[0]] : 0;
      data.resize(4);
      std::memcpy(data.data(), &a, 4);
    } else if (code == Key(0x01, 0x02)) {
      // The restart is counted even when it is refused, so Restarts gives the number of requests.
      restarts_++;
      data = restartRefused_ ? EBytes{'N', 'O'} : ec;
    } else if (code == Key(0x03, 0x03)) {
      resets_++;
      data = ec;
    } else if (code == Key(0x04, 0x04) && !values_.count(code)) {
      std::uint32_t a = Addr();
      data.resize(4);
      std::memcpy(data.data(), &a, 4);
    } else {
      PutLe32(data, values_[code]);
    }
    EBytes f;
    PutLe32(f, ++replyCnt_);
    // The requester's counter goes back so that it can match the reply to its request; WrongEcho
    // returns the next number instead, 8 for a request numbered 7.
    PutLe32(f, conv_.WrongEcho ? rq.Cnt + 1 : rq.Cnt);
    f.push_back(0);
    f.push_back(rq.Cmd1);
    f.push_back(static_cast<std::uint8_t>(conv_.WrongCmd ? rq.Cmd2 + 1 : rq.Cmd2));
    f.insert(f.end(), data.begin(), data.end());
    // Computed after the wrong echo and wrong command are in place, so those replies have a valid
    // checksum and fail only by the intended field. Byte 8 is still 0 here and does not affect the
    // sum.
    f[8] = static_cast<std::uint8_t>(0x100 - Sum(f));
    if (conv_.BadCheckSum) f[8] ^= 0x5A;
    // Cuts after the checksum was computed, so a shortened reply usually fails that check too. A
    // negative length, or one not below the full size, changes nothing.
    if (conv_.ReplyLen >= 0 && static_cast<std::size_t>(conv_.ReplyLen) < f.size())
      f.resize(static_cast<std::size_t>(conv_.ReplyLen));
    // The previous reply goes out first with the same delay, so the requester must skip it and go
    // on waiting for the right one. On the first request there is nothing to repeat.
    if (conv_.StaleFirst && !lastConvReply_.empty()) Queue(socks_[0], lastConvReply_, from, conv_.DelayMs, now, &out);
    Queue(socks_[0], f, from, conv_.DelayMs, now, &out);
    lastConvReply_ = f;
  }
  for (const auto& p : out)
    ::sendto(p.Sock, p.Bytes.data(), p.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.To), sizeof p.To);
}

// Replaces the former hook; an empty function removes it.
void EthSim::OnQxRequest(std::function<void(const QxUdpRqst&)> fn) {
  std::lock_guard<std::mutex> l(mtx_);
  onQxRequest_ = std::move(fn);
}

void EthSim::OnChannel(int ch, const EBytes& in, const sockaddr_in& from, std::int64_t now) {
  QxUdpRqst rq;
  rq.Ch = ch;
  rq.Text.assign(in.begin(), in.end());
  // The two marks and two digits per byte make a valid text even in length. Any character that is
  // not a hex digit makes the whole frame invalid.
  bool framed = in.size() >= 2 && in.front() == 0x02 && in.back() == 0x03 && (in.size() % 2) == 0;
  for (std::size_t i = 1; framed && i + 1 < in.size(); i += 2) {
    const int hi = Nibble(static_cast<char>(in[i])), lo = Nibble(static_cast<char>(in[i + 1]));
    if (hi < 0 || lo < 0) framed = false;
    else rq.Frame.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  // A decoded frame has the controller address in byte 0, the checksum in 1, the command in 3 and
  // 4, and parameters from 6 on. Six bytes are thus the least that can be indexed below.
  rq.CheckSumOk = framed && rq.Frame.size() >= 6 && Sum(rq.Frame) == 0;
  std::function<void(const QxUdpRqst&)> hook;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // The hook is copied and called without the lock, so it may use the simulator's methods that
    // take mtx_. It runs before the request is handled, so what it changes already applies to this
    // request. Until it returns, no other request is served.
    hook = onQxRequest_;
  }
  if (hook) hook(rq);
  std::vector<Pending> out;
  {
    std::lock_guard<std::mutex> l(mtx_);
    qxJournal_.push_back(rq);
    const EthSimFaults& f = ch_[ch];
    if (!rq.CheckSumOk || f.Silent) return;
    const EBytes& fr = rq.Frame;
    auto it = qx_.find({ch, fr[0]});
    // No controller at this address: nothing answers, and the requester sees a timeout.
    if (it == qx_.end()) return;
    Qx& q = it->second;
    const std::uint16_t code = Key(fr[3], fr[4]);
    auto d = q.Drop.find(code);
    // With a count of 2, two requests are ignored and the third is answered, the entry staying at
    // 0. A negative count is not decremented and so does not run out.
    if (d != q.Drop.end() && d->second != 0) {
      if (d->second > 0) d->second--;
      return;
    }
    const EBytes p(fr.begin() + 6, fr.end());
    std::uint8_t status = 0;
    EBytes data;
    std::array<std::uint8_t, 4> id{};
    const bool hasId = p.size() == 4;
    if (hasId) std::memcpy(id.data(), p.data(), 4);
    switch (code) {
      case 0x0302: data.assign(q.SN.begin(), q.SN.end()); break;
      case 0x0601: if (hasId) q.Users.insert(id); else status = 1; break;
      // erase returns how many users were removed, so deleting an unknown one gives status 1.
      case 0x0603: status = hasId && q.Users.erase(id) ? 0 : 1; break;
      case 0x0606: q.Users.clear(); break;
      case 0x0701:
        // Reads the oldest event without removing it; 0x0702 removes it. If the reply to a read is
        // lost, the same event can therefore be read again.
        if (q.Events.empty()) status = 1;
        else data.assign(q.Events.front().begin(), q.Events.front().end());
        break;
      case 0x0702: if (!q.Events.empty()) q.Events.pop_front(); break;
      case 0x0801: if (p.size() == 4) std::memcpy(q.Clock.data(), p.data(), 4); else status = 1; break;
      case 0x0802: data.assign(q.Clock.begin(), q.Clock.end()); break;
      case 0x0c01: q.Pass++; break;
      case 0x1001: if (p.size() == 1) q.TT = p[0]; else status = 1; break;
      case 0x0901:  // lock mode
      case 0x0903:  // lock working time
      case 0x0a01:  // anti-passback mode
      case 0x0d01:  // reader format
        // The value is kept under the next command number, which is the one that reads it: 0x0901
        // stores what 0x0902 returns through the default case. Only the first parameter byte is
        // kept.
        if (p.empty()) status = 1; else q.Values[Key(fr[3], static_cast<std::uint8_t>(fr[4] + 1))] = p[0];
        break;
      default:
        // Without parameters an unlisted command is a read of four bytes, 0 if no value was set.
        // With parameters it is acknowledged with status 0 and nothing is stored.
        if (p.empty()) PutLe32(data, q.Values[code]);
        break;
    }
    // Checked after the command has taken effect, so a requester that repeats it meets the changed
    // state: a repeated delete of a user, for example, gets status 1.
    auto lost = q.Lose.find(code);
    if (lost != q.Lose.end()) {
      if (lost->second > 0 && --lost->second == 0) q.Lose.erase(lost);
      return;
    }
    auto fs = q.Forced.find(code);
    if (fs != q.Forced.end()) status = static_cast<std::uint8_t>(fs->second);
    EBytes reply{static_cast<std::uint8_t>(f.WrongEcho ? fr[0] + 1 : fr[0]), 0, 0x01, fr[3],
                 static_cast<std::uint8_t>(f.WrongCmd ? fr[4] + 1 : fr[4]), status};
    reply.insert(reply.end(), data.begin(), data.end());
    EBytes text = QxText(reply, f.BadCheckSum);
    if (f.Unframed) text.erase(text.begin());
    // The longest regular reply is 6 + 32 bytes, or 78 characters of text, so 200 always lengthens
    // it, with zeros after the end mark.
    if (f.Oversized) text.resize(200, '0');
    if (q.ReplyLen >= 2 && static_cast<std::size_t>(q.ReplyLen) < text.size()) {
      // The end mark is put back after the cut, so the reply looks complete but is too short: a
      // length of 10 keeps 9 bytes and adds 0x03.
      text.resize(static_cast<std::size_t>(q.ReplyLen - 1));
      text.push_back(0x03);
    }
    if (f.StaleFirst && !lastChReply_[ch].empty()) Queue(socks_[1 + ch], lastChReply_[ch], from, f.DelayMs, now, &out);
    Queue(socks_[1 + ch], text, from, f.DelayMs, now, &out);
    // Kept per channel as it was sent, with any faults, for StaleFirst to repeat before the next
    // reply.
    lastChReply_[ch] = text;
  }
  for (const auto& p : out)
    ::sendto(p.Sock, p.Bytes.data(), p.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.To), sizeof p.To);
}

}  // namespace sim
