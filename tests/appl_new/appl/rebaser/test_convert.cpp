// The device and tree stages of the conversion on generation-0 files built by hand: the field
// map and type repair of the device records (checked at the byte offsets of the current
// layout), the next ids, the ETH slots bound to the converted controllers, the access-object
// tree with its access points and device links; and the converted files read back by the
// system's own ".dat" readers and link steps without one failed check.
#include <cstring>
#include <string>
#include <vector>

#include "appl_new/appl/funct/funct.h"
#include "convert.h"
#include "prj/data/hw_cnfg.h"
#include "rebaser_test_support.h"

namespace {

using namespace gen0;
using rbtest::Next;

DWORD At(const void* rec, std::size_t off) {
  DWORD v;
  std::memcpy(&v, static_cast<const char*>(rec) + off, 4);
  return v;
}
std::string Bytes(const void* rec, std::size_t off, std::size_t n) {
  return std::string(static_cast<const char*>(rec) + off, n);
}

class Conv : public rbtest::Gen0Test {
 protected:
  void TearDown() override {
    ClearConverted();
    Gen0Test::TearDown();
  }
  int Reports() const {
    const std::string log = Log();
    int n = 0;
    for (std::size_t p = log.find("!!! "); p != std::string::npos; p = log.find("!!! ", p + 1)) n++;
    return n;
  }
  bool Reported(const char* text) const { return Log().find(text) != std::string::npos; }
  void LoadHw() {
    ASSERT_TRUE(LoadHW_Cnfg_0());
    LogOpen(nullptr, false);  // the conversion's log alone
  }
};

// QX_UDP: the common part and the connection block, time table and door sensor copied, the
// parameter values left unset; a serial number only in Vals.SN moves into the connection.
// The types: a zero one takes the other, two different ones both stay (and the checks after
// the insertion report them). The next id is the larger of the source's and the inserted.
TEST_F(Conv, QxUdpFieldMapTypeRepairAndNextId) {
  Rec a = QxUdp(1, 3001, 4)
              .W(24, 0)
              .W(88, 0x1234)
              .W(176, 0x0A000001u)
              .W(184, 2)
              .W(200, 0x0201)
              .W(260, 0xCAFE)
              .W(332, 1)
              .W(60, 0xBEEF);
  Rec b = QxUdp(2, 3002, 5).W(4, 0).W(160, 4002);
  Rec c = QxUdp(7, 3003, 6).W(24, 3);
  Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {a, b, c}));
  Write("Data/HW_QX_RS485.dat", ListFile(9, 308, {QxRs485(4)}));
  LoadHw();
  ConvertDevices();
  ASSERT_EQ(DevList_QX_UDP.GetCnt(), 3u);
  EXPECT_EQ(DevList_QX_UDP.GetNextId(), 8u);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 0u);
  EXPECT_EQ(DevList_QX_RS485.GetNextId(), 9u);
  EXPECT_EQ(DevList_ETH.GetNextId(), 1u);

  auto* q1 = DevList_QX_UDP.GetFirst();
  auto* q2 = Next<LIST_ELEM>(q1);
  auto* q3 = Next<LIST_ELEM>(q2);
  EXPECT_EQ(At(q1, 0), 1u);
  EXPECT_EQ(At(q1, 4), 2u);
  EXPECT_EQ(At(q1, 52), 2u);  // Data.Type repaired from EDT
  EXPECT_EQ(Bytes(q1, 44, 48).substr(12), a.b.substr(28, 36));
  EXPECT_EQ(At(q1, 44 + 44), 0xBEEFu);                     // Data.lLocation with the common part
  EXPECT_EQ(Bytes(q1, 96, 80), std::string(80, '\xFF'));   // Vals unset
  EXPECT_EQ(Bytes(q1, 176 + 8, 32), a.b.substr(168, 32));  // Vals_QX_ETH_CONN after SN
  EXPECT_EQ(At(q1, 176), 3001u);                           // SN from Vals.SN
  EXPECT_EQ(Bytes(q1, 216, 130), a.b.substr(200, 130));
  EXPECT_EQ(At(q1, 348), 1u);
  EXPECT_EQ(At(q1, 92), 0u);      // pE_AP
  EXPECT_EQ(At(q2, 4), 2u);       // EDT repaired from Data.Type
  EXPECT_EQ(At(q2, 176), 4002u);  // a connection SN of its own stays
  EXPECT_EQ(At(q3, 4), 2u);
  EXPECT_EQ(At(q3, 52), 3u);
  EXPECT_EQ(Reports(), 5);
  EXPECT_TRUE(Reported("eDevData_QX_UDP.Data.Type == DEV_TYPE_QX_UDP"));

  ClearConverted();
  rbtest::ClearLists0();
  Write("Data/HW_QX_UDP.dat", ListFile(20, 336, {QxUdp(2, 3002, 5)}));
  LoadHw();
  ConvertDevices();
  EXPECT_EQ(DevList_QX_UDP.GetNextId(), 20u);
}

