// The list view window class ("SysListView32") in report mode: rows of texts with owner data
// and states, columns kept by its header child (placed with HDM_LAYOUT), fixed-height rows
// (with LVS_OWNERDRAWFIXED the height comes from WM_MEASUREITEM, asked again at every
// WM_WINDOWPOSCHANGED, and each row is painted by the parent through WM_DRAWITEM), custom
// drawing (NM_CUSTOMDRAW: control, item and sub-item stages with their colours and states),
// grid lines, hit tests, NM_CLICK / NM_RCLICK / NM_SETFOCUS, WM_SETREDRAW, keyboard, wheel,
// batches of rows appended at once (LVM_APPENDROWS, the layer's own)
// and Qt scroll bars (rows vertically, pixels horizontally). WM_PAINT with a device context
// in wParam paints into that context (double-buffered painting by an owner).
// In the small-icon (LVS_SMALLICON) and list (LVS_LIST) modes each item is a cell of its
// small icon and its first text, all cells as wide as the widest: small icons fill the
// client area row by row from the top left (column by column with LVS_ALIGNLEFT), the list
// fills it column by column; hit tests,
// item rectangles, clicks and custom drawing follow the cells (no header, no scrolling).
#include "platform/base/codepage.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"

namespace ui {

// One row of the list. texts is indexed by column and may be shorter than the number of columns;
// TextOf reads the absent ones as empty. An image of -1 means no icon, and data is the owner's
// value, handed back unchanged in notifications.
struct LvRow {
  std::vector<std::u16string> texts;
  LPARAM data = 0;
  UINT state = 0;
  int image = -1;
};

// The state of one list window, reached from its WndState through LV. The two scroll positions
// have different units: top is a row index, scrollX a number of pixels. Column count, widths and
// alignment are absent here because the header child holds them.
struct ListViewData : CtrlData {
  std::vector<LvRow> rows;
  HWND header = 0;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  // CLR_DEFAULT stands for "use bk", so changing the list's background then changes the cells too.
  COLORREF textBk = CLR_DEFAULT;
  DWORD ex = 0;
  // Used for owner-drawn lists alone; in the other cases RowHeight works the height out afresh
  // from font and icons.
  int rowHeight = 0;
  bool measured = false;
  int scrollX = 0;
  int top = 0;
  // The client y where row 0's area begins, written by Layout. Row positions, hit tests and the
  // page size all build on it, so a stale value shifts all of them; it is 0 without a shown
  // header.
  int headerBottom = 0;
  // While false, no repaint is requested and WM_PAINT draws no rows. Setting it back to true does
  // not request a repaint by itself, so the caller does that after a batch of changes.
  bool redraw = true;
  // A bare handle given by the owner through LVM_SETIMAGELIST; it has to remain valid while the
  // list paints or measures with it.
  HIMAGELIST small = nullptr;
};

namespace {

constexpr int kCellMargin = 6;

// The result belongs to the window and goes with it. After a call that can run the parent's code,
// check State(hwnd) and fetch the pointer again, as SelectOnly does.
ListViewData* LV(WndState* s) { return s->Ctrl<ListViewData>(); }
int ClientW(const WndState* s) { return s->rcClient.right - s->rcClient.left; }
int ClientH(const WndState* s) { return s->rcClient.bottom - s->rcClient.top; }
// The owner-draw bit counts in report mode alone; in the icon modes the list paints its cells
// itself even when the bit is set.
bool OwnerDraw(const WndState* s) { return (s->style & LVS_OWNERDRAWFIXED) && (s->style & LVS_TYPEMASK) == LVS_REPORT; }

int ColumnCount(ListViewData* d) {
  return d->header ? static_cast<int>(SendMessage(d->header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// A column the header does not know gives 0, so sums over columns simply gain nothing from it.
int ColumnWidth(ListViewData* d, int col) {
  HDITEMW hi{};
  hi.mask = HDI_WIDTH;
  if (!d->header || !SendMessage(d->header, HDM_GETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hi))) return 0;
  return hi.cxy;
}

int ColumnFormat(ListViewData* d, int col) {
  HDITEMW hi{};
  hi.mask = HDI_FORMAT;
  if (!d->header || !SendMessage(d->header, HDM_GETITEMW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&hi))) return 0;
  // The low two bits hold the alignment (left 0, right 1, centre 2); the other format flags are
  // cut off so the result can be compared with LVCFMT_ values.
  return hi.fmt & 0x3;
}

int TotalWidth(ListViewData* d) {
  int w = 0;
  for (int c = 0, n = ColumnCount(d); c < n; ++c) w += ColumnWidth(d, c);
  return w;
}

// Counts from the left edge of the content, before horizontal scrolling. With widths 100, 50 and
// 80, column 2 starts at 150; callers subtract scrollX to get a client position.
int ColumnLeft(ListViewData* d, int col) {
  int x = 0;
  for (int c = 0; c < col; ++c) x += ColumnWidth(d, c);
  return x;
}

// The request goes out with a default height already filled in, the font height plus 4, so this
// stands when the answer leaves itemHeight alone.
void Measure(WndState* s, ListViewData* d) {
  const int def = QFontMetrics(QFontOf(s->font)).height() + 4;
  MEASUREITEMSTRUCT mis{ODT_LISTVIEW, s->id, 0, 0, static_cast<UINT>(def), 0};
  SendMeasureItem(s, &mis);
  // At least 1, because the row height is used as a divisor in PerPage and HitTest.
  d->rowHeight = std::max(static_cast<int>(mis.itemHeight), 1);
  d->measured = true;
}

// Owner-drawn rows are measured once on first need and then reuse the stored height. Other rows
// take the larger of text and icon: a font height of 15 gives 19, which beats a 16-pixel icon (17)
// but not a 32-pixel one (33).
int RowHeight(WndState* s, ListViewData* d) {
  if (OwnerDraw(s)) {
    if (!d->measured) Measure(s, d);
    return d->rowHeight;
  }
  int cy = 0, cx = 0;
  if (d->small) ImageList_GetIconSize(d->small, &cx, &cy);
  return std::max(QFontMetrics(QFontOf(s->font)).height() + 4, cy + 1);
}

// Counts whole rows only: a client height of 300 under a 20-pixel header with 19-pixel rows gives
// 14. A window too small for one row gives 0, so the scrolling code raises it to 1 before using it
// as a step.
int PerPage(WndState* s, ListViewData* d) { return std::max((ClientH(s) - d->headerBottom) / RowHeight(s, d), 0); }

// Rows above top get a position above the header's lower edge, even a negative one. With the
// header ending at 20, a height of 19 and top at 10, row 12 starts at 20 + 2 * 19 = 58.
int RowTop(WndState* s, ListViewData* d, int i) { return d->headerBottom + (i - d->top) * RowHeight(s, d); }

// Spans all columns rather than the client width, and its left edge turns negative once the list
// is scrolled sideways.
RECT RowBounds(WndState* s, ListViewData* d, int i) {
  const int y = RowTop(s, d, i);
  return RECT{-d->scrollX, y, TotalWidth(d) - d->scrollX, y + RowHeight(s, d)};
}

RECT CellRect(WndState* s, ListViewData* d, int i, int col) {
  const int y = RowTop(s, d, i);
  const int x = ColumnLeft(d, col) - d->scrollX;
  return RECT{x, y, x + ColumnWidth(d, col), y + RowHeight(s, d)};
}

bool IconMode(const WndState* s) {
  const DWORD t = s->style & LVS_TYPEMASK;
  return t == LVS_SMALLICON || t == LVS_LIST;
}

const std::u16string& TextOf(const LvRow& r, int col);

// The cell of every item in the icon modes: icon, gap, the widest text and its margins.
int IconCellWidth(WndState* s, ListViewData* d) {
  const QFontMetrics fm(QFontOf(s->font));
  int w = 0;
  // Measured from all rows on each call, so there is no stored width to refresh when a text, the
  // font or the image list changes.
  for (const LvRow& r : d->rows) w = std::max(w, fm.horizontalAdvance(QString::fromUtf16(TextOf(r, 0).data(),
                                                                                         static_cast<qsizetype>(TextOf(r, 0).size()))));
  int cx = 0, cy = 0;
  if (d->small) ImageList_GetIconSize(d->small, &cx, &cy);
  // A 16-pixel icon and a widest text of 80 give 2 + 16 + 2 + 80 + 6 = 106. The cell is held to
  // the client width, and to at least 1 because IconCell divides by it.
  return std::clamp(2 + cx + 2 + w + kCellMargin, 1, std::max(ClientW(s), 1));
}

// Finds the place by division and remainder. Filling by columns with 5 cells per column puts item
// 7 in column 1, row 2; filling by rows with 3 cells per row puts it in row 2, column 1. Both
// counts are at least 1, so a tiny window still gives a valid divisor.
RECT IconCell(WndState* s, ListViewData* d, int i) {
  const int w = IconCellWidth(s, d), h = RowHeight(s, d);
  int col, row;
  if ((s->style & LVS_TYPEMASK) == LVS_LIST || (s->style & LVS_ALIGNLEFT)) {
    const int perCol = std::max(ClientH(s) / h, 1);
    col = i / perCol;
    row = i % perCol;
  } else {
    const int perRow = std::max(ClientW(s) / w, 1);
    col = i % perRow;
    row = i / perRow;
  }
  return RECT{col * w, row * h, col * w + w, row * h + h};
}

// Places the header for the current scroll position; the rows begin below it.
void Layout(WndState* s, ListViewData* d) {
  if (!d->header || !State(d->header)) return;
  // The offered area starts at -scrollX, which makes the header slide sideways together with the
  // columns beneath it.
  RECT rc{-d->scrollX, 0, ClientW(s), ClientH(s)};
  WINDOWPOS wp{};
  HDLAYOUT l{&rc, &wp};
  const bool shown = (s->style & LVS_TYPEMASK) == LVS_REPORT && !(s->style & LVS_NOCOLUMNHEADER);
  if (shown) {
    // The header answers through both structures: wp receives its own position, and rc.top is
    // moved down to where the remaining area begins.
    SendMessage(d->header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&l));
  } else {
    wp = WINDOWPOS{d->header, 0, 0, 0, 0, 0, 0};
  }
  d->headerBottom = shown ? rc.top : 0;
  // Looked up again because the layout message ran other window code since the check at the top.
  WndState* hs = State(d->header);
  if (!hs) return;
  const RECT want{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  // Paint calls this function each time, so the header is moved only when its place or visibility
  // really differs.
  if (!EqualRect(&want, &hs->rcWindow) || hs->visible != shown)
    SetWindowPos(d->header, 0, wp.x, wp.y, wp.cx, wp.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

void UpdateScroll(WndState* s, ListViewData* d) {
  // The icon modes do not scroll, so offsets left from report mode are cleared; otherwise they
  // would reappear on a switch back.
  if (IconMode(s)) {
    d->top = 0;
    d->scrollX = 0;
    Layout(s, d);
    return;
  }
  // Leaves before the header is placed; Paint calls Layout itself, so the header still gets its
  // position.
  if (s->style & LVS_NOSCROLL) return;
  const HWND h = s->hwnd;
  // As the system's list: when the rows and columns fit the client area without any bar, both
  // go, however they came (each bar narrows the room of the other and would keep it shown).
  const bool hadV = s->scroll && s->scroll->shown[SB_VERT], hadH = s->scroll && s->scroll->shown[SB_HORZ];
  if (hadV || hadH) {
    // The client size as it would be without bars. Say both bars take 17 and the client is 283 by
    // 183: the bare size is 300 by 200. Columns of 290 and rows ending at 191 fit that, so both
    // bars go, though neither measure fits beside the other's bar.
    const int bareW = ClientW(s) + (hadV ? ScrollBarExtent() : 0), bareH = ClientH(s) + (hadH ? ScrollBarExtent() : 0);
    const int rowsH = static_cast<int>(d->rows.size()) * RowHeight(s, d);
    if (d->headerBottom + rowsH <= bareH && TotalWidth(d) <= bareW) {
      d->top = 0;
      d->scrollX = 0;
      // An empty range and page make the scroll bar disappear. The checks after each call are
      // there because changing a bar can resize the window and run other code.
      SCROLLINFO none{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
      SetScrollInfo(h, SB_VERT, &none, TRUE);
      if (State(h)) SetScrollInfo(h, SB_HORZ, &none, TRUE);
      if (!State(h)) return;
    }
  }
  // Showing or hiding one bar changes the room for the other, so a second pass recomputes with the
  // new client size. The loop stops after the first pass if neither bar changed, and two passes
  // are the limit.
  for (int pass = 0; pass < 2 && State(h); ++pass) {
    const bool beforeV = s->scroll && s->scroll->shown[SB_VERT];
    const bool beforeH = s->scroll && s->scroll->shown[SB_HORZ];
    const int n = static_cast<int>(d->rows.size());
    const int page = std::max(PerPage(s, d), 1);
    // Keeps the last page full: with 50 rows and a page of 14, top is at most 36. This also pulls
    // the view back after rows were deleted.
    d->top = std::clamp(d->top, 0, std::max(n - page, 0));
    // With the range ending at n - 1, the bar's furthest position is n - page, the same limit as
    // for top. When all rows fit, range and page are 0 and the bar goes away.
    SCROLLINFO v{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, n > page ? n - 1 : 0,
                 static_cast<UINT>(n > page ? page : 0), d->top, 0};
    SetScrollInfo(h, SB_VERT, &v, TRUE);
    if (!State(h)) return;
    const int total = TotalWidth(d);
    d->scrollX = std::clamp(d->scrollX, 0, std::max(total - ClientW(s), 0));
    SCROLLINFO hz{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, total > ClientW(s) ? total - 1 : 0,
                  static_cast<UINT>(total > ClientW(s) ? ClientW(s) : 0), d->scrollX, 0};
    SetScrollInfo(h, SB_HORZ, &hz, TRUE);
    if (!State(h)) return;
    const bool nowV = s->scroll && s->scroll->shown[SB_VERT];
    const bool nowH = s->scroll && s->scroll->shown[SB_HORZ];
    // Done after the bars have settled, since a vertical bar changes the width the header is
    // given; the new headerBottom then feeds the next pass.
    Layout(s, d);
    if (nowV == beforeV && nowH == beforeH) break;
  }
}

void Invalidate(WndState* s, ListViewData* d) {
  if (d->redraw) InvalidateRect(s->hwnd, nullptr, TRUE);
}

// Indexes outside the list are ignored, so callers may pass one without checking.
void InvalidateRow(WndState* s, ListViewData* d, int i) {
  if (!d->redraw || i < 0 || i >= static_cast<int>(d->rows.size())) return;
  if (IconMode(s)) {
    const RECT c = IconCell(s, d, i);
    InvalidateRect(s->hwnd, &c, TRUE);
    return;
  }
  RECT r = RowBounds(s, d, i);
  // Widened to the full client width, so the strip to the right of the last column is repainted as
  // well.
  r.left = 0;
  r.right = ClientW(s);
  InvalidateRect(s->hwnd, &r, TRUE);
}

// Limits the position and stops if nothing changes, which spares a repaint at either end. Layout
// has to follow the new scrollX, or the headings would stay behind their columns.
void SetScrollX(WndState* s, ListViewData* d, int x) {
  const int maxX = std::max(TotalWidth(d) - ClientW(s), 0);
  x = std::clamp(x, 0, maxX);
  if (x == d->scrollX) return;
  d->scrollX = x;
  SetScrollPos(s->hwnd, SB_HORZ, x, TRUE);
  Layout(s, d);
  Invalidate(s, d);
}

// Takes a row index, limited so that the last page stays full. The header does not move
// vertically, so no layout is needed.
void SetTop(WndState* s, ListViewData* d, int top) {
  const int n = static_cast<int>(d->rows.size());
  top = std::clamp(top, 0, std::max(n - std::max(PerPage(s, d), 1), 0));
  if (top == d->top) return;
  d->top = top;
  SetScrollPos(s->hwnd, SB_VERT, top, TRUE);
  Invalidate(s, d);
}

// Scrolls by the least amount. With a page of 14 and top at 0, row 20 gives top 7, which makes row
// 20 the last full row; a row above the view becomes the first one.
void EnsureVisible(WndState* s, ListViewData* d, int i) {
  const int page = std::max(PerPage(s, d), 1);
  if (i < d->top) SetTop(s, d, i);
  else if (i >= d->top + page) SetTop(s, d, i - page + 1);
}

// Row and column under a client point; -1 when none.
void HitTest(WndState* s, ListViewData* d, LVHITTESTINFO* hi) {
  hi->iItem = -1;
  hi->iSubItem = -1;
  hi->flags = LVHT_NOWHERE;
  const POINT pt = hi->pt;
  if (IconMode(s)) {
    for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
      const RECT c = IconCell(s, d, i);
      if (!PtInRect(&c, pt)) continue;
      hi->iItem = i;
      hi->iSubItem = 0;
      hi->flags = LVHT_ONITEMLABEL;
      return;
    }
    return;
  }
  if (pt.y < d->headerBottom) {
    hi->flags = LVHT_ABOVE;
    return;
  }
  // The point is at or below the header here, so the division cannot go negative. With the header
  // ending at 20, a row height of 19 and top at 10, y = 58 gives row 12.
  const int row = d->top + (pt.y - d->headerBottom) / RowHeight(s, d);
  const int x = pt.x + d->scrollX;
  int left = 0;
  for (int c = 0, n = ColumnCount(d); c < n; ++c) {
    const int w = ColumnWidth(d, c);
    if (x >= left && x < left + w) {
      hi->iSubItem = c;
      break;
    }
    left += w;
  }
  // Below the last row iItem stays -1, though iSubItem may already name the column under the
  // point.
  if (row >= static_cast<int>(d->rows.size())) return;
  // Beside the columns no row is reported, even when one lies at this height, so a click there
  // counts as a click on empty space.
  if (hi->iSubItem < 0) {
    hi->flags = LVHT_TORIGHT;
    return;
  }
  hi->iItem = row;
  hi->flags = LVHT_ONITEMLABEL;
}

// Returns a reference in both cases; the static empty string gives absent texts something that
// outlives the call.
const std::u16string& TextOf(const LvRow& r, int col) {
  static const std::u16string empty;
  return col >= 0 && col < static_cast<int>(r.texts.size()) ? r.texts[static_cast<size_t>(col)] : empty;
}

// The focus mark is reported only while this window has the keyboard focus, although the row keeps
// its LVIS_FOCUSED bit.
UINT DrawState(WndState* s, const LvRow& r) {
  UINT st = 0;
  if (r.state & LVIS_SELECTED) st |= CDIS_SELECTED;
  if ((r.state & LVIS_FOCUSED) && GetFocus() == s->hwnd) st |= CDIS_FOCUS;
  return st;
}

// Takes colours and state from cd rather than from the row, so what the parent changed during
// custom drawing takes effect here. In the icon modes the cell is the whole item and col is 0.
void PaintCell(WndState* s, ListViewData* d, HDC dc, int i, int col, const NMLVCUSTOMDRAW& cd) {
  const LvRow& r = d->rows[static_cast<size_t>(i)];
  RECT cell = IconMode(s) ? IconCell(s, d, i) : CellRect(s, d, i, col);
  const bool focused = GetFocus() == s->hwnd;
  // Uses the state in cd, so a parent that clears CDIS_SELECTED there gets the row without a
  // highlight. Column 0 alone is marked unless full-row selection is on, and an unfocused list
  // shows the mark only with LVS_SHOWSELALWAYS.
  const bool highlight = (cd.nmcd.uItemState & CDIS_SELECTED) && (col == 0 || (d->ex & LVS_EX_FULLROWSELECT)) &&
                         (focused || (s->style & LVS_SHOWSELALWAYS));
  COLORREF bk = cd.clrTextBk, fg = cd.clrText;
  if (highlight) {
    bk = focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    fg = focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
  }
  // CLR_NONE leaves in place whatever was painted underneath.
  if (bk != CLR_NONE) {
    GdiBrush b;
    b.color = bk;
    FillRect(dc, &cell, &b);
  }
  RECT tr = cell;
  tr.left += (col == 0 ? 2 : kCellMargin);
  if (col == 0 && d->small && r.image >= 0) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(d->small, &cx, &cy);
    // Centred vertically: a 16-pixel icon in a 33-pixel row starts 8 pixels down. The text then
    // begins 2 pixels after the icon.
    ImageList_Draw(d->small, r.image, dc, tr.left, cell.top + (cell.bottom - cell.top - cy) / 2, ILD_TRANSPARENT);
    tr.left += cx + 2;
  }
  tr.right -= kCellMargin;
  SelectObject(dc, s->font ? s->font : DefaultGuiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, fg);
  UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  const int align = ColumnFormat(d, col);
  if (align == LVCFMT_RIGHT) fmt |= DT_RIGHT;
  if (align == LVCFMT_CENTER) fmt |= DT_CENTER;
  const std::u16string& t = TextOf(r, col);
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, fmt);
}

void PaintGrid(WndState* s, ListViewData* d, HDC dc) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xD8, 0xD8, 0xD8));
  HGDIOBJ old = SelectObject(dc, pen);
  const int rh = RowHeight(s, d);
  // Draws on the last pixel line of each row and goes on below the last row to the bottom edge.
  // With the header ending at 20 and rows of 19, the first line is at y = 38.
  for (int y = d->headerBottom + rh - 1; y < ClientH(s); y += rh) {
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, ClientW(s), y);
  }
  int x = -d->scrollX;
  for (int c = 0, n = ColumnCount(d); c < n; ++c) {
    x += ColumnWidth(d, c);
    MoveToEx(dc, x - 1, d->headerBottom, nullptr);
    LineTo(dc, x - 1, ClientH(s));
  }
  // The former pen goes back first, since a pen must not be deleted while it is selected into a
  // context.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Paints in one of two ways: owner-drawn rows go to the parent one by one, other lists run the
