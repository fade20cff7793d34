// Windows: the handle table, creation and destruction, the message pipeline
// (SendMessage, the PreTranslateMessage walk, message maps, reflection), and the Win32
// functions for geometry, state, focus, styles, text and timers.
#include "platform/ui/wnd.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QThread>
#include <cstring>
#include <unordered_map>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/hwnd_id.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"

namespace ui {
namespace {

// One slot of the handle table. inUse counts the InUse guards now holding the window, and dead
// marks it as destroyed. The two are separate so that code further up the stack can still touch
// the state of a window that was destroyed inside one of its own handlers.
struct Entry {
  std::unique_ptr<WndState> state;
  int inUse = 0;
  bool dead = false;
};
// The state sits behind a unique_ptr, so a WndState pointer stays valid when creating another
// window makes the map rehash. Iterators do not survive that.
std::unordered_map<HWND, Entry> g_windows;
std::vector<HWND> g_topOrder;  // bottom to top
// Focus, capture and activation are held as handles rather than pointers, and DestroyCore zeroes
// whichever names the dying window.
HWND g_focus = 0;
HWND g_capture = 0;
HWND g_active = 0;
// True while SetFocusCore sends its messages. A focus request made from inside them is dropped.
bool g_settingFocus = false;
// The messages being dispatched on this thread, innermost last. Nested sends push on top, so the
// back is what GetCurrentMessage, Default and reflection work from.
thread_local std::vector<MSG> t_current;

// The name keeps the spelling it was registered with; comparisons go through Lower on both sides.
struct ClassInfo {
  std::string name;
  WNDPROC proc;
};
std::vector<ClassInfo> g_classes;

std::string Lower(std::string s) {
  // std::tolower is undefined for negative values, which bytes above 0x7F become where char is
  // signed, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The class of a name, with the canonical spelling GetClassName reports.
bool ResolveClass(const std::string& name, ClassKind* kind, std::string* canon, WNDPROC* proc) {
  // Built-in names are tried before registered ones, so a registered class cannot replace one. The
  // procedure stays null for a built-in class, and on a false return kind and canon are left
  // unset.
  const std::string l = Lower(name);
  *proc = nullptr;
  if (l == "button") { *kind = ClassKind::Button; *canon = "Button"; return true; }
  if (l == "static") { *kind = ClassKind::Static; *canon = "Static"; return true; }
  if (l == "edit") { *kind = ClassKind::Edit; *canon = "Edit"; return true; }
  if (l == "#32770") { *kind = ClassKind::Dialog; *canon = "#32770"; return true; }
  // Two names can share a kind: "combolbox" behaves as a list box but still reports its own
  // canonical name.
  static const struct {
    const char* lower;
    const char* canon;
    ClassKind kind;
  } kCommon[] = {{"listbox", "ListBox", ClassKind::ListBox},
                 {"combolbox", "ComboLBox", ClassKind::ListBox},
                 {"combobox", "ComboBox", ClassKind::ComboBox},
                 {"syslistview32", "SysListView32", ClassKind::ListView},
                 {"sysheader32", "SysHeader32", ClassKind::Header},
                 {"systreeview32", "SysTreeView32", ClassKind::TreeView},
                 {"sysdatetimepick32", "SysDateTimePick32", ClassKind::DateTime}};
  for (const auto& c : kCommon)
    if (l == c.lower) {
      *kind = c.kind;
      *canon = c.canon;
      return true;
    }
  for (const ClassInfo& c : g_classes)
    if (Lower(c.name) == l) {
      *kind = ClassKind::Registered;
      *canon = c.name;
      *proc = c.proc;
      return true;
    }
  return false;
}

// The object is new and belongs to the caller; CreateCore records that by setting objOwned.
CWnd* DefaultObject(ClassKind k) {
  switch (k) {
    case ClassKind::Button: return new CButton;
    case ClassKind::Static: return new CStatic;
    case ClassKind::Edit: return new CEdit;
    case ClassKind::Dialog: return new CDialog;
    case ClassKind::ListBox: return new CListBox;
    case ClassKind::ComboBox: return new CComboBox;
    case ClassKind::ListView: return new CListCtrl;
    case ClassKind::Header: return new CHeaderCtrl;
    case ClassKind::TreeView: return new CTreeCtrl;
    case ClassKind::DateTime: return new CDateTimeCtrl;
    default: return new CWnd;
  }
}

// Keeps a window's table entry alive for a scope. Example: a handler destroys its own window.
// Dispatch holds count 1 and DestroyCore raises it to 2, marks the entry dead and drops back to 1;
// the entry is erased when Dispatch's guard goes and the count reaches 0.
class InUse {
 public:
  explicit InUse(HWND h) : h_(h) {
    // An unknown handle is simply not counted. The handle is stored and looked up again in the
    // destructor, because windows created in between may invalidate an iterator.
    auto it = g_windows.find(h_);
    if (it != g_windows.end()) ++it->second.inUse;
  }
  ~InUse() {
    auto it = g_windows.find(h_);
    if (it == g_windows.end()) return;
    // This is where entries leave the table, so a window marked dead with no guard around it would
    // stay there.
    if (--it->second.inUse == 0 && it->second.dead) g_windows.erase(it);
  }

 private:
  HWND h_;
};

// The procedure GetWindowLongPtrW reports for a window with no override. Code that installs its
// own procedure can save this one and chain to it: it goes straight to the object or class, past
// procOverride, so the override is not entered again.
LRESULT ObjectProcThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndState* s = State(h);
  if (!s) return 0;
  if (s->obj) return s->obj->WindowProc(msg, wp, lp);
  return ClassProc(s, msg, wp, lp);
}

}  // namespace

// Turns a handle into its state, or null when the handle is unknown or dead. A window in the
// middle of DestroyCore still resolves, since the dead mark is set last there. Ask again after any
// call that can run handlers.
WndState* State(HWND h) {
  auto it = g_windows.find(h);
  if (it == g_windows.end() || it->second.dead) return nullptr;
  return it->second.state.get();
}

std::vector<HWND> TopLevelOrder() { return g_topOrder; }

// Moves a top-level window to the top of its band. With the order A, B, T and T topmost, raising A
// gives B, A, T. Children and dead handles are ignored.
void RaiseTopLevel(HWND h) {
  WndState* s = State(h);
  if (!s || s->IsChild()) return;
  std::erase(g_topOrder, h);
  // Topmost windows stay above the others.
  auto pos = g_topOrder.end();
  // The search finds the lowest topmost window, and inserting there puts this one directly beneath
  // it. If none exists, the position is the end, which is the top.
  if (!(s->exStyle & WS_EX_TOPMOST)) {
    pos = std::find_if(g_topOrder.begin(), g_topOrder.end(), [](HWND o) {
      WndState* w = State(o);
      return w && (w->exStyle & WS_EX_TOPMOST);
    });
  }
  g_topOrder.insert(pos, h);
  // A window shown inside a host has no visible widget of its own to raise.
  if (s->widget && s->visible && !s->host) s->widget->raise();
}

// Runs one message through a window: an installed override first, else the object's WindowProc,
// else the class behaviour. The guard keeps s alive while the procedure runs, but not after this
// returns, when the window may already be gone.
LRESULT Dispatch(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  if (!s) return 0;
  const HWND h = s->hwnd;
  InUse use(h);
  // Pushed before the procedure runs because reflection reads its message and arguments from here,
  // not from parameters.
  t_current.push_back(MSG{h, msg, wp, lp, GetTickCount(), {0, 0}});
  LRESULT r;
  if (s->procOverride) r = s->procOverride(h, msg, wp, lp);
  else if (s->obj) r = s->obj->WindowProc(msg, wp, lp);
  else r = ClassProc(s, msg, wp, lp);
  t_current.pop_back();
  return r;
}

// Offers an input message to the PreTranslateMessage of the target and of each ancestor up to the
// top-level window, then dispatches it. Returns true if a filter consumed it or there was no
// target state, and false otherwise.
bool DeliverInput(WndState* s, MSG& m) {
  if (!s) return true;
  const HWND target = m.hwnd;
  InUse use(target);
  for (HWND h = target; h;) {
    WndState* w = State(h);
    if (!w) break;
    // Temporary objects made by FromHandle are passed over.
    if (w->obj && !w->obj->m_bTemporary) {
      InUse keep(h);
      if (w->obj->PreTranslateMessage(&m)) return true;
    }
    // The walk ends at the first window that is not a child, so the owner of a popup does not
    // filter the popup's input.
    if (!w->IsChild()) break;
    h = w->parent;
  }
  if (m.message == WM_NULL) return true;  // a filter rewrote it away
  // Filters receive m by address and may change it, so the target is read from m.hwnd again; a
  // redirected message goes to the new window, and a destroyed target gets nothing.
  if (WndState* t = State(m.hwnd)) Dispatch(t, m.message, m.wParam, m.lParam);
  return false;
}

// The behaviour of the class itself, beneath any object or override. CWnd::DefWindowProc ends up
// here.
LRESULT ClassProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (s->kind) {
    case ClassKind::Button: return ButtonProc(s, msg, wp, lp);
    case ClassKind::Static: return StaticProc(s, msg, wp, lp);
    case ClassKind::Edit: return EditProc(s, msg, wp, lp);
    case ClassKind::Dialog: return DialogProc(s, msg, wp, lp);
    case ClassKind::ListBox: return ListBoxProc(s, msg, wp, lp);
    case ClassKind::ComboBox: return ComboBoxProc(s, msg, wp, lp);
    case ClassKind::ListView: return ListViewProc(s, msg, wp, lp);
    case ClassKind::Header: return HeaderProc(s, msg, wp, lp);
    case ClassKind::TreeView: return TreeViewProc(s, msg, wp, lp);
    case ClassKind::DateTime: return DateTimeProc(s, msg, wp, lp);
    case ClassKind::Registered:
      // A registered procedure may pass messages on to DefWindowProcW, which goes to DefaultProc
      // and not back through here, so the two do not recurse. A class registered with
      // DefWindowProcW itself takes the short way to the same result.
      if (s->classProc && s->classProc != &DefWindowProcW) return s->classProc(s->hwnd, msg, wp, lp);
      return DefaultProc(s, msg, wp, lp);
    default: return DefaultProc(s, msg, wp, lp);
  }
}

