// The initialisation command and the payload carriers, in a fake root: the payload from the
// carrier's resource table unpacked into a new private folder, the data folder, the data
// version file and the date rule as tables, the resource lookup, and the appended carrier
// measured on copies of a small program.
#include <dlfcn.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "f_install.h"
#include "platform/base/codepage.h"
#include "setup_log.h"
#include "setup_test_support.h"
#include "u_install.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

std::string U8(const WCHAR* s) { return Utf8FromUtf16(s); }

std::intptr_t Self() { return reinterpret_cast<std::intptr_t>(dlopen(nullptr, RTLD_NOW)); }

std::string Ver(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

class InitInstall : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    SetupLogResetState();
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    fs::create_directories(dir_ / "tmp");
    data_ = dir_ / "var/lib/VESTRAL_ACS";
    fs::create_directories(data_);
    SetPath(DataPath, &DataPathLen, data_.string() + "/");
    SetPath(InstPath, &InstPathLen, (dir_ / "opt/VESTRAL_ACS").string() + "/");
    Ver_installed = 0;
  }
  void TearDown() override {
    SetupLogResetState();
    unsetenv("TMPDIR");
    InTempDir::TearDown();
  }
  static void SetPath(WCHAR* buf, std::int32_t* len, const std::string& p) {
    *len = static_cast<std::int32_t>(wcsncpy16(buf, SETUP_PATH_SIZE, Utf16FromUtf8(p)));
  }
  std::string Log() { return ReadAll("Inst_1.log"); }
  fs::path data_;
};

