// The converter's run on a generation-0 installation built by hand and a base-schema database
// of the test engine: the groups' LST_PZ blobs read back segment by segment with their
// CNT_PZ, the access objects' group counts, the log; a second run that changes nothing; the
// failures that must keep the old data (every file and row compared with the state before);
// and the seven schema statements against the engine's own migrations.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "convert.h"
#include "prj/data/hw_cnfg.h"
#include "rebaser.h"
#include "rebaser_db_support.h"
#include "schema/db_schema.h"

namespace {

using namespace gen0;
using rbtest::Line;
using rbtest::Segments;

using SegList = std::vector<std::string>;

bool ReadSegments(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* out = static_cast<SegList*>(user);
  static char buf[65535];
  for (;;) {
    unsigned short len = 0;
    ISC_STATUS sv[ISC_STATUS_LENGTH] = {};
    const ISC_STATUS rc = isc_get_segment(sv, blob, &len, sizeof buf, buf);
    if (rc == 0 || sv[1] == isc_segment) {
      out->emplace_back(buf, len);
      continue;
    }
    return sv[1] == isc_segstr_eof;
  }
}

struct RowState {
  DWORD cntPz = 0;
  SegList lstPz, mrvObjs;
  bool operator==(const RowState&) const = default;
};
using DbState = std::map<DWORD, RowState>;

void OnRowCnt(T_DB_TBL_FIELD* f, void* user) { (*static_cast<DbState*>(user))[f[0].ToU32()].cntPz = f[1].ToU32(); }

class RebaserDb : public rbtest::Gen0DbTest {
 protected:
  void TearDown() override {
    ClearConverted();
    Gen0DbTest::TearDown();
  }

  // An ETH converter with two QX_UDP controllers, a PLX, a ZRG, a QX_RS485 and a COM port;
  // Building → Floor → two doors and a gate, a turnstile on the building; a zone of the
  // floor (1008) and one of the whole installation (1001); the office group permitted the
  // floor (counted for its working time), the guards' group the whole installation.
  void Installation() {
    Write("Data/HW_COM.dat", ListFile(2, 1236, {Com(1)}));
    Rec eth = Eth(1, 7001).W(92, 2);
    eth.W(EthSlot(0, 0), 3001).W(EthSlot(0, 0) + 4, 1).W(EthSlot(0, 1), 3002).W(EthSlot(0, 1) + 4, 2);
    Write("Data/HW_ETH.dat", ListFile(2, 736, {eth}));
    Write("Data/HW_QX_RS485.dat", ListFile(2, 308, {QxRs485(1)}));
    Write("Data/HW_QX_UDP.dat", ListFile(3, 336, {QxUdp(1, 3001, 1).W(16, 3), QxUdp(2, 3002, 2).W(16, 4)}));
    Write("Data/HW_PLX.dat", ListFile(2, 216, {Plx(1, 5001).W(16, 5)}));
    Write("Data/HW_ZRG.dat", ListFile(2, 240, {Zrg(1, 6001).W(16, 6)}));
    Write("Data/HW_AP.dat",
          ListFile(7, 324,
                   {Ap(1, 0, u"Здание", -1, 0, true, 0, 0), Ap(2, 0, u"Этаж 1", 1, 1, true, 0, 0),
                    Ap(6, 4, u"Турникет", 1, 1, false, 1, STALE), Ap(3, 2, u"Дверь 1", 2, 2, false, 1, STALE),
                    Ap(4, 2, u"Дверь 2", 2, 2, false, 2, STALE), Ap(5, 3, u"Ворота", 2, 2, false, 1, STALE)}));
    Write("Data/PZ.dat", ListFile(3, 348, {Zone(1, 1008, u"Этаж 1", 2, 0), Zone(2, 1001, u"Весь объект", 0, 2)}) +
                             ZoneDevices({{}, {ZoneDev(1, 4, 2), ZoneDev(1, 3, 0)}}));
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (11, 10, 'Охрана', 1, 1)");
    Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Офис', 1, 1)");
    Blob(10, "MRV_OBJS", Segments().V(3).T("1,2"));
    Blob(10, "LST_PZ", Segments().V(1).V(1).V(1008).V(2));
    Blob(11, "MRV_OBJS", Segments().V(0));
    Blob(11, "LST_PZ", Segments().V(1).V(2).V(1001).V(0).V(2).V(1).V(4).V(2).V(1).V(3).V(0));
  }

  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> m;
    for (const auto& e : vsttest::fs::directory_iterator(work_ + "/Data"))
      if (e.is_regular_file()) m[e.path().filename().string()] = vsttest::ReadBytes(e.path());
    return m;
  }
  // The files as the system takes them in: the nine list files copied aside and loaded
  // (the system's load turns them into its JSON files, which stand for them here: the list
  // files carry this process's link values, which differ from run to run), the others as
  // they are.
  std::map<std::string, std::string> AsLoaded() const {
    static const std::set<std::string> kNine = {"HW_COM.dat", "HW_ETH.dat",   "HW_QX_RS485.dat",
                                                "HW_QX_UDP.dat", "HW_PLX.dat", "HW_ZRG.dat",
                                                "HW_MRVT1.dat", "HW_MRVT2.dat", "HW_AO.dat"};
    const std::string aside = work_ + "/aside/";
    vsttest::fs::remove_all(aside);
    vsttest::fs::create_directories(aside + "Data");
    std::map<std::string, std::string> m;
    for (const auto& [name, bytes] : Files()) {
      if (kNine.count(name)) {
        vsttest::WriteBytes(aside + "Data/" + name, bytes);
        m[name] = "size " + std::to_string(bytes.size());
      } else {
        m[name] = bytes;
      }
    }
    const std::string dir = GetDataFileWorkDir();
    SetDataFileWorkDir(aside.c_str());
    EXPECT_TRUE(LoadHW_Cnfg());
    ClearHW_Cnfg();
    SetDataFileWorkDir(dir.c_str());
    for (const auto& e : vsttest::fs::directory_iterator(aside + "Data"))
      if (e.path().extension() == ".json") m[e.path().filename().string()] = vsttest::ReadBytes(e.path());
    vsttest::fs::remove_all(aside);
    return m;
  }
  DbState Rows() const {
    DbState s;
    EXPECT_TRUE(DB_Select("SELECT ID, CNT_PZ FROM PG", 2, OnRowCnt, &s));
    for (auto& [id, row] : s) {
      EXPECT_TRUE(DB_ReadBlob("PG", "LST_PZ", static_cast<std::int32_t>(id), ReadSegments, &row.lstPz, 0));
      EXPECT_TRUE(DB_ReadBlob("PG", "MRV_OBJS", static_cast<std::int32_t>(id), ReadSegments, &row.mrvObjs, 0));
    }
    return s;
  }
  // The run, then the layer attached again for the checks.
  int Run() {
    const int rc = RebaserConvert();
    ClearConverted();
    rbtest::ClearLists0();
    std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
    EXPECT_TRUE(DB_Connect());
    return rc;
  }
  // A failure of the kind `setUp` makes keeps every file and row as they were.
  void ExpectKept(int code) {
    const auto files = Files();
    const DbState rows = Rows();
    EXPECT_EQ(Run(), code);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(LogUtf8().find("Saved:"), std::string::npos);
  }
};

