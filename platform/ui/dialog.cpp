// Dialogs: templates and dialog units, creation of a dialog and its controls, the modal
// loop (owner disabled, nested loops allowed, a blocked GUI thread suspended while it runs),
// DoDataExchange / DDX_Control, and the dialog manager's Tab / Enter / Esc handling.
#include "platform/ui/dialog.h"

#include <QEventLoop>
#include <QTimer>
#include <map>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/stop_signals.h"
#include "platform/ui/ui_internal.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"

using namespace ui;

namespace ui {
namespace {
// Turns registered templates into windows and runs them modally or modelessly. CreateFromTemplate
// builds the window and its controls, then sends WM_INITDIALOG, whose default handler reaches
// DoDataExchange through UpdateData. DoModal wraps that in choosing and disabling an owner and
// running a nested event loop; EndDialog only records the result and asks the loop to quit, so
// DoModal does the destroying. Key messages pass from PreTranslateMessage to IsDialogMessage,
// which turns Enter and Esc into WM_COMMAND for the message map. The modal lists are shared by all
// dialogs and shrink as each DoModal unwinds.
std::map<UINT, const DLGTEMPLATE_T*>& Templates() {
  static std::map<UINT, const DLGTEMPLATE_T*> t;
  return t;
}
std::function<void(CDialog*)> g_modalHook;
std::vector<CDialog*> g_modals;  // the running modal dialogs, innermost last

// The innermost running modal dialog that has its window.
CWnd* TopModal() {
  // An entry can lack a window, because DoModal lists the dialog before creating it; such entries
  // are passed over in favour of the next one out.
  for (auto it = g_modals.rbegin(); it != g_modals.rend(); ++it)
    if (::IsWindow((*it)->m_hWnd)) return *it;
  return nullptr;
}

// A modal run's place on the stack for as long as DoModal runs.
class ModalEntry {
 public:
  explicit ModalEntry(CDialog* dlg) : dlg_(dlg) { g_modals.push_back(dlg); }
  ~ModalEntry() { std::erase(g_modals, dlg_); }
  ModalEntry(const ModalEntry&) = delete;
  ModalEntry& operator=(const ModalEntry&) = delete;

 private:
  CDialog* dlg_;
};
}  // namespace

// A second template under an id already taken is a mistake in the sources: the first stays.
void RegisterDialogTemplate(const DLGTEMPLATE_T* tpl) {
  if (!tpl) return;
  // The map stores the bare pointer, so a template must outlive every lookup. Registering the same
  // pointer again is silently accepted.
  const auto [it, added] = Templates().emplace(tpl->id, tpl);
  if (added || it->second == tpl) return;
  LOG_ERR("dialog template %u registered twice (\"%s\" and \"%s\")", tpl->id,
          it->second->caption ? it->second->caption : "", tpl->caption ? tpl->caption : "");
  DBG_ASSERT(it->second == tpl);
}

const DLGTEMPLATE_T* FindDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : it->second;
}

HFONT TemplateFont(const DLGTEMPLATE_T* tpl) {
  if (!tpl || !(tpl->style & DS_SETFONT) || !tpl->fontFace) return DefaultGuiFont();
  static auto* fonts = new std::map<std::pair<std::string, int>, HFONT>;  // kept for the process
  // Looking up a new face and size inserts a null handle, and the reference lets the code below
  // fill that entry in place.
  HFONT& f = (*fonts)[{tpl->fontFace, tpl->pointSize}];
  if (!f) {
    const std::u16string face = Utf16FromUtf8(tpl->fontFace);
    // The negative height asks for character height rather than cell height, at 96 dots per inch:
    // 9 points give MulDiv(9, 96, 72) = 12, passed as -12.
    f = CreateFontW(-MulDiv(tpl->pointSize, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                    face.c_str());
    f->stock = true;  // shared by every dialog of the template
  }
  return f;
}

RECT DluToPixels(const DLGTEMPLATE_T* tpl, short x, short y, short cx, short cy) {
  const SIZE bu = DialogBaseUnits(TemplateFont(tpl));
  // Horizontal units are quarters of the base width, vertical ones eighths of the base height,
  // rounded to nearest. With base units 6 by 13, x = 7 gives 10.5, so 11, and y = 14 gives 22.75,
  // so 23. Sizes are rounded apart from positions, so equal cx values give equal widths wherever a
  // control sits.
  const int px = MulDiv(x, bu.cx, 4), py = MulDiv(y, bu.cy, 8);
  return RECT{px, py, px + MulDiv(cx, bu.cx, 4), py + MulDiv(cy, bu.cy, 8)};
}

void SetModalHook(std::function<void(CDialog*)> hook) { g_modalHook = std::move(hook); }

namespace {
// Narrower than g_modals: a dialog is listed here only around its event loop, not while it is
// being created or torn down.
std::vector<CDialog*> g_runningModals;  // GUI thread only, outermost first
}  // namespace

void EndRunningModals(int result) {
  // Works on a copy, so a change to the list while dialogs are being ended cannot invalidate the
  // iterators.
  const std::vector<CDialog*> running = g_runningModals;
  for (auto it = running.rbegin(); it != running.rend(); ++it) (*it)->EndDialog(result);
}

// Unlike EndRunningModals this also reaches dialogs still being created: their end flag is set,
// and DoModal then skips its loop. Returns how many were asked to end.
int EndModalStack(int result) {
  const std::vector<CDialog*> stack = g_modals;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) (*it)->EndDialog(result);
  return static_cast<int>(stack.size());
}

