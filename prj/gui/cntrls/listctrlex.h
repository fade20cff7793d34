// cExList: the client's owner-drawn report list: rows painted cell by cell in the theme's
// list font and colours, a row height that follows the font, callbacks through which the
// owning page colours or paints single cells, whole-row kinds (item data 5 to 8), and a
// flicker-free mode (no erase, painting through one off-screen bitmap, no redraw while a
// horizontal scroll runs and one redraw after it). GetBoldListFont: the bold list font.
#pragma once

#include "platform/ui/listctrls.h"

// Whole-row kinds of the item data; every other value is an ordinary row.
enum : DWORD_PTR { LIST_ROW_CENTRED = 5, LIST_ROW_MARKED = 6, LIST_ROW_MARKED_CENTRED = 7, LIST_ROW_TITLE = 8 };

class cExList : public CListCtrl {
 public:
  using GET_CELL_COLOR = bool (*)(int item, int col, DWORD_PTR data, HBRUSH* brush, COLORREF* text);
  using DRAW_CELL = int (*)(cExList* list, int item, int col, DWORD_PTR data, HDC dc, RECT* row, RECT* cell);
  using ON_MEASURE_ITEM = void (*)(UINT* height);

  cExList() = default;
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void MeasureItem(MEASUREITEMSTRUCT* mis);
  LRESULT OnSetFont(WPARAM wParam, LPARAM lParam);
  void OnDestroy();

  int InsertItemData(int index, const WCHAR* text, DWORD_PTR data);
  int InsertItemImg(int index, const WCHAR* text, int image);
  int InsertItemEmpty(LVITEMW* item);
  void SetListFont(HFONT font);
  void PaintBuffered();

  GET_CELL_COLOR m_pGetCellColor = nullptr;
  DRAW_CELL m_pDrawCell = nullptr;
  ON_MEASURE_ITEM m_pOnMeasureItem = nullptr;
  INT m_nRowHeight = 0;
  bool m_bNoFlicker = false;

  DECLARE_MESSAGE_MAP()

 private:
  void DrawWholeRow(HDC dc, const RECT& row, int item, DWORD_PTR kind);
};

// The bold (700) variant of the theme's list font, made at the first call and kept.
HFONT GetBoldListFont();
