// GDI and GDI+ over QPainter: pixel rules of the GDI calls, DrawText layout, DIB section
// bytes, transparent and gradient blits, GDI+ paths, inset pens and colour matrices, and
// layered windows (per-pixel alpha, colour key, a layered window shown inside a dialog).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/codepage.h"

#include "platform/ui/gdiplus.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"

using namespace Gdiplus;

namespace ui {
QImage LayeredImage(HWND hwnd);
}

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

using ui_test::Dib;

// GDI fills exclude the right and bottom edges; a null-pen Rectangle leaves one more row
// and column; DIB pixels are B G R A bytes.
TEST(UiGdi, FillRulesAndDibBytes) {
  Dib d(10, 10);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{2, 2, 5, 5};
  FillRect(d.dc, &r, red);
  EXPECT_EQ(d.At(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(d.At(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(d.At(5, 5), RGB(0, 0, 0));
  EXPECT_EQ(d.bits[(2 * 10 + 2) * 4 + 2], 255);  // red is the third byte
  EXPECT_EQ(d.Alpha(2, 2), 255);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  SelectObject(d.dc, blue);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  Rectangle(d.dc, 0, 6, 4, 10);
  EXPECT_EQ(d.At(2, 8), RGB(0, 0, 255));
  EXPECT_EQ(d.At(3, 8), RGB(0, 0, 0));  // the last column is left
  EXPECT_EQ(d.At(2, 9), RGB(0, 0, 0));  // and the last row
  DeleteObject(red);
  DeleteObject(blue);
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects survive
  EXPECT_EQ(static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))->color, RGB(255, 255, 255));
}

// FrameRect: one pixel inside the rectangle on every side, the inside untouched.
TEST(UiGdi, FrameRectBorder) {
  Dib d(10, 10);
  RECT r{2, 2, 7, 6};
  EXPECT_EQ(FrameRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))), 1);
  const COLORREF grey = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))->color;
  for (int x = 2; x < 7; ++x) EXPECT_TRUE(d.At(x, 2) == grey && d.At(x, 5) == grey) << x;
  for (int y = 2; y < 6; ++y) EXPECT_TRUE(d.At(2, y) == grey && d.At(6, y) == grey) << y;
  EXPECT_EQ(d.At(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(d.At(7, 2), RGB(0, 0, 0));
  EXPECT_EQ(d.At(2, 6), RGB(0, 0, 0));
  RECT empty{3, 3, 3, 8};
  EXPECT_EQ(FrameRect(d.dc, &empty, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH))), 0);
}

// Polygon fills the inside with the brush (a null pen draws no outline); GetCurrentObject names
// what is selected; HS_BDIAGONAL hatches run from lower left to upper right.
TEST(UiGdi, PolygonCurrentObjectsAndBackDiagonalHatch) {
  Dib d(20, 20);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(d.dc, std::data({RECT{0, 0, 20, 20}}), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HGDIOBJ oldBrush = SelectObject(d.dc, black);
  HGDIOBJ oldPen = SelectObject(d.dc, GetStockObject(NULL_PEN));
  EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BRUSH), black);
  EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), GetStockObject(NULL_PEN));
  // The corner triangle of a cell whose right edge is x = 19.
  const POINT tri[3] = {{19, 0}, {19, 9}, {10, 0}};
  ASSERT_TRUE(Polygon(d.dc, tri, 3));
  EXPECT_EQ(d.At(17, 1), RGB(0, 0, 0));
  EXPECT_EQ(d.At(12, 0), RGB(0, 0, 0));
  EXPECT_EQ(d.At(11, 7), RGB(255, 255, 255)) << "below the diagonal";
  EXPECT_EQ(d.At(9, 0), RGB(255, 255, 255));
  EXPECT_EQ(d.At(18, 12), RGB(255, 255, 255));
  EXPECT_FALSE(Polygon(d.dc, tri, 1));
  SelectObject(d.dc, oldBrush);
  SelectObject(d.dc, oldPen);

  HFONT f = CreateFontW(-12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Inter-Regular");
  HGDIOBJ oldFont = SelectObject(d.dc, f);
  EXPECT_EQ(GetCurrentObject(d.dc, OBJ_FONT), f);
  SelectObject(d.dc, oldFont);
  EXPECT_EQ(GetCurrentObject(d.dc, OBJ_FONT), oldFont);
  EXPECT_EQ(GetCurrentObject(nullptr, OBJ_FONT), nullptr);
  DeleteObject(f);

  Dib h(16, 16);
  FillRect(h.dc, std::data({RECT{0, 0, 16, 16}}), static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 0, 0));
  FillRect(h.dc, std::data({RECT{0, 0, 16, 16}}), hatch);
  int red = 0;
  for (int y = 1; y < 15; ++y)
    for (int x = 1; x < 15; ++x) {
      if (h.At(x, y) != RGB(255, 0, 0)) continue;
      ++red;
      EXPECT_EQ(h.At(x + 1, y - 1), RGB(255, 0, 0)) << x << "," << y << ": the line goes up to the right";
      EXPECT_NE(h.At(x + 1, y), RGB(255, 0, 0)) << x << "," << y;
    }
  EXPECT_GT(red, 10);
  EXPECT_LT(red, 14 * 14 / 2) << "lines with gaps, not a fill";
  DeleteObject(hatch);
}

