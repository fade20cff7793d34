// The day-list popup (see wtd_daylist.h): a system list box in pop-up form, subclassed by the
// one cWT_DayList object and driven in the toolkit's popup mode.
#include "prj/gui/client/wtd_daylist.h"

#include <algorithm>
#include <ctime>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wtd_type.h"

cWT_DayList WT_DayList;

namespace {

// The samples fix the widths of the time and dash columns. WTD_DayListShow measures with them and
// DrawItem draws with them, so both must use the same texts and font.
constexpr const WCHAR* kTimeSample = u"00:00:00";
constexpr const WCHAR* kDashSample = u" – ";

// Used for measuring as well as for drawing; a kind given another font here changes both together.
HFONT FontOfKind(std::int32_t kind) {
  if (kind == WTD_LINE_WTD || kind == WTD_LINE_FIX) return Layout.hFont;
  if (kind == WTD_LINE_HEAD) return Layout.hFontSB;
  return Layout.hFontList;
}

// The font stays selected in dc afterwards. A caller that goes on drawing has to select its own
// again.
SIZE Extent(HDC dc, HFONT font, const std::u16string& text) {
  if (font) SelectObject(dc, font);
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  return sz;
}

// The item data is no pointer here: WTD_DayListShow stores the line's kind in it, and the kind is
// what the callback gets.
void Choose(void* data) {
  if (WT_DayList.Callback) WT_DayList.Callback(static_cast<int>(reinterpret_cast<std::intptr_t>(data)));
}

}  // namespace

void WTD_FillRoundRect(HDC dc, const RECT& r, COLORREF c) {
  Gdiplus::Graphics g(dc);
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::GraphicsPath path;
  GetRoundRectPath(&path, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, 3);
  Gdiplus::SolidBrush br(GpColor(c));
  g.FillPath(&br, &path);
}

// Weighted brightness in whole numbers from 0 to 255. Yellow (255, 255, 0) gives 225 and black
// text; pure green gives 149, just under the limit, and white text.
COLORREF WTD_CodeTextColor(COLORREF c) {
  const int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
  return luma >= 150 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

// A start time other than zero makes the deviation a timed one. Otherwise the days are taken in
// local time: one from 3 to 5 March gives "03.03–05.03", one that ends on its first day just
// "03.03".
std::u16string WTD_ShortPeriodText(const T_WTD_DOC& d) {
  if (d.T0 != 0) return WTD_TimeRangeText(d.T0);
  const auto dm = [](std::int64_t t, int* day, int* mon) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    *day = tm.tm_mday;
    *mon = tm.tm_mon + 1;
  };
  int d0 = 0, m0 = 0, d1 = 0, m1 = 0;
  dm(d.D0, &d0, &m0);
  char buf[32];
  if (WTD_EndDate(d) == d.D0) {
    std::snprintf(buf, sizeof buf, "%02i.%02i", d0, m0);
  } else {
    dm(WTD_EndDate(d), &d1, &m1);
    std::snprintf(buf, sizeof buf, "%02i.%02i\xE2\x80\x93%02i.%02i", d0, m0, d1, m1);
  }
  return Utf16FromUtf8(buf);
}

cWT_DayList::~cWT_DayList() = default;

LRESULT cWT_DayList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The base class ignores a focus loss to no window, so that case is closed here. When another
    // window of the program takes the focus, the message goes on to cAdjListBox::OnKillFocus,
    // which destroys a popup.
    case WM_KILLFOCUS:
      // The focus went to no window of this program.
      if (wParam == 0 && IsWindowVisible()) {
        DestroyWindow();
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      // The system sends this when the owner is being minimised; posting lets the present message
      // finish before the window is destroyed.
      if (!wParam && lParam == SW_PARENTCLOSING) PostMessage(WM_DAYLIST_CLOSE);
      break;
    case WM_DAYLIST_CLOSE:
      DestroyWindow();
      return 0;
    default: break;
  }
  return cAdjListBox::WindowProc(message, wParam, lParam);
}

