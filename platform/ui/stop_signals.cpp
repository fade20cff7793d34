// Stop signals through a self-pipe (see stop_signals.h).
#include "platform/ui/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cerrno>

#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/winuser.h"

namespace ui {
namespace {

// The way of a stop runs from VstUiStopSignalHandler through g_pipe to OnPipe, which the notifier
// calls from the event loop. InstallStopSignals makes the pipe and the notifier when they are
// missing and then sets the handlers; RenewStopSignals repeats just that last step.
// ResetStopSignals puts the dispositions of g_before back and keeps the pipe. g_stopped latches
// the first stop until that reset.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kNumSignals = sizeof kSignals / sizeof kSignals[0];

int g_pipe[2] = {-1, -1};
QSocketNotifier* g_notifier = nullptr;
std::function<void(int)> g_onStop;
bool g_stopped = false;
// True while g_before holds the earlier dispositions; a repeated SetHandlers must not overwrite
// them with this file's own handler.
bool g_saved = false;
struct sigaction g_before[kNumSignals];

// Runs in signal context, so it does no more than write(), which is async-signal-safe, and keeps
// errno for the code it interrupted.
extern "C" void VstUiStopSignalHandler(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = ::write(g_pipe[1], &b, 1);  // a full pipe has a stop waiting already
  (void)n;
  errno = saved;
}

void SetHandlers() {
  struct sigaction sa = {};
  sa.sa_handler = VstUiStopSignalHandler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < kNumSignals; ++i) sigaction(kSignals[i], &sa, g_saved ? nullptr : &g_before[i]);
  g_saved = true;
}

void OnPipe() {
  unsigned char b[64];
  ssize_t n = ::read(g_pipe[0], b, sizeof b);
  if (n <= 0 || g_stopped) return;
  g_stopped = true;
  if (g_onStop) g_onStop(b[0]);
  // Boxes of Qt's own (the system's message boxes) end with the dialogs around them.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->done(QMessageBox::Cancel);
  if (EndModalStack(IDCANCEL) == 0) PostQuitMessage(0);
}

}  // namespace

bool InstallStopSignals(std::function<void(int)> onStop) {
  if (!QCoreApplication::instance()) return false;
  if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  if (!g_notifier && IsGuiThread()) {
    g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(g_notifier, &QSocketNotifier::activated, [] { OnPipe(); });
    // The application may go before the process ends (tests): the notifier goes with it.
    QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
  }
  if (onStop) g_onStop = std::move(onStop);
  SetHandlers();
  return true;
}

bool StopRequested() { return g_stopped; }

void ResetStopSignals() {
  if (g_saved)
    for (int i = 0; i < kNumSignals; ++i) sigaction(kSignals[i], &g_before[i], nullptr);
  g_saved = false;
  g_stopped = false;
  g_onStop = nullptr;
  // Drains stops still waiting, which would otherwise be served after the reset; O_NONBLOCK ends
  // the loop on an empty pipe.
  if (g_pipe[0] >= 0) {
    unsigned char b[64];
    while (::read(g_pipe[0], b, sizeof b) > 0) {
    }
  }
}

void RenewStopSignals() {
  if (g_saved) SetHandlers();
}

}  // namespace ui
