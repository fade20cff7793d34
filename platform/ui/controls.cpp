// Control classes over the standard window classes: CButton (owner draw reflected to
// DrawItem), MFC's feature button with its states, hooks and radio groups, CStatic and CEdit.
#include "platform/ui/controls.h"

#include "platform/ui/ui_internal.h"

using namespace ui;

// ---- CButton ----------------------------------------------------------------------------------
BOOL CButton::Create(const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  // WS_CHILD is added whatever the caller passes, so the button is always created as a child.
  return CreateEx(0, "Button", text, style | WS_CHILD, rc, parent, id);
}
int CButton::GetCheck() const { return static_cast<int>(::SendMessage(m_hWnd, BM_GETCHECK, 0, 0)); }
// The check state goes through messages, not a field, so a subclass can answer BM_SETCHECK and
// BM_GETCHECK from its own state, as CMFCButton does for check and radio buttons.
void CButton::SetCheck(int check) { ::SendMessage(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0); }
UINT CButton::GetState() const { return static_cast<UINT>(::SendMessage(m_hWnd, BM_GETSTATE, 0, 0)); }
void CButton::SetState(BOOL highlight) { ::SendMessage(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(highlight), 0); }
// The low 16 bits of the style hold the button's own bits; the WS_ bits above them are masked off.
UINT CButton::GetButtonStyle() const { return GetStyle() & 0xFFFF; }
void CButton::SetButtonStyle(UINT style, BOOL redraw) { ::SendMessage(m_hWnd, BM_SETSTYLE, style, redraw); }
void CButton::DrawItem(DRAWITEMSTRUCT*) {}

// The parent's WM_DRAWITEM comes back here and ends in the virtual DrawItem. TRUE marks it as
// handled even when DrawItem is the empty base version; other messages go on to CWnd.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---- CMFCButton -------------------------------------------------------------------------------
CMFCButton::CMFCButton() = default;
CMFCButton::~CMFCButton() = default;

// Turns an existing button into an owner-drawn one. BS_OWNERDRAW replaces the type bits, so the
// type must be read into the flags first; afterwards the style no longer tells a check box from a
// radio button. The check already set on the window is copied to m_bChecked for the same reason.
void CMFCButton::PreSubclassWindow() {
  const UINT type = GetStyle() & BS_TYPEMASK;
  m_bCheckButton = (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE);
  m_bRadioButton = (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
  // Only the auto types change their check on a click; for the others the program has to set it.
  m_bAutoCheck = (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_AUTO3STATE);
  if (WndState* s = State(m_hWnd)) m_bChecked = s->check != 0;
  // The button draws itself from now on; its check state is its own.
  ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

// Clears the other checked radio buttons of this button's group, which is found by the order of
// the parent's children. A group starts at a child with WS_GROUP and ends before the next one.
// With children A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, the walk goes back to A, clears
// A and B and stops at D.
void CMFCButton::UncheckRadioButtonsInGroup() {
  WndState* s = State(m_hWnd);
  WndState* p = s ? State(s->parent) : nullptr;
  if (!p) return;
  const auto& kids = p->children;
  auto it = std::find(kids.begin(), kids.end(), m_hWnd);
  if (it == kids.end()) return;
  auto start = it;
  // Without a WS_GROUP child on the way back, the group starts at the parent's first child.
  while (start != kids.begin()) {
    WndState* cs = State(*start);
    if (cs && (cs->style & WS_GROUP)) break;
    --start;
  }
  for (auto i = start; i != kids.end(); ++i) {
    WndState* cs = State(*i);
    if (!cs) continue;
    // The starting child may carry WS_GROUP itself, so that bit ends the group only on a later
    // child.
    if (i != start && (cs->style & WS_GROUP)) break;
    if (*i == m_hWnd) continue;
    // Children that are not CMFCButton objects stay as they are, since their check state is not
    // kept in m_bChecked.
    auto* other = dynamic_cast<CMFCButton*>(CWnd::FromHandlePermanent(*i));
    if (other && other->m_bRadioButton && other->m_bChecked) {
      other->m_bChecked = FALSE;
      other->Invalidate();
    }
  }
}

// Keeps the button's own states in step with the mouse and the check messages, then passes most
// messages on to CButton. The states change before the base class sees the message, so anything it
// triggers already finds the new values.
LRESULT CMFCButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND h = m_hWnd;
  switch (message) {
    case WM_MOUSEMOVE: {
      RECT rc;
      GetClientRect(&rc);
      const bool in = PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      const BOOL hover = in ? TRUE : FALSE;
      // Redraws only when a state really changes, not on every mouse move.
      if (hover != m_bHover || hover != m_bHighlighted) {
        m_bHover = hover;
        m_bHighlighted = hover;
        Invalidate(FALSE);
      }
      if (in) {
        // A leave request is used up once WM_MOUSELEAVE arrives, so it is made again on moves
        // inside the button; without it the hover state would stay on after the mouse has left.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, h, 0};
        ::TrackMouseEvent(&tme);
      }
      break;
    }
    case WM_MOUSELEAVE:
      if (m_bHover || m_bHighlighted) {
        m_bHover = FALSE;
        m_bHighlighted = FALSE;
        Invalidate(FALSE);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      m_bPushed = TRUE;
      m_bPressedInside = true;
      Invalidate(FALSE);
      break;
    case WM_LBUTTONUP: {
      RECT rc;
      GetClientRect(&rc);
      const bool in = PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // The check changes only when the press began on this button and the release is inside it.
      // Dragging off before letting go leaves it alone. A check box toggles between two states,
      // also for BS_AUTO3STATE, while a radio button can only be switched on by a click.
      if (m_bPushed && m_bPressedInside && in && m_bAutoCheck) {
        if (m_bCheckButton) m_bChecked = !m_bChecked;
        if (m_bRadioButton) {
          m_bChecked = TRUE;
          UncheckRadioButtonsInGroup();
        }
      }
      m_bPushed = FALSE;
      m_bPressedInside = false;
      Invalidate(FALSE);
      break;
    }
    case WM_SETCURSOR:
      if (m_bHandCursor) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        // TRUE ends the handling here; the base class would otherwise get to choose the cursor.
        return TRUE;
      }
      break;
    case BM_SETCHECK:
      if (m_bCheckButton || m_bRadioButton) {
        // Any nonzero value counts as checked, so setting BST_INDETERMINATE reads back as
        // BST_CHECKED. Other radio buttons of the group are not cleared here, only on a click.
        m_bChecked = wParam != 0;
        Invalidate(FALSE);
        return 0;
      }
      break;
    case BM_GETCHECK:
      if (m_bCheckButton || m_bRadioButton) return m_bChecked ? BST_CHECKED : BST_UNCHECKED;
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: Invalidate(FALSE); break;
    default: break;
  }
  return CButton::WindowProc(message, wParam, lParam);
}

void CMFCButton::SetFaceColor(COLORREF c, BOOL redraw) {
  m_clrFace = c;
  if (redraw && m_hWnd) Invalidate();
}

// Runs the drawing hooks from back to front. OnDrawBorder takes the rectangle by reference, so an
// override that shrinks it also moves the text and the focus rectangle inward.
void CMFCButton::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis) return;
  CDC* pDC = CDC::FromHandle(dis->hDC);
  CRect rectClient = dis->rcItem;
  const UINT state = dis->itemState;
  OnDrawParentBackground(pDC, rectClient);
  OnFillBackground(pDC, rectClient);
  OnDrawBorder(pDC, rectClient, state);
  OnDraw(pDC, rectClient, state);
  if (state & ODS_FOCUS) OnDrawFocusRect(pDC, rectClient);
}

