// cExComboBox (see excombobox.h).
#include "prj/gui/cntrls/excombobox.h"

#include <algorithm>

#include "platform/ui/gdiplus.h"
#include "platform/ui/ui_app.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"

HICON cExComboBox::s_hIcon = nullptr;
Gdiplus::Bitmap* cExComboBox::s_pBitmap = nullptr;
INT cExComboBox::s_cxIcon = 0;
INT cExComboBox::s_cyIcon = 0;
INT cExComboBox::s_nInstances = 0;

BEGIN_MESSAGE_MAP(cExComboBox, CComboBox)
  ON_WM_PAINT()
  ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDown)
END_MESSAGE_MAP()

cExComboBox::cExComboBox() {
  if (s_nInstances == 0) {
    // The program's icon resource; its picture lies in the Img folder beside the program.
    if (ui::ImageResourcePath(IDI_COMBO_ARROW).empty())
      ui::RegisterImageResource(IDI_COMBO_ARROW, ui::ProgramDir() + "Img/combo-arrow.png");
    if (!s_hIcon) s_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_COMBO_ARROW));
    if (!s_pBitmap && s_hIcon) {
      s_pBitmap = Gdiplus::Bitmap::FromHICON(s_hIcon);
      s_cxIcon = static_cast<INT>(s_pBitmap->GetWidth());
      s_cyIcon = static_cast<INT>(s_pBitmap->GetHeight());
    }
  }
  ++s_nInstances;
}

cExComboBox::~cExComboBox() {
  if (--s_nInstances == 0) {
    DestroyIcon(s_hIcon);
    s_hIcon = nullptr;
    delete s_pBitmap;
    s_pBitmap = nullptr;
    s_cxIcon = s_cyIcon = 0;
  }
}

void cExComboBox::PreSubclassWindow() {
  CWnd::PreSubclassWindow();
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  GetComboBoxInfo(&info);
  // A drop-down list has no edit field: the item window is the combo box itself, which must
  // not be moved as if it were its own field.
  m_hEdit = info.hwndItem != m_hWnd ? info.hwndItem : 0;
  RECT cr{}, er = info.rcItem;
  GetClientRect(&cr);
  if (m_hEdit) ::GetWindowRect(m_hEdit, &er);
  m_cx = cr.right;
  m_cy = cr.bottom;
  const LONG d = m_cy - (er.bottom - er.top);
  m_cy = m_cy + Layout.EDIT_RAD / 2 + Layout.EDIT_SHADOW_LEN;
  SetItemHeight(-1, static_cast<UINT>(m_cy - d));
  SetWindowPos(nullptr, 0, 0, m_cx, m_cy, SWP_NOMOVE | SWP_NOZORDER);
  if (m_hEdit)
    ::SetWindowPos(m_hEdit, 0, info.rcItem.left + Layout.EDIT_RAD / 2, info.rcItem.top, m_cx - Layout.EDIT_RAD - 32,
                   m_cy - d - Layout.EDIT_SHADOW_LEN, SWP_NOZORDER);
}

BOOL cExComboBox::PreTranslateMessage(MSG* pMsg) {
  if (!m_bKeys && (pMsg->message == WM_KEYDOWN || pMsg->message == WM_KEYUP) &&
      (pMsg->hwnd == m_hWnd || pMsg->hwnd == m_hEdit))
    return TRUE;
  return CWnd::PreTranslateMessage(pMsg);
}

void cExComboBox::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  DrawShadowedRoundRect(dc, 0, 0, m_cx, m_cy, Layout.EDIT_RAD, Layout.EDIT_SHADOW_LEN, Layout.clr_EditShadowD,
                        Layout.clr_EditShadowL, Layout.clr_Edit_border, Layout.Edit_brd_len, 0xFFFFFF, 0);
  // Without the icon's picture its size is 0 and no arrow is drawn.
  if (s_hIcon && s_cxIcon > 0) DrawIcon(dc, m_cx - 1 - s_cxIcon, (m_cy - s_cyIcon) / 2, s_hIcon);
  // A drop-down list has no edit field to show the choice: the face carries it, where an
  // edit field would stand.
  if (!m_hEdit) PaintChoice(dc);
  EndPaint(m_hWnd, &ps);
}

void cExComboBox::PaintChoice(HDC dc) {
  const int sel = GetCurSel();
  if (sel < 0) return;
  const std::u16string text = GetLBText(sel);
  RECT rc{Layout.EDIT_RAD / 2 + Layout.Edit_brd_len + 1, Layout.Edit_brd_len, m_cx - 32,
          m_cy - Layout.EDIT_SHADOW_LEN - Layout.Edit_brd_len};
  const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(WM_GETFONT)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, IsWindowEnabled() ? RGB(0, 0, 0) : Layout.clr_Edit_Off_txt);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, oldFont);
}

// Measured again as the list opens: the lines and the font may have changed since.
BOOL cExComboBox::OnDropDown() {
  if (m_bFitDrop) FitDropDown();
  return FALSE;  // the owner is told too
}

void cExComboBox::FitDropDown() {
  m_bFitDrop = true;
  if (!m_hWnd) return;
  // Measured in the font the open list paints with.
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  const HWND list = GetComboBoxInfo(&info) && info.hwndList ? info.hwndList : m_hWnd;
  HDC dc = ::GetDC(list);
  LRESULT font = ::SendMessage(list, WM_GETFONT, 0, 0);
  if (!font) font = SendMessage(WM_GETFONT);
  const HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(font));
  LONG widest = 0;
  for (int i = 0; i < GetCount(); ++i) {
    const std::u16string t = GetLBText(i);
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    widest = std::max(widest, sz.cx);
  }
  SelectObject(dc, oldFont);
  ::ReleaseDC(list, dc);
  // The list's frame and line margins on both sides, and room for its scroll bar.
  constexpr LONG kMargins = 16;
  SetDroppedWidth(static_cast<UINT>(widest + kMargins + GetSystemMetrics(SM_CXVSCROLL)));
}
