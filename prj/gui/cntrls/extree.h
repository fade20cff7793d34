// cExTree: the client's tree control. Each item stands for one element of a record list: the
// item's data is the element's address, and the element's TreeItemData holds the item's
// handle, kind, own text colour and view flags. Selection modes (plain, root-only,
// child-only, check marks the owner may refuse, extended selection), custom drawing in the
// theme's colours with a rounded frame around the selected item. The owner hears of
// selections and clicks only through the three function pointers it stores in the control.
#pragma once

#include "platform/ui/listctrls.h"
#include "prj/funct/list.h"

// Item kinds of the TreeItemData: ordinary items and subordinate ones (drawn inactive).
constexpr DWORD TREE_ITEM_KIND = 5;
constexpr DWORD TREE_SUBITEM_KIND = 6;

class cExTree : public CTreeCtrl {
 public:
  using ON_SEL_CHANGED = int (*)(HTREEITEM item, LIST_ELEM* pE);
  using ON_CLICK = int (*)(HTREEITEM item, LIST_ELEM* pE);
  using CAN_SELECT = bool (*)(LIST_ELEM* pE);

  cExTree();
  void PreSubclassWindow() override;

  HTREEITEM InsertItem(const WCHAR* text, DWORD kind, HTREEITEM parent, HTREEITEM after, int image, LIST_ELEM* pE);
  bool SetItemData(HTREEITEM hItem, LIST_ELEM* pDataElem, DWORD kind, DWORD unused);
  void SetItemColor(T_TREE_ITEM_DATA* pItemInfo, COLORREF colour);
  void UnCheck(T_TREE_ITEM_DATA* pItemInfo);
  HTREEITEM UnselectItem();
  void UnselectElem(T_TREE_ITEM_DATA* pItemInfo);
  void UnselectAll(LIST_ELEM* pFirst);
  bool DeleteItem(HTREEITEM item);
  bool DeleteAllItems();
  int GetItemText(HTREEITEM item, WCHAR* buf, int cap);
  using CTreeCtrl::GetItemText;
  bool HasChildText(HTREEITEM item, const WCHAR* text);
  // The extended selection at the press of the button (not in the message map).
  bool OnLButtonDown(UINT flags, POINT pt);

  void OnTvnSelchanged(NMHDR* nm, LRESULT* result);
  void OnNMClick(NMHDR* nm, LRESULT* result);
  void OnNMCustomdraw(NMHDR* nm, LRESULT* result);
  void OnDestroy();
  void OnMeasureItem(int id, MEASUREITEMSTRUCT* mis);

  ON_SEL_CHANGED m_pOnSelChanged = nullptr;
  ON_CLICK m_pOnClick = nullptr;
  CAN_SELECT m_pCanSelect = nullptr;
  HTREEITEM m_hSelItem = 0;
  HTREEITEM m_hSelParent = 0;
  LIST_ELEM* m_pSelItemData = nullptr;
  LIST_ELEM* m_pLastChecked = nullptr;
  bool m_bDeleting = false;
  COLORREF m_clrBk;
  COLORREF m_clrTxt;
  INT m_SelMode = 0;
  bool m_bMultiSel = false;
  INT m_cnt_ExSel = 0;
  HTREEITEM m_hLastSel = 0;

  DECLARE_MESSAGE_MAP()

 private:
  void ExtendSel(HTREEITEM item, LIST_ELEM* pE, UINT flags);
  bool m_bPaintHighlight = false;  // the item being painted showed a selection
};

// The element head of a list element shown in a tree (every such record begins with it).
inline T_ELEM_HEAD* TreeElemHead(LIST_ELEM* pE) { return static_cast<T_ELEM_HEAD*>(pE); }