// custom-draw stages around PaintCell. The parent's code runs in between, hence the repeated
// State(h) checks.
void Paint(WndState* s, ListViewData* d, HDC dc) {
  const HWND h = s->hwnd;
  Layout(s, d);
  if (!State(h)) return;
  const int n = static_cast<int>(d->rows.size());
  const int rh = RowHeight(s, d);
  const bool icons = IconMode(s);
  const int first = icons ? 0 : d->top;
  // The extra row covers one that is partly visible at the bottom: a height of 280 with 19-pixel
  // rows holds 14 full rows, so up to 15 are painted.
  const int last = icons ? n : std::min(n, d->top + (ClientH(s) - d->headerBottom) / std::max(rh, 1) + 1);
  if (OwnerDraw(s)) {
    for (int i = d->top; i < last && State(h); ++i) {
      const LvRow& r = d->rows[static_cast<size_t>(i)];
      UINT st = (r.state & LVIS_SELECTED) ? UINT{ODS_SELECTED} : 0u;
      if ((r.state & LVIS_FOCUSED) && GetFocus() == h) st |= ODS_FOCUS;
      DRAWITEMSTRUCT dis{ODT_LISTVIEW, s->id, static_cast<UINT>(i), ODA_DRAWENTIRE, st, h, dc, RowBounds(s, d, i),
                         static_cast<std::uintptr_t>(r.data)};
      // Goes straight to the parent's window procedure with the control id, and the parent
      // reflects it back to the control object, which ends in CListCtrl::DrawItem.
      if (WndState* p = State(s->parent)) Dispatch(p, WM_DRAWITEM, s->id, reinterpret_cast<LPARAM>(&dis));
    }
    if (State(h) && (d->ex & LVS_EX_GRIDLINES)) PaintGrid(s, d, dc);
    return;
  }
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = RECT{0, 0, ClientW(s), ClientH(s)};
  cd.clrText = d->text;
  cd.clrTextBk = d->textBk == CLR_DEFAULT ? d->bk : d->textBk;
  // The answer to this first stage steers the rest: whether the rows are painted at all, whether
  // each is announced, and whether a closing stage is sent.
  const LRESULT pre = NotifyParent(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  if (!State(h)) return;
  if (!(pre & CDRF_SKIPDEFAULT)) {
    for (int i = first; i < last && State(h); ++i) {
      const LvRow& r = d->rows[static_cast<size_t>(i)];
      NMLVCUSTOMDRAW it{};
      it.nmcd.hdc = dc;
      it.nmcd.rc = icons ? IconCell(s, d, i) : RowBounds(s, d, i);
      it.nmcd.dwItemSpec = static_cast<std::uintptr_t>(i);
      it.nmcd.uItemState = DrawState(s, r);
      it.nmcd.lItemlParam = r.data;
      it.clrText = d->text;
      it.clrTextBk = d->textBk == CLR_DEFAULT ? d->bk : d->textBk;
      it.clrFace = it.clrTextBk;
      LRESULT ir = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        it.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        ir = NotifyParent(s, NM_CUSTOMDRAW, &it.nmcd.hdr);
        // The parent may have removed rows or closed the list while handling the stage, so window
        // and index are checked again before the row is used.
        if (!State(h) || i >= static_cast<int>(d->rows.size())) return;
      }
      if (ir & CDRF_SKIPDEFAULT) continue;
      // Kept after the item stage so that the parent's change to the row's state counts. Each
      // sub-item starts from it again, so a state set for one cell does not spread to the next,
      // unlike the colours.
      const UINT rowState = it.nmcd.uItemState;
      for (int c = 0, nc = icons ? 1 : ColumnCount(d); c < nc && State(h); ++c) {
        it.iSubItem = c;
        it.nmcd.uItemState = rowState;
        if (ir & CDRF_NOTIFYSUBITEMDRAW) {
          // The colours a sub-item stage set stay for the next sub-item, as the system's do.
          it.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
          it.nmcd.rc = icons ? IconCell(s, d, i) : CellRect(s, d, i, c);
          const LRESULT sr = NotifyParent(s, NM_CUSTOMDRAW, &it.nmcd.hdr);
          if (!State(h) || i >= static_cast<int>(d->rows.size())) return;
          if (sr & CDRF_SKIPDEFAULT) continue;
        }
        PaintCell(s, d, dc, i, c, it);
      }
      if (ir & CDRF_NOTIFYPOSTPAINT) {
        it.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        // The sub-item stages narrowed the rectangle to single cells, so it is set back to the
        // whole item.
        it.nmcd.rc = icons ? IconCell(s, d, i) : RowBounds(s, d, i);
        NotifyParent(s, NM_CUSTOMDRAW, &it.nmcd.hdr);
      }
    }
  }
  if (!State(h)) return;
  if (!icons && (d->ex & LVS_EX_GRIDLINES)) PaintGrid(s, d, dc);
  // Comes last, so whatever the parent draws here lies over the rows and the grid lines.
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    NotifyParent(s, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  }
}

