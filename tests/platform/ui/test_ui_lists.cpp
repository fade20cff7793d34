// The list controls of the windowing layer as their owners see them: what the parent is told
// (WM_NOTIFY, WM_COMMAND, WM_MEASUREITEM, WM_DRAWITEM) when a person clicks, types and scrolls,
// in which order, and what the controls answer (hit tests, rectangles, states).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/commdlg.h"
#include "platform/ui/listctrls.h"
#include "platform/ui/ui_internal.h"
#include "tests/support/ui/ui_harness.h"

namespace {

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

struct Note {
  UINT msg;
  UINT code;  // notification code (WM_NOTIFY) or HIWORD of wParam (WM_COMMAND)
  DWORD stage;
  int item;
  int sub;
};

// The parent: records what its children tell it and answers with the test's rules.
class Parent : public CWnd {
 public:
  std::vector<Note> notes;
  std::function<LRESULT(NMHDR*)> answer;
  std::function<void(MEASUREITEMSTRUCT*)> measure;
  std::vector<DRAWITEMSTRUCT> draws;

  bool Open(int w = 400, int h = 300) {
    const bool ok = CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{50, 50, 50 + w, 50 + h}, nullptr, 0) != FALSE;
    ui_test::Pump();  // shown on the screen: painting reaches the window from now on
    return ok;
  }
  std::vector<Note> Of(UINT msg, UINT code) const {
    std::vector<Note> r;
    for (const Note& n : notes)
      if (n.msg == msg && n.code == code) r.push_back(n);
    return r;
  }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == WM_NOTIFY) {
      auto* nm = reinterpret_cast<NMHDR*>(l);
      Note n{m, nm->code, 0, -1, -1};
      if (nm->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
        n.stage = cd->dwDrawStage;
        n.item = static_cast<int>(cd->dwItemSpec);
        ui::WndState* s = ui::State(nm->hwndFrom);
        if (s && s->kind == ui::ClassKind::ListView) n.sub = reinterpret_cast<NMLVCUSTOMDRAW*>(nm)->iSubItem;
      } else if (nm->code == NM_CLICK || nm->code == NM_RCLICK) {
        ui::WndState* s = ui::State(nm->hwndFrom);
        if (s && s->kind == ui::ClassKind::ListView) {
          n.item = reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem;
          n.sub = reinterpret_cast<NMITEMACTIVATE*>(nm)->iSubItem;
        }
      } else if (nm->code == TVN_SELCHANGEDW) {
        n.item = static_cast<int>(reinterpret_cast<NMTREEVIEWW*>(nm)->itemNew.hItem);
      }
      notes.push_back(n);
      return answer ? answer(nm) : 0;
    }
    if (m == WM_COMMAND) notes.push_back(Note{m, HIWORD(w), 0, -1, -1});
    if (m == WM_MEASUREITEM && measure) {
      measure(reinterpret_cast<MEASUREITEMSTRUCT*>(l));
      return TRUE;
    }
    if (m == WM_DRAWITEM) {
      draws.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
      return TRUE;
    }
    return CWnd::WindowProc(m, w, l);
  }
};

// ---- List box -------------------------------------------------------------------------------------

// Per-item heights come from the parent; item rectangles stack them; a point below the
// last item gives the last one, marked outside; every click reports LBN_SELCHANGE (also a
// second click on the same line), and LBS_NOSEL keeps the selection out of the drawing.
TEST(ListBox, OwnerDrawHeightsClicksAndKeys) {
  Parent p;
  ASSERT_TRUE(p.Open());
  p.measure = [](MEASUREITEMSTRUCT* m) { m->itemHeight = 20 + 10 * m->itemID; };
  CListBox lb;
  ASSERT_TRUE(lb.Create(WS_VISIBLE | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY | LBS_NOSEL, RECT{10, 10, 210, 210}, &p, 7));
  for (std::uintptr_t d : {101u, 102u, 103u}) lb.SendMessage(LB_ADDSTRING, 0, static_cast<LPARAM>(d));
  RECT r{};
  lb.GetItemRect(2, &r);
  EXPECT_EQ(r.top, 20 + 30);
  EXPECT_EQ(r.bottom, 20 + 30 + 40);
  EXPECT_EQ(lb.GetItemData(1), 102u);
  BOOL outside = FALSE;
  EXPECT_EQ(lb.ItemFromPoint(POINT{5, 25}, outside), 1u);
  EXPECT_FALSE(outside);
  EXPECT_EQ(lb.ItemFromPoint(POINT{5, 150}, outside), 2u);
  EXPECT_TRUE(outside);

  ui_test::Click(lb.m_hWnd, 50, 25);
  ui_test::Click(lb.m_hWnd, 50, 25);
  EXPECT_EQ(lb.GetCurSel(), 1);
  EXPECT_EQ(p.Of(WM_COMMAND, LBN_SELCHANGE).size(), 2u);
  ui_test::Key(lb.m_hWnd, Qt::Key_Down);
  EXPECT_EQ(lb.GetCurSel(), 2);
  EXPECT_EQ(p.Of(WM_COMMAND, LBN_SELCHANGE).size(), 3u);

  p.draws.clear();
  lb.RedrawWindow();
  ASSERT_EQ(p.draws.size(), 3u);
  for (const DRAWITEMSTRUCT& d : p.draws) {
    EXPECT_EQ(d.CtlType, ODT_LISTBOX);
    EXPECT_EQ(d.itemState & ODS_SELECTED, 0u) << d.itemID;
    EXPECT_EQ(d.itemData, 101u + d.itemID);
  }
  lb.DestroyWindow();
  p.DestroyWindow();
}

// LBS_EXTENDEDSEL: a click selects its line alone, Ctrl+click toggles one, Shift+click
// selects the run from the last plain click; the count and the lines in index order; the
// arrow keys move the one selection; LB_SETSEL with -1 clears all; LB_SETCURSEL refuses.
TEST(ListBox, ExtendedSelection) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListBox lb;
  ASSERT_TRUE(lb.Create(WS_VISIBLE | LBS_NOTIFY | LBS_EXTENDEDSEL, RECT{10, 10, 210, 210}, &p, 8));
  for (const char16_t* t : {u"a", u"b", u"c", u"d", u"e"}) lb.AddString(t);
  RECT r{};
  lb.GetItemRect(0, &r);
  const int h = r.bottom - r.top;
  auto line = [&](int i) { return MAKELPARAM(20, static_cast<WORD>(i * h + h / 2)); };
  auto click = [&](int i, WPARAM keys) {
    lb.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, line(i));
    lb.SendMessage(WM_LBUTTONUP, keys, line(i));
  };
  auto selected = [&] {
    std::vector<int> v(static_cast<size_t>(std::max(lb.GetSelCount(), 0)));
    v.resize(static_cast<size_t>(lb.GetSelItems(static_cast<int>(v.size()), v.data())));
    return v;
  };
  EXPECT_EQ(lb.GetSelCount(), 0);
  ui_test::Click(lb.m_hWnd, 20, 1 * h + h / 2);
  EXPECT_EQ(selected(), std::vector<int>{1});
  click(3, MK_CONTROL);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  click(1, MK_CONTROL);
  EXPECT_EQ(selected(), std::vector<int>{3});
  click(0, 0);
  click(2, MK_SHIFT);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(lb.GetSel(1), 1);
  EXPECT_EQ(lb.GetSel(4), 0);
  EXPECT_EQ(lb.GetCurSel(), 2) << "the caret line";
  EXPECT_EQ(p.Of(WM_COMMAND, LBN_SELCHANGE).size(), 5u);
  int two[2] = {-1, -1};
  EXPECT_EQ(lb.GetSelItems(2, two), 2) << "no more than asked";
  EXPECT_EQ(two[1], 1);
  ui_test::Key(lb.m_hWnd, Qt::Key_Down);
  EXPECT_EQ(selected(), std::vector<int>{3});
  lb.SetSel(4, TRUE);
  EXPECT_EQ(selected(), (std::vector<int>{3, 4}));
  lb.SetSel(-1, FALSE);
  EXPECT_EQ(lb.GetSelCount(), 0);
  EXPECT_EQ(lb.SetCurSel(2), LB_ERR);
  EXPECT_EQ(lb.GetSelCount(), 0);
  // The marks move with their lines.
  lb.SetSel(2, TRUE);
  lb.InsertString(0, u"z");
  lb.DeleteString(1);
  EXPECT_EQ(selected(), std::vector<int>{2});
  EXPECT_EQ(lb.GetText(2), u"c");
  CListBox single;
  ASSERT_TRUE(single.Create(WS_VISIBLE | LBS_NOTIFY, RECT{220, 10, 300, 100}, &p, 9));
  EXPECT_EQ(single.GetSelCount(), LB_ERR);
  p.DestroyWindow();
}

