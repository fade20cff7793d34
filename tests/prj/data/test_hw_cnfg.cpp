// The hardware configuration's load and links: a configuration saved to its files and read
// back with every kind of inconsistency the load reports (and the link it leaves empty),
// the ETH channel links, the one-time migration of a hand-built HW_AO.dat image (with list
// heads another process wrote), a damaged list file, and the detaching of devices from
// their access points with and without the access-object page.
#include <map>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "prj/data/hw_cnfg.h"
#include "tests/prj/dataexch/hwfiles_test_support.h"

using namespace hwtest;

namespace {

// The log text of one failed internal check.
std::string CheckLine(const std::string& cond) { return "!!! Внутренняя проверка не прошла: " + cond + "."; }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

void SetTxt(T_TREE_ELEM& e, const char* utf8) { wcsncpy16(e.Txt, TREE_TXT_LEN, Utf16FromUtf8(utf8)); }

T_ELEM_AO* AddAO(const char* name, T_ELEM_AO* pParent = nullptr) {
  T_ELEM_AO ao;
  ao.EDT = HW_CNFG_IT_LOCATION;
  SetTxt(ao, name);
  T_TREE_ELEM* p = pParent ? AO_Tree.AddChild(&ao, sizeof ao, pParent) : AO_Tree.AddRoot(&ao, sizeof ao);
  return static_cast<T_ELEM_AO*>(p);
}

// A point filed under pAO, naming the object iAO (the filing object when 0).
T_ELEM_AP_DEV* AddAP(T_ELEM_AO* pAO, DWORD edt, DWORD iDev, DWORD iAO = 0, const char* name = "Проход") {
  T_ELEM_AP_DEV ap;
  ap.EDT = edt;
  SetTxt(ap, name);
  ap.Data.iDev = iDev;
  ap.Data.iAO = iAO ? iAO : pAO->iE;
  return static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
}

void Attach(T_DEV_DATA* pDev, T_ELEM_AP_DEV* pAP, T_ELEM_AO* pAO) {
  pDev->Data.iAP = pAP->iE;
  pDev->Data.iAO = pAO->iE;
  pDev->Data.bAttached = 1;
  pDev->pE_AP = pAP;
  pAP->Data.pDev = pDev;
  pAP->Data.pAO = pAO;
}

T_ELEM_AO* AO(DWORD iE) { return static_cast<T_ELEM_AO*>(AO_Tree.Find(iE)); }
T_ELEM_AP_DEV* AP(T_ELEM_AO* pAO, DWORD iE) { return static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Find(iE)); }

class HwCnfgTest : public HwFilesFixture {
 protected:
  void TearDown() override {
    pDlg_HW_AO = nullptr;
    HW_SetMsgBox(nullptr);
    ClearHW_Cnfg();  // also what a failed load noted
    HwFilesFixture::TearDown();
  }
};

// ---- load and links ---------------------------------------------------------------------------

TEST_F(HwCnfgTest, WithoutFilesTheConfigurationIsEmpty) {
  DevList_ZRG.AddDev_ZRG_UDP(5);
  AddAO("Старый");
  EXPECT_TRUE(LoadHW_Cnfg());
  EXPECT_EQ(AO_Tree.GetCnt(), 0u);
  EXPECT_EQ(DevList_ZRG.GetCnt(), 0u);
  EXPECT_EQ(LoadHW_AO(), 0);
}