// ETH: every slot of a channel that has controllers, bound to the converted controller of its
// serial number; a slot without address is copied unbound; a channel without controllers
// has empty slots whatever it held. PLX and ZRG keep their connection blocks only.
TEST_F(Conv, EthSlotsPlxAndZrg) {
  Rec eth = Eth(3, 7001).W(80, 0x0100007F).W(92, 2);
  eth.W(EthSlot(0, 0), 3001).W(EthSlot(0, 0) + 4, 1);
  eth.W(EthSlot(0, 5), 3002).W(EthSlot(0, 5) + 4, 7);  // found, on another address: reported, bound
  eth.W(EthSlot(0, 6), 3003).W(EthSlot(0, 6) + 4, 0);
  eth.W(EthSlot(1, 2), 3001).W(EthSlot(1, 2) + 4, 1);  // channel 1 has no controllers
  Write("Data/HW_ETH.dat", ListFile(4, 736, {eth}));
  Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 3001, 1), QxUdp(2, 3002, 2)}));
  Write("Data/HW_PLX.dat", ListFile(6, 216, {Plx(5, 5001).W(84, 0x42).W(164, 0x0A000005u)}));
  Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 6001).W(188, 0x0A000006u)}));
  LoadHw();
  ConvertDevices();
  ASSERT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(DevList_ETH.GetNextId(), 4u);
  auto* e = static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  auto* q1 = DevList_QX_UDP.Find(1);
  auto* q2 = DevList_QX_UDP.Find(2);
  EXPECT_EQ(At(e, 96), 0x0100007Fu);
  EXPECT_EQ(At(e, 696), 7001u);
  const auto& ch0 = e->DevData.ChData[0];
  EXPECT_EQ(ch0.NumOfQX_Devs, 2u);
  EXPECT_EQ(ch0.QX_DevData[0].pDevData.get(), q1);
  EXPECT_EQ(ch0.QX_DevData[5].pDevData.get(), q2);
  EXPECT_EQ(ch0.QX_DevData[5].iDev, 7u);
  EXPECT_EQ(ch0.QX_DevData[6].SN, 3003u);
  EXPECT_EQ(ch0.QX_DevData[6].pDevData.get(), nullptr);
  EXPECT_EQ(ch0.QX_DevData[1].SN, DEV_VAL_NONE);
  const auto& ch1 = e->DevData.ChData[1];
  EXPECT_EQ(ch1.NumOfQX_Devs, 0u);
  EXPECT_EQ(ch1.QX_DevData[2].SN, DEV_VAL_NONE);
  EXPECT_EQ(ch1.QX_DevData[2].iDev, DEV_VAL_NONE);
  EXPECT_EQ(ch1.QX_DevData[2].pDevData.get(), nullptr);
  EXPECT_TRUE(Reported("pDevData_QX_UDP->DevData.Vals_QX_ETH_CONN.I_DEV.Val"));

  auto* plx = DevList_PLX.Find(5);
  ASSERT_NE(plx, nullptr);
  EXPECT_EQ(DevList_PLX.GetNextId(), 6u);
  EXPECT_EQ(Bytes(plx, 96, 80), std::string(80, '\xFF'));
  EXPECT_EQ(At(plx, 176), 5001u);
  EXPECT_EQ(At(plx, 180), 0x0A000005u);
  auto* zrg = DevList_ZRG.Find(1);
  ASSERT_NE(zrg, nullptr);
  EXPECT_EQ(Bytes(zrg, 96, 104), std::string(104, '\xFF'));
  EXPECT_EQ(At(zrg, 200), 6001u);
  EXPECT_EQ(At(zrg, 204), 0x0A000006u);
}