// A row's state set; a change is told to the parent (LVN_ITEMCHANGED), which may change the
// list meanwhile. False when the list went away.
bool SetRowState(HWND h, int i, UINT state) {
  WndState* s = State(h);
  ListViewData* d = s ? LV(s) : nullptr;
  // An index without a row is no failure: the result is true as long as the list exists, so loops
  // that call this can go on.
  if (!d || i < 0 || i >= static_cast<int>(d->rows.size())) return d != nullptr;
  LvRow& r = d->rows[static_cast<size_t>(i)];
  // An unchanged state causes neither a repaint nor a notification.
  if (r.state == state) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = r.state;
  nm.uNewState = state;
  nm.uChanged = LVIF_STATE;
  nm.lParam = r.data;
  // Stored before the parent is told, so a parent that queries the row in its handler sees the new
  // state. After the notification r is no longer touched, since the rows may have been moved or
  // removed.
  r.state = state;
  InvalidateRow(s, d, i);
  NotifyParent(s, LVN_ITEMCHANGED, &nm.hdr);
  return State(h) != nullptr;
}

// The row selected and focused alone: the others lose their marks first, then the row gets
// them, each change told as it happens.
void SelectOnly(WndState* s, ListViewData* d, int row) {
  const HWND h = s->hwnd;
  constexpr UINT kMarks = LVIS_SELECTED | LVIS_FOCUSED;
  // The row count is read again on each round because the parent may delete rows while being told.
  // A row of -1 matches none, so all marks are cleared.
  for (int i = 0; i < static_cast<int>(d->rows.size()); ++i) {
    if (i == row || !(d->rows[static_cast<size_t>(i)].state & kMarks)) continue;
    if (!SetRowState(h, i, d->rows[static_cast<size_t>(i)].state & ~kMarks)) return;
    // The notification may have replaced nothing or a great deal; both pointers are fetched anew
    // from the handle, which SetRowState just reported as alive.
    s = State(h);
    d = LV(s);
  }
  if (row >= 0 && row < static_cast<int>(d->rows.size()))
    SetRowState(h, row, d->rows[static_cast<size_t>(row)].state | kMarks);
}