SegList Words(std::initializer_list<std::uint32_t> v) {
  SegList s;
  for (std::uint32_t w : v) s.push_back(U32(w));
  return s;
}

TEST_F(RebaserDb, ConvertsFilesAndGroupsThenChangesNothingOnASecondRun) {
  Installation();
  ASSERT_EQ(Run(), REBASER_DONE);
  const std::string log = LogUtf8();
  EXPECT_EQ(log.find("!!!"), std::string::npos) << log;
  EXPECT_NE(log.find(rbtest::Line("Saved:") + Line("ETH: 1") + Line("QX_UDP: 2") + Line("PLX_UDP: 1") +
                     Line("ZRG_UDP: 1") + Line("AO: 2")),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Group 11: zone 2 of type 1001 becomes every access object (2)"), std::string::npos);

  // One 4-byte segment per value; the office's floor counts for its working time.
  const DbState rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at(10).cntPz, 1u);
  EXPECT_EQ(rows.at(10).lstPz, Words({1, 2, 1008, 0x00010002}));
  EXPECT_EQ(rows.at(11).cntPz, 2u);
  EXPECT_EQ(rows.at(11).lstPz, Words({2, 1, 1008, 0x00010000, 2, 1008, 0x00010000}));
  EXPECT_EQ(rows.at(10).mrvObjs, (SegList{U32(3), "1,2"}));

  const auto files = Files();
  for (const char* gone : {"HW_CNFG.dat", "IND.dat"}) EXPECT_EQ(files.count(gone), 0u) << gone;
  EXPECT_EQ(files.at("HW_AP.dat").substr(0, 4), U32(6));  // read only
  const std::string ao = files.at("HW_AO.dat");
  ASSERT_GE(ao.size(), 12u + 360 + 24 + 4 + 4 + 360);
  EXPECT_EQ(ao.substr(0, 12), U32(2) + U32(3) + U32(360));
  EXPECT_EQ(ao.substr(12 + 356, 4), U32(1));                    // Building: the guards' group
  const std::size_t floor = 12 + 360 + (8 + 4 + 352 + 16) + 4;  // behind the building's turnstile
  EXPECT_EQ(ao.substr(floor, 4), U32(2));
  EXPECT_EQ(ao.substr(floor + 356, 4), U32(2));  // the floor: both groups
  // The schema objects are there: every statement now fails.
  EXPECT_EQ(RebaserSchema(), 0);

  // Nothing more is written.
  LogOpen(nullptr, false);
  const DbState rows2 = Rows();
  EXPECT_EQ(Run(), REBASER_DONE);
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Rows(), rows2);
  EXPECT_EQ(Log(), Line("Data\\HW_CONV.done: the conversion is complete") +
                       Line("The data are converted already: nothing is written"));
  EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
}

TEST_F(RebaserDb, UnreadableDeviceFileKeepsTheOldData) {
  Installation();
  std::string plx = vsttest::ReadBytes(work_ + "/Data/HW_PLX.dat");
  Write("Data/HW_PLX.dat", plx.substr(0, plx.size() - 20));
  ExpectKept(REBASER_NOT_READ);
}

TEST_F(RebaserDb, TruncatedZoneFileKeepsTheOldData) {
  Installation();
  std::string pz = vsttest::ReadBytes(work_ + "/Data/PZ.dat");
  Write("Data/PZ.dat", pz.substr(0, pz.size() - 40));
  ExpectKept(REBASER_NOT_READ);
}

TEST_F(RebaserDb, NoDatabaseKeepsTheOldData) {
  Installation();
  const auto files = Files();
  const DbState rows = Rows();
  std::strncpy(DB_ConnectString, (work_ + "/Data/DB/NONE.FDB").c_str(), DB_CONNECT_STRING_SIZE - 1);
  EXPECT_EQ(RebaserConvert(), REBASER_NO_DB);
  EXPECT_EQ(Files(), files);
  std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
  ASSERT_TRUE(DB_Connect());
  EXPECT_EQ(Rows(), rows);
  EXPECT_NE(LogUtf8().find("No database: nothing is written"), std::string::npos);
}

