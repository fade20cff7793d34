// The client's tree control as a person clicks it, and what its owner's callbacks and the
// elements' TreeItemData say afterwards: the selection modes (plain with click callbacks,
// roots only, check marks the owner may refuse), deletion of the selected item, the extended
// selection and its count, the text colours and selection frame read back from the screen,
// and the checks that report broken expectations.
#include <vector>

#include "prj/gui/cntrls/extree.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

struct Calls {
  std::vector<std::pair<HTREEITEM, LIST_ELEM*>> sel, click;
  std::vector<LIST_ELEM*> asked;
  LIST_ELEM* refuse = nullptr;
} g;
int OnSel(HTREEITEM h, LIST_ELEM* e) {
  g.sel.emplace_back(h, e);
  return 0;
}
int OnClick(HTREEITEM h, LIST_ELEM* e) {
  g.click.emplace_back(h, e);
  return 0;
}
bool CanSelect(LIST_ELEM* e) {
  g.asked.push_back(e);
  return e != g.refuse;
}

// A three-element forest: "Отдел" with children "Склад" and "Касса", and "Охрана".
struct Fixture {
  CWnd dlg;
  cExTree tree;
  C_TREE_LIST list;
  T_TREE_ELEM *dept = nullptr, *store = nullptr, *till = nullptr, *guard = nullptr;
  HTREEITEM hDept = 0, hStore = 0, hTill = 0, hGuard = 0;

  explicit Fixture(DWORD style = TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS) {
    g = Calls{};
    dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{30, 30, 330, 330}, nullptr, 0);
    ui_test::Pump();
    const HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 260, 260, dlg.m_hWnd,
                                   1200, nullptr, nullptr);
    tree.SubclassWindow(h);
    tree.SetFont(Layout.hFont, FALSE);
    auto add = [&](const char16_t* name, T_TREE_ELEM* parent) {
      T_TREE_ELEM rec;
      wcsncpy16(rec.Txt, TREE_TXT_LEN, name);
      return parent ? list.AddChild(&rec, sizeof(rec), parent) : list.AddRoot(&rec, sizeof(rec));
    };
    dept = add(u"Отдел", nullptr);
    store = add(u"Склад", dept);
    till = add(u"Касса", dept);
    guard = add(u"Охрана", nullptr);
    auto show = [&](T_TREE_ELEM* e, HTREEITEM parent) {
      const HTREEITEM item = tree.InsertItem(e->Txt, TREE_ITEM_KIND, parent, TVI_LAST, -1, nullptr);
      tree.SetItemData(item, e, TREE_ITEM_KIND, 0);
      return item;
    };
    hDept = show(dept, 0);
    hStore = show(store, hDept);
    hTill = show(till, hDept);
    hGuard = show(guard, 0);
    tree.m_pOnSelChanged = &OnSel;
    tree.m_pOnClick = &OnClick;
    tree.m_pCanSelect = &CanSelect;
  }
  ~Fixture() { dlg.DestroyWindow(); }
  RECT Label(HTREEITEM h) {
    RECT r{};
    tree.GetItemRect(h, &r, TRUE);
    return r;
  }
  void ClickLabel(HTREEITEM h) {
    const RECT r = Label(h);
    ui_test::Click(tree.m_hWnd, r.left + 4, (r.top + r.bottom) / 2);
  }
  void ClickButton(HTREEITEM h) {
    const RECT r = Label(h);
    ui_test::Click(tree.m_hWnd, 9, (r.top + r.bottom) / 2);
  }
  void ClickBox(HTREEITEM h) {
    const RECT r = Label(h);
    ui_test::Click(tree.m_hWnd, r.left - 8, (r.top + r.bottom) / 2);
  }
  void ClickIndent(HTREEITEM h) {
    const RECT r = Label(h);
    ui_test::Click(tree.m_hWnd, 3, (r.top + r.bottom) / 2);
  }
};

// Binding: the item's data is the element, the element's TreeItemData holds the item, its
// kind and the default view; a parent item opens when a child goes under it.
TEST(ExTree, ElementBinding) {
  Fixture f;
  EXPECT_EQ(f.tree.GetItemData(f.hStore), reinterpret_cast<DWORD_PTR>(f.store));
  EXPECT_EQ(f.store->TreeItemData.hItem, f.hStore);
  EXPECT_EQ(f.store->TreeItemData.Kind, TREE_ITEM_KIND);
  EXPECT_EQ(f.store->TreeItemData.Color, 0xFFFFFFu);
  EXPECT_EQ(f.store->TreeItemData.IsValid, 1);
  EXPECT_NE(f.tree.GetItemState(f.hDept, TVIS_EXPANDED), 0u);
  EXPECT_TRUE(f.tree.HasChildText(f.hDept, u"Касса"));
  EXPECT_FALSE(f.tree.HasChildText(f.hDept, u"касса"));
  EXPECT_FALSE(f.tree.HasChildText(0, u"Касса"));  // only direct children
  WCHAR buf[8];
  EXPECT_EQ(f.tree.GetItemText(f.hGuard, buf, 8), 6);
}

