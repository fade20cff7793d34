// The person-group tree against a real engine: the exact segments SavePG writes into
// LST_PZ and MRV_OBJS, the load of the tree with its counts, names and permissions (and
// when the permissions are read at all), children fetched before their parents, and blobs
// that do not keep to their layout: one long segment, values split across segments, short,
// NULL and overlong blobs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/log.h"
#include "schema/wt/wt_curr_user.h"

namespace {

using Segments = std::vector<std::string>;

std::string U32(DWORD v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The blob as the segments it was stored in.
bool GetSegments(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* out = static_cast<Segments*>(user);
  ISC_STATUS status[ISC_STATUS_LENGTH];
  std::vector<char> buf(65535);
  for (;;) {
    unsigned short len = 0;
    const ISC_STATUS rc = isc_get_segment(status, blob, &len, 65535, buf.data());
    if (rc == isc_segstr_eof) return true;
    if (rc != 0) return false;
    out->emplace_back(buf.data(), len);
  }
}

// Stores the given segments as they are.
bool PutSegments(isc_blob_handle* blob, void* user, std::int32_t) {
  ISC_STATUS status[ISC_STATUS_LENGTH];
  for (const std::string& s : *static_cast<Segments*>(user)) {
    if (isc_put_segment(status, blob, static_cast<unsigned short>(s.size()), s.data()) != 0) return false;
  }
  return true;
}

T_DB_TBL_FIELD I32(std::int32_t v) {
  T_DB_TBL_FIELD f{};
  f.SetVal_32(v);
  return f;
}
T_DB_TBL_FIELD Txt(const std::string& utf8) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(Cp1251FromUtf8(utf8).c_str());
  return f;
}

void AddAO(DWORD iE, const char* name) {
  T_ELEM_AO ao;
  ao.iE = iE;
  ao.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(ao.Txt, TREE_TXT_LEN, Utf16FromUtf8(name));
  AO_Tree.AddKeepId(&ao, sizeof ao);
  AO_Tree.Link();
}

void AddPermission(T_ELEM_PG* pE, DWORD iE, LONG mark, LONG flags) {
  T_ELEM_PG_AO e;
  e.iE = iE;
  e.EDT = PG_AO_EDT;
  e.pAO = static_cast<T_ELEM_AO*>(AO_Tree.Find(iE));
  e.MRV_Mark = mark;
  e.Flags = flags;
  pE->Data.list_AO.AddKeepId(&e, sizeof e);
}

T_ELEM_PG* Group(DWORD id) { return FindPG(id); }

class PgTreeTest : public FbDbTest {
 protected:
  PgTreeTest() : FbDbTest(false) {}
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(DB_SetPassword(fb_->Password().c_str()));
    std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));  // the base schema's visitors group
    ServerIsLocal = true;
    std::strcpy(CurrUser.Login, "admin");
    AddAO(3, "Проходная");
    AddAO(5, "Склад");
    AddAO(17, "Цех 17");
  }
  void TearDown() override {
    PG_Tree.Clear();
    AO_Tree.Clear();
    ServerIsLocal = false;
    CurrUser.Login[0] = 0;
    DB_Disconnect();
    LogResetState();
  }

  static void AddGroup(std::int32_t id, std::int32_t parent, const std::string& name, std::int32_t cntPZ = 0) {
    const T_DB_TBL_FIELD v[] = {I32(id), I32(parent), Txt(name), I32(2), I32(7), I32(cntPZ)};
    ASSERT_TRUE(DB_Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE, CNT_PZ) VALUES (?, ?, ?, ?, ?, ?)",
                       v, 6));
  }
  static void AddPerson(std::int32_t group, const std::string& surname) {
    const T_DB_TBL_FIELD v[] = {I32(group), Txt(surname)};
    ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID_GROUP, SURNAME) VALUES (?, ?)", v, 2));
  }
  static Segments Blob(const char* col, std::int32_t id) {
    Segments s;
    EXPECT_TRUE(DB_ReadBlob("PG", col, id, GetSegments, &s, 0));
    return s;
  }
  static void StoreBlob(const char* col, std::int32_t id, Segments segs) {
    ASSERT_TRUE(DB_WritedBlob("PG", col, id, PutSegments, &segs, 0));
  }

  std::string LogText() const {
    std::ifstream f(Utf8FromUtf16(LogPath), std::ios::binary);
    return Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
  }
  bool Logged(const std::string& s) const { return LogText().find(s) != std::string::npos; }

};