// A child's rcWindow is relative to its parent's client area, and rcClient is relative to the
// window's own corner, so offsets add up along the parent chain. Top-level at (100, 50), client at
// (4, 24) and child at (10, 10) give (114, 84).
POINT ScreenOrigin(const WndState* s) {
  if (!s->IsChild()) return POINT{s->rcWindow.left, s->rcWindow.top};
  const WndState* p = State(s->parent);
  // With its parent gone, a child's coordinates are taken as they stand.
  if (!p) return POINT{s->rcWindow.left, s->rcWindow.top};
  POINT o = ScreenOrigin(p);
  return POINT{o.x + p->rcClient.left + s->rcWindow.left, o.y + p->rcClient.top + s->rcWindow.top};
}

QPoint ClientOriginInWidget(const WndState* s) {
  return s->winOrigin + QPoint(s->rcClient.left, s->rcClient.top);
}

// Asks the window for its client area through WM_NCCALCSIZE and stores it relative to the window's
// corner. rcWindow must already hold the new geometry. If a window spans 10 to 110 across and the
// handler insets it by 2, 12 to 108 becomes a client of 2 to 98.
void RecalcClient(WndState* s, bool withParams) {
  const RECT old = s->rcClient;
  if (withParams) {
    NCCALCSIZE_PARAMS p{};
    // Slot 0 goes in as the window rectangle and comes back as the client. Slot 2 carries the
    // previous client, shifted into the same coordinates as rcWindow.
    p.rgrc[0] = s->rcWindow;
    p.rgrc[1] = s->rcWindow;
    p.rgrc[2] = RECT{s->rcWindow.left + old.left, s->rcWindow.top + old.top, s->rcWindow.left + old.right,
                     s->rcWindow.top + old.bottom};
    WINDOWPOS pos{s->hwnd, 0, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), 0};
    p.lppos = &pos;
    Dispatch(s, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    // The handler may destroy the window, and then there is nothing left to lay out.
    if (!State(s->hwnd)) return;
    s->rcClient = RECT{p.rgrc[0].left - s->rcWindow.left, p.rgrc[0].top - s->rcWindow.top,
                       p.rgrc[0].right - s->rcWindow.left, p.rgrc[0].bottom - s->rcWindow.top};
  } else {
    RECT r = s->rcWindow;
    Dispatch(s, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&r));
    if (!State(s->hwnd)) return;
    s->rcClient = RECT{r.left - s->rcWindow.left, r.top - s->rcWindow.top, r.right - s->rcWindow.left,
                       r.bottom - s->rcWindow.top};
  }
  // A frame larger than the window would turn the rectangle inside out; clamping gives an empty
  // client with a size of zero instead.
  if (s->rcClient.right < s->rcClient.left) s->rcClient.right = s->rcClient.left;
  if (s->rcClient.bottom < s->rcClient.top) s->rcClient.bottom = s->rcClient.top;
  PlaceScrollBars(s);
  // Children are placed relative to the client area, so their widgets must move when it changes
  // even though their own rcWindow does not.
  if (!EqualRect(&old, &s->rcClient)) {
    for (HWND c : s->children)
      if (WndState* cs = State(c)) SyncGeometry(cs);
    // The line edit's widget covers the whole window, so its margins take up the non-client strips
    // and keep the text within the client area.
    if (auto* le = qobject_cast<QLineEdit*>(s->widget.data()))
      le->setContentsMargins(s->rcClient.left, s->rcClient.top, s->Width() - s->rcClient.right,
                             s->Height() - s->rcClient.bottom);
  }
}

