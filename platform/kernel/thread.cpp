// Worker threads (see thread.h). The end of a body is signalled under the state's lock,
// so a join with a time-out needs no help from the thread library.
#include "thread.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include "platform/base/blocking.h"
#include "platform/base/lasterror.h"

DWORD GetCurrentThreadId() { return static_cast<DWORD>(syscall(SYS_gettid)); }

struct WorkerThread::State {
  std::mutex mtx;
  std::condition_variable cv;
  bool stop = false;
  bool running = false;
  DWORD tid = 0;
  std::function<void()> wake;
  std::thread thr;
};

namespace {

// Waits on cv until pred or ms (INFINITE: no limit); returns pred().
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Pred pred) {
  if (ms == INFINITE) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

}  // namespace

WorkerThread::WorkerThread() : st_(std::make_shared<State>()) {}

WorkerThread::~WorkerThread() {
  RequestStop();
  if (!Join(INFINITE)) {
    // Destroyed by its own body: the thread ends right after; nobody can join it.
    std::lock_guard<std::mutex> lock(st_->mtx);
    if (st_->thr.joinable()) st_->thr.detach();
  }
}

bool WorkerThread::Start(Body body, std::function<void()> wake) {
  std::unique_lock<std::mutex> lock(st_->mtx);
  if (st_->running) {
    SetLastError(ERROR_BUSY);
    return false;
  }
  if (st_->thr.joinable()) st_->thr.join();  // an earlier body that has ended
  st_->stop = false;
  st_->running = true;
  st_->tid = 0;
  st_->wake = std::move(wake);
  std::shared_ptr<State> st = st_;
  try {
    st_->thr = std::thread([this, st, body = std::move(body)] {
      {
        std::lock_guard<std::mutex> l(st->mtx);
        st->tid = GetCurrentThreadId();
      }
      body(*this);
      std::lock_guard<std::mutex> l(st->mtx);
      st->running = false;
      st->cv.notify_all();
    });
  } catch (const std::system_error& e) {
    st_->running = false;
    SetLastErrorFromErrno(e.code().value());
    return false;
  }
  return true;
}

void WorkerThread::RequestStop() {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(st_->mtx);
    st_->stop = true;
    st_->cv.notify_all();
    if (st_->running) wake = st_->wake;
  }
  if (wake) wake();  // outside the lock: the hook may take the body's locks
}

bool WorkerThread::StopRequested() const {
  std::lock_guard<std::mutex> lock(st_->mtx);
  return st_->stop;
}

bool WorkerThread::StopWait(DWORD ms) {
  std::unique_lock<std::mutex> lock(st_->mtx);
  return WaitFor(st_->cv, lock, ms, [&] { return st_->stop; });
}

bool WorkerThread::Join(DWORD ms) {
  blocking::JoinScope joining;  // a body sending to this thread's windows gives up
  std::unique_lock<std::mutex> lock(st_->mtx);
  if (st_->thr.joinable() && st_->thr.get_id() == std::this_thread::get_id()) return false;
  if (!WaitFor(st_->cv, lock, ms, [&] { return !st_->running; })) return false;
  std::thread thr = std::move(st_->thr);
  lock.unlock();
  if (thr.joinable()) thr.join();
  return true;
}

bool WorkerThread::Running() const {
  std::lock_guard<std::mutex> lock(st_->mtx);
  return st_->running;
}

DWORD WorkerThread::ThreadId() const {
  std::lock_guard<std::mutex> lock(st_->mtx);
  return st_->tid;
}
