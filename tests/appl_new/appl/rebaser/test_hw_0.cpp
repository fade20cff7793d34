// The generation-0 hardware readers on files built by hand: the six device lists with their
// log lines, the ETH channel slots bound, emptied or kept, the access points bound by their
// stored device flag, the pass zones with their device part, locations and default zones.
#include <string>
#include <vector>

#include "rebaser_test_support.h"

namespace {

using namespace gen0;
using rbtest::Line;
using rbtest::Next;

class Hw0 : public rbtest::Gen0Test {};

std::string Summary(unsigned eth, unsigned qx, unsigned plx, unsigned zrg) {
  return Line("Loaded:") + Line("ETH: " + std::to_string(eth)) + Line("QX_UDP: " + std::to_string(qx)) +
         Line("PLX_UDP: " + std::to_string(plx)) + Line("ZRG_UDP: " + std::to_string(zrg));
}

// Every file missing: six error entries in the order of the files, empty lists, the summary.
// Only the ZRG file: it alone is read, with its stored ids.
TEST_F(Hw0, DeviceListsAndTheirLogLines) {
  ASSERT_TRUE(LoadHW_list_0());
  const std::string log = LogUtf8();
  std::size_t at = 0;
  for (const char* name : {"HW_COM", "HW_ETH", "HW_QX_RS485", "HW_QX_UDP", "HW_PLX", "HW_ZRG"}) {
    at = log.find(std::string("LoadHW_list_0 \r\n\tData\\") + name + ".dat\r\nErr. #2(0x00000002)   \r\n", at);
    EXPECT_NE(at, std::string::npos) << name << "\n" << log;
  }
  EXPECT_EQ(Log().substr(Log().size() - Summary(0, 0, 0, 0).size()), Summary(0, 0, 0, 0));

  Write("Data/HW_ZRG.dat", ListFile(12, 240, {Zrg(4, 501), Zrg(9, 502), Zrg(10, 503)}));
  Write("Data/HW_COM.dat", ListFile(3, 1236, {Com(2)}));
  LogOpen(nullptr, false);
  ASSERT_TRUE(LoadHW_list_0());
  std::vector<DWORD> ids;
  for (LIST_ELEM* p = DevList_ZRG_0.GetFirst(); p; p = p->pNE) ids.push_back(p->iE);
  EXPECT_EQ(ids, (std::vector<DWORD>{4, 9, 10}));
  EXPECT_EQ(DevList_ZRG_0.GetNextId(), 12u);
  EXPECT_EQ(static_cast<T_ELEM_COM_0*>(DevList_COM_0.GetFirst())->Body[100], char(116 * 7)) << "kept as read";
  EXPECT_EQ(Log().substr(Log().size() - Summary(0, 0, 0, 3).size()), Summary(0, 0, 0, 3));
}

// A file that cannot be read whole ends the load; one of the current form (a size word before
// every record, the current record size) is reported as converted data and read not at all.
TEST_F(Hw0, UnreadableOrCurrentFormDeviceFile) {
  Write("Data/HW_ETH.dat", "");
  Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 1)}));
  EXPECT_FALSE(LoadHW_list_0());
  EXPECT_EQ(DevList_ZRG_0.GetCnt(), 0u) << "the lists after the failing one stay empty";
  EXPECT_EQ(Log().find("Loaded:"), std::string::npos);

  Write("Data/HW_ETH.dat", ListFile(1, 736, {}));
  Write("Data/HW_PLX.dat", ListFileCurrent(3, 232, {Rec(232).W(0, 1).W(4, 3), Rec(232).W(0, 2).W(4, 3)}));
  LogOpen(nullptr, false);
  EXPECT_FALSE(LoadHW_list_0());
  EXPECT_EQ(DevList_PLX_0.GetCnt(), 0u);
  EXPECT_NE(Log().find("Data\\HW_PLX.dat: records of 232 bytes, the current form: the data are converted already"),
            std::string::npos)
      << Log();
}

