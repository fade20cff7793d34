// The tip window (see tipwnd.h): tracking state, the 100 ms timer, style lookup and the
// per-pixel picture of the face with its two-layer shadow.
#include "prj/gui/cntrls/tipwnd.h"

#include <cmath>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/wndunderlay.h"

namespace {

struct TipState {
  HWND hTip = 0;
  std::u16string text;
  HWND tracked = 0;
  bool rectMode = false;
  RECT rect{};
  DWORD hoverStart = 0;
  bool shown = false;
  bool cancelled = false;
  UINT_PTR timer = 0;
  RECT face{};
};
TipState& Tip() {
  static TipState s;
  return s;
}

const TIP_STYLE TIP_STYLES[4] = {
    {"1", RGB(0x43, 0x43, 0x43), RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0), 0},
    {"2a", RGB(0x2C, 0x75, 0xB5), RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0), 0},
    {"2b", RGB(0x28, 0x6B, 0xA6), RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0), 0},
    {"3", RGB(0xFF, 0xD4, 0x5C), RGB(0x1F, 0x1F, 0x1F), RGB(0xE3, 0xB5, 0x3A), 1},
};
const SHADOW_LAYER TipShadow[2] = {{6, 9, 0.22}, {2, 2.5, 0.16}};
constexpr double kRadius = 14;
const WCHAR kClassName[] = u"VESTRAL_Tip";

struct Extents {
  int E = 0, Et = 0, Eb = 0;
};
Extents TipExtents() {
  Extents x;
  for (const SHADOW_LAYER& l : TipShadow) {
    const int a = static_cast<int>(std::ceil(2.2 * l.sigma));
    x.E = std::max(x.E, a);
    x.Et = std::max(x.Et, a - static_cast<int>(l.offset));
    x.Eb = std::max(x.Eb, a + static_cast<int>(std::ceil(l.offset)));
  }
  return x;
}

void CALLBACK_TimerProc(HWND, UINT, UINT_PTR, DWORD);

bool TipWnd_IsHot(HWND hwnd, const RECT* rc) {
  if (!::IsWindow(hwnd) || !::IsWindowVisible(hwnd)) return false;
  POINT pt;
  if (!GetCursorPos(&pt)) return false;
  if (rc && !(pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom)) return false;
  const HWND under = WindowFromPoint(pt);
  return under == hwnd || ::IsChild(hwnd, under);
}

void TipWnd_Hide() {
  TipState& t = Tip();
  if (t.shown && t.hTip) ::ShowWindow(t.hTip, SW_HIDE);
  t.shown = false;
}

void TipWnd_StopTimer() {
  TipState& t = Tip();
  if (t.timer) ::KillTimer(0, t.timer);
  t.timer = 0;
}

void StartTimer() {
  TipState& t = Tip();
  if (!t.timer) t.timer = ::SetTimer(0, 0, 100, &CALLBACK_TimerProc);
}

bool CreateWnd() {
  TipState& t = Tip();
  if (t.hTip && ::IsWindow(t.hTip)) return true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = AfxGetInstanceHandle();
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    LOG_ERR("RegisterClassExW");
    return false;
  }
  t.hTip = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                           kClassName, u"", WS_POPUP, 0, 0, 0, 0, 0, 0, AfxGetInstanceHandle(), nullptr);
  if (!t.hTip) {
    LOG_ERR("CreateWindowExW");
    return false;
  }
  DisableDwmRounding(t.hTip);
  return true;
}

HBITMAP NewDib(HDC dc, int w, int h, void** bits) {
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP b = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
  if (!b || !*bits) {
    LOG_ERR("CreateDIBSection");
    DeleteObject(b);
    return nullptr;
  }
  return b;
}

