// What Install and UnInstall compile in: the embedded image, the loader (a private file
// removed after the load, the table and the folders handed over, a new copy per load, the
// argument rule), the library's exports and needed libraries, the merge of the library's
// log (offsets, the version line, long lines, a library of another build), and the whole
// initialisation through a carrier in a fake root, both carriers.
#include <dlfcn.h>
#include <link.h>
#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "prj/installer/instlog.h"
#include "prj/installer/setuplet_image.h"
#include "prj/installer/setuplet_loader.h"
#include "setup_test_support.h"
#include "tests/support/common/test_common.h"

using namespace setuptest;

namespace {

fs::path SetupletSo() { return BuildDir() / "lib/libSetuplet.so"; }

std::string Shell(const std::string& cmd) {
  std::string out;
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

int CountAtModules() {
  int n = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name) {
          if (void* h = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD)) {
            Dl_info di{};
            void* at = dlsym(h, "AT");
            if (at && dladdr(at, &di) && reinterpret_cast<std::uintptr_t>(di.dli_fbase) == info->dlpi_addr)
              ++*static_cast<int*>(data);
            dlclose(h);
          }
        }
        return 0;
      },
      &n);
  return n;
}

void SetWide(WCHAR* buf, std::int32_t* len, const std::u16string& s) {
  *len = static_cast<std::int32_t>(wcsncpy16(buf, SETUP_PATH_SIZE, s));
}

class Host : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    fs::create_directories(dir_ / "tmp");
    vsttest::LogInto(dir_ / "log", u"Install");
  }
  void TearDown() override {
    LogResetState();
    unsetenv("TMPDIR");
    InTempDir::TearDown();
  }
  std::string ProgramLog() { return vsttest::LogFolderText(dir_ / "log"); }
};

TEST_F(Host, ImageIsTheLibraryFileThenFourFillerBytes) {
  const std::string so = ReadAll(SetupletSo());
  ASSERT_EQ(so.size(), SetupletImageSize);
  std::string buf(SetupletImageSize + 4, '\0');
  MakeSetupletImage(buf.data());
  EXPECT_TRUE(buf.compare(0, so.size(), so) == 0);
  EXPECT_EQ(buf.substr(so.size()), "\xCD\xCD\xCD\xCD");
}

TEST_F(Host, LibraryExportsOnlyItsTableAndLogNamesAndNeedsNoGuiLibrary) {
  const std::string so = SetupletSo().string();
  std::set<std::string> names;
  std::string line;
  for (char c : Shell("nm -D --defined-only " + so)) {
    if (c != '\n') {
      line += c;
      continue;
    }
    names.insert(line.substr(line.rfind(' ') + 1));
    line.clear();
  }
  EXPECT_EQ(names, (std::set<std::string>{"AT", "Setup_LogBuild", "Setup_LogClose", "Setup_LogFile"}));
  const std::string needed = Shell("readelf -d " + so);
  EXPECT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  for (const char* gui : {"Qt", "vst_", "X11", "xcb"}) EXPECT_EQ(needed.find(gui), std::string::npos) << needed;
}

TEST_F(Host, LoadHandsOverTheFoldersAndLeavesNoFile) {
  const std::u16string longPath(259, u'a');
  SetWide(InstPath, &InstPathLen, longPath + u"/");  // 260 characters, the longest that fits
  SetWide(DataPath, &DataPathLen, u"/data/VESTRAL_ACS/");
  ExeDirLen = static_cast<std::int32_t>(snprintf(ExeDir, sizeof ExeDir, "%s", "/exe/"));
  const int modules = CountAtModules();
  ASSERT_TRUE(LoadSetuplet(0));
  std::uintptr_t* at = SetupletTable();
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at[0], 0u);
  for (int i = 1; i <= 11; i++) EXPECT_NE(at[i], 0u) << i;
  EXPECT_EQ(at[12], 0x20202020u);
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(at[AT_INST_PATH_LEN]), 260);
  EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(at[AT_INST_PATH])), longPath + u"/");
  EXPECT_EQ(std::u16string(reinterpret_cast<WCHAR*>(at[AT_DATA_PATH])), u"/data/VESTRAL_ACS/");
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(at[AT_DATA_PATH_LEN]), 18);
  EXPECT_STREQ(reinterpret_cast<char*>(at[AT_EXE_PATH]), "/exe/");
  EXPECT_EQ(*reinterpret_cast<std::int32_t*>(at[AT_EXE_PATH_LEN]), 5);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // neither the .bcl file nor its folder stays
  EXPECT_EQ(CountAtModules(), modules + 1);

  // A second load is a second copy; the commands go to it.
  ASSERT_TRUE(LoadSetuplet(0));
  EXPECT_NE(SetupletTable(), at);
  EXPECT_EQ(CountAtModules(), modules + 2);
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

