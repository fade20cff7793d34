// The access-permission editor offscreen against the real engine: ticks by clicks on the
// trees, an object permitted to a department (a zone item as its first child, the counts),
// the working-time mark, the stored LST_PZ, CNT_PZ and MRV_OBJS, a subgroup with the
// copied zones, the question before every deletion; the access-permissions bar's two modes;
// the card validation list's lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "demo_devices.h"
#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "prj/client/init.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_ac.h"
#include "prj/gui/client/cdlg_cards_validation.h"
#include "prj/gui/client/cdlg_help.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/client/pg_add.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv());

// The blob's bytes, as stored.
bool ReadBytes(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* out = static_cast<std::string*>(user);
  char buf[256];
  DWORD got = 0;
  while (GET_DATA(blob, buf, sizeof buf, &got) || got) {
    out->append(buf, got);
    if (got < sizeof buf) break;
  }
  out->append(buf, 0);
  return true;
}
std::string Words(std::initializer_list<std::uint32_t> w) {
  std::string s;
  for (std::uint32_t v : w)
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

class PermissionEditor : public cltest::DbTest {
 protected:
  void SetUp() override {
    cltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    CurrUserID = 7;
    plx_ = DevList_PLX.AddDev_PLX_UDP(0x0305F3A1);
    entrance_ = demo::AddObject(u"Проходная");
    store_ = demo::AddObject(u"Склад");
    entrance_->EDT = store_->EDT = HW_CNFG_IT_LOCATION;  // locations, as the object page makes them
    demo::AttachDevice(plx_, entrance_, u"Дверь");
    for (const char* sql : {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (10, 0, 'Офис', 2)",
                            "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (11, 0, 'Охрана', 2)"})
      ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
    ASSERT_TRUE(LoadPG());
  }
  void TearDown() override {
    if (Dlg_AC.IsWindow()) Dlg_AC.DestroyWindow();
    if (Dlg_PZ.IsWindow()) Dlg_PZ.DestroyWindow();
    PG_Tree.Clear();
    ClearHW_Cnfg();
    DB_Disconnect();
    CurrUserID = 0;
  }
  void Open(BYTE mode = 1) {
    Dlg_PZ.mMode = mode;
    ASSERT_TRUE(Dlg_PZ.Create(6, 0, 40, 1200, 800, mode == 1 ? IDD_DLG_PZ : IDD_DLG_PZ_ZONES, &host_));
    Dlg_PZ.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump();
  }
  // A click on the item's text, as the operator ticks it.
  static void Tick(cExTree& tree, const T_TREE_ITEM_DATA& d) {
    const HTREEITEM h = static_cast<HTREEITEM>(d.hItem);
    ASSERT_NE(h, 0u);
    tree.EnsureVisible(h);
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(h, &r, TRUE));
    ui_test::Click(tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui_test::Pump(1);
  }
  void Press(UINT id) {
    ui_test::Click(Dlg_PZ.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(1);
  }
  static T_ELEM_PG_AO* Zone(T_ELEM_PG* pg) { return static_cast<T_ELEM_PG_AO*>(pg->Data.list_AO.GetFirst()); }
  std::string Blob(const char* col, DWORD id) {
    std::string b;
    EXPECT_TRUE(DB_ReadBlob("PG", col, static_cast<std::int32_t>(id), ReadBytes, &b, 0));
    return b;
  }

  cltest::Host host_;
  T_DEV_DATA_PLX* plx_ = nullptr;
  T_ELEM_AO* entrance_ = nullptr;
  T_ELEM_AO* store_ = nullptr;
};

TEST_F(PermissionEditor, PermitMarkStoreAndSubgroup) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Open();
  ASSERT_EQ(pDlg_PZ, &Dlg_PZ);
  T_ELEM_PG* office = FindPG(10);
  ASSERT_NE(office, nullptr);
  // An object without access points cannot be ticked; a permit needs a department.
  Tick(Dlg_PZ.m_tree_AO, store_->TreeItemData);
  EXPECT_FALSE(store_->TreeItemData.IsChecked);
  Press(IDC_PZ_ADD_PG_PZ);
  ASSERT_EQ(boxes.Records().size(), 2u);
  EXPECT_EQ(boxes.Records()[0].text, u"У объекта нет точек доступа ");
  EXPECT_EQ(boxes.Records()[1].text, u"Выберите подразделение или группу лиц");

  // The entrance permitted to the office: one zone item, the office's first child, counted.
  Tick(Dlg_PZ.m_tree_PG, office->TreeItemData);
  Tick(Dlg_PZ.m_tree_AO, entrance_->TreeItemData);
  EXPECT_EQ(cnt_SelPG, 1);
  Press(IDC_PZ_ADD_PG_PZ);
  Press(IDC_PZ_ADD_PG_PZ);  // held already: nothing more, no message
  EXPECT_EQ(boxes.Records().size(), 2u);
  ASSERT_EQ(office->Data.list_AO.GetCnt(), 1u);
  EXPECT_EQ(office->Data.cnt_AO, 1);
  EXPECT_EQ(entrance_->cnt_PG, 1);
  T_ELEM_PG_AO* z = Zone(office);
  EXPECT_EQ(z->iE, entrance_->iE);
  EXPECT_EQ(z->EDT, EDT_PG_AO);
  EXPECT_EQ(z->Flags, 1);
  cExTree& pg = Dlg_PZ.m_tree_PG;
  EXPECT_EQ(pg.GetChildItem(static_cast<HTREEITEM>(office->TreeItemData.hItem)), static_cast<HTREEITEM>(z->TreeItemData.hItem));
  EXPECT_EQ(pg.GetItemText(static_cast<HTREEITEM>(z->TreeItemData.hItem)), u"Проходная");

  // Marked for working time: the tick goes, the mark and its picture come.
  Tick(pg, z->TreeItemData);
  EXPECT_EQ(cnt_SelPZ, 1);
  EXPECT_EQ(cnt_SelPG, 0);
  EXPECT_FALSE(office->TreeItemData.IsChecked);
  Press(IDC_PZ_SET_MRV);
  EXPECT_EQ(z->MRV_Mark, 2);
  EXPECT_EQ(cnt_SelPZ, 0);
  EXPECT_FALSE(pg.GetCheck(static_cast<HTREEITEM>(z->TreeItemData.hItem)));
  if (hImgList) {
    int img = -1, sel = -1;
    pg.GetItemImage(static_cast<HTREEITEM>(z->TreeItemData.hItem), img, sel);
    EXPECT_EQ(img, iImg_236);
  }

  // Stored as the hardware bar stores every department.
  ASSERT_TRUE(SavePG());
  EXPECT_EQ(Blob("LST_PZ", 10), Words({1, entrance_->iE, EDT_PG_AO, 0x00010002u}));
  EXPECT_EQ(Blob("MRV_OBJS", 10), Words({static_cast<std::uint32_t>(std::to_string(entrance_->iE).size())}) +
                                      std::to_string(entrance_->iE));

  // A subgroup of the office with its zones copied, in the picture of their mark.
  Dlg_PZ.m_cb_NamePG.SetWindowText(u"");
  Press(IDC_PZ_ADD_SUB_PG);
  EXPECT_EQ(boxes.Records().back().text, u"Не выбрано подразделение, в которое нужно добавить группу");
  Tick(pg, office->TreeItemData);
  Press(IDC_PZ_ADD_SUB_PG);
  EXPECT_EQ(boxes.Records().back().text, u"Введите название подразделения");
  Dlg_PZ.m_cb_NamePG.SetWindowText(u"Бухгалтерия");
  Press(IDC_PZ_ADD_SUB_PG);
  T_ELEM_PG* sub = nullptr;
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get()))
    if (std::u16string(e->Txt) == u"Бухгалтерия") sub = static_cast<T_ELEM_PG*>(e);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->Data.Id_Parent, 10u);
  EXPECT_EQ(sub->EDT, 2u);
  ASSERT_EQ(sub->Data.list_AO.GetCnt(), 1u);
  EXPECT_EQ(Zone(sub)->MRV_Mark, 2);
  EXPECT_EQ(entrance_->cnt_PG, 2);

  // Every deletion asks first; refused, nothing goes; confirmed, the row and its zones go.
  Tick(pg, office->TreeItemData);  // the office's tick off, the subgroup's on
  Tick(pg, sub->TreeItemData);
  const std::size_t before = boxes.Records().size();
  boxes.Answer(IDCANCEL);
  Press(IDC_PZ_DEL_PG);
  ASSERT_EQ(boxes.Records().size(), before + 1);
  EXPECT_EQ(boxes.Records()[before].text, u"Вы действительно хотите удалить подразделение?");
  EXPECT_NE(FindPG(sub->Data.Id), nullptr);
  const DWORD subId = sub->Data.Id;
  boxes.Answer(IDOK);
  Press(IDC_PZ_DEL_PG);
  EXPECT_EQ(FindPG(subId), nullptr);
  EXPECT_EQ(entrance_->cnt_PG, 1);
  EXPECT_EQ(cnt_SelPG, 0);

  // The office's zone withdrawn.
  Tick(pg, z->TreeItemData);
  Press(IDC_PZ_DEL_PG_PZ);
  EXPECT_EQ(office->Data.list_AO.GetCnt(), 0u);
  EXPECT_EQ(entrance_->cnt_PG, 0);
  EXPECT_EQ(cnt_SelPZ, 0);
}

