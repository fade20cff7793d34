// Drawing helpers: see drawfunc.h.
#include "prj/gui/cntrls/drawfunc.h"

#include <algorithm>
#include "prj/gui/cntrls/layout.h"

using namespace Gdiplus;

// Builds rounded GDI+ outlines, draws stepped shadows with them, and runs box blur and maximum
// filters over byte images. The path builders reset the path they are given, so one object serves
// a whole loop of rings. The drawing functions recolour the pens and brushes shared through Layout
// just before using them, so no colour set earlier can be relied on. The filters share two line
// passes that leave an excluded rectangle of the destination unwritten, and they need separate
// source and destination buffers.
void GetRoundRectPath(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddLine(x + r, y, R - r, y);
  p->AddArc(R - d, y, d, d, 270, 90);
  p->AddLine(R, y + r, R, B - r);
  p->AddArc(R - d, B - d, d, d, 0, 90);
  p->AddLine(R - r, B, x + r, B);
  p->AddArc(x, B - d, d, d, 90, 90);
  p->AddLine(x, B - r, x, y + r);
  p->AddArc(x, y, d, d, 180, 90);
}

void GetRoundRectPathTop(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddLine(x + r, y, R - r, y);
  // AddArc takes the circle's bounding box, and its angles run clockwise from the right, so 270
  // with a sweep of 90 goes from the top to the right side. With R = 100 and r = 8 the box spans
  // 84 to 100.
  p->AddArc(R - d, y, d, d, 270, 90);
  p->AddLine(R, y + r, R, B);
  p->AddLine(R, B, x, B);
  p->AddLine(x, B, x, y + r);
  p->AddArc(x, y, d, d, 180, 90);
}

void GetRoundRectPathBL(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddLine(R, y, R, B);
  p->AddLine(R, B, x + r, B);
  p->AddArc(x, B - d, d, d, 90, 90);
  p->AddLine(x, B - r, x, y);
  p->AddLine(x, y, R, y);
}

void GetRoundRectPathBR(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddLine(x, y, R, y);
  p->AddLine(R, y, R, B - r);
  p->AddArc(R - d, B - d, d, d, 0, 90);
  p->AddLine(R - r, B, x, B);
  p->AddLine(x, B, x, y);
}

// An open path along the right and bottom sides only, meant for stroking; filling it would close
// it with a straight line.
void GetShadowEdgePath(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddLine(R, y, R, B - r);
  p->AddArc(R - d, B - d, d, d, 0, 90);
  p->AddLine(R - r, B, x, B);
}

void GetRoundRightEdgePath(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddArc(R - d, y, d, d, 270, 90);
  p->AddLine(R, y + r, R, B - r);
  p->AddArc(R - d, B - d, d, d, 0, 90);
  p->AddLine(R - r, B, x + r, B);
}

void GetBottomEdgePath(GraphicsPath* p, INT x, INT y, INT w, INT h, INT r) {
  const INT R = x + w, B = y + h, d = 2 * r;
  p->Reset();
  p->AddArc(R - d, B - d, d, d, 0, 90);
  p->AddLine(R - r, B, x + r, B);
  p->AddArc(x, B - d, d, d, 90, 90);
}

// Gives n colours starting at from and stopping one step short of to: a channel going from 200 to
// 100 in 4 steps yields 200, 175, 150, 125. Division truncates, so a difference smaller than n
// leaves the channel constant. A negative step makes it rise.
std::vector<COLORREF> StepColors(COLORREF from, COLORREF to, int n) {
  std::vector<COLORREF> out;
  if (n <= 0) return out;  // a ring count of 0 draws nothing (the theme keeps lengths at 2 or more)
  BYTE r = GetRValue(from), g = GetGValue(from), b = GetBValue(from);
  const int dr = (GetRValue(from) - GetRValue(to)) / n;
  const int dg = (GetGValue(from) - GetGValue(to)) / n;
  const int db = (GetBValue(from) - GetBValue(to)) / n;
  for (int k = 0; k < n; ++k) {
    out.push_back(RGB(r, g, b));
    r = static_cast<BYTE>(r - dr);
    g = static_cast<BYTE>(g - dg);
    b = static_cast<BYTE>(b - db);
  }
  return out;
}

