// Named events: auto-reset across processes, the lowest index of a wait on several,
// manual reset, "already exists", open-before-create and the access of an opened handle.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "kernel_test_util.h"

namespace {

using kt::UniqueName;

// One set of an auto-reset event releases exactly one of two waiting processes and
// clears the event; the next set releases the other.
TEST(NamedEvent, AutoResetReleasesOneWaiterPerSet) {
  std::string name = UniqueName("evt");
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(ev, nullptr);
  HANDLE kids[2] = {kt::StartChild({"event-wait", name}), kt::StartChild({"event-wait", name})};

  ASSERT_TRUE(SetEvent(ev));
  DWORD first = WaitForMultipleObjects(2, kids, FALSE, 10000);
  ASSERT_LT(first, 2u);
  HANDLE other = kids[1 - first];
  EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_TIMEOUT);  // the waiter took the signal
  EXPECT_EQ(WaitForSingleObject(other, 0), WAIT_TIMEOUT);

  ASSERT_TRUE(SetEvent(ev));
  EXPECT_EQ(kt::ExitCodeAfterWait(other), 0u);
  EXPECT_EQ(kt::ExitCodeAfterWait(kids[first]), 0u);
  CloseHandle(kids[0]);
  CloseHandle(kids[1]);
  CloseHandle(ev);
}

// With both events set by another process, the wait returns the lower index each time,
// so a stop placed first wins over a request; each wait clears only the one it returned.
TEST(NamedEvent, WaitForAnyReturnsLowestSignalledIndex) {
  std::string stop = UniqueName("stop"), rqst = UniqueName("rqst");
  HANDLE ev[2] = {CreateEventA(nullptr, FALSE, FALSE, stop.c_str()), CreateEventA(nullptr, FALSE, FALSE, rqst.c_str())};
  ASSERT_NE(ev[0], nullptr);
  ASSERT_NE(ev[1], nullptr);
  HANDLE child = kt::StartChild({"event-set", rqst, stop});
  ASSERT_EQ(kt::ExitCodeAfterWait(child), 0u);
  CloseHandle(child);

  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 1000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 1000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 50), WAIT_TIMEOUT);
  CloseHandle(ev[0]);
  CloseHandle(ev[1]);
}

// A wait on several that is already asleep wakes for a set of a later event.
TEST(NamedEvent, SleepingWaitWakesOnSetFromAnotherThread) {
  HANDLE ev[2] = {CreateEventA(nullptr, FALSE, FALSE, UniqueName("a").c_str()),
                  CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(ev[1]);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, ev, FALSE, 10000), WAIT_OBJECT_0 + 1);
  setter.join();
  CloseHandle(ev[0]);
  CloseHandle(ev[1]);
}

// Auto reset keeps one set until a wait takes it (a second set is lost); manual reset
// stays set for every wait until reset. Time-outs do not end early.
TEST(NamedEvent, ResetModes) {
  HANDLE autoEv = CreateEventA(nullptr, FALSE, FALSE, UniqueName("auto").c_str());
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, UniqueName("manual").c_str());
  SetEvent(autoEv);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);

  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 100), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  CloseHandle(autoEv);
  CloseHandle(manual);
}

// Create of an existing name reuses it (ERROR_ALREADY_EXISTS, its state kept); open fails
// before anybody created it; a handle opened for waiting only cannot set.
TEST(NamedEvent, CreateOpenAndAccess) {
  std::string name = UniqueName("evt");
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE a = CreateEventA(nullptr, TRUE, TRUE, name.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // still manual, still set

  HANDLE w = OpenEventA(SYNCHRONIZE, FALSE, name.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(SetEvent(w));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(WaitForSingleObject(w, 0), WAIT_OBJECT_0);

  CloseHandle(w);
  CloseHandle(b);
  CloseHandle(a);
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
}

// Installations (and test roots) side by side do not share objects of the same name; a
// child started under the root reaches the parent's.
TEST(NamedEvent, EachRootHasItsOwnNames) {
  const char name[] = "Global\\VESTRAL_EVNT_STOP";
  kt::TempRoot rootA;
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, name);
  ASSERT_NE(a, nullptr);
  {
    kt::TempRoot rootB;
    EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, name), nullptr);
  }
  setenv("VESTRAL_ROOT", rootA.Path().c_str(), 1);
  HANDLE child = kt::StartChild({"event-set", name});
  EXPECT_EQ(kt::ExitCodeAfterWait(child), 0u);
  CloseHandle(child);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  CloseHandle(a);
}

TEST(NamedEvent, BadWaitArguments) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE two[2] = {ev, ev};
  EXPECT_EQ(WaitForMultipleObjects(0, two, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(2, two, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HANDLE bad[2] = {ev, reinterpret_cast<HANDLE>(0x12345)};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(ev);
}

}  // namespace
