// Department maintenance offscreen: the permission model of the department tree in memory
// (the tick rules, the access objects' tick rule, removing an object from the lists, the
// configuration check), then against the real engine and a scripted Server on a loopback
// address: new departments with their stored permission lists, the departments page's
// subgroup, rename and subtree deletion (persons, fingerprints and cards leave the devices
// deepest department first), the deletion of one person, and the personnel bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <arpa/inet.h>
#include <memory>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_pac.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/client/pg_add.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/scripted_srv.h"
#include "tests/support/common/test_common.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

using cltest::Sql;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv(true));

using cltest::Col;
inline std::uint32_t Loop(int n) { return htonl(0x7F000000u | static_cast<std::uint32_t>(n)); }
BYTE TypeOf(const std::string& rq) { return rq.size() >= 8 ? static_cast<BYTE>(rq[4]) : 255; }
const BYTE kDelCard = cltest::ScriptedServer::kDelCard;
const BYTE kDelFp = cltest::ScriptedServer::kDelFp;
const BYTE kUpdatePG = cltest::ScriptedServer::kUpdatePG;

// ---- the model in memory -----------------------------------------------------------------------

// An access object of AO_Tree with that many access points (no devices behind them).
T_ELEM_AO* Obj(const char16_t* name, int points) {
  T_ELEM_AO ao;
  wcsncpy16(ao.Txt, TREE_TXT_LEN, name);
  ao.EDT = HW_CNFG_IT_LOCATION;
  auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
  ao.list_AP.Init();
  for (int i = 0; i < points; ++i) {
    T_ELEM_AP_DEV ap;
    ap.Data.iAO = pAO->iE;
    pAO->list_AP.Add(&ap, sizeof ap);
  }
  return pAO;
}

// The department permits the object, the counts kept.
T_ELEM_PG_AO* Permit(T_ELEM_PG* pg, T_ELEM_AO* ao, LONG mark = 0) {
  T_ELEM_PG_AO z;
  z.iE = ao->iE;
  z.EDT = PG_AO_EDT;
  std::memcpy(z.Txt, ao->Txt, sizeof z.Txt);
  z.pAO = ao;
  z.MRV_Mark = mark;
  z.Flags = 1;
  auto* p = static_cast<T_ELEM_PG_AO*>(pg->Data.list_AO.AddKeepId(&z, sizeof z));
  ++ao->cnt_PG;
  pg->Data.cnt_AO = static_cast<LONG>(pg->Data.list_AO.GetCnt());
  return p;
}

T_ELEM_PG* Dept(DWORD id, const char16_t* name, LONG kind, T_ELEM_PG* parent = nullptr) {
  T_ELEM_PG e;
  e.Data.Id = id;
  e.Data.Id_Parent = parent ? parent->Data.Id : 0;
  e.Data.Type = kind;
  e.EDT = static_cast<DWORD>(kind);
  wcsncpy16(e.Txt, TREE_TXT_LEN, name);
  return AddPG(&e, parent);
}

// The three rules: one permission per object, cnt_AO the list's count, cnt_PG the number of
// permissions naming the object.
void ExpectInvariants() {
  for (T_TREE_ELEM* a = AO_Tree.GetFirst(); a; a = static_cast<T_TREE_ELEM*>(a->pNE.get())) {
    auto* ao = static_cast<T_ELEM_AO*>(a);
    int n = 0;
    for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
      int inThis = 0;
      for (LIST_ELEM* p = static_cast<T_ELEM_PG*>(e)->Data.list_AO.GetFirst(); p; p = p->pNE)
        inThis += static_cast<T_ELEM_PG_AO*>(p)->pAO.get() == ao;
      EXPECT_LE(inThis, 1) << Utf8FromUtf16(e->Txt);
      n += inThis;
    }
    EXPECT_EQ(ao->cnt_PG, n) << Utf8FromUtf16(ao->Txt);
  }
  for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
    const auto* pg = static_cast<T_ELEM_PG*>(e);
    EXPECT_EQ(pg->Data.cnt_AO, static_cast<LONG>(pg->Data.list_AO.GetCnt())) << Utf8FromUtf16(e->Txt);
  }
}

class Model : public ::testing::Test {
 protected:
  void TearDown() override {
    PG_Tree.Clear();
    ClearHW_Cnfg();
    cnt_SelPG = cnt_SelPZ = 0;
    pMode_PZ = nullptr;
  }
  ui_test::MessageBoxRecorder boxes_{toolkit_test::ReadInfo};
};

// The tick rules of the editor's departments tree, click by click: one department or any
// number of zones, never both; a second department takes the tick from the first, a
// department takes it from one zone, two zones refuse it.
TEST_F(Model, TickRulesOfTheDepartmentsTree) {
  T_ELEM_AO* a = Obj(u"A", 1);
  T_ELEM_AO* b = Obj(u"B", 1);
  T_ELEM_PG* d1 = Dept(1, u"Один", 3);
  T_ELEM_PG* d2 = Dept(2, u"Два", 3);
  T_ELEM_PG_AO* z1 = Permit(d1, a);
  T_ELEM_PG_AO* z2 = Permit(d2, b);
  for (T_TREE_ELEM* z : std::initializer_list<T_TREE_ELEM*>{z1, z2}) z->TreeItemData.Kind = TREE_SUBITEM_KIND;
  T_TREE_ELEM* all[] = {d1, d2, z1, z2};
  const struct {
    T_TREE_ELEM* click;
    bool allowed;
    int selPG, selPZ;
    std::vector<bool> ticks;  // d1, d2, z1, z2 afterwards
    bool box;
  } steps[] = {
      {d1, true, 1, 0, {1, 0, 0, 0}, false},
      {d2, true, 1, 0, {0, 1, 0, 0}, false},  // the first department's tick goes
      {z1, true, 0, 1, {0, 0, 1, 0}, false},  // the department's tick goes to the zone
      {z2, true, 0, 2, {0, 0, 1, 1}, false},
      {d1, false, 0, 2, {0, 0, 1, 1}, true},  // two zones: refused with the message
      {z2, true, 0, 1, {0, 0, 1, 0}, false},  // a zone's tick removed
      {d2, true, 1, 0, {0, 1, 0, 0}, false},  // one zone: moved to the department, no message
      {d2, true, 0, 0, {0, 0, 0, 0}, false},  // the department's tick removed
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const auto& s = steps[i];
    const std::size_t boxes = boxes_.Records().size();
    const bool ok = CanSelect_PG(s.click);
    if (ok) s.click->TreeItemData.IsChecked = s.click->TreeItemData.IsChecked ? 0 : 1;
    EXPECT_EQ(ok, s.allowed) << "step " << i;
    EXPECT_EQ(cnt_SelPG, s.selPG) << "step " << i;
    EXPECT_EQ(cnt_SelPZ, s.selPZ) << "step " << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(all[k]->TreeItemData.IsChecked != 0, s.ticks[k]) << "step " << i << " item " << k;
    ASSERT_EQ(boxes_.Records().size(), boxes + (s.box ? 1 : 0)) << "step " << i;
    if (s.box) {
      EXPECT_EQ(boxes_.Records().back().text,
                u"Выбирайте объекты только одного типа: или подразделения / подгруппы или зоны прохода.");
    }
  }
}

