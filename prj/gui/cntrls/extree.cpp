// cExTree (see extree.h).
#include "prj/gui/cntrls/extree.h"

#include <cstring>

#include "platform/base/codepage.h"
#include "platform/ui/gdiplus.h"
#include "prj/funct/dbg_assert.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"

namespace {
constexpr int kChildTextCmp = 131;  // characters compared by HasChildText
// Item states for which the tree view would paint a highlight of its own; OnNMCustomdraw strips
// them and picks the background itself.
constexpr UINT kHighlightStates = CDIS_SELECTED | CDIS_CHECKED | CDIS_FOCUS | CDIS_HOT | CDIS_MARKED;
}  // namespace

BEGIN_MESSAGE_MAP(cExTree, CTreeCtrl)
  ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnTvnSelchanged)
  ON_NOTIFY_REFLECT(NM_CLICK, OnNMClick)
  ON_WM_DESTROY()
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnNMCustomdraw)
  ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

cExTree::cExTree() : m_clrBk(Layout.clr_Dlg_Tree_bck), m_clrTxt(Layout.clr_List_txt) {}

// The colours are read from Layout again here because the constructor's copies may predate a
// change of the theme, and the control can take them only once its window exists.
void cExTree::PreSubclassWindow() {
  m_clrBk = Layout.clr_Dlg_Tree_bck;
  m_clrTxt = Layout.clr_List_txt;
  SetBkColor(m_clrBk);
  SetTextColor(m_clrTxt);
  CWnd::PreSubclassWindow();
}

// A null parent means the root, a null predecessor the end of the list, and image -1 leaves the
// image unset. The element pointer becomes the item's lParam, which the handlers cast back to
// LIST_ELEM. The new handle is not stored in the element; SetItemData does that, and SetItemColor,
// UnCheck and UnselectElem depend on it.
HTREEITEM cExTree::InsertItem(const WCHAR* text, DWORD kind, HTREEITEM parent, HTREEITEM after, int image,
                              LIST_ELEM* pE) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent ? parent : TVI_ROOT;
  ins.hInsertAfter = after ? after : TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  ins.item.pszText = const_cast<WCHAR*>(text);
  if (image != -1) {
    ins.item.mask |= TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.iImage = ins.item.iSelectedImage = image;
  }
  if (pE) {
    TreeElemHead(pE)->TreeItemData.Kind = kind;
    ins.item.lParam = reinterpret_cast<LPARAM>(pE);
  }
  const HTREEITEM h = CTreeCtrl::InsertItem(&ins);
  // Expanding has to follow the insertion, since a parent without children has nothing to expand.
  if (h && parent && parent != TVI_ROOT) Expand(parent, TVE_EXPAND);
  return h;
}

// Links both ways: the item's data points to the element and the element's hItem holds the handle.
// The last parameter is ignored.
bool cExTree::SetItemData(HTREEITEM hItem, LIST_ELEM* pDataElem, DWORD kind, DWORD) {
  DBG_ASSERT(hItem != 0);
  DBG_ASSERT(pDataElem != 0);
  if (!hItem || !pDataElem) return false;
  CTreeCtrl::SetItemData(hItem, reinterpret_cast<DWORD_PTR>(pDataElem));
  T_TREE_ITEM_DATA& d = TreeElemHead(pDataElem)->TreeItemData;
  d.hItem = hItem;
  d.Kind = kind;
  d.SetDefView();
  return true;
}

// Colours 0 and 0xFFFFFF count as no colour of its own when OnNMCustomdraw picks the text colour,
// so black or white passed here falls back to the colour for the item's kind.
void cExTree::SetItemColor(T_TREE_ITEM_DATA* pItemInfo, COLORREF colour) {
  DBG_ASSERT(pItemInfo != 0);
  if (!pItemInfo) return;
  pItemInfo->Color = colour;
  // Setting and clearing the selected state repaints the item; it stays unselected.
  SetItemState(pItemInfo->hItem, TVIS_SELECTED, TVIS_SELECTED);
  SetItemState(pItemInfo->hItem, 0, TVIS_SELECTED);
}

// Clears the control's tick and the element's IsChecked together, as OnNMClick sets them together.
// m_pLastChecked is left as it is.
void cExTree::UnCheck(T_TREE_ITEM_DATA* pItemInfo) {
  if (!pItemInfo) return;
  DBG_ASSERT(pItemInfo->IsChecked);
  SetCheck(pItemInfo->hItem, FALSE);
  pItemInfo->IsChecked = 0;
}

