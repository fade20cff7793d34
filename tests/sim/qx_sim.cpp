// The simulated QX line on a pseudo-terminal pair.
#include "qx_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sim {

namespace {

// Neither value can occur among hex digits, so a receiver can find the start of a frame again
// after damaged traffic.
constexpr char STX = 0x02, ETX = 0x03;

// The first command byte goes into the high half: 08.01 becomes 0x0801, which is the form the case
// labels in Answer use.
std::uint16_t Key(std::uint8_t c1, std::uint8_t c2) { return static_cast<std::uint16_t>((c1 << 8) | c2); }
// Gives each part its own byte, so different positions can't collide: table 1, day 2, interval 3,
// point 4 make 0x01020304. Interval states have no point and pass 0.
std::uint32_t TtKey(std::uint8_t t, std::uint8_t d, std::uint8_t i, std::uint8_t p) {
  return (static_cast<std::uint32_t>(t) << 24) | (d << 16) | (i << 8) | p;
}

// Takes both digit cases; -1 marks any other character, which OnLine turns into a failed checksum
// flag.
int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Hex(const QxBytes& b, bool lower) {
  const char* d = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string s;
  for (std::uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// Least significant byte first: 0x44332211 goes out as 11 22 33 44.
QxBytes Le4(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }

// The frame needs at least two bytes. The old checksum is zeroed first so that it doesn't count in
// the sum. For {05, 00, 01, 03, 02, 00} the sum is 0x0B and the checksum 0xF5; a sum of 0 gives
// 0x100, which the cast turns into 0.
void FillCheckSum(QxBytes& f) {
  f[1] = 0;
  std::uint8_t sum = 0;
  for (std::uint8_t b : f) sum = static_cast<std::uint8_t>(sum + b);
  f[1] = static_cast<std::uint8_t>(0x100 - sum);
}

}  // namespace

// Works on its own copy, so the caller's frame keeps its checksum byte. The digits are upper case
// whatever SetLowerCaseHex says.
std::string QxLine(QxBytes frame) {
  FillCheckSum(frame);
  return std::string(1, STX) + Hex(frame, false) + std::string(1, ETX);
}

QxLineSim::QxLineSim() = default;
// Destroying a std::thread that is still joinable ends the process, so the thread has to be joined
// here.
QxLineSim::~QxLineSim() { Stop(); }

// Stops a running line first, so it also serves as a restart; controllers and journal survive
// that. When a step fails, descriptors already opened stay in the members until the next Stop
// closes them.
bool QxLineSim::Start() {
  Stop();
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. The slave can't be
  // opened until the master has been unlocked, hence the order of the calls.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
  char name[128];
  if (::ptsname_r(master_, name, sizeof name) != 0) return false;
  slavePath_ = name;
  // Holding the slave open keeps the line up while the program under test closes and
  // reopens it; raw mode keeps the line discipline from echoing or translating anything.
  slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveKeep_ < 0) return false;
  termios t{};
  ::tcgetattr(slaveKeep_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slaveKeep_, TCSANOW, &t);
  // Set before the thread exists; otherwise Run could see false and end at once.
  run_ = true;
  thr_ = std::thread([this] { Run(); });
  return true;
}

// The thread uses master_ without the lock, so it must be joined before the descriptors are
// closed. The joinable and descriptor checks make a second call, or one without Start, harmless.
void QxLineSim::Stop() {
  run_ = false;
  if (thr_.joinable()) thr_.join();
  if (slaveKeep_ >= 0) ::close(slaveKeep_);
  if (master_ >= 0) ::close(master_);
  slaveKeep_ = master_ = -1;
}

// Indexing the map creates the controller with default state, or leaves an existing one as it is.
// The other setters that take an address index it too and so also create the controller; the
// queries use find and don't.
void QxLineSim::AddController(std::uint8_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr];
}
// Packed so that Le4 gives the bytes back in the same order: {11, 22, 33, 44} in hex is stored as
// 0x44332211.
void QxLineSim::SetSN(std::uint8_t addr, std::array<std::uint8_t, 4> sn) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].values[Key(0x03, 0x02)] = sn[0] | (sn[1] << 8) | (sn[2] << 16) | (static_cast<std::uint32_t>(sn[3]) << 24);
}
void QxLineSim::SetValue(std::uint8_t addr, std::uint8_t c1, std::uint8_t c2, std::uint32_t v) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].values[Key(c1, c2)] = v;
}
void QxLineSim::SetClock(std::uint8_t addr, std::array<std::uint8_t, 4> bytes) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].clock = bytes;
}