// ---- what SavePG writes ---------------------------------------------------------------------

// One segment per value; the text after its length; the empty lists as their counts alone.
TEST_F(PgTreeTest, SaveWritesTheSegmentLayouts) {
  AddGroup(1, 0, "Администрация");
  AddGroup(2, 0, "Охрана");
  ASSERT_TRUE(LoadPG());
  AddPermission(Group(1), 3, PG_AO_MRV_MARK, 1);
  AddPermission(Group(1), 5, 0, 1);
  AddPermission(Group(1), 17, PG_AO_MRV_MARK, 0);
  ASSERT_TRUE(SavePG());

  EXPECT_EQ(Blob("LST_PZ", 1), (Segments{U32(3), U32(3), U32(1008), U32(0x00010002), U32(5), U32(1008),
                                        U32(0x00010000), U32(17), U32(1008), U32(2)}));
  EXPECT_EQ(Blob("MRV_OBJS", 1), (Segments{U32(4), "3,17"}));
  EXPECT_EQ(Blob("LST_PZ", 2), (Segments{U32(0)}));
  EXPECT_EQ(Blob("MRV_OBJS", 2), (Segments{U32(0)}));
  EXPECT_EQ(Group(1)->Data.cnt_AO, 3);

  // Read back: the permissions with their marks, flags and the objects' names.
  ASSERT_TRUE(LoadPG());
  T_ELEM_PG* g = Group(1);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Data.cnt_AO, 3);
  EXPECT_STREQ(g->Data.MRV_Objs, "3,17");
  EXPECT_EQ(g->Data.MRV_ObjsLen, 4);
  ASSERT_EQ(g->Data.list_AO.GetCnt(), 3u);
  auto* p = static_cast<T_ELEM_PG_AO*>(g->Data.list_AO.Find(3));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->EDT, PG_AO_EDT);
  EXPECT_EQ(p->MRV_Mark, 2);
  EXPECT_EQ(p->Flags, 1);
  EXPECT_EQ(p->pAO.get(), AO_Tree.Find(3));
  EXPECT_EQ(Utf8FromUtf16(p->Txt), "Проходная");
  EXPECT_EQ(static_cast<T_ELEM_PG_AO*>(g->Data.list_AO.Find(5))->MRV_Mark, 0);
}

// ---- the tree -------------------------------------------------------------------------------

// Rows fetched before their parents still go under them; a group whose parent does not
// exist becomes a root (logged and checked), and its own children follow it there.
TEST_F(PgTreeTest, LoadBuildsTheTreeWhateverTheFetchOrder) {
  AddGroup(10, 20, "Бухгалтерия");
  AddGroup(30, 10, "Расчётный отдел");
  AddGroup(20, 0, "Управление");
  AddGroup(40, 99, "Сироты");
  AddGroup(50, 40, "Дети сирот");
  AddPerson(10, "Иванов");
  AddPerson(10, "Петров");
  AddPerson(30, "Сидоров");
  // The engine hands the rows out as stored: the child before its parent.
  std::vector<std::int64_t> order;
  ASSERT_TRUE(DB_Select("SELECT ID FROM PG", 1,
                        [](T_DB_TBL_FIELD* row, void* user) {
                          static_cast<std::vector<std::int64_t>*>(user)->push_back(
                              static_cast<std::int64_t>(row[0].Bytes.Val_64));
                        },
                        &order));
  ASSERT_EQ(order, (std::vector<std::int64_t>{10, 30, 20, 40, 50}));
  ASSERT_TRUE(LoadPG());

  ASSERT_EQ(PG_Tree.GetCnt(), 5u);
  T_ELEM_PG* top = Group(20);
  T_ELEM_PG* acc = Group(10);
  T_ELEM_PG* calc = Group(30);
  T_ELEM_PG* orphan = Group(40);
  ASSERT_TRUE(top && acc && calc && orphan && Group(50));
  EXPECT_EQ(acc->pPE.get(), top);
  EXPECT_EQ(calc->pPE.get(), acc);
  EXPECT_EQ(calc->Level, 2);
  EXPECT_EQ(orphan->Level, 0);
  EXPECT_EQ(Group(50)->pPE.get(), orphan);
  EXPECT_EQ(acc->Data.cnt_P, 2u);
  EXPECT_EQ(calc->Data.cnt_P, 1u);
  EXPECT_EQ(top->Data.cnt_P, 0u);
  EXPECT_EQ(Utf8FromUtf16(acc->Txt), "Бухгалтерия");
  EXPECT_EQ(acc->Data.Id_Parent, 20u);
  EXPECT_EQ(acc->Data.Type, 2);
  EXPECT_EQ(acc->EDT, 2u);
  EXPECT_EQ(acc->Data.Id_WT, 7u);
  EXPECT_EQ(acc->Data.pE_WT.get(), nullptr);

  const std::string log = LogText();
  EXPECT_NE(log.find("PG: 40 | 99Сироты"), std::string::npos);
  EXPECT_EQ(log.find("PG: 10 |"), std::string::npos);
  EXPECT_EQ(log.find("PG: 50 |"), std::string::npos);
  EXPECT_NE(log.find("!!! Внутренняя проверка не прошла: pE_PG_parent != 0."), std::string::npos);
}

