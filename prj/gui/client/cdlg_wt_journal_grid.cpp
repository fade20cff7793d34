// The journal's report grid (see cdlg_wt_journal.h): the summary's cells (times, lateness and
// early leave beyond the tolerances, worked time, deviation codes in their colours, day
// backgrounds), and the frozen name column while the summary is scrolled sideways, in the
// rows and in the header.
#include <algorithm>

#include "prj/funct/dbg_assert.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/wt_settings.h"
#include "schema/wt/wtd_day.h"
#include "schema/wt/wtd_rules.h"
#include "schema/wt/wtd_type.h"

// Draws the summary, where a row's item data is its person and the hidden text of column 0 is a
// digit choosing what the row shows. DrawCell paints single cells with the helpers above it. Once
// the list is scrolled sideways, WT_FrozenWidth becomes positive, and the list and header classes
// paint the name column again over what their base classes drew. Both take their geometry from the
// same functions, so rows and header stay aligned. Helpers that change the text colour or font put
// the old one back, because later cells share the device context.
std::unique_ptr<cWT_ReportHdr> pWT_ReportHdr;

namespace {

constexpr UINT kBase = DT_NOCLIP | DT_EDITCONTROL | DT_END_ELLIPSIS | DT_MODIFYSTRING;
// DT_VCENTER works only together with DT_SINGLELINE.
constexpr UINT kLine = kBase | DT_SINGLELINE | DT_VCENTER;

void Fill(HDC dc, const RECT& r, HBRUSH br) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBr = SelectObject(dc, br);
  // With a null pen Rectangle comes out one pixel smaller on the right and bottom; the added 1
  // makes it cover r exactly.
  Rectangle(dc, r.left, r.top, r.right + 1, r.bottom + 1);
  SelectObject(dc, oldBr);
  SelectObject(dc, oldPen);
}

void Text(HDC dc, const std::u16string& s, RECT r, UINT flags) {
  // DT_MODIFYSTRING lets DrawTextW write into its buffer, so it gets a copy and the caller's text
  // stays intact.
  std::u16string buf = s;
  buf.resize(s.size() + 4);  // room for an ellipsis the drawing may write
  DrawTextW(dc, buf.data(), static_cast<int>(s.size()), &r, flags);
}

// A run of text in one colour; a cell line is a row of these.
struct PIECE {
  std::u16string Txt;
  COLORREF Clr;
};

// The pieces drawn one after the other, vertically centred, from x on.
void DrawPieces(HDC dc, const std::vector<PIECE>& pieces, const RECT& r, int x) {
  const COLORREF keep = dc->GetTextColor();
  for (const PIECE& p : pieces) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, p.Txt.c_str(), static_cast<int>(p.Txt.size()), &sz);
    SetTextColor(dc, p.Clr);
    RECT pr{x, r.top, x + sz.cx, r.bottom};
    Text(dc, p.Txt, pr, kLine);
    x += sz.cx;
  }
  SetTextColor(dc, keep);
}

// Measures with the font now selected, so the font must be chosen before this call and kept for
// the drawing.
int Width(HDC dc, const std::vector<PIECE>& pieces) {
  int w = 0;
  for (const PIECE& p : pieces) {
    SIZE sz{};
    GetTextExtentPoint32W(dc, p.Txt.c_str(), static_cast<int>(p.Txt.size()), &sz);
    w += sz.cx;
  }
  return w;
}

// The day's loaded types of its codes, at most the rules' max_codes.
std::vector<const T_WTD_TYPE*> DayTypes(const T_MRV_DAY& S) {
  std::vector<const T_WTD_TYPE*> out;
  const int most = WTD_Rules_Get().CellMaxCodes;
  // Codes without a loaded type are skipped and do not use up the limit: with a limit of 2 and
  // codes 7, 99, 8, where 99 is not loaded, 7 and 8 are drawn. Four codes at most are looked at.
  for (int i = 0; i < S.CellCodesCnt && i < 4 && static_cast<int>(out.size()) < most; ++i)
    if (const T_WTD_TYPE* t = WTD_FindType(static_cast<std::int32_t>(S.CellCodes[i]))) out.push_back(t);
  return out;
}

const T_ELEM_P_MRV* g_pDrawn = nullptr;  // the person of the row being drawn

}  // namespace

