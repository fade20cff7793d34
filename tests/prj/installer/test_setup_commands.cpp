// The full installation, the update and the uninstall in a fake root with a stand-in
// payload whose scripts record their calls ($VESTRAL_ROOT/calls) and fail on demand
// ($VESTRAL_ROOT/fail): the trees, the registry and firewall stores, the desktop link, the
// data version, the payload's removal and the log's life, on the usual paths and on the
// failure paths (a script exiting 1, no desktop, a registry call failing).
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "f_install.h"
#include "platform/base/codepage.h"
#include "platform/net/firewall.h"
#include "platform/reg/registry.h"
#include "setup_log.h"
#include "setup_test_support.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

std::intptr_t Self() { return reinterpret_cast<std::intptr_t>(dlopen(nullptr, RTLD_NOW)); }

std::string Ver(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class Commands : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    fs::create_directories(dir_ / "tmp");
    D_ = (dir_ / "var/lib/VESTRAL_ACS").string() + "/";
    P_ = (dir_ / "opt/VESTRAL_ACS").string() + "/";
    desk_ = dir_ / "usr/share/applications";
    fs::create_directories(D_);
    fs::create_directories(P_);
    fs::create_directories(desk_);
    SetupLogResetState();
  }
  void TearDown() override {
    RegFailCall(0);
    SetupLogResetState();
    unsetenv("VESTRAL_ROOT");
    unsetenv("TMPDIR");
    InTempDir::TearDown();
  }
  // The installer's part before a command: its folders in the buffers, then InitInstall.
  bool Init() {
    DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
    InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(P_)));
    Ver_installed = 0;
    std::error_code ec;
    fs::remove(dir_ / "calls", ec);
    return Setup_InitInstall(Self(), 106);
  }
  bool Install(bool server, bool link, bool autorun) {
    return Init() && Setup_Install(server ? 0 : 1, link, autorun, 0);
  }
  // The calls, the converter's fresh folder named by its pattern.
  std::string Calls() {
    static const std::regex fresh("/\\.Rebaser\\.[A-Za-z0-9]{6} ");
    return std::regex_replace(ReadAll(dir_ / "calls"), fresh, "/.Rebaser.XXXXXX ");
  }
  std::string Log() { return ReadAll(dir_ / "Inst_1.log"); }
  void Fail(const std::string& what) { WriteAll(dir_ / "fail", what); }
  static std::vector<std::string> RuleNames() {
    std::vector<FW_RULE> rules;
    FwGetRules(&rules);
    std::vector<std::string> n;
    for (const FW_RULE& r : rules) n.push_back(r.Name + " " + r.LocalPorts);
    return n;
  }
  static std::string Value(const char* key, const char16_t* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utf16FromUtf8(key).c_str(), 0, KEY_QUERY_VALUE, &k) != 0) return "no key";
    WCHAR buf[400] = {};
    DWORD cb = sizeof buf;
    const LSTATUS r = RegQueryValueExW(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb);
    RegCloseKey(k);
    return r == 0 ? Utf8FromUtf16(buf) : "-";
  }
  bool PayloadGone() { return fs::is_empty(dir_ / "tmp"); }
  fs::path Link() { return desk_ / "VESTRAL ACS.desktop"; }

  std::string D_, P_;
  fs::path desk_;
};

const char kUdp[] = "7000,7001,7003,7004,7005,7006,7007,5001,5002,5003,5004";