// The permissions are read only beside Server with a user logged in; Server reads them
// always and counts nobody.
TEST_F(PgTreeTest, PermissionsAreReadWhereTheHardwareIsLoaded) {
  AddGroup(1, 0, "Охрана", 2);
  AddPerson(1, "Иванов");
  StoreBlob("LST_PZ", 1, {U32(1), U32(5), U32(1008), U32(0)});
  StoreBlob("MRV_OBJS", 1, {U32(1), "5"});

  ServerIsLocal = false;
  ASSERT_TRUE(LoadPG());
  EXPECT_EQ(Group(1)->Data.list_AO.GetCnt(), 0u);
  EXPECT_EQ(Group(1)->Data.cnt_AO, 2);  // CNT_PZ
  EXPECT_STREQ(Group(1)->Data.MRV_Objs, "5");

  ServerIsLocal = true;
  CurrUser.Login[0] = 0;
  ASSERT_TRUE(LoadPG());
  EXPECT_EQ(Group(1)->Data.list_AO.GetCnt(), 0u);

  ASSERT_TRUE(LoadPG_Server());
  EXPECT_EQ(Group(1)->Data.list_AO.GetCnt(), 1u);
  EXPECT_EQ(Group(1)->Data.cnt_AO, 1);
  EXPECT_EQ(Group(1)->Data.cnt_P, 0u);
  EXPECT_STREQ(Group(1)->Data.MRV_Objs, "");
}

// Server's read of one new group: under its parent with its stored permissions; a group
// whose parent the tree lacks as a root; a known group stays as it is; no row, no group.
TEST_F(PgTreeTest, OneGroupReadForServer) {
  AddGroup(1, 0, "Охрана", 1);
  ASSERT_TRUE(LoadPG_Server());
  AddGroup(2, 1, "Смена А", 2);
  StoreBlob("LST_PZ", 2, {U32(2), U32(3), U32(1008), U32(0), U32(17), U32(1008), U32(2 | (1 << 16))});
  AddGroup(3, 40, "Без родителя");
  T_ELEM_PG* g2 = LoadOnePG_Server(2);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(static_cast<T_ELEM_PG*>(static_cast<T_TREE_ELEM*>(g2->pPE)), Group(1));
  EXPECT_EQ(g2->Data.Type, 2);
  EXPECT_EQ(Utf8FromUtf16(g2->Txt), "Смена А");
  ASSERT_EQ(g2->Data.list_AO.GetCnt(), 2u);
  EXPECT_EQ(g2->Data.cnt_AO, 2);
  auto* z = static_cast<T_ELEM_PG_AO*>(g2->Data.list_AO.GetFirst());
  EXPECT_EQ(static_cast<T_ELEM_AO*>(z->pAO), static_cast<T_ELEM_AO*>(AO_Tree.Find(3)));
  EXPECT_EQ(static_cast<T_ELEM_PG_AO*>(z->pNE.get())->MRV_Mark, 2);
  EXPECT_EQ(LoadOnePG_Server(2), g2);
  EXPECT_EQ(PG_Tree.GetCnt(), 2u);
  T_ELEM_PG* g3 = LoadOnePG_Server(3);
  ASSERT_NE(g3, nullptr);
  EXPECT_EQ(static_cast<T_TREE_ELEM*>(g3->pPE), nullptr);
  EXPECT_EQ(LoadOnePG_Server(99), nullptr);
  EXPECT_EQ(LoadOnePG_Server(0), nullptr);
  EXPECT_EQ(PG_Tree.GetCnt(), 3u);
}

