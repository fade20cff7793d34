// Waits that concern the windowing layer, for the layers below it (base, kernel, net,
// serial), which link no toolkit: the windowing layer installs plain function hooks, and
// without them every wait here is the plain wait.
//
// Joins: a thread that waits for other threads to end (WorkerThread::Join, a timer delete
// waiting for its callback) marks the wait with a JoinScope. While the GUI thread is so
// marked it serves no window message, and a worker's SendMessage to it gives up (returns
// 0) instead of waiting: the worker being joined may be the sender.
#pragma once

#include "platform/base/wintypes.h"

namespace blocking {

struct Hooks {
  // The calling thread begins (true) or ends (false) a wait for other threads to end.
  void (*join)(bool begins) = nullptr;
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
  void (*join_)(bool);  // the hook that saw the beginning sees the end
};

}  // namespace blocking
