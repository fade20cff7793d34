// Server's start-up steps without a window, on real files in a temporary folder: the work
// folder taken from the program's path, the 20-byte Server\ccnfg with its state word, the
// choice of the database folder, the repair of the engine's temporary-folder setting, the
// archive name rule and the check of a configuration archive's members.
#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "f_dataexch.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "prj/data/funct.h"
#include "srv_startup.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"
#include "u_impexp.h"

namespace fs = std::filesystem;

namespace {

using vsttest::ReadBytes;
using vsttest::WriteBytes;

class SrvStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_srvstart_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    work_ = std::string(tmpl) + "/";
    fs::create_directories(work_ + "Server");
    LogResetState();
    InitWorkDirs_Server((work_ + "Server/Server").c_str());
    std::memset(&srvCnfg, 0, sizeof srvCnfg);
  }
  void TearDown() override {
    LogResetState();
    std::error_code ec;
    fs::remove_all(work_, ec);
  }
  std::string work_;
};

// The work folder is the parent of the program's folder; its Log, Data and Data\Backup are
// made, the log goes to Log, and the current folder stays where it was.
TEST_F(SrvStartup, WorkFolderIsTheProgramFoldersParent) {
  const fs::path cwd = fs::current_path();
  InitWorkDirs_Server((work_ + "Server/Server").c_str());
  EXPECT_EQ(std::string(WorkPath), work_);
  EXPECT_EQ(WorkPath_len, static_cast<int>(work_.size()));
  EXPECT_EQ(std::string(WorkDir, WorkDir_len), work_);  // the common data functions' folder
  for (const char* d : {"Log", "Data", "Data/Backup"}) EXPECT_TRUE(fs::is_directory(work_ + d)) << d;
  EXPECT_EQ(fs::current_path(), cwd);
  LogOpen(u"Server.log", true);
  LOG_MSSG("here");
  EXPECT_EQ(Utf8FromUtf16(LogPath).rfind(work_ + "Log/Server", 0), 0u) << Utf8FromUtf16(LogPath);
}

// Server\ccnfg is read zero-filled: a short file gives its own bytes and zeros after them,
// a missing one zeros; the reserved bytes go back unchanged and the next save writes 20.
TEST_F(SrvStartup, ServerRecordKeepsWhatItReadAndAlwaysWrites20Bytes) {
  EXPECT_FALSE(LoadSrvCnfg());  // missing
  EXPECT_EQ(srvCnfg.State, 0);

  std::string twelve = "ABCDEFGHIJ";
  twelve += std::string("\x02\x00", 2);
  WriteBytes(work_ + "Server/ccnfg", twelve);
  EXPECT_FALSE(LoadSrvCnfg());  // short, but what came is kept
  EXPECT_EQ(srvCnfg.State, SRV_STATE_EXPORTED);
  EXPECT_EQ(std::memcmp(srvCnfg.Rsrv1, "ABCDEFGHIJ", 10), 0);
  for (BYTE b : srvCnfg.Rsrv2) EXPECT_EQ(b, 0);

  EXPECT_TRUE(SetSrvState(SRV_STATE_NORMAL));
  const std::string saved = ReadBytes(work_ + "Server/ccnfg");
  ASSERT_EQ(saved.size(), 20u);
  EXPECT_EQ(saved.substr(0, 10), "ABCDEFGHIJ");
  EXPECT_EQ(saved.substr(10, 2), std::string("\x00\x00", 2));
  EXPECT_TRUE(LoadSrvCnfg());
}

// Data\DB_Src wins over Data\DB when it exists, even with a database in Data\DB; the path
// is native and the embedded attachment uses it.
TEST_F(SrvStartup, DatabaseFolderPrefersDbSrc) {
  ASSERT_TRUE(MakeDbPath());
  EXPECT_EQ(std::string(DB_Path), work_ + "Data/DB/VESTRAL.FDB");
  WriteBytes(work_ + "Data/DB/VESTRAL.FDB", "x");
  fs::create_directories(work_ + "Data/DB_Src");
  ASSERT_TRUE(MakeDbPath());
  EXPECT_EQ(std::string(DB_Path), work_ + "Data/DB_Src/VESTRAL.FDB");
  EXPECT_STREQ(DB_ConnectString, DB_Path);
  struct {
    int kind;
    const char* folder;  // made first
    const char* expect;
  } cases[] = {{1, "DB_Bin", "DB_Bin"}, {5, nullptr, "DB"}, {5, "DB_NoPass", "DB_NoPass"}, {7, "DB_OEM01", "DB_OEM01"},
               {0, "DB_Src", "DB"}, {3, nullptr, "DB"}};
  for (const auto& c : cases) {
    if (c.folder) fs::create_directories(work_ + "Data/" + c.folder);
    EXPECT_STREQ(GetDbFolder(c.kind), c.expect) << c.kind;
  }
}

