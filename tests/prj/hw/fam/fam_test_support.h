// Shared fixture of the family command layer tests (PLX, MRVT1, MRVT2, ETH with QX): the
// device layer fixture (temporary log folder) with a clock whose sleeps return at once and
// are recorded, short reply waits, family sockets bound to ephemeral local ports, and a
// thread that holds a family mutex (the other user of a family).
#pragma once

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "../hw_test_support.h"
#include "dev.h"
#include "eth_udp_dev.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/named_mutex.h"
#include "udp_fam_dev.h"

namespace famtest {

using hwtest::Bytes;

// Sleeps advance the clock at once and are recorded (in order, with the tick they began at).
class RecClock : public ManualClock {
 public:
  RecClock() : ManualClock(1700000000000LL, 5000000) {}
  void SleepMs(DWORD ms) override {
    {
      std::lock_guard<std::mutex> l(m_);
      sleeps_.push_back(ms);
    }
    ManualClock::SleepMs(ms);
  }
  std::vector<DWORD> Sleeps() {
    std::lock_guard<std::mutex> l(m_);
    return sleeps_;
  }
  DWORD Slept() {
    DWORD s = 0;
    for (DWORD x : Sleeps()) s += x;
    return s;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_);
    sleeps_.clear();
  }

 private:
  std::mutex m_;
  std::vector<DWORD> sleeps_;
};

// The reply waits of these tests (hwtest::TEST_REPLY_WAIT_MS); a late reply comes well
// after the wait it misses.
constexpr DWORD kReplyWaitMs = hwtest::TEST_REPLY_WAIT_MS;
constexpr int kLateReplyMs = static_cast<int>(kReplyWaitMs) + 500;

class FamFixture : public hwtest::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    SetClock(&rec_);
    hwtest::SetFamilyReplyWaits(kReplyWaitMs);
  }
  void TearDown() override {
    hwtest::RestoreFamilyReplyWaits();
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    HwFixture::TearDown();
  }
  // A family socket on an ephemeral local port (the tests' stand-in for 7009 ... 7011).
  static void BindEphemeral(UDP_SOCKET& s) { ASSERT_TRUE(s.Init(0, 0)); }
  static int LocalPort(const UDP_SOCKET& s) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    getsockname(s.m_Sock, reinterpret_cast<sockaddr*>(&a), &l);
    return ntohs(a.sin_port);
  }

  RecClock rec_;
  hwtest::PrivateFamilyMutexes mutexes_;
};

// Holds a mutex on a thread of its own (a mutex is recursive for the thread that holds it)
// until Release, and shortens this process's lock wait meanwhile.
class MutexHolder {
 public:
  explicit MutexHolder(HANDLE h) {
    thr_ = std::thread([this, h] {
      EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0) << "the holder has the mutex";
      held_.set_value();
      while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ReleaseMutex(h);
    });
    held_.get_future().wait();
    DevLockWaitMs = 300;
  }
  ~MutexHolder() { Release(); }
  void Release() {
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    release_ = true;
    if (thr_.joinable()) thr_.join();
  }

 private:
  std::promise<void> held_;  // outlives the holder's use of it
  std::atomic<bool> release_{false};
  std::thread thr_;
};

// Sends a datagram from another loopback address (a host that is not the device).
inline void SendFrom(std::uint32_t fromAddr, int toPort, const Bytes& b) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = fromAddr;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(toPort));
  to.sin_addr.s_addr = htonl(0x7F000001);
  sendto(s, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  close(s);
}

inline std::uint32_t Be32(const Bytes& b, std::size_t at = 0) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

}  // namespace famtest