// Acts on the press: focus first, then selection, then scrolling, and the notification last, so
// the parent already finds the clicked row selected.
LRESULT Click(WndState* s, ListViewData* d, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  if (GetFocus() != h) SetFocus(h);
  if (!State(h)) return 0;
  LVHITTESTINFO hi{};
  hi.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  HitTest(s, d, &hi);
  if (hi.pt.y < d->headerBottom) return 0;
  // A double-click skips the selection, as the press before it has already made it. A press on
  // empty space has iItem -1 and clears the selection.
  if (msg != WM_LBUTTONDBLCLK) {
    SelectOnly(s, d, hi.iItem);
    if (!(s = State(h))) return 0;
    d = LV(s);
    // The index was found before the selection was reported, so it is checked against the present
    // number of rows.
    if (hi.iItem >= 0 && hi.iItem < static_cast<int>(d->rows.size())) EnsureVisible(s, d, hi.iItem);
  }
  NMITEMACTIVATE ia{};
  ia.iItem = hi.iItem;
  ia.iSubItem = hi.iSubItem;
  ia.ptAction = hi.pt;
  ia.uKeyFlags = static_cast<UINT>(wp);
  const UINT code = msg == WM_RBUTTONDOWN ? NM_RCLICK : msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK;
  NotifyParent(s, code, &ia.hdr);
  return 0;
}

