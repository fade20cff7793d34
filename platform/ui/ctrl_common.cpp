// What the list controls share: notifications to the parent (WM_NOTIFY, WM_COMMAND), the
// parent's WM_CTLCOLOR answer, the sender of WM_MEASUREITEM, and the window's own scroll
// bars. A scroll bar is a QScrollBar in the window's non-client area: the user drags and
// clicks Qt's bar, the window gets WM_HSCROLL / WM_VSCROLL and decides the new position,
// as the system's scroll bars work.
#include <QScrollBar>

#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

// The control whose WM_MEASUREITEM is being handled on this thread, 0 outside such a call.
thread_local HWND t_measureSender = 0;

constexpr int kBarExtent = 17;

// Translates Qt's slider action into a scroll code. The SB_ codes have the same values for both
// directions (SB_LINEDOWN equals SB_LINERIGHT), so one table serves both bars. Dragging falls to
// the default; SB_THUMBPOSITION and SB_ENDSCROLL are never sent from here.
int SbCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    default: return SB_THUMBTRACK;
  }
}

ScrollState* Scroll(WndState* s) {
  if (!s->scroll) s->scroll = std::make_unique<ScrollState>();
  return s->scroll.get();
}

// Tells whether there is anything to scroll. The range includes both ends: 0 to 99 is 100 units,
// so a page of 20 needs a bar and a page of 100 does not. A page of 0 needs one whenever the range
// has more than one position.
bool Needed(const SCROLLINFO& si) {
  const int range = si.nMax - si.nMin + 1;
  return si.nMax > si.nMin && (si.nPage == 0 || static_cast<UINT>(range) > si.nPage);
}

// The last position that still shows a full page: 0 to 99 with a page of 20 gives 80. A page
// larger than the range would give a value below nMin, so nMin is the floor; the std::clamp calls
// rely on that.
int MaxPos(const SCROLLINFO& si) {
  const int m = si.nPage ? si.nMax - static_cast<int>(si.nPage) + 1 : si.nMax;
  return std::max(m, si.nMin);
}

// Makes the bar on first use, as a hidden child of the window's widget, which then owns it.
// Returns null while the window has no widget.
QScrollBar* Bar(WndState* s, int bar) {
  ScrollState* sc = Scroll(s);
  if (!sc->bar[bar] && s->widget) {
    auto* b = new QScrollBar(bar == SB_VERT ? Qt::Vertical : Qt::Horizontal, s->widget);
    // A click on the bar must not take the keyboard focus from the window.
    b->setFocusPolicy(Qt::NoFocus);
    b->hide();
    const HWND h = s->hwnd;
    // Captures the handle, not the state pointer, because the window may be gone when the signal
    // comes or after its handler has run.
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [h, bar, b](int action) {
      WndState* w = State(h);
      if (!w || !w->scroll) return;
      const int track = b->sliderPosition();
      // The message carries only 16 bits of the position (70000 arrives as 4464), so the full
      // value is kept here for SIF_TRACKPOS and ScrollRequest.
      w->scroll->info[bar].nTrackPos = track;
      const int code = SbCode(action);
      Dispatch(w, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(track)), 0);
      // The window decided the position; the bar shows that one.
      if (WndState* again = State(h); again && again->scroll) b->setSliderPosition(again->scroll->info[bar].nPos);
    });
    sc->bar[bar] = b;
  }
  return sc->bar[bar];
}

void SyncBar(WndState* s, int bar) {
  ScrollState* sc = Scroll(s);
  QScrollBar* b = Bar(s, bar);
  if (!b) return;
  const SCROLLINFO& si = sc->info[bar];
  // Changes made by the program must not be signalled as if the user had moved the bar.
  const QSignalBlocker block(b);
  b->setRange(si.nMin, MaxPos(si));
  b->setPageStep(std::max<int>(static_cast<int>(si.nPage), 1));
  b->setSingleStep(1);
  b->setValue(si.nPos);
}

