// Device records and lists: the 32-bit images against hand-built bytes, the defaults of
// new records and of the adding operations, FindBySN's matching rules, the legacy list
// files, and the fixed text tables completed at start-up.
#include <cstdio>
#include <cstring>

#include "dev_data.h"
#include "hw_test_support.h"

using namespace hwtest;

namespace {

class DevDataTest : public HwFixture {
 protected:
  void TearDown() override {
    for (DWORD t = 1; t <= 8; t++) DevListOfType(t)->Clear();
    HwFixture::TearDown();
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  Bytes FileBytes(const std::string& path) const {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
};

// The 96-byte common part of a record as the image must hold it.
Bytes CommonImage(DWORD iE, DWORD edt, DWORD type, DWORD sn, DWORD mrvType = 0) {
  Bytes b(96, 0);
  PutLe32(b, 0, iE);
  PutLe32(b, 4, edt);
  PutLe32(b, 28, 0xFFFFFF);  // TreeItemData.Color
  PutLe32(b, 36, 5);         // TreeItemData.Kind
  b[40] = 1;                 // TreeItemData.IsValid
  PutLe32(b, 48, sn);        // Data.SN
  PutLe32(b, 52, type);      // Data.Type
  PutLe32(b, 68, 1000);      // Data.PZ_type
  PutLe32(b, 76, mrvType);   // Data.MRV_type
  return b;
}

}  // namespace

// A fresh record is the documented image byte for byte: a layout or default mistake here
// would corrupt every legacy file and every record the JSON loader starts from.
TEST_F(DevDataTest, FreshZrgRecordImage) {
  Bytes want = CommonImage(0xFFFFFFFF, 0xFFFFFFFF, 4, 0xFFFFFFFF);
  want.resize(256, 0xFF);  // 13 value slots and the 7 connection slots: -1 in both words
  EXPECT_EQ(Hex(ImageOf(T_DEV_DATA_ZRG())), Hex(want));
}

TEST_F(DevDataTest, FreshRecordDefaultsPerFamily) {
  T_DEV_DATA_QX_RS485 rs;
  EXPECT_EQ(rs.Data.Type, 1u);
  EXPECT_EQ(rs.DevData.Vals_QX_RS485_CONN.iDev, -1);
  EXPECT_EQ(rs.DevData.Vals_QX_RS485_CONN.Port, -1);
  EXPECT_EQ(rs.DevData.Vals_QX_RS485_CONN.SN, 0xFFFFFFFFu);
  EXPECT_EQ(rs.DevData.DoorSensorUsed, -1);
  EXPECT_EQ(Hex(ImageOf(rs.DevData.TT)), Hex(Bytes(132, 0)));
  EXPECT_EQ(rs.DevData.Vals.CONTROLLER_MODE.Val, 0xFFFFFFFFu);

  T_DEV_DATA_QX_UDP ux;
  EXPECT_EQ(ux.Data.Type, 2u);
  EXPECT_EQ(ux.DevData.Vals_QX_ETH_CONN.I_CH.NewVal, 0xFFFFFFFFu);
  EXPECT_EQ(ux.DevData.DoorSensorUsed, -1);

  T_DEV_DATA_MRVT m;
  EXPECT_EQ(m.Data.Type, 0u) << "an MRVT record gets its type when added";
  EXPECT_EQ(m.DevData.LastCmdTick, 0u);
  EXPECT_EQ(m.DevData.Vals_MRVT_CONN.IP_EVNT_DST_PORT.Val, 0xFFFFFFFFu);

  T_DEV_DATA_ETH e;
  EXPECT_EQ(e.Data.Type, 7u);
  for (DWORD a : e.DevData.arr_IP_DST_ADDR) EXPECT_EQ(a, 0xFFFFFFFFu);
  for (const auto& ch : e.DevData.ChData) {
    EXPECT_EQ(ch.NumOfQX_Devs, 0u);
    for (const auto& d : ch.QX_DevData) {
      EXPECT_EQ(d.SN, 0xFFFFFFFFu);
      EXPECT_EQ(d.iDev, 0xFFFFFFFFu);
      EXPECT_EQ(d.pDevData.get(), nullptr);
    }
  }

  T_ELEM_COM c;
  Bytes want(1264, 0);
  PutLe32(want, 0, 0xFFFFFFFF);
  PutLe32(want, 4, 0xFFFFFFFF);
  PutLe32(want, 28, 0xFFFFFF);
  PutLe32(want, 36, 5);
  want[40] = 1;
  EXPECT_EQ(Hex(ImageOf(c)), Hex(want)) << "a port element has only its head constructed";
}

TEST_F(DevDataTest, RecordSizeByType) {
  const DWORD sizes[] = {0, 324, 352, 232, 256, 204, 204, 752, 1264, 0};
  for (DWORD t = 0; t < 10; t++) EXPECT_EQ(DevRecSize(t), sizes[t]) << "type " << t;
}

// What each adding operation puts where; a wrong slot means a device that is never found
// again by its serial number, or one that is addressed at the wrong place.
TEST_F(DevDataTest, AddingOperationsSetTypeSerialAndNetworkDefaults) {
  const DWORD sn = 0x5A0B3C07;
  const DWORD defIp = DEV_IPV4(192, 168, 1, 100), defMask = DEV_IPV4(255, 255, 255, 0);
  const DWORD defGw = DEV_IPV4(192, 168, 1, 1);
  EXPECT_EQ(defIp, 0x6401A8C0u);

  auto* rs = DevList_QX_RS485.AddDev_QX_RS485(5, sn);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->iE, 1u);
  EXPECT_EQ(rs->EDT, 1u);
  EXPECT_EQ(rs->Data.SN, sn);
  EXPECT_EQ(rs->DevData.Vals_QX_RS485_CONN.iDev, 5);
  EXPECT_EQ(rs->Data.PZ_type, 1000u);

