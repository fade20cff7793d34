// Layered windows: colour-keyed windows (the key colour is see-through) and per-pixel-alpha
// windows fed with premultiplied B G R A pixels by UpdateLayeredWindow. A layered window
// placed directly behind another top-level shows inside that window's own surface (see
// SetWindowPos), since Qt cannot stack one top-level window directly behind another.
#include "platform/base/lasterror.h"
#include "platform/ui/ui_internal.h"

using namespace ui;

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE, DWORD flags) {
  WndState* s = State(hwnd);
  if (!s || !(s->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s->colorKeyed = (flags & LWA_COLORKEY) != 0;
  s->colorKey = key & 0xFFFFFF;
  ApplyWindowFlags(s);
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* pos, SIZE* size, HDC src, POINT* srcPos, COLORREF, BLENDFUNCTION*,
                         DWORD) {
  WndState* s = State(hwnd);
  if (!s || !(s->exStyle & WS_EX_LAYERED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int w = size ? size->cx : s->Width();
  const int h = size ? size->cy : s->Height();
  if (src) {
    QPoint o;
    std::unique_lock<std::mutex> lk;
    const QImage* img = DcSourceImage(src, &o, &lk);
    if (!img) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    const QPoint sp = o + (srcPos ? QPoint(srcPos->x, srcPos->y) : QPoint());
    s->layeredImage = img->copy(QRect(sp, QSize(w, h))).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const int x = pos ? pos->x : s->rcWindow.left;
  const int y = pos ? pos->y : s->rcWindow.top;
  s->rcWindow = RECT{x, y, x + w, y + h};
  s->rcClient = RECT{0, 0, w, h};
  if (!s->translucent) ApplyWindowFlags(s);
  SyncGeometry(s);
  if (WndState* hs = State(s->host)) {
    if (hs->widget) hs->widget->update();
  } else if (s->widget) {
    s->widget->update();
  }
  return TRUE;
}

namespace ui {
// Tests and the screenshot helper read what a layered window shows.
QImage LayeredImage(HWND hwnd) {
  WndState* s = State(hwnd);
  return s ? s->layeredImage : QImage();
}
}  // namespace ui