// The access objects' tree: only objects with access points, no device of its own; the
// permissions mode explains the refusal of a device, the tuning mode refuses it silently.
TEST_F(Model, TickRuleOfTheAccessObjectsTree) {
  T_ELEM_AO* withPoints = Obj(u"Вход", 2);
  T_ELEM_AO* empty = Obj(u"Склад", 0);
  T_ELEM_AO* device = Obj(u"Считыватель", 1);
  device->EDT = 3;
  BYTE mode = 1;
  const struct {
    BYTE* mode;
    BYTE value;
    T_ELEM_AO* e;
    bool allowed;
    const char16_t* box;
  } cases[] = {
      {nullptr, 1, withPoints, false, nullptr},  // no editor yet
      {&mode, 1, withPoints, true, nullptr},
      {&mode, 0, withPoints, true, nullptr},
      {&mode, 1, empty, false, u"У объекта нет точек доступа "},
      {&mode, 1, device, false, u"Для добавления отдельных устройств перейдите на форму тонкой настройки."},
      {&mode, 0, device, false, nullptr},
  };
  for (const auto& c : cases) {
    pMode_PZ = c.mode;
    mode = c.value;
    const std::size_t n = boxes_.Records().size();
    EXPECT_EQ(CanSelect_AO(c.e), c.allowed) << Utf8FromUtf16(c.e->Txt) << " mode " << int(c.value);
    if (c.box) {
      ASSERT_EQ(boxes_.Records().size(), n + 1);
      EXPECT_EQ(boxes_.Records().back().text, c.box);
    } else {
      EXPECT_EQ(boxes_.Records().size(), n);
    }
  }
}

// Removing an object from the lists takes its one permission from each department and the
// count with it; an object no department permits changes nothing.
TEST_F(Model, AccessObjectLeavesThePermissionLists) {
  T_ELEM_AO* a = Obj(u"A", 1);
  T_ELEM_AO* b = Obj(u"B", 1);
  T_ELEM_AO* c = Obj(u"C", 1);
  T_ELEM_PG* d1 = Dept(1, u"Один", 3);
  T_ELEM_PG* d2 = Dept(2, u"Два", 3, d1);
  T_ELEM_PG* d3 = Dept(3, u"Три", 2);
  Permit(d1, a);
  Permit(d1, b);
  Permit(d2, a);
  Permit(d3, b, 2);
  ExpectInvariants();
  DelAOfromAllPG(c);
  EXPECT_EQ(d1->Data.cnt_AO + d2->Data.cnt_AO + d3->Data.cnt_AO, 4);
  DelAOfromPG(a, d3);  // not in its list
  EXPECT_EQ(a->cnt_PG, 2);
  DelAOfromAllPG(a);
  ExpectInvariants();
  EXPECT_EQ(a->cnt_PG, 0);
  EXPECT_EQ(d1->Data.cnt_AO, 1);
  EXPECT_EQ(d2->Data.cnt_AO, 0);
  EXPECT_EQ(static_cast<T_ELEM_PG_AO*>(d1->Data.list_AO.GetFirst())->pAO.get(), b);
  DelAllAOfromPG(d1);
  ExpectInvariants();
  EXPECT_EQ(b->cnt_PG, 1);
}

// The check before an activation, one configuration per row: the first failing step's
// message, or passing.
TEST_F(Model, ConfigurationCheck) {
  struct Row {
    const char* what;
    std::function<void()> build;
    const char16_t* text;  // nullptr: passes
    const char16_t* hint;
  };
  const Row rows[] = {
      {"no departments", [] { Obj(u"A", 1); }, u"Не созданы подразделения", u""},
      {"no objects", [] { Dept(1, u"Один", 3); }, u"Не созданы объекты доступа", u""},
      {"an object nobody may pass",
       [] {
         T_ELEM_PG* d = Dept(1, u"Один", 3);
         Permit(d, Obj(u"A", 1));
         Obj(u"B", 1);
       },
       u"В конфигурации есть объекты доступа, для которых не заданы разрешения прохода.",
       u"Разрешите группе лиц проход на объект или удалите объект из конфигурации."},
      {"no object has access points",
       [] {
         Dept(1, u"Один", 3);
         Obj(u"A", 0);
         Obj(u"B", 0);
       },
       u"В конфигурации есть объекты доступа, для которых не созданы точки доступа.",
       u"Добавьте соответствующее устройство в точку доступа объекта."},
      {"a department without permissions is named",
       [] {
         T_ELEM_PG* d = Dept(1, u"Один", 3);
         Permit(d, Obj(u"A", 1));
         Obj(u"B", 0);
         Dept(2, u"Пустой", 3, d);
       },
       u"К подразделению не привязаны зоны доступа.", u"Пустой"},
      {"an object without points beside a permitted one; the visitors and the root kinds need none",
       [] {
         T_ELEM_PG* d = Dept(1, u"Один", 2);
         Permit(d, Obj(u"A", 1));
         Obj(u"B", 0);
         Dept(2, u"Посетители", 1);
         Dept(3, u"Организация", 0);
       },
       nullptr, nullptr},
  };
  for (const Row& r : rows) {
    PG_Tree.Clear();
    ClearHW_Cnfg();
    r.build();
    const std::size_t n = boxes_.Records().size();
    EXPECT_EQ(PZ_CheckCnfg(), r.text == nullptr) << r.what;
    if (!r.text) {
      EXPECT_EQ(boxes_.Records().size(), n) << r.what;
      continue;
    }
    ASSERT_EQ(boxes_.Records().size(), n + 1) << r.what;
    EXPECT_EQ(boxes_.Records().back().caption, TXT_USER_ERR) << r.what;
    EXPECT_EQ(boxes_.Records().back().text, r.text) << r.what;
    EXPECT_EQ(boxes_.Records().back().hint, r.hint) << r.what;
  }
}