void NotifyModalStarted(CDialog* dlg) {
  if (g_modalHook) g_modalHook(dlg);
}

}  // namespace ui

// ---- CDialog ---------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDialog, CWnd)
  AFX_ENTRY(WM_INITDIALOG, 0, 0, 0, return self->OnInitDialog();)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT idTemplate, CWnd* parent) : m_lpszTemplateName(idTemplate), m_pParentWnd(parent) {}
CDialog::~CDialog() = default;

namespace {
// As MFC does after WM_INITDIALOG: a hidden top-level dialog that its initialisation did not
// move, unowned or with its owner disabled (a modal one), is centred on its owner, or on the
// work area without one; showing it then keeps it inside the work area.
void CenterUnmovedDialog(HWND dlg, const RECT& before) {
  RECT now{};
  ::GetWindowRect(dlg, &now);
  // Only the top left corner is compared, so an initialisation that merely resizes the dialog
  // still gets it centred.
  if (::IsWindowVisible(dlg) || now.left != before.left || now.top != before.top) return;
  const HWND owner = ::GetWindow(dlg, GW_OWNER);
  if (owner && ::IsWindowEnabled(owner)) return;
  RECT around{};
  if (!owner || !::IsWindowVisible(owner) || ::IsIconic(owner)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
  else ::GetWindowRect(owner, &around);
  // For an owner spanning 100 to 900 and a dialog 300 wide, left becomes 100 + (800 - 300) / 2 =
  // 350.
  const int w = now.right - now.left, h = now.bottom - now.top;
  ::SetWindowPos(dlg, 0, around.left + (around.right - around.left - w) / 2, around.top + (around.bottom - around.top - h) / 2,
                 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
}  // namespace

// Returns false without a template, when the window cannot be created, or when a handler destroys
// it along the way. Create passes only a parent and DoModal only an owner; a WS_CHILD template
// uses the parent alone.
bool CDialog::CreateFromTemplate(UINT id, CWnd* parent, CWnd* owner) {
  const DLGTEMPLATE_T* tpl = FindDialogTemplate(id);
  if (!tpl) return false;
  m_lpszTemplateName = id;
  HFONT font = TemplateFont(tpl);
  const bool child = (tpl->style & WS_CHILD) != 0;
  RECT rc = DluToPixels(tpl, tpl->x, tpl->y, tpl->cx, tpl->cy);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  HWND parentHwnd = child ? (parent ? parent->m_hWnd : 0) : (owner ? owner->m_hWnd : (parent ? parent->m_hWnd : 0));
  if (tpl->style & DS_CENTER) {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Right and bottom are placeholders here; they are set from the saved width and height after
    // the position is settled.
    rc = RECT{work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2, 0, 0};
  } else if (!child && parentHwnd) {
    // A top-level template's position counts from the client area of its owner, so it is shifted
    // to screen coordinates.
    POINT o{0, 0};
    ::ClientToScreen(parentHwnd, &o);
    rc.left += o.x;
    rc.top += o.y;
  }
  rc.right = rc.left + w;
  rc.bottom = rc.top + h;
  const std::u16string caption = tpl->caption ? Utf16FromUtf8(tpl->caption) : std::u16string();
  // WS_VISIBLE is held back so that the window appears only after its controls exist and
  // WM_INITDIALOG has run.
  if (!CreateCore(tpl->exStyle, "#32770", caption, tpl->style & ~WS_VISIBLE, rc, parentHwnd, 0, this)) return false;
  const HWND dlg = m_hWnd;
  ::SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HWND firstTab = 0;
  for (const DLGITEM& it : tpl->items) {
    const RECT r = DluToPixels(tpl, it.x, it.y, it.cx, it.cy);
    const HWND c = CreateCore(it.exStyle, it.className, it.text ? Utf16FromUtf8(it.text) : std::u16string(),
                              it.style | WS_CHILD, r, dlg, it.id, nullptr);
    // Message handlers can run during creation and destroy the dialog. This is tested before the
    // control's handle, so that a vanished dialog is not logged as a template mistake.
    if (!::IsWindow(dlg)) return false;
    if (!c) {
      // A mistake in the template (an unknown class, a child style the class refuses): the
      // dialog goes on without the control, and says so.
      LOG_ERR("dialog %u: control %u of class \"%s\" not created (error %u)", id, it.id,
              it.className ? it.className : "", GetLastError());
      DBG_ASSERT(c != 0);
      continue;
    }
    ::SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Template order decides the initial focus: the first created control with WS_TABSTOP is
    // offered to WM_INITDIALOG.
    if (!firstTab && (it.style & WS_TABSTOP)) firstTab = c;
  }
  if (!::IsWindow(dlg)) return false;
  RECT before{};
  ::GetWindowRect(dlg, &before);
  // A nonzero answer accepts the offered focus; an OnInitDialog that sets the focus itself returns
  // FALSE to keep it.
  const LRESULT focus = ::SendMessage(dlg, WM_INITDIALOG, firstTab, 0);
  if (!::IsWindow(dlg)) return false;
  if (!child && !(tpl->style & DS_CENTER)) CenterUnmovedDialog(dlg, before);
  // OnInitDialog may already have called EndDialog; the dialog is then neither focused nor shown.
  if (focus && firstTab && ::IsWindow(firstTab) && !m_endRequested) ::SetFocus(firstTab);
  if ((tpl->style & WS_VISIBLE) && ::IsWindow(dlg) && !m_endRequested) ::ShowWindow(dlg, SW_SHOWNORMAL);
  return ::IsWindow(dlg) != FALSE;
}

BOOL CDialog::Create(UINT idTemplate, CWnd* parent) {
  m_pParentWnd = parent;
  // Clears the flag left by an earlier run, since it would keep a reused object from being focused
  // and shown.
  m_endRequested = false;
  return CreateFromTemplate(idTemplate, parent, nullptr) ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
  // After a stop nothing waits for an answer any more.
  if (StopRequested()) {
    m_nModalResult = IDCANCEL;
    return IDCANCEL;
  }
  // Without a parent, or with the main window as parent, the innermost running modal
  // dialog owns this one (it is the window the user works in), else the main window.
  CWnd* main = AfxGetMainWnd();
  CWnd* owner = m_pParentWnd;
  // Handles are compared rather than pointers, so two CWnd objects for the same main window count
  // as equal.
  if (!owner || (main && owner->m_hWnd == main->m_hWnd)) owner = TopModal();
  if (!owner) owner = m_pParentWnd ? m_pParentWnd : main;
  if (owner && !::IsWindow(owner->m_hWnd)) owner = nullptr;
  while (owner && (owner->GetStyle() & WS_CHILD)) owner = owner->GetParent();
  m_endRequested = false;
  m_nModalResult = -1;
  // Listed after the owner is chosen, so it cannot pick itself, and before creation, so a modal
  // dialog opened from OnInitDialog can be owned by this one. The destructor removes it on every
  // return path.
  const ModalEntry running(this);
  const HWND ownerHwnd = owner ? owner->m_hWnd : 0;
  // Only the run that disabled the owner enables it again; an owner already disabled by an outer
  // dialog stays so when this one closes.
  const bool disableOwner = ownerHwnd && ::IsWindowEnabled(ownerHwnd);
  if (disableOwner) ::EnableWindow(ownerHwnd, FALSE);
  if (!CreateFromTemplate(m_lpszTemplateName, nullptr, owner)) {
    if (disableOwner) ::EnableWindow(ownerHwnd, TRUE);
    if (::IsWindow(m_hWnd)) DestroyWindow();
    // If EndDialog was called during creation, its result is returned even though the window is
    // gone; otherwise -1 reports the failure.
    return m_endRequested ? m_nModalResult : -1;
  }
  if (!m_endRequested && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  if (!m_endRequested) {
    QEventLoop loop;
    m_loop = &loop;
    m_modalRunning = true;
    const int held = SuspendBlocked();
    // A zero timer fires only once the loop processes events, so the hook sees a running dialog.
    // With the loop as context object, a pending call is dropped when the loop is destroyed.
    QTimer::singleShot(0, &loop, [this] {
      if (m_modalRunning && !m_endRequested) NotifyModalStarted(this);
    });
    g_runningModals.push_back(this);
    RenewStopSignals();
    loop.exec();
    std::erase(g_runningModals, this);
    ResumeBlocked(held);
    m_modalRunning = false;
    // The pointer refers to a local object, so it is cleared before that goes out of scope;
    // EndDialog would otherwise call into a dead loop.
    m_loop = nullptr;
  }
  // The owner is enabled before the dialog is hidden, because a disabled window cannot take over
  // the activation.
  if (disableOwner && ::IsWindow(ownerHwnd)) ::EnableWindow(ownerHwnd, TRUE);
  if (::IsWindow(m_hWnd)) {
    ShowWindow(SW_HIDE);
    DestroyWindow();
  }
  if (ownerHwnd && ::IsWindow(ownerHwnd)) ::SetActiveWindow(ownerHwnd);
  return m_nModalResult;
}

// A modal dialog keeps its window until DoModal resumes, so handlers may go on using it after this
// call. A modeless one is hidden, not destroyed.
void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  m_endRequested = true;
  if (m_loop) static_cast<QEventLoop*>(m_loop)->quit();
  else if (!m_modalRunning && ::IsWindow(m_hWnd) && !IsModalRunning()) ShowWindow(SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
  // Controls bound with DDX_Control are attached here, so an override must call the base version
  // before using them.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::OnOK() {
  if (UpdateData(TRUE)) EndDialog(IDOK);
}
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCmdMsgDialog(UINT id) { return OnCommand(MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0); }

BOOL CDialog::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message >= WM_KEYDOWN && pMsg->message <= WM_SYSCHAR) return IsDialogMessage(pMsg);
  return FALSE;
}

namespace {
// Walks the children depth first. A WS_EX_CONTROLPARENT container contributes its own children at
// its place in the order and is never a stop itself.
void CollectTabItems(HWND parent, std::vector<HWND>* out) {
  WndState* p = State(parent);
  if (!p) return;
  for (HWND c : p->children) {
    WndState* cs = State(c);
    if (!cs) continue;
    if (cs->exStyle & WS_EX_CONTROLPARENT) {
      CollectTabItems(c, out);
      continue;
    }
    if ((cs->style & WS_TABSTOP) && IsWindowVisible(c) && cs->enabled) out->push_back(c);
  }
}
}  // namespace

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  std::vector<HWND> items;
  CollectTabItems(dlg, &items);
  if (items.empty()) return ctl;
  auto it = std::find(items.begin(), items.end(), ctl);
  // The focus may be on something that is not a stop, such as the dialog itself; moving then
  // starts at the matching end.
  if (it == items.end()) return previous ? items.back() : items.front();
  const size_t i = static_cast<size_t>(it - items.begin());
  const size_t n = items.size();
  // Wraps at both ends: with three items, back from 0 gives (0 + 3 - 1) % 3 = 2 and forward from 2
  // gives 0. Adding n first keeps the unsigned index from going below zero.
  return items[previous ? (i + n - 1) % n : (i + 1) % n];
}

CWnd* CDialog::GetNextDlgTabItem(CWnd* from, BOOL previous) const {
  return CWnd::FromHandle(::GetNextDlgTabItem(m_hWnd, from ? from->m_hWnd : 0, previous));
}

void CDialog::GotoDlgCtrl(CWnd* ctrl) {
  if (!ctrl) return;
  ::SetFocus(ctrl->m_hWnd);
  // An edit control gets all its text selected, so typing replaces it.
  if (WndState* s = State(ctrl->m_hWnd); s && s->kind == ClassKind::Edit) ::SendMessage(ctrl->m_hWnd, EM_SETSEL, 0, -1);
}

// TRUE means the key is used up and must not be dispatched to the control as well.
BOOL CDialog::IsDialogMessage(MSG* pMsg) {
  const UINT msg = pMsg->message;
  if (msg != WM_KEYDOWN && msg != WM_CHAR) return FALSE;
  const HWND target = pMsg->hwnd;
  if (target != m_hWnd && !::IsChild(m_hWnd, target)) return FALSE;
  // The focused control is asked first, so one that wants all keys gets Enter, Esc and Tab itself.
  const LRESULT code = ::SendMessage(target, WM_GETDLGCODE, pMsg->wParam, reinterpret_cast<LPARAM>(pMsg));
  if (code & DLGC_WANTALLKEYS) return FALSE;
  // These are the characters of Tab, Enter and Esc; consuming them keeps them from arriving as
  // text after the key press.
  if (msg == WM_CHAR) return (pMsg->wParam == 9 || pMsg->wParam == 13 || pMsg->wParam == 27) ? TRUE : FALSE;
  switch (pMsg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return FALSE;
      const bool back = GetKeyState(VK_SHIFT) < 0;
      const HWND next = ::GetNextDlgTabItem(m_hWnd, ::GetFocus(), back ? TRUE : FALSE);
      if (next) GotoDlgCtrl(CWnd::FromHandle(next));
      return TRUE;
    }
    case VK_ESCAPE:
      ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), static_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
      return TRUE;
    case VK_RETURN: {
      HWND btn = 0;
      UINT id = IDOK;
      // Either flag marks a push button, so Enter presses the focused button rather than OK.
      if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
        btn = target;
        id = static_cast<UINT>(::GetDlgCtrlID(target));
      } else {
        btn = ::GetDlgItem(m_hWnd, IDOK);
      }
      // A disabled button swallows Enter without a command. With no OK button at all, btn is 0 and
      // IDOK is still sent.
      if (btn && !::IsWindowEnabled(btn)) return TRUE;
      ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), static_cast<LPARAM>(btn));
      return TRUE;
    }
    default: return FALSE;
  }
}