// A list box with WS_VSCROLL shows Qt's scroll bar only when its items overflow; the bar's
// steps and the wheel move the top line, within the range.
// LBS_SORT: a line added without an index takes its text's place (equal texts after the
// ones there); a line inserted at an index stays there; without the style lines append.
TEST(ListBox, SortedStyleOrdersAddedLines) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListBox sorted, plain;
  ASSERT_TRUE(sorted.Create(WS_VISIBLE | LBS_SORT | LBS_NOTIFY, RECT{10, 10, 200, 200}, &p, 7));
  ASSERT_TRUE(plain.Create(WS_VISIBLE | LBS_NOTIFY, RECT{210, 10, 390, 200}, &p, 8));
  for (const char16_t* t : {u"Петров", u"Алексеев", u"Яковлев", u"Петров", u"Борисов"}) {
    sorted.AddString(t);
    plain.AddString(t);
  }
  EXPECT_EQ(sorted.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Веселов")), 2);
  sorted.InsertString(0, u"Юрьев");
  auto texts = [](CListBox& lb) {
    std::vector<std::u16string> v;
    for (int i = 0; i < lb.GetCount(); ++i) v.push_back(lb.GetText(i));
    return v;
  };
  EXPECT_EQ(texts(sorted), (std::vector<std::u16string>{u"Юрьев", u"Алексеев", u"Борисов", u"Веселов", u"Петров",
                                                        u"Петров", u"Яковлев"}));
  EXPECT_EQ(texts(plain), (std::vector<std::u16string>{u"Петров", u"Алексеев", u"Яковлев", u"Петров", u"Борисов"}));

  // In the locale's order, as the person lists show names: Ё with Е, case ignored.
  CListBox names;
  ASSERT_TRUE(names.Create(WS_VISIBLE | LBS_SORT | LBS_NOTIFY, RECT{10, 210, 200, 390}, &p, 9));
  for (const char16_t* t : {u"Ёлкин Пётр", u"Жуков Иван", u"Абрамов Олег", u"Ежов Илья", u"иванова Ольга", u"Ершов Лев"})
    names.AddString(t);
  EXPECT_EQ(texts(names), (std::vector<std::u16string>{u"Абрамов Олег", u"Ежов Илья", u"Ёлкин Пётр", u"Ершов Лев",
                                                       u"Жуков Иван", u"иванова Ольга"}));
}

// A static with SS_NOTIFY reports a double click as STN_DBLCLK; an ES_NUMBER edit takes
// digits only from typed characters.
TEST(Controls, StaticDoubleClickAndDigitOnlyEdit) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CStatic st;
  ASSERT_TRUE(st.Create(u"x", WS_VISIBLE | SS_NOTIFY, RECT{10, 10, 100, 30}, &p, 9));
  st.SendMessage(WM_LBUTTONDBLCLK, 0, 0);
  EXPECT_EQ(p.Of(WM_COMMAND, STN_DBLCLK).size(), 1u);
  CEdit ed;
  ASSERT_TRUE(ed.Create(WS_VISIBLE | ES_NUMBER | ES_AUTOHSCROLL, RECT{10, 40, 200, 60}, &p, 10));
  for (char16_t c : std::u16string(u"1a2 -3")) ed.SendMessage(WM_CHAR, c, 0);
  EXPECT_EQ(ed.GetWindowTextW(), u"123");
}

TEST(ListBox, ScrollBarFollowsTheItems) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListBox lb;
  ASSERT_TRUE(lb.Create(WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, RECT{10, 10, 150, 90}, &p, 8));
  lb.AddString(u"один");
  ui::WndState* s = ui::State(lb.m_hWnd);
  EXPECT_FALSE(s->scroll && s->scroll->shown[SB_VERT]);
  for (int i = 0; i < 30; ++i) lb.AddString(u"строка");
  ASSERT_TRUE(s->scroll && s->scroll->shown[SB_VERT]);
  RECT cr{};
  lb.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 140 - ui::ScrollBarExtent());
  // The system's metric is that width (windows leave room for a bar by it).
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), ui::ScrollBarExtent());
  EXPECT_EQ(GetSystemMetrics(SM_CYHSCROLL), ui::ScrollBarExtent());
  s->scroll->bar[SB_VERT]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(lb.GetTopIndex(), 1);
  ui_test::Wheel(lb.m_hWnd, 20, 20, -120);
  EXPECT_EQ(lb.GetTopIndex(), 4);
  ui_test::Wheel(lb.m_hWnd, 20, 20, 1200);
  EXPECT_EQ(lb.GetTopIndex(), 0);
  p.DestroyWindow();
}

// A list box with WS_HSCROLL scrolls its lines over the width LB_SETHORIZONTALEXTENT gives:
// the bar shows while that width exceeds the client (taking its height from the lines), its
// steps and end move the lines left, and the end of a long line comes into view. Without the
// style the extent is kept but no bar shows.
TEST(ListBox, HorizontalExtentScrollsLongLines) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListBox lb, plain;
  ASSERT_TRUE(lb.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY, RECT{10, 10, 150, 90}, &p, 8));
  ASSERT_TRUE(plain.Create(WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, RECT{200, 10, 340, 90}, &p, 9));
  const std::u16string tail = std::u16string(80, u' ') + u"ЖЖЖЖ";
  lb.AddString(tail.c_str());
  plain.AddString(tail.c_str());
  ui::WndState* s = ui::State(lb.m_hWnd);
  const auto shownH = [](CListBox& l) {
    ui::WndState* w = ui::State(l.m_hWnd);
    return w->scroll && w->scroll->shown[SB_HORZ];
  };
  EXPECT_FALSE(shownH(lb));
  EXPECT_EQ(lb.GetHorizontalExtent(), 0);
  lb.SetHorizontalExtent(100);  // narrower than the client: no bar
  EXPECT_FALSE(shownH(lb));
  // The line's own width, as a page measures it for the extent.
  HDC dc = GetDC(lb.m_hWnd);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE ext{};
  GetTextExtentPoint32W(dc, tail.c_str(), static_cast<int>(tail.size()), &ext);
  ReleaseDC(lb.m_hWnd, dc);
  const int wide = static_cast<int>(ext.cx) + 4;
  ASSERT_GT(wide, 200);
  lb.SetHorizontalExtent(wide);
  plain.SetHorizontalExtent(wide);
  EXPECT_EQ(lb.GetHorizontalExtent(), wide);
  EXPECT_EQ(plain.GetHorizontalExtent(), wide);
  EXPECT_FALSE(shownH(plain));
  ASSERT_TRUE(shownH(lb));
  RECT cr{};
  lb.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 140);
  EXPECT_EQ(cr.bottom, 80 - ui::ScrollBarExtent());
  EXPECT_FALSE(s->scroll->shown[SB_VERT]);

  // What the list's client area shows: the dark pixels of its text.
  const auto inked = [&]() {
    ui_test::Pump();
    const QImage img = ui_test::Grab(p.m_hWnd);
    POINT o{0, 0};
    ClientToScreen(lb.m_hWnd, &o);
    RECT pr{};
    p.GetWindowRect(&pr);
    int n = 0;
    for (int y = 0; y < cr.bottom; ++y)
      for (int x = 0; x < cr.right; ++x)
        if (qGray(img.pixel(o.x - pr.left + x, o.y - pr.top + y)) < 96) ++n;
    return n;
  };
  EXPECT_EQ(inked(), 0) << "the line's start is blank";
  s->scroll->bar[SB_HORZ]->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_GT(GetScrollPos(lb.m_hWnd, SB_HORZ), 0);
  lb.SendMessage(WM_HSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(GetScrollPos(lb.m_hWnd, SB_HORZ), wide - 140);
  EXPECT_GT(inked(), 0) << "the line's end scrolled into view";
  lb.SendMessage(WM_HSCROLL, SB_TOP, 0);
  EXPECT_EQ(GetScrollPos(lb.m_hWnd, SB_HORZ), 0);
  EXPECT_EQ(inked(), 0);
  // Lines enough for the vertical bar too: both bars, each leaving the other's room.
  for (int i = 0; i < 30; ++i) lb.AddString(u"строка");
  ASSERT_TRUE(s->scroll->shown[SB_VERT] && s->scroll->shown[SB_HORZ]);
  lb.GetClientRect(&cr);
  EXPECT_EQ(cr.right, 140 - ui::ScrollBarExtent());
  EXPECT_EQ(cr.bottom, 80 - ui::ScrollBarExtent());
  lb.SetHorizontalExtent(0);
  EXPECT_FALSE(shownH(lb));
  p.DestroyWindow();
}

