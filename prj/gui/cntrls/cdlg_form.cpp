// cDlg_Form: see cdlg_form.h.
#include "prj/gui/cntrls/cdlg_form.h"

#include <climits>
#include <cstring>

#include "platform/base/clock.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

using namespace Gdiplus;

// A check logged and shown with the source text the form's messages name.
#define FORM_ASSERT(cond, text)                                                            \
  do {                                                                                     \
    if (!(cond) && DbgAssertFailed(__FILE__, __LINE__, __func__, text, DBG_MODE_WARN)) DbgBreak(); \
  } while (0)

// Places a modeless form in a free area of its parent, paints its frame and face, filters its keys
// and reads dates and times from its controls. Create records the layout kind and the free area,
// OnInitDialog turns the template window into a child, and CalcSize then positions it. The
// SetWindowPos in CalcSize raises WM_NCCALCSIZE, where DefWindowProc measures the outer and client
// sizes that its painting cases use. Forms chain through m_pChild, and hiding, showing, enabling
// and destroying pass down that chain.
BEGIN_MESSAGE_MAP(cDlg_Form, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

cDlg_Form::cDlg_Form(UINT IDD, CWnd* parent)
    : CDialog(IDD, parent), m_IDD(IDD), m_pParent(parent), m_phBr_Bk(&Layout.hBr_Detail),
      m_clr_Bk(Layout.clr_Dlg_Detail_bck) {}

BYTE bFormCmdGuard = 0;

cDlg_Form::~cDlg_Form() = default;

void cDlg_Form::CalcWindowRect(RECT* rc, UINT adjust) { CDialog::CalcWindowRect(rc, adjust); }
BOOL cDlg_Form::OnCommand(WPARAM wParam, LPARAM lParam) { return CDialog::OnCommand(wParam, lParam); }
void cDlg_Form::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }
BOOL cDlg_Form::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  return CDialog::OnChildNotify(message, wParam, lParam, pResult);
}

// CDialog::Create leads to OnInitDialog, so the kind, the free area and the zeroed sizes are
// stored before it is called. A reused object has to pass through DestroyWindow first, which
// clears m_yy.
BOOL cDlg_Form::Create(INT kind, INT left, INT top, INT right, INT bottom, UINT IDD, CWnd* parent) {
  FORM_ASSERT(!::IsWindow(m_hWnd), "!IsWindow(m_hWnd)");
  DBG_ASSERT(m_yy == 0);
  m_pParent = parent;
  m_Kind = kind;
  // Kind 7 gives up 3 pixels at the top here and CalcSize adds its own margin of 3, so a free area
  // starting at 100 puts the form at 106.
  m_rcFree = RECT{left, kind == 7 ? top + 3 : top, right, bottom};
  m_cxWnd = m_cyWnd = m_xx = m_yy = 0;
  m_IDD = IDD;
  return CDialog::Create(IDD, parent);
}

BOOL cDlg_Form::OnInitDialog() {
  // Pages are globals built before the theme is loaded: the detail colour is read when the
  // window opens, as its brush is.
  if (m_phBr_Bk == &Layout.hBr_Detail) m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  // The form keeps a pointer to the brush handle, not the handle, so a brush made after the
  // constructor ran is still found. It has to exist by now.
  DBG_ASSERT(m_phBr_Bk != 0);
  DBG_ASSERT(*m_phBr_Bk != 0);
  DBG_ASSERT(m_yy == 0);
  EnableDynamicLayout(FALSE);
  m_cx = m_cy = 0;
  // Any kind but 0 loses its caption and borders. WS_CHILD has to be set before SetParent below,
  // so that the window is attached as a child.
  if (m_Kind != 0) {
    ModifyStyle(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_POPUP, WS_CHILD, 0);
    ModifyStyleEx(0xFFFFFFFFu, 0, 0);
  } else {
    // Kind 0 keeps the template's styles. Its sizes are taken here, and with m_cxWnd nonzero
    // WM_NCCALCSIZE does not measure again.
    RECT wr, cr;
    GetWindowRect(&wr);
    GetClientRect(&cr);
    m_cxWnd = wr.right - wr.left;
    m_cyWnd = wr.bottom - wr.top;
    m_xx = cr.right;
    m_yy = cr.bottom;
  }
  if (m_pParent) SetParent(m_pParent);
  CDialog::OnInitDialog();
  m_bEnabled = TRUE;
  return TRUE;
}

