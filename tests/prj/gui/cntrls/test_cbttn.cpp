// Buttons and captions: image button sizes and placement, sticky main-menu selection, the
// grey of disabled images, the text colours of cExBttn, menu buttons as radio buttons with
// the parent's background, and the caption's semibold font.
#include "platform/ui/ui_app.h"
#include "platform/ui/ui_internal.h"
#include "prj/gui/cntrls/cbttn.h"
#include "platform/base/codepage.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);
using toolkit_test::TempDir;

std::u16string Png(const TempDir& d, const char* name, int w, int h) {
  QImage img(w, h, QImage::Format_ARGB32);
  img.fill(QColor(200, 30, 30));
  const std::string p = d.path() + "/" + name;
  img.save(QString::fromStdString(p));
  return Utf16FromUtf8(p);
}

class Parent : public CWnd {
 public:
  int clicks = 0;
  HBRUSH answer = nullptr;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_COMMAND && HIWORD(w) == BN_CLICKED) ++clicks;
    if (m == WM_CTLCOLORBTN && answer) return reinterpret_cast<LRESULT>(answer);
    return CWnd::WindowProc(m, w, l);
  }
};

struct Fixture : ::testing::Test {
  Parent parent;
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
  }
  void TearDown() override { parent.DestroyWindow(); }
  HWND Button(const WCHAR* text, DWORD style, RECT rc, UINT id) {
    return ::CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top, rc.right - rc.left,
                             rc.bottom - rc.top, parent.m_hWnd, id, nullptr, nullptr);
  }
};

// A framed image button without a caption takes its size from the image and the theme.
TEST_F(Fixture, ImageButtonSizes) {
  Layout.D_BTTN_IMG = 1;
  Layout.BTTN_SHADOW_LEN = 1;
  TempDir d;
  struct Case {
    int w, h, cx, cy;
  } cases[] = {{16, 16, 35, 35}, {48, 40, 51, 43}};
  for (const Case& c : cases) {
    cImgBttn b;
    b.SubclassWindow(Button(u"", BS_PUSHBUTTON, RECT{10, 10, 100, 60}, 5));
    b.SetImgFile(Png(d, "i.png", c.w, c.h).c_str());
    RECT r;
    b.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, c.cx);
    EXPECT_EQ(r.bottom - r.top, c.cy);
    EXPECT_EQ(b.m_xImg, 1);
    EXPECT_EQ(b.m_yImg, 1);
    EXPECT_TRUE((b.GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW);
    b.DestroyWindow();
    EXPECT_EQ(b.m_cxWnd, 0);  // the destroy clears the geometry
  }
}

// Main-menu buttons: the caption's height and a maximum height scale the radius and grow
// the button; the image stands at twice a fifth of the free height; selection is sticky.
TEST_F(Fixture, MainMenuButton) {
  TempDir d;
  cImgBttn b;
  b.SubclassWindow(Button(u"Персонал", BS_PUSHBUTTON, RECT{10, 10, 110, 80}, 6));
  b.m_bMainMenu = true;
  b.m_MaxHeight = 80;
  b.m_Rad = 20;
  b.SetImgFile(Png(d, "m.png", 64, 64).c_str());
  RECT cr;
  b.GetClientRect(&cr);
  EXPECT_TRUE(b.m_bGrown);
  EXPECT_EQ(b.m_cyClient, 80);
  EXPECT_LT(b.m_Rad, 20);                      // scaled by 80 / need
  EXPECT_EQ(b.m_xImg, (cr.right - 64) / 2);
  EXPECT_EQ(b.m_yCaption, b.m_yImg + 64);
  ui_test::Click(b.m_hWnd);
  EXPECT_TRUE(b.m_bSelected);
  EXPECT_EQ(parent.clicks, 1);
  ui_test::Click(b.m_hWnd);  // a second click keeps the selection and still reaches the parent
  EXPECT_TRUE(b.m_bSelected);
  EXPECT_EQ(parent.clicks, 2);
  b.Unselect();
  EXPECT_FALSE(b.m_bSelected);
  // Selected and under the mouse when its window goes: a new window of the same object (the
  // main window opened again) is neither, and follows the mouse again.
  ui_test::MouseMove(b.m_hWnd, 5, 5);
  ui_test::Click(b.m_hWnd);
  ASSERT_TRUE(b.m_bSelected && b.m_bImgHover);
  b.DestroyWindow();
  b.SubclassWindow(Button(u"Персонал", BS_PUSHBUTTON, RECT{10, 10, 110, 80}, 6));
  b.SetImgFile(Png(d, "m.png", 64, 64).c_str());
  EXPECT_FALSE(b.m_bSelected);
  EXPECT_FALSE(b.m_bImgHover);
  ui_test::MouseMove(b.m_hWnd, 5, 5);
  EXPECT_TRUE(b.m_bImgHover);
  ui_test::MouseLeave(b.m_hWnd);
  EXPECT_FALSE(b.m_bImgHover);
  b.DestroyWindow();
}

