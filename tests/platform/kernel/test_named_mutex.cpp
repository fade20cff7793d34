// Named mutexes: abandonment by a dead holder, waiters served in arrival order (across
// processes, past timed-out and dead waiters), timed waits, recursion per thread, and the
// Windows lifetime of a name (exists while a process holds it, not after).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include "kernel_test_util.h"
#include "platform/base/clock.h"
#include "platform/kernel/named_mutex.h"

namespace {

using kt::UniqueName;

// A holder that ends without releasing, whether it exits or is killed, must show as
// WAIT_ABANDONED to the next waiter (with the mutex then owned), and only to that one.
TEST(NamedMutex, DeadHolderIsReportedAbandonedOnce) {
  for (const char* how : {"mutex-exit", "mutex-hold"}) {
    SCOPED_TRACE(how);
    std::string name = UniqueName("mtx");
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(m, nullptr);
    kt::ReadyEvent ready;
    HANDLE child = kt::StartChild({how, name, ready.name});
    ASSERT_TRUE(ready.Wait());
    if (std::string(how) == "mutex-hold") {
      ASSERT_TRUE(TerminateProcess(child, 1));
    }

    EXPECT_EQ(WaitForSingleObject(m, 8000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 8000), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_NE(kt::ExitCodeAfterWait(child), STILL_ACTIVE);
    CloseHandle(child);
    CloseHandle(m);
  }
}

// While another process holds it, a timed wait returns WAIT_TIMEOUT, not before its time.
TEST(NamedMutex, TimedWaitExpiresWhileAnotherProcessHolds) {
  std::string name = UniqueName("mtx");
  kt::ReadyEvent ready;
  HANDLE child = kt::StartChild({"mutex-hold", name, ready.name});
  ASSERT_TRUE(ready.Wait());
  HANDLE m = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);

  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(m, 200), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

  TerminateProcess(child, 1);
  EXPECT_EQ(WaitForSingleObject(m, 8000), WAIT_ABANDONED);
  ReleaseMutex(m);
  kt::ExitCodeAfterWait(child);  // its descriptors are gone too: our close is the last
  CloseHandle(child);
  CloseHandle(m);
}

// A holder in another process that releases and at once waits again (as a polling loop
// does) must not starve a waiter: the waiter gets the mutex at the next release. Holder and
// waiter run on processors of their own, so that the release does not hand the processor
// to the waiter (which would let it win the race by chance).
TEST(NamedMutex, WaiterGetsItFromAHolderThatTakesItBackAtOnce) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  if (cpus.size() < 2) GTEST_SKIP() << "one processor";
  std::string name = UniqueName("mtx");
  HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  kt::ReadyEvent ready;
  HANDLE child = kt::StartChild({"mutex-churn", name, ready.name, "4000", std::to_string(cpus[0])});
  ASSERT_TRUE(ready.Wait());
  std::vector<DWORD> got;
  std::thread waiter([&] {
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(cpus[1], &own);
    pthread_setaffinity_np(pthread_self(), sizeof own, &own);
    for (int i = 0; i < 5; ++i) {
      got.push_back(WaitForSingleObject(m, 500));  // the holder releases every 20 ms
      if (got.back() != WAIT_OBJECT_0) continue;
      Sleep(5);
      ReleaseMutex(m);
      Sleep(5);
    }
  });
  waiter.join();
  EXPECT_EQ(got, std::vector<DWORD>(5, WAIT_OBJECT_0));
  EXPECT_EQ(kt::ExitCodeAfterWait(child), 0u);
  CloseHandle(child);
  CloseHandle(m);
}

// Waiters get the mutex in the order they began to wait, and a timed-out waiter leaves the
// line without holding up the ones behind it.
TEST(NamedMutex, WaitersAreServedInArrivalOrder) {
  std::string name = UniqueName("mtx");
  HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  std::mutex orderMtx;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  DWORD quitter = WAIT_OBJECT_0;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&, i] {
      HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
      if (i == 1) {  // gives up while the holder keeps it
        quitter = WaitForSingleObject(h, 100);
      } else if (WaitForSingleObject(h, 10000) == WAIT_OBJECT_0) {
        {
          std::lock_guard<std::mutex> l(orderMtx);
          order.push_back(i);
        }
        Sleep(10);
        ReleaseMutex(h);
      }
      CloseHandle(h);
    });
    Sleep(50);  // a clear order of arrival
  }
  Sleep(200);
  EXPECT_TRUE(ReleaseMutex(m));
  for (auto& t : waiters) t.join();
  EXPECT_EQ(quitter, WAIT_TIMEOUT);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 3}));
  CloseHandle(m);
}