// Starts from the current window size plus dw and dh, and leaves the window hidden until it is
// shown. Kinds 2, 3 and 4 cut their strip out of m_rcFree, so what remains can go to the next
// form. A second call would start from the enlarged window and the reduced area.
void cDlg_Form::CalcSize(INT dw, INT dh) {
  const INT S = Layout.DLG_SHADOW_LEN;
  INT& L = m_rcFree.left;
  INT& T = m_rcFree.top;
  INT& R = m_rcFree.right;
  INT& B = m_rcFree.bottom;
  m_x = L;
  m_y = T;
  RECT wr;
  GetWindowRect(&wr);
  m_cx = wr.right - wr.left + dw;
  m_cy = wr.bottom - wr.top + dh;
  switch (m_Kind) {
    case 1:
      // A form that is too wide is cut to 5 pixels less than the area: 1000 in an area of 800
      // becomes 795, with a left offset of 5 / 2 = 2.
      if (R - L != 0 && m_cx >= R - L) m_cx = R - L - 5;
      if (R > L) m_x += (R - L - m_cx) / 2;
      if (B > T) m_y += (B - T - m_cy) / 2;
      break;
    case 2:
      m_Side = 2;
      m_cx = R - L;
      // A template 40 high takes 49, the extra 9 being the lower border that WM_NCCALCSIZE keeps
      // out of the client area; a free top of 0 moves to 49.
      m_cy += 9;
      T += m_cy;
      break;
    case 3:
      m_Side = 3;
      m_cx += S;
      m_cy = B - T;
      L += m_cx;
      break;
    case 4:
      m_Side = 4;
      m_cx += 1;
      m_cy = B - T;
      m_x = R - m_cx;
      R = m_x;
      break;
    case 5:
      m_Side = 1;
      m_cx += S + 1;
      m_cy += S + 1;
      if (m_cx >= R - L) m_cx = R - L - 5;
      m_x += (R - L - m_cx) / 2;
      m_y += (B - T - m_cy) / 2;
      break;
    case 6:
      m_Side = 1;
      // Centred before the shadow width is added, so the shadow does not pull the face to the
      // left.
      m_x += (R - L - m_cx) / 2;
      m_cx += S + 1;
      m_cy = B - T - 6;
      m_y = T + 3;
      break;
    case 7:
      m_Side = 1;
      m_cx = R - L - 6;
      m_cy = B - T - 6;
      m_clr_Bk = RGB(255, 255, 255);
      m_phBr_Bk = &Layout.hBr_White;
      m_x = L + 3;
      m_y = T + 3;
      break;
    default: return;
  }
  if (m_Kind >= 1 && !SetWindowPos(nullptr, m_x, m_y, m_cx, m_cy, SWP_NOZORDER | SWP_FRAMECHANGED | SWP_HIDEWINDOW))
    LOG_ERR("SetWindowPos");
}

void cDlg_Form::HideForm() {
  if (IsWindow() && IsWindowVisible()) ShowWindow(SW_HIDE);
  if (m_pChild) m_pChild->HideForm();
}

void cDlg_Form::ShowForm() {
  if (IsWindow() && !IsWindowVisible()) ShowWindow(SW_RESTORE);
  if (m_pChild) m_pChild->ShowForm();
}

BOOL cDlg_Form::EnableForm(BOOL flag) {
  EnableCtrls(flag != 0);
  return TRUE;
}

namespace {
BOOL EnableChildProc(HWND h, LPARAM lp) {
  ::EnableWindow(h, static_cast<BOOL>(lp));
  return TRUE;
}
}  // namespace

// EnumChildWindows also reaches nested descendants; m_pChild is handled separately because it need
// not be a descendant of this window. Without a window nothing changes, m_bEnabled included.
void cDlg_Form::EnableCtrls(BOOL flag) {
  if (!IsWindow()) return;
  m_bEnabled = flag;
  EnumChildWindows(m_hWnd, &EnableChildProc, flag);
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  if (m_pChild && m_pChild->IsWindow()) m_pChild->EnableCtrls(flag);
}

// Puts the layout fields back to their defaults so that the object can be created again. The child
// window goes first, while this one still exists, and its object is detached, not deleted.
BOOL cDlg_Form::DestroyWindow() {
  m_Kind = 1;
  m_Side = 0;
  m_rcFree = RECT{};
  m_cxWnd = m_cyWnd = m_xx = m_yy = 0;
  if (m_pChild) {
    if (m_pChild->IsWindow()) m_pChild->DestroyWindow();
    m_pChild = nullptr;
  }
  EnableDynamicLayout(FALSE);
  return CDialog::DestroyWindow();
}

