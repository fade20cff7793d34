// The registry store in a temporary root: keys with their parents, typed values read back
// in another handle, the result codes the installer's steps log, the Run key's autostart
// entries, the failure hook, and writers in several processes that lose nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/reg/registry.h"

namespace fs = std::filesystem;

namespace {

// The narrow path goes to the A functions and the UTF-16 kRun to the W ones, so the tests drive
// both families against one store.
constexpr char kUninst[] = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VESTRAL ACS";
constexpr WCHAR kRun[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every test gets its own root through VESTRAL_ROOT, so keys from one test never reach another.
// Forked children inherit the variable and so work on the same store as their parent.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_reg_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    setenv("VESTRAL_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    // The hook's state outlives a test, so a count left armed by a test that stopped early would
    // fail a call of the next one.
    RegFailCall(0);
    unsetenv("VESTRAL_ROOT");
    // With an error_code remove_all reports a failure instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Returns an open handle that the caller must close. It checks with EXPECT because ASSERT needs
  // a void function; after a failed call the test goes on with whatever k holds, null at the
  // start.
  HKEY Create(const char* path, DWORD* disp = nullptr) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &k, disp),
              ERROR_SUCCESS);
    return k;
  }
  // Reads a text value through the wide call. The result code goes out through r and a failed read
  // gives empty text, so a test can probe for a missing value without failing here.
  std::u16string Text(HKEY k, const WCHAR* name, LSTATUS* r = nullptr) {
    WCHAR buf[300] = {};
    // The size is in bytes, 600 for 300 units; the call replaces it with the size of the data.
    DWORD cb = sizeof buf, type = 0;
    const LSTATUS rr = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb);
    if (r) *r = rr;
    if (rr != ERROR_SUCCESS) return u"";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The size counts the terminator too: the 17 characters of "/opt/VESTRAL_ACS/" give (17 + 1) *
    // 2 = 36 bytes.
    EXPECT_EQ(cb, (wcslen16(buf) + 1) * 2);
    return buf;
  }
  fs::path root_;
};