void DrawRoundShadow(HDC hdc, INT w, INT h, INT dx, INT dy) {
  const int n = Layout.V_LNE_SHADOW / 2;
  const std::vector<COLORREF> colours = StepColors(Layout.clr_DlgShadowL, Layout.clr_DlgShadowD, n);
  Graphics g(hdc);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  if (dx != 0 || dy != 0) g.TranslateTransform(static_cast<REAL>(dx), static_cast<REAL>(dy), MatrixOrderPrepend);
  GraphicsPath path;
  for (int k = 0; k < n; ++k) {
    // With n = 3 the offsets are 4, 3 and 2, the lightest ring being farthest out.
    const INT o = n + 1 - k;
    GetShadowEdgePath(&path, o, o, w - Layout.DLG_SHADOW_LEN - 2, h - Layout.DLG_SHADOW_LEN - 2, Layout.DLG_RAD);
    Layout.pPen3->SetColor(GpColor(colours[static_cast<size_t>(k)]));
    g.DrawPath(Layout.pPen3, &path);
  }
}

void DrawShadowedRoundRect(HDC hdc, INT x, INT y, INT w, INT h, INT r, INT s, COLORREF dark, COLORREF light,
                           COLORREF frameColour, INT frameWidth, COLORREF fill, COLORREF background) {
  Graphics g(hdc);
  g.SetSmoothingMode(SmoothingModeHighQuality);
  // Zero means no background here and no fill below, so black cannot be asked for in either.
  if (background != 0) {
    Layout.pBrush->SetColor(GpColor(background));
    g.FillRectangle(Layout.pBrush, x, y, w, h);
    Layout.pPen2->SetColor(GpColor(background));
    g.DrawRectangle(Layout.pPen2, x, y, w, h);
  }
  // The shadow steps include the frame width: s = 4 with a frame of 2 gives offsets 5 to 0, and
  // the frame is drawn 6 smaller than w and h.
  const int n = s + frameWidth;
  const std::vector<COLORREF> colours = StepColors(light, dark, n);
  GraphicsPath path;
  for (int k = 0; k < n; ++k) {
    const INT o = n - 1 - k;
    GetRoundRectPath(&path, o, o, w - s - 2, h - s - 2, r);
    Layout.pPen2->SetColor(GpColor(colours[static_cast<size_t>(k)]));
    g.DrawPath(Layout.pPen2, &path);
  }
  if (fill != 0) {
    GetRoundRectPath(&path, 0, 0, w - s - 2, h - s - 2, r);
    Layout.pBrush->SetColor(GpColor(fill));
    g.FillPath(Layout.pBrush, &path);
  }
  GetRoundRectPath(&path, 0, 0, w - n, h - n, r);
  Pen* pen = frameWidth == 2 ? Layout.pPen2 : Layout.pPen1;
  pen->SetColor(GpColor(frameColour));
  g.DrawPath(pen, &path);
}

// Paints whole filled shapes from the farthest offset inwards, so each covers most of the one
// before and leaves a thin edge at the right and bottom. The white face comes last.
void DrawRoundRectShadow(HDC hdc, INT right, INT bottom, INT corner, INT n, COLORREF target) {
  const std::vector<COLORREF> colours = StepColors(Layout.clr_Dlg_Tree_bck, target, n);
  for (int k = 0; k < n; ++k) {
    HPEN pen = CreatePen(PS_SOLID, 1, colours[static_cast<size_t>(k)]);
    HBRUSH br = CreateSolidBrush(colours[static_cast<size_t>(k)]);
    HGDIOBJ op = SelectObject(hdc, pen), ob = SelectObject(hdc, br);
    RoundRect(hdc, n - k, n - k, right - k, bottom - k, corner, corner);
    // A pen or brush must be out of the device context before it is deleted.
    SelectObject(hdc, op);
    SelectObject(hdc, ob);
    DeleteObject(pen);
    DeleteObject(br);
  }
  HGDIOBJ op = SelectObject(hdc, GetStockObject(WHITE_PEN)), ob = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  RoundRect(hdc, 0, 0, right - n - 1, bottom - n - 1, corner, corner);
  SelectObject(hdc, op);
  SelectObject(hdc, ob);
}