// Left, Right and Return work on an empty list too, as they are handled before the row count is
// looked at; the other keys move the focused row.
LRESULT Key(WndState* s, ListViewData* d, WPARAM vk) {
  const int n = static_cast<int>(d->rows.size());
  switch (vk) {
    case VK_LEFT: SetScrollX(s, d, d->scrollX - 16); return 0;
    case VK_RIGHT: SetScrollX(s, d, d->scrollX + 16); return 0;
    case VK_RETURN: {
      NMHDR hdr{};
      NotifyParent(s, NM_RETURN, &hdr);
      return 0;
    }
    default: break;
  }
  if (n == 0) return 0;
  // Stays -1 when no row has the focus. Down then gives row 0, and Page Down with a page of 14
  // gives row 13 if there are that many.
  int cur = -1;
  for (int i = 0; i < n; ++i)
    if (d->rows[static_cast<size_t>(i)].state & LVIS_FOCUSED) cur = i;
  const int page = std::max(PerPage(s, d), 1);
  int next = cur;
  switch (vk) {
    case VK_UP: next = std::max(cur - 1, 0); break;
    case VK_DOWN: next = std::min(cur + 1, n - 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = n - 1; break;
    case VK_PRIOR: next = std::max(cur - page, 0); break;
    case VK_NEXT: next = std::min(cur + page, n - 1); break;
    // Other keys leave here, before the selection would be touched.
    default: return 0;
  }
  if (next < 0) next = 0;
  const HWND h = s->hwnd;
  SelectOnly(s, d, next);
  if (!(s = State(h))) return 0;
  d = LV(s);
  if (next < static_cast<int>(d->rows.size())) EnsureVisible(s, d, next);
  return 0;
}

int InsertRow(WndState* s, ListViewData* d, const LVITEMW* it) {
  if (!it) return -1;
  LvRow r;
  // A null text or the callback marker leaves the row without texts, which reads as an empty
  // string.
  if ((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKW) r.texts.emplace_back(it->pszText);
  if (it->mask & LVIF_PARAM) r.data = it->lParam;
  if (it->mask & LVIF_STATE) r.state = it->state & it->stateMask;
  if (it->mask & LVIF_IMAGE) r.image = it->iImage;
  const int n = static_cast<int>(d->rows.size());
  // An index past the end appends: in a list of 5 rows, 100 becomes 5. The caller should therefore
  // use the returned index, not the one it asked for.
  const int i = std::clamp(it->iItem, 0, n);
  d->rows.insert(d->rows.begin() + i, std::move(r));
  UpdateScroll(s, d);
  Invalidate(s, d);
  return i;
}

// A batch at the end: the rows first, then one scroll update (which lays the header out) and
// one repaint, however many rows it holds.
int AppendRows(WndState* s, ListViewData* d, LVROW* rows, int count) {
  // A count of 0 is valid and returns the present number of rows, the index the next row would
  // get.
  if (count < 0 || (!rows && count > 0)) return -1;
  const int first = static_cast<int>(d->rows.size());
  d->rows.reserve(d->rows.size() + static_cast<std::size_t>(count));
  for (int k = 0; k < count; ++k) {
    LvRow r;
    // Moves the strings out of the caller's array instead of copying them. The rows keep the
    // default state and have no icon, as the batch carries texts and data only.
    r.texts = std::move(rows[k].texts);
    r.data = rows[k].lParam;
    d->rows.push_back(std::move(r));
  }
  if (count > 0) {
    UpdateScroll(s, d);
    Invalidate(s, d);
  }
  return first;
}

BOOL SetRow(WndState* s, ListViewData* d, const LVITEMW* it) {
  if (!it || it->iItem < 0 || it->iItem >= static_cast<int>(d->rows.size())) return FALSE;
  LvRow& r = d->rows[static_cast<size_t>(it->iItem)];
  if ((it->mask & LVIF_TEXT) && it->iSubItem >= 0) {
    // Grows the row on demand: setting sub-item 3 on a row with one text makes four, with 1 and 2
    // empty.
    if (r.texts.size() <= static_cast<size_t>(it->iSubItem)) r.texts.resize(static_cast<size_t>(it->iSubItem) + 1);
    r.texts[static_cast<size_t>(it->iSubItem)] = it->pszText && it->pszText != LPSTR_TEXTCALLBACKW ? it->pszText : u"";
  }
  // Data, state and icon belong to the whole row, so they are accepted with sub-item 0 alone.
  if (it->iSubItem == 0) {
    if (it->mask & LVIF_PARAM) r.data = it->lParam;
    // Replaces the bits in stateMask and keeps the rest. This path sends no LVN_ITEMCHANGED;
    // SetRowState is the one that does.
    if (it->mask & LVIF_STATE) r.state = (r.state & ~it->stateMask) | (it->state & it->stateMask);
    if (it->mask & LVIF_IMAGE) r.image = it->iImage;
  }
  InvalidateRow(s, d, it->iItem);
  return TRUE;
}

// Fills just the fields the mask names. Text goes into the caller's own buffer with cchTextMax as
// its limit, and the state is cut to the bits in stateMask.
BOOL GetRow(ListViewData* d, LVITEMW* it) {
  if (!it || it->iItem < 0 || it->iItem >= static_cast<int>(d->rows.size())) return FALSE;
  const LvRow& r = d->rows[static_cast<size_t>(it->iItem)];
  if ((it->mask & LVIF_TEXT) && it->pszText && it->cchTextMax > 0)
    wcsncpy16(it->pszText, static_cast<size_t>(it->cchTextMax), TextOf(r, it->iSubItem));
  if (it->mask & LVIF_PARAM) it->lParam = r.data;
  if (it->mask & LVIF_STATE) it->state = r.state & it->stateMask;
  if (it->mask & LVIF_IMAGE) it->iImage = r.image;
  return TRUE;
}

}  // namespace

LRESULT ListViewProc(WndState* s, UINT msg, WPARAM wp, LPARAM lp) {
  const HWND h = s->hwnd;
  ListViewData* d = LV(s);
  // The number of rows on entry. Branches that notify the parent have to read the size again, as
  // LVM_SETITEMSTATE does.
  const int n = static_cast<int>(d->rows.size());
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  switch (msg) {
    case WM_CREATE:
      // Created with no size; Layout gives it its place once the list knows its own client area.
      d->header = CreateCore(0, "SysHeader32", u"", WS_CHILD | HDS_HORZ | HDS_BUTTONS, RECT{0, 0, 0, 0}, h, 0, nullptr);
      if (!State(h)) return -1;
      if (d->header) SendMessage(d->header, WM_SETFONT, reinterpret_cast<WPARAM>(s->font), 0);
      Layout(s, d);
      return 0;
    case LVM_GETBKCOLOR: return static_cast<LRESULT>(d->bk);
    case LVM_SETBKCOLOR:
      d->bk = static_cast<COLORREF>(lp);
      Invalidate(s, d);
      return TRUE;
    case LVM_GETTEXTCOLOR: return static_cast<LRESULT>(d->text);
    case LVM_SETTEXTCOLOR:
      d->text = static_cast<COLORREF>(lp);
      Invalidate(s, d);
      return TRUE;
    case LVM_GETTEXTBKCOLOR: return static_cast<LRESULT>(d->textBk);
    case LVM_SETTEXTBKCOLOR:
      d->textBk = static_cast<COLORREF>(lp);
      Invalidate(s, d);
      return TRUE;
    // Hands the former list back to the caller, who can then decide what becomes of it.
    case LVM_SETIMAGELIST: {
      HIMAGELIST old = d->small;
      d->small = reinterpret_cast<HIMAGELIST>(lp);
      Invalidate(s, d);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST: return reinterpret_cast<LRESULT>(d->small);
    case LVM_GETITEMCOUNT: return n;
    case LVM_INSERTITEMW: return InsertRow(s, d, reinterpret_cast<const LVITEMW*>(lp));
    case LVM_APPENDROWS: return AppendRows(s, d, reinterpret_cast<LVROW*>(lp), static_cast<int>(wp));
    case LVM_SETITEMW: return SetRow(s, d, reinterpret_cast<const LVITEMW*>(lp));
    case LVM_GETITEMW: return GetRow(d, reinterpret_cast<LVITEMW*>(lp));
    case LVM_SETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it) return FALSE;
      // Works on a copy so the caller's structure stays as it was. Row and mask are set here, so
      // the caller fills in just iSubItem and pszText.
      LVITEMW copy = *it;
      copy.iItem = static_cast<int>(wp);
      copy.mask = LVIF_TEXT;
      return SetRow(s, d, &copy);
    }
    case LVM_GETITEMTEXTW: {
      auto* it = reinterpret_cast<LVITEMW*>(lp);
      if (!it || !valid(wp) || !it->pszText || it->cchTextMax <= 0) return 0;
      return static_cast<LRESULT>(wcsncpy16(it->pszText, static_cast<size_t>(it->cchTextMax), TextOf(d->rows[wp], it->iSubItem)));
    }
    case LVM_DELETEITEM:
      if (!valid(wp)) return FALSE;
      d->rows.erase(d->rows.begin() + static_cast<std::ptrdiff_t>(wp));
      UpdateScroll(s, d);
      Invalidate(s, d);
      return TRUE;
    case LVM_DELETEALLITEMS:
      d->rows.clear();
      d->top = 0;
      UpdateScroll(s, d);
      Invalidate(s, d);
      return TRUE;
    case LVM_SETITEMSTATE: {
      const auto* it = reinterpret_cast<const LVITEMW*>(lp);
      if (!it) return FALSE;
      // A wParam of -1 means all rows; other values must name an existing row.
      const int from = static_cast<int>(wp) == -1 ? 0 : static_cast<int>(wp);
      const int to = static_cast<int>(wp) == -1 ? n - 1 : static_cast<int>(wp);
      if (static_cast<int>(wp) != -1 && !valid(wp)) return FALSE;
      // Copied first because the parent's code runs between rows; this way all of them get the
      // same bits.
      const LVITEMW item = *it;
      const HWND h = s->hwnd;
      for (int i = from; i <= to; ++i) {
        s = State(h);
        d = s ? LV(s) : nullptr;
        if (!d || i >= static_cast<int>(d->rows.size())) break;
        const UINT old = d->rows[static_cast<size_t>(i)].state;
        if (!SetRowState(h, i, (old & ~item.stateMask) | (item.state & item.stateMask))) break;
      }
      return TRUE;
    }
    case LVM_GETITEMSTATE: return valid(wp) ? static_cast<LRESULT>(d->rows[wp].state & static_cast<UINT>(lp)) : 0;
    case LVM_GETSELECTEDCOUNT: {
      int c = 0;
      for (const LvRow& r : d->rows) c += (r.state & LVIS_SELECTED) ? 1 : 0;
      return c;
    }
    case LVM_GETNEXTITEM: {
      const UINT flags = static_cast<UINT>(lp);
      // Starts after the given row, so -1 includes row 0. With both the selected and the focused
      // flag set, a row matching either one is returned.
      for (int i = static_cast<int>(wp) + 1; i < n; ++i) {
        const UINT st = d->rows[static_cast<size_t>(i)].state;
        if (flags == LVNI_ALL || ((flags & LVNI_SELECTED) && (st & LVIS_SELECTED)) ||
            ((flags & LVNI_FOCUSED) && (st & LVIS_FOCUSED)))
          return i;
      }
      return -1;
    }
    case LVM_GETITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc || !valid(wp)) return FALSE;
      // The rectangle carries a request in: left holds the LVIR_ code and must be read before the
      // result overwrites it. In report mode, codes other than LVIR_BOUNDS give the cell of column
      // 0.
      const int code = rc->left;
      if (IconMode(s)) {
        *rc = IconCell(s, d, static_cast<int>(wp));
        return TRUE;
      }
      *rc = code == LVIR_BOUNDS ? RowBounds(s, d, static_cast<int>(wp)) : CellRect(s, d, static_cast<int>(wp), 0);
      return TRUE;
    }
    case LVM_GETSUBITEMRECT: {
      auto* rc = reinterpret_cast<RECT*>(lp);
      if (!rc || !valid(wp)) return FALSE;
      // On entry top holds the sub-item and left the code. Sub-item 0 with LVIR_BOUNDS means the
      // whole row rather than its first cell.
      const int sub = rc->top, code = rc->left;
      if (sub < 0 || sub >= ColumnCount(d)) return FALSE;
      *rc = (sub == 0 && code == LVIR_BOUNDS) ? RowBounds(s, d, static_cast<int>(wp)) : CellRect(s, d, static_cast<int>(wp), sub);
      return TRUE;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* hi = reinterpret_cast<LVHITTESTINFO*>(lp);
      if (!hi) return -1;
      HitTest(s, d, hi);
      return hi->iItem;
    }
    case LVM_ENSUREVISIBLE:
      if (!valid(wp)) return FALSE;
      EnsureVisible(s, d, static_cast<int>(wp));
      return TRUE;
    case LVM_SCROLL:
      if (static_cast<int>(wp) != 0) SetScrollX(s, d, d->scrollX + static_cast<int>(wp));
      if (static_cast<int>(lp) != 0) {
        const int rh = RowHeight(s, d), dy = static_cast<int>(lp);
        // Rounds away from zero so that a small distance still moves the list: with 19-pixel rows,
        // 20 pixels give 2 rows and -1 gives one row up.
        SetTop(s, d, d->top + (dy > 0 ? (dy + rh - 1) / rh : -((-dy + rh - 1) / rh)));
      }
      return TRUE;
    case LVM_REDRAWITEMS:
      // Both ends are limited to existing rows, so an oversized range costs nothing extra.
      for (int i = std::max(static_cast<int>(wp), 0); i <= static_cast<int>(lp) && i < n; ++i) InvalidateRow(s, d, i);
      return TRUE;
    case LVM_GETTOPINDEX: return d->top;
    case LVM_GETCOUNTPERPAGE: return PerPage(s, d);
    case LVM_INSERTCOLUMNW: {
      const auto* col = reinterpret_cast<const LVCOLUMNW*>(lp);
      if (!col || !d->header) return -1;
      HDITEMW hi{};
      hi.mask = HDI_FORMAT | HDI_WIDTH;
      hi.fmt = ((col->mask & LVCF_FMT) ? (col->fmt & 0x3) : LVCFMT_LEFT) | HDF_STRING;
      hi.cxy = (col->mask & LVCF_WIDTH) ? col->cx : 0;
      if ((col->mask & LVCF_TEXT) && col->pszText) {
        hi.mask |= HDI_TEXT;
        hi.pszText = col->pszText;
      }
      // The header decides the final index, and the texts are shifted by that answer rather than
      // by wp. Texts stay where they are for an insertion at 0.
      const int i = static_cast<int>(SendMessage(d->header, HDM_INSERTITEMW, wp, reinterpret_cast<LPARAM>(&hi)));
      if (!State(h)) return -1;
      // The rows' texts move with the new column.
      if (i >= 1)
        for (LvRow& r : d->rows)
          if (r.texts.size() > static_cast<size_t>(i)) r.texts.insert(r.texts.begin() + i, std::u16string());
      UpdateScroll(s, d);
      Invalidate(s, d);
      return i;
    }
    case LVM_DELETECOLUMN: {
      // The header goes first: if it refuses the index, the rows' texts remain untouched and still
      // match the columns.
      if (!d->header || !SendMessage(d->header, HDM_DELETEITEM, wp, 0)) return FALSE;
      for (LvRow& r : d->rows)
        if (r.texts.size() > wp) r.texts.erase(r.texts.begin() + static_cast<std::ptrdiff_t>(wp));
      UpdateScroll(s, d);
      Invalidate(s, d);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: return ColumnWidth(d, static_cast<int>(wp));
    case LVM_SETCOLUMNWIDTH: {
      HDITEMW hi{};
      hi.mask = HDI_WIDTH;
      // The width travels in the low word, which is how CListCtrl::SetColumnWidth packs it.
      hi.cxy = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lp)));
      if (!d->header || !SendMessage(d->header, HDM_SETITEMW, wp, reinterpret_cast<LPARAM>(&hi))) return FALSE;
      UpdateScroll(s, d);
      Invalidate(s, d);
      return TRUE;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(lp);
      if (!col || !d->header) return FALSE;
      HDITEMW hi{};
      // Translates the column mask into the header's mask, so the header reads or fills the named
      // fields alone.
      if (col->mask & LVCF_WIDTH) hi.mask |= HDI_WIDTH;
      if (col->mask & LVCF_FMT) hi.mask |= HDI_FORMAT;
      if (col->mask & LVCF_TEXT) hi.mask |= HDI_TEXT;
      if (msg == LVM_SETCOLUMNW) {
        hi.cxy = col->cx;
        hi.fmt = (col->fmt & 0x3) | HDF_STRING;
        hi.pszText = col->pszText;
        const BOOL ok = static_cast<BOOL>(SendMessage(d->header, HDM_SETITEMW, wp, reinterpret_cast<LPARAM>(&hi)));
        UpdateScroll(s, d);
        Invalidate(s, d);
        return ok;
      }
      // The caller's buffer is passed on directly, so the header writes the heading text into it
      // without a copy in between.
      hi.pszText = col->pszText;
      hi.cchTextMax = col->cchTextMax;
      if (!SendMessage(d->header, HDM_GETITEMW, wp, reinterpret_cast<LPARAM>(&hi))) return FALSE;
      col->cx = hi.cxy;
      col->fmt = hi.fmt & 0x3;
      return TRUE;
    }
    case LVM_GETHEADER: return static_cast<LRESULT>(d->header);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = d->ex;
      // A mask of 0 means all bits. With grid lines and full-row selection on, a mask of grid
      // lines and a value of 0 switches off the grid lines and leaves the other.
      const DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFFu;
      d->ex = (d->ex & ~mask) | (static_cast<DWORD>(lp) & mask);
      Invalidate(s, d);
      return static_cast<LRESULT>(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return static_cast<LRESULT>(d->ex);
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      if (d->header) SendMessage(d->header, WM_SETFONT, wp, lp);
      // A new font changes the row height and with it the page size, so the scroll range is worked
      // out again; lp says whether to repaint.
      UpdateScroll(s, d);
      if (lp) Invalidate(s, d);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETREDRAW: d->redraw = wp != 0; return 0;
    case WM_WINDOWPOSCHANGED: {
      // The default handling comes first so that the later steps see the new size. Measuring
      // precedes the scroll update, which needs the row height, and each step may run the parent's
      // code, hence the checks.
      const LRESULT r = DefaultProc(s, msg, wp, lp);
      if (!State(h)) return r;
      if (OwnerDraw(s)) Measure(s, d);
      if (State(h)) UpdateScroll(s, d);
      if (State(h)) Invalidate(s, d);
      return r;
    }
    case WM_SIZE: UpdateScroll(s, d); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: {
      GdiBrush b;
      b.color = d->bk;
      RECT rc{0, 0, ClientW(s), ClientH(s)};
      // Fills the whole client area with the list's colour; returning 1 tells the system that the
      // erasing is done.
      FillRect(reinterpret_cast<HDC>(wp), &rc, &b);
      return 1;
    }
    case WM_PAINT: {
      if (wp) {
        // A given context is painted without BeginPaint, so this path leaves the window's update
        // region alone.
        if (d->redraw) Paint(s, d, reinterpret_cast<HDC>(wp));
        return 0;
      }
      PAINTSTRUCT ps;
      // Runs even when redraw is off, because BeginPaint validates the region; without it the
      // system would keep sending WM_PAINT.
      HDC dc = BeginPaint(h, &ps);
      if (d->redraw) Paint(s, d, dc);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK: return Click(s, d, msg, wp, lp);
    case WM_KEYDOWN: return Key(s, d, wp);
    // Three rows per wheel notch, upwards for a positive delta. The division drops parts of a
    // notch, so a delta smaller than WHEEL_DELTA moves nothing.
    case WM_MOUSEWHEEL: SetTop(s, d, d->top - 3 * (GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA)); return 0;
    case WM_MOUSEHWHEEL: SetScrollX(s, d, d->scrollX + GET_WHEEL_DELTA_WPARAM(wp) / 4); return 0;
    // One line step is one row here, while the horizontal bar below steps by 16 pixels, as the
    // arrow keys do.
    case WM_VSCROLL: SetTop(s, d, ScrollRequest(s, SB_VERT, wp, 1)); return 0;
    case WM_HSCROLL: SetScrollX(s, d, ScrollRequest(s, SB_HORZ, wp, 16)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      // The highlight colours and the focus mark depend on the focus, so a repaint is due on both
      // messages.
      Invalidate(s, d);
      NMHDR hdr{};
      NotifyParent(s, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, &hdr);
      return 0;
    }
    case WM_ENABLE: Invalidate(s, d); return 0;
    default: return DefaultProc(s, msg, wp, lp);
  }
}

}  // namespace ui

