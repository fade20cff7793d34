// The process side of the windowing layer: starting the GUI, the main window slot,
// the GUI-thread check, resources by numeric id, and the one mechanism by which a
// blocking operation on the GUI thread keeps the windows painting.
//
// Blocking on the GUI thread: code that waits on the GUI thread (a device exchange, a
// request to the server, a sleep) keeps its order of steps. Such waits run inside a
// ui::BlockedScope and wait with ui::WaitPumping / ui::SleepPumping / ui::WaitReadablePumping,
// or with the lower layers' own waits, which pump the same way inside a scope
// (platform/base/blocking.h: UDP_SOCKET's receives, named-mutex waits, serial reads and
// writes, Sleep). The pump
// covers only painting and the layer's own frame requests (the busy bar's frames); user input stays
// queued (and reaches disabled windows, which drop it), and the program's posted messages
// and WM_TIMERs are held back until the outermost scope ends, as they would wait on a
// blocked Windows thread. A modal dialog opened inside a scope suspends it while it runs.
//
// SendMessage from another thread: windows live on the GUI thread, so a worker's send is
// queued to it and runs at its next pump (the event loop, a modal loop, ProcessPending or
// the paint-only pump of a blocked wait); the worker waits for the result. It gives up and
// returns 0 (nothing logged, the message never delivered) while the GUI thread cannot serve:
// while it waits for threads to end (a blocking::JoinScope: WorkerThread::Join, a timer
// delete waiting for its callback), after PostQuitMessage until a loop runs again, or
// without an application. So a worker may send while the GUI thread joins it; a worker
// that must not lose its message posts it instead.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include "platform/ui/winuser.h"

class CWnd;

namespace ui {

// Creates the Qt application if there is none (argv from the program); returns false
// when no display platform can be opened.
bool EnsureApp();
// Runs the event loop until PostQuitMessage; returns its exit code.
int RunMessageLoop();
bool IsGuiThread();

// The program's main window (MFC's AfxGetMainWnd); modal dialogs without a parent are
// owned by it and disable it while they run.
void SetMainWnd(CWnd* wnd);

// The folder of the running program, ending in '/', and its full path.
std::string ProgramDir();
std::string ProgramPath();

// Resources by numeric id: PNG or BMP files registered at start-up.
void RegisterImageResource(UINT id, const std::string& path);
std::string ImageResourcePath(UINT id);
// String resources by numeric id (LoadStringW), registered at start-up.
void RegisterStringResource(UINT id, const std::u16string& text);

class BlockedScope {
 public:
  BlockedScope();
  ~BlockedScope();
  BlockedScope(const BlockedScope&) = delete;
  BlockedScope& operator=(const BlockedScope&) = delete;
};
bool IsBlocked();
// Processes pending painting and frame requests once (no user input, no held messages).
void PumpPaintOnly();
// Waits up to ms milliseconds for ready() on the GUI thread while pumping painting;
// returns ready()'s last value. On another thread it only waits.
bool WaitPumping(const std::function<bool()>& ready, DWORD ms);
void SleepPumping(DWORD ms);
// Waits up to ms milliseconds (INFINITE: without limit) for the descriptor to become
// readable; true when it is. On the GUI thread it paints meanwhile, as the lower layers'
// waits do (blocking.h), and what is readable already is taken before any painting; it wakes
// as soon as the descriptor is readable. On another thread it only waits.
bool WaitReadablePumping(int fd, DWORD ms);

// Delivers everything that is due now (posted messages, timers, paint); tests use it.
void ProcessPending();

// Tests: answers the system's message boxes (MessageBoxA/W) instead of showing them.
using SystemBoxHook = std::function<int(const std::u16string& text, const std::u16string& caption, UINT type)>;
void SetSystemBoxHook(SystemBoxHook hook);

}  // namespace ui

CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The string resource `id` (ui::RegisterStringResource; the instance is not used) into buf,
// cut to max - 1 characters and terminated; its length, 0 when there is none.
int LoadStringW(HINSTANCE inst, UINT id, WCHAR* buf, int max);
#define MAKEINTRESOURCEW(id) reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(id))
#define IS_INTRESOURCE(p) ((reinterpret_cast<std::uintptr_t>(p) >> 16) == 0)
