// The day-list popup of the working-time journal and the deviations calendar: a small list of
// one person's day (passes, the deviations that touch the day, the commands that apply to it)
// that its caller prepares; the popup shows the lines, preselects one and reports the kind of
// the line the operator activates (double click or Enter). One popup object exists in the
// process, so a new day list closes the old one. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "prj/gui/cntrls/cadjlistbox.h"
#include "schema/wt/wtd_doc.h"

// Posted by the popup to itself when its owner closes: destroyed after the current handling.
inline constexpr UINT WM_DAYLIST_CLOSE = 0x8020;

// Kinds of lines: information, a deviation (or the command of a new one), a heading, the
// correction command. Kinds 1 and 3 are commands.
enum : std::int32_t { WTD_LINE_INFO = 0, WTD_LINE_WTD = 1, WTD_LINE_HEAD = 2, WTD_LINE_FIX = 3 };

struct WTD_POPUP_LINE {
  std::int32_t kind = WTD_LINE_INFO;
  std::u16string text;  // kind 0: left part, TAB, right part
  DWORD id = 0;         // WTD.ID of the line's deviation; 0 = none (kind 1: a new deviation)
  DWORD type_id = 0;    // WTD_TYPE.ID of the swatch; 0 = none
};

// Called with the kind of the activated line.
using WTD_DAYLIST_CALLBACK = void (*)(int kind);

class cWT_DayList : public cAdjListBox {
 public:
  ~cWT_DayList() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;

  std::vector<DWORD> Ids;      // per line, as shown
  std::vector<DWORD> TypeIds;  // per line
  WTD_DAYLIST_CALLBACK Callback = nullptr;
};

extern cWT_DayList WT_DayList;

// Shows the lines to the left of the cell (anchor's client coordinates), owned by parent; with
// selectable the line of preselId (else the first command) is selected and cb hears the
// activated line. False when lines is empty (an open popup stays) or the window fails.
bool WTD_DayListShow(HWND parent, HWND anchor, const RECT& cell, const std::vector<WTD_POPUP_LINE>& lines,
                     bool selectable, DWORD preselId, WTD_DAYLIST_CALLBACK cb);
// The id of the selected line; 0 when none.
DWORD WTD_DayListSelId();
bool WTD_DayListIsShown();
// The time range of a timed deviation, else "dd.mm" or "dd.mm–dd.mm".
std::u16string WTD_ShortPeriodText(const T_WTD_DOC& d);

// The theme's anti-aliased rounded rectangle (radius 3) over r, its right and bottom edges
// included, in an opaque colour.
void WTD_FillRoundRect(HDC dc, const RECT& r, COLORREF c);
// Black on a light colour (luma of at least 150), else white.
COLORREF WTD_CodeTextColor(COLORREF c);
