// The converter's save of the converted configuration: the nine list files with the sizes
// their frames give, written to temporary names and moved over the old files only when all
// were written, the "Saved:" lines, a step that fails leaving every old file as it was; and
// the check that tells generation-0 data from data of the current form.
#include <map>
#include <string>

#include "appl_new/appl/funct/funct.h"
#include "convert.h"
#include "rebaser_test_support.h"

namespace {

using namespace gen0;
using rbtest::Line;

const char* const kNine[] = {"HW_COM", "HW_ETH",   "HW_QX_RS485", "HW_QX_UDP", "HW_PLX",
                             "HW_ZRG", "HW_MRVT1", "HW_MRVT2",    "HW_AO"};

class ConvSave : public rbtest::Gen0Test {
 protected:
  void TearDown() override {
    ClearConverted();
    Gen0Test::TearDown();
  }
  std::string Data(const std::string& name) const { return work_ + "/Data/" + name; }
  std::string File(const std::string& name) const { return vsttest::ReadBytes(Data(name)); }
  bool Exists(const std::string& name) const { return vsttest::fs::exists(Data(name)); }
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> m;
    for (const auto& e : vsttest::fs::directory_iterator(work_ + "/Data"))
      if (e.is_regular_file()) m[e.path().filename().string()] = vsttest::ReadBytes(e.path());
    return m;
  }
  static std::string Empty24() { return U32(0) + U32(1) + EndMarks(); }
  static T_ELEM_AO* Object(DWORD iE, T_ELEM_AO* parent) {
    T_ELEM_AO o;
    o.iE = iE;
    o.EDT = HW_CNFG_IT_LOCATION;
    return static_cast<T_ELEM_AO*>(parent ? Tree_AO.AddChild(&o, sizeof o, parent, true)
                                          : Tree_AO.AddRoot(&o, sizeof o, true));
  }
  static void Point(T_ELEM_AO* o, DWORD iE) {
    T_ELEM_AP_DEV ap;
    ap.iE = iE;
    ap.EDT = DEV_TYPE_ZRG_UDP;
    ap.Data.iAO = o->iE;
    ASSERT_NE(o->list_AP.Add(&ap, sizeof ap, true), nullptr);
  }
};

// Empty lists: nine files of 24 bytes, none under its name before the replace, no index.
TEST_F(ConvSave, EmptyListsGiveNineFilesOf24BytesAndTheCountLines) {
  ASSERT_TRUE(conv::SaveHW_Cnfg());
  for (const char* n : kNine) {
    EXPECT_FALSE(Exists(std::string(n) + ".dat")) << n;
    EXPECT_TRUE(Exists(std::string(n) + ".dat.tmp")) << n;
  }
  EXPECT_EQ(Log(), "");
  ASSERT_TRUE(conv::ReplaceHW_Cnfg());
  conv::LogSaved();
  for (const char* n : kNine) {
    EXPECT_EQ(File(std::string(n) + ".dat"), Empty24()) << n;
    EXPECT_FALSE(Exists(std::string(n) + ".dat.tmp")) << n;
  }
  EXPECT_FALSE(Exists("IND.dat"));
  EXPECT_FALSE(Exists("HW_CNFG.dat"));
  EXPECT_EQ(Log(), Line("Saved:") + Line("ETH: 0") + Line("QX_UDP: 0") + Line("PLX_UDP: 0") + Line("ZRG_UDP: 0") +
                       Line("AO: 0"));
}