// Mode 0: a click anywhere on an item (its expand button included) records it and calls the
// click callback; the label also selects it and calls the selection callback.
TEST(ExTree, PlainModeClicks) {
  Fixture f;
  f.ClickButton(f.hDept);
  EXPECT_EQ(f.tree.m_hSelItem, f.hDept);
  ASSERT_EQ(g.click.size(), 1u);
  EXPECT_EQ(g.click[0].second, f.dept);
  EXPECT_EQ(f.tree.GetSelectedItem(), 0u);
  EXPECT_EQ(f.tree.GetItemState(f.hDept, TVIS_EXPANDED), 0u);
  EXPECT_TRUE(g.sel.empty());
  f.ClickButton(f.hDept);
  f.ClickLabel(f.hTill);
  EXPECT_EQ(f.tree.GetSelectedItem(), f.hTill);
  ASSERT_EQ(g.sel.size(), 1u);
  EXPECT_EQ(g.sel[0], std::make_pair(f.hTill, static_cast<LIST_ELEM*>(f.till)));
  EXPECT_EQ(f.tree.m_hSelParent, f.hDept);
  EXPECT_EQ(f.tree.m_pSelItemData, f.till);
}

// Mode 1: a click on a child changes nothing; a root is selected and reported.
TEST(ExTree, RootsOnlyMode) {
  Fixture f;
  f.tree.m_SelMode = 1;
  f.ClickLabel(f.hStore);
  EXPECT_EQ(f.tree.GetSelectedItem(), 0u);
  EXPECT_TRUE(g.sel.empty());
  f.ClickLabel(f.hGuard);
  EXPECT_EQ(f.tree.GetSelectedItem(), f.hGuard);
  ASSERT_EQ(g.sel.size(), 1u);
  EXPECT_EQ(g.sel[0].second, f.guard);
}

// Mode 3: the owner's rule decides; an accepted click on the label or the box ticks that item
// alone and records it (or clears the record when it unticks); the button only opens/closes.
TEST(ExTree, CheckMarkMode) {
  Fixture f(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
  f.tree.m_SelMode = 3;
  g.refuse = f.till;
  f.ClickBox(f.hTill);
  EXPECT_FALSE(f.tree.GetCheck(f.hTill));
  EXPECT_EQ(f.till->TreeItemData.IsChecked, 0);
  ASSERT_EQ(g.asked.size(), 1u);
  EXPECT_EQ(g.asked[0], f.till);
  f.ClickLabel(f.hDept);
  EXPECT_TRUE(f.tree.GetCheck(f.hDept));
  EXPECT_FALSE(f.tree.GetCheck(f.hStore));
  EXPECT_EQ(f.dept->TreeItemData.IsChecked, 1);
  EXPECT_EQ(f.tree.m_pLastChecked, f.dept);
  EXPECT_EQ(f.tree.GetSelectedItem(), 0u);  // ticking selects nothing
  f.ClickBox(f.hDept);
  EXPECT_FALSE(f.tree.GetCheck(f.hDept));
  EXPECT_EQ(f.tree.m_pLastChecked, nullptr);
  const size_t asked = g.asked.size();
  f.ClickButton(f.hDept);
  EXPECT_EQ(f.tree.GetItemState(f.hDept, TVIS_EXPANDED), 0u);
  EXPECT_EQ(g.asked.size(), asked);
}

// Deleting the selected item clears the recorded selection without a callback.
TEST(ExTree, DeletingTheSelectedItem) {
  Fixture f;
  f.ClickLabel(f.hStore);
  ASSERT_EQ(g.sel.size(), 1u);
  EXPECT_TRUE(f.tree.DeleteItem(f.hStore));
  EXPECT_EQ(g.sel.size(), 1u);
  EXPECT_EQ(f.tree.m_hSelItem, 0u);
  EXPECT_EQ(f.tree.GetSelectedItem(), 0u);
  EXPECT_FALSE(f.tree.m_bDeleting);
  EXPECT_TRUE(f.tree.DeleteAllItems());
  EXPECT_EQ(f.tree.GetCount(), 0u);
}

// Extended selection, one item: clicking A then B leaves B alone marked; UnselectAll over the
// list finds the count 0 (no check fails). Several items: a second click removes, a click on
// the indentation only adds (counted once).
TEST(ExTree, ExtendedSelection) {
  ui_test::MessageBoxRecorder rec;
  Fixture f;
  f.tree.m_SelMode = 5;
  f.ClickLabel(f.hStore);
  f.ClickLabel(f.hGuard);
  EXPECT_EQ(f.store->TreeItemData.ExSel, 0);
  EXPECT_EQ(f.guard->TreeItemData.ExSel, 1);
  EXPECT_EQ(f.tree.m_cnt_ExSel, 1);
  EXPECT_EQ(f.tree.GetSelectedItem(), 0u);  // swallowed: the tree view selects nothing
  f.tree.UnselectAll(f.list.GetFirst());
  EXPECT_EQ(f.tree.m_cnt_ExSel, 0);
  EXPECT_EQ(f.tree.m_hLastSel, 0u);
  EXPECT_TRUE(rec.Records().empty());

  f.tree.m_bMultiSel = true;
  f.ClickLabel(f.hTill);
  f.ClickLabel(f.hDept);
  EXPECT_EQ(f.tree.m_cnt_ExSel, 2);
  f.ClickLabel(f.hTill);
  EXPECT_EQ(f.tree.m_cnt_ExSel, 1);
  EXPECT_EQ(f.till->TreeItemData.ExSel, 0);
  f.ClickIndent(f.hStore);
  f.ClickIndent(f.hStore);
  EXPECT_EQ(f.tree.m_cnt_ExSel, 2);
  EXPECT_EQ(f.store->TreeItemData.ExSel, 1);
  f.tree.UnselectAll(f.list.GetFirst());
  EXPECT_EQ(f.tree.m_cnt_ExSel, 0);
  EXPECT_TRUE(rec.Records().empty());
}

bool HasColour(const QImage& img, RECT r, QColor c) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (QColor(img.pixel(x, y)) == c) return true;
  return false;
}