// A waiter whose process died leaves the line: the next waiter still gets the mutex.
TEST(NamedMutex, DeadWaiterDoesNotBlockTheLine) {
  std::string name = UniqueName("mtx");
  HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  kt::ReadyEvent ready;
  HANDLE child = kt::StartChild({"mutex-wait", name, ready.name});
  ASSERT_TRUE(ready.Wait());
  Sleep(200);  // the child waits now
  DWORD got = WAIT_FAILED;
  std::thread next([&] {
    HANDLE h = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    got = WaitForSingleObject(h, 5000);
    if (got == WAIT_OBJECT_0) ReleaseMutex(h);
    CloseHandle(h);
  });
  Sleep(100);
  ASSERT_TRUE(TerminateProcess(child, 1));
  kt::ExitCodeAfterWait(child);
  EXPECT_TRUE(ReleaseMutex(m));
  next.join();
  EXPECT_EQ(got, WAIT_OBJECT_0);
  CloseHandle(child);
  CloseHandle(m);
}

// Ownership is counted per thread: another thread gets the mutex only after the owner
// released it as often as it took it; a thread that does not own it cannot release it.
TEST(NamedMutex, RecursionIsCountedPerOwningThread) {
  std::string name = UniqueName("mtx");
  HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(m, nullptr);
  HANDLE same = CreateMutexA(nullptr, FALSE, name.c_str());  // a second handle to it
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  auto otherThread = [&](DWORD* result, bool* released) {
    std::thread([&] {
      *result = WaitForSingleObject(same, 0);
      *released = ReleaseMutex(same) != FALSE;
    }).join();
  };

  EXPECT_FALSE(ReleaseMutex(m));  // not held by anybody: the probe the device families make
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(same, 1000), WAIT_OBJECT_0);  // recursion through either handle

  DWORD r = 0;
  bool released = true;
  otherThread(&r, &released);
  EXPECT_EQ(r, WAIT_TIMEOUT);
  EXPECT_FALSE(released);  // not its mutex

  EXPECT_TRUE(ReleaseMutex(m));
  otherThread(&r, &released);
  EXPECT_EQ(r, WAIT_TIMEOUT);  // still held once

  EXPECT_TRUE(ReleaseMutex(same));
  otherThread(&r, &released);
  EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_TRUE(released);
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(same);
  CloseHandle(m);
}

// A name exists while some process holds a handle: "already exists" then; after the last
// close, or when the only holder was killed, the name is gone and a new mutex is fresh.
TEST(NamedMutex, NameLivesAsLongAsAHandle) {
  std::string name = UniqueName("mtx");
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE a = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // "Global\", "Local\" and the bare name are the same object here.
  std::string bare = name.substr(std::string("Global\\").size());
  for (std::string alias : {bare, "Local\\" + bare}) {
    HANDLE b = CreateMutexA(nullptr, FALSE, alias.c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << alias;
    CloseHandle(b);
  }
  HANDLE o = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
  EXPECT_NE(o, nullptr);
  CloseHandle(o);
  CloseHandle(a);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);

  // Left behind by a killed holder that was its only user.
  kt::ReadyEvent ready;
  HANDLE child = kt::StartChild({"mutex-hold", name, ready.name});
  ASSERT_TRUE(ready.Wait());
  TerminateProcess(child, 1);
  kt::ExitCodeAfterWait(child);
  CloseHandle(child);
  EXPECT_EQ(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE fresh = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);  // not abandoned: a new object
  ReleaseMutex(fresh);
  CloseHandle(fresh);
}

// Closed and unknown handles fail cleanly instead of reaching freed memory.
TEST(NamedMutex, ClosedHandleFails) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(CloseHandle(m));
  EXPECT_FALSE(CloseHandle(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ReleaseMutex(nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