// Every link the load makes and every inconsistency it reports, on a configuration that
// went through its files. Each point says what it stands for.
TEST_F(HwCnfgTest, LoadLinksPointsAndReportsEachInconsistency) {
  T_DEV_DATA_ZRG* z = DevList_ZRG.AddDev_ZRG_UDP(0x1001);
  T_DEV_DATA_PLX* p = DevList_PLX.AddDev_PLX_UDP(0x2002);
  T_DEV_DATA_MRVT* m = DevList_MRVT1.AddDev_MRVT1_UDP(0x3003);
  T_ELEM_AO* a1 = AddAO("Корпус А");
  T_ELEM_AO* a2 = AddAO("Этаж 2", a1);
  T_ELEM_AP_DEV* good = AddAP(a1, DEV_TYPE_ZRG_UDP, z->iE);               // all links made
  T_ELEM_AP_DEV* gone = AddAP(a1, DEV_TYPE_PLX_UDP, 99);                  // device record missing
  T_ELEM_AP_DEV* eth = AddAP(a1, DEV_TYPE_ETH_UDP, 5);                    // no point has an ETH device
  T_ELEM_AP_DEV* loc = AddAP(a1, HW_CNFG_IT_LOCATION, z->iE);             // a location as a point
  T_ELEM_AP_DEV* filed = AddAP(a1, DEV_TYPE_PLX_UDP, p->iE, a2->iE);      // filed under another object
  T_ELEM_AP_DEV* wrongAP = AddAP(a2, DEV_TYPE_MRVT1_UDP, m->iE);          // device names another point
  z->Data.iAP = good->iE;
  z->Data.iAO = a1->iE;
  p->Data.iAP = filed->iE;
  p->Data.iAO = a1->iE;
  m->Data.iAP = 77;
  m->Data.iAO = a2->iE;
  const DWORD iGood = good->iE, iGone = gone->iE, iEth = eth->iE, iLoc = loc->iE, iFiled = filed->iE,
              iWrong = wrongAP->iE, iA1 = a1->iE, iA2 = a2->iE;
  ASSERT_TRUE(SaveHW_Cnfg());
  ClearHW_Cnfg();

  ASSERT_TRUE(LoadHW_Cnfg());
  a1 = AO(iA1);
  a2 = AO(iA2);
  ASSERT_TRUE(a1 && a2);
  EXPECT_EQ(a2->pPE.get(), a1);
  EXPECT_EQ(a2->Level, 1);
  z = static_cast<T_DEV_DATA_ZRG*>(DevList_ZRG.GetFirst());
  p = static_cast<T_DEV_DATA_PLX*>(DevList_PLX.GetFirst());
  m = static_cast<T_DEV_DATA_MRVT*>(DevList_MRVT1.GetFirst());

  good = AP(a1, iGood);
  EXPECT_EQ(good->Data.pDev.get(), z);
  EXPECT_EQ(good->Data.pAO.get(), a1);
  EXPECT_EQ(z->pE_AP.get(), good);

  gone = AP(a1, iGone);
  EXPECT_EQ(gone->Data.pDev.get(), nullptr);
  EXPECT_EQ(gone->Data.iDev, 99u);
  EXPECT_EQ(gone->Data.pAO.get(), a1);

  eth = AP(a1, iEth);
  EXPECT_EQ(eth->Data.iDev, 0u);
  EXPECT_EQ(eth->Data.pDev.get(), nullptr);

  loc = AP(a1, iLoc);
  EXPECT_EQ(loc->Data.iDev, 0u);
  EXPECT_EQ(loc->Data.pDev.get(), nullptr);

  filed = AP(a1, iFiled);
  EXPECT_EQ(filed->Data.pAO.get(), nullptr);
  EXPECT_EQ(filed->Data.pDev.get(), p);
  EXPECT_EQ(p->pE_AP.get(), filed);

  wrongAP = AP(a2, iWrong);
  EXPECT_EQ(wrongAP->Data.pDev.get(), m);
  EXPECT_EQ(m->pE_AP.get(), wrongAP);

  const std::string log = LogText();
  EXPECT_EQ(Count(log, CheckLine("(pE_AP->EDT != HW_CNFG_IT_LOCATION) && (pE_AP->Data.iDev != 0)")), 1);
  EXPECT_EQ(Count(log, CheckLine("pAO->iE == pE_AP->Data.iAO")), 1);
  EXPECT_EQ(Count(log, CheckLine("pE_AP->Data.pDev->Data.iAP == pE_AP->iE")), 1);
  EXPECT_EQ(Count(log, CheckLine("pE_AP->Data.pDev->Data.iAO == pAO->iE")), 0);
  EXPECT_EQ(Count(log, "!!! Внутренняя проверка не прошла"), 3);
}