// Creates a window for both CWnd and the Win32 calls. Class, application and parent are checked
// before anything is allocated, so those failures leave nothing behind. Returns 0 on failure, and
// also when the window was destroyed during its own creation or showing.
HWND CreateCore(DWORD exStyle, const std::string& className, const std::u16string& text, DWORD style, RECT rc,
                HWND parent, UINT id, CWnd* obj) {
  ClassKind kind;
  std::string canon;
  WNDPROC proc;
  if (!ResolveClass(className, &kind, &canon, &proc)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return 0;
  }
  if (!EnsureApp()) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  WndState* parentState = parent ? State(parent) : nullptr;
  // A child needs a live parent; for other windows a missing parent just means no owner.
  if ((style & WS_CHILD) && !parentState) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return 0;
  }
  const HWND h = AllocHwnd();
  auto st = std::make_unique<WndState>();
  WndState* s = st.get();
  s->hwnd = h;
  s->className = canon;
  s->kind = kind;
  s->classProc = proc;
  // Visibility lives in s->visible, and GetStyle adds the bit back. Leaving it out here also means
  // WM_CREATE runs on a hidden window and ShowWindow below finds a change to make.
  s->style = style & ~WS_VISIBLE;
  s->exStyle = exStyle;
  s->id = id;
  s->text = text;
  s->rcWindow = rc;
  // Provisional: the client fills the window until RecalcClient asks for the real one.
  s->rcClient = RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  s->layered = (exStyle & WS_EX_LAYERED) != 0;
  if (style & WS_CHILD) {
    s->parent = parent;
    parentState->children.push_back(h);
  } else if (parentState) {
    // The owner of a popup is the top-level window of the given one.
    WndState* o = parentState;
    while (o->IsChild() && State(o->parent)) o = State(o->parent);
    // The climb ends at the first non-child, so a popup created from a button in a dialog is owned
    // by the dialog and is destroyed with it.
    s->owner = o->hwnd;
  }
  if (style & WS_DISABLED) s->enabled = false;
  // The entry must be in the table before the hooks and messages below, because calls made from
  // them find the window by its handle. s stays valid, as only ownership moves.
  g_windows[h].state = std::move(st);
  if (!s->IsChild()) g_topOrder.push_back(h);

  if (obj) {
    s->obj = obj;
    // The object must know its handle before PreSubclassWindow and WM_CREATE run, since its
    // methods work through m_hWnd.
    obj->m_hWnd = h;
  } else if (kind != ClassKind::Registered) {
    // Built-in classes get a library object at once, deleted with the window. A registered class
    // stays without one until FromHandle is asked for it.
    s->obj = DefaultObject(kind);
    s->objOwned = true;
    s->obj->m_hWnd = h;
  }
  s->widget = MakeWidget(s);
  // This hook runs for the caller's object and not for default ones; handle and widget exist by
  // now, but WM_CREATE has not been sent.
  if (obj) obj->PreSubclassWindow();
  RecalcClient(s, false);
  SyncGeometry(s);
  // An answer of -1 refuses the window. It then goes through full destruction, so the object still
  // sees WM_DESTROY and has its handle cleared.
  if (Dispatch(s, WM_CREATE, 0, 0) == -1) {
    DestroyCore(s);
    return 0;
  }
  // The WM_CREATE handler may have destroyed the window, hence the second lookup. SW_SHOWNA shows
  // it without activating it.
  if ((style & WS_VISIBLE) && State(h)) ::ShowWindow(h, SW_SHOWNA);
  return State(h) ? h : 0;
}

// Tears a window down: owned popups, WM_DESTROY, children, WM_NCDESTROY, then timers, links,
// widget and object. The destroying flag makes a second call harmless, for instance DestroyWindow
// from a WM_DESTROY handler. The loops walk copies because each nested destruction erases from the
// real lists.
void DestroyCore(WndState* s) {
  if (!s || s->destroying) return;
  s->destroying = true;
  const HWND h = s->hwnd;
  // Besides keeping s readable to the end, this guard frees the entry on return when no outer
  // guard is held.
  InUse use(h);
  // Owned popups go first, as Windows destroys them with their owner.
  for (HWND o : std::vector<HWND>(g_topOrder))
    if (WndState* os = State(o); os && os->owner == h) DestroyCore(os);
  if (s->visible) {
    s->visible = false;
    if (s->widget) s->widget->hide();
  }
  // Sent while the children still exist, so a handler can read its controls one last time. By
  // WM_NCDESTROY they are gone.
  Dispatch(s, WM_DESTROY, 0, 0);
  for (HWND c : std::vector<HWND>(s->children))
    if (WndState* cs = State(c)) DestroyCore(cs);
  Dispatch(s, WM_NCDESTROY, 0, 0);
  StopAllTimers(s);
  NoteHwndGone(h);
  // The records are cleared directly; no WM_KILLFOCUS is sent for a dying window.
  if (g_focus == h) g_focus = 0;
  if (g_capture == h) g_capture = 0;
  if (g_active == h) g_active = 0;
  // The parent still resolves even when its own destruction led here, because it is marked dead
  // last.
  if (WndState* p = State(s->parent)) std::erase(p->children, h);
  std::erase(g_topOrder, h);
  // Windows shown inside this one are released, not destroyed; each merely forgets its host.
  for (HWND gst : std::vector<HWND>(s->guests))
    if (WndState* gs = State(gst)) gs->host = 0;
  // If this window was itself shown inside a host, the host has to repaint without it.
  if (WndState* hs = State(s->host)) {
    std::erase(hs->guests, h);
    SyncGeometry(hs);
    if (hs->widget) hs->widget->update();
  }
  if (s->widget) {
    // The widget outlives this call, so its link to the handle is cut first. deleteLater is needed
    // because the call may come from one of that widget's own event handlers.
    s->widget->setProperty("vst_hwnd", 0u);
    s->widget->hide();
    s->widget->deleteLater();
    s->widget = nullptr;
  }
  // Unhooked from the state first, so a message sent from here on goes to the class and not to a
  // half-destroyed object.
  CWnd* obj = s->obj;
  s->obj = nullptr;
  if (obj) {
    const bool attached = obj->m_hWnd == h;  // an object re-created elsewhere keeps its new window
    // With the handle zeroed, the CWnd destructor finds no window and does not start destruction
    // again.
    if (attached) obj->m_hWnd = 0;
    // An object owned by the table is deleted here. The program's own object gets PostNcDestroy
    // instead, the usual place for it to delete itself, so obj must not be touched afterwards.
    if (s->objOwned) delete obj;
    else if (attached) obj->PostNcDestroy();
  }
  auto it = g_windows.find(h);
  // Set last, since the lookups above still need State to find this window.
  if (it != g_windows.end()) it->second.dead = true;
}

// Moves the recorded focus and sends WM_KILLFOCUS, then WM_SETFOCUS. A null h clears the focus.
// With moveQtFocus false Qt's own focus is left alone, as when ShowWindow hides the focused
// window.
void SetFocusCore(HWND h, bool moveQtFocus) {
  if (g_settingFocus || h == g_focus) return;
  g_settingFocus = true;
  const HWND old = g_focus;
  // Recorded before the messages go out, so GetFocus called from either handler already reports
  // the new window.
  g_focus = h;
  if (WndState* os = State(old)) Dispatch(os, WM_KILLFOCUS, h, 0);
  // The WM_KILLFOCUS handler can destroy the window that was to receive focus; DestroyCore then
  // zeroes g_focus and this test fails.
  if (WndState* ns = State(h); ns && g_focus == h) {
    if (moveQtFocus && ns->widget) {
      QWidget* top = ns->widget->window();
      // Qt gives keyboard input to a widget only in the active window, so the top-level is
      // activated first unless its flags say it does not accept focus.
      if (top && !top->isActiveWindow() && !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) top->activateWindow();
      ns->widget->setFocus(Qt::OtherFocusReason);
    }
    Dispatch(ns, WM_SETFOCUS, old, 0);
  }
  g_settingFocus = false;
}

// Paints can nest, and the innermost is the current one; null means the window is not being
// painted.
PaintTarget* CurrentPaint(WndState* s) { return s->paints.empty() ? nullptr : s->paints.back(); }

}  // namespace ui

using namespace ui;

// ---- CWnd -------------------------------------------------------------------------------------
CWnd::CWnd() = default;

CWnd::~CWnd() {
  // The test on s->obj leaves a window alone once another object has taken it over. Derived parts
  // are already gone here, so WM_DESTROY reaches the base handlers; a class that needs its own
  // must destroy the window earlier.
  if (m_hWnd) {
    if (WndState* s = State(m_hWnd); s && s->obj == this) {
      // The object goes first: the window goes with it, as MFC destroys it.
      s->objOwned = false;
      DestroyCore(s);
    }
  }
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  using ThisClass = CWnd;
  // The root of the message map chain. These entries let a parent offer owner-draw and colour
  // requests back to the control that sent them.
  static const AFX_MSGMAP_ENTRY entries[] = {
      AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;)
      ON_WM_MEASUREITEM()
      ON_WM_CTLCOLOR()
      {0, 0, 0, 0, nullptr}};
  // The null base pointer is what ends FindEntry's walk.
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