// ---- List view ------------------------------------------------------------------------------------

class LayoutHeader : public CHeaderCtrl {
 public:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    const LRESULT r = CHeaderCtrl::WindowProc(m, w, l);
    if (m == HDM_LAYOUT) {
      auto* hl = reinterpret_cast<HDLAYOUT*>(l);
      hl->pwpos->cy = 40;
      hl->prc->top = hl->pwpos->y + 37;
    }
    return r;
  }
};

// Custom drawing runs control, item, sub-item and post stages in order; the header's layout
// decides where the rows begin; hit tests and clicks name row and column.
TEST(ListView, CustomDrawStagesHeaderAndClicks) {
  Parent p;
  ASSERT_TRUE(p.Open());
  p.answer = [](NMHDR* nm) -> LRESULT {
    if (nm->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
    if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
  };
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &p, 9));
  LayoutHeader hdr;
  hdr.SubclassWindow(lv.GetHeaderCtrl()->m_hWnd);
  lv.InsertColumn(0, u"Номер", LVCFMT_LEFT, 80);
  lv.InsertColumn(1, u"Имя", LVCFMT_LEFT, 120);
  lv.InsertItem(0, u"1");
  lv.SetItemText(0, 1, u"Анна");
  lv.InsertItem(1, u"2");
  lv.SetItemText(1, 1, u"Борис");
  EXPECT_EQ(lv.GetItemText(1, 1), u"Борис");

  p.notes.clear();
  lv.RedrawWindow();
  std::vector<std::pair<DWORD, int>> stages;
  for (const Note& n : p.Of(WM_NOTIFY, NM_CUSTOMDRAW)) stages.emplace_back(n.stage, n.stage & CDDS_SUBITEM ? n.sub : n.item);
  const std::vector<std::pair<DWORD, int>> want = {
      {CDDS_PREPAINT, 0},
      {CDDS_ITEMPREPAINT, 0}, {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0}, {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1}, {CDDS_ITEMPOSTPAINT, 0},
      {CDDS_ITEMPREPAINT, 1}, {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 0}, {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1}, {CDDS_ITEMPOSTPAINT, 1},
      {CDDS_POSTPAINT, 0}};
  EXPECT_EQ(stages, want);

  RECT hr{};
  hdr.GetWindowRect(&hr);
  EXPECT_EQ(hr.bottom - hr.top, 40);
  RECT row{};
  ASSERT_TRUE(lv.GetItemRect(0, &row, LVIR_BOUNDS));
  EXPECT_EQ(row.top, 37);
  EXPECT_EQ(row.right - row.left, 200);

  LVHITTESTINFO hi{};
  hi.pt = POINT{100, row.bottom + 2};
  EXPECT_EQ(lv.SubItemHitTest(&hi), 1);
  EXPECT_EQ(hi.iSubItem, 1);
  hi.pt = POINT{10, 190};
  EXPECT_EQ(lv.SubItemHitTest(&hi), -1);

  p.notes.clear();
  ui_test::Click(lv.m_hWnd, 100, row.bottom + 2);
  ASSERT_EQ(p.Of(WM_NOTIFY, NM_CLICK).size(), 1u);
  EXPECT_EQ(p.Of(WM_NOTIFY, NM_CLICK)[0].item, 1);
  EXPECT_EQ(p.Of(WM_NOTIFY, NM_CLICK)[0].sub, 1);
  EXPECT_EQ(p.Of(WM_NOTIFY, NM_SETFOCUS).size(), 1u);
  EXPECT_EQ(lv.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
  ui_test::RightClick(lv.m_hWnd, 20, row.top + 2);
  EXPECT_EQ(p.Of(WM_NOTIFY, NM_RCLICK).size(), 1u);
  EXPECT_EQ(lv.GetItemState(1, LVIS_SELECTED), 0u);
  p.DestroyWindow();
}

// An owner that paints the header itself (double buffering) passes its DC in WM_PAINT's
// wParam: the header draws into that DC.
TEST(Header, PaintsIntoTheDcOfWmPaint) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &p, 9));
  lv.InsertColumn(0, u"Номер", LVCFMT_LEFT, 80);
  lv.InsertColumn(1, u"Имя", LVCFMT_LEFT, 120);
  const HWND hdr = lv.GetHeaderCtrl()->m_hWnd;
  RECT rc{};
  ::GetClientRect(hdr, &rc);
  ASSERT_GT(rc.bottom, 0);
  ui_test::Dib dib(rc.right, rc.bottom);
  ASSERT_NE(dib.bits, nullptr);
  const size_t n = static_cast<size_t>(rc.right) * static_cast<size_t>(rc.bottom);
  std::vector<std::uint32_t> before(n, 0x12345678u);
  std::memcpy(dib.bits, before.data(), n * 4);
  ::SendMessage(hdr, WM_PAINT, reinterpret_cast<WPARAM>(dib.dc), 0);
  const auto* px = reinterpret_cast<const std::uint32_t*>(dib.bits);
  EXPECT_GT(static_cast<size_t>(std::count_if(px, px + n, [](std::uint32_t v) { return v != 0x12345678u; })), n / 2);
  p.DestroyWindow();
}

// Owner-drawn rows take their height from WM_MEASUREITEM, asked again at every
// WM_WINDOWPOSCHANGED, and come to the parent as WM_DRAWITEM with the row's bounds and data.
TEST(ListView, OwnerDrawRowsAreMeasuredAndDrawnByTheParent) {
  Parent p;
  ASSERT_TRUE(p.Open());
  UINT height = 22;
  p.measure = [&](MEASUREITEMSTRUCT* m) {
    EXPECT_EQ(m->CtlType, ODT_LISTVIEW);
    m->itemHeight = height;
  };
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, RECT{0, 0, 300, 200}, &p, 10));
  lv.InsertColumn(0, u"A", LVCFMT_LEFT, 50);
  for (int i = 0; i < 3; ++i) {
    lv.InsertItem(i, u"x");
    lv.SetItemData(i, 700 + i);
  }
  RECT r0{}, r1{};
  lv.GetItemRect(0, &r0, LVIR_BOUNDS);
  lv.GetItemRect(1, &r1, LVIR_BOUNDS);
  EXPECT_EQ(r1.top - r0.top, 22);
  height = 30;
  WINDOWPOS wp{lv.m_hWnd, 0, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER};
  lv.SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  lv.GetItemRect(1, &r1, LVIR_BOUNDS);
  EXPECT_EQ(r1.top - r0.top, 30);
  p.draws.clear();
  lv.RedrawWindow();
  ASSERT_EQ(p.draws.size(), 3u);
  EXPECT_EQ(p.draws[2].itemData, 702u);
  EXPECT_EQ(p.draws[2].rcItem.top, r0.top + 60);
  p.DestroyWindow();
}