// ---- blobs off their layout ------------------------------------------------------------------

// A permission of a removed object is skipped and logged; the stored count stays until the
// next save writes the list's.
TEST_F(PgTreeTest, PermissionOfAMissingObjectIsSkipped) {
  AddGroup(1, 0, "Склад");
  StoreBlob("LST_PZ", 1, {U32(2), U32(99), U32(1008), U32(0), U32(17), U32(1008), U32(2)});
  ASSERT_TRUE(LoadPG());
  T_ELEM_PG* g = Group(1);
  EXPECT_EQ(g->Data.cnt_AO, 2);
  ASSERT_EQ(g->Data.list_AO.GetCnt(), 1u);
  EXPECT_NE(g->Data.list_AO.Find(17), nullptr);
  EXPECT_TRUE(Logged("ReadPG_PZ_Data. Подразделение 1 «Склад»: точки доступа 99 нет в конфигурации "
                     "оборудования - разрешение прохода пропущено"));
  ASSERT_TRUE(SavePG_PZ(g));
  EXPECT_EQ(Blob("LST_PZ", 1).front(), U32(1));
}

// Blobs in other segmentations read as the same byte stream: one long segment (as the
// test-data migration writes them) and values split across segments.
TEST_F(PgTreeTest, BlobsReadAsByteStreams) {
  AddGroup(1, 0, "Один");
  AddGroup(2, 0, "Два");
  StoreBlob("LST_PZ", 1, {U32(2) + U32(3) + U32(1008) + U32(0) + U32(17) + U32(1008) + U32(2)});
  StoreBlob("MRV_OBJS", 1, {U32(2) + "17"});
  const std::string all = U32(1) + U32(5) + U32(1008) + U32(0x00010002);
  StoreBlob("LST_PZ", 2, {all.substr(0, 2), all.substr(2, 7), all.substr(9)});
  StoreBlob("MRV_OBJS", 2, {U32(3).substr(0, 3), U32(3).substr(3) + "3", ",", "5"});
  ASSERT_TRUE(LoadPG());
  EXPECT_EQ(Group(1)->Data.list_AO.GetCnt(), 2u);
  EXPECT_STREQ(Group(1)->Data.MRV_Objs, "17");
  auto* p = static_cast<T_ELEM_PG_AO*>(Group(2)->Data.list_AO.GetFirst());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->iE, 5u);
  EXPECT_EQ(p->MRV_Mark, 2);
  EXPECT_EQ(p->Flags, 1);
  EXPECT_STREQ(Group(2)->Data.MRV_Objs, "3,5");
  EXPECT_EQ(Group(2)->Data.MRV_ObjsLen, 3);
}

