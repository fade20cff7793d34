// Test-only simulated PLX controllers and MRVT1/MRVT2 terminals: the behaviour the three
// families share, on top of the UDP device frame, binding and misbehaviour switches of
// ../udp_dev_sim.h. Each family (plx_sim.h, mrvt_sim.h) maps its command codes to the
// roles below; a code the family does not map is answered with status 2 (not supported).
//
// Roles, as the devices behave (payloads are the request's data bytes):
//   value GETs     4 data bytes of the value (SetValue; defaults: 0) - the one-byte GETs
//                  with a slot byte (ports, destination) answer the slot's value;
//   restart/reset  status 0, counted;
//   dst set/get    {slot, a, b, c, d} stores the address; {slot} answers its 4 bytes;
//   event          status 0 with the 32 bytes of the oldest queued event, or status 1 with
//                  data byte 2 (no event); its acknowledgement (also the MRVT1 state
//                  acknowledgement) drops the oldest event and answers status 0;
//   clock          PLX: 4 bytes of seconds since 1970, most significant first; terminals:
//                  6 bytes {year - 2000, month, day, hour, minute, second};
//   cards          write / find / delete a card of exactly 4 bytes (status 0 done or held,
//                  1 not held); a card command without its 4 bytes is refused (status 1);
//                  delete-all empties the store;
//   params         a SET with one byte stores it, the matching GET answers it (4 bytes);
//   pass, notify   status 0, the command code counted (Count);
//   fingerprints   (MRVT2) see mrvt_sim.h.
// Status overrides come from UdpDevSim::ForceStatus (no effect; a query's data); RefuseCount makes the next n requests
// of one code answer status 1 without any effect (-1: every request); ForceData replaces
// the reply data; DropCount swallows the next n requests of a code (journalled, no effect).
#pragma once

#include <array>
#include <deque>
#include <map>
#include <set>
#include "../udp_dev_sim.h"

namespace sim {

using Card4 = std::array<std::uint8_t, 4>;
using Evnt32 = std::array<std::uint8_t, 32>;

enum FAM_ROLE : int {
  FR_VALUE,          // one-byte GET of a value (SetValue)
  FR_SLOT_VALUE,     // one-byte GET with a slot byte: the slot's value (SetValue of the code)
  FR_RESTART,
  FR_RESET,
  FR_SET_DST,
  FR_GET_DST,
  FR_EVNT,
  FR_EVNT_ACK,
  FR_STATE_ACK,
  FR_SET_TIME,
  FR_GET_TIME,
  FR_WRITE_ID,
  FR_FIND_ID,
  FR_DEL_ID,
  FR_DEL_ALL_ID,
  FR_SET_PARAM,      // with a one-byte payload; the matching GET is given by the family
  FR_GET_PARAM,
  FR_SET_GET_PARAM,  // one code for both: a payload sets, none reads (PLX buzzer mode)
  FR_COUNT,          // pass request, terminal verdicts: counted
  FR_SCANER_SET,
  FR_SCANER_GET,
  FR_FP_BUFF,
  FR_FP_STORE,
  FR_FP_DEL,
  FR_FP_CLEAR,
};

constexpr std::uint16_t Code(std::uint8_t c1, std::uint8_t c2) { return static_cast<std::uint16_t>((c1 << 8) | c2); }

struct FamRole {
  FAM_ROLE Role;
  std::uint16_t Param = 0;  // FR_SET_PARAM / FR_GET_PARAM: the code of the stored setting
};

class FamDevSim : public UdpDevSim {
 public:
  // snWord: the serial number as the header carries it (bytes 8-11, little-endian).
  // sixByteClock: the terminals' clock form.
  FamDevSim(std::uint32_t snWord, std::map<std::uint16_t, FamRole> roles, bool sixByteClock);
  ~FamDevSim() override { Stop(); }

  void SetValue(std::uint16_t code, std::uint32_t v);
  void RefuseCount(std::uint16_t code, int n);
  // The next n requests of the code (-1: all) get exactly these reply data bytes (after the
  // role's effect), or no reply at all.
  void ForceData(std::uint16_t code, const Bytes& data, int n = -1);
  void DropCount(std::uint16_t code, int n);

  void AddCard(const Card4& c);
  bool HasCard(const Card4& c) const;
  std::size_t CardCount() const;

  void PushEvent(const Evnt32& e);
  std::size_t EventCount() const;

  std::uint32_t DstAddr(std::uint8_t slot) const;  // network order; 0 when unset
  void SetDstAddr(std::uint8_t slot, std::uint32_t addr);

  // PLX clock (host order seconds) and the terminals' six bytes.
  void SetClock(std::uint32_t secs);
  std::uint32_t Clock() const;
  void SetClock6(const std::array<std::uint8_t, 6>& t);
  std::array<std::uint8_t, 6> Clock6() const;

  std::uint8_t Param(std::uint16_t code) const;  // 0 when never set
  int Count(std::uint16_t code) const;            // requests of the code answered (roles
                                                  // restart, reset, count)

 protected:
  UdpDevAnswer Handle(const UdpDevRqst& rq) override;
  Bytes Peek(const UdpDevRqst& rq) override;
  // What a family's own query roles answer without effect (Peek).
  virtual Bytes PeekMore(const FamRole& r, const UdpDevRqst& rq);
  // A family's own roles (fingerprints); called with the device lock held.
  virtual UdpDevAnswer HandleMore(const FamRole& r, const UdpDevRqst& rq);

  static UdpDevAnswer Status(std::uint8_t s, Bytes data = {});
  static Bytes Le32(std::uint32_t v);

 private:
  UdpDevAnswer Do(const FamRole& r, std::uint16_t code, const UdpDevRqst& rq);
  Bytes Query(const FamRole& r, std::uint16_t code, const UdpDevRqst& rq);
  void ApplyForcedData(std::uint16_t code, Bytes* pData);

  std::map<std::uint16_t, FamRole> roles_;
  bool sixByteClock_;
  std::map<std::uint16_t, std::uint32_t> values_;
  std::map<std::uint16_t, int> refuse_;
  std::map<std::uint16_t, std::pair<Bytes, int>> forcedData_;
  std::map<std::uint16_t, int> drop_;
  std::map<std::uint16_t, std::uint8_t> params_;
  std::map<std::uint16_t, int> counts_;
  std::set<Card4> cards_;
  std::deque<Evnt32> events_;
  std::map<std::uint8_t, std::uint32_t> dst_;
  std::uint32_t clock_ = 0;
  std::array<std::uint8_t, 6> clock6_{};
};

}  // namespace sim
