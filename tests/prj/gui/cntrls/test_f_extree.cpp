// Filling trees from the system's lists: a person-group tree of three levels filled in each
// mode, ticked by clicks and read back through the elements' TreeItemData; the access-object
// tree with its access points and pictures; the device lists by address.
#include <vector>

#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/hw/inc/dev_data.h"
#include "schema/wt/w_schhedule.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The pictures: ten images of the shared list, their indexes in the globals the shell sets.
struct Pictures {
  CImageList list;
  Pictures() {
    list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 10, 1);
    int* idx[] = {&ImgIdx_Blank, &ImgIdx_GreyCircle, &ImgIdx_RedCircle, &ImgIdx_YellowCircle, &ImgIdx_GreenCircle,
                  &ImgIdx_Door, &ImgIdx_Turnstile, &ImgIdx_Clock, &ImgIdx_Exclamation, &ImgIdx_Group};
    for (int i = 0; i < 10; ++i) {
      BITMAPINFO bi{};
      bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, -16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      auto* px = static_cast<std::uint32_t*>(bits);
      for (int k = 0; k < 256; ++k) px[k] = 0xFF000000u | static_cast<std::uint32_t>(i * 25) << 8;
      *idx[i] = list.Add(bm, RGB(255, 255, 255));
      DeleteObject(bm);
    }
  }
  ~Pictures() {
    for (int* p : {&ImgIdx_Blank, &ImgIdx_GreyCircle, &ImgIdx_RedCircle, &ImgIdx_YellowCircle, &ImgIdx_GreenCircle,
                   &ImgIdx_Door, &ImgIdx_Turnstile, &ImgIdx_Clock, &ImgIdx_Exclamation, &ImgIdx_Group})
      *p = -1;
  }
};

struct Window {
  CWnd dlg;
  cExTree tree;
  explicit Window(HIMAGELIST pictures, DWORD style = TVS_HASBUTTONS | TVS_LINESATROOT) {
    dlg.CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{30, 30, 330, 430}, nullptr, 0);
    ui_test::Pump();
    const HWND h = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, 280, 380, dlg.m_hWnd,
                                   1300, nullptr, nullptr);
    tree.SubclassWindow(h);
    tree.SetImageList(pictures, TVSIL_NORMAL);
    tree.SetFont(Layout.hFont, FALSE);
  }
  ~Window() { dlg.DestroyWindow(); }
  // The tree as "level:text" lines in display order.
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    Walk(0, 0, &out);
    return out;
  }
  void Walk(HTREEITEM parent, int level, std::vector<std::string>* out) {
    for (HTREEITEM h = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); h; h = tree.GetNextSiblingItem(h)) {
      out->push_back(std::to_string(level) + ":" + Utf8FromUtf16(tree.GetItemText(h)));
      Walk(h, level + 1, out);
    }
  }
  void ClickBox(HTREEITEM h) {
    RECT r{};
    tree.GetItemRect(h, &r, TRUE);
    ui_test::Click(tree.m_hWnd, r.left - 16 - 8 - 3, (r.top + r.bottom) / 2);  // the box before the picture
  }
};

// The person-group fixture: Компания > Отдел продаж > Группа А, Группа Б (type 1000) >
// Подгруппа; Охрана with a schedule and two permitted objects.
struct Groups {
  C_LIST schedules;
  T_ELEM_PG *company = nullptr, *sales = nullptr, *groupA = nullptr, *groupB = nullptr, *sub = nullptr, *guard = nullptr;
  Groups() {
    PG_Tree.Clear();
    auto add = [](const char16_t* name, LONG type, T_ELEM_PG* parent) {
      auto* rec = new T_ELEM_PG;
      wcsncpy16(rec->Txt, TREE_TXT_LEN, name);
      rec->Data.Type = type;
      T_ELEM_PG* e = AddPG(rec, parent);
      delete rec;
      return e;
    };
    company = add(u"Компания", 0, nullptr);
    sales = add(u"Отдел продаж", 0, company);
    groupA = add(u"Группа А", 0, sales);
    groupB = add(u"Группа Б", 1000, sales);
    sub = add(u"Подгруппа", 0, groupB);
    guard = add(u"Охрана", 0, nullptr);
    T_ELEM_WT wt;
    wcsncpy16(wt.NAME, WT_NAME_LEN, u"Сменный");
    guard->Data.Id_WT = 5;
    guard->Data.pE_WT = static_cast<T_ELEM_WT*>(schedules.Add(&wt, sizeof(wt)));
    for (const auto& [name, mark] : {std::pair{u"Проходная", 2}, std::pair{u"Склад", 0}}) {
      T_ELEM_PG_AO ao;
      wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
      ao.MRV_Mark = mark;
      guard->Data.list_AO.Add(&ao, sizeof(ao));
    }
  }
  ~Groups() { PG_Tree.Clear(); }
};

