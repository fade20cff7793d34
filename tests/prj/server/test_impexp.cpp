// Configuration export and import on a real database of a real engine, with gfix taking it
// offline and online: the archive the export writes, an import that brings the exported data
// back over changed ones, and imports that must leave everything as it was (a hostile archive,
// an archive whose database the engine cannot open).
#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db_schema.h"
#include "f_dataexch.h"
#include "f_server_core.h"
#include "fb_test_engine.h"
#include "json.h"
#include "log.h"
#include "platform/base/codepage.h"
#include "platform/fs/known_folders.h"
#include "srv_startup.h"
#include "tests/support/common/test_common.h"
#include "u_db.h"
#include "u_impexp.h"

namespace fs = std::filesystem;

namespace {

using vsttest::ReadBytes;
using vsttest::WriteBytes;

std::vector<std::u16string> g_Boxes;
void RecordBox(int, const WCHAR*, const WCHAR* text, const WCHAR*) { g_Boxes.push_back(text); }

void CollectName(T_DB_TBL_FIELD* first, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(first->Bytes.Txt);
}

std::vector<std::string> ZipNames(const std::string& path) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, 0));
  zip_discard(za);
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

void Put16(std::string* b, unsigned v) { b->append({static_cast<char>(v), static_cast<char>(v >> 8)}); }
void Put32(std::string* b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Put64(std::string* b, std::uint64_t v) {
  Put32(b, static_cast<std::uint32_t>(v));
  Put32(b, static_cast<std::uint32_t>(v >> 32));
}

// An archive of one stored member whose directory gives it `size` bytes (a ZIP64 size; the
// archive itself holds none of them).
std::string ZipOfOneHugeMember(const std::string& name, std::uint64_t size) {
  std::string extra;
  Put16(&extra, 1), Put16(&extra, 16), Put64(&extra, size), Put64(&extra, size);
  std::string local;
  Put32(&local, 0x04034b50), Put16(&local, 45), Put16(&local, 0), Put16(&local, 0), Put16(&local, 0),
      Put16(&local, 0x21), Put32(&local, 0), Put32(&local, 0xFFFFFFFF), Put32(&local, 0xFFFFFFFF),
      Put16(&local, static_cast<unsigned>(name.size())), Put16(&local, static_cast<unsigned>(extra.size()));
  local += name + extra;
  std::string cd;
  Put32(&cd, 0x02014b50), Put16(&cd, 0x031E), Put16(&cd, 45), Put16(&cd, 0), Put16(&cd, 0), Put16(&cd, 0),
      Put16(&cd, 0x21), Put32(&cd, 0), Put32(&cd, 0xFFFFFFFF), Put32(&cd, 0xFFFFFFFF),
      Put16(&cd, static_cast<unsigned>(name.size())), Put16(&cd, static_cast<unsigned>(extra.size())), Put16(&cd, 0),
      Put16(&cd, 0), Put16(&cd, 0), Put32(&cd, 0100644u << 16), Put32(&cd, 0);
  cd += name + extra;
  std::string end;
  Put32(&end, 0x06054b50), Put16(&end, 0), Put16(&end, 0), Put16(&end, 1), Put16(&end, 1),
      Put32(&end, static_cast<std::uint32_t>(cd.size())), Put32(&end, static_cast<std::uint32_t>(local.size())),
      Put16(&end, 0);
  return local + cd + end;
}

class ImpExp : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fb_->Work() + "/";
    fs::create_directories(work_ + "Server");
    for (const char* f : {"Data/HW_PLX.json", "Data/HW_ZRG.json", "Data/HW_AO.json", "Data/HW_MRVT1.dat"}) {
      std::error_code ec;
      fs::remove(work_ + f, ec);
    }
    InitWorkDirs_Server((work_ + "Server/Server").c_str());
    LogOpen(u"Server.log", true);
    ASSERT_TRUE(SetSrvInstallPaths());
    std::memset(&srvCnfg, 0, sizeof srvCnfg);
    ASSERT_FALSE(fb_->NewBaseDb("VESTRAL").empty()) << fb_->Error();
    ASSERT_TRUE(MakeDbPath());
    ASSERT_EQ(UpdateDbSchema(), 0) << DbSchema_LastErr();
    g_Boxes.clear();
    ImpExp_SetMsgBox(RecordBox);
    zip_ = work_ + "cnfg.zip";
    std::error_code ec;
    fs::remove(zip_, ec);
  }
  void TearDown() override {
    DB_Disconnect();
    ImpExp_SetMsgBox(nullptr);
  }
  // The names of DEV_INFO, read through a fresh attachment (which also proves the database
  // is online).
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    if (!DB_Connect()) return {"<no attachment>"};
    EXPECT_TRUE(DB_Select("SELECT NAME FROM DEV_INFO ORDER BY NAME", 1, CollectName, &names));
    DB_Disconnect();
    return names;
  }
  void SetName(const char* name) {
    ASSERT_TRUE(DB_Connect());
    ASSERT_TRUE(DB_Exe("DELETE FROM DEV_INFO"));
    T_DB_TBL_FIELD v{};
    v.SetTxt(name);
    ASSERT_TRUE(DB_Exe("INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (1, ?)", &v, 1));
    DB_Disconnect();
  }
  std::u16string Zip() const { return Utf16FromUtf8(zip_); }
  // This test's own log file (each test opens one of its own).
  std::string LogText() const { return Utf8FromCp1251(ReadBytes(Utf8FromUtf16(LogPath))); }
  // An archive as the export writes it, with one file changed or added.
  void Repack(const std::string& from, const std::string& name, const std::string& bytes) {
    int err = 0;
    fs::copy_file(from, zip_, fs::copy_options::overwrite_existing);
    zip_t* za = zip_open(zip_.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    static std::string keep;
    keep = bytes;
    zip_source_t* src = zip_source_buffer(za, keep.data(), keep.size(), 0);
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(za), 0);
  }

  FbTestEngine* fb_ = nullptr;
  std::string work_, zip_;
};