  auto* ux = DevList_QX_UDP.AddDev_QX_UDP(7, sn);
  EXPECT_EQ(ux->EDT, 2u);
  EXPECT_EQ(ux->DevData.Vals.SN.Val, sn);
  EXPECT_EQ(ux->DevData.Vals_QX_ETH_CONN.SN.Val, sn);
  EXPECT_EQ(ux->DevData.Vals_QX_ETH_CONN.I_DEV.Val, 7u);

  struct NetCase {
    DWORD type;
    DWORD mrvType;
    T_DEV_DATA* rec;
    T_VALS_CONN* conn;
  };
  auto* plx = DevList_PLX.AddDev_PLX_UDP(sn);
  auto* zrg = DevList_ZRG.AddDev_ZRG_UDP(sn);
  auto* m1 = DevList_MRVT1.AddDev_MRVT1_UDP(sn);
  auto* m2 = DevList_MRVT2.AddDev_MRVT2_UDP(sn);
  const NetCase cases[] = {
      {3, 0, plx, &plx->DevData.Vals_PLX_CONN},
      {4, 0, zrg, &zrg->DevData.Vals_ZRG_CONN},
      {5, 3, m1, &m1->DevData.Vals_MRVT_CONN},
      {6, 3, m2, &m2->DevData.Vals_MRVT_CONN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(c.rec->EDT, c.type);
    EXPECT_EQ(c.rec->Data.Type, c.type);
    EXPECT_EQ(c.rec->Data.MRV_type, c.mrvType);
    EXPECT_EQ(c.rec->Data.SN, sn);
    EXPECT_EQ(c.conn->SN.Val, sn);
    EXPECT_EQ(c.conn->IP_ADDR.Val, 0xFFFFFFFFu);
    EXPECT_EQ(c.conn->IP_ADDR.NewVal, defIp);
    EXPECT_EQ(c.conn->IP_MASK.NewVal, defMask);
    EXPECT_EQ(c.conn->IP_GATEWAY.NewVal, defGw);
    EXPECT_EQ(c.conn->IP_PORT.NewVal, 7001u);
    EXPECT_EQ(c.conn->IP_EVNT_DST_ADDR.NewVal, 0xFFFFFFFFu);
  }

  auto* eth = DevList_ETH.AddDev_ETH_UDP(sn);
  EXPECT_EQ(eth->EDT, 7u);
  EXPECT_EQ(eth->Data.SN, sn);
  EXPECT_EQ(eth->DevData.Vals.SN.Val, sn) << "found again by its serial number";
  EXPECT_EQ(eth->DevData.Vals.SN.NewVal, 0xFFFFFFFFu) << "no pending edit";
  EXPECT_EQ(DevList_ETH.FindBySN(sn, DevList_ETH.m_pF), eth);
  EXPECT_EQ(eth->DevData.Vals.IP_ADDR.Val, 0xFFFFFFFFu);
  EXPECT_EQ(eth->DevData.Vals.IP_ADDR.NewVal, defIp);
  EXPECT_EQ(eth->DevData.Vals.IP_PORT.NewVal, 7001u);

  // A second record gets the next id; the caller's record of a found device is not kept.
  T_DEV_DATA_ZRG found;
  found.DevData.Vals_ZRG_CONN.SN.Val = 42;
  auto* z2 = DevList_ZRG.AddFoundDev_ZRG_UDP(&found);
  EXPECT_NE(z2, &found);
  EXPECT_EQ(z2->iE, 2u);
  EXPECT_EQ(z2->EDT, 4u);
  EXPECT_EQ(z2->Data.PZ_type, 1000u);
  EXPECT_EQ(found.EDT, 4u) << "the type is set in the caller's record too";
  T_DEV_DATA_MRVT fm;
  EXPECT_EQ(DevList_MRVT2.AddFoundDev_MRVT2_UDP(&fm)->Data.MRV_type, 3u);
  T_DEV_DATA_ETH fe;
  EXPECT_EQ(DevList_ETH.AddFoundDev_ETH_UDP(&fe)->EDT, 7u);
}

// FindBySN compares only the connection serial number of the element's type.
TEST_F(DevDataTest, FindBySnRules) {
  const DWORD K = 0x00123456;
  DEV_LIST list;
  T_DEV_DATA_QX_RS485 rs;
  rs.EDT = 1;
  rs.Data.SN = K;  // never compared
  LIST_ELEM* eRs = list.Add(&rs, sizeof rs);
  T_DEV_DATA_QX_UDP ux1;
  ux1.EDT = 2;
  ux1.DevData.Vals.SN.Val = K;
  ux1.DevData.Vals_QX_ETH_CONN.SN.Val = 1;
  LIST_ELEM* eUx1 = list.Add(&ux1, sizeof ux1);
  T_DEV_DATA_QX_UDP ux2;
  ux2.EDT = 2;
  ux2.DevData.Vals_QX_ETH_CONN.SN.Val = K;
  LIST_ELEM* eUx2 = list.Add(&ux2, sizeof ux2);
  T_DEV_DATA_ZRG z;
  z.EDT = 4;
  z.Data.SN = K;  // Data.SN alone does not match
  list.Add(&z, sizeof z);
  T_DEV_DATA_ETH e;
  e.EDT = 7;
  e.DevData.Vals.SN.Val = K;
  LIST_ELEM* eEth = list.Add(&e, sizeof e);

  EXPECT_EQ(list.FindBySN(K), eUx1) << "QX_RS485 never matches; Vals.SN of QX_UDP does";
  EXPECT_EQ(list.FindBySN(K, eUx1), eUx1) << "the start element itself is included";
  EXPECT_EQ(list.FindBySN(K, eUx1->pNE), eUx2) << "the connection SN of QX_UDP matches too";
  EXPECT_EQ(list.FindBySN(K, eUx2->pNE), eEth);
  EXPECT_EQ(list.FindBySN(K, eEth->pNE), nullptr);
  EXPECT_EQ(list.FindBySN(0x999), nullptr);
  EXPECT_EQ(list.FindBySN(K, eRs), eUx1);

  DEV_LIST empty;
  EXPECT_EQ(empty.FindBySN(K), nullptr);
}

// The legacy file keeps a fresh record's bytes: count, next id, size word, image, end mark.
TEST_F(DevDataTest, SaveDatWritesTheImageAndLoadDatReadsItBack) {
  T_DEV_DATA_ZRG fresh;
  ASSERT_NE(DevList_ZRG.Add(&fresh, sizeof fresh), nullptr);
  std::string path = Path("HW_ZRG.dat");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(DevList_ZRG.SaveDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);

  Bytes rec = CommonImage(1, 0xFFFFFFFF, 4, 0xFFFFFFFF);
  rec.resize(256, 0xFF);
  Bytes want(12, 0);
  PutLe32(want, 0, 1);    // count
  PutLe32(want, 4, 2);    // next id
  PutLe32(want, 8, 256);  // record size
  want.insert(want.end(), rec.begin(), rec.end());
  want.insert(want.end(), 16, 0xFF);
  EXPECT_EQ(Hex(FileBytes(path)), Hex(want));

  DEV_LIST back;
  f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(back.LoadDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);
  ASSERT_EQ(back.GetCnt(), 1u);
  EXPECT_EQ(Hex(ImageOf(*static_cast<T_DEV_DATA_ZRG*>(back.GetFirst()))), Hex(rec));
  EXPECT_EQ(back.GetNextId(), 2u);
}

// Link slots in a file are another process's values: read back, they must not resolve to
// whatever element of this process carries that handle now.
TEST_F(DevDataTest, LoadDatForgetsStoredLinks) {
  T_DEV_DATA_ETH eth;
  eth.EDT = 7;
  eth.DevData.ChData[1].NumOfQX_Devs = 1;
  eth.DevData.ChData[1].QX_DevData[0].SN = 77;
  auto* pEth = DevList_ETH.Add(&eth, sizeof eth);
  auto* pQx = DevList_QX_UDP.AddDev_QX_UDP(1, 77);
  auto* pE = static_cast<T_DEV_DATA_ETH*>(pEth);
  pE->DevData.ChData[1].QX_DevData[0].pDevData = pQx;
  pE->pE_AP = reinterpret_cast<T_ELEM_AP_DEV*>(pQx);  // any live element will do

  std::string path = Path("HW_ETH.dat");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(DevList_ETH.SaveDat(f, DEV_TYPE_ETH_UDP));
  std::fclose(f);

  DEV_LIST back;
  f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(back.LoadDat(f, DEV_TYPE_ETH_UDP));
  std::fclose(f);
  auto* pB = static_cast<T_DEV_DATA_ETH*>(back.GetFirst());
  ASSERT_NE(pB, nullptr);
  EXPECT_EQ(pB->DevData.ChData[1].QX_DevData[0].SN, 77u);
  EXPECT_EQ(pB->DevData.ChData[1].QX_DevData[0].pDevData.get(), nullptr);
  EXPECT_EQ(pB->pE_AP.get(), nullptr);
}

// The record kind comes from the file's list type, never from a record's own EDT (a ZRG
// record claiming to be a port element must not be treated as 1264 bytes).
TEST_F(DevDataTest, LoadDatTakesTheRecordKindFromTheListType) {
  T_DEV_DATA_ZRG odd;
  odd.EDT = DEV_TYPE_COM_PORT;
  auto* pOdd = static_cast<T_DEV_DATA_ZRG*>(DevList_ZRG.Add(&odd, sizeof odd));
  pOdd->pE_AP = reinterpret_cast<T_ELEM_AP_DEV*>(DevList_PLX.AddDev_PLX_UDP(1));
  std::string path = Path("HW_ZRG.dat");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(DevList_ZRG.SaveDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);
  DEV_LIST back;
  f = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(back.LoadDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);
  ASSERT_EQ(back.GetCnt(), 1u);
  EXPECT_EQ(static_cast<T_DEV_DATA*>(back.GetFirst())->pE_AP.get(), nullptr);
}

TEST_F(DevDataTest, LoadDatRefusals) {
  DEV_LIST list;
  list.AddDev_ZRG_UDP(1);
  EXPECT_TRUE(list.LoadDat(nullptr, DEV_TYPE_ZRG_UDP));
  EXPECT_EQ(list.GetCnt(), 1u) << "a null file leaves the list as it is";

  std::string path = Path("x.dat");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(list.SaveDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);
  for (DWORD bad : {0u, 9u}) {
    f = std::fopen(path.c_str(), "rb");
    EXPECT_FALSE(list.LoadDat(f, bad)) << bad;
    std::fclose(f);
    f = std::fopen(path.c_str(), "wb");
    EXPECT_FALSE(list.SaveDat(f, bad)) << bad;
    std::fclose(f);
  }
  f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(list.SaveDat(f, DEV_TYPE_ZRG_UDP));
  std::fclose(f);
  // A ZRG file read as PLX records: the size word does not match, the load fails (and the
  // list layer closes the file).
  f = std::fopen(path.c_str(), "rb");
  EXPECT_FALSE(list.LoadDat(f, DEV_TYPE_PLX_UDP));
}

TEST_F(DevDataTest, DelDevDataUsesTheListOfTheElementType) {
  auto* z = DevList_ZRG.AddDev_ZRG_UDP(1);
  DevList_ZRG.AddDev_ZRG_UDP(2);
  DelDevData(z);
  EXPECT_EQ(DevList_ZRG.GetCnt(), 1u);
  EXPECT_EQ(DevList_ZRG.FindBySN(1), nullptr);
  DEV_LIST other;
  T_DEV_DATA rec;
  rec.EDT = 9;
  LIST_ELEM* e = other.Add(&rec, sizeof rec);
  DelDevData(e);
  EXPECT_EQ(other.GetCnt(), 1u) << "an element of no device type is left alone";
}

TEST_F(DevDataTest, TypeNames) {
  const char* want[] = {"UNDEFONED", "QX_RS485", "QX_UDP", "PLX_UDP", "ZRG_UDP",
                        "MRVT1_UDP", "MRVT2_UDP", "ETH_UDP", "COM_PORT"};
  for (int i = 0; i < NUM_OF_DEV_TYPES; i++) EXPECT_STREQ(DevTypeTxt[i], want[i]);
}

TEST_F(DevDataTest, QxModesOfferedAfterStartUp) {
  for (const auto& m : QX_ModeTbl) EXPECT_EQ(m.Mark, 0);
  InitQX_ModeTexts();
  for (int i = 0; i < NUM_OF_QX_MODES; i++) EXPECT_EQ(QX_ModeTbl[i].Mark, i < 5 ? 0 : -1) << i;
  EXPECT_EQ(Utf8FromUtf16(QX_ModeTbl[0].Txt), "режим не определен");
  EXPECT_EQ(QX_ModeTbl[0].Len, 18);
  EXPECT_EQ(Utf8FromUtf16(QX_ModeTbl[5].Txt), "программирование \"пользовательский\"");
  EXPECT_EQ(Utf8FromUtf16(QX_ModeTbl[10].Txt), "комбинированный режим управления ");
  EXPECT_EQ(QX_ModeTbl[10].Len, static_cast<LONG>(wcslen16(QX_ModeTbl[10].Txt)));
}

TEST_F(DevDataTest, EventStateTextsOfTypeOne) {
  InitEvntTexts();
  const int counts[NUM_OF_QX_EVNT_GROUPS] = {0, 0, 3, 0, 0, 3, 2, 3, 3, 0, 0, 0, 0, 0, 0, 0, 2, 2};
  for (int g = 0; g < NUM_OF_QX_EVNT_GROUPS; g++) {
    EXPECT_EQ(QX_EvntType1States[g].NumOfStates, counts[g]) << g;
    EXPECT_EQ(QX_EvntType1States[g].pStates != nullptr, counts[g] != 0) << g;
  }
  EXPECT_EQ(Utf8FromUtf16(QX_EvntType1States[5].pStates[1].Txt), "___дверь закрыта");
  EXPECT_EQ(Utf8FromUtf16(QX_EvntType1States[2].pStates[2].Txt), "ошибка запуска кварцевого резонатора 32768Гц");
  EXPECT_EQ(QX_EvntType1States[16].pStates, QX_EvntType1States[17].pStates);
  EXPECT_EQ(QX_EvntType1States[17].pStates[1].Code, 1);
  EXPECT_EQ(Utf8FromUtf16(QX_EvntType1States[17].pStates[1].Txt), "доступ разрешен");
}