// ---- against the engine and a scripted Server ------------------------------------------------

DWORD U32At(const std::string& m, std::size_t off) {
  DWORD v = 0;
  if (m.size() >= off + 4) std::memcpy(&v, m.data() + off, 4);
  return v;
}

// A request Server got, as the test reads it.
struct RQST {
  BYTE type;
  DWORD a, b, c;  // the three words after the header: person, department, card or slot;
                  // UPDATE_PG_DATA: department, parent, and the add flag
  bool operator==(const RQST&) const = default;
};
std::ostream& operator<<(std::ostream& o, const RQST& r) {
  return o << "{" << int(r.type) << ", " << r.a << ", " << r.b << ", " << r.c << "}";
}

// The departments of the tests (the schema adds the visitors group):
//   101 Организация (3): A, B (counts for working time), C
//     102 Отдел кадров (3): A
//     103 Склад (3): B
//       104 Смена 1 (3): B
//     105 Охрана (2): C
class Departments : public cltest::DbTest {
 protected:
  void SetUp() override {
    cltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    CurrUserID = 7;
    // The permission lists are read where Server runs, with a user logged in.
    ServerIsLocal = true;
    std::strcpy(CurrUser.Login, "Admin");
    port_ = vsttest::FreeUdpPort();
    ASSERT_NE(port_, 0);
    ClSrvPort = port_;
    clCnfg.ServerIP = Loop(3);
    srv_ = std::make_unique<cltest::ScriptedServer>(
        Loop(3), port_, [this](const std::string& r) { return result_ ? result_(r) : BYTE(DATA_EXCH_OK); });
    ASSERT_TRUE(srv_->Ok());
    a_ = Obj(u"A", 1);
    b_ = Obj(u"B", 1);
    c_ = Obj(u"C", 1);
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (101, 0, 'Организация', 3)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (102, 101, 'Отдел кадров', 3)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (103, 101, 'Склад', 3)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (104, 103, 'Смена 1', 3)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (105, 101, 'Охрана', 2)");
    ASSERT_TRUE(LoadPG());
    Permit(FindPG(101), a_);
    Permit(FindPG(101), b_, 2);
    Permit(FindPG(101), c_);
    Permit(FindPG(102), a_);
    Permit(FindPG(103), b_);
    Permit(FindPG(104), b_);
    Permit(FindPG(105), c_);
    for (DWORD id : {101u, 102u, 103u, 104u, 105u}) ASSERT_TRUE(SavePG_PZ(FindPG(id)));
    PG_Tree.Clear();
  }
  void TearDown() override {
    if (Dlg_PAC.IsWindow()) Dlg_PAC.DestroyWindow();
    if (Dlg_PG_P.IsWindow()) Dlg_PG_P.DestroyWindow();
    if (Dlg_P_Info.IsWindow()) Dlg_P_Info.DestroyWindow();
    PG_Tree.Clear();
    ClearHW_Cnfg();
    srv_.reset();
    clCnfg = T_CL_CNFG();
    ServerIsLocal = false;
    std::memset(&CurrUser, 0, sizeof CurrUser);
    CurrUserID = 0;
    DB_Disconnect();
  }
  std::string One(const std::string& sql) {
    const auto v = Col(sql);
    return v.size() == 1 ? v[0] : "<" + std::to_string(v.size()) + " rows>";
  }
  // The staff page as the personnel bar opens it.
  void Open() {
    ASSERT_TRUE(cltest::OpenStaffPage(&host_));
    ASSERT_TRUE(Dlg_Persone.IsWindow());
  }
  cExTree& Tree() { return Dlg_PG_P.m_tree_PG; }
  HTREEITEM Item(DWORD idPG) {
    T_ELEM_PG* e = FindPG(idPG);
    return e ? static_cast<HTREEITEM>(e->TreeItemData.hItem) : 0;
  }
  void Select(DWORD idPG) {
    const HTREEITEM h = Item(idPG);
    ASSERT_NE(h, 0u) << idPG;
    Tree().SelectItem(h);
    ui_test::Pump(1);
  }
  // The texts of the child items of an item (the roots for 0).
  std::vector<std::u16string> Children(HTREEITEM parent) {
    std::vector<std::u16string> v;
    for (HTREEITEM c = parent ? Tree().GetChildItem(parent) : Tree().GetRootItem(); c; c = Tree().GetNextSiblingItem(c))
      v.push_back(Tree().GetItemText(c));
    return v;
  }
  std::vector<RQST> Rqsts() {
    std::vector<RQST> v;
    for (const std::string& g : srv_->Got())
      v.push_back({TypeOf(g), U32At(g, 8), U32At(g, 12),
                   TypeOf(g) == kUpdatePG ? BYTE(g.size() > 16 ? g[16] : 0) : U32At(g, 16)});
    return v;
  }
  // The permissions stored in LST_PZ of the row: (object, mark) in list order.
  std::vector<std::pair<T_ELEM_AO*, LONG>> Stored(DWORD id) {
    T_ELEM_PG e;
    e.Data.Id = id;
    EXPECT_TRUE(DB_ReadBlob("PG", "LST_PZ", static_cast<std::int32_t>(id), ReadPG_PZ_Data, &e, 0));
    std::vector<std::pair<T_ELEM_AO*, LONG>> v;
    for (LIST_ELEM* p = e.Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* z = static_cast<T_ELEM_PG_AO*>(p);
      v.emplace_back(z->pAO.get(), z->MRV_Mark);
    }
    return v;
  }
  // Adds a person (card 0: none) to a department.
  void Person(DWORD id, DWORD pg, const char* surname, std::uint32_t card, std::uint64_t assigned, DWORD fp) {
    Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ID_CARD, CARD_ASSIGN_T, ID_FP) VALUES (" + std::to_string(id) + ", " +
        std::to_string(pg) + ", '" + surname + "', " +
        (card ? std::to_string(static_cast<std::int32_t>(card)) : std::string("NULL")) + ", " +
        (assigned ? std::to_string(assigned) : std::string("NULL")) + ", " + std::to_string(fp) + ")");
    if (card && assigned)
      Sql("INSERT INTO CARDS (ID_CARD, CREATED_T, ID_P, ID_PG) VALUES (" +
          std::to_string(static_cast<std::int32_t>(card)) + ", " + std::to_string(assigned) + ", " + std::to_string(id) +
          ", " + std::to_string(pg) + ")");
  }

  cltest::Host host_;
  int port_ = 0;
  std::unique_ptr<cltest::ScriptedServer> srv_;
  std::function<BYTE(const std::string&)> result_;
  ui_test::MessageBoxRecorder boxes_{toolkit_test::ReadInfo};
  T_ELEM_AO *a_ = nullptr, *b_ = nullptr, *c_ = nullptr;
};

