// The common dialogs of the layer that the dialogs call directly: the colour dialog
// (ChooseColorW over Qt's colour dialog, modal to its owner). The file dialog is the file
// choice function of prj/data (funct_dlg.h).
//
// On this system: the dialog always shows its full form (CC_FULLOPEN changes nothing); the
// 16 custom colours come from the caller's table and go back into it on OK, so a table kept
// by the caller lasts as long as the caller keeps it; hooks and templates are not offered.
#pragma once

#include <functional>
#include "platform/ui/winuser.h"

inline constexpr DWORD CC_RGBINIT = 0x1, CC_FULLOPEN = 0x2, CC_PREVENTFULLOPEN = 0x4, CC_ANYCOLOR = 0x100;

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;         // in: the colour to start at (CC_RGBINIT); out: the chosen one
  COLORREF* lpCustColors;     // 16 colours, read and written back
  DWORD Flags;
  LPARAM lCustData;
  void* lpfnHook;             // not used
  const WCHAR* lpTemplateName;  // not used
};
using CHOOSECOLOR = CHOOSECOLORW;

// TRUE when the user chose a colour (rgbResult and the custom colours written); FALSE on
// cancel or when no dialog can be shown (no window system).
BOOL ChooseColorW(CHOOSECOLORW* cc);
inline BOOL ChooseColor(CHOOSECOLORW* cc) { return ChooseColorW(cc); }

namespace ui {
// Tests: answers ChooseColorW in place of the dialog (null: the dialog again).
using CHOOSE_COLOR_HOOK = std::function<BOOL(CHOOSECOLORW*)>;
void SetChooseColorHook(CHOOSE_COLOR_HOOK hook);
}  // namespace ui
