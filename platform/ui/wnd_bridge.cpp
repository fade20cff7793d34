// The Qt side of a window: one widget per window, whose events become the messages the
// Windows code handles (paint with non-client and erase steps, mouse with leave tracking
// and cursor, keys as VK codes followed by separate character messages, focus with the
// other window, close), and whose geometry and window flags follow the window's.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QDateTimeEdit>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QWheelEvent>
#include <QWidget>

#include "platform/base/clock.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

// Each widget carries its window's handle as a property, and its event handlers look the WndState
// up from it for every event, so they hold no pointer to a window that may go. Input is turned
// into a message and passed to DeliverInput; painting runs through PaintWindow, which sends the
// paint messages in order. The window side can hand the same Qt event back to the widget's own
// code through ForwardNativeInput. In the other direction MakeWidget, ApplyWindowFlags and
// SyncGeometry carry style and position to Qt, and a guest window is drawn by its host's widget.
constexpr DWORD DTS_TIMEFORMAT_BITS = 0x9;  // DTS_TIMEFORMAT (with the up-down arrows)
// The Qt events being handled on this thread, innermost last. It is a stack because a message
// handler can cause another event before the first one has returned.
thread_local std::vector<QEvent*> t_qtEvents;

// Keeps the stack balanced on every early return of a handler. The pointers are borrowed from Qt
// and are good only while the handler runs.
struct QtEventScope {
  explicit QtEventScope(QEvent* e) { t_qtEvents.push_back(e); }
  ~QtEventScope() { t_qtEvents.pop_back(); }
};

// A widget without the property gives 0, which is the case from its construction until InitWidget
// runs.
HWND HwndOf(const QWidget* w) { return w ? w->property("vst_hwnd").toUInt() : 0; }

// The window being moved by the mouse (SC_MOVE), with where the move started.
struct MoveLoop {
  // Zero means no move is going on; while it is set, OnMouse sends all mouse input to
  // MoveLoopInput.
  HWND hwnd = 0;
  QPoint cursor;  // screen
  POINT origin;   // the window's position then
} g_move;

bool IsPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
         msg == WM_RBUTTONDBLCLK;
}

// Mouse input while a window moves: it follows the cursor; the release ends the move.
void MoveLoopInput(QMouseEvent* e, UINT msg) {
  WndState* s = State(g_move.hwnd);
  const bool held = (e->buttons() & Qt::LeftButton) != 0;
  if (s && msg == WM_MOUSEMOVE && held) {
    // The offset is taken from the start of the move, not from the last event, so rounding and
    // skipped events do not add up. With the window at 100 and the cursor going from 300 to 340,
    // the new position is 140.
    const QPoint d = e->globalPosition().toPoint() - g_move.cursor;
    SetWindowPos(s->hwnd, 0, g_move.origin.x + d.x(), g_move.origin.y + d.y(), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  // Other buttons do not end the move while the left one is held. A mouse move without the left
  // button does end it, which covers a release that never arrived.
  if (held && msg != WM_LBUTTONUP) return;
  // Cleared before the dispatch, so mouse input caused by the WM_EXITSIZEMOVE handler is treated
  // as ordinary input.
  g_move.hwnd = 0;
  if (s) Dispatch(s, WM_EXITSIZEMOVE, 0, 0);
}

// A child takes input only if it and its ancestors are enabled. The walk ends after the first
// window that is not a child, so a disabled owner does not count.
bool EnabledChain(WndState* s) {
  for (WndState* w = s; w; w = w->IsChild() ? State(w->parent) : nullptr)
    if (!w->enabled) return false;
  return true;
}

// Cyrillic letters of the Russian layout arrive with the Latin key of the same position.
UINT CyrillicVk(char16_t c) {
  static const char16_t kLower[] = u"йцукенгшщзхъфывапролджэячсмитьбюё";
  // Parallel to kLower: the letter at index i there sits on the key at index i here, so both must
  // change together. The literal is split after the hex escapes because a following A would be
  // read as another hex digit.
  static const char kKeys[] = "QWERTYUIOP\xDB\xDD" "ASDFGHJKL\xBA\xDE" "ZXCVBNM\xBC\xBE\xC0";
  char16_t l = c;
  // Capitals А to Я lie 0x20 below their small letters, so U+0410 becomes U+0430. Ё is outside
  // that block and is mapped by itself.
  if (l >= u'А' && l <= u'Я') l = static_cast<char16_t>(l + 0x20);
  if (l == u'Ё') l = u'ё';
  // The cast to unsigned char keeps codes above 0x7F from turning into huge values where char is
  // signed. For example ф, at index 12, gives 'A'.
  for (int i = 0; kLower[i]; ++i)
    if (kLower[i] == l) return static_cast<unsigned char>(kKeys[i]);
  return 0;
}

// Named keys are matched first and the typed text is only the fallback. Zero means no code was
// found; OnKey still sends its message then.
UINT VkOf(const QKeyEvent* e) {
  const int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<UINT>('A' + (k - Qt::Key_A));
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<UINT>('0' + (k - Qt::Key_0));
  // Both ranges are contiguous, so the distance from F1 carries over: Key_F3 becomes VK_F1 + 2.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (k - Qt::Key_F1));
  switch (k) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Slash: return VK_OEM_2;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    default: break;
  }
  // A letter key of the Russian layout need not match a Latin Qt key, so its text decides: ф gives
  // 'A', the key in the same place.
  const QString t = e->text();
  if (!t.isEmpty()) {
    if (UINT v = CyrillicVk(t.at(0).unicode())) return v;
    if (t.at(0).unicode() < 128) return static_cast<UINT>(QChar(t.at(0)).toUpper().unicode());
  }
  return 0;
}

// The characters TranslateMessage would make of a key press.
std::u16string CharsOf(const QKeyEvent* e) {
  const int k = e->key();
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // Ctrl with a letter makes the control codes 1 to 26, so Ctrl+C gives 3. It is worked out from
  // the key and does not depend on the text Qt supplies.
  if (ctrl && k >= Qt::Key_A && k <= Qt::Key_Z) return std::u16string(1, static_cast<char16_t>(1 + (k - Qt::Key_A)));
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return u"\r";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return u"\t";
    case Qt::Key_Escape: return std::u16string(1, u'\x1B');
    case Qt::Key_Backspace: return u"\b";
    default: break;
  }
  // Control codes below 32, except zero, are dropped, since the wanted ones were returned above.
  // The text is taken by UTF-16 units, so a character outside the basic plane gives two entries
  // and later two WM_CHAR messages.
  const QString t = e->text();
  std::u16string out;
  for (QChar c : t)
    if (c.unicode() >= 32 || c.unicode() == 0) out.push_back(c.unicode());
  return out;
}

