// The whole generation-0 load of a small installation built by hand: six device files,
// Data\HW_AP.dat, Data\PZ.dat and a base-schema database with groups, persons and their
// blobs. Every link the readers make is checked, and the converter's log of the load is
// compared line by line.
#include <cstring>
#include <string>
#include <vector>

#include "rebaser_db_support.h"

namespace {

using namespace gen0;
using rbtest::Line;
using rbtest::Next;

using rbtest::Segments;

// The fixture only lays down the input; the test body runs the loaders itself, so it can empty the
// log in between. Ids and numbers written here reappear in the expectations, so change both
// together.
class Load0 : public rbtest::Gen0DbTest {
 protected:
  void Installation() {
    Write("Data/HW_COM.dat", ListFile(2, 1236, {Com(1)}));
    // Slot 0 gets 3001 and 1, slot 1 gets 3002 and 2: the same pairs as in the two QX_UDP records
    // below, so each slot has one controller to resolve to.
    Rec eth = Eth(1, 7001).W(92, 2);
    eth.W(EthSlot(0, 0), 3001).W(EthSlot(0, 0) + 4, 1).W(EthSlot(0, 1), 3002).W(EthSlot(0, 1) + 4, 2);
    Write("Data/HW_ETH.dat", ListFile(2, 736, {eth}));
    Write("Data/HW_QX_RS485.dat", ListFile(2, 308, {QxRs485(1)}));
    Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 3001, 1), QxUdp(2, 3002, 2)}));
    Write("Data/HW_PLX.dat", ListFile(2, 216, {Plx(1, 5001)}));
    Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 6001)}));
    // Building → Floor → three doors, and a turnstile on the building itself.
    Write("Data/HW_AP.dat", ListFile(7, 324,
                                     {Ap(1, 0, u"Здание", -1, 0, true, 0, 0), Ap(2, 0, u"Этаж 1", 1, 1, true, 0, 0),
                                      Ap(6, 4, u"Турникет", 1, 1, false, 1, STALE),
                                      Ap(3, 2, u"Дверь 1", 2, 2, false, 1, STALE), Ap(4, 2, u"Дверь 2", 2, 2, false, 2, STALE),
                                      Ap(5, 3, u"Ворота", 2, 2, false, 1, STALE)}));
    // Zone 1 names access element 2, the floor. Zone 2 names none and announces two devices, so
    // its list behind the records holds two entries and zone 1's is empty.
    Write("Data/PZ.dat", ListFile(3, 348, {Zone(1, 1008, u"Этаж 1", 2, 0), Zone(2, 1001, u"Весь объект", 0, 2)}) +
                             ZoneDevices({{}, {ZoneDev(1, 4, 2), ZoneDev(1, 3, 0)}}));
    // The child group's row comes first.
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (11, 10, 'Охрана', 1, 1)");
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Офис', 1, 1)");
    for (const char* p : {"(10, 'Иванов')", "(10, 'Петров')", "(11, 'Сидоров')"})
      Exe(std::string("INSERT INTO STAFF (ID_GROUP, SURNAME) VALUES ") + p);
    // The length comes before the text: 3 for the three bytes of "1,2", and 0 alone for group 11,
    // which has none.
    Blob(10, "MRV_OBJS", Segments().V(3).T("1,2"));
    // One entry: zone 1, type 1008, parameter 2.
    Blob(10, "LST_PZ", Segments().V(1).V(1).V(1008).V(2));
    Blob(11, "MRV_OBJS", Segments().V(0));
    // One entry for zone 2 of type 1001 with parameter 0, then 2 devices of three values each: id
    // 1, type 4, MRV_type 2, and id 1, type 3, MRV_type 0.
    Blob(11, "LST_PZ", Segments().V(1).V(2).V(1001).V(0).V(2).V(1).V(4).V(2).V(1).V(3).V(0));
  }
};