TEST_F(Commands, ServerInstallation) {
  WriteAll(dir_ / "tmp/old", "");  // the temporary folder's other content stays
  ASSERT_TRUE(Install(true, true, true)) << Log();
  EXPECT_EQ(Calls(), "2.sh " + D_ + "Server\n2.sh " + D_ + "Data\ninstall_service.sh _VESTRAL_Instance " + D_ +
                         "Firebird_5_0/\n2.sh " + D_ + "Log\n2.sh " + D_ + "Client\n2.sh " + D_ + "\n");
  for (const char* f : {"Data/readme.txt", "Data/DB/VESTRAL.FDB", "Server/Server", "Client/ccnfg", "Client/Wardesk",
                        "Client/Img/res_128.png", "Firebird_5_0/isql", "Firebird_5_0/install_service.sh"})
    EXPECT_TRUE(fs::is_regular_file(D_ + f)) << f;
  EXPECT_TRUE(fs::is_directory(D_ + "Log"));
  EXPECT_EQ(ReadAll(P_ + "UnInstall"), "#!/bin/sh\necho uninstaller\n");
  EXPECT_EQ(fs::status(D_ + "Server/Server").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));
  // The stores: the entry, both logon starts with their autostart entries, six rules.
  EXPECT_EQ(Value(SETUP_UNINST_KEY, u"UninstallString"), P_ + "UnInstall");
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSServer"), D_ + "Server/Server");
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSClient"), D_ + "Client/Wardesk");
  EXPECT_TRUE(fs::exists(fs::path(RegAutostartFolder()) / "VESTRAL-ACSServer.desktop"));
  EXPECT_EQ(RuleNames(), (std::vector<std::string>{"ACS VESTRal Server UDP INBOUND_RULE " + std::string(kUdp) + ",7002",
                                                   "ACS VESTRal Server UDP OUTBOUND_RULE " + std::string(kUdp) + ",7002",
                                                   "ACS VESTRal Server TCP INBOUND_RULE 30550",
                                                   "ACS VESTRal Server TCP OUTBOUND_RULE 30550",
                                                   "ACS VESTRal Wardesk UDP INBOUND_RULE " + std::string(kUdp),
                                                   "ACS VESTRal Wardesk UDP OUTBOUND_RULE " + std::string(kUdp)}));
  EXPECT_TRUE(Has(ReadAll(Link()), "Exec=\"" + D_ + "Client/Wardesk\"\n"));
  // The payload is gone, the log closed, the folders read bare.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir_ / "tmp"), {}), std::vector<fs::path>{dir_ / "tmp/old"});
  EXPECT_EQ(Setup_LogFile, nullptr);
  EXPECT_EQ(Utf8FromUtf16(DataPath), D_);
  EXPECT_EQ(Utf8FromUtf16(InstPath), P_);
}

TEST_F(Commands, ClientInstallation) {
  ASSERT_TRUE(Install(false, false, false)) << Log();
  EXPECT_EQ(Calls(), "2.sh " + D_ + "Log\n2.sh " + D_ + "Client\n2.sh " + D_ + "\n");
  EXPECT_FALSE(fs::exists(D_ + "Server"));
  EXPECT_FALSE(fs::exists(D_ + "Firebird_5_0"));
  EXPECT_TRUE(fs::exists(D_ + "Data/readme.txt"));
  EXPECT_TRUE(fs::exists(D_ + "Client/Wardesk"));
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSServer"), "-");
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSClient"), "-");
  EXPECT_EQ(RuleNames().size(), 2u);
  EXPECT_FALSE(fs::exists(Link()));
  // Without the link the desktop is never asked for.
  fs::remove_all(desk_);
  EXPECT_TRUE(Install(false, false, true)) << Log();
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSClient"), D_ + "Client/Wardesk");
}

// Over an installed server: the engine stopped before anything is copied, the operator's
// database kept, newer programs and the workstation's settings left as they are; the client's
// start, not wanted this time, goes.
TEST_F(Commands, ReinstallOverAServer) {
  ASSERT_TRUE(Install(true, false, true));
  ASSERT_TRUE(fs::exists(fs::path(RegAutostartFolder()) / "VESTRAL-ACSClient.desktop"));
  // The operator's database and a newer installed program; the client configuration.
  WriteAll(D_ + "Data/DB/VESTRAL.FDB", "operator's data");
  WriteAll(D_ + "Client/Wardesk", "newer");
  const time_t later = time(nullptr) + 3600;
  struct utimbuf ut{later, later};
  utime((D_ + "Client/Wardesk").c_str(), &ut);
  WriteAll(D_ + "Client/ccnfg", "set by the user");
  ASSERT_TRUE(Install(true, false, false)) << Log();
  EXPECT_EQ(ReadAll(D_ + "Data/DB/VESTRAL.FDB"), "payload database\n");
  std::vector<fs::path> backups(fs::directory_iterator(D_ + "Data/Backup"), {});
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_EQ(backups[0].filename().string().rfind("VESTRAL.FDB.", 0), 0u);
  EXPECT_EQ(ReadAll(backups[0]), "operator's data");
  EXPECT_EQ(ReadAll(D_ + "Client/Wardesk"), "newer");
  EXPECT_EQ(ReadAll(D_ + "Client/ccnfg"), "set by the user");
  EXPECT_EQ(Calls().rfind("stop_service.sh " + D_ + "\n2.sh " + D_ + "Server\n", 0), 0u) << Calls();
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSClient"), "-");
  EXPECT_FALSE(fs::exists(fs::path(RegAutostartFolder()) / "VESTRAL-ACSClient.desktop"));
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSServer"), D_ + "Server/Server");
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "CreateDirectoryW(Client)\r\n")) << log;
  EXPECT_TRUE(Has(log, "\t Err. #183(0x000000B7)  ")) << log;
  EXPECT_FALSE(Has(log, "CreateDirectoryW(Log)")) << "an existing Log folder is no error:\n" << log;
  EXPECT_TRUE(Has(log, "database kept as\r\n")) << log;
  EXPECT_EQ(RuleNames().size(), 6u);  // replaced, not doubled
}

