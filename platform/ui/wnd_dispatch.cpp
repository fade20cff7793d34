// The message pipeline: dispatch to the window procedure, the PreTranslateMessage walk of
// input, the class procedures, message maps and reflection (CWnd::OnWndMsg and its parts),
// SendMessage and PostMessage.
#include <QApplication>
#include <QThread>

#include "platform/base/clock.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "platform/ui/wnd.h"
#include "platform/ui/wnd_xproc.h"

namespace ui {
namespace {
// The messages being dispatched on this thread, innermost last. Default, ReflectLastMsg and
// GetMessageTime read the top entry, so they need no message parameters of their own.
thread_local std::vector<MSG> t_current;
}  // namespace

// Unlike Dispatch it skips procOverride, so an override can pass a message on through here without
// being called again itself.
LRESULT ObjectProcThunk(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  WndState* s = State(h);
  if (!s) return 0;
  if (s->obj) return s->obj->WindowProc(msg, wp, lp);
  return ClassProc(s, msg, wp, lp);
}

// Picks the first of three receivers: the override procedure, the attached object, the class
// procedure. The call is synchronous and may nest.
LRESULT Dispatch(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  if (!s) return 0;
  const HWND h = s->hwnd;
  // The handler may destroy the window; this keeps its state allocated until the handler has
  // returned.
  InUse use(h);
  t_current.push_back(MSG{h, msg, wp, lp, GetTickCount(), {0, 0}});
  LRESULT r;
  if (s->procOverride) r = s->procOverride(h, msg, wp, lp);
  else if (s->obj) r = s->obj->WindowProc(msg, wp, lp);
  else r = ClassProc(s, msg, wp, lp);
  t_current.pop_back();
  return r;
}

// Offers the message to the permanent objects from the target up to and including its first
// non-child window, then dispatches it. Returns true when the message was consumed or there was no
// window, false when it went on to dispatch.
bool DeliverInput(WndState* s, MSG& m) {
  if (!s) return true;
  const HWND target = m.hwnd;
  InUse use(target);
  for (HWND h = target; h;) {
    WndState* w = State(h);
    if (!w) break;
    if (w->obj && !w->obj->m_bTemporary) {
      InUse keep(h);
      if (w->obj->PreTranslateMessage(&m)) return true;
    }
    if (!w->IsChild()) break;
    h = w->parent;
  }
  if (m.message == WM_NULL) return true;  // a filter rewrote it away
  // Looked up afresh because a filter may have changed m.hwnd or destroyed the window.
  if (WndState* t = State(m.hwnd)) Dispatch(t, m.message, m.wParam, m.lParam);
  return false;
}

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
    case ClassKind::RichEdit: return RichEditProc(s, msg, wp, lp);
    case ClassKind::Registered:
      // DefWindowProcW would only look the window up again and reach DefaultProc, so that case
      // takes the direct way below.
      if (s->classProc && s->classProc != &DefWindowProcW) return s->classProc(s->hwnd, msg, wp, lp);
      return DefaultProc(s, msg, wp, lp);
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

using namespace ui;

// ---- CWnd: the window procedure and the message map -------------------------------------------
const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }
// The root of the class chain: its null base pointer ends the search in FindEntry. The entries
// here make a parent pass owner-draw, measure and colour requests back to the control that sent
// them.
const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  using ThisClass = CWnd;
  static const AFX_MSGMAP_ENTRY entries[] = {
      AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;)
      ON_WM_MEASUREITEM()
      ON_WM_CTLCOLOR()
      {0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}

// The message map comes first; whatever it leaves unhandled goes to the class procedure.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

// Leads to ClassProc and not to DefaultProc, so an object attached to an edit or a list keeps that
// control's built-in behaviour.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(m_hWnd);
  return s ? ClassProc(s, message, wParam, lParam) : 0;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Repeats the default handling with the parameters as they were dispatched, so changes a handler
// made to its own copies have no effect.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

// The pointer goes into a vector that nested dispatches grow and shrink, so read the fields before
// sending another message.
const MSG* CWnd::GetCurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

namespace {
// Finds a map entry along the class chain.
const AFX_MSGMAP_ENTRY* FindEntry(const AFX_MSGMAP* map, UINT msg, UINT code, UINT id, bool matchId) {
  // Starts at the most derived map, so an entry there hides one for the same message in a base
  // class.
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->pfn; ++e) {
      if (e->nMessage != msg || e->nCode != code) continue;
      // The id range is inclusive: an entry for 100 to 105 accepts 103 and 105. Callers that pass
      // matchId as false ignore ids altogether.
      if (matchId && !(id >= e->nID && id <= e->nLastID)) continue;
      return e;
    }
  }
  return nullptr;
}
}  // namespace

