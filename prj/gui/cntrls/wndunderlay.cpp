// The underlay window of modal dialogs and message boxes, and the shape and shadow
// mathematics shared with the tip window (see wndunderlay.h).
#include "prj/gui/cntrls/wndunderlay.h"

#include <cmath>
#include <mutex>

#include "platform/base/lasterror.h"
#include "platform/ui/dwmapi.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"

const SHADOW_LAYER UnderlayShadow[2] = {{20, 25, 0.28}, {4, 7, 0.12}};

namespace {
const WCHAR kClassName[] = u"VESTRAL_WndUnderlay";

float g_tail[513];
std::once_flag g_tailOnce;
}  // namespace

UNDERLAY_EXTENTS UnderlayExtents() {
  UNDERLAY_EXTENTS x{};
  x.M = static_cast<int>(std::ceil(14.0 - 13.0 / std::sqrt(2.0))) + 1;
  for (const SHADOW_LAYER& l : UnderlayShadow) {
    const int a = static_cast<int>(std::ceil(2.2 * l.sigma));
    const int off = static_cast<int>(l.offset);
    x.E = std::max(x.E, a);
    x.Et = std::max(x.Et, a - off);
    x.Eb = std::max(x.Eb, a + off);
  }
  return x;
}

double SdRoundRect(double px, double py, double left, double top, double right, double bottom, double r) {
  const double qx = std::abs(px - (left + right) / 2) - ((right - left) / 2 - r);
  const double qy = std::abs(py - (top + bottom) / 2) - ((bottom - top) / 2 - r);
  return std::sqrt(std::pow(std::max(qx, 0.0), 2) + std::pow(std::max(qy, 0.0), 2)) + std::min(std::max(qx, qy), 0.0) - r;
}

double ShadowTail(double u) {
  std::call_once(g_tailOnce, [] {
    for (int i = 0; i <= 512; ++i) g_tail[i] = static_cast<float>(0.5 * std::erfc((i / 64.0 - 4.0) / std::sqrt(2.0)));
  });
  if (u <= -4) return 1;
  if (u >= 4) return 0;
  const double p = (u + 4) * 64;
  const int k = static_cast<int>(p);
  const double f = p - k;
  return g_tail[k] * (1 - f) + g_tail[std::min(k + 1, 512)] * f;
}

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void DisableDwmRounding(HWND) {}

void cWndUnderlay::Destroy() {
  if (hWnd && ::IsWindow(hWnd)) ::DestroyWindow(hWnd);
  hWnd = 0;
  Width = Height = 0;
}

bool cWndUnderlay::Create(HWND dialog) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    LOG_ERR("RegisterClassExW");
    return false;
  }
  DWORD ex = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
  if (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST) ex |= WS_EX_TOPMOST;
  hWnd = CreateWindowExW(ex, kClassName, u"", WS_POPUP, 0, 0, 0, 0, GetWindow(dialog, GW_OWNER), 0,
                         AfxGetInstanceHandle(), nullptr);
  if (!hWnd) {
    LOG_ERR("CreateWindowExW");
    return false;
  }
  DisableDwmRounding(hWnd);
  DisableDwmRounding(dialog);
  return true;
}

bool cWndUnderlay::Render(INT w, INT h) {
  const UNDERLAY_EXTENTS x = UnderlayExtents();
  const int W = w + 2 * (x.M + x.E), H = h + 2 * x.M + x.Et + x.Eb;
  HDC screen = GetDC(0);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    LOG_ERR("CreateDIBSection");
    DeleteObject(dib);
    ReleaseDC(0, screen);
    return false;
  }
  auto ch = [](COLORREF c, int i) { return ((c >> (8 * i)) & 0xFF) / 255.0; };
  const double fill[3] = {ch(Fill, 0), ch(Fill, 1), ch(Fill, 2)};
  const double rim[3] = {ch(Rim, 0), ch(Rim, 1), ch(Rim, 2)};
  const COLORREF sc = Layout.clr_WndShadow;
  const double shadow[3] = {ch(sc, 0), ch(sc, 1), ch(sc, 2)};
  const double L = x.E, T = x.Et, R = x.E + w + 2 * x.M, B = x.Et + h + 2 * x.M;
  auto* px = static_cast<BYTE*>(bits);
  for (int yy = 0; yy < H; ++yy) {
    for (int xx = 0; xx < W; ++xx, px += 4) {
      const double sx = xx + 0.5, sy = yy + 0.5;
      const double d = SdRoundRect(sx, sy, L, T, R, B, UNDERLAY_RADIUS);
      const double a = Clamp01(0.5 - d), in = Clamp01(0.5 - (d + 1));
      double c[3], alpha = a;
      for (int i = 0; i < 3; ++i) c[i] = in * fill[i] + (a - in) * rim[i];
      if (a < 1) {
        double s = 1;
        for (const SHADOW_LAYER& l : UnderlayShadow)
          s *= 1 - l.opacity * ShadowTail(SdRoundRect(sx, sy - l.offset, L, T, R, B, UNDERLAY_RADIUS) / l.sigma);
        const double sh = (1 - s) * (1 - a);
        for (int i = 0; i < 3; ++i) c[i] += sh * shadow[i];
        alpha += sh;
      }
      // Bytes blue, green, red, alpha (premultiplied).
      px[0] = static_cast<BYTE>(std::floor(c[2] * 255 + 0.5));
      px[1] = static_cast<BYTE>(std::floor(c[1] * 255 + 0.5));
      px[2] = static_cast<BYTE>(std::floor(c[0] * 255 + 0.5));
      px[3] = static_cast<BYTE>(std::floor(alpha * 255 + 0.5));
    }
  }
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  SIZE size{W, H};
  POINT src{0, 0};
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  const BOOL ok = UpdateLayeredWindow(hWnd, screen, nullptr, &size, mem, &src, 0, &bf, ULW_ALPHA);
  if (!ok) LOG_ERR("UpdateLayeredWindow");
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(0, screen);
  if (ok) ++Renders;
  return ok != FALSE;
}

void cWndUnderlay::Follow(HWND dialog, COLORREF fill, COLORREF rim) {
  if (hWnd && !::IsWindow(hWnd)) {
    hWnd = 0;
    Width = Height = 0;
  }
  if (!::IsWindowVisible(dialog) || ::IsIconic(dialog)) {
    if (hWnd) ::ShowWindow(hWnd, SW_HIDE);
    return;
  }
  // Without desktop composition the picture's transparent parts would show black around the
  // dialog: it goes without rim and shadow then.
  BOOL composed = FALSE;
  if (FAILED(DwmIsCompositionEnabled(&composed)) || !composed) {
    Destroy();
    return;
  }
  if (!hWnd && !Create(dialog)) return;
  RECT rc;
  ::GetWindowRect(dialog, &rc);
  const INT w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (w != Width || h != Height || fill != Fill || rim != Rim) {
    Fill = fill;
    Rim = rim;
    if (!Render(w, h)) return;
    Width = w;
    Height = h;
  }
  const UNDERLAY_EXTENTS x = UnderlayExtents();
  ::SetWindowPos(hWnd, dialog, rc.left - x.M - x.E, rc.top - x.M - x.Et, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}