// DrawText: CR LF breaks lines, DT_WORDBREAK wraps at blanks (a longer word widens the result),
// DT_CALCRECT only measures, DT_SINGLELINE|DT_VCENTER centres one line.
TEST(UiGdi, DrawTextLayout) {
  Dib d(400, 200);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(d.dc, &tm));
  const int lh = tm.tmHeight;
  struct Case {
    const char16_t* text;
    int width;
    UINT fmt;
    int lines;
  } cases[] = {
      {u"one\r\ntwo\r\nthree", 400, DT_WORDBREAK, 3},
      {u"one\r\ntwo", 400, DT_SINGLELINE, 1},
      {u"aaaa bbbb cccc dddd", 1, DT_WORDBREAK, 4},
      {u"WWWWWWWWWWWWWWWWWWWW", 30, DT_WORDBREAK | DT_EDITCONTROL, 1},  // a long word stays whole
      {u"WWWW WWWW", 30, DT_WORDBREAK, 2},
  };
  for (const Case& c : cases) {
    RECT rc{0, 0, c.width, 200};
    const int h = DrawTextW(d.dc, c.text, -1, &rc, c.fmt | DT_CALCRECT);
    EXPECT_EQ(h, c.lines * lh) << Utf8FromUtf16(c.text);
    EXPECT_EQ(rc.bottom, h);
    if (c.width == 30 && c.lines == 1) {
      EXPECT_GT(rc.right, 30);  // measured wider than the rectangle
    }
  }
  // Nothing was drawn while measuring.
  EXPECT_EQ(d.At(5, 5), RGB(0, 0, 0));
  RECT box{0, 0, 400, 100};
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, RGB(255, 255, 255));
  const int off = DrawTextW(d.dc, u"X", 1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  EXPECT_EQ(off, (100 - lh) / 2 + lh);
  bool any = false;
  for (int y = (100 - lh) / 2; y < (100 + lh) / 2 && !any; ++y)
    for (int x = 190; x < 210; ++x) any |= d.At(x, y) != RGB(0, 0, 0);
  EXPECT_TRUE(any);
}