// ---- CListCtrl ----------------------------------------------------------------------------------
BOOL CListCtrl::Create(DWORD style, const RECT& rc, CWnd* parent, UINT id) {
  return CreateEx(0, "SysListView32", u"", style | WS_CHILD, rc, parent, id);
}
int CListCtrl::InsertColumn(int col, const WCHAR* heading, int format, int width, int subItem) {
  LVCOLUMNW c{};
  // Width and sub-item are marked as present only when not negative, which is how the -1 defaults
  // come to mean "not given".
  c.mask = LVCF_FMT | LVCF_TEXT | (width >= 0 ? LVCF_WIDTH : 0u) | (subItem >= 0 ? LVCF_SUBITEM : 0u);
  c.fmt = format;
  c.cx = width;
  c.pszText = const_cast<WCHAR*>(heading);
  c.iSubItem = subItem;
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(&c)));
}
BOOL CListCtrl::DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(col), 0)); }
int CListCtrl::GetColumnWidth(int col) const {
  return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
}
BOOL CListCtrl::SetColumnWidth(int col, int cx) {
  return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(static_cast<WORD>(cx), 0)));
}
CHeaderCtrl* CListCtrl::GetHeaderCtrl() const {
  return static_cast<CHeaderCtrl*>(CWnd::FromHandle(static_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0))));
}
int CListCtrl::InsertItem(const LVITEMW* item) {
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
int CListCtrl::AppendRows(std::vector<LVROW>&& rows) {
  // The message is handled before SendMessage returns, so the vector's storage remains valid while
  // the list moves the texts out of it.
  const int r = static_cast<int>(SendMessage(LVM_APPENDROWS, static_cast<WPARAM>(rows.size()), reinterpret_cast<LPARAM>(rows.data())));
  // Drops the emptied elements in all cases, also when the result is -1, so the caller must not
  // expect to retry with the same vector.
  rows.clear();
  return r;
}
int CListCtrl::InsertItem(int index, const WCHAR* text) {
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.iItem = index;
  it.pszText = const_cast<WCHAR*>(text);
  return InsertItem(&it);
}
int CListCtrl::InsertItem(int index, const WCHAR* text, int image) {
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = index;
  it.pszText = const_cast<WCHAR*>(text);
  it.iImage = image;
  return InsertItem(&it);
}
BOOL CListCtrl::SetItem(const LVITEMW* item) { return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item))); }
BOOL CListCtrl::GetItem(LVITEMW* item) const {
  return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
}
BOOL CListCtrl::SetItemText(int index, int subItem, const WCHAR* text) {
  LVITEMW it{};
  it.iSubItem = subItem;
  it.pszText = const_cast<WCHAR*>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}