// Export: the archive holds exactly the layout, the database comes out online. Import of
// that archive over changed data brings the exported database and hardware files back; a
// hardware file the archive does not hold stays.
TEST_F(ImpExp, ExportThenImportBringsTheDataBack) {
  SetName("exported");
  WriteBytes(work_ + "Data/HW_PLX.json", "plx-exported");
  WriteBytes(work_ + "Data/HW_MRVT1.dat", "mrvt1-old-form");
  ASSERT_TRUE(cmfg_Export(Zip().c_str()));
  EXPECT_TRUE(g_Boxes.empty());
  EXPECT_EQ(ZipNames(zip_), (std::vector<std::string>{"_Vestral_cnfg_/", "_Vestral_cnfg_/Data/",
                                                       "_Vestral_cnfg_/Data/DB/", "_Vestral_cnfg_/Data/DB/VESTRAL.FDB",
                                                       "_Vestral_cnfg_/Data/HW_MRVT1.dat",
                                                       "_Vestral_cnfg_/Data/HW_PLX.json"}));
  EXPECT_EQ(Names(), std::vector<std::string>{"exported"});  // online again

  SetName("changed");
  WriteBytes(work_ + "Data/HW_PLX.json", "plx-changed");
  WriteBytes(work_ + "Data/HW_ZRG.json", "zrg-local");
  bool kept = false;
  ASSERT_TRUE(cmfg_Import(Zip().c_str(), &kept));
  EXPECT_TRUE(g_Boxes.empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"exported"});
  EXPECT_EQ(ReadBytes(work_ + "Data/HW_PLX.json"), "plx-exported");
  EXPECT_EQ(ReadBytes(work_ + "Data/HW_MRVT1.dat"), "mrvt1-old-form");
  EXPECT_EQ(ReadBytes(work_ + "Data/HW_ZRG.json"), "zrg-local");
  EXPECT_FALSE(fs::exists(std::string(DB_Path) + ".import-old"));
  EXPECT_EQ(UpdateDbSchema(), 0);
}