// Rows beyond the window bring the vertical scroll bar; its steps and the wheel move the top
// row; LVM_SCROLL and the horizontal bar move the columns and the header with them.
// Every change of a row's state is told as LVN_ITEMCHANGED with the old and new state and the
// row's data: a click first takes the marks from the selected row, then gives them to the
// clicked one; a state set by the program is told too; an unchanged state is not.
TEST(ListView, ItemChangedNotes) {
  Parent p;
  ASSERT_TRUE(p.Open());
  struct Change {
    int item;
    UINT before, after;
    LPARAM data;
  };
  std::vector<Change> got;
  p.answer = [&got](NMHDR* nm) -> LRESULT {
    if (nm->code == LVN_ITEMCHANGED) {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
      got.push_back({lv->iItem, lv->uOldState, lv->uNewState, lv->lParam});
    }
    return 0;
  };
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, RECT{0, 0, 200, 120}, &p, 12));
  lv.InsertColumn(0, u"A", LVCFMT_LEFT, 150);
  for (int i = 0; i < 3; ++i) {
    lv.InsertItem(i, u"строка");
    lv.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
  }
  EXPECT_TRUE(got.empty());
  lv.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].item, 0);
  EXPECT_EQ(got[0].before, 0u);
  EXPECT_EQ(got[0].after, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(got[0].data, 100);
  lv.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(got.size(), 1u) << "no change, no note";
  RECT r{};
  lv.GetItemRect(2, &r, LVIR_BOUNDS);
  ui_test::Click(lv.m_hWnd, 20, (r.top + r.bottom) / 2);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].item, 0);
  EXPECT_EQ(got[1].after & LVIS_SELECTED, 0u);
  EXPECT_EQ(got[2].item, 2);
  EXPECT_EQ(got[2].after, LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(got[2].data, 102);
  p.DestroyWindow();
}

TEST(ListView, ScrollsRowsAndColumns) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, RECT{0, 0, 200, 120}, &p, 11));
  lv.InsertColumn(0, u"A", LVCFMT_LEFT, 150);
  lv.InsertColumn(1, u"B", LVCFMT_LEFT, 150);
  for (int i = 0; i < 40; ++i) lv.InsertItem(i, u"строка");
  ui::WndState* s = ui::State(lv.m_hWnd);
  ASSERT_TRUE(s->scroll && s->scroll->shown[SB_VERT] && s->scroll->shown[SB_HORZ]);
  s->scroll->bar[SB_VERT]->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(lv.GetTopIndex(), lv.GetCountPerPage());
  ui_test::Wheel(lv.m_hWnd, 20, 60, 120);
  EXPECT_EQ(lv.GetTopIndex(), lv.GetCountPerPage() - 3);
  RECT before{};
  lv.GetHeaderCtrl()->GetWindowRect(&before);
  lv.Scroll(SIZE{40, 0});
  EXPECT_EQ(lv.GetScrollPos(SB_HORZ), 40);
  RECT after{};
  lv.GetHeaderCtrl()->GetWindowRect(&after);
  EXPECT_EQ(after.left, before.left - 40);
  s->scroll->bar[SB_HORZ]->triggerAction(QAbstractSlider::SliderToMaximum);
  RECT cr{};
  lv.GetClientRect(&cr);
  EXPECT_EQ(lv.GetScrollPos(SB_HORZ), 300 - cr.right);
  p.DestroyWindow();
}

// A list grown until its rows and columns fit loses both bars, as the system's list does: the
// bar each one brought keeps the other no more.
TEST(ListView, BarsGoWhenTheListGrowsToHoldItsRows) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT, RECT{0, 0, 200, 120}, &p, 11));
  RECT cr{};
  lv.GetClientRect(&cr);
  lv.InsertColumn(0, u"", LVCFMT_LEFT, 55);
  lv.InsertColumn(1, u"SN", LVCFMT_CENTER, cr.right - 60);
  for (int i = 0; i < 16; ++i) lv.InsertItem(i, u"1");
  ui::WndState* s = ui::State(lv.m_hWnd);
  ASSERT_TRUE(s->scroll && s->scroll->shown[SB_VERT] && s->scroll->shown[SB_HORZ]);
  RECT r0{};
  ASSERT_TRUE(lv.GetItemRect(0, &r0, LVIR_BOUNDS));
  RECT wr{};
  lv.GetWindowRect(&wr);
  lv.GetClientRect(&cr);
  const int border = (wr.bottom - wr.top) - (cr.bottom - cr.top) - ui::ScrollBarExtent();
  lv.SetWindowPos(nullptr, 0, 0, 200, border + r0.top + 16 * (r0.bottom - r0.top), SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_FALSE(s->scroll->shown[SB_VERT]);
  EXPECT_FALSE(s->scroll->shown[SB_HORZ]);
  RECT last{};
  lv.GetClientRect(&cr);
  ASSERT_TRUE(lv.GetItemRect(15, &last, LVIR_BOUNDS));
  EXPECT_EQ(last.bottom, cr.bottom);
  EXPECT_EQ(lv.GetTopIndex(), 0);
  // One row less room: the vertical bar, and with it the horizontal one, come back.
  lv.SetWindowPos(nullptr, 0, 0, 200, border + r0.top + 15 * (r0.bottom - r0.top), SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(s->scroll->shown[SB_VERT]);
  EXPECT_TRUE(s->scroll->shown[SB_HORZ]);
  p.DestroyWindow();
}

// Counts the header's layouts, which the list asks for at every scroll update.
class CountingHeader : public CHeaderCtrl {
 public:
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == HDM_LAYOUT) ++layouts;
    return CHeaderCtrl::WindowProc(m, w, l);
  }
  int layouts = 0;
};

