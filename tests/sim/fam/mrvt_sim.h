// Test-only simulated MRVT1 and MRVT2 working-time terminals (fam_dev_sim.h for the roles,
// ../udp_dev_sim.h for the frame, binding and switches). Both families:
//   01.01 SW version, 01.03 model, 03.02 SN, 06.01 battery: values (SetValue);
//   01.02 restart, 03.03 parameter reset: counted;
//   05.03 destination {slot, address}, 05.06 {slot}: its address; 05.05 {slot}: a value;
//   07.01 clock set, 07.02 clock read: 6 bytes {year - 2000, month, day, h, m, s};
//   09.01 current event, 09.02 its acknowledgement; 0a.01/0a.02 reader format.
// MRVT1: 0b.01 acknowledgement of a controller-state report (drops the oldest event);
//   0c.01 write, 0c.02 find, 0c.03 delete a card, 0c.04 delete all; 0d.01/0d.02 verdicts
//   (counted); 0e.01/0e.02 sound mode.
// MRVT2: 0b.01/0b.02 sound mode; 0e.01-0e.04 cards as MRVT1's 0c group; 0f.01-0f.03
//   verdicts (counted); and the fingerprint store:
//   0c.01 {owner}: the scanner's owner (1 terminal, 2 system) - RefuseOwner makes the next
//         n requests for owner 2 answer status 1 (-1: all);
//   0c.02: the owner in the low data byte;
//   0c.03 {chunk 0-3, 128 bytes}: into the template buffer (status 1 for another length);
//   0c.04 {record high, low}: stores the buffer's first 498 bytes as the record - status 1
//         while the system does not hold the scanner, or while RefuseStore counts down;
//   0c.05 {record high, low}: deletes the record (status 0, 1 when absent); needs owner 2;
//   0c.06: clears the store; needs owner 2.
#pragma once

#include <vector>
#include "fam_dev_sim.h"

namespace sim {

class Mrvt1Sim : public FamDevSim {
 public:
  explicit Mrvt1Sim(std::uint32_t snWord);
};

class Mrvt2Sim : public FamDevSim {
 public:
  explicit Mrvt2Sim(std::uint32_t snWord);

  void RefuseOwner(int n);
  void RefuseStore(int n);
  std::uint8_t Owner() const;
  void SetOwner(std::uint8_t o);
  bool HasRecord(std::uint16_t rec) const;
  Bytes Record(std::uint16_t rec) const;     // empty when absent
  std::size_t RecordCount() const;
  void AddRecord(std::uint16_t rec, const Bytes& tmpl);

 protected:
  UdpDevAnswer HandleMore(const FamRole& r, const UdpDevRqst& rq) override;
  Bytes PeekMore(const FamRole& r, const UdpDevRqst& rq) override;

 private:
  int refuseOwner_ = 0;
  int refuseStore_ = 0;
  std::uint8_t owner_ = 1;
  std::vector<Bytes> chunks_ = std::vector<Bytes>(4);
  std::map<std::uint16_t, Bytes> records_;
};

}  // namespace sim
