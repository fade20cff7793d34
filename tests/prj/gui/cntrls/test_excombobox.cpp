// The client's combo box: its height from the theme's corner and shadow, the edit field
// placed inside the painted face, a drop-down list's choice drawn on the face, keyboard input switched off while the mouse still picks a
// value, and the arrow icon shared by every combo box.
#include "prj/gui/cntrls/excombobox.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

struct ThemeSizes {
  INT rad = Layout.EDIT_RAD, shadow = Layout.EDIT_SHADOW_LEN;
  ThemeSizes(INT r, INT s) {
    Layout.EDIT_RAD = r;
    Layout.EDIT_SHADOW_LEN = s;
  }
  ~ThemeSizes() {
    Layout.EDIT_RAD = rad;
    Layout.EDIT_SHADOW_LEN = shadow;
  }
};

struct Page {
  CWnd dlg;
  Page() {
    dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{30, 30, 430, 330}, nullptr, 0);
    ui_test::Pump();
  }
  ~Page() { dlg.DestroyWindow(); }
  // A dialog's drop-down combo box whose client area is 20 pixels high.
  HWND Combo(int y, UINT id, DWORD kind = CBS_DROPDOWN) {
    const HWND h = CreateWindowExW(0, u"ComboBox", u"", WS_CHILD | WS_VISIBLE | kind, 20, y, 220, 150, dlg.m_hWnd, id,
                                   nullptr, nullptr);
    ::SendMessage(h, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 14);
    return h;
  }
};

// With EDIT_RAD 10 and EDIT_SHADOW_LEN 4 a 20-pixel combo box becomes 29 pixels high; its
// edit field starts half a corner in and leaves the arrow's room at the right.
TEST(ExComboBox, HeightAndEditField) {
  ThemeSizes sizes(10, 4);
  Page p;
  cExComboBox cb;
  const HWND h = p.Combo(20, 30);
  RECT cr{};
  ::GetClientRect(h, &cr);
  ASSERT_EQ(cr.bottom, 20);
  cb.SubclassWindow(h);
  RECT wr{};
  cb.GetWindowRect(&wr);
  EXPECT_EQ(wr.bottom - wr.top, 29);
  EXPECT_EQ(cb.m_cy, 29);
  EXPECT_EQ(cb.m_cx, 220);
  RECT er{};
  ::GetWindowRect(cb.m_hEdit, &er);
  EXPECT_EQ(er.left - wr.left, 3 + 5);
  EXPECT_EQ(er.right - er.left, 220 - 10 - 32);
  EXPECT_EQ(er.bottom - er.top, 29 - 6 - 4);
}

// A drop-down list (no edit field) keeps its place in the dialog and grows as the others do.
TEST(ExComboBox, DropDownListStaysInPlace) {
  ThemeSizes sizes(10, 4);
  Page p;
  cExComboBox cb;
  const HWND h = p.Combo(140, 31, CBS_DROPDOWNLIST);
  RECT before{};
  ::GetWindowRect(h, &before);
  cb.SubclassWindow(h);
  RECT wr{};
  cb.GetWindowRect(&wr);
  EXPECT_EQ(wr.left, before.left);
  EXPECT_EQ(wr.top, before.top);
  EXPECT_EQ(wr.right - wr.left, 220);
  EXPECT_EQ(cb.m_cy, 20 + 5 + 4);
  EXPECT_EQ(cb.m_hEdit, HWND{0});
  cb.AddString(u"увольнение");
  cb.SetCurSel(0);
  EXPECT_EQ(cb.GetWindowTextW(), u"увольнение");
}

// The darkest lightness inside a combo box's face left of the arrow, as the page shows it.
int DarkestInField(CWnd& page, cExComboBox& cb) {
  cb.RedrawWindow();
  ui_test::Pump();
  const QImage shot = ui_test::Shown(page.m_hWnd);
  RECT wr{}, pr{};
  cb.GetWindowRect(&wr);
  page.GetWindowRect(&pr);
  int darkest = 255;
  for (int x = Layout.EDIT_RAD; x < cb.m_cx - 32; ++x)
    for (int y = Layout.Edit_brd_len + 2; y < cb.m_cy - Layout.EDIT_SHADOW_LEN - 2; ++y)
      darkest = std::min(darkest, QColor(shot.pixel(wr.left - pr.left + x, wr.top - pr.top + y)).lightness());
  return darkest;
}

