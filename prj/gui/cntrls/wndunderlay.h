// The underlay of a modal dialog or message box: a layered, click-through picture of a
// rounded rectangle 6 pixels larger than the dialog on every side, in the dialog's colour
// with a one-pixel rim, and a two-layer Gaussian shadow, placed directly behind the dialog.
// (The windowing layer shows such a window inside the dialog's own top-level surface.) Only
// on a composed desktop: without composition the dialog has no underlay.
// Also the shape mathematics the tip window shares.
#pragma once

#include "platform/ui/wnd.h"

struct SHADOW_LAYER {
  double offset;   // downward, pixels
  double sigma;    // standard deviation, pixels
  double opacity;
};
extern const SHADOW_LAYER UnderlayShadow[2];

constexpr double UNDERLAY_RADIUS = 14.0;
// Margin, side, top and bottom extents for the layers above (see UnderlayExtents).
struct UNDERLAY_EXTENTS {
  int M, E, Et, Eb;
};
UNDERLAY_EXTENTS UnderlayExtents();

class cWndUnderlay {
 public:
  cWndUnderlay() = default;
  ~cWndUnderlay() { Destroy(); }
  cWndUnderlay(const cWndUnderlay&) = delete;
  cWndUnderlay& operator=(const cWndUnderlay&) = delete;

  void Follow(HWND dialog, COLORREF fill, COLORREF rim);
  void Destroy();
  bool Create(HWND dialog);
  bool Render(INT w, INT h);

  HWND hWnd = 0;
  INT Width = 0, Height = 0;
  COLORREF Fill = 0, Rim = 0;
  int Renders = 0;  // pictures made so far (moves reuse the last one)
};

// Signed distance from (px, py) to the rounded rectangle, negative inside.
double SdRoundRect(double px, double py, double left, double top, double right, double bottom, double r);
// Upper tail of the standard normal distribution, from a 513-entry table on [-4, 4].
double ShadowTail(double u);
double Clamp01(double v);
// Square corners from the desktop's window manager (nothing to do on this platform).
void DisableDwmRounding(HWND hwnd);
