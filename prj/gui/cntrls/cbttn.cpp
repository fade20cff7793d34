// Buttons and captions of the theme: see cbttn.h.
#include "prj/gui/cntrls/cbttn.h"

#include <algorithm>

#include "platform/base/lasterror.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/tipwnd.h"

using namespace Gdiplus;

namespace {
// White is the transparency key of the GDI images: GetHBITMAP blends clear pixels onto white and
// TransparentBlt then skips every white pixel, so pure white inside a picture shows the background
// too.
const COLORREF kWhite = RGB(255, 255, 255);
}

// ---- cImgBttn ---------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cImgBttn, CMFCButton)
  ON_WM_DESTROY()
  ON_CONTROL_REFLECT_EX(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

cImgBttn::cImgBttn() : m_clrImgFace(Layout.clr_Dlg_Detail_bck), m_Rad(Layout.BTTN_RAD) {}

// Only the GDI+ image is freed here. The two DCs and m_hBmp belong to the life of the window and
// go in OnDestroy, where the window handle is still valid.
cImgBttn::~cImgBttn() { FreeImg(); }

// Buttons of the pages that are globals are built before the theme: its face colour and
// radius are taken again when the window is bound (owners set their own face afterwards).
void cImgBttn::PreSubclassWindow() {
  m_clrImgFace = Layout.clr_Dlg_Detail_bck;
  m_Rad = Layout.BTTN_RAD;
  SetMouseCursorHand();
  CMFCButton::PreSubclassWindow();
}

// Deletes the GDI+ image and resets the file flag, so the next loader starts from the resource
// case. The pointer is cleared because OnDestroy and the destructor both come through here.
void cImgBttn::FreeImg() {
  delete m_pImg;
  m_pImg = nullptr;
  m_bFileImg = false;
}

// The window must exist first, since PrepareImg changes its styles and measures it. A bitmap that
// failed to load reports zero size, so it is kept but not prepared, and PrepareImg does not divide
// or centre by its size.
void cImgBttn::SetImgRes(UINT id) {
  FreeImg();
  m_pImg = Bitmap::FromResource(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
  if (m_pImg && m_pImg->GetWidth() && m_pImg->GetHeight()) PrepareImg();
}

void cImgBttn::SetImgFile(const WCHAR* path) {
  FreeImg();
  m_pImg = Bitmap::FromFile(path);
  // Set after FreeImg, which clears the flag, and before PrepareImg, which reads it: a file image
  // gets no GDI bitmap and is drawn through GDI+, keeping its alpha.
  m_bFileImg = true;
  if (m_pImg && m_pImg->GetWidth() && m_pImg->GetHeight()) PrepareImg();
}

void cImgBttn::SetImg(UINT id) {
  // A GDI bitmap of the resource, prepared and drawn as the resource images are.
  FreeImg();
  Bitmap* b = Bitmap::FromResource(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id));
  HBITMAP hb = nullptr;
  // The tests run left to right, so a null image is not dereferenced. On failure m_pImg is still
  // null from FreeImg and the button draws as one without an image.
  if (!b || b->GetWidth() == 0 || b->GetHeight() == 0 || b->GetHBITMAP(Color(255, 255, 255, 255), &hb) != Ok) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    LOG_ERR("LoadImage");
    delete b;
    return;
  }
  m_pImg = b;
  // Handing over the bitmap before PrepareImg makes that method select it as it is instead of
  // converting the image a second time. The field owns the handle until OnDestroy.
  m_hBmp = hb;
  PrepareImg();
}