namespace {
void VLine(HDC hdc, INT x, INT y1, INT y2, COLORREF c) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(hdc, pen);
  MoveToEx(hdc, x, y1, nullptr);
  LineTo(hdc, x, y2);
  SelectObject(hdc, old);
  DeleteObject(pen);
}
}  // namespace

// With n = 4 the white lines are at x and x + 6, and the shadow runs from the background colour at
// x + 5 to the darkest at x + 2. LineTo leaves out row y2 itself.
void DrawVLineShadow(HDC hdc, INT x, INT y1, INT y2) {
  VLine(hdc, x, y1, y2, RGB(255, 255, 255));
  const int n = Layout.V_LNE_SHADOW;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF half = RGB(GetRValue(face) / 2, GetGValue(face) / 2, GetBValue(face) / 2);
  const std::vector<COLORREF> colours = StepColors(Layout.clr_Dlg_Tree_bck, half, n);
  for (int k = 0; k < n; ++k) VLine(hdc, x + n + 1 - k, y1, y2, colours[static_cast<size_t>(k)]);
  VLine(hdc, x + n + 2, y1, y2, RGB(255, 255, 255));
}

void FillRoundRectSolid(HDC hdc, INT w, INT h, INT r, COLORREF colour) {
  Graphics g(hdc);
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  g.SetTextRenderingHint(TextRenderingHintAntiAlias);
  Layout.pBrush->SetColor(GpColor(colour));
  g.FillRectangle(Layout.pBrush, 0, 0, w, h);
  GraphicsPath path;
  GetRoundRectPath(&path, 0, 0, w, h, r);
  g.FillPath(Layout.pBrush, &path);
  Layout.pPen1->SetColor(GpColor(colour));
  g.DrawPath(Layout.pPen1, &path);
}

// Across the three passes both sides add up to radius. For 7 the passes are {3, 2}, {2, 3}, {2,
// 2}: 3 + 2 + 2 and 2 + 3 + 2. The lopsided first two cancel each other's shift.
void SplitBlurRadius(INT radius, BLUR_PASS passes[3]) {
  if (radius < 0) {
    for (int i = 0; i < 3; ++i) passes[i] = BLUR_PASS{0, 0};
    return;
  }
  const INT q = radius / 3;
  switch (radius % 3) {
    case 0: passes[0] = {q, q}; passes[1] = {q, q}; passes[2] = {q, q}; break;
    case 1: passes[0] = {q + 1, q}; passes[1] = {q, q + 1}; passes[2] = {q, q}; break;
    default: passes[0] = {q + 1, q}; passes[1] = {q, q + 1}; passes[2] = {q + 1, q + 1}; break;
  }
}