void SetShown(WndState* s, int bar, bool show) {
  ScrollState* sc = Scroll(s);
  // Without a change there is no new layout or redraw. The flag is set before the layout, so a
  // nested call asking for the same state returns here.
  if (sc->shown[bar] == show) return;
  sc->shown[bar] = show;
  const DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (show) s->style |= bit;
  else s->style &= ~bit;
  // The client area must be recomputed first, as PlaceScrollBars puts the bars along its edges.
  RecalcClient(s, true);
  if (State(s->hwnd)) {
    PlaceScrollBars(s);
    InvalidateRect(s->hwnd, nullptr, TRUE);
  }
}

}  // namespace

// Fills in the header itself, so callers only prepare the fields behind it. Returns the parent's
// answer, or 0 when there is no parent to ask.
LRESULT NotifyParent(WndState* s, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = s->hwnd;
  hdr->idFrom = s->id;
  hdr->code = code;
  WndState* p = s->IsChild() ? State(s->parent) : nullptr;
  return p ? Dispatch(p, WM_NOTIFY, s->id, reinterpret_cast<LPARAM>(hdr)) : 0;
}

void CommandParent(WndState* s, WORD code, HWND to) {
  // A given target replaces the parent; if that window no longer exists, nothing is sent.
  WndState* p = to ? State(to) : (s->IsChild() ? State(s->parent) : nullptr);
  if (p) Dispatch(p, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), code), static_cast<LPARAM>(s->hwnd));
}

HBRUSH ParentCtlColor(WndState* s, UINT msg, HDC dc) {
  WndState* p = s->IsChild() ? State(s->parent) : nullptr;
  // With no parent to ask, the default procedure supplies the brush.
  if (!p) return reinterpret_cast<HBRUSH>(DefaultProc(s, msg, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(s->hwnd)));
  return reinterpret_cast<HBRUSH>(Dispatch(p, msg, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(s->hwnd)));
}

HWND MeasureSender() { return t_measureSender; }

LRESULT SendMeasureItem(WndState* s, MEASUREITEMSTRUCT* mis) {
  WndState* p = s->IsChild() ? State(s->parent) : nullptr;
  if (!p) return 0;
  // Measuring can nest when the parent's handler causes another control to measure, so the earlier
  // sender is put back, not reset to 0. WM_MEASUREITEM itself names only the control's id.
  const HWND before = t_measureSender;
  t_measureSender = s->hwnd;
  const LRESULT r = Dispatch(p, WM_MEASUREITEM, s->id, reinterpret_cast<LPARAM>(mis));
  t_measureSender = before;
  return r;
}

// Lays the bars just outside the client area. With the client at 2,2 and 200 by 100 in size, the
// vertical bar starts at 202,2 and the horizontal one at 2,102.
void PlaceScrollBars(WndState* s) {
  if (!s->scroll) return;
  const QPoint org = ClientOriginInWidget(s);
  const int cw = s->rcClient.right - s->rcClient.left, ch = s->rcClient.bottom - s->rcClient.top;
  for (int bar : {SB_HORZ, SB_VERT}) {
    QScrollBar* b = s->scroll->bar[bar];
    if (!b) continue;
    if (!s->scroll->shown[bar]) {
      b->hide();
      continue;
    }
    if (bar == SB_VERT) b->setGeometry(org.x() + cw, org.y(), kBarExtent, ch);
    else b->setGeometry(org.x(), org.y() + ch, cw, kBarExtent);
    b->show();
    b->raise();
  }
}