// The handle is taken first because SelectItem(0) makes the control forget it, while the state
// bits still have to be cleared on that item. Returns what the control then has selected, so null
// means success.
HTREEITEM cExTree::UnselectItem() {
  const HTREEITEM hItem = GetSelectedItem();
  if (!hItem) return 0;
  DBG_ASSERT(hItem == m_hSelItem);
  SelectItem(0);
  SetItemState(hItem, 0, TVIS_SELECTED | TVIS_FOCUSED);
  m_hSelItem = 0;
  m_pSelItemData = nullptr;
  return GetSelectedItem();
}

// The element must be marked with ExSel, as the counter is lowered without a test.
void cExTree::UnselectElem(T_TREE_ITEM_DATA* pItemInfo) {
  if (!pItemInfo) return;
  --m_cnt_ExSel;
  pItemInfo->ExSel = 0;
  SetItemState(pItemInfo->hItem, 0, TVIS_SELECTED);
  if (pItemInfo->hItem == m_hLastSel) m_hLastSel = 0;
}

// Follows the pNE chain from pFirst, which must reach every marked element: with two marked,
// m_cnt_ExSel goes from 2 to 0, and a marked element outside the chain would trip the assertion.
// The control's own selection is dropped last.
void cExTree::UnselectAll(LIST_ELEM* pFirst) {
  for (LIST_ELEM* e = pFirst; e; e = e->pNE) {
    T_TREE_ITEM_DATA& d = TreeElemHead(e)->TreeItemData;
    if (!d.ExSel) continue;
    d.ExSel = 0;
    SetItemState(d.hItem, 0, TVIS_SELECTED);
    --m_cnt_ExSel;
  }
  DBG_ASSERT(m_cnt_ExSel == 0);
  m_hLastSel = 0;
  if (m_hSelItem) UnselectItem();
  DBG_ASSERT(m_hSelItem == 0);
}

bool cExTree::DeleteItem(HTREEITEM item) {
  // Deleting the selected item makes the control move its selection and report it; while this flag
  // is up OnTvnSelchanged drops that selection instead of passing it to the callback.
  m_bDeleting = true;
  const bool r = CTreeCtrl::DeleteItem(item) != FALSE;
  m_bDeleting = false;
  m_hSelItem = m_hSelParent = 0;
  m_pSelItemData = nullptr;
  return r;
}

bool cExTree::DeleteAllItems() {
  m_bDeleting = true;
  const bool r = CTreeCtrl::DeleteAllItems() != FALSE;
  m_bDeleting = false;
  if (r) {
    m_hSelItem = m_hSelParent = 0;
    m_pSelItemData = nullptr;
  }
  return r;
}

// cap counts the terminator. The buffer is emptied first, so a failed query leaves an empty string
// and returns 0.
int cExTree::GetItemText(HTREEITEM item, WCHAR* buf, int cap) {
  if (!buf || cap <= 0) return 0;
  buf[0] = 0;
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = cap;
  if (!GetItem(&it)) return 0;
  return static_cast<int>(wcslen16(buf));
}

// Looks at direct children only, and case matters.
bool cExTree::HasChildText(HTREEITEM item, const WCHAR* text) {
  if (!text) return false;
  for (HTREEITEM c = GetChildItem(item); c; c = GetNextSiblingItem(c)) {
    WCHAR buf[kChildTextCmp + 1];
    GetItemText(c, buf, kChildTextCmp + 1);
    int i = 0;
    while (i < kChildTextCmp && buf[i] && buf[i] == text[i]) ++i;
    // Texts match if they end together or agree in all 131 characters. For child "AB" and text
    // "ABC" the loop stops at 2, where the terminator differs from 'C', so there is no match.
    if (i == kChildTextCmp || buf[i] == text[i]) return true;
  }
  return false;
}

// Keeps three things in step: the element's ExSel, the item's selected state and m_cnt_ExSel. With
// single selection the new item replaces the last one and the count is 1; pressing the same item
// again changes nothing.
void cExTree::ExtendSel(HTREEITEM item, LIST_ELEM* pE, UINT flags) {
  if (!pE) return;
  T_TREE_ITEM_DATA& d = TreeElemHead(pE)->TreeItemData;
  if (!m_bMultiSel) {
    if (item == m_hLastSel) return;
    if (m_hLastSel) {
      SetItemState(m_hLastSel, 0, TVIS_SELECTED);
      if (auto* last = reinterpret_cast<LIST_ELEM*>(GetItemData(m_hLastSel))) TreeElemHead(last)->TreeItemData.ExSel = 0;
    }
    m_hLastSel = item;
    m_cnt_ExSel = 1;
    d.ExSel = 1;
    SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
    return;
  }
  // The indentation flag adds and never removes; the count rises only for an unmarked element, so
  // repeating it does not count the item twice. Without the flag the item is toggled by its
  // current state.
  if (flags & TVHT_ONITEMINDENT) {
    if (!d.ExSel) ++m_cnt_ExSel;
    d.ExSel = 1;
    SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
  } else if (GetItemState(item, TVIS_SELECTED) & TVIS_SELECTED) {
    if (m_cnt_ExSel > 0) --m_cnt_ExSel;
    d.ExSel = 0;
    SetItemState(item, 0, TVIS_SELECTED);
  } else {
    ++m_cnt_ExSel;
    d.ExSel = 1;
    SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
  }
  m_hLastSel = item;
}

