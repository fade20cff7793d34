// cExList and GetBoldListFont (see listctrlex.h).
#include "prj/gui/cntrls/listctrlex.h"

#include "prj/gui/cntrls/layout.h"

namespace {
// Paints the list through three paths that meet in DrawItem. WindowProc sends an ordinary WM_PAINT
// to PaintBuffered when m_bNoFlicker is set; that method has the control paint into a bitmap, and
// the control asks for each row by WM_DRAWITEM. DrawItem then hands whole-row kinds to
// DrawWholeRow and paints the others column by column, with the owner's callbacks. The row height
// is measured in OnSetFont and handed over in MeasureItem, so the font has to be set through
// WM_SETFONT.
constexpr UINT kCellText = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_EDITCONTROL | DT_NOCLIP | DT_MODIFYSTRING;
constexpr int kTextMax = 251;  // 250 characters and the terminator
}  // namespace

// Returns null as long as Layout.hFontList does not exist, and tries again at the next call.
// Callers share the handle and must not delete it.
HFONT GetBoldListFont() {
  static HFONT bold = nullptr;  // kept for the rest of the process
  if (!bold && Layout.hFontList) {
    LOGFONTW lf{};
    GetObjectW(Layout.hFontList, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    bold = CreateFontIndirectW(&lf);
  }
  return bold;
}

BEGIN_MESSAGE_MAP(cExList, CListCtrl)
  AFX_ENTRY(WM_DRAWITEM, 0, 0, 0, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); return TRUE;)
  ON_MESSAGE(WM_SETFONT, OnSetFont)
  ON_WM_MEASUREITEM_REFLECT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

void cExList::PreSubclassWindow() {
  ModifyStyle(0, LVS_REPORT | LVS_OWNERDRAWFIXED);
  CWnd::PreSubclassWindow();
}

// Data of 5 to 8 makes DrawItem treat the row as a whole-row kind. The data is set at the returned
// index, since a sorted list may place the item elsewhere than asked; a failed insert returns -1.
int cExList::InsertItemData(int index, const WCHAR* text, DWORD_PTR data) {
  const int i = InsertItem(index, text);
  if (i >= 0) SetItemData(i, data);
  return i;
}

int cExList::InsertItemImg(int index, const WCHAR* text, int image) { return InsertItem(index, text, image); }

int cExList::InsertItemEmpty(LVITEMW* item) { return InsertItem(item); }

void cExList::SetListFont(HFONT font) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE); }

LRESULT cExList::OnSetFont(WPARAM wParam, LPARAM) {
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(wParam));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The 10 extra pixels are the space around the text: a font 16 high without external leading
  // gives rows of 26.
  m_nRowHeight = tm.tmHeight + tm.tmExternalLeading + 10;
  SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  const LRESULT r = Default();
  // The list view asks for its row height again when its position changes.
  RECT wr{};
  GetWindowRect(&wr);
  // Describes the present size without moving the window; the position of 0, 0 is ignored because
  // of SWP_NOMOVE.
  WINDOWPOS wp{m_hWnd, 0, 0, 0, wr.right - wr.left, wr.bottom - wr.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER};
  SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return r;
}

void cExList::MeasureItem(MEASUREITEMSTRUCT* mis) {
  // 0 means that no font has been measured yet, so the height proposed by the control is adopted.
  // The callback below may change the height for the control, but its change is not kept in
  // m_nRowHeight.
  if (m_nRowHeight == 0) m_nRowHeight = static_cast<INT>(mis->itemHeight);
  mis->itemHeight = static_cast<UINT>(m_nRowHeight);
  if (m_pOnMeasureItem) m_pOnMeasureItem(&mis->itemHeight);
}

void cExList::OnDestroy() {
  Default();
  // A window created later on the same object then starts again from its own proposed height.
  m_nRowHeight = 0;
}

void cExList::DrawWholeRow(HDC dc, const RECT& row, int item, DWORD_PTR kind) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  // The plain centred kind selects no brush and is filled with the one already in dc.
  if (kind == LIST_ROW_TITLE) SelectObject(dc, Layout.hBr_ListHdr);
  else if (kind != LIST_ROW_CENTRED) SelectObject(dc, Layout.hBr_Yellow);
  Rectangle(dc, row.left, row.top, row.right, row.bottom);
  // Takes the theme's brush out of dc, since Load may delete and remake such brushes.
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  SelectObject(dc, oldPen);
  ::SetTextColor(dc, Layout.clr_LB_txt);
  SelectObject(dc, Layout.hFontList);
  RECT text = row;
  if (kind == LIST_ROW_TITLE) {
    SelectObject(dc, GetBoldListFont());
    ::SetTextColor(dc, Layout.clr_List_hdr_txt);
    text.left += 6;
  }
  WCHAR buf[kTextMax];
  const int n = GetItemText(item, 0, buf, kTextMax);
  RECT client{};
  GetClientRect(&client);
  // Limits the text to the visible part, so centred text stays in view: a row from -50 to 550 in a
  // client area 400 wide is centred at 200, not 250.
  text.left = std::max(text.left, client.left);
  text.right = std::min(text.right, client.right);
  const UINT centre = (kind == LIST_ROW_CENTRED || kind == LIST_ROW_MARKED_CENTRED) ? DT_CENTER : 0u;
  DrawTextW(dc, buf, n, &text, kCellText | centre);
}