// Channel slots: bound to the first QX_UDP record with the slot's serial number in Vals.SN;
// emptied (-1) with a report when none has it; kept bound with a report when its I_DEV differs;
// left unbound without report when SN or iDev is 0 or -1; a channel without controllers is
// passed over whole. Every slot's old link is gone.
TEST_F(Hw0, EthSlotsBoundEmptiedOrKept) {
  Rec eth = Eth(1, 7001).W(4, 0).W(24, 5);  // stored with EDT 0 and Type 5
  eth.W(92, 2);                             // channel 0 counts 2 but six slots are used
  const struct {
    int j;
    std::uint32_t sn, iDev;
  } slots[] = {{0, 3001, 1}, {1, 3002, 2}, {2, 3999, 3}, {3, 3003, 9}, {4, 0, 4}, {5, 3001, NONE}};
  for (const auto& s : slots) eth.W(EthSlot(0, s.j), s.sn).W(EthSlot(0, s.j) + 4, s.iDev);
  C_LIST_0 live;
  T_PZ_DEV_0 d;
  eth.W(EthSlot(1, 0), 3001).W(EthSlot(1, 0) + 4, 1);  // channel 1 counts 0
  eth.W(EthSlot(1, 0) + 8, ListElemHandle(live.Add(&d, sizeof d)));  // a live handle of this process
  Write("Data/HW_ETH.dat", ListFile(2, 736, {eth}));
  // 3001 twice: the first one wins. 3003 stands only in Vals_QX_ETH_CONN of record 6.
  Rec onlyConn = QxUdp(6, NONE, 9).W(160, 3003);
  Write("Data/HW_QX_UDP.dat", ListFile(7, 336, {QxUdp(4, 3001, 1), QxUdp(5, 3002, 2), QxUdp(3, 3001, 1),
                                                 QxUdp(2, 3003, 8), onlyConn}));
  ASSERT_TRUE(LoadHW_Cnfg_0());

  auto* pETH = static_cast<T_DEV_DATA_ETH_0*>(DevList_ETH_0.GetFirst());
  ASSERT_NE(pETH, nullptr);
  EXPECT_EQ(pETH->EDT, 7u);
  EXPECT_EQ(pETH->Data.Type, 7u);
  const auto& ch = pETH->DevData.ChData[0].QX_DevData;
  auto bound = [&](int j) { return EthSlotDev(ch[j]) ? EthSlotDev(ch[j])->iE : 0u; };
  EXPECT_EQ(bound(0), 4u);
  EXPECT_EQ(bound(1), 5u);
  EXPECT_EQ(bound(2), 0u);
  EXPECT_EQ(ch[2].SN, NONE) << "no controller: emptied";
  EXPECT_EQ(ch[2].iDev, NONE);
  EXPECT_EQ(bound(3), 2u) << "another I_DEV: stays bound";
  EXPECT_EQ(ch[3].iDev, 9u);
  EXPECT_EQ(bound(4), 0u);
  EXPECT_EQ(ch[4].iDev, 4u) << "named none: kept as stored";
  EXPECT_EQ(bound(5), 0u);
  const auto& ch1 = pETH->DevData.ChData[1].QX_DevData[0];
  EXPECT_EQ(EthSlotDev(ch1), nullptr) << "a channel passed over keeps no old link";
  EXPECT_EQ(ch1.SN, 3001u);
  const std::string log = Log();
  std::size_t reports = 0;
  for (std::size_t p = log.find("!!! "); p != std::string::npos; p = log.find("!!! ", p + 1)) reports++;
  EXPECT_EQ(reports, 2u) << log;
  EXPECT_NE(log.find(" \r\nLoadHW_Cnfg_0 \r\n(pETH->DevData.ChData[i].QX_DevData[j].pDevData != 0) && "), std::string::npos);
  EXPECT_NE(log.find(Line("AP: 0")), std::string::npos) << "no tree file: logged, 0, still true";
}