// Mode 0: the groups below type 1000, each under its parent's item; a left-out group takes
// its children with it; every shown element is bound to its item (and its parent's item).
TEST(FillTree, PersonGroupsPlainTree) {
  Pictures pics;
  Groups gr;
  Window w(pics.list);
  LoadPG(&w.tree, &PG_Tree, -1, 0);
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"0:Компания", "1:Отдел продаж", "2:Группа А", "0:Охрана"}));
  for (T_ELEM_PG* e : {gr.company, gr.sales, gr.groupA, gr.guard}) {
    const HTREEITEM h = e->TreeItemData.hItem;
    ASSERT_NE(h, 0u);
    EXPECT_EQ(w.tree.GetItemData(h), reinterpret_cast<DWORD_PTR>(e));
    EXPECT_EQ(e->TreeItemData.Kind, TREE_ITEM_KIND);
    EXPECT_EQ(w.tree.GetParentItem(h), e->pPE.get() ? e->pPE->TreeItemData.hItem : 0u);
  }
  EXPECT_EQ(gr.groupB->TreeItemData.hItem, 0u);
  EXPECT_EQ(gr.sub->TreeItemData.hItem, 0u);
}

bool OnlyGroups(LIST_ELEM* e) { return e && TreeElemHead(e)->TreeItemData.Kind == TREE_ITEM_KIND; }

// Mode 1 (the permission editor): every group with the group picture, its permitted objects
// below it as inactive subordinate items (the clock for a working-time object). Ticked by
// clicks in check mode, where the owner refuses the subordinate items, and read back.
TEST(FillTree, PersonGroupsWithPermissionsTickedAndReRead) {
  Pictures pics;
  Groups gr;
  Window w(pics.list, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
  w.tree.m_SelMode = 3;
  w.tree.m_pCanSelect = &OnlyGroups;
  LoadPG(&w.tree, &PG_Tree, ImgIdx_Group, 1);
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"0:Компания", "1:Отдел продаж", "2:Группа А", "2:Группа Б",
                                                 "3:Подгруппа", "0:Охрана", "1:Проходная", "1:Склад"}));
  int image = -1, sel = -1;
  w.tree.GetItemImage(gr.sales->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_Group);
  auto* gate = static_cast<T_ELEM_PG_AO*>(gr.guard->Data.list_AO.GetFirst());
  auto* store = static_cast<T_ELEM_PG_AO*>(gate->pNE.get());
  w.tree.GetItemImage(gate->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_Clock);
  w.tree.GetItemImage(store->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_Blank);
  EXPECT_EQ(gate->TreeItemData.Kind, TREE_SUBITEM_KIND);
  EXPECT_EQ(gate->TreeItemData.Color, Layout.clr_ITEM_INACTIVE);

  w.ClickBox(gr.groupA->TreeItemData.hItem);
  w.ClickBox(gr.guard->TreeItemData.hItem);
  w.ClickBox(gate->TreeItemData.hItem);  // refused
  w.ClickBox(gr.sub->TreeItemData.hItem);
  w.ClickBox(gr.sub->TreeItemData.hItem);  // and off again
  std::vector<std::string> ticked;
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    if (!e->TreeItemData.IsChecked) continue;
    EXPECT_TRUE(w.tree.GetCheck(e->TreeItemData.hItem));
    ticked.push_back(Utf8FromUtf16(e->Txt));
  }
  EXPECT_EQ(ticked, (std::vector<std::string>{"Охрана", "Группа А"}));  // list order: roots first
  EXPECT_FALSE(w.tree.GetCheck(gate->TreeItemData.hItem));
  EXPECT_EQ(gate->TreeItemData.IsChecked, 0);
  EXPECT_EQ(w.tree.m_pLastChecked, nullptr);
}