// The bar shows the editor in either mode, rebuilt from the other template; the fine tuning
// offers the information texts.
TEST_F(PermissionEditor, BarModesAndInformation) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ASSERT_TRUE(Dlg_AC.Create(2, 0, 0, 1200, 800, IDD_DLG_AC, &host_));
  ui_test::Pump();
  ASSERT_TRUE(Dlg_PZ.IsWindow());
  EXPECT_EQ(Dlg_PZ.mMode, 1);
  EXPECT_EQ(Dlg_PZ.m_IDD, static_cast<UINT>(IDD_DLG_PZ));
  EXPECT_FALSE(Dlg_PZ.GetDlgItem(IDC_PZ_INFO_PG)->IsWindowVisible());
  AC_MenuBttns[1].Bttn.SetCheck(BST_CHECKED);
  AC_MenuBttns[0].Bttn.SetCheck(BST_UNCHECKED);
  Dlg_AC.OnBnClickedRadioZones();
  ASSERT_TRUE(Dlg_PZ.IsWindow());
  EXPECT_EQ(Dlg_PZ.mMode, 0);
  EXPECT_NE(Dlg_PZ.GetDlgItem(IDC_PZ_TREE_PZ), nullptr);
  EXPECT_EQ(Dlg_PZ.GetDlgItem(IDC_PZ_CLR_MRV), nullptr);
  int topic = 0;
  ui_test::OnNextModal([&](CDialog* d) {
    if (auto* h = dynamic_cast<cDlg_Help*>(d)) topic = h->m_nHelp;
    d->EndDialog(IDOK);
  });
  Press(IDC_PZ_INFO_PG);
  EXPECT_EQ(topic, HELP_PG);
  // Permits need the permissions mode.
  T_ELEM_PG* office = FindPG(10);
  office->TreeItemData.IsChecked = 1;
  cnt_SelPG = 1;
  entrance_->TreeItemData.IsChecked = 1;
  Dlg_PZ.OnBnClickedButtonAddPgPz();
  EXPECT_EQ(office->Data.list_AO.GetCnt(), 0u);
  AC_MenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  AC_MenuBttns[1].Bttn.SetCheck(BST_UNCHECKED);
  Dlg_AC.OnBnClickedRadioPermissions();
  EXPECT_EQ(Dlg_PZ.mMode, 1);
  EXPECT_EQ(Dlg_PZ.GetDlgItem(IDC_PZ_TREE_PZ), nullptr);
  // The check: the entrance has points and no department permits it.
  Dlg_AC.OnBnClickedButtonActivate();
  ASSERT_FALSE(boxes.Records().empty());
  EXPECT_EQ(boxes.Records().back().text, u"В конфигурации есть объекты доступа, для которых не заданы разрешения прохода.");
  Dlg_AC.DestroyWindow();
  EXPECT_FALSE(Dlg_PZ.IsWindow());
  EXPECT_EQ(pDlg_PZ, nullptr);
}