UINT CDialog::GetDlgItemTextA(int id, char* buf, int max) const { return ::GetDlgItemTextA(m_hWnd, id, buf, max); }
UINT CDialog::GetDlgItemTextW(int id, WCHAR* buf, int max) const {
  return static_cast<UINT>(::GetWindowTextW(::GetDlgItem(m_hWnd, id), buf, max));
}
void CDialog::SetDlgItemTextW(int id, const WCHAR* text) { ::SetWindowTextW(::GetDlgItem(m_hWnd, id), text); }

UINT GetDlgItemTextA(HWND dlg, int id, char* buf, int max) {
  // Emptied first, so a missing control leaves an empty string along with the 0 returned.
  if (buf && max > 0) buf[0] = 0;
  HWND c = ::GetDlgItem(dlg, id);
  return c ? static_cast<UINT>(::GetWindowTextA(c, buf, max)) : 0;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // DoDataExchange runs on every UpdateData, so a control that already has its window is left
  // alone.
  if (!pDX || !pDX->m_pDlgWnd || control.m_hWnd) return;
  const HWND h = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, id);
  if (!h) {
    const auto* dlg = dynamic_cast<const CDialog*>(pDX->m_pDlgWnd);
    LOG_ERR("DDX_Control: dialog %u has no control %d", dlg ? dlg->m_lpszTemplateName : 0u, id);
    DBG_ASSERT(h != 0);
    return;
  }
  control.SubclassWindow(h);
}

BOOL MapDialogRect(HWND dlg, RECT* rc) {
  if (!rc || !::IsWindow(dlg)) return FALSE;
  HFONT font = reinterpret_cast<HFONT>(::SendMessage(dlg, WM_GETFONT, 0, 0));
  const SIZE bu = DialogBaseUnits(font ? font : ui::DefaultGuiFont());
  // Each edge is scaled by itself, unlike in DluToPixels: with a base width of 6, edges 1 and 2
  // become 2 and 3, one pixel apart, while a cx of 1 there gives 2.
  rc->left = MulDiv(rc->left, bu.cx, 4);
  rc->right = MulDiv(rc->right, bu.cx, 4);
  rc->top = MulDiv(rc->top, bu.cy, 8);
  rc->bottom = MulDiv(rc->bottom, bu.cy, 8);
  return TRUE;
}

void CDialog::MapDialogRect(RECT* rc) const { ::MapDialogRect(m_hWnd, rc); }