TEST_F(Load0, WholeInstallationWithEveryLink) {
  Installation();
  LogOpen(nullptr, false);  // the log of the load alone
  // The order matters: zones link to access elements and devices, and groups link to zones and
  // devices, so the targets must be in their lists first.
  ASSERT_TRUE(LoadHW_Cnfg_0());
  ASSERT_TRUE(LoadPZ_0());
  ASSERT_TRUE(LoadPG_0());
  // The whole log is compared, so one extra report from a loader fails the test. COM and QX_RS485
  // get no line although they load, hence the direct counts below.
  EXPECT_EQ(Log(), Line("Loaded:") + Line("ETH: 1") + Line("QX_UDP: 2") + Line("PLX_UDP: 1") + Line("ZRG_UDP: 1") +
                       Line("AP: 6") + Line("PZ: 2"));

  EXPECT_EQ(DevList_COM_0.GetCnt(), 1u);
  EXPECT_EQ(DevList_QX_RS485_0.GetCnt(), 1u);
  auto* qx1 = static_cast<T_DEV_DATA_QX_UDP_0*>(DevList_QX_UDP_0.GetFirst());
  auto* qx2 = Next<T_DEV_DATA_QX_UDP_0>(qx1);
  auto* plx = static_cast<T_DEV_DATA_0*>(DevList_PLX_0.GetFirst());
  auto* zrg = static_cast<T_DEV_DATA_0*>(DevList_ZRG_0.GetFirst());
  const auto& slots = static_cast<T_DEV_DATA_ETH_0*>(DevList_ETH_0.GetFirst())->DevData.ChData[0].QX_DevData;
  EXPECT_EQ(EthSlotDev(slots[0]), qx1);
  EXPECT_EQ(EthSlotDev(slots[1]), qx2);

  // The vector keeps file order, not id order: ap[2] is id 6, the turnstile, and ap[3] is id 3.
  std::vector<T_ELEM_AP_0*> ap;
  for (auto* p = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst()); p; p = Next<T_ELEM_AP_0>(p)) ap.push_back(p);
  ASSERT_EQ(ap.size(), 6u);
  T_ELEM_AP_0 *building = ap[0], *floor = ap[1], *turnstile = ap[2], *door1 = ap[3], *door2 = ap[4], *gate = ap[5];
  EXPECT_EQ(building->pFChild.get(), floor);
  EXPECT_EQ(floor->pPE.get(), building);
  EXPECT_EQ(turnstile->pPE.get(), building);
  EXPECT_EQ(floor->pFChild.get(), door1);
  for (T_ELEM_AP_0* d : {door1, door2, gate}) EXPECT_EQ(d->pPE.get(), floor);
  // Type and id together pick the device. Door 1, the gate and the turnstile all store id 1 but
  // have types 2, 3 and 4, so each must reach a different list, whatever link was stored.
  EXPECT_EQ(door1->uData.Dev.pDev.get(), qx1);
  EXPECT_EQ(door2->uData.Dev.pDev.get(), qx2);
  EXPECT_EQ(gate->uData.Dev.pDev.get(), plx);
  EXPECT_EQ(turnstile->uData.Dev.pDev.get(), zrg);
  for (T_DEV_DATA_0* d : {static_cast<T_DEV_DATA_0*>(qx1), static_cast<T_DEV_DATA_0*>(qx2), plx, zrg})
    EXPECT_EQ(d->RunTime[0] | d->RunTime[1], 0u);

  auto* zFloor = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst());
  auto* zAll = Next<T_ELEM_PZ_0>(zFloor);
  EXPECT_EQ(floor->uData.PZ.pPZ.get(), zFloor);
  EXPECT_EQ(building->uData.PZ.pPZ.get(), nullptr);
  ASSERT_EQ(zAll->Data.DevList.GetCnt(), 2u);
  auto* zd = static_cast<T_PZ_DEV_0*>(zAll->Data.DevList.GetFirst());
  EXPECT_EQ(zd->pDev.get(), zrg);
  EXPECT_EQ(Next<T_PZ_DEV_0>(zd)->pDev.get(), plx);

  // The office comes first in the tree although its row was inserted after its child's.
  auto* office = static_cast<T_ELEM_PG_0*>(Tree_PG_0.GetFirst());
  auto* guards = Next<T_ELEM_PG_0>(office);
  ASSERT_NE(guards, nullptr);
  EXPECT_EQ(std::u16string(office->Txt), u"Офис");
  EXPECT_EQ(guards->pPE.get(), office);
  EXPECT_EQ(office->Data.cnt_P, 2);
  EXPECT_EQ(guards->Data.cnt_P, 1);
  EXPECT_STREQ(office->Data.MRV_Objs, "1,2");
  auto* e1 = static_cast<T_ELEM_PG_PZ_0*>(office->Data.list_PZ.GetFirst());
  ASSERT_NE(e1, nullptr);
  EXPECT_EQ(e1->pData.get(), zFloor);
  EXPECT_EQ(e1->PrmLo, 2);
  auto* e2 = static_cast<T_ELEM_PG_PZ_0*>(guards->Data.list_PZ.GetFirst());
  ASSERT_NE(e2, nullptr);
  EXPECT_EQ(e2->pData.get(), zAll);
  ASSERT_EQ(e2->DevList.GetCnt(), 2u);
  auto* gd = static_cast<T_PZ_DEV_0*>(e2->DevList.GetFirst());
  EXPECT_EQ(gd->pDev.get(), zrg);
  EXPECT_EQ(gd->MRV_type, 2u);
  EXPECT_EQ(Next<T_PZ_DEV_0>(gd)->pDev.get(), plx);
}

}  // namespace
