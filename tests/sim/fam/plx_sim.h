// Test-only simulated PLX door controller (fam_dev_sim.h for the roles, ../udp_dev_sim.h
// for the frame, binding and switches). Codes as the controllers know them:
//   01.01 SW version, 01.03 model, 03.02 SN, 08.01 battery: values (SetValue);
//   01.02 restart, 03.03 parameter reset: counted;
//   05.03 destination {slot, address}, 05.06 {slot}: its address; 05.05 {slot}: a value;
//   06.01 current event, 06.02 its acknowledgement;
//   07.01 clock set (4 bytes, most significant first), 07.02 clock read;
//   0a.01 write, 0a.02 find, 0a.03 delete a card, 0a.04 delete all;
//   09.01/09.02 reader format, 0c.01/0c.02 lock type, 0c.03/0c.04 lock-open time,
//   0e.01/0e.02 door sensor mode, 0e.03/0e.04 alarm time-out: SET one byte, GET it back;
//   0f.01 buzzer mode: with one byte it is set, without payload it is read;
//   0d.01 pass (door opening): counted.
#pragma once

#include "fam_dev_sim.h"

namespace sim {

class PlxSim : public FamDevSim {
 public:
  explicit PlxSim(std::uint32_t snWord);
};

}  // namespace sim