// Building → Floor → Door, a turnstile on the building; dropped without a report: a QX_RS485
// point (its controller is not converted) and a point under a point; reported: a location
// under a point, and a root point, which becomes a root object with its device type.
TEST_F(Conv, AccessObjectTree) {
  Write("Data/HW_QX_UDP.dat", ListFile(2, 336, {QxUdp(1, 3001, 1).W(16, 3)}));
  Write("Data/HW_QX_RS485.dat", ListFile(2, 308, {QxRs485(1).W(16, 7)}));
  Write("Data/HW_PLX.dat", ListFile(3, 216, {Plx(1, 5001).W(16, 8), Plx(2, 5002).W(16, 10)}));
  Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 6001).W(16, 6)}));
  Write("Data/HW_AP.dat",
        ListFile(11, 324,
                 {Ap(1, 0, u"Здание", -1, 0, true, 0, 0), Ap(10, 3, u"Ворота", -1, 0, false, 2, STALE),
                  Ap(2, 0, u"Этаж", 1, 1, true, 0, 0), Ap(6, 4, u"Турникет", 1, 1, false, 1, STALE),
                  Ap(3, 2, u"Дверь", 2, 2, true, 1, STALE), Ap(7, 1, u"Шкаф", 2, 2, false, 1, STALE),
                  Ap(8, 3, u"Калитка", 3, 3, false, 1, STALE), Ap(9, 0, u"Чулан", 3, 3, false, 0, 0)}));
  LoadHw();
  ConvertDevices();
  ConvertTree();
  EXPECT_EQ(Reports(), 2);
  EXPECT_TRUE(Reported("pE_AP_0->EDT == HW_CNFG_IT_LOCATION"));
  EXPECT_TRUE(Reported("(pAO != 0) && (pAO->Level == pE_AP_0->Level)"));

  ASSERT_EQ(Tree_AO.GetCnt(), 3u);
  EXPECT_EQ(Tree_AO.GetNextId(), 11u);
  auto* building = static_cast<T_ELEM_AO*>(Tree_AO.Find(1));
  auto* gate = static_cast<T_ELEM_AO*>(Tree_AO.Find(10));
  auto* floor = static_cast<T_ELEM_AO*>(Tree_AO.Find(2));
  ASSERT_TRUE(building && gate && floor);
  EXPECT_EQ(std::u16string(floor->Txt), u"Этаж");
  EXPECT_EQ(floor->pPE.get(), building);
  EXPECT_EQ(floor->Level, 1);
  EXPECT_EQ(gate->EDT, 3u);
  EXPECT_EQ(gate->Level, 0);
  EXPECT_EQ(gate->list_AP.GetCnt(), 0u);

  ASSERT_EQ(floor->list_AP.GetCnt(), 1u);
  auto* door = static_cast<T_ELEM_AP_DEV*>(floor->list_AP.GetFirst());
  auto* qx = static_cast<T_DEV_DATA*>(DevList_QX_UDP.Find(1));
  EXPECT_EQ(door->iE, 3u);
  EXPECT_EQ(door->EDT, 2u);
  EXPECT_EQ(std::u16string(door->Txt), u"Дверь");
  EXPECT_EQ(door->Data.iDev, 1u);
  EXPECT_EQ(door->Data.pDev.get(), qx);
  EXPECT_EQ(door->Data.iAO, 2u);
  EXPECT_EQ(door->Data.pAO.get(), floor);
  EXPECT_EQ(qx->pE_AP.get(), door);
  EXPECT_EQ(qx->Data.iAP, 3u);
  EXPECT_EQ(qx->Data.iAO, 2u);
  EXPECT_EQ(floor->list_AP.GetNextId(), 4u);

  ASSERT_EQ(building->list_AP.GetCnt(), 1u);
  auto* turnstile = static_cast<T_ELEM_AP_DEV*>(building->list_AP.GetFirst());
  auto* zrg = static_cast<T_DEV_DATA*>(DevList_ZRG.Find(1));
  EXPECT_EQ(turnstile->Data.pDev.get(), zrg);
  EXPECT_EQ(zrg->Data.iAO, 1u);
  EXPECT_EQ(zrg->Data.iAP, 6u);
  EXPECT_EQ(static_cast<T_DEV_DATA*>(DevList_PLX.Find(1))->pE_AP.get(), nullptr);
}