// Puts the window's messages in front of a Qt widget class. Events reach the overrides first, and
// Base gets paint, key and mouse events only when they are handed back through BaseEvent.
template <class Base>
class Bridge : public Base, public NativeHooks {
 public:
  explicit Bridge(QWidget* parent) : Base(parent) {}

  // The calls name Base explicitly to bypass the overrides below. A virtual call would send the
  // event back to the window as a new message and recurse.
  void BaseEvent(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Paint: Base::paintEvent(static_cast<QPaintEvent*>(e)); break;
      case QEvent::KeyPress: Base::keyPressEvent(static_cast<QKeyEvent*>(e)); break;
      case QEvent::KeyRelease: Base::keyReleaseEvent(static_cast<QKeyEvent*>(e)); break;
      case QEvent::MouseButtonPress: Base::mousePressEvent(static_cast<QMouseEvent*>(e)); break;
      case QEvent::MouseButtonRelease: Base::mouseReleaseEvent(static_cast<QMouseEvent*>(e)); break;
      case QEvent::MouseButtonDblClick: Base::mouseDoubleClickEvent(static_cast<QMouseEvent*>(e)); break;
      case QEvent::MouseMove: Base::mouseMoveEvent(static_cast<QMouseEvent*>(e)); break;
      default: Base::event(e); break;
    }
  }

 protected:
  WndState* St() const { return State(HwndOf(this)); }

  bool event(QEvent* e) override {
    WndState* s = St();
    // Before the handle is set, or once the window's state is gone, the widget acts as a plain Qt
    // one.
    if (!s) return Base::event(e);
    switch (e->type()) {
      case QEvent::KeyPress:
      // Keys are taken before Qt's own Tab and shortcut handling. Returning true even when the
      // window ignored the key stops Qt from offering it to the parent widget, which would send it
      // twice.
      case QEvent::KeyRelease: OnKey(s, static_cast<QKeyEvent*>(e)); return true;
      // Accepting the override makes Qt deliver the key as a normal press instead of firing a
      // shortcut.
      case QEvent::ShortcutOverride: e->accept(); return true;
      case QEvent::Wheel:
        // Editors keep Qt's own wheel handling, so no wheel message is sent for them from here.
        if (s->kind == ClassKind::Edit || s->kind == ClassKind::DateTime || s->kind == ClassKind::RichEdit) break;
        OnWheel(s, static_cast<QWheelEvent*>(e));
        return true;
      case QEvent::Enter: s->mouseInside = true; break;
      case QEvent::Leave: OnLeave(s); break;
      default: break;
    }
    return Base::event(e);
  }

  void paintEvent(QPaintEvent* e) override {
    WndState* s = St();
    if (!s) return;
    QtEventScope scope(e);
    PaintWindow(s, this, e->region());
  }

  void mousePressEvent(QMouseEvent* e) override { OnMouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : e->button() == Qt::RightButton ? WM_RBUTTONDOWN : WM_MBUTTONDOWN); }
  void mouseReleaseEvent(QMouseEvent* e) override { OnMouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONUP : e->button() == Qt::RightButton ? WM_RBUTTONUP : WM_MBUTTONUP); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { OnMouse(e, e->button() == Qt::LeftButton ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK); }
  void mouseMoveEvent(QMouseEvent* e) override { OnMouse(e, WM_MOUSEMOVE); }
  // Editors take focus by a click in Qt, so the window focus has to be brought along after the
  // widget has handled the event.
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    if (WndState* s = St()) SetFocusCore(s->hwnd, false);
  }
  void focusOutEvent(QFocusEvent* e) override { Base::focusOutEvent(e); }
  bool focusNextPrevChild(bool) override { return false; }  // Tab belongs to the dialog manager

  void closeEvent(QCloseEvent* e) override {
    e->ignore();  // the window decides (WM_CLOSE); the widget goes with DestroyWindow
    if (WndState* s = St()) Dispatch(s, WM_CLOSE, 0, 0);
  }

 private:
  // Order matters here: a running move takes everything, then the margin and disabled windows are
  // filtered out, then a press is hit-tested, and only what remains becomes a client message.
  void OnMouse(QMouseEvent* e, UINT msg) {
    WndState* s = St();
    if (!s) return;
    QtEventScope scope(e);
    // This comes before the bounds check because the cursor may be outside the widget's window
    // while the window follows it.
    if (g_move.hwnd) {
      MoveLoopInput(e, msg);
      return;
    }
    // From widget to window coordinates. If a guest sticks out 30 pixels to the left, winOrigin.x
    // is 30 and widget x 50 is window x 20.
    const QPoint wp = e->position().toPoint() - s->winOrigin;
    if (wp.x() < 0 || wp.y() < 0 || wp.x() >= s->Width() || wp.y() >= s->Height()) return;  // underlay margin
    if (!EnabledChain(s)) return;
    // Any dispatch below can destroy the window, so the handle is kept and State(h) is tested
    // again before s is used.
    const HWND h = s->hwnd;
    if (IsPress(msg)) {
      // The window says which part is under the press; outside its client part the press
      // is a non-client one (a caption press moves the window).
      const QPoint g = e->globalPosition().toPoint();
      // The casts keep the low 16 bits, so a negative position on a monitor to the left survives:
      // -5 is stored as 0xFFFB and reads back as -5 when taken as signed.
      const LPARAM screen = MAKELPARAM(static_cast<WORD>(g.x()), static_cast<WORD>(g.y()));
      LRESULT hit = Dispatch(s, WM_NCHITTEST, 0, screen);
      if (!State(h)) return;
      if (hit == HTTRANSPARENT) {
        // The windows beneath (the parents) answer in turn; one that calls the point
        // non-client (a caption) takes the press; otherwise it stays a client press here.
        for (WndState* t = State(s->parent); t; t = State(t->parent)) {
          const HWND th = t->hwnd;
          const LRESULT up = Dispatch(t, WM_NCHITTEST, 0, screen);
          if (!State(th) || !State(h)) return;
          if (up == HTTRANSPARENT) continue;
          if (up != HTCLIENT) {
            // The non-client messages lie at one fixed distance from the client ones, so a single
            // subtraction serves the left, right and middle buttons and the double clicks. They
            // carry the hit code in wParam and screen coordinates in lParam.
            MSG m{th, msg - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN), static_cast<WPARAM>(up), screen, GetTickCount(),
                  {g.x(), g.y()}};
            DeliverInput(t, m);
            return;
          }
          break;
        }
        hit = HTCLIENT;
      }
      if (hit != HTCLIENT) {
        MSG m{h, msg - (WM_LBUTTONDOWN - WM_NCLBUTTONDOWN), static_cast<WPARAM>(hit), screen, GetTickCount(),
              {g.x(), g.y()}};
        DeliverInput(s, m);
        return;
      }
    }
    if (msg == WM_MOUSEMOVE) {
      s->mouseInside = true;
      const LRESULT handled = Dispatch(s, WM_SETCURSOR, h, MAKELPARAM(HTCLIENT, static_cast<WORD>(msg)));
      // With no cursor chosen by the handler or set on the window, an earlier one is removed.
      // State(h) is tested before s is read, because the handler may have destroyed the window.
      if (!handled && State(h) && s->widget && !s->cursor) s->widget->unsetCursor();
      if (!State(h)) return;
    }
    WPARAM keys = 0;
    if (e->buttons() & Qt::LeftButton) keys |= MK_LBUTTON;
    if (e->buttons() & Qt::RightButton) keys |= MK_RBUTTON;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    // rcClient is relative to the window, so this gives client coordinates: with a client top of
    // 24, window y 30 becomes 6.
    const QPoint cp = wp - QPoint(s->rcClient.left, s->rcClient.top);
    MSG m{h, msg, keys, MAKELPARAM(static_cast<WORD>(cp.x()), static_cast<WORD>(cp.y())), GetTickCount(),
          {static_cast<LONG>(e->globalPosition().x()), static_cast<LONG>(e->globalPosition().y())}};
    DeliverInput(s, m);
  }

  // The wheel goes to the window under the mouse, vertical and horizontal turns apart.
  void OnWheel(WndState* s, QWheelEvent* e) {
    QtEventScope scope(e);
    if (!EnabledChain(s)) return;
    const QPoint g = e->globalPosition().toPoint();
    WPARAM keys = 0;
    if (e->modifiers() & Qt::ShiftModifier) keys |= MK_SHIFT;
    if (e->modifiers() & Qt::ControlModifier) keys |= MK_CONTROL;
    const LPARAM pos = MAKELPARAM(static_cast<WORD>(g.x()), static_cast<WORD>(g.y()));
    const QPoint d = e->angleDelta();
    const HWND h = s->hwnd;
    if (d.y() != 0) {
      // Qt and Windows both count 120 for one wheel notch, so the value passes unchanged; -120 is
      // stored as 0xFF88.
      MSG m{h, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(d.y())), pos, GetTickCount(), {g.x(), g.y()}};
      DeliverInput(s, m);
    }
    // The vertical message may have destroyed the window, so it is looked up again. The horizontal
    // sign is turned because Windows counts a turn to the right as positive and Qt as negative.
    if (d.x() != 0 && State(h)) {
      MSG m{h, WM_MOUSEHWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(-d.x())), pos, GetTickCount(), {g.x(), g.y()}};
      DeliverInput(State(h), m);
    }
  }

  void OnLeave(WndState* s) {
    s->mouseInside = false;
    if (!s->trackLeave) return;
    // Leave tracking is good for one message. It is cleared before delivery so that the handler
    // can ask for it again.
    s->trackLeave = false;
    MSG m{s->hwnd, WM_MOUSELEAVE, 0, 0, GetTickCount(), {0, 0}};
    DeliverInput(s, m);
  }

  void OnKey(WndState* s, QKeyEvent* e) {
    QtEventScope scope(e);
    if (!EnabledChain(s)) return;
    const bool down = e->type() == QEvent::KeyPress;
    const bool alt = e->modifiers() & Qt::AltModifier;
    const UINT vk = VkOf(e);
    // Repeat count 1 in the low word and the scan code in bits 16 to 23: scan code 0x1E gives
    // 0x001E0001.
    LPARAM lp = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
    if (alt) lp |= KF_ALTDOWN_LPARAM;
    // A release has the "was down" bit 30 and the "going up" bit 31 set, as Windows code expects.
    if (!down) lp |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    // F10 counts as a system key on Windows even without Alt.
    const bool sys = alt || vk == VK_F10;
    const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    const HWND h = s->hwnd;
    MSG m{h, msg, vk, lp, GetTickCount(), {0, 0}};
    const bool consumed = DeliverInput(s, m);
    // No characters follow a release, nor a key-down that was consumed or changed to WM_NULL on
    // its way.
    if (!down || consumed || m.message == WM_NULL) return;
    // TranslateMessage: the characters follow the dispatched key-down.
    const std::u16string chars = CharsOf(e);
    for (char16_t c : chars) {
      // The target is looked up for each character, because the key-down or the character before
      // may have moved the focus or destroyed the window. With no focus, the window that got the
      // key is used.
      WndState* t = State(GetFocus() ? GetFocus() : h);
      if (!t) return;
      MSG cm{t->hwnd, sys ? static_cast<UINT>(WM_SYSCHAR) : static_cast<UINT>(WM_CHAR), c, lp, GetTickCount(), {0, 0}};
      DeliverInput(t, cm);
    }
  }
};

