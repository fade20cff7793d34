// The busy bar: its geometry over a control and on the desktop, the slider's positions, the
// frames its thread draws while the GUI thread waits, the main window disabled meanwhile,
// and the third-object warning.
#include <thread>

#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using toolkit_test::ReadInfo;

struct Anchor : CWnd {
  Anchor(int x, int y, int w, int h) { CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{x, y, x + w, y + h}, nullptr, 0); }
  ~Anchor() override { DestroyWindow(); }
};

// Over a control: 28 pixels high, centred on it; the slider starts by the width modulo 45
// and steps by 15, starting again when it would pass the end.
TEST(BusyBar, GeometryAndSliderPositions) {
  struct Case {
    int w, h, top, start;
  } cases[] = {{300, 40, 106, 23}, {269, 40, 106, 15}, {300, 20, 96, 23}};
  for (const Case& c : cases) {
    Anchor a(50, 100, c.w, c.h);
    cProgressCntrl bar;
    bar.CreateOver(&a);
    RECT r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.top, c.top) << c.w << "x" << c.h;
    EXPECT_EQ(r.bottom - r.top, 28);
    EXPECT_EQ(r.right - r.left, c.w);
    const PRG_GEOMETRY g = PrgGeometry();
    EXPECT_EQ(g.W, c.w + 1);
    EXPECT_EQ(g.start, c.start);
    std::vector<INT> positions;
    for (int i = 0; i < 19; ++i) {
      bar.DrawStep();
      positions.push_back(PrgGeometry().position - 15);  // the position the frame used
    }
    if (c.w == 300) {
      EXPECT_EQ(positions[0], 23);
      EXPECT_EQ(positions[17], 278);
      EXPECT_EQ(positions[18], 23);  // 18 frames a pass
    }
  }
}

TEST(BusyBar, CentredOnTheDesktop) {
  cProgressCntrl bar;
  ASSERT_TRUE(bar.CreateCentered(nullptr));
  RECT r;
  bar.GetWindowRect(&r);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(r.right - r.left, sw / 2);
  EXPECT_EQ(r.left, sw / 4);
  EXPECT_EQ(r.top, (sh - 28) / 2);
}

// While it runs the main window is disabled and the thread's frames reach the screen even
// though the GUI thread is busy; the destructor stops it and enables the window again.
TEST(BusyBar, AnimatesWhileTheGuiThreadWaits) {
  CWnd mainWnd;
  ASSERT_TRUE(mainWnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 400}, nullptr, 0));
  pMainDlg = &mainWnd;
  Anchor a(100, 100, 300, 40);
  std::vector<QImage> seen;
  {
    cProgressCntrl bar;
    bar.CreateOver(&a);
    bar.StartAnnimation();
    EXPECT_FALSE(mainWnd.IsWindowEnabled());
    ui::BlockedScope busy;  // a long operation on the GUI thread
    for (int i = 0; i < 4; ++i) {
      ui::SleepPumping(120);
      const QImage shown = ui_test::Shown(bar.m_hWnd);
      if (!shown.isNull()) seen.push_back(shown);
    }
  }
  EXPECT_TRUE(mainWnd.IsWindowEnabled());
  EXPECT_EQ(PrgState.load(), -1);
  EXPECT_EQ(hPrgWnd == 0 || !::IsWindow(hPrgWnd), true);
  ASSERT_EQ(seen.size(), 4u);
  // Every frame shows the slider's solid half (clr_Progress_Slider_Dark), and it moved.
  const QColor dark(GetRValue(Layout.clr_Progress_Slider_Dark), GetGValue(Layout.clr_Progress_Slider_Dark),
                    GetBValue(Layout.clr_Progress_Slider_Dark));
  for (const QImage& img : seen) {
    int darkPixels = 0;
    for (int x = 0; x < img.width(); ++x) darkPixels += QColor(img.pixel(x, 10)) == dark;
    EXPECT_GE(darkPixels, 14);
  }
  EXPECT_TRUE(seen.front() != seen.back() || seen[1] != seen[2]);
  pMainDlg = nullptr;
  mainWnd.DestroyWindow();
}

TEST(BusyBar, ThirdObjectWarnsAndCannotCentre) {
  ui_test::MessageBoxRecorder rec(&ReadInfo);
  cProgressCntrl a, b;
  EXPECT_TRUE(rec.Records().empty());
  cProgressCntrl c;
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_NE(rec.Records()[0].text.find(u"cnt_obj < 3"), std::u16string::npos);
  EXPECT_FALSE(c.CreateCentered(nullptr));
}

// Qt ends the process with exit() when the display goes away, with the bar still animating:
// that must stay an ordinary end with the code given, not an abort.
TEST(BusyBarDeathTest, ExitWhileAnimatingEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* a = new Anchor(10, 10, 200, 30);  // both left alive, as at an exit from a deep call
        auto* bar = new cProgressCntrl;
        bar->CreateOver(a);
        bar->StartAnnimation();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
