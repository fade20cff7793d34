// Path mapping, file-name helpers, the program's own path, the current folder and the
// known folders under VESTRAL_ROOT.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include "fs_test_util.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/known_folders.h"
#include "platform/fs/path.h"

namespace {

// Sets an environment variable for one scope (nullptr unsets it).
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv runs, because the pointer getenv returned
  // may no longer be valid after the change.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // A variable that was unset is unset again, not left behind as an empty string.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  // Empty optional means the variable did not exist, which differs from one set to "".
  std::optional<std::string> old_;
};

}  // namespace

// The mapping table: a wrong rule here sends every relative name of the programs
// (and every drive path) to the wrong place.
TEST(NativePath, MapsWindowsNamesToTheFileSystem) {
  // The root ends in a slash on purpose: "d:/x" must give "/srv/vroot/x" with a single slash at
  // the seam, and a bare "C:" the root without its slash.
  ScopedEnv root("VESTRAL_ROOT", "/srv/vroot/");
  struct Case { const char* in; const char* out; } cases[] = {
      {"Data\\DB\\VESTRAL.FDB", "Data/DB/VESTRAL.FDB"},
      {"Client\\ccnfg", "Client/ccnfg"},
      {"Log/Appl.log", "Log/Appl.log"},
      {"mixed\\and/both\\", "mixed/and/both/"},
      {"/already/native", "/already/native"},
      {"C:\\Program Files (x86)\\VESTRAL_ACS\\", "/srv/vroot/Program Files (x86)/VESTRAL_ACS/"},
      {"d:/x", "/srv/vroot/x"},
      {"C:", "/srv/vroot"},
      {"C:\\", "/srv/vroot"},
      {"", ""},
      {"\\\\host\\share", "//host/share"},
  };
  for (const Case& c : cases) EXPECT_EQ(NativePath(c.in), c.out) << c.in;
  EXPECT_EQ(NativePath(u"Data\\Журнал.log"), "Data/Журнал.log");
}

TEST(NativePath, DriveFormsUseSlashRootWhenUnset) {
  ScopedEnv root("VESTRAL_ROOT", nullptr);
  EXPECT_EQ(VestralRoot(), "/");
  EXPECT_EQ(NativePath("C:\\ProgramData\\x"), "/ProgramData/x");
  // Set to empty counts the same as unset. The two scopes nest: this one goes first and unsets the
  // variable again, then the outer one puts back the value from before the test.
  ScopedEnv empty("VESTRAL_ROOT", "");
  EXPECT_EQ(VestralRoot(), "/");
}

TEST(PathParts, FileNameFolderAndJoinAcceptBothSeparators) {
  // In each row folder and name put together give the input back, so the folder keeps its last
  // separator. A drive colon separates too: "C:x" splits into "C:" and "x".
  struct Case { const char* in; const char* name; const char* folder; } cases[] = {
      {"C:\\a\\b.txt", "b.txt", "C:\\a\\"},
      {"/a/b.txt", "b.txt", "/a/"},
      {"a\\b/c", "c", "a\\b/"},
      {"name", "name", ""},
      {"dir\\", "", "dir\\"},
      {"C:x", "x", "C:"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathFileName(std::string_view(c.in)), c.name) << c.in;
    EXPECT_EQ(PathFolder(c.in), c.folder) << c.in;
    EXPECT_STREQ(PathFindFileNameA(c.in), c.name) << c.in;
  }
  EXPECT_EQ(PathFileName(std::u16string_view(u"Log\\Appl.log")), u"Appl.log");
  // A separator is added only where the folder has none at its end, and an empty folder adds none,
  // or "b" would turn into the absolute "/b".
  EXPECT_EQ(PathJoin("/a", "b"), "/a/b");
  EXPECT_EQ(PathJoin("/a/", "b"), "/a/b");
  EXPECT_EQ(PathJoin("C:\\a\\", "b"), "C:\\a\\b");
  EXPECT_EQ(PathJoin("", "b"), "b");
}

// PathRemoveFileSpec must never cut into a root: callers walk up with it.
TEST(PathParts, RemoveFileSpecKeepsRoots) {
  struct Case { const char* in; const char* out; BOOL removed; } cases[] = {
      {"C:\\a\\b.txt", "C:\\a", TRUE},  {"C:\\a", "C:\\", TRUE},  {"C:\\", "C:\\", FALSE},
      {"/a/b/", "/a/b", TRUE},          {"/a", "/", TRUE},        {"/", "/", FALSE},
      {"a/b", "a", TRUE},               {"file", "", TRUE},       {"", "", FALSE},
  };
  for (const Case& c : cases) {
    // The function cuts the string in place, so each case gets a fresh writable copy; the inputs
    // must stay below 64 characters. Where it returns FALSE the text has to be unchanged.
    char buf[64];
    std::strcpy(buf, c.in);
    EXPECT_EQ(PathRemoveFileSpecA(buf), c.removed) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  WCHAR w[32] = u"Log\\Appl.log";
  EXPECT_TRUE(PathRemoveFileSpecW(w));
  EXPECT_EQ(std::u16string(w), u"Log");
}

TEST(ModulePath, RealOverriddenAndCutToTheBuffer) {
  std::string real = ModuleFilePath();
  ASSERT_FALSE(real.empty());
  EXPECT_EQ(real.front(), '/');
  EXPECT_EQ(ModuleFolder(), PathFolder(real));
  EXPECT_EQ(::access(real.c_str(), X_OK), 0);

  // The override holds for the whole process until it is cleared below. Its mixed separators show
  // that the path is mapped before it is handed out.
  OverrideModuleFilePath("/opt/work\\Client\\Wardesk");
  std::string over = ModuleFilePath();
  EXPECT_EQ(over, "/opt/work/Client/Wardesk");
  EXPECT_EQ(ModuleFolder(), "/opt/work/Client/");

  // The path has 24 characters, so 8 bytes take the first 7, "/opt/wo", and the terminator. The
  // result is then the buffer size, not the length, and the last error tells the cut.
  char buf[8];
  SetLastError(0);
  DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(n, sizeof buf);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::strlen(buf), sizeof buf - 1);

  WCHAR wbuf[MAX_PATH];
  n = GetModuleFileNameW(nullptr, wbuf, MAX_PATH);
  EXPECT_EQ(Utf8FromUtf16(std::u16string_view(wbuf, n)), over);
  // A module handle other than null yields 0: only the program's own path can be asked for.
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<void*>(1), buf, sizeof buf), 0u);

  // An empty path clears the override, so that the real path is seen again here and by tests that
  // run later in this process.
  OverrideModuleFilePath("");
  EXPECT_EQ(ModuleFilePath(), real);
}