// TransparentBlt leaves the key colour out; GradientFill runs each channel linearly from the
// left vertex to the right one; BitBlt copies.
TEST(UiGdi, TransparentGradientAndBlit) {
  Dib src(4, 1), dst(4, 1);
  const COLORREF px[4] = {RGB(255, 255, 255), RGB(10, 20, 30), RGB(255, 255, 255), RGB(1, 2, 3)};
  for (int i = 0; i < 4; ++i) SetPixel(src.dc, i, 0, px[i]);
  HBRUSH g = CreateSolidBrush(RGB(0, 128, 0));
  RECT all{0, 0, 4, 1};
  FillRect(dst.dc, &all, g);
  DeleteObject(g);
  ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1, RGB(255, 255, 255)));
  EXPECT_EQ(dst.At(0, 0), RGB(0, 128, 0));
  EXPECT_EQ(dst.At(1, 0), RGB(10, 20, 30));
  EXPECT_EQ(dst.At(2, 0), RGB(0, 128, 0));
  EXPECT_EQ(dst.At(3, 0), RGB(1, 2, 3));

  Dib grad(100, 2);
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {100, 2, 200 << 8, 100 << 8, 0, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(GradientFill(grad.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(grad.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(grad.At(50, 1), RGB(100, 50, 0));
  EXPECT_EQ(grad.At(99, 0), RGB(198, 99, 0));

  Dib copy(100, 2);
  ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 100, 2, grad.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(std::memcmp(copy.bits, grad.bits, 100 * 2 * 4), 0);
}

// GDI+ paths keep their segments (lines and arcs with GDI+ angles); an inset pen of width 3
// stays inside a closed outline, a centred one straddles it.
TEST(UiGdiPlus, PathsAndInsetPens) {
  GraphicsPath path;
  path.AddLine(10, 0, 40, 0);
  path.AddArc(30, 0, 20, 20, 270, 90);
  ASSERT_EQ(path.Segments().size(), 2u);
  EXPECT_EQ(path.Segments()[1].kind, PathSegment::Arc);
  EXPECT_EQ(path.Segments()[1].start, 270);
  path.Reset();
  EXPECT_TRUE(path.Segments().empty());
  // A square outline that ends where it began.
  path.AddLine(10, 10, 30, 10);
  path.AddLine(30, 10, 30, 30);
  path.AddLine(30, 30, 10, 30);
  path.AddLine(10, 30, 10, 10);
  for (PenAlignment align : {PenAlignmentInset, PenAlignmentCenter}) {
    Dib d(40, 40);
    {
      Graphics g(d.dc);
      Pen pen(Color(255, 255, 0, 0), 3);
      pen.SetAlignment(align);
      g.DrawPath(&pen, &path);
    }
    const bool inset = align == PenAlignmentInset;
    EXPECT_EQ(d.At(11, 20), RGB(255, 0, 0)) << inset;    // inside the edge
    EXPECT_EQ(d.At(12, 20) == RGB(255, 0, 0), inset);   // three pixels inside when inset
    EXPECT_EQ(d.At(9, 20) == RGB(255, 0, 0), !inset);   // outside only when centred
    EXPECT_EQ(d.At(20, 20), RGB(0, 0, 0));
  }
}

// The grey colour matrix of disabled images: grey levels at 40 % opacity.
TEST(UiGdiPlus, ColorMatrixGreysAndFades) {
  Bitmap img(1, 1);
  img.SetPixel(0, 0, Color(255, 255, 0, 0));
  ColorMatrix m = {{{0.299f, 0.299f, 0.299f, 0, 0},
                    {0.587f, 0.587f, 0.587f, 0, 0},
                    {0.114f, 0.114f, 0.114f, 0, 0},
                    {0, 0, 0, 0.4f, 0},
                    {0, 0, 0, 0, 1}}};
  ImageAttributes attr;
  attr.SetColorMatrix(&m);
  Bitmap out(1, 1);
  {
    Graphics g(&out);
    g.DrawImage(&img, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attr);
  }
  Color c;
  out.GetPixel(0, 0, &c);
  EXPECT_NEAR(c.GetA(), 102, 1);
  EXPECT_NEAR(c.GetR(), 76, 2);
  EXPECT_EQ(c.GetR(), c.GetG());
  // A missing file still gives an image, of width 0.
  Image missing(u"no/such/file.png");
  EXPECT_EQ(missing.GetWidth(), 0u);
  EXPECT_NE(missing.GetLastStatus(), Ok);
}

// 24-bit top-down sections hold B G R bytes, rows padded to 4 bytes; GDI and GDI+ draw into
// them through a memory DC and GetObject describes them as they are.
TEST(UiGdi, TwentyFourBitDibBytes) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 5, -3, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* p = nullptr;
  HBITMAP bm = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  ASSERT_NE(bm, nullptr);
  ASSERT_NE(p, nullptr);
  auto* bits = static_cast<BYTE*>(p);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bm, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmBitsPixel, 24);
  EXPECT_EQ(info.bmWidthBytes, 16);
  EXPECT_EQ(info.bmBits, p);
  SelectObject(dc, bm);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{1, 0, 3, 1};
  FillRect(dc, &r, red);
  EXPECT_EQ(bits[0 * 16 + 1 * 3 + 0], 0);
  EXPECT_EQ(bits[0 * 16 + 1 * 3 + 2], 255);
  EXPECT_EQ(bits[0 * 16 + 3 * 3 + 2], 0);
  Bitmap green(1, 1);
  green.SetPixel(0, 0, Color(0, 255, 0));
  {
    Graphics g(dc);
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    g.DrawImage(&green, 0, 2, 5, 1);
  }
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(bits[2 * 16 + x * 3 + 0], 0) << x;
    EXPECT_EQ(bits[2 * 16 + x * 3 + 1], 255) << x;
  }
  Bitmap back(bm, nullptr);
  Color c;
  back.GetPixel(2, 0, &c);
  EXPECT_EQ(c.GetR(), 255);
  EXPECT_EQ(c.GetB(), 0);
  DeleteObject(red);
  DeleteDC(dc);
  DeleteObject(bm);
  BITMAPINFO bad = bi;
  bad.bmiHeader.biBitCount = 16;
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &p, nullptr, 0), nullptr);
}