// Archives that must change nothing: members beyond the layout (a program over the work
// folder, a path out of it) are refused before anything is unpacked; an archive whose
// database the engine cannot open is undone after the swap, hardware files included. In
// every case the previous database is in place and online, and nothing landed outside.
TEST_F(ImpExp, RefusedImportsKeepThePreviousState) {
  SetName("exported");
  WriteBytes(work_ + "Data/HW_PLX.json", "plx-exported");
  ASSERT_TRUE(cmfg_Export(Zip().c_str()));
  const std::string good = work_ + "good.zip";
  fs::copy_file(zip_, good, fs::copy_options::overwrite_existing);
  SetName("live");
  WriteBytes(work_ + "Data/HW_PLX.json", "plx-live");

  struct {
    const char* what;
    std::string member;
    std::string bytes;
    const char16_t* box;
  } cases[] = {
      {"a program over the work folder", "_Vestral_cnfg_/Server/Server", "#!/bin/sh\n", u"Ошибка импорта данных: Err#2"},
      {"a file out of the folder", "_Vestral_cnfg_/../../escaped", "x", u"Ошибка импорта данных: Err#2"},
      {"a database the engine cannot open", "_Vestral_cnfg_/Data/DB/VESTRAL.FDB", std::string(65536, 'z'),
       u"Ошибка импорта данных: Err#4"},
      {"a hardware file larger than its reader loads", "_Vestral_cnfg_/Data/HW_PLX.json",
       std::string(JSON_LIMIT_HW + 1, ' '), u"Ошибка импорта данных: Err#2"},
      {"an access-object file larger than its reader loads", "_Vestral_cnfg_/Data/HW_AO.json",
       std::string(JSON_LIMIT_AO + 1, ' '), u"Ошибка импорта данных: Err#2"},
  };
  std::size_t mark = LogText().size();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Repack(good, c.member, c.bytes);
    g_Boxes.clear();
    bool kept = false;
    EXPECT_FALSE(cmfg_Import(Zip().c_str(), &kept));
    EXPECT_TRUE(kept);
    EXPECT_EQ(g_Boxes, std::vector<std::u16string>{c.box});
    EXPECT_EQ(Names(), std::vector<std::string>{"live"});
    EXPECT_EQ(ReadBytes(work_ + "Data/HW_PLX.json"), "plx-live");
    EXPECT_FALSE(fs::exists(work_ + "Server/Server"));
    EXPECT_FALSE(fs::exists(TempFolderPath() + "escaped"));
    EXPECT_FALSE(fs::exists(std::string(DB_Path) + ".import-old"));
  }
  EXPECT_EQ(Count(LogText().substr(mark), "Файл оборудования больше допустимого"), 2u);

  // A database larger than the disk (by the archive's directory) is refused before
  // anything is unpacked.
  mark = LogText().size();
  WriteBytes(zip_, ZipOfOneHugeMember("_Vestral_cnfg_/Data/DB/VESTRAL.FDB", 1ull << 50));
  g_Boxes.clear();
  bool kept = false;
  EXPECT_FALSE(cmfg_Import(Zip().c_str(), &kept));
  EXPECT_TRUE(kept);
  EXPECT_EQ(g_Boxes, std::vector<std::u16string>{u"Ошибка импорта данных: Err#2"});
  EXPECT_NE(LogText().substr(mark).find("Import. Мало места на диске"), std::string::npos);
  EXPECT_EQ(LogText().substr(mark).find("UnzipFile"), std::string::npos);
  EXPECT_EQ(Names(), std::vector<std::string>{"live"});

  // The good archive still goes in afterwards.
  ASSERT_TRUE(cmfg_Import(Utf16FromUtf8(good).c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{"exported"});
}

// A new server without a database file takes the archive's database (there is nothing to
// shut down first).
TEST_F(ImpExp, ImportOntoAServerWithoutADatabase) {
  SetName("exported");
  WriteBytes(work_ + "Data/HW_AO.json", "ao");
  ASSERT_TRUE(cmfg_Export(Zip().c_str()));
  ASSERT_TRUE(fs::remove(DB_Path));
  fs::remove(work_ + "Data/HW_AO.json");
  ASSERT_TRUE(cmfg_Import(Zip().c_str()));
  EXPECT_TRUE(g_Boxes.empty());
  EXPECT_EQ(Names(), std::vector<std::string>{"exported"});
  EXPECT_EQ(ReadBytes(work_ + "Data/HW_AO.json"), "ao");
}

// An export that cannot shut the database down (no such database) writes no archive and
// says Err#3; nothing is left to bring online.
TEST_F(ImpExp, ExportWithoutADatabaseFails) {
  std::strcpy(DB_Path, (work_ + "Data/DB/NONE.FDB").c_str());
  EXPECT_FALSE(cmfg_Export(Zip().c_str()));
  EXPECT_EQ(g_Boxes, std::vector<std::u16string>{u"Ошибка экспорта данных: Err#3"});
  EXPECT_FALSE(fs::exists(zip_));
}

}  // namespace
