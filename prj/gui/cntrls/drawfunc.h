// Drawing helpers shared by every painted window: rounded outlines (whole or partial) as
// GDI+ paths, the stepped "soft" shadows of panels, buttons and edits (stacks of one-pixel
// shifted outlines in colours stepped from a light theme colour to a dark one), and a small
// kit of box blur and max filters over 8-bit planes. No state; GUI thread only (the painters
// recolour the theme's shared brush and pens).
#pragma once

#include <vector>
#include "platform/ui/gdiplus.h"

// Path builders: reset the path, then lines and 90-degree arcs in boxes of 2r x 2r.
void GetRoundRectPath(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetRoundRectPathTop(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetRoundRectPathBL(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetRoundRectPathBR(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetShadowEdgePath(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetRoundRightEdgePath(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);
void GetBottomEdgePath(Gdiplus::GraphicsPath* path, INT x, INT y, INT w, INT h, INT r);

// The colours of n rings stepped per channel from `from` towards `to` (each channel's step is
// the difference divided by n, truncated; 8-bit arithmetic). Empty for n <= 0.
std::vector<COLORREF> StepColors(COLORREF from, COLORREF to, int n);

void DrawRoundShadow(HDC hdc, INT w, INT h, INT dx, INT dy);
void DrawShadowedRoundRect(HDC hdc, INT x, INT y, INT w, INT h, INT r, INT s, COLORREF dark, COLORREF light,
                           COLORREF frameColour, INT frameWidth, COLORREF fill, COLORREF background);
void DrawRoundRectShadow(HDC hdc, INT right, INT bottom, INT corner, INT n, COLORREF target);
void DrawVLineShadow(HDC hdc, INT x, INT y1, INT y2);
void FillRoundRectSolid(HDC hdc, INT w, INT h, INT r, COLORREF colour);

// Image kit. Planes are one byte per pixel; the excluded rectangle is left unwritten.
struct EXCL_RECT {
  INT X, Y, Width, Height;
  INT Right() const { return X + Width; }
  INT Bottom() const { return Y + Height; }
};
struct BLUR_PASS {
  INT left, right;
};
void SplitBlurRadius(INT radius, BLUR_PASS passes[3]);
void BoxBlurH(const BYTE* src, BYTE* dst, INT left, INT right, INT width, INT height, const EXCL_RECT& ex);
void BoxBlurV(const BYTE* src, BYTE* dst, INT up, INT down, INT width, INT height, const EXCL_RECT& ex);
void MaxFilterH(const BYTE* src, BYTE* dst, INT radius, INT width, INT height, INT stride, const EXCL_RECT& ex);
void MaxFilterV(const BYTE* src, BYTE* dst, INT radius, INT width, INT height, INT stride, const EXCL_RECT& ex);

// A fully opaque GDI+ colour of a Windows colour value.
inline Gdiplus::Color GpColor(COLORREF c) { return Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
