// The simulated ZRG controller's commands.
#include "zrg_sim.h"

#include <cstring>

namespace sim {

namespace {

// SET and GET codes of the settings: reader format, pass time-out, user pass time-out,
// additional zone alarm time-out, indicator type.
constexpr std::pair<std::uint16_t, std::uint16_t> kSettingPairs[] = {
    {0x0901, 0x0902}, {0x0c03, 0x0c04}, {0x0d01, 0x0d02}, {0x0e01, 0x0e02}, {0x0f01, 0x0f02},
};

// Packs group and code into one map key, so 0x0c and 0x03 give 0x0c03 and the case labels below
// read like the command.
std::uint16_t Key(std::uint8_t c1, std::uint8_t c2) { return static_cast<std::uint16_t>((c1 << 8) | c2); }

Bytes Le4(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
Bytes Be4(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

// The commands of the ZRG table (group and code).
bool Known(std::uint8_t c1, std::uint8_t c2) {
  // Indexed by the group: entry 0 only fills the place of the missing group 0, and 0x10 reaches
  // the last of the 17 entries. The range test on c1 stands first to keep the index inside the
  // table. Group 2 has 0, so each of its codes is refused.
  static const std::uint8_t lastCode[] = {0, 3, 0, 3, 6, 6, 3, 2, 1, 2, 4, 2, 4, 2, 2, 2, 1};
  return c1 >= 1 && c1 <= 0x10 && c2 >= 1 && c2 <= lastCode[c1];
}

UdpDevAnswer Status(std::uint8_t s, Bytes data = {}) { return {true, s, std::move(data)}; }

}  // namespace

void ZrgSim::SetValue(std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t value) {
  std::lock_guard<std::mutex> l(mtx_);
  values_[Key(cmd1, cmd2)] = value;
}
void ZrgSim::SetClock(std::uint32_t secs) {
  std::lock_guard<std::mutex> l(mtx_);
  clock_ = secs;
}
std::uint32_t ZrgSim::Clock() const {
  std::lock_guard<std::mutex> l(mtx_);
  return clock_;
}
void ZrgSim::AddCard(const Card& c) {
  std::lock_guard<std::mutex> l(mtx_);
  cards_.insert(c);
}
bool ZrgSim::HasCard(const Card& c) const {
  std::lock_guard<std::mutex> l(mtx_);
  return cards_.count(c) != 0;
}
std::size_t ZrgSim::CardCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return cards_.size();
}
void ZrgSim::PushEvent(const Evnt& e) {
  std::lock_guard<std::mutex> l(mtx_);
  events_.push_back(e);
}
std::size_t ZrgSim::EventCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return events_.size();
}
std::uint32_t ZrgSim::DstAddr(std::uint8_t slot) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = dst_.find(slot);
  return it == dst_.end() ? 0 : it->second;
}
void ZrgSim::SetDstAddr(std::uint8_t slot, std::uint32_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  dst_[slot] = addr;
}
int ZrgSim::Restarts() const {
  std::lock_guard<std::mutex> l(mtx_);
  return restarts_;
}
std::vector<std::pair<std::uint8_t, std::uint8_t>> ZrgSim::PassModes() const {
  std::lock_guard<std::mutex> l(mtx_);
  return passModes_;
}
Bytes ZrgSim::LastPayload(std::uint8_t cmd1, std::uint8_t cmd2) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = payloads_.find(Key(cmd1, cmd2));
  return it == payloads_.end() ? Bytes{} : it->second;
}

// Peek and Handle use the members that the public accessors lock, but take no lock themselves, so
// mtx_ is the caller's concern.
Bytes ZrgSim::Peek(const UdpDevRqst& rq) {
  auto v = values_.find(Key(rq.Cmd1, rq.Cmd2));
  // A value from SetValue wins here even over the event and the clock. Handle looks at its own
  // cases first, so there a value set for 0x0702 changes nothing.
  if (v != values_.end()) return Le4(v->second);
  switch (Key(rq.Cmd1, rq.Cmd2)) {
    case 0x0601: return events_.empty() ? Bytes{2} : Bytes(events_.front().begin(), events_.front().end());
    case 0x0702: return Be4(clock_);
    default: return {};
  }
}

UdpDevAnswer ZrgSim::Handle(const UdpDevRqst& rq) {
  const Bytes& p = rq.Payload;
  const std::uint8_t c1 = rq.Cmd1, c2 = rq.Cmd2;
  if (!Known(c1, c2)) return Status(2);
  // Kept before the length checks, so a payload answered with status 1 is still seen by
  // LastPayload. An empty one leaves the earlier payload in place.
  if (!p.empty()) payloads_[Key(c1, c2)] = p;
  Card card{};
  // A longer payload is cut to its first four bytes, which is why the card cases test for exactly
  // 4.
  if (p.size() >= 4) std::memcpy(card.data(), p.data(), 4);
  switch (Key(c1, c2)) {
    case 0x0102: restarts_++; return Status(0);
    case 0x0503:
      if (p.size() < 5) return Status(1);
      // The first address byte becomes the lowest: 7f 00 00 01 is stored as 0x0100007f, and Le4
      // gives the same bytes back. The cast keeps the shift by 24 out of the sign bit of an int.
      dst_[p[0]] = p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<std::uint32_t>(p[4]) << 24);
      return Status(0);
    case 0x0506: {
      // A request without a slot is answered like an unset slot: status 0 and address 0.
      auto it = p.empty() ? dst_.end() : dst_.find(p[0]);
      return Status(0, Le4(it == dst_.end() ? 0 : it->second));
    }
    case 0x0601:
      if (events_.empty()) return Status(1, {2});
      // The event stays queued, so repeated reads give the same one until 06.02 drops it.
      return Status(0, Bytes(events_.front().begin(), events_.front().end()));
    case 0x0602:
      if (events_.empty()) return Status(1);
      events_.pop_front();
      return Status(0);
    case 0x0603: events_.clear(); return Status(0);
    case 0x0701:
      if (p.size() < 4) return Status(1);
      clock_ = (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
      return Status(0);
    case 0x0702: return Status(0, Be4(clock_));
    case 0x0a01:
      if (p.size() != 4) return Status(1);
      cards_.insert(card);
      return Status(0);
    case 0x0a02: return Status(p.size() == 4 && cards_.count(card) ? 0 : 1);
    // erase returns how many cards it removed, so deleting the same card twice gives status 0,
    // then 1.
    case 0x0a03: return Status(p.size() == 4 && cards_.erase(card) ? 0 : 1);
    case 0x0a04: cards_.clear(); return Status(0);
    case 0x0c01:
      if (p.size() != 2) return Status(1);
      passModes_.emplace_back(p[0], p[1]);
      return Status(0);
    default: break;
  }
  // The settings of the parameter page: a SET of one byte is what its GET answers.
  for (const auto& [set, get] : kSettingPairs)
    if (Key(c1, c2) == set) {
      if (p.size() != 1) return Status(1);
      // Stored under the GET code: 0c.03 with byte 5 fills 0x0c04, and the lookup below then
      // answers 05 00 00 00.
      values_[get] = p[0];
      return Status(0);
    }
  // A getter answers its value; a setter keeps its payload.
  auto v = values_.find(Key(c1, c2));
  // A stored value is answered even when the request has a payload; with neither value nor payload
  // the answer is four zero bytes.
  if (v != values_.end() || p.empty()) return Status(0, Le4(v != values_.end() ? v->second : 0));
  return Status(0);
}

}  // namespace sim