// OnClicked selects only its own button, so whoever groups the buttons has to call this on the one
// that was selected before. RDW_UPDATENOW repaints it before the call returns.
void cImgBttn::Unselect() {
  m_bSelected = false;
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Turns the window into an owner-drawn button and computes the places DrawItem uses for image and
// caption. It needs a loaded m_pImg and a live window; DrawItem does no layout of its own, so a
// later change of size or caption needs another pass.
void cImgBttn::PrepareImg() {
  // The low four bits hold the button type as one number, not as separate flags, so they are
  // cleared before BS_OWNERDRAW is added. Otherwise the old type would mix with the new one.
  ModifyStyle(WS_BORDER | WS_THICKFRAME | BS_FLAT | BS_PUSHLIKE | 0x0F, BS_NOTIFY | BS_OWNERDRAW, SWP_FRAMECHANGED);
  ModifyStyleEx(WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME, 0, SWP_FRAMECHANGED);
  // Measured after the style changes, because dropping borders with SWP_FRAMECHANGED can enlarge
  // the client area.
  RECT wr, cr;
  GetWindowRect(&wr);
  GetClientRect(&cr);
  m_cxWnd = wr.right - wr.left;
  m_cyWnd = wr.bottom - wr.top;
  m_cxClient = cr.right;
  m_cyClient = cr.bottom;
  m_cxImg = static_cast<INT>(m_pImg->GetWidth());
  m_cyImg = static_cast<INT>(m_pImg->GetHeight());
  // Both DCs are made once and kept for later images. The memory DC holds the selected bitmap
  // between paints, ready as the source for TransparentBlt.
  if (!m_hWndDC) m_hWndDC = ::GetDC(m_hWnd);
  if (!m_hMemDC) m_hMemDC = CreateCompatibleDC(m_hWndDC);
  if (!m_bFileImg) {
    if (!m_hBmp) m_pImg->GetHBITMAP(Color(255, 255, 255, 255), &m_hBmp);
    if (m_hBmp) SelectObject(m_hMemDC, m_hBmp);
  }
  const std::u16string caption = GetWindowTextW().substr(0, 254);
  // A button with neither menu role nor caption takes its size from the image, with 32 as the
  // least side. A 24 by 40 image gives 32 and 40, each plus two margins and the shadow. It returns
  // before the caption layout and the frame path.
  if (!m_bMainMenu && caption.empty()) {
    m_cxWnd = std::max(32, m_cxImg) + 2 * Layout.D_BTTN_IMG + Layout.BTTN_SHADOW_LEN;
    m_cyWnd = std::max(32, m_cyImg) + 2 * Layout.D_BTTN_IMG + Layout.BTTN_SHADOW_LEN;
    m_xImg = m_yImg = Layout.D_BTTN_IMG;
    SetWindowPos(nullptr, 0, 0, m_cxWnd, m_cyWnd, SWP_NOMOVE | SWP_NOZORDER);
    return;
  }
  if (m_cyImg) {
    INT capH = 0;
    if (!caption.empty()) {
      RectF box;
      StringFormat fmt;
      fmt.SetAlignment(StringAlignmentCenter);
      if (Layout.pFontMenu) {
        Graphics g(m_hWndDC);
        // The box of client width makes the text wrap, so the measured height covers all lines of
        // the caption. DrawItem picks between the same two fonts, which keeps measured and drawn
        // text in step.
        g.MeasureString(caption.c_str(), static_cast<INT>(caption.size()), Layout.pFontMenu,
                        RectF(0, 0, static_cast<REAL>(m_cxClient), static_cast<REAL>(m_cyClient)), &fmt, &box);
        capH = static_cast<INT>(box.Height);
      } else {
        // Without the menu font the theme's regular font measures the caption.
        HGDIOBJ old = SelectObject(m_hWndDC, Layout.hFont);
        RECT r{0, 0, m_cxClient, m_cyClient};
        capH = DrawTextW(m_hWndDC, caption.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
        SelectObject(m_hWndDC, old);
      }
    }
    // A 32 pixel image with a 16 pixel caption needs 32 + 16 + 27 = 75. With m_MaxHeight 60 the
    // height is cut to 60 and a radius of 10 shrinks to 10 * 60 / 75 = 8. A m_MaxHeight of zero
    // means no limit.
    INT need = m_cyImg + capH + 27;
    if (m_MaxHeight > 0 && need > m_MaxHeight) {
      m_Rad = m_Rad * m_MaxHeight / need;
      need = m_MaxHeight;
    }
    if (m_cyClient < need) {
      // Only the recorded heights change here, the window is not resized; m_bGrown marks that they
      // now differ from the real window.
      m_cyClient = m_cyWnd = need;
      m_bGrown = true;
    }
    m_xImg = (m_cxClient - m_cxImg) / 2;
    const INT freeH = m_cyClient - m_cyImg - capH;
    // With a caption the free height is split in fifths, two of them above the image. For height
    // 75, image 32 and caption 16, 27 are free, g is 5, the image starts at 10 and the caption at
    // 42.
    const INT g = caption.empty() ? freeH / 2 : freeH / 5;
    m_yImg = 2 * g;
    m_yCaption = m_yImg + m_cyImg;
  }
  // Built last, because it depends on the height and radius that the steps above may have changed.
  // DrawItem reuses this path on each paint.
  if (m_bMainMenu) GetRoundRectPath(&m_FramePath, 1, 1, m_cxWnd - 3, m_cyWnd - 3, m_Rad);
}

// Takes one of three ways: a main menu button, a button with an image, or a plain rounded face.
// The brush and pens are shared through Layout, so a colour has to be set right before each use;
// what an earlier draw left in them cannot be relied on.
void cImgBttn::DrawItem(DRAWITEMSTRUCT* dis) {
  HDC dc = dis->hDC;
  const RECT rc = dis->rcItem;
  Graphics g(dc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
  const bool hasImg = m_pImg && m_cxImg > 0;
  if (m_bMainMenu) {
    Layout.pBrush->SetColor(GpColor(Layout.clr_MainMenu_bck));
    g.FillRectangle(Layout.pBrush, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    Layout.pPen1->SetColor(GpColor(Layout.clr_MainMenuBttn_brd));
    g.DrawLine(Layout.pPen1, rc.left, rc.top, rc.right, rc.top);
    g.DrawLine(Layout.pPen1, rc.left, rc.top, rc.left, rc.bottom);
    COLORREF capColor;
    // Selection wins over hover: a selected button is filled and gets the pushed text colour, and
    // the hover outline is drawn only on an unselected button with an image.
    if (m_bSelected) {
      Layout.pBrush->SetColor(GpColor(Layout.clr_MainMenuBttn));
      g.FillPath(Layout.pBrush, &m_FramePath);
      Layout.pPen2->SetColor(GpColor(Layout.clr_MainMenuBttn));
      g.DrawPath(Layout.pPen2, &m_FramePath);
      capColor = Layout.clr_MainMenuBttn_Pushed_txt;
    } else {
      if (hasImg && m_bImgHover) {
        Layout.pPen3->SetColor(GpColor(Layout.clr_MainMenuBttn_Hover_brd));
        g.DrawPath(Layout.pPen3, &m_FramePath);
      }
      capColor = Layout.clr_MainMenuBttn_txt;
    }
    if (hasImg) {
      if (m_bFileImg) g.DrawImage(m_pImg, m_xImg, m_yImg);
      else TransparentBlt(dc, m_xImg, m_yImg, m_cxImg, m_cyImg, m_hMemDC, 0, 0, m_cxImg, m_cyImg, kWhite);
    }
    const std::u16string caption = GetWindowTextW().substr(0, 254);
    if (!caption.empty()) {
      StringFormat fmt;
      fmt.SetAlignment(StringAlignmentCenter);
      // Under an image the text starts at the top of its box, which is m_yCaption; without an
      // image it is centred in the box.
      fmt.SetLineAlignment(hasImg ? StringAlignmentNear : StringAlignmentCenter);
      const RectF box(static_cast<REAL>(rc.left + 2), static_cast<REAL>(m_yCaption), static_cast<REAL>(rc.right - rc.left - 3),
                      static_cast<REAL>(rc.bottom - m_yCaption - 3));
      SolidBrush text(GpColor(capColor));
      if (Layout.pFontMenu) {
        g.DrawString(caption.c_str(), static_cast<INT>(caption.size()), Layout.pFontMenu, box, &fmt, &text);
      } else {
        Font f(dc, Layout.hFont);
        g.DrawString(caption.c_str(), static_cast<INT>(caption.size()), &f, box, &fmt, &text);
      }
    }
    return;
  }
  if (hasImg) {
    // Highlighting replaces both the face and the dark shadow colour with yellow; the light shadow
    // and the border stay as they are.
    const bool hi = IsHighlighted() != FALSE;
    const COLORREF dark = hi ? Layout.clr_Yellow : Layout.clr_BttnShadowD;
    const COLORREF fill = hi ? Layout.clr_Yellow : m_clrImgFace;
    DrawShadowedRoundRect(dc, rc.left, rc.top, rc.right, rc.bottom, Layout.BTTN_RAD, Layout.BTTN_SHADOW_LEN, dark,
                          Layout.clr_BttnShadowL, Layout.clr_Bttn_border, Layout.Bttm_brd_len, fill, m_clrBk);
    if (!m_bFileImg) {
      // The source starts at 1,1 and is two pixels smaller each way, which leaves out the
      // outermost pixel row and column on every side of the bitmap.
      if (disabled) DrawGrayImg(dc, m_xImg + 2, m_yImg + 2, m_cxImg - 2, m_cyImg - 2, m_hMemDC, 1, 1);
      else TransparentBlt(dc, m_xImg + 2, m_yImg + 2, m_cxImg - 2, m_cyImg - 2, m_hMemDC, 1, 1, m_cxImg - 2, m_cyImg - 2, kWhite);
    } else if (disabled) {
      // The first three rows send the weighted sum of red, green and blue to all three outputs,
      // giving gray; the fourth scales alpha. An opaque pure red pixel becomes gray 76 (0.299 *
      // 255) at alpha 102 (0.4 * 255).
      ColorMatrix m = {{{0.299f, 0.299f, 0.299f, 0, 0},
                        {0.587f, 0.587f, 0.587f, 0, 0},
                        {0.114f, 0.114f, 0.114f, 0, 0},
                        {0, 0, 0, 0.4f, 0},
                        {0, 0, 0, 0, 1}}};
      ImageAttributes attr;
      attr.SetColorMatrix(&m);
      Graphics g2(dc);
      g2.DrawImage(m_pImg, Rect(m_xImg + 2, m_yImg, m_cxImg, m_cyImg), 0, 0, m_cxImg, m_cyImg, UnitPixel, &attr);
    } else {
      Graphics g2(dc);
      g2.DrawImage(m_pImg, m_xImg + 2, m_yImg);
    }
    return;
  }
  GraphicsPath path;
  GetRoundRectPath(&path, 0, 0, rc.right - 1, rc.bottom - 1, m_Rad);
  Layout.pBrush->SetColor(GpColor(Layout.clr_Bttn_bck));
  g.FillPath(Layout.pBrush, &path);
  Layout.pPen3->SetColor(GpColor(Layout.clr_Bttn_border));
  g.DrawPath(Layout.pPen3, &path);
  GetRoundRectPath(&path, 1, 1, rc.right - 2, rc.bottom - 2, m_Rad);
  Layout.pPen1->SetColor(GpColor(Layout.clr_Bttn_border));
  g.DrawPath(Layout.pPen1, &path);
}

// Adds tip and hover handling, then lets the base class process the message, except for
// WM_SETCURSOR, which ends here with TRUE.
LRESULT cImgBttn::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      TipWnd_Track(m_hWnd, m_TipText.c_str());
      if (!m_bTracking) {
        SetCapture();
        m_bImgHover = m_bTracking = true;
        // A leave request serves for one WM_MOUSELEAVE only. m_bTracking keeps it from being
        // repeated on every move, and clearing it on leave lets the next entry ask again.
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        ::TrackMouseEvent(&tme);
        InvalidateRect(nullptr, FALSE);
      }
      break;
    case WM_MOUSELEAVE:
      m_bImgHover = m_bTracking = false;
      InvalidateRect(nullptr, FALSE);
      break;
    case WM_LBUTTONDOWN: TipWnd_Cancel(m_hWnd); break;
    case WM_SETCURSOR: return TRUE;
    default: break;
  }
  return CMFCButton::DefWindowProc(message, wParam, lParam);
}

// Only a main menu button keeps a selected state. Clicking one that is already selected skips the
// repaint, but the parent is still told.
BOOL cImgBttn::OnClicked() {
  if (m_bMainMenu && !m_bSelected) {
    m_bSelected = true;
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return FALSE;  // the parent gets the click as well
}

void cImgBttn::OnDestroy() {
  m_FramePath.Reset();
  // ReleaseDC needs the window handle, which is still valid during WM_DESTROY. The memory DC goes
  // before m_hBmp because GDI does not delete a bitmap that is selected into a DC.
  if (m_hWndDC) ::ReleaseDC(m_hWnd, m_hWndDC);
  m_hWndDC = nullptr;
  if (m_hMemDC) DeleteDC(m_hMemDC);
  m_hMemDC = nullptr;
  DeleteObject(m_hBmp);
  m_hBmp = nullptr;
  FreeImg();
  m_cxWnd = m_cyWnd = m_cxClient = m_cyClient = m_cxImg = m_cyImg = m_xImg = m_yImg = m_yCaption = 0;
  m_bGrown = false;
  // The object outlives its window: a later window of it starts unselected and untracked.
  m_bSelected = m_bImgHover = m_bTracking = false;
  CMFCButton::OnDestroy();
}

// ---- cExBttn ----------------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(cExBttn, CMFCButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

cExBttn::cExBttn() { cExBttn::LoadColors(); }

// The DC is deleted first so that the snapshot bitmap is no longer selected when it is deleted.
// Both live as long as the object, not the window.
cExBttn::~cExBttn() {
  if (m_hSnapDC) DeleteDC(m_hSnapDC);
  DeleteObject(m_hSnap);
}

void cExBttn::LoadColors() {
  m_clr_Border = Layout.clr_Bttn_border;
  m_clr_Face = Layout.clr_Bttn_bck;
  m_clr_Txt = Layout.clr_Bttn_txt;
  m_clr_HoverFace = Layout.clr_Bttn_Hover_bck;
  m_clr_HoverTxt = Layout.clr_Bttn_Hover_txt;
  m_clr_PushedFace = Layout.clr_Bttn_Pushed_bck;
  m_clr_PushedTxt = Layout.clr_Bttn_Pushed_txt;
}

// Loads the colours again at binding, since an object built before the theme holds older values.
// Custom colours therefore have to be set after the window is bound.
void cExBttn::PreSubclassWindow() {
  CMFCButton::PreSubclassWindow();
  SetMouseCursorHand();
  LoadColors();
}

void cExBttn::ApplyColors() {
  SetFaceColor(m_clr_Face, TRUE);
  SetTextColor(m_clr_Txt);
}

// The first draw captures the parent's pixels for OnFillBackground. The capture is kept until the
// object is destroyed, so position and size should be final before the button is first shown.
void cExBttn::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!m_hSnap) {
    // What the parent shows under the button, taken once.
    RECT wr;
    GetWindowRect(&wr);
    CWnd* parent = GetParent();
    if (parent) {
      // Converts the rectangle to the parent's client coordinates, which are the source
      // coordinates for both ways of copying below.
      parent->ScreenToClient(&wr);
      m_cxSnap = wr.right - wr.left;
      m_cySnap = wr.bottom - wr.top;
      HDC screen = ::GetDC(0);
      m_hSnapDC = CreateCompatibleDC(screen);
      m_hSnap = CreateCompatibleBitmap(screen, m_cxSnap, m_cySnap);
      ::ReleaseDC(0, screen);
      SelectObject(m_hSnapDC, m_hSnap);
      // Only the part under the button is drawn: the parent may fill the screen.
      if (!ui::CopyClientPixels(parent->m_hWnd, wr.left, wr.top, m_cxSnap, m_cySnap, m_hSnapDC, 0, 0)) {
        HDC pdc = ::GetDC(parent->m_hWnd);
        BitBlt(m_hSnapDC, 0, 0, m_cxSnap, m_cySnap, pdc, wr.left, wr.top, SRCCOPY);
        ::ReleaseDC(parent->m_hWnd, pdc);
      }
    }
  }
  CMFCButton::DrawItem(dis);
}

// A white pen goes with the white brush so that Rectangle leaves no outline. Stock objects need no
// deletion, but the previous ones are selected back for the caller.
void cExBttn::OnDrawParentBackground(CDC* pDC, CRect rc) {
  HGDIOBJ ob = pDC->SelectObject(GetStockObject(WHITE_BRUSH));
  HGDIOBJ op = pDC->SelectObject(GetStockObject(WHITE_PEN));
  pDC->Rectangle(0, 0, rc.right, rc.bottom);
  pDC->SelectObject(ob);
  pDC->SelectObject(op);
}

void cExBttn::OnFillBackground(CDC* pDC, const CRect& rc) {
  // Lays the captured parent pixels down first, so the area outside the rounded corners looks like
  // the parent. Without a parent there is no capture and this step is skipped.
  if (m_hSnapDC) pDC->BitBlt(0, 0, m_cxSnap, m_cySnap, m_hSnapDC, 0, 0, SRCCOPY);
  Graphics g(pDC);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  GraphicsPath path;
  // The radius is a third of the drawn height: a rectangle 34 high gives a path 30 high with
  // radius 10.
  GetRoundRectPath(&path, rc.left, rc.top, rc.Width() - 4, rc.Height() - 4, (rc.Height() - 4) / 3);
  Layout.pBrush->SetColor(GpColor(IsHover() ? m_clr_HoverFace : m_clr_Face));
  g.FillPath(Layout.pBrush, &path);
  Layout.pPen1->SetColor(GpColor(m_clr_Border));
  g.DrawPath(Layout.pPen1, &path);
}

// Uses the same path as OnFillBackground, so the focus outline falls on the ordinary border.
// Without focus nothing is added.
void cExBttn::OnDrawBorder(CDC* pDC, CRect& rc, UINT uiState) {
  if (!(uiState & ODS_FOCUS)) return;
  Graphics g(pDC);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  GraphicsPath path;
  GetRoundRectPath(&path, rc.left, rc.top, rc.Width() - 4, rc.Height() - 4, (rc.Height() - 4) / 3);
  Layout.pPen2->SetColor(GpColor(m_clr_Border));
  g.DrawPath(Layout.pPen2, &path);
}

// Left empty to suppress the base class's focus rectangle; OnDrawBorder shows the focus instead.
void cExBttn::OnDrawFocusRect(CDC*, const CRect&) {}

// The order of the tests is the priority: disabled beats checked or pushed, and those beat hover,
// so a pressed button under the mouse keeps its pushed colour.
COLORREF cExBttn::TextColorFor(UINT uiState) const {
  if (uiState & ODS_DISABLED) return Layout.clr_Bttn_Off_txt;
  if (IsChecked() || IsPushed()) return m_clr_PushedTxt;
  if (IsHover()) return m_clr_HoverTxt;
  return m_clr_Txt;
}

void cExBttn::OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& text, UINT, UINT uiState) {
  pDC->SetTextColor(TextColorFor(uiState));
  pDC->SetBkMode(TRANSPARENT);
  CRect r = rect;
  // DT_VCENTER works only together with DT_SINGLELINE. DT_NOPREFIX draws an ampersand as itself
  // rather than as an underline for the next letter.
  pDC->DrawText(text.c_str(), static_cast<int>(text.size()), &r,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
}

HFONT cExBttn::SelectFont(CDC*) {
  CWnd* p = GetParent();
  return p ? p->GetFont() : nullptr;
}

// Each move keeps the tip tracking current, and a press cancels it in OnLButtonDown; Default then
// passes on the message being handled with its original parameters.
void cExBttn::OnMouseMove(UINT, POINT) {
  TipWnd_Track(m_hWnd, m_TipText.c_str());
  Default();
}

void cExBttn::OnLButtonDown(UINT, POINT) {
  TipWnd_Cancel(m_hWnd);
  Default();
}

// ---- cMenuBttn --------------------------------------------------------------------------------
cMenuBttn::cMenuBttn() { cMenuBttn::LoadColors(); }

void cMenuBttn::LoadColors() {
  m_clr_Border = Layout.clr_MenuBttn_border;
  m_clr_Face = Layout.clr_MenuBttn_bck;
  m_clr_Txt = Layout.clr_MenuBttn_txt;
  m_clr_HoverFace = Layout.clr_MenuBttn_Hover_bck;
  m_clr_HoverTxt = Layout.clr_MenuBttn_Hover_txt;
  m_clr_PushedFace = Layout.clr_MenuBttn_Pushed_bck;
  m_clr_PushedTxt = Layout.clr_MenuBttn_Pushed_txt;
}

void cMenuBttn::PreSubclassWindow() { cExBttn::PreSubclassWindow(); }

BOOL cMenuBttn::DestroyWindow() {
  // The object can outlive its window, so both states are cleared here; otherwise a new window of
  // it would start out checked or pressed.
  m_bChecked = FALSE;
  m_bPushed = FALSE;
  return CMFCButton::DestroyWindow();
}

// Asks the parent for its button brush and takes the colour from it. The brush stays the parent's
// and is not deleted. With no parent, no brush or a brush that is not solid, the theme's menu
// colour is returned.
COLORREF cMenuBttn::BackgroundColor(CDC* pDC) {
  COLORREF bk = Layout.clr_Menu_bck;
  CWnd* parent = GetParent();
  if (!parent) return bk;
  // A WM_CTLCOLORBTN handler commonly sets text and background colours on the DC it is given;
  // saving and restoring keeps such changes out of the button's own drawing.
  const int saved = pDC->SaveDC();
  auto br = reinterpret_cast<HBRUSH>(parent->SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(pDC->GetSafeHdc()),
                                                         static_cast<LPARAM>(m_hWnd)));
  pDC->RestoreDC(saved);
  LOGBRUSH lb{};
  if (br && GetObjectW(br, sizeof(lb), &lb) && lb.lbStyle == BS_SOLID) bk = lb.lbColor;
  return bk;
}

