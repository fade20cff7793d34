// Timer queues (see timer_queue.h). A queue owns its thread and its timers; the timer
// handles of the handle table refer to the timers, so a deleted queue's timers cannot be
// reached any more.
#include "timer_queue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/base/blocking.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

class TimerQueue;

class QueueTimer : public KernelObject {
 public:
  std::shared_ptr<TimerQueue> queue;
  WAITORTIMERCALLBACK callback = nullptr;
  void* param = nullptr;
  SteadyClock::time_point due;
  DWORD period = 0;
  bool armed = false;  // due to fire; a one-shot timer disarms when it fires
  HANDLE handle = nullptr;
};

class TimerQueue : public KernelObject {
 public:
  TimerQueue() : thr_([this] { Run(); }) {}
  ~TimerQueue() override { Stop(true); }

  std::shared_ptr<QueueTimer> Add(std::shared_ptr<TimerQueue> self, WAITORTIMERCALLBACK cb, void* param,
                                  DWORD due, DWORD period) {
    auto t = std::make_shared<QueueTimer>();
    t->queue = std::move(self);
    t->callback = cb;
    t->param = param;
    t->period = period;
    t->due = SteadyClock::now() + std::chrono::milliseconds(due);
    t->armed = true;
    t->handle = InsertHandle(t, 0);
    std::lock_guard<std::mutex> lock(mtx_);
    timers_.push_back(t);
    cv_.notify_all();
    return t;
  }

  void Change(QueueTimer* t, DWORD due, DWORD period) {
    std::lock_guard<std::mutex> lock(mtx_);
    t->due = SteadyClock::now() + std::chrono::milliseconds(due);
    t->period = period;
    t->armed = true;
    cv_.notify_all();
  }

  // Takes the timer out; with `wait`, waits for its running callback (unless we are that
  // callback). False when its callback still runs on return.
  bool Remove(QueueTimer* t, bool wait) {
    std::unique_lock<std::mutex> lock(mtx_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->get() == t) {
        timers_.erase(it);
        break;
      }
    }
    if (running_ != t || OnQueueThread()) return true;
    if (!wait) return false;
    blocking::JoinScope joining;  // the callback may be sending to this thread's windows
    cv_.wait(lock, [&] { return running_ != t; });
    return true;
  }

  bool OnQueueThread() const { return std::this_thread::get_id() == thr_.get_id(); }

  // Starts no callback any more and closes the handles of all timers; with `wait`, or when
  // no callback runs, ends the thread too. False when the thread is left to end after its
  // running callback (Join then).
  bool Stop(bool wait) {
    std::vector<std::shared_ptr<QueueTimer>> timers;
    bool busy;
    {
      std::lock_guard<std::mutex> lock(mtx_);
      stop_ = true;
      cv_.notify_all();
      timers.swap(timers_);
      busy = running_ != nullptr;
    }
    for (auto& t : timers) {
      CloseHandle(t->handle);
      t->queue.reset();  // breaks the timer -> queue cycle
    }
    if (busy && !wait) return false;
    Join();
    return true;
  }

  void Join() {
    if (!thr_.joinable()) return;
    blocking::JoinScope joining;
    thr_.join();
  }

  bool Ended() {
    std::lock_guard<std::mutex> lock(mtx_);
    return ended_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mtx_);
    while (!stop_) {
      std::shared_ptr<QueueTimer> next;
      for (auto& t : timers_) {
        if (t->armed && (!next || t->due < next->due)) next = t;
      }
      if (!next) {
        cv_.wait(lock);
        continue;
      }
      auto now = SteadyClock::now();
      if (next->due > now) {
        cv_.wait_until(lock, next->due);
        continue;
      }
      if (next->period != 0) {
        // Keep the cadence; periods missed behind a slow callback are skipped.
        next->due += std::chrono::milliseconds(next->period);
        if (next->due <= now) next->due = now + std::chrono::milliseconds(next->period);
      } else {
        next->armed = false;
      }
      running_ = next.get();
      lock.unlock();
      next->callback(next->param, TRUE);
      lock.lock();
      running_ = nullptr;
      cv_.notify_all();
    }
    ended_ = true;
  }

  std::mutex mtx_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<QueueTimer>> timers_;
  QueueTimer* running_ = nullptr;
  bool stop_ = false;
  bool ended_ = false;  // Run has returned
  std::thread thr_;  // last: starts after the members above exist
};

