// cEmbeddedEdit, cExEdit and cTstEdit (see exedit.h). The embedded editor's end of edit is
// sent to its owner, whose handler normally reads the text, clears Changed and destroys the
// editor's window inside the call; nothing of the editor is touched after such a call.
#include "prj/gui/cntrls/exedit.h"

#include "prj/funct/dbg_assert.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"

// Runs an in-place edit from opening to end, and paints the rounded edits of the dialogs.
// CreateCtrl and CreateEdit close the editor's own open window, note owner and kind, and make a
// new window with the focus. PreTranslateMessage then filters typing by kind, and a closing key or
// a lost focus ends the edit through OnDone or WM_EDIT_END. DestroyWindow raises a flag so that
// closing is not itself taken for an end. cExEdit cuts its client area out of a larger window and
// draws frame and shadow in the rest.
HBRUSH hBrBck = nullptr;
HFONT EditFont = nullptr;
WCHAR EditText[EMB_EDIT_TEXT_LEN] = {};

namespace {
// Living editor objects; the destructor that brings this to 0 frees the shared brush.
int g_editors = 0;
COLORREF g_brushColour = 0;  // the colour hBrBck was made with
constexpr DWORD kItemStride = 264;  // the records of CreateList: their text first
}  // namespace

// Each character is judged alone, not its place or number, so "1-2" can be typed in a signed field
// and the reader of the text must parse it. Control codes other than backspace are refused by the
// filtering kinds, among them 22, which Ctrl+V produces.
bool EmbeddedEditAccepts(LONG kind, WCHAR ch) {
  if (kind < EMB_EDIT_IP || kind > EMB_EDIT_TIME) return true;
  if (ch == 8 || (ch >= u'0' && ch <= u'9')) return true;
  switch (kind) {
    case EMB_EDIT_IP: return ch == u'.';
    case EMB_EDIT_SIGNED: return ch == u'-';
    case EMB_EDIT_DECIMAL: return ch == u'.' || ch == u'-';
    case EMB_EDIT_TIME: return ch == u':';
    default: return false;
  }
}

// ---- cEmbeddedEdit ------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cEmbeddedEdit, CWnd)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

// Editors are members of pages that are globals, built before the theme: the brush is made
// from the theme when an editor is first painted.
cEmbeddedEdit::cEmbeddedEdit() { ++g_editors; }

cEmbeddedEdit::~cEmbeddedEdit() {
  DestroyWindow();
  if (--g_editors == 0) {
    DeleteObject(hBrBck);
    hBrBck = nullptr;
  }
}

// Asks the system about each handle instead of testing it for 0, since a stored handle may outlive
// its window. The editor's own window goes before the popup's.
HWND cEmbeddedEdit::EditorWnd() const {
  if (::IsWindow(m_hWnd)) return m_hWnd;
  return ::IsWindow(Popup.m_hWnd) ? Popup.m_hWnd : 0;
}

bool cEmbeddedEdit::IsOpen() const { return EditorWnd() != 0; }

BOOL cEmbeddedEdit::DestroyWindow() {
  // Destroying the focused window makes it lose the focus; with the flag up, OnKillFocus does not
  // report that as the end of an edit.
  m_bClosing = true;
  BOOL done = FALSE;
  if (::IsWindow(m_hWnd)) done = CWnd::DestroyWindow();
  // The call stands left of the || so that it runs even when the first window has already set
  // done.
  if (::IsWindow(Popup.m_hWnd)) done = Popup.DestroyWindow() || done;
  m_bClosing = false;
  return done;
}