// Access points by the stored device flag (0 and -1: none; other: look iDev up in the list of
// the point's type), the bound device's first two run-time words cleared, a location's old
// zone link cleared; a type outside 1 to 4 loses its device id.
TEST_F(Hw0, AccessPointsBoundByStoredFlag) {
  // An old link that happens to be a live handle of this process must not survive either.
  C_LIST_0 live;
  T_PZ_DEV_0 d;
  const DWORD h = ListElemHandle(live.Add(&d, sizeof d));
  Write("Data/HW_ZRG.dat", ListFile(3, 240, {Zrg(2, 41)}));
  Write("Data/HW_PLX.dat", ListFile(2, 216, {Plx(1, 51)}));
  Write("Data/HW_AP.dat",
        ListFile(9, 324,
                 {Ap(1, 0, u"Здание", -1, 0, true, 77, h), Ap(2, 4, u"ZRG", 1, 1, false, 2, STALE).W(280, h),
                  Ap(3, 3, u"PLX none", 1, 1, false, 1, 0), Ap(4, 3, u"PLX -1", 1, 1, false, 1, NONE),
                  Ap(5, 6, u"type 6", 1, 1, false, 1, STALE), Ap(6, 6, u"type 6 none", 1, 1, false, 1, 0),
                  Ap(7, 3, u"PLX missing", 1, 1, false, 8, STALE)}));
  ASSERT_TRUE(LoadHW_Cnfg_0());
  std::vector<T_ELEM_AP_0*> e;
  for (auto* p = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst()); p; p = Next<T_ELEM_AP_0>(p)) e.push_back(p);
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(std::u16string(e[0]->Txt), u"Здание");
  EXPECT_EQ(e[0]->uData.PZ.pPZ.get(), nullptr);
  EXPECT_EQ(e[0]->uData.PZ.iPZ, 77);
  auto* zrg = static_cast<T_DEV_DATA_ZRG_0*>(DevList_ZRG_0.GetFirst());
  EXPECT_EQ(e[1]->uData.Dev.pDev.get(), zrg);
  EXPECT_EQ(zrg->RunTime[0] | zrg->RunTime[1], 0u);
  EXPECT_EQ(zrg->RunTime[2], 0x33333333u);
  for (int i : {2, 3}) {
    EXPECT_EQ(e[i]->uData.Dev.pDev.get(), nullptr);
    EXPECT_EQ(e[i]->uData.Dev.iDev, 1);
  }
  EXPECT_EQ(e[4]->uData.Dev.pDev.get(), nullptr);
  EXPECT_EQ(e[4]->uData.Dev.iDev, 0);
  EXPECT_EQ(e[5]->uData.Dev.iDev, 1) << "flag 0 comes first: iDev stays";
  EXPECT_EQ(e[6]->uData.Dev.pDev.get(), nullptr);
  EXPECT_EQ(e[1]->pPE.get(), e[0]);
  EXPECT_EQ(e[1]->pPrevE.get(), e[0]);
  EXPECT_EQ(e[6]->pFChild.get(), nullptr);
  EXPECT_NE(Log().find(Line("AP: 7")), std::string::npos);
}

// Zones: the stored count must equal the device part's, the devices are bound (a type 5 entry
// dropped), a zone of type 1008 binds its location; a count mismatch fails the load.
TEST_F(Hw0, PassZonesWithDevicePart) {
  Write("Data/HW_ZRG.dat", ListFile(3, 240, {Zrg(2, 41)}));
  Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 31, 1)}));
  Write("Data/HW_AP.dat", ListFile(9, 324, {Ap(4, 0, u"Этаж", -1, 0, false, 0, 0), Ap(5, 2, u"Дверь", -1, 0, false, 1, STALE)}));
  Write("Data/PZ.dat", ListFile(12, 348, {Zone(3, 1008, u"Этаж", 4, 2), Zone(7, 1001, u"Все", 0, 2)}) +
                           ZoneDevices({{ZoneDev(2, 4, 1), ZoneDev(1, 2, 2)}, {ZoneDev(9, 5, 0), ZoneDev(2, 4, 0)}}) +
                           "behind");
  ASSERT_TRUE(LoadHW_Cnfg_0());
  ASSERT_TRUE(LoadPZ_0());
  auto* z1 = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst());
  auto* z2 = Next<T_ELEM_PZ_0>(z1);
  ASSERT_NE(z2, nullptr);
  EXPECT_EQ(List_PZ_0.GetNextId(), 12u);
  ASSERT_EQ(z1->Data.DevList.GetCnt(), 2u);
  auto* d1 = static_cast<T_PZ_DEV_0*>(z1->Data.DevList.GetFirst());
  EXPECT_EQ(d1->pDev.get(), DevList_ZRG_0.GetFirst());
  EXPECT_EQ(Next<T_PZ_DEV_0>(d1)->pDev.get(), DevList_QX_UDP_0.GetFirst());
  EXPECT_EQ(Next<T_PZ_DEV_0>(d1)->MRV_type, 2u);
  EXPECT_EQ(z2->Data.DevList.GetCnt(), 1u) << "the type 5 entry is dropped";
  auto* loc = static_cast<T_ELEM_AP_0*>(Tree_AP_0.GetFirst());
  EXPECT_EQ(loc->uData.PZ.pPZ.get(), z1);
  EXPECT_EQ(loc->uData.PZ.iPZ, 3);
  EXPECT_EQ(z1->pPE.get(), nullptr);
  EXPECT_NE(Log().find(Line("PZ: 2")), std::string::npos);
  EXPECT_NE(Log().find("LoadPZ_0 \r\nPZ_Dev.pDev != 0"), std::string::npos) << Log();

  // Stored 3, device part 2: reported, false, this zone and the later ones without devices.
  Write("Data/PZ.dat", ListFile(12, 348, {Zone(3, 1008, u"Этаж", 4, 3), Zone(7, 1001, u"Все", 0, 0)}) +
                           ZoneDevices({{ZoneDev(2, 4, 1), ZoneDev(1, 2, 2)}, {}}));
  EXPECT_FALSE(LoadPZ_0());
  EXPECT_NE(Log().find("LoadPZ_0 \r\nCnt == pPZ->Data.DevList.m_Cnt"), std::string::npos);
  for (auto* z = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst()); z; z = Next<T_ELEM_PZ_0>(z))
    EXPECT_EQ(z->Data.DevList.GetCnt(), 0u);
  // Zones but no device part: the count read fails.
  Write("Data/PZ.dat", ListFile(12, 348, {Zone(3, 1001, u"Все", 0, 0)}));
  EXPECT_FALSE(LoadPZ_0());
}