// ETH slots: linked by serial number; an unknown controller is taken off the channel, one
// with another bus address stays linked; slots without a controller and channels marked
// empty are not looked at. The converter's type fields are made ETH.
TEST_F(HwCnfgTest, EthSlotsLinkToTheirControllers) {
  T_DEV_DATA_QX_UDP* q1 = DevList_QX_UDP.AddDev_QX_UDP(1, 0xA1);
  T_DEV_DATA_QX_UDP* q2 = DevList_QX_UDP.AddDev_QX_UDP(3, 0xA2);
  T_DEV_DATA_ETH* e = DevList_ETH.AddDev_ETH_UDP(0xE1);
  e->Data.Type = 0;
  T_ETH_CH_DATA& ch0 = e->DevData.ChData[0];
  ch0.NumOfQX_Devs = 4;
  ch0.QX_DevData[0] = {q1->DevData.Vals_QX_ETH_CONN.SN.Val, 1, {}};
  ch0.QX_DevData[1] = {0x777, 2, {}};  // no such controller
  ch0.QX_DevData[2] = {0xA2, 9, {}};   // its controller is at address 3
  ch0.QX_DevData[3] = {0, 4, {}};      // no controller
  e->DevData.ChData[1].NumOfQX_Devs = 0;
  e->DevData.ChData[1].QX_DevData[0] = {0xA1, 1, {}};
  (void)q2;
  ASSERT_TRUE(SaveHW_Cnfg());
  ClearHW_Cnfg();

  ASSERT_TRUE(LoadHW_Cnfg());
  e = static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  q1 = static_cast<T_DEV_DATA_QX_UDP*>(DevList_QX_UDP.GetFirst());
  q2 = static_cast<T_DEV_DATA_QX_UDP*>(q1->pNE.get());
  EXPECT_EQ(e->EDT, DEV_TYPE_ETH_UDP);
  EXPECT_EQ(e->Data.Type, DEV_TYPE_ETH_UDP);
  const T_ETH_CH_DATA& c0 = e->DevData.ChData[0];
  EXPECT_EQ(c0.QX_DevData[0].pDevData.get(), q1);
  EXPECT_EQ(c0.QX_DevData[1].pDevData.get(), nullptr);
  EXPECT_EQ(c0.QX_DevData[1].SN, DEV_VAL_NONE);
  EXPECT_EQ(c0.QX_DevData[1].iDev, DEV_VAL_NONE);
  EXPECT_EQ(c0.NumOfQX_Devs, 4u);
  EXPECT_EQ(c0.QX_DevData[2].pDevData.get(), q2);
  EXPECT_EQ(c0.QX_DevData[2].iDev, 9u);
  EXPECT_EQ(c0.QX_DevData[3].pDevData.get(), nullptr);
  EXPECT_EQ(e->DevData.ChData[1].QX_DevData[0].pDevData.get(), nullptr);
  const std::string check =
      CheckLine("(pETH->DevData.ChData[i].QX_DevData[j].pDevData != 0) && "
                "(pETH->DevData.ChData[i].QX_DevData[j].iDev == "
                "pETH->DevData.ChData[i].QX_DevData[j].pDevData->DevData.Vals_QX_ETH_CONN.I_DEV.Val)");
  EXPECT_EQ(Count(LogText(), check), 2);
}

// A list file that cannot be read ends the load before any link; the lists before it keep
// what they read, the access-object tree stays empty.
TEST_F(HwCnfgTest, UnreadableListFileStopsTheLoad) {
  DevList_ETH.AddDev_ETH_UDP(0xE1);
  DevList_QX_RS485.AddDev_QX_RS485(1, 0x51);
  T_ELEM_AO* a = AddAO("Корпус");
  AddAP(a, DEV_TYPE_ZRG_UDP, 1);
  ASSERT_TRUE(SaveHW_Cnfg());
  WriteBytes(Data("HW_PLX.json"), "{ \"_format\": \"vestral-hw-dev-1\", \"DevType\": ");
  ClearHW_Cnfg();

  EXPECT_FALSE(LoadHW_Cnfg());
  EXPECT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 1u);
  EXPECT_EQ(DevList_PLX.GetCnt(), 0u);
  EXPECT_EQ(AO_Tree.GetCnt(), 0u);
}