using GenericWidget = Bridge<QWidget>;
using LineWidget = Bridge<QLineEdit>;
using TextWidget = Bridge<QPlainTextEdit>;
using DateTimeWidget = Bridge<QDateTimeEdit>;
using RichTextWidget = Bridge<QTextEdit>;

void InitWidget(QWidget* w, WndState* s) {
  // From here on the handlers find the window, so events become messages instead of going to Base.
  w->setProperty("vst_hwnd", s->hwnd);
  w->setAttribute(Qt::WA_OpaquePaintEvent);
  w->setAttribute(Qt::WA_NoSystemBackground);
  // Without tracking, Qt reports moves only while a button is held, and hovering would give no
  // WM_MOUSEMOVE.
  w->setMouseTracking(true);
  // Qt must not move the focus by itself; MakeWidget relaxes this to click focus for the editors.
  w->setFocusPolicy(Qt::NoFocus);
  w->setAutoFillBackground(false);
}

// EN_CHANGE after the user changed an edit's text (typing, deleting, pasting, undo).
void EditChanged(HWND h) {
  // The signal connections keep the handle, not the pointer, so a late signal finds no state and
  // does nothing.
  if (WndState* s = State(h)) CommandParent(s, EN_CHANGE);
}

// Null for a top-level window, and also for a child whose parent has no widget.
QWidget* ParentWidget(WndState* s) {
  if (s->IsChild()) {
    WndState* p = State(s->parent);
    return p ? p->widget.data() : nullptr;
  }
  return nullptr;
}

}  // namespace