// The message map has no entry for this, so it runs when called directly. Mode 2 extends the
// selection with childless items only; mode 3 leaves the expand button and the check box to
// OnNMClick.
bool cExTree::OnLButtonDown(UINT flags, POINT pt) {
  UINT hit = 0;
  const HTREEITEM h = HitTest(pt, &hit);
  if (!h) return false;
  auto* pE = reinterpret_cast<LIST_ELEM*>(GetItemData(h));
  // With Ctrl the press counts as a click on the indentation (an added item).
  const UINT ext = (flags & MK_CONTROL) ? (hit | TVHT_ONITEMINDENT) : (hit & ~TVHT_ONITEMINDENT);
  switch (m_SelMode) {
    case 0: return false;
    case 1: return GetParentItem(h) != 0;
    case 2:
      if (ItemHasChildren(h)) return false;
      ExtendSel(h, pE, ext);
      return true;
    case 3:
      if (hit & (TVHT_ONITEMBUTTON | TVHT_ONITEMSTATEICON)) return false;
      ExtendSel(h, pE, ext);
      return true;
    default:
      // In mode 4 a missing callback refuses every item; a refusal still returns true but leaves
      // the selection alone.
      if (m_SelMode == 4 && !(m_pCanSelect && m_pCanSelect(pE))) return true;
      ExtendSel(h, pE, ext);
      return true;
  }
}

void cExTree::OnTvnSelchanged(NMHDR* nm, LRESULT* result) {
  *result = 0;
  if (!IsWindowEnabled()) return;
  auto* pNMTreeView = reinterpret_cast<NMTREEVIEW*>(nm);
  auto deleting = [this] {
    if (!m_bDeleting) return false;
    // The flag is lowered after this call, so the notification that the call itself causes also
    // ends here and does not reach the callback.
    SelectItem(0);
    m_hSelItem = 0;
    m_bDeleting = false;
    return true;
  };
  if (deleting()) return;
  // The other modes keep their selection through ExtendSel, so the control's own selection is of
  // no interest to them.
  if (m_SelMode != 0 && m_SelMode != 1) return;
  const HTREEITEM item = pNMTreeView->itemNew.hItem;
  if (!item) {
    m_hSelItem = 0;
    return;
  }
  auto* pE_Data = reinterpret_cast<LIST_ELEM*>(GetItemData(item));
  DBG_ASSERT(pE_Data == (LIST_ELEM *)pNMTreeView->itemNew.lParam);
  if (deleting()) return;
  m_hSelItem = item;
  m_hSelParent = GetParentItem(item);
  m_pSelItemData = pE_Data;
  m_hLastSel = item;
  // Called last, so the callback already finds the members describing the new selection.
  if (m_pOnSelChanged) m_pOnSelChanged(item, pE_Data);
}