// Like FromHandle, but it creates nothing and hides temporary objects, so reflection does not go
// to a bare window.
CWnd* CWnd::FromHandlePermanent(HWND h) {
  WndState* s = State(h);
  return (s && s->obj && !s->obj->m_bTemporary) ? s->obj : nullptr;
}

// Returns the window's object, making one if needed. Once attached, Dispatch goes through that
// object, whose default path still reaches the registered procedure. SubclassWindow deletes a
// temporary object, so the pointer should not be kept.
CWnd* CWnd::FromHandle(HWND h) {
  WndState* s = State(h);
  if (!s) return nullptr;
  if (!s->obj) {
    // A bare window (registered class): a temporary object answers for it.
    s->obj = new CWnd;
    s->obj->m_bTemporary = true;
    s->obj->m_hWnd = h;
    s->objOwned = true;
  }
  return s->obj;
}

// Packs the arguments into a CREATESTRUCT so PreCreateWindow can change them before the window
// exists. The rectangle travels as position and size, so (10, 20, 110, 70) becomes x 10, y 20, cx
// 100, cy 50, and is rebuilt from the possibly edited values.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const WCHAR* text, DWORD style, const RECT& rc,
                    CWnd* parent, UINT id) {
  CREATESTRUCTW cs{nullptr, nullptr, static_cast<HMENU>(id), parent ? parent->m_hWnd : 0, rc.bottom - rc.top,
                   rc.right - rc.left, rc.top, rc.left, style, text, className, exStyle};
  // A refusal here comes before CreateCore, so no message is sent and no handle is used up.
  if (!PreCreateWindow(cs)) return FALSE;
  const RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  HWND h = CreateCore(cs.dwExStyle, cs.lpszClass ? cs.lpszClass : className,
                      cs.lpszName ? std::u16string(cs.lpszName) : std::u16string(), cs.style, r, cs.hwndParent,
                      static_cast<UINT>(cs.hMenu), this);
  return h != 0;
}

BOOL CWnd::Create(const char* className, const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  // WS_CHILD is forced on, so CreateCore will insist on a live parent.
  return CreateEx(0, className, text, style | WS_CHILD, rc, parent, id);
}

BOOL CWnd::DestroyWindow() {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  DestroyCore(s);
  return TRUE;
}

// Puts this object in charge of an existing window. It fails if the handle is dead or the object
// already has a window. Messages the object does not handle still reach the original class through
// DefWindowProc.
BOOL CWnd::SubclassWindow(HWND h) {
  WndState* s = State(h);
  if (!s || m_hWnd) return FALSE;
  CWnd* old = s->obj;
  const bool oldOwned = s->objOwned;
  s->obj = this;
  s->objOwned = false;
  m_hWnd = h;
  if (old && old != this) {
    // The handle is cleared before the delete; otherwise the old object's destructor would look
    // the window up again.
    old->m_hWnd = 0;
    if (oldOwned) delete old;
  }
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

// Lets go of the window without destroying it; messages then go directly to the class. Ownership
// is dropped too, so destroying the window later will not delete this object.
HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  WndState* s = State(h);
  if (s && s->obj == this) {
    s->obj = nullptr;
    s->objOwned = false;
  }
  m_hWnd = 0;
  return h;
}

BOOL CWnd::Attach(HWND h) { return SubclassWindow(h); }
HWND CWnd::Detach() { return UnsubclassWindow(); }

// The message map gets the first chance, and whatever it declines goes to the class behaviour.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(m_hWnd);
  return s ? ClassProc(s, message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Replays the message now being dispatched with its original arguments, whatever values the
// handler has worked out meanwhile. Outside a dispatch there is nothing to replay and the result
// is 0.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

const MSG* CWnd::GetCurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

namespace {
// Finds a map entry along the class chain.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT msg, UINT code, UINT id, bool matchId) {
  // Maps are searched from the derived class towards the base and the first match wins, which is
  // how a derived entry overrides a base one. A null pfn ends each table. With ids checked, an
  // entry for 100 to 110 accepts 105.
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (e->nMessage != msg || e->nCode != code) continue;
      if (matchId && !(id >= e->nID && id <= e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}
}  // namespace

// Returns TRUE when a handler dealt with the message, with its answer in pResult; FALSE sends it
// on to DefWindowProc. Commands and notifications leave early because they are matched by code and
// sender, not by message alone.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *pResult = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(lParam);
    LRESULT r = 0;
    if (nm && nm->hwndFrom && OnNotify(wParam, lParam, &r)) {
      *pResult = r;
      return TRUE;
    }
    return FALSE;
  }
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), message, 0, 0, false);
  if (!e) return FALSE;
  // A handler may set this to false, and the message then gets default processing as well.
  bool handled = true;
  *pResult = e->pfn(this, wParam, lParam, &handled);
  return handled ? TRUE : FALSE;
}

// Offers a command to the control that sent it, then to this window's map by code and id. Commands
// without a control handle, such as those from menus, skip the reflection.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The id is in the low word and the code in the high word: 0x030003E9 is code 0x300 from control
  // 1001.
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  const HWND ctrl = static_cast<HWND>(lParam);
  if (ctrl && ReflectLastMsg(ctrl)) return TRUE;  // the control took it
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, code, id, true);
  if (!e && code != 0) return FALSE;
  if (!e) return FALSE;
  // The flag is required by the signature but not read back: a command with a matching entry
  // counts as handled.
  bool handled = true;
  e->pfn(this, wParam, lParam, &handled);
  return TRUE;
}

// Reflects the notification to its sender and does not search this window's own map. If the
// control declines, the message gets default processing.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  return (nm && nm->hwndFrom && ReflectLastMsg(nm->hwndFrom, pResult)) ? TRUE : FALSE;
}

// Runs on the control and looks for a reflected entry in its own map. The code comes from the high
// word for commands and from NMHDR for notifications, and is 0 for other messages.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
  if (message == WM_NOTIFY && lParam) code = reinterpret_cast<const NMHDR*>(lParam)->code;
  // The offset keeps a message reflected from the parent apart from the same message sent to this
  // control directly.
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + message, code, 0, false);
  if (!e) return FALSE;
  bool handled = true;
  LRESULT r = e->pfn(this, wParam, lParam, &handled);
  // A reflected colour request answered without a brush leaves the colours to the parent.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && r == 0) return FALSE;
  if (message == WM_COMMAND) {
    // A command handler's zero result means it looked but did not claim the command, so the
    // parent's map is searched too.
    if (r == 0) return FALSE;  // the parent sees it as well
    if (pResult) *pResult = 1;
    return TRUE;
  }
  if (pResult) *pResult = r;
  return TRUE;
}

// Hands a child the message its parent is handling now. It takes the arguments from the dispatch
// stack, so it makes sense only while the parent is inside that message.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* pResult) {
  CWnd* c = FromHandlePermanent(child);
  const MSG* m = GetCurrentMessage();
  if (!c || !m) return FALSE;
  return c->OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

void CWnd::CalcWindowRect(RECT*, UINT) {}