// The innermost event, or null outside the handlers that record one and on other threads.
QEvent* CurrentQtEvent() { return t_qtEvents.empty() ? nullptr : t_qtEvents.back(); }

WndState* StateOfWidget(const QWidget* w) { return State(HwndOf(w)); }

// Returns at once and does not run a loop of its own: later mouse events continue the move in
// MoveLoopInput. The start is stored before WM_ENTERSIZEMOVE, so the handler already runs with the
// move active.
void BeginMoveLoop(WndState* s) {
  POINT cursor;
  GetCursorPos(&cursor);
  g_move = MoveLoop{s->hwnd, QPoint(cursor.x, cursor.y), POINT{s->rcWindow.left, s->rcWindow.top}};
  Dispatch(s, WM_ENTERSIZEMOVE, 0, 0);
}

// A cross-cast from the widget to the hooks; it gives null if there is no widget or it is not a
// Bridge.
NativeHooks* Native(WndState* s) { return s->widget ? dynamic_cast<NativeHooks*>(s->widget.data()) : nullptr; }

// Only the listed event types are handed on; others, and a null event, are ignored.
void ForwardNativeInput(WndState* s, QEvent* e) {
  if (!e) return;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Paint:
      if (NativeHooks* n = Native(s)) n->BaseEvent(e);
      return;
    default: return;
  }
}

