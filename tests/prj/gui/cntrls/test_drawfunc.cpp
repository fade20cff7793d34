// Drawing helpers: outline segments, colour stepping, the blur and max kit, and the ring
// geometry of the shadow painters.
#include "prj/gui/cntrls/drawfunc.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using Gdiplus::GraphicsPath;
using Gdiplus::PathSegment;

std::string Describe(const GraphicsPath& p) {
  std::string out;
  for (const PathSegment& s : p.Segments()) {
    char b[96];
    if (s.kind == PathSegment::Line) std::snprintf(b, sizeof b, "L(%g,%g-%g,%g) ", s.a, s.b, s.c, s.d);
    else std::snprintf(b, sizeof b, "A(%g,%g,%g,%g:%g+%g) ", s.a, s.b, s.c, s.d, s.start, s.sweep);
    out += b;
  }
  return out;
}

// Every builder's segments for one rectangle (10, 20, 100 x 50, r 8) and r = 0.
TEST(DrawHelpers, PathBuilders) {
  GraphicsPath p;
  GetRoundRectPath(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "L(18,20-102,20) A(94,20,16,16:270+90) L(110,28-110,62) A(94,54,16,16:0+90) "
                         "L(102,70-18,70) A(10,54,16,16:90+90) L(10,62-10,28) A(10,20,16,16:180+90) ");
  GetRoundRectPath(&p, 0, 0, 10, 10, 0);
  EXPECT_EQ(Describe(p), "L(0,0-10,0) A(10,0,0,0:270+90) L(10,0-10,10) A(10,10,0,0:0+90) "
                         "L(10,10-0,10) A(0,10,0,0:90+90) L(0,10-0,0) A(0,0,0,0:180+90) ");
  GetRoundRectPathTop(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "L(18,20-102,20) A(94,20,16,16:270+90) L(110,28-110,70) L(110,70-10,70) "
                         "L(10,70-10,28) A(10,20,16,16:180+90) ");
  GetRoundRectPathBL(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "L(110,20-110,70) L(110,70-18,70) A(10,54,16,16:90+90) L(10,62-10,20) L(10,20-110,20) ");
  GetRoundRectPathBR(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "L(10,20-110,20) L(110,20-110,62) A(94,54,16,16:0+90) L(102,70-10,70) L(10,70-10,20) ");
  GetShadowEdgePath(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "L(110,20-110,62) A(94,54,16,16:0+90) L(102,70-10,70) ");
  GetRoundRightEdgePath(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "A(94,20,16,16:270+90) L(110,28-110,62) A(94,54,16,16:0+90) L(102,70-18,70) ");
  GetBottomEdgePath(&p, 10, 20, 100, 50, 8);
  EXPECT_EQ(Describe(p), "A(94,54,16,16:0+90) L(102,70-18,70) A(10,54,16,16:90+90) ");
}

// Steps per channel are truncated and never pass the end colour.
TEST(DrawHelpers, ColourStepping) {
  const std::vector<COLORREF> s = StepColors(RGB(0xAF, 0xAF, 0xAF), RGB(0x7D, 0x7D, 0x7D), 5);
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(s[0], RGB(0xAF, 0xAF, 0xAF));
  EXPECT_EQ(s[1], RGB(0xA5, 0xA5, 0xA5));  // step (0xAF - 0x7D) / 5 = 10
  EXPECT_EQ(s[4], RGB(0x87, 0x87, 0x87));
  const std::vector<COLORREF> up = StepColors(RGB(10, 200, 0), RGB(20, 100, 3), 3);
  EXPECT_EQ(up[1], RGB(13, 167, 1));
  EXPECT_EQ(up[2], RGB(16, 134, 2));
  EXPECT_TRUE(StepColors(0, 0, 0).empty());
}

TEST(DrawHelpers, SplitBlurRadius) {
  struct Case {
    INT r;
    BLUR_PASS p[3];
  } cases[] = {{4, {{2, 1}, {1, 2}, {1, 1}}}, {5, {{2, 1}, {1, 2}, {2, 2}}}, {6, {{2, 2}, {2, 2}, {2, 2}}},
               {-1, {{0, 0}, {0, 0}, {0, 0}}}};
  for (const Case& c : cases) {
    BLUR_PASS p[3];
    SplitBlurRadius(c.r, p);
    int sum = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p[i].left, c.p[i].left) << c.r;
      EXPECT_EQ(p[i].right, c.p[i].right) << c.r;
      sum += p[i].left + p[i].right;
    }
    if (c.r >= 0) {
      EXPECT_EQ(sum, 2 * c.r);
    }
  }
}

