// The tree view window class ("SysTreeView32"): items with text, pictures from an image
// list, owner data, states (selected, expanded, check box state image 1 unchecked, 2
// checked), expand buttons, check boxes (TVS_CHECKBOXES), hit tests with the system's part
// flags, selection with TVN_SELCHANGED (also when the selected item is deleted), NM_CLICK
// whose non-zero answer keeps the tree from selecting or ticking, custom drawing
// (NM_CUSTOMDRAW: control, item pre- and post-paint with colours and states), keyboard,
// wheel and a Qt scroll bar. Item handles are 32-bit ids unique in the process.
#include <unordered_map>

#include "platform/base/codepage.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {

// TreeViewProc turns window messages into work on a TreeViewData, where the items lie in a map by
// handle and their order lies in the roots and kids vectors. Rows are not stored: Visible lists
// the items whose ancestors are open, and painting, hit tests, scrolling and keys count rows in
// that list. NotifyParent runs the parent's code, which may delete items or the whole window, so
// the steps after it test State and look items up again. CTreeCtrl at the end packs its calls into
// the same messages.
struct TvItem {
  // 0 for an item of the top level, whose siblings are then TreeViewData::roots.
  HTREEITEM parent = 0;
  std::vector<HTREEITEM> kids;
  std::u16string text;
  int image = 0;
  int selImage = 0;
  // TVIS_ bits, with the state image index in bits 12 to 15: 0x1000 is an unchecked box, 0x2000 a
  // checked one.
  UINT state = 0;
  LPARAM param = 0;
};

struct TreeViewData : CtrlData {
  std::unordered_map<HTREEITEM, TvItem> items;
  std::vector<HTREEITEM> roots;
  // 0 when nothing is selected. Select changes it together with the TVIS_SELECTED bits of the old
  // and the new item.
  HTREEITEM sel = 0;
  // An index into the list Visible returns, not a pixel offset; UpdateScroll and SetTop clamp it
  // so that the last page stays filled.
  int top = 0;  // first visible row
  // CLR_NONE stands for the system's window colour, which Bk and Fg look up at each use, so a
  // changed system colour needs no update here.
  COLORREF bk = CLR_NONE;
  COLORREF text = CLR_NONE;
  HIMAGELIST normal = nullptr;
  HIMAGELIST stateList = nullptr;
  int indent = 19;
  // 0 lets RowHeight work the height out from the font and the pictures.
  int itemHeight = 0;
  bool deleting = false;
};

