// The families' process-wide state for the device tests of every area: mutexes of this
// process alone, the family sockets on ephemeral ports, the reply waits, the ports of the
// device sockets Server binds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <thread>
#include <vector>

#include "dev_sockets.h"
#include "eth_udp_dev.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/kernel/named_mutex.h"
#include "plx_udp_dev.h"
#include "udp_fam_dev.h"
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

// Binds the sockets of every family object to ephemeral local ports (the tests' stand-ins
// for 7001 and 7005 to 7011); false when one could not be bound.
inline bool BindFamilySockets() {
  bool ok = PLX_UDP_Dev.Bind(0, 0) && ZRG_UDP_Dev.Bind(0, 0) && MRVT1_UDP_Dev.Bind(0, 0) &&
            MRVT2_UDP_Dev.Bind(0, 0) && ETH_UDP_Dev.Bind(0, 0);
  for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ok = ok && ch.Bind(0, 0);
  return ok;
}
inline void CloseFamilySockets() {
  for (UDP_SOCKET* s : {&PLX_UDP_Dev.Sock, &ZRG_UDP_Dev.Sock, &MRVT1_UDP_Dev.Sock, &MRVT2_UDP_Dev.Sock, &ETH_UDP_Dev.Sock})
    s->Close();
  for (auto& ch : ETH_UDP_Dev.arr_QX_UDP_Devs) ch.Sock.Close();
}

// The reply waits of the families with their own (ZRG's is fixed). Tests set them shorter
// than the devices' to keep failing exchanges short, yet long enough for a loaded machine:
// they only bound an exchange that fails.
constexpr DWORD TEST_REPLY_WAIT_MS = 1500;
inline void SetFamilyReplyWaits(DWORD ms) {
  UdpFamReplyWaitMs = EthReplyWaitMs = QxUdpShortWaitMs = QxUdpLongWaitMs = ms;
}
inline void RestoreFamilyReplyWaits() {
  UdpFamReplyWaitMs = UDP_FAM_REPLY_WAIT_MS;
  EthReplyWaitMs = ETH_REPLY_WAIT_MS;
  QxUdpShortWaitMs = QX_UDP_SHORT_WAIT_MS;
  QxUdpLongWaitMs = QX_UDP_LONG_WAIT_MS;
}

// Holds a family lock on a thread of its own, as another thread of the program would, from
// construction to Release (or the end of the scope).
class FamilyLockHolder {
 public:
  FamilyLockHolder(HANDLE hMtx, DWORD type, DWORD op) {
    thr_ = std::thread([this, hMtx, type, op] {
      cDevLock lock(hMtx, type, op);
      EXPECT_EQ(lock.State, 1) << "the holder has the family";
      held_.set_value();
      release_.get_future().wait();
    });
    held_.get_future().wait();
  }
  ~FamilyLockHolder() { Release(); }
  FamilyLockHolder(const FamilyLockHolder&) = delete;
  FamilyLockHolder& operator=(const FamilyLockHolder&) = delete;
  void Release() {
    if (!thr_.joinable()) return;
    release_.set_value();
    thr_.join();
  }

 private:
  std::promise<void> held_, release_;
  std::thread thr_;
};

// For a test that starts the whole Server: the device sockets on ephemeral ports from
// Ephemeral() to the end of the scope. Bound to the fixed ports they would keep every
// simulated device of a parallel test (127.0.0.N:7001) from binding meanwhile.
class DevSockPorts {
 public:
  DevSockPorts() { std::copy(std::begin(DevSockPort), std::end(DevSockPort), std::begin(saved_)); }
  ~DevSockPorts() { std::copy(std::begin(saved_), std::end(saved_), std::begin(DevSockPort)); }
  DevSockPorts(const DevSockPorts&) = delete;
  DevSockPorts& operator=(const DevSockPorts&) = delete;
  void Ephemeral() { std::fill(std::begin(DevSockPort), std::end(DevSockPort), 0); }

 private:
  int saved_[NUM_OF_DEV_SOCKS] = {};
};

}  // namespace hwtest
