// Timer queues: due time and period kept, deletion waits for a running callback (or, asked
// so, does not) and stops further calls, a one-shot timer fires once.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/base/lasterror.h"
#include "platform/kernel/timer_queue.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Ticks {
  std::mutex mtx;
  std::vector<Clock::time_point> at;
  std::size_t Count() {
    std::lock_guard<std::mutex> l(mtx);
    return at.size();
  }
};

void Tick(void* p, BOOLEAN) {
  auto* t = static_cast<Ticks*>(p);
  std::lock_guard<std::mutex> l(t->mtx);
  t->at.push_back(Clock::now());
}

bool WaitUntil(const std::function<bool()>& pred) {
  for (int i = 0; i < 1000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return pred();
}

// No call before the due time; call k not before due + k periods.
TEST(TimerQueue, PeriodicTimerKeepsDueAndPeriod) {
  for (HANDLE queue : {CreateTimerQueue(), static_cast<HANDLE>(nullptr)}) {
    Ticks ticks;
    HANDLE timer = nullptr;
    auto start = Clock::now();
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, Tick, &ticks, 60, 25, WT_EXECUTEDEFAULT));
    ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 4; }));
    ASSERT_TRUE(DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE));
    std::lock_guard<std::mutex> l(ticks.mtx);
    for (std::size_t k = 0; k < ticks.at.size(); ++k) {
      EXPECT_GE(ticks.at[k] - start, std::chrono::milliseconds(60 + 25 * k)) << k;
    }
    if (queue) {
      EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
    }
  }
}

struct SlowCallback {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
};

void Slow(void* p, BOOLEAN) {
  auto* s = static_cast<SlowCallback*>(p);
  ++s->started;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ++s->finished;
}

// Deleting a timer (or its queue) with INVALID_HANDLE_VALUE while its callback runs returns
// only after the callback did, and nothing is called after that.
TEST(TimerQueue, DeleteWaitsForRunningCallback) {
  for (bool wholeQueue : {false, true}) {
    SCOPED_TRACE(wholeQueue ? "queue" : "timer");
    SlowCallback s;
    HANDLE queue = CreateTimerQueue();
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, Slow, &s, 0, 1, 0));
    ASSERT_TRUE(WaitUntil([&] { return s.started > 0; }));
    if (wholeQueue) {
      ASSERT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
    } else {
      ASSERT_TRUE(DeleteTimerQueueTimer(queue, timer, INVALID_HANDLE_VALUE));
    }
    EXPECT_EQ(s.started, s.finished);
    int calls = s.started;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(s.started, calls);
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, nullptr));  // gone with it
    if (!wholeQueue) {
      EXPECT_TRUE(DeleteTimerQueue(queue));
    }
  }
}

struct HeldCallback {
  std::atomic<int> calls{0};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
};

void Held(void* p, BOOLEAN) {
  auto* h = static_cast<HeldCallback*>(p);
  ++h->calls;
  for (int i = 0; i < 500 && !h->release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  h->returned = true;
}

// Deleting with a null completion event does not wait for the running callback (the main
// window's destroy path relies on it): FALSE with ERROR_IO_PENDING while it runs, no call
// starts after, and the handles are gone. Deleting an idle timer or queue so is TRUE.
TEST(TimerQueue, DeleteWithoutWaiting) {
  for (bool wholeQueue : {false, true}) {
    SCOPED_TRACE(wholeQueue ? "queue" : "timer");
    HeldCallback h;
    HANDLE queue = CreateTimerQueue();
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, Held, &h, 0, 1, 0));
    ASSERT_TRUE(WaitUntil([&] { return h.calls > 0; }));
    SetLastError(0);
    EXPECT_FALSE(wholeQueue ? DeleteTimerQueue(queue) : DeleteTimerQueueTimer(queue, timer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_FALSE(h.returned) << "the delete waited for the callback";
    h.release = true;
    ASSERT_TRUE(WaitUntil([&] { return h.returned.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(h.calls, 1);
    EXPECT_FALSE(DeleteTimerQueueTimer(queue, timer, nullptr));  // gone
    if (!wholeQueue) {
      EXPECT_TRUE(DeleteTimerQueue(queue));
    }
  }
  HANDLE queue = CreateTimerQueue();
  HANDLE timer = nullptr;
  Ticks ticks;
  ASSERT_TRUE(CreateTimerQueueTimer(&timer, queue, Tick, &ticks, 60000, 0, 0));
  EXPECT_TRUE(DeleteTimerQueueTimer(queue, timer, nullptr));
  EXPECT_TRUE(DeleteTimerQueue(queue));
}

struct SelfDelete {
  HANDLE queue = nullptr;
  HANDLE timer = nullptr;
  std::atomic<int> calls{0};
  std::atomic<BOOL> deleted{FALSE};
  std::atomic<BOOL> queueDelete{TRUE};
};

void DeleteSelf(void* p, BOOLEAN) {
  auto* s = static_cast<SelfDelete*>(p);
  ++s->calls;
  s->queueDelete = DeleteTimerQueue(s->queue);  // refused: it would wait for itself
  s->deleted = DeleteTimerQueueTimer(s->queue, s->timer, nullptr);
}

// One-shot timers fire once; a callback may delete its own timer without hanging.
TEST(TimerQueue, OneShotAndDeleteFromOwnCallback) {
  Ticks ticks;
  HANDLE queue = CreateTimerQueue();
  HANDLE once = nullptr, flagged = nullptr;
  ASSERT_TRUE(CreateTimerQueueTimer(&once, queue, Tick, &ticks, 10, 0, 0));
  ASSERT_TRUE(CreateTimerQueueTimer(&flagged, queue, Tick, &ticks, 10, 5, WT_EXECUTEONLYONCE));
  SelfDelete s;
  s.queue = queue;
  ASSERT_TRUE(CreateTimerQueueTimer(&s.timer, queue, DeleteSelf, &s, 0, 5, 0));
  ASSERT_TRUE(WaitUntil([&] { return ticks.Count() >= 2 && s.calls > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ticks.Count(), 2u);
  EXPECT_EQ(s.calls, 1);
  EXPECT_TRUE(s.deleted);
  EXPECT_FALSE(s.queueDelete);
  EXPECT_TRUE(DeleteTimerQueueEx(queue, INVALID_HANDLE_VALUE));
}

}  // namespace
