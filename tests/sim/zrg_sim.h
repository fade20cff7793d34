// Test-only simulated ZRG turnstile controller (see udp_dev_sim.h for the frame, the
// binding and the misbehaviour switches). What it does with each command group:
//   01.01 SW version, 01.03 model, 03.02 SN, 04.04-04.06 address/mask/gateway, 05.04/05.05
//   ports, 07.02 clock (seconds, most significant byte first), 08.01 battery and every
//   other GET of a value: 4 data bytes of the value set with SetValue (0 when unset);
//   01.02 restart: counted (Restarts());
//   05.03 destination {slot, 4 address bytes}, 05.06 {slot}: the stored address;
//   07.01 clock: 4 bytes, most significant first;
//   0a.01 write / 0a.02 find / 0a.03 delete a 4-byte card (status 0 done or found, 1 not
//   found), 0a.04 delete all;
//   06.01 current event: status 0 with the 32 bytes of the oldest queued event, or status
//   1 with data byte 2 when none; 06.02 acknowledgement: drops that event; 06.03 drops all;
//   0c.01 pass mode {mode, 2}: stored (PassModes());
//   the settings 09.01/09.02 reader format, 0c.03/0c.04 pass time-out, 0d.01/0d.02 user
//   pass time-out, 0e.01/0e.02 additional zone alarm time-out, 0f.01/0f.02 indicator type:
//   the SET of one byte (status 1 for another length) is what the GET answers;
//   any other SET with a payload: status 0, the payload kept (LastPayload);
//   a command outside the table: status 2 (not supported).
// A command refused with ForceStatus answers the value set with SetValue for it (if any),
// else what a query of it would give (the oldest event, the clock), and changes nothing.
#pragma once

#include <array>
#include <set>
#include "udp_dev_sim.h"

namespace sim {

using Card = std::array<std::uint8_t, 4>;
using Evnt = std::array<std::uint8_t, 32>;

class ZrgSim : public UdpDevSim {
 public:
  // snWord: the device's serial number as the header carries it (bytes 8 to 11, little-endian).
  explicit ZrgSim(std::uint32_t snWord) : UdpDevSim(snWord) {}
  ~ZrgSim() override { Stop(); }

  void SetValue(std::uint8_t cmd1, std::uint8_t cmd2, std::uint32_t value);
  void SetClock(std::uint32_t secs);
  std::uint32_t Clock() const;

  void AddCard(const Card& c);
  bool HasCard(const Card& c) const;
  std::size_t CardCount() const;

  void PushEvent(const Evnt& e);
  std::size_t EventCount() const;

  std::uint32_t DstAddr(std::uint8_t slot) const;  // network order; 0 when unset
  void SetDstAddr(std::uint8_t slot, std::uint32_t addr);
  int Restarts() const;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> PassModes() const;
  Bytes LastPayload(std::uint8_t cmd1, std::uint8_t cmd2) const;

 protected:
  UdpDevAnswer Handle(const UdpDevRqst& rq) override;
  Bytes Peek(const UdpDevRqst& rq) override;

 private:
  std::map<std::uint16_t, std::uint32_t> values_;
  std::map<std::uint16_t, Bytes> payloads_;
  std::set<Card> cards_;
  std::deque<Evnt> events_;
  std::map<std::uint8_t, std::uint32_t> dst_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> passModes_;
  std::uint32_t clock_ = 0;
  int restarts_ = 0;
};

}  // namespace sim