std::vector<LIST_ELEM*> g_clicked;
int OnClick(HTREEITEM, LIST_ELEM* e) {
  g_clicked.push_back(e);
  return 0;
}

// Mode 2 (the schedule assignment): a group with a schedule gets the schedule's name as its
// first child, bound to no element: drawn inactive, its click hands over no element; a
// second fill binds the elements to the new items.
TEST(FillTree, PersonGroupsWithSchedules) {
  Pictures pics;
  Groups gr;
  Window w(pics.list);
  LoadPG(&w.tree, &PG_Tree, -1, 2);
  const HTREEITEM guard = gr.guard->TreeItemData.hItem;
  const HTREEITEM first = w.tree.GetChildItem(guard);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(w.tree.GetItemText(first), u"Сменный");
  EXPECT_EQ(w.tree.GetItemData(first), 0u);
  EXPECT_EQ(w.tree.GetChildItem(gr.company->TreeItemData.hItem), gr.sales->TreeItemData.hItem);  // no schedule
  w.tree.m_pOnClick = &OnClick;
  g_clicked.clear();
  RECT r{};
  w.tree.GetItemRect(first, &r, TRUE);
  w.tree.RedrawWindow();
  ui_test::Pump();
  const QImage img = ui_test::Shown(w.dlg.m_hWnd);
  bool inactive = false;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) inactive = inactive || QColor(img.pixel(10 + x, 10 + y)) == Q(Layout.clr_ITEM_INACTIVE);
  EXPECT_TRUE(inactive);
  ui_test::Click(w.tree.m_hWnd, r.left + 3, (r.top + r.bottom) / 2);
  EXPECT_EQ(g_clicked, (std::vector<LIST_ELEM*>{nullptr}));

  Window other(pics.list);
  LoadPG(&other.tree, &PG_Tree, -1, 0);
  EXPECT_NE(gr.guard->TreeItemData.hItem, guard);
  EXPECT_EQ(other.tree.GetItemData(gr.guard->TreeItemData.hItem), reinterpret_cast<DWORD_PTR>(gr.guard));
}

