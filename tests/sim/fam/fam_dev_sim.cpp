// The behaviour the simulated PLX, MRVT1 and MRVT2 devices share.
#include "fam_dev_sim.h"

#include <cstring>

namespace sim {

// Answers device requests by looking the two-byte command code up in a family's role table and
// acting that role out on in-memory stores of values, cards, events, addresses and settings.
// Handle runs the effect path: role lookup, drop counter, refusal counter, Do, then forced data.
// Peek works out reply data through Query without carrying out a command's effect. Tests reach the
// same stores through the public accessors, which lock mtx_; Handle and Do take no lock because
// they are entered with it held, so calling those accessors from them would deadlock.
FamDevSim::FamDevSim(std::uint32_t snWord, std::map<std::uint16_t, FamRole> roles, bool sixByteClock)
    : UdpDevSim(snWord), roles_(std::move(roles)), sixByteClock_(sixByteClock) {}

void FamDevSim::SetValue(std::uint16_t code, std::uint32_t v) {
  std::lock_guard<std::mutex> l(mtx_);
  values_[code] = v;
}
// A new count replaces what was left of the old one: 2 refuses two requests, 0 switches refusal
// off, and a negative count never runs down.
void FamDevSim::RefuseCount(std::uint16_t code, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  refuse_[code] = n;
}
void FamDevSim::ForceData(std::uint16_t code, const Bytes& data, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  forcedData_[code] = {data, n};
}
void FamDevSim::DropCount(std::uint16_t code, int n) {
  std::lock_guard<std::mutex> l(mtx_);
  drop_[code] = n;
}
void FamDevSim::AddCard(const Card4& c) {
  std::lock_guard<std::mutex> l(mtx_);
  cards_.insert(c);
}
bool FamDevSim::HasCard(const Card4& c) const {
  std::lock_guard<std::mutex> l(mtx_);
  return cards_.count(c) != 0;
}
std::size_t FamDevSim::CardCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return cards_.size();
}
void FamDevSim::PushEvent(const Evnt32& e) {
  std::lock_guard<std::mutex> l(mtx_);
  events_.push_back(e);
}
std::size_t FamDevSim::EventCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return events_.size();
}
std::uint32_t FamDevSim::DstAddr(std::uint8_t slot) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = dst_.find(slot);
  return it == dst_.end() ? 0 : it->second;
}
void FamDevSim::SetDstAddr(std::uint8_t slot, std::uint32_t addr) {
  std::lock_guard<std::mutex> l(mtx_);
  dst_[slot] = addr;
}
void FamDevSim::SetClock(std::uint32_t secs) {
  std::lock_guard<std::mutex> l(mtx_);
  clock_ = secs;
}
std::uint32_t FamDevSim::Clock() const {
  std::lock_guard<std::mutex> l(mtx_);
  return clock_;
}
void FamDevSim::SetClock6(const std::array<std::uint8_t, 6>& t) {
  std::lock_guard<std::mutex> l(mtx_);
  clock6_ = t;
}
std::array<std::uint8_t, 6> FamDevSim::Clock6() const {
  std::lock_guard<std::mutex> l(mtx_);
  return clock6_;
}
// Settings are kept under the code in the role's Param, so with 0a.01 and 0a.02 both mapped to
// 0a.01, only 0a.01 finds the value here.
std::uint8_t FamDevSim::Param(std::uint16_t code) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = params_.find(code);
  return it == params_.end() ? 0 : it->second;
}
int FamDevSim::Count(std::uint16_t code) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = counts_.find(code);
  return it == counts_.end() ? 0 : it->second;
}

UdpDevAnswer FamDevSim::Status(std::uint8_t s, Bytes data) {
  UdpDevAnswer a;
  a.Status = s;
  a.Data = std::move(data);
  return a;
}

Bytes FamDevSim::Le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// The order decides which counter a request uses up: an unmapped code touches none, and a dropped
// request leaves the refusal count alone. With DropCount 1 and RefuseCount 1 on one code, the
// first request gets no reply, the second status 1, the third is carried out.
UdpDevAnswer FamDevSim::Handle(const UdpDevRqst& rq) {
  const std::uint16_t code = Code(rq.Cmd1, rq.Cmd2);
  auto it = roles_.find(code);
  if (it == roles_.end()) return Status(2);
  auto dr = drop_.find(code);
  if (dr != drop_.end() && dr->second != 0) {
    if (dr->second > 0) dr->second--;
    UdpDevAnswer none;
    none.Reply = false;
    return none;
  }
  auto rf = refuse_.find(code);
  if (rf != refuse_.end() && rf->second != 0) {
    if (rf->second > 0) rf->second--;
    return Status(1);
  }
  UdpDevAnswer a = Do(it->second, code, rq);
  // Only the data is replaced; the status from Do stays, even when it is 1. Refused requests
  // returned earlier and do not use up a forced reply.
  ApplyForcedData(code, &a.Data);
  return a;
}

// Forced data applies here too, even for an unmapped code, and a peek uses up one of its counted
// replies just as Handle does.
Bytes FamDevSim::Peek(const UdpDevRqst& rq) {
  const std::uint16_t code = Code(rq.Cmd1, rq.Cmd2);
  auto it = roles_.find(code);
  Bytes data = it == roles_.end() ? Bytes{} : Query(it->second, code, rq);
  ApplyForcedData(code, &data);
  return data;
}

