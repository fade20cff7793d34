// The window tree of a dialog or window as a test sees it: per window its control id, class,
// rectangle, own visibility (WS_VISIBLE), enabled state and text, in z-order from the top,
// children after their parent. Compare a dialog with its control table, or print the dump
// when an assertion about a control fails:
//   const auto tree = ui_test::WindowTree(dlg.m_hWnd);
//   const ui_test::WindowInfo* ok = ui_test::FindId(tree, IDOK);
//   ASSERT_TRUE(ok) << ui_test::DumpWindowTree(dlg.m_hWnd);
//   EXPECT_EQ(ok->className, u"Button");
#pragma once

#include <string>
#include <vector>

#include "platform/ui/wnd.h"

namespace ui_test {

struct WindowInfo {
  HWND hwnd = 0;
  int depth = 0;  // 0 for the root, 1 for its children, ...
  int id = 0;     // GetDlgCtrlID (0 for top-level windows)
  std::u16string className;
  RECT rect{};    // children: in the parent's client coordinates; the root: on the screen
  bool visible = false;  // the window's own WS_VISIBLE, whatever its parent shows
  bool enabled = false;
  std::u16string text;
};

// The root and every descendant, depth first.
std::vector<WindowInfo> WindowTree(HWND root);
// The first window of the tree with that control id (below the root), or null.
const WindowInfo* FindId(const std::vector<WindowInfo>& tree, int id);
// One line per window, indented by depth, UTF-8:
//   "  1001 Button (10,20 75x23) visible enabled \"OK\""
std::string DumpWindowTree(HWND root);
std::string DumpWindowTree(const std::vector<WindowInfo>& tree);
// What the window lacks of its dialog template: every control with an id of its own that is
// not among the window's children, or is there with another class, one line each; empty when
// the window holds the whole table.
std::string TemplateMismatches(HWND root, UINT templateId);
// The visible labels, buttons and check boxes below the root whose text, measured in the
// control's own font (WM_GETFONT), needs more room than the control has (a check box's box
// taken off; a label that wraps by the lines it needs), one line each; empty when all fit.
std::string CutTexts(HWND root);

}  // namespace ui_test