// A subgroup of the page's kind copies its parent's permissions and stores them at once
// (the list as the parent holds it, marks included), with its author; the item is its
// parent's last child, bold, in the department picture; Server hears of it.
TEST_F(Departments, NewDepartmentStoresItsCopiedPermissions) {
  Open();
  ExpectInvariants();
  const std::u16string name = u"Склад 'Север'";
  ASSERT_EQ(AddPG(&Tree(), name.c_str(), Item(101), PG_TYPE_PAGE, true, true), DATA_EXCH_OK);
  EXPECT_TRUE(boxes_.Records().empty());
  const std::string id = One("SELECT ID FROM PG WHERE NAME='Склад ''Север'''");
  ASSERT_NE(id.front(), '<');
  const DWORD newId = static_cast<DWORD>(std::stoul(id));
  EXPECT_EQ(One("SELECT ID_PARENT || ' ' || CREATED_BY || ' ' || TYPE || ' ' || CNT_PZ FROM PG WHERE ID=" + id),
            "101 7 3 3");
  EXPECT_NE(One("SELECT CREATED_T FROM PG WHERE ID=" + id), "");
  EXPECT_EQ(Stored(newId), (std::vector<std::pair<T_ELEM_AO*, LONG>>{{a_, 0}, {b_, 2}, {c_, 0}}));
  EXPECT_EQ(a_->cnt_PG, 3);
  EXPECT_EQ(b_->cnt_PG, 4);
  EXPECT_EQ(c_->cnt_PG, 3);
  ExpectInvariants();
  T_ELEM_PG* pE = FindPG(newId);
  ASSERT_NE(pE, nullptr);
  EXPECT_EQ(pE->Data.Id_Parent, 101u);
  EXPECT_EQ(pE->EDT, 3u);
  EXPECT_EQ(std::u16string(pE->Txt), name);
  const HTREEITEM item = Item(newId);
  ASSERT_NE(item, 0u);
  EXPECT_EQ(Children(Item(101)).back(), name);
  EXPECT_EQ(Tree().GetItemData(item), reinterpret_cast<DWORD_PTR>(pE));
  EXPECT_EQ(Tree().GetItemState(item, TVIS_BOLD) & TVIS_BOLD, UINT(TVIS_BOLD));
  int img = -1, sel = -1;
  Tree().GetItemImage(item, img, sel);
  EXPECT_EQ(img, iImg_261);
  EXPECT_EQ(Rqsts(), (std::vector<RQST>{{kUpdatePG, newId, 101, 1}}));
  // The page's department tree after a reload holds it with the stored list.
  Dlg_PG_P.DestroyWindow();
  ASSERT_TRUE(LoadPG());
  ASSERT_NE(FindPG(newId), nullptr);
  EXPECT_EQ(FindPG(newId)->Data.list_AO.GetCnt(), 3u);
}

// A department of the permission editor's kind shows the copied zones under its item, first
// child each (so in reverse order), inactive, in the picture of their working-time mark; its
// list waits for the hardware page, and Server is not told unless asked.
TEST_F(Departments, PermissionEditorsDepartmentShowsItsZones) {
  Open();
  ASSERT_EQ(AddPG(&Tree(), u"Новая", Item(101), PG_TYPE_PZ, true, false), DATA_EXCH_OK);
  const std::string id = One("SELECT ID FROM PG WHERE NAME='Новая'");
  const DWORD newId = static_cast<DWORD>(std::stoul(id));
  EXPECT_EQ(One("SELECT TYPE || ' ' || COALESCE(CNT_PZ, -1) FROM PG WHERE ID=" + id), "2 0");
  EXPECT_TRUE(Stored(newId).empty());
  const HTREEITEM item = Item(newId);
  EXPECT_EQ(Children(item), (std::vector<std::u16string>{u"C", u"B", u"A"}));
  const int pics[] = {iImg_133, iImg_236, iImg_133};
  int k = 0;
  for (HTREEITEM c = Tree().GetChildItem(item); c; c = Tree().GetNextSiblingItem(c), ++k) {
    auto* z = reinterpret_cast<T_ELEM_PG_AO*>(Tree().GetItemData(c));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->TreeItemData.Kind, TREE_SUBITEM_KIND);
    EXPECT_EQ(z->TreeItemData.Color, Layout.clr_ITEM_INACTIVE);
    int img = -1, sel = -1;
    Tree().GetItemImage(c, img, sel);
    EXPECT_EQ(img, pics[k]) << k;
  }
  EXPECT_EQ(FindPG(newId)->Data.cnt_AO, 3);
  ExpectInvariants();
  EXPECT_TRUE(Rqsts().empty());
}

