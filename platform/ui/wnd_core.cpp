// The window registry and the windows' lifetime: the handle table, the top-level order, the
// window classes (the built-in ones and RegisterClassExW), creation and destruction, the client
// area (WM_NCCALCSIZE) and the focus change.
#include <QLineEdit>
#include <cstring>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/hwnd_id.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/wnd_xproc.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/wnd.h"

namespace ui {
namespace {

// One slot of the handle table. DestroyCore sets dead while frames further up the stack may still
// be working on the window; the slot is erased only when the last InUse on the handle goes.
struct Entry {
  std::unique_ptr<WndState> state;
  int inUse = 0;
  bool dead = false;
};
// The state sits behind a unique_ptr, so a WndState* stays valid when an insertion rehashes the
// map.
std::unordered_map<HWND, Entry> g_windows;
// True while SetFocusCore runs, so that focus calls made by the handlers it invokes return at once
// instead of nesting.
bool g_settingFocus = false;

// A class added by RegisterClassExW. The name keeps the caller's spelling because it becomes the
// window's className; lookups compare it through Lower.
struct ClassInfo {
  std::string name;
  WNDPROC proc;
};
std::vector<ClassInfo> g_classes;

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // the bytes of non-ASCII UTF-8 characters would give where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The class of a name, with the canonical spelling GetClassName reports.
bool ResolveClass(const std::string& name, ClassKind* kind, std::string* canon, WNDPROC* proc) {
  // Built-in names are tried before g_classes, and for them proc stays null. When false is
  // returned, kind and canon are left untouched.
  const std::string l = Lower(name);
  *proc = nullptr;
  if (l == "button") { *kind = ClassKind::Button; *canon = "Button"; return true; }
  if (l == "static") { *kind = ClassKind::Static; *canon = "Static"; return true; }
  if (l == "edit") { *kind = ClassKind::Edit; *canon = "Edit"; return true; }
  if (l == "#32770") { *kind = ClassKind::Dialog; *canon = "#32770"; return true; }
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
                 {"sysdatetimepick32", "SysDateTimePick32", ClassKind::DateTime},
                 {"richedit20w", "RichEdit20W", ClassKind::RichEdit}};
  // Two names may share one kind: "ComboLBox" behaves as a ListBox but keeps its own canonical
  // name.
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

// The caller owns the new object; CreateCore records that in objOwned so that DestroyCore deletes
// it. Kinds without a case, such as RichEdit, get a plain CWnd.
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

}  // namespace

std::vector<HWND> g_topOrder;  // bottom to top
HWND g_focus = 0;
HWND g_capture = 0;
HWND g_active = 0;

// Counts by handle, not by pointer, so a handle that is not in the table is harmless here and in
// the destructor.
InUse::InUse(HWND h) : h_(h) {
  auto it = g_windows.find(h_);
  if (it != g_windows.end()) ++it->second.inUse;
}

InUse::~InUse() {
  auto it = g_windows.find(h_);
  if (it == g_windows.end()) return;
  // Both conditions are needed: a live window with no users stays, and a dead one waits for its
  // outermost user. With two nested uses, the inner exit takes the count from 2 to 1 and only the
  // outer one erases.
  if (--it->second.inUse == 0 && it->second.dead) g_windows.erase(it);
}

// A dead window reads as absent even while its memory is still held, so calling this again after a
// dispatch tells whether the window survived.
WndState* State(HWND h) {
  auto it = g_windows.find(h);
  if (it == g_windows.end() || it->second.dead) return nullptr;
  return it->second.state.get();
}

std::vector<HWND> TopLevelOrder() { return g_topOrder; }

// Moves a top-level window to the top of its own band. With the order A, B, T, where T is topmost,
// raising A first leaves B, T and then inserts before T, giving B, A, T. Children and unknown
// handles are ignored.
void RaiseTopLevel(HWND h) {
  WndState* s = State(h);
  if (!s || s->IsChild()) return;
  std::erase(g_topOrder, h);
  // Topmost windows stay above the others.
  auto pos = g_topOrder.end();
  if (!(s->exStyle & WS_EX_TOPMOST)) {
    pos = std::find_if(g_topOrder.begin(), g_topOrder.end(), [](HWND o) {
      WndState* w = State(o);
      return w && (w->exStyle & WS_EX_TOPMOST);
    });
  }
  g_topOrder.insert(pos, h);
  if (s->widget && s->visible && !s->host) s->widget->raise();
}

// A child's rcWindow is relative to its parent's client area, so the sum climbs recursively to the
// top-level window. With a parent at (100, 50) whose client area starts at (4, 24), a child at
// (10, 10) lands at (114, 84).
POINT ScreenOrigin(const WndState* s) {
  if (!s->IsChild()) return POINT{s->rcWindow.left, s->rcWindow.top};
  const WndState* p = State(s->parent);
  if (!p) return POINT{s->rcWindow.left, s->rcWindow.top};
  POINT o = ScreenOrigin(p);
  return POINT{o.x + p->rcClient.left + s->rcWindow.left, o.y + p->rcClient.top + s->rcWindow.top};
}

QPoint ClientOriginInWidget(const WndState* s) {
  return s->winOrigin + QPoint(s->rcClient.left, s->rcClient.top);
}

// Asks the window for its client area through WM_NCCALCSIZE and stores the answer relative to the
// window's own corner. For a window (100, 50, 300, 200) answered with (104, 74, 296, 196),
// rcClient becomes (4, 24, 196, 146).
void RecalcClient(WndState* s, bool withParams) {
  const RECT old = s->rcClient;
  if (withParams) {
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = s->rcWindow;
    p.rgrc[1] = s->rcWindow;
    // The old client area is stored relative to the window, so it is shifted back into the
    // coordinates of rcWindow, which the message uses.
    p.rgrc[2] = RECT{s->rcWindow.left + old.left, s->rcWindow.top + old.top, s->rcWindow.left + old.right,
                     s->rcWindow.top + old.bottom};
    WINDOWPOS pos{s->hwnd, 0, s->rcWindow.left, s->rcWindow.top, s->Width(), s->Height(), 0};
    p.lppos = &pos;
    Dispatch(s, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
    // The handler may have destroyed the window; there is then nothing left to lay out.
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
  // A frame larger than the window would give a negative size; it is cut to an empty client area
  // instead.
  if (s->rcClient.right < s->rcClient.left) s->rcClient.right = s->rcClient.left;
  if (s->rcClient.bottom < s->rcClient.top) s->rcClient.bottom = s->rcClient.top;
  PlaceScrollBars(s);
  if (!EqualRect(&old, &s->rcClient)) {
    // Children are placed relative to the client area, so they need new widget positions even
    // though their own rcWindow has not changed.
    for (HWND c : s->children)
      if (WndState* cs = State(c)) SyncGeometry(cs);
    if (auto* le = qobject_cast<QLineEdit*>(s->widget.data()))
      le->setContentsMargins(s->rcClient.left, s->rcClient.top, s->Width() - s->rcClient.right,
                             s->Height() - s->rcClient.bottom);
  }
}

// Builds the state, enters it in the table, attaches the object and the widget, and only then
// sends messages. A class, application or parent failure returns 0 before a handle is allocated.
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
  // A child needs a live parent, whereas a popup with an unknown parent handle is simply created
  // without an owner.
  if ((style & WS_CHILD) && !parentState) {
    SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
    return 0;
  }
  const HWND h = AllocHwnd();
  XprocServe();  // other processes may now send to the process's windows
  auto st = std::make_unique<WndState>();
  WndState* s = st.get();
  s->hwnd = h;
  s->className = canon;
  s->kind = kind;
  s->classProc = proc;
  // The window starts hidden, so WM_CREATE runs before it is shown; the requested WS_VISIBLE is
  // honoured by ShowWindow at the end.
  s->style = style & ~WS_VISIBLE;
  s->exStyle = exStyle;
  s->id = id;
  s->text = text;
  s->rcWindow = rc;
  s->rcClient = RECT{0, 0, rc.right - rc.left, rc.bottom - rc.top};
  s->layered = (exStyle & WS_EX_LAYERED) != 0;
  if (style & WS_CHILD) {
    s->parent = parent;
    parentState->children.push_back(h);
  } else if (parentState) {
    // The owner of a popup is the top-level window of the given one.
    WndState* o = parentState;
    while (o->IsChild() && State(o->parent)) o = State(o->parent);
    // A popup opened from a button inside a dialog is thus owned by the dialog, and DestroyCore on
    // the dialog takes the popup with it.
    s->owner = o->hwnd;
  }
  if (style & WS_DISABLED) s->enabled = false;
  // This must come before the first Dispatch, since handlers find the window through State(h). The
  // raw pointer s stays good after the move because the table now owns the same object.
  g_windows[h].state = std::move(st);
  if (!s->IsChild()) g_topOrder.push_back(h);

  // A caller's object stays the caller's. A registered class without one gets no object at all, so
  // Dispatch goes straight to ClassProc and from there to the class's procedure.
  if (obj) {
    s->obj = obj;
    obj->m_hWnd = h;
  } else if (kind != ClassKind::Registered) {
    s->obj = DefaultObject(kind);
    s->objOwned = true;
    s->obj->m_hWnd = h;
  }
  s->widget = MakeWidget(s);
  if (obj) obj->PreSubclassWindow();
  RecalcClient(s, false);
  SyncGeometry(s);
  CREATESTRUCTW cs{nullptr, nullptr, static_cast<HMENU>(id), parent, rc.bottom - rc.top, rc.right - rc.left,
                   rc.top, rc.left, style, text.c_str(), canon.c_str(), exStyle};
  // A result of -1 from WM_CREATE vetoes the creation, and the half-made window is taken down the
  // normal way.
  if (Dispatch(s, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyCore(s);
    return 0;
  }
  if ((style & WS_VISIBLE) && State(h)) ::ShowWindow(h, SW_SHOWNA);
  // Showing the window runs handlers too, so the handle is returned only if the window still
  // exists.
  return State(h) ? h : 0;
}

// Takes down owned popups, then the window with its children, and finally cuts every link to it.
// The state stays reachable through State(h) until the last line, so the handlers of WM_DESTROY
// and WM_NCDESTROY can still use the window.
void DestroyCore(WndState* s) {
  // The flag stops a handler that destroys the same window again from starting a second teardown.
  if (!s || s->destroying) return;
  s->destroying = true;
  const HWND h = s->hwnd;
  // Keeps the state allocated to the end of this function; when it is the last use, its destructor
  // erases the entry marked dead below.
  InUse use(h);
  // Owned popups go first, as Windows destroys them with their owner.
  for (HWND o : std::vector<HWND>(g_topOrder))
    if (WndState* os = State(o); os && os->owner == h) DestroyCore(os);
  if (s->visible) {
    s->visible = false;
    if (s->widget) s->widget->hide();
  }
  Dispatch(s, WM_DESTROY, 0, 0);
  // The loop walks a copy because each child's DestroyCore erases itself from the original. A
  // child already destroyed by an earlier handler is skipped through State.
  for (HWND c : std::vector<HWND>(s->children))
    if (WndState* cs = State(c)) DestroyCore(cs);
  Dispatch(s, WM_NCDESTROY, 0, 0);
  StopAllTimers(s);
  NoteHwndGone(h);
  if (g_focus == h) g_focus = 0;
  if (g_capture == h) g_capture = 0;
  if (g_active == h) g_active = 0;
  if (WndState* p = State(s->parent)) std::erase(p->children, h);
  std::erase(g_topOrder, h);
  // Guests outlive their host; they only lose the link to it.
  for (HWND gst : std::vector<HWND>(s->guests))
    if (WndState* gs = State(gst)) gs->host = 0;
  if (WndState* hs = State(s->host)) {
    std::erase(hs->guests, h);
    SyncGeometry(hs);
    if (hs->widget) hs->widget->update();
  }
  if (s->widget) {
    s->widget->setProperty("vst_hwnd", 0u);
    s->widget->hide();
    // Deletion is left to the Qt event loop because this may be running inside one of the widget's
    // own event handlers.
    s->widget->deleteLater();
    s->widget = nullptr;
  }
  CWnd* obj = s->obj;
  // The link is cleared before the object is deleted or told, as PostNcDestroy may delete the
  // object itself.
  s->obj = nullptr;
  if (obj) {
    const bool attached = obj->m_hWnd == h;  // an object re-created elsewhere keeps its new window
    if (attached) obj->m_hWnd = 0;
    if (s->objOwned) delete obj;
    else if (attached) obj->PostNcDestroy();
  }
  auto it = g_windows.find(h);
  if (it != g_windows.end()) it->second.dead = true;
}

// Sets g_focus before sending WM_KILLFOCUS, so a handler that asks for the focus already sees the
// new window.
void SetFocusCore(HWND h, bool moveQtFocus) {
  if (g_settingFocus || h == g_focus) return;
  g_settingFocus = true;
  const HWND old = g_focus;
  g_focus = h;
  if (WndState* os = State(old)) Dispatch(os, WM_KILLFOCUS, h, 0);
  // The WM_KILLFOCUS handler may have destroyed the new window, and DestroyCore then resets
  // g_focus; such a window gets no WM_SETFOCUS.
  if (WndState* ns = State(h); ns && g_focus == h) {
    if (moveQtFocus && ns->widget) {
      QWidget* top = ns->widget->window();
      // Qt gives keyboard input only to widgets in the active window, so the top-level widget is
      // activated first, unless its flags refuse the focus.
      if (top && !top->isActiveWindow() && !(top->windowFlags() & Qt::WindowDoesNotAcceptFocus)) top->activateWindow();
      ns->widget->setFocus(Qt::OtherFocusReason);
    }
    Dispatch(ns, WM_SETFOCUS, old, 0);
  }
  g_settingFocus = false;
}

PaintTarget* CurrentPaint(WndState* s) { return s->paints.empty() ? nullptr : s->paints.back(); }

}  // namespace ui

using namespace ui;

// ---- Window classes and creation ------------------------------------------------------------
ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string name = Utf8FromUtf16(wc->lpszClassName);
  ClassKind k;
  std::string canon;
  WNDPROC p;
  // Checks built-in and registered names alike, ignoring case, so registering "BUTTON" fails.
  if (ResolveClass(name, &k, &canon, &p)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  g_classes.push_back(ClassInfo{name, wc->lpfnWndProc});
  return static_cast<ATOM>(0xC000 + g_classes.size());
}

// Searches only g_classes, so built-in classes cannot be removed. Existing windows keep working,
// as each holds its own copy of the procedure pointer.
BOOL UnregisterClassW(const WCHAR* name, HINSTANCE) {
  if (!name) return FALSE;
  const std::string l = Lower(Utf8FromUtf16(name));
  const auto it = std::find_if(g_classes.begin(), g_classes.end(), [&](const ClassInfo& c) { return Lower(c.name) == l; });
  if (it == g_classes.end()) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return FALSE;
  }
  g_classes.erase(it);
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE, const WCHAR* name, WNDCLASSEXW* wc) {
  ClassKind k;
  std::string canon;
  WNDPROC p;
  if (!name || !ResolveClass(Utf8FromUtf16(name), &k, &canon, &p)) return FALSE;
  // wc may be null, which makes the call a plain test for the class's existence.
  if (wc) wc->lpfnWndProc = p;
  return TRUE;
}

// Turns position and size into a rectangle: x = 10 and cx = 80 give a right edge of 90. The menu
// argument counts as the control id for a child and is dropped otherwise.
HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE, void*) {
  if (!className) return 0;
  return CreateCore(exStyle, Utf8FromUtf16(className), title ? std::u16string(title) : std::u16string(), style,
                    RECT{x, y, x + cx, y + cy}, parent, (style & WS_CHILD) ? static_cast<UINT>(menu) : 0, nullptr);
}

// The title is decoded from code page 1251, while the class name goes through as it is.
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int cx,
                     int cy, HWND parent, HMENU menu, HINSTANCE, void*) {
  if (!className) return 0;
  return CreateCore(exStyle, className, title ? Utf16FromCp1251(title) : std::u16string(), style,
                    RECT{x, y, x + cx, y + cy}, parent, (style & WS_CHILD) ? static_cast<UINT>(menu) : 0, nullptr);
}

BOOL DestroyWindow(HWND hwnd) {
  WndState* s = State(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A permanent object is asked to destroy its own window, so that its class can take part; other
  // windows go straight to DestroyCore.
  if (s->obj && !s->obj->m_bTemporary) return s->obj->DestroyWindow();
  DestroyCore(s);
  return TRUE;
}