// A load that was not whole names the file it could not read, and nothing of what it read is
// written over the files (the unread file, the lists after it and the access objects would
// be emptied); the next whole load, or a clear, lifts it.
TEST_F(HwCnfgTest, LoadThatWasNotWholeNamesItsFileAndIsNeverSaved) {
  struct Case {
    const char* what;
    const char* file;  // damaged on disk
    const char* named;
  } cases[] = {
      {"a device list", "HW_ZRG.json", "Data\\HW_ZRG.json"},
      {"the access objects", "HW_AO.json", "Data\\HW_AO.json"},
      {"an older list file", "HW_MRVT2.dat", "Data\\HW_MRVT2.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearHW_Cnfg();
    for (const auto& e : fs::directory_iterator(Data("")))
      if (e.is_regular_file()) fs::remove(e.path());
    DevList_PLX.AddDev_PLX_UDP(0x31);
    DevList_ZRG.AddDev_ZRG_UDP(0x41);
    DevList_MRVT2.AddDev_MRVT2_UDP(0x51);
    AddAO("Корпус");
    ASSERT_TRUE(SaveHW_Cnfg());
    WriteBytes(Data(c.file), "{ \"_format\": ");
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(Data(""))) before[e.path().filename().string()] = ReadBytes(e.path());

    EXPECT_FALSE(LoadHW_Cnfg());
    EXPECT_EQ(HW_CnfgBadFiles(), std::vector<std::string>{c.named});
    EXPECT_FALSE(HW_CnfgWhole());
    EXPECT_TRUE(Logged(std::string("LoadHW_Cnfg. Файл не прочитан: ") + c.named));
    EXPECT_FALSE(SaveHW_Cnfg());
    std::map<std::string, std::string> after;
    for (const auto& e : fs::directory_iterator(Data(""))) after[e.path().filename().string()] = ReadBytes(e.path());
    EXPECT_EQ(after, before);
    // A clear forgets the load; the configuration then built is saved again; with the file
    // mended the load is whole.
    ClearHW_Cnfg();
    EXPECT_TRUE(HW_CnfgWhole());
    EXPECT_TRUE(SaveHW_Cnfg());
    fs::remove(Data(c.file));
    EXPECT_TRUE(SaveHW_Cnfg());
    EXPECT_TRUE(LoadHW_Cnfg());
    EXPECT_TRUE(HW_CnfgBadFiles().empty());
  }
}

// ---- the older access-object file -------------------------------------------------------------

std::string Image(std::size_t size) { return std::string(size, '\0'); }

void PutTxt(std::string& img, const char* utf8) {
  const std::u16string w = Utf16FromUtf8(utf8);
  for (std::size_t i = 0; i < w.size(); i++) {
    img[44 + 2 * i] = static_cast<char>(w[i] & 0xFF);
    img[45 + 2 * i] = static_cast<char>(w[i] >> 8);
  }
}

// A 360-byte object image whose list head (at 332) holds another process's values.
std::string AoImage(DWORD iE, LONG iParent, const char* name, LONG cntPG, bool hasChildren,
                    const std::vector<DWORD>& listHead) {
  std::string img = Image(360);
  SetU32(img, 0, iE);
  SetU32(img, 4, HW_CNFG_IT_LOCATION);
  SetU32(img, 8, 0x00ABCDEF);  // the writer's next-element pointer
  PutTxt(img, name);
  SetU32(img, 308, 0x00400000);
  SetU32(img, 312, 0x00400100);
  SetU32(img, 316, hasChildren ? 0x00400200 : 0);
  SetU32(img, 320, static_cast<DWORD>(iParent));
  SetU32(img, 324, 7);
  for (std::size_t i = 0; i < listHead.size(); i++) SetU32(img, 332 + 4 * i, listHead[i]);
  SetU32(img, 356, static_cast<DWORD>(cntPG));
  return img;
}

std::string ApImage(DWORD iE, DWORD edt, const char* name, LONG cnt, DWORD iDev, DWORD iAO, DWORD slots) {
  std::string img = Image(352);
  SetU32(img, 0, iE);
  SetU32(img, 4, edt);
  SetU32(img, 16, slots);  // a tree item of the writer
  PutTxt(img, name);
  SetU32(img, 308, slots);
  SetU32(img, 312, slots);
  SetU32(img, 316, slots);
  SetU32(img, 320, 0xFFFFFFFF);
  SetU32(img, 332, static_cast<DWORD>(cnt));
  SetU32(img, 336, iDev);
  SetU32(img, 340, slots);
  SetU32(img, 344, iAO);
  SetU32(img, 348, slots);
  return img;
}

void PutEnd(std::string& f) {
  for (int i = 0; i < 4; i++) PutU32(f, 0xFFFFFFFF);
}