// Draws the codes in their own colours at one edge, with a space towards that edge. Right
// alignment needs the measured width, as the pieces are drawn from left to right.
void WT_DrawDayCodes(HDC dc, const RECT& r, const T_MRV_DAY& S, bool right) {
  const std::vector<const T_WTD_TYPE*> types = DayTypes(S);
  if (types.empty()) return;
  const COLORREF txt = dc->GetTextColor();
  std::vector<PIECE> pieces;
  if (!right) pieces.push_back({u" ", txt});
  const std::u16string join = WTD_Rules_JoinText();
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i > 0) pieces.push_back({join, txt});
    pieces.push_back({types[i]->CODE, types[i]->CLR});
  }
  if (right) pieces.push_back({u" ", txt});
  DrawPieces(dc, pieces, r, right ? r.right - Width(dc, pieces) : r.left);
}

// Draws the time and the codes as one centred group. A space parts the time from the first code,
// the rules' join text parts the codes.
void WT_DrawCellPieces(HDC dc, const RECT& r, const T_MRV_DAY& S, const std::u16string& time, bool warn) {
  const COLORREF txt = dc->GetTextColor();
  std::vector<PIECE> pieces;
  if (!time.empty()) pieces.push_back({time, warn ? Layout.clr_Warning : txt});
  const std::u16string join = WTD_Rules_JoinText();
  int codes = 0;
  for (const T_WTD_TYPE* t : DayTypes(S)) {
    if (!pieces.empty()) pieces.push_back({codes == 0 ? std::u16string(u" ") : join, txt});
    pieces.push_back({t->CODE, t->CLR});
    ++codes;
  }
  const int w = Width(dc, pieces);
  // From 10 to 110, a width of 60 starts at 30; a width of 140 would start at -10 and is held at
  // 10, so the beginning stays visible.
  DrawPieces(dc, pieces, r, std::max<int>(r.left, (r.left + r.right - w) / 2));
}