// The access-object tree: mode 0 shows objects with their access points (pictures by the
// attached device's type); mode 3 shows locations only, objects without points inactive.
TEST(FillTree, AccessObjects) {
  Pictures pics;
  AO_Tree.Clear();
  auto object = [](const char16_t* name, DWORD edt, T_TREE_ELEM* parent, std::initializer_list<DWORD> points) {
    T_ELEM_AO rec;
    wcsncpy16(rec.Txt, TREE_TXT_LEN, name);
    rec.EDT = edt;
    for (DWORD type : points) {
      T_ELEM_AP_DEV ap;
      wcsncpy16(ap.Txt, TREE_TXT_LEN, type == DEV_TYPE_ZRG_UDP ? u"Турникет" : u"Дверь");
      ap.EDT = type;
      rec.list_AP.Add(&ap, sizeof(ap));
    }
    T_TREE_ELEM* e = parent ? AO_Tree.AddChild(&rec, sizeof(rec), parent) : AO_Tree.AddRoot(&rec, sizeof(rec));
    rec.list_AP.Init();
    return static_cast<T_ELEM_AO*>(e);
  };
  T_ELEM_AO* office = object(u"Офис", HW_CNFG_IT_LOCATION, nullptr, {DEV_TYPE_PLX_UDP, DEV_TYPE_ZRG_UDP});
  T_ELEM_AO* hall = object(u"Холл", HW_CNFG_IT_LOCATION, office, {});
  T_ELEM_AO* zone = object(u"Зона", 7, office, {DEV_TYPE_QX_UDP});
  T_ELEM_AO* inner = object(u"Внутри", HW_CNFG_IT_LOCATION, zone, {});
  {
    Window w(pics.list);
    LoadAO(&w.tree, 0);
    // Siblings stand in the list by descending type: the zone before the hall.
    EXPECT_EQ(w.Lines(), (std::vector<std::string>{"0:Офис", "1:Дверь", "1:Турникет", "1:Зона", "2:Дверь", "2:Внутри",
                                                   "1:Холл"}));
    auto* door = static_cast<T_ELEM_AP_DEV*>(office->list_AP.GetFirst());
    auto* gate = static_cast<T_ELEM_AP_DEV*>(door->pNE.get());
    int image = -1, sel = -1;
    w.tree.GetItemImage(door->TreeItemData.hItem, image, sel);
    EXPECT_EQ(image, ImgIdx_Door);
    w.tree.GetItemImage(gate->TreeItemData.hItem, image, sel);
    EXPECT_EQ(image, ImgIdx_Turnstile);
    w.tree.GetItemImage(office->TreeItemData.hItem, image, sel);
    EXPECT_EQ(image, ImgIdx_Blank);
    EXPECT_EQ(door->TreeItemData.Kind, TREE_SUBITEM_KIND);
  }
  {
    Window w(pics.list);
    LoadAO(&w.tree, 3);
    // The zone is no location: it is left out with what lies under it.
    EXPECT_EQ(w.Lines(), (std::vector<std::string>{"0:Офис", "1:Холл"}));
    EXPECT_EQ(hall->TreeItemData.Color, Layout.clr_ITEM_INACTIVE);
    EXPECT_EQ(office->TreeItemData.Color, 0xFFFFFFu);
    EXPECT_EQ(inner->TreeItemData.hItem, 0u);
  }
  AO_Tree.Clear();
}

// Device lists: one top-level item per device by its address; the green circle for an
// attached device (an ETH converter with a controller on any channel), the blank icon
// otherwise; an empty list shows nothing.
TEST(FillTree, DeviceLists) {
  Pictures pics;
  Window w(pics.list);
  DEV_LIST empty;
  LoadDevList(&w.tree, &empty);
  EXPECT_EQ(w.tree.GetCount(), 0u);
  DEV_LIST plx;
  T_DEV_DATA_PLX* a = plx.AddDev_PLX_UDP(101);
  a->DevData.Vals_PLX_CONN.IP_ADDR.Val = DEV_IPV4(192, 168, 1, 20);
  a->Data.iAP = 3;
  T_DEV_DATA_PLX* b = plx.AddDev_PLX_UDP(102);
  b->DevData.Vals_PLX_CONN.IP_ADDR.Val = DEV_IPV4(10, 0, 0, 255);
  LoadDevList(&w.tree, &plx);
  DEV_LIST eth;
  T_DEV_DATA_ETH* c = eth.AddDev_ETH_UDP(201);
  c->DevData.Vals.IP_ADDR.Val = DEV_IPV4(172, 16, 0, 1);
  LoadDevList(&w.tree, &eth);
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"0:192.168.1.20", "0:10.0.0.255", "0:172.16.0.1"}));
  int image = -1, sel = -1;
  w.tree.GetItemImage(a->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_GreenCircle);
  w.tree.GetItemImage(b->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_Blank);
  w.tree.GetItemImage(c->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_Blank);
  c->DevData.ChData[2].NumOfQX_Devs = 1;
  w.tree.DeleteAllItems();
  LoadDevList(&w.tree, &eth);
  w.tree.GetItemImage(c->TreeItemData.hItem, image, sel);
  EXPECT_EQ(image, ImgIdx_GreenCircle);
  EXPECT_EQ(w.tree.GetItemData(c->TreeItemData.hItem), reinterpret_cast<DWORD_PTR>(c));
}

}  // namespace