// A blob that ends before its values fails the load with the step's log line and keeps
// only what was read; a NULL blob is an empty list.
TEST_F(PgTreeTest, ShortAndNullBlobs) {
  struct Case {
    const char* name;
    const char* col;
    Segments segs;
    const char* logLine;
  };
  const Case cases[] = {
      {"count only", "LST_PZ", {U32(5), U32(3), U32(1008), U32(0)}, "GET_DATA_T. isc_get_segment. blob_seg_len: 0   cnt_Bytes: 4:"},
      {"half a value", "LST_PZ", {U32(1), U32(3), std::string("\xF0\x03", 2)},
       "GET_DATA_T. isc_get_segment. blob_seg_len: 2   cnt_Bytes: 4:"},
      {"no length", "MRV_OBJS", {std::string("\x01", 1)}, "GET_DATA_T. isc_get_segment. blob_seg_len: 1   cnt_Bytes: 4:"},
      {"short text", "MRV_OBJS", {U32(10), "3,5"}, "GET_DATA. isc_get_segment. data_len: 10   cnt_Bytes: 3:"},
  };
  AddGroup(1, 0, "Первый");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DB_Exe("UPDATE PG SET LST_PZ = NULL, MRV_OBJS = NULL"));
    StoreBlob(c.col, 1, c.segs);
    EXPECT_FALSE(LoadPG());
    EXPECT_TRUE(Logged(c.logLine));
    T_ELEM_PG* g = Group(1);
    ASSERT_NE(g, nullptr);
    EXPECT_LE(g->Data.list_AO.GetCnt(), 1u);
    EXPECT_EQ(static_cast<std::size_t>(g->Data.MRV_ObjsLen), std::strlen(g->Data.MRV_Objs));
  }
  EXPECT_STREQ(Group(1)->Data.MRV_Objs, "3,5");

  ASSERT_TRUE(DB_Exe("UPDATE PG SET LST_PZ = NULL, MRV_OBJS = NULL"));
  ASSERT_TRUE(LoadPG());
  EXPECT_EQ(Group(1)->Data.list_AO.GetCnt(), 0u);
  EXPECT_EQ(Group(1)->Data.MRV_ObjsLen, 0);
  EXPECT_EQ(Group(1)->Data.cnt_AO, 0);
}

// The working-time objects never grow past their 8191 characters: a longer stored list
// keeps its first whole ids, and ids that no longer fit are left out when it is made.
TEST_F(PgTreeTest, WorkingTimeObjectsStayWithinTheirBuffer) {
  AddGroup(1, 0, "Большой");
  std::string text;
  for (int i = 0; text.size() < 9000; i++) text += (i ? "," : "") + std::to_string(1000000 + i);
  StoreBlob("MRV_OBJS", 1, {U32(static_cast<DWORD>(text.size())), text});
  ASSERT_TRUE(LoadPG());
  T_ELEM_PG* g = Group(1);
  const std::size_t len = std::strlen(g->Data.MRV_Objs);
  EXPECT_EQ(static_cast<std::size_t>(g->Data.MRV_ObjsLen), len);
  EXPECT_LE(len, 8191u);
  EXPECT_GT(len, 8180u);
  EXPECT_EQ(text.compare(0, len, g->Data.MRV_Objs), 0);
  EXPECT_EQ(text[len], ',');

  for (DWORD i = 0; i < 1000; i++) AddPermission(g, 4000000000u + i, PG_AO_MRV_MARK, 0);
  MakeMRV_Objs(g);
  const std::string made = g->Data.MRV_Objs;
  EXPECT_EQ(made.size(), static_cast<std::size_t>(g->Data.MRV_ObjsLen));
  EXPECT_LE(made.size(), 8191u);
  EXPECT_EQ(made.size() % 11, 10u);  // whole ten-digit ids with their commas
  EXPECT_EQ(made.substr(0, 21), "4000000000,4000000001");
  EXPECT_TRUE(Logged("MakeMRV_Objs. Подразделение 1 «Большой»: объекты учёта с 4000000744 (256) не вошли"));
}

// A group without a row ID writes nothing: ID 0 would reach every row's blob.
TEST_F(PgTreeTest, GroupWithoutRowIdWritesNothing) {
  AddGroup(1, 0, "Настоящий");
  StoreBlob("LST_PZ", 1, {U32(0)});
  T_ELEM_PG e;
  T_ELEM_PG* g = AddPG(&e, nullptr);
  ASSERT_NE(g, nullptr);
  AddPermission(g, 3, 0, 0);
  EXPECT_FALSE(SavePG_PZ(g));
  EXPECT_FALSE(SavePG());
  EXPECT_EQ(Blob("LST_PZ", 1), (Segments{U32(0)}));
  EXPECT_TRUE(Blob("MRV_OBJS", 1).empty());
  EXPECT_TRUE(Logged("SavePG_PZ. PG ID 0"));
}

}  // namespace