// A batch of rows appended at once: after the rows already there, every text and item data
// as given, the bars set for the whole batch, and one header layout and one scroll update for
// it however many rows it has (row by row insertion lays out for every row).
TEST(ListView, BatchOfRowsAppendedWithOneLayout) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CListCtrl lv;
  ASSERT_TRUE(lv.Create(WS_VISIBLE | LVS_REPORT, RECT{0, 0, 300, 200}, &p, 12));
  CountingHeader hdr;
  hdr.SubclassWindow(lv.GetHeaderCtrl()->m_hWnd);
  lv.InsertColumn(0, u"Время", LVCFMT_LEFT, 120);
  lv.InsertColumn(1, u"SN", LVCFMT_LEFT, 80);
  lv.InsertColumn(2, u"Событие", LVCFMT_LEFT, 200);
  lv.InsertItem(0, u"первая");
  lv.SetItemData(0, 7);

  constexpr int kRows = 5000;
  std::vector<LVROW> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    rows[static_cast<std::size_t>(i)].texts = {u"t" + Utf16FromUtf8(std::to_string(i)), u"", u"e"};
    rows[static_cast<std::size_t>(i)].lParam = 1000 + i;
  }
  rows[3].texts.resize(1);  // a row with its first column only
  hdr.layouts = 0;
  EXPECT_EQ(lv.AppendRows(std::move(rows)), 1);
  EXPECT_TRUE(rows.empty());
  EXPECT_LE(hdr.layouts, 2);
  ASSERT_EQ(lv.GetItemCount(), kRows + 1);
  EXPECT_EQ(lv.GetItemText(0, 0), u"первая");
  EXPECT_EQ(lv.GetItemData(0), DWORD_PTR(7));
  EXPECT_EQ(lv.GetItemText(kRows, 0), u"t4999");
  EXPECT_EQ(lv.GetItemText(kRows, 2), u"e");
  EXPECT_EQ(lv.GetItemData(kRows), DWORD_PTR(1000 + kRows - 1));
  EXPECT_EQ(lv.GetItemText(4, 2), u"");
  ui::WndState* s = ui::State(lv.m_hWnd);
  ASSERT_TRUE(s->scroll && s->scroll->shown[SB_VERT]);
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  ASSERT_TRUE(GetScrollInfo(lv.m_hWnd, SB_VERT, &si));
  EXPECT_EQ(si.nMax, kRows);
  // The rows are the list's own: scrolled to, hit and painted as any other.
  EXPECT_TRUE(lv.EnsureVisible(kRows, FALSE));
  EXPECT_GT(lv.GetTopIndex(), kRows - lv.GetCountPerPage() - 1);
  // An empty batch changes nothing; no rows at all is refused.
  hdr.layouts = 0;
  std::vector<LVROW> none;
  EXPECT_EQ(lv.AppendRows(std::move(none)), kRows + 1);
  EXPECT_EQ(hdr.layouts, 0);
  EXPECT_EQ(lv.SendMessage(LVM_APPENDROWS, 3, 0), -1);
  EXPECT_EQ(lv.GetItemCount(), kRows + 1);
  // Row by row, the same rows ask for a layout each.
  hdr.layouts = 0;
  for (int i = 0; i < 50; ++i) lv.InsertItem(lv.GetItemCount(), u"x");
  EXPECT_GE(hdr.layouts, 50);
  p.DestroyWindow();
}

// ---- Tree view ------------------------------------------------------------------------------------

struct TreeFixture {
  Parent p;
  CTreeCtrl tv;
  HTREEITEM a = 0, a1 = 0, a2 = 0, b = 0;
  TreeFixture() {
    p.Open();
    tv.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES, RECT{0, 0, 250, 200}, &p, 12);
    a = tv.InsertItem(u"Отдел");
    a1 = tv.InsertItem(u"Склад", a);
    a2 = tv.InsertItem(u"Касса", a);
    b = tv.InsertItem(u"Охрана");
    tv.Expand(a, TVE_EXPAND);
  }
  ~TreeFixture() { p.DestroyWindow(); }
  POINT Centre(HTREEITEM h) const {
    RECT r{};
    tv.GetItemRect(h, &r, TRUE);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

// The parts of a row as hit tests name them: expand button, check box, label, the space
// right of it, the indentation of a child, and nothing below the last row.
TEST(TreeView, HitTestParts) {
  TreeFixture f;
  RECT lab{};
  ASSERT_TRUE(f.tv.GetItemRect(f.a1, &lab, TRUE));
  const int y = (lab.top + lab.bottom) / 2;
  struct Case {
    int x, y;
    HTREEITEM item;
    UINT flags;
  } cases[] = {
      {lab.left + 3, y, f.a1, TVHT_ONITEMLABEL},
      {lab.right + 20, y, f.a1, TVHT_ONITEMRIGHT},
      {lab.left - 8, y, f.a1, TVHT_ONITEMSTATEICON},
      {3, y, f.a1, TVHT_ONITEMINDENT},
      {8, (lab.top + lab.bottom) / 2 - (lab.bottom - lab.top), f.a, TVHT_ONITEMBUTTON},
      {10, 190, 0, TVHT_NOWHERE},
  };
  for (const Case& c : cases) {
    UINT flags = 0;
    EXPECT_EQ(f.tv.HitTest(POINT{c.x, c.y}, &flags), c.item) << c.x << "," << c.y;
    EXPECT_EQ(flags, c.flags) << c.x << "," << c.y;
  }
}

// A click on the expand button opens or closes at once and is reported, without selecting;
// a click on a label selects (TVN_SELCHANGED) unless the parent answers NM_CLICK with 1; a
// click on the check box ticks, unless refused the same way.
TEST(TreeView, ClickButtonLabelAndCheckBox) {
  TreeFixture f;
  LRESULT clickAnswer = 0;
  f.p.answer = [&](NMHDR* nm) { return nm->code == NM_CLICK ? clickAnswer : 0; };
  const POINT btn{8, f.Centre(f.a).y};
  ui_test::Click(f.tv.m_hWnd, btn.x, btn.y);
  EXPECT_EQ(f.tv.GetItemState(f.a, TVIS_EXPANDED), 0u);
  EXPECT_EQ(f.p.Of(WM_NOTIFY, NM_CLICK).size(), 1u);
  EXPECT_EQ(f.tv.GetSelectedItem(), 0u);
  ui_test::Click(f.tv.m_hWnd, btn.x, btn.y);
  EXPECT_NE(f.tv.GetItemState(f.a, TVIS_EXPANDED), 0u);

  const POINT label = f.Centre(f.a2);
  clickAnswer = 1;
  ui_test::Click(f.tv.m_hWnd, label.x, label.y);
  EXPECT_EQ(f.tv.GetSelectedItem(), 0u);
  clickAnswer = 0;
  ui_test::Click(f.tv.m_hWnd, label.x, label.y);
  EXPECT_EQ(f.tv.GetSelectedItem(), f.a2);
  ASSERT_EQ(f.p.Of(WM_NOTIFY, TVN_SELCHANGEDW).size(), 1u);
  EXPECT_EQ(static_cast<HTREEITEM>(f.p.Of(WM_NOTIFY, TVN_SELCHANGEDW)[0].item), f.a2);

  RECT lab{};
  f.tv.GetItemRect(f.b, &lab, TRUE);
  const POINT box{lab.left - 8, (lab.top + lab.bottom) / 2};
  clickAnswer = 1;
  ui_test::Click(f.tv.m_hWnd, box.x, box.y);
  EXPECT_FALSE(f.tv.GetCheck(f.b));
  clickAnswer = 0;
  ui_test::Click(f.tv.m_hWnd, box.x, box.y);
  EXPECT_TRUE(f.tv.GetCheck(f.b));
  EXPECT_EQ(f.tv.GetSelectedItem(), f.a2);  // ticking does not select
}

// Deleting the selected item moves the selection (next sibling, else previous, else the
// parent) and says so; deleting everything leaves none. Item handles never repeat across trees.
TEST(TreeView, DeletionMovesTheSelection) {
  TreeFixture f;
  f.tv.SelectItem(f.a1);
  f.p.notes.clear();
  f.tv.DeleteItem(f.a1);
  EXPECT_EQ(f.tv.GetSelectedItem(), f.a2);
  f.tv.DeleteItem(f.a2);
  EXPECT_EQ(f.tv.GetSelectedItem(), f.a);
  f.tv.DeleteAllItems();
  EXPECT_EQ(f.tv.GetSelectedItem(), 0u);
  std::vector<int> news;
  for (const Note& n : f.p.Of(WM_NOTIFY, TVN_SELCHANGEDW)) news.push_back(n.item);
  EXPECT_EQ(news, (std::vector<int>{static_cast<int>(f.a2), static_cast<int>(f.a), 0}));
  EXPECT_EQ(f.tv.GetCount(), 0u);
  TreeFixture g;
  EXPECT_GT(g.a, f.b);
}

// A bold item is measured and drawn in the bold weight of the control's font: its label is
// wider than the same text in the normal weight and leaves more ink.
TEST(TreeView, BoldItemsMeasuredAndDrawnBold) {
  TreeFixture f;
  const HTREEITEM plain = f.tv.InsertItem(u"Охрана");
  RECT rb{}, rp{};
  f.tv.SetItemState(f.b, TVIS_BOLD, TVIS_BOLD);
  EXPECT_EQ(f.tv.GetItemState(f.b, TVIS_BOLD), TVIS_BOLD);
  ASSERT_TRUE(f.tv.GetItemRect(f.b, &rb, TRUE));
  ASSERT_TRUE(f.tv.GetItemRect(plain, &rp, TRUE));
  EXPECT_GT(rb.right - rb.left, rp.right - rp.left);
  RECT rc{};
  f.tv.GetClientRect(&rc);
  ui_test::Dib dib(rc.right, rc.bottom);
  ASSERT_NE(dib.bits, nullptr);
  std::memset(dib.bits, 0xFF, static_cast<size_t>(rc.right) * static_cast<size_t>(rc.bottom) * 4);
  f.tv.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dib.dc), 0);
  auto ink = [&](const RECT& r) {
    const BYTE* px = dib.bits;
    int sum = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const BYTE* p = px + (y * rc.right + x) * 4;
        sum += 255 - (p[0] + p[1] + p[2]) / 3;
      }
    return sum;
  };
  EXPECT_GT(ink(rb), ink(rp) * 11 / 10);
}