QWidget* MakeWidget(WndState* s) {
  QWidget* parent = ParentWidget(s);
  QWidget* w = nullptr;
  if (s->kind == ClassKind::Edit) {
    if (s->style & ES_MULTILINE) {
      auto* t = new TextWidget(parent);
      t->setFrameStyle(0);
      t->setTabChangesFocus(false);
      t->setLineWrapMode((s->style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
      t->setPlainText(QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size())));
      // Connected after the initial text is set, so creating the edit sends no EN_CHANGE.
      QObject::connect(t, &QPlainTextEdit::textChanged, t, [h = s->hwnd] { EditChanged(h); });
      w = t;
    } else {
      auto* le = new LineWidget(parent);
      le->setFrame(false);
      le->setText(QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size())));
      if (s->style & ES_PASSWORD) le->setEchoMode(QLineEdit::Password);
      if (s->style & ES_READONLY) le->setReadOnly(true);
      if (s->style & ES_CENTER) le->setAlignment(Qt::AlignHCenter);
      else if (s->style & ES_RIGHT) le->setAlignment(Qt::AlignRight);
      le->setMaxLength(30000);
      // textEdited reports only the user's edits, so setText from code sends no EN_CHANGE.
      QObject::connect(le, &QLineEdit::textEdited, le, [h = s->hwnd] { EditChanged(h); });
      w = le;
    }
    InitWidget(w, s);
    // The editor is not opaque and its base colour is made transparent below, so the background
    // erased by the window stays visible behind Qt's text.
    w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    w->setFocusPolicy(Qt::ClickFocus);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(pal);
    w->setEnabled(s->enabled);
  } else if (s->kind == ClassKind::RichEdit) {
    auto* t = new RichTextWidget(parent);
    InitWidget(t, s);
    t->setAttribute(Qt::WA_OpaquePaintEvent, false);
    t->setFocusPolicy(Qt::ClickFocus);
    InitRichEditWidget(s, t);
    w = t;
  } else if (s->kind == ClassKind::DateTime) {
    // The picker is Qt's date-time editor (sections, arrows, calendar popup).
    auto* dt = new DateTimeWidget(parent);
    // Both bits must be set, because the low one alone is DTS_UPDOWN: style 0x1 gives a date with
    // arrows, 0x9 a time.
    const bool timeOnly = (s->style & DTS_TIMEFORMAT_BITS) == DTS_TIMEFORMAT_BITS;
    dt->setDisplayFormat(timeOnly ? QStringLiteral("HH:mm:ss") : QStringLiteral("dd.MM.yyyy"));
    dt->setCalendarPopup(!timeOnly && !(s->style & 0x1 /* DTS_UPDOWN */));
    // Set before the signal is connected, so the starting value is not reported as a user change.
    dt->setDateTime(QDateTime::currentDateTime());
    QObject::connect(dt, &QDateTimeEdit::dateTimeChanged, dt, [h = s->hwnd] { DateTimeUserChanged(h); });
    InitWidget(dt, s);
    dt->setAttribute(Qt::WA_OpaquePaintEvent, false);
    dt->setFocusPolicy(Qt::ClickFocus);
    w = dt;
  } else {
    w = new GenericWidget(parent);
    InitWidget(w, s);
  }
  // A child shows when its window is shown: Qt would show every child with its parent.
  if (s->IsChild()) w->hide();
  // Must come before ApplyWindowFlags, which works on s->widget and returns when it is null.
  s->widget = w;
  ApplyWindowFlags(s);
  return w;
}

