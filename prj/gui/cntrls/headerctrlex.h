// CHeaderCtrlEx: the header the client's report lists put over their columns: its own font
// ("MS Sans Serif", 11 points, semibold), a height measured for one or two text lines, a
// window shifted one pixel right and two pixels taller than the band it leaves the list, and
// owner-drawn items in the theme's list-header colours.
#pragma once

#include "platform/ui/listctrls.h"

class CHeaderCtrlEx : public CHeaderCtrl {
 public:
  // lines: 0 for one text line, more than 0 for two.
  explicit CHeaderCtrlEx(int lines = 0);
  ~CHeaderCtrlEx() override;

  int InsertItem(int pos, HDITEMW* item) { return CHeaderCtrl::InsertItem(pos, item); }
  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  LRESULT OnLayout(WPARAM wParam, LPARAM lParam);
  void OnNMCustomdraw(NMHDR* nm, LRESULT* result);
  HBRUSH CtlColor(HDC dc, UINT kind);

  HFONT m_pFont = nullptr;
  int m_nHeight = 0;
  int m_nShiftX = 0;
  int m_nExtraHeight = 0;

  DECLARE_MESSAGE_MAP()
};
