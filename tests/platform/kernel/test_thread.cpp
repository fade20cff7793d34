// Worker threads end by their flag (with a wake for a blocking call) and are joined with
// a time-out that reports a thread that did not end; the critical section is recursive.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "platform/kernel/critical_section.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/thread.h"

namespace {

TEST(WorkerThread, StopFlagEndsASleepingBody) {
  WorkerThread t;
  std::atomic<int> rounds{0};
  ASSERT_TRUE(t.Start([&](WorkerThread& self) {
    while (!self.StopWait(INFINITE)) ++rounds;
  }));
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Join(20));
  t.RequestStop();
  EXPECT_TRUE(t.Join(5000));
  EXPECT_FALSE(t.Running());
  EXPECT_EQ(rounds, 0);
  EXPECT_NE(t.ThreadId(), GetCurrentThreadId());
}

// The wake hook breaks a call that does not look at the flag (a blocking receive).
TEST(WorkerThread, WakeHookBreaksBlockingCall) {
  HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  WorkerThread t;
  std::atomic<bool> sawStop{false};
  ASSERT_TRUE(t.Start(
      [&](WorkerThread& self) {
        WaitForSingleObject(ev, INFINITE);
        sawStop = self.StopRequested();
      },
      [&] { SetEvent(ev); }));
  t.RequestStop();
  EXPECT_TRUE(t.Join(5000));
  EXPECT_TRUE(sawStop);
  // It can run again after it ended.
  ASSERT_TRUE(t.Start([](WorkerThread&) {}));
  EXPECT_TRUE(t.Join(5000));
  CloseHandle(ev);
}

// A body that ignores the flag makes the join fail (for the owner to log), and the thread
// is left alone, not killed: once it ends, a later join succeeds.
TEST(WorkerThread, JoinTimeOutLeavesThreadRunning) {
  std::atomic<bool> release{false};
  std::atomic<bool> ended{false};
  WorkerThread t;
  ASSERT_TRUE(t.Start([&](WorkerThread&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ended = true;
  }));
  t.RequestStop();
  EXPECT_FALSE(t.Join(50));
  EXPECT_TRUE(t.Running());
  EXPECT_FALSE(t.Start([](WorkerThread&) {}));  // one body at a time
  release = true;
  EXPECT_TRUE(t.Join(5000));
  EXPECT_TRUE(ended);
}

TEST(CriticalSection, RecursiveForItsOwnerOnly) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  auto otherTry = [&] {
    BOOL got = FALSE;
    std::thread([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    }).join();
    return got;
  };
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EXPECT_FALSE(otherTry());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherTry());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherTry());
  // Deleting and initialising again while another thread holds it keeps that hold.
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    CsGuard g(&cs);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  DeleteCriticalSection(&cs);
  InitializeCriticalSection(&cs);
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
  done = true;
  holder.join();
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

}  // namespace
