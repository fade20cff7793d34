// Timer queues (see timer_queue.h). A queue owns its thread and its timers; the timer
// handles of the handle table refer to the timers, so a deleted queue's timers cannot be
// reached any more.
#include "timer_queue.h"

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
  ~TimerQueue() override { Stop(); }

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

  // Takes the timer out and waits for its running callback (unless we are that callback).
  void Remove(QueueTimer* t) {
    std::unique_lock<std::mutex> lock(mtx_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->get() == t) {
        timers_.erase(it);
        break;
      }
    }
    if (!OnQueueThread()) {
      blocking::JoinScope joining;  // the callback may be sending to this thread's windows
      cv_.wait(lock, [&] { return running_ != t; });
    }
  }

  bool OnQueueThread() const { return std::this_thread::get_id() == thr_.get_id(); }

  // Ends the thread (after a running callback) and closes the handles of all timers.
  void Stop() {
    std::vector<std::shared_ptr<QueueTimer>> timers;
    {
      std::lock_guard<std::mutex> lock(mtx_);
      stop_ = true;
      cv_.notify_all();
      timers.swap(timers_);
    }
    if (thr_.joinable()) {
      blocking::JoinScope joining;
      thr_.join();
    }
    for (auto& t : timers) {
      CloseHandle(t->handle);
      t->queue.reset();  // breaks the timer -> queue cycle
    }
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
  }

  std::mutex mtx_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<QueueTimer>> timers_;
  QueueTimer* running_ = nullptr;
  bool stop_ = false;
  std::thread thr_;  // last: starts after the members above exist
};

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

}  // namespace

HANDLE CreateTimerQueue() { return InsertHandle(std::make_shared<TimerQueue>(), 0); }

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
  q->Remove(t.get());
  CloseHandle(Timer);
  t->queue.reset();
  return TRUE;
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
  q->Stop();
  return TRUE;
}

BOOL DeleteTimerQueue(HANDLE TimerQueue) { return DeleteTimerQueueEx(TimerQueue, nullptr); }