// A nonzero result stops the control's default handling of the click. The notification carries no
// position, so the cursor is used for the hit test.
void cExTree::OnNMClick(NMHDR*, LRESULT* result) {
  *result = 0;  // the tree view goes on and selects the item
  if (!IsWindowEnabled()) return;
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(&pt);
  UINT flags = 0;
  const HTREEITEM item = HitTest(pt, &flags);
  if (!item) return;
  auto* pE = reinterpret_cast<LIST_ELEM*>(GetItemData(item));
  switch (m_SelMode) {
    case 0:
      m_hSelItem = item;
      m_pSelItemData = pE;
      // Reports a click on the already selected item too, for which no selection change would be
      // sent.
      if (m_pOnClick) m_pOnClick(item, pE);
      return;
    case 1:
      // Items below the root level cannot be selected by a click in this mode.
      if (GetParentItem(item)) *result = 1;
      return;
    case 2:
      if (pE && TreeElemHead(pE)->TreeItemData.hParent == 0) *result = 1;
      return;
    case 3: {
      if (flags & TVHT_ONITEMBUTTON) return;
      if (!(flags & (TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) return;
      *result = 1;  // the tree view neither ticks again nor selects
      if (m_pCanSelect && !m_pCanSelect(pE)) return;
      // A click on the label toggles the tick just like one on the box; the control and IsChecked
      // get the same value.
      const BOOL now = GetCheck(item) ? FALSE : TRUE;
      SetCheck(item, now);
      if (pE) TreeElemHead(pE)->TreeItemData.IsChecked = now ? 1 : 0;
      m_pLastChecked = now ? pE : nullptr;
      return;
    }
    case 4:
      if (!m_pCanSelect) return;
      *result = 1;
      if (!m_pCanSelect(pE)) return;
      ExtendSel(item, pE, flags);
      return;
    default:
      *result = 1;
      ExtendSel(item, pE, flags);
      return;
  }
}

void cExTree::OnNMCustomdraw(NMHDR* nm, LRESULT* result) {
  auto* pCustomDraw = reinterpret_cast<NMTVCUSTOMDRAW*>(nm);
  *result = CDRF_DODEFAULT;
  switch (pCustomDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_ITEMPREPAINT: {
      auto* pE = reinterpret_cast<LIST_ELEM*>(pCustomDraw->nmcd.lItemlParam);
      T_TREE_ITEM_DATA* pItemInfo = pE ? &TreeElemHead(pE)->TreeItemData : nullptr;
      DBG_ASSERT(pCustomDraw->nmcd.lItemlParam == (LPARAM)GetItemData((HTREEITEM)pCustomDraw->nmcd.dwItemSpec));
      // Set afresh before each item is painted and read again in that item's post-paint stage.
      m_bPaintHighlight = false;
      if (pCustomDraw->nmcd.uItemState & kHighlightStates) {
        m_bPaintHighlight = m_SelMode != 3;
        pCustomDraw->nmcd.uItemState &= ~kHighlightStates;  // the tree view draws no highlight of its own
        // Modes 0 and 1 trust the control's state, the others ExSel: an item that merely has the
        // focus keeps the plain tree background there.
        if (m_SelMode == 0 || m_SelMode == 1) pCustomDraw->clrTextBk = Layout.clr_Sel_bck;
        else pCustomDraw->clrTextBk = (pItemInfo && pItemInfo->ExSel) ? Layout.clr_Sel_bck : Layout.clr_Dlg_Tree_bck;
      }
      COLORREF text = Layout.clr_Tree_txt;
      // The first matching case wins, so an invalid element shows the invalid colour even if it
      // has a colour of its own.
      if (!pItemInfo) text = Layout.clr_ITEM_INACTIVE;
      else if (pItemInfo->IsValid == 0) text = Layout.clr_Tree_Invalid_txt;
      else if (pItemInfo->Color != 0 && pItemInfo->Color != 0xFFFFFF) text = pItemInfo->Color;
      else if (pItemInfo->Kind != TREE_ITEM_KIND) text = Layout.clr_ITEM_INACTIVE;
      pCustomDraw->clrText = text;
      *result = CDRF_NOTIFYPOSTPAINT;
      return;
    }
    case CDDS_ITEMPOSTPAINT: {
      if (m_SelMode != 0 || !m_bPaintHighlight) return;
      RECT r{};
      if (!GetItemRect(static_cast<HTREEITEM>(pCustomDraw->nmcd.dwItemSpec), &r, TRUE)) return;
      Gdiplus::Graphics g(pCustomDraw->nmcd.hdc);
      g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
      Gdiplus::GraphicsPath path;
      // The outline lies just outside the label: for a label from 10,40 to 60,60 it starts at
      // 9,39, measures 51 by 21 and gets 5 as the last argument.
      GetRoundRectPath(&path, r.left - 1, r.top - 1, r.right - r.left + 1, r.bottom - r.top + 1,
                       (r.bottom - r.top) / 2 / 2);
      // The pen belongs to Layout, so its colour is set before each use.
      Layout.pPen3->SetColor(GpColor(Layout.clr_Tree_Sel_brd));
      g.DrawPath(Layout.pPen3, &path);
      return;
    }
    default: return;
  }
}

void cExTree::OnDestroy() {
  // The callbacks go before Default() passes the message on, so a notification sent during
  // teardown finds none to call.
  m_pOnSelChanged = nullptr;
  m_pOnClick = nullptr;
  m_pCanSelect = nullptr;
  m_hSelItem = m_hSelParent = m_hLastSel = 0;
  m_pLastChecked = nullptr;
  m_cnt_ExSel = 0;
  m_bDeleting = false;
  Default();
}

void cExTree::OnMeasureItem(int id, MEASUREITEMSTRUCT* mis) {
  // Added to the height already in the structure before the base class sees it: 18 goes on as 48.
  if (mis) mis->itemHeight += 30;
  CWnd::OnMeasureItem(id, mis);
}
