// The generation-0 person groups on a base-schema database of the test engine: rows in any
// order linked under their parents, staff counts, the zone-list blob of 4-byte segments with
// its zones and devices, the working-time blob with its bound, and the failures that end the
// load (a blob ending early, the third group's blob, a group with ID 0 reads no blob).
#include <cstring>
#include <string>
#include <vector>

#include "rebaser_db_support.h"

namespace {

using namespace gen0;
using rbtest::Next;

using rbtest::Segments;

class Pg0 : public rbtest::Gen0DbTest {
 protected:
  static void Group(int id, int parent, const char* name, int type, int cntPz) {
    char sql[256];
    std::snprintf(sql, sizeof sql, "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (%i, %i, '%s', %i, %i)", id,
                  parent, name, type, cntPz);
    Exe(sql);
  }
  static void Staff(int group, int n) {
    for (int i = 0; i < n; i++) {
      char sql[96];
      std::snprintf(sql, sizeof sql, "INSERT INTO STAFF (ID_GROUP, SURNAME) VALUES (%i, 'P%i')", group, i);
      ASSERT_TRUE(DB_Exe(sql));
    }
  }
  static void EmptyMrv(int id) { Blob(id, "MRV_OBJS", Segments().V(0)); }

  // Two zones: 3 of one location, 5 of type 1001 with devices; a ZRG and a QX_UDP device.
  void HardwareAndZones() {
    Write("Data/HW_ZRG.dat", ListFile(3, 240, {Zrg(2, 41)}));
    Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 31, 1)}));
    Write("Data/HW_AP.dat", ListFile(9, 324, {Ap(4, 0, u"Этаж", -1, 0, false, 0, 0)}));
    Write("Data/PZ.dat", ListFile(12, 348, {Zone(3, 1008, u"Этаж", 4, 0), Zone(5, 1001, u"Все", 0, 0)}) +
                             ZoneDevices({{}, {}}));
    ASSERT_TRUE(LoadHW_Cnfg_0());
    ASSERT_TRUE(LoadPZ_0());
  }

  static std::vector<T_ELEM_PG_0*> Groups() {
    std::vector<T_ELEM_PG_0*> g;
    for (auto* p = static_cast<T_ELEM_PG_0*>(Tree_PG_0.GetFirst()); p; p = Next<T_ELEM_PG_0>(p)) g.push_back(p);
    return g;
  }
  static T_ELEM_PG_0* ById(DWORD id) {
    for (T_ELEM_PG_0* g : Groups())
      if (g->Data.ID == id) return g;
    return nullptr;
  }
};

// Rows come child first: still each under its parent, no report. A row naming a missing
// parent becomes a root with the report. Names as stored (Windows-1251), NULL gives "-",
// TYPE's low 16 bits, staff counts per group.
TEST_F(Pg0, GroupsLinkedWhateverTheRowOrder) {
  HardwareAndZones();
  Group(30, 20, "Участок ''А''", 5, 0);
  Group(20, 10, "Цех", 5, 0);
  Group(10, 0, "Завод", 1, 0);
  Group(40, 99, "Сирота", 2, 0);
  ASSERT_TRUE(DB_Exe("INSERT INTO PG (ID, ID_PARENT, TYPE) VALUES (50, 0, 3)"));
  for (int id : {10, 20, 30, 40, 50}) {
    EmptyMrv(id);
    Blob(id, "LST_PZ", Segments().V(0));
  }
  Staff(20, 3);
  Staff(30, 1);
  ASSERT_TRUE(LoadPG_0());
  ASSERT_EQ(Groups().size(), 5u);
  T_ELEM_PG_0 *g10 = ById(10), *g20 = ById(20), *g30 = ById(30), *g40 = ById(40), *g50 = ById(50);
  ASSERT_TRUE(g10 && g20 && g30 && g40 && g50);
  EXPECT_EQ(g20->pPE.get(), g10);
  EXPECT_EQ(g30->pPE.get(), g20);
  EXPECT_EQ(g30->Level, 2);
  EXPECT_EQ(std::u16string(g30->Txt), u"Участок 'А'");
  EXPECT_EQ(g30->EDT, 5u);
  EXPECT_EQ(g20->Data.cnt_P, 3);
  EXPECT_EQ(g30->Data.cnt_P, 1);
  EXPECT_EQ(g40->pPE.get(), nullptr);
  EXPECT_EQ(g40->Data.db_parent_id, 0u);
  EXPECT_EQ(std::u16string(g50->Txt), u"-");
  const std::string log = Log();
  EXPECT_EQ(log.find("!!! "), log.rfind("!!! ")) << "one report, for the missing parent: " << log;
  EXPECT_NE(log.find("GetRowData_PG_0 \r\npE_PG_parent != 0"), std::string::npos) << log;
}

