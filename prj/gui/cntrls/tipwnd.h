// The tip window: one small rounded, shadowed, click-through tip per process. Controls
// report mouse moves over themselves with their tip text; the tip shows after 500 ms of
// rest (checked every 100 ms), follows text changes, and hides when the mouse leaves or a
// button is pressed on the control. GUI thread only.
#pragma once

#include <string>
#include "platform/ui/wnd.h"

void TipWnd_Track(HWND hwnd, const WCHAR* text);
void TipWnd_TrackRect(HWND hwnd, const RECT* rc, const WCHAR* text);
void TipWnd_Cancel(HWND hwnd);

struct TIP_STYLE {
  const char* key;
  COLORREF face;
  COLORREF text;
  COLORREF border;
  INT borderWidth;
};
// The style row for the theme's Tip_Style (row "1" takes the theme's colours).
TIP_STYLE TipWnd_GetStyle();

// State for tests: the tip window, whether it is shown, the tracked window, the face.
struct TIP_STATE {
  HWND hTip;
  bool shown;
  bool cancelled;
  HWND tracked;
  std::u16string text;
  RECT face;  // screen rectangle of the face when last shown
};
TIP_STATE TipWnd_State();