// The second group's row refuses the update: the first group's row, written in the same
// transaction, is rolled back, and no file is replaced.
TEST_F(RebaserDb, AGroupWriteFailingHalfWayKeepsTheOldData) {
  Installation();
  ASSERT_TRUE(DB_Exe("CREATE EXCEPTION E_STOP 'stop'"));
  ASSERT_TRUE(
      DB_Exe("CREATE TRIGGER PG_STOP FOR PG BEFORE UPDATE AS BEGIN IF (NEW.ID = 11) THEN EXCEPTION E_STOP; END"));
  ExpectKept(REBASER_NOT_SAVED);
  EXPECT_NE(LogUtf8().find("the old files and rows are kept"), std::string::npos);
}

TEST_F(RebaserDb, AFileWriteFailingHalfWayKeepsTheOldData) {
  Installation();
  vsttest::fs::create_directory(work_ + "/Data/HW_AO.dat.tmp");
  ExpectKept(REBASER_NOT_SAVED);
}

// One file that cannot be moved over its target (a folder holds its name) after others were:
// the old files are put back, the rows are untouched; once the cause is gone the next run
// converts everything, and the one after that finds the conversion complete.
TEST_F(RebaserDb, ARenameFailingIsUndoneAndTheNextRunCompletes) {
  Installation();
  const auto files = Files();
  const DbState rows = Rows();
  Write("Data/HW_MRVT1.dat/in", "x");
  EXPECT_EQ(Run(), REBASER_NOT_SAVED);
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(Rows(), rows);
  EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
  EXPECT_NE(LogUtf8().find("Data\\HW_MRVT1.dat: not replaced"), std::string::npos) << LogUtf8();

  vsttest::fs::remove_all(work_ + "/Data/HW_MRVT1.dat");
  LogOpen(nullptr, false);
  EXPECT_EQ(Run(), REBASER_DONE);
  EXPECT_NE(LogUtf8().find(Line("Saved:")), std::string::npos) << LogUtf8();
  const auto converted = Files();
  EXPECT_EQ(converted.at("HW_AO.dat").substr(0, 12), U32(2) + U32(3) + U32(360));
  EXPECT_EQ(converted.at("HW_PLX.dat").substr(8, 4), U32(DevRecSize(DEV_TYPE_PLX_UDP)));
  EXPECT_EQ(converted.count("HW_CONV.done"), 1u);
  EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
  EXPECT_EQ(Rows().at(11).cntPz, 2u);

  LogOpen(nullptr, false);
  EXPECT_EQ(Run(), REBASER_DONE);
  EXPECT_EQ(Files(), converted);
  EXPECT_NE(LogUtf8().find("The data are converted already"), std::string::npos);
}

// A run that ended after some files were replaced (killed, the machine stopped) left the old
// files kept and no marker: the next run puts them back and converts them.
TEST_F(RebaserDb, AConversionCutShortIsDoneAgain) {
  Installation();
  vsttest::fs::create_directories(work_ + "/Data/HW_GEN0/new");
  for (const auto& [name, bytes] : Files()) Write("Data/HW_GEN0/" + name, bytes);
  // Two converted files in place, each with its second name in the record of the run.
  Write("Data/HW_PLX.dat", ListFileCurrent(2, 232, {Rec(232).W(0, 1).W(4, 3)}));
  Write("Data/HW_AO.dat", U32(0) + U32(1) + EndMarks());
  for (const char* f : {"HW_PLX.dat", "HW_AO.dat"})
    vsttest::fs::create_hard_link(work_ + "/Data/" + f, work_ + "/Data/HW_GEN0/new/" + f);
  EXPECT_EQ(Run(), REBASER_DONE);
  const std::string log = LogUtf8();
  EXPECT_NE(log.find("Data\\HW_GEN0: the files are as before the conversion"), std::string::npos) << log;
  EXPECT_NE(log.find(Line("Saved:") + Line("ETH: 1") + Line("QX_UDP: 2") + Line("PLX_UDP: 1") + Line("ZRG_UDP: 1") +
                     Line("AO: 2")),
            std::string::npos)
      << log;
  EXPECT_EQ(Files().at("HW_AO.dat").substr(0, 12), U32(2) + U32(3) + U32(360));
  EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
  EXPECT_EQ(Rows().at(10).lstPz, Words({1, 2, 1008, 0x00010002}));
}

struct RunCut {
  REBASER_STEP at;
};

