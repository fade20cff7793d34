// The hardware JSON files: the writers against byte fixtures written by hand from the
// format (key order, indentation, commas, null, dotted addresses, escapes, "Ind"), round
// trips of every family, the tolerant reader's cases, and the write failures that must
// leave the old file as it was.
#include <vector>

#include "hwfiles_test_support.h"
#include "platform/fs/exclusive_file.h"

using namespace hwtest;

namespace {

// The device lists and AO_Tree are globals that outlive a test. The fixture's TearDown empties
// them, so each test here starts from empty lists and a fresh Data folder.
class HwJsonTest : public HwFilesFixture {};

// Builds the lines of n unused slots the way the writers print them. Every line but the last ends
// in a comma, as the JSON array needs; after two filled slots, n = 14 completes an array of 16.
std::string NullSlots(const std::string& indent, int n, bool lastHasComma = false) {
  std::string s;
  for (int i = 0; i < n; i++)
    s += indent + "{ \"SN\": null, \"iDev\": null }" + (i + 1 < n || lastHasComma ? ",\n" : "\n");
  return s;
}

// T must be the concrete record type, because sizeof rec tells the list how many bytes the element
// has. The record keeps its own iE and the list's next id moves past it: a record with iE 2 added
// to an empty list makes the writer print "Ind": 3.
template <class T>
T* AddRec(DEV_LIST& list, T& rec) {
  return static_cast<T*>(list.AddKeepId(&rec, sizeof rec));
}

// ---- writers against hand-written fixtures -------------------------------------------------

const char* const PLX_FIXTURE = R"({
  "_format": "vestral-hw-dev-1",
  "DevType": "PLX_UDP",
  "Ind": 7,
  "Dev":
  [
    {
      "iE": 1,
      "EDT": 3,
      "iAP": 2,
      "SN": 11259375,
      "Type": 3,
      "Reader_1": 1,
      "Reader_2": 2,
      "PassType": 0,
      "PZ_type": 1000,
      "APT": 0,
      "MRV_type": 0,
      "iAO": 5,
      "lLocation": 0,
      "Vals":
      {
        "SW_VER": 263,
        "MODEL_NUM": null,
        "BATTERY_STATE": 0,
        "TIME": 1700000000,
        "READER_FORMAT": null,
        "LOCK_OPEN_W_TIME": null,
        "ALARM_TIMEOUT": null,
        "LOCK_TYPE": 2,
        "SENSOR_W_MODE": null,
        "BEEPPER_W_MODE": null
      },
      "Vals_PLX_CONN":
      {
        "SN": 11259375,
        "IP_ADDR": "192.168.1.100",
        "IP_MASK": "255.255.255.0",
        "IP_GATEWAY": "0.0.0.0",
        "IP_PORT": 7001,
        "IP_EVNT_DST_ADDR": null,
        "IP_EVNT_DST_PORT": 7009
      }
    },
    {
      "iE": 4,
      "EDT": 3,
      "iAP": 0,
      "SN": null,
      "Type": 3,
      "Reader_1": 0,
      "Reader_2": 0,
      "PassType": 0,
      "PZ_type": -5,
      "APT": 0,
      "MRV_type": 0,
      "iAO": 0,
      "lLocation": 4294967295,
      "Vals":
      {
        "SW_VER": null,
        "MODEL_NUM": null,
        "BATTERY_STATE": null,
        "TIME": null,
        "READER_FORMAT": null,
        "LOCK_OPEN_W_TIME": null,
        "ALARM_TIMEOUT": null,
        "LOCK_TYPE": null,
        "SENSOR_W_MODE": null,
        "BEEPPER_W_MODE": null
      },
      "Vals_PLX_CONN":
      {
        "SN": null,
        "IP_ADDR": null,
        "IP_MASK": null,
        "IP_GATEWAY": null,
        "IP_PORT": null,
        "IP_EVNT_DST_ADDR": null,
        "IP_EVNT_DST_PORT": null
      }
    }
  ]
}
)";

// Builds the two records that PLX_FIXTURE describes, so the two must be changed together. The
// first holds ordinary values; the second is mostly record defaults and shows how unset and
// extreme values are printed.
void FillPlx(DEV_LIST& list) {
  T_DEV_DATA_PLX a;
  a.iE = 1;
  a.EDT = DEV_TYPE_PLX_UDP;
  a.Data.iAP = 2;
  a.Data.SN = 11259375;
  a.Data.Reader_1 = 1;
  a.Data.Reader_2 = 2;
  a.Data.iAO = 5;
  a.Data.bAttached = 1;  // never written
  a.DevData.Vals.SW_VER.Val = 263;
  a.DevData.Vals.SW_VER.NewVal = 99;  // only Val is stored
  a.DevData.Vals.BATTERY_STATE.Val = 0;
  a.DevData.Vals.TIME.Val = 1700000000;
  a.DevData.Vals.LOCK_TYPE.Val = 2;
  a.DevData.Vals_PLX_CONN.SN.Val = 11259375;
  a.DevData.Vals_PLX_CONN.IP_ADDR.Val = DEV_IPV4(192, 168, 1, 100);
  a.DevData.Vals_PLX_CONN.IP_MASK.Val = DEV_IPV4(255, 255, 255, 0);
  a.DevData.Vals_PLX_CONN.IP_GATEWAY.Val = 0;
  a.DevData.Vals_PLX_CONN.IP_PORT.Val = 7001;
  a.DevData.Vals_PLX_CONN.IP_EVNT_DST_PORT.Val = 7009;
  AddRec(list, a);
  T_DEV_DATA_PLX b;
  b.iE = 4;
  b.EDT = DEV_TYPE_PLX_UDP;
  // The two fields pin down the sign rules of the writer: PZ_type is printed signed, as -5, while
  // lLocation with all bits set is printed unsigned, as 4294967295, and not as null.
  b.Data.PZ_type = static_cast<DWORD>(-5);
  b.Data.lLocation = 0xFFFFFFFFu;
  AddRec(list, b);
  // The largest iE is 4, so a writer that worked out "Ind" from the records would print 5. The
  // fixture's 7 proves that the list's own counter is stored.
  list.SetNextId(7);
}