// A drop-down list shows its chosen line on the face: nothing while none is chosen, the line
// once one is set or picked with the mouse, grey while the box is disabled.
TEST(ExComboBox, DropDownListShowsTheChoice) {
  Page p;
  cExComboBox cb;
  cb.SubclassWindow(p.Combo(60, 34, CBS_DROPDOWNLIST | WS_VSCROLL));
  cb.AddString(u"карта утеряна");
  cb.AddString(u"увольнение");
  EXPECT_EQ(DarkestInField(p.dlg, cb), 255) << "no choice: a white face";
  cb.SetCurSel(0);
  EXPECT_LT(DarkestInField(p.dlg, cb), 100) << "the chosen line";
  cb.SetCurSel(-1);
  EXPECT_EQ(DarkestInField(p.dlg, cb), 255);

  ui_test::Click(cb.m_hWnd, cb.m_cx - 12, cb.m_cy / 2);
  ASSERT_TRUE(cb.GetDroppedState());
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  cb.GetComboBoxInfo(&info);
  const int ih = static_cast<int>(::SendMessage(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  ui_test::Click(info.hwndList, 20, ih + ih / 2);
  ASSERT_EQ(cb.GetCurSel(), 1);
  ui_test::Pump();
  EXPECT_LT(DarkestInField(p.dlg, cb), 100) << "the line picked with the mouse";

  cb.EnableWindow(FALSE);
  const int grey = DarkestInField(p.dlg, cb);
  EXPECT_GT(grey, 100);
  EXPECT_LT(grey, 200);
}

// Keys switched off: typing changes nothing, while a click on the arrow opens the list and a
// click on a line takes it.
TEST(ExComboBox, KeysOffMouseStillPicks) {
  Page p;
  cExComboBox cb;
  cb.SubclassWindow(p.Combo(20, 31));
  cb.m_bKeys = false;
  cb.AddString(u"Все события");
  cb.AddString(u"Проходы");
  ::SetFocus(cb.m_hEdit);
  ui_test::Type(cb.m_hEdit, u"abc");
  ui_test::Key(cb.m_hEdit, Qt::Key_Down);
  EXPECT_EQ(cb.GetWindowTextW(), u"");
  EXPECT_EQ(cb.GetCurSel(), -1);
  ui_test::Click(cb.m_hWnd, cb.m_cx - 12, cb.m_cy / 2);
  ASSERT_TRUE(cb.GetDroppedState());
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  cb.GetComboBoxInfo(&info);
  const int ih = static_cast<int>(::SendMessage(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  ui_test::Click(info.hwndList, 20, ih + ih / 2);
  EXPECT_EQ(cb.GetCurSel(), 1);
  EXPECT_EQ(cb.GetWindowTextW(), u"Проходы");
  cb.m_bKeys = true;
  ui_test::Type(cb.m_hEdit, u"x");
  EXPECT_EQ(cb.GetWindowTextW(), u"Проходыx");
}

// One arrow icon for all combo boxes: it stays while one of them lives and is drawn at the
// right end of the white face.
TEST(ExComboBox, SharedArrowIcon) {
  Page p;
  auto* a = new cExComboBox;
  cExComboBox b;
  ASSERT_NE(cExComboBox::s_hIcon, nullptr);
  ASSERT_GT(cExComboBox::s_cxIcon, 0);
  a->SubclassWindow(p.Combo(20, 32));
  b.SubclassWindow(p.Combo(80, 33));
  delete a;
  EXPECT_NE(cExComboBox::s_hIcon, nullptr);
  EXPECT_EQ(cExComboBox::s_nInstances, 1);
  b.RedrawWindow();
  ui_test::Pump();
  const QImage shot = ui_test::Shown(p.dlg.m_hWnd);
  RECT wr{};
  b.GetWindowRect(&wr);
  const int x0 = wr.left - 30, y0 = wr.top - 30;
  EXPECT_EQ(QColor(shot.pixel(x0 + 12, y0 + 3 + Layout.Edit_brd_len)), QColor(255, 255, 255));
  // Some pixel of the arrow is dark.
  int darkest = 255;
  for (int x = b.m_cx - 1 - cExComboBox::s_cxIcon; x < b.m_cx - 1; ++x)
    for (int y = 0; y < b.m_cy; ++y) darkest = std::min(darkest, QColor(shot.pixel(x0 + x, y0 + y)).lightness());
  EXPECT_LT(darkest, 140);
}

}  // namespace