// A run ended by the machine's stop right after a step: its files replaced; or its groups'
// rows committed, the marker not written. The next run leaves every file and row exactly as
// one run without a stop leaves them (no row converted twice), and the one after it
// changes nothing.
TEST_F(RebaserDb, ARunCutShortEndsAsOneRunWould) {
  Installation();
  ASSERT_EQ(Run(), REBASER_DONE);
  const auto oneRunFiles = AsLoaded();
  ASSERT_EQ(oneRunFiles.count("HW_PLX.json"), 1u);
  const DbState oneRunRows = Rows();
  ASSERT_EQ(oneRunRows.at(11).lstPz, Words({2, 1, 1008, 0x00010000, 2, 1008, 0x00010000}));

  const struct {
    REBASER_STEP at;
    const char* logged;  // by the run after the stop
  } cases[] = {
      {REBASER_STEP_FILES_REPLACED, "Data\\HW_GEN0: the files are as before the conversion"},
      {REBASER_STEP_ROWS_COMMITTED, "The groups' rows are converted already: the conversion is completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    // The installation as before, on a database of its own.
    DB_Disconnect();
    db_ = fb_->NewBaseDb(FbTestEngine::TestName() + "_" + std::to_string(c.at));
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
    vsttest::fs::remove_all(work_ + "/Data");
    vsttest::fs::create_directories(work_ + "/Data");
    Installation();

    static REBASER_STEP cutAt;
    cutAt = c.at;
    RebaserSetStepHook([](REBASER_STEP step) {
      if (step == cutAt) throw RunCut{step};
    });
    bool cut = false;
    try {
      RebaserConvert();
    } catch (const RunCut& r) {
      cut = r.at == c.at;
    }
    RebaserSetStepHook(nullptr);
    ASSERT_TRUE(cut);
    DB_Disconnect();
    ClearConverted();
    rbtest::ClearLists0();
    ASSERT_TRUE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
    ASSERT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_CONV.done"));

    LogOpen(nullptr, false);
    EXPECT_EQ(Run(), REBASER_DONE);
    EXPECT_NE(LogUtf8().find(c.logged), std::string::npos) << LogUtf8();
    const auto files = Files();
    EXPECT_EQ(AsLoaded(), oneRunFiles);
    EXPECT_EQ(Rows(), oneRunRows);
    EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
    EXPECT_EQ(RebaserSchema(), 0) << "every schema object is there";

    LogOpen(nullptr, false);
    EXPECT_EQ(Run(), REBASER_DONE);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Rows(), oneRunRows);
    EXPECT_NE(LogUtf8().find("The data are converted already"), std::string::npos);
  }
}

// The marker cannot be written once the groups' rows are committed (a folder took its name):
// the run says it did not save, and the kept files stay (nothing tells yet that the conversion
// is complete). The next run completes it and marks it.
TEST_F(RebaserDb, AMarkerNotWrittenFailsTheRunAndTheNextCompletesIt) {
  Installation();
  static std::string s_marker;
  s_marker = work_ + "/Data/HW_CONV.done";
  RebaserSetStepHook([](REBASER_STEP step) {
    if (step == REBASER_STEP_ROWS_COMMITTED) vsttest::fs::create_directories(s_marker + "/in-the-way");
  });
  EXPECT_EQ(Run(), REBASER_NOT_SAVED) << LogUtf8();
  RebaserSetStepHook(nullptr);
  EXPECT_NE(LogUtf8().find("The conversion is not marked complete"), std::string::npos) << LogUtf8();
  EXPECT_TRUE(vsttest::fs::exists(work_ + "/Data/HW_GEN0/new"));
  const DbState rows = Rows();

  vsttest::fs::remove_all(s_marker);
  LogOpen(nullptr, false);
  EXPECT_EQ(Run(), REBASER_DONE);
  EXPECT_NE(LogUtf8().find("The groups' rows are converted already: the conversion is completed"), std::string::npos)
      << LogUtf8();
  EXPECT_TRUE(vsttest::fs::is_regular_file(s_marker));
  EXPECT_FALSE(vsttest::fs::exists(work_ + "/Data/HW_GEN0"));
  EXPECT_EQ(Rows(), rows);
}