// No zone file, or one without zones: the two default zones take the next ids.
TEST_F(Hw0, DefaultZones) {
  ASSERT_TRUE(LoadPZ_0());
  EXPECT_NE(Log().find("\r\n\tfopen(PZ)\r\nErr. #2(0x00000002)   \r\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find(Line("PZ: 0")), std::string::npos);
  auto* z = static_cast<T_ELEM_PZ_0*>(List_PZ_0.GetFirst());
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->iE, 1u);
  EXPECT_EQ(std::u16string(z->Txt), u"Весь объект / все точки доступа");
  EXPECT_EQ(z->EDT, 1001u);
  EXPECT_EQ(z->Data.Type, 1001);
  EXPECT_EQ(Next<T_ELEM_PZ_0>(z)->iE, 2u);
  EXPECT_EQ(std::u16string(Next<T_ELEM_PZ_0>(z)->Txt), u"Разрешено всем");
  EXPECT_EQ(Next<T_ELEM_PZ_0>(z)->Data.Type, 1002);

  Write("Data/PZ.dat", ListFile(7, 348, {}));
  ASSERT_TRUE(LoadPZ_0());
  EXPECT_EQ(List_PZ_0.GetFirst()->iE, 7u);
  EXPECT_EQ(List_PZ_0.GetFirst()->pNE->iE, 8u);
}

// The fresh records are the generation's images (the byte offsets of the file tables).
TEST_F(Hw0, FreshRecordImages) {
  T_DEV_DATA_QX_UDP_0 qx;
  const auto* b = reinterpret_cast<const BYTE*>(&qx);
  auto w = [&](std::size_t off) { Rec r(4); std::memcpy(r.b.data(), b + off, 4); return r.R(0); };
  EXPECT_EQ(w(0), NONE);
  EXPECT_EQ(w(4), NONE);
  EXPECT_EQ(w(20), NONE);
  EXPECT_EQ(w(24), 2u);
  EXPECT_EQ(w(40), 1000u);
  for (std::size_t off = 80; off < 200; off += 4) EXPECT_EQ(w(off), NONE) << off;
  EXPECT_EQ(w(332), NONE);
  EXPECT_EQ(w(64) | w(68) | w(72) | w(76), 0u);
  T_DEV_DATA_ETH_0 eth;
  b = reinterpret_cast<const BYTE*>(&eth);
  EXPECT_EQ(w(80) & w(84) & w(88), NONE);
  EXPECT_EQ(w(92 + 196 * 2), 0u);
  EXPECT_EQ(w(96 + 196 * 2 + 12 * 15), NONE);
  EXPECT_EQ(w(676), 0u) << "channel 2 slot 15's link";
  EXPECT_EQ(w(680), NONE);
  EXPECT_EQ(w(24), 7u);
  T_ELEM_PZ_0 z;
  b = reinterpret_cast<const BYTE*>(&z);
  EXPECT_EQ(w(292), NONE);
  EXPECT_EQ(w(316), 0u);
  EXPECT_EQ(w(320), 1000u);
}

}  // namespace