HBRUSH CWnd::OnCtlColor(HDC, CWnd* wnd, UINT) {
  LRESULT r = 0;
  // The control is asked first; if it gives no brush, the class behaviour of this window decides.
  if (wnd && ReflectLastMsg(wnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* dis) {
  if (dis && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) {
  // WM_MEASUREITEM carries a control id but no window handle, so the sender is obtained
  // separately. If there is none, or it is not a direct child of this window, the id is looked up
  // instead.
  HWND from = MeasureSender();
  if (!from || ::GetParent(from) != m_hWnd) from = ::GetDlgItem(m_hWnd, id);
  if (mis && from && ReflectLastMsg(from)) return;
  Default();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

DWORD CWnd::GetStyle() const {
  WndState* s = State(m_hWnd);
  // Visibility and enabling are kept in flags of their own and merged into the stored bits here.
  return s ? (s->style | (s->visible ? DWORD{WS_VISIBLE} : 0u) | (s->enabled ? 0u : DWORD{WS_DISABLED})) : 0;
}
DWORD CWnd::GetExStyle() const {
  WndState* s = State(m_hWnd);
  return s ? s->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  const DWORD old = GetStyle();
  // Removal comes before adding, so a bit named in both ends up set: 0x50 with 0x10 removed and
  // 0x01 added gives 0x41.
  const DWORD nw = (old & ~remove) | add;
  // FALSE also covers the case where the style already was as asked.
  if (nw == old) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(nw));
  // Callers pass SWP_FRAMECHANGED here when the new style alters the frame, which makes
  // SetWindowPos work out the client area again.
  if (swpFlags) ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  const DWORD old = s->exStyle;
  const DWORD nw = (old & ~remove) | add;
  if (nw == old) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(nw));
  if (swpFlags) ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
CWnd* CWnd::SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : 0)); }
CWnd* CWnd::GetOwner() const {
  WndState* s = State(m_hWnd);
  return s ? FromHandle(s->IsChild() ? s->parent : s->owner) : nullptr;
}
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::SetWindowText(const WCHAR* text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(WCHAR* buf, int max) const { return ::GetWindowTextW(m_hWnd, buf, max); }
int CWnd::GetWindowTextA(char* buf, int max) const { return ::GetWindowTextA(m_hWnd, buf, max); }
std::u16string CWnd::GetWindowTextW() const {
  const int n = GetWindowTextLength();
  // The reported length leaves out the terminator, so one more unit is reserved and then trimmed
  // off with whatever was not filled.
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  const int got = ::GetWindowTextW(m_hWnd, t.data(), n + 1);
  t.resize(static_cast<size_t>(std::max(got, 0)));
  return t;
}
int CWnd::GetWindowTextLength() const { return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }
void CWnd::SetFont(HFONT font, BOOL redraw) { ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)); }
void CWnd::GetWindowRect(RECT* rc) const { ::GetWindowRect(m_hWnd, rc); }
void CWnd::GetClientRect(RECT* rc) const { ::GetClientRect(m_hWnd, rc); }
void CWnd::ScreenToClient(POINT* pt) const { ::ScreenToClient(m_hWnd, pt); }
void CWnd::ScreenToClient(RECT* rc) const {
  POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
  ::ScreenToClient(m_hWnd, &a);
  ::ScreenToClient(m_hWnd, &b);
  *rc = RECT{a.x, a.y, b.x, b.y};
}
void CWnd::ClientToScreen(POINT* pt) const { ::ClientToScreen(m_hWnd, pt); }
void CWnd::ClientToScreen(RECT* rc) const {
  POINT a{rc->left, rc->top}, b{rc->right, rc->bottom};
  ::ClientToScreen(m_hWnd, &a);
  ::ClientToScreen(m_hWnd, &b);
  *rc = RECT{a.x, a.y, b.x, b.y};
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : 0, x, y, cx, cy, flags);
}
void CWnd::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) { ::MoveWindow(m_hWnd, x, y, cx, cy, repaint); }
void CWnd::MoveWindow(const RECT* rc, BOOL repaint) {
  ::MoveWindow(m_hWnd, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, repaint);
}
BOOL CWnd::ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(const RECT* rc, BOOL erase) { ::InvalidateRect(m_hWnd, rc, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(const RECT* rc, HRGN rgn, UINT flags) { return ::RedrawWindow(m_hWnd, rc, rgn, flags); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, ms, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
HDC CWnd::GetDC() { return ::GetDC(m_hWnd); }
HDC CWnd::GetWindowDC() { return ::GetWindowDC(m_hWnd); }
int CWnd::ReleaseDC(HDC dc) { return ::ReleaseDC(m_hWnd, dc); }
void CWnd::BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
int CWnd::GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
int CWnd::SetScrollPos(int bar, int pos, BOOL redraw) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
BOOL CWnd::IsWindow() const { return ::IsWindow(m_hWnd); }

// ---- Win32 functions ------------------------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  if (!IsGuiThread()) {
    LRESULT r = 0;
    // Windows belong to the GUI thread, so other threads hand the call over and wait. Pointers in
    // lParam stay valid because the sender is blocked, but the GUI thread must not be waiting for
    // that sender, or neither continues.
    QMetaObject::invokeMethod(
        qApp, [&] { r = SendMessage(hwnd, message, wParam, lParam); }, Qt::BlockingQueuedConnection);
    return r;
  }
  return Dispatch(s, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Only a zero handle is refused here; a stale one is queued and still returns TRUE.
  if (!hwnd) return FALSE;
  Post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  return TRUE;
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(hwnd);
  // Goes to DefaultProc and not to ClassProc, so a registered procedure can call it without being
  // called back.
  return s ? DefaultProc(s, message, wParam, lParam) : 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Calls the procedure directly, without Dispatch, so GetCurrentMessage keeps reporting the outer
  // message.
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = Utf8FromUtf16(wc->lpszClassName);
  ClassKind k;
  std::string canon;
  WNDPROC p;
  // Any name that already resolves is refused, whatever its letter case, and that includes the
  // built-in classes.
  if (ResolveClass(name, &k, &canon, &p)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  g_classes.push_back(ClassInfo{name, wc->lpfnWndProc});
  // The count is taken after the push, so the first class gets 0xC001 and zero remains free to
  // mean failure. Later lookups go by name.
  return static_cast<ATOM>(0xC000 + g_classes.size());
}

BOOL UnregisterClassW(const WCHAR* name, HINSTANCE) {
  if (!name) return FALSE;
  const std::string l = Lower(Utf8FromUtf16(name));
  const auto it = std::find_if(g_classes.begin(), g_classes.end(), [&](const ClassInfo& c) { return Lower(c.name) == l; });
  if (it == g_classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  // Windows already created keep working, as CreateCore copied the procedure into their state.
  g_classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, const WCHAR* name, WNDCLASSEXW* wc) {
  ClassKind k;
  std::string canon;
  WNDPROC p;
  if (!name || !ResolveClass(Utf8FromUtf16(name), &k, &canon, &p)) return FALSE;
  // The procedure is the one field filled in; it is null for a built-in class.
  if (wc) wc->lpfnWndProc = p;
  return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE, void*) {
  if (!className) return 0;
  // The menu argument doubles as the control id for a child. For other windows it is not used and
  // the id is 0.
  return CreateCore(exStyle, Utf8FromUtf16(className), title ? std::u16string(title) : std::u16string(), style,
                    RECT{x, y, x + cx, y + cy}, parent, (style & WS_CHILD) ? static_cast<UINT>(menu) : 0, nullptr);
}

HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE, void*) {
  if (!className) return 0;
  // The title is converted from code page 1251, while the class name is passed on as it is.
  return CreateCore(exStyle, className, title ? Utf16FromCp1251(title) : std::u16string(), style,
                    RECT{x, y, x + cx, y + cy}, parent, (style & WS_CHILD) ? static_cast<UINT>(menu) : 0, nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A permanent object is destroyed through its own DestroyWindow; a bare window, or one with a
  // temporary object, goes directly to DestroyCore.
  if (s->obj && !s->obj->m_bTemporary) return s->obj->DestroyWindow();
  DestroyCore(s);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return State(hwnd) != nullptr; }

// A child counts as visible only if every parent up to the top-level window is too. If the chain
// breaks at a dead parent, the answer is FALSE.
BOOL IsWindowVisible(HWND hwnd) {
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

// Matches at any depth, but a window is not its own child, and owners do not count because the
// climb stops at a top-level window.
BOOL IsChild(HWND parent, HWND hwnd) {
  for (WndState* s = State(hwnd); s && s->IsChild(); s = State(s->parent))
    if (s->parent == parent) return TRUE;
  return FALSE;
}

namespace {
void SendPosChanged(WndState* s, UINT flags) {
  WINDOWPOS wp{s->hwnd, 0, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), flags};
  Dispatch(s, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
}

// The Qt half of showing and hiding; callers set s->visible beforehand. A window inside a host is
// not shown as a widget, so the host is laid out and repainted in its place.
void ShowWidget(WndState* s, bool show, bool activate) {
  if (!s->widget || s->host) {
    if (WndState* hs = State(s->host)) {
      SyncGeometry(hs);
      if (hs->widget) hs->widget->update();
    }
    return;
  }
  if (show) {
    // Geometry is applied first so that the widget does not appear at its old place and then jump.
    SyncGeometry(s);
    if (!s->IsChild()) {
      if (activate) s->widget->setAttribute(Qt::WA_ShowWithoutActivating, false);
      s->widget->show();
      RaiseTopLevel(s->hwnd);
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
}  // namespace

// Returns whether the window was visible before, not whether the call worked. The guard is needed
// because the messages sent on the way can destroy the window.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  InUse use(hwnd);
  const BOOL was = s->visible ? TRUE : FALSE;
  switch (cmd) {
    case SW_HIDE:
      if (!s->visible) return was;
      Dispatch(s, WM_SHOWWINDOW, FALSE, 0);
      if (!State(hwnd)) return was;
      s->visible = false;
      ShowWidget(s, false, false);
      SendPosChanged(s, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      // Done after hiding, and it covers focus on any descendant, since a control inside a hidden
      // window should not keep the keyboard.
      if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) SetFocusCore(0, false);
      return was;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      s->minimized = true;
      if (!s->visible) {
        Dispatch(s, WM_SHOWWINDOW, TRUE, 0);
        s->visible = true;
      }
      if (s->widget && !s->IsChild()) s->widget->showMinimized();
      SendPosChanged(s, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      return was;
    default: {
      const bool activate = !(cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE);
      // Worked out before the next line clears minimized; the other order would lose the fact that
      // a restore is due.
      const bool restoring = s->minimized && (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOW);
      if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) s->minimized = false;
      // Already on screen: at most a top-level window is raised and activated, and no show
      // messages are sent.
      if (s->visible && !restoring) {
        if (activate && !s->IsChild()) ShowWidget(s, true, true);
        return was;
      }
      if (!s->visible) {
        Dispatch(s, WM_SHOWWINDOW, TRUE, 0);
        if (!State(hwnd)) return was;
        s->visible = true;
      }
      // The window has no valid background yet, so the next paint must erase it.
      s->erasePending = true;
      if (s->widget && !s->IsChild() && restoring) s->widget->showNormal();
      ShowWidget(s, true, activate);
      SendPosChanged(s, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (activate ? 0u : UINT{SWP_NOACTIVATE}));
      return was;
    }
  }
}

BOOL UpdateWindow(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  // repaint() paints at once, unlike update(), which waits for the event loop. A window without a
  // visible widget is painted through its host.
  if (s->widget && s->widget->isVisible()) s->widget->repaint();
  else if (WndState* hs = State(s->host); hs && hs->widget) hs->widget->repaint();
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  // The result tells whether the window was disabled before, as in Win32, so FALSE is not a sign
  // of failure.
  const BOOL wasDisabled = s->enabled ? FALSE : TRUE;
  const bool en = enable != FALSE;
  if (s->enabled == en) return wasDisabled;
  s->enabled = en;
  // The Qt widget itself is disabled just for edits. Other kinds rely on s->enabled and the
  // WM_ENABLE message.
  if (s->kind == ClassKind::Edit && s->widget) s->widget->setEnabled(en);
  Dispatch(s, WM_ENABLE, en ? TRUE : FALSE, 0);
  if (WndState* t = State(hwnd); t && t->widget) t->widget->update();
  return wasDisabled;
}

// The rectangle is in client coordinates, and null means the whole client area. With the client at
// (4, 24) in the widget, (10, 10, 30, 20) marks 20 by 10 pixels at (14, 34).
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  if (erase) s->erasePending = true;
  QWidget* w = s->widget;
  QPoint org = ClientOriginInWidget(s);
  // A hosted window is drawn by its host, which is repainted as a whole.
  if (!w || s->host) {
    WndState* hs = State(s->host);
    if (!hs || !hs->widget) return TRUE;
    hs->widget->update();
    return TRUE;
  }
  if (rc) w->update(QRect(org.x() + rc->left, org.y() + rc->top, rc->right - rc->left, rc->bottom - rc->top));
  else w->update(QRect(org, QSize(s->rcClient.right - s->rcClient.left, s->rcClient.bottom - s->rcClient.top)));
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN, UINT flags) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  if (flags & RDW_ERASE) s->erasePending = true;
  if (flags & (RDW_INVALIDATE | RDW_INTERNALPAINT)) {
    if (s->widget && !s->host) {
      // The frame lies outside the client area, so the whole widget is marked rather than the
      // given rectangle.
      if (flags & RDW_FRAME) s->widget->update();
      else InvalidateRect(hwnd, rc, (flags & RDW_ERASE) ? TRUE : FALSE);
    } else if (WndState* hs = State(s->host); hs && hs->widget) {
      hs->widget->update();
    }
    // Children are marked in full, since rc is in this window's coordinates. RDW_UPDATENOW is
    // removed for them so that flag does not force a separate immediate paint for each.
    if (flags & RDW_ALLCHILDREN)
      for (HWND c : s->children) RedrawWindow(c, nullptr, nullptr, flags & ~RDW_UPDATENOW);
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(hwnd);
  return TRUE;
}

// Moves, sizes, restacks, shows or hides in one step. WM_WINDOWPOSCHANGING comes first and can
// change the plan; then geometry, client area, z-order and visibility are updated, the widgets
// follow, and WM_WINDOWPOSCHANGED reports the outcome.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  InUse use(hwnd);
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // Ignored arguments are replaced by the current values, so handlers see real numbers and the
  // comparisons below find no change.
  if (flags & SWP_NOMOVE) {
    wp.x = s->rcWindow.left;
    wp.y = s->rcWindow.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = s->Width();
    wp.cy = s->Height();
  }
  // Position and size are read back from wp after this. Flags and z-order still come from the
  // original arguments, so a handler's edits to those have no effect.
  Dispatch(s, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!State(hwnd)) return FALSE;
  const bool moved = wp.x != s->rcWindow.left || wp.y != s->rcWindow.top;
  const bool sized = wp.cx != s->Width() || wp.cy != s->Height();
  // A negative size is stored as zero, keeping the rectangle from turning inside out.
  s->rcWindow = RECT{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
  // A plain move leaves the client alone, because rcClient is relative to the window's corner.
  if (sized || (flags & SWP_FRAMECHANGED)) RecalcClient(s, true);
  if (!State(hwnd)) return FALSE;
  if (!(flags & SWP_NOZORDER) && !s->IsChild()) {
    if (insertAfter == HWND_TOPMOST) s->exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) s->exStyle &= ~WS_EX_TOPMOST;
    // The special values lie at both ends of the unsigned range, 0 and 1 below and -2 and -1
    // above, so anything strictly between is treated as a real handle.
    WndState* after = (insertAfter > HWND_BOTTOM && insertAfter < HWND_NOTOPMOST) ? State(insertAfter) : nullptr;
    if (after && s->layered && !after->IsChild() && !after->layered) {
      // A layered window placed directly behind another top-level is shown inside it.
      if (s->host != after->hwnd) {
        // A window has one host at a time, so it leaves the old host's guest list before joining
        // the new one.
        if (WndState* old = State(s->host)) std::erase(old->guests, hwnd);
        s->host = after->hwnd;
        after->guests.push_back(hwnd);
        if (s->widget) s->widget->hide();
      }
      // The order runs from bottom to top, so inserting before the host places this window
      // directly beneath it.
      std::erase(g_topOrder, hwnd);
      auto pos = std::find(g_topOrder.begin(), g_topOrder.end(), after->hwnd);
      g_topOrder.insert(pos, hwnd);
    } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
      RaiseTopLevel(hwnd);
    }
    ApplyWindowFlags(s);
  }
  bool shown = false, hidden = false;
  // The flags change before SyncGeometry, while the widget itself is shown or hidden afterwards at
  // its final place.
  if ((flags & SWP_SHOWWINDOW) && !s->visible) {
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
  // If nothing changed, no message is sent.
  if (moved || sized || shown || hidden || (flags & SWP_FRAMECHANGED)) {
    UINT f = flags;
    // The report carries what really happened: a move to the same place is marked SWP_NOMOVE even
    // if the caller did not say so.
    if (!moved) f |= SWP_NOMOVE;
    if (!sized) f |= SWP_NOSIZE;
    WINDOWPOS done{hwnd, insertAfter, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), f};
    Dispatch(s, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
  }
  // Looked up again because the handler may have destroyed the window.
  if (WndState* t = State(hwnd); t && !(flags & SWP_NOREDRAW) && (sized || shown || (flags & SWP_FRAMECHANGED))) {
    t->erasePending = true;
    if (t->widget && !t->host) t->widget->update();
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
  return SetWindowPos(hwnd, 0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT{SWP_NOREDRAW}));
}

BOOL BringWindowToTop(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) return FALSE;
  if (s->IsChild()) {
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
  g_active = hwnd;
  return TRUE;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active;
  // The previous window was saved above, because this call overwrites g_active.
  SetForegroundWindow(hwnd);
  return old;
}

HWND GetActiveWindow() { return g_active; }

// Minimises rather than destroys. ShowWindow returns the earlier visibility, so the second test
// makes the call succeed for a window that had been hidden.
BOOL CloseWindow(HWND hwnd) { return ShowWindow(hwnd, SW_MINIMIZE) || IsWindow(hwnd); }

BOOL GetWindowRect(HWND hwnd, RECT* rc) {
  WndState* s = State(hwnd);
  if (!s || !rc) return FALSE;
  POINT o = ScreenOrigin(s);
  *rc = RECT{o.x, o.y, o.x + s->Width(), o.y + s->Height()};
  return TRUE;
}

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
  // A window with its corner at (100, 50) and client at (4, 24) maps client point (5, 5) to (109,
  // 79).
  pt->x += o.x + s->rcClient.left;
  pt->y += o.y + s->rcClient.top;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* pt) {
  WndState* s = State(hwnd);
  if (!s || !pt) return FALSE;
  POINT o = ScreenOrigin(s);
  pt->x -= o.x + s->rcClient.left;
  pt->y -= o.y + s->rcClient.top;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  // Both client origins are taken on the screen, and a zero handle stands for the screen itself.
  // Origins (104, 74) and (204, 94) shift points by -100 and -20, returned as 0xFFECFF9C with y in
  // the high word.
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

// Relinks a window without sending messages or changing rcWindow, so the same numbers now count
// from the new parent. It goes to the end of the child list, even when the parent stays the same.
HWND SetParent(HWND hwnd, HWND parent) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  const HWND old = s->IsChild() ? s->parent : 0;
  if (WndState* op = State(s->parent)) std::erase(op->children, hwnd);
  WndState* np = State(parent);
  s->parent = np ? parent : 0;
  if (np) np->children.push_back(hwnd);
  // A window is in the top-level order or in a child role, not both. The search prevents a
  // duplicate entry when it was already top-level.
  if (np && s->IsChild()) std::erase(g_topOrder, hwnd);
  else if (std::find(g_topOrder.begin(), g_topOrder.end(), hwnd) == g_topOrder.end()) g_topOrder.push_back(hwnd);
  ApplyWindowFlags(s);
  SyncGeometry(s);
  if (s->widget) s->widget->setVisible(s->visible && !s->host);
  return old;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  // Handles the owner, the first child and the next sibling, in the order of the children list;
  // other requests, and siblings of top-level windows, give 0.
  if (cmd == GW_OWNER) return s->IsChild() ? 0 : s->owner;
  if (cmd == GW_CHILD) return s->children.empty() ? 0 : s->children.front();
  if (cmd == GW_HWNDNEXT && s->IsChild()) {
    WndState* p = State(s->parent);
    if (!p) return 0;
    auto it = std::find(p->children.begin(), p->children.end(), hwnd);
    if (it == p->children.end() || ++it == p->children.end()) return 0;
    return *it;
  }
  return 0;
}

HWND GetDlgItem(HWND dlg, int id) {
  WndState* s = State(dlg);
  if (!s) return 0;
  // Looks at direct children only, and the first one wins if ids repeat.
  for (HWND c : s->children)
    if (WndState* cs = State(c); cs && static_cast<int>(cs->id) == id) return c;
  return 0;
}

int GetDlgCtrlID(HWND hwnd) {
  WndState* s = State(hwnd);
  return s ? static_cast<int>(s->id) : 0;
}

HWND GetDesktopWindow() { return 0; }
HWND GetFocus() { return State(g_focus) ? g_focus : 0; }

HWND SetFocus(HWND hwnd) {
  const HWND old = GetFocus();
  // A dead handle leaves the focus where it is, whereas zero is valid and clears it.
  if (hwnd && !State(hwnd)) return 0;
  SetFocusCore(hwnd, true);
  return old;
}

HWND GetCapture() { return State(g_capture) ? g_capture : 0; }
// Capture is recorded for the code that asks for it; Qt's own implicit grab during a
// press already sends the release to the pressed window.
HWND SetCapture(HWND hwnd) {
  HWND old = GetCapture();
  g_capture = hwnd;
  return old;
}
BOOL ReleaseCapture() {
  g_capture = 0;
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return FALSE;
  WndState* s = State(tme->hwndTrack);
  if (!s) return FALSE;
  // Cancelling is tested first, so it wins when both flags are set.
  if (tme->dwFlags & TME_CANCEL) {
    s->trackLeave = false;
    return TRUE;
  }
  if (tme->dwFlags & TME_LEAVE) {
    s->trackLeave = true;
    if (!s->mouseInside) {
      // The mouse is already outside: the leave comes at once.
      s->trackLeave = false;
      // Posted rather than sent, so the caller's own handler finishes before the leave arrives.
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
// Descends to the deepest visible child under the point, taking the first match at each level. If
// none contains it, the answer is the window itself, and disabled children are not passed over.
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
  // Walked backwards because the last entry is the topmost window.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    WndState* s = State(*it);
    // A hosted window is skipped here, so the point resolves to whatever lies at that place
    // otherwise, normally the host.
    if (!s || !s->visible || s->host) continue;
    if ((s->exStyle & WS_EX_TRANSPARENT) && s->layered) continue;  // click-through
    RECT r;
    GetWindowRect(*it, &r);
    if (PtInRect(&r, pt)) return ChildFromPoint(s, pt);
  }
  return 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(s->obj ? s->obj->GetStyle() : s->style | (s->visible ? DWORD{WS_VISIBLE} : 0u));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(s->exStyle);
    case GWLP_ID: return static_cast<LONG_PTR>(s->id);
    case GWLP_USERDATA: return s->userData;
    // Without an override the thunk is reported, so there is a real procedure to save and chain
    // to.
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(s->procOverride ? s->procOverride : &ObjectProcThunk);
    default: return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WndState* s = State(hwnd);
  if (!s) return 0;
  // Read before the change, as this is the result. Zero can mean either a dead handle or an old
  // value of zero.
  const LONG_PTR old = GetWindowLongPtrW(hwnd, index);
  switch (index) {
    case GWL_STYLE: {
      const DWORD nw = static_cast<DWORD>(value);
      // The exclusive or leaves just the bits that differ; the widget's window flags are rebuilt
      // only if one of these four is among them.
      const bool kindChanged = ((s->style ^ nw) & (WS_CHILD | WS_POPUP | WS_CAPTION | WS_THICKFRAME)) != 0;
      // The visible bit is dropped, so changing the style does not show or hide the window. The
      // disabled bit is turned into the enabled flag, without a WM_ENABLE message.
      s->style = nw & ~(WS_VISIBLE | WS_DISABLED);
      s->enabled = !(nw & WS_DISABLED);
      if (kindChanged) ApplyWindowFlags(s);
      break;
    }
    case GWL_EXSTYLE:
      s->exStyle = static_cast<DWORD>(value);
      s->layered = (s->exStyle & WS_EX_LAYERED) != 0;
      ApplyWindowFlags(s);
      break;
    case GWLP_ID: s->id = static_cast<UINT>(value); break;
    case GWLP_USERDATA: s->userData = value; break;
    case GWLP_WNDPROC: {
      auto p = reinterpret_cast<WNDPROC>(value);
      // Putting the thunk back ends the override, returning Dispatch to its direct route through
      // the object.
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
  // One byte is kept for the terminator: a buffer of 4 receives "But" from "Button", and the
  // result is 3.
  const size_t n = std::min(s->className.size(), static_cast<size_t>(max - 1));
  std::memcpy(buf, s->className.data(), n);
  buf[n] = 0;
  return static_cast<int>(n);
}

BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, WCHAR* buf, int max) {
  if (!buf || max <= 0) return 0;
  // If the window is gone, SendMessage returns 0 without touching the buffer, and the caller still
  // gets an empty string.
  buf[0] = 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextA(HWND hwnd, char* buf, int max) {
  if (!buf || max <= 0) return 0;
  buf[0] = 0;
  // The whole text is fetched and converted before it is cut to size. Code page 1251 uses one byte
  // per character, so the cut cannot split one.
  const int n = static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::u16string w(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(hwnd, w.data(), n + 1);
  w.resize(static_cast<size_t>(std::max(got, 0)));
  std::string a = Cp1251FromUtf16(w);
  const size_t m = std::min(a.size(), static_cast<size_t>(max - 1));
  std::memcpy(buf, a.data(), m);
  buf[m] = 0;
  return static_cast<int>(m);
}

namespace {
// Visits each child before its own children. The list is copied and the child looked up again
// after the callback, because the callback may destroy windows. One false answer stops the whole
// walk.
bool EnumChildren(WndState* s, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND c : std::vector<HWND>(s->children)) {
    WndState* cs = State(c);
    if (!cs) continue;
    if (!proc(c, lParam)) return false;
    if (WndState* again = State(c); again && !EnumChildren(again, proc, lParam)) return false;
  }
  return true;
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  WndState* s = State(parent);
  if (!s || !proc) return FALSE;
  // Stopping early is not an error, so the result is TRUE either way.
  EnumChildren(s, proc, lParam);
  return TRUE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  // Without a window, the timer's id is chosen by the timer code and the one passed in is ignored.
  if (!hwnd) return StartThreadTimer(ms, proc);
  WndState* s = State(hwnd);
  if (!s) return 0;
  StartTimer(s, id, ms, proc);
  // Zero means failure to the caller, so a timer started with id 0 reports 1.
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
  // Qt tracks modifiers and mouse buttons but not other keys, so a key not listed below reads as
  // up.
  const Qt::KeyboardModifiers m = QGuiApplication::keyboardModifiers();
  bool down = false;
  if (vk == VK_MENU) down = m & Qt::AltModifier;
  else if (vk == VK_CONTROL) down = m & Qt::ControlModifier;
  else if (vk == VK_SHIFT) down = m & Qt::ShiftModifier;
  else if (vk == VK_LBUTTON) down = QGuiApplication::mouseButtons() & Qt::LeftButton;
  // The high bit marks the key as held, which makes the SHORT negative; callers may test either
  // the bit or the sign.
  return down ? static_cast<SHORT>(0x8000) : 0;
}
SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

int GetSystemMetrics(int index) {
  EnsureApp();
  QScreen* scr = QGuiApplication::primaryScreen();
  // The fixed size stands in when there is no screen; EnsureApp runs first because the screen list
  // belongs to the Qt application.
  const QRect g = scr ? scr->geometry() : QRect(0, 0, 1024, 768);
  switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* out, UINT) {
  if (action != SPI_GETWORKAREA || !out) return FALSE;
  EnsureApp();
  QScreen* scr = QGuiApplication::primaryScreen();
  // RECT edges are exclusive, so right and bottom are computed from the size; QRect::right() would
  // be one pixel short.
  const QRect a = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
  *static_cast<RECT*>(out) = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  return TRUE;
}

// Picks the screen that shares the largest area with the rectangle. The flags are ignored.
HMONITOR MonitorFromRect(const RECT* rc, DWORD) {
  EnsureApp();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return 0;
  int best = 0;
  // Starting below zero lets the first screen win with no overlap at all, so a rectangle off every
  // screen still gets a monitor.
  long bestArea = -1;
  for (int i = 0; i < screens.size(); ++i) {
    const QRect g = screens[i]->geometry();
    // A QRect built from two points includes both, hence the -1: edges 0 and 100 become points 0
    // and 99, width 100.
    const QRect r = rc ? QRect(QPoint(rc->left, rc->top), QPoint(rc->right - 1, rc->bottom - 1)) : QRect();
    const QRect in = g.intersected(r);
    const long area = in.isEmpty() ? 0 : static_cast<long>(in.width()) * in.height();
    if (area > bestArea) {
      bestArea = area;
      best = i;
    }
  }
  // The handle is the list position plus one, leaving 0 for no monitor. It holds only as long as
  // the screen list keeps its order.
  return static_cast<HMONITOR>(best + 1);
}

BOOL GetMonitorInfoW(HMONITOR mon, MONITORINFO* mi) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  // This undoes the plus one, so valid handles run from 1 to the number of screens.
  if (!mi || mon == 0 || mon > static_cast<HMONITOR>(screens.size())) return FALSE;
  QScreen* s = screens[static_cast<int>(mon) - 1];
  const QRect g = s->geometry(), a = s->availableGeometry();
  mi->rcMonitor = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  mi->rcWork = RECT{a.left(), a.top(), a.left() + a.width(), a.top() + a.height()};
  mi->dwFlags = (s == QGuiApplication::primaryScreen()) ? 1 : 0;
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE, std::uintptr_t id) { return static_cast<HCURSOR>(id); }

HCURSOR SetCursor(HCURSOR cursor) {
  // The cursor is set on the window whose message is being handled; outside a dispatch nothing
  // changes and 0 is returned.
  const MSG* m = CWnd::GetCurrentMessage();
  WndState* s = m ? State(m->hwnd) : nullptr;
  if (!s || !s->widget) return 0;
  const HCURSOR old = s->cursor;
  s->cursor = cursor;
  // Cursors other than the hand and the wait cursor are shown as an arrow, though the handle
  // itself is remembered.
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

DWORD GetMessageTime() {
  const MSG* m = CWnd::GetCurrentMessage();
  // The time is the stamp Dispatch made when handling began, not when the message was posted.
  return m ? m->time : GetTickCount();
}