// Added only when 08.02 is answered, so Clock() still returns the bytes as set. Negative values
// work through unsigned wrap-around.
void QxLineSim::SetClockSkew(std::uint8_t addr, int seconds) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].skew = seconds;
}

// An unknown controller gives four zero bytes, the same as a clock that was not set.
std::array<std::uint8_t, 4> QxLineSim::Clock(std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it == ctrls_.end() ? std::array<std::uint8_t, 4>{} : it->second.clock;
}
void QxLineSim::AddUser(std::uint8_t addr, std::array<std::uint8_t, 4> id) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].users.insert(id);
}
bool QxLineSim::HasUser(std::uint8_t addr, std::array<std::uint8_t, 4> id) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it != ctrls_.end() && it->second.users.count(id) != 0;
}
std::size_t QxLineSim::UserCount(std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it == ctrls_.end() ? 0 : it->second.users.size();
}
void QxLineSim::PushEvent(std::uint8_t addr, std::array<std::uint8_t, 32> e) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].events.push_back(e);
}
std::size_t QxLineSim::EventCount(std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it == ctrls_.end() ? 0 : it->second.events.size();
}
int QxLineSim::PassRqsts(std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it == ctrls_.end() ? 0 : it->second.passRqsts;
}
// -1 also stands for an unknown controller and for a 10.01 request that came without payload.
int QxLineSim::TimeTableState(std::uint8_t addr) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  return it == ctrls_.end() ? -1 : it->second.ttState;
}
// Two zero bytes can mean an unknown controller, an unset point or a stored zero time.
std::array<std::uint8_t, 2> QxLineSim::IntervalTime(std::uint8_t addr, std::uint8_t t, std::uint8_t d, std::uint8_t i,
                                                    std::uint8_t p) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  if (it == ctrls_.end()) return {};
  auto v = it->second.times.find(TtKey(t, d, i, p));
  return v == it->second.times.end() ? std::array<std::uint8_t, 2>{} : v->second;
}
// -1 tells an unset state from a stored 0, which the 10.06 reply on the wire can't do.
int QxLineSim::IntervalState(std::uint8_t addr, std::uint8_t t, std::uint8_t d, std::uint8_t i) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = ctrls_.find(addr);
  if (it == ctrls_.end()) return -1;
  auto v = it->second.states.find(TtKey(t, d, i, 0));
  return v == it->second.states.end() ? -1 : v->second;
}

void QxLineSim::SetSilent(std::uint8_t addr, bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  ctrls_[addr].silent = on;
}
// Replaces just the status byte: Answer still runs, so a command forced to fail still has its
// effect and its reply data.
void QxLineSim::ForceStatus(std::uint8_t addr, std::uint8_t c1, std::uint8_t c2, int status) {
  std::lock_guard<std::mutex> l(mtx_);
  if (status < 0)
    ctrls_[addr].forced.erase(Key(c1, c2));
  else
    ctrls_[addr].forced[Key(c1, c2)] = status;
}
void QxLineSim::SetLowerCaseHex(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  lower_ = on;
}
void QxLineSim::SetReplyFromAddr(int addr) {
  std::lock_guard<std::mutex> l(mtx_);
  fromAddr_ = addr;
}
// While set, requests are journalled but not carried out, since OnLine then skips Answer. An empty
// string switches it off.
void QxLineSim::SetGarbageReply(const std::string& bytes) {
  std::lock_guard<std::mutex> l(mtx_);
  garbage_ = bytes;
}
void QxLineSim::SetStaleFirst(bool on) {
  std::lock_guard<std::mutex> l(mtx_);
  staleFirst_ = on;
}
// Counts characters on the wire, STX included. A reply without data has 14 (STX, 12 digits, ETX),
// so 13 takes off just the ETX.
void QxLineSim::SetCutReply(int chars) {
  std::lock_guard<std::mutex> l(mtx_);
  cut_ = chars;
}
// These bytes are neither journalled nor remembered as the previous reply.
void QxLineSim::Inject(const std::string& bytes) { Write(bytes); }

