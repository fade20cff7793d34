// The workstation's configuration archive against the real engine and its nbackup: the
// member check as a table (with the readers' size bounds), an export read back with libzip,
// the import of that archive into another installation (the database restored into a new
// file and swapped in with the hardware files), imports that are refused before anything of
// the installation changes, one whose step fails after the restore, which leaves the
// database and the hardware files as they were, and one over a live database that another
// attachment writes into.
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "fb_conn.h"
#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/data/funct.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/hw_cnfg_archive.h"
#include "prj/gui/client/page_util.h"
#include "tests/prj/gui/client/zip_read.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void Write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// An archive of the given members (a name ending in '/' is a folder), each file of one byte
// but those given their size.
std::string MakeZip(const fs::path& path, const std::vector<std::string>& names,
                    const std::map<std::string, std::size_t>& sizes = {}) {
  int err = 0;
  zip_t* z = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  std::vector<std::string> bodies;
  bodies.reserve(names.size());
  for (const std::string& n : names) {
    if (n.back() == '/') {
      zip_dir_add(z, n.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    const auto it = sizes.find(n);
    bodies.emplace_back(it == sizes.end() ? 1 : it->second, ' ');
    zip_source_t* s = zip_source_buffer(z, bodies.back().data(), bodies.back().size(), 0);
    zip_file_add(z, n.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
  return path.string();
}

TEST(CnfgArchive, Members) {
  const fs::path dir = fs::temp_directory_path() / ("cnfg_members_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::vector<std::string> good = {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/", "_Vestral_cnfg_/Data/HW_AO.json",
                                         "_Vestral_cnfg_/Data/HW_PLX.dat", "_Vestral_cnfg_/Data/DB/",
                                         "_Vestral_cnfg_/Data/DB/VESTRAL.nbk"};
  struct Case {
    const char* what;
    std::vector<std::string> extra;
    bool ok;
  } cases[] = {
      {"the layout", {}, true},
      {"a program over the work folder", {"_Vestral_cnfg_/Client/Wardesk"}, false},
      {"out of the folder", {"_Vestral_cnfg_/../evil"}, false},
      {"another top folder", {"other/HW_AO.json"}, false},
      {"another file in Data", {"_Vestral_cnfg_/Data/HANDLE.dat"}, false},
      {"another file in DB", {"_Vestral_cnfg_/Data/DB/SYSDBA.password"}, false},
      {"the live database", {"_Vestral_cnfg_/Data/DB/VESTRAL.FDB"}, false},
      {"a list file below Data", {"_Vestral_cnfg_/Data/DB/HW_AO.json"}, false},
      {"backslash names, as Server's import takes them", {"_Vestral_cnfg_\\Data\\HW_MRVT1.json"}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = good;
    names.insert(names.end(), c.extra.begin(), c.extra.end());
    T_CNFG_ARCHIVE_MEMBERS m;
    EXPECT_EQ(CheckCnfgArchive(MakeZip(dir / "a.zip", names), &m), c.ok) << c.what;
    if (c.ok) {
      EXPECT_TRUE(m.HasDb);
      EXPECT_TRUE(m.HasHw);
    }
  }
  T_CNFG_ARCHIVE_MEMBERS m;
  EXPECT_TRUE(CheckCnfgArchive(MakeZip(dir / "b.zip", {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/HW_AO.json"}), &m));
  EXPECT_FALSE(m.HasDb);
  EXPECT_TRUE(m.HasHw);
  EXPECT_FALSE(CheckCnfgArchive((dir / "none.zip").string(), &m));
  // Each hardware file within what its reader loads; the sizes of every member summed.
  struct Sized {
    const char* member;
    std::size_t size;
    bool ok;
  } sized[] = {
      {"_Vestral_cnfg_/Data/HW_AO.json", 4u << 20, true},
      {"_Vestral_cnfg_/Data/HW_AO.json", (4u << 20) + 1, false},
      {"_Vestral_cnfg_/Data/HW_ZRG.json", 16u << 20, true},
      {"_Vestral_cnfg_/Data/HW_ZRG.json", (16u << 20) + 1, false},
  };
  for (const Sized& c : sized) {
    const std::string zip = MakeZip(dir / "c.zip", {"_Vestral_cnfg_/", c.member}, {{c.member, c.size}});
    EXPECT_EQ(CheckCnfgArchive(zip, &m), c.ok) << c.member << " " << c.size;
    if (c.ok) {
      EXPECT_EQ(m.Total, c.size);
    }
  }
  // The archive's name.
  for (auto [in, out] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
           {u"backup", u"backup.zip"}, {u"backup.rar", u"backup.zip"}, {u"backup.", u"backup.zip"},
           {u"backup.ZIP", u"backup.zip"}, {u"backup.zip", u"backup.zip"}})
    EXPECT_EQ(NameWithExt(in, u".zip"), out);
  fs::remove_all(dir);
}

class CnfgArchiveDb : public FbDbTest {
 protected:
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    // Inside the engine's data folder: the engine opens databases only there.
    base_ = fs::path(fb_->Work()) / "Data" / "cnfg_archive";
    fs::remove_all(base_);
    src_.WorkDir = (base_ / "src").string() + "/";
    src_.DbName = fb_->Remote(db_);
    src_.DbFile = db_;
    src_.Tool = "/usr/bin/nbackup";
    Write(base_ / "src/Data/HW_AO.json", "{\"ao\":1}");
    Write(base_ / "src/Data/HW_PLX.dat", "PLX");
    Write(base_ / "src/Data/HANDLE.dat", "not for the archive");
    dst_.WorkDir = (base_ / "dst").string() + "/";
    dst_.DbFile = dst_.WorkDir + "Data/DB/VESTRAL.FDB";
    dst_.DbName = dst_.DbFile;
    dst_.Tool = src_.Tool;
    Write(base_ / "dst/Data/HW_AO.json", "{\"ao\":0}");
    Write(dst_.DbFile, "the old database");
    std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", src_.DbName.c_str());
    ASSERT_TRUE(DB_Connect());
    ASSERT_TRUE(DB_Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (77, 0, 'Exported', 3)"));
    DB_Disconnect();
  }
  void TearDown() override { DB_Disconnect(); }
  fs::path base_;
  T_CNFG_ARCHIVE_ENV src_, dst_;
};

TEST_F(CnfgArchiveDb, ExportAndImport) {
  if (!fs::exists(src_.Tool)) GTEST_SKIP() << "no nbackup";
  const std::string zip = (base_ / "cnfg.zip").string();
  ASSERT_EQ(CnfgArchiveExport(zip, src_), 0);
  EXPECT_EQ(admintest::ZipEntries(zip),
            (std::vector<std::string>{"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/", "_Vestral_cnfg_/Data/DB/",
                                      "_Vestral_cnfg_/Data/DB/VESTRAL.nbk", "_Vestral_cnfg_/Data/HW_AO.json",
                                      "_Vestral_cnfg_/Data/HW_PLX.dat"}));
  EXPECT_EQ(admintest::ZipRead(zip, "_Vestral_cnfg_/Data/HW_AO.json"), "{\"ao\":1}");

  // Refused before anything changes: a foreign member; a copy that does not restore.
  const std::string bad = MakeZip(base_ / "bad.zip", {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/DB/VESTRAL.nbk",
                                                      "_Vestral_cnfg_/Data/HW_AO.json", "_Vestral_cnfg_/Server/x"});
  EXPECT_EQ(CnfgArchiveImport(bad, dst_), 1);
  const std::string broken = MakeZip(base_ / "broken.zip", {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/",
                                                            "_Vestral_cnfg_/Data/HW_AO.json", "_Vestral_cnfg_/Data/DB/",
                                                            "_Vestral_cnfg_/Data/DB/VESTRAL.nbk"});
  EXPECT_EQ(CnfgArchiveImport(broken, dst_), 3);
  EXPECT_EQ(ReadAll(base_ / "dst/Data/HW_AO.json"), "{\"ao\":0}");
  EXPECT_EQ(ReadAll(dst_.DbFile), "the old database");
  EXPECT_FALSE(fs::exists(dst_.DbFile + ".new"));

  // Refused before anything changes: the database alone, the hardware files alone, a
  // hardware file larger than its reader loads.
  struct Refused {
    const char* what;
    std::vector<std::string> names;
    std::map<std::string, std::size_t> sizes;
  } refused[] = {
      {"the database alone", {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/DB/VESTRAL.nbk"}, {}},
      {"the hardware files alone", {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/HW_AO.json"}, {}},
      {"an oversized list file",
       {"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/HW_PLX.json", "_Vestral_cnfg_/Data/DB/VESTRAL.nbk"},
       {{"_Vestral_cnfg_/Data/HW_PLX.json", (16u << 20) + 1}}},
  };
  for (const Refused& c : refused) {
    EXPECT_EQ(CnfgArchiveImport(MakeZip(base_ / "refused.zip", c.names, c.sizes), dst_), 1) << c.what;
    EXPECT_EQ(ReadAll(base_ / "dst/Data/HW_AO.json"), "{\"ao\":0}") << c.what;
    EXPECT_TRUE(ReadAll(dst_.DbFile) == "the old database") << c.what << ": the database replaced";
  }

  // A step that fails after the database was restored (a hardware file that cannot be
  // written): the database and every hardware file as they were.
  fs::create_directories(base_ / "dst/Data/HW_PLX.dat");
  EXPECT_EQ(CnfgArchiveImport(zip, dst_), 2);
  EXPECT_EQ(ReadAll(base_ / "dst/Data/HW_AO.json"), "{\"ao\":0}");
  EXPECT_TRUE(ReadAll(dst_.DbFile) == "the old database") << "the database replaced";
  EXPECT_FALSE(fs::exists(dst_.DbFile + ".new"));
  EXPECT_FALSE(fs::exists(dst_.DbFile + ".old"));
  fs::remove(base_ / "dst/Data/HW_PLX.dat");

  // The export taken over: the restored database in place, then the hardware files.
  ASSERT_EQ(CnfgArchiveImport(zip, dst_), 0);
  EXPECT_EQ(ReadAll(base_ / "dst/Data/HW_AO.json"), "{\"ao\":1}");
  EXPECT_EQ(ReadAll(base_ / "dst/Data/HW_PLX.dat"), "PLX");
  EXPECT_FALSE(fs::exists(base_ / "dst/Data/HANDLE.dat"));
  EXPECT_FALSE(fs::exists(dst_.DbFile + ".old"));
  std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb_->Remote(dst_.DbFile).c_str());
  ASSERT_TRUE(DB_Connect());
  std::vector<std::string> names;
  EXPECT_TRUE(DB_Select("SELECT NAME FROM PG WHERE ID=77", 1,
                        [](T_DB_TBL_FIELD* f, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(f->Bytes.Txt); },
                        &names));
  EXPECT_EQ(names, std::vector<std::string>{"Exported"});
}

// Another workstation attached to the database being replaced: the import ends its attachment
// before the swap, so nothing it writes afterwards is committed into the file set aside and
// deleted (before, its insert went into that file and was lost without a word).
TEST_F(CnfgArchiveDb, ImportEndsTheOtherAttachments) {
  if (!fs::exists(src_.Tool)) GTEST_SKIP() << "no nbackup";
  const std::string zip = (base_ / "cnfg.zip").string();
  ASSERT_EQ(CnfgArchiveExport(zip, src_), 0);
  const std::string live = fb_->NewMainDb("cnfg_live");
  ASSERT_FALSE(live.empty()) << fb_->Error();
  dst_.DbFile = live;
  dst_.DbName = fb_->Remote(live);
  const std::string pw = fb_->Password();
  FB_CONN other;
  ASSERT_TRUE(Fb_Attach(&other, dst_.DbName.c_str(), "SYSDBA", pw.c_str())) << other.ErrTxt;
  ASSERT_TRUE(Fb_Start(&other) &&
              Fb_Exec(&other, "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (88, 0, 'Before', 3)") &&
              Fb_Commit(&other))
      << other.ErrTxt;

  // A step that fails after the shutdown: the database is back in place and in work.
  fs::create_directories(base_ / "dst/Data/HW_PLX.dat");
  EXPECT_EQ(CnfgArchiveImport(zip, dst_), 2);
  fs::remove(base_ / "dst/Data/HW_PLX.dat");
  Fb_Detach(&other);
  ASSERT_TRUE(Fb_Attach(&other, dst_.DbName.c_str(), "SYSDBA", pw.c_str())) << other.ErrTxt;
  std::int32_t kept = -1;
  ASSERT_TRUE(Fb_Start(&other) && Fb_ReadInt(&other, "SELECT COUNT(*) FROM PG WHERE ID=88", &kept) && Fb_Commit(&other))
      << other.ErrTxt;
  EXPECT_EQ(kept, 1);

  ASSERT_EQ(CnfgArchiveImport(zip, dst_), 0);
  const bool wrote = Fb_Start(&other) &&
                     Fb_Exec(&other, "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (89, 0, 'After', 3)") &&
                     Fb_Commit(&other);
  EXPECT_FALSE(wrote) << "the other attachment went on writing into the replaced database";
  Fb_Detach(&other);

  // The archive's database is in place and online.
  FB_CONN check;
  ASSERT_TRUE(Fb_Attach(&check, dst_.DbName.c_str(), "SYSDBA", pw.c_str())) << check.ErrTxt;
  std::int32_t n = -1;
  ASSERT_TRUE(Fb_Start(&check) && Fb_ReadInt(&check, "SELECT COUNT(*) FROM PG WHERE ID=77", &n)) << check.ErrTxt;
  EXPECT_EQ(n, 1);
  ASSERT_TRUE(Fb_ReadInt(&check, "SELECT COUNT(*) FROM PG WHERE ID IN (88, 89)", &n)) << check.ErrTxt;
  EXPECT_EQ(n, 0);
  Fb_Commit(&check);
  Fb_Detach(&check);
  EXPECT_FALSE(fs::exists(live + ".old"));
}

}  // namespace