// The card validation lines: a card bound twice gives two lines, the older one withdrawn.
TEST_F(PermissionEditor, CardValidationLines) {
  for (const char* sql : {"INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME) VALUES (5, 10, 'Жуков', 'Ян')",
                          "INSERT INTO CARDS (ID_CARD, CREATED_T, DEL_T, ID_P, ID_PG) VALUES (-1, 1767225600, 1767312000, 5, 10)",
                          "INSERT INTO CARDS (ID_CARD, CREATED_T, ID_P, ID_PG) VALUES (-1, 1767398400, 5, 10)"})
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  ASSERT_TRUE(Dlg_CardsValidation.Create(5, 0, 40, 1200, 800, 285, &host_));
  Dlg_CardsValidation.ShowAll(CV_BY_CARD);
  CListBox& lb = Dlg_CardsValidation.m_lb;
  ASSERT_EQ(lb.GetCount(), 2);
  EXPECT_EQ(lb.GetText(0), u"01.01.2026 03:00:00 02.01.2026 03:00:00 4294967295   5   Жуков Я..");
  EXPECT_EQ(lb.GetText(1), u"03.01.2026 03:00:00                     4294967295   5   Жуков Я..");
  Dlg_CardsValidation.ShowCard(4294967295u);
  ASSERT_EQ(lb.GetCount(), 2);
  EXPECT_EQ(lb.GetText(0), u"01.01.2026 03:00:00 4294967295   5   02.01.2026 03:00:00 ");
  EXPECT_EQ(lb.GetText(1), u"03.01.2026 03:00:00 4294967295   5   ");
  Dlg_CardsValidation.DestroyWindow();
}

}  // namespace