// The uninstall runs for real, on a root of the test's own.
TEST_F(Host, ArgumentsOtherThanMinusOneMustMatchTheCommand) {
  const fs::path root = dir_ / "root";
  fs::create_directories(root / "opt/VESTRAL_ACS");
  setenv("VESTRAL_ROOT", root.c_str(), 1);
  SetWide(InstPath, &InstPathLen, Utf16FromUtf8((root / "opt/VESTRAL_ACS").string() + "/"));
  SetWide(DataPath, &DataPathLen, Utf16FromUtf8((root / "var/lib/VESTRAL_ACS").string() + "/"));
  ASSERT_TRUE(LoadSetuplet(0));
  // Command 4 takes none; command 1 takes two: a wrong count calls nothing (the commands
  // open the library's log first).
  EXPECT_FALSE(LoadSetuplet(4, 1));
  EXPECT_FALSE(LoadSetuplet(1, 0, SETUP_NO_ARG, 4, 5));
  EXPECT_FALSE(LoadSetuplet(1, 7));
  EXPECT_FALSE(LoadSetuplet(6));
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));
  LoadSetuplet(4);
  EXPECT_TRUE(fs::exists(dir_ / "Inst_1.log"));
  CloseDllLog();
  // A load that fails leaves no table: no command runs.
  InstPathLen = 300;
  EXPECT_FALSE(LoadSetuplet(0));
  EXPECT_EQ(SetupletTable(), nullptr);
  fs::remove(dir_ / "Inst_1.log");
  EXPECT_FALSE(LoadSetuplet(4));
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));
}

TEST_F(Host, MergeCopiesNewLinesWithoutTheVersionLine) {
  const std::string ver = " 17.12.2026 10:00:00   Ver.2.1.3.0   Dec 17 2026 09:00:00\r\n";
  const std::string l1 = " 17.12.2026 10:00:01   first\r\n";
  const std::string longLine = " 17.12.2026 10:00:02   " + std::string(3000, 'x') + "   Ver.\r\n";
  WriteAll(dir_ / "Inst_1.log", ver + l1);
  const std::string before = ProgramLog();
  MergeDllLog();  // no pass open
  EXPECT_EQ(ProgramLog(), before);
  ResetDllLogMerge();
  MergeDllLog();
  EXPECT_EQ(ProgramLog(), before + l1);
  EXPECT_EQ(DllLogOffset, static_cast<std::int32_t>((ver + l1).size()));
  MergeDllLog();  // nothing new
  EXPECT_EQ(ProgramLog(), before + l1);
  // Past the start every line goes, one holding "   Ver." too, a long one whole.
  WriteAll(dir_ / "Inst_1.log", ver + l1 + longLine + ver);
  MergeDllLog();
  EXPECT_EQ(ProgramLog(), before + l1 + longLine + ver);
  // A file whose first line is no version line keeps it.
  WriteAll(dir_ / "Inst_1.log", l1 + l1);
  ResetDllLogMerge();
  MergeDllLog();
  EXPECT_EQ(ProgramLog(), before + l1 + longLine + ver + l1 + l1);
  FinishDllLog();
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));
  EXPECT_FALSE(DllLogActive);
  FinishDllLog();  // no pass: nothing happens
}