// Returns a copy, so a test can walk it while the device thread goes on adding requests.
std::vector<QxRqst> QxLineSim::Requests() const {
  std::lock_guard<std::mutex> l(mtx_);
  return journal_;
}
void QxLineSim::ClearRequests() {
  std::lock_guard<std::mutex> l(mtx_);
  journal_.clear();
}

// A write may take only part of the bytes, so the rest is offered again; an error drops what is
// left.
void QxLineSim::Write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The line state lives outside the read loop because one request can arrive over several reads,
// and one read can hold several requests.
void QxLineSim::Run() {
  std::string line;
  bool inLine = false;
  char buf[256];
  while (run_) {
    pollfd p{master_, POLLIN, 0};
    // The 20 ms limit lets the loop look at run_ again on a quiet line, so that Stop doesn't hang
    // in its join.
    if (::poll(&p, 1, 20) <= 0 || !(p.revents & POLLIN)) continue;
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; i++) {
      char c = buf[i];
      // An STX inside an unfinished line drops what came before it and starts anew. Characters
      // outside a line, a stray ETX among them, are ignored.
      if (c == STX) {
        line.clear();
        inLine = true;
      } else if (c == ETX && inLine) {
        inLine = false;
        OnLine(line);
      } else if (inLine) {
        line += c;
      }
    }
  }
}

// Decodes and journals the line, then builds the reply under the lock.
void QxLineSim::OnLine(const std::string& hex) {
  QxRqst rq;
  rq.Line = hex;
  // An odd number of digits skips the loop, so such a line is journalled with an empty Frame.
  bool ok = hex.size() % 2 == 0;
  for (std::size_t i = 0; ok && i + 1 < hex.size(); i += 2) {
    int h = Nibble(hex[i]), l = Nibble(hex[i + 1]);
    // The byte made from a bad pair is still appended before the loop ends, so Frame means little
    // when CheckSumOk is false.
    if (h < 0 || l < 0) ok = false;
    rq.Frame.push_back(static_cast<std::uint8_t>(h * 16 + l));
  }
  std::uint8_t sum = 0;
  for (std::uint8_t b : rq.Frame) sum = static_cast<std::uint8_t>(sum + b);
  // The six bytes are the header. Answer indexes into them without a check of its own, so it
  // relies on this test.
  rq.CheckSumOk = ok && rq.Frame.size() >= 6 && sum == 0;

  std::string out;
  {
    std::lock_guard<std::mutex> l(mtx_);
    // Journalled before any test, so a test can also see damaged lines and requests to silent or
    // unknown controllers.
    journal_.push_back(rq);
    if (!rq.CheckSumOk) return;
    auto it = ctrls_.find(rq.Frame[0]);
    if (it == ctrls_.end() || it->second.silent) return;
    std::string reply;
    if (!garbage_.empty()) {
      reply = garbage_;
    } else {
      std::uint8_t status = 0;
      QxBytes data;
      if (!Answer(it->second, rq.Frame, &status, &data)) return;
      // Looked up after Answer has run, so it overrides the status Answer chose.
      auto f = it->second.forced.find(Key(rq.Frame[3], rq.Frame[4]));
      if (f != it->second.forced.end()) status = static_cast<std::uint8_t>(f->second);
      QxBytes frame = {static_cast<std::uint8_t>(fromAddr_ >= 0 ? fromAddr_ : rq.Frame[0]), 0, 0x01, rq.Frame[3],
                       rq.Frame[4], status};
      frame.insert(frame.end(), data.begin(), data.end());
      FillCheckSum(frame);
      reply = std::string(1, STX) + Hex(frame, lower_) + std::string(1, ETX);
      if (cut_ >= 0 && static_cast<std::size_t>(cut_) < reply.size()) reply.resize(static_cast<std::size_t>(cut_));
    }
    // The old reply goes out in the same write, ahead of the new one. lastReply_ keeps the new
    // reply alone, so stale copies don't pile up.
    out = staleFirst_ && !lastReply_.empty() ? lastReply_ + reply : reply;
    lastReply_ = reply;
  }
  // Done after the lock is released, so a blocked write doesn't hold up the test's calls.
  Write(out);
}