// The refusals of a new department: under the visitors group, a sibling's name (exactly, so
// another letter case passes), and a name the database holds under another parent.
TEST_F(Departments, NewDepartmentRefusals) {
  Open();
  const DWORD visitors = static_cast<DWORD>(std::stoul(One("SELECT ID FROM PG WHERE TYPE=1")));
  const struct {
    const char16_t* name;
    DWORD parent;
    int result;
    const char16_t* box;
  } cases[] = {
      {u"Гости", visitors, DATA_EXCH_ERR_USER, u"В группу \"Посетители\" нельзя добавлять подгруппы"},
      {u"Склад", 101, DATA_EXCH_ALREADY_EXISTS, u"Подразделение с таким названием уже есть"},
      {u"Смена 1", 101, DATA_EXCH_ERR, u"Группа с таким названием уже существует"},
      {u"склад", 101, DATA_EXCH_OK, nullptr},
  };
  for (const auto& c : cases) {
    const std::string rows = One("SELECT COUNT(*) FROM PG");
    const std::size_t elems = PG_Tree.GetCnt();
    const std::size_t n = boxes_.Records().size();
    EXPECT_EQ(AddPG(&Tree(), c.name, Item(c.parent), PG_TYPE_PAGE, true, true), c.result) << Utf8FromUtf16(c.name);
    if (!c.box) {
      EXPECT_EQ(boxes_.Records().size(), n);
      EXPECT_EQ(PG_Tree.GetCnt(), elems + 1);
      continue;
    }
    ASSERT_EQ(boxes_.Records().size(), n + 1) << Utf8FromUtf16(c.name);
    EXPECT_EQ(boxes_.Records().back().caption, TXT_USER_ERR);
    EXPECT_EQ(boxes_.Records().back().text, c.box);
    EXPECT_EQ(One("SELECT COUNT(*) FROM PG"), rows);
    EXPECT_EQ(PG_Tree.GetCnt(), elems);
  }
  ExpectInvariants();
  EXPECT_EQ(Rqsts().size(), 1u);  // only the accepted one
}

// The page's subgroup button: its refusals, then the name of edit 1396 under the selected
// department, copied and stored.
TEST_F(Departments, SubgroupButton) {
  Open();
  auto clickAdd = [&] { ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_ADD_PG)->m_hWnd); };
  clickAdd();  // nothing selected
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records().back().text, u"Не выбрано подразделение, в которое нужно добавить группу");
  Select(static_cast<DWORD>(std::stoul(One("SELECT ID FROM PG WHERE TYPE=1"))));  // the visitors group: kind 1
  const std::size_t n = boxes_.Records().size();
  clickAdd();
  ASSERT_EQ(boxes_.Records().size(), n + 1);
  EXPECT_EQ(boxes_.Records().back().text, u"Не выбрано подразделение, в которое нужно добавить группу");
  Select(103);
  clickAdd();  // no name
  EXPECT_EQ(boxes_.Records().back().text, u"Введите название подразделения");
  EXPECT_EQ(::GetFocus(), Dlg_PG_P.m_edit_NamePG.m_hWnd);
  Dlg_PG_P.m_edit_NamePG.SetWindowText(u"Смена 1");
  clickAdd();  // a sibling's name
  EXPECT_EQ(boxes_.Records().back().text, u"Подразделение с таким названием уже есть");
  EXPECT_EQ(::GetFocus(), Dlg_PG_P.m_edit_NamePG.m_hWnd);
  Dlg_PG_P.m_edit_NamePG.SetWindowText(u"Смена 2");
  const std::size_t before = boxes_.Records().size();
  clickAdd();
  EXPECT_EQ(boxes_.Records().size(), before);
  EXPECT_EQ(Children(Item(103)), (std::vector<std::u16string>{u"Смена 1", u"Смена 2"}));
  const std::string id = One("SELECT ID FROM PG WHERE NAME='Смена 2'");
  EXPECT_EQ(One("SELECT ID_PARENT || ' ' || TYPE || ' ' || CNT_PZ FROM PG WHERE ID=" + id), "103 3 1");
  EXPECT_EQ(Stored(static_cast<DWORD>(std::stoul(id))), (std::vector<std::pair<T_ELEM_AO*, LONG>>{{b_, 0}}));
  ExpectInvariants();
  // With no department at all.
  Dlg_PG_P.DestroyWindow();
  Sql("DELETE FROM PG");
  Open();
  clickAdd();
  EXPECT_EQ(boxes_.Records().back().text, u"Подразделения не созданы.");
}

