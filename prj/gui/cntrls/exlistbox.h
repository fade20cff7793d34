// cExListBox: the owner-drawn list of typed rows of the device parameter pages (a caption
// column and a value cell per row, section headers, rows of the owner's buttons), sized to
// hold every row, editing values in place through the embedded editor or the choice list
// and keeping the entries as pending values in the owner's value pairs. The rows and pairs
// belong to the owner; the list only points to them. The module also holds the image
// header's drawing (cFieldImg::Draw), the text measures the list uses and the date-time
// picker subclass of the holiday editor (cExDateTimeCntrl).
#pragma once

#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/fielddata.h"

class cExListBox : public CListBox {
 public:
  cExListBox();
  ~cExListBox() override;

  void Init(T_FIELD_HEAD** rows, int count);
  int AddItem(T_FIELD_HEAD* pItemData);
  void ClearVals();
  void FormatVals();
  BOOL UpdateVals();
  int GetRowHeight(T_FIELD_HEAD* row);
  int GetRowHeight(int index);
  void OnSelChange();

  void PreSubclassWindow() override;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void MeasureItem(MEASUREITEMSTRUCT* mis) override;
  void DeleteItem(DELETEITEMSTRUCT* dis) override;
  void OnSize(UINT type, int cx, int cy);
  void OnLButtonDown(UINT flags, POINT pt);
  void OnMouseMove(UINT flags, POINT pt);

  cEmbeddedEdit Editor;
  T_FIELD_HEAD** Rows = nullptr;
  int RowCount = 0;
  LONG ClientWidth = 0;
  LONG HeightSum = 0;
  LONG CapMax = 0, CapWrapMax = 0, ChoiceMax = 0, ChoiceWrapMax = 0;
  LONG ColX = 0;
  int EditRow = -1;
  int HoverRow = -1;
  bool Rounded = true;
  bool CaptionRight = false;
  HFONT CaptionFont = nullptr, ValueFont = nullptr, HeaderFont = nullptr;
  COLORREF clr_Detail_bck, clr_Params_bck, clr_NewVal_bck, clr_Edit_brd, clr_Caption_txt, clr_Params_txt,
      clr_Value_txt, clr_NewVal_txt, clr_RO_Val_txt;
  HBRUSH hBrDetail = nullptr, hBrParams = nullptr, hBrNewVal = nullptr;
  HPEN hPenBrd = nullptr;
  LONG WndWidth = 0, WndHeight = 0;

  DECLARE_MESSAGE_MAP()

 private:
  LRESULT OnEditEnd(WPARAM key, LPARAM index);
  void MakeFonts();
  void RepaintImg(int row);
  void TakeTheme();
};

// Shared by all field lists: the mouse position at the last change of a hover state, and the
// x of the last click (or of the last move past the hover threshold) over a list with rows.
extern LONG HoverLastX, HoverLastY, LastClickX;

// Width and height of a text on one line in the font (the screen's context).
SIZE MeasureTextLine(HFONT font, const WCHAR* text, int len);
// Height of a text laid out with word breaking at the width on the window's context; rc gets
// the laid-out extent (its right edge is the widest line).
int MeasureTextHeight(CWnd* wnd, HFONT font, const WCHAR* text, int len, RECT* rc, int width);
// Position of the first CR, LF or terminator after the first character.
int FirstLineLength(const char* text);

class cExDateTimeCntrl : public CDateTimeCtrl {
 public:
  void PreSubclassWindow() override;
  HWND m_hEdit = 0, m_hUpDown = 0, m_hDropDown = 0;
};