// The text rule of the temporary-folder check: nothing changes while one listed folder
// exists (absolute or under the engine folder), or when the setting is absent, commented
// out or empty; otherwise the old line stays behind "#" with the dated comment and the new
// setting follows with the file's own line end.
TEST_F(SrvStartup, TempDirectoriesSettingRule) {
  const std::string eng = work_ + "eng";
  fs::create_directories(eng + "/tmpok");
  const std::string newDir = work_ + "Data/DB/Tmp";
  const SYSTEMTIME d{2026, 3, 0, 7, 0, 0, 0, 0};
  struct {
    const char* conf;
    int rslt;
    const char* old;
  } cases[] = {
      {"A = 1\nTempDirectories = /nonexistent/x;tmpok\nB = 2\n", 0, "/nonexistent/x;tmpok"},
      {"#TempDirectories = /nonexistent\n", 0, ""},
      {"Other = 1\n", 0, ""},
      {"TempDirectories = \n", 0, ""},
      {"  tempdirectories\t=\t/nonexistent/a ; ;C:\\nope  \r\n", 1, "/nonexistent/a ; ;C:\\nope"},
  };
  for (const auto& c : cases) {
    std::string out, old;
    EXPECT_EQ(FbConfTempDirFix(c.conf, eng, newDir, d, &out, &old), c.rslt) << c.conf;
    EXPECT_EQ(old, c.old) << c.conf;
  }

  std::string out, old;
  ASSERT_EQ(FbConfTempDirFix("A = 1\r\nTempDirectories = /nonexistent\r\nB = 2\r\n", eng, newDir, d, &out, &old), 1);
  EXPECT_EQ(out, "A = 1\r\n#TempDirectories = /nonexistent   (FIX-086: no such directory, replaced by Server.exe "
                 "07.03.2026)\r\nTempDirectories = " + newDir + "\r\nB = 2\r\n");
  // Without a CR anywhere the new line ends in LF alone; the last line needs no line end.
  ASSERT_EQ(FbConfTempDirFix("TempDirectories=nodir", eng, newDir, d, &out, &old), 1);
  EXPECT_EQ(out, "#TempDirectories=nodir   (FIX-086: no such directory, replaced by Server.exe 07.03.2026)\n"
                 "TempDirectories = " + newDir);
}

// The check on a real engine folder: the file is replaced (no ".new" left), the new folder
// exists; a second start finds the folder and changes nothing.
TEST_F(SrvStartup, TempDirectoriesRepairedInTheEngineFolder) {
  const std::string eng = work_ + "Firebird_5_0";
  WriteBytes(eng + "/firebird.conf", "ServerMode = SuperClassic\nTempDirectories = /nonexistent/vst\n");
  CheckFbTempDir();
  const std::string conf = ReadBytes(eng + "/firebird.conf");
  EXPECT_NE(conf.find("\n#TempDirectories = /nonexistent/vst   (FIX-086"), std::string::npos) << conf;
  EXPECT_NE(conf.find("\nTempDirectories = " + work_ + "Data/DB/Tmp\n"), std::string::npos) << conf;
  EXPECT_TRUE(fs::is_directory(work_ + "Data/DB/Tmp"));
  EXPECT_FALSE(fs::exists(eng + "/firebird.conf.new"));
  CheckFbTempDir();
  EXPECT_EQ(ReadBytes(eng + "/firebird.conf"), conf);
}

// The archive name of both buttons.
TEST(CfgArchiveNameRule, ZipAppendedAfterAnOldExtension) {
  struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {{u"/d/cfg", u"/d/cfg.zip"},       {u"/d/cfg.zip", u"/d/cfg.zip"}, {u"/d/cfg.ZIP", u"/d/cfg.zip"},
               {u"/d/cfg.", u"/d/cfg.zip"},      {u"/d/cfg.rar", u"/d/cfg.zip"}, {u"/d/cfg.tar.gz", u"/d/cfg.tar.gz.zip"},
               {u"/d/конфиг", u"/d/конфиг.zip"}, {u"a.b", u"a.b.zip"}};
  for (const auto& c : cases) EXPECT_EQ(CfgArchiveName(c.in), std::u16string(c.out)) << Utf8FromUtf16(c.in);
}

// ---- the members of a configuration archive -------------------------------------------------

struct Member {
  const char* name;
  bool folder = false;
  bool link = false;
};