void cMenuBttn::OnFillBackground(CDC* pDC, const CRect& rc) {
  const COLORREF bk = BackgroundColor(pDC);
  Graphics g(pDC);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  Layout.pBrush->SetColor(GpColor(bk));
  g.FillRectangle(Layout.pBrush, rc.left, rc.top, rc.Width(), rc.Height());
  Layout.pPen1->SetColor(GpColor(bk));
  g.DrawRectangle(Layout.pPen1, rc.left, rc.top, rc.Width(), rc.Height());
  // Checked or pushed is tested before hover, the same order as in TextColorFor, so face and text
  // colours match.
  const COLORREF face = (IsChecked() || IsPushed()) ? m_clr_PushedFace : IsHover() ? m_clr_HoverFace : m_clr_Face;
  GraphicsPath path;
  GetRoundRectPath(&path, rc.left, rc.top, rc.Width() - 4, rc.Height() - 4, (rc.Height() - 4) / 3);
  Layout.pBrush->SetColor(GpColor(face));
  g.FillPath(Layout.pBrush, &path);
  Layout.pPen2->SetColor(GpColor(m_clr_Border));
  g.DrawPath(Layout.pPen2, &path);
}

// ---- cTipBttn, cCaption, cFrameS --------------------------------------------------------------
BEGIN_MESSAGE_MAP(cTipBttn, CMFCButton)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void cTipBttn::OnMouseMove(UINT, POINT) {
  TipWnd_Track(m_hWnd, m_TipText.c_str());
  Default();
}

