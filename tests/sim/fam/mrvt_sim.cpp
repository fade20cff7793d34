// The MRVT1 and MRVT2 terminals' command codes and the MRVT2 fingerprint store.
#include "mrvt_sim.h"

namespace sim {

namespace {

// Maps the two terminals' command codes to shared roles and adds the fingerprint scanner and
// record store that only the second one has. Both tables start from CommonRoles, and FamDevSim
// carries out the shared roles, handing the fingerprint ones to HandleMore. There a template is
// built in steps: take the scanner with owner 2, send the chunks, then store them under a record
// number. The owner, chunk buffer and records persist between requests, and the test accessors
// reach owner and records under the same lock.
constexpr std::size_t kTmplLen = 498;
// One index byte plus 128 data bytes. Four chunks carry 512 bytes, so a template of 498 uses 114
// bytes of the last one.
constexpr std::size_t kChunkLen = 129;

// A SET and its GET name the same Param, here the SET's code; with different ones the GET would
// not see the stored byte.
std::map<std::uint16_t, FamRole> CommonRoles() {
  return {
      {Code(0x01, 0x01), {FR_VALUE}},      {Code(0x01, 0x02), {FR_RESTART}},
      {Code(0x01, 0x03), {FR_VALUE}},      {Code(0x03, 0x02), {FR_VALUE}},
      {Code(0x03, 0x03), {FR_RESET}},      {Code(0x05, 0x03), {FR_SET_DST}},
      {Code(0x05, 0x05), {FR_SLOT_VALUE}}, {Code(0x05, 0x06), {FR_GET_DST}},
      {Code(0x06, 0x01), {FR_VALUE}},      {Code(0x07, 0x01), {FR_SET_TIME}},
      {Code(0x07, 0x02), {FR_GET_TIME}},   {Code(0x09, 0x01), {FR_EVNT}},
      {Code(0x09, 0x02), {FR_EVNT_ACK}},   {Code(0x0a, 0x01), {FR_SET_PARAM, Code(0x0a, 0x01)}},
      {Code(0x0a, 0x02), {FR_GET_PARAM, Code(0x0a, 0x01)}},
  };
}

std::map<std::uint16_t, FamRole> Mrvt1Roles() {
  auto r = CommonRoles();
  r[Code(0x0b, 0x01)] = {FR_STATE_ACK};
  r[Code(0x0c, 0x01)] = {FR_WRITE_ID};
  r[Code(0x0c, 0x02)] = {FR_FIND_ID};
  r[Code(0x0c, 0x03)] = {FR_DEL_ID};
  r[Code(0x0c, 0x04)] = {FR_DEL_ALL_ID};
  r[Code(0x0d, 0x01)] = {FR_COUNT};
  r[Code(0x0d, 0x02)] = {FR_COUNT};
  r[Code(0x0e, 0x01)] = {FR_SET_PARAM, Code(0x0e, 0x01)};
  r[Code(0x0e, 0x02)] = {FR_GET_PARAM, Code(0x0e, 0x01)};
  return r;
}

// The same code can mean something else than in Mrvt1Roles: 0c.03 deletes a card there but fills
// the template buffer here, and 0b.01 sets a parameter instead of acknowledging an event.
std::map<std::uint16_t, FamRole> Mrvt2Roles() {
  auto r = CommonRoles();
  r[Code(0x0b, 0x01)] = {FR_SET_PARAM, Code(0x0b, 0x01)};
  r[Code(0x0b, 0x02)] = {FR_GET_PARAM, Code(0x0b, 0x01)};
  r[Code(0x0c, 0x01)] = {FR_SCANER_SET};
  r[Code(0x0c, 0x02)] = {FR_SCANER_GET};
  r[Code(0x0c, 0x03)] = {FR_FP_BUFF};
  r[Code(0x0c, 0x04)] = {FR_FP_STORE};
  r[Code(0x0c, 0x05)] = {FR_FP_DEL};
  r[Code(0x0c, 0x06)] = {FR_FP_CLEAR};
  r[Code(0x0e, 0x01)] = {FR_WRITE_ID};
  r[Code(0x0e, 0x02)] = {FR_FIND_ID};
  r[Code(0x0e, 0x03)] = {FR_DEL_ID};
  r[Code(0x0e, 0x04)] = {FR_DEL_ALL_ID};
  r[Code(0x0f, 0x01)] = {FR_COUNT};
  r[Code(0x0f, 0x02)] = {FR_COUNT};
  r[Code(0x0f, 0x03)] = {FR_COUNT};
  return r;
}

// High byte first: {0x01, 0x02} is record 258. Reads two bytes unchecked, so callers test the
// payload size beforehand.
std::uint16_t RecNum(const Bytes& p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

}  // namespace

Mrvt1Sim::Mrvt1Sim(std::uint32_t snWord) : FamDevSim(snWord, Mrvt1Roles(), true) {}

Mrvt2Sim::Mrvt2Sim(std::uint32_t snWord) : FamDevSim(snWord, Mrvt2Roles(), true) {}

void Mrvt2Sim::RefuseOwner(int n) {
  std::lock_guard<std::mutex> l(mtx_);
  refuseOwner_ = n;
}
void Mrvt2Sim::RefuseStore(int n) {
  std::lock_guard<std::mutex> l(mtx_);
  refuseStore_ = n;
}
std::uint8_t Mrvt2Sim::Owner() const {
  std::lock_guard<std::mutex> l(mtx_);
  return owner_;
}
void Mrvt2Sim::SetOwner(std::uint8_t o) {
  std::lock_guard<std::mutex> l(mtx_);
  owner_ = o;
}
bool Mrvt2Sim::HasRecord(std::uint16_t rec) const {
  std::lock_guard<std::mutex> l(mtx_);
  return records_.count(rec) != 0;
}
Bytes Mrvt2Sim::Record(std::uint16_t rec) const {
  std::lock_guard<std::mutex> l(mtx_);
  auto it = records_.find(rec);
  return it == records_.end() ? Bytes{} : it->second;
}
std::size_t Mrvt2Sim::RecordCount() const {
  std::lock_guard<std::mutex> l(mtx_);
  return records_.size();
}
// Bypasses the owner check and the chunk buffer; the template is kept at the length given, not
// brought to 498 bytes.
void Mrvt2Sim::AddRecord(std::uint16_t rec, const Bytes& tmpl) {
  std::lock_guard<std::mutex> l(mtx_);
  records_[rec] = tmpl;
}

Bytes Mrvt2Sim::PeekMore(const FamRole& r, const UdpDevRqst&) {
  return r.Role == FR_SCANER_GET ? Le32(owner_) : Bytes{};
}

UdpDevAnswer Mrvt2Sim::HandleMore(const FamRole& r, const UdpDevRqst& rq) {
  const Bytes& p = rq.Payload;
  switch (r.Role) {
    case FR_SCANER_SET:
      if (p.size() != 1 || (p[0] != 1 && p[0] != 2)) return Status(1);
      // Only a request for owner 2 can be refused or use up the count; giving the scanner back
      // with 1 still works. A refusal leaves the owner as it was.
      if (p[0] == 2 && refuseOwner_ != 0) {
        if (refuseOwner_ > 0) refuseOwner_--;
        return Status(1);
      }
      owner_ = p[0];
      return Status(0);
    case FR_SCANER_GET:
      return Status(0, Le32(owner_));
    case FR_FP_BUFF:
      if (p.size() != kChunkLen || p[0] > 3) return Status(1);
      // The index byte is left out, and a chunk sent again replaces the earlier one, so chunks may
      // arrive in any order.
      chunks_[p[0]].assign(p.begin() + 1, p.end());
      return Status(0);
    case FR_FP_STORE: {
      if (p.size() != 2 || owner_ != 2) return Status(1);
      // Tested after length and owner, so a request failing those does not use up a counted
      // refusal.
      if (refuseStore_ != 0) {
        if (refuseStore_ > 0) refuseStore_--;
        return Status(1);
      }
      Bytes t;
      for (const Bytes& c : chunks_) t.insert(t.end(), c.begin(), c.end());
      // Cuts 512 bytes to 498, or fills the tail with zeros when fewer bytes were buffered. The
      // chunks stay in place afterwards, so another store without new chunks writes the same
      // template.
      t.resize(kTmplLen);
      records_[RecNum(p)] = t;
      return Status(0);
    }
    case FR_FP_DEL:
      if (p.size() != 2 || owner_ != 2) return Status(1);
      return Status(records_.erase(RecNum(p)) ? 0 : 1);
    case FR_FP_CLEAR:
      if (!p.empty() || owner_ != 2) return Status(1);
      records_.clear();
      return Status(0);
    default:
      return Status(2);
  }
}

}  // namespace sim
