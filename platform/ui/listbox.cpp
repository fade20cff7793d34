// The list box window class ("ListBox", and "ComboLBox" for a combo box's drop-down): items
// with texts or owner data, fixed or per-item (LBS_OWNERDRAWVARIABLE) heights asked from the
// parent with WM_MEASUREITEM, owner drawing through WM_DRAWITEM, one current selection,
// LBN_* notifications, keyboard and wheel scrolling and a Qt scroll bar when WS_VSCROLL asks.
// A click on an item selects it and reports LBN_SELCHANGE (with LBS_NOTIFY) every time, so
// that an owner can act on a second click of the same line; LBS_NOSEL only stops the
// selection from being shown. LBS_EXTENDEDSEL and LBS_MULTIPLESEL keep a selection mark per
// item beside the caret item: a click selects the item alone (toggles it with Ctrl, selects
// the run from the anchor with Shift; every click toggles with LBS_MULTIPLESEL), the arrow
// keys move the caret and the selection with it (Shift: the run from the anchor).
#include <algorithm>

#include "platform/ui/listctrls.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_internal.h"

namespace ui {

// One line of the list. Insert fills either text or data, depending on HasStrings, and data can
// also be set later with LB_SETITEMDATA. height is used only with LBS_OWNERDRAWVARIABLE; other
// lists take their height from FixedHeight.
struct LbItem {
  std::u16string text;
  std::uintptr_t data = 0;
  int height = 0;
  bool sel = false;  // multiple-selection list boxes
};

// The state of one list box window, reached through LB(). cur and anchor are indices into items,
// with -1 for none, so code that inserts or removes items must shift them as Insert and
// LB_DELETESTRING do.
struct ListBoxData : CtrlData {
  std::vector<LbItem> items;
  int cur = -1;           // the selection; the caret item in a multiple-selection list
  int anchor = -1;        // where a Shift selection starts (multiple selection)
  // Index of the first item drawn. Scrolling moves by whole items, so this is not a pixel offset;
  // it is 0 for an empty list.
  int top = 0;
  int itemHeight = 0;     // fixed height; 0 until measured
  bool wantV = false;     // WS_VSCROLL asked for at creation
  bool wantH = false;     // WS_HSCROLL asked for at creation
  int extent = 0;         // LB_SETHORIZONTALEXTENT: the width the lines scroll over
  int left = 0;           // the horizontal scroll position in pixels
  // Set by the first LB() call, so the scroll bar styles are read only once.
  bool init = false;
  // True from a button press in the list until the release; a mouse move drags the selection only
  // while it is set.
  bool tracking = false;
  // When set, Notify reports even without LBS_NOTIFY, and a click does not take the focus.
  HWND notify = 0;        // a combo box's drop-down reports to the combo
};

namespace {

// Fetches the list's state. The first call moves the scroll bar bits out of the style into wantV
// and wantH. Without the init guard a later call would find the bits already cleared and lose the
// request, so other code must test the want flags, not the style.
ListBoxData* LB(WndState* s) {
  ListBoxData* d = s->Ctrl<ListBoxData>();
  if (!d->init) {
    d->init = true;
    d->wantV = (s->style & WS_VSCROLL) != 0;
    d->wantH = (s->style & WS_HSCROLL) != 0;
    s->style &= ~(WS_VSCROLL | WS_HSCROLL);  // shown when the items need them
  }
  return d;
}

bool OwnerDraw(const WndState* s) { return (s->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
bool Variable(const WndState* s) { return (s->style & LBS_OWNERDRAWVARIABLE) != 0; }
// Without strings the LPARAM of LB_ADDSTRING and LB_INSERTSTRING is the item's data value, and
// LB_GETTEXT copies that value back instead of text.
bool HasStrings(const WndState* s) { return !OwnerDraw(s) || (s->style & LBS_HASSTRINGS); }
bool Multi(const WndState* s) { return (s->style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL)) != 0; }
bool Extended(const WndState* s) { return (s->style & LBS_EXTENDEDSEL) != 0; }

int ClientW(const WndState* s) { return s->rcClient.right - s->rcClient.left; }
int ClientH(const WndState* s) { return s->rcClient.bottom - s->rcClient.top; }

int FontHeight(WndState* s) { return QFontMetrics(QFontOf(s->font)).height() + 2; }

// The height shared by all rows of a list that is not variable: a stored height wins, then the
// owner's answer to WM_MEASUREITEM, then the font. The owner is asked only when a height is first
// needed. The font's height is not stored, so it follows a font change.
int FixedHeight(WndState* s, ListBoxData* d) {
  if (d->itemHeight > 0) return d->itemHeight;
  if (OwnerDraw(s) && !Variable(s)) {
    // The request already carries the font's row height, so an owner that leaves the field alone
    // still yields a usable value.
    MEASUREITEMSTRUCT mis{ODT_LISTBOX, s->id, 0, static_cast<UINT>(ClientW(s)), static_cast<UINT>(FontHeight(s)), 0};
    SendMeasureItem(s, &mis);
    d->itemHeight = static_cast<int>(mis.itemHeight);
    return d->itemHeight;
  }
  return FontHeight(s);
}

// In a variable list i must be a valid index, as it is not checked here; in other lists it plays
// no part.
int HeightOf(WndState* s, ListBoxData* d, int i) {
  if (Variable(s)) return d->items[static_cast<size_t>(i)].height;
  return FixedHeight(s, d);
}

// Top of item i in client coordinates (items above the top one are above 0).
int ItemTop(WndState* s, ListBoxData* d, int i) {
  // Heights are summed from the top item, since rows may differ. With rows of 20 pixels and top 2,
  // item 4 starts at 40 and item 0 at -40.
  int y = 0;
  if (i >= d->top)
    for (int k = d->top; k < i; ++k) y += HeightOf(s, d, k);
  else
    for (int k = i; k < d->top; ++k) y -= HeightOf(s, d, k);
  return y;
}

RECT ItemRect(WndState* s, ListBoxData* d, int i) {
  const int y = ItemTop(s, d, i);
  return RECT{0, y, ClientW(s), y + HeightOf(s, d, i)};
}

// The item at a client point; *outside when the point lies beyond the items (then the nearest).
int ItemAt(WndState* s, ListBoxData* d, POINT pt, bool* outside) {
  const int n = static_cast<int>(d->items.size());
  *outside = true;
  // An empty list answers 0 although there is no item 0, so callers must look at *outside before
  // they use the index.
  if (n == 0) return 0;
  if (pt.y < 0) return d->top;
  int y = 0;
  for (int i = d->top; i < n; ++i) {
    const int h = HeightOf(s, d, i);
    // The first row whose bottom edge lies below the point holds it: with rows of 20 pixels, y 19
    // is in the first row and y 20 in the second. A point beside the row still yields its index,
    // but counts as outside.
    if (pt.y < y + h) {
      *outside = pt.x < 0 || pt.x >= ClientW(s);
      return i;
    }
    y += h;
  }
  return n - 1;
}

// Counts the rows from top that fit completely; Page Up and Page Down move by this many. A client
// height of 50 with rows of 20 gives 2, as the third row would end at 60.
int VisibleCount(WndState* s, ListBoxData* d) {
  int y = 0, c = 0;
  for (int i = d->top; i < static_cast<int>(d->items.size()); ++i) {
    y += HeightOf(s, d, i);
    if (y > ClientH(s)) break;
    ++c;
  }
  // At least 1, so that the page keys still move when a single row is taller than the client area.
  return std::max(c, 1);
}

// The horizontal bar of a WS_HSCROLL list: shown while the extent is wider than the client.
void UpdateHScroll(WndState* s, ListBoxData* d) {
  if (!d->wantH) return;
  const bool need = d->extent > ClientW(s);
  // A shrunken extent or a widened window pulls the position back: extent 500 in a client width of
  // 200 allows 0 to 300.
  d->left = need ? std::clamp(d->left, 0, d->extent - ClientW(s)) : 0;
  // The range ends at extent - 1 because it is inclusive. With extent 500 and page 200 the last
  // position is 499 - 200 + 1 = 300, the same limit as the clamp above.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, need ? d->extent - 1 : 0,
                static_cast<UINT>(need ? ClientW(s) : 0), d->left, 0};
  SetScrollInfo(s->hwnd, SB_HORZ, &si, TRUE);
}

void UpdateVScroll(WndState* s, ListBoxData* d) {
  if (!d->wantV) return;
  const int n = static_cast<int>(d->items.size());
  int total = 0;
  for (int i = 0; i < n; ++i) total += HeightOf(s, d, i);
  const bool need = total > ClientH(s);
  // Counted in items, as the system's list box scrolls by whole items.
  int page = 0, y = 0;
  // Counting back from the last item gives the rows that fill the final screen. Ten rows of 20
  // pixels in a height of 100 give page 5 and range 0 to 9, so the last position is 5 and shows
  // items 5 to 9.
  for (int i = n - 1; i >= 0; --i) {
    y += HeightOf(s, d, i);
    if (y > ClientH(s)) break;
    ++page;
  }
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, need ? n - 1 : 0,
                static_cast<UINT>(need ? std::max(page, 1) : 0), d->top, 0};
  SetScrollInfo(s->hwnd, SB_VERT, &si, TRUE);
}

// Each bar that appears or goes takes or gives room the other bar's need depends on.
void UpdateScroll(WndState* s, ListBoxData* d) {
  if (!d->wantV && !d->wantH) return;
  const HWND h = s->hwnd;
  const auto shown = [&](int bar) { return s->scroll && s->scroll->shown[bar]; };
  // Repeats until a pass changes neither bar; the limit of three stops two bars that keep
  // switching each other. Measuring can run the owner's code, so the handle is looked up again
  // before s and d are used further.
  for (int pass = 0; pass < 3 && State(h); ++pass) {
    const bool v = shown(SB_VERT), hz = shown(SB_HORZ);
    UpdateVScroll(s, d);
    if (!State(h)) break;
    UpdateHScroll(s, d);
    if (!State(h) || (shown(SB_VERT) == v && shown(SB_HORZ) == hz)) break;
  }
}

void SetLeft(WndState* s, ListBoxData* d, int left) {
  // The inner max keeps the upper bound from going below 0 when the extent is narrower than the
  // client, as std::clamp needs ordered bounds.
  left = std::clamp(left, 0, std::max(d->extent - ClientW(s), 0));
  if (left == d->left) return;
  d->left = left;
  UpdateScroll(s, d);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

void SetTop(WndState* s, ListBoxData* d, int top) {
  const int n = static_cast<int>(d->items.size());
  // The limit is the last item, not the last full page, so this function itself lets the last item
  // become the top one. For an empty list both bounds are 0.
  top = std::clamp(top, 0, std::max(n - 1, 0));
  if (top == d->top) return;
  d->top = top;
  // The bar's position is taken from top, so it has to be refreshed after top changes.
  UpdateScroll(s, d);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

// Scrolls as little as possible. An item above the view becomes the top one; for an item below,
// top advances one row at a time until the item's bottom fits. With rows of 20, height 100 and top
// 0, item 7 ends at 160, so top becomes 3. The loop also ends when the item is itself the top one,
// which covers a row taller than the client.
void EnsureVisible(WndState* s, ListBoxData* d, int i) {
  if (i < 0 || i >= static_cast<int>(d->items.size())) return;
  if (i < d->top) {
    SetTop(s, d, i);
    return;
  }
  while (d->top < i && ItemTop(s, d, i) + HeightOf(s, d, i) > ClientH(s)) SetTop(s, d, d->top + 1);
}

// Where a list box reports: its parent; a pop-up list its owner (a combo box's drop-down the
// combo box).
HWND ReportTo(const WndState* s, const ListBoxData* d) {
  if (d->notify) return d->notify;
  return s->IsChild() ? s->parent : s->owner;
}

// The receiver may destroy the list while it handles the report, so callers either make this their
// last step or check State(h) before going on.
void Notify(WndState* s, ListBoxData* d, WORD code) {
  if (!(s->style & LBS_NOTIFY) && !d->notify) return;
  CommandParent(s, code, ReportTo(s, d));
}

// Differs from -1, which asks Insert to append.
constexpr int kSortedPlace = -2;  // Insert: the text's place in a sorted list

// Adds an item and returns its index. An index of -1 or one past the end appends. The result is
// LB_ERR if the window disappears while the owner measures the new item.
int Insert(WndState* s, ListBoxData* d, int index, LPARAM lp) {
  LbItem it;
  // A null string pointer becomes an empty text.
  if (HasStrings(s)) it.text = lp ? std::u16string(reinterpret_cast<const WCHAR*>(lp)) : std::u16string();
  else it.data = static_cast<std::uintptr_t>(lp);
  const int n = static_cast<int>(d->items.size());
  if (index == kSortedPlace) {
    // LBS_SORT: in the locale's order (CollateRu16: Ё with Е, case ignored), after the last
    // line whose text is not greater (the system's order for equal texts).
    index = static_cast<int>(std::upper_bound(d->items.begin(), d->items.end(), it.text,
                                              [](const std::u16string& t, const LbItem& x) {
                                                // std::upper_bound passes the new text first and the
                                                // stored item second, and expects the lines to be in
                                                // this order already. Adding "b" to "a", "b", "c"
                                                // gives index 2.
                                                return CollateRu16(t, x.text) < 0;
                                              }) -
                             d->items.begin());
  }
  if (index < 0 || index > n) index = n;
  d->items.insert(d->items.begin() + index, it);
  // An item at the insertion point moves down too, hence >=: with cur 3, inserting at 3 makes it
  // 4. A value of -1 stays, since index is never negative here.
  if (d->cur >= index) ++d->cur;
  if (d->anchor >= index) ++d->anchor;
  if (Variable(s)) {
    MEASUREITEMSTRUCT mis{ODT_LISTBOX, s->id, static_cast<UINT>(index), static_cast<UINT>(ClientW(s)),
                          static_cast<UINT>(FontHeight(s)), d->items[static_cast<size_t>(index)].data};
    // The handle is copied first because s may no longer exist when the owner returns.
    const HWND h = s->hwnd;
    SendMeasureItem(s, &mis);
    if (!State(h)) return static_cast<int>(LB_ERR);
    // The owner may have removed items during the call, so the index is checked again before the
    // height is stored.
    if (index < static_cast<int>(d->items.size())) d->items[static_cast<size_t>(index)].height = static_cast<int>(mis.itemHeight);
  }
  UpdateScroll(s, d);
  InvalidateRect(s->hwnd, nullptr, TRUE);
  return index;
}

// Draws the rows from top down to the client's lower edge, either through the owner's WM_DRAWITEM
// or as plain text. The area below the last row is left to WM_ERASEBKGND.
void Paint(WndState* s, ListBoxData* d, HDC dc) {
  const HWND h = s->hwnd;
  HBRUSH br = ParentCtlColor(s, WM_CTLCOLORLISTBOX, dc);
  // Read after the parent had its chance to set the colours, and kept because a selected row
  // overwrites the text colour in the DC.
  const COLORREF textColor = dc->Data()->textColor;
  const bool focused = GetFocus() == h;
  const int n = static_cast<int>(d->items.size());
  if (OwnerDraw(s) && n == 0 && focused) {
    // The empty list shows its focus item.
    DRAWITEMSTRUCT dis{ODT_LISTBOX, s->id, static_cast<UINT>(-1), ODA_FOCUS, ODS_FOCUS, h, dc,
                       RECT{0, 0, ClientW(s), FixedHeight(s, d)}, 0};
    if (WndState* p = State(s->parent)) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
    return;
  }
  // The owner draws through its own message handler and could close the window there, so the
  // handle is checked before each row.
  for (int i = d->top; i < n && State(h); ++i) {
    const RECT rc = ItemRect(s, d, i);
    if (rc.top >= ClientH(s)) break;
    // In a multiple-selection list the marks decide the highlight, while cur only places the
    // focus.
    const bool sel = (Multi(s) ? d->items[static_cast<size_t>(i)].sel : i == d->cur) && !(s->style & LBS_NOSEL);
    if (OwnerDraw(s)) {
      UINT state = sel ? ODS_SELECTED : 0u;
      if (focused && i == d->cur) state |= ODS_FOCUS;
      if (!s->enabled) state |= ODS_DISABLED;
      DRAWITEMSTRUCT dis{ODT_LISTBOX, s->id, static_cast<UINT>(i), ODA_DRAWENTIRE, state, h, dc, rc,
                         d->items[static_cast<size_t>(i)].data};
      WndState* p = State(ReportTo(s, d));
      if (p) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    RECT r = rc;
    if (sel) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      if (br) FillRect(dc, &r, br);
      SetTextColor(dc, textColor);
    }
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, s->font ? s->font : DefaultGuiFont());
    // A margin of 2 pixels, shifted by the horizontal scroll: at left 30 the text starts at -28.
    // The row's background is filled before this, so it still covers the full width.
    r.left += 2 - d->left;
    const std::u16string& t = d->items[static_cast<size_t>(i)].text;
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
}

// Multiple selection: the marks of items lo..hi (clamped) set or cleared; whether any changed.
bool MarkRange(ListBoxData* d, int lo, int hi, bool on) {
  const int n = static_cast<int>(d->items.size());
  // Callers may pass the anchor and the clicked item in either order. In an empty list hi becomes
  // -1 and the loop does not run.
  if (lo > hi) std::swap(lo, hi);
  lo = std::max(lo, 0);
  hi = std::min(hi, n - 1);
  bool changed = false;
  for (int k = lo; k <= hi; ++k) {
    // Compared before the mark is written, otherwise no change would ever be seen.
    changed |= d->items[static_cast<size_t>(k)].sel != on;
    d->items[static_cast<size_t>(k)].sel = on;
  }
  return changed;
}

// Multiple selection: a click or key on item i with the Ctrl and Shift states.
void SelectMulti(WndState* s, ListBoxData* d, int i, bool ctrl, bool shift, bool notify) {
  if (i < 0 || i >= static_cast<int>(d->items.size())) return;
  LbItem& it = d->items[static_cast<size_t>(i)];
  // With LBS_MULTIPLESEL alone, Ctrl and Shift make no difference.
  if (!Extended(s)) {
    it.sel = !it.sel;
    d->anchor = i;
  } else if (shift) {
    // The anchor stays put during Shift selection, so the run can be resized: from anchor 3, Shift
    // on 6 selects 3 to 6, then Shift on 1 selects 1 to 3. With Ctrl as well, the run is added to
    // the existing marks.
    if (d->anchor < 0) d->anchor = i;
    if (!ctrl) MarkRange(d, 0, static_cast<int>(d->items.size()) - 1, false);
    MarkRange(d, d->anchor, i, true);
  } else if (ctrl) {
    it.sel = !it.sel;
    d->anchor = i;
  } else {
    // Clears item i as well, so its own mark must be set afterwards.
    MarkRange(d, 0, static_cast<int>(d->items.size()) - 1, false);
    it.sel = true;
    d->anchor = i;
  }
  // Set before the notification, so that an owner asking for the caret during LBN_SELCHANGE gets
  // the new item.
  d->cur = i;
  InvalidateRect(s->hwnd, nullptr, TRUE);
  EnsureVisible(s, d, i);
  if (notify) Notify(s, d, LBN_SELCHANGE);
}

// Single selection: repaints only on a change, but scrolls and reports even when i is already
// selected. LB_SETCURSEL and LB_SETSEL pass notify as false, so changes made by the program are
// not reported.
void Select(WndState* s, ListBoxData* d, int i, bool notify) {
  if (i < 0 || i >= static_cast<int>(d->items.size())) return;
  if (d->cur != i) {
    d->cur = i;
    InvalidateRect(s->hwnd, nullptr, TRUE);
  }
  EnsureVisible(s, d, i);
  if (notify) Notify(s, d, LBN_SELCHANGE);
}

LRESULT Key(WndState* s, ListBoxData* d, WPARAM vk) {
  const int n = static_cast<int>(d->items.size());
  if (n == 0) return 0;
  // With nothing selected, movement starts from item 0, and Up and Down land on it instead of
  // stepping away: from -1 Down gives 0, from 0 it gives 1.
  int i = d->cur < 0 ? 0 : d->cur;
  switch (vk) {
    case VK_UP: i = std::max(i - (d->cur < 0 ? 0 : 1), 0); break;
    case VK_DOWN: i = std::min(i + (d->cur < 0 ? 0 : 1), n - 1); break;
    case VK_HOME: i = 0; break;
    case VK_END: i = n - 1; break;
    case VK_PRIOR: i = std::max(i - VisibleCount(s, d), 0); break;
    case VK_NEXT: i = std::min(i + VisibleCount(s, d), n - 1); break;
    default: return 0;
  }
  if (Multi(s)) {
    // The keys move the caret; in an extended list the selection follows (Shift: the run).
    if (Extended(s)) SelectMulti(s, d, i, false, GetKeyState(VK_SHIFT) < 0, true);
    else if (i != d->cur) {
      // With LBS_MULTIPLESEL the keys move only the caret; the marks stay and nothing is reported.
      d->cur = i;
      InvalidateRect(s->hwnd, nullptr, TRUE);
      EnsureVisible(s, d, i);
    }
    return 0;
  }
  // At either end of the list the index does not change, so holding an arrow key there sends no
  // further reports.
  if (i != d->cur) Select(s, d, i, true);
  return 0;
}

}  // namespace

// Makes a list box report to a combo box that owns it as its drop-down.
void SetListBoxNotify(HWND list, HWND to) {
  // Goes through LB(), so the scroll styles are captured properly even if this is the first access
  // to the list's state.
  if (WndState* s = State(list)) LB(s)->notify = to;
}

LRESULT ListBoxProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  ListBoxData* d = LB(s);
  // The count as the message arrives; handlers that add or remove items must read items.size()
  // again afterwards.
  const int n = static_cast<int>(d->items.size());
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  switch (msg) {
    // Sorting needs texts to compare, so a list of bare data values appends even with LBS_SORT.
    case LB_ADDSTRING: return Insert(s, d, (s->style & LBS_SORT) && HasStrings(s) ? kSortedPlace : -1, lp);
    case LB_INSERTSTRING: return Insert(s, d, static_cast<int>(wp), lp);
    case LB_DELETESTRING: {
      if (!valid(wp)) return LB_ERR;
      const int i = static_cast<int>(wp);
      d->items.erase(d->items.begin() + i);
      // Deleting the selected item leaves no selection; deleting an earlier one shifts it, so cur
      // 3 becomes 2 after item 1 goes.
      if (d->cur == i) d->cur = -1;
      else if (d->cur > i) --d->cur;
      if (d->anchor == i) d->anchor = -1;
      else if (d->anchor > i) --d->anchor;
      // Pulls top back to the new last item when the list became shorter than it, or to 0 when the
      // list is empty.
      d->top = std::min(d->top, std::max(static_cast<int>(d->items.size()) - 1, 0));
      UpdateScroll(s, d);
      InvalidateRect(h, nullptr, TRUE);
      return static_cast<LRESULT>(d->items.size());
    }
    case LB_RESETCONTENT:
      d->items.clear();
      d->cur = -1;
      d->anchor = -1;
      d->top = 0;
      UpdateScroll(s, d);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return n;
    case LB_GETCURSEL: return d->cur;
    case LB_SETCURSEL:
      if (Multi(s)) return LB_ERR;  // the selection of such a list is set with LB_SETSEL
      // Passing -1 is how a caller clears the selection, so LB_ERR is also the answer to a
      // successful clear.
      if (!valid(wp)) {
        if (d->cur != -1) InvalidateRect(h, nullptr, TRUE);
        d->cur = -1;
        return LB_ERR;
      }
      Select(s, d, static_cast<int>(wp), false);
      return d->cur;
    case LB_SETSEL: {
      // Here the index is in lp and the on/off state in wp.
      const int i = static_cast<int>(lp);
      if (Multi(s)) {
        // -1: every item. The caret moves to a selected item.
        if (i != -1 && !valid(static_cast<WPARAM>(i))) return LB_ERR;
        const bool changed = i == -1 ? MarkRange(d, 0, n - 1, wp != 0) : MarkRange(d, i, i, wp != 0);
        if (wp && i != -1) {
          d->cur = i;
          d->anchor = i;
        }
        if (changed) InvalidateRect(h, nullptr, TRUE);
        return 0;
      }
      // In a single-selection list, switching on acts like a silent selection, and switching off
      // matters only for the current item or -1.
      if (wp) {
        if (i >= 0 && i < n) Select(s, d, i, false);
      } else if (i == -1 || i == d->cur) {
        d->cur = -1;
        InvalidateRect(h, nullptr, TRUE);
      }
      return 0;
    }
    case LB_GETSEL:
      if (!valid(wp)) return LB_ERR;
      if (Multi(s)) return d->items[wp].sel ? 1 : 0;
      return static_cast<int>(wp) == d->cur ? 1 : 0;
    case LB_GETSELCOUNT:
      if (!Multi(s)) return LB_ERR;
      return std::count_if(d->items.begin(), d->items.end(), [](const LbItem& it) { return it.sel; });
    case LB_GETSELITEMS: {
      if (!Multi(s)) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      int got = 0;
      // Indices are written in ascending order, at most wp of them; a null buffer gives 0.
      for (int k = 0; k < n && out && got < static_cast<int>(wp); ++k)
        if (d->items[static_cast<size_t>(k)].sel) out[got++] = k;
      return got;
    }
    case LB_GETCARETINDEX: return d->cur;
    case LB_GETTEXT: {
      if (!valid(wp) || !lp) return LB_ERR;
      const LbItem& it = d->items[wp];
      if (!HasStrings(s)) {
        std::memcpy(reinterpret_cast<void*>(lp), &it.data, sizeof(it.data));
        return sizeof(it.data);
      }
      auto* buf = reinterpret_cast<WCHAR*>(lp);
      // No buffer size is passed, so the caller must provide room for the length from
      // LB_GETTEXTLEN plus the terminating zero.
      std::copy(it.text.begin(), it.text.end(), buf);
      buf[it.text.size()] = 0;
      return static_cast<LRESULT>(it.text.size());
    }
    case LB_GETTEXTLEN:
      if (!valid(wp)) return LB_ERR;
      return HasStrings(s) ? static_cast<LRESULT>(d->items[wp].text.size()) : static_cast<LRESULT>(sizeof(std::uintptr_t));
    case LB_GETITEMDATA: return valid(wp) ? static_cast<LRESULT>(d->items[wp].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      d->items[wp].data = static_cast<std::uintptr_t>(lp);
      return 0;
    case LB_GETITEMRECT:
      // For an empty list, index 0 is accepted and yields the place where the first row would
      // appear.
      if (!lp || (!valid(wp) && !(n == 0 && wp == 0))) return LB_ERR;
      *reinterpret_cast<RECT*>(lp) = n ? ItemRect(s, d, static_cast<int>(wp)) : RECT{0, 0, ClientW(s), FixedHeight(s, d)};
      return 0;
    case LB_ITEMFROMPOINT: {
      bool outside;
      const int i = ItemAt(s, d, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      // The index travels in the low word and the outside flag in the high word;
      // CListBox::ItemFromPoint takes them apart the same way.
      return MAKELONG(static_cast<WORD>(i), static_cast<WORD>(outside ? 1 : 0));
    }
    case LB_GETTOPINDEX: return d->top;
    case LB_SETTOPINDEX:
      // An empty list accepts any index, which SetTop then clamps to 0.
      if (!valid(wp) && n) return LB_ERR;
      SetTop(s, d, static_cast<int>(wp));
      return 0;
    case LB_SETITEMHEIGHT:
      if (Variable(s)) {
        if (!valid(wp)) return LB_ERR;
        d->items[wp].height = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lp)));
      } else {
        // Applies to every row, whatever wp says; once it is above 0, FixedHeight no longer asks
        // the owner.
        d->itemHeight = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lp)));
      }
      UpdateScroll(s, d);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETITEMHEIGHT:
      if (Variable(s)) return valid(wp) ? d->items[wp].height : LB_ERR;
      return FixedHeight(s, d);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // Drops the stored height so that text rows follow the new font. An owner-drawn list keeps
      // the height its owner gave.
      if (!OwnerDraw(s)) d->itemHeight = 0;
      UpdateScroll(s, d);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    // Keeps a dialog from using the arrow keys to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE: UpdateScroll(s, d); return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      HBRUSH br = ParentCtlColor(s, WM_CTLCOLORLISTBOX, dc);
      RECT rc{0, 0, ClientW(s), ClientH(s)};
      if (br) FillRect(dc, &rc, br);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      Paint(s, d, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // A drop-down leaves the focus with its combo box.
      if (GetFocus() != h && !d->notify) SetFocus(h);
      // SetFocus sends focus messages to other windows, whose handlers may destroy this one.
      if (!State(h)) return 0;
      bool outside;
      const int i = ItemAt(s, d, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
      d->tracking = true;
      if (!outside && Multi(s)) SelectMulti(s, d, i, (wp & MK_CONTROL) != 0, (wp & MK_SHIFT) != 0, true);
      else if (!outside) Select(s, d, i, true);
      // A double click first reports LBN_SELCHANGE; the owner may close the list in response,
      // hence the new check before the second report.
      if (msg == WM_LBUTTONDBLCLK && State(h) && !outside) Notify(s, d, LBN_DBLCLK);
      return 0;
    }
    case WM_MOUSEMOVE:
      // Both conditions are needed: a button pressed elsewhere and dragged into the list must not
      // select anything.
      if (d->tracking && (wp & MK_LBUTTON)) {
        bool outside;
        const int i = ItemAt(s, d, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, &outside);
        // Comparing with cur limits the work to one selection and report per row entered, not one
        // per mouse move.
        if (!outside && i != d->cur && Multi(s)) {
          // Shift is passed as true so that dragging selects the run from the pressed item. An
          // LBS_MULTIPLESEL list ignores dragging.
          if (Extended(s)) SelectMulti(s, d, i, (wp & MK_CONTROL) != 0, true, true);
        } else if (!outside && i != d->cur) {
          Select(s, d, i, true);
        }
      }
      return 0;
    case WM_LBUTTONUP: d->tracking = false; return 0;
    case WM_KEYDOWN: return Key(s, d, wp);
    case WM_MOUSEWHEEL: {
      if (!d->wantV) return DefaultProc(s, msg, wp, lp);
      const int steps = GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA;
      // One notch moves three items, and turning the wheel forward gives a positive delta that
      // lowers top: a delta of 120 takes top from 10 to 7.
      SetTop(s, d, d->top - 3 * steps);
      return 0;
    }
    case WM_VSCROLL: SetTop(s, d, ScrollRequest(s, SB_VERT, wp, 1)); return 0;
    // Horizontal positions are pixels rather than items, so the step comes from the font: a row
    // height of 20 gives 10.
    case WM_HSCROLL: SetLeft(s, d, ScrollRequest(s, SB_HORZ, wp, FontHeight(s) / 2)); return 0;
    case LB_GETHORIZONTALEXTENT: return d->extent;
    case LB_SETHORIZONTALEXTENT:
      d->extent = static_cast<int>(wp);
      UpdateScroll(s, d);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Paint asks GetFocus() for the focus state, so a focus change needs a repaint. The report
      // comes last because the owner may destroy the list.
      InvalidateRect(h, nullptr, TRUE);
      Notify(s, d, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

// ---- CListBox ---------------------------------------------------------------------------------
BOOL CListBox::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "ListBox", u"", style | WS_CHILD, rc, parent, id);
}
int CListBox::AddString(const WCHAR* text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
int CListBox::InsertString(int index, const WCHAR* text) {
  return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index, 0)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT, 0, 0); }