// A popup list box shown without activation leaves the focus and the active window where
// they were: the owner keeps the typing.
TEST(ListBox, PopupShownWithoutActivation) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, RECT{10, 10, 150, 30}, &p, 3));
  ::SetActiveWindow(p.m_hWnd);
  edit.SetFocus();
  ui_test::Pump();
  ASSERT_EQ(::GetFocus(), edit.m_hWnd);
  const HWND before = ::GetActiveWindow();
  HWND pop = CreateWindowExW(WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW, u"LISTBOX", u"", WS_POPUP | WS_VSCROLL | LBS_NOTIFY,
                             60, 90, 120, 80, p.m_hWnd, 0, nullptr, nullptr);
  ASSERT_NE(pop, 0u);
  ::SendMessage(pop, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Сотрудники"));
  ::ShowWindow(pop, SW_SHOWNOACTIVATE);
  ui_test::Pump();
  EXPECT_TRUE(::IsWindowVisible(pop));
  EXPECT_EQ(::GetFocus(), edit.m_hWnd);
  EXPECT_EQ(::GetActiveWindow(), before);
  ::DestroyWindow(pop);
  p.DestroyWindow();
}

// ---- Combo box, clipboard, date-time picker --------------------------------------------------------

// The combo box is as high as its selection field and frame; a click on the button part opens
// the list, a click on a line takes it into the edit field and reports it.
// The hint of an empty field: set on the combo, it is its edit's; a list-only combo has none.
TEST(ComboBox, CueBanner) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CComboBox cb;
  ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 210, 200}, &p, 13));
  EXPECT_EQ(cb.SendMessage(CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"Номер порта")), TRUE);
  WCHAR got[32] = {};
  ASSERT_EQ(cb.SendMessage(CB_GETCUEBANNER, reinterpret_cast<WPARAM>(got), 32), TRUE);
  EXPECT_EQ(std::u16string(got), u"Номер порта");
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb.GetComboBoxInfo(&info));
  WCHAR viaEdit[32] = {};
  ASSERT_EQ(::SendMessage(info.hwndItem, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(viaEdit), 32), TRUE);
  EXPECT_EQ(std::u16string(viaEdit), u"Номер порта");
  WCHAR small[4] = {};
  ::SendMessage(info.hwndItem, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(small), 4);
  EXPECT_EQ(std::u16string(small), u"Ном") << "cut to the buffer";
  EXPECT_TRUE(CWnd::FromHandle(info.hwndItem)->GetWindowTextW().empty()) << "a hint, not the text";
  CComboBox list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 40, 210, 200}, &p, 14));
  EXPECT_EQ(list.SendMessage(CB_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(u"x")), FALSE);
}

TEST(ComboBox, DropDownAndPick) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CComboBox cb;
  ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 210, 200}, &p, 13));
  cb.AddString(u"Вход");
  cb.AddString(u"Выход");
  cb.SetItemHeight(-1, 20);
  RECT wr{};
  cb.GetWindowRect(&wr);
  EXPECT_EQ(wr.bottom - wr.top, 26);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb.GetComboBoxInfo(&info));
  ASSERT_NE(info.hwndItem, cb.m_hWnd);
  ui_test::Click(cb.m_hWnd, info.rcButton.left + 5, 10);
  ASSERT_TRUE(cb.GetDroppedState());
  RECT lr{};
  ::GetWindowRect(info.hwndList, &lr);
  EXPECT_EQ(lr.top, wr.bottom);
  const int ih = static_cast<int>(::SendMessage(info.hwndList, LB_GETITEMHEIGHT, 0, 0));
  ui_test::Click(info.hwndList, 20, ih + ih / 2);
  EXPECT_FALSE(cb.GetDroppedState());
  EXPECT_EQ(cb.GetCurSel(), 1);
  EXPECT_EQ(CWnd::FromHandle(info.hwndItem)->GetWindowTextW(), u"Выход");
  EXPECT_EQ(p.Of(WM_COMMAND, CBN_SELCHANGE).size(), 1u);
  p.DestroyWindow();
}

// A combo near the bottom of the work area opens its list above itself, one with room below
// under itself.
TEST(ComboBox, ListOpensInsideTheWorkArea) {
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  for (bool atBottom : {true, false}) {
    SCOPED_TRACE(atBottom ? "bottom" : "top");
    CWnd p;
    const int top = atBottom ? work.bottom - 60 : work.top + 10;
    ASSERT_TRUE(p.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{work.left + 20, top, work.left + 320, top + 50},
                           nullptr, 0));
    CComboBox cb;
    ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 210, 200}, &p, 13));
    for (const char16_t* t : {u"Сотрудник", u"Посетитель", u"Транспорт", u"Подразделение", u"Должность"}) cb.AddString(t);
    RECT wr{};
    cb.GetWindowRect(&wr);
    cb.ShowDropDown(TRUE);
    ASSERT_TRUE(cb.GetDroppedState());
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(cb.GetComboBoxInfo(&info));
    RECT lr{};
    ::GetWindowRect(info.hwndList, &lr);
    EXPECT_GT(lr.bottom - lr.top, 5 * static_cast<int>(::SendMessage(info.hwndList, LB_GETITEMHEIGHT, 0, 0)));
    if (atBottom) EXPECT_EQ(lr.bottom, wr.top);
    else EXPECT_EQ(lr.top, wr.bottom);
    EXPECT_GE(lr.top, work.top);
    EXPECT_LE(lr.bottom, work.bottom);
    cb.ShowDropDown(FALSE);
    p.DestroyWindow();
  }
}

// CB_SETDROPPEDWIDTH: the open list is at least that wide, left-aligned with the control, and
// never narrower than the control.
TEST(ComboBox, DroppedWidth) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CComboBox cb;
  ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 130, 200}, &p, 13));
  cb.AddString(u"Кабардино-Балкарская Республика");
  RECT wr{};
  cb.GetWindowRect(&wr);
  const int cw = wr.right - wr.left;
  EXPECT_EQ(cb.GetDroppedWidth(), cw);
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb.GetComboBoxInfo(&info));
  for (const int want : {300, 40}) {
    SCOPED_TRACE(want);
    EXPECT_EQ(cb.SetDroppedWidth(static_cast<UINT>(want)), std::max(want, cw));
    EXPECT_EQ(cb.GetDroppedWidth(), std::max(want, cw));
    cb.ShowDropDown(TRUE);
    ASSERT_TRUE(cb.GetDroppedState());
    RECT lr{};
    ::GetWindowRect(info.hwndList, &lr);
    EXPECT_EQ(lr.left, wr.left);
    EXPECT_EQ(lr.right - lr.left, std::max(want, cw));
    cb.ShowDropDown(FALSE);
  }
  p.DestroyWindow();
}