// Two objects, the second under the first; the first with two points. `slots` fills every
// pointer and list-head word the writer left in the images.
std::string HwAoDat(DWORD slots) {
  std::string f;
  PutU32(f, 2);
  PutU32(f, 5);
  PutU32(f, 360);
  f += AoImage(1, -1, "Корпус А", 3, true, {slots, slots, slots, 99, 42, slots});
  PutU32(f, 2);
  PutU32(f, 3);
  PutU32(f, 352);
  f += ApImage(1, DEV_TYPE_ZRG_UDP, "Вход", 2, 1, 1, slots);
  PutU32(f, 352);
  f += ApImage(2, DEV_TYPE_PLX_UDP, "Выход", 0, 4, 1, slots);
  PutEnd(f);
  PutU32(f, 360);
  f += AoImage(4, 1, "Этаж 2", 0, false, {slots, slots, slots, 0, 1, 0});  // last: the template's
  PutU32(f, 0);
  PutU32(f, 1);
  PutEnd(f);
  PutEnd(f);
  return f;
}

// Read once (links made), written as JSON, removed; the next load reads the JSON file and
// finds the same tree.
TEST_F(HwCnfgTest, DatFileIsMigratedOnceToJson) {
  T_DEV_DATA_ZRG* z = DevList_ZRG.AddDev_ZRG_UDP(0x1001);
  z->Data.iAP = 1;
  z->Data.iAO = 1;
  ASSERT_TRUE(SaveHW_list());
  ClearHW_Cnfg();
  WriteBytes(Data("HW_AO.dat"), HwAoDat(0x12345678));

  ASSERT_TRUE(LoadHW_Cnfg());
  EXPECT_FALSE(fs::exists(Data("HW_AO.dat")));
  EXPECT_TRUE(fs::exists(Data("HW_AO.json")));
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass ? "from the JSON file" : "from the .dat file");
    ASSERT_EQ(AO_Tree.GetCnt(), 2u);
    EXPECT_EQ(AO_Tree.GetNextId(), 5u);
    T_ELEM_AO* a1 = AO(1);
    T_ELEM_AO* a4 = AO(4);
    ASSERT_TRUE(a1 && a4);
    EXPECT_EQ(Utf8FromUtf16(a1->Txt), "Корпус А");
    EXPECT_EQ(a1->cnt_PG, 3);
    EXPECT_EQ(a1->Level, 0);
    EXPECT_EQ(a4->pPE.get(), a1);
    EXPECT_EQ(a4->Level, 1);
    EXPECT_EQ(a1->pFChild.get(), a4);
    ASSERT_EQ(a1->list_AP.GetCnt(), 2u);
    EXPECT_EQ(a1->list_AP.GetNextId(), 3u);
    EXPECT_EQ(a4->list_AP.GetCnt(), 0u);
    T_ELEM_AP_DEV* in = AP(a1, 1);
    T_ELEM_AP_DEV* out = AP(a1, 2);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(Utf8FromUtf16(in->Txt), "Вход");
    EXPECT_EQ(in->EDT, DEV_TYPE_ZRG_UDP);
    EXPECT_EQ(in->Data.cnt_PG_AO, 2);
    EXPECT_EQ(in->Data.iAO, 1u);
    EXPECT_EQ(in->Data.pAO.get(), a1);
    EXPECT_EQ(in->TreeItemData.hItem, 0u);
    z = static_cast<T_DEV_DATA_ZRG*>(DevList_ZRG.GetFirst());
    EXPECT_EQ(in->Data.pDev.get(), z);
    EXPECT_EQ(z->pE_AP.get(), in);
    EXPECT_EQ(out->Data.pDev.get(), nullptr);  // device 4 of PLX is not configured
    if (pass == 0) {
      ASSERT_TRUE(LoadHW_Cnfg());
    }
  }
  EXPECT_FALSE(Logged("!!! Внутренняя проверка не прошла"));
}

// The list heads and link slots inside the images are never followed: here they hold the
// handle of a live device record, which must survive the load and the emptying of the tree.
TEST_F(HwCnfgTest, DatImagesNeverReachLiveElements) {
  T_DEV_DATA_ZRG* z = DevList_ZRG.AddDev_ZRG_UDP(0x1001);
  const DWORD h = ListElemHandle(z);
  WriteBytes(Data("HW_AO.dat"), HwAoDat(h));
  ASSERT_EQ(LoadHW_AO(), 1);
  T_ELEM_AP_DEV* in = AP(AO(1), 1);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Data.pDev.get(), nullptr);
  EXPECT_EQ(in->pPE.get(), nullptr);
  AO_Tree.Clear();
  EXPECT_EQ(ListElemFromHandle(h), z);
  EXPECT_EQ(DevList_ZRG.GetCnt(), 1u);
}