// The save goes through HW_PLX.json.tmp, which is then moved onto the final name, so no temporary
// file may be left after a success.
TEST_F(HwJsonTest, PlxListFileByteForByte) {
  FillPlx(DevList_PLX);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_PLX, &DevList_PLX));
  EXPECT_EQ(ReadBytes(Data("HW_PLX.json")), PLX_FIXTURE);
  EXPECT_FALSE(fs::exists(Data("HW_PLX.json.tmp")));
}

// An empty list still gives a complete file, with "Ind" 1 and the brackets of "Dev" on lines of
// their own. The serial line record then covers the blocks that PLX records do not have.
TEST_F(HwJsonTest, EmptyListAndQxOnSerialLineByteForByte) {
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_ZRG, &DevList_ZRG));
  EXPECT_EQ(ReadBytes(Data("HW_ZRG.json")),
            "{\n  \"_format\": \"vestral-hw-dev-1\",\n  \"DevType\": \"ZRG_UDP\",\n  \"Ind\": 1,\n"
            "  \"Dev\":\n  [\n  ]\n}\n");

  T_DEV_DATA_QX_RS485 q;
  q.iE = 2;
  q.EDT = DEV_TYPE_QX_RS485;
  q.DevData.Vals.SW_VER.Val = 5;
  q.DevData.Vals_QX_RS485_CONN.iDev = 3;
  q.DevData.Vals_QX_RS485_CONN.Port = 4;
  // State is printed as a signed byte, so 0xFF becomes -1. The untouched SN of Vals_QX_RS485_CONN
  // is printed as the plain number 4294967295, whereas the untouched SN in Vals becomes null.
  q.DevData.TT.State = 0xFF;
  q.DevData.TT.NumOfchedules = 2;
  AddRec(DevList_QX_RS485, q);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_QX_RS485, &DevList_QX_RS485));
  const std::string common =
      "      \"iE\": 2,\n      \"EDT\": 1,\n      \"iAP\": 0,\n      \"SN\": null,\n      \"Type\": 1,\n"
      "      \"Reader_1\": 0,\n      \"Reader_2\": 0,\n      \"PassType\": 0,\n      \"PZ_type\": 1000,\n"
      "      \"APT\": 0,\n      \"MRV_type\": 0,\n      \"iAO\": 0,\n      \"lLocation\": 0,\n";
  EXPECT_EQ(ReadBytes(Data("HW_QX_RS485.json")),
            "{\n  \"_format\": \"vestral-hw-dev-1\",\n  \"DevType\": \"QX_RS485\",\n  \"Ind\": 3,\n"
            "  \"Dev\":\n  [\n    {\n" + common +
            "      \"Vals\":\n      {\n        \"SN\": null,\n        \"SW_VER\": 5,\n"
            "        \"MODEL_NUM\": null,\n        \"BATTERY_STATE\": null,\n        \"TIME\": null,\n"
            "        \"LOCK_W_TIME\": null,\n        \"LOCK_MODE\": null,\n        \"ANTI_PASS_BACK_MODE\": null,\n"
            "        \"READER_FORMAT\": null,\n        \"CONTROLLER_MODE\": null\n      },\n"
            "      \"Vals_QX_RS485_CONN\":\n      {\n        \"iDev\": 3,\n        \"Port\": 4,\n"
            "        \"SN\": 4294967295\n      },\n"
            "      \"TT\":\n      {\n        \"State\": -1,\n        \"NumOfchedules\": 2\n      },\n"
            "      \"DoorSensorUsed\": -1\n    }\n  ]\n}\n");
}

// Covers the nested arrays of a converter: three addresses on one line, then three channels of 16
// slots each, where unused slots are written out as null pairs and not left off.
TEST_F(HwJsonTest, EthConverterFileByteForByte) {
  T_DEV_DATA_ETH e;
  e.iE = 1;
  e.EDT = DEV_TYPE_ETH_UDP;
  e.Data.SN = 777;
  e.DevData.Vals.SN.Val = 777;
  e.DevData.Vals.IP_ADDR.Val = DEV_IPV4(10, 0, 0, 7);
  e.DevData.Vals.IP_PORT.Val = 7001;
  e.DevData.Vals.IP_DST_ADDR.Val = DEV_IPV4(10, 0, 0, 1);
  e.DevData.arr_IP_DST_ADDR[0] = DEV_IPV4(10, 0, 0, 1);
  e.DevData.arr_IP_DST_ADDR[2] = 0;
  e.DevData.ChData[0].NumOfQX_Devs = 2;
  e.DevData.ChData[0].QX_DevData[0].SN = 1001;
  e.DevData.ChData[0].QX_DevData[0].iDev = 1;
  e.DevData.ChData[0].QX_DevData[1].SN = 1002;
  e.DevData.ChData[0].QX_DevData[1].iDev = 2;
  AddRec(DevList_ETH, e);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_ETH, &DevList_ETH));

  const std::string in10(10, ' ');
  std::string expect =
      "{\n  \"_format\": \"vestral-hw-dev-1\",\n  \"DevType\": \"ETH_UDP\",\n  \"Ind\": 2,\n"
      "  \"Dev\":\n  [\n    {\n"
      "      \"iE\": 1,\n      \"EDT\": 7,\n      \"iAP\": 0,\n      \"SN\": 777,\n      \"Type\": 7,\n"
      "      \"Reader_1\": 0,\n      \"Reader_2\": 0,\n      \"PassType\": 0,\n      \"PZ_type\": 1000,\n"
      "      \"APT\": 0,\n      \"MRV_type\": 0,\n      \"iAO\": 0,\n      \"lLocation\": 0,\n"
      "      \"Vals\":\n      {\n        \"SN\": 777,\n        \"SW_VER\": null,\n"
      "        \"IP_ADDR\": \"10.0.0.7\",\n        \"IP_MASK\": null,\n        \"IP_GATEWAY\": null,\n"
      "        \"IP_PORT\": 7001,\n        \"IP_DST_ADDR\": \"10.0.0.1\"\n      },\n"
      "      \"arr_IP_DST_ADDR\": [ \"10.0.0.1\", null, \"0.0.0.0\" ],\n"
      "      \"ChData\":\n      [\n"
      "        {\n          \"NumOfQX_Devs\": 2,\n          \"QX_DevData\":\n          [\n"
      "            { \"SN\": 1001, \"iDev\": 1 },\n            { \"SN\": 1002, \"iDev\": 2 },\n" +
      NullSlots("            ", 14) + "          ]\n        },\n";
  // Channels 1 and 2 are untouched, so they have a zero count and 16 null slots. The comma follows
  // channel 1 but not channel 2, the last one.
  for (int ch = 1; ch < 3; ch++) {
    expect += "        {\n          \"NumOfQX_Devs\": 0,\n          \"QX_DevData\":\n          [\n" +
              NullSlots("            ", 16) + "          ]\n        }" + (ch < 2 ? ",\n" : "\n");
  }
  expect += "      ]\n    }\n  ]\n}\n";
  EXPECT_EQ(ReadBytes(Data("HW_ETH.json")), expect);
}

