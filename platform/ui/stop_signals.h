// A stop asked from outside (SIGINT, SIGTERM, SIGHUP) ends a program's GUI wherever it is:
// in the main loop, in a modal dialog or box, in a dialog's initialisation, or in a blocked
// wait that pumps. The signal handler only writes the signal's number to a pipe; a socket
// notifier on the pipe's other end, served by every event loop of the GUI thread, then
// calls the program's stop function once, ends every modal dialog on the stack (also one
// still initialising) and every message box with IDCANCEL, the innermost first, and quits
// the event loop when no modal dialog runs. A modal dialog or message box that starts after
// the stop ends at once with IDCANCEL.
#pragma once

#include <functional>

namespace ui {

// Sets the handlers (again after a library replaced them; the pipe, the notifier and the
// stop function stay). Needs the application (EnsureApp) and, the first time, the GUI
// thread; false when the pipe cannot be made.
// Every modal loop sets them again before it runs.
bool InstallStopSignals(std::function<void(int sig)> onStop);
// Whether a stop was asked (and served on the GUI thread).
bool StopRequested();
// Tests: the earlier handlers back, the stop forgotten, the stop function dropped.
void ResetStopSignals();

}  // namespace ui