// 8 + n·(4 + s) + 16: three ZRG records 804 bytes; an object with two points 1124, one
// without 412; every object of every level counted in "AO:".
TEST_F(ConvSave, FileSizesFollowTheFrames) {
  for (DWORD sn : {11u, 12u, 13u}) ASSERT_NE(DevList_ZRG.AddDev_ZRG_UDP(sn), nullptr);
  T_ELEM_AO* a = Object(1, nullptr);
  Point(a, 5);
  Point(a, 6);
  ASSERT_TRUE(conv::SaveHW_Cnfg() && conv::ReplaceHW_Cnfg());
  EXPECT_EQ(File("HW_ZRG.dat").size(), 804u);
  EXPECT_EQ(File("HW_AO.dat").size(), 1124u);
  EXPECT_EQ(File("HW_AO.dat").substr(0, 12), U32(1) + U32(2) + U32(360));

  Tree_AO.Clear();
  Object(1, nullptr);
  ASSERT_TRUE(conv::SaveHW_Cnfg() && conv::ReplaceHW_Cnfg());
  EXPECT_EQ(File("HW_AO.dat").size(), 412u);

  Tree_AO.Clear();
  T_ELEM_AO* r1 = Object(1, nullptr);
  T_ELEM_AO* r2 = Object(2, nullptr);
  Object(3, r1);
  Object(4, r1);
  Object(5, r2);
  ASSERT_TRUE(conv::SaveHW_Cnfg() && conv::ReplaceHW_Cnfg());
  conv::LogSaved();
  EXPECT_NE(Log().find(Line("AO: 5")), std::string::npos);
  EXPECT_EQ(File("HW_AO.dat").size(), 8 + 5 * (4 + 360 + 24) + 16u);
}

// A file that cannot be written (here HW_PLX's temporary name is taken by a folder, and then
// HW_AO's): no old file changes, no temporary file stays, no "Saved:".
TEST_F(ConvSave, AFailedStepKeepsEveryOldFile) {
  for (const char* n : kNine) Write(std::string("Data/") + n + ".dat", std::string("old ") + n);
  ASSERT_NE(DevList_ZRG.AddDev_ZRG_UDP(7), nullptr);
  for (const char* blocked : {"HW_PLX", "HW_AO"}) {
    SCOPED_TRACE(blocked);
    const std::string tmp = Data(std::string(blocked) + ".dat.tmp");
    vsttest::fs::create_directory(tmp);
    const auto before = Snapshot();
    EXPECT_FALSE(conv::SaveHW_Cnfg());
    EXPECT_EQ(Snapshot(), before);
    vsttest::fs::remove(tmp);
    for (const char* n : kNine) EXPECT_FALSE(Exists(std::string(n) + ".dat.tmp")) << n;
  }
  const std::string log = LogUtf8();
  EXPECT_NE(log.find("SaveHW_list"), std::string::npos);
  EXPECT_NE(log.find("Data\\HW_PLX.dat"), std::string::npos);
  EXPECT_NE(log.find("Data\\HW_AO.dat"), std::string::npos);
  EXPECT_EQ(log.find("Saved:"), std::string::npos);
}

// What tells an installation of the current form: the access-object file, any hardware JSON
// file, or device records of the current size; generation-0 files (and empty lists, alike in
// both forms) do not.
TEST_F(ConvSave, CurrentFormIsRecognised) {
  struct Case {
    const char* file;
    std::string bytes;
    bool converted;
  };
  const Case cases[] = {
      {nullptr, "", false},
      {"Data/HW_QX_UDP.dat", ListFile(2, 336, {QxUdp(1, 5, 1)}), false},
      {"Data/HW_COM.dat", ListFile(2, 1236, {Com(1)}), false},
      {"Data/HW_ETH.dat", U32(0) + U32(4) + EndMarks(), false},
      {"Data/HW_AO.dat", U32(0) + U32(1) + EndMarks(), true},
      {"Data/HW_ETH.json", "{}", true},
      {"Data/HW_MRVT2.json", "{}", true},
      {"Data/HW_QX_UDP.dat", ListFileCurrent(2, 352, {Rec(352).W(0, 1).W(4, 2)}), true},
      {"Data/HW_COM.dat", ListFileCurrent(2, 1264, {Rec(1264).W(0, 1).W(4, 8)}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "nothing");
    vsttest::fs::remove_all(work_ + "/Data");
    vsttest::fs::create_directories(work_ + "/Data");
    if (c.file) Write(c.file, c.bytes);
    EXPECT_EQ(conv::IsConverted(), c.converted);
  }
}

}  // namespace
