// The family lock across two processes (the other one a helper program holding the same
// named mutex): held, timed out, abandoned by a holder that ended, failed; the lock's log
// lines with the operation this process last locked the type for; the family objects'
// mutex creation and the one-object-per-class check.
#include <unistd.h>

#include <thread>

#include "dev.h"
#include "hw_test_support.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/process.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"

using namespace hwtest;

namespace {

class DevLockTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    for (auto& o : DevLockOwner) o = LT_UNDEFINED;
    DevLockWaitMs = 300;
    static int seq = 0;
    name_ = "Global\\HW_TEST_" + std::to_string(getpid()) + "_" + std::to_string(++seq);
    h_ = CreateMutexA(nullptr, FALSE, name_.c_str());
    ASSERT_NE(h_, nullptr);
  }
  void TearDown() override {
    if (child_ != nullptr) {
      Release();
      WaitForSingleObject(child_, 10000);
      CloseHandle(child_);
    }
    CloseHandle(h_);
    DevLockWaitMs = DEV_LOCK_WAIT_MS;
    HwFixture::TearDown();
  }
  // Starts the helper on the mutex and waits until it holds it; "hold" keeps it until
  // Release.
  void Hold(const std::string& name, const char* mode) {
    PROCESS_START ps;
    ps.Program = HelperPath("hw_lock_holder");
    ps.Args = {name, mode, dir_ + "/release"};
    ps.CaptureOut = true;
    child_ = StartProcess(ps);
    ASSERT_NE(child_, nullptr);
    for (int i = 0; i < 3000 && ProcessOutput(child_).find("held") == std::string::npos; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(ProcessOutput(child_).find("held"), std::string::npos);
  }
  void Release() const { std::ofstream(dir_ + "/release") << "go"; }
  void WaitChild() {
    ASSERT_EQ(WaitForSingleObject(child_, 10000), WAIT_OBJECT_0);
    CloseHandle(child_);
    child_ = nullptr;
  }

  std::string name_;
  HANDLE h_ = nullptr;
  HANDLE child_ = nullptr;
};

}  // namespace

TEST_F(DevLockTest, HeldReleasedOnceAndOwnerRecorded) {
  {
    cDevLock lock(h_, DEV_TYPE_PLX_UDP, LT_ADD_CARD);
    EXPECT_EQ(lock.State, 1);
    EXPECT_EQ(DevLockOwner[DEV_TYPE_PLX_UDP].load(), static_cast<DWORD>(LT_ADD_CARD));
    lock.Unlock();
    EXPECT_EQ(lock.State, 0);
    lock.Unlock();
  }
  // Released exactly once: nobody holds it, and no failed release was logged.
  EXPECT_FALSE(ReleaseMutex(h_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(Logged().find("ReleaseMutex"), std::string::npos);
  EXPECT_EQ(Logged().find("LOCK"), std::string::npos) << "a normal acquisition logs nothing";
}

// Another process holds the family: the wait ends after its limit, the line names the
// operation this process last locked the type for, and nothing is released afterwards.
TEST_F(DevLockTest, TimeoutWhileAnotherProcessHoldsIt) {
  { cDevLock first(h_, DEV_TYPE_ZRG_UDP, LT_EVNTS); }
  Hold(name_, "hold");
  {
    cDevLock lock(h_, DEV_TYPE_ZRG_UDP, LT_OPEN);
    EXPECT_EQ(lock.State, -1);
  }
  Release();
  WaitChild();
  std::string log = Logged();
  EXPECT_NE(log.find("LOCK TIMEOUT: ZRG_UDP    LT_OPEN | LT_EVNTS"), std::string::npos) << log;
  EXPECT_EQ(log.find("ReleaseMutex"), std::string::npos) << "a lock not held releases nothing";
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_EVNTS));
}

// A holder that ended without releasing: the next lock is held and says so; the owner
// label stays that of the last normal acquisition.
TEST_F(DevLockTest, AbandonedByAHolderThatEnded) {
  { cDevLock first(h_, DEV_TYPE_ZRG_UDP, LT_SYNCH_TIME); }
  Hold(name_, "die");
  WaitChild();
  {
    cDevLock lock(h_, DEV_TYPE_ZRG_UDP, LT_OPEN);
    EXPECT_EQ(lock.State, 1);
  }
  EXPECT_NE(Logged().find("LOCK ABANDONED: ZRG_UDP    LT_OPEN | LT_SYNCH_TIME"), std::string::npos);
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_SYNCH_TIME));
  // The mutex works normally again.
  cDevLock again(h_, DEV_TYPE_ZRG_UDP, LT_PARAMS);
  EXPECT_EQ(again.State, 1);
  EXPECT_EQ(DevLockOwner[DEV_TYPE_ZRG_UDP].load(), static_cast<DWORD>(LT_PARAMS));
}

TEST_F(DevLockTest, FailedWaitOnANullHandle) {
  {
    cDevLock lock(nullptr, DEV_TYPE_MRVT1_UDP, LT_CONN);
    EXPECT_EQ(lock.State, -2);
  }
  std::string log = Logged();
  EXPECT_NE(log.find("LOCK FAILED: MRVT1_UDP    LT_CONN= | UNDEFONED"), std::string::npos) << log;
  EXPECT_NE(log.find("WaitForSingleObject"), std::string::npos);
  EXPECT_NE(log.find("_Lock"), std::string::npos) << "the error line names the function";
}

// The family objects of both programs open the same named mutex: a second process holding
// "Global\HW_ZRG_UDP_DEV_MTX" keeps this process's ZRG family waiting.
TEST_F(DevLockTest, FamilyMutexIsSharedByName) {
  ASSERT_NE(_ZRG_UDP_DEV::hDevMtx, nullptr);
  Hold("Global\\HW_ZRG_UDP_DEV_MTX", "hold");
  cDevLock lock(_ZRG_UDP_DEV::hDevMtx, DEV_TYPE_ZRG_UDP, LT_OPEN);
  EXPECT_EQ(lock.State, -1);
  Release();
  WaitChild();
}

TEST_F(DevLockTest, SecondFamilyObjectIsReported) {
  HANDLE before = _PLX_UDP_DEV::hDevMtx;
  ASSERT_NE(before, nullptr);
  EXPECT_EQ(_PLX_UDP_DEV::cnt_ref, 1);
  {
    _PLX_UDP_DEV second;
    EXPECT_EQ(_PLX_UDP_DEV::cnt_ref, 2);
    EXPECT_EQ(_PLX_UDP_DEV::hDevMtx, before) << "no second handle";
  }
  EXPECT_EQ(_PLX_UDP_DEV::cnt_ref, 1);
  EXPECT_EQ(_PLX_UDP_DEV::hDevMtx, before) << "the first object still holds the mutex";
  std::string log = Logged();
  EXPECT_NE(log.find("Внутренняя проверка не прошла: cnt_ref == 0"), std::string::npos) << log;
  EXPECT_NE(log.find("функция _PLX_UDP_DEV"), std::string::npos) << log;
  cDevLock lock(_PLX_UDP_DEV::hDevMtx, DEV_TYPE_PLX_UDP, LT_CONN);
  EXPECT_EQ(lock.State, 1);
}