void cExList::DrawItem(DRAWITEMSTRUCT* dis) {
  HDC dc = dis->hDC;
  const RECT row = dis->rcItem;
  const int item = static_cast<int>(dis->itemID);
  const DWORD_PTR data = dis->itemData;
  // Relies on the four kinds being consecutive numbers. Ordinary rows must not carry data in this
  // range, or their columns are not painted.
  if (data >= LIST_ROW_CENTRED && data <= LIST_ROW_TITLE) {
    DrawWholeRow(dc, row, item, data);
    return;
  }
  CHeaderCtrl* header = GetHeaderCtrl();
  const int columns = header ? header->GetItemCount() : 0;
  RECT clip{};
  // Values above 1 mean a region that is not empty. On an error or an empty region no column is
  // skipped.
  const bool hasClip = GetClipBox(dc, &clip) > 1;
  // Lives across the columns, so a text colour set by m_pGetCellColor holds for the following
  // cells until the callback sets another.
  COLORREF txt = Layout.clr_LB_txt;
  int x = row.left;
  for (int col = 0; col < columns; ++col) {
    const int w = GetColumnWidth(col);
    const bool outside = col > 0 && hasClip && (x + w <= clip.left || x >= clip.right);
    if (!outside) {
      // Leaves the last pixel column to the grid line: with x 100 and w 80 the cell ends before
      // 179, where the line is drawn.
      RECT cell{x, row.top, x + w - 1, row.bottom};
      SelectObject(dc, Layout.hFontList);
      ::SetTextColor(dc, txt);
      // Rows with data 0 take the standard path even when a draw callback is set. The callback
      // gets a copy of the row rectangle, so it cannot disturb the remaining columns.
      if (m_pDrawCell && data != 0) {
        RECT r = row;
        m_pDrawCell(this, item, col, data, dc, &r, &cell);
      } else {
        HBRUSH brush = nullptr;
        const bool own = m_pGetCellColor && m_pGetCellColor(item, col, data, &brush, &txt);
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        SelectObject(dc, own && brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // With the null pen, Rectangle fills one pixel less at the right and at the bottom, so the
        // fill stays clear of the grid line.
        Rectangle(dc, x, row.top, x + w, row.bottom);
        // The callback's brush must not stay selected, or its owner could not delete it.
        if (own) SelectObject(dc, GetStockObject(WHITE_BRUSH));
        SelectObject(dc, oldPen);
        ::SetTextColor(dc, txt);
        WCHAR buf[kTextMax];
        const int n = GetItemText(item, col, buf, kTextMax);
        DrawTextW(dc, buf, n, &cell, kCellText);
      }
    }
    // The column's right grid line, with the context's pen.
    MoveToEx(dc, x + w - 1, row.top, nullptr);
    LineTo(dc, x + w - 1, row.bottom);
    x += w;
  }
}

LRESULT cExList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Kept because a handler may destroy the window during the call; the checks with IsWindow below
  // need the old handle.
  const HWND h = m_hWnd;
  if (m_bNoFlicker) {
    if (message == WM_ERASEBKGND) return 1;
    // Only a paint without a device context is buffered. PaintBuffered itself sends WM_PAINT with
    // the bitmap's context in wParam, which passes this test by and so does not recurse.
    if (message == WM_PAINT && wParam == 0) {
      PaintBuffered();
      return 0;
    }
    const bool horizontal = message == WM_HSCROLL || message == WM_MOUSEHWHEEL ||
                            (message == LVM_SCROLL && static_cast<int>(wParam) != 0) ||
                            (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT));
    // Hidden lists are left out because switching redraw back on would make the window visible.
    if (horizontal && IsWindowVisible()) {
      DefWindowProc(WM_SETREDRAW, FALSE, 0);
      const LRESULT r = CListCtrl::WindowProc(message, wParam, lParam);
      if (::IsWindow(h)) {
        DefWindowProc(WM_SETREDRAW, TRUE, 0);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
      }
      return r;
    }
  }
  // Catches horizontal moves that come from other messages or happen without the flicker-free
  // mode: a changed position repaints the whole list.
  const int pos = ::GetScrollPos(h, SB_HORZ);
  const LRESULT r = CListCtrl::WindowProc(message, wParam, lParam);
  if (::IsWindow(h) && ::GetScrollPos(h, SB_HORZ) != pos)
    ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_NOERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return r;
}

void cExList::PaintBuffered() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT cr{};
  GetClientRect(&cr);
  const RECT& area = ps.rcPaint;
  if (dc && !IsRectEmpty(&cr) && !IsRectEmpty(&area)) {
    HDC mem = CreateCompatibleDC(dc);
    // As large as the client area, so that the control's coordinates hold unchanged, although only
    // the invalid area is filled and copied.
    HBITMAP bm = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    COLORREF bk = GetBkColor();
    if (bk == CLR_NONE) bk = RGB(255, 255, 255);
    HBRUSH br = CreateSolidBrush(bk);
    FillRect(mem, &area, br);
    DeleteObject(br);
    IntersectClipRect(mem, area.left, area.top, area.right, area.bottom);
    SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
    if (::IsWindow(m_hWnd)) {
      CHeaderCtrl* header = GetHeaderCtrl();
      if (header && header->IsWindowVisible()) {
        RECT hr{};
        header->GetWindowRect(&hr);
        ScreenToClient(&hr);
        // The header is a child window that paints itself; without this the copy would cover it
        // with the bitmap's empty background.
        ExcludeClipRect(dc, hr.left, hr.top, hr.right, hr.bottom);
      }
      BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem, area.left, area.top, SRCCOPY);
    }
    // A bitmap cannot be deleted while it is selected in a context, so the old one goes back
    // first.
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
  }
  EndPaint(m_hWnd, &ps);
}