// A uniform plane keeps its value except for the reciprocal's rounding (n = 3: 255 -> 254);
// the excluded rectangle stays untouched; zero lengths copy.
TEST(DrawHelpers, BoxBlurAndMaxFilter) {
  const INT w = 8, h = 6;
  const EXCL_RECT none{0, 0, 0, 0};
  for (auto [l, r, want] : {std::tuple{1, 1, 254}, {1, 0, 255}, {2, 1, 255}}) {
    std::vector<BYTE> src(w * h, 255), dst(w * h, 0);
    BoxBlurH(src.data(), dst.data(), l, r, w, h, none);
    EXPECT_EQ(dst[13], want) << l << r;
    BoxBlurV(src.data(), dst.data(), l, r, w, h, none);
    EXPECT_EQ(dst[13], want) << l << r;
  }
  std::vector<BYTE> src(w * h), dst(w * h, 7);
  for (INT i = 0; i < w * h; ++i) src[i] = static_cast<BYTE>(i * 5);
  BoxBlurH(src.data(), dst.data(), 0, 0, w, h, EXCL_RECT{2, 2, 3, 2});
  EXPECT_EQ(dst, src);  // copied, the excluded rectangle included
  std::fill(dst.begin(), dst.end(), 7);
  BoxBlurH(src.data(), dst.data(), 1, 1, w, h, EXCL_RECT{-1, 2, w + 1, 2});  // whole rows 2, 3
  EXPECT_EQ(dst[2 * w + 3], 7);
  EXPECT_EQ(dst[3 * w + 7], 7);
  EXPECT_NE(dst[4 * w + 3], 7);
  std::fill(dst.begin(), dst.end(), 7);
  BoxBlurH(src.data(), dst.data(), 1, 1, w, h, EXCL_RECT{5, 0, 10, h});  // to the right edge
  EXPECT_EQ(dst[5], 7);
  EXPECT_EQ(dst[7], 7);
  EXPECT_EQ(dst[4], 19);  // (15 + 20 + 25) times the reciprocal of 3, truncated
  std::vector<BYTE> m(w * h, 0);
  m[2 * w + 4] = 200;
  std::vector<BYTE> out(w * h, 1);
  MaxFilterH(m.data(), out.data(), 1, w, h, w, none);
  EXPECT_EQ(out[2 * w + 3], 200);
  EXPECT_EQ(out[2 * w + 5], 200);
  EXPECT_EQ(out[2 * w + 6], 0);
  MaxFilterV(m.data(), out.data(), 0, w, h, w, none);
  EXPECT_EQ(out, m);
}

// DrawShadowedRoundRect: with fill and background 0 only the rings and the frame are drawn,
// the face frame at the origin and the stepped band to the right and below.
TEST(DrawHelpers, ShadowPainterGeometry) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 60, -40, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(dc, bm);
  auto px = [&](int x, int y) {
    const BYTE* p = static_cast<BYTE*>(bits) + (y * 60 + x) * 4;
    return RGB(p[2], p[1], p[0]);
  };
  DrawShadowedRoundRect(dc, 0, 0, 60, 40, 4, 3, RGB(100, 100, 100), RGB(200, 200, 200), RGB(255, 0, 0), 2, 0, 0);
  EXPECT_EQ(px(30, 20), RGB(0, 0, 0));     // no fill: the face stays as it was
  EXPECT_EQ(px(30, 0), RGB(255, 0, 0));    // the frame on top of the last ring
  EXPECT_EQ(px(0, 20), RGB(255, 0, 0));
  EXPECT_NE(px(56, 20), RGB(0, 0, 0));     // the shadow band to the right
  const COLORREF band = px(56, 20);
  EXPECT_GE(GetRValue(band), 100);
  EXPECT_LE(GetRValue(band), 200);
  DeleteDC(dc);
  DeleteObject(bm);
}

}  // namespace