// The zone list: an entry of a location zone is three values, another zone's entry carries its
// devices (a type 5 device dropped), an unknown zone consumes its three values only; the
// working-time text as written.
TEST_F(Pg0, ZoneListAndWorkingTimeBlobs) {
  HardwareAndZones();
  Group(7, 0, "Охрана", 1, 3);
  Blob(7, "MRV_OBJS", Segments().V(7).T("3,17,42"));
  Blob(7, "LST_PZ", Segments()
                        .V(3)
                        .V(3).V(1008).V(327683)                                         // location zone
                        .V(77).V(1001).V(1)                                             // no such zone
                        .V(5).V(1001).V(0).V(3).V(2).V(4).V(9).V(1).V(2).V(2).V(9).V(5).V(0));  // 3 devices
  ASSERT_TRUE(LoadPG_0());
  T_ELEM_PG_0* g = ById(7);
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->Data.MRV_Objs, "3,17,42");
  EXPECT_EQ(g->Data.MRV_Objs_len, 7u);
  ASSERT_EQ(g->Data.list_PZ.GetCnt(), 2u);
  auto* e1 = static_cast<T_ELEM_PG_PZ_0*>(g->Data.list_PZ.GetFirst());
  auto* e2 = Next<T_ELEM_PG_PZ_0>(e1);
  EXPECT_EQ(e1->iE, 3u);
  EXPECT_EQ(e1->pData.get(), List_PZ_0.GetFirst());
  EXPECT_EQ(e1->PrmLo, 3);
  EXPECT_EQ(e1->PrmHi, 5);
  EXPECT_EQ(e1->DevList.GetCnt(), 0u);
  EXPECT_EQ(e2->iE, 5u);
  ASSERT_EQ(e2->DevList.GetCnt(), 2u);
  auto* d1 = static_cast<T_PZ_DEV_0*>(e2->DevList.GetFirst());
  EXPECT_EQ(d1->pDev.get(), DevList_ZRG_0.GetFirst());
  EXPECT_EQ(d1->MRV_type, 9u);
  EXPECT_EQ(Next<T_PZ_DEV_0>(d1)->pDev.get(), DevList_QX_UDP_0.GetFirst());
  EXPECT_NE(Log().find("ReadPG_PZ_Data_0 \r\npE_PZ != 0"), std::string::npos);
  EXPECT_NE(Log().find("ReadPG_PZ_Data_0 \r\nPZ_Dev.pDev != 0"), std::string::npos);
}

// Values are read as a stream: several values in one segment read the same; a blob that ends
// inside an entry fails with the step's report, keeps what was appended, and ends the load.
TEST_F(Pg0, BlobEndingEarlyFailsTheLoad) {
  HardwareAndZones();
  for (int id : {1, 2, 3, 4}) Group(id, 0, ("G" + std::to_string(id)).c_str(), 1, 1);
  for (int id : {1, 2, 3, 4}) {
    EmptyMrv(id);
    Staff(id, 1);
  }
  Blob(1, "LST_PZ", Segments().T(U32(1) + U32(3) + U32(1008) + U32(0)));
  Blob(2, "LST_PZ", Segments().V(1).V(3).V(1008).V(0));
  Blob(3, "LST_PZ", Segments().V(2).V(3).V(1008).V(0).V(5));
  Blob(4, "LST_PZ", Segments().V(1).V(3).V(1008).V(0));
  EXPECT_FALSE(LoadPG_0());
  const std::vector<T_ELEM_PG_0*> g = Groups();
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0]->Data.list_PZ.GetCnt(), 1u);
  EXPECT_EQ(g[1]->Data.list_PZ.GetCnt(), 1u);
  EXPECT_EQ(g[2]->Data.list_PZ.GetCnt(), 1u) << "appended before the failure";
  EXPECT_EQ(g[3]->Data.list_PZ.GetCnt(), 0u);
  EXPECT_EQ(g[3]->Data.cnt_P, 0) << "nothing read for the groups after it";
  const std::string log = Utf8FromCp1251(Log());
  const std::string report = "blob_seg_len: 0   cnt_Bytes: 4:\r\n";
  const std::size_t at = log.find(report);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_NE(log.find("GET_DATA_T\r\n\t ReadPG_PZ_Data_0. \"isc_get_segment\"\r\n\r\n\t ", at), std::string::npos) << log;
}

// A working-time text of 8191 bytes fits; one of 8192 is refused without writing past the
// buffer; a group with ID 0 reads no blob (it would read every row's).
TEST_F(Pg0, WorkingTimeBoundAndRowZero) {
  HardwareAndZones();
  Group(1, 0, "A", 1, 0);
  Group(2, 0, "B", 1, 0);
  Blob(1, "MRV_OBJS", Segments().V(8191).T(std::string(8191, '7')));
  Blob(1, "LST_PZ", Segments().V(0));
  Blob(2, "MRV_OBJS", Segments().V(8192).T(std::string(8192, '8')));
  EXPECT_FALSE(LoadPG_0());
  EXPECT_EQ(ById(1)->Data.MRV_Objs_len, 8191u);
  EXPECT_EQ(ById(1)->Data.MRV_Objs[8191], 0);
  EXPECT_EQ(ById(2)->Data.MRV_Objs_len, 0u);
  EXPECT_NE(Log().find("ReadPG_MRV_Data_0: group 2, 8192 bytes of working-time objects, more than 8191"), std::string::npos);

  ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
  Group(0, 0, "Zero", 1, 0);
  Group(5, 0, "Five", 1, 1);
  Blob(0, "LST_PZ", Segments().V(9));
  Blob(5, "LST_PZ", Segments().V(1).V(3).V(1008).V(0));
  EmptyMrv(5);
  ASSERT_TRUE(LoadPG_0());
  EXPECT_EQ(ById(0)->Data.list_PZ.GetCnt(), 0u);
  EXPECT_EQ(ById(5)->Data.list_PZ.GetCnt(), 1u);
  EXPECT_NE(Log().find("LoadPG_0: group \"Zero\" has ID 0, its blobs are not read"), std::string::npos) << Log();
}

}  // namespace