// Runs with mtx_ held by OnLine, on a frame of at least six bytes. Cases that find the payload too
// short set status 1 and leave the stored state alone.
bool QxLineSim::Answer(Ctrl& c, const QxBytes& f, std::uint8_t* status, QxBytes* data) {
  const std::uint8_t c1 = f[3], c2 = f[4];
  const QxBytes p(f.begin() + 6, f.end());
  std::array<std::uint8_t, 4> id{};
  // A shorter payload leaves id all zero; the user commands check the size before they rely on it.
  if (p.size() >= 4) std::memcpy(id.data(), p.data(), 4);
  *status = 0;
  if (!p.empty()) c.payloads[Key(c1, c2)] = p;
  switch (Key(c1, c2)) {
    case 0x0801:
      if (p.size() < 4) *status = 1; else std::memcpy(c.clock.data(), p.data(), 4);
      return true;
    case 0x0802: {
      // Joined into one number so that the skew carries across bytes: 00 00 00 FF plus 1 second
      // answers 00 00 01 00.
      std::uint32_t t = (static_cast<std::uint32_t>(c.clock[0]) << 24) | (c.clock[1] << 16) | (c.clock[2] << 8) | c.clock[3];
      t += static_cast<std::uint32_t>(c.skew);
      *data = {static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8),
               static_cast<std::uint8_t>(t)};
      return true;
    }
    case 0x0601:
      // Writing an id that is already there also answers 0, and the set keeps one copy.
      if (p.size() != 4) *status = 1; else c.users.insert(id);
      return true;
    case 0x0602: *status = p.size() == 4 && c.users.count(id) ? 0 : 1; return true;
    // erase returns how many ids it removed, so deleting the same id twice answers 0, then 1.
    case 0x0603: *status = p.size() == 4 && c.users.erase(id) ? 0 : 1; return true;
    case 0x0606: c.users.clear(); return true;
    case 0x0701:
      if (c.events.empty()) {
        *status = 1;
        return true;
      }
      // The event stays queued: repeated 07.01 requests get the same one until 07.02 removes it.
      data->assign(c.events.front().begin(), c.events.front().end());
      return true;
    case 0x0702:
      if (c.events.empty()) *status = 1; else c.events.pop_front();
      return true;
    case 0x0c01: c.passRqsts++; return true;
    case 0x1001: c.ttState = p.empty() ? -1 : p[0]; return true;
    case 0x1003:
      if (p.size() < 6) *status = 1; else c.times[TtKey(p[0], p[1], p[2], p[3])] = {p[4], p[5]};
      return true;
    case 0x1004: {
      if (p.size() < 4) { *status = 1; return true; }
      auto v = c.times.find(TtKey(p[0], p[1], p[2], p[3]));
      std::array<std::uint8_t, 2> t = v == c.times.end() ? std::array<std::uint8_t, 2>{} : v->second;
      data->assign(t.begin(), t.end());
      return true;
    }
    case 0x1005:
      if (p.size() < 4) *status = 1; else c.states[TtKey(p[0], p[1], p[2], 0)] = p[3];
      return true;
    case 0x1006: {
      if (p.size() < 3) { *status = 1; return true; }
      auto v = c.states.find(TtKey(p[0], p[1], p[2], 0));
      data->push_back(v == c.states.end() ? 0 : v->second);
      return true;
    }
    // The table byte is not part of the key, so the tables share one value. After {1, 7}, a 10.0c
    // request falls through to the general lookup and gets 07 00 00 00.
    case 0x100b:
      if (p.size() < 2) *status = 1; else c.values[Key(0x10, 0x0c)] = p[1];
      return true;
    case 0x0901:  // lock mode
    case 0x0903:  // lock working time
    case 0x0a01:  // anti-passback mode
    case 0x0d01:  // reader format
      // Stored under the next command code, its GET: 09.01 writes the value that 09.02 then finds
      // in the general lookup below.
      if (p.empty()) *status = 1; else c.values[Key(c1, c2 + 1)] = p[0];
      return true;
    default: break;
  }
  if (c1 < 0x01 || c1 > 0x10) {
    *status = 2;
    return true;
  }
  auto v = c.values.find(Key(c1, c2));
  // A payload is what tells a SET from a GET here. A stored value is answered either way; with
  // none stored, a request without payload gets four zero bytes and one with payload gets status 0
  // and no data.
  if (v != c.values.end() || p.empty()) *data = Le4(v != c.values.end() ? v->second : 0);
  return true;
}

}  // namespace sim