TEST(ButtonDrawing, GreyOfDisabledImages) {
  struct Case {
    COLORREF in, out;
  } cases[] = {{RGB(0, 0, 0), RGB(153, 153, 153)},   {RGB(128, 128, 128), RGB(205, 205, 205)},
               {RGB(255, 0, 0), RGB(184, 184, 184)}, {RGB(0, 0, 255), RGB(165, 165, 165)},
               {RGB(254, 254, 254), RGB(254, 254, 254)}, {RGB(255, 255, 255), RGB(255, 255, 255)}};
  for (const Case& c : cases) EXPECT_EQ(GrayOf(c.in), c.out) << std::hex << c.in;
}

// The text colour of a text button by state: disabled wins over pushed.
TEST_F(Fixture, TextButtonColours) {
  cExBttn b;
  b.SubclassWindow(Button(u"OK", BS_PUSHBUTTON, RECT{10, 10, 90, 40}, 7));
  EXPECT_EQ(b.TextColorFor(0), Layout.clr_Bttn_txt);
  EXPECT_EQ(b.TextColorFor(ODS_DISABLED), Layout.clr_Bttn_Off_txt);
  ui_test::MouseMove(b.m_hWnd, 5, 5);
  EXPECT_TRUE(b.IsHover());
  EXPECT_EQ(b.TextColorFor(0), Layout.clr_Bttn_Hover_txt);
  ui_test::Press(b.m_hWnd, 5, 5);
  EXPECT_TRUE(b.IsPushed());
  EXPECT_EQ(b.TextColorFor(0), Layout.clr_Bttn_Pushed_txt);
  EXPECT_EQ(b.TextColorFor(ODS_DISABLED), Layout.clr_Bttn_Off_txt);
  ui_test::Release(b.m_hWnd, 5, 5);
  EXPECT_EQ(parent.clicks, 1);
  ui_test::MouseLeave(b.m_hWnd);
  EXPECT_FALSE(b.IsHover());
  b.DestroyWindow();
}

// Menu buttons are radio-like in their group; the parent's solid CTLCOLORBTN brush colours
// their surroundings, a hatched one leaves clr_Menu_bck; DestroyWindow clears the check.
TEST_F(Fixture, MenuButtonsAsRadioGroup) {
  cMenuBttn a, b;
  const DWORD st = BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
  a.SubclassWindow(Button(u"A", st | WS_GROUP, RECT{10, 10, 90, 40}, 8));
  b.SubclassWindow(Button(u"B", st, RECT{100, 10, 180, 40}, 9));
  ui_test::Click(a.m_hWnd);
  EXPECT_EQ(a.GetCheck(), BST_CHECKED);
  ui_test::Click(b.m_hWnd);
  EXPECT_EQ(a.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(b.GetCheck(), BST_CHECKED);
  HDC dc = ::GetDC(a.m_hWnd);
  // A parent without its own answer gives the system's solid button-face brush.
  EXPECT_EQ(a.BackgroundColor(dc), GetSysColor(COLOR_BTNFACE));
  parent.answer = CreateSolidBrush(RGB(1, 2, 3));
  EXPECT_EQ(a.BackgroundColor(dc), RGB(1, 2, 3));
  DeleteObject(parent.answer);
  parent.answer = CreateHatchBrush(2, RGB(9, 9, 9));
  EXPECT_EQ(a.BackgroundColor(dc), Layout.clr_Menu_bck);
  DeleteObject(parent.answer);
  parent.answer = nullptr;
  ::ReleaseDC(a.m_hWnd, dc);
  b.DestroyWindow();
  EXPECT_FALSE(b.IsChecked());
  a.DestroyWindow();
}

TEST_F(Fixture, CaptionTakesTheSemiboldFont) {
  cCaption c;
  c.SubclassWindow(::CreateWindowExW(0, u"Static", u"Заголовок", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, parent.m_hWnd, 3,
                                     nullptr, nullptr));
  EXPECT_EQ(c.GetFont(), Layout.hFontSB);
  c.DestroyWindow();
}

}  // namespace