// Accepts null and forms whose window is already gone. ::CloseWindow only minimizes a window; the
// DestroyWindow after it does the destroying. The form objects are not deleted.
void CloseForm(cDlg_Form* form) {
  if (!form) return;
  if (form->m_pChild && form->m_pChild->IsWindow()) {
    ::CloseWindow(form->m_pChild->m_hWnd);
    form->m_pChild->DestroyWindow();
  }
  form->m_pChild = nullptr;
  if (form->IsWindow()) {
    ::CloseWindow(form->m_hWnd);
    form->DestroyWindow();
  }
}

void cDlg_Form::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) ShowChild();
}

HBRUSH cDlg_Form::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  switch (kind) {
    case CTLCOLOR_EDIT:
      dc->SetBkColor(m_clr_Bk);
      dc->SetBkMode(TRANSPARENT);
      return Layout.hBr_White;
    case CTLCOLOR_LISTBOX:
      dc->SetBkColor(Layout.clr_Yellow);
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(Layout.clr_Bttn_txt);
      return Layout.hBr_LB;
    case CTLCOLOR_BTN:
      dc->SetBkColor(m_clr_Bk);
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(Layout.clr_Bttn_txt);
      return *m_phBr_Bk;
    case CTLCOLOR_DLG: return *m_phBr_Bk;
    case CTLCOLOR_STATIC:
      dc->SetBkColor(m_clr_Bk);
      dc->SetBkMode(TRANSPARENT);
      dc->SetTextColor(Layout.clr_InputCaption_txt);
      return *m_phBr_Bk;
    default: return CDialog::OnCtlColor(dc, wnd, kind);
  }
}

