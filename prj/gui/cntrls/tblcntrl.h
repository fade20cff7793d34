// cTblCntrl: the client's table: a report list with grid lines in which the user selects
// single cells (never the caption column 0), whose cells are coloured from each row's item
// data (one colour per row, or one state byte per column 1 to 4), and whose cell numbers are
// copied to the clipboard with a right click (the cell is marked for 1.5 s meanwhile).
#pragma once

#include <functional>
#include <string>
#include "platform/ui/listctrls.h"

class cTblCntrl : public CListCtrl {
 public:
  using CELL_COLORS = void (*)(int selRow, int selCol, DWORD_PTR data, COLORREF* textBk, COLORREF* face);
  using CAN_COPY = void (*)(int row, int col, int reserved, bool* result);

  cTblCntrl();
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

  void SetItemInt(int row, int col, int value);
  void SelectCell(int row, int col);

  void OnNMClick(NMHDR* nm, LRESULT* result);
  void OnNMSetfocus(NMHDR* nm, LRESULT* result);
  void OnNMRClick(NMHDR* nm, LRESULT* result);
  void OnNMCustomdraw(NMHDR* nm, LRESULT* result);
  BOOL OnEraseBkgnd(HDC dc);
  void OnDestroy();

  int m_nLastRow = -1;
  int m_nLastCol = -1;
  COLORREF m_clrEmptyBk, m_clrBk, m_clrSelBk, m_clrOffBk, m_clrTxt;
  int m_nMarkRow = -1, m_nMarkCol = -1;
  int m_nSelRow = -1, m_nSelCol = -1;
  DWORD m_SelData = 0;
  BOOL m_bRowColors = FALSE;
  CELL_COLORS m_pCellColors = nullptr;
  CAN_COPY m_pCanCopy = nullptr;
  // Called after a click has selected a cell (not on a click that selected nothing).
  std::function<void()> m_OnCellSel;

  DECLARE_MESSAGE_MAP()

 private:
  bool SelectHit();
  bool HitCursor(int* row, int* col);
};

// Puts the text on the clipboard (length 0: the whole zero-terminated text); false when it
// could not (after telling the user when no memory or no clipboard was to be had).
bool CopyToClipboard(const WCHAR* text, int len);
// The part of a cell's text the copy takes: from the first decimal digit to the last one;
// empty without digits.
std::u16string CellDigits(const std::u16string& text);