// Returning FALSE makes WindowProc run the default handling. Commands and notifications go to
// their own routers, as they are matched by code and id too; other messages are matched by number
// alone.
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
  // An entry counts as handled unless its function clears the flag, which sends the message on to
  // the default handling.
  bool handled = true;
  *pResult = e->pfn(this, wParam, lParam, &handled);
  return handled ? TRUE : FALSE;
}

// Splits wParam into the id (low word) and the code (high word): 0x03000064 is code 0x300 from id
// 100. A null lParam means no control sent it, so reflection is skipped.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  const HWND ctrl = static_cast<HWND>(lParam);
  if (ctrl && ReflectLastMsg(ctrl)) return TRUE;  // the control took it
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_COMMAND, code, id, true);
  if (!e && code != 0) return FALSE;
  if (!e) return FALSE;
  bool handled = true;
  e->pfn(this, wParam, lParam, &handled);
  return TRUE;
}

// The child's own handler (reflection) goes first; then the map entry for (code, id).
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm || !nm->hwndFrom) return FALSE;
  // The control gets the first chance, and its result becomes the answer to the notification.
  if (ReflectLastMsg(nm->hwndFrom, pResult)) return TRUE;
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), true);
  if (!e) return FALSE;
  bool handled = true;
  const LRESULT r = e->pfn(this, wParam, lParam, &handled);
  if (pResult) *pResult = r;
  return TRUE;
}

// Runs on the child's object and looks in the child's own map. Reflected entries are stored under
// WM_REFLECT_BASE plus the message, so they cannot be confused with messages sent to the child
// itself.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  UINT code = message == WM_COMMAND ? HIWORD(wParam) : 0;
  if (message == WM_NOTIFY && lParam) code = reinterpret_cast<const NMHDR*>(lParam)->code;
  // The id is not compared, since the map already belongs to the one control concerned.
  const AFX_MSGMAP_ENTRY* e = FindEntry(GetMessageMap(), WM_REFLECT_BASE + message, code, 0, false);
  if (!e) return FALSE;
  bool handled = true;
  LRESULT r = e->pfn(this, wParam, lParam, &handled);
  // A reflected colour request answered without a brush leaves the colours to the parent.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && r == 0) return FALSE;
  if (message == WM_COMMAND) {
    if (r == 0) return FALSE;  // the parent sees it as well
    if (pResult) *pResult = 1;
    return TRUE;
  }
  if (pResult) *pResult = r;
  return TRUE;
}

// Reflects the message on top of the dispatch stack, not one passed in, so it has to be called
// while the parent is still handling that message. A child without a permanent object is left to
// the parent.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* pResult) {
  CWnd* c = FromHandlePermanent(child);
  const MSG* m = GetCurrentMessage();
  if (!c || !m) return FALSE;
  return c->OnChildNotify(m->message, m->wParam, m->lParam, pResult);
}

void CWnd::CalcWindowRect(RECT*, UINT) {}

// A brush from the control wins; otherwise the colour message gets its default handling and that
// brush is returned.
HBRUSH CWnd::OnCtlColor(HDC, CWnd* wnd, UINT) {
  LRESULT r = 0;
  if (wnd && ReflectLastMsg(wnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, DRAWITEMSTRUCT* dis) {
  if (dis && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) {
  HWND from = MeasureSender();
  // The recorded sender is used only if it is a direct child of this window; otherwise the control
  // is looked up by the id in the message.
  if (!from || ::GetParent(from) != m_hWnd) from = ::GetDlgItem(m_hWnd, id);
  if (mis && from && ReflectLastMsg(from)) return;
  Default();
}

// ---- Win32 message functions --------------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(hwnd);
  if (!s) return XprocSend(hwnd, message, wParam, lParam);  // another process's, or gone
  // Window procedures run on the GUI thread, so a call from another thread is handed over instead
  // of dispatched here.
  if (!IsGuiThread()) return SendFromThread(hwnd, message, wParam, lParam);
  return Dispatch(s, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return FALSE;
  // The foreign check is made only for handles that are not live in this process, so local posts
  // go straight to the queue.
  if (!State(hwnd) && IsForeignHwnd(hwnd)) return XprocPost(hwnd, message, wParam, lParam);
  Post(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  return TRUE;
}

// Goes to DefaultProc and not through ClassProc, which for a registered class would call the
// class's procedure again and recurse without end.
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WndState* s = State(hwnd);
  return s ? DefaultProc(s, message, wParam, lParam) : 0;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Dispatch stamps each message as it starts, so this is the start of the innermost dispatch;
// outside any dispatch it is the current tick count.
DWORD GetMessageTime() {
  const MSG* m = CWnd::GetCurrentMessage();
  return m ? m->time : GetTickCount();
}