TEST_F(Registry, KeysAndTypedValuesPersist) {
  DWORD disp = 0;
  HKEY k = Create(kUninst, &disp);
  EXPECT_EQ(disp, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // Written as code page 1251 bytes through the A call and read back below as UTF-16, so the check
  // covers the conversion in the store as well.
  const std::string comments = Cp1251FromUtf8("VESTRAL СКУД (x86 ru-ru)");
  EXPECT_EQ(RegSetValueExA(k, "Comments", 0, REG_SZ, reinterpret_cast<const BYTE*>(comments.c_str()),
                           static_cast<DWORD>(comments.size() + 1)),
            ERROR_SUCCESS);
  const std::u16string loc = u"/opt/VESTRAL_ACS/";
  EXPECT_EQ(RegSetValueExW(k, u"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(loc.c_str()),
                           static_cast<DWORD>((loc.size() + 1) * 2)),
            ERROR_SUCCESS);
  const DWORD size = 300000;
  EXPECT_EQ(RegSetValueExA(k, "EstimatedSize", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

  // Another handle (as another process would open it), by a path in other letter case.
  HKEY again = Create("software\\WOW6432NODE\\microsoft\\windows\\currentversion\\uninstall\\vestral acs", &disp);
  // Were the path compared by case, this call would make a second key and report
  // REG_CREATED_NEW_KEY.
  EXPECT_EQ(disp, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Text(again, u"Comments"), u"VESTRAL СКУД (x86 ru-ru)");
  // Value names ignore case too: this one was set as "InstallLocation".
  EXPECT_EQ(Text(again, u"installlocation"), loc);
  DWORD v = 0, cb = 4, type = 0;
  EXPECT_EQ(RegQueryValueExW(again, u"EstimatedSize", nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(v, 300000u);
  // A value written again is replaced, also in its type; a short buffer is told the size.
  const DWORD zero = 0;
  EXPECT_EQ(RegSetValueExW(again, u"Comments", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), 4), ERROR_SUCCESS);
  // Two bytes are too few for the 36 of InstallLocation, so the call must fail and put 36 into cb.
  cb = 2;
  EXPECT_EQ(RegQueryValueExW(again, u"InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(&v), &cb),
            ERROR_MORE_DATA);
  EXPECT_EQ(cb, (loc.size() + 1) * 2);
  RegCloseKey(again);

  // The parents exist as keys of their own; the text is readable for a person.
  HKEY parent = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node", 0, KEY_QUERY_VALUE, &parent), ERROR_SUCCESS);
  RegCloseKey(parent);
  const std::string store = ReadAll(RegStorePath());
  // Once the compiler has read the literal, two backslashes stand between the parts of the path:
  // the store file escapes each one. Numbers are kept in decimal.
  EXPECT_NE(store.find("[HKLM\\\\SOFTWARE\\\\Wow6432Node\\\\Microsoft"), std::string::npos) << store;
  EXPECT_NE(store.find("\"EstimatedSize\"=dword:300000\n"), std::string::npos) << store;
  // Mode 0644: everyone can read the store, only its owner can write it.
  EXPECT_EQ(fs::status(RegStorePath()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(Registry, ResultCodesOfMissingAndBusyKeys) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing", 0, KEY_SET_VALUE, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(fs::exists(RegStorePath()));  // opening never creates
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninst), ERROR_FILE_NOT_FOUND);
  // Creating the leaf also makes its parents, which the deletes below rely on.
  RegCloseKey(Create(kUninst));
  // A key with a subkey stays; the leaf goes with its values; the parent then can go.
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninst), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninst), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"),
            ERROR_SUCCESS);
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  // A null subkey means the value lies in the key of the handle itself.
  EXPECT_EQ(RegDeleteKeyValueW(run, nullptr, u"VESTRAL ACSServer"), ERROR_FILE_NOT_FOUND);
  LSTATUS r = 0;
  Text(run, u"VESTRAL ACSServer", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  RegCloseKey(run);
}

// The argument vector of an entry's Exec line, as a session reads it: the string escapes
// first, then words, a quoted word with its backslash escapes.
std::vector<std::string> ExecArgv(const std::string& entry) {
  // The leading newline keeps the search off "TryExec="; 6 is the length of "\nExec=". The entry
  // must have an Exec line, as npos is not handled.
  const std::size_t at = entry.find("\nExec=") + 6;
  const std::string raw = entry.substr(at, entry.find('\n', at) - at);
  std::string line;
  // Each backslash gives way to the character after it, so \\$0 in the file becomes \$0; a lone
  // one at the end stays.
  for (std::size_t i = 0; i < raw.size(); ++i) line += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
  std::vector<std::string> argv(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Quotes only switch the mode and are dropped. Within them \$0 becomes $0 and spaces stay in
    // the word; outside them each space starts a new word. An entry thus gives four words:
    // /bin/sh, -c, the script and the program's path.
    if (c == '"') quoted = !quoted;
    else if (quoted && c == '\\' && i + 1 < line.size()) argv.back() += line[++i];
    else if (!quoted && c == ' ') argv.emplace_back();
    else argv.back() += c;
  }
  return argv;
}

// Started from its entry, the program runs for a user who may run it; for whom it is not
// executable (a user outside the installation's group) the entry starts nothing.
TEST_F(Registry, AutostartRunsOnlyWhatTheUserMayRun) {
  // The space and the $ would split or change the path if any layer of quoting were missing.
  const fs::path prog = root_ / "a b" / "Wardesk $x";
  fs::create_directories(prog.parent_path());
  const fs::path mark = root_ / "started";
  {
    std::ofstream f(prog);
    // The script leaves a file behind, and its existence is the proof that the program ran.
    f << "#!/bin/sh\necho \"$PWD\" > '" << mark.string() << "'\n";
  }
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  const std::u16string path = Utf16FromUtf8(prog.string());
  ASSERT_EQ(RegSetValueExW(run, u"VESTRAL ACSClient", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(run);
  const std::string entry = ReadAll(fs::path(RegAutostartFolder()) / "VESTRAL-ACSClient.desktop");
  EXPECT_NE(entry.find("\nTryExec=" + prog.string() + "\n"), std::string::npos) << entry;
  const std::vector<std::string> argv = ExecArgv(entry);
  for (const bool runnable : {true, false}) {
    SCOPED_TRACE(runnable);
    // Without this the second pass would find the file left by the first.
    fs::remove(mark);
    // The second mode has no execute bit at all, so "test -x" is false even when the tests run as
    // root.
    fs::permissions(prog, runnable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv fails. _exit keeps the child from going on as a second copy of the
      // test run.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // For the program that may not run, "test -x" fails, exec is skipped and the shell exits with
    // a nonzero status.
    EXPECT_EQ(WIFEXITED(status) && WEXITSTATUS(status) == 0, runnable) << status;
    EXPECT_EQ(fs::exists(mark), runnable);
  }
}

TEST_F(Registry, RunValuesAreAutostartEntries) {
  HKEY run = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  const std::u16string path = u"/var/lib/VESTRAL_ACS/Server/Server \"$x\"";
  ASSERT_EQ(RegSetValueExW(run, u"VESTRAL ACSServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>((path.size() + 1) * 2)),
            ERROR_SUCCESS);
  // The space in the value's name becomes a hyphen in the file name, while Name= keeps it.
  const fs::path entry = fs::path(RegAutostartFolder()) / "VESTRAL-ACSServer.desktop";
  // The path is handed to sh as $0 and is not part of the script, so the shell does not expand the
  // $x in it. TryExec carries the same path without quoting.
  EXPECT_EQ(ReadAll(entry),
            "[Desktop Entry]\nType=Application\nName=VESTRAL ACSServer\n"
            "TryExec=/var/lib/VESTRAL_ACS/Server/Server \"$x\"\n"
            "Exec=/bin/sh -c \"test -x \\\\\"\\\\$0\\\\\" && exec \\\\\"\\\\$0\\\\\"\" "
            "\"/var/lib/VESTRAL_ACS/Server/Server \\\\\"\\\\$x\\\\\"\"\n"
            "Path=/var/lib/VESTRAL_ACS/Server/\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n");
  // This time the key is named by its path from the root key, not by the open handle.
  EXPECT_EQ(RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRun, u"VESTRAL ACSServer"), ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(entry));
  // Values of other keys make no entries.
  HKEY other = Create("SOFTWARE\\VESTRAL ACS");
  // 20 bytes: nine characters and the terminator, two bytes each.
  ASSERT_EQ(RegSetValueExW(other, u"X", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"/bin/true"), 20), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_empty(RegAutostartFolder()));
  RegCloseKey(other);
  RegCloseKey(run);
}

TEST_F(Registry, HookFailsTheKthCall) {
  HKEY k = Create(kUninst);
  const DWORD one = 1;
  // The count starts here: A is call 1 and passes, B is call 2 and fails, C passes again because
  // the hook fires once.
  RegFailCall(2);
  EXPECT_EQ(RegSetValueExA(k, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, "B", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExA(k, "C", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
  DWORD cb = 4, v = 0;
  // The failed call must not have stored anything.
  EXPECT_EQ(RegQueryValueExW(k, u"B", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_FILE_NOT_FOUND);
  // The second argument chooses the code to return; the call above got ERROR_ACCESS_DENIED by
  // default.
  RegFailCall(1, ERROR_FILE_NOT_FOUND);
  HKEY none = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Y", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &none, nullptr),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
  RegCloseKey(k);
}

// Writers in several processes at once: every value arrives (a lost update would drop some).
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  RegCloseKey(Create(kUninst));
  constexpr int kProcs = 6, kEach = 15;
  pid_t kids[kProcs];
  for (int p = 0; p < kProcs; p++) {
    kids[p] = fork();
    ASSERT_GE(kids[p], 0);
    if (kids[p] == 0) {
      HKEY k = nullptr;
      // Each child opens a handle of its own after the fork.
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kUninst, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != 0)
        _exit(1);
      for (int i = 0; i < kEach; i++) {
        // Names run from v0_0 to v5_14, 90 in all and none shared, so a missing one can only be a
        // lost write.
        const std::string name = "v" + std::to_string(p) + "_" + std::to_string(i);
        const DWORD n = static_cast<DWORD>(i);
        if (RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4) != 0) _exit(2);
      }
      // Leaving by _exit skips TearDown, which would delete the root while the other writers still
      // use it.
      _exit(0);
    }
  }
  // All the writers have to end before the values are read.
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY k = Create(kUninst);
  for (int p = 0; p < kProcs; p++) {
    for (int i = 0; i < kEach; i++) {
      const std::u16string name = Utf16FromUtf8("v" + std::to_string(p) + "_" + std::to_string(i));
      // 99 lies outside the written 0 to 14, so a read that leaves v untouched cannot pass.
      DWORD v = 99, cb = 4;
      EXPECT_EQ(RegQueryValueExW(k, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb), ERROR_SUCCESS);
      EXPECT_EQ(v, static_cast<DWORD>(i));
    }
  }
  RegCloseKey(k);
}

}  // namespace