void cEmbeddedEdit::CreateCtrl(LONG kind, RECT rc, CWnd* owner, bool show) {
  // One window at a time: an open one would lose its object.
  if (::IsWindow(m_hWnd)) DestroyWindow();
  OwnerWnd = owner ? owner->m_hWnd : 0;
  Kind = kind;
  // This kind only closes what was open and records the owner.
  if (kind == EMB_EDIT_NONE) return;
  if (kind == EMB_EDIT_LIST) {
    CWnd* parent = owner ? owner->GetParent() : nullptr;
    // The list box becomes a sibling of the owner, not its child, so that it is not clipped to the
    // owner. Its corners therefore move from the owner's client coordinates to the parent's: with
    // the owner's client area at (10, 50) in the parent, a cell top of 20 becomes 70.
    POINT pts[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
    MapWindowPoints(OwnerWnd, parent ? parent->m_hWnd : 0, pts, 2);
    const RECT r{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
    if (!CreateEx(0, "LISTBOX", u"", WS_CHILD | WS_VISIBLE | LBS_COMBOBOX | LBS_NOTIFY, r, parent, EMB_EDIT_LIST))
      MessageBeep(MB_OK);
  } else if (kind >= EMB_EDIT_TEXT && kind <= EMB_EDIT_TIME) {
    CreateEx(0, "EDIT", u"", WS_CHILD | WS_VISIBLE | ES_WANTRETURN, rc, owner, static_cast<UINT>(kind));
  }
  // With no published font the owner's is taken, and it stays in EditFont for the editors opened
  // later.
  if (!EditFont && OwnerWnd) EditFont = reinterpret_cast<HFONT>(::SendMessage(OwnerWnd, WM_GETFONT, 0, 0));
  if (!m_hWnd) return;
  SetFont(EditFont, FALSE);
  ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
  BringWindowToTop();
  SetFocus();
}

void cEmbeddedEdit::CreateEdit(RECT rc, CWnd* dlg) {
  if (::IsWindow(m_hWnd)) DestroyWindow();
  OwnerWnd = dlg ? dlg->m_hWnd : 0;
  Kind = EMB_EDIT_TEXT;
  if (!CreateEx(0, "EDIT", u"", WS_CHILD | WS_VISIBLE | ES_WANTRETURN, rc, dlg, EMB_EDIT_TEXT)) return;
  BringWindowToTop();
  SetFocus();
}

void cEmbeddedEdit::CreateList(RECT rc, CWnd* owner, bool show, const void* items, DWORD count) {
  CreateCtrl(EMB_EDIT_LIST, rc, owner, show);
  if (items) FillList(items, count);
}

void cEmbeddedEdit::FillList(const void* items, DWORD count) {
  if (!m_hWnd) return;
  SendMessage(LB_RESETCONTENT, 0, 0);
  const BYTE* p = static_cast<const BYTE*>(items);
  for (DWORD i = 0; p && i < count; ++i, p += kItemStride)
    SendMessage(LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(p));
}

void cEmbeddedEdit::CreatePopupList(RECT rc, CWnd* owner, bool, T_LIST_ITEM* items, DWORD count, LONG current) {
  if (!items) return;
  OwnerWnd = owner ? owner->m_hWnd : 0;
  Popup.Font = EditFont;
  // The popup gets the same end message as the edit boxes use, so the owner needs one handler for
  // both.
  Popup.NotifyMsg = WM_EDIT_END;
  const LONG cellTop = rc.top;
  // The popup starts at the cell's lower edge and is offered as much height as lies above the
  // cell: a cell with top 40 and bottom 60 gives 60 to 100.
  const RECT below{rc.left, rc.bottom, rc.right, rc.bottom + rc.top};
  Popup.CreateList(items, count, current, cellTop,
                   WS_VISIBLE | WS_BORDER | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, below, owner, 5000);
  if (!EditFont && OwnerWnd) EditFont = reinterpret_cast<HFONT>(::SendMessage(OwnerWnd, WM_GETFONT, 0, 0));
  if (Popup.m_hWnd) Popup.SetFont(EditFont, FALSE);
}

// The last argument is 0 and not -1, because cExListBox::OnEditEnd reads -1 as "no line chosen"
// and would drop the text.
void cEmbeddedEdit::SendEnd(WPARAM key) { ::SendMessage(OwnerWnd, WM_EDIT_END, key, 0); }

BOOL cEmbeddedEdit::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->hwnd != m_hWnd) return CWnd::PreTranslateMessage(pMsg);
  const UINT msg = pMsg->message;
  const WPARAM vk = pMsg->wParam;
  // Returning TRUE for Tab, Enter and Escape keeps them from the dialog's own keyboard handling,
  // and no WM_CHAR is made from them, so they do not set Changed.
  if (msg == WM_KEYDOWN || msg == WM_KEYUP) {
    switch (vk) {
      case VK_TAB: SendEnd(9); return TRUE;
      case VK_RETURN:
        if (OnDone) {
          ::GetWindowTextW(m_hWnd, EditText, EMB_EDIT_TEXT_LEN);
          // The callback gets the shared buffer, which stays valid if it destroys the editor's
          // window.
          OnDone(EditText);
        } else {
          SendEnd(13);
        }
        return TRUE;
      case VK_ESCAPE:
        if (Kind == 2 || Kind == 3) SendEnd(27);
        else if (OnDone) OnDone(nullptr);
        return TRUE;
      default: return CWnd::PreTranslateMessage(pMsg);
    }
  }
  if (msg == WM_CHAR) {
    Changed = 1;  // a refused character counts as typing too
    // FALSE lets the character go on to the window without asking the base class; TRUE drops it. A
    // "-" typed into a digits field is dropped.
    return EmbeddedEditAccepts(Kind, static_cast<WCHAR>(vk)) ? FALSE : TRUE;
  }
  if (msg == WM_LBUTTONDOWN && (Kind == 2 || Kind == 3)) {
    SendEnd(13);
    return TRUE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

HBRUSH cEmbeddedEdit::CtlColor(HDC dc, UINT) {
  SetBkMode(dc, TRANSPARENT);
  SetBkColor(dc, Layout.clr_LB_bck);
  SetTextColor(dc, Layout.clr_LB_Edit_txt);
  // The brush is kept between paintings and remade when the theme's colour differs from the one it
  // was made with. It stays owned here: whoever receives it must not delete it.
  if (!hBrBck || g_brushColour != Layout.clr_LB_bck) {
    DeleteObject(hBrBck);
    g_brushColour = Layout.clr_LB_bck;
    hBrBck = CreateSolidBrush(g_brushColour);
  }
  DBG_ASSERT(hBrBck != 0);
  return hBrBck;
}

void cEmbeddedEdit::OnKillFocus(CWnd*) {
  Default();
  if (m_bClosing || !m_hWnd) return;
  // With a callback, losing the focus cancels the edit whether or not anything was typed. Without
  // one, typed text is reported with key 0, which the field list stores as it does for Enter.
  if (OnDone) OnDone(nullptr);
  else if (Changed) SendEnd(0);
}

// ---- cExEdit --------------------------------------------------------------------------------------
void cExEdit::Init() {
  if (!m_hWnd) return;
  const DWORD ex = GetExStyle() & ~WS_EX_CLIENTEDGE;
  if (ex != WS_EX_NOPARENTNOTIFY) SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(ex));
  RECT r{};
  GetWindowRect(&r);
  WndWidth = r.right - r.left;
  // The shadow's height is added to the present size, so Init must run once per window. The
  // frame-changed flag makes the system ask for the client area again through WM_NCCALCSIZE.
  WndHeight = r.bottom - r.top + Layout.EDIT_SHADOW_LEN;
  SetWindowPos(nullptr, 0, 0, WndWidth, WndHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
  if (ReadOnlyLook) HideCaret(m_hWnd);
}

// The face takes the colour of the brush the owner answers WM_CTLCOLOREDIT with (white when
// it answers none), so that a page can mark a field, as an edit's owner does.
COLORREF cExEdit::FaceColour(HDC dc) const {
  HBRUSH br = reinterpret_cast<HBRUSH>(
      ::SendMessage(::GetParent(m_hWnd), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), static_cast<LPARAM>(m_hWnd)));
  LOGBRUSH lb{};
  // Only a solid brush has one colour to copy; a pattern or hatch brush gives white as well.
  if (!br || GetObjectW(br, sizeof lb, &lb) != sizeof lb || lb.lbStyle != BS_SOLID) return RGB(255, 255, 255);
  return lb.lbColor;
}

LRESULT cExEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCALCSIZE: {
      if (!wParam) return 0;
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      // The old window rectangle is moved on before its place is overwritten by the new one;
      // rgrc[0] is then cut down to the client area. With radius 6, frame 1 and shadow 4, a 100 x
      // 30 window keeps a client area of 84 x 24.
      p->rgrc[2] = p->rgrc[1];
      p->rgrc[1] = p->rgrc[0];
      RECT& c = p->rgrc[0];
      c.left += Layout.EDIT_RAD;
      c.top += Layout.Edit_brd_len;
      c.right -= Layout.EDIT_RAD + Layout.EDIT_SHADOW_LEN;
      c.bottom -= Layout.Edit_brd_len + Layout.EDIT_SHADOW_LEN;
      WndWidth = p->rgrc[1].right - p->rgrc[1].left;
      WndHeight = p->rgrc[1].bottom - p->rgrc[1].top;
      ClientWidth = c.right - c.left;
      ClientHeight = c.bottom - c.top;
      return CEdit::DefWindowProc(message, wParam, lParam);
    }
    case WM_NCPAINT: {
      // A window DC has its origin at the window's corner, so the frame and shadow outside the
      // client area can be reached.
      HDC dc = ::GetWindowDC(m_hWnd);
      DrawShadowedRoundRect(dc, 0, 0, WndWidth, WndHeight, Layout.EDIT_RAD, Layout.EDIT_SHADOW_LEN, Layout.clr_EditShadowD,
                            Layout.clr_EditShadowL, Layout.clr_Edit_border, Layout.Edit_brd_len, RGB(255, 255, 255), 0);
      ::ReleaseDC(m_hWnd, dc);
      return 0;
    }
    case WM_ERASEBKGND: {
      HDC given = reinterpret_cast<HDC>(wParam);
      HDC dc = given ? given : ::GetDC(m_hWnd);
      {
        // The inner block ends the Graphics object before the DC it draws on is released.
        Gdiplus::Graphics g(dc);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Gdiplus::GraphicsPath path;
        GetRoundRectPath(&path, 0, 0, ClientWidth, ClientHeight, Layout.EDIT_RAD);
        // The owner is asked before the theme's shared brush is coloured, so nothing its handler
        // paints can change the colour in between.
        const COLORREF face = FaceColour(dc);
        Layout.pBrush->SetColor(ReadOnlyLook ? Gdiplus::Color(255, 100, 100, 100)
                                             : Gdiplus::Color(255, GetRValue(face), GetGValue(face), GetBValue(face)));
        g.FillPath(Layout.pBrush, &path);
      }
      if (!given) ::ReleaseDC(m_hWnd, dc);
      return 1;
    }
    case WM_SETFOCUS:
      if (ReadOnlyLook) {
        // The edit does not see the message, so it makes no caret for a field that only looks like
        // one.
        HideCaret(m_hWnd);
        return 1;
      }
      return CEdit::DefWindowProc(message, wParam, lParam);
    default: return CEdit::DefWindowProc(message, wParam, lParam);
  }
}

// ---- cTstEdit -------------------------------------------------------------------------------------
LRESULT cTstEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Answering 1 says the background is done, which avoids a flash of empty background before the
  // text is painted.
  if (message == WM_ERASEBKGND) return 1;
  return CEdit::DefWindowProc(message, wParam, lParam);
}