// A colour key leaves the keyed pixels undrawn; nearest-neighbour scaling copies pixels,
// the default mode blends them.
TEST(UiGdiPlus, ColorKeyAndInterpolationMode) {
  Bitmap src(2, 1);
  src.SetPixel(0, 0, Color(255, 255, 255));
  src.SetPixel(1, 0, Color(0, 0, 255));
  ImageAttributes attr;
  attr.SetColorKey(Color(255, 255, 255), Color(255, 255, 255));
  Bitmap out(2, 1);
  out.SetPixel(0, 0, Color(255, 0, 0));
  out.SetPixel(1, 0, Color(255, 0, 0));
  {
    Graphics g(&out);
    g.DrawImage(&src, Rect(0, 0, 2, 1), 0, 0, 2, 1, UnitPixel, &attr);
  }
  Color c;
  out.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), Color(255, 0, 0).GetValue());
  out.GetPixel(1, 0, &c);
  EXPECT_EQ(c.GetValue(), Color(0, 0, 255).GetValue());

  Bitmap bw(2, 1);
  bw.SetPixel(0, 0, Color(0, 0, 0));
  bw.SetPixel(1, 0, Color(255, 255, 255));
  auto scaled = [&](bool nearest) {
    Bitmap big(8, 1);
    Graphics g(&big);
    if (nearest) g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    else g.SetInterpolationMode(InterpolationModeBicubic);
    g.DrawImage(&bw, 0, 0, 8, 1);
    std::vector<int> v;
    for (int x = 0; x < 8; ++x) {
      Color px;
      big.GetPixel(x, 0, &px);
      v.push_back(px.GetR());
    }
    return v;
  };
  EXPECT_EQ(scaled(true), (std::vector<int>{0, 0, 0, 0, 255, 255, 255, 255}));
  const std::vector<int> smooth = scaled(false);
  EXPECT_TRUE(std::any_of(smooth.begin(), smooth.end(), [](int v) { return v > 0 && v < 255; }));
}