void cTipBttn::OnLButtonDown(UINT, POINT) {
  TipWnd_Cancel(m_hWnd);
  Default();
}

void cCaption::PreSubclassWindow() {
  // The control keeps only the font handle, not a copy, so Layout.hFontSB must live as long as the
  // caption uses it.
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(Layout.hFontSB), FALSE);
  CStatic::PreSubclassWindow();
}

BEGIN_MESSAGE_MAP(cFrameS, CStatic)
  ON_WM_PAINT()
  ON_WM_NCPAINT()
END_MESSAGE_MAP()

void cFrameS::Init() {
  ModifyStyle(WS_BORDER | 0x0B, SS_NOTIFY | 0x0F, SWP_FRAMECHANGED);
  RECT wr, cr;
  GetWindowRect(&wr);
  GetClientRect(&cr);
  m_cxWnd = wr.right - wr.left;
  m_cyWnd = wr.bottom - wr.top;
  m_cxClient = cr.right;
  m_cyClient = cr.bottom;
}

BOOL cFrameS::DestroyWindow() {
  m_cxClient = m_cyClient = m_cxWnd = m_cyWnd = 0;
  return CStatic::DestroyWindow();
}

void cFrameS::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  {
    // The inner block destroys the Graphics object before EndPaint gives up the DC that it draws
    // on.
    Graphics g(dc);
    g.SetSmoothingMode(SmoothingModeHighQuality);
    GraphicsPath path;
    GetRoundRectPath(&path, 4, 1, m_cxClient - 5, m_cyClient - 5, Layout.FRAME_RAD);
    Layout.pPen2->SetColor(GpColor(Layout.clr_Frame));
    g.DrawPath(Layout.pPen2, &path);
    GetRoundRectPath(&path, 0, 0, m_cxClient, m_cyClient - 2, Layout.FRAME_RAD);
    Layout.pPen2->SetColor(GpColor(kWhite));
    g.DrawPath(Layout.pPen2, &path);
  }
  EndPaint(m_hWnd, &ps);
}