// The group writes Data: a member may have put a link in place of one of its folders. A second
// installation (a workstation's, a server's) writes nothing where the link points; it stops,
// naming the link, and records no data version. Without the link it goes through again.
TEST_F(Commands, LinkInPlaceOfADataFolderIsNotFollowed) {
  for (const bool server : {false, true}) {
    SCOPED_TRACE(server ? "server" : "workstation");
    ASSERT_TRUE(Install(server, false, false)) << Log();
    const fs::path elsewhere = dir_ / "elsewhere", db = D_ + "Data/DB";
    fs::create_directories(elsewhere);
    fs::rename(db, D_ + "Data/DB.away");
    fs::create_symlink(elsewhere, db);
    fs::remove(D_ + "Data/ver.dat");

    EXPECT_FALSE(Install(server, false, false)) << Log();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "the copy followed the link";
    EXPECT_TRUE(fs::is_symlink(db));
    EXPECT_TRUE(Has(Log(), "\ta link in place of a folder, not followed: " + db.string() + "\r\n")) << Log();
    EXPECT_FALSE(fs::exists(D_ + "Data/ver.dat"));
    EXPECT_TRUE(PayloadGone());

    fs::remove(db);
    fs::rename(D_ + "Data/DB.away", db);
    EXPECT_TRUE(Install(server, false, false)) << Log();
    EXPECT_TRUE(fs::is_regular_file(db / "VESTRAL.FDB"));
    fs::remove_all(elsewhere);
  }
}

// The stops: what the command did before stays, the rest is not done; the payload goes and
// the log is closed all the same; the data version is not recorded. A server installation
// that stops after the installed database was kept puts it back in place of the payload's,
// once no engine has that open.
TEST_F(Commands, InstallationStops) {
  struct CASE {
    const char* what;
    bool server;
    int failCall;  // registry call that fails (0: none)
    const char* failScript;
    bool noDesktop;
    const char* logged;
    bool entry;  // the uninstall entry stays
    std::size_t rules;
    bool dbReplaced;  // the server's full copy of Data was reached
    bool engineStays;  // the engine it started cannot be stopped: the payload's database stays
  };
  const CASE cases[] = {
      {"2.sh on Server", true, 0, "2.sh Server", false, "ShellExecuteEx\r\n", false, 0, false, false},
      {"2.sh on Client", false, 0, "2.sh Client", false, "ShellExecuteEx\r\n", false, 0, false, false},
      {"2.sh on Data", true, 0, "2.sh Data", false, "ShellExecuteEx\r\n", false, 0, false, false},
      {"the engine's service script", true, 0, "install_service.sh", false, "ShellExecuteEx\r\n", false, 0, true,
       false},
      {"the engine's service script, the engine not stopped", true, 0, "install_service.sh\nstop_service.sh", false,
       "the engine runs: the installed database is not put back, it is kept as\r\n", false, 0, true, true},
      {"the uninstall entry", false, 4, nullptr, false, "RegSetValueEx(DisplayVersion)\r\n", true, 0, false, false},
      {"the logon start key", true, 16, nullptr, false, "RegCreateKeyExA(Run)\r\n", true, 0, true, false},
      {"the server's logon start", true, 17, nullptr, false, "RegSetValueEx(Run Server)\r\n", true, 0, true, false},
      {"the client's logon start", false, 17, nullptr, false, "RegSetValueEx(Run Client)\r\n", true, 2, false,
       false},
      {"no desktop", false, 0, nullptr, true, "SHGetFolderPathW(COMMON_DESKTOP)\r\n", true, 2, false, false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const char* d : {"var", "opt", "etc", "fail"}) fs::remove_all(dir_ / d, ec);
    fs::create_directories(D_ + "Data/DB");
    fs::create_directories(P_);
    fs::create_directories(desk_);
    WriteAll(D_ + "Data/DB/VESTRAL.FDB", "operator's data");
    if (c.failScript) Fail(c.failScript);
    if (c.noDesktop) fs::remove_all(desk_);
    ASSERT_TRUE(Init());
    RegFailCall(c.failCall);
    EXPECT_FALSE(Setup_Install(c.server ? 0 : 1, true, true, 0));
    RegFailCall(0);
    EXPECT_TRUE(Has(Log(), c.logged)) << Log();
    // A server installation that failed after it started the engine stops it again.
    const std::string calls = Calls(), stop = "stop_service.sh " + D_ + "\n";
    const bool started = Has(calls, "install_service.sh");
    EXPECT_EQ(started, c.server && c.dbReplaced) << calls;
    if (started) {
      EXPECT_EQ(calls.substr(calls.size() - std::min(calls.size(), stop.size())), stop) << calls;
    }
    EXPECT_EQ(ReadAll(D_ + "Data/DB/VESTRAL.FDB"), c.engineStays ? "payload database\n" : "operator's data");
    if (c.server) {
      std::vector<fs::path> backups(fs::directory_iterator(D_ + "Data/Backup"), {});
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_EQ(ReadAll(backups[0]), "operator's data");
      EXPECT_EQ(Has(Log(), "put back from\r\n" + backups[0].string() + "\r\n"), !c.engineStays) << Log();
    }
    EXPECT_EQ(Value(SETUP_UNINST_KEY, u"DisplayName") != "no key", c.entry);
    EXPECT_EQ(RuleNames().size(), c.rules);
    EXPECT_FALSE(fs::exists(Link()));
    EXPECT_FALSE(fs::exists(D_ + "Data/ver.dat"));
    EXPECT_TRUE(PayloadGone());
    EXPECT_EQ(Setup_LogFile, nullptr);
  }
}

