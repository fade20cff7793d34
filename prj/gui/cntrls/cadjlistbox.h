// cAdjListBox: an owner-drawn list box that sizes itself to its items and reports the line
// the user takes: embedded (a child opened below or above a value cell, reporting with a
// sent message) or in a pop-up window of its owner (a callback; it closes itself on Esc and
// on focus loss). cCbList: a top-most pop-up list of plain texts under an anchor control, in
// the manner of a combo box's drop-down (a facility no window of the system creates).
#pragma once

#include "platform/ui/listctrls.h"
#include "prj/gui/cntrls/fielddata.h"

constexpr LONG AdjListBox_TYPE_EMBEDDED = 0;
constexpr LONG AdjListBox_TYPE_POPUP = 1;

// Record strides of the item tables: choices (T_LIST_ITEM), records without marks, and
// the texts of cCbList; every record begins with its zero-terminated wide text.
constexpr DWORD ADJ_ITEM_PLAIN_SIZE = 772;
constexpr DWORD ADJ_ITEM_CB_SIZE = 264;

class cAdjListBox : public CListBox {
 public:
  using ON_CHOOSE = void (*)(void* pItemData);

  cAdjListBox();
  ~cAdjListBox() override;

  bool CreateList(T_LIST_ITEM* items, DWORD count, LONG current, LONG anchorY, DWORD style, RECT rc, CWnd* owner,
                  UINT id);
  bool CreatePlain(void* items, DWORD count, LONG current, LONG anchorY, DWORD style, RECT rc, CWnd* owner, UINT id);
  bool CreateInPopup(RECT rc, CWnd* ownerWnd, CWnd* notifyWnd, UINT id);
  void Update(LONG anchorY);
  void Clear();

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void MeasureItem(MEASUREITEMSTRUCT* mis) override;
  virtual void DrawListItem(DRAWITEMSTRUCT* dis);

  void OnSelChange();
  void OnDblClk();
  void OnKillFocus(CWnd* pNewWnd);
  HBRUSH CtlColor(HDC dc, UINT kind);

  // The number the owner is given for a line: the index of its record in the table the list
  // was filled from (lines skipped for Mark -1 do not shift it); -1 for none.
  LONG ReportedIndex(LONG line) const;

  LONG Type = AdjListBox_TYPE_EMBEDDED;
  HWND OwnerWnd = 0;
  LONG WndWidth = 0, WndHeight = 0;
  LONG PosX = 0, PosY = 0;
  LONG ItemWidth = 0;
  LONG ItemsHeight = 0;
  HFONT Font = nullptr;
  LONG CurSel = -1;
  LONG_PTR CurData = -1;  // the item data (an address) of the line taken by the last button release
  UINT NotifyMsg = 0;
  HWND NotifyWnd = 0;
  ON_CHOOSE OnChoose = nullptr;
  // The theme's list colours, taken when the window is made (TakeTheme).
  COLORREF clr_LB_bck = 0, clr_LB_txt = 0, clr_Sel_bck = 0, clr_Sel_txt = 0;
  HBRUSH hBrBck = nullptr, hBrSel = nullptr;

  // The table the lines were added from (for ReportedIndex).
  const BYTE* ItemBase = nullptr;
  DWORD ItemStride = sizeof(T_LIST_ITEM);

  DECLARE_MESSAGE_MAP()

 private:
  bool Open(const void* items, DWORD count, DWORD stride, bool marks, LONG anchorY, DWORD style, RECT rc,
                  CWnd* owner, UINT id);
  void Notify(WPARAM key, LONG line);
  void TakeTheme();
};

class cCbList : public CWnd {
 public:
  cCbList();
  ~cCbList() override;

  bool CreatePopup(LONG left, LONG top, LONG right, LONG bottom, CWnd* anchor, UINT id);
  void Show(const void* items, DWORD count, LONG current);
  void SetCurSel(LONG index);
  void Clear();
  void MoveBy(LONG dx, LONG dy);

  void OnSetFocus(CWnd* pOldWnd);
  void OnKillFocus(CWnd* pNewWnd);
  void OnDestroy();

  cAdjListBox List;
  CWnd* Anchor = nullptr;
  LONG X = 0, Y = 0, Width = 0;
  LONG AnchorTop = 0, AnchorBottom = 0;
  LONG ScreenHeight = 0;
  LONG Borders = 0;  // twice the height of a window border

  DECLARE_MESSAGE_MAP()
};