void CMFCButton::OnDrawParentBackground(CDC*, CRect) {}

void CMFCButton::OnFillBackground(CDC* pDC, const CRect& rectClient) {
  // The value -1 means no colour was set; the system colour is then looked up at each drawing.
  pDC->FillSolidRect(&rectClient, m_clrFace == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_BTNFACE) : m_clrFace);
}

void CMFCButton::OnDrawBorder(CDC* pDC, CRect& rectClient, UINT) {
  HBRUSH br = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  // Right and bottom are exclusive, so each edge is one pixel thick inside the rectangle: for
  // 0,0,100,20 the bottom edge covers only row 19.
  RECT edges[4] = {{rectClient.left, rectClient.top, rectClient.right, rectClient.top + 1},
                   {rectClient.left, rectClient.bottom - 1, rectClient.right, rectClient.bottom},
                   {rectClient.left, rectClient.top, rectClient.left + 1, rectClient.bottom},
                   {rectClient.right - 1, rectClient.top, rectClient.right, rectClient.bottom}};
  for (RECT& e : edges) pDC->FillRect(&e, br);
  // The brush is made anew for each drawing, so it has to be deleted here or every redraw would
  // leak one.
  DeleteObject(br);
}

void CMFCButton::OnDrawFocusRect(CDC*, const CRect&) {}

void CMFCButton::OnDraw(CDC* pDC, const CRect& rect, UINT uiState) {
  // The previous font is put back after drawing, so the device context keeps no trace of the
  // button's font. Null means no font was selected and there is nothing to restore.
  HFONT old = SelectFont(pDC);
  const std::u16string text = GetWindowTextW();
  OnDrawText(pDC, rect, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, uiState);
  if (old) pDC->SelectObject(old);
}

void CMFCButton::OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& strText, UINT uiDTFlags, UINT uiState) {
  COLORREF c = m_clrText == static_cast<COLORREF>(-1) ? GetSysColor(COLOR_BTNTEXT) : m_clrText;
  // Disabled wins over a colour set with SetTextColor.
  if (uiState & ODS_DISABLED) c = GetSysColor(COLOR_GRAYTEXT);
  pDC->SetTextColor(c);
  // Keeps the face drawn by OnFillBackground visible behind the letters.
  pDC->SetBkMode(TRANSPARENT);
  CRect r = rect;
  pDC->DrawText(strText.c_str(), static_cast<int>(strText.size()), &r, uiDTFlags);
}

HFONT CMFCButton::SelectFont(CDC* pDC) {
  HFONT f = GetFont();
  return f ? pDC->SelectObject(f) : nullptr;
}

// ---- CStatic, CEdit -----------------------------------------------------------------------------
BOOL CStatic::Create(const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "Static", text, style | WS_CHILD, rc, parent, id);
}
void CStatic::DrawItem(DRAWITEMSTRUCT*) {}
// Owner-drawn statics take the same way as CButton: the reflected WM_DRAWITEM ends in DrawItem and
// counts as handled.
BOOL CStatic::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CEdit::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  // An edit starts empty; its text is set after creation.
  return CreateEx(0, "Edit", u"", style | WS_CHILD, rc, parent, id);
}
void CEdit::SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, max, 0); }
void CEdit::SetSel(int start, int end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
BOOL CEdit::SetReadOnly(BOOL ro) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(ro), 0)); }
