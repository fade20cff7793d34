// SendMessage from other threads (the rule is in ui_app.h). The request is queued to the GUI
// thread and the sender waits for its answer, or gives up while the GUI thread cannot serve.
// A request given up is never run later: its parameters may point into the sender's frame.
#include <QCoreApplication>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

struct CrossSend {
  enum Stage { kQueued, kRunning, kDone, kDropped };
  MSG msg{};
  LRESULT result = 0;
  Stage stage = kQueued;
};

std::mutex g_lock;  // the stages, and the GUI thread's state below
// Never destroyed: joins in static destructors at exit still notify it.
std::condition_variable& g_changed = *new std::condition_variable;
int g_guiJoins = 0;      // nested JoinScopes of the GUI thread
bool g_guiQuit = false;  // PostQuitMessage, or the application went, until a loop runs again

bool GuiCannotServe() { return g_guiJoins > 0 || g_guiQuit; }

void Serve(const std::shared_ptr<CrossSend>& rq) {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    if (rq->stage != CrossSend::kQueued) return;
    rq->stage = CrossSend::kRunning;
  }
  const LRESULT r = SendMessage(rq->msg.hwnd, rq->msg.message, rq->msg.wParam, rq->msg.lParam);
  {
    std::lock_guard<std::mutex> lk(g_lock);
    rq->result = r;
    rq->stage = CrossSend::kDone;
  }
  g_changed.notify_all();
}

}  // namespace

LRESULT SendFromThread(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !hwnd) return 0;
  auto rq = std::make_shared<CrossSend>();
  rq->msg = MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}};
  std::unique_lock<std::mutex> lk(g_lock);
  if (GuiCannotServe()) return 0;
  QMetaObject::invokeMethod(
      app, [rq] { Serve(rq); }, Qt::QueuedConnection);
  // A request the GUI thread has begun is waited for to the end (it uses the parameters).
  g_changed.wait(
      lk, [&] { return rq->stage == CrossSend::kDone || (rq->stage == CrossSend::kQueued && GuiCannotServe()); });
  if (rq->stage == CrossSend::kDone) return rq->result;
  rq->stage = CrossSend::kDropped;
  return 0;
}

bool BeginGuiJoin() {
  if (!IsGuiThread()) return false;
  {
    std::lock_guard<std::mutex> lk(g_lock);
    ++g_guiJoins;
  }
  g_changed.notify_all();
  return true;
}

void EndGuiJoin() {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    --g_guiJoins;
  }
  g_changed.notify_all();
}

void SetGuiServing(bool serving) {
  {
    std::lock_guard<std::mutex> lk(g_lock);
    g_guiQuit = !serving;
  }
  g_changed.notify_all();
}

}  // namespace ui