void cWT_DayList::DrawItem(DRAWITEMSTRUCT* dis) {
  // An item number of -1 means that the list is empty and there is no line to draw.
  if (!dis || dis->itemID == static_cast<UINT>(-1)) return;
  const int item = static_cast<int>(dis->itemID);
  const auto kind = static_cast<std::int32_t>(dis->itemData);
  const bool sel = (dis->itemState & ODS_SELECTED) != 0;
  WCHAR buf[128] = {};
  // The buffer holds 127 characters and the closing zero; a longer text is not fetched at all and
  // the line is drawn without it.
  if (GetTextLen(item) < 127) GetText(item, buf);
  const std::u16string text = buf;
  COLORREF bk = RGB(255, 255, 255), fg = Layout.clr_LB_txt;
  // Commands change both colours when selected, information lines only the background, and a
  // heading looks the same either way.
  if (kind == WTD_LINE_WTD || kind == WTD_LINE_FIX) {
    bk = sel ? Layout.clr_MenuBttn_Hover_bck : Layout.clr_MenuBttn_bck;
    fg = sel ? Layout.clr_MenuBttn_Hover_txt : Layout.clr_MenuBttn_txt;
  } else if (kind == WTD_LINE_HEAD) {
    bk = Layout.clr_List_hdr_bck;
    fg = Layout.clr_List_hdr_txt;
  } else if (sel) {
    bk = Layout.clr_Report_SelLine;
  }
  HDC dc = dis->hDC;
  const RECT rc = dis->rcItem;
  HBRUSH br = CreateSolidBrush(bk);
  FillRect(dc, &rc, br);
  DeleteObject(br);
  SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, fg);
  HGDIOBJ oldFont = SelectObject(dc, FontOfKind(kind));
  RECT tr{rc.left + 10, rc.top, rc.right - 10, rc.bottom};
  constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX;
  if (kind != WTD_LINE_INFO) {
    const DWORD typeId = static_cast<size_t>(item) < TypeIds.size() ? TypeIds[static_cast<size_t>(item)] : 0;
    const T_WTD_TYPE* t = typeId ? WTD_FindType(static_cast<std::int32_t>(typeId)) : nullptr;
    if (kind == WTD_LINE_WTD && t) {
      const SIZE code = Extent(dc, Layout.hFontList, t->CODE);
      // The swatch is the code's width plus 12, set against the right margin, and the text ends 10
      // before it. With the margin at 190 and a code 20 wide, the swatch runs from 158 to 190 and
      // the text stops at 148.
      const RECT sw{tr.right - code.cx - 12, rc.top + 4, tr.right, rc.bottom - 4};
      WTD_FillRoundRect(dc, sw, t->CLR);
      ::SetTextColor(dc, WTD_CodeTextColor(t->CLR));
      RECT cr = sw;
      DrawTextW(dc, t->CODE.c_str(), static_cast<int>(t->CODE.size()), &cr,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
      ::SetTextColor(dc, fg);
      // Extent has left the list font selected; the line's own font is needed again for its text.
      SelectObject(dc, FontOfKind(kind));
      tr.right = sw.left - 10;
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, kLine);
  } else {
    // The text is split at the TAB: the left part goes into the time column, a dash is centred in
    // the next one, and the right part takes the remaining width. Without a TAB only the left part
    // is drawn.
    const size_t tab = text.find(u'\t');
    const std::u16string left = text.substr(0, tab);
    const std::u16string right = tab == std::u16string::npos ? std::u16string() : text.substr(tab + 1);
    const int wTime = Extent(dc, Layout.hFontList, kTimeSample).cx;
    const int wDash = Extent(dc, Layout.hFontList, kDashSample).cx;
    RECT lr{tr.left, tr.top, std::min(tr.left + wTime, tr.right), tr.bottom};
    DrawTextW(dc, left.c_str(), static_cast<int>(left.size()), &lr, kLine);
    if (tab != std::u16string::npos) {
      RECT dr{lr.right, tr.top, std::min(lr.right + wDash, tr.right), tr.bottom};
      DrawTextW(dc, u"–", 1, &dr, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
      RECT rr{dr.right, tr.top, tr.right, tr.bottom};
      DrawTextW(dc, right.c_str(), static_cast<int>(right.size()), &rr, kLine);
    }
  }
  SelectObject(dc, oldFont);
  // The window is created without a border, so the lines draw the frame: each draws its two sides,
  // the first adds the top edge and the last the bottom edge.
  HPEN pen = CreatePen(PS_SOLID, 1, Layout.clr_Frame);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, rc.left, rc.top, nullptr);
  LineTo(dc, rc.left, rc.bottom);
  MoveToEx(dc, rc.right - 1, rc.top, nullptr);
  LineTo(dc, rc.right - 1, rc.bottom);
  if (item == 0) {
    MoveToEx(dc, rc.left, rc.top, nullptr);
    LineTo(dc, rc.right, rc.top);
  }
  if (item == GetCount() - 1) {
    MoveToEx(dc, rc.left, rc.bottom - 1, nullptr);
    LineTo(dc, rc.right, rc.bottom - 1);
  }
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

bool WTD_DayListShow(HWND parent, HWND anchor, const RECT& cell, const std::vector<WTD_POPUP_LINE>& lines,
                     bool selectable, DWORD preselId, WTD_DAYLIST_CALLBACK cb) {
  if (lines.empty()) return false;
  // The one object must be free before it can take a new window. A live window is destroyed; a
  // handle whose window is already gone is only detached.
  if (WT_DayList.m_hWnd) {
    if (::IsWindow(WT_DayList.m_hWnd)) WT_DayList.DestroyWindow();
    else WT_DayList.Detach();
  }
  WT_DayList.Callback = nullptr;
  // Measure every line in its kind's font.
  LONG W = 0, H = 0;
  HDC dc = ::GetDC(anchor);
  HGDIOBJ oldFont = GetCurrentObject(dc, OBJ_FONT);
  for (const WTD_POPUP_LINE& l : lines) {
    SIZE sz{0, 0};
    if (l.kind == WTD_LINE_WTD || l.kind == WTD_LINE_FIX || l.kind == WTD_LINE_HEAD) {
      sz = Extent(dc, FontOfKind(l.kind), l.text);
      // The 22 added to the code's width are the swatch's 12 of padding and the gap of 10 that
      // DrawItem leaves before it.
      if (l.kind == WTD_LINE_WTD && l.type_id)
        if (const T_WTD_TYPE* t = WTD_FindType(static_cast<std::int32_t>(l.type_id)))
          sz.cx += Extent(dc, Layout.hFontList, t->CODE).cx + 22;
    } else {
      const SIZE time = Extent(dc, Layout.hFontList, kTimeSample);
      const size_t tab = l.text.find(u'\t');
      sz.cx = time.cx + Extent(dc, Layout.hFontList, kDashSample).cx;
      if (tab != std::u16string::npos) sz.cx += Extent(dc, Layout.hFontList, l.text.substr(tab + 1)).cx;
      sz.cy = time.cy;
    }
    W = std::max(W, sz.cx);
    H = std::max(H, sz.cy);
  }
  if (oldFont) SelectObject(dc, oldFont);
  ::ReleaseDC(anchor, dc);
  // The width adds the margins of 10 on both sides and 2 more. A widest text of 200 and a height
  // of 16 in three lines give lines of 26 and a window of 222 by 78.
  const LONG itemH = H + 10, width = W + 22, height = static_cast<LONG>(lines.size()) * itemH;
  POINT at{cell.left + 5, (cell.top + cell.bottom) / 2};
  ::ClientToScreen(anchor, &at);
  // The popup's right edge lies 5 pixels inside the cell, unless that would bring its left edge
  // below 5. at.y is the middle of the cell, around which Update centres the list.
  at.x = std::max<LONG>(at.x - width, 5);
  const DWORD style = WS_POPUP | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT |
                      (selectable ? LBS_NOTIFY : LBS_NOSEL);
  HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, u"LISTBOX", u"", style, at.x, at.y, width, height, parent, 0,
                           AfxGetInstanceHandle(), nullptr);
  if (!h) {
    LOG_ERR("CreateWindow");
    return false;
  }
  if (!WT_DayList.SubclassWindow(h)) {
    ::DestroyWindow(h);
    return false;
  }
  // Update reads the type, the owner and the position, so they are set before it is called.
  WT_DayList.Type = AdjListBox_TYPE_POPUP;
  WT_DayList.OwnerWnd = parent;
  WT_DayList.ItemWidth = width;
  WT_DayList.PosX = at.x;
  WT_DayList.PosY = at.y;
  WT_DayList.OnChoose = nullptr;
  WT_DayList.SetFont(Layout.hFontList);
  WT_DayList.Ids.clear();
  WT_DayList.TypeIds.clear();
  for (const WTD_POPUP_LINE& l : lines) {
    // Both vectors grow in step with the lines of the list box; DrawItem and WTD_DayListSelId look
    // them up by line number.
    WT_DayList.Ids.push_back(l.id);
    WT_DayList.TypeIds.push_back(l.type_id);
    const int i = WT_DayList.AddString(l.text.c_str());
    WT_DayList.SetItemData(i, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(l.kind)));
  }
  // A list with fixed line height has one height for all lines, set through index 0. Update
  // multiplies it by the number of lines, so it has to be set first.
  WT_DayList.SetItemHeight(0, static_cast<UINT>(itemH));
  WT_DayList.Update(at.y);
  RECT wr{};
  WT_DayList.GetWindowRect(&wr);
  // Update adds half a line to a popup's height: three lines of 26 become 78 + 13 = 91. The window
  // is cut back to 78 here without moving it.
  if (wr.bottom - wr.top > height)
    WT_DayList.SetWindowPos(nullptr, 0, 0, wr.right - wr.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (selectable) {
    WT_DayList.Callback = cb;
    WT_DayList.OnChoose = Choose;
    int first = -1, pick = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
      const WTD_POPUP_LINE& l = lines[i];
      if (l.kind != WTD_LINE_WTD && l.kind != WTD_LINE_FIX) continue;
      if (first < 0) first = static_cast<int>(i);
      // An id of 0 means no deviation and is never matched, so a preselId of 0 falls back to the
      // first command.
      if (l.id != 0 && l.id == preselId) {
        pick = static_cast<int>(i);
        break;
      }
    }
    if (pick < 0) pick = first;
    if (pick >= 0) WT_DayList.SetCurSel(pick);
  }
  WT_DayList.ShowWindow(SW_SHOWNORMAL);
  WT_DayList.SetFocus();
  return true;
}

DWORD WTD_DayListSelId() {
  if (!WT_DayList.m_hWnd) return 0;
  const int sel = WT_DayList.GetCurSel();
  if (sel < 0 || static_cast<size_t>(sel) >= WT_DayList.Ids.size()) return 0;
  return WT_DayList.Ids[static_cast<size_t>(sel)];
}

bool WTD_DayListIsShown() { return WT_DayList.m_hWnd && ::IsWindow(WT_DayList.m_hWnd) && WT_DayList.IsWindowVisible(); }