// Files are decoded as stored: an orientation tag is not applied; a picture whose header
// announces more pixels than the cap and an unreadable file give no image.
TEST(UiGdiPlus, FilesDecodedAsStoredAndCapped) {
  const std::string dir = ::testing::TempDir();
  const std::string jpg = dir + "/oriented.jpg";
  QImage wide(4, 2, QImage::Format_RGB32);
  wide.fill(Qt::red);
  {
    // The JPEG with an Exif block whose orientation tag says "rotate 90 degrees".
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buf, "JPG"));
    const std::string exif = std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 32);
    const int len = static_cast<int>(exif.size()) + 2;
    const std::string app1 = std::string("\xff\xe1", 2) + char(len >> 8) + char(len & 0xFF) + exif;
    bytes.insert(2, QByteArray(app1.data(), static_cast<qsizetype>(app1.size())));
    FILE* out = std::fopen(jpg.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, static_cast<size_t>(bytes.size()), out);
    std::fclose(out);
  }
  QImageReader check(QString::fromStdString(jpg));
  check.setAutoTransform(true);
  ASSERT_EQ(check.read().size(), QSize(2, 4));  // the tag is there
  Image oriented(Utf16FromUtf8(jpg).c_str());
  EXPECT_EQ(oriented.GetLastStatus(), Ok);
  EXPECT_EQ(oriented.GetWidth(), 4u);
  EXPECT_EQ(oriented.GetHeight(), 2u);

  // A PNG header of 10000 x 10000 pixels (more than the cap) with no image data.
  auto crc = [](const std::string& b) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : b) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be = [](std::uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string ihdr = "IHDR" + be(10000) + be(10000) + std::string{8, 2, 0, 0, 0};
  const std::string idat = std::string("IDAT\x78\x9c\x03\0\0\0\0\x01", 12);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + ihdr + be(crc(ihdr)) + be(8) + idat +
                          be(crc(idat)) + be(0) + "IEND" + be(crc("IEND"));
  const std::string huge = dir + "/huge.png";
  FILE* f = std::fopen(huge.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(png.data(), 1, png.size(), f);
  std::fclose(f);
  ASSERT_GT(10000ll * 10000ll, kMaxImagePixels);
  Image capped(Utf16FromUtf8(huge).c_str());
  EXPECT_EQ(capped.GetLastStatus(), OutOfMemory);
  EXPECT_EQ(capped.GetWidth(), 0u);

  const std::string junk = dir + "/junk.png";
  f = std::fopen(junk.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("not a picture", f);
  std::fclose(f);
  Image bad(Utf16FromUtf8(junk).c_str());
  EXPECT_NE(bad.GetLastStatus(), Ok);
  EXPECT_EQ(bad.GetWidth(), 0u);
}

// A per-pixel-alpha window shows exactly the premultiplied bytes it was given; placed
// directly behind a top-level window it is shown inside that window, which grows to hold it.
TEST(UiLayered, PerPixelAlphaAndShownInsideItsDialog) {
  CWnd dlg;
  ASSERT_TRUE(dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{200, 200, 300, 260}, nullptr, 0));
  HWND lay = ::CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, u"Static",
                               u"", WS_POPUP, 0, 0, 0, 0, 0, 0, nullptr, nullptr);
  ASSERT_NE(lay, 0u);
  Dib pic(140, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 140; ++x) {
      BYTE* p = pic.bits + (y * 140 + x) * 4;
      p[0] = 0; p[1] = 0; p[2] = 64; p[3] = 128;  // half-transparent red, premultiplied
    }
  POINT pos{180, 190}, src{0, 0};
  SIZE sz{140, 100};
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(::UpdateLayeredWindow(lay, nullptr, &pos, &sz, pic.dc, &src, 0, &bf, ULW_ALPHA));
  const QImage shown = ui::LayeredImage(lay);
  ASSERT_EQ(shown.size(), QSize(140, 100));
  EXPECT_EQ(qAlpha(shown.pixel(5, 5)), 128);
  ASSERT_TRUE(::SetWindowPos(lay, dlg.m_hWnd, pos.x, pos.y, 0, 0,
                             SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER));
  RECT wr;
  ::GetWindowRect(lay, &wr);
  EXPECT_EQ(wr.left, 180);
  EXPECT_EQ(wr.right, 320);
  EXPECT_TRUE(::IsWindowVisible(lay));
  ui::WndState* host = ui::State(dlg.m_hWnd);
  ASSERT_TRUE(host->widget);
  EXPECT_EQ(host->widget->geometry(), QRect(180, 190, 140, 100));
  EXPECT_EQ(host->winOrigin, QPoint(20, 10));
  dlg.GetWindowRect(&wr);
  EXPECT_EQ(wr.left, 200);  // the dialog's own rectangle is unchanged
  const QImage all = ui_test::Grab(dlg.m_hWnd);
  EXPECT_GT(qAlpha(all.pixel(2, 2)), 0);  // the layered picture shows in the margin
  ::DestroyWindow(lay);
  EXPECT_EQ(host->widget->geometry(), QRect(200, 200, 100, 60));
  dlg.DestroyWindow();
}

// A colour-keyed window is see-through where it paints the key colour.
TEST(UiLayered, ColorKeyIsSeeThrough) {
  struct Painted : CWnd {
    LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
      if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        RECT all{0, 0, 40, 40}, mid{10, 10, 30, 30};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(dc, &mid, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(m_hWnd, &ps);
        return 0;
      }
      return CWnd::WindowProc(m, w, l);
    }
  } w;
  ASSERT_TRUE(w.CreateEx(WS_EX_LAYERED | WS_EX_TOPMOST, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 40, 40}, nullptr, 0));
  ASSERT_TRUE(::SetLayeredWindowAttributes(w.m_hWnd, 0, 0, LWA_COLORKEY));
  ui_test::Pump();
  const QImage img = ui_test::Grab(w.m_hWnd);
  EXPECT_EQ(qAlpha(img.pixel(2, 2)), 0);
  EXPECT_EQ(QColor(img.pixel(20, 20)), QColor(255, 255, 255));
  EXPECT_FALSE(::SetLayeredWindowAttributes(0x12345, 0, 0, LWA_COLORKEY));
  w.DestroyWindow();
}