// The rename in place: a right click opens the editor over the item with the name; Enter
// stores the new name (apostrophes too) and shows it; Esc keeps the old one and writes
// nothing.
TEST_F(Departments, RenameInPlace) {
  Open();
  const HTREEITEM item = Item(102);
  RECT rc{};
  Tree().GetItemRect(item, &rc, TRUE);
  auto rename = [&](const std::u16string& text, int key) {
    ui_test::RightClick(Tree().m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    ui_test::Pump(1);
    EXPECT_EQ(pE_PG_Edit, FindPG(102));
    ASSERT_TRUE(EmbEdit_PG.m_hWnd);
    EXPECT_EQ(EmbEdit_PG.GetWindowTextW(), std::u16string(FindPG(102)->Txt));
    EmbEdit_PG.SetWindowText(text.c_str());
    ui_test::Key(EmbEdit_PG.EditorWnd(), key);
    ui_test::Pump(1);
    EXPECT_FALSE(EmbEdit_PG.m_hWnd);
    EXPECT_EQ(pE_PG_Edit, nullptr);
  };
  rename(u"Кадры 'HR'", Qt::Key_Return);
  EXPECT_EQ(One("SELECT NAME FROM PG WHERE ID=102"), "Кадры 'HR'");
  EXPECT_EQ(Tree().GetItemText(item), u"Кадры 'HR'");
  EXPECT_EQ(std::u16string(FindPG(102)->Txt), u"Кадры 'HR'");
  rename(u"Другое", Qt::Key_Escape);
  EXPECT_EQ(One("SELECT NAME FROM PG WHERE ID=102"), "Кадры 'HR'");
  EXPECT_EQ(Tree().GetItemText(item), u"Кадры 'HR'");
  // A name the database refuses (another department's) keeps the old one.
  rename(u"Склад", Qt::Key_Return);
  ASSERT_FALSE(boxes_.Records().empty());
  EXPECT_EQ(boxes_.Records().back().text, TXT_DB_ERR);
  EXPECT_EQ(Tree().GetItemText(item), u"Кадры 'HR'");
  EXPECT_TRUE(Rqsts().empty());
}

// Deleting a department with a subdepartment: asked first; the deepest department is handled
// first, each person's fingerprint before the card, a card without a binding time too; the
// persons, their departments and the departments' permissions go, the cards' history rows are
// closed; Server hears once, of the selected department; the items and the list go.
TEST_F(Departments, DeleteDepartmentWithItsPersons) {
  Person(1, 103, "Петров", 3000000000u, 1767200000, 5);
  Person(2, 103, "Иванов", 0, 0, 0);
  Person(3, 104, "Сидоров", 77, 1767200100, 0);
  Person(4, 104, "Кузнецов", 78, 0, 0);
  Person(5, 102, "Смирнова", 79, 1767200200, 0);
  Open();
  Select(103);
  ASSERT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 2);
  // Declined: nothing happens.
  boxes_.Answer(IDCANCEL);
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  EXPECT_EQ(boxes_.Records().back().text, u"Вы действительно хотите удалить подразделение и все подгруппы в нем?");
  EXPECT_EQ(boxes_.Records().back().hint, u"Все сотрудники подразделения будут также удалены.");
  EXPECT_TRUE(Rqsts().empty());
  EXPECT_EQ(One("SELECT COUNT(*) FROM PG WHERE ID IN (103, 104)"), "2");

  boxes_.Answer(IDOK);
  const std::size_t n = boxes_.Records().size();
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  EXPECT_EQ(boxes_.Records().size(), n + 1);  // the question alone
  EXPECT_EQ(Rqsts(), (std::vector<RQST>{{kDelCard, 3, 104, 77},
                                        {kDelCard, 4, 104, 78},
                                        {kDelFp, 1, 103, 5},
                                        {kDelCard, 1, 103, 3000000000u},
                                        {kUpdatePG, 103, 101, 0}}));
  EXPECT_EQ(One("SELECT COUNT(*) FROM PG WHERE ID IN (103, 104)"), "0");
  EXPECT_EQ(Col("SELECT ID FROM STAFF ORDER BY ID"), std::vector<std::string>{"5"});
  EXPECT_EQ(Col("SELECT ID_P || ' ' || DEL_REASON || ' ' || DEL_BY FROM CARDS WHERE DEL_T > 0 ORDER BY ID_P"),
            (std::vector<std::string>{"1 0 7", "3 0 7"}));
  EXPECT_EQ(One("SELECT COUNT(*) FROM CARDS WHERE DEL_T IS NULL"), "1");  // Смирнова's
  EXPECT_EQ(FindPG(103), nullptr);
  EXPECT_EQ(FindPG(104), nullptr);
  EXPECT_EQ(b_->cnt_PG, 1);
  ExpectInvariants();
  EXPECT_EQ(Children(Item(101)), (std::vector<std::u16string>{u"Отдел кадров", u"Охрана"}));
  EXPECT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 0);
  EXPECT_EQ(Dlg_PG_P.m_IdPG, 0u);
  EXPECT_EQ(Dlg_PG_P.m_pPG, nullptr);
}

// The department refusals of the delete button, and a department whose persons hold no card
// or fingerprint, which goes without any card request.
TEST_F(Departments, DeleteRefusalsAndPersonsWithoutCards) {
  Person(1, 102, "Иванов", 0, 0, 0);
  Open();
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  EXPECT_EQ(boxes_.Records().back().text, u"Не выбрано подразделение или подгруппа");
  Select(105);  // made on the permission editor
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  EXPECT_EQ(boxes_.Records().back().text, u"Недостаточно прав для удаления предустановленной подгруппы.");
  EXPECT_EQ(One("SELECT COUNT(*) FROM PG WHERE ID=105"), "1");
  Select(102);
  boxes_.Answer(IDOK);
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  EXPECT_EQ(Rqsts(), (std::vector<RQST>{{kUpdatePG, 102, 101, 0}}));
  EXPECT_EQ(One("SELECT COUNT(*) FROM PG WHERE ID=102"), "0");
  EXPECT_EQ(One("SELECT COUNT(*) FROM STAFF"), "0");
  EXPECT_EQ(a_->cnt_PG, 1);
  ExpectInvariants();
}