int CListBox::GetHorizontalExtent() const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETHORIZONTALEXTENT, 0, 0));
}
void CListBox::SetHorizontalExtent(int extent) { SendMessage(LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(extent), 0); }
int CListBox::GetCount() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCOUNT, 0, 0)); }
int CListBox::GetCurSel() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETCURSEL, 0, 0)); }
// Passing -1 clears the selection and returns LB_ERR.
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index), 0)); }
int CListBox::SetSel(int index, BOOL select) { return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index)); }
int CListBox::GetSel(int index) const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETSEL, static_cast<WPARAM>(index), 0)); }
int CListBox::GetSelCount() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETSELCOUNT, 0, 0)); }
int CListBox::GetSelItems(int max, int* items) const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETSELITEMS, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(items)));
}
// For an invalid index the result is LB_ERR converted to unsigned, with all bits set, so
// GetItemDataPtr then returns a pointer that is not null.
DWORD_PTR CListBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(::SendMessage(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
void* CListBox::GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
int CListBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
int CListBox::GetItemRect(int index, RECT* rc) const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
}
UINT CListBox::ItemFromPoint(POINT pt, BOOL& outside) const {
  const auto r = static_cast<std::uintptr_t>(
      ::SendMessage(m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y))));
  outside = HIWORD(r) ? TRUE : FALSE;
  return LOWORD(r);
}
// buf must hold GetTextLen(index) + 1 characters; the overload that returns a string sizes its own
// buffer.
int CListBox::GetText(int index, WCHAR* buf) const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buf)));
}
// Reads an item's text from any control whose length and text messages take the index in wParam. A
// negative length, as for an invalid index, gives an empty string.
std::u16string ui::ItemText(HWND h, UINT lenMsg, UINT textMsg, int index) {
  const auto n = static_cast<int>(::SendMessage(h, lenMsg, static_cast<WPARAM>(index), 0));
  if (n < 0) return {};
  // One extra character for the terminating zero that the control writes; the resize below removes
  // it again.
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  ::SendMessage(h, textMsg, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}
std::u16string CListBox::GetText(int index) const { return ui::ItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index); }
int CListBox::GetTextLen(int index) const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}
int CListBox::SetItemHeight(int index, UINT height) {
  return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
}
int CListBox::GetItemHeight(int index) const {
  return static_cast<int>(::SendMessage(m_hWnd, LB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
}
int CListBox::GetTopIndex() const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTOPINDEX, 0, 0)); }
int CListBox::SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index), 0)); }
void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
// Leaves the structure as it is, so the height proposed by the list stands unless a derived class
// changes it.
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}

// Takes owner-draw messages that the parent hands back to the control and passes them to the
// control's own methods. Returning TRUE marks them as handled; other messages go to the base
// class.
BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  switch (message) {
    case WM_DRAWITEM: DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); break;
    case WM_MEASUREITEM: MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); break;
    case WM_DELETEITEM: DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam)); break;
    default: return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  }
  // The caller may pass a null pResult when it does not need the result.
  if (pResult) *pResult = TRUE;
  return TRUE;
}