void Show() {
  if (!CreateWnd()) return;
  TipState& t = Tip();
  RECT anchor;
  if (t.rectMode) anchor = t.rect;
  else ::GetWindowRect(t.tracked, &anchor);
  const int aw = anchor.right - anchor.left, ah = anchor.bottom - anchor.top;
  auto font = reinterpret_cast<HFONT>(::SendMessage(::GetParent(t.tracked), WM_GETFONT, 0, 0));
  if (!font) font = reinterpret_cast<HFONT>(::SendMessage(t.tracked, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  MONITORINFO mi{sizeof(mi), {}, {}, 0};
  GetMonitorInfoW(MonitorFromRect(&anchor, MONITOR_DEFAULTTONEAREST), &mi);
  const RECT work = mi.rcWork;
  HDC screen = GetDC(0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ oldFont = SelectObject(mem, font);
  const bool multi = t.text.find(u'\n') != std::u16string::npos;
  const UINT fmt = multi ? 0 : DT_SINGLELINE;
  RECT m{0, 0, 0, 0};
  DrawTextW(mem, t.text.c_str(), -1, &m, fmt | DT_CALCRECT | DT_NOPREFIX);
  const int tw = m.right - m.left, th = m.bottom - m.top;
  int fh = std::min(aw, ah);
  fh = std::max(fh, 2 * Layout.D_BTTN_IMG + Layout.BTTN_SHADOW_LEN + 32);
  fh = std::max(fh, th + 12);
  if (multi) fh = std::max(fh, th + 20);
  const int fw = std::min(tw + 32, static_cast<int>(work.right - work.left - 12));
  int fx = anchor.left, fy = anchor.bottom + 6;
  if (fy + fh > work.bottom) fy = anchor.top - 6 - fh;
  if (fx + fw > work.right) fx = work.right - fw;
  if (fx < work.left) fx = work.left;
  const TIP_STYLE st = TipWnd_GetStyle();
  const Extents x = TipExtents();
  const int W = fw + 2 * x.E, H = fh + x.Et + x.Eb;
  void* faceBits = nullptr;
  void* picBits = nullptr;
  HBITMAP faceBm = NewDib(mem, fw, fh, &faceBits);
  HBITMAP picBm = faceBm ? NewDib(mem, W, H, &picBits) : nullptr;
  if (!faceBm || !picBm) {
    DeleteObject(faceBm);
    SelectObject(mem, oldFont);
    DeleteDC(mem);
    ReleaseDC(0, screen);
    return;
  }
  HGDIOBJ oldBm = SelectObject(mem, faceBm);
  HBRUSH faceBr = CreateSolidBrush(st.face);
  RECT all{0, 0, fw, fh};
  FillRect(mem, &all, faceBr);
  DeleteObject(faceBr);
  SetBkMode(mem, TRANSPARENT);
  SetTextColor(mem, st.text);
  RECT tr{16, 0, fw - 16, fh};
  if (multi) {
    tr.top = (fh - th) / 2;
    tr.bottom = tr.top + th;
  }
  DrawTextW(mem, t.text.c_str(), -1, &tr, fmt | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  GdiFlush();
  auto ch = [](COLORREF c, int i) { return ((c >> (8 * i)) & 0xFF) / 255.0; };
  const double border[3] = {ch(st.border, 0), ch(st.border, 1), ch(st.border, 2)};
  const double shadow[3] = {ch(Layout.clr_WndShadow, 0), ch(Layout.clr_WndShadow, 1), ch(Layout.clr_WndShadow, 2)};
  const double L = x.E, T = x.Et, R = x.E + fw, B = x.Et + fh;
  const auto* face = static_cast<const BYTE*>(faceBits);
  auto* px = static_cast<BYTE*>(picBits);
  for (int yy = 0; yy < H; ++yy) {
    for (int xx = 0; xx < W; ++xx, px += 4) {
      const double sx = xx + 0.5, sy = yy + 0.5;
      const double d = SdRoundRect(sx, sy, L, T, R, B, kRadius);
      const double a = Clamp01(0.5 - d), in = Clamp01(0.5 - (st.borderWidth + d));
      if (in >= 1) {
        const BYTE* f = face + ((yy - x.Et) * fw + (xx - x.E)) * 4;
        px[0] = f[0];
        px[1] = f[1];
        px[2] = f[2];
        px[3] = 255;
        continue;
      }
      const BYTE* f = (xx >= x.E && xx < x.E + fw && yy >= x.Et && yy < x.Et + fh) ? face + ((yy - x.Et) * fw + (xx - x.E)) * 4 : nullptr;
      double c[3];
      for (int i = 0; i < 3; ++i) {
        const double fc = f ? f[2 - i] / 255.0 : 0;
        c[i] = in * fc + (a - in) * border[i];
      }
      double alpha = a, s = 1;
      for (const SHADOW_LAYER& l : TipShadow)
        s *= 1 - l.opacity * ShadowTail(SdRoundRect(sx, sy - l.offset, L, T, R, B, kRadius) / l.sigma);
      const double sh = (1 - s) * (1 - a);
      for (int i = 0; i < 3; ++i) c[i] += sh * shadow[i];
      alpha += sh;
      px[0] = static_cast<BYTE>(std::floor(c[2] * 255 + 0.5));
      px[1] = static_cast<BYTE>(std::floor(c[1] * 255 + 0.5));
      px[2] = static_cast<BYTE>(std::floor(c[0] * 255 + 0.5));
      px[3] = static_cast<BYTE>(std::floor(alpha * 255 + 0.5));
    }
  }
  SelectObject(mem, picBm);
  POINT pos{fx - x.E, fy - x.Et}, src{0, 0};
  SIZE size{W, H};
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  if (UpdateLayeredWindow(t.hTip, screen, &pos, &size, mem, &src, 0, &bf, ULW_ALPHA)) {
    ::SetWindowPos(t.hTip, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    t.shown = true;
    t.face = RECT{fx, fy, fx + fw, fy + fh};
  } else {
    LOG_ERR("UpdateLayeredWindow");
  }
  SelectObject(mem, oldBm);
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  DeleteObject(faceBm);
  DeleteObject(picBm);
  ReleaseDC(0, screen);
}

void CALLBACK_TimerProc(HWND, UINT, UINT_PTR, DWORD) {
  TipState& t = Tip();
  if (t.tracked && TipWnd_IsHot(t.tracked, t.rectMode ? &t.rect : nullptr)) {
    if (!t.shown && !t.cancelled && static_cast<DWORD>(GetTickCount() - t.hoverStart) >= 500) Show();
    return;
  }
  TipWnd_Hide();
  t.tracked = 0;
  t.cancelled = false;
  TipWnd_StopTimer();
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b); }

}  // namespace

TIP_STYLE TipWnd_GetStyle() {
  const auto* s = reinterpret_cast<const unsigned char*>(Layout.Tip_Style);
  char key[3] = {0, 0, 0};
  if (s[0]) {
    key[0] = static_cast<char>(s[0]);
    const unsigned char a = s[1], b = s[2];
    if (a == 'a' || a == 'A' || a == 0xE0 || a == 0xC0 || (a == 0xD0 && (b == 0xB0 || b == 0x90))) key[1] = 'a';
    else if (a == 'b' || a == 'B' || a == 0xE1 || a == 0xC1 || (a == 0xD0 && (b == 0xB1 || b == 0x91))) key[1] = 'b';
  }
  TIP_STYLE row = TIP_STYLES[0];
  for (const TIP_STYLE& r : TIP_STYLES)
    if (std::strcmp(r.key, key) == 0) {
      row = r;
      break;
    }
  if (std::strcmp(row.key, "1") == 0) {
    // Row "1" follows the theme.
    row.face = Layout.clr_MainMenu_bck;
    row.text = Layout.clr_MainMenuBttn_txt;
  }
  return row;
}

void TipWnd_Track(HWND hwnd, const WCHAR* text) {
  if (!text || !*text) return;
  TipState& t = Tip();
  if (hwnd == t.tracked && !t.rectMode) {
    if (t.text != text) {
      t.text = text;
      if (t.shown) Show();
    }
    return;
  }
  if (!TipWnd_IsHot(hwnd, nullptr)) return;
  TipWnd_Hide();
  t.tracked = hwnd;
  t.rectMode = false;
  t.text = text;
  t.hoverStart = GetTickCount();
  t.cancelled = false;
  StartTimer();
}

void TipWnd_TrackRect(HWND hwnd, const RECT* rc, const WCHAR* text) {
  if (!text || !*text || !rc) return;
  TipState& t = Tip();
  if (hwnd == t.tracked && t.rectMode && SameRect(*rc, t.rect)) {
    if (t.text != text) {
      t.text = text;
      if (t.shown) Show();
    }
    return;
  }
  if (!TipWnd_IsHot(hwnd, rc)) return;
  const bool keep = t.shown && t.tracked == hwnd && t.rectMode;
  TipWnd_Hide();
  t.tracked = hwnd;
  t.rectMode = true;
  t.rect = *rc;
  t.text = text;
  t.hoverStart = GetTickCount();
  t.cancelled = false;
  if (keep) Show();  // cell to cell keeps the tip up without a new delay
  StartTimer();
}

void TipWnd_Cancel(HWND hwnd) {
  TipState& t = Tip();
  if (hwnd != t.tracked) return;
  TipWnd_Hide();
  t.cancelled = true;
}

TIP_STATE TipWnd_State() {
  const TipState& t = Tip();
  return TIP_STATE{t.hTip, t.shown, t.cancelled, t.tracked, t.text, t.face};
}