// A card Server cannot take off ends the deletion: the subdepartment handled before stays
// deleted and its item goes with it, the failing department stays with its item, row and
// person (whose fingerprint, removed first, is gone); the code is shown, Server not told.
TEST_F(Departments, DeleteStopsAtTheFirstFailure) {
  Person(1, 103, "Петров", 3000000000u, 1767200000, 5);
  Person(3, 104, "Сидоров", 77, 1767200100, 0);
  result_ = [](const std::string& r) {
    return BYTE(TypeOf(r) == kDelCard && U32At(r, 8) == 1 ? DATA_EXCH_ERR_HW : DATA_EXCH_OK);
  };
  Open();
  Select(103);
  boxes_.Answer(IDOK);
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  ASSERT_FALSE(boxes_.Records().empty());
  EXPECT_EQ(boxes_.Records().back().caption, TXT_SYS_ERR);
  EXPECT_EQ(boxes_.Records().back().text, DataExchRsltText(DATA_EXCH_ERR_HW));
  EXPECT_EQ(Rqsts(), (std::vector<RQST>{{kDelCard, 3, 104, 77},
                                        {kDelFp, 1, 103, 5},
                                        {kDelCard, 1, 103, 3000000000u}}));
  EXPECT_EQ(Col("SELECT ID FROM PG WHERE ID IN (103, 104)"), std::vector<std::string>{"103"});
  EXPECT_EQ(Col("SELECT ID || ' ' || ID_CARD || ' ' || ID_FP FROM STAFF"), std::vector<std::string>{"1 -1294967296 0"});
  EXPECT_EQ(FindPG(104), nullptr);
  ASSERT_NE(FindPG(103), nullptr);
  EXPECT_EQ(Children(Item(103)), std::vector<std::u16string>{});
  EXPECT_EQ(Children(Item(101)), (std::vector<std::u16string>{u"Отдел кадров", u"Склад", u"Охрана"}));
  ExpectInvariants();
  // The department stays usable: selected again, it lists its person.
  Select(102);
  Select(103);
  EXPECT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 1);
}

// Deleting one person: asked; without card and fingerprint no request; a card taken off
// before the fingerprint fails is unbound from the person, who stays; a card Server cannot
// take off keeps the person as she was.
TEST_F(Departments, DeletePerson) {
  Person(1, 102, "Иванов", 0, 0, 0);
  Person(2, 102, "Петров", 91, 1767200000, 6);
  Person(3, 102, "Сидоров", 92, 1767200000, 0);
  Open();
  Select(102);
  auto line = [&](const char16_t* prefix) {
    for (int i = 0; i < Dlg_PG_P.m_lb_Persones.GetCount(); ++i)
      if (Dlg_PG_P.m_lb_Persones.GetText(i).rfind(prefix, 0) == 0) return i;
    return -1;
  };
  auto del = [&](const char16_t* who, int answer) {
    Dlg_PG_P.m_lb_Persones.SetCurSel(line(who));
    Dlg_PG_P.OnSelPersone();
    boxes_.Answer(answer);
    Dlg_PG_P.DelPersone();
  };
  del(u"Иванов", IDCANCEL);
  EXPECT_EQ(boxes_.Records().back().text, u"Вы действительно хотите удалить сотрудника?");
  EXPECT_EQ(One("SELECT COUNT(*) FROM STAFF"), "3");
  del(u"Иванов", IDOK);
  EXPECT_TRUE(Rqsts().empty());
  EXPECT_EQ(One("SELECT COUNT(*) FROM STAFF WHERE ID=1"), "0");
  EXPECT_EQ(line(u"Иванов"), -1);
  EXPECT_EQ(Dlg_PG_P.m_pPE, nullptr);
  EXPECT_EQ(Dlg_Persone.m_Mode, 1);

  result_ = [](const std::string& r) { return BYTE(TypeOf(r) == kDelFp ? DATA_EXCH_ERR : DATA_EXCH_OK); };
  del(u"Петров", IDOK);
  EXPECT_EQ(boxes_.Records().back().text, u"Ошибка удаления отпечатка.");
  EXPECT_EQ(One("SELECT COALESCE(ID_CARD, 0) || ' ' || ID_FP FROM STAFF WHERE ID=2"), "0 6");
  EXPECT_EQ(One("SELECT DEL_REASON FROM CARDS WHERE ID_P=2"), "1");
  EXPECT_GE(line(u"Петров"), 0);

  result_ = [](const std::string& r) {
    return BYTE(TypeOf(r) == kDelCard ? DATA_EXCH_ERR_HW : DATA_EXCH_OK);
  };
  del(u"Сидоров", IDOK);
  EXPECT_EQ(boxes_.Records().back().text, u"Ошибка удаления карты.");
  EXPECT_EQ(One("SELECT ID_CARD FROM STAFF WHERE ID=3"), "92");
  EXPECT_EQ(One("SELECT COUNT(*) FROM CARDS WHERE ID_P=3 AND DEL_T IS NULL"), "1");
  // No line chosen.
  Dlg_PG_P.m_lb_Persones.SetCurSel(-1);
  boxes_.Answer(IDOK);
  Dlg_PG_P.DelPersone();
  EXPECT_EQ(boxes_.Records().back().text, u"Выберите сотрудника");
}