void ApplyWindowFlags(WndState* s) {
  QWidget* w = s->widget;
  if (!w) return;
  // Read first, because setParent hides the widget and the old state is needed to show it again.
  const bool wasVisible = w->isVisible();
  if (s->IsChild()) {
    // Without WS_CLIPCHILDREN on the parent, the parent paints under the child first (as on
    // Windows), so a child that leaves pixels unpainted shows the parent there.
    if (s->kind != ClassKind::Edit && s->kind != ClassKind::RichEdit) {
      WndState* ps = State(s->parent);
      w->setAttribute(Qt::WA_OpaquePaintEvent, ps && (ps->style & WS_CLIPCHILDREN));
    }
    QWidget* pw = ParentWidget(s);
    if (w->parentWidget() != pw || w->isWindow()) {
      w->setParent(pw, Qt::Widget);
      SyncGeometry(s);
      // A window with a host stays hidden, since the host's widget draws it.
      if (wasVisible || (s->visible && !s->host)) w->setVisible(s->visible);
    }
    return;
  }
  Qt::WindowFlags f = Qt::Window;
  // WS_CAPTION is two bits, one of them WS_BORDER, so the whole value is compared; a window with
  // only a border stays frameless.
  const bool framed = (s->style & WS_CAPTION) == WS_CAPTION || (s->style & WS_THICKFRAME);
  if (!framed) f |= Qt::FramelessWindowHint;
  if (s->exStyle & WS_EX_TOOLWINDOW) f = (f & ~Qt::Window) | Qt::Tool | Qt::FramelessWindowHint;
  if (s->exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
  if (s->exStyle & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
  if (s->layered && (s->exStyle & WS_EX_TRANSPARENT)) f |= Qt::WindowTransparentForInput;
  // A window showing guests needs it too: its widget may be larger than the window, and the margin
  // must be see-through.
  const bool translucent = s->layered || !s->guests.empty();
  WndState* owner = State(s->owner);
  QWidget* ownerWidget = owner ? owner->widget.data() : nullptr;
  // Changing flags hides the widget and may recreate its native window, so nothing is done when
  // all already match.
  if (w->windowFlags() == f && w->parentWidget() == ownerWidget && s->translucent == translucent) return;
  if (translucent) w->setAttribute(Qt::WA_TranslucentBackground, true);
  // Set before SyncGeometry below, which calls back here while guests exist and this is false; the
  // order ends the recursion.
  s->translucent = translucent;
  w->setParent(ownerWidget, f);
  if (s->exStyle & WS_EX_NOACTIVATE) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
  w->setWindowTitle(QString::fromUtf16(s->text.data(), static_cast<qsizetype>(s->text.size())));
  SyncGeometry(s);
  if (wasVisible && s->visible && !s->host) w->show();
}

void SyncGeometry(WndState* s) {
  QWidget* w = s->widget;
  if (s->host) {
    // A guest has no place of its own on screen, so its host is resized to cover it.
    if (WndState* hs = State(s->host)) SyncGeometry(hs);
    return;
  }
  if (!w) return;
  if (s->IsChild()) {
    WndState* p = State(s->parent);
    // A child's rcWindow is relative to its parent's client area: with the client origin at (4,
    // 24), a child at (10, 5) is placed at (14, 29).
    const QPoint base = p ? ClientOriginInWidget(p) : QPoint();
    w->setGeometry(QRect(base + QPoint(s->rcWindow.left, s->rcWindow.top), QSize(s->Width(), s->Height())));
    return;
  }
  // A top-level covers its own rectangle and those of the layered windows it shows.
  QRect all(QPoint(s->rcWindow.left, s->rcWindow.top), QSize(s->Width(), s->Height()));
  for (HWND g : s->guests)
    if (WndState* gs = State(g); gs && gs->visible)
      all |= QRect(QPoint(gs->rcWindow.left, gs->rcWindow.top), QSize(gs->Width(), gs->Height()));
  // Where the window sits within the enlarged widget. A window at (100, 100) with a guest at (80,
  // 90) gives a widget at (80, 90) and an origin of (20, 10).
  const QPoint origin = QPoint(s->rcWindow.left, s->rcWindow.top) - all.topLeft();
  const bool moved = origin != s->winOrigin;
  s->winOrigin = origin;
  if (!s->guests.empty() && !s->translucent) ApplyWindowFlags(s);
  w->setGeometry(all);
  // When the origin shifts, the children must be placed again although their own rectangles did
  // not change.
  if (moved) {
    for (HWND c : s->children)
      if (WndState* cs = State(c)) SyncGeometry(cs);
    w->update();
  }
}

void UpdateLayeredGuest(WndState* guest) {
  if (WndState* hs = State(guest->host); hs && hs->widget) hs->widget->update();
}

std::shared_ptr<Surface> EnsureSurface(WndState* s) {
  if (!s->surface) s->surface = std::make_shared<Surface>();
  // This copy keeps the surface, and the mutex locked next, alive even if the window drops its own
  // pointer.
  std::shared_ptr<Surface> sf = s->surface;
  std::lock_guard<std::mutex> lk(sf->lock);
  const QSize size(std::max(s->Width(), 1), std::max(s->Height(), 1));
  // Start from what the window shows now, so reads of a window DC see its pixels; drawing
  // not yet shown is kept.
  const bool showing = IsGuiThread() && s->widget && s->widget->isVisible() && !s->host;
  const QSize has = sf->deferred.isValid() ? sf->deferred : sf->image.size();
  // A changed size always replaces the content, even drawing still pending. At the same size it is
  // refreshed only from a visible window with nothing pending.
  if (has != size || (!sf->pending && showing)) {
    if (showing) {
      QImage img(size, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      // Runs with the surface lock held; the mutex is not recursive, so code reached from here
      // must not lock it again.
      RenderForSurface(s, &img);
      sf->image = img;
      sf->deferred = QSize();
    } else {
      // A window not shown has no pixels to start from: its clear image is made when the DC
      // first draws or is read, so one got only to measure text costs no window-sized image.
      sf->deferred = size;
    }
  }
  return sf;
}

// Makes the postponed clear image on first use. A valid deferred size means the image is still to
// be made, and resetting it ensures that happens once. PaintWindow calls this with the surface
// lock held.
QImage& Surface::Image() {
  if (deferred.isValid()) {
    image = QImage(deferred, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    deferred = QSize();
  }
  return image;
}

// The update is queued to the application's thread, so other threads can ask for a frame. The
// window is looked up when the call runs, as it may be gone by then.
void ScheduleFrame(HWND h) {
  if (!QCoreApplication::instance()) return;
  QMetaObject::invokeMethod(
      qApp,
      [h] {
        WndState* s = State(h);
        if (!s) return;
        WndState* target = s->host ? State(s->host) : s;
        if (target && target->widget) target->widget->update();
      },
      Qt::QueuedConnection);
}

// Pixels of the key colour are see-through.
void KeyOut(QImage* img, COLORREF k) {
  // COLORREF keeps red in the low byte and QRgb in the third, so 0x0000FF becomes 0xFF0000. Alpha
  // is masked out of the comparison, and a match becomes 0, which is fully transparent.
  const QRgb key = qRgb(GetRValue(k), GetGValue(k), GetBValue(k)) & 0xFFFFFFu;
  for (int y = 0; y < img->height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(img->scanLine(y));
    for (int x = 0; x < img->width(); ++x)
      if ((line[x] & 0xFFFFFFu) == key) line[x] = 0;
  }
}

// The region comes in widget coordinates and is turned into window ones. Guests are drawn first;
// then a layered image or pending drawing is shown and ends the paint, or else the window gets
// WM_NCPAINT, WM_ERASEBKGND and WM_PAINT in that order.
void PaintWindow(WndState* s, QWidget* w, const QRegion& widgetRegion) {
  const HWND h = s->hwnd;
  QPainter bg;
  // Layered windows shown inside this one come first, behind it.
  if (!s->guests.empty()) {
    bg.begin(w);
    // Source mode replaces pixels; with the usual blending, filling with transparent would change
    // nothing.
    bg.setCompositionMode(QPainter::CompositionMode_Source);
    bg.setClipRegion(widgetRegion);
    bg.fillRect(w->rect(), Qt::transparent);
    bg.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The widget's corner on screen, used to turn the guests' screen positions into widget ones.
    const QPoint widgetScreen = QPoint(s->rcWindow.left, s->rcWindow.top) - s->winOrigin;
    for (HWND g : s->guests) {
      WndState* gs = State(g);
      if (!gs || !gs->visible || gs->layeredImage.isNull()) continue;
      bg.drawImage(QPoint(gs->rcWindow.left, gs->rcWindow.top) - widgetScreen, gs->layeredImage);
    }
    // Ended here because only one painter may be active on a widget, and the painting below opens
    // others.
    bg.end();
  }
  if (s->layered && !s->colorKeyed) {
    QPainter p(w);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(w->rect(), Qt::transparent);
    if (!s->layeredImage.isNull()) p.drawImage(s->winOrigin, s->layeredImage);
    return;
  }
  const QRect winRect(s->winOrigin, QSize(s->Width(), s->Height()));
  QRegion region = (widgetRegion & winRect).translated(-s->winOrigin);
  if (region.isEmpty()) return;
  // Drawing done outside painting shows until the window really repaints.
  if (!Rendering() && s->surface && s->surface->pending) {
    std::lock_guard<std::mutex> lk(s->surface->lock);
    s->surface->pending = false;
    // A copy of the image, so cutting out the key colour leaves the surface's own pixels as they
    // were drawn.
    QImage shown = s->surface->Image();
    if (s->colorKeyed) KeyOut(&shown, s->colorKey);
    QPainter p(w);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(s->winOrigin, shown);
    return;
  }
  PaintTarget target;
  QImage keyed;
  // The window paints onto a separate image first, because the key colour can be cut out only once
  // all its drawing is done.
  if (s->colorKeyed) {
    keyed = QImage(QSize(std::max(s->Width(), 1), std::max(s->Height(), 1)), QImage::Format_ARGB32_Premultiplied);
    keyed.fill(Qt::black);
    target.device = &keyed;
    target.windowOrigin = QPoint();
  } else if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
    // A scrolling widget (a multi-line edit) is painted inside its viewport's paint event:
    // only the viewport can be drawn on then.
    QWidget* vp = area->viewport();
    target.device = vp;
    // Shifted by the viewport's position, so window coordinates still land in the right place: a
    // viewport at (2, 2) gives an origin of (-2, -2) when winOrigin is zero.
    target.windowOrigin = s->winOrigin - vp->pos();
  } else {
    target.device = w;
    target.windowOrigin = s->winOrigin;
  }
  target.region = region;
  // Qt leaves the areas of opaque children out of the region; for the frame they count.
  QRegion covered = region;
  for (HWND c : s->children)
    if (WndState* cs = State(c); cs && cs->visible && cs->widget)
      covered += QRect(cs->widget->geometry().translated(-s->winOrigin));
  target.whole = QRegion(QRect(0, 0, s->Width(), s->Height())).subtracted(covered).isEmpty();
  // The entry points to a local variable and must be taken off before this function returns.
  s->paints.push_back(&target);
  const QRect client(s->rcClient.left, s->rcClient.top, s->rcClient.right - s->rcClient.left,
                     s->rcClient.bottom - s->rcClient.top);
  // The frame is painted when the whole window is due or some of the region lies outside the
  // client area. The value 1 is the Windows sign for the entire frame.
  if (target.whole || !QRegion(region).subtracted(QRegion(client)).isEmpty())
    Dispatch(s, WM_NCPAINT, target.whole ? 1 : 2, 0);
  if (State(h) && !(region & client).isEmpty()) {
    // Qt paints the parent under a window that is not opaque, so such a window's background
    // is gone at every paint and is erased again.
    const bool underPainted = !w->testAttribute(Qt::WA_OpaquePaintEvent) && !s->guests.size() && !s->layered;
    if (s->erasePending || Rendering() || underPainted) {
      // Rendering into a surface leaves the flag set, since the real paint on screen still has to
      // erase.
      if (!Rendering()) s->erasePending = false;
      HDC dc = GetDC(h);
      target.erased = Dispatch(s, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? TRUE : FALSE;
      ReleaseDC(h, dc);
    }
    // Tested again because the erase handler may have destroyed the window.
    if (State(h)) Dispatch(s, WM_PAINT, 0, 0);
  }
  // Removed by value rather than from the end, so exactly this entry goes. If the window is gone,
  // its list must not be touched.
  if (State(h)) std::erase(s->paints, &target);
  if (s->colorKeyed && State(h)) {
    KeyOut(&keyed, s->colorKey);
    QPainter p(w);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setClipRegion(widgetRegion);
    p.drawImage(s->winOrigin, keyed);
  }
}

}  // namespace ui

namespace {
// Qt's editors draw their caret with the style's cursor width; none draws no caret.
class NoCaretStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    return m == PM_TextCursorWidth ? 0 : QProxyStyle::pixelMetric(m, o, w);
  }
};
}  // namespace

BOOL HideCaret(HWND hwnd) {
  ui::WndState* s = ui::State(hwnd);
  QWidget* w = s ? s->widget.data() : nullptr;
  // qobject_cast of null gives null, so a missing window or widget also returns FALSE here.
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w)) return FALSE;
  // setStyle does not take ownership, so the style must outlive the editors using it; it is made
  // once and kept.
  static NoCaretStyle* style = new NoCaretStyle;  // shared by every caretless editor
  w->setStyle(style);
  w->update();
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  ui::WndState* s = ui::State(hwnd);
  QWidget* w = s ? s->widget.data() : nullptr;
  if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QTextEdit*>(w)) return FALSE;
  // A null style returns the editor to the application's style and its normal caret width. Hiding
  // is not counted, so one call undoes several HideCaret calls.
  w->setStyle(nullptr);
  w->update();
  return TRUE;
}
