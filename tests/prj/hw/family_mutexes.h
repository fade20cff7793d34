// Family mutexes of one test process, for the device tests of every area.
#pragma once

#include <vector>

#include "eth_udp_dev.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/kernel/named_mutex.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

namespace hwtest {

// Gives the families mutexes of this process alone for the scope, so that the cases of one
// test program, running in parallel processes, never wait for each other's family locks.
class PrivateFamilyMutexes {
 public:
  PrivateFamilyMutexes() {
    for (HANDLE* h : Slots()) {
      saved_.push_back(*h);
      *h = CreateMutexA(nullptr, FALSE, nullptr);
    }
    for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ch.hDevMtx = _ETH_UDP_DEV::hDevMtx;
  }
  ~PrivateFamilyMutexes() {
    std::size_t i = 0;
    for (HANDLE* h : Slots()) {
      CloseHandle(*h);
      *h = saved_[i++];
    }
    for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ch.hDevMtx = _ETH_UDP_DEV::hDevMtx;
  }

 private:
  static std::vector<HANDLE*> Slots() {
    return {&_ZRG_UDP_DEV::hDevMtx, &_PLX_UDP_DEV::hDevMtx, &_MRVT1_UDP_DEV::hDevMtx, &_MRVT2_UDP_DEV::hDevMtx,
            &_ETH_UDP_DEV::hDevMtx};
  }
  std::vector<HANDLE> saved_;
};

}  // namespace hwtest