TEST_F(Host, LibraryOfAnotherBuildKeepsItsLogAndIsLoggedOnce) {
  void* fake = dlopen((BuildDir() / "tests/libsetuplet_fake.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(fake, nullptr) << dlerror();
  auto* calls = static_cast<int*>(dlsym(fake, "FakeCloseCalls"));
  auto** file = static_cast<std::FILE**>(dlsym(fake, "Setup_LogFile"));
  *file = stdout;
  CloseDllLog();
  EXPECT_EQ(*calls, 0);
  const std::string log = ProgramLog();
  const std::string line = "Inst_1.log: библиотека установки не та, что ожидалась, её журнал не закрыт";
  const std::size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos);
  *file = nullptr;
  dlclose(fake);
}

// The carrier in a fake root: its log with the library's lines merged, compared with the
// fixture once time stamps, the root and source line numbers are put in neutral form.
class Carrier : public Host {
 protected:
  int RunCarrier(const fs::path& program, const char* resId) {
    fs::create_directories(dir_ / "root/var/lib/VESTRAL_ACS");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("VESTRAL_ROOT", (dir_ / "root").c_str(), 1);
      setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
      if (chdir((dir_ / "run").c_str()) != 0) _exit(9);
      execl(program.c_str(), program.c_str(), resId, static_cast<char*>(nullptr));
      _exit(8);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The carrier's log after its own first line, in neutral form.
  std::string Neutral(std::string t) {
    t = t.substr(t.find("\r\n") + 2);
    std::string out;
    const std::string root = (dir_ / "root").string();
    for (std::size_t i = 0; i < t.size();) {
      if (t.compare(i, root.size(), root) == 0) {
        out += "@ROOT@";
        i += root.size();
      } else if (t.compare(i, 4, ".cpp") == 0 && t.compare(i + 4, 2, ": ") == 0) {
        out += ".cpp: N";
        i += 6;
        while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) i++;
      } else if (t[i] == ' ' && i + 23 <= t.size() && t[i + 3] == '.' && t[i + 6] == '.' && t[i + 14] == ':' &&
                 t[i + 17] == ':') {
        out += " DD.MM.YYYY hh:mm:ss";
        i += 20;
      } else {
        out += t[i++];
      }
    }
    return out;
  }
  void Check(const fs::path& program, const char* resId) {
    fs::create_directories(dir_ / "run");
    ASSERT_EQ(RunCarrier(program, resId), 0) << ReadAll(dir_ / "run/Inst_1.log");
    // The payload unpacked into the private folder; the data version not yet recorded.
    std::vector<fs::path> unpacked;
    for (const auto& e : fs::directory_iterator(dir_ / "tmp")) unpacked.push_back(e.path());
    ASSERT_EQ(unpacked.size(), 1u);
    EXPECT_EQ(unpacked[0].filename().string().rfind("_Vestral_Install_", 0), 0u);
    EXPECT_EQ(ReadAll(unpacked[0] / "VESTRAL_ACS/Data/readme.txt"), "test payload\n");
    EXPECT_TRUE(fs::is_directory(dir_ / "root/var/lib/VESTRAL_ACS/Data"));
    EXPECT_FALSE(fs::exists(dir_ / "root/var/lib/VESTRAL_ACS/Data/ver.dat"));
    // The library's log merged and deleted.
    EXPECT_FALSE(fs::exists(dir_ / "run/Inst_1.log"));
    std::string log;
    for (const auto& e : fs::directory_iterator(dir_ / "run"))
      if (e.path().filename().string().rfind("Install", 0) == 0) log = ReadAll(e.path());
    const std::string want = ReadAll(fs::path(VESTRAL_FIXTURES) / "carrier_log.txt");
    EXPECT_EQ(Neutral(log), want) << log;
  }
};

TEST_F(Carrier, InitialisationFromTheResourcePayload) { Check(BuildDir() / "tests/setuplet_carrier", "106"); }

TEST_F(Carrier, InitialisationFromTheAppendedPayload) {
  const fs::path copy = dir_ / "carrier_appended";
  WriteAll(copy, ReadAll(BuildDir() / "tests/setuplet_carrier") + ReadAll(BuildDir() / "tests/setuplet_payload.zip"));
  fs::permissions(copy, fs::perms::owner_all);
  Check(copy, "0");
}

}  // namespace