// Queues deleted without waiting while a callback ran: each is joined once its thread has
// ended, at the next queue call or at the latest when the process exits.
class RetiredQueues {
 public:
  ~RetiredQueues() {
    for (auto& q : queues_) q->Join();
  }
  void Add(std::shared_ptr<TimerQueue> q) {
    std::lock_guard<std::mutex> lock(mtx_);
    queues_.push_back(std::move(q));
  }
  void JoinEnded() {
    std::vector<std::shared_ptr<TimerQueue>> ended;
    {
      std::lock_guard<std::mutex> lock(mtx_);
      auto keep = std::partition(queues_.begin(), queues_.end(), [](const auto& q) { return !q->Ended(); });
      ended.assign(std::make_move_iterator(keep), std::make_move_iterator(queues_.end()));
      queues_.erase(keep, queues_.end());
    }
    for (auto& q : ended) q->Join();
  }

 private:
  std::mutex mtx_;
  std::vector<std::shared_ptr<TimerQueue>> queues_;
};

// Made by the first such delete, so that it goes early at exit, before what was made earlier
// (and what a late callback may use).
RetiredQueues& Retired() {
  static RetiredQueues retired;
  return retired;
}
std::atomic<bool> g_anyRetired{false};

void Retire(std::shared_ptr<TimerQueue> q) {
  Retired().Add(std::move(q));
  g_anyRetired = true;
}

void JoinRetired() {
  if (g_anyRetired) Retired().JoinEnded();
}

// The process's default queue; never deleted.
std::shared_ptr<TimerQueue> DefaultQueue() {
  static auto* q = new std::shared_ptr<TimerQueue>(std::make_shared<TimerQueue>());
  return *q;
}

std::shared_ptr<TimerQueue> QueueOf(HANDLE h) {
  if (h == nullptr) return DefaultQueue();
  return LookupHandleAs<TimerQueue>(h);
}

bool CompletionOk(HANDLE ev) {
  if (ev == nullptr || ev == INVALID_HANDLE_VALUE) return true;
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

// A delete that did not wait for a running callback: FALSE with ERROR_IO_PENDING.
BOOL Pending() {
  SetLastError(ERROR_IO_PENDING);
  return FALSE;
}

}  // namespace

HANDLE CreateTimerQueue() {
  JoinRetired();
  return InsertHandle(std::make_shared<TimerQueue>(), 0);
}

BOOL CreateTimerQueueTimer(HANDLE* phNewTimer, HANDLE TimerQueue, WAITORTIMERCALLBACK Callback,
                           void* Parameter, DWORD DueTime, DWORD Period, ULONG Flags) {
  if (phNewTimer == nullptr || Callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = QueueOf(TimerQueue);
  if (!q) return FALSE;
  if (Flags & WT_EXECUTEONLYONCE) Period = 0;
  *phNewTimer = q->Add(q, Callback, Parameter, DueTime, Period)->handle;
  return TRUE;
}

BOOL ChangeTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, ULONG DueTime, ULONG Period) {
  auto q = QueueOf(TimerQueue);
  auto t = LookupHandleAs<QueueTimer>(Timer);
  if (!q || !t) return FALSE;
  if (t->queue != q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q->Change(t.get(), DueTime, Period);
  return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE TimerQueue, HANDLE Timer, HANDLE CompletionEvent) {
  if (!CompletionOk(CompletionEvent)) return FALSE;
  auto q = QueueOf(TimerQueue);
  auto t = LookupHandleAs<QueueTimer>(Timer);
  if (!q || !t) return FALSE;
  if (t->queue != q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool idle = q->Remove(t.get(), CompletionEvent == INVALID_HANDLE_VALUE);
  CloseHandle(Timer);
  t->queue.reset();
  return idle ? TRUE : Pending();
}

BOOL DeleteTimerQueueEx(HANDLE TimerQueue, HANDLE CompletionEvent) {
  if (!CompletionOk(CompletionEvent)) return FALSE;
  auto q = LookupHandleAs<class TimerQueue>(TimerQueue);
  if (!q) return FALSE;
  if (q->OnQueueThread()) {
    // Its own callback would wait for itself.
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  CloseHandle(TimerQueue);
  JoinRetired();
  if (q->Stop(CompletionEvent == INVALID_HANDLE_VALUE)) return TRUE;
  Retire(std::move(q));
  return Pending();
}

BOOL DeleteTimerQueue(HANDLE TimerQueue) { return DeleteTimerQueueEx(TimerQueue, nullptr); }