// TRUE tells the message loop that the key is dealt with, so it is neither translated nor
// dispatched. Tab and Enter end here whatever control has the focus, so Enter does not press a
// default button.
BOOL cDlg_Form::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) {
    switch (pMsg->wParam) {
      case VK_ESCAPE:
      case VK_MENU:
      case VK_F1:
      case VK_F4:
        // Kept away from the dialog manager: the message reaches nobody.
        pMsg->message = 0;
        pMsg->wParam = 0;
        return FALSE;
      case VK_TAB:
      case VK_RETURN: {
        CWnd* f = GetFocus();
        char cls[129] = {};
        if (f) ::GetClassNameA(f->m_hWnd, cls, sizeof(cls));
        if (std::strcmp(cls, "EDIT") == 0 || std::strcmp(cls, "edit") == 0 || std::strcmp(cls, "Edit") == 0) {
          if (f->GetStyle() & ES_WANTRETURN) {
            f->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
            return TRUE;
          }
          // The key-up is swallowed without a second move. FALSE asks for the next control, and
          // Shift is not looked at.
          if (pMsg->message == WM_KEYDOWN)
            if (CWnd* next = GetNextDlgTabItem(f, FALSE)) next->SetFocus();
          return TRUE;
        }
        return TRUE;
      }
      default: break;
    }
  } else if (pMsg->message == WM_SYSKEYDOWN && pMsg->wParam == VK_F4 &&
             (GetKeyState(VK_MENU) < 0 || (pMsg->lParam & KF_ALTDOWN_LPARAM))) {
    pMsg->wParam = 0;  // Alt+F4 closes neither the form nor the main window
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

LRESULT cDlg_Form::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const INT S = Layout.DLG_SHADOW_LEN;
  switch (message) {
    case WM_NCCALCSIZE: {
      // wParam 0 passes a single rectangle; left unchanged, it makes the whole window client area.
      if (!wParam) return 0;
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      // With WVR_VALIDRECTS Windows reads rgrc[1] as the destination and rgrc[2] as the source of
      // the pixels to keep, so the new and old window rectangles move there. rgrc[0] goes on to
      // become the client area.
      p->rgrc[2] = p->rgrc[1];
      p->rgrc[1] = p->rgrc[0];
      if (m_cxWnd == 0) {
        RECT& c = p->rgrc[0];
        switch (m_Kind) {
          case 1: return CDialog::DefWindowProc(message, wParam, lParam);
          case 2: c.bottom -= 9; break;
          // With S at 6, a window of 200 by 500 gets a client area of 194 by 493; the rest is room
          // for the shadow.
          case 3: c.right -= S; c.top += 1; c.bottom -= S; break;
          case 4: c.left += 1; c.top += 1; c.bottom -= S; break;
          case 5:
          case 6:
          case 7: c.left += 1; c.top += 1; c.right -= S; c.bottom -= S; break;
          default: break;
        }
        m_cxWnd = p->rgrc[1].right - p->rgrc[1].left;
        m_cyWnd = p->rgrc[1].bottom - p->rgrc[1].top;
        m_xx = c.right - c.left;
        m_yy = c.bottom - c.top;
      }
      return WVR_VALIDRECTS | WVR_HREDRAW | WVR_VREDRAW;
    }
    case WM_NCPAINT: {
      if (m_Kind <= 1 || m_Side == 0) return CDialog::DefWindowProc(message, wParam, lParam);
      if (wParam != 1) return 0;
      HDC dc = ::GetWindowDC(m_hWnd);
      const INT W = m_cxWnd, H = m_cyWnd, cw = m_xx, ch = m_yy;
      if (m_Kind == 2) {
        RECT a{0, H - 9, W, H - 5}, b{0, H - 5, W, H};
        FillRect(dc, &a, *m_phBr_Bk);
        FillRect(dc, &b, Layout.hBr_WS);
        HPEN pen = CreatePen(PS_SOLID, 5, Layout.clr_Brd);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, 1, H - 5, nullptr);
        LineTo(dc, W, H - 5);
        SelectObject(dc, old);
        DeleteObject(pen);
      } else {
        Graphics g(dc);
        g.SetSmoothingMode(SmoothingModeHighQuality);
        Layout.pBrush->SetColor(GpColor(Layout.clr_WS_bck));
        g.FillRectangle(Layout.pBrush, 0, 0, W, H);
        const int n = S;
        const std::vector<COLORREF> colours = StepColors(Layout.clr_DlgShadowL, Layout.clr_DlgShadowD, n);
        GraphicsPath path;
        // Rings run from the farthest offset to the nearest, light to dark, so the darker ones lie
        // on top. With n = 3 the offsets are 3, 2 and 1.
        for (int k = 0; k < n; ++k) {
          const INT o = n - k;
          if (m_Kind == 3) GetRoundRectPathBR(&path, o, o, W - S - 2, H - S - 2, Layout.DLG_RAD);
          else if (m_Kind == 4) GetRoundRectPathBL(&path, o, o, cw, ch, Layout.DLG_RAD);
          else GetRoundRectPath(&path, o, o, cw, ch, Layout.DLG_RAD);
          Layout.pPen3->SetColor(GpColor(colours[static_cast<size_t>(k)]));
          g.DrawPath(Layout.pPen3, &path);
        }
        if (m_Kind >= 5) {
          GetRoundRectPath(&path, 0, 0, cw, ch, Layout.DLG_RAD);
          Layout.pPen3->SetColor(GpColor(RGB(255, 255, 255)));
          g.DrawPath(Layout.pPen3, &path);
          GetRoundRectPath(&path, 2, 2, cw - 1, ch - 1, Layout.DLG_RAD);
          Layout.pBrush->SetColor(GpColor(m_clr_Bk));
          g.FillPath(Layout.pBrush, &path);
        }
      }
      ::ReleaseDC(m_hWnd, dc);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (m_Side == 0) return CDialog::DefWindowProc(message, wParam, lParam);
      HDC dc = wParam ? reinterpret_cast<HDC>(wParam) : ::GetDC(m_hWnd);
      {
        // The inner block ends the Graphics object before its device context is released below.
        Graphics g(dc);
        g.SetSmoothingMode(SmoothingModeHighQuality);
        Layout.pBrush->SetColor(GpColor(m_clr_Bk));
        Layout.pPen1->SetColor(GpColor(m_clr_Bk));
        GraphicsPath path;
        const INT cw = m_xx, ch = m_yy;
        if (m_Kind == 2) {
          g.FillRectangle(Layout.pBrush, 0, 0, cw, ch);
        } else {
          if (m_Kind == 3) GetRoundRectPathBR(&path, 0, 0, cw - 3, ch - 3, Layout.DLG_RAD);
          else if (m_Kind == 4) GetRoundRectPathBL(&path, 1, 0, cw - 3, ch - 3, Layout.DLG_RAD);
          else GetRoundRectPath(&path, 0, 0, cw - 3, ch - 3, Layout.DLG_RAD);
          g.FillPath(Layout.pBrush, &path);
          g.DrawPath(Layout.pPen1, &path);
        }
      }
      if (!wParam) ::ReleaseDC(m_hWnd, dc);
      return 1;
    }
    case WM_PAINT:
      if (m_Side != 0) return 0;
      break;
    // The border and shadow count as client area too, so the mouse can neither drag nor resize the
    // form.
    case WM_NCHITTEST: return HTCLIENT;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
    case WM_COMMAND:
      // While a menu command runs, a command nobody handled is answered with a beep.
      if (bFormCmdGuard) {
        MessageBeep(MB_OK);
        return HIWORD(wParam) == 0 || HIWORD(wParam) == 2 ? 0 : 1;
      }
      return HIWORD(wParam) == EN_KILLFOCUS ? 1 : 0;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
      char cls[31] = {};
      if (nm) ::GetClassNameA(nm->hwndFrom, cls, sizeof(cls));
      if (cls[0] == 'B' || cls[0] == 'b') return 0;
      break;
    }
    case WM_CTLCOLOR:
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(*m_phBr_Bk);
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), m_clr_Bk);
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<LRESULT>(*m_phBr_Bk);
    default: break;
  }
  return CDialog::DefWindowProc(message, wParam, lParam);
}