// CB_SETEDITSEL selects in the edit field (start, end; -1 as end: to the text's end; -1 as
// start: nothing) and leaves the caret at the end; a drop-down list without edit refuses it.
TEST(ComboBox, EditSelection) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CComboBox cb;
  ASSERT_TRUE(cb.Create(WS_VISIBLE | CBS_DROPDOWN, RECT{10, 10, 210, 200}, &p, 13));
  cb.SetWindowText(u"Проходная");
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(cb.GetComboBoxInfo(&info));
  auto* le = qobject_cast<QLineEdit*>(ui::State(info.hwndItem)->widget.data());
  ASSERT_NE(le, nullptr);
  struct Case {
    int start, end;
    std::u16string selected;
    int caret;
  };
  for (const Case& c : {Case{0, 4, u"Прох", 4}, Case{2, -1, u"оходная", 9}, Case{9, 9, u"", 9},
                        Case{-1, 0, u"", 9}}) {
    EXPECT_TRUE(cb.SetEditSel(c.start, c.end));
    EXPECT_EQ(le->selectedText().toStdU16String(), c.selected) << c.start << " " << c.end;
    EXPECT_EQ(le->cursorPosition(), c.caret) << c.start << " " << c.end;
  }
  CComboBox list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 40, 210, 200}, &p, 14));
  EXPECT_EQ(::SendMessage(list.m_hWnd, CB_SETEDITSEL, 0, MAKELPARAM(0, 2)), CB_ERR);
  p.DestroyWindow();
}

// Small icons and the list mode: each item a cell of icon and text as wide as the widest,
// small icons row by row (aligned left: column by column), the list column by column;
// clicks, hit tests and item rectangles follow the cells, a click beside them selects nothing.
TEST(ListView, SmallIconAndListModesLayItemsOutInCells) {
  for (DWORD mode : {LVS_SMALLICON, LVS_LIST, LVS_SMALLICON | LVS_ALIGNLEFT}) {
    Parent p;
    ASSERT_TRUE(p.Open(700, 300));
    HIMAGELIST il = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
    CListCtrl lv;
    ASSERT_TRUE(lv.Create(WS_VISIBLE | mode | LVS_SHOWSELALWAYS, RECT{0, 0, 600, 60}, &p, 9));
    lv.SetImageList(il, LVSIL_SMALL);
    for (int i = 0; i < 5; ++i) lv.InsertItem(i, i == 2 ? u"Турникет главного входа" : u"Дверь", i % 2);
    RECT c[5];
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(lv.GetItemRect(i, &c[i], LVIR_BOUNDS));
    const int w = c[0].right - c[0].left, h = c[0].bottom - c[0].top;
    EXPECT_GT(w, 16 + 60);
    EXPECT_GE(h, 17);
    for (int i = 1; i < 5; ++i) {
      EXPECT_EQ(c[i].right - c[i].left, w);
      EXPECT_EQ(c[i].bottom - c[i].top, h);
    }
    if (mode == LVS_SMALLICON) {
      const int perRow = 600 / w;
      ASSERT_GE(perRow, 1);
      EXPECT_EQ(c[perRow].left, 0);
      EXPECT_EQ(c[perRow].top, h);
      if (perRow > 1) {
        EXPECT_EQ(c[1].top, 0);
      }
    } else {
      const int perCol = 60 / h;
      ASSERT_GE(perCol, 1);
      EXPECT_EQ(c[perCol].left, w);
      EXPECT_EQ(c[perCol].top, 0);
      if (perCol > 1) {
        EXPECT_EQ(c[1].left, 0);
      }
    }
    LVHITTESTINFO hi{};
    hi.pt = POINT{c[3].left + 4, c[3].top + 4};
    EXPECT_EQ(lv.HitTest(&hi), 3);
    p.notes.clear();
    ui_test::Click(lv.m_hWnd, c[4].left + w / 2, c[4].top + h / 2);
    ASSERT_EQ(p.Of(WM_NOTIFY, NM_CLICK).size(), 1u);
    EXPECT_EQ(p.Of(WM_NOTIFY, NM_CLICK)[0].item, 4);
    EXPECT_EQ(lv.GetItemState(4, LVIS_SELECTED), LVIS_SELECTED);
    p.notes.clear();
    RECT cr{};
    lv.GetClientRect(&cr);
    ASSERT_LT(w, cr.right - 5);
    ui_test::Click(lv.m_hWnd, cr.right - 3, cr.bottom - 3);
    ASSERT_EQ(p.Of(WM_NOTIFY, NM_CLICK).size(), 1u);
    EXPECT_EQ(p.Of(WM_NOTIFY, NM_CLICK)[0].item, -1);
    EXPECT_EQ(lv.GetItemState(4, LVIS_SELECTED), 0u);
    // Custom drawing is asked per item, once each, without sub-items.
    p.answer = [](NMHDR* nm) -> LRESULT {
      if (nm->code != NM_CUSTOMDRAW) return 0;
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
      return cd->nmcd.dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    };
    p.notes.clear();
    lv.RedrawWindow();
    int items = 0;
    for (const Note& n : p.Of(WM_NOTIFY, NM_CUSTOMDRAW)) items += n.stage == CDDS_ITEMPREPAINT;
    EXPECT_EQ(items, 5);
    lv.DestroyWindow();
    ImageList_Destroy(il);
    p.DestroyWindow();
  }
}

// Text goes to Qt's clipboard; a failed hand-over reports null and leaves the block to the caller.
TEST(Clipboard, UnicodeTextAndFailures) {
  auto put = [](const std::u16string& t) {
    HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, (t.size() + 1) * 2);
    auto* d = static_cast<char16_t*>(GlobalLock(m));
    std::copy(t.begin(), t.end(), d);
    d[t.size()] = 0;
    GlobalUnlock(m);
    return m;
  };
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0));  // one opener at a time
  EmptyClipboard();
  EXPECT_NE(SetClipboardData(CF_UNICODETEXT, put(u"0042-17")), nullptr);
  CloseClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0042-17"));
  ui::SetClipboardFailures(false, true);
  ASSERT_TRUE(OpenClipboard(0));
  HGLOBAL m = put(u"x");
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, m), nullptr);
  CloseClipboard();
  GlobalFree(m);
  ui::SetClipboardFailures(true, false);
  EXPECT_FALSE(OpenClipboard(0));
  ui::SetClipboardFailures(false, false);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0042-17"));
}

