// Simulated devices of every family as one installation: an ETH converter with a QX
// controller on its first channel, a PLX controller, a ZRG turnstile and the MRVT1 and
// MRVT2 terminals, each on its own 127.0.0.N. The installation's hardware files and the
// DEV_INFO rows the workstations read are written for their addresses by the configuration's
// own writers, and a step of passes raises events on them as people would.
//
// Used by the Wardesk end-to-end test and by vst_sim_run (the devices of scripts/run --demo).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "eth_sim.h"
#include "mrvt_sim.h"
#include "plx_sim.h"
#include "prj/dataexch/hw_ao.h"
#include "zrg_sim.h"

namespace demo {

// The QX controller behind the converter: channel 0, address 1, serial number bytes 31 32 33 34.
constexpr int QX_CH = 0;
constexpr std::uint8_t QX_ADDR = 1;
constexpr std::uint32_t QX_SN = 0x34333231;
constexpr std::uint32_t ETH_SN = 0x0E0E0E0E;
constexpr int DEVICE_COUNT = 5;  // hosts first .. first + 4
constexpr std::uint32_t DEMO_REFUSED_EVERY = 36;  // 3 minutes at vst_sim_run's step of 5 s

struct Devices {
  sim::EthSim eth;
  sim::PlxSim plx{0x0005F3A1};
  sim::ZrgSim zrg{0x0007A2B2};
  sim::Mrvt1Sim m1{0x0009C3D3};
  sim::Mrvt2Sim m2{0x000BE4F4};

  // Starts every device: on 127.0.0.first to first + 4 in the order above, or on free
  // addresses with first 0. False when one cannot bind its address.
  bool Start(std::uint8_t first = 0);
  void Stop();
  // The converter's three channel sockets report addr (network order) as the destination of
  // their events, as a converter set up for the Server at addr does.
  void SendEventsTo(std::uint32_t addr);
};

// Pieces of an installation's configuration: a new root access object, and a device at a new
// access point of an object (both named as given).
T_ELEM_AO* AddObject(std::u16string_view name);
T_ELEM_AP_DEV* AttachDevice(T_DEV_DATA* pDev, T_ELEM_AO* pAO, std::u16string_view name);

// The installation of the devices, written with the database connected (DB_Connect) and the
// data files' folder set (SetDataFileWorkDir): every device at an access point of the access
// object "Главный вход", or with turnstileApart the ZRG turnstile alone at a second object
// "Здание" (object 2, where the test data's passes go); the hardware files (SaveHW_Cnfg) and
// DEV_INFO as the hardware pages write it (the rows before are removed), with the serial
// numbers the devices' events carry. The lists are cleared again. With eventsTo (network
// order) the converter is recorded as sending its events there (see SendEventsTo). False with
// the reason in *err.
bool Configure(const Devices& d, bool turnstileApart, std::string* err, std::uint32_t eventsTo = 0);

// The k-th step of the passes: a card request and its passage at the turnstile, an entry at
// the PLX controller and at the MRVT2 terminal, a card at the QX controller, every
// DEMO_REFUSED_EVERY-th round a refused passage at the PLX controller (each raises the
// workstation's warning popup, which must not keep returning over the operator's work) and
// every eighth a battery warning of the MRVT1 terminal, stamped now (seconds since 1970); the
// cards go round the given range.
// The events of step k carry the ids idBase + 2k and idBase + 2k + 1 on their device.
void RaiseStep(Devices& d, std::uint32_t idBase, std::uint32_t k, std::uint32_t now, std::uint32_t cardFirst,
               std::uint32_t cards);

}  // namespace demo
