// Controls built before the theme: the pages that hold them are globals, and C++ builds the
// globals of different files in an order of its own, so a member control may be constructed
// while the theme's record is still all zero. Each control takes the theme when its window is
// made or bound; none paints with the zero (black) colours of its construction.
#include <memory>

#include "prj/gui/cntrls/cadjlistbox.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/extree.h"
#include "prj/gui/cntrls/tblcntrl.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// Builds a control while the theme's record is as it is before the theme's constructor ran.
template <class T>
std::unique_ptr<T> BuiltBeforeTheTheme() {
  const T_LAYOUT saved = Layout;
  static_cast<T_LAYOUT&>(Layout) = T_LAYOUT{};
  auto c = std::make_unique<T>();
  static_cast<T_LAYOUT&>(Layout) = saved;
  return c;
}

COLORREF BrushColour(HBRUSH b) {
  LOGBRUSH lb{};
  GetObjectW(b, sizeof(lb), &lb);
  return lb.lbColor;
}

QRgb Q(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

struct Owner {
  CWnd wnd;
  Owner() {
    wnd.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{60, 60, 460, 360}, nullptr, 0);
    ui_test::Pump();
  }
  ~Owner() { wnd.DestroyWindow(); }
  HWND Child(const WCHAR* cls, DWORD style) {
    return ::CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 120, wnd.m_hWnd, 77, nullptr,
                             nullptr);
  }
};

// The choice list: its lines are painted in the theme's list colours.
TEST(ThemeOrder, ChoiceListPaintsInTheThemesColours) {
  Owner o;
  auto list = BuiltBeforeTheTheme<cAdjListBox>();
  list->Font = Layout.hFont;
  T_LIST_ITEM items[] = {{u"электромеханический", 19, 0}, {u"электромагнитный", 16, 0}};
  ASSERT_TRUE(list->CreateList(items, 2, 0, 10,
                               WS_VISIBLE | WS_BORDER | LBS_WANTKEYBOARDINPUT | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY,
                               RECT{10, 40, 210, 50}, &o.wnd, 5000));
  EXPECT_EQ(BrushColour(list->hBrBck), Layout.clr_LB_bck);
  EXPECT_EQ(BrushColour(list->hBrSel), Layout.clr_Sel_bck);
  EXPECT_EQ(list->clr_LB_txt, Layout.clr_LB_txt);
  ui_test::Pump();
  const QImage shot = ui_test::Shown(list->m_hWnd);
  RECT r{};
  list->GetItemRect(1, &r);
  EXPECT_EQ(shot.pixel(r.right - 4, (r.top + r.bottom) / 2), Q(Layout.clr_LB_bck));
  list->DestroyWindow();
}

// The embedded editor's background brush, the image button's face and radius, the table's and
// the tree's colours.
TEST(ThemeOrder, ControlsTakeTheThemeWithTheirWindow) {
  Owner o;
  {
    auto ed = BuiltBeforeTheTheme<cEmbeddedEdit>();
    ed->CreateCtrl(5, RECT{20, 20, 220, 44}, &o.wnd, true);
    HDC dc = ::GetDC(ed->m_hWnd);
    EXPECT_EQ(BrushColour(ed->CtlColor(dc, 0)), Layout.clr_LB_bck);
    ::ReleaseDC(ed->m_hWnd, dc);
  }
  {
    auto b = BuiltBeforeTheTheme<cImgBttn>();
    b->SubclassWindow(o.Child(u"Button", BS_PUSHBUTTON));
    EXPECT_EQ(b->m_Rad, Layout.BTTN_RAD);
    EXPECT_EQ(b->m_clrImgFace, Layout.clr_Dlg_Detail_bck);
    b->DestroyWindow();
  }
  {
    auto t = BuiltBeforeTheTheme<cTblCntrl>();
    t->SubclassWindow(o.Child(u"SysListView32", LVS_REPORT));
    EXPECT_EQ(t->m_clrBk, Layout.clr_Tbl_bck);
    EXPECT_EQ(t->m_clrEmptyBk, Layout.clr_Tbl_bck);
    EXPECT_EQ(t->m_clrSelBk, Layout.clr_Tbl_Sel_bck);
    EXPECT_EQ(t->m_clrOffBk, Layout.clr_Tbl_Off_bck);
    EXPECT_EQ(t->m_clrTxt, Layout.clr_Tbl_txt);
    t->DestroyWindow();
  }
  {
    auto t = BuiltBeforeTheTheme<cExTree>();
    t->SubclassWindow(o.Child(u"SysTreeView32", TVS_HASBUTTONS));
    EXPECT_EQ(t->m_clrBk, Layout.clr_Dlg_Tree_bck);
    EXPECT_EQ(t->m_clrTxt, Layout.clr_List_txt);
    t->DestroyWindow();
  }
}

}  // namespace