// Builds the tree that AO_FIXTURE describes: a root with two access points and one child without
// any. The points have to be added through pOffice, the element inside the tree, because the local
// office gives up its list right after AddRoot.
void FillAO() {
  T_ELEM_AO office;
  office.iE = 1;
  office.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(office.Txt, TREE_TXT_LEN, u"Офис \"Главный\"");
  // The value differs from the number of points added below, which is two. The fixture expects 1,
  // so the writer stores the field as it stands and does not count the points.
  office.cnt_PG = 1;
  auto* pOffice = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&office, sizeof office, true));
  office.list_AP.Init();  // the tree's copy owns the (empty) list now
  T_ELEM_AP_DEV in;
  in.iE = 1;
  in.EDT = DEV_TYPE_ZRG_UDP;
  wcsncpy16(in.Txt, TREE_TXT_LEN, u"Вход\\1\t\x01");
  in.Data.cnt_PG_AO = 2;
  in.Data.iDev = 3;
  in.Data.iAO = 1;
  pOffice->list_AP.AddKeepId(&in, sizeof in);
  T_ELEM_AP_DEV out;
  out.iE = 2;
  out.EDT = DEV_TYPE_PLX_UDP;
  wcsncpy16(out.Txt, TREE_TXT_LEN, u"Выход");
  out.Data.iDev = 5;
  out.Data.iAO = 1;
  pOffice->list_AP.AddKeepId(&out, sizeof out);
  T_ELEM_AO store;
  store.iE = 2;
  store.EDT = HW_CNFG_IT_LOCATION;
  wcsncpy16(store.Txt, TREE_TXT_LEN, u"Склад");
  AO_Tree.AddChild(&store, sizeof store, pOffice, true);
  // The same handover as for office: the element in the tree keeps the list, and the local one
  // must let go of it before it is destroyed.
  store.list_AP.Init();
}

const char* const AO_FIXTURE = R"({
  "_format": "vestral-hw-ao-1",
  "Ind": 3,
  "AO":
  [
    {
      "iE": 1,
      "EDT": 0,
      "iParent": -1,
      "Txt": "Офис \"Главный\"",
      "cnt_PG": 1,
      "Ind_AP": 3,
      "AP":
      [
        {
          "iE": 1,
          "EDT": 4,
          "Txt": "Вход\\1\t\u0001",
          "cnt_PG_AO": 2,
          "iDev": 3,
          "iAO": 1
        },
        {
          "iE": 2,
          "EDT": 3,
          "Txt": "Выход",
          "cnt_PG_AO": 0,
          "iDev": 5,
          "iAO": 1
        }
      ]
    },
    {
      "iE": 2,
      "EDT": 0,
      "iParent": 1,
      "Txt": "Склад",
      "cnt_PG": 0,
      "Ind_AP": 1,
      "AP":
      [
      ]
    }
  ]
}
)";

// The tree is written as a flat array in which "iParent" carries the structure: -1 for the root
// and 1, the iE of the office, for the store. "Ind" belongs to the tree, while each element's
// "Ind_AP" is the next id of its own point list.
TEST_F(HwJsonTest, AccessObjectFileByteForByte) {
  FillAO();
  ASSERT_TRUE(SaveAO_Json());
  EXPECT_EQ(ReadBytes(Data("HW_AO.json")), AO_FIXTURE);
}