TEST_F(InitInstall, UnpacksTheResourcePayloadIntoANewPrivateFolder) {
  // A folder of the old fixed name is never used.
  fs::create_directories(dir_ / "tmp/_Vestral_Install_/VESTRAL_ACS");
  WriteAll(dir_ / "tmp/_Vestral_Install_/VESTRAL_ACS/2.sh", "planted\n");
  ASSERT_TRUE(Setup_InitInstall(Self(), 106)) << Log();
  const std::string tmp = U8(TmpPath);
  ASSERT_EQ(static_cast<std::size_t>(TmpPathLen), wcslen16(TmpPath));
  EXPECT_EQ(tmp.rfind((dir_ / "tmp/_Vestral_Install_").string(), 0), 0u) << tmp;
  EXPECT_EQ(fs::path(tmp).parent_path().parent_path().filename().string().size(), 23u) << tmp;
  EXPECT_EQ(tmp.substr(tmp.size() - 13), "/VESTRAL_ACS/");
  struct stat st{};
  ASSERT_EQ(stat(fs::path(tmp).parent_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadAll(tmp + "Data/readme.txt"), "test payload\n");
  EXPECT_EQ(ReadAll(tmp + "2.sh").rfind("#!/bin/sh\n", 0), 0u);
  ASSERT_EQ(stat((tmp + "2.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
  EXPECT_FALSE(fs::exists(fs::path(tmp).parent_path().parent_path() / "tmp.zip"));
  EXPECT_EQ(ReadAll(dir_ / "tmp/_Vestral_Install_/VESTRAL_ACS/2.sh"), "planted\n");
  // The folders read as bare folders again; the data folder exists. The data version is
  // recorded only by a successful installation or update.
  EXPECT_EQ(U8(DataPath), data_.string() + "/");
  EXPECT_EQ(U8(InstPath), (dir_ / "opt/VESTRAL_ACS").string() + "/");
  EXPECT_FALSE(fs::exists(data_ / "Data/ver.dat"));
  const std::string log = Log();
  EXPECT_NE(log.find("mkdir\r\n" + data_.string() + "/Data/\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ver: 2.1.3.0 | 3 | 0 \r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GetFileAttributesExW\r\n"), std::string::npos) << log;
}

TEST_F(InitInstall, DataVersionFileCases) {
  struct CASE {
    const char* what;
    bool exists;
    std::string bytes;
    std::uint32_t installed;
    std::vector<std::string> logged;
  };
  const std::vector<CASE> cases = {
      {"none", false, "", 0, {"_wfopen(ver.dat)\r\n", "ver.dat\r\n"}},
      {"4 bytes of 2", true, Ver(2), 2, {"F_len: 4\r\n", "ver: 2 \r\n"}},
      {"8 bytes of 1, 2", true, Ver(1) + Ver(2), 2, {"F_len: 8\r\n", "ver: 2 \r\n"}},
      {"3 bytes", true, "abc", 0, {"F_len: 3\r\n", "fseek(F_len- 4)\r\n", "rd ver\r\n", "ver: 0 \r\n"}},
      {"holding 0", true, Ver(0), 0, {"ver: 0 \r\n", "GetFileAttributesExW\r\n"}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    Ver_installed = 0;
    std::error_code ec;
    fs::remove_all(data_ / "Data", ec);
    if (c.exists) WriteAll(data_ / "Data/ver.dat", c.bytes);
    ASSERT_TRUE(Setup_InitInstall(Self(), 106));
    EXPECT_EQ(Ver_installed, c.installed);
    if (c.exists) {
      EXPECT_EQ(ReadAll(data_ / "Data/ver.dat"), c.bytes) << "only read";
    }
    const std::string log = Log();
    for (const std::string& piece : c.logged) EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
    // An existing data folder is a logged 183, and the command goes on.
    if (c.exists) {
      EXPECT_NE(log.find("\t Err. #183(0x000000B7)  "), std::string::npos) << log;
    }
  }
}

TEST_F(InitInstall, VersionFileThatCannotBeRead) {
  fs::create_directories(data_ / "Data/ver.dat");
  ASSERT_TRUE(Setup_InitInstall(Self(), 106));
  const std::string log = Log();
  for (const char* piece : {"rd ver\r\n", "ver: 0 \r\n", "GetFileAttributesExW\r\n"})
    EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
}

// What a member of the group can put in place of ver.dat: a link to a file of root's with a
// version in it, a pipe no one writes. Neither is followed nor waited on: no version, as
// for a missing file, and root's file stays as it was.
TEST_F(InitInstall, VersionFileAMemberPutThereIsNotFollowed) {
  const fs::path root = dir_ / "root_ver.dat";
  WriteAll(root, Ver(2));
  const struct {
    const char* what;
    bool fifo;
  } cases[] = {{"a link", false}, {"a pipe", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ver_installed = 0;
    std::error_code ec;
    fs::remove_all(data_ / "Data", ec);
    fs::create_directories(data_ / "Data");
    const std::string at = (data_ / "Data/ver.dat").string();
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(at.c_str(), 0660), 0);
    } else {
      fs::create_symlink(root, at);
    }
    ASSERT_TRUE(Setup_InitInstall(Self(), 106));
    EXPECT_EQ(Ver_installed, 0u);
    EXPECT_EQ(ReadAll(root), Ver(2));
    const std::string log = Log();
    for (const char* piece : {"_wfopen(ver.dat)\r\n", "ver.dat\r\n"})
      EXPECT_NE(log.find(piece), std::string::npos) << piece << "\n" << log;
  }
}

TEST_F(InitInstall, DateRuleOfTheInstalledClient) {
  struct CASE {
    const char* zone;
    time_t mtime;
    std::uint32_t installed;
  };
  const CASE cases[] = {
      {"UTC", UtcSeconds(2019, 4, 9, 12, 0), 2},
      {"UTC", UtcSeconds(2023, 6, 9, 12, 0), 3},
      {"UTC", UtcSeconds(2023, 6, 10, 12, 0), 0},
      {"Etc/GMT-3", UtcSeconds(2020, 4, 8, 23, 30), 2},  // 9 April in the local date only
      {"Etc/GMT+3", UtcSeconds(2020, 6, 9, 1, 0), 3},    // 9 June in the UTC date only
  };
  const char* oldTz = getenv("TZ");
  const std::string keep = oldTz ? oldTz : "";
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.mtime));
    setenv("TZ", c.zone, 1);
    tzset();
    Ver_installed = 0;
    std::error_code ec;
    fs::remove(data_ / "Data/ver.dat", ec);
    WriteAll(data_ / "Client/Wardesk", "program");
    struct utimbuf ut{c.mtime, c.mtime};
    ASSERT_EQ(utime((data_ / "Client/Wardesk").c_str(), &ut), 0);
    ASSERT_TRUE(Setup_InitInstall(Self(), 106));
    EXPECT_EQ(Ver_installed, c.installed);
    const bool said = Log().find("Set Ver_installed to ") != std::string::npos;
    EXPECT_EQ(said, c.installed != 0);
  }
  if (oldTz) setenv("TZ", keep.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

TEST_F(InitInstall, PayloadFailuresStopTheCommand) {
  // No such resource; an archive without entries (deleted all the same); the private
  // folder goes with the failure.
  EXPECT_FALSE(Setup_InitInstall(Self(), 999));
  EXPECT_NE(Log().find("FR\r\n"), std::string::npos) << Log();
  EXPECT_FALSE(Setup_InitInstall(Self(), 8));
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  EXPECT_FALSE(fs::exists(data_ / "Data"));
}

TEST_F(InitInstall, ResourceLookup) {
  const std::u16string out = Utf16FromUtf8((dir_ / "out.zip").string());
  WriteAll(dir_ / "out.zip", "old content, longer than the resource");
  ASSERT_TRUE(Extract(Self(), 106 + 65536, out.c_str()));  // the low 16 bits name it
  EXPECT_EQ(ReadAll(dir_ / "out.zip").compare(0, 2, "PK"), 0);
  ASSERT_TRUE(Extract(Self(), 7, out.c_str()));  // a resource of no bytes
  EXPECT_EQ(ReadAll(dir_ / "out.zip"), "");
  EXPECT_FALSE(Extract(0, 106, out.c_str()));
}

// Copies of a small program with bytes appended behind its image part.
class Appended : public InitInstall {
 protected:
  fs::path Program(const std::string& tail) {
    const fs::path p = dir_ / ("prog" + std::to_string(n_++));
    WriteAll(p, ReadAll(BuildDir() / "tests/setuplet_tiny") + tail);
    return p;
  }
  bool Split(const fs::path& prog) {
    return SplitPackageFrom(prog.c_str(), Utf16FromUtf8(zip_.string()).c_str());
  }
  fs::path zip_ = dir_ / "tmp.zip";
  int n_ = 0;
};

TEST_F(Appended, CarrierEdgeCases) {
  zip_ = dir_ / "tmp.zip";
  Setup_LogOpen(u"Inst_1", false);
  const std::string image = ReadAll(BuildDir() / "tests/setuplet_tiny");
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(GetSizeOfImage(image.data(), image.size()), image.size());

  EXPECT_FALSE(Split(Program("")));  // nothing behind the image
  EXPECT_NE(Log().find("GetFileSize. Probably no data\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(zip_));

  const std::string nb10 = std::string("NB10") + std::string(12, '\1') + "name.pdb" + std::string(1, '\0');
  const std::size_t before = Log().size();
  EXPECT_FALSE(Split(Program(nb10)));  // only the debug record: an empty archive, nothing logged
  EXPECT_TRUE(fs::exists(zip_));
  EXPECT_EQ(ReadAll(zip_), "");
  EXPECT_EQ(Log().size(), before);

  EXPECT_TRUE(Split(Program(nb10 + "PK payload")));
  EXPECT_EQ(ReadAll(zip_), "PK payload");
  EXPECT_TRUE(Split(Program("NB1")));  // too short for the signature: payload
  EXPECT_EQ(ReadAll(zip_), "NB1");
  EXPECT_FALSE(Split(Program(std::string("NB10") + std::string(20, 'x'))));  // record cut short

  // A file shorter than its image part.
  const fs::path cut = dir_ / "cut";
  WriteAll(cut, image.substr(0, image.size() - 100));
  EXPECT_FALSE(Split(cut));
  EXPECT_NE(Log().find("\t nFileSize >= nSizeOfImage\r\n"), std::string::npos);
}

}  // namespace