// Text colours by the rule: no own colour (0 counts as none) is the tree's colour, an own
// colour wins, an invalid item is always the invalid colour, another kind is inactive; the
// selected item (mode 0) sits on the selection colour inside a rounded frame.
TEST(ExTree, ColoursOnTheScreen) {
  Fixture f;
  f.store->TreeItemData.Color = 0;
  f.till->TreeItemData.Color = RGB(200, 0, 0);
  f.guard->TreeItemData.IsValid = 0;
  f.guard->TreeItemData.Color = RGB(200, 0, 0);
  f.dept->TreeItemData.Kind = TREE_SUBITEM_KIND;
  f.tree.SelectItem(f.hStore);
  f.tree.SetFocus();
  f.tree.RedrawWindow();
  ui_test::Pump();
  const QImage img = ui_test::Shown(f.dlg.m_hWnd);
  auto at = [&](HTREEITEM h) {
    RECT r = f.Label(h);
    OffsetRect(&r, 10, 10);
    return r;
  };
  EXPECT_TRUE(HasColour(img, at(f.hStore), Q(Layout.clr_Tree_txt)));
  EXPECT_TRUE(HasColour(img, at(f.hTill), QColor(200, 0, 0)));
  EXPECT_TRUE(HasColour(img, at(f.hGuard), Q(Layout.clr_Tree_Invalid_txt)));
  EXPECT_FALSE(HasColour(img, at(f.hGuard), QColor(200, 0, 0)));
  EXPECT_TRUE(HasColour(img, at(f.hDept), Q(Layout.clr_ITEM_INACTIVE)));
  const RECT sel = at(f.hStore);
  EXPECT_EQ(QColor(img.pixel((sel.left + sel.right) / 2, sel.top + 3)), Q(Layout.clr_Sel_bck));
  EXPECT_TRUE(HasColour(img, RECT{sel.left - 2, sel.top - 2, sel.right + 2, sel.top + 1}, Q(Layout.clr_Tree_Sel_brd)));
}

// Broken expectations are reported by their checks and the call goes on as said.
TEST(ExTree, ChecksOfBrokenExpectations) {
  ui_test::MessageBoxRecorder rec;
  Fixture f;
  EXPECT_FALSE(f.tree.SetItemData(0, f.dept, TREE_ITEM_KIND, 0));
  EXPECT_FALSE(f.tree.SetItemData(f.hDept, nullptr, TREE_ITEM_KIND, 0));
  f.tree.UnCheck(&f.dept->TreeItemData);
  f.tree.SetItemColor(nullptr, 0);
  ASSERT_EQ(rec.Records().size(), 4u);
  const char16_t* conds[] = {u"hItem != 0", u"pDataElem != 0", u"pItemInfo->IsChecked", u"pItemInfo != 0"};
  for (int i = 0; i < 4; ++i)
    EXPECT_NE(rec.Records()[static_cast<size_t>(i)].text.find(std::u16string(u"Условие: ") + conds[i]), std::u16string::npos)
        << i;
  EXPECT_EQ(f.dept->TreeItemData.hItem, f.hDept);  // the refused binding changed nothing
}

}  // namespace
