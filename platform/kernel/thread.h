// Worker threads that end by themselves, in place of threads the Windows programs end
// with TerminateThread: the owner asks for a stop (a flag, a wake hook such as closing a
// socket, and a wake of StopWait sleepers), then joins with a time-out. A join that
// times out returns false and leaves the thread running, so the owner can log it; the
// thread is never killed. Not given: suspension, priorities, thread-local exits.
#pragma once

#include <functional>
#include <memory>
#include "platform/base/wintypes.h"

DWORD GetCurrentThreadId();

class WorkerThread {
 public:
  using Body = std::function<void(WorkerThread& self)>;

  WorkerThread();
  // Asks for a stop and waits for the end without a limit (join first to bound it).
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts the body on a new thread; `wake` (optional) is run by RequestStop to break a
  // blocking call of the body. False when a thread of this object still runs or the
  // thread cannot be created (last error set).
  bool Start(Body body, std::function<void()> wake = {});
  // Clears the run flag, runs the wake hook and wakes StopWait.
  void RequestStop();
  bool StopRequested() const;
  // For the body: sleeps up to ms; true when a stop is requested (then at once).
  bool StopWait(DWORD ms);
  // True when the thread has ended (or never ran); false when ms passed first. The wait is
  // a blocking::JoinScope: the body's sends to this thread's windows give up meanwhile.
  bool Join(DWORD ms);
  // True while the body runs.
  bool Running() const;
  // The body's thread id (0 before start).
  DWORD ThreadId() const;

 private:
  struct State;
  std::shared_ptr<State> st_;
};