// A small converted installation saved, read back by the system's ".dat" readers and linked
// by its own link steps: every link made, no failed check.
TEST_F(Conv, ConvertedFilesReadBackByTheSystemWithoutAReport) {
  Rec eth = Eth(1, 7001).W(92, 2);
  eth.W(EthSlot(0, 0), 3001).W(EthSlot(0, 0) + 4, 1).W(EthSlot(0, 1), 3002).W(EthSlot(0, 1) + 4, 2);
  Write("Data/HW_ETH.dat", ListFile(2, 736, {eth}));
  Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 3001, 1).W(16, 3), QxUdp(2, 3002, 2).W(16, 4)}));
  Write("Data/HW_PLX.dat", ListFile(2, 216, {Plx(1, 5001).W(16, 5)}));
  Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 6001).W(16, 6)}));
  Write("Data/HW_COM.dat", ListFile(2, 1236, {Com(1)}));
  Write("Data/HW_AP.dat",
        ListFile(7, 324,
                 {Ap(1, 0, u"Здание", -1, 0, true, 0, 0), Ap(2, 0, u"Этаж", 1, 1, true, 0, 0),
                  Ap(6, 4, u"Турникет", 1, 1, false, 1, STALE), Ap(3, 2, u"Дверь 1", 2, 2, false, 1, STALE),
                  Ap(4, 2, u"Дверь 2", 2, 2, false, 2, STALE), Ap(5, 3, u"Ворота", 2, 2, false, 1, STALE)}));
  LoadHw();
  ConvertDevices();
  ConvertTree();
  ASSERT_TRUE(conv::SaveHW_Cnfg());
  ASSERT_TRUE(conv::ReplaceHW_Cnfg());
  ASSERT_EQ(Reports(), 0) << LogUtf8();
  ClearConverted();

  struct File {
    const char* name;
    DWORD type;
  };
  for (const File f : {File{"HW_COM", 8}, File{"HW_ETH", 7}, File{"HW_QX_RS485", 1}, File{"HW_QX_UDP", 2},
                       File{"HW_PLX", 3}, File{"HW_ZRG", 4}, File{"HW_MRVT1", 5}, File{"HW_MRVT2", 6}}) {
    std::FILE* pF = std::fopen((work_ + "/Data/" + f.name + ".dat").c_str(), "rb");
    ASSERT_NE(pF, nullptr) << f.name;
    ASSERT_TRUE(DevListOfType(f.type)->LoadDat(pF, f.type)) << f.name;
    std::fclose(pF);
  }
  std::FILE* pF = std::fopen((work_ + "/Data/HW_AO.dat").c_str(), "rb");
  ASSERT_NE(pF, nullptr);
  ASSERT_TRUE(OnLoadAO_Dat(pF, 3, &AO_Tree));
  std::fclose(pF);
  HW_LinkEthChannels();
  HW_LinkAccessPoints();
  EXPECT_EQ(Reports(), 0) << LogUtf8();

  EXPECT_EQ(DevList_COM_PORT.GetCnt(), 0u);
  ASSERT_EQ(DevList_QX_UDP.GetCnt(), 2u);
  auto* e = static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->DevData.ChData[0].QX_DevData[0].pDevData.get(), DevList_QX_UDP.Find(1));
  EXPECT_EQ(e->DevData.ChData[0].QX_DevData[1].pDevData.get(), DevList_QX_UDP.Find(2));
  ASSERT_EQ(AO_Tree.GetCnt(), 2u);
  auto* floor = static_cast<T_ELEM_AO*>(AO_Tree.Find(2));
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->pPE.get(), AO_Tree.Find(1));
  EXPECT_EQ(floor->list_AP.GetCnt(), 3u);
  for (DWORD type : {2u, 3u, 4u})
    for (LIST_ELEM* p = DevListOfType(type)->GetFirst(); p; p = p->pNE) {
      auto* d = static_cast<T_DEV_DATA*>(p);
      ASSERT_NE(d->pE_AP.get(), nullptr) << type << " " << d->iE;
      EXPECT_EQ(d->pE_AP->Data.pDev.get(), d);
    }
}

