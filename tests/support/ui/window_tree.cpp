// The window tree for tests: see window_tree.h. Read through the layer's public calls only,
// as a dialog's own code would see its controls.
#include "tests/support/ui/window_tree.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"

namespace ui_test {
namespace {

std::u16string ClassOf(HWND h) {
  // A window class name has at most 256 characters; a failed call returns 0 and so gives an empty
  // string.
  WCHAR buf[256] = {};
  const int n = ::GetClassNameW(h, buf, 256);
  return std::u16string(buf, n > 0 ? n : 0);
}

std::u16string TextOf(HWND h) {
  // The buffer includes the terminator, so text beyond 4095 characters is cut; the resize below
  // drops the unused zeros.
  std::u16string t(4096, u'\0');
  const int n = ::GetWindowTextW(h, t.data(), static_cast<int>(t.size()));
  t.resize(n > 0 ? n : 0);
  return t;
}

RECT RectOf(HWND h, bool root) {
  RECT rc{};
  ::GetWindowRect(h, &rc);
  // GetParent also returns the owner of a popup, so WS_CHILD is checked as well: an owned window
  // keeps its screen coordinates.
  const HWND parent = ::GetParent(h);
  if (!root && parent && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(0, parent, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void Walk(HWND h, int depth, std::vector<WindowInfo>* out) {
  WindowInfo w;
  w.hwnd = h;
  w.depth = depth;
  // A top-level root gets 0, as it has no control id; a root that is itself a child window keeps
  // its own.
  w.id = depth == 0 && !(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? 0 : ::GetDlgCtrlID(h);
  w.className = ClassOf(h);
  w.rect = RectOf(h, depth == 0);
  // Read from the style because IsWindowVisible also asks the ancestors, and would call every
  // control of an unshown dialog hidden.
  w.visible = (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  w.enabled = ::IsWindowEnabled(h) != FALSE;
  w.text = TextOf(h);
  out->push_back(std::move(w));
  // GW_CHILD is the topmost child and GW_HWNDNEXT goes down the z-order; the window was pushed
  // before this loop, which puts parents ahead of their children.
  for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) Walk(c, depth + 1, out);
}

}  // namespace

std::vector<WindowInfo> WindowTree(HWND root) {
  std::vector<WindowInfo> tree;
  // A null or destroyed handle gives an empty tree, so TemplateMismatches then reports its
  // controls as missing while CutTexts reports nothing.
  if (::IsWindow(root)) Walk(root, 0, &tree);
  return tree;
}

// The result points into the caller's vector: keep the tree alive and unchanged while using it.
const WindowInfo* FindId(const std::vector<WindowInfo>& tree, int id) {
  for (const WindowInfo& w : tree)
    if (w.depth > 0 && w.id == id) return &w;
  return nullptr;
}

std::string DumpWindowTree(const std::vector<WindowInfo>& tree) {
  std::string out;
  for (const WindowInfo& w : tree) {
    char geo[96];
    // A rect of 10,20 to 85,43 prints as " (10,20 75x23)".
    std::snprintf(geo, sizeof geo, " (%ld,%ld %ldx%ld)", static_cast<long>(w.rect.left), static_cast<long>(w.rect.top),
                  static_cast<long>(w.rect.right - w.rect.left), static_cast<long>(w.rect.bottom - w.rect.top));
    out += std::string(2 * w.depth, ' ') + std::to_string(w.id) + " " + Utf8FromUtf16(w.className) + geo;
    out += w.visible ? " visible" : " hidden";
    out += w.enabled ? " enabled" : " disabled";
    out += " \"" + Utf8FromUtf16(w.text) + "\"\n";
  }
  return out;
}

std::string DumpWindowTree(HWND root) { return DumpWindowTree(WindowTree(root)); }

std::string TemplateMismatches(HWND root, UINT templateId) {
  const DLGTEMPLATE_T* tpl = ui::FindDialogTemplate(templateId);
  if (!tpl) return "no template " + std::to_string(templateId) + "\n";
  const std::vector<WindowInfo> tree = WindowTree(root);
  std::string out;
  for (const DLGITEM& item : tpl->items) {
    // The cast through short makes 0xFFFF into -1, which the next line skips along with 0.
    const int id = static_cast<int>(static_cast<short>(item.id));
    if (id <= 0) continue;  // IDC_STATIC and the like: labels without an id of their own
    const WindowInfo* w = nullptr;
    // Only direct children count, not a control nested deeper; if several share the id, the last
    // one in z-order is compared.
    for (const WindowInfo& c : tree)
      if (c.depth == 1 && c.id == id) w = &c;
    if (!w)
      out += "missing " + std::to_string(id) + " " + item.className + "\n";
    else if (w->className != Utf16FromUtf8(item.className))
      out += std::to_string(id) + " is " + Utf8FromUtf16(w->className) + ", not " + item.className + "\n";
  }
  return out;
}

namespace {
// The room a control's text needs, in pixels, or false when the control shows no text of its own.
bool Needed(const WindowInfo& w, SIZE* need, SIZE* room) {
  const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(w.hwnd, GWL_STYLE));
  // Static and Button give the same low style bits different meanings, so these values count only
  // together with the class name.
  const DWORD type = style & SS_TYPEMASK;
  const bool label = w.className == u"Static" && (type <= SS_RIGHT || type == 0xB || type == 0xC);
  const UINT kind = style & 0x0F;
  const bool button = w.className == u"Button" && kind != BS_OWNERDRAW && kind != BS_GROUPBOX;
  if ((!label && !button) || w.text.empty() || !w.visible) return false;
  std::u16string text;  // the mnemonic's '&' takes no room
  for (std::size_t i = 0; i < w.text.size(); ++i)
    if (w.text[i] != u'&' || (i + 1 < w.text.size() && w.text[++i] == u'&')) text += w.text[i];
  const HDC dc = ::GetDC(w.hwnd);
  // Text is measured in whatever font the DC holds; the previous one goes back before the DC is
  // released.
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(w.hwnd, WM_GETFONT, 0, 0)));
  RECT client{};
  ::GetClientRect(w.hwnd, &client);
  *room = SIZE{client.right - client.left, client.bottom - client.top};
  // Radio buttons count here too, while a push-like check box is measured as a push button.
  const bool check = button && kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON && !(style & BS_PUSHLIKE);
  if (check) room->cx -= 16;  // the box and its gap
  if (button && !check) room->cx -= 4;  // the frame
  // The width must already have its deductions, since DT_WORDBREAK wraps at it and the height
  // grows with the lines.
  RECT calc{0, 0, room->cx, 0};
  const bool wraps = label && type <= SS_RIGHT && !(style & SS_CENTERIMAGE);  // 0xB, 0xC: one line
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc,
              DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
  *need = SIZE{calc.right - calc.left, calc.bottom - calc.top};
  // A word wider than the line is cut, not broken: the widest word is the least width.
  for (std::size_t at = 0; wraps && at < text.size();) {
    // For "Save file" the words run 0 to 4 and 5 to 9, then at becomes 10 and the loop ends.
    std::size_t end = text.find_first_of(u" \r\n", at);
    if (end == std::u16string::npos) end = text.size();
    SIZE word{};
    ::GetTextExtentPoint32W(dc, text.data() + at, static_cast<int>(end - at), &word);
    need->cx = std::max(need->cx, word.cx);
    at = end + 1;
  }
  ::SelectObject(dc, old);
  ::ReleaseDC(w.hwnd, dc);
  return true;
}
}  // namespace

std::string CutTexts(HWND root) {
  std::string out;
  const std::vector<WindowInfo> tree = WindowTree(root);
  for (const WindowInfo& w : tree) {
    SIZE need{}, room{};
    // The root is passed over because its text is a caption, not a control's label.
    if (w.depth == 0 || !Needed(w, &need, &room)) continue;
    // An exact fit passes; a need of 80x13 in a room of 75x23 is reported for its width alone.
    if (need.cx <= room.cx && need.cy <= room.cy) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%d %s: needs %ldx%ld, has %ldx%ld \"", w.id,
                  Utf8FromUtf16(w.className).c_str(), static_cast<long>(need.cx), static_cast<long>(need.cy),
                  static_cast<long>(room.cx), static_cast<long>(room.cy));
    // The text is appended outside the fixed buffer, so a long one is reported whole.
    out += line + Utf8FromUtf16(w.text) + "\"\n";
  }
  return out;
}

}  // namespace ui_test