// An installed system of a data version, on a server (Server/Server there) or a client.
class Update : public Commands {
 protected:
  void Installed(std::uint32_t version, bool server) {
    std::error_code ec;
    for (const char* d : {"var", "calls", "fail"}) fs::remove_all(dir_ / d, ec);
    fs::create_directories(D_ + "Client");
    if (server) {
      WriteAll(D_ + "Server/Server", "server 1");
      WriteAll(D_ + "Firebird_5_0/isql", ReadAll(VESTRAL_PAYLOAD "/Firebird_5_0/isql"));
      fs::permissions(D_ + "Firebird_5_0/isql", fs::perms::owner_all);
    }
    WriteAll(D_ + "Client/Wardesk", "wardesk 1");
    WriteAll(D_ + "Data/ver.dat", Ver(version));
    WriteAll(P_ + "UnInstall", "old uninstaller");
  }
};

TEST_F(Update, ByDataVersion) {
  struct CASE {
    std::uint32_t version;
    bool server;
    std::vector<std::string> calls;  // after u.sh
    bool result;
  };
  const CASE cases[] = {
      {3, true, {}, true},
      {0xFFFFFFFFu, true, {}, true},
      {0, false, {}, true},
      // The converter runs from a new folder that only root (the installer) can write.
      {0, true, {"Rebaser " + D_ + ".Rebaser.XXXXXX 700:" + std::to_string(::geteuid()), "2.sh " + D_ + "Data"},
       true},
      {1, true, {"isql -i "}, true},
      {2, true, {"isql -i "}, true},
      {1, false, {}, true},  // no engine on a client: nothing to run
      {2, false, {}, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.server ? " server" : " client"));
    Installed(c.version, c.server);
    ASSERT_TRUE(Init());
    EXPECT_EQ(Ver_installed, c.version);
    EXPECT_EQ(Setup_Update(), c.result) << Log();
    std::string want = "u.sh " + D_ + "\n";
    for (const std::string& l : c.calls) want += l + (l == "isql -i " ? "" : "\n");
    const std::string calls = Calls();
    EXPECT_EQ(calls.substr(0, want.size()), want);
    // Then the modes of the installation's table over the whole work folder.
    if (!c.calls.empty() && c.calls[0] == "isql -i ") {
      EXPECT_TRUE(Has(calls, "/VESTRAL_ACS/STAFF.sql -q " + D_ + "Data/DB/VESTRAL.FDB\n2.sh " + D_ + "\n")) << calls;
    } else {
      EXPECT_EQ(calls, want + "2.sh " + D_ + "\n");
    }
    EXPECT_EQ(ReadAll(D_ + "Client/Wardesk"), "#!/bin/sh\necho wardesk 2\n");
    EXPECT_EQ(ReadAll(P_ + "UnInstall"), "#!/bin/sh\necho uninstaller\n");
    EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));
    EXPECT_TRUE(PayloadGone());
    EXPECT_EQ(Setup_LogFile, nullptr);
    if (c.version == 0 && c.server) {
      EXPECT_TRUE(Has(Log(), "updating ver from 0 to 3\r\n"));
      EXPECT_FALSE(fs::exists(D_ + "Server/Rebaser"));
      EXPECT_FALSE(fs::exists(D_ + "Server/Rebaser.log"));
      EXPECT_EQ(ReadAll(dir_ / "Rebaser.log"), "converted\n");
      for (const auto& e : fs::directory_iterator(D_)) EXPECT_FALSE(Has(e.path().filename(), "Rebaser")) << e.path();
    }
  }
}

