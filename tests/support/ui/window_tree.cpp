// The window tree for tests: see window_tree.h. Read through the layer's public calls only,
// as a dialog's own code would see its controls.
#include "tests/support/ui/window_tree.h"

#include <cstdio>

#include "platform/base/codepage.h"
#include "platform/ui/dialog.h"

namespace ui_test {
namespace {

std::u16string ClassOf(HWND h) {
  WCHAR buf[256] = {};
  const int n = ::GetClassNameW(h, buf, 256);
  return std::u16string(buf, n > 0 ? n : 0);
}

std::u16string TextOf(HWND h) {
  std::u16string t(4096, u'\0');
  const int n = ::GetWindowTextW(h, t.data(), static_cast<int>(t.size()));
  t.resize(n > 0 ? n : 0);
  return t;
}

RECT RectOf(HWND h, bool root) {
  RECT rc{};
  ::GetWindowRect(h, &rc);
  const HWND parent = ::GetParent(h);
  if (!root && parent && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(0, parent, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

void Walk(HWND h, int depth, std::vector<WindowInfo>* out) {
  WindowInfo w;
  w.hwnd = h;
  w.depth = depth;
  w.id = depth == 0 && !(::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? 0 : ::GetDlgCtrlID(h);
  w.className = ClassOf(h);
  w.rect = RectOf(h, depth == 0);
  w.visible = (::GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
  w.enabled = ::IsWindowEnabled(h) != FALSE;
  w.text = TextOf(h);
  out->push_back(std::move(w));
  for (HWND c = ::GetWindow(h, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) Walk(c, depth + 1, out);
}

}  // namespace

std::vector<WindowInfo> WindowTree(HWND root) {
  std::vector<WindowInfo> tree;
  if (::IsWindow(root)) Walk(root, 0, &tree);
  return tree;
}

const WindowInfo* FindId(const std::vector<WindowInfo>& tree, int id) {
  for (const WindowInfo& w : tree)
    if (w.depth > 0 && w.id == id) return &w;
  return nullptr;
}

std::string DumpWindowTree(const std::vector<WindowInfo>& tree) {
  std::string out;
  for (const WindowInfo& w : tree) {
    char geo[96];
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
    const int id = static_cast<int>(static_cast<short>(item.id));
    if (id <= 0) continue;  // IDC_STATIC and the like: labels without an id of their own
    const WindowInfo* w = nullptr;
    for (const WindowInfo& c : tree)
      if (c.depth == 1 && c.id == id) w = &c;
    if (!w)
      out += "missing " + std::to_string(id) + " " + item.className + "\n";
    else if (w->className != Utf16FromUtf8(item.className))
      out += std::to_string(id) + " is " + Utf8FromUtf16(w->className) + ", not " + item.className + "\n";
  }
  return out;
}

}  // namespace ui_test