TEST(CurrentDirectory, SetThenGetWithBufferRules) {
  TempDir tmp;
  // The current folder belongs to the whole process, so it is saved here and restored at the end,
  // before tmp goes out of scope and its folder with it.
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_TRUE(CreateDirectoryA((tmp / "Client").c_str()));
  std::string backslashed = tmp.path() + "\\Client";
  ASSERT_TRUE(SetCurrentDirectoryA(backslashed.c_str()));
  char real[4096];
  // The system reports the current folder with links resolved, so the expected text is resolved
  // too, in case the temporary folder is reached through a link.
  ASSERT_NE(::realpath((tmp / "Client").c_str(), real), nullptr);
  char buf[4096];
  DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  EXPECT_EQ(std::string(buf, n), real);
  char tiny[4] = "abc";
  // On success the result is the length without the terminator; when the buffer is too small it is
  // the size to allocate, one more.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof tiny, tiny), n + 1);  // size needed
  EXPECT_STREQ(tiny, "abc");                                   // buffer untouched
  WCHAR wbuf[4096];
  n = GetCurrentDirectoryW(4096, wbuf);
  EXPECT_EQ(Utf8FromUtf16(std::u16string_view(wbuf, n)), real);

  EXPECT_FALSE(SetCurrentDirectoryA((tmp / "missing\\deeper").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  ASSERT_EQ(::chdir(saved), 0);
}

// Known folders come from one root; the desktop is "not available" when missing,
// which the installer's callers turn into their failure branch.
TEST(KnownFolders, AllUnderTheRoot) {
  TempDir tmp;
  // Declared after tmp, so the variable is restored before the folder it names goes away. The
  // added slash must not show up doubled in the paths below.
  ScopedEnv root("VESTRAL_ROOT", (tmp.path() + "/").c_str());
  EXPECT_EQ(KnownFolderPath(KnownFolder::ProgramData), tmp / "var/lib");
  EXPECT_EQ(KnownFolderPath(KnownFolder::ProgramFilesX86), tmp / "opt");
  EXPECT_EQ(KnownFolderPath(KnownFolder::ProgramFiles), tmp / "opt");

  WCHAR w[MAX_PATH];
  // The same call is made before and after the folder is created: E_FAIL first, then S_OK with the
  // path.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, w), E_FAIL);
  ASSERT_TRUE(CreateDirectoryTree(tmp / "usr/share/applications"));
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, w), S_OK);
  EXPECT_EQ(Utf8FromUtf16(w), tmp / "usr/share/applications");

  char a[MAX_PATH];
  // Unlike the desktop folder, this one is reported without the test having created var/lib.
  EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, a), S_OK);
  EXPECT_EQ(std::string(a), tmp / "var/lib");
  EXPECT_EQ(SHGetFolderPathA(nullptr, 0x7777, nullptr, 0, a), E_INVALIDARG);

  std::u16string known;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known), S_OK);
  EXPECT_EQ(Utf8FromUtf16(known), tmp / "var/lib");

  // The user's own desktop is looked up under HOME, and comes back as an empty string until the
  // folder exists.
  ScopedEnv home("HOME", tmp.path().c_str());
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), "");
  ASSERT_TRUE(CreateDirectoryA((tmp / "Desktop").c_str()));
  EXPECT_EQ(KnownFolderPath(KnownFolder::Desktop), tmp / "Desktop");
}

TEST(KnownFolders, TempPathEndsInOneSeparator) {
  {
    // No slash at the end, so one is added: 11 characters in all, and the 4-byte buffer further
    // down is answered with 12, terminator included.
    ScopedEnv t("TMPDIR", "/var/tmp/x");
    char buf[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, buf);
    EXPECT_STREQ(buf, "/var/tmp/x/");
    EXPECT_EQ(n, std::strlen("/var/tmp/x/"));
    char tiny[4] = "abc";
    EXPECT_EQ(GetTempPathA(sizeof tiny, tiny), n + 1);
    EXPECT_STREQ(tiny, "abc");
  }
  {
    // Already ends in a slash, and must not get a second one.
    ScopedEnv t("TMPDIR", "/var/tmp/y/");
    WCHAR w[MAX_PATH];
    GetTempPathW(MAX_PATH, w);
    EXPECT_EQ(std::u16string(w), u"/var/tmp/y/");
  }
  ScopedEnv t("TMPDIR", nullptr);
  EXPECT_EQ(TempFolderPath(), "/tmp/");
}
