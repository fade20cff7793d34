// The Win32 functions of input and the system: focus, capture, mouse tracking, the cursor,
// the window under a point, timers, key state, system metrics and monitors.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/wnd.h"

using namespace ui;

// Answers Win32 input and system calls from two sources: the window records found through State()
// and Qt's global state. The focus and the capture are plain handles in g_focus and g_capture,
// checked against the window records at each read, so a handle whose window is gone reads as 0.
// Hit testing walks g_topOrder and then the child lists, and timers are passed on to the shared
// timer helpers. A monitor handle is an index into Qt's screen list plus one, so it holds only as
// long as that list keeps its order.
HWND GetDesktopWindow() { return 0; }
HWND GetFocus() { return State(g_focus) ? g_focus : 0; }

HWND SetFocus(HWND hwnd) {
  const HWND old = GetFocus();
  // A handle that names no window leaves the focus where it is. 0 is let through to SetFocusCore,
  // as a request to focus no window.
  if (hwnd && !State(hwnd)) return 0;
  SetFocusCore(hwnd, true);
  return old;
}

HWND GetCapture() { return State(g_capture) ? g_capture : 0; }
// Capture is recorded for the code that asks for it; Qt's own implicit grab during a
// press already sends the release to the pressed window. The window that loses the capture
// hears it (WM_CAPTURECHANGED with the new capture window, 0 when released).
HWND SetCapture(HWND hwnd) {
  const HWND old = GetCapture();
  // Stored before the loser is told, so a GetCapture() in its WM_CAPTURECHANGED handler already
  // sees the new state.
  g_capture = hwnd;
  if (old && old != hwnd)
    if (WndState* os = State(old)) Dispatch(os, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(hwnd));
  return old;
}
BOOL ReleaseCapture() {
  const HWND old = GetCapture();
  // Cleared before the message: a handler that calls ReleaseCapture() again finds no old window,
  // and the message is not sent twice.
  g_capture = 0;
  if (WndState* os = State(old)) Dispatch(os, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  WndState* s = State(tme->hwndTrack);
  if (!s) return FALSE;
  // Tested first, so TME_CANCEL together with TME_LEAVE withdraws the request instead of making
  // one.
  if (tme->dwFlags & TME_CANCEL) {
    s->trackLeave = false;
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) {
    s->trackLeave = true;
    if (!s->mouseInside) {
      // The mouse is already outside: the leave comes at once.
      s->trackLeave = false;
      // Posted rather than sent, so the caller returns from TrackMouseEvent before its leave
      // handler runs.
      PostMessage(s->hwnd, WM_MOUSELEAVE, 0, 0);
    }
  }
  return TRUE;
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  // While a mouse event is handled the cursor is where that event happened (synthetic input
  // of tests included); otherwise it is the pointer's position now.
  if (auto* me = dynamic_cast<QMouseEvent*>(CurrentQtEvent())) {
    // The position is fractional and the casts drop the fraction: 10.7 becomes 10.
    const QPointF g = me->globalPosition();
    *pt = POINT{static_cast<LONG>(g.x()), static_cast<LONG>(g.y())};
    return TRUE;
  }
  const QPoint p = QCursor::pos();
  *pt = POINT{p.x(), p.y()};
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  QCursor::setPos(x, y);
  return TRUE;
}

namespace {
// Goes down to the deepest visible child under the point; at each level the first hit in the child
// list wins, and with no hit the window itself is the answer. The point stays in screen
// coordinates all the way, as GetWindowRect gives those for children too.
HWND ChildFromPoint(WndState* s, POINT screen) {
  for (HWND c : s->children) {
    WndState* cs = State(c);
    if (!cs || !cs->visible) continue;
    RECT r;
    GetWindowRect(c, &r);
    if (PtInRect(&r, screen)) return ChildFromPoint(cs, screen);
  }
  return s->hwnd;
}
}  // namespace

HWND WindowFromPoint(POINT pt) {
  std::vector<HWND> order = g_topOrder;
  // The list runs from back to front, so the reverse walk meets the frontmost window first.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WndState* s = State(*it);
    // A window with a host is shown inside that host, so the host answers for the point.
    if (!s || !s->visible || s->host) continue;
    if ((s->exStyle & WS_EX_TRANSPARENT) && s->layered) continue;  // click-through
    RECT r;
    GetWindowRect(*it, &r);
    if (PtInRect(&r, pt)) return ChildFromPoint(s, pt);
  }
  return 0;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  if (!hwnd) return StartThreadTimer(ms, proc);
  WndState* s = State(hwnd);
  if (!s) return 0;
  StartTimer(s, id, ms, proc);
  // 0 would mean failure, so a timer started with id 0 reports 1.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!TimerExists(hwnd, id)) return FALSE;
  if (!hwnd) {
    StopTimer(nullptr, id);
    return TRUE;
  }
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  StopTimer(s, id);
  return TRUE;
}