// The conversion of generation-0 data decides the update: a converter that fails, one that
// cannot be put in place, or one whose place others could change (a folder on the work
// folder's path writable by the group: root does not run it) makes it fail with the version
// kept (so the next update converts again), logged; once the converter succeeds the version
// is recorded.
TEST_F(Update, ConversionOutcome) {
  struct CASE {
    const char* what;
    bool failing;            // the converter exits 3
    bool noCopy;             // the payload's converter is gone
    const char* changeable;  // a folder the group may write ("" none)
    const char* logged;
    const char* convLog;  // the converter's log beside the library's ("" none)
  };
  const CASE cases[] = {
      {"the converter fails", true, false, "", "Rebaser: exit code 3, the data are not converted\r\n",
       "not converted\n"},
      {"the converter is not copied", false, true, "", "CopyFile\r\n", ""},
      {"the work folder's path changeable by the group", false, false, "var/lib", "not run: changeable by others\r\n",
       ""},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    Installed(0, true);
    // Server as the rights leave it: the group writes it (sticky).
    fs::permissions(D_ + "Server", fs::perms::group_write | fs::perms::sticky_bit, fs::perm_options::add);
    std::error_code ec;
    fs::remove(dir_ / "Rebaser.log", ec);
    if (c.failing) Fail("Rebaser");
    if (*c.changeable) fs::permissions(dir_ / c.changeable, fs::perms::group_write, fs::perm_options::add);
    ASSERT_TRUE(Init());
    if (c.noCopy) fs::remove(Utf8FromUtf16(std::u16string(TmpPath, TmpPathLen)) + "Rebaser");
    EXPECT_FALSE(Setup_Update()) << Log();
    EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(0));
    EXPECT_TRUE(Has(Log(), c.logged)) << Log();
    EXPECT_EQ(Has(Calls(), "Rebaser "), c.failing) << Calls();
    EXPECT_EQ(fs::exists(dir_ / "Rebaser.log") ? ReadAll(dir_ / "Rebaser.log") : "", c.convLog);
    EXPECT_TRUE(PayloadGone());
    for (const auto& e : fs::directory_iterator(D_)) EXPECT_FALSE(Has(e.path().filename(), "Rebaser")) << e.path();

    // The cause gone, the next update converts and records the version.
    fs::remove(dir_ / "fail", ec);
    if (*c.changeable) fs::permissions(dir_ / c.changeable, fs::perms::group_write, fs::perm_options::remove);
    ASSERT_TRUE(Init());
    EXPECT_EQ(Ver_installed, 0u);
    EXPECT_TRUE(Setup_Update()) << Log();
    EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));
    EXPECT_EQ(ReadAll(dir_ / "Rebaser.log"), "converted\n");
    EXPECT_TRUE(Has(Calls(), "Rebaser " + D_ + ".Rebaser.XXXXXX 700:")) << Calls();
  }
}

TEST_F(Update, FailuresAndTheLink) {
  // u.sh exits 1: nothing else happens, the payload goes, the log stays open, the version
  // stays for the next try.
  Installed(1, true);
  Fail("u.sh");
  ASSERT_TRUE(Init());
  EXPECT_FALSE(Setup_Update());
  EXPECT_EQ(ReadAll(P_ + "UnInstall"), "old uninstaller");
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(1));
  EXPECT_TRUE(PayloadGone());
  EXPECT_NE(Setup_LogFile, nullptr);

  // The schema script fails: false, the version kept, so the next update runs it again.
  Installed(1, true);
  Fail("isql");
  ASSERT_TRUE(Init());
  EXPECT_FALSE(Setup_Update());
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(1));
  std::error_code ec;
  fs::remove(dir_ / "fail", ec);
  ASSERT_TRUE(Init());
  EXPECT_EQ(Ver_installed, 1u);
  EXPECT_TRUE(Setup_Update());

  // No desktop: false before the conversion, logged.
  Installed(0, true);
  fs::remove_all(desk_);
  ASSERT_TRUE(Init());
  EXPECT_FALSE(Setup_Update());
  EXPECT_TRUE(Has(Log(), "SHGetFolderPathW(COMMON_DESKTOP)\r\n"));
  EXPECT_FALSE(Has(Calls(), "Rebaser"));
  EXPECT_TRUE(PayloadGone());

  // The link is refreshed where it is, and not made again where the user removed it.
  fs::create_directories(desk_);
  Installed(3, false);
  ASSERT_TRUE(Init());
  ASSERT_TRUE(Setup_Update());
  EXPECT_FALSE(fs::exists(Link()));
  WriteAll(Link(), "[Desktop Entry]\nExec=old\nX-Mine=1\n");
  ASSERT_TRUE(Init());
  ASSERT_TRUE(Setup_Update());
  EXPECT_TRUE(Has(ReadAll(Link()), "Exec=\"" + D_ + "Client/Wardesk\"\nX-Mine=1\n")) << ReadAll(Link());
}

