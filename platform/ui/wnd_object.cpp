// The CWnd object: attaching it to a window (creation, subclassing) and its member
// functions over the Win32 window functions.
#include "platform/ui/ui_internal.h"
#include "platform/ui/wnd.h"

using namespace ui;

// Ties a CWnd object to a window record by two links, the object's m_hWnd and the record's obj,
// while objOwned says whether the object belongs to the window. CreateEx hands the object to
// CreateCore, SubclassWindow takes over an existing window, and UnsubclassWindow and the
// destructor undo the tie. FromHandle makes a temporary object for a window that has none. Many of
// the other members pass m_hWnd to the Win32 function of the same name and turn a returned handle
// back into an object with FromHandle.
CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd) {
    // Only the object the record points to may take the window down; one that has been replaced
    // must leave it alone.
    if (WndState* s = State(m_hWnd); s && s->obj == this) {
      // The object goes first: the window goes with it, as MFC destroys it.
      s->objOwned = false;
      // The object is already in its destructor, so the window must no longer count as its owner
      // here. Derived parts are gone by now: a virtual call on the object reaches CWnd's own
      // version.
      DestroyCore(s);
    }
  }
}

// Unlike FromHandle this creates nothing, and it gives null for a temporary object as well as for
// a missing one.
CWnd* CWnd::FromHandlePermanent(HWND h) {
  WndState* s = State(h);
  return (s && s->obj && !s->obj->m_bTemporary) ? s->obj : nullptr;
}

CWnd* CWnd::FromHandle(HWND h) {
  WndState* s = State(h);
  if (!s) return nullptr;
  if (!s->obj) {
    // A bare window (registered class): a temporary object answers for it.
    s->obj = new CWnd;
    s->obj->m_bTemporary = true;
    s->obj->m_hWnd = h;
    // The window owns the temporary object, and SubclassWindow deletes it when another object
    // takes over. A pointer from FromHandle should therefore not be kept for long.
    s->objOwned = true;
  }
  return s->obj;
}

BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const WCHAR* text, DWORD style, const RECT& rc,
                    CWnd* parent, UINT id) {
  // The structure lists height before width and y before x: a rect 10,20,110,70 is stored as cy
  // 50, cx 100, y 20, x 10. The control id travels in the menu slot.
  CREATESTRUCTW cs{nullptr, nullptr, static_cast<HMENU>(id), parent ? parent->m_hWnd : 0, rc.bottom - rc.top,
                   rc.right - rc.left, rc.top, rc.left, style, text, className, exStyle};
  // The hook may change the fields of cs, so creation reads them back from there. Returning FALSE
  // stops before a window exists.
  if (!PreCreateWindow(cs)) return FALSE;
  const RECT r{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
  // A class name the hook left null falls back to the caller's, and a null title becomes an empty
  // string, since a u16string cannot be built from a null pointer.
  HWND h = CreateCore(cs.dwExStyle, cs.lpszClass ? cs.lpszClass : className,
                      cs.lpszName ? std::u16string(cs.lpszName) : std::u16string(), cs.style, r, cs.hwndParent,
                      static_cast<UINT>(cs.hMenu), this);
  return h != 0;
}

BOOL CWnd::Create(const char* className, const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  // WS_CHILD is added whatever style was passed; a popup or top-level window has to go through
  // CreateEx.
  return CreateEx(0, className, text, style | WS_CHILD, rc, parent, id);
}

BOOL CWnd::DestroyWindow() {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  DestroyCore(s);
  return TRUE;
}

BOOL CWnd::SubclassWindow(HWND h) {
  WndState* s = State(h);
  // An object holds one window at a time: it must let go of its own with UnsubclassWindow before
  // it takes another.
  if (!s || m_hWnd) return FALSE;
  CWnd* old = s->obj;
  const bool oldOwned = s->objOwned;
  s->obj = this;
  s->objOwned = false;
  m_hWnd = h;
  if (old && old != this) {
    // The handle is zeroed before the delete, so the old object's destructor finds no window to
    // destroy. An old object the window did not own lives on without a window.
    old->m_hWnd = 0;
    if (oldOwned) delete old;
  }
  // Called last, when both links are in place, so an override can already use the window.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // An id without a control gives handle 0, which SubclassWindow refuses with FALSE.
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  HWND h = m_hWnd;
  WndState* s = State(h);
  // The window lives on without an object, and the next FromHandle gives it a temporary one. If
  // the record belongs to another object by now, only this object's handle is cleared.
  if (s && s->obj == this) {
    s->obj = nullptr;
    s->objOwned = false;
  }
  m_hWnd = 0;
  return h;
}

BOOL CWnd::Attach(HWND h) { return SubclassWindow(h); }
HWND CWnd::Detach() { return UnsubclassWindow(); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::SendMessage(m_hWnd, message, wParam, lParam); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) { return ::PostMessage(m_hWnd, message, wParam, lParam); }

DWORD CWnd::GetStyle() const {
  WndState* s = State(m_hWnd);
  // Visibility and enabling have their own fields in the record, so their bits are merged in here:
  // a shown, disabled child reads as its style plus WS_VISIBLE and WS_DISABLED.
  return s ? (s->style | (s->visible ? DWORD{WS_VISIBLE} : 0u) | (s->enabled ? 0u : DWORD{WS_DISABLED})) : 0;
}
DWORD CWnd::GetExStyle() const {
  WndState* s = State(m_hWnd);
  return s ? s->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  // Taken from GetStyle() and not from the raw field: writing GWL_STYLE sets the enabled state
  // from WS_DISABLED, so without that bit a disabled window would be enabled by an unrelated
  // change.
  const DWORD old = GetStyle();
  const DWORD nw = (old & ~remove) | add;
  // FALSE also means that nothing had to change, as when the removed bits were not set.
  if (nw == old) return FALSE;
  SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(nw));
  // The zeros for place and size are ignored because of SWP_NOMOVE and SWP_NOSIZE; the call is
  // there for the caller's flags, such as SWP_FRAMECHANGED.
  if (swpFlags) ::SetWindowPos(m_hWnd, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  WndState* s = State(m_hWnd);
  if (!s) return FALSE;
  // The extended style has no bits kept in other fields, so the raw value will do.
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
  // For a child the parent stands in as owner, the same choice ::GetParent makes.
  return s ? FromHandle(s->IsChild() ? s->parent : s->owner) : nullptr;
}
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::SetWindowText(const WCHAR* text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(WCHAR* buf, int max) const { return ::GetWindowTextW(m_hWnd, buf, max); }
int CWnd::GetWindowTextA(char* buf, int max) const { return ::GetWindowTextA(m_hWnd, buf, max); }
std::u16string CWnd::GetWindowTextW() const {
  const int n = GetWindowTextLength();
  // One unit more than the length, for the terminator that GetWindowTextW writes; the string is
  // then cut to what was really copied.
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  const int got = ::GetWindowTextW(m_hWnd, t.data(), n + 1);
  t.resize(static_cast<size_t>(std::max(got, 0)));
  return t;
}
int CWnd::GetWindowTextLength() const { return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0)); }
void CWnd::SetFont(HFONT font, BOOL redraw) { ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw); }
HFONT CWnd::GetFont() const { return reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)); }
HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      ::SendMessage(m_hWnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
HICON CWnd::GetIcon(BOOL bigIcon) const {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL, 0));
}
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::GetWindowRect(RECT* rc) const { ::GetWindowRect(m_hWnd, rc); }
void CWnd::GetClientRect(RECT* rc) const { ::GetClientRect(m_hWnd, rc); }
void CWnd::ScreenToClient(POINT* pt) const { ::ScreenToClient(m_hWnd, pt); }
void CWnd::ScreenToClient(RECT* rc) const {
  // Both corners shift by the same offset, so the size of the rectangle stays the same.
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
  // A null insertAfter becomes 0, which is HWND_TOP: without SWP_NOZORDER a top-level window is
  // raised.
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
// Returns the window that had the focus before, or null if there was none; a bare window gets a
// temporary object.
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