namespace {
// One box pass along lines; `at(line, k)` addresses pixel k of a line.
template <class At>
void BoxPass(const BYTE* src, BYTE* dst, INT before, INT after, INT length, INT lines, INT exLineFrom, INT exLineTo,
             INT exFrom, INT exTo, At at) {
  const INT n = before + after + 1;
  // Replaces the division per pixel by a multiplication and a shift. The reciprocal is cut down,
  // so with n = 3 a sum of 765 gives 254, not 255. For n = 1 it would not fit 32 bits, which is
  // why the callers copy in that case.
  const std::uint32_t recip = static_cast<std::uint32_t>((std::uint64_t(1) << 32) / static_cast<std::uint64_t>(n));
  const bool spans = exFrom <= 0 && length <= exTo;
  // Positions past either end repeat the edge pixel; this needs a length of at least 1.
  auto clamp = [&](INT c) { return std::clamp<INT>(c, 0, length - 1); };
  for (INT i = 0; i < lines; ++i) {
    const bool inside = exLineFrom <= i && i < exLineTo;
    if (inside && spans) {
      // The loop's own increment then lands on exLineTo, the first line after the excluded ones.
      i = exLineTo - 1;
      continue;
    }
    std::uint32_t sum = 0;
    for (INT j = 0; j < n; ++j) sum += src[at(i, clamp(j - before))];
    for (INT k = 0; k < length; ++k) {
      if (inside && exFrom <= k && k < exTo) {
        k = exTo;
        if (k >= length) break;
        // The running sum still belongs to the window before the gap, so it is rebuilt around the
        // new k.
        sum = 0;
        for (INT l = 0; l < n; ++l) sum += src[at(i, clamp(k + l - before))];
      }
      dst[at(i, k)] = static_cast<BYTE>((static_cast<std::uint64_t>(sum) * recip) >> 32);
      // Slides the window to k + 1: the pixel entering on the right is added and the one leaving
      // on the left removed, so the cost per pixel does not depend on n.
      sum += src[at(i, std::min(k + after + 1, length - 1))];
      sum -= src[at(i, std::max(k - before, 0))];
    }
  }
}

// Unlike BoxPass, the window is cut off at the ends and scanned anew for each pixel, so the cost
// grows with radius but nothing needs rebuilding after the gap.
template <class At>
void MaxPass(const BYTE* src, BYTE* dst, INT radius, INT length, INT lines, INT exLineFrom, INT exLineTo, INT exFrom,
             INT exTo, At at) {
  const bool spans = exFrom <= 0 && length <= exTo;
  for (INT i = 0; i < lines; ++i) {
    const bool inside = exLineFrom <= i && i < exLineTo;
    if (inside && spans) {
      i = exLineTo - 1;
      continue;
    }
    for (INT k = 0; k < length; ++k) {
      if (inside && exFrom <= k && k < exTo) {
        k = exTo;
        if (k >= length) break;
      }
      BYTE m = 0;
      for (INT c = std::max(k - radius, 0); c <= std::min(k + radius, length - 1); ++c) m = std::max(m, src[at(i, c)]);
      dst[at(i, k)] = m;
    }
  }
}
}  // namespace

void BoxBlurH(const BYTE* src, BYTE* dst, INT left, INT right, INT width, INT height, const EXCL_RECT& ex) {
  if (left + right + 1 == 1) {
    std::copy(src, src + static_cast<size_t>(width) * height, dst);
    return;
  }
  BoxPass(src, dst, left, right, width, height, ex.Y, ex.Bottom(), ex.X, ex.Right(),
          [width](INT row, INT col) { return static_cast<size_t>(row) * width + col; });
}

void BoxBlurV(const BYTE* src, BYTE* dst, INT up, INT down, INT width, INT height, const EXCL_RECT& ex) {
  if (up + down + 1 == 1) {
    std::copy(src, src + static_cast<size_t>(width) * height, dst);
    return;
  }
  // Columns serve as lines here, so the sizes and the two ranges of the excluded rectangle swap
  // places. Rows are packed at width bytes, with no padding.
  BoxPass(src, dst, up, down, height, width, ex.X, ex.Right(), ex.Y, ex.Bottom(),
          [width](INT col, INT row) { return static_cast<size_t>(row) * width + col; });
}

void MaxFilterH(const BYTE* src, BYTE* dst, INT radius, INT width, INT height, INT stride, const EXCL_RECT& ex) {
  // Copies whole rows of stride bytes, padding and excluded rectangle included, whereas the pass
  // writes neither.
  if (radius == 0) {
    std::copy(src, src + static_cast<size_t>(height) * stride, dst);
    return;
  }
  MaxPass(src, dst, radius, width, height, ex.Y, ex.Bottom(), ex.X, ex.Right(),
          [stride](INT row, INT col) { return static_cast<size_t>(row) * stride + col; });
}

void MaxFilterV(const BYTE* src, BYTE* dst, INT radius, INT width, INT height, INT stride, const EXCL_RECT& ex) {
  if (radius == 0) {
    std::copy(src, src + static_cast<size_t>(height) * stride, dst);
    return;
  }
  MaxPass(src, dst, radius, height, width, ex.X, ex.Right(), ex.Y, ex.Bottom(),
          [stride](INT col, INT row) { return static_cast<size_t>(row) * stride + col; });
}
