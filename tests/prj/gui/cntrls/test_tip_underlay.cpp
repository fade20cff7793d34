// The underlay of dialogs and the tip window: picture size and place, rendering only on size
// or colour changes, hiding with the dialog, the shadow's shape; the tip's styles, delay,
// cancel and placement on the work area.
#include <QCursor>
#include <optional>

#include "platform/base/clock.h"
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/cntrls/tipwnd.h"
#include "prj/gui/cntrls/wndunderlay.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/x_server.h"

namespace ui {
QImage LayeredImage(HWND hwnd);
}

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

TEST(Underlay, ShapeMathematics) {
  EXPECT_DOUBLE_EQ(ShadowTail(-4), 1.0);
  EXPECT_DOUBLE_EQ(ShadowTail(4), 0.0);
  EXPECT_NEAR(ShadowTail(0), 0.5, 1e-6);
  EXPECT_NEAR(ShadowTail(1), 0.158655, 1e-4);
  EXPECT_LT(SdRoundRect(50, 50, 0, 0, 100, 100, 10), 0);
  EXPECT_NEAR(SdRoundRect(110, 50, 0, 0, 100, 100, 10), 10, 1e-9);
  EXPECT_NEAR(SdRoundRect(0, 0, 0, 0, 100, 100, 10), std::sqrt(200.0) - 10, 1e-9);  // the rounded corner
  const UNDERLAY_EXTENTS x = UnderlayExtents();
  EXPECT_EQ(x.M, 6);
  EXPECT_EQ(x.E, 56);
  EXPECT_EQ(x.Et, 36);
  EXPECT_EQ(x.Eb, 76);
}

// A 300 x 200 dialog: a 424 x 324 picture at (left - 62, top - 42); moves reposition it without
// a new picture, a new size renders again, minimising hides it.
TEST(Underlay, FollowsItsDialog) {
  CWnd dlg;
  ASSERT_TRUE(dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{200, 150, 500, 350}, nullptr, 0));
  cWndUnderlay u;
  u.Follow(dlg.m_hWnd, RGB(255, 255, 255), RGB(200, 200, 200));
  ASSERT_NE(u.hWnd, 0u);
  RECT r;
  ::GetWindowRect(u.hWnd, &r);
  EXPECT_EQ(r.left, 138);
  EXPECT_EQ(r.top, 108);
  EXPECT_EQ(r.right - r.left, 424);
  EXPECT_EQ(r.bottom - r.top, 324);
  EXPECT_EQ(u.Renders, 1);
  const QImage pic = ui::LayeredImage(u.hWnd);
  ASSERT_EQ(pic.size(), QSize(424, 324));
  EXPECT_EQ(pic.pixel(212, 162), qRgba(255, 255, 255, 255));  // inside: the fill, opaque
  const int below = qAlpha(pic.pixel(212, 42 + 200 + 6 + 20));
  const int above = qAlpha(pic.pixel(212, 42 - 6 - 20));
  EXPECT_GT(below, above);  // the shadow falls mainly below
  EXPECT_GT(below, 0);

  dlg.SetWindowPos(nullptr, 250, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  u.Follow(dlg.m_hWnd, RGB(255, 255, 255), RGB(200, 200, 200));
  ::GetWindowRect(u.hWnd, &r);
  EXPECT_EQ(r.left, 188);
  EXPECT_EQ(u.Renders, 1);
  dlg.SetWindowPos(nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER);
  u.Follow(dlg.m_hWnd, RGB(255, 255, 255), RGB(200, 200, 200));
  EXPECT_EQ(u.Renders, 2);
  dlg.ShowWindow(SW_MINIMIZE);
  u.Follow(dlg.m_hWnd, RGB(255, 255, 255), RGB(200, 200, 200));
  EXPECT_FALSE(::IsWindowVisible(u.hWnd));
  dlg.ShowWindow(SW_RESTORE);
  u.Follow(dlg.m_hWnd, RGB(255, 255, 255), RGB(200, 200, 200));
  EXPECT_TRUE(::IsWindowVisible(u.hWnd));
  const HWND h = u.hWnd;
  u.Destroy();
  EXPECT_FALSE(::IsWindow(h));
  dlg.DestroyWindow();
}

