// Named mutexes: abandonment by a dead holder, timed waits, recursion per thread, and the
// Windows lifetime of a name (exists while a process holds it, not after).
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "kernel_test_util.h"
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
