// The message window: one transparent overlay per process that covers a window exactly and
// shows one text on it, optionally on a rounded panel. Esc typed into it is sent to the
// covered window as a cancelled fingerprint enrolment (WM_FP_RESULT with -1, -1).
#pragma once

#include <string>
#include "platform/ui/wnd.h"

struct MSSG_RECT {
  INT left, top, width, height;
};

struct MSSG_WND {
  static HWND hWnd;        // the overlay, or 0
  static HWND hOwner;      // the covered window
  static MSSG_RECT rc;     // left and top are 0 once the overlay is made
  static HFONT hFont;      // 0: the context's font
  static std::string Text; // 8-bit (Windows-1251) text, kept as a copy
  static bool HasText;
  static WNDPROC OldProc;
  static COLORREF clrText;
  static COLORREF Panel;   // non-zero: the text stands on a rounded panel
};

void MssgWnd_Init();
void AttachWnd(HWND owner, HFONT font);
void MssgWnd_SetText(const char* text, COLORREF panel, COLORREF colour);
void MssgWnd_Close();