TEST(DateTimePicker, TimeRoundTrip) {
  Parent p;
  ASSERT_TRUE(p.Open());
  CDateTimeCtrl dt;
  ASSERT_TRUE(dt.Create(WS_VISIBLE, RECT{10, 10, 150, 34}, &p, 14));
  SYSTEMTIME st{2026, 3, 0, 8, 0, 0, 0, 0};
  ASSERT_TRUE(dt.SetTime(&st));
  SYSTEMTIME got{};
  EXPECT_EQ(dt.GetTime(&got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(got.wYear, 2026);
  EXPECT_EQ(got.wMonth, 3);
  EXPECT_EQ(got.wDay, 8);
  DATETIMEPICKERINFO info{};
  info.cbSize = sizeof(info);
  dt.SendMessage(DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.rcButton.right, 140);
  p.DestroyWindow();
}

// What the picker tells its parent: the change notes and the user's texts.
struct PickerNotes {
  int changes = 0;
  std::vector<std::u16string> texts;
};
void WatchPicker(Parent& p, PickerNotes* n) {
  p.answer = [n](NMHDR* nm) -> LRESULT {
    if (nm->code == DTN_DATETIMECHANGE) ++n->changes;
    if (nm->code == DTN_USERSTRINGW) n->texts.push_back(reinterpret_cast<NMDATETIMESTRINGW*>(nm)->pszUserString);
    return 0;
  };
}

// A field-less format shows an empty field whose window text is " " and which keeps its
// date; the null format shows the date again. Setting the date tells the parent nothing, a
// change the user makes (the arrow key on the day) is told once.
TEST(DateTimePicker, BlankFormatAndUserChange) {
  Parent p;
  ASSERT_TRUE(p.Open());
  PickerNotes n;
  WatchPicker(p, &n);
  CDateTimeCtrl dt;
  ASSERT_TRUE(dt.Create(WS_VISIBLE, RECT{10, 10, 150, 34}, &p, 15));
  SYSTEMTIME st{2026, 3, 0, 8, 0, 0, 0, 0};
  ASSERT_TRUE(dt.SetTime(&st));
  EXPECT_EQ(dt.GetWindowTextW(), u"08.03.2026");
  ASSERT_TRUE(dt.SetFormat(u" "));
  EXPECT_EQ(dt.GetWindowTextW(), u" ");
  EXPECT_EQ(dt.GetWindowTextLength(), 1);
  SYSTEMTIME got{};
  EXPECT_EQ(dt.GetTime(&got), static_cast<DWORD>(GDT_VALID));
  EXPECT_EQ(got.wDay, 8) << "the date stays behind the blank";
  ASSERT_TRUE(dt.SetFormat(nullptr));
  EXPECT_EQ(dt.GetWindowTextW(), u"08.03.2026");
  EXPECT_EQ(n.changes, 0);
  dt.SetFocus();
  ui_test::Key(dt.m_hWnd, Qt::Key_Up);
  EXPECT_EQ(n.changes, 1);
  dt.GetTime(&got);
  EXPECT_EQ(got.wDay, 9);
  // A date set behind the blank and the user's step: the step is on the selected field.
  dt.SetFormat(u" ");
  SYSTEMTIME jan{2026, 1, 0, 6, 0, 0, 0, 0};
  dt.SetTime(&jan);
  ui_test::Key(dt.m_hWnd, Qt::Key_Up);
  dt.GetTime(&got);
  EXPECT_EQ(got.wDay, 7);
  EXPECT_EQ(got.wYear, 2026);
  p.DestroyWindow();
}

// A blank picker that has the focus shows nothing of its date: no selected field with its
// digits (two blank pickers with different dates behind them look the same).
TEST(DateTimePicker, FocusedBlankShowsNoField) {
  Parent p;
  ASSERT_TRUE(p.Open());
  QImage shots[2];
  const WORD days[2] = {19, 8};
  for (int i = 0; i < 2; ++i) {
    CDateTimeCtrl dt;
    ASSERT_TRUE(dt.Create(WS_VISIBLE | WS_TABSTOP, RECT{10, 10, 150, 34}, &p, 16));
    SYSTEMTIME st{2026, 12, 0, days[i], 0, 0, 0, 0};
    ASSERT_TRUE(dt.SetTime(&st));
    ASSERT_TRUE(dt.SetFormat(u" "));
    dt.SetFocus();
    ui_test::Pump(2);
    ASSERT_EQ(::GetFocus(), dt.m_hWnd);
    shots[i] = ui_test::Shown(dt.m_hWnd);
    dt.DestroyWindow();
  }
  ASSERT_FALSE(shots[0].isNull());
  EXPECT_TRUE(shots[0] == shots[1]) << "the date shows through the blank";
  p.DestroyWindow();
}

// DTS_APPCANPARSE: a character typed into the empty field starts the user's text, Enter ends
// it with DTN_USERSTRINGW; F2 starts one over the shown date, Escape drops it, leaving the
// picker ends it; the field then shows the format again. Without the style typing does not.
TEST(DateTimePicker, UserStringWithAppCanParse) {
  Parent p;
  ASSERT_TRUE(p.Open());
  PickerNotes n;
  WatchPicker(p, &n);
  CDateTimeCtrl dt;
  ASSERT_TRUE(dt.Create(WS_VISIBLE | DTS_APPCANPARSE, RECT{10, 10, 150, 34}, &p, 16));
  CEdit other;
  ASSERT_TRUE(other.Create(WS_VISIBLE, RECT{10, 50, 150, 70}, &p, 17));
  dt.SetFormat(u" ");
  dt.SetFocus();
  ui_test::Type(dt.m_hWnd, u"12x");
  EXPECT_EQ(dt.GetWindowTextW(), u"12x") << "the text shown while typed";
  ui_test::Key(dt.m_hWnd, Qt::Key_Backspace);
  ui_test::Key(dt.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(n.texts, std::vector<std::u16string>{u"12"});
  EXPECT_EQ(dt.GetWindowTextW(), u" ");
  dt.SetFormat(nullptr);
  const std::u16string date = dt.GetWindowTextW();
  ui_test::Key(dt.m_hWnd, Qt::Key_F2);
  EXPECT_EQ(dt.GetWindowTextW(), date);
  ui_test::Type(dt.m_hWnd, u"abc");
  ui_test::Key(dt.m_hWnd, Qt::Key_Escape);
  EXPECT_EQ(n.texts.size(), 1u);
  EXPECT_EQ(dt.GetWindowTextW(), date);
  ui_test::Key(dt.m_hWnd, Qt::Key_F2);
  ui_test::Type(dt.m_hWnd, u"q");
  other.SetFocus();
  EXPECT_EQ(n.texts, (std::vector<std::u16string>{u"12", u"q"}));
  EXPECT_EQ(n.changes, 0);
  CDateTimeCtrl plain;
  ASSERT_TRUE(plain.Create(WS_VISIBLE, RECT{160, 10, 300, 34}, &p, 18));
  plain.SetFormat(u" ");
  plain.SetFocus();
  ui_test::Type(plain.m_hWnd, u"7");
  ui_test::Key(plain.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(n.texts.size(), 2u);
  p.DestroyWindow();
}

// ---- Colour dialog ------------------------------------------------------------------------------

// The dialog starts at the given colour with the caller's custom colours; OK gives the chosen
// colour and writes the custom colours back (changed ones too); cancel leaves both.
TEST(ColorDialog, StartColourCustomColoursAndCancel) {
  Parent p;
  ASSERT_TRUE(p.Open());
  COLORREF custom[16] = {};
  custom[3] = RGB(10, 20, 30);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = p.m_hWnd;
  cc.rgbResult = RGB(200, 100, 50);
  cc.lpCustColors = custom;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  QColor seen;
  QColor seenCustom;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = d->currentColor();
    seenCustom = QColorDialog::customColor(3);
    QColorDialog::setCustomColor(5, QColor(1, 2, 3));
    d->setCurrentColor(QColor(0, 128, 255));
    d->accept();
  });
  ASSERT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(seen, QColor(200, 100, 50));
  EXPECT_EQ(seenCustom, QColor(10, 20, 30));
  EXPECT_EQ(cc.rgbResult, RGB(0, 128, 255));
  EXPECT_EQ(custom[5], RGB(1, 2, 3));
  EXPECT_EQ(custom[3], RGB(10, 20, 30));
  QTimer::singleShot(0, [] {
    if (auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  cc.rgbResult = RGB(9, 9, 9);
  EXPECT_FALSE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(9, 9, 9));
  // The hook answers in place of the dialog.
  ui::SetChooseColorHook([](CHOOSECOLORW* c) {
    c->rgbResult = RGB(7, 7, 7);
    return TRUE;
  });
  EXPECT_TRUE(ChooseColorW(&cc));
  EXPECT_EQ(cc.rgbResult, RGB(7, 7, 7));
  ui::SetChooseColorHook(nullptr);
  p.DestroyWindow();
}

}  // namespace