// Works out the position a scroll message asks for without storing it; the caller applies it with
// SetScrollInfo. With range 0 to 99, page 20 and position 75, a page down gives 95, cut to 80.
// Unknown codes keep the current position.
int ScrollRequest(WndState* s, int bar, WPARAM wp, int line) {
  ScrollState* sc = Scroll(s);
  const SCROLLINFO& si = sc->info[bar];
  const int page = std::max<int>(static_cast<int>(si.nPage), 1);
  int pos = si.nPos;
  switch (LOWORD(static_cast<std::uintptr_t>(wp))) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = si.nMin; break;
    case SB_BOTTOM: pos = MaxPos(si); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = si.nTrackPos; break;
    default: break;
  }
  return std::clamp(pos, si.nMin, MaxPos(si));
}

int ScrollBarExtent() { return kBarExtent; }

}  // namespace ui

using namespace ui;

BOOL AdjustWindowRectEx(RECT* rc, DWORD style, BOOL, DWORD exStyle) {
  if (!rc) return FALSE;
  // WS_CAPTION is more than one bit and includes WS_BORDER, so the whole mask is compared; a plain
  // border would otherwise pass as a caption. Such framed top-level windows get no extra size.
  const bool topFramed = !(style & WS_CHILD) && ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME));
  int b = 0;
  if (!topFramed) {
    if (style & WS_BORDER) b += 1;
    if (exStyle & WS_EX_CLIENTEDGE) b += 2;
    if (exStyle & WS_EX_STATICEDGE) b += 1;
    if ((exStyle & WS_EX_DLGMODALFRAME) && (style & WS_CHILD)) b += 3;
  }
  // Grows every side alike: WS_BORDER with WS_EX_CLIENTEDGE adds 3, so 100 by 20 becomes 106 by
  // 26.
  InflateRect(rc, b, b);
  return TRUE;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* si, BOOL) {
  WndState* s = State(hwnd);
  if (!s || !si || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  SCROLLINFO& cur = Scroll(s)->info[bar];
  if (si->fMask & SIF_RANGE) {
    cur.nMin = si->nMin;
    cur.nMax = si->nMax;
  }
  if (si->fMask & SIF_PAGE) cur.nPage = si->nPage;
  if (si->fMask & SIF_POS) cur.nPos = si->nPos;
  // Clamped on each call, after range and page are in, since a smaller range can leave the old
  // position outside: 80 becomes 30 when the range shrinks to 0 to 49 with a page of 20.
  cur.nPos = std::clamp(cur.nPos, cur.nMin, MaxPos(cur));
  SyncBar(s, bar);
  // Visibility is decided anew each time, so this can undo an earlier ShowScrollBar.
  // SIF_DISABLENOSCROLL keeps a bar that is not needed.
  SetShown(s, bar, Needed(cur) || (si->fMask & SIF_DISABLENOSCROLL));
  // Showing or hiding a bar may end with the window destroyed, so it is looked up again before its
  // state is read.
  return State(hwnd) ? s->scroll->info[bar].nPos : 0;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* si) {
  WndState* s = State(hwnd);
  if (!s || !si || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
  const SCROLLINFO& cur = Scroll(s)->info[bar];
  if (si->fMask & SIF_RANGE) {
    si->nMin = cur.nMin;
    si->nMax = cur.nMax;
  }
  if (si->fMask & SIF_PAGE) si->nPage = cur.nPage;
  if (si->fMask & SIF_POS) si->nPos = cur.nPos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = cur.nTrackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  const int old = GetScrollPos(hwnd, bar);
  // The zeros for range and page are ignored because only SIF_POS is set.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  WndState* s = State(hwnd);
  if (!s || !s->scroll || (bar != SB_HORZ && bar != SB_VERT)) return 0;
  return s->scroll->info[bar].nPos;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  for (int b : {SB_HORZ, SB_VERT})
    if (bar == b || bar == SB_BOTH) {
      // PlaceScrollBars skips bars that were never made, so the bar has to exist before it is
      // shown.
      Bar(s, b);
      SetShown(s, b, show != FALSE);
      // For SB_BOTH the second round would use the state of a window that the first may have
      // destroyed.
      if (!State(hwnd)) return FALSE;
    }
  return TRUE;
}
