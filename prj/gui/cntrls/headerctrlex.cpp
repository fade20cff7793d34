// CHeaderCtrlEx (see headerctrlex.h).
#include "prj/gui/cntrls/headerctrlex.h"

#include "platform/base/codepage.h"
#include "prj/gui/cntrls/layout.h"

// HDM_LAYOUT reaches the header directly, while the other two are notifications to its parent that
// are reflected back to the header.
BEGIN_MESSAGE_MAP(CHeaderCtrlEx, CHeaderCtrl)
  ON_MESSAGE(HDM_LAYOUT, OnLayout)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnNMCustomdraw)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

CHeaderCtrlEx::CHeaderCtrlEx(int lines) {
  HDC screen = ::GetDC(0);
  // A negative height asks for a character height without internal leading. At 96 dots per inch 11
  // points give MulDiv(11, 96, 72) = 15 pixels.
  m_pFont = CreateFontW(-MulDiv(11, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, ANSI_CHARSET,
                        1, 2, 2, 0, u"MS Sans Serif");
  if (!m_pFont) {
    // Without its font the header keeps the list's layout (no height of its own).
    ::ReleaseDC(0, screen);
    return;
  }
  HGDIOBJ old = SelectObject(screen, m_pFont);
  RECT r{0, 0, 0, 0};
  const WCHAR* sample = lines > 0 ? u"Wy\r\nWy" : u"Wy";
  // DT_CALCRECT only measures: r grows to the height of one or two lines and nothing is drawn on
  // the screen.
  DrawTextW(screen, sample, -1, &r, DT_CALCRECT | DT_EDITCONTROL);
  // The font must leave the context before the context is released, since the control keeps it and
  // deletes it later.
  SelectObject(screen, old);
  ::ReleaseDC(0, screen);
  m_nHeight = r.bottom - r.top + 14;
  m_nShiftX = 1;
  m_nExtraHeight = 2;
}

CHeaderCtrlEx::~CHeaderCtrlEx() {
  if (m_pFont) DeleteObject(m_pFont);
}

void CHeaderCtrlEx::PreSubclassWindow() {
  ModifyStyle(WS_CAPTION | WS_THICKFRAME, 0);
  // With all bits in the removal mask, the window loses every extended style.
  ModifyStyleEx(0xFFFFFFFFu, 0);
  CWnd::PreSubclassWindow();
}

LRESULT CHeaderCtrlEx::OnLayout(WPARAM, LPARAM lParam) {
  // The default handling fills in the position and the rectangle first; the lines below only
  // adjust its result.
  const LRESULT r = Default();
  auto* l = reinterpret_cast<HDLAYOUT*>(lParam);
  if (!l || !l->pwpos || !l->prc || !m_pFont) return r;
  l->pwpos->x += m_nShiftX;
  // With a text 18 pixels high m_nHeight is 32: the window gets 34 pixels while the rows start at
  // 32, so the header covers the first two.
  l->pwpos->cy = m_nHeight + m_nExtraHeight;
  l->prc->top = l->pwpos->y + m_nHeight;  // the rows begin at the header's measured height
  return r;
}

void CHeaderCtrlEx::DrawItem(DRAWITEMSTRUCT* dis) {
  WCHAR text[129] = {};
  HDITEMW hi{};
  hi.mask = HDI_TEXT;
  hi.pszText = text;
  hi.cchTextMax = 129;
  GetItem(static_cast<int>(dis->itemID), &hi);
  HDC dc = dis->hDC;
  HGDIOBJ oldBrush = SelectObject(dc, Layout.hBr_ListHdr);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  RECT rc = dis->rcItem;
  // Without a pen the last column and row stay: the header's ground shows between items.
  Rectangle(dc, rc.left, rc.top, rc.right, rc.bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Layout.clr_List_hdr_txt);
  SelectObject(dc, m_pFont);
  SIZE ext{};
  const int len = static_cast<int>(wcslen16(text));
  if (!GetTextExtentPoint32W(dc, text, len, &ext)) return;
  rc.right -= 4;
  // DT_CALCRECT changes the rectangle it is given, so a copy is measured and rc keeps the column's
  // width for centring.
  RECT calc = rc;
  DrawTextW(dc, text, len, &calc, DT_CALCRECT | DT_EDITCONTROL);
  // Centres the text vertically for an item whose rectangle starts at 0: a bottom of 34 and a text
  // height of 18 give a top of 8.
  rc.top = (rc.bottom - (calc.bottom - calc.top)) / 2;
  DrawTextW(dc, text, len, &rc, DT_CENTER | DT_EDITCONTROL);
  // Takes m_pFont out of the context, because a font must not be deleted while it is selected.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
}

void CHeaderCtrlEx::OnNMCustomdraw(NMHDR*, LRESULT* result) { *result = CDRF_DODEFAULT; }

// The brush belongs to Layout; the header only lends it out and never deletes it.
HBRUSH CHeaderCtrlEx::CtlColor(HDC, UINT) { return Layout.hBr_ListHdr; }
