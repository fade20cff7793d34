// Waits that concern the windowing layer, for the layers below it (base, kernel, net,
// serial), which link no toolkit: the windowing layer installs plain function hooks, and
// without them every wait here is the plain wait.
//
// Pumping: the GUI thread that waits inside a ui::BlockedScope (a socket wait, a named-mutex
// wait, a serial read or write, Sleep) keeps its windows painting and the busy bar moving,
// while user input, posted messages and timers wait for the scope's end. Such a wait runs in
// pieces of at most kPumpSliceMs with one paint-only pump after each, and keeps whatever place
// it holds meanwhile (a named-mutex waiter stays in the mutex's queue of waiters).
//
// Joins: a thread that waits for other threads to end (WorkerThread::Join, a timer delete
// waiting for its callback) marks the wait with a JoinScope. While the GUI thread is so
// marked it serves no window message, and a worker's SendMessage to it gives up (returns
// 0) instead of waiting: the worker being joined may be the sender.
#pragma once

#include <functional>
#include "platform/base/wintypes.h"

namespace blocking {

struct Hooks {
  // The calling thread begins a wait for other threads to end: true when the hook counted it,
  // and then joinEnds is called once at its end. What was counted travels with the wait, not
  // with the thread: a wait may begin after the thread's thread-locals are gone (a static
  // destructor joining a thread at exit, a thread-local's destructor at thread end).
  bool (*joinBegins)() = nullptr;
  void (*joinEnds)() = nullptr;
  // Pumps the calling thread's windows once (painting only) and returns true when it is the
  // GUI thread inside a blocked scope; false at once on any other thread.
  bool (*pump)() = nullptr;
};
// Installs the hooks (null members: none); called once by the windowing layer.
void SetHooks(const Hooks& hooks);

class JoinScope {
 public:
  JoinScope();
  ~JoinScope();
  JoinScope(const JoinScope&) = delete;
  JoinScope& operator=(const JoinScope&) = delete;

 private:
  void (*end_)();  // set when the beginning was counted: the hook that saw it sees the end
};

constexpr DWORD kPumpSliceMs = 10;

// The pump hook: true (after one pump) when the calling thread pumps while it waits.
bool Pump();

// A wait of up to ms (INFINITE: without limit; real time) through step(piece), which waits
// at most `piece` ms (INFINITE: without limit) and returns true when the wait is over. On a
// thread that pumps the steps are pieces of kPumpSliceMs with a pump after each; elsewhere,
// and for ms 0, one step takes the whole time. True when a step did; false when the time ran
// out.
bool WaitInPieces(DWORD ms, const std::function<bool(DWORD piece)>& step);

}  // namespace blocking