// Besides the byte layout, this checks which kinds SaveHW_Json takes. The access-object tree has a
// writer of its own, SaveAO_Json, so its kind is refused here too.
TEST_F(HwJsonTest, SerialPortFileByteForByte) {
  T_ELEM_COM com;
  com.iE = 1;
  com.EDT = DEV_TYPE_COM_PORT;
  com.iPort = 3;
  // The last character lies outside the 16-bit range and takes two units in FullName. The writer
  // must join them into one four-byte UTF-8 sequence, F0 9F 98 80, and not encode each half
  // separately.
  wcsncpy16(com.FullName, 512, u"COM3 : USB-RS485 \U0001F600");
  // Marks the slots as unused so that they are written as null; slot 0 is filled afterwards, which
  // leaves the 15 null slots the expected text ends with.
  for (auto& s : com.arr_QX_Dev) s.SN = s.iDev = DEV_VAL_NONE;
  com.arr_QX_Dev[0].SN = 4660;
  com.arr_QX_Dev[0].iDev = 1;
  AddRec(DevList_COM_PORT, com);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_COM, &DevList_COM_PORT));
  EXPECT_EQ(ReadBytes(Data("HW_COM.json")),
            "{\n  \"_format\": \"vestral-hw-com-1\",\n  \"Ind\": 2,\n  \"Port\":\n  [\n    {\n"
            "      \"iE\": 1,\n      \"EDT\": 8,\n      \"iPort\": 3,\n"
            "      \"FullName\": \"COM3 : USB-RS485 \xF0\x9F\x98\x80\",\n"
            "      \"arr_QX_Dev\":\n      [\n        { \"SN\": 4660, \"iDev\": 1 },\n" +
                NullSlots("        ", 15) + "      ]\n    }\n  ]\n}\n");
  // Kinds without a file format are refused.
  EXPECT_FALSE(SaveHW_Json(HW_DATA_FILE_HW_AO, &DevList_COM_PORT));
  EXPECT_FALSE(SaveHW_Json(HW_DATA_FILE_IND, &DevList_COM_PORT));
}

// ---- round trips ---------------------------------------------------------------------------

// The image of a record as the files keep it: the list link does not travel.
template <class T>
std::string Image(const T* rec) {
  std::string s(reinterpret_cast<const char*>(rec), sizeof(T));
  std::memset(&s[8], 0, 4);
  return s;
}

// Every stored field of every family survives save and load; the fields the files do
// not carry are the record defaults in the originals, so whole images compare.
TEST_F(HwJsonTest, EveryFamilyRoundTrips) {
  // The counter is shared by the two helpers below and moves on with each use, so the generated
  // values differ from one another and a value stored under the wrong key shows up in the
  // comparison.
  int seed = 1;
  // Fills n values that lie one after another in the record, starting at v. Indexes 0, 3, 6 and so
  // on stay DEV_VAL_NONE, so null is carried through the file along with ordinary numbers.
  auto vals = [&](T_DEV_VAL* v, int n) {
    for (int i = 0; i < n; i++) v[i].Val = (i % 3 == 0) ? DEV_VAL_NONE : static_cast<DWORD>(seed++ * 1000003u);
  };
  // Fills the part the families share. SN and lLocation lie above the signed 32-bit range and
  // Reader_1 is -2, so a reader or writer that mixes up signed and unsigned numbers changes the
  // record.
  auto common = [&](T_DEV_DATA& d, DWORD iE, DWORD type) {
    d.iE = iE;
    d.EDT = type;
    d.Data.Type = type;
    d.Data.iAP = seed++;
    d.Data.SN = 0x80000000u + seed++;
    d.Data.Reader_1 = static_cast<DWORD>(-2);
    d.Data.Reader_2 = 7;
    d.Data.PassType = 3;
    d.Data.APT = 4;
    d.Data.MRV_type = 3;
    d.Data.iAO = 9;
    d.Data.lLocation = 0xFFFFFFF0u;
  };
  T_DEV_DATA_PLX plx;
  common(plx, 3, DEV_TYPE_PLX_UDP);
  // The count runs past the ten values of Vals into the seven of Vals_PLX_CONN that follow it,
  // hence 17. A value added to or taken from either block changes this number.
  vals(&plx.DevData.Vals.SW_VER, 17);
  T_DEV_DATA_ZRG zrg;
  common(zrg, 5, DEV_TYPE_ZRG_UDP);
  vals(&zrg.DevData.Vals.SW_VER, 20);
  T_DEV_DATA_MRVT m1, m2;
  common(m1, 8, DEV_TYPE_MRVT1_UDP);
  vals(&m1.DevData.Vals.SW_VER, 13);
  common(m2, 9, DEV_TYPE_MRVT2_UDP);
  vals(&m2.DevData.Vals.SW_VER, 13);
  T_DEV_DATA_QX_RS485 qr;
  common(qr, 2, DEV_TYPE_QX_RS485);
  vals(&qr.DevData.Vals.SN, 10);
  qr.DevData.Vals_QX_RS485_CONN = {};
  qr.DevData.Vals_QX_RS485_CONN.iDev = 16;
  qr.DevData.Vals_QX_RS485_CONN.SN = 12345;
  // 0x80 is -128 as a signed byte, so it must come back from a negative number in the file; 0x7F
  // is the largest positive one.
  qr.DevData.TT.State = 0x80;
  qr.DevData.TT.NumOfchedules = 0x7F;
  qr.DevData.DoorSensorUsed = 1;
  T_DEV_DATA_QX_UDP qu;
  common(qu, 6, DEV_TYPE_QX_UDP);
  vals(&qu.DevData.Vals.SN, 15);
  qu.DevData.TT.State = 1;
  qu.DevData.DoorSensorUsed = 0;
  T_DEV_DATA_ETH eth;
  common(eth, 1, DEV_TYPE_ETH_UDP);
  vals(&eth.DevData.Vals.SN, 7);
  eth.DevData.arr_IP_DST_ADDR[1] = DEV_IPV4(1, 2, 3, 4);
  // The channels get the counts 0, 5 and 10, and a single filled slot each: 15, 14 and 13. The
  // slots before it are null, so the reader has to keep positions and must not pack filled slots
  // together or trust the count.
  for (int ch = 0; ch < 3; ch++) {
    eth.DevData.ChData[ch].NumOfQX_Devs = static_cast<DWORD>(ch * 5);
    eth.DevData.ChData[ch].QX_DevData[15 - ch].SN = 100 + ch;
    eth.DevData.ChData[ch].QX_DevData[15 - ch].iDev = 16 - ch;
  }

  struct Case {
    int iFile;
    DEV_LIST* list;
    const T_DEV_DATA* rec;
  } cases[] = {{HW_DATA_FILE_HW_PLX, &DevList_PLX, &plx},       {HW_DATA_FILE_HW_ZRG, &DevList_ZRG, &zrg},
               {HW_DATA_FILE_HW_MRVT1, &DevList_MRVT1, &m1},    {HW_DATA_FILE_HW_MRVT2, &DevList_MRVT2, &m2},
               {HW_DATA_FILE_HW_QX_RS485, &DevList_QX_RS485, &qr}, {HW_DATA_FILE_HW_QX_UDP, &DevList_QX_UDP, &qu},
               {HW_DATA_FILE_HW_ETH, &DevList_ETH, &eth}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iFile);
    // The case holds the record through its base type, so the real size has to come from the
    // family's description; sizeof on rec would cover the common part only.
    const T_DEV_LIST_DESC* d = GetDevListDesc(c.iFile);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(c.list->AddKeepId(c.rec, d->RecSize), nullptr);
    // Far above each iE used here, so the 40 read back can only come from "Ind" and not from the
    // largest iE plus one.
    c.list->SetNextId(40);
    ASSERT_TRUE(SaveHW_Json(c.iFile, c.list));
    c.list->Clear();
    ASSERT_EQ(LoadDevListFile(c.iFile, c.list), 1);
    ASSERT_EQ(c.list->GetCnt(), 1u);
    EXPECT_EQ(c.list->GetNextId(), 40u);
    // The whole record is compared as bytes, so a field added to a record but forgotten in its
    // reader or writer fails here as soon as it is given a value other than its default.
    std::string got(reinterpret_cast<const char*>(c.list->GetFirst()), d->RecSize);
    std::string want(reinterpret_cast<const char*>(c.rec), d->RecSize);
    // Bytes 8 to 11 hold the link to the next element, which belongs to the list and not to the
    // configuration, so it is blanked on both sides.
    std::memset(&got[8], 0, 4);
    std::memset(&want[8], 0, 4);
    EXPECT_EQ(got, want);
  }
}