namespace {
// The decimal number at the start of s (leading digits only), kept within 32 bits.
INT LeadingNumber(const char* s) {
  // Stops at the first non-digit, so "12.5" gives 12 and an empty text 0. Capping at each digit
  // keeps v * 10 within long long for a text of any length.
  long long v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) v = std::min<long long>(v * 10 + (*s - '0'), INT_MAX);
  return static_cast<INT>(v);
}
}  // namespace

// An allowed empty text returns true with all three outputs at 0, which is how the caller can tell
// it. Ranges are left to the caller: "45.13" passes as day 45, month 13.
bool cDlg_Form::GetDlgItemDate(int id, INT* day, INT* month, INT* year, bool allowEmpty) {
  *day = *month = *year = 0;
  char txt[32] = {};
  GetDlgItemTextA(id, txt, 32);
  int monthStart = -1, yearStart = -1;
  bool bad = false;
  if (!txt[0]) {
    if (allowEmpty) return true;
    bad = true;
  }
  // For "5.3.2024" the dots at 1 and 3 give monthStart 2 and yearStart 4; for "5.3" yearStart
  // stays -1 and the current year is used.
  for (int i = 0; !bad && txt[i]; ++i) {
    if (txt[i] == '.') {
      if (monthStart < 0) {
        monthStart = i + 1;
      } else {
        yearStart = i + 1;
        break;
      }
    } else if (txt[i] < '0' || txt[i] > '9') {
      bad = true;
    }
  }
  if (!bad && monthStart < 0) bad = true;
  if (!bad) {
    *day = LeadingNumber(txt);
    *month = LeadingNumber(txt + monthStart);
    if (yearStart >= 0) {
      *year = LeadingNumber(txt + yearStart);
    } else {
      SYSTEMTIME st;
      GetLocalTime(&st);
      *year = st.wYear;
    }
    return true;
  }
  RefuseDate(id);
  return false;
}

void cDlg_Form::RefuseDate(int id) {
  MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильно введена дата.",
         u"Введите дату в формате:\r\n [d.m] или [d.m.y]\r\n(только цифры и точки, \r\nбез пробелов).");
  GotoDlgCtrl(GetDlgItem(id));
}

// "8:30" gives 8 and 30, while "8" gives 8 with the minutes left at -1. An empty text shows no
// box: the result is allowEmpty and both outputs are -1. After a refusal the outputs may hold
// partial values.
bool cDlg_Form::GetDlgItemTime(int id, INT* hours, INT* minutes, bool allowEmpty, const WCHAR* fieldName) {
  *hours = *minutes = -1;
  char txt[32] = {};
  GetDlgItemTextA(id, txt, 32);
  if (!txt[0]) return allowEmpty;
  int field = 0;
  long long v = 0;
  bool bad = false;
  auto endField = [&] {
    if (field == 0) *hours = static_cast<INT>(v);
    else if (field == 1) *minutes = static_cast<INT>(v);
    ++field;
    v = 0;
  };
  for (int i = 0; txt[i] && !bad; ++i) {
    if (txt[i] >= '0' && txt[i] <= '9') v = std::min<long long>(v * 10 + (txt[i] - '0'), INT_MAX);
    else if (txt[i] == ':') endField();
    else bad = true;
  }
  // The last field has no colon after it, so it is closed here. "8:30" ends with field at 2;
  // "8:30:15" reaches 3 and is refused.
  if (!bad) endField();
  if (!bad && (field > 2 || *hours > 24 || *minutes > 59)) bad = true;
  if (!bad) return true;
  // The temporary string from FieldHint lives until MsgBox returns, so its pointer holds for the
  // call.
  MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильное значение", fieldName ? FieldHint(fieldName).c_str() : nullptr);
  GotoDlgCtrl(GetDlgItem(id));
  return false;
}

std::u16string cDlg_Form::FieldHint(const WCHAR* field) { return std::u16string(u"Проверьте поле «") + field + u"»."; }