// A Data\HW_GEN0 that no run of the converter left (members of the group can write Data),
// holding a part of some old files: on current data and on generation-0 data every file
// stays byte for byte as it was, in Data and in that folder (on generation-0 data nothing
// is replaced while the folder is there, and the run says so).
TEST_F(RebaserDb, AForeignKeptFolderCostsNoFile) {
  const struct {
    const char* what;
    bool current;
    int rc;
    const char* logged;
  } cases[] = {
      {"generation-0 data", false, REBASER_NOT_SAVED, "Data\\HW_GEN0: there already, not of this conversion"},
      {"current data", true, REBASER_DONE, "Data\\HW_GEN0: no record of a conversion in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vsttest::fs::remove_all(work_ + "/Data");
    vsttest::fs::create_directories(work_ + "/Data");
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
    Installation();
    if (c.current) {
      // The current hardware files: the system's JSON files and two list files of the
      // current form that no load has taken into JSON yet.
      for (const char* f : {"HW_COM.dat", "HW_ETH.dat", "HW_QX_RS485.dat", "HW_QX_UDP.dat", "HW_PLX.dat"})
        vsttest::fs::remove(work_ + "/Data/" + f);
      Write("Data/HW_PLX.json", "{\"PLX\": []}");
      Write("Data/HW_AO.json", "{\"AO\": []}");
      const std::size_t zrg = DevRecSize(DEV_TYPE_ZRG_UDP);
      Write("Data/HW_ZRG.dat", ListFileCurrent(2, zrg, {Rec(zrg).W(0, 1).W(4, 4)}));
      Write("Data/HW_AO.dat", U32(0) + U32(1) + EndMarks());
      ASSERT_TRUE(DB_Exe(RebaserSchemaStmts[0]));
    }
    Write("Data/HW_GEN0/HW_PLX.dat", ListFile(2, 216, {Plx(1, 5999)}));
    Write("Data/HW_GEN0/notes.txt", "kept by hand");
    LogOpen(nullptr, false);
    const auto files = Files();
    const DbState rows = Rows();
    EXPECT_EQ(Run(), c.rc);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(vsttest::ReadBytes(work_ + "/Data/HW_GEN0/HW_PLX.dat"), ListFile(2, 216, {Plx(1, 5999)}));
    EXPECT_EQ(vsttest::ReadBytes(work_ + "/Data/HW_GEN0/notes.txt"), "kept by hand");
    EXPECT_NE(LogUtf8().find(c.logged), std::string::npos) << LogUtf8();
    EXPECT_EQ(LogUtf8().find("Saved:"), std::string::npos);
  }
}

// What a member of the installation's group can put into Data (the update runs the
// converter as root) in place of a file or folder the converter reaches: a link to a file
// or folder of root's outside Data, a second name of such a file, a pipe. Before the run,
// or, for the marker, once the rows are committed. Root's file stays byte for byte with its
// mode and owner; where a data file should be the run fails and leaves every file as it was
// (the planted name said to be not followed), and a name the converter makes anew (a
// temporary file, its kept folder being made, the marker) is a new file or folder of its own.
enum PLANT { SYMLINK, HARDLINK, FIFO, DIRLINK };
struct Planting {
  std::string name;
  PLANT kind;
  std::string target;
};
Planting g_planting;

void Plant(const std::string& data) {
  const std::string at = data + "/" + g_planting.name;
  switch (g_planting.kind) {
    case SYMLINK:
    case DIRLINK: ASSERT_EQ(::symlink(g_planting.target.c_str(), at.c_str()), 0) << at; break;
    case HARDLINK: ASSERT_EQ(::link(g_planting.target.c_str(), at.c_str()), 0) << at; break;
    case FIFO: ASSERT_EQ(::mkfifo(at.c_str(), 0660), 0) << at; break;
  }
}

std::string g_plantData;
void PlantAtRowsCommitted(REBASER_STEP step) {
  if (step == REBASER_STEP_ROWS_COMMITTED) Plant(g_plantData);
}

struct FileState {
  std::string bytes;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {vsttest::ReadBytes(path), st.st_mode, st.st_uid, st.st_gid};
}

std::set<std::string> TreeOf(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : vsttest::fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

void OnCount(T_DB_TBL_FIELD* f, void* user) { *static_cast<DWORD*>(user) = f[0].ToU32(); }

TEST_F(RebaserDb, ANameAMemberPutInDataLeadsNowhere) {
  const struct {
    const char* name;
    PLANT kind;
    bool duringRun;
    int rc;
  } cases[] = {
      {"HW_PLX.dat", SYMLINK, false, REBASER_NOT_READ},     {"HW_PLX.dat", HARDLINK, false, REBASER_NOT_READ},
      {"HW_AP.dat", SYMLINK, false, REBASER_NOT_READ},      {"HW_AP.dat", HARDLINK, false, REBASER_NOT_READ},
      {"PZ.dat", SYMLINK, false, REBASER_NOT_READ},         {"PZ.dat", HARDLINK, false, REBASER_NOT_READ},
      {"HW_QX_UDP.dat", FIFO, false, REBASER_NOT_READ},     {"HW_MRVT1.dat", SYMLINK, false, REBASER_NOT_SAVED},
      {"HW_MRVT1.dat", HARDLINK, false, REBASER_NOT_SAVED}, {"HW_AO.dat.tmp", SYMLINK, false, REBASER_DONE},
      {"HW_AO.dat.tmp", HARDLINK, false, REBASER_DONE},     {"HW_GEN0", DIRLINK, false, REBASER_NOT_SAVED},
      {"HW_GEN0.tmp", DIRLINK, false, REBASER_DONE},        {"HW_CONV.done", SYMLINK, true, REBASER_DONE},
      {"HW_CONV.done", HARDLINK, true, REBASER_DONE},
  };
  const std::string data = work_ + "/Data", outside = work_ + "/root";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(c.kind));
    vsttest::fs::remove_all(data);
    vsttest::fs::remove_all(outside);
    vsttest::fs::create_directories(data);
    vsttest::fs::create_directories(outside + "/new");
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
    // The table a conversion makes is the database's mark of it: gone, the data are of generation 0.
    DWORD marked = 0;
    ASSERT_TRUE(DB_Select("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HW_EVNTS_MRVT1_UDP'", 1,
                          OnCount, &marked));
    if (marked) {
      ASSERT_TRUE(DB_Exe("DROP TABLE HW_EVNTS_MRVT1_UDP"));
    }
    Installation();
    // Root's file: for a file the converter reads, one it would take for the data.
    const std::string precious = outside + "/precious";
    const std::string own = data + "/" + c.name;
    vsttest::WriteBytes(precious, vsttest::fs::exists(own) ? vsttest::ReadBytes(own) : "root's own bytes\n");
    vsttest::WriteBytes(outside + "/new/" + c.name, "root's own bytes\n");
    ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);
    vsttest::fs::remove(own);
    g_planting = {c.name, c.kind, c.kind == DIRLINK ? outside : precious};
    g_plantData = data;
    if (!c.duringRun) Plant(data);
    const FileState root = StateOf(precious), rootNew = StateOf(outside + "/new/" + c.name);
    const std::set<std::string> rootTree = TreeOf(outside);
    LogOpen(nullptr, false);
    const auto files = Files();
    const DbState rows = Rows();
    if (c.duringRun) RebaserSetStepHook(PlantAtRowsCommitted);
    const int rc = Run();
    RebaserSetStepHook(nullptr);
    EXPECT_EQ(rc, c.rc) << LogUtf8();
    EXPECT_EQ(StateOf(precious), root);
    EXPECT_EQ(StateOf(outside + "/new/" + c.name), rootNew);
    EXPECT_EQ(TreeOf(outside), rootTree);
    const std::string log = LogUtf8();
    if (c.rc != REBASER_DONE) {
      EXPECT_EQ(Files(), files);
      EXPECT_EQ(Rows(), rows);
      EXPECT_EQ(log.find("Saved:"), std::string::npos);
      if (c.kind != DIRLINK) {
        EXPECT_FALSE(vsttest::fs::exists(data + "/HW_GEN0"));
        EXPECT_NE(log.find(std::string("Data\\") + c.name + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(", not followed"), std::string::npos) << log;
      }
    } else {
      struct stat st {};
      ASSERT_EQ(::lstat(own.c_str(), &st), c.duringRun ? 0 : -1) << own;
      if (c.duringRun) {
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(vsttest::ReadBytes(own), "converted\n");
      }
      EXPECT_FALSE(vsttest::fs::exists(data + "/HW_GEN0"));
      EXPECT_NE(log.find(Line("Saved:")), std::string::npos) << log;
    }
  }
}