TEST_F(Commands, Uninstall) {
  ASSERT_TRUE(Install(true, true, true));
  WriteAll(D_ + "Log/Server.log", "kept");
  // The boot-time entry of the run folder, as the rights script writes it.
  WriteAll(dir_ / "etc/tmpfiles.d/vestral.conf", "d /run/vestral 2770 root vestral -\n");
  fs::remove(dir_ / "calls");
  SetupLogResetState();
  EXPECT_TRUE(Setup_UnInstall()) << Log();
  EXPECT_EQ(Calls(), "uninstall_service.sh _VESTRAL_Instance " + D_ + "Firebird_5_0/\n");
  for (const char* gone : {"Server", "Client", "Firebird_5_0"}) EXPECT_FALSE(fs::exists(D_ + gone)) << gone;
  EXPECT_FALSE(fs::exists(P_));
  EXPECT_EQ(ReadAll(D_ + "Data/DB/VESTRAL.FDB"), "payload database\n");
  EXPECT_EQ(ReadAll(D_ + "Log/Server.log"), "kept");
  EXPECT_EQ(Value(SETUP_UNINST_KEY, u"DisplayName"), "no key");
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSServer"), "-");
  EXPECT_EQ(Value(SETUP_RUN_KEY, u"VESTRAL ACSClient"), "-");
  EXPECT_TRUE(fs::is_empty(RegAutostartFolder()));
  EXPECT_FALSE(fs::exists(Link()));
  EXPECT_FALSE(fs::exists(dir_ / "etc/tmpfiles.d/vestral.conf"));
  EXPECT_TRUE(fs::is_directory(dir_ / "etc/tmpfiles.d"));
  EXPECT_EQ(Value(SETUP_PROG_KEY, u"x"), "-");  // the product key stays
  EXPECT_EQ(RuleNames().size(), 6u);             // and so do the rules
  EXPECT_NE(Setup_LogFile, nullptr);             // the uninstaller closes the log

  // A second run: every removal logged, the result still true.
  SetupLogResetState();
  EXPECT_TRUE(Setup_UnInstall());
  const std::string log = Log();
  for (const char* l : {"ShellExecuteEx\r\n", "RegDeleteKey(Uninst)\r\n", "RegDeleteKeyValue(Run Server)\r\n",
                        "RegDeleteKeyValue(Run Client)\r\n", "DeleteFileW(lnk)\r\n"})
    EXPECT_TRUE(Has(log, l)) << l << "\n" << log;
  // No desktop: everything else done, false.
  fs::remove_all(desk_);
  SetupLogResetState();
  EXPECT_FALSE(Setup_UnInstall());
  EXPECT_TRUE(Has(Log(), "SHGetFolderPathW(COMMON_DESKTOP)\r\n"));
}

// Removal only of the installation's own trees, never through a link.
TEST_F(Commands, UninstallRemovesOnlyItsOwnTrees) {
  WriteAll(dir_ / "elsewhere/keep", "x");
  fs::create_directories(D_);
  fs::create_symlink(dir_ / "elsewhere", D_ + "Server");
  WriteAll(D_ + "Client/Wardesk", "x");
  // A program folder outside the root is refused.
  const std::string outside = "/tmp/vst_not_in_root_" + std::to_string(getpid()) + "/VESTRAL_ACS/";
  fs::create_directories(outside);
  DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
  InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(outside)));
  EXPECT_TRUE(Setup_UnInstall());
  EXPECT_EQ(ReadAll(dir_ / "elsewhere/keep"), "x");
  EXPECT_FALSE(fs::exists(fs::symlink_status(D_ + "Server")));
  EXPECT_FALSE(fs::exists(D_ + "Client"));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(Has(Log(), "rmdir refused\r\n")) << Log();
  fs::remove_all(fs::path(outside).parent_path().parent_path());
}