// The groups' zones as the access objects they cover, built from generation-0 groups and
// zones held in memory: two zones of one location give two entries (and count twice); a
// zone of a location that was not converted is left out; a zone of the whole installation
// (1002) gives one entry per object; a zone found under the entry's id that is not the
// entry's own is reported and converted from its own; a zone missing from the zone list
// is skipped; the working-time mark from the group's generation-0 text, the flag of a
// permission the editor makes; a group without row ID is not converted.
TEST_F(Conv, GroupZoneLists) {
  T_ELEM_AO o;
  o.EDT = HW_CNFG_IT_LOCATION;
  o.iE = 1;
  std::memcpy(o.Txt, u"Здание", sizeof u"Здание");
  auto* building = static_cast<T_ELEM_AO*>(Tree_AO.AddRoot(&o, sizeof o, true));
  o.iE = 2;
  std::memcpy(o.Txt, u"Этаж", sizeof u"Этаж");
  auto* floor = static_cast<T_ELEM_AO*>(Tree_AO.AddChild(&o, sizeof o, building, true));

  auto zone = [](C_LIST_0& list, DWORD iE, LONG type, LONG iAO) {
    T_ELEM_PZ_0 z;
    z.iE = iE;
    z.EDT = static_cast<DWORD>(type);
    z.Data.Type = type;
    z.Data.iAO = iAO;
    return static_cast<T_ELEM_PZ_0*>(list.Add(&z, sizeof z, true));
  };
  T_ELEM_PZ_0* z1 = zone(List_PZ_0, 1, PZ_TYPE_LOCATION, 2);
  T_ELEM_PZ_0* z2 = zone(List_PZ_0, 2, PZ_TYPE_LOCATION, 2);
  T_ELEM_PZ_0* z3 = zone(List_PZ_0, 3, PZ_TYPE_LOCATION, 99);
  T_ELEM_PZ_0* z4 = zone(List_PZ_0, 4, PZ_TYPE_ALLOWED_ALL, 0);
  C_LIST_0 other(OnDelPZ_0);
  T_ELEM_PZ_0* stranger = zone(other, 1, PZ_TYPE_LOCATION, 1);  // id of z1, not z1
  T_ELEM_PZ_0* missing = zone(other, 9, PZ_TYPE_LOCATION, 1);

  auto group = [](DWORD id, const char* mrv, std::initializer_list<T_ELEM_PZ_0*> zones) {
    T_ELEM_PG_0 rec;
    rec.Data.ID = id;
    std::snprintf(rec.Data.MRV_Objs, sizeof rec.Data.MRV_Objs, "%s", mrv);
    auto* g = static_cast<T_ELEM_PG_0*>(Tree_PG_0.AddRoot(&rec, sizeof rec));
    for (T_ELEM_PZ_0* z : zones) {
      T_ELEM_PG_PZ_0 e;
      e.iE = z->iE;
      e.pData = z;
      g->Data.list_PZ.Add(&e, sizeof e, true);
    }
  };
  group(10, "2,7", {z1, z2});
  group(20, "", {z3, z4, missing, stranger});
  group(0, "", {z1});
  group(40, "", {});
  ConvertGroups();

  ASSERT_EQ(ConvGroups.size(), 3u);
  struct Entry {
    DWORD iE;
    LONG mrv;
  };
  auto entries = [](const T_ELEM_PG& g) {
    std::vector<Entry> v;
    for (LIST_ELEM* p = g.Data.list_AO.GetFirst(); p; p = p->pNE) {
      auto* e = static_cast<T_ELEM_PG_AO*>(p);
      EXPECT_EQ(e->EDT, 1008u);
      EXPECT_EQ(e->Flags, 1);
      EXPECT_EQ(e->pAO->iE, e->iE);
      EXPECT_EQ(std::u16string(e->Txt), std::u16string(e->pAO->Txt));
      v.push_back({e->iE, e->MRV_Mark});
    }
    return v;
  };
  auto same = [](const std::vector<Entry>& a, const std::vector<Entry>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++)
      if (a[i].iE != b[i].iE || a[i].mrv != b[i].mrv) return false;
    return true;
  };
  EXPECT_EQ(ConvGroups[0]->Data.Id, 10u);
  EXPECT_EQ(ConvGroups[0]->iE, 1u);
  EXPECT_TRUE(same(entries(*ConvGroups[0]), {{2, 2}, {2, 2}}));
  EXPECT_EQ(ConvGroups[1]->Data.Id, 20u);
  EXPECT_TRUE(same(entries(*ConvGroups[1]), {{1, 0}, {2, 0}, {1, 0}}));
  EXPECT_EQ(ConvGroups[2]->Data.Id, 40u);
  EXPECT_EQ(ConvGroups[2]->Data.list_AO.GetCnt(), 0u);
  EXPECT_EQ(building->cnt_PG, 2);
  EXPECT_EQ(floor->cnt_PG, 3);

  EXPECT_EQ(Reports(), 1);
  EXPECT_TRUE(Reported("pE_PZ_0 == pPG_PZ_0->pData"));
  const std::string log = LogUtf8();
  EXPECT_NE(log.find("Group 20: zone 3 names no access object (99), left out"), std::string::npos);
  EXPECT_NE(log.find("Group 20: zone 4 of type 1002 becomes every access object (2)"), std::string::npos);
  EXPECT_NE(log.find("has ID 0, its zones are not converted"), std::string::npos);
}

}  // namespace