// The access-object tree comes back with its points, its lists' next ids and its links.
TEST_F(HwJsonTest, AccessObjectTreeRoundTripsAndIsLinked) {
  FillAO();
  ASSERT_TRUE(SaveAO_Json());
  AO_Tree.Clear();
  ASSERT_EQ(LoadAO_Json(), 1);
  EXPECT_EQ(ReadBytes(Data("HW_AO.json")), AO_FIXTURE);
  ASSERT_TRUE(SaveAO_Json());  // what was read writes the same bytes again
  EXPECT_EQ(ReadBytes(Data("HW_AO.json")), AO_FIXTURE);
  auto* office = static_cast<T_ELEM_AO*>(AO_Tree.Find(1));
  auto* store = static_cast<T_ELEM_AO*>(AO_Tree.Find(2));
  ASSERT_TRUE(office && store);
  // The file only gives the parent's iE. The links in both directions and the level, 1 for a child
  // of a root, have to be rebuilt by the load.
  EXPECT_EQ(store->pPE.get(), office);
  EXPECT_EQ(office->pFChild.get(), store);
  EXPECT_EQ(store->Level, 1);
  EXPECT_EQ(office->list_AP.GetCnt(), 2u);
  EXPECT_EQ(office->list_AP.GetNextId(), 3u);
  auto* ap = static_cast<T_ELEM_AP_DEV*>(office->list_AP.Find(2));
  ASSERT_NE(ap, nullptr);
  EXPECT_EQ(ap->Data.iDev, 5u);
  // The loader restores the ids iDev and iAO but leaves the matching pointers null, so they may
  // not be followed straight after a load.
  EXPECT_EQ(ap->Data.pDev.get(), nullptr);
  EXPECT_EQ(ap->Data.pAO.get(), nullptr);
}

// ---- the tolerant reader ---------------------------------------------------------------------

std::string PlxDoc(const std::string& beforeDev, const std::string& devItems, const std::string& after = "") {
  // "_format" comes first because the reader refuses a file whose array precedes it. The caller
  // brings the commas: beforeDev has to end with one and after has to begin with one.
  return "{\n\"_format\": \"vestral-hw-dev-1\",\n" + beforeDev + "\"Dev\": [" + devItems + "]" + after + "\n}\n";
}