namespace {

constexpr int kCheckBox = 13;
constexpr int kStateWidth = 16;
HTREEITEM g_nextItem = 1;

// 0 is not given out, because it means "no item" throughout, and the values from TVI_ROOT up are
// left to the special TVI_ handles.
HTREEITEM NewItemId() {
  if (g_nextItem >= TVI_ROOT) g_nextItem = 1;
  return g_nextItem++;
}

TreeViewData* TV(WndState* s) { return s->Ctrl<TreeViewData>(); }
int ClientW(const WndState* s) { return s->rcClient.right - s->rcClient.left; }
int ClientH(const WndState* s) { return s->rcClient.bottom - s->rcClient.top; }

// Null for an unknown handle, and so for 0 too. The pointer survives insertions, as unordered_map
// does not move its elements, but not the erasing of this item.
TvItem* Item(TreeViewData* d, HTREEITEM h) {
  auto it = d->items.find(h);
  return it == d->items.end() ? nullptr : &it->second;
}

// The vector that holds the children of parent, in display order; the top level for 0 and also for
// a handle that is not in the map.
std::vector<HTREEITEM>& Siblings(TreeViewData* d, HTREEITEM parent) {
  TvItem* p = parent ? Item(d, parent) : nullptr;
  return p ? p->kids : d->roots;
}

COLORREF Bk(TreeViewData* d) { return d->bk == CLR_NONE ? GetSysColor(COLOR_WINDOW) : d->bk; }
COLORREF Fg(TreeViewData* d) { return d->text == CLR_NONE ? GetSysColor(COLOR_WINDOWTEXT) : d->text; }

// A height set by the program wins. Otherwise the largest of font height + 4, picture height + 2
// and 18: a font 16 high with pictures 16 high gives max(20, 18, 18) = 20.
int RowHeight(WndState* s, TreeViewData* d) {
  if (d->itemHeight > 0) return d->itemHeight;
  int cx = 0, cy = 0;
  if (d->normal) ImageList_GetIconSize(d->normal, &cx, &cy);
  return std::max({QFontMetrics(QFontOf(s->font)).height() + 4, cy + 2, 18});
}

int Level(TreeViewData* d, HTREEITEM h) {
  int l = 0;
  for (TvItem* it = Item(d, h); it && it->parent; it = Item(d, it->parent)) ++l;
  return l;
}

bool Expanded(TvItem* it) { return (it->state & TVIS_EXPANDED) != 0; }

// Walks depth first, a parent before its children, which is the order of the rows on the screen.
// Children of a closed item are left out together with all below them.
void CollectVisible(TreeViewData* d, const std::vector<HTREEITEM>& level, std::vector<HTREEITEM>* out) {
  for (HTREEITEM h : level) {
    out->push_back(h);
    TvItem* it = Item(d, h);
    if (it && Expanded(it)) CollectVisible(d, it->kids, out);
  }
}

std::vector<HTREEITEM> Visible(TreeViewData* d) {
  std::vector<HTREEITEM> v;
  CollectVisible(d, d->roots, &v);
  return v;
}

// -1 when the item is unknown or lies under a closed ancestor. The list is built anew for this, so
// the cost grows with the number of open rows.
int RowOf(TreeViewData* d, HTREEITEM h) {
  const std::vector<HTREEITEM> v = Visible(d);
  auto it = std::find(v.begin(), v.end(), h);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// The horizontal parts of an item's row.
struct RowParts {
  int button;  // left of the button column (indent wide); -1 without a column
  int state;   // left of the check box; -1 without check boxes
  int icon;    // left of the picture; -1 without one
  int label;   // left of the label
  int labelRight;
};

// Lays the row out from left to right; painting, hit tests and TVM_GETITEMRECT share it, so that
// they agree. With lines at the root, buttons, an indent of 19, check boxes and pictures 16 wide,
// an item of level 1 has its button column at 19, the box at 38, the picture at 54 and the label
// at 73.
RowParts Parts(WndState* s, TreeViewData* d, HTREEITEM h, HDC measure) {
  TvItem* it = Item(d, h);
  RowParts p{-1, -1, -1, 0, 0};
  // One extra column at the left gives the items of the top level room for a button or line;
  // without it their column would not exist and p.button stays -1.
  const int lead = (s->style & TVS_LINESATROOT) && (s->style & (TVS_HASBUTTONS | TVS_HASLINES)) ? 1 : 0;
  const int level = Level(d, h);
  int x = (level + lead) * d->indent;
  if (level + lead > 0) p.button = x - d->indent;
  if (s->style & TVS_CHECKBOXES) {
    p.state = x;
    x += kStateWidth;
  }
  // A negative picture index takes no room, so the label moves left. The selected item may have
  // another picture, and the parts follow that one.
  const int image = it && (it->state & TVIS_SELECTED) ? it->selImage : (it ? it->image : -1);
  if (d->normal && image >= 0) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(d->normal, &cx, &cy);
    p.icon = x;
    x += cx + 3;
  }
  p.label = x;
  QFont f = QFontOf(measure ? measure->Data()->font : s->font);
  // PaintItem draws such an item in bold, so it must be measured in bold as well, or the label
  // would be too narrow for its text.
  if (it && (it->state & TVIS_BOLD)) f.setBold(true);
  const int tw = it ? QFontMetrics(f).horizontalAdvance(QString::fromStdU16String(it->text)) : 0;
  // The 4 extra pixels leave a margin of 2 on either side, since PaintItem starts the text 2
  // pixels inside the label.
  p.labelRight = x + tw + 4;
  return p;
}

// Rows above the first visible one get negative coordinates: with top 3 and a height of 20, row 1
// begins at (1 - 3) * 20 = -40.
RECT RowRect(WndState* s, TreeViewData* d, int row) {
  const int y = (row - d->top) * RowHeight(s, d);
  return RECT{0, y, ClientW(s), y + RowHeight(s, d)};
}

void UpdateScroll(WndState* s, TreeViewData* d) {
  const HWND h = s->hwnd;
  // Showing or hiding the bar changes the client size and with it the page, so a second pass
  // computes again. Two passes are the limit, which keeps a bar that flips between both states
  // from looping.
  for (int pass = 0; pass < 2 && State(h); ++pass) {
    const bool before = s->scroll && s->scroll->shown[SB_VERT];
    const int n = static_cast<int>(Visible(d).size());
    const int page = std::max(ClientH(s) / RowHeight(s, d), 1);
    // With 30 rows and a page of 10 the last allowed top is 20. When rows have gone, this pulls
    // the view back to where rows are left.
    d->top = std::clamp(d->top, 0, std::max(n - page, 0));
    // The range ends at n - 1 because the page is counted in it. When everything fits, range and
    // page are both 0, so there is nothing to scroll.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, n > page ? n - 1 : 0,
                  static_cast<UINT>(n > page ? page : 0), d->top, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    if (!State(h) || (s->scroll && s->scroll->shown[SB_VERT]) == before) break;
  }
}

// To be called after a change that may alter the number or height of the rows; a change of looks
// alone needs just the InvalidateRect.
void Changed(WndState* s, TreeViewData* d) {
  UpdateScroll(s, d);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

// Takes any row number and clamps it, so the callers for wheel, scroll bar and EnsureVisible need
// no limits of their own. An unchanged position causes no redraw.
void SetTop(WndState* s, TreeViewData* d, int top) {
  const int n = static_cast<int>(Visible(d).size());
  const int page = std::max(ClientH(s) / RowHeight(s, d), 1);
  top = std::clamp(top, 0, std::max(n - page, 0));
  if (top == d->top) return;
  d->top = top;
  SetScrollPos(s->hwnd, SB_VERT, top, TRUE);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

// Opens the closed ancestors first, without telling the parent, because a hidden item has no row
// to scroll to. The item itself is not opened.
void EnsureVisible(WndState* s, TreeViewData* d, HTREEITEM h) {
  for (TvItem* it = Item(d, h); it && it->parent; it = Item(d, it->parent))
    if (TvItem* p = Item(d, it->parent)) p->state |= TVIS_EXPANDED;
  // Opening ancestors may have added rows; the range has to be right before SetTop clamps against
  // it.
  UpdateScroll(s, d);
  const int row = RowOf(d, h);
  const int page = std::max(ClientH(s) / RowHeight(s, d), 1);
  if (row < 0) return;
  // Scrolls by the least that will do: with a page of 5 and top 0, row 7 leads to top 7 - 5 + 1 =
  // 3, which shows rows 3 to 7.
  if (row < d->top) SetTop(s, d, row);
  else if (row >= d->top + page) SetTop(s, d, row - page + 1);
}

// Gives the parent handle, state and lParam but no text; mask says which fields count. An item no
// longer in the map is reported with state and lParam 0.
void FillItem(TreeViewData* d, HTREEITEM h, TVITEMW* out) {
  TvItem* it = Item(d, h);
  out->hItem = h;
  out->state = it ? it->state : 0;
  out->stateMask = 0xFFFF;
  out->lParam = it ? it->param : 0;
  out->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
}

// Moves the selection and tells the parent (TVN_SELCHANGED); false when nothing changed.
bool Select(WndState* s, TreeViewData* d, HTREEITEM h, UINT action) {
  if (h && !Item(d, h)) return false;
  // Also keeps a second click on the selected item from sending TVN_SELCHANGED again.
  if (h == d->sel) return false;
  const HWND hw = s->hwnd;
  NMTREEVIEWW nm{};
  nm.action = action;
  // Filled before the bits change, so itemOld still shows the old item as selected; itemNew is
  // filled after the change and shows the new one so.
  FillItem(d, d->sel, &nm.itemOld);
  if (!d->sel) nm.itemOld = TVITEMW{};
  if (TvItem* old = Item(d, d->sel)) old->state &= ~TVIS_SELECTED;
  d->sel = h;
  if (TvItem* it = Item(d, h)) it->state |= TVIS_SELECTED;
  if (h) FillItem(d, h, &nm.itemNew);
  InvalidateRect(hw, nullptr, TRUE);
  if (h) EnsureVisible(s, d, h);
  // Comes last, when selection and scrolling are settled. The handler may destroy the window, so
  // callers test State before they go on with s or d.
  NotifyParent(s, TVN_SELCHANGEDW, &nm.hdr);
  return true;
}

// True for root itself and for all items below it. The walk goes up through the parents and ends
// at 0.
bool InBranch(TreeViewData* d, HTREEITEM h, HTREEITEM root) {
  for (HTREEITEM x = h; x; x = Item(d, x) ? Item(d, x)->parent : 0)
    if (x == root) return true;
  return false;
}

// What the selection goes to when its item is deleted: the next sibling, else the previous
// one, else the parent.
HTREEITEM Replacement(TreeViewData* d, HTREEITEM gone) {
  TvItem* it = Item(d, gone);
  if (!it) return 0;
  const std::vector<HTREEITEM>& sib = Siblings(d, it->parent);
  auto pos = std::find(sib.begin(), sib.end(), gone);
  if (pos != sib.end() && pos + 1 != sib.end()) return *(pos + 1);
  if (pos != sib.begin() && pos != sib.end()) return *(pos - 1);
  return it->parent;
}

void Erase(WndState* s, TreeViewData* d, HTREEITEM h) {
  TvItem* it = Item(d, h);
  if (!it) return;
  // Children go before their parent. The loop runs over a copy, because each inner call takes its
  // item out of the very vector this one is walking.
  for (HTREEITEM k : std::vector<HTREEITEM>(it->kids)) Erase(s, d, k);
  it = Item(d, h);
  if (!it) return;
  NMTREEVIEWW nm{};
  nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
  nm.itemOld.hItem = h;
  nm.itemOld.lParam = it->param;
  // The item is still in the tree while the parent hears of it, and this is the last time its
  // lParam is handed over.
  NotifyParent(s, TVN_DELETEITEMW, &nm.hdr);
  if (!State(s->hwnd)) return;
  it = Item(d, h);
  if (!it) return;
  std::erase(Siblings(d, it->parent), h);
  d->items.erase(h);
}

BOOL Delete(WndState* s, TreeViewData* d, HTREEITEM h) {
  const HWND hw = s->hwnd;
  // Both 0 and TVI_ROOT mean the whole tree.
  const bool all = h == 0 || h == TVI_ROOT;
  if (!all && !Item(d, h)) return FALSE;
  // The selection moves away while the item still exists, so that TVN_SELCHANGED can describe it
  // as itemOld. A selected descendant counts too, as it goes with the branch.
  if (d->sel && (all || InBranch(d, d->sel, h))) {
    HTREEITEM next = all ? 0 : Replacement(d, h);
    while (next && InBranch(d, next, h)) next = 0;
    Select(s, d, next, TVC_UNKNOWN);
    if (!State(hw)) return TRUE;
  }
  if (all) {
    for (HTREEITEM r : std::vector<HTREEITEM>(d->roots)) Erase(s, d, r);
    d->top = 0;
  } else {
    Erase(s, d, h);
  }
  if (State(hw)) Changed(s, d);
  return TRUE;
}

HTREEITEM Insert(WndState* s, TreeViewData* d, const TVINSERTSTRUCTW* ins) {
  if (!ins) return 0;
  // From here on 0 stands for the top level, as in TvItem::parent; an unknown parent refuses the
  // insertion.
  const HTREEITEM parent = (ins->hParent == TVI_ROOT) ? 0 : ins->hParent;
  if (parent && !Item(d, parent)) return 0;
  TvItem it;
  it.parent = parent;
  const TVITEMW& in = ins->item;
  if ((in.mask & TVIF_TEXT) && in.pszText) it.text = in.pszText;
  if (in.mask & TVIF_IMAGE) it.image = in.iImage;
  // Without a picture of its own for the selected state the item keeps its normal one when
  // selected.
  it.selImage = (in.mask & TVIF_SELECTEDIMAGE) ? in.iSelectedImage : it.image;
  if (in.mask & TVIF_PARAM) it.param = in.lParam;
  // TVIS_SELECTED is filtered out because an inserted item does not become d->sel; the bit alone
  // would paint a second selected row.
  if (in.mask & TVIF_STATE) it.state = in.state & in.stateMask & ~TVIS_SELECTED;
  // Index 0 would draw no box at all, so an item without a state image starts as unchecked.
  if ((s->style & TVS_CHECKBOXES) && !(it.state & TVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
  std::vector<HTREEITEM>& sib = Siblings(d, parent);
  // The end is the place for TVI_LAST, for 0 and for an hInsertAfter that is not among these
  // siblings.
  auto pos = sib.end();
  if (ins->hInsertAfter == TVI_FIRST) {
    pos = sib.begin();
  } else if (ins->hInsertAfter == TVI_SORT) {
    // Goes before the first sibling with a greater text, by code unit and not by language rules:
    // "B" lands between "A" and "C", and equal texts keep the order of insertion. The siblings are
    // not sorted again, so they must already be in order.
    pos = std::find_if(sib.begin(), sib.end(), [&](HTREEITEM o) { return Item(d, o)->text > it.text; });
  } else if (ins->hInsertAfter != TVI_LAST && ins->hInsertAfter) {
    auto after = std::find(sib.begin(), sib.end(), ins->hInsertAfter);
    if (after != sib.end()) pos = after + 1;
  }
  const HTREEITEM h = NewItemId();
  sib.insert(pos, h);
  d->items.emplace(h, std::move(it));
  Changed(s, d);
  return h;
}

BOOL Expand(WndState* s, TreeViewData* d, HTREEITEM h, UINT code) {
  TvItem* it = Item(d, h);
  if (!it) return FALSE;
  const bool open = Expanded(it);
  bool want = open;
  // The two low bits hold the action; flags above them are ignored, and an action of 0 is refused.
  switch (code & 0x3) {
    case TVE_EXPAND: want = true; break;
    case TVE_COLLAPSE: want = false; break;
    case TVE_TOGGLE: want = !open; break;
    default: return FALSE;
  }
  // Nothing to do counts as success, without a redraw. An item without children can be opened as
  // well; the bit then takes effect when children arrive.
  if (want == open) return TRUE;
  if (want) it->state |= TVIS_EXPANDED;
  else it->state &= ~TVIS_EXPANDED;
  // A selection hidden by the collapse moves to the collapsed item.
  if (!want && d->sel && d->sel != h && InBranch(d, d->sel, h)) Select(s, d, h, TVC_UNKNOWN);
  // The Select above may have run the parent's handler, hence the test. That Select opens the
  // ancestors of h but not h, so the collapse stands.
  if (State(s->hwnd)) Changed(s, d);
  return TRUE;
}

void HitTest(WndState* s, TreeViewData* d, TVHITTESTINFO* hi) {
  hi->hItem = 0;
  const POINT pt = hi->pt;
  // Points outside the client area get one flag, the horizontal test first, and no item.
  if (pt.x < 0) { hi->flags = TVHT_TOLEFT; return; }
  if (pt.y < 0) { hi->flags = TVHT_ABOVE; return; }
  if (pt.y >= ClientH(s)) { hi->flags = TVHT_BELOW; return; }
  if (pt.x >= ClientW(s)) { hi->flags = TVHT_TORIGHT; return; }
  const std::vector<HTREEITEM> v = Visible(d);
  // With top 3 and rows 20 high, y = 45 falls on row 3 + 45 / 20 = 5.
  const int row = d->top + pt.y / RowHeight(s, d);
  if (row >= static_cast<int>(v.size())) {
    hi->flags = TVHT_NOWHERE;
    return;
  }
  const HTREEITEM h = v[static_cast<size_t>(row)];
  hi->hItem = h;
  HDC dc = GetDC(0);
  // Parts measures with the font of the DC, so the control's font must be selected before, or the
  // right end of the label would be off.
  SelectObject(dc, s->font ? s->font : DefaultGuiFont());
  const RowParts p = Parts(s, d, h, dc);
  ReleaseDC(0, dc);
  TvItem* it = Item(d, h);
  const int x = pt.x;
  // The whole column, indent wide, acts as the button, not just the 9 pixels that are drawn. For
  // an item without children, or a tree without buttons, it is plain indent.
  if (p.button >= 0 && x >= p.button && x < p.button + d->indent) {
    hi->flags = (it && !it->kids.empty() && (s->style & TVS_HASBUTTONS)) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if (x < (p.button >= 0 ? p.button + d->indent : 0) || (p.state < 0 && p.icon < 0 && x < p.label)) {
    hi->flags = TVHT_ONITEMINDENT;
  } else if (p.state >= 0 && x >= p.state && x < p.state + kStateWidth) {
    hi->flags = TVHT_ONITEMSTATEICON;
  } else if (p.icon >= 0 && x >= p.icon && x < p.label) {
    hi->flags = TVHT_ONITEMICON;
  } else if (x >= p.label && x < p.labelRight) {
    hi->flags = TVHT_ONITEMLABEL;
  } else {
    hi->flags = TVHT_ONITEMRIGHT;
  }
}

void PaintButton(HDC dc, int x, int y, bool open) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // Rectangle leaves out its right and bottom edge, and LineTo its end point: the box is 9 by 9
  // and the strokes cover 5 pixels around the middle one at x + 4, y + 4.
  Rectangle(dc, x, y, x + 9, y + 9);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, x + 2, y + 4, nullptr);
  LineTo(dc, x + 7, y + 4);
  if (!open) {
    MoveToEx(dc, x + 4, y + 2, nullptr);
    LineTo(dc, x + 4, y + 7);
  }
  // The old objects go back into the DC before the pen is deleted, since GDI objects must not be
  // deleted while selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void PaintCheck(HDC dc, int x, int y, bool checked, bool enabled) {
  DcPainter dp(dc);
  if (!dp.ok()) return;
  QPainter& p = dp.p();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(enabled ? QColor(0x33, 0x33, 0x33) : QColor(0xA0, 0xA0, 0xA0));
  p.setBrush(Qt::white);
  // A pen one pixel wide draws the outline one pixel beyond the rectangle's width, so kCheckBox -
  // 1 gives a box of kCheckBox pixels.
  p.drawRect(QRect(x, y, kCheckBox - 1, kCheckBox - 1));
  if (!checked) return;
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen tick(enabled ? QColor(0x20, 0x20, 0x20) : QColor(0xA0, 0xA0, 0xA0), 2);
  p.setPen(tick);
  p.drawLine(QPointF(x + 3, y + 6.5), QPointF(x + 5.5, y + 9));
  p.drawLine(QPointF(x + 5.5, y + 9), QPointF(x + 10, y + 3.5));
}

UINT DrawState(WndState* s, TreeViewData* d, HTREEITEM h, TvItem* it) {
  UINT st = 0;
  if (it->state & TVIS_SELECTED) st |= CDIS_SELECTED;
  if (h == d->sel && GetFocus() == s->hwnd) st |= CDIS_FOCUS;
  return st;
}

// Draws one row with the colours and state in cd as the parent left them after CDDS_ITEMPREPAINT.
// The item is looked up again, because that handler may have deleted it.
void PaintItem(WndState* s, TreeViewData* d, HDC dc, HTREEITEM h, const RECT& row, const NMTVCUSTOMDRAW& cd) {
  TvItem* it = Item(d, h);
  if (!it) return;
  SelectObject(dc, s->font ? s->font : DefaultGuiFont());
  const RowParts p = Parts(s, d, h, dc);
  const int rh = row.bottom - row.top;
  if (p.button >= 0 && !it->kids.empty() && (s->style & TVS_HASBUTTONS))
    PaintButton(dc, p.button + (d->indent - 9) / 2, row.top + (rh - 9) / 2, Expanded(it));
  if (p.state >= 0) {
    // State 0x2000 gives index 2. Index 0 draws nothing; a state image list, when set, replaces
    // the drawn box.
    const UINT idx = (it->state & TVIS_STATEIMAGEMASK) >> 12;
    if (d->stateList) {
      if (idx > 0) ImageList_Draw(d->stateList, static_cast<int>(idx), dc, p.state, row.top + (rh - 16) / 2, ILD_TRANSPARENT);
    } else if (idx > 0) {
      PaintCheck(dc, p.state + 1, row.top + (rh - kCheckBox) / 2, idx == 2, s->enabled);
    }
  }
  if (p.icon >= 0) {
    const int image = (it->state & TVIS_SELECTED) ? it->selImage : it->image;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(d->normal, &cx, &cy);
    ImageList_Draw(d->normal, image, dc, p.icon, row.top + (rh - cy) / 2, ILD_TRANSPARENT);
  }
  const bool focused = GetFocus() == s->hwnd;
  COLORREF bk = cd.clrTextBk, fg = cd.clrText;
  // For a selected row the system colours override those of the parent. A parent that wants its
  // own colours there clears CDIS_SELECTED in uItemState.
  if ((cd.nmcd.uItemState & CDIS_SELECTED) && (focused || (s->style & TVS_SHOWSELALWAYS))) {
    bk = focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    fg = focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
  }
  RECT label{p.label, row.top, p.labelRight, row.bottom};
  // The plain background was already filled by WM_ERASEBKGND, so only a label in another colour
  // needs a fill.
  if (bk != Bk(d) && bk != CLR_NONE) {
    GdiBrush b;
    b.color = bk;
    FillRect(dc, &label, &b);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, s->enabled ? fg : GetSysColor(COLOR_GRAYTEXT));
  RECT tr = label;
  tr.left += 2;
  // A bold item: the control's font in bold weight.
  HFONT bold = nullptr;
  if (it->state & TVIS_BOLD) {
    LOGFONTW lf{};
    GetObjectW(s->font ? s->font : DefaultGuiFont(), sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirectW(&lf);
    SelectObject(dc, bold);
  }
  DrawTextW(dc, it->text.c_str(), static_cast<int>(it->text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (bold) {
    // Takes the bold font out of the DC before it is deleted, and leaves the control's font for
    // what is drawn next.
    SelectObject(dc, s->font ? s->font : DefaultGuiFont());
    DeleteObject(bold);
  }
}

void Paint(WndState* s, TreeViewData* d, HDC dc) {
  const HWND hw = s->hwnd;
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = RECT{0, 0, ClientW(s), ClientH(s)};
  // The answer steers the rest: CDRF_SKIPDEFAULT leaves all painting to the parent,
  // CDRF_NOTIFYITEMDRAW asks for a message per item, CDRF_NOTIFYPOSTPAINT for one at the end.
  const LRESULT pre = NotifyParent(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  if (!State(hw) || (pre & CDRF_SKIPDEFAULT)) return;
  const std::vector<HTREEITEM> v = Visible(d);
  // Works on a copied list of handles, so a handler that deletes items cannot upset the loop;
  // items gone since are passed over below.
  for (int row = d->top; row < static_cast<int>(v.size()) && State(hw); ++row) {
    const RECT rc = RowRect(s, d, row);
    // Tests the top edge, so a last row that is partly visible is still drawn.
    if (rc.top >= ClientH(s)) break;
    const HTREEITEM h = v[static_cast<size_t>(row)];
    TvItem* it = Item(d, h);
    if (!it) continue;
    NMTVCUSTOMDRAW ic{};
    ic.nmcd.hdc = dc;
    ic.nmcd.rc = rc;
    ic.nmcd.dwItemSpec = h;
    ic.nmcd.uItemState = DrawState(s, d, h, it);
    ic.nmcd.lItemlParam = it->param;
    ic.clrText = Fg(d);
    ic.clrTextBk = Bk(d);
    ic.iLevel = Level(d, h);
    LRESULT ir = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
      ic.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      ir = NotifyParent(s, NM_CUSTOMDRAW, &ic.nmcd.hdr);
      if (!State(hw)) return;
    }
    if (!(ir & CDRF_SKIPDEFAULT)) PaintItem(s, d, dc, h, rc, ic);
    if (ir & CDRF_NOTIFYPOSTPAINT) {
      ic.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      // The parent could change the rectangle in the first message, so the row's own one is put
      // back.
      ic.nmcd.rc = rc;
      NotifyParent(s, NM_CUSTOMDRAW, &ic.nmcd.hdr);
    }
  }
  if (State(hw) && (pre & CDRF_NOTIFYPOSTPAINT)) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    NotifyParent(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
}

// Any index but 2 becomes 2, so 0x1000 turns into 0x2000 and back. The other state bits stay, and
// no notification is sent from here.
void ToggleCheck(WndState* s, TreeViewData* d, HTREEITEM h) {
  TvItem* it = Item(d, h);
  if (!it) return;
  const UINT idx = (it->state & TVIS_STATEIMAGEMASK) >> 12;
  it->state = (it->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(idx == 2 ? 1 : 2);
  InvalidateRect(s->hwnd, nullptr, TRUE);
}

LRESULT Click(WndState* s, TreeViewData* d, UINT msg, LPARAM lp) {
  const HWND hw = s->hwnd;
  // Setting the focus sends messages that may end in the window's destruction, hence the test that
  // follows.
  if (GetFocus() != hw) SetFocus(hw);
  if (!State(hw)) return 0;
  TVHITTESTINFO hi{};
  hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  // Done before any notification; the result is a handle, which is checked again before use
  // because the parent may delete the item meanwhile.
  HitTest(s, d, &hi);
  if (msg == WM_RBUTTONDOWN) {
    NMHDR hdr{};
    NotifyParent(s, NM_RCLICK, &hdr);
    return 0;
  }
  if (msg == WM_LBUTTONDBLCLK) {
    NMHDR hdr{};
    // A non-zero answer to NM_DBLCLK keeps the item from opening or closing. State comes after the
    // call in the condition, as the handler may close the window.
    if (NotifyParent(s, NM_DBLCLK, &hdr) == 0 && State(hw) && hi.hItem && (hi.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)))
      Expand(s, d, hi.hItem, TVE_TOGGLE);
    return 0;
  }
  // The button opens or closes at once; the click is reported for every part of the tree.
  if (hi.hItem && (hi.flags & TVHT_ONITEMBUTTON)) Expand(s, d, hi.hItem, TVE_TOGGLE);
  if (!State(hw)) return 0;
  NMHDR hdr{};
  const LRESULT r = NotifyParent(s, NM_CLICK, &hdr);
  // The parent is asked before anything is ticked or selected, so it can refuse by its answer. A
  // click on the button has done its work by now and matches neither case below.
  if (r || !State(hw) || !hi.hItem || !Item(d, hi.hItem)) return 0;
  if ((hi.flags & TVHT_ONITEMSTATEICON) && (s->style & TVS_CHECKBOXES)) ToggleCheck(s, d, hi.hItem);
  else if (hi.flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON)) Select(s, d, hi.hItem, TVC_BYMOUSE);
  return 0;
}

LRESULT Key(WndState* s, TreeViewData* d, WPARAM vk) {
  const std::vector<HTREEITEM> v = Visible(d);
  if (v.empty()) return 0;
  // -1 without a selection, which sends both arrow keys to the first row: max(-2, 0) and min(0, n
  // - 1) are 0.
  const int row = d->sel ? RowOf(d, d->sel) : -1;
  TvItem* it = Item(d, d->sel);
  switch (vk) {
    case VK_UP: Select(s, d, v[static_cast<size_t>(std::max(row - 1, 0))], TVC_BYKEYBOARD); break;
    case VK_DOWN: Select(s, d, v[static_cast<size_t>(std::min(row + 1, static_cast<int>(v.size()) - 1))], TVC_BYKEYBOARD); break;
    case VK_HOME: Select(s, d, v.front(), TVC_BYKEYBOARD); break;
    case VK_END: Select(s, d, v.back(), TVC_BYKEYBOARD); break;
    case VK_LEFT:
      // Left closes an open branch first and moves to the parent on the next press. An item with
      // the expanded bit but no children counts as closed.
      if (it && Expanded(it) && !it->kids.empty()) Expand(s, d, d->sel, TVE_COLLAPSE);
      else if (it && it->parent) Select(s, d, it->parent, TVC_BYKEYBOARD);
      break;
    case VK_RIGHT:
      if (it && !it->kids.empty()) {
        if (!Expanded(it)) Expand(s, d, d->sel, TVE_EXPAND);
        else Select(s, d, it->kids.front(), TVC_BYKEYBOARD);
      }
      break;
    case VK_SPACE:
      if (it && (s->style & TVS_CHECKBOXES)) ToggleCheck(s, d, d->sel);
      break;
    default: break;
  }
  return 0;
}

// Answers 0 where there is no such neighbour. The NEXT and PREVIOUS codes stay among the siblings,
// while the VISIBLE ones follow the rows across levels.
HTREEITEM Next(TreeViewData* d, HTREEITEM h, UINT code) {
  TvItem* it = Item(d, h);
  switch (code) {
    case TVGN_ROOT: return d->roots.empty() ? 0 : d->roots.front();
    case TVGN_CARET: return d->sel;
    case TVGN_PARENT: return it ? it->parent : 0;
    case TVGN_CHILD: {
      // Both 0 and TVI_ROOT ask for the first item of the top level, so a walk over the tree can
      // start without a handle.
      if (!h || h == TVI_ROOT) return d->roots.empty() ? 0 : d->roots.front();
      return (it && !it->kids.empty()) ? it->kids.front() : 0;
    }
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      if (!it) return 0;
      const std::vector<HTREEITEM>& sib = Siblings(d, it->parent);
      auto pos = std::find(sib.begin(), sib.end(), h);
      if (pos == sib.end()) return 0;
      if (code == TVGN_NEXT) return (pos + 1 != sib.end()) ? *(pos + 1) : 0;
      return pos != sib.begin() ? *(pos - 1) : 0;
    }
    case TVGN_FIRSTVISIBLE: {
      const std::vector<HTREEITEM> v = Visible(d);
      return d->top < static_cast<int>(v.size()) ? v[static_cast<size_t>(d->top)] : 0;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      // Visible here means that the ancestors are open; the row may still be scrolled out of the
      // window.
      const std::vector<HTREEITEM> v = Visible(d);
      auto pos = std::find(v.begin(), v.end(), h);
      if (pos == v.end()) return 0;
      if (code == TVGN_NEXTVISIBLE) return (pos + 1 != v.end()) ? *(pos + 1) : 0;
      return pos != v.begin() ? *(pos - 1) : 0;
    }
    default: return 0;
  }
}

BOOL SetItem(WndState* s, TreeViewData* d, const TVITEMW* in) {
  if (!in) return FALSE;
  TvItem* it = Item(d, in->hItem);
  if (!it) return FALSE;
  if ((in->mask & TVIF_TEXT) && in->pszText) it->text = in->pszText;
  if (in->mask & TVIF_IMAGE) it->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) it->selImage = in->iSelectedImage;
  if (in->mask & TVIF_PARAM) it->param = in->lParam;
  if (in->mask & TVIF_STATE) {
    const UINT mask = in->stateMask;
    const UINT want = in->state & mask;
    // The expanded bit goes through Expand, so that a hidden selection moves and the scroll bar
    // follows.
    if ((mask & TVIS_EXPANDED) && ((it->state & TVIS_EXPANDED) != (want & TVIS_EXPANDED)))
      Expand(s, d, in->hItem, (want & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
    // Replaces just the bits named in the mask: state 0x1020 with mask 0xF000 and value 0x2000
    // becomes 0x2020. The lookup is repeated because Expand can notify the parent.
    if (TvItem* again = Item(d, in->hItem)) again->state = (again->state & ~(mask & ~TVIS_EXPANDED)) | (want & ~TVIS_EXPANDED);
  }
  InvalidateRect(s->hwnd, nullptr, TRUE);
  return TRUE;
}

// Fills only the fields asked for in mask, and text only into a buffer the caller supplies with
// its size.
BOOL GetItem(TreeViewData* d, TVITEMW* out) {
  if (!out) return FALSE;
  TvItem* it = Item(d, out->hItem);
  if (!it) return FALSE;
  if ((out->mask & TVIF_TEXT) && out->pszText && out->cchTextMax > 0)
    wcsncpy16(out->pszText, static_cast<size_t>(out->cchTextMax), it->text);
  if (out->mask & TVIF_IMAGE) out->iImage = it->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = it->selImage;
  if (out->mask & TVIF_PARAM) out->lParam = it->param;
  // A stateMask of 0 is read as "all 16 bits" instead of giving nothing.
  if (out->mask & TVIF_STATE) out->state = it->state & (out->stateMask ? out->stateMask : 0xFFFFu);
  if (out->mask & TVIF_CHILDREN) out->cChildren = it->kids.empty() ? 0 : 1;
  return TRUE;
}

}  // namespace

// The window procedure of the class; messages without a case go to DefaultProc.
LRESULT TreeViewProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND hw = s->hwnd;
  TreeViewData* d = TV(s);
  switch (msg) {
    case TVM_INSERTITEMW: return static_cast<LRESULT>(Insert(s, d, reinterpret_cast<const TVINSERTSTRUCTW*>(lp)));
    case TVM_DELETEITEM: return Delete(s, d, static_cast<HTREEITEM>(lp));
    case TVM_EXPAND: return Expand(s, d, static_cast<HTREEITEM>(lp), static_cast<UINT>(wp));
    case TVM_GETCOUNT: return static_cast<LRESULT>(d->items.size());
    case TVM_GETINDENT: return d->indent;
    case TVM_SETINDENT:
      // At least 4, which also keeps a 0 from collapsing all levels onto one another.
      d->indent = std::max(static_cast<int>(wp), 4);
      InvalidateRect(hw, nullptr, TRUE);
      return TRUE;
    case TVM_GETITEMHEIGHT: return RowHeight(s, d);
    case TVM_SETITEMHEIGHT: {
      const int old = RowHeight(s, d);
      // The cast to short makes -1 negative, so that -1 and 0 both return to the automatic height.
      // The answer is the height in effect before.
      d->itemHeight = static_cast<int>(static_cast<short>(wp)) > 0 ? static_cast<int>(wp) : 0;
      Changed(s, d);
      return old;
    }
    case TVM_SETIMAGELIST: {
      // Any type other than TVSIL_STATE means the normal list. The previous list goes back to the
      // caller and is not destroyed here.
      HIMAGELIST& slot = static_cast<int>(wp) == TVSIL_STATE ? d->stateList : d->normal;
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lp);
      Changed(s, d);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(static_cast<int>(wp) == TVSIL_STATE ? d->stateList : d->normal);
    case TVM_GETNEXTITEM: return static_cast<LRESULT>(Next(d, static_cast<HTREEITEM>(lp), static_cast<UINT>(wp)));
    case TVM_SELECTITEM:
      // Other codes are refused. For TVGN_CARET the answer is TRUE even if the selection did not
      // change; a handle of 0 clears it.
      if (wp != TVGN_CARET) return FALSE;
      Select(s, d, static_cast<HTREEITEM>(lp), TVC_UNKNOWN);
      return TRUE;
    case TVM_GETITEMW: return GetItem(d, reinterpret_cast<TVITEMW*>(lp));
    case TVM_SETITEMW: return SetItem(s, d, reinterpret_cast<const TVITEMW*>(lp));
    case TVM_GETITEMSTATE: {
      TvItem* it = Item(d, static_cast<HTREEITEM>(wp));
      return it ? static_cast<LRESULT>(it->state & static_cast<UINT>(lp)) : 0;
    }
    case TVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc) return FALSE;
      // The caller puts the item's handle into the first bytes of the rectangle, so it must be
      // read before the result overwrites them.
      const HTREEITEM h = *reinterpret_cast<const HTREEITEM*>(rc);
      const int row = RowOf(d, h);
      // An item under a closed ancestor has no row and gives FALSE; one that is merely scrolled
      // away gives a rectangle outside the client area.
      if (row < 0) return FALSE;
      RECT r = RowRect(s, d, row);
      if (wp) {
        HDC dc = GetDC(0);
        SelectObject(dc, s->font ? s->font : DefaultGuiFont());
        const RowParts p = Parts(s, d, h, dc);
        ReleaseDC(0, dc);
        r.left = p.label;
        r.right = p.labelRight;
      }
      *rc = r;
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* hi = reinterpret_cast<TVHITTESTINFO*>(lp);
      if (!hi) return 0;
      HitTest(s, d, hi);
      return static_cast<LRESULT>(hi->hItem);
    }
    case TVM_ENSUREVISIBLE: EnsureVisible(s, d, static_cast<HTREEITEM>(lp)); return TRUE;
    case TVM_SETBKCOLOR: {
      const COLORREF old = d->bk;
      d->bk = static_cast<COLORREF>(lp);
      InvalidateRect(hw, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    // CLR_NONE comes back as such when no colour was set, not the system colour used for painting.
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(d->bk);
    case TVM_SETTEXTCOLOR: {
      const COLORREF old = d->text;
      d->text = static_cast<COLORREF>(lp);
      InvalidateRect(hw, nullptr, TRUE);
      return static_cast<LRESULT>(old);
    }
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(d->text);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      Changed(s, d);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE: UpdateScroll(s, d); return 0;
    case WM_ERASEBKGND: {
      GdiBrush b;
      b.color = Bk(d);
      RECT rc{0, 0, ClientW(s), ClientH(s)};
      FillRect(reinterpret_cast<HDC>(wp), &rc, &b);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // A DC in wp means painting into the caller's DC, without BeginPaint and EndPaint.
      HDC dc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(hw, &ps);
      Paint(s, d, dc);
      if (!wp) EndPaint(hw, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return Click(s, d, msg, lp);
    case WM_KEYDOWN: return Key(s, d, wp);
    // Three rows per notch: a delta of -240 is two notches down and adds 6 to top.
    case WM_MOUSEWHEEL: SetTop(s, d, d->top - 3 * (GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA)); return 0;
    case WM_VSCROLL: SetTop(s, d, ScrollRequest(s, SB_VERT, wp, 1)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The colours of the selected row depend on the focus, so both changes need a redraw.
      InvalidateRect(hw, nullptr, TRUE);
      NMHDR hdr{};
      NotifyParent(s, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(hw, nullptr, TRUE); return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

// ---- CTreeCtrl -------------------------------------------------------------------------------------
BOOL CTreeCtrl::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "SysTreeView32", u"", style | WS_CHILD, rc, parent, id);
}
HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCTW* ins) {
  return static_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(ins)));
}
HTREEITEM CTreeCtrl::InsertItem(UINT mask, const WCHAR* text, int image, int selImage, UINT state, UINT stateMask,
                                LPARAM lParam, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTW ins{};
  ins.hParent = parent;
  ins.hInsertAfter = after;
  ins.item.mask = mask;
  // The cast is harmless: Insert reads the text and copies it into the item, so the caller's
  // buffer need not live on.
  ins.item.pszText = const_cast<WCHAR*>(text);
  ins.item.iImage = image;
  ins.item.iSelectedImage = selImage;
  ins.item.state = state;
  ins.item.stateMask = stateMask;
  ins.item.lParam = lParam;
  return InsertItem(&ins);
}
HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}
HTREEITEM CTreeCtrl::InsertItem(const WCHAR* text, int image, int selImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selImage, 0, 0, 0, parent, after);
}
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, static_cast<LPARAM>(item))); }
// TVI_ROOT makes Delete clear the whole tree, with a TVN_DELETEITEM for the items as usual.
BOOL CTreeCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, static_cast<LPARAM>(TVI_ROOT))); }
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, static_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::GetItem(TVITEMW* item) const {
  return static_cast<BOOL>(::SendMessage(m_hWnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::SetItem(TVITEMW* item) { return static_cast<BOOL>(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  // 0 may mean an unknown item as well as data that is 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMW it{};
  it.mask = TVIF_PARAM;
  it.hItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}
std::u16string CTreeCtrl::GetItemText(HTREEITEM item) const {
  // The size goes along as cchTextMax and bounds the copy, end zero included. An unknown item
  // gives an empty string.
  WCHAR buf[1024];
  buf[0] = 0;
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = buf;
  it.cchTextMax = 1024;
  return GetItem(&it) ? std::u16string(buf) : std::u16string();
}
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const WCHAR* text) {
  TVITEMW it{};
  it.mask = TVIF_TEXT;
  it.hItem = item;
  it.pszText = const_cast<WCHAR*>(text);
  return SetItem(&it);
}
BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selImage) const {
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  // On failure image and selImage keep the caller's values.
  if (!GetItem(&it)) return FALSE;
  image = it.iImage;
  selImage = it.iSelectedImage;
  return TRUE;
}
BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selImage) {
  TVITEMW it{};
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = item;
  it.iImage = image;
  it.iSelectedImage = selImage;
  return SetItem(&it);
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
}
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMW it{};
  it.mask = TVIF_STATE;
  it.hItem = item;
  it.state = state;
  it.stateMask = mask;
  return SetItem(&it);
}
BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  // Index 2 gives 1 and so TRUE, index 1 gives 0. Without a state image 0 - 1 wraps round in UINT
  // and is not 1 either, so the answer is FALSE.
  return ((GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) - 1) == 1 ? TRUE : FALSE;
}
BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  // The mask confines the change to the state image, so selection, bold and expansion stay as they
  // are.
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return static_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_GETNEXTITEM, code, static_cast<LPARAM>(item)));
}
BOOL CTreeCtrl::SelectItem(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_SELECTITEM, TVGN_CARET, static_cast<LPARAM>(item))); }
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) { return static_cast<BOOL>(SendMessage(TVM_ENSUREVISIBLE, 0, static_cast<LPARAM>(item))); }
HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  return static_cast<HTREEITEM>(::SendMessage(m_hWnd, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
HTREEITEM CTreeCtrl::HitTest(POINT pt, UINT* flags) const {
  TVHITTESTINFO hi{};
  hi.pt = pt;
  const HTREEITEM h = HitTest(&hi);
  if (flags) *flags = hi.flags;
  return h;
}
// Hands the item over inside rc, as TVM_GETITEMRECT expects; after FALSE rc therefore holds no
// usable rectangle. textOnly narrows the row to its label.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, RECT* rc, BOOL textOnly) const {
  if (!rc) return FALSE;
  *reinterpret_cast<HTREEITEM*>(rc) = item;
  return static_cast<BOOL>(::SendMessage(m_hWnd, TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rc)));
}
UINT CTreeCtrl::GetCount() const { return static_cast<UINT>(::SendMessage(m_hWnd, TVM_GETCOUNT, 0, 0)); }
COLORREF CTreeCtrl::SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(TVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
COLORREF CTreeCtrl::SetTextColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(TVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
COLORREF CTreeCtrl::GetBkColor() const { return static_cast<COLORREF>(::SendMessage(m_hWnd, TVM_GETBKCOLOR, 0, 0)); }
COLORREF CTreeCtrl::GetTextColor() const { return static_cast<COLORREF>(::SendMessage(m_hWnd, TVM_GETTEXTCOLOR, 0, 0)); }
HIMAGELIST CTreeCtrl::SetImageList(HIMAGELIST list, int type) {
  return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list)));
}
HIMAGELIST CTreeCtrl::GetImageList(int type) const {
  return reinterpret_cast<HIMAGELIST>(::SendMessage(m_hWnd, TVM_GETIMAGELIST, static_cast<WPARAM>(type), 0));
}
BOOL CTreeCtrl::SetIndent(UINT indent) { return static_cast<BOOL>(SendMessage(TVM_SETINDENT, indent, 0)); }
