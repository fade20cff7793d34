// cExComboBox: the client's drop-down combo box, painted like the client's edits (white
// rounded face, frame, stepped shadow) with the arrow icon at its right end and made taller
// by the theme's corner and shadow sizes; the owner can switch its keyboard input off so
// that a value can only be picked from the list. The text is the combo's own edit field; a
// drop-down list, which has none, gets the selected line drawn on its face.
#pragma once

#include "platform/ui/listctrls.h"

namespace Gdiplus {
class Bitmap;
}

constexpr UINT IDI_COMBO_ARROW = 284;  // the arrow icon resource

class cExComboBox : public CComboBox {
 public:
  cExComboBox();
  ~cExComboBox() override;
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnPaint();
  // The selected line's text on the face (drop-down lists only).
  void PaintChoice(HDC dc);
  // The open list as wide as its longest line needs (at least the control's width): lines
  // longer than the field show whole when the list is open; again at every opening.
  void FitDropDown();
  BOOL OnDropDown();

  LONG m_cx = 0;
  LONG m_cy = 0;
  HWND m_hEdit = 0;
  bool m_bKeys = true;
  bool m_bFitDrop = false;  // FitDropDown at every opening

  // Shared by every instance: the arrow icon, its picture and size, the count of instances.
  static HICON s_hIcon;
  static Gdiplus::Bitmap* s_pBitmap;
  static INT s_cxIcon, s_cyIcon;
  static INT s_nInstances;

  DECLARE_MESSAGE_MAP()
};