// Value forms, unknown members and the order rules of a device list file.
TEST_F(HwJsonTest, ReaderCasesOfADeviceList) {
  // The two limits act differently: a scalar of 3000 characters is skipped and the member keeps
  // its default, but a key of 70 characters fails the whole file.
  const std::string tooLong(3000, '7');
  const std::string longKey(70, 'k');
  struct Case {
    const char* what;
    std::string text;
    int result;
    // The last three columns describe the first record and are not looked at when count is 0.
    // Without "Ind" the next id is the largest iE plus one, so iE 16 gives 17; with it the stored
    // number wins, even 2 beside an iE of 9. A failed load leaves the next id at 1.
    DWORD count, nextId, iE, sn, ip;
  } cases[] = {
      {"hex iE, bare address", PlxDoc("", R"({"iE": "0x10", "Vals_PLX_CONN": {"IP_ADDR": 16820416}})"), 1, 1, 17, 16,
       DEV_VAL_NONE, 16820416},
      {"dotted address equals the bare number", PlxDoc("", R"({"iE": 010, "Vals_PLX_CONN": {"IP_ADDR": "192.168.0.1"}})"),
       1, 1, 9, 8, DEV_VAL_NONE, DEV_IPV4(192, 168, 0, 1)},
      {"not quite an address", PlxDoc("", R"({"iE": 1, "Vals_PLX_CONN": {"IP_ADDR": "1.2.3.256", "SN": "7x"}})"), 1,
       1, 2, 1, 7, 1},
      {"Ind smaller than the largest iE wins", PlxDoc("\"Ind\": 2,\n", R"({"iE": 9}, {"iE": 4})"), 1, 2, 2, 9,
       DEV_VAL_NONE, DEV_VAL_NONE},
      {"Ind after the array wins too", PlxDoc("", R"({"iE": 9})", ",\"Ind\": \"3\""), 1, 1, 3, 9, DEV_VAL_NONE,
       DEV_VAL_NONE},
      {"no DevType is accepted", PlxDoc("", "{\"iE\": 1, \"SN\": null}"), 1, 1, 2, 1, DEV_VAL_NONE, DEV_VAL_NONE},
      {"unknown members of every kind are skipped",
       PlxDoc("\"x\": {\"a\": [1, {\"b\": \"]}\"}]},\n\"y\": [[]],\n",
              R"({"iE": 1, "zz": {"SN": 5}, "Vals": {"TIME": 3, "Q": [1]}, "SN": 6})"),
       1, 1, 2, 1, 6, DEV_VAL_NONE},
      {"a scalar too long is skipped", PlxDoc("", "{\"iE\": 1, \"SN\": " + tooLong + "}"), 1, 1, 2, 1, DEV_VAL_NONE,
       DEV_VAL_NONE},
      {"BOM", "\xEF\xBB\xBF" + PlxDoc("\"DevType\": \"PLX_UDP\",", "{\"iE\": 2}"), 1, 1, 3, 2, DEV_VAL_NONE,
       DEV_VAL_NONE},
      {"_format after the array", "{\"Dev\": [], \"_format\": \"vestral-hw-dev-1\"}", -1, 0, 1, 0, 0, 0},
      {"no _format", "{\"Dev\": []}", -1, 0, 1, 0, 0, 0},
      {"wrong _format", "{\"_format\": \"vestral-hw-dev-2\", \"Dev\": []}", -1, 0, 1, 0, 0, 0},
      {"DevType of another family", PlxDoc("\"DevType\": \"ZRG_UDP\",", ""), -1, 0, 1, 0, 0, 0},
      {"a key too long", PlxDoc("\"" + longKey + "\": 1,", ""), -1, 0, 1, 0, 0, 0},
      {"an element that is not an object", PlxDoc("", "{\"iE\": 1}, 5"), -1, 0, 1, 0, 0, 0},
      {"a value block that is not an object", PlxDoc("", "{\"iE\": 1, \"Vals\": 5}"), -1, 0, 1, 0, 0, 0},
      {"cut in the middle", PlxDoc("", "{\"iE\": 1}").substr(0, 45), -1, 0, 1, 0, 0, 0},
      {"an unterminated string", PlxDoc("", "{\"iE\": \"1}"), -1, 0, 1, 0, 0, 0},
      {"not an object at all", "[1, 2]", -1, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DevList_PLX.Clear();
    T_DEV_DATA_PLX old;
    old.iE = 77;
    AddRec(DevList_PLX, old);  // a bad file must not leave it, a good one replaces it
    WriteBytes(Data("HW_PLX.json"), c.text);
    EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_PLX, &DevList_PLX), c.result);
    EXPECT_EQ(DevList_PLX.GetCnt(), c.count);
    EXPECT_EQ(DevList_PLX.GetNextId(), c.nextId);
    if (c.count) {
      auto* d = static_cast<T_DEV_DATA_PLX*>(DevList_PLX.GetFirst());
      EXPECT_EQ(d->iE, c.iE);
      // One column serves two members: Data.SN if the file set it, otherwise the SN of the
      // connection block, which is where the "7x" row puts its 7.
      EXPECT_EQ(d->Data.SN == DEV_VAL_NONE ? d->DevData.Vals_PLX_CONN.SN.Val : d->Data.SN, c.sn);
      EXPECT_EQ(d->DevData.Vals_PLX_CONN.IP_ADDR.Val, c.ip);
      EXPECT_EQ(d->Data.PZ_type, 1000u);  // members not named keep the record defaults
    }
    if (c.result < 0) {
      EXPECT_TRUE(Logged("Data\\HW_PLX.json: не разобрался"));
    }
  }
}

// No file, an empty file: nothing to load and the list stays as it was.
TEST_F(HwJsonTest, MissingOrEmptyFileLeavesTheListAlone) {
  // The existing record shows the difference between the results: 0 means there was nothing to
  // read and keeps the list, while -1 for a bad file empties it.
  T_DEV_DATA_ZRG z;
  z.iE = 5;
  AddRec(DevList_ZRG, z);
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_ZRG, &DevList_ZRG), 0);
  WriteBytes(Data("HW_ZRG.json"), "");
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_ZRG, &DevList_ZRG), 0);
  EXPECT_EQ(DevList_ZRG.GetCnt(), 1u);
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_AO, &DevList_ZRG), -1);  // not a device list kind
  EXPECT_EQ(LoadAO_Json(), 0);
}