// A conversion begun, one converted file in place, and in the kept folder, in place of its
// old file, a link to a file of root's or a second name of one: it is not put back (so
// neither read nor given a name in Data); the run fails, the converted file stays for the
// next run, root's file as it was.
TEST_F(RebaserDb, AKeptFileThatIsNoFileOfItsOwnIsNotPutBack) {
  for (PLANT kind : {SYMLINK, HARDLINK}) {
    SCOPED_TRACE(kind == SYMLINK ? "a link" : "a second name");
    vsttest::fs::remove_all(work_ + "/Data");
    vsttest::fs::remove_all(work_ + "/root");
    vsttest::fs::create_directories(work_ + "/root");
    ASSERT_TRUE(DB_Exe("DELETE FROM PG"));
    Installation();
    vsttest::fs::create_directories(work_ + "/Data/HW_GEN0/new");
    for (const auto& [name, bytes] : Files()) Write("Data/HW_GEN0/" + name, bytes);
    const std::string precious = work_ + "/root/precious";
    vsttest::WriteBytes(precious, vsttest::ReadBytes(work_ + "/Data/HW_PLX.dat"));
    const std::string converted = ListFileCurrent(2, 232, {Rec(232).W(0, 1).W(4, 3)});
    Write("Data/HW_PLX.dat", converted);
    vsttest::fs::create_hard_link(work_ + "/Data/HW_PLX.dat", work_ + "/Data/HW_GEN0/new/HW_PLX.dat");
    vsttest::fs::remove(work_ + "/Data/HW_GEN0/HW_PLX.dat");
    g_planting = {"HW_PLX.dat", kind, precious};
    Plant(work_ + "/Data/HW_GEN0");
    const FileState root = StateOf(precious);
    LogOpen(nullptr, false);
    const DbState rows = Rows();
    EXPECT_EQ(Run(), REBASER_NOT_SAVED);
    EXPECT_EQ(StateOf(precious), root);
    EXPECT_EQ(vsttest::ReadBytes(work_ + "/Data/HW_PLX.dat"), converted);
    EXPECT_EQ(Rows(), rows);
    const std::string log = LogUtf8();
    EXPECT_NE(log.find(std::string("Data\\HW_GEN0\\HW_PLX.dat: ") +
                       (kind == SYMLINK ? "a link" : "a file with a second name") + ", not followed"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Saved:"), std::string::npos);
  }
}

// Every entry below `dir`, no link followed: a link by its target, a file by its size and
// bytes' hash (a difference stays readable).
std::map<std::string, std::string> EntriesOf(const std::string& dir) {
  std::map<std::string, std::string> m;
  for (const auto& e : vsttest::fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().string();
    if (e.is_symlink()) {
      m[name] = "link to " + vsttest::fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      m[name] = "folder";
    } else {
      const std::string bytes = vsttest::ReadBytes(e.path());
      m[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  return m;
}

// The work folder inside the test engine's Data, the one tree its settings let it open (as
// the installation's engine opens only its Data), and the whole run from the program's start
// (the engine's settings of the process and its current folder put back after it).
class RebaserDbInEngineData : public RebaserDb {
 protected:
  RebaserDbInEngineData() { parent_ = FbTestEngine::Get().Work() + "/Data"; }
  void SetUp() override {
    cwd_ = vsttest::fs::current_path();
    for (const char* v : {"FIREBIRD", "FIREBIRD_LOCK"})
      if (const char* was = std::getenv(v)) env_[v] = was;
    RebaserDb::SetUp();
  }
  void TearDown() override {
    for (const auto& [name, value] : env_) ::setenv(name.c_str(), value.c_str(), 1);
    vsttest::fs::current_path(cwd_);
    RebaserDb::TearDown();
  }
  vsttest::fs::path cwd_;
  std::map<std::string, std::string> env_;
};

// Data/DB (the group's to write) a link to a folder of root's that holds a database the run
// would convert, VESTRAL.FDB a link to such a database, a link to the engine's security
// database or a second name of it: the run ends without a database, the database it was led
// to and Data as they were. The same run on a database of its own converts.
TEST_F(RebaserDbInEngineData, ADatabaseANameInDataLeadsToIsNotAttached) {
  const FbTestEngine& fb = FbTestEngine::Get();
  Installation();
  DB_Disconnect();
  const std::string data = work_ + "/Data", outside = fb.Work() + "/outside_" + FbTestEngine::TestName();
  const std::string security = fb.Root() + "/lock/security3.fdb";
  vsttest::fs::remove_all(outside);
  vsttest::fs::create_directories(outside);
  vsttest::fs::copy_file(db_, outside + "/VESTRAL.FDB");
  vsttest::WriteBytes(outside + "/SYSDBA.password", fb.Password() + "\n");
  vsttest::fs::create_directories(data + "/Backup");  // as the program's start makes it
  const struct {
    const char* what;
    const char* at;  // the name planted, relative to Data; none: VESTRAL.FDB a database of its own
    std::string target;
    bool hard;
    const char* logged;
  } cases[] = {
      {"a linked folder", "DB", outside, false, "Data\\DB: a link, not followed"},
      {"a link to a database", "DB/VESTRAL.FDB", outside + "/VESTRAL.FDB", false,
       "Data\\DB\\VESTRAL.FDB: a link, not followed"},
      {"a link to the security database", "DB/VESTRAL.FDB", security, false,
       "Data\\DB\\VESTRAL.FDB: a link, not followed"},
      {"a second name of the security database", "DB/VESTRAL.FDB", security, true,
       "Data\\DB\\VESTRAL.FDB: a file with a second name, not followed"},
      {"a database of its own", nullptr, "", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vsttest::fs::remove_all(data + "/DB");
    if (!c.at || std::strcmp(c.at, "DB") != 0) {
      vsttest::fs::create_directories(data + "/DB");
      vsttest::WriteBytes(data + "/DB/SYSDBA.password", fb.Password() + "\n");
    }
    if (!c.at) {
      vsttest::fs::copy_file(db_, data + "/DB/VESTRAL.FDB");
    } else if (c.hard) {
      vsttest::fs::create_hard_link(c.target, data + "/" + c.at);
    } else {
      vsttest::fs::create_symlink(c.target, data + "/" + c.at);
    }
    const std::string led = !c.at ? "" : std::strcmp(c.at, "DB") == 0 ? c.target + "/VESTRAL.FDB" : c.target;
    const FileState before = c.at ? StateOf(led) : FileState();
    const auto entries = EntriesOf(data);
    vsttest::fs::remove(work_ + "/Server/Rebaser.log");
    const int rc = RebaserRun();
    rbtest::ClearLists0();
    const std::string log = LogUtf8();
    if (!c.at) {
      EXPECT_EQ(rc, REBASER_DONE) << log;
      EXPECT_NE(log.find(Line("Saved:")), std::string::npos) << log;
      continue;
    }
    EXPECT_EQ(rc, REBASER_NO_DB) << log;
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_EQ(log.find("Saved:"), std::string::npos) << log;
    EXPECT_EQ(StateOf(led), before);
    EXPECT_EQ(EntriesOf(data), entries);
  }
  vsttest::fs::remove_all(outside);
  std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
}

// Once the run holds the database, a member (Data/DB is the group's to write) removes its name
// and puts a database of its own where the engine looks: the engine resolves the path of the
// held file to its name, which now reads "VESTRAL.FDB (deleted)", and opens that name. The run
// takes no database but the held one: it ends without a database, and the member's database
// gets nothing of the conversion. With nothing changed meanwhile the same run converts.
TEST_F(RebaserDbInEngineData, ADatabaseSwappedInAfterTheHoldIsNotConverted) {
  const FbTestEngine& fb = FbTestEngine::Get();
  Installation();
  DB_Disconnect();
  const std::string dbDir = work_ + "/Data/DB";
  static std::string s_db, s_decoy;
  s_db = dbDir + "/VESTRAL.FDB";
  s_decoy = dbDir + "/VESTRAL.FDB (deleted)";
  vsttest::fs::create_directories(dbDir);
  vsttest::fs::create_directories(work_ + "/Data/Backup");
  vsttest::WriteBytes(dbDir + "/SYSDBA.password", fb.Password() + "\n");
  vsttest::fs::copy_file(db_, s_db);
  vsttest::fs::copy_file(db_, dbDir + "/decoy");
  auto newerTable = [](const std::string& path) {
    std::strncpy(DB_ConnectString, path.c_str(), DB_CONNECT_STRING_SIZE - 1);
    DWORD n = 99;
    EXPECT_TRUE(DB_Connect()) << path;
    EXPECT_TRUE(DB_Select("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'HW_EVNTS_MRVT1_UDP'", 1,
                          [](T_DB_TBL_FIELD* f, void* u) { *static_cast<DWORD*>(u) = f[0].ToU32(); }, &n));
    DB_Disconnect();
    return n;
  };
  const std::map<std::string, std::string> files = Files();
  RebaserSetStepHook([](REBASER_STEP step) {
    if (step != REBASER_STEP_DB_HELD) return;
    vsttest::fs::remove(s_db);
    vsttest::fs::rename(vsttest::fs::path(s_db).parent_path() / "decoy", s_decoy);
  });
  const int rc = RebaserRun();
  RebaserSetStepHook(nullptr);
  rbtest::ClearLists0();
  std::string log = LogUtf8();
  EXPECT_EQ(rc, REBASER_NO_DB) << log;
  EXPECT_NE(log.find("the engine opened another file than the one held"), std::string::npos) << log;
  EXPECT_EQ(log.find("Saved:"), std::string::npos) << log;
  EXPECT_TRUE(Files() == files) << "the data files changed";
  EXPECT_EQ(newerTable(s_decoy), 0u) << "the member's database was converted";

  // Nothing changed meanwhile: converted.
  vsttest::fs::rename(s_decoy, s_db);
  EXPECT_EQ(RebaserRun(), REBASER_DONE) << LogUtf8();
  rbtest::ClearLists0();
  EXPECT_EQ(newerTable(s_db), 1u);
  std::strncpy(DB_ConnectString, db_.c_str(), DB_CONNECT_STRING_SIZE - 1);
}

// The whole run from the program's start, without a database: the engine's settings of the
// process and its current folder put back after it.
class RebaserRun0 : public rbtest::Gen0Test {
 protected:
  void SetUp() override {
    Gen0Test::SetUp();
    cwd_ = vsttest::fs::current_path();
    for (const char* v : {"FIREBIRD", "FIREBIRD_LOCK"})
      if (const char* was = std::getenv(v)) env_[v] = was;
  }
  void TearDown() override {
    for (const char* v : {"FIREBIRD", "FIREBIRD_LOCK"}) {
      if (env_.count(v)) ::setenv(v, env_[v].c_str(), 1);
      else ::unsetenv(v);
    }
    vsttest::fs::current_path(cwd_);
    ClearConverted();
    Gen0Test::TearDown();
  }
  vsttest::fs::path cwd_;
  std::map<std::string, std::string> env_;
};

// The database password's file (Data/DB is the group's to write): a link to a file of
// root's, a pipe no one writes, the folder a link to root's folder that holds one. Nothing
// is followed or waited on: the run ends without a database, root's file as it was.
TEST_F(RebaserRun0, APasswordFileAMemberPutThereIsNotFollowed) {
  const struct {
    const char* what;
    PLANT kind;
    const char* at;
    const char* logged;
  } cases[] = {
      {"a link", SYMLINK, "DB/SYSDBA.password", "Data\\DB\\SYSDBA.password: a link, not followed"},
      {"a pipe", FIFO, "DB/SYSDBA.password", "Data\\DB\\SYSDBA.password: not a regular file, not followed"},
      {"a linked folder", DIRLINK, "DB", "Data\\DB: a link, not followed"},
  };
  const std::string data = work_ + "/Data", outside = work_ + "/root";
  vsttest::fs::create_directories(outside);
  Write("root/SYSDBA.password", "masterkey\n");
  const FileState root = StateOf(outside + "/SYSDBA.password");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vsttest::fs::remove_all(data);
    vsttest::fs::create_directories(data + "/DB");
    if (c.kind == DIRLINK) vsttest::fs::remove(data + "/DB");
    g_planting = {c.at, c.kind, c.kind == DIRLINK ? outside : outside + "/SYSDBA.password"};
    Plant(data);
    LogOpen(nullptr, false);
    EXPECT_EQ(RebaserRun(), REBASER_NO_DB);
    const std::string log = LogUtf8();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    EXPECT_NE(log.find("The database password is not read"), std::string::npos) << log;
    EXPECT_EQ(StateOf(outside + "/SYSDBA.password"), root);
  }
}

// Data of the current generation are left alone: an installation without generation-0
// device files (the current one keeps no hardware in them), and one whose database holds
// the newer release's objects.
TEST_F(RebaserDb, CurrentDataAreNotConverted) {
  struct CASE {
    const char* what;
    bool gen0Files;
    bool newerDb;
    const char* logged;
  };
  const CASE cases[] = {
      {"no device files", false, false, "No hardware files of generation 0: nothing to convert"},
      {"a database of the newer release", true, true, "The database holds HW_EVNTS_MRVT1_UDP"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    vsttest::fs::remove_all(work_ + "/Data");
    vsttest::fs::create_directories(work_ + "/Data");
    if (c.gen0Files) Installation();
    if (c.newerDb) {
      ASSERT_TRUE(DB_Exe(RebaserSchemaStmts[0]));
    }
    LogOpen(nullptr, false);
    const auto files = Files();
    const DbState rows = Rows();
    EXPECT_EQ(Run(), REBASER_DONE);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(Rows(), rows);
    EXPECT_NE(LogUtf8().find(c.logged), std::string::npos) << LogUtf8();
    EXPECT_EQ(LogUtf8().find("Saved:"), std::string::npos);
  }
}

// On a base-schema database the seven statements succeed, a second time all fail; the
// engine's migrations then reach the current version with the schema of a database they
// alone migrated.
TEST_F(RebaserDb, SchemaStatementsMeetTheEngineMigrations) {
  EXPECT_STREQ(RebaserSchemaStmts[0],
               "CREATE TABLE HW_EVNTS_MRVT1_UDP (    ID_DEV       INTEGER,    T            INTEGER,    SN           "
               "INTEGER,    ID_CARD      INTEGER,    EVNT_GROUP   SMALLINT,    EVNT_TYPE    SMALLINT,    EVNT_STATE   "
               "SMALLINT,    I_OBJ        SMALLINT,    IS_HW_STATE  CHAR(1) CHARACTER SET OCTETS DEFAULT 0,    "
               "IS_NA_PASS   CHAR(1) CHARACTER SET OCTETS DEFAULT 0,    IS_PASS      CHAR(1) CHARACTER SET OCTETS "
               "DEFAULT 0,    ID_EVNT      INTEGER,    IS_FP        CHAR(1) CHARACTER SET OCTETS DEFAULT 0    )");
  EXPECT_EQ(RebaserSchema(), 7);
  LogOpen(nullptr, false);
  EXPECT_EQ(RebaserSchema(), 0);
  const std::string log = LogUtf8();
  for (const char* stmt : RebaserSchemaStmts) EXPECT_NE(log.find(stmt), std::string::npos) << stmt;
  DB_Disconnect();

  const char* pw = fb_->Password().c_str();
  std::int32_t version = 0;
  ASSERT_EQ(DbSchema_ApplyMain(db_.c_str(), "SYSDBA", pw, 2, &version), 0) << DbSchema_LastErr();
  EXPECT_EQ(version, 16);
  const std::string ref = fb_->NewMainDb("RebaserSchemaRef");
  ASSERT_FALSE(ref.empty()) << fb_->Error();
  char a[32] = {}, b[32] = {};
  std::int32_t la = 0, lb = 0;
  ASSERT_EQ(DbSchema_Fingerprint(db_.c_str(), "SYSDBA", pw, a, &la), 0);
  ASSERT_EQ(DbSchema_Fingerprint(ref.c_str(), "SYSDBA", pw, b, &lb), 0);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(la, lb);
}

}  // namespace