int CListCtrl::GetItemText(int index, int subItem, WCHAR* buf, int len) const {
  if (!buf || len <= 0) return 0;
  // Leaves an empty string in the buffer if the row does not exist and the list writes nothing.
  buf[0] = 0;
  LVITEMW it{};
  it.iSubItem = subItem;
  it.pszText = buf;
  it.cchTextMax = len;
  return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}
std::u16string CListCtrl::GetItemText(int index, int subItem) const {
  // A text that does not fit 1024 characters cannot come back whole; use the overload with a
  // buffer for longer ones.
  WCHAR buf[1024];
  const int n = GetItemText(index, subItem, buf, 1024);
  return std::u16string(buf, static_cast<size_t>(std::max(n, 0)));
}
BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  it.lParam = static_cast<LPARAM>(data);
  // The zeroed structure has sub-item 0, which the list requires before it accepts data.
  return SetItem(&it);
}
DWORD_PTR CListCtrl::GetItemData(int index) const {
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  it.iItem = index;
  // A result of 0 can mean a missing row as well as a stored 0.
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}
int CListCtrl::GetItemCount() const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETITEMCOUNT, 0, 0)); }
BOOL CListCtrl::DeleteItem(int index) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index), 0)); }
BOOL CListCtrl::DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0)); }
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  LVITEMW it{};
  it.state = state;
  it.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&it)));
}
UINT CListCtrl::GetItemState(int index, UINT mask) const {
  return static_cast<UINT>(::SendMessage(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(index), static_cast<LPARAM>(mask)));
}
int CListCtrl::GetNextItem(int start, int flags) const {
  return static_cast<int>(::SendMessage(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
}
BOOL CListCtrl::GetItemRect(int index, RECT* rc, UINT code) const {
  if (!rc) return FALSE;
  // The code goes in through rc->left, so the caller's rectangle is changed even if the request
  // fails.
  rc->left = static_cast<LONG>(code);
  return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
}
BOOL CListCtrl::GetSubItemRect(int index, int subItem, int code, RECT* rc) const {
  if (!rc) return FALSE;
  rc->top = subItem;
  rc->left = code;
  return static_cast<BOOL>(::SendMessage(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rc)));
}
int CListCtrl::HitTest(LVHITTESTINFO* info) const {
  return static_cast<int>(::SendMessage(m_hWnd, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
int CListCtrl::HitTest(POINT pt, UINT* flags) const {
  LVHITTESTINFO hi{};
  hi.pt = pt;
  const int r = HitTest(&hi);
  if (flags) *flags = hi.flags;
  return r;
}
int CListCtrl::SubItemHitTest(LVHITTESTINFO* info) {
  return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
}
BOOL CListCtrl::RedrawItems(int first, int last) {
  return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), last));
}
BOOL CListCtrl::Scroll(SIZE size) { return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), size.cy)); }
BOOL CListCtrl::EnsureVisible(int index, BOOL partialOk) {
  return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk));
}
int CListCtrl::GetTopIndex() const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETTOPINDEX, 0, 0)); }
int CListCtrl::GetCountPerPage() const { return static_cast<int>(::SendMessage(m_hWnd, LVM_GETCOUNTPERPAGE, 0, 0)); }
COLORREF CListCtrl::GetBkColor() const { return static_cast<COLORREF>(::SendMessage(m_hWnd, LVM_GETBKCOLOR, 0, 0)); }
BOOL CListCtrl::SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
COLORREF CListCtrl::GetTextColor() const { return static_cast<COLORREF>(::SendMessage(m_hWnd, LVM_GETTEXTCOLOR, 0, 0)); }
BOOL CListCtrl::SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
BOOL CListCtrl::SetTextBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c))); }
DWORD CListCtrl::GetExtendedStyle() const {
  return static_cast<DWORD>(::SendMessage(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
}
DWORD CListCtrl::SetExtendedStyle(DWORD style) {
  // A mask of 0 in wParam makes the list replace all extended styles.
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(style)));
}
HIMAGELIST CListCtrl::SetImageList(HIMAGELIST list, int type) {
  return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list)));
}
void CListCtrl::DrawItem(DRAWITEMSTRUCT*) {}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Only the reflected draw request is taken here; other messages, including WM_MEASUREITEM, get
  // the base class's handling.
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
  // Marks the request as handled; the caller may pass no place for the result.
  if (pResult) *pResult = TRUE;
  return TRUE;
}