// The uninstaller's own files in the program folder stay, as files in use stay on
// Windows: what this process has open is kept with its folder, the rest goes.
TEST_F(Commands, UninstallKeepsTheFilesInUse) {
  ASSERT_TRUE(Install(true, false, false));
  WriteAll(P_ + "sub/old.txt", "x");
  std::FILE* own = std::fopen((P_ + "UnInstall.log").c_str(), "w");
  ASSERT_NE(own, nullptr);
  SetupLogResetState();
  EXPECT_TRUE(Setup_UnInstall());
  EXPECT_TRUE(fs::exists(P_ + "UnInstall.log"));
  EXPECT_FALSE(fs::exists(P_ + SETUP_UNINSTALLER));
  EXPECT_FALSE(fs::exists(P_ + "sub"));
  EXPECT_TRUE(Has(Log(), "rmdir /S /Q " + P_ + "\r\n")) << Log();
  // What stays is what we use: no failure in the log for it.
  EXPECT_TRUE(Has(Log(), "removed but the files in use:\r\n")) << Log();
  EXPECT_FALSE(Has(Log(), "system\r\n")) << Log();
  std::fclose(own);
}

// Root runs no engine script that someone else could have changed: the script itself or a
// folder on its path writable by the group is not run (logged). The update gives the engine
// root back to root first and renews its scripts; the removal has nothing to renew them from.
TEST_F(Commands, ScriptsOthersCouldChangeAreNotRun) {
  struct CASE {
    const char* what;
    const char* changeable;  // below the work folder
    bool update;             // else the removal
    bool run;                // the script runs all the same (the update secured it first)
  };
  const CASE cases[] = {
      {"uninstall_service.sh writable by the group", "Firebird_5_0/uninstall_service.sh", false, false},
      {"fb-common.sh writable by others", "Firebird_5_0/fb-common.sh", false, false},
      {"the engine root writable by the group", "Firebird_5_0", false, false},
      {"the update's schema script", "Firebird_5_0/isql", true, true},
      {"the update under a changeable engine root", "Firebird_5_0", true, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    for (const char* d : {"var", "opt", "etc", "fail"}) fs::remove_all(dir_ / d, ec);
    fs::create_directories(D_);
    fs::create_directories(P_);
    ASSERT_TRUE(Install(true, false, false)) << Log();
    WriteAll(D_ + "Firebird_5_0/fb-common.sh", "# the engine's shared part\n");
    WriteAll(D_ + "Firebird_5_0/fb-stop", "#!/bin/sh\n");
    if (c.update) WriteAll(D_ + "Data/ver.dat", Ver(1));
    fs::permissions(D_ + c.changeable, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);
    fs::remove(dir_ / "calls", ec);
    SetupLogResetState();
    if (c.update) {
      ASSERT_TRUE(Init());
      EXPECT_EQ(Setup_Update(), c.run) << Log();
      EXPECT_EQ(Has(Calls(), "isql -i "), c.run) << Calls();
      EXPECT_EQ(fs::status(D_ + c.changeable).permissions() & (fs::perms::group_write | fs::perms::others_write),
                fs::perms::none);
    } else {
      Setup_UnInstall();
      EXPECT_FALSE(Has(Calls(), "uninstall_service.sh")) << Calls();
      EXPECT_TRUE(Has(Log(), "not run: changeable by others\r\n")) << Log();
    }
  }
}

// Unpacking folders that earlier runs left when they were killed go at the next run: this
// user's, not in use (no run holds their in-use file locked); another run's folder in use and
// what is not ours stay. A folder not yet renamed to its name (a dot before it) goes only with
// a free in-use file: without one it is a run's that has not yet marked it. The folder of this
// run is held in use until the command ends.
TEST_F(Commands, LeftoversOfKilledRunsAreRemoved) {
  const fs::path tmp = dir_ / "tmp";
  WriteAll(tmp / "_Vestral_Install_kill01/VESTRAL_ACS/Server/Server", "14 MB of it");
  WriteAll(tmp / "_Vestral_Install_kill02/.in-use", "");
  WriteAll(tmp / "_Vestral_Install_runnin/.in-use", "");
  WriteAll(tmp / "._Vestral_Install_stag01/.in-use", "");
  fs::create_directories(tmp / "._Vestral_Install_stag02");
  WriteAll(tmp / "_Vestral_Install_file01", "not a folder");
  WriteAll(tmp / "_Vestral_Install_/x", "a name this library does not make");
  WriteAll(tmp / "elsewhere/keep", "x");
  fs::create_symlink(tmp / "elsewhere", tmp / "_Vestral_Install_link01");
  WriteAll(tmp / "_Vestral_Install_othe01/x", "another user's");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((tmp / "_Vestral_Install_othe01").c_str(), 65534, 65534), 0);
  }
  const int held = ::open((tmp / "_Vestral_Install_runnin/.in-use").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ASSERT_TRUE(Init()) << Log();
  for (const char* gone : {"_Vestral_Install_kill01", "_Vestral_Install_kill02", "._Vestral_Install_stag01"})
    EXPECT_FALSE(fs::exists(tmp / gone)) << gone;
  for (const char* kept : {"_Vestral_Install_runnin/.in-use", "._Vestral_Install_stag02", "_Vestral_Install_file01",
                           "_Vestral_Install_/x", "elsewhere/keep"})
    EXPECT_TRUE(fs::exists(tmp / kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(tmp / "_Vestral_Install_link01"));
  EXPECT_EQ(fs::exists(tmp / "_Vestral_Install_othe01/x"), root);
  EXPECT_TRUE(Has(Log(), "left over by an earlier run, removed:\r\n")) << Log();
  // This run's own folder is in use: a second look leaves it alone.
  const std::string mine = fs::path(Utf8FromUtf16(std::u16string(TmpPath, TmpPathLen))).parent_path().parent_path();
  const int probe = ::open((mine + "/.in-use").c_str(), O_RDONLY);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
  EXPECT_TRUE(Setup_Install(1, false, false, 0)) << Log();
  EXPECT_FALSE(fs::exists(mine));
  ::close(held);
}

// A second run starts while this one has just made its unpacking folder, before the folder is
// marked in use: the second run's look for leftovers leaves the folder alone, and both runs
// unpack their payloads; this one goes on to install.
TEST_F(Commands, ASecondRunLeavesTheFolderOfARunJustStarted) {
  static fs::path second;
  static int status;
  second = dir_ / "second";
  status = -1;
  fs::create_directories(second);
  SetupTmpFolderMade = [] {
    SetupTmpFolderMade = nullptr;
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The second run, with its log in a folder of its own.
      if (::chdir(second.c_str()) != 0) ::_exit(2);
      SetupLogResetState();
      ::_exit(Setup_InitInstall(Self(), 106) ? 0 : 1);
    }
    if (pid > 0) ::waitpid(pid, &status, 0);
  };
  const bool init = Init();
  SetupTmpFolderMade = nullptr;
  ASSERT_TRUE(init) << Log();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(second / "Inst_1.log");
  EXPECT_TRUE(Has(ReadAll(second / "Inst_1.log"), "ver: ")) << ReadAll(second / "Inst_1.log");
  EXPECT_TRUE(fs::is_regular_file(Utf8FromUtf16(std::u16string(TmpPath, TmpPathLen)) + "Client/ccnfg"));
  EXPECT_TRUE(Setup_Install(1, false, false, 0)) << Log();
}