// Etched statics draw the system's etched lines (shadow outside, highlight inside) and leave
// the rest to the parent: top and bottom edges, left and right edges, or the whole frame.
TEST(Gdi, EtchedStatics) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 100}, nullptr, 0));
  CWnd horz, vert, frame;
  ASSERT_TRUE(horz.Create("Static", u"", WS_VISIBLE | SS_ETCHEDHORZ, RECT{10, 10, 110, 12}, &parent, 1));
  ASSERT_TRUE(vert.Create("Static", u"", WS_VISIBLE | SS_ETCHEDVERT, RECT{130, 10, 132, 60}, &parent, 2));
  ASSERT_TRUE(frame.Create("Static", u"", WS_VISIBLE | SS_ETCHEDFRAME, RECT{150, 10, 250, 60}, &parent, 3));
  const QImage img = ui_test::Grab(parent.m_hWnd);
  const QRgb shadow = qRgb(160, 160, 160), light = qRgb(255, 255, 255);
  const QRgb back = img.pixel(5, 5) | 0xFF000000u;
  ASSERT_NE(back, shadow);
  ASSERT_NE(back, light);
  struct Case {
    int x, y;
    QRgb want;
  } cases[] = {{50, 10, shadow},   {50, 11, light},    {130, 30, shadow},  {131, 30, light},
               {150, 30, shadow},  {151, 30, light},   {200, 10, shadow},  {200, 11, light},
               {249, 30, light},   {248, 30, shadow},  {200, 59, light},   {200, 58, shadow},
               {200, 30, back},    {50, 13, back}};
  for (const Case& c : cases)
    EXPECT_EQ(img.pixel(c.x, c.y) | 0xFF000000u, c.want) << c.x << "," << c.y;
  parent.DestroyWindow();
}

}  // namespace

namespace {

// A window painting its left half red and its right half blue, counting the rows it was
// asked to paint; a child on the right half paints green.
class HalvesWnd : public CWnd {
 public:
  int paintedRows = 0;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_ERASEBKGND) return 1;
    if (m != WM_PAINT) return CWnd::WindowProc(m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hWnd, &ps);
    paintedRows += ps.rcPaint.bottom - ps.rcPaint.top;
    RECT cr;
    GetClientRect(&cr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT left{0, 0, cr.right / 2, cr.bottom}, right{cr.right / 2, 0, cr.right, cr.bottom};
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    EndPaint(m_hWnd, &ps);
    return 0;
  }
};

}  // namespace

// The window's own pixels under a rectangle, as GetDC and BitBlt copy them (children left
// out, nothing past the window's edge), painted for that rectangle alone; refused, with
// nothing copied, for a hidden window.
TEST(UiGdi, CopyClientPixelsAsWindowDcBlit) {
  HalvesWnd w;
  ASSERT_TRUE(w.CreateEx(0, "Static", u"", WS_POPUP | WS_BORDER | WS_VISIBLE, RECT{40, 40, 240, 140}, nullptr, 0));
  POINT at{0, 0};
  w.ClientToScreen(&at);
  ASSERT_NE(at.x, 40) << "a client area inside a border";
  CWnd child;
  ASSERT_TRUE(child.CreateEx(0, "Static", u"", WS_CHILD | WS_VISIBLE, RECT{150, 10, 190, 50}, &w, 0));
  ui_test::Grab(w.m_hWnd);
  struct Case {
    RECT r;  // in the client area; the last one reaches past the right and bottom edges
  } cases[] = {{{90, 20, 110, 30}}, {{140, 5, 195, 60}}, {{180, 80, 230, 120}}};
  for (const Case& c : cases) {
    const int cx = c.r.right - c.r.left, cy = c.r.bottom - c.r.top;
    Dib viaDc(cx, cy), direct(cx, cy);
    HDC wdc = ::GetDC(w.m_hWnd);
    ASSERT_TRUE(BitBlt(viaDc.dc, 0, 0, cx, cy, wdc, c.r.left, c.r.top, SRCCOPY));
    ::ReleaseDC(w.m_hWnd, wdc);
    w.paintedRows = 0;
    ASSERT_TRUE(ui::CopyClientPixels(w.m_hWnd, c.r.left, c.r.top, cx, cy, direct.dc, 0, 0));
    EXPECT_LE(w.paintedRows, cy) << "only the rectangle is painted";
    EXPECT_EQ(std::memcmp(viaDc.bits, direct.bits, static_cast<std::size_t>(cx * cy * 4)), 0)
        << c.r.left << "," << c.r.top;
  }
  Dib none(10, 10);
  std::memset(none.bits, 0x5A, 10 * 10 * 4);
  w.ShowWindow(SW_HIDE);
  EXPECT_FALSE(ui::CopyClientPixels(w.m_hWnd, 0, 0, 10, 10, none.dc, 0, 0));
  EXPECT_EQ(none.bits[0], 0x5A);
  w.DestroyWindow();
}