// The personnel bar opens the departments page at once, in staff kind; its staff choice again
// changes nothing; the search refuses an empty text, passes one of spaces on, and the focus
// on its edit toggles the hits' popup.
TEST_F(Departments, PersonnelBar) {
  Person(1, 102, "Петрова", 0, 0, 0);
  Person(2, 103, "Петров", 0, 0, 0);
  ASSERT_TRUE(Dlg_PAC.Create(2, 0, 0, 1200, 800, IDD_DLG_PAC, &host_));
  Dlg_PAC.ShowWindow(SW_SHOWNORMAL);
  ui_test::Pump();
  ASSERT_TRUE(Dlg_PG_P.IsWindow());
  EXPECT_TRUE(Dlg_PG_P.IsWindowVisible());
  EXPECT_EQ(Dlg_PAC.m_pChild, &Dlg_PG_P);
  EXPECT_EQ(Dlg_Persone.m_Kind, PERSONE_KIND_STAFF);
  EXPECT_TRUE(Dlg_P_Info.IsWindow());
  EXPECT_FALSE(Dlg_PAC.GetDlgItem(IDC_PAC_VISITORS)->IsWindowVisible());
  EXPECT_FALSE(Dlg_PAC.GetDlgItem(IDC_PAC_VALIDATION)->IsWindowVisible());
  const HWND page = Dlg_PG_P.m_hWnd;
  ui_test::Click(PAC_MenuBttns[0].Bttn.m_hWnd);
  ui_test::Pump();
  EXPECT_EQ(Dlg_PG_P.m_hWnd, page);

  ui_test::Click(Dlg_PAC.m_bttn_Find.m_hWnd);
  ASSERT_EQ(boxes_.Records().size(), 1u);
  EXPECT_EQ(boxes_.Records()[0].text, u"Введите фамилию (можно не полностью) или номер идентификатора");
  EXPECT_EQ(::GetFocus(), Dlg_PAC.m_edit_Find.m_hWnd);
  Dlg_PAC.m_edit_Find.SetWindowText(u"  ");
  ui_test::Click(Dlg_PAC.m_bttn_Find.m_hWnd);
  EXPECT_EQ(boxes_.Records().size(), 1u) << "spaces are a text";
  Dlg_PAC.m_edit_Find.SetWindowText(u"Пет");
  ui_test::Click(Dlg_PAC.m_bttn_Find.m_hWnd);
  ui_test::Pump();
  ASSERT_TRUE(AdjLB_FindPersone.m_hWnd);
  EXPECT_EQ(AdjLB_FindPersone.GetCount(), 2);
  EXPECT_EQ(AdjLB_FindPersone.OwnerWnd, Dlg_PAC.m_edit_Find.m_hWnd);
  const bool shown = AdjLB_FindPersone.IsWindowVisible();
  Dlg_PAC.OnEnSetfocusFind();
  EXPECT_EQ(AdjLB_FindPersone.IsWindowVisible(), !shown);
  Dlg_PAC.OnEnSetfocusFind();
  EXPECT_EQ(AdjLB_FindPersone.IsWindowVisible(), shown);
  // Closing the bar closes its page.
  Dlg_PAC.DestroyWindow();
  EXPECT_FALSE(Dlg_PG_P.IsWindow());
  EXPECT_EQ(Dlg_PAC.m_pChild, nullptr);
}

// The permission editor deletes a branch as the departments page does: each department's
// item, its zone items with it, leaves the tree before the department is freed, so that no
// item stays bound to a freed department while the next one's requests run, nor after a
// request failed; the departments left keep their items and ticks, and the next try deletes
// the rest.
TEST_F(Departments, PermissionEditorDeletesABranchItemByItem) {
  Person(1, 103, "Петров", 3000000000u, 1767200000, 0);
  Person(3, 104, "Сидоров", 77, 1767200100, 0);
  result_ = [](const std::string& r) {
    return BYTE(TypeOf(r) == kDelCard && U32At(r, 8) == 1 ? DATA_EXCH_ERR_HW : DATA_EXCH_OK);
  };
  ASSERT_TRUE(LoadPG());
  Dlg_PZ.mMode = 1;
  ASSERT_TRUE(Dlg_PZ.Create(6, 0, 40, 1200, 800, IDD_DLG_PZ, &host_));
  Dlg_PZ.ShowWindow(SW_SHOWNORMAL);
  ui_test::Pump();
  cExTree& tree = Dlg_PZ.m_tree_PG;
  // Every item is bound to a department of the tree or to a zone one of them holds.
  const auto deadItems = [&] {
    std::vector<const void*> live;
    for (T_TREE_ELEM* e = PG_Tree.GetFirst(); e; e = static_cast<T_TREE_ELEM*>(e->pNE.get())) {
      live.push_back(e);
      for (LIST_ELEM* z = static_cast<T_ELEM_PG*>(e)->Data.list_AO.GetFirst(); z; z = z->pNE) live.push_back(z);
    }
    int dead = 0;
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM h) {
      for (; h; h = tree.GetNextSiblingItem(h)) {
        const auto* d = reinterpret_cast<const void*>(tree.GetItemData(h));
        dead += std::find(live.begin(), live.end(), d) == live.end();
        walk(tree.GetChildItem(h));
      }
    };
    walk(tree.GetRootItem());
    return dead;
  };
  T_ELEM_PG* store = FindPG(103);
  ASSERT_NE(store, nullptr);
  const HTREEITEM item = static_cast<HTREEITEM>(store->TreeItemData.hItem);
  tree.EnsureVisible(item);
  RECT r{};
  ASSERT_TRUE(tree.GetItemRect(item, &r, TRUE));
  ui_test::Click(tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ui_test::Pump(1);
  ASSERT_TRUE(store->TreeItemData.IsChecked);
  ASSERT_EQ(cnt_SelPG, 1);

  boxes_.Answer(IDOK);
  ui_test::Click(Dlg_PZ.GetDlgItem(IDC_PZ_DEL_PG)->m_hWnd);
  ui_test::Pump(2);
  ASSERT_FALSE(boxes_.Records().empty());
  EXPECT_EQ(boxes_.Records().back().text, DataExchRsltText(DATA_EXCH_ERR_HW));
  EXPECT_EQ(Rqsts(), (std::vector<RQST>{{kDelCard, 3, 104, 77}, {kDelCard, 1, 103, 3000000000u}}));
  EXPECT_EQ(FindPG(104), nullptr);
  ASSERT_EQ(FindPG(103), store);
  EXPECT_EQ(deadItems(), 0);
  std::vector<std::u16string> under;
  for (HTREEITEM c = tree.GetChildItem(item); c; c = tree.GetNextSiblingItem(c)) under.push_back(tree.GetItemText(c));
  EXPECT_EQ(under, std::vector<std::u16string>{u"B"}) << "its zone, not the deleted subgroup";
  EXPECT_TRUE(store->TreeItemData.IsChecked);
  EXPECT_EQ(cnt_SelPG, 1);
  ExpectInvariants();

  result_ = nullptr;
  boxes_.Answer(IDOK);
  ui_test::Click(Dlg_PZ.GetDlgItem(IDC_PZ_DEL_PG)->m_hWnd);
  ui_test::Pump(2);
  EXPECT_EQ(FindPG(103), nullptr);
  EXPECT_EQ(deadItems(), 0);
  EXPECT_EQ(cnt_SelPG, 0);
  EXPECT_EQ(Col("SELECT ID FROM PG WHERE ID IN (103, 104)"), std::vector<std::string>{});
  ExpectInvariants();
  Dlg_PZ.DestroyWindow();
}

}  // namespace