// Command 5 hands the program and its folder to the desktop user's launcher (a test root
// records them); a null folder is an empty one. Nothing reaches the library's log.
TEST_F(Commands, ExeAsUserStartsThroughTheLauncher) {
  const std::string record = (dir_ / "launched").string();
  setenv("VESTRAL_LAUNCH_RECORD", record.c_str(), 1);
  FillCommandTable();
  auto exe = reinterpret_cast<SETUP_EXE_AS_USER>(AT[AT_EXE_AS_USER]);
  const std::u16string server = Utf16FromUtf8(D_ + "Server/Server"), folder = Utf16FromUtf8(D_ + "Server/");
  const std::u16string client = Utf16FromUtf8(D_ + "Client/Wardesk");
  exe(reinterpret_cast<std::intptr_t>(server.c_str()), reinterpret_cast<std::intptr_t>(folder.c_str()));
  exe(reinterpret_cast<std::intptr_t>(client.c_str()), 0);
  unsetenv("VESTRAL_LAUNCH_RECORD");
  EXPECT_EQ(ReadAll(record), D_ + "Server/Server\t" + D_ + "Server/\n" + D_ + "Client/Wardesk\t\n");
  EXPECT_EQ(Setup_LogFile, nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "Inst_1.log"));
}

}  // namespace