SHORT GetKeyState(int vk) {
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  bool down = false;
  if (vk == VK_MENU) down = m & Qt::AltModifier;
  else if (vk == VK_CONTROL) down = m & Qt::ControlModifier;
  else if (vk == VK_SHIFT) down = m & Qt::ShiftModifier;
  else if (vk == VK_LBUTTON) down = QGuiApplication::mouseButtons() & Qt::LeftButton;
  // The high bit makes the result negative (-32768), so tests by "< 0" and by "& 0x8000" both
  // work. The toggle bit is not reported.
  return down ? static_cast<SHORT>(0x8000) : 0;
}
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

int GetSystemMetrics(int index) {
  EnsureApp();
  QScreen* scr = QGuiApplication::primaryScreen();
  const QRect g = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 15;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return ScrollBarExtent();  // the bars of the windows' non-client strips
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || !out) return FALSE;
  EnsureApp();
  QScreen* scr = QGuiApplication::primaryScreen();
  // QRect::right() is left + width - 1, while a RECT's right edge is exclusive; hence left + width
  // below.
  const QRect a = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
  *static_cast<RECT*>(out) = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rc, DWORD) {
  EnsureApp();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return 0;
  int best = 0;
  // Below any real area, so the first screen is taken even when nothing overlaps or rc is null.
  long bestArea = -1;
  for (int i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    // QRect takes both corners as inclusive: a RECT from 0 to 100 becomes 0 to 99, again 100 wide.
    const QRect r = rc ? QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)) : QRect();
    const QRect in = g.intersected(r);
    const long area = in.isEmpty() ? 0 : static_cast<long>(in.width()) * in.height();
    // A tie keeps the earlier screen. With two screens 1920 wide side by side, a rect from 1900 to
    // 2100 has 20 columns on the first and 180 on the second, so the result is 2.
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  return static_cast<HMONITOR>(best + 1);
}

BOOL GetMonitorInfoW(HMONITOR mon, MONITORINFO* mi) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (!mi || mon == 0 || mon > static_cast<HMONITOR>(screens.size())) return FALSE;
  QScreen* s = screens[static_cast<int>(mon) - 1];
  const QRect g = s->geometry(), a = s->availableGeometry();
  mi->rcMonitor = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  mi->rcWork = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  mi->dwFlags = (s == QGuiApplication::primaryScreen()) ? 1 : 0;
  return TRUE;
}

// The handle is the resource id itself, which lets SetCursor compare it with the IDC_ values.
HCURSOR LoadCursorW(HINSTANCE, std::uintptr_t id) { return static_cast<HCURSOR>(id); }

HCURSOR SetCursor(HCURSOR cursor) {
  // The cursor is set on the window whose message is being handled; outside a message there is no
  // such window and nothing changes.
  const MSG* m = CWnd::GetCurrentMessage();
  WndState* s = m ? State(m->hwnd) : nullptr;
  if (!s || !s->widget) return 0;
  const HCURSOR old = s->cursor;
  s->cursor = cursor;
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (cursor == IDC_HAND) shape = Qt::PointingHandCursor;
  else if (cursor == IDC_WAIT) shape = Qt::WaitCursor;
  s->widget->setCursor(shape);
  return old;
}

BOOL MessageBeep(UINT) {
  QApplication::beep();
  return TRUE;
}