// Serial port slots: 16 at most, missing ones and non-objects left at -1; the ETH
// converter's channels must be objects, its extra addresses are dropped.
TEST_F(HwJsonTest, SlotArraysAndChannels) {
  // Twenty slots are offered to an array of 16. Slot i holds SN 100 + i, so the last one kept is
  // slot 15 with 115, and 116 to 119 are dropped. The unknown "x" in each slot must not disturb
  // its neighbours.
  std::string items;
  for (int i = 0; i < 20; i++) items += (i ? ", " : "") + std::string("{\"SN\": ") + std::to_string(100 + i) + ", \"iDev\": " + std::to_string(i) + ", \"x\": 1}";
  std::string doc = "{\"_format\": \"vestral-hw-com-1\", \"Port\": [{\"iE\": 1, \"arr_QX_Dev\": [" + items +
                    "]}, {\"iE\": 2, \"FullName\": \"COM2\", \"arr_QX_Dev\": [{\"SN\": 1}, 7, {\"iDev\": \"0x2\"}]}]}";
  WriteBytes(Data("HW_COM.json"), doc);
  ASSERT_EQ(LoadDevListFile(HW_DATA_FILE_HW_COM, &DevList_COM_PORT), 1);
  auto* a = static_cast<T_ELEM_COM*>(DevList_COM_PORT.Find(1));
  auto* b = static_cast<T_ELEM_COM*>(DevList_COM_PORT.Find(2));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->arr_QX_Dev[15].SN, 115u);
  EXPECT_EQ(a->arr_QX_Dev[15].iDev, 15u);
  EXPECT_EQ(std::u16string(b->FullName), u"COM2");
  EXPECT_EQ(b->arr_QX_Dev[0].SN, 1u);
  EXPECT_EQ(b->arr_QX_Dev[0].iDev, DEV_VAL_NONE);
  EXPECT_EQ(b->arr_QX_Dev[1].SN, DEV_VAL_NONE);  // 7 is not an object
  // The 7 before it uses up index 1 although it sets nothing, so this object still lands in slot
  // 2.
  EXPECT_EQ(b->arr_QX_Dev[2].iDev, 2u);
  for (int i = 3; i < 16; i++) EXPECT_EQ(b->arr_QX_Dev[i].SN, DEV_VAL_NONE);
  EXPECT_EQ(b->iPort, 0);

  // Five addresses are offered for three places: 6 and 7 are dropped, and the bare 5 is taken as a
  // number. The fifth channel, 8, is no object but lies beyond the three channels, so it does not
  // spoil the file.
  const std::string eth = "{\"_format\": \"vestral-hw-dev-1\", \"DevType\": \"ETH_UDP\", \"Dev\": [{\"iE\": 1, "
                          "\"arr_IP_DST_ADDR\": [\"1.2.3.4\", null, 5, 6, 7], \"ChData\": [{\"NumOfQX_Devs\": 1}, "
                          "{\"QX_DevData\": [{\"SN\": 9, \"iDev\": 3}]}, {}, {\"extra\": 1}, 8]}]}";
  WriteBytes(Data("HW_ETH.json"), eth);
  ASSERT_EQ(LoadDevListFile(HW_DATA_FILE_HW_ETH, &DevList_ETH), 1);
  auto* e = static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  EXPECT_EQ(e->DevData.arr_IP_DST_ADDR[0], DEV_IPV4(1, 2, 3, 4));
  EXPECT_EQ(e->DevData.arr_IP_DST_ADDR[1], DEV_VAL_NONE);
  EXPECT_EQ(e->DevData.arr_IP_DST_ADDR[2], 5u);
  EXPECT_EQ(e->DevData.ChData[0].NumOfQX_Devs, 1u);
  EXPECT_EQ(e->DevData.ChData[1].QX_DevData[0].SN, 9u);
  EXPECT_EQ(e->DevData.ChData[1].QX_DevData[1].SN, DEV_VAL_NONE);

  // Here the item that is not an object stands at channel 1, within the three, so the file is bad.
  // The list still holds the converter loaded above, and the failure must remove it.
  WriteBytes(Data("HW_ETH.json"), "{\"_format\": \"vestral-hw-dev-1\", \"Dev\": [{\"ChData\": [{}, 5]}]}");
  EXPECT_EQ(LoadDevListFile(HW_DATA_FILE_HW_ETH, &DevList_ETH), -1);
  EXPECT_EQ(DevList_ETH.GetCnt(), 0u);
}

// Access objects: "AP" may come before the other members; points must be objects; a
// name that does not fit the element makes the file bad; a parent that is not there
// makes a root.
TEST_F(HwJsonTest, AccessObjectReaderCases) {
  // The points come before the iE of their owner, so the reader cannot rely on knowing the element
  // when it meets them. "Ind_AP" is 9 although the largest point is 4, which shows that the stored
  // number is used.
  WriteBytes(Data("HW_AO.json"),
             "{\"_format\": \"vestral-hw-ao-1\", \"AO\": [{\"AP\": [{\"iE\": 4, \"Txt\": \"Дверь\"}], "
             "\"iE\": 3, \"Ind_AP\": 9, \"iParent\": 1}], \"Ind\": 4}");
  ASSERT_EQ(LoadAO_Json(), 1);
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  ASSERT_NE(ao, nullptr);
  EXPECT_EQ(ao->iE, 3u);
  // The file names parent 1, which does not exist; the element becomes a root and its iParent is
  // reset to match.
  EXPECT_EQ(ao->iParent, -1);
  EXPECT_EQ(ao->list_AP.GetNextId(), 9u);
  EXPECT_EQ(AO_Tree.GetNextId(), 4u);
  ASSERT_EQ(ao->list_AP.GetCnt(), 1u);
  EXPECT_EQ(std::u16string(static_cast<T_ELEM_AP_DEV*>(ao->list_AP.GetFirst())->Txt), u"Дверь");

  // 131 characters is the longest name accepted. One more fails the file, unlike the overlong
  // number in a device list, which is merely skipped.
  const std::string name131(131, 'a'), name132(132, 'a');
  WriteBytes(Data("HW_AO.json"), "{\"_format\": \"vestral-hw-ao-1\", \"AO\": [{\"iE\": 1, \"Txt\": \"" + name131 + "\"}]}");
  EXPECT_EQ(LoadAO_Json(), 1);
  // The last text holds the byte FF, which cannot occur in UTF-8, so a name that cannot be
  // converted also fails the load. The first of these loads finds the element of the good file
  // above still in the tree and has to clear it.
  for (const std::string& bad : {"{\"_format\": \"vestral-hw-ao-1\", \"AO\": [{\"iE\": 1, \"Txt\": \"" + name132 + "\"}]}",
                                 std::string("{\"_format\": \"vestral-hw-ao-1\", \"AO\": [{\"iE\": 1, \"AP\": [3]}]}"),
                                 std::string("{\"_format\": \"vestral-hw-ao-1\", \"AO\": [{\"iE\": 1, \"AP\": [{\"Txt\": \"\xFF\"}]}]}")}) {
    WriteBytes(Data("HW_AO.json"), bad);
    EXPECT_EQ(LoadAO_Json(), -1);
    EXPECT_EQ(AO_Tree.GetCnt(), 0u);
  }
  EXPECT_TRUE(Logged("Data\\HW_AO.json: не разобрался"));
}