// A message box on a real X server. Without a compositing manager it has no underlay: the
// screen right around and below the box shows the window behind it (an underlay there painted
// a black rectangle). With one the underlay follows the box.
class UnderlayOnX : public ::testing::Test {};
TEST_F(UnderlayOnX, OnlyOnAComposedScreen) {
  CWnd back;
  ASSERT_TRUE(back.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE,
                            RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}, nullptr, 0));
  ui_test::Pump(2);
  for (const bool composed : {false, true}) {
    SCOPED_TRACE(composed ? "with a compositor" : "without a compositor");
    std::optional<ui_test::FakeCompositor> cm;
    if (composed) cm.emplace();
    bool seen = false;
    ui_test::OnNextModal([&](CDialog* d) {
      auto* box = dynamic_cast<cDlg_Info*>(d);
      ASSERT_NE(box, nullptr);
      seen = true;
      ui_test::Pump(2);
      const HWND under = box->m_Underlay.hWnd;
      if (composed) {
        EXPECT_NE(under, 0u);
        EXPECT_TRUE(::IsWindowVisible(under));
      } else {
        EXPECT_EQ(under, 0u);
        const QImage shot = ui_test::ShotOnX(back.m_hWnd, "toolkit_msgbox_without_compositor");
        RECT r{};
        ::GetWindowRect(d->m_hWnd, &r);
        const QRgb behind = shot.pixel(2, 2);
        // Where the rim and the shadow would lie: beside the box, and below it.
        for (const QPoint p : {QPoint(r.left - 4, (r.top + r.bottom) / 2), QPoint(r.right + 4, (r.top + r.bottom) / 2),
                               QPoint((r.left + r.right) / 2, r.bottom + 4), QPoint((r.left + r.right) / 2, r.bottom + 30)})
          EXPECT_EQ(shot.pixel(p), behind) << p.x() << "," << p.y();
      }
      d->EndDialog(IDOK);
    });
    MsgBox(INFO_KIND_INFO, u"Сведения", u"Параметры устройства записаны.", u"");
    EXPECT_TRUE(seen);
  }
  back.DestroyWindow();
}

TEST(Tip, Styles) {
  struct Case {
    const char* style;
    const char* key;
  } cases[] = {{"2b", "2b"}, {"2B", "2b"}, {"2\xE1", "2b"}, {"2\xC1", "2b"}, {"2\xD0\xB1", "2b"}, {"2\xD0\x91", "2b"},
               {"2a", "2a"}, {"2", "1"},   {"2x", "1"},      {"3", "3"},      {"", "1"}};
  char saved[8];
  std::memcpy(saved, Layout.Tip_Style, 8);
  for (const Case& c : cases) {
    std::strncpy(Layout.Tip_Style, c.style, 7);
    const TIP_STYLE s = TipWnd_GetStyle();
    EXPECT_STREQ(s.key, c.key) << c.style;
    if (std::strcmp(c.key, "1") == 0) {
      EXPECT_EQ(s.face, Layout.clr_MainMenu_bck);
    }
    if (std::strcmp(c.key, "3") == 0) {
      EXPECT_EQ(s.borderWidth, 1);
    }
  }
  std::memcpy(Layout.Tip_Style, saved, 8);
}

// The tip shows after 500 ms of rest, below the control; a press hides it until the mouse
// leaves; a control near the bottom right of the work area gets it above and shifted left.
TEST(Tip, DelayCancelAndPlacement) {
  ManualClock clock(9'000'000);
  SetClock(&clock);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  struct Place {
    int x, y;
    bool above, shifted;
  } places[] = {{100, 100, false, false}, {work.right - 130, work.bottom - 40, true, true}};
  for (const Place& p : places) {
    CWnd ctl;
    ASSERT_TRUE(ctl.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{p.x, p.y, p.x + 120, p.y + 30}, nullptr, 0));
    ui_test::Pump();
    QCursor::setPos(p.x + 10, p.y + 10);
    ASSERT_EQ(::WindowFromPoint(POINT{p.x + 10, p.y + 10}), ctl.m_hWnd);
    TipWnd_Track(ctl.m_hWnd, u"Добавить сотрудника в группу");
    clock.Advance(400);
    ui_test::Pump();
    EXPECT_FALSE(TipWnd_State().shown);
    clock.Advance(200);
    ui_test::Pump();
    ASSERT_TRUE(TipWnd_State().shown);
    const RECT f = TipWnd_State().face;
    EXPECT_GE(f.bottom - f.top, 30);
    if (p.above) {
      EXPECT_EQ(f.bottom, p.y - 6);
    } else {
      EXPECT_EQ(f.top, p.y + 30 + 6);
    }
    if (p.shifted) {
      EXPECT_EQ(f.right, work.right);
    } else {
      EXPECT_EQ(f.left, p.x);
    }
    const QImage pic = ui::LayeredImage(TipWnd_State().hTip);
    EXPECT_EQ(pic.width(), (f.right - f.left) + 40);
    EXPECT_EQ(pic.height(), (f.bottom - f.top) + 14 + 26);
    EXPECT_EQ(qAlpha(pic.pixel(pic.width() / 2, 14 + (f.bottom - f.top) / 2)), 255);
    TipWnd_Cancel(ctl.m_hWnd);
    EXPECT_FALSE(TipWnd_State().shown);
    clock.Advance(1000);
    ui_test::Pump();
    EXPECT_FALSE(TipWnd_State().shown);  // cancelled until the mouse leaves
    QCursor::setPos(0, 0);
    clock.Advance(100);
    ui_test::Pump();
    EXPECT_EQ(TipWnd_State().tracked, 0u);
    ctl.DestroyWindow();
  }
  SetClock(nullptr);
}

}  // namespace
