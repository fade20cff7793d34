// The Win32 functions of a window's state and place: visibility, enabling, painting requests,
// position and z-order, coordinates, the window tree, window longs, class name and text.
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/wnd.h"

using namespace ui;

// Holds a window's state in its WndState record and brings the Qt widget into line with it.
// ShowWindow, SetWindowPos and the other setters change the record, send the Win32 messages
// through Dispatch and update the widget, while the getters mostly read the record alone. A
// message handler may destroy the window, which is why handles are looked up again with State()
// after many of the sends. A layered window that has a host is drawn by the host's widget, so
// changes to it end in a repaint of the host. Text goes through messages, which leaves the answer
// to the window's procedure.
BOOL IsWindow(HWND hwnd) { return State(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
  // Each window on the way up must be visible, and the walk succeeds on reaching one that is not a
  // child. A child whose parent is gone falls out of the loop as not visible.
  for (WndState* s = State(hwnd); s; s = s->IsChild() ? State(s->parent) : nullptr) {
    if (!s->visible) return FALSE;
    if (!s->IsChild()) return TRUE;
  }
  return FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WndState* s = State(hwnd);
  return s && s->enabled;
}

BOOL IsIconic(HWND hwnd) {
  WndState* s = State(hwnd);
  return s && s->minimized;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  // The walk follows parent links of child windows only, so a popup does not count as a child of
  // its owner, nor a window as a child of itself.
  for (WndState* s = State(hwnd); s && s->IsChild(); s = State(s->parent))
    if (s->parent == parent) return TRUE;
  return FALSE;
}

namespace {
void SendPosChanged(WndState* s, UINT flags) {
  // Place and size are read from the record, so callers must have updated it before this.
  WINDOWPOS wp{s->hwnd, 0, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), flags};
  Dispatch(s, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

void ShowWidget(WndState* s, bool show, bool activate, bool keepActive = false) {
  // A guest has no visible widget of its own: showing and hiding it both come down to repainting
  // its host.
  if (!s->widget || s->host) {
    if (WndState* hs = State(s->host)) {
      SyncGeometry(hs);
      if (hs->widget) hs->widget->update();
    }
    return;
  }
  if (show) {
    // The geometry goes first, so the widget does not appear at its old place and then jump.
    SyncGeometry(s);
    if (!s->IsChild()) {
      // keepActive (SW_SHOWNOACTIVATE): the active window keeps the activation and the focus.
      if (activate) s->widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
      else if (keepActive) s->widget->setAttribute(Qt::WA_ShowWithoutActivating, true);
      // With neither activate nor keepActive, as for SW_SHOWNA, the attribute stays as it was.
      s->widget->show();
      RaiseTopLevel(s->hwnd);
      // A WS_EX_NOACTIVATE window is still shown and raised, but does not become g_active.
      if (activate && !(s->exStyle & WS_EX_NOACTIVATE)) {
        s->widget->activateWindow();
        g_active = s->hwnd;
      }
    } else {
      s->widget->show();
    }
  } else {
    s->widget->hide();
  }
}
// The visible popups owned by a window that is minimised hear SW_PARENTCLOSING and hide; at
// its restoring those hear SW_PARENTOPENING and show again.
void ShowOwnedPopups(HWND owner, bool show) {
  // A copy, because the handlers and RaiseTopLevel can change g_topOrder during the loop.
  for (HWND o : std::vector<HWND>(g_topOrder)) {
    WndState* os = State(o);
    if (!os || os->owner != owner || os->IsChild()) continue;
    if (!show && os->visible) {
      Dispatch(os, WM_SHOWWINDOW, FALSE, SW_PARENTCLOSING);
      // The handler may have destroyed the popup or hidden it itself. One it hid must not be
      // marked, or the restoring would bring it back.
      if (!(os = State(o)) || !os->visible) continue;
      os->visible = false;
      // Marks the popups hidden here, so that a popup the program had hidden earlier stays hidden
      // when the owner is restored.
      os->hiddenByOwner = true;
      ShowWidget(os, false, false);
      // The focus must not stay in a popup that is no longer seen, nor in one of its children.
      if (g_focus && (g_focus == o || IsChild(o, g_focus))) SetFocusCore(0, false);
    } else if (show && os->hiddenByOwner && !os->visible) {
      os->hiddenByOwner = false;
      Dispatch(os, WM_SHOWWINDOW, TRUE, SW_PARENTOPENING);
      if (!(os = State(o))) continue;
      os->visible = true;
      // Shown without activation, so the popups do not take it from the owner being restored.
      ShowWidget(os, true, false, true);
    }
  }
}
// A top-level window or popup that comes into view lies inside the work area, whatever
// place it was given: moved in, its size kept (its top left corner kept in view when it is
// larger). Without a window manager nothing else would keep it on the screen.
void MoveIntoWorkArea(int* x, int* y, int cx, int cy) {
  RECT work{};
  // With a work area from 0 to 1920, a window 300 wide at 1800 goes to min(1800, 1620) = 1620. One
  // 2500 wide gets -580 from the min, and the outer max brings it back to 0, so the left edge
  // wins.
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
  *x = std::max<int>(std::min<int>(*x, work.right - std::max(cx, 0)), work.left);
  *y = std::max<int>(std::min<int>(*y, work.bottom - std::max(cy, 0)), work.top);
}
void KeepInWorkArea(WndState* s) {
  // A child is placed within its parent and a guest is shown inside its host, so neither is held
  // to the work area.
  if (s->IsChild() || s->host) return;
  int x = s->rcWindow.left, y = s->rcWindow.top;
  MoveIntoWorkArea(&x, &y, s->Width(), s->Height());
  if (x == s->rcWindow.left && y == s->rcWindow.top) return;
  // This sends the position messages, whose handlers may destroy the window; ShowWindow looks the
  // handle up again afterwards.
  SetWindowPos(s->hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

BOOL ShowWindow(HWND hwnd, int cmd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  InUse use(hwnd);
  // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
  const BOOL was = s->visible ? TRUE : FALSE;
  switch (cmd) {
    case SW_HIDE:
      if (!s->visible) return was;
      Dispatch(s, WM_SHOWWINDOW, FALSE, 0);
      if (!State(hwnd)) return was;
      // Changed after WM_SHOWWINDOW, so the handler still sees the window as visible.
      s->visible = false;
      ShowWidget(s, false, false);
      SendPosChanged(s, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) SetFocusCore(0, false);
      return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      s->minimized = true;
      if (!s->visible) {
        Dispatch(s, WM_SHOWWINDOW, TRUE, 0);
        // A minimised window counts as visible: IsWindowVisible can stay TRUE while IsIconic tells
        // the difference.
        s->visible = true;
      }
      if (s->widget && !s->IsChild()) s->widget->showMinimized();
      SendPosChanged(s, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      if (!s->IsChild()) ShowOwnedPopups(hwnd, false);
      return was;
    default: {
      const bool activate = !(cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE);
      // Worked out before the next line clears minimized; read afterwards, a restore would look
      // like a plain show.
      const bool restoring = s->minimized && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOW);
      if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) s->minimized = false;
      // A window already in view gets no messages here; at most it is raised and activated.
      if (s->visible && !restoring) {
        if (activate && !s->IsChild()) ShowWidget(s, true, true);
        return was;
      }
      if (!s->visible) {
        // Moved in before WM_SHOWWINDOW and before the widget is shown, so it first appears at its
        // final place.
        KeepInWorkArea(s);
        if (!State(hwnd)) return was;
        Dispatch(s, WM_SHOWWINDOW, TRUE, 0);
        if (!State(hwnd)) return was;
        s->visible = true;
      }
      s->erasePending = true;
      if (s->widget && !s->IsChild() && restoring) s->widget->showNormal();
      ShowWidget(s, true, activate, cmd == SW_SHOWNOACTIVATE);
      // SWP_NOMOVE and SWP_NOSIZE tell the handler that only the visibility changed.
      SendPosChanged(s, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0u : UINT{SWP_NOACTIVATE}));
      if (restoring && !s->IsChild()) ShowOwnedPopups(hwnd, true);
      return was;
    }
  }
}

BOOL UpdateWindow(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  // repaint() paints at once, where update() would only queue a paint. A guest has its host
  // painted instead.
  if (s->widget && s->widget->isVisible()) s->widget->repaint();
  else if (WndState* hs = State(s->host); hs && hs->widget) hs->widget->repaint();
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  // The result says whether the window was disabled before, as Win32 defines it, not whether the
  // call worked.
  const BOOL wasDisabled = s->enabled ? FALSE : TRUE;
  const bool en = enable != FALSE;
  // Without a change no WM_ENABLE is sent.
  if (s->enabled == en) return wasDisabled;
  s->enabled = en;
  // The edit kinds have the state passed on to their Qt widget; for other kinds it is kept in the
  // record and told by WM_ENABLE.
  if ((s->kind == ClassKind::Edit || s->kind == ClassKind::RichEdit) && s->widget) s->widget->setEnabled(en);
  Dispatch(s, WM_ENABLE, en ? TRUE : FALSE, 0);
  // Looked up again, since the WM_ENABLE handler may have destroyed the window.
  if (WndState* t = State(hwnd); t && t->widget) t->widget->update();
  return wasDisabled;
}

namespace {
// What the paints of the window's ancestors now under way cover of it, in its widget's
// coordinates.
QRegion AncestorPaintUnder(WndState* s) {
  QRegion under;
  QWidget* w = s->widget;
  for (WndState* a = s->IsChild() ? State(s->parent) : nullptr; a; a = a->IsChild() ? State(a->parent) : nullptr) {
    // Counts an ancestor only while it is painting and only if its widget really contains this
    // one, which mapTo() needs.
    if (a->paints.empty() || !a->widget || !a->widget->isAncestorOf(w)) continue;
    // Takes a region from the ancestor's window coordinates to its widget's, then to this
    // widget's. With winOrigin at 0,0 and this widget at 30,40, a region starting at 50,50 starts
    // at 20,10 here.
    const QPoint shift = a->winOrigin - w->mapTo(a->widget.data(), QPoint(0, 0));
    for (const PaintTarget* t : a->paints) under += t->region.translated(shift);
  }
  return under;
}
}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  // Only ever set here: a later call without erase does not take back an erase that is still due.
  if (erase) s->erasePending = true;
  QWidget* w = s->widget;
  // rc is in client coordinates while the widget can hold the frame too: with the client origin at
  // 2,20, a rect at 0,0 is updated at 2,20.
  QPoint org = ClientOriginInWidget(s);
  if (!w || s->host) {
    WndState* hs = State(s->host);
    if (!hs || !hs->widget) return TRUE;
    // The whole host is updated for a guest, whatever part rc names.
    hs->widget->update();
    return TRUE;
  }
  QRegion area(rc ? QRect(org.x() + rc->left, org.y() + rc->top, rc->right - rc->left, rc->bottom - rc->top)
                  : QRect(org, QSize(s->rcClient.right - s->rcClient.left, s->rcClient.bottom - s->rcClient.top)));
  // A child invalidated while a parent paints over it is painted after the parent in the same
  // pass; asking Qt again would paint the parent under it once more (it is not opaque), and a
  // parent that invalidates its child in WM_PAINT would never stop painting. Windows, too,
  // leaves the parent alone when a child is invalidated.
  if (!Rendering()) area -= AncestorPaintUnder(s);
  // If the parent's paint covers the whole area, the region is empty and no update is asked for.
  for (const QRect& r : area) w->update(r);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN, UINT flags) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  if (flags & RDW_ERASE) s->erasePending = true;
  if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) {
    if (s->widget && !s->host) {
      // The frame lies outside the client area that InvalidateRect covers, so the whole widget is
      // updated.
      if (flags & RDW_FRAME) s->widget->update();
      else InvalidateRect(hwnd, rc, (flags & RDW_ERASE) ? TRUE : FALSE);
    } else if (WndState* hs = State(s->host); hs && hs->widget) {
      hs->widget->update();
    }
    if (flags & RDW_ALLCHILDREN)
      for (HWND c : s->children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  // Done last, so the immediate paint takes in what was invalidated above. RDW_UPDATENOW is
  // removed for the children, which leaves that paint to the outermost call.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  InUse use(hwnd);
  // A proposal: the WM_WINDOWPOSCHANGING handler may alter it, and place and size are read back
  // from it below.
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // The caller's x and y mean nothing with SWP_NOMOVE. The present place is filled in, so the
  // handler sees real values and the comparison below finds no move; SWP_NOSIZE works the same
  // way.
  if (flags & SWP_NOMOVE) {
    wp.x = s->rcWindow.left;
    wp.y = s->rcWindow.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = s->Width();
    wp.cy = s->Height();
  }
  Dispatch(s, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!State(hwnd)) return FALSE;
  if ((flags & SWP_SHOWWINDOW) && !s->visible && !s->IsChild() && !s->host)
    MoveIntoWorkArea(&wp.x, &wp.y, wp.cx, wp.cy);  // coming into view
  // Compared before rcWindow is overwritten, as the old place and size are lost after that.
  const bool moved = wp.x != s->rcWindow.left || wp.y != s->rcWindow.top;
  const bool sized = wp.cx != s->Width() || wp.cy != s->Height();
  // A negative width or height is stored as an empty size, so right and bottom never lie before
  // left and top.
  s->rcWindow = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
  if (sized || (flags & SWP_FRAMECHANGED)) RecalcClient(s, true);
  if (!State(hwnd)) return FALSE;
  if (!(flags & SWP_NOZORDER) && !s->IsChild()) {
    if (insertAfter == HWND_TOPMOST) s->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) s->exStyle &= ~WS_EX_TOPMOST;
    // The special values sit at the two ends of the handle range, so what lies between HWND_BOTTOM
    // and HWND_NOTOPMOST can be looked up as a window.
    WndState* after = (insertAfter > HWND_BOTTOM && insertAfter < HWND_NOTOPMOST) ? State(insertAfter) : nullptr;
    if (after && s->layered && !after->IsChild() && !after->layered) {
      // A layered window placed directly behind another top-level is shown inside it.
      if (s->host != after->hwnd) {
        // Taken off the old host's list first, so the window is a guest of one host at a time.
        if (WndState* old = State(s->host)) std::erase(old->guests, hwnd);
        s->host = after->hwnd;
        after->guests.push_back(hwnd);
        // The host shows the guest from now on; its own widget would put it on the screen a second
        // time.
        if (s->widget) s->widget->hide();
      }
      std::erase(g_topOrder, hwnd);
      auto pos = std::find(g_topOrder.begin(), g_topOrder.end(), after->hwnd);
      // Inserting just before the host puts the guest directly behind it, as the list runs from
      // back to front: A, Host becomes A, Guest, Host.
      g_topOrder.insert(pos, hwnd);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      RaiseTopLevel(hwnd);
    }
    ApplyWindowFlags(s);
  }
  bool shown = false, hidden = false;
  if ((flags & SWP_SHOWWINDOW) && !s->visible) {
    // The showing is only noted here. The widget follows after SyncGeometry, so it comes up with
    // its new place and size.
    s->visible = true;
    s->erasePending = true;
    shown = true;
  }
  if ((flags & SWP_HIDEWINDOW) && s->visible) {
    s->visible = false;
    hidden = true;
  }
  SyncGeometry(s);
  if (WndState* hs = State(s->host)) {
    UpdateLayeredGuest(s);
    SyncGeometry(hs);
  }
  if (shown) ShowWidget(s, true, !(flags & SWP_NOACTIVATE));
  if (hidden) ShowWidget(s, false, false);
  // A call that changed nothing but the z-order sends no WM_WINDOWPOSCHANGED.
  if (moved || sized || shown || hidden || (flags & SWP_FRAMECHANGED)) {
    // The flags are corrected to what really happened: a resize that leaves the window in place
    // carries SWP_NOMOVE even if the caller did not pass it.
    UINT f = flags;
    if (!moved) f |= SWP_NOMOVE;
    if (!sized) f |= SWP_NOSIZE;
    WINDOWPOS done{hwnd, insertAfter, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), f};
    Dispatch(s, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  }
  // Looked up again after the message. A plain move needs no new paint, so only a resize, a
  // showing or a frame change asks for one.
  if (WndState* t = State(hwnd); t && !(flags & SWP_NOREDRAW) && (sized || shown || (flags & SWP_FRAMECHANGED))) {
    t->erasePending = true;
    if (t->widget && !t->host) t->widget->update();
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  // SWP_NOZORDER makes the 0 for insertAfter meaningless, so moving a window does not raise it.
  return SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT{SWP_NOREDRAW}));
}