// Damaged copies of good files (cut anywhere, a byte replaced by a structural one): the
// reader returns a result, never reads past the text, and a bad file leaves its list empty.
TEST_F(HwJsonTest, DamagedFilesFailCleanly) {
  struct Base {
    int iFile;
    std::string text;
  } bases[] = {{HW_DATA_FILE_HW_PLX, PLX_FIXTURE}, {HW_DATA_FILE_HW_AO, AO_FIXTURE}};
  // Quotes, brackets, commas, colons and the backslash shift where strings and blocks end; the
  // byte 1 is a raw control character.
  const char subst[] = {'"', '{', '}', '[', ']', ',', '\\', ':', '\x01'};
  for (const Base& b : bases) {
    std::vector<std::string> variants;
    // Starts at length 0, an empty file, for which the load returns 0. That is why 0 is among the
    // results allowed below.
    for (std::size_t cut = 0; cut < b.text.size(); cut += 3) variants.push_back(b.text.substr(0, cut));
    for (std::size_t at = 0; at < b.text.size(); at += 5)
      for (char c : subst) {
        std::string v = b.text;
        v[at] = c;
        variants.push_back(v);
      }
    int bad = 0;
    for (const std::string& v : variants) {
      // The table's names begin with the five characters of the Data folder, which are skipped
      // because Data() puts that folder in front itself.
      WriteBytes(Data(DataFileNames_Json[b.iFile] + 5), v);
      int r = b.iFile == HW_DATA_FILE_HW_AO ? LoadAO_Json() : LoadDevListFile(b.iFile, &DevList_PLX);
      ASSERT_TRUE(r == -1 || r == 0 || r == 1);
      DWORD cnt = b.iFile == HW_DATA_FILE_HW_AO ? AO_Tree.GetCnt() : DevList_PLX.GetCnt();
      // A result of 1 is legitimate too, since a replaced byte inside a name, for example, can
      // leave the text well formed. The list has to be empty only after -1.
      if (r == -1) {
        bad++;
        ASSERT_EQ(cnt, 0u) << v;
      }
    }
    // Guards the test itself: if the reader accepted nearly everything, the check for an empty
    // list would hardly ever run. More than a quarter of the variants must be refused.
    EXPECT_GT(bad, static_cast<int>(variants.size()) / 4);
  }
}

// ---- write failures --------------------------------------------------------------------------

// A writer that cannot make its temporary file, that meets another writer on it, or whose
// move fails leaves the old file as it was; a reader holding the old file keeps reading it.
TEST_F(HwJsonTest, FailedWritesLeaveTheOldFile) {
  FillPlx(DevList_PLX);
  WriteBytes(Data("HW_PLX.json"), "old");

  // Holds the temporary file as a second writer would. The save must fail without truncating it,
  // so the other writer's text is checked as well as the old target.
  std::FILE* other = OpenFileExclusive(Data("HW_PLX.json.tmp").c_str(), "wb");
  ASSERT_NE(other, nullptr);
  std::fputs("other writer", other);
  // Without the flush the text could still sit in the stream's buffer, and the comparison below
  // would find an empty file.
  std::fflush(other);
  EXPECT_FALSE(SaveHW_Json(HW_DATA_FILE_HW_PLX, &DevList_PLX));
  EXPECT_EQ(ReadBytes(Data("HW_PLX.json.tmp")), "other writer");
  // Closing gives up the hold but leaves the temporary file with its text behind. The next save
  // has to overwrite that leftover completely to match the fixture.
  std::fclose(other);
  EXPECT_EQ(ReadBytes(Data("HW_PLX.json")), "old");

  // Opened before the save and read after it. The move puts a new file under the name while the
  // open stream stays on the old one, so it still reads "old"; a save that rewrote the file in
  // place would break this.
  std::ifstream reader(Data("HW_PLX.json"), std::ios::binary);
  ASSERT_TRUE(SaveHW_Json(HW_DATA_FILE_HW_PLX, &DevList_PLX));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old");
  EXPECT_EQ(ReadBytes(Data("HW_PLX.json")), PLX_FIXTURE);

  fs::remove(Data("HW_ZRG.json"));
  // A folder that is not empty cannot be replaced by a file, so the text is written but the move
  // fails. The temporary file must then be removed and the failed call named in the log.
  fs::create_directories(Data("HW_ZRG.json") / "x");  // the target cannot be replaced
  EXPECT_FALSE(SaveHW_Json(HW_DATA_FILE_HW_ZRG, &DevList_ZRG));
  EXPECT_FALSE(fs::exists(Data("HW_ZRG.json.tmp")));
  EXPECT_TRUE(Logged("MoveFileExA"));

  // With the Data folder gone the temporary file cannot be created. The save reports the failure
  // and does not make the folder again.
  fs::remove_all(dir_ / "Data");
  EXPECT_FALSE(SaveAO_Json());
  EXPECT_FALSE(fs::exists(dir_ / "Data"));
}

}  // namespace