// ---- DrawGrayImg -------------------------------------------------------------------------------
COLORREF GrayOf(COLORREF c) {
  c &= 0xFFFFFF;
  if (c == kWhite) return kWhite;
  const int l = (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
  int g = 255 - (2 * (255 - l)) / 5;
  // A near-white pixel would round up to 255 and vanish as transparent: l = 254 gives 255 - 2 / 5
  // = 255 in integer arithmetic, so it is held at 254.
  if (g > 254) g = 254;
  return RGB(static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g));
}

// Copies the source area into a temporary bitmap, grays it pixel by pixel and draws it with white
// left out. The source DC is not changed, and an empty size draws nothing.
void DrawGrayImg(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy) {
  if (w <= 0 || h <= 0) return;
  BITMAPINFO bi{};
  // The negative height makes the rows run from the top down. At 32 bits a pixel rows have no
  // padding, so the loop can walk all w * h pixels in steps of four bytes.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC mem = CreateCompatibleDC(dst);
  HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    DeleteDC(mem);
    return;
  }
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, w, h, src, sx, sy, SRCCOPY);
  auto* px = static_cast<BYTE*>(bits);
  for (INT i = 0; i < w * h; ++i, px += 4) {
    // The bytes of a pixel lie in the order blue, green, red, so they are swapped for RGB and
    // written back the same way.
    const COLORREF g = GrayOf(RGB(px[2], px[1], px[0]));
    px[0] = GetBValue(g);
    px[1] = GetGValue(g);
    px[2] = GetRValue(g);
    px[3] = 255;
  }
  TransparentBlt(dst, x, y, w, h, mem, 0, 0, w, h, kWhite);
  // The old bitmap is selected back first, since the section cannot be deleted while the DC still
  // holds it.
  SelectObject(mem, old);
  DeleteObject(dib);
  DeleteDC(mem);
}