BOOL BringWindowToTop(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  if (s->IsChild()) {
    // g_topOrder is for top-level windows, so a child is raised only among its sibling widgets.
    if (s->widget) s->widget->raise();
    return TRUE;
  }
  RaiseTopLevel(hwnd);
  return TRUE;
}

BOOL SetForegroundWindow(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  RaiseTopLevel(hwnd);
  if (s->widget) s->widget->activateWindow();
  // Recorded at once, so GetActiveWindow() is right before Qt has carried out the activation.
  g_active = hwnd;
  return TRUE;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active;
  SetForegroundWindow(hwnd);
  return old;
}

HWND GetActiveWindow() { return g_active; }

// Minimises the window, as Win32 defines it, and does not destroy it. ShowWindow returns the
// earlier visibility, so IsWindow makes the result TRUE for a window that was hidden.
BOOL CloseWindow(HWND hwnd) { return ShowWindow(hwnd, SW_MINIMIZE) || IsWindow(hwnd); }

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  WndState* s = State(hwnd);
  if (!s || !rc) return FALSE;
  POINT o = ScreenOrigin(s);
  *rc = RECT{o.x, o.y, o.x + s->Width(), o.y + s->Height()};
  return TRUE;
}

// The client area starts at 0,0 in its own coordinates: an rcClient of 2,20,102,70 gives
// 0,0,100,50. Its offset within the window is added by ClientToScreen.
BOOL GetClientRect(HWND hwnd, RECT* rc) {
  WndState* s = State(hwnd);
  if (!s || !rc) return FALSE;
  *rc = RECT{0, 0, s->rcClient.right - s->rcClient.left, s->rcClient.bottom - s->rcClient.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* pt) {
  WndState* s = State(hwnd);
  if (!s || !pt) return FALSE;
  POINT o = ScreenOrigin(s);
  // With the window at 100,100 on the screen and rcClient starting at 2,20, the client point 0,0
  // becomes 102,120.
  pt->x += o.x + s->rcClient.left;
  pt->y += o.y + s->rcClient.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  WndState* s = State(hwnd);
  if (!s || !pt) return FALSE;
  POINT o = ScreenOrigin(s);
  // The exact inverse of ClientToScreen; the two must use the same origin, or a point would not
  // survive the round trip.
  pt->x -= o.x + s->rcClient.left;
  pt->y -= o.y + s->rcClient.top;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  // A handle of 0 stands for the screen, whose origin stays at 0,0.
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  // With the source's client origin at x 300 and the target's at 100, dx is 200, and a point at 5
  // becomes 205.
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND GetParent(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  return s->IsChild() ? s->parent : s->owner;
}

HWND SetParent(HWND hwnd, HWND parent) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  // A window that was not a child reports 0, even if it has an owner.
  const HWND old = s->IsChild() ? s->parent : 0;
  // Must come before s->parent is changed, or the old parent would keep the handle in its list.
  if (WndState* op = State(s->parent)) std::erase(op->children, hwnd);
  WndState* np = State(parent);
  s->parent = np ? parent : 0;
  if (np) np->children.push_back(hwnd);
  // A child leaves the top-level order. Any other window is added only if it is not there yet, so
  // no handle appears twice.
  if (np && s->IsChild()) std::erase(g_topOrder, hwnd);
  else if (std::find(g_topOrder.begin(), g_topOrder.end(), hwnd) == g_topOrder.end()) g_topOrder.push_back(hwnd);
  ApplyWindowFlags(s);
  SyncGeometry(s);
  // Qt hides a widget when its parent or window flags change, so visibility is put back from the
  // record. A guest's widget stays hidden.
  if (s->widget) s->widget->setVisible(s->visible && !s->host);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  if (cmd == GW_OWNER) return s->IsChild() ? 0 : s->owner;
  if (cmd == GW_CHILD) return s->children.empty() ? 0 : s->children.front();
  if (cmd == GW_HWNDNEXT && s->IsChild()) {
    WndState* p = State(s->parent);
    if (!p) return 0;
    auto it = std::find(p->children.begin(), p->children.end(), hwnd);
    // The last sibling has no next one. The order is that of the parent's child list, where
    // SetParent appends.
    if (it == p->children.end() || ++it == p->children.end()) return 0;
    return *it;
  }
  return 0;
}

HWND GetDlgItem(HWND dlg, int id) {
  WndState* s = State(dlg);
  if (!s) return 0;
  // Only direct children are searched, and the first match wins if two share an id.
  for (HWND c : s->children)
    if (WndState* cs = State(c); cs && static_cast<int>(cs->id) == id) return c;
  return 0;
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  const HWND b = GetDlgItem(dlg, id);
  if (!b) return FALSE;
  SendMessage(b, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
  const HWND b = GetDlgItem(dlg, id);
  // A missing control gives 0, the same answer as an unchecked button.
  return b ? static_cast<UINT>(SendMessage(b, BM_GETCHECK, 0, 0)) : 0;
}

int GetDlgCtrlID(HWND hwnd) {
  WndState* s = State(hwnd);
  return s ? static_cast<int>(s->id) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(s->obj ? s->obj->GetStyle() : s->style | (s->visible ? DWORD{WS_VISIBLE} : 0u));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(s->exStyle);
    case GWLP_ID: return static_cast<LONG_PTR>(s->id);
    case GWLP_USERDATA: return s->userData;
    // A window without an override reports the default thunk, so code that saves the old procedure
    // gets a pointer it can call and later put back.
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(s->procOverride ? s->procOverride : &ObjectProcThunk);
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  // Read before the change, since the caller is given the previous value.
  const LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWL_STYLE: {
      const DWORD nw = static_cast<DWORD>(value);
      // The XOR leaves the bits that differ. Window flags are reapplied only if one of these four
      // flips: adding WS_CAPTION does it, adding WS_TABSTOP does not.
      const bool kindChanged = ((s->style ^ nw) & (WS_CHILD | WS_POPUP | WS_CAPTION | WS_THICKFRAME)) != 0;
      // The two state bits are not kept in style. WS_DISABLED moves to the enabled field, while
      // WS_VISIBLE is dropped, so a style write neither shows nor hides the window.
      s->style = nw & ~(WS_VISIBLE | WS_DISABLED);
      s->enabled = !(nw & WS_DISABLED);
      if (kindChanged) ApplyWindowFlags(s);
      break;
    }
    case GWL_EXSTYLE:
      s->exStyle = static_cast<DWORD>(value);
      // A copy of one style bit that WindowFromPoint and SetWindowPos read, so it has to follow
      // each write of exStyle.
      s->layered = (s->exStyle & WS_EX_LAYERED) != 0;
      ApplyWindowFlags(s);
      break;
    case GWLP_ID: s->id = static_cast<UINT>(value); break;
    case GWLP_USERDATA: s->userData = value; break;
    case GWLP_WNDPROC: {
      auto p = reinterpret_cast<WNDPROC>(value);
      // Putting the thunk back clears the override, which undoes a subclassing done with the value
      // read earlier.
      s->procOverride = (p == &ObjectProcThunk) ? nullptr : p;
      break;
    }
    default: break;
  }
  return old;
}

int GetClassNameW(HWND hwnd, WCHAR* buf, int max) {
  WndState* s = State(hwnd);
  if (!s || !buf || max <= 0) return 0;
  return static_cast<int>(wcsncpy16(buf, static_cast<size_t>(max), Utf16FromUtf8(s->className)));
}

int GetClassNameA(HWND hwnd, char* buf, int max) {
  WndState* s = State(hwnd);
  if (!s || !buf || max <= 0) return 0;
  // One byte is kept for the terminator: with max 4, "Button" is copied as "But" and the result is
  // 3.
  const size_t n = std::min(s->className.size(), static_cast<size_t>(max - 1));
  std::memcpy(buf, s->className.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
  // Null is sent as an empty string, so the WM_SETTEXT handler gets a pointer it can read.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, WCHAR* buf, int max) {
  if (!buf || max <= 0) return 0;
  // Terminated before the send, so the caller has a valid empty string even if no handler writes
  // to the buffer.
  buf[0] = 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextA(HWND hwnd, char* buf, int max) {
  if (!buf || max <= 0) return 0;
  buf[0] = 0;
  const int n = static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string w(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, w.data(), n + 1);
  w.resize(static_cast<size_t>(std::max(got, 0)));
  std::string a = Cp1251FromUtf16(w);
  // Cut after the conversion, when the length is in bytes. Code page 1251 uses one byte per
  // character, so the cut cannot split one.
  const size_t m = std::min(a.size(), static_cast<size_t>(max - 1));
  std::memcpy(buf, a.data(), m);
  buf[m] = 0;
  return static_cast<int>(m);
}

namespace {
bool EnumChildren(WndState* s, WNDENUMPROC proc, LPARAM lParam) {
  // A copy, because the callback may create or destroy children while the walk goes on.
  for (HWND c : std::vector<HWND>(s->children)) {
    WndState* cs = State(c);
    if (!cs) continue;
    if (!proc(c, lParam)) return false;
    // The callback may have destroyed this child, so it is looked up again before its own children
    // are visited. A false from any depth ends the whole walk.
    if (WndState* again = State(c); again && !EnumChildren(again, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  WndState* s = State(parent);
  if (!s || !proc) return FALSE;
  // The walk's result is not passed on: the call returns TRUE even when the callback stopped it
  // early.
  EnumChildren(s, proc, lParam);
  return TRUE;
}