void FamDevSim::ApplyForcedData(std::uint16_t code, Bytes* pData) {
  auto fd = forcedData_.find(code);
  if (fd == forcedData_.end() || fd->second.second == 0) return;
  if (fd->second.second > 0) fd->second.second--;
  *pData = fd->second.first;
}

Bytes FamDevSim::Query(const FamRole& r, std::uint16_t code, const UdpDevRqst& rq) {
  switch (r.Role) {
    case FR_VALUE:
    case FR_SLOT_VALUE:
    case FR_GET_PARAM:
    case FR_GET_TIME:
    case FR_GET_DST:
    case FR_SET_GET_PARAM:
      // Do is reused only where it merely reads. A payload on FR_SET_GET_PARAM would store a
      // setting, so that case yields no data; the two slot roles pass because their payload only
      // selects what is read.
      return rq.Payload.empty() || r.Role == FR_SLOT_VALUE || r.Role == FR_GET_DST ? Do(r, code, rq).Data : Bytes{};
    case FR_EVNT:
      // Mirrors the data of the FR_EVNT case in Do, including the single byte 2 for an empty
      // queue; keep the two in step.
      return events_.empty() ? Bytes{2} : Bytes(events_.front().begin(), events_.front().end());
    default:
      return PeekMore(r, rq);
  }
}

UdpDevAnswer FamDevSim::HandleMore(const FamRole&, const UdpDevRqst&) { return Status(2); }
Bytes FamDevSim::PeekMore(const FamRole&, const UdpDevRqst&) { return {}; }

UdpDevAnswer FamDevSim::Do(const FamRole& r, std::uint16_t code, const UdpDevRqst& rq) {
  const Bytes& p = rq.Payload;
  auto card = [&](Card4* c) {
    // Checks the length before copying, so a card role returns status 1 without touching the store
    // when this yields false.
    if (p.size() != 4) return false;
    std::memcpy(c->data(), p.data(), 4);
    return true;
  };
  Card4 c{};
  switch (r.Role) {
    case FR_VALUE:
    case FR_SLOT_VALUE:
      return Status(0, Le32(values_[code]));
    case FR_RESTART:
    case FR_RESET:
    case FR_COUNT:
      // Reached only by requests that were neither dropped nor refused, so Count leaves those out.
      counts_[code]++;
      return Status(0);
    case FR_SET_DST: {
      if (p.size() != 5) return Status(1);
      std::uint32_t a;
      // The four bytes are copied as they lie, with no shifting, so the address stays in network
      // order on any host and FR_GET_DST returns the same bytes.
      std::memcpy(&a, &p[1], 4);
      dst_[p[0]] = a;
      return Status(0);
    }
    case FR_GET_DST: {
      if (p.size() != 1) return Status(1);
      std::uint32_t a = dst_.count(p[0]) ? dst_[p[0]] : 0;
      Bytes b(4);
      std::memcpy(b.data(), &a, 4);
      return Status(0, b);
    }
    case FR_EVNT:
      if (events_.empty()) return Status(1, {2});
      // Reading leaves the event queued; the same one is answered again until an acknowledgement
      // pops it.
      return Status(0, Bytes(events_.front().begin(), events_.front().end()));
    case FR_EVNT_ACK:
    case FR_STATE_ACK:
      // An acknowledgement with nothing queued is still answered with status 0.
      if (!events_.empty()) events_.pop_front();
      return Status(0);
    case FR_SET_TIME:
      if (sixByteClock_) {
        if (p.size() != 6) return Status(1);
        std::memcpy(clock6_.data(), p.data(), 6);
      } else {
        if (p.size() != 4) return Status(1);
        // Most significant byte first, unlike Le32: {0, 0, 1, 2} gives 258. The top byte is
        // widened to unsigned first, since shifting 0x80 or more by 24 would not fit a signed int.
        clock_ = (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
      }
      return Status(0);
    case FR_GET_TIME:
      if (sixByteClock_) return Status(0, Bytes(clock6_.begin(), clock6_.end()));
      return Status(0, {static_cast<std::uint8_t>(clock_ >> 24), static_cast<std::uint8_t>(clock_ >> 16),
                        static_cast<std::uint8_t>(clock_ >> 8), static_cast<std::uint8_t>(clock_)});
    case FR_WRITE_ID:
      if (!card(&c)) return Status(1);
      // Writing a card already held changes nothing and still answers status 0, whereas deleting
      // it twice answers 0 and then 1.
      cards_.insert(c);
      return Status(0);
    case FR_FIND_ID:
      if (!card(&c)) return Status(1);
      return Status(cards_.count(c) ? 0 : 1);
    case FR_DEL_ID:
      if (!card(&c)) return Status(1);
      return Status(cards_.erase(c) ? 0 : 1);
    case FR_DEL_ALL_ID:
      cards_.clear();
      return Status(0);
    case FR_SET_PARAM:
      if (p.size() != 1) return Status(1);
      params_[r.Param] = p[0];
      return Status(0);
    case FR_GET_PARAM:
      return Status(0, Le32(params_[r.Param]));
    case FR_SET_GET_PARAM:
      // One code serves both directions, so the setting is stored under the request's own code and
      // the payload length alone tells read from write.
      if (p.empty()) return Status(0, Le32(params_[code]));
      if (p.size() != 1) return Status(1);
      params_[code] = p[0];
      return Status(0);
    default:
      return HandleMore(r, rq);
  }
}

}  // namespace sim