// A damaged file loads nothing and stays for the next start; no JSON file replaces it.
TEST_F(HwCnfgTest, DamagedDatFileLoadsNothingAndStays) {
  const std::string full = HwAoDat(0);
  const std::size_t cuts[] = {6, 8 + 4 + 100, 8 + 4 + 360 + 8 + 4 + 352 + 3, full.size() - 4};
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    WriteBytes(Data("HW_AO.dat"), full.substr(0, cut));
    EXPECT_LT(LoadHW_AO(), 0);
    EXPECT_EQ(AO_Tree.GetCnt(), 0u);
    EXPECT_TRUE(fs::exists(Data("HW_AO.dat")));
    EXPECT_FALSE(fs::exists(Data("HW_AO.json")));
  }
  std::string wrongSize = full;
  SetU32(wrongSize, 8, 356);
  WriteBytes(Data("HW_AO.dat"), wrongSize);
  EXPECT_LT(LoadHW_AO(), 0);
  EXPECT_EQ(AO_Tree.GetCnt(), 0u);
}

// ---- detaching --------------------------------------------------------------------------------

struct FakePage : HW_AO_PAGE {
  std::map<DWORD, LIST_ELEM*> parents;
  std::vector<DWORD> deleted;
  LIST_ELEM* GetParentElem(DWORD hItem) override {
    auto it = parents.find(hItem);
    return it == parents.end() ? nullptr : it->second;
  }
  void DeleteItem(DWORD hItem) override { deleted.push_back(hItem); }
};

struct Box {
  int kind;
  std::string caption, text, hint;
};
std::vector<Box> g_Boxes;
void RecordBox(int kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint) {
  g_Boxes.push_back({kind, Utf8FromUtf16(caption), Utf8FromUtf16(text), hint ? Utf8FromUtf16(hint) : ""});
}

class DelDevTest : public HwCnfgTest {
 protected:
  void SetUp() override {
    HwCnfgTest::SetUp();
    g_Boxes.clear();
    HW_SetMsgBox(RecordBox);
    ao_ = AddAO("Корпус");
    other_ = AddAP(ao_, DEV_TYPE_ZRG_UDP, 0);
  }
  // A QX_RS485 controller (its store needs no exchange) attached to a new point shown
  // as item 11.
  T_DEV_DATA* AttachedDev(T_ELEM_AP_DEV** ppAP) {
    T_DEV_DATA* d = DevList_QX_RS485.AddDev_QX_RS485(1, 0x51);
    T_ELEM_AP_DEV* ap = AddAP(ao_, DEV_TYPE_QX_RS485, d->iE);
    ap->TreeItemData.hItem = 11;
    Attach(d, ap, ao_);
    *ppAP = ap;
    return d;
  }
  void ExpectDetached(const T_DEV_DATA* d) {
    EXPECT_EQ(d->Data.bAttached, 0);
    EXPECT_EQ(d->Data.iAP, 0u);
    EXPECT_EQ(d->Data.iAO, 0u);
    EXPECT_EQ(d->pE_AP.get(), nullptr);
  }

  T_ELEM_AO* ao_ = nullptr;
  T_ELEM_AP_DEV* other_ = nullptr;
  FakePage page_;
};

TEST_F(DelDevTest, AttachedDeviceIsDetachedAndItsPointDeleted) {
  T_ELEM_AP_DEV* ap;
  T_DEV_DATA* d = AttachedDev(&ap);
  const DWORD iAP = ap->iE;
  pDlg_HW_AO = &page_;
  DelDevFromAP(ap);
  ExpectDetached(d);
  EXPECT_EQ(ao_->list_AP.Find(iAP), nullptr);
  EXPECT_EQ(ao_->list_AP.GetFirst(), other_);
  EXPECT_EQ(page_.deleted, std::vector<DWORD>{11});
  EXPECT_TRUE(g_Boxes.empty());
  EXPECT_TRUE(Logged("ClearDevStorage: 1"));
}