std::string MakeZip(const std::string& path, const std::vector<Member>& members) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const Member& m : members) {
    zip_int64_t idx;
    if (m.folder) {
      idx = zip_dir_add(za, m.name, ZIP_FL_ENC_UTF_8);
    } else {
      static const char data[] = "data";
      zip_source_t* src = zip_source_buffer(za, data, 4, 0);
      idx = zip_file_add(za, m.name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    if (m.link) zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  }
  zip_close(za);
  return path;
}

TEST_F(SrvStartup, ArchiveMembersAreCheckedBeforeAnything) {
  const std::vector<Member> good = {{"_Vestral_cnfg_/", true},
                                    {"_Vestral_cnfg_/Data/", true},
                                    {"_Vestral_cnfg_/Data/HW_AO.json"},
                                    {"_Vestral_cnfg_/Data/HW_PLX.dat"},
                                    {"_Vestral_cnfg_/Data/DB/", true},
                                    {"_Vestral_cnfg_/Data/DB/VESTRAL.FDB"}};
  struct {
    const char* what;
    std::vector<Member> extra;
    bool dropDb;
    bool ok;
    bool hasDb;
  } cases[] = {
      {"as the export writes it", {}, false, true, true},
      {"hardware files only", {}, true, true, false},
      {"a program over the work folder", {{"_Vestral_cnfg_/Server/Server"}}, false, false, false},
      {"the engine's folder", {{"_Vestral_cnfg_/Firebird_5_0/", true}}, false, false, false},
      {"out of the folder", {{"_Vestral_cnfg_/../evil"}}, false, false, false},
      {"absolute", {{"/tmp/evil"}}, false, false, false},
      {"another top folder", {{"other/HW_AO.json"}}, false, false, false},
      {"a link as a hardware file", {{"_Vestral_cnfg_/Data/HW_ZRG.json", false, true}}, false, false, false},
      {"another file in Data", {{"_Vestral_cnfg_/Data/HANDLE.dat"}}, false, false, false},
      {"another file in DB", {{"_Vestral_cnfg_/Data/DB/SYSDBA.password"}}, false, false, false},
      {"backslash names", {{"_Vestral_cnfg_\\Data\\HW_MRVT1.json"}}, false, true, true},
  };
  for (const auto& c : cases) {
    std::vector<Member> m;
    for (const Member& g : good)
      if (!(c.dropDb && std::strstr(g.name, "VESTRAL"))) m.push_back(g);
    m.insert(m.end(), c.extra.begin(), c.extra.end());
    const std::string zip = MakeZip(work_ + "a.zip", m);
    bool hasDb = true;
    EXPECT_EQ(CheckCfgArchive(Utf16FromUtf8(zip).c_str(), &hasDb), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(hasDb, c.hasDb) << c.what;
    }
  }
  // Nothing of a configuration in it, or no archive at all.
  bool hasDb = false;
  EXPECT_FALSE(CheckCfgArchive(Utf16FromUtf8(MakeZip(work_ + "b.zip", {{"_Vestral_cnfg_/", true}})).c_str(), &hasDb));
  WriteBytes(work_ + "c.zip", "not a zip");
  EXPECT_FALSE(CheckCfgArchive(Utf16FromUtf8(work_ + "c.zip").c_str(), &hasDb));
}

// Little-endian fields of a hand-made archive.
void Le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An archive whose directory claims the sizes given (ZIP64 fields), each member the same
// one deflated byte "x" whatever it claims.
std::string MakeClaimingZip(const std::string& path, const std::vector<std::pair<std::string, std::uint64_t>>& members) {
  const std::string deflated("\xab\x00\x00", 3);  // raw deflate of "x"
  const std::uint32_t crc = 0x8CDC1683u;           // CRC-32 of "x"
  std::string body, dir;
  for (const auto& [name, claimed] : members) {
    std::string extra;
    Le(extra, 1, 2), Le(extra, 16, 2), Le(extra, claimed, 8), Le(extra, deflated.size(), 8);
    const std::size_t offset = body.size();
    Le(body, 0x04034b50, 4), Le(body, 45, 2), Le(body, 0, 2), Le(body, 8, 2), Le(body, 0, 4), Le(body, crc, 4);
    Le(body, 0xFFFFFFFF, 4), Le(body, 0xFFFFFFFF, 4), Le(body, name.size(), 2), Le(body, extra.size(), 2);
    body += name + extra + deflated;
    Le(dir, 0x02014b50, 4), Le(dir, (3 << 8) | 45, 2), Le(dir, 45, 2), Le(dir, 0, 2), Le(dir, 8, 2), Le(dir, 0, 4);
    Le(dir, crc, 4), Le(dir, 0xFFFFFFFF, 4), Le(dir, 0xFFFFFFFF, 4), Le(dir, name.size(), 2), Le(dir, extra.size(), 2);
    Le(dir, 0, 2), Le(dir, 0, 2), Le(dir, 0, 2), Le(dir, 0100644u << 16, 4), Le(dir, offset, 4);
    dir += name + extra;
  }
  std::string end;
  Le(end, 0x06054b50, 4), Le(end, 0, 2), Le(end, 0, 2), Le(end, members.size(), 2), Le(end, members.size(), 2);
  Le(end, dir.size(), 4), Le(end, body.size(), 4), Le(end, 0, 2);
  WriteBytes(path, body + dir + end);
  return path;
}

// The sizes for the free-space check come from the directory: claims that add up past
// 2^64 must not wrap to a total that any disk has room for.
TEST_F(SrvStartup, ArchiveSizesDoNotWrapTheirTotal) {
  const std::string zip = MakeClaimingZip(work_ + "w.zip", {{"_Vestral_cnfg_/Data/HW_PLX.dat", 2},
                                                            {"_Vestral_cnfg_/Data/DB/VESTRAL.FDB", UINT64_MAX - 1}});
  bool hasDb = false;
  T_CFG_ARCHIVE_SIZE size;
  ASSERT_TRUE(CheckCfgArchive(Utf16FromUtf8(zip).c_str(), &hasDb, &size));
  EXPECT_TRUE(hasDb);
  EXPECT_EQ(size.Total, UINT64_MAX);
}

}  // namespace