// Rows of kind 1, 2 and 3 form one person's three lines (entry, exit, worked time), and kind 4 is
// the one-line form. Day cells return 1 on a person's last line, kind 3 or 4, and 0 otherwise.
int DrawCell(cExList*, int item, int col, DWORD_PTR data, HDC dc, RECT*, RECT* cell) {
  cDlg_WT_Journal* page = pDlg_WT_Journal;
  const auto* p = reinterpret_cast<const T_ELEM_P_MRV*>(data);
  g_pDrawn = p;
  WCHAR kindText[4] = {};
  if (page) page->m_List.GetItemText(item, 0, kindText, 4);
  // An empty text gives a negative kind, which matches no case and draws backgrounds only.
  const int k = kindText[0] - u'0';
  const T_P_MRV_DATA& P = p->Data;
  // Texts stand on the cell's own background (day off, worked-time tint).
  SetBkMode(dc, TRANSPARENT);
  RECT r = *cell;
  if (col == 0) {
    Fill(dc, r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // In the three-line form the name stands on the middle line.
    if (k == 2 || k == 4) Text(dc, P.FIO, r, kLine | DT_LEFT);
    return 0;
  }
  if (col == 1) {
    Fill(dc, r, page ? page->m_hBrTotal : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (k == 2 || k == 4) {
      RECT in{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4};
      Text(dc, WT_DurText(P.dTtotal + P.dTcredit, true), in, kLine | DT_CENTER);
    }
    return 0;
  }
  // Columns 0 and 1 hold name and total, so column 2 is day 0 of MRV.
  const int d = col - 2;
  if (d < 0 || d >= WT_DayCnt) return 0;
  // A person without a schedule has no days off here.
  const bool dayOff = P.pWT && P.pWT->Day[WT_Days[d].WeekDay].DayOff == 1;
  HBRUSH bk = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  // A day off takes precedence over the background of the worked-time line.
  if (dayOff && page) bk = page->m_hBrDayOff;
  else if (k == 3 && page) bk = page->m_hBrSelLine;
  Fill(dc, r, bk);
  r.left += 4;
  r.right -= 4;
  r.top += 7;
  r.bottom -= 7;
  const T_MRV_DAY& S = P.MRV[d];
  const T_WTD_TYPE* T = S.CellCode ? WTD_FindType(static_cast<std::int32_t>(S.CellCode)) : nullptr;
  // Neither time nor a loaded code: the background is all there is to draw.
  if (S.dTadj == 0 && !T) return k == 3 || k == 4 ? 1 : 0;
  if (S.dTadj != 0) DBG_ASSERT(S.T1 > S.T0, DBG_MODE_LOG);
  const bool late = WT_LateShown(p, S), early = WT_EarlyShown(p, S);
  const COLORREF txt = dc->GetTextColor();
  switch (k) {
    case 1:
      if (S.dTadj != 0) Text(dc, WT_TimeText(S.T0, S.FixIn), r, kLine | DT_LEFT);
      // Lateness takes the right side of the entry line; the day's codes then move to the
      // worked-time line in case 3.
      if (late) {
        SetTextColor(dc, Layout.clr_Warning);
        Text(dc, WT_DurText(S.CellLate, true) + u" ", r, kLine | DT_RIGHT);
        SetTextColor(dc, txt);
      } else if (T) {
        WT_DrawDayCodes(dc, r, S, true);
      }
      return 0;
    case 2:
      if (S.dTadj == 0) return 0;
      Text(dc, WT_TimeText(S.T1, S.FixOut), r, kLine | DT_LEFT);
      if (early) {
        SetTextColor(dc, Layout.clr_Warning);
        Text(dc, WT_DurText(S.CellEarly, true) + u" ", r, kLine | DT_RIGHT);
        SetTextColor(dc, txt);
      }
      return 0;
    case 3: {
      if (T && late) WT_DrawDayCodes(dc, r, S, false);
      // Worked time includes the credited time, so a day with credit alone shows a figure as well.
      const std::int64_t W = S.dTadj + S.CellCredit;
      if (W != 0) {
        HGDIOBJ oldFont = page && page->m_hBoldFont ? SelectObject(dc, page->m_hBoldFont) : nullptr;
        if (late || early) SetTextColor(dc, Layout.clr_Warning);
        Text(dc, WT_DurText(W, true), r, kLine | DT_CENTER);
        SetTextColor(dc, txt);
        if (oldFont) SelectObject(dc, oldFont);
      }
      return 1;
    }
    case 4: {
      std::u16string time;
      bool warn = false;
      WT_SimpleCellText(p, d, &time, &warn);
      // Selected before WT_DrawCellPieces, which measures the text to centre it.
      HGDIOBJ oldFont = page && page->m_hBoldFont ? SelectObject(dc, page->m_hBoldFont) : nullptr;
      WT_DrawCellPieces(dc, r, S, time, warn);
      if (oldFont) SelectObject(dc, oldFont);
      return 1;
    }
    default:
      return 0;
  }
}

// Gives 0 whenever nothing is to be frozen: another list, another report, a different cell painter
// or no sideways scroll. Callers take 0 as "draw as usual".
int WT_FrozenWidth(cExList* list) {
  cDlg_WT_Journal* page = pDlg_WT_Journal;
  if (!list || !list->m_hWnd || !page || list != &page->m_List) return 0;
  if (page->m_ReportType != WT_REPORT_TOTAL || list->m_pDrawCell != DrawCell) return 0;
  if (list->GetScrollPos(SB_HORZ) <= 0) return 0;
  return list->GetColumnWidth(0);
}

// The frozen cell in the header's own coordinates. If the header's left edge lies at -120 in the
// list, the scroll position is 120 and the column is 200 wide, it runs from 120 to 320.
bool WT_FrozenHdrRect(CHeaderCtrl* hdr, RECT* out) {
  cDlg_WT_Journal* page = pDlg_WT_Journal;
  if (!page || !hdr || !hdr->m_hWnd) return false;
  const int w = WT_FrozenWidth(&page->m_List);
  RECT item{};
  if (w < 1 || !hdr->GetItemRect(0, &item)) return false;
  RECT hw{};
  hdr->GetWindowRect(&hw);
  page->m_List.ScreenToClient(&hw);
  *out = RECT{-hw.left, item.top, page->m_List.GetScrollPos(SB_HORZ) + w, item.bottom};
  return out->left < out->right;
}

// Paints the name again at the left edge, on top of the scrolled row.
void cWT_ReportList::DrawItem(DRAWITEMSTRUCT* dis) {
  cExList::DrawItem(dis);
  const int w = WT_FrozenWidth(this);
  const DWORD_PTR data = dis->itemData;
  // Rows with data 0 or the department marker have no person behind them, and DrawCell would use
  // the value as a pointer.
  if (w <= 0 || dis->rcItem.left >= 0 || data == 0 || data == LIST_ROW_MARKED_CENTRED || !m_pDrawCell) return;
  HDC dc = dis->hDC;
  RECT row = dis->rcItem;
  // Moves the row to start at 0: from -120 to 880 becomes 0 to 1000. The right side has to be
  // corrected before left is overwritten.
  row.right -= row.left;
  row.left = 0;
  RECT cell{0, row.top, w - 1, row.bottom};
  Fill(dc, cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectObject(dc, Layout.hFontList);
  ::SetTextColor(dc, Layout.clr_LB_txt);
  m_pDrawCell(this, static_cast<int>(dis->itemID), 0, data, dc, &row, &cell);
  // The cell was made one pixel narrower to leave room for this dividing line.
  MoveToEx(dc, w - 1, row.top, nullptr);
  LineTo(dc, w - 1, row.bottom);
}

void cWT_ReportHdr::DrawItem(DRAWITEMSTRUCT* dis) {
  CHeaderCtrlEx::DrawItem(dis);
  RECT fr{};
  if (!WT_FrozenHdrRect(this, &fr)) return;
  // Header items are drawn one by one, so each item that overlaps the frozen cell has to be
  // covered again; the others are left alone.
  if (fr.right <= dis->rcItem.left || fr.left >= dis->rcItem.right) return;
  DRAWITEMSTRUCT copy = *dis;
  // Item 0 is drawn with the base class at the frozen place, so it looks like any other header
  // item.
  copy.itemID = 0;
  copy.rcItem = fr;
  CHeaderCtrlEx::DrawItem(&copy);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dis->hDC, pen);
  MoveToEx(dis->hDC, fr.right - 1, fr.top, nullptr);
  LineTo(dis->hDC, fr.right - 1, fr.bottom);
  // A pen must be out of the device context before it is deleted.
  SelectObject(dis->hDC, old);
  DeleteObject(pen);
}

// Paints the header without flicker and keeps the mouse from reaching the items under the frozen
// name.
LRESULT cWT_ReportHdr::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Claims the background as erased; painting fills it in the memory bitmap instead.
  if (message == WM_ERASEBKGND) return 1;
  // A non-zero wParam means a caller supplied its own device context, and that paint goes straight
  // to the base class.
  if (message == WM_PAINT && wParam == 0) {
    // Through a memory bitmap: the header does not flicker while the list scrolls.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    RECT cr{};
    GetClientRect(&cr);
    const RECT& u = ps.rcPaint;
    if (cr.right > 0 && cr.bottom > 0 && u.right > u.left && u.bottom > u.top) {
      HDC mem = CreateCompatibleDC(dc);
      // As large as the whole client area, so the base class can draw at its usual coordinates;
      // the clip limits it to the update area.
      HBITMAP bm = CreateCompatibleBitmap(dc, cr.right, cr.bottom);
      HGDIOBJ old = SelectObject(mem, bm);
      FillRect(mem, &u, Layout.hBr_ListHdr);
      IntersectClipRect(mem, u.left, u.top, u.right, u.bottom);
      CHeaderCtrlEx::WindowProc(WM_PAINT, reinterpret_cast<WPARAM>(mem), 0);
      BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem, u.left, u.top, SRCCOPY);
      SelectObject(mem, old);
      DeleteObject(bm);
      DeleteDC(mem);
    }
    // Has to follow BeginPaint even if the update area was empty.
    EndPaint(m_hWnd, &ps);
    return 0;
  }
  if (message == WM_SETCURSOR || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    RECT fr{};
    if (WT_FrozenHdrRect(this, &fr)) {
      POINT pt{};
      if (message == WM_SETCURSOR) {
        // WM_SETCURSOR carries no position, unlike the button messages.
        GetCursorPos(&pt);
        ScreenToClient(&pt);
      } else {
        // The casts keep the sign, as coordinates can be negative.
        pt.x = static_cast<short>(LOWORD(lParam));
        pt.y = static_cast<short>(HIWORD(lParam));
      }
      if (pt.x >= fr.left && pt.x < fr.right && pt.y >= fr.top && pt.y < fr.bottom) {
        if (message == WM_SETCURSOR) {
          ::SetCursor(LoadCursorW(0, IDC_ARROW));
          return TRUE;
        }
        // Swallows the click; otherwise the base class would act on the scrolled item or divider
        // underneath.
        return 0;
      }
    }
  }
  return CHeaderCtrlEx::WindowProc(message, wParam, lParam);
}