// A store that cannot be erased is reported in the box and the device is detached anyway.
TEST_F(DelDevTest, StorageEraseFailureIsShownAndDetachingGoesOn) {
  T_DEV_DATA_QX_UDP* q = DevList_QX_UDP.AddDev_QX_UDP(1, 0xA1);
  q->DevData.Vals_QX_ETH_CONN.I_CH.Val = 5;  // no such channel: the erase fails at once
  T_ELEM_AP_DEV* ap = AddAP(ao_, DEV_TYPE_QX_UDP, q->iE);
  Attach(q, ap, ao_);
  DelDevFromAP(ap);
  ASSERT_EQ(g_Boxes.size(), 1u);
  EXPECT_EQ(g_Boxes[0].kind, 1);
  EXPECT_EQ(g_Boxes[0].caption, "Системная ошибка");
  EXPECT_EQ(g_Boxes[0].text, "Ошибка обмена данными с устройством.");
  EXPECT_EQ(g_Boxes[0].hint, "Ошибка очистки хранилища идентификаторов.");
  ExpectDetached(q);
  EXPECT_EQ(ao_->list_AP.GetCnt(), 1u);
}

// Without a back link the object comes from the open page's tree; with the page closed
// nothing is touched.
TEST_F(DelDevTest, DeviceWithoutBackLinkUsesThePageTree) {
  T_ELEM_AP_DEV* ap;
  T_DEV_DATA* d = AttachedDev(&ap);
  d->pE_AP = nullptr;
  const DWORD iAP = ap->iE;

  DelDevFromAP(ap);
  EXPECT_EQ(ao_->list_AP.Find(iAP), ap);
  EXPECT_EQ(d->Data.iAP, iAP);

  page_.parents[11] = other_;  // not an object: ignored
  pDlg_HW_AO = &page_;
  DelDevFromAP(ap);
  EXPECT_EQ(ao_->list_AP.Find(iAP), ap);

  page_.parents[11] = ao_;
  DelDevFromAP(ap);
  EXPECT_EQ(ao_->list_AP.Find(iAP), nullptr);
  ExpectDetached(d);
  EXPECT_EQ(page_.deleted, std::vector<DWORD>{11});
  EXPECT_EQ(Count(LogText(), CheckLine("(pE_AP_Dev->Data.pDev->pE_AP != NULL)")), 3);
}

// A point whose device record is missing (as the load leaves it) is deleted without any
// device work.
TEST_F(DelDevTest, PointWithoutDeviceIsOnlyDeleted) {
  T_ELEM_AP_DEV* ap = AddAP(ao_, DEV_TYPE_PLX_UDP, 99);
  ap->Data.pAO = ao_;
  ap->TreeItemData.hItem = 12;
  const DWORD iAP = ap->iE;
  pDlg_HW_AO = &page_;
  DelDevFromAP(ap);
  EXPECT_EQ(ao_->list_AP.Find(iAP), nullptr);
  EXPECT_EQ(page_.deleted, std::vector<DWORD>{12});
  EXPECT_FALSE(Logged("ClearDevStorage"));

  T_ELEM_AP_DEV* viaTree = AddAP(ao_, DEV_TYPE_PLX_UDP, 98);
  viaTree->TreeItemData.hItem = 13;
  page_.parents[13] = ao_;
  const DWORD iTree = viaTree->iE;
  DelDevFromAP(viaTree);
  EXPECT_EQ(ao_->list_AP.Find(iTree), nullptr);
}

// A device is detached before it is deleted whether or not a tree shows it; a device
// that names a point it has no link to is simply deleted.
TEST_F(DelDevTest, DelDevDetachesAttachedDevices) {
  T_ELEM_AP_DEV* ap;
  T_DEV_DATA* d = AttachedDev(&ap);
  const DWORD iAP = ap->iE;
  ASSERT_EQ(d->TreeItemData.hItem, 0u);
  DelDev(&DevList_QX_RS485, d);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 0u);
  EXPECT_EQ(ao_->list_AP.Find(iAP), nullptr);

  T_DEV_DATA* lone = DevList_QX_RS485.AddDev_QX_RS485(2, 0x52);
  lone->Data.iAP = 5;
  lone->TreeItemData.hItem = 21;
  DelDev(&DevList_QX_RS485, lone);
  EXPECT_EQ(DevList_QX_RS485.GetCnt(), 0u);
  EXPECT_EQ(ao_->list_AP.GetCnt(), 1u);
}

}  // namespace
