// The commands on the real payload (the built programs and the engine's scripts) in a fake
// root: the engine service the installation starts, its SYSDBA password, the schema step of
// old data versions run by the engine folder's isql on the installed database, and the
// service's systemd unit. The engine tools are reached through recording stand-ins
// (FB_ISQL, FB_SVCMGR) that note every argument vector and the credentials in the
// environment before they run the real tool.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "f_install.h"
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "setup_log.h"
#include "setup_test_support.h"
#include "setup_test_util.h"
#include "tests/support/lsan/lsan_suppressions.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

constexpr char kGroup[] = "nogroup";  // the installation's group when the test runs as root

std::string Ver(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

class Payload : public InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    // The engine's account reaches the work folder and the recorders through the root.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    D_ = (dir_ / "var/lib/VESTRAL_ACS").string() + "/";
    P_ = (dir_ / "opt/VESTRAL_ACS").string() + "/";
    for (const std::string& d : {D_, P_, (dir_ / "tmp").string(), (dir_ / "usr/share/applications").string()})
      fs::create_directories(d);
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    grouped_ = geteuid() == 0 && getgrnam(kGroup) != nullptr;
    if (grouped_) setenv("VESTRAL_GROUP", kGroup, 1);
    // The recorders: the arguments and the credentials of every call, then the real tool.
    const fs::path rec = dir_ / "rec";
    fs::create_directories(rec);
    WriteAll(rec / "calls", "");
    for (const auto& [var, tool] : {std::pair{"FB_ISQL", "/usr/bin/isql-fb"}, std::pair{"FB_SVCMGR", "/usr/bin/fbsvcmgr"}}) {
      const fs::path stand = rec / fs::path(tool).filename();
      WriteAll(stand, "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$(basename \"$0\")\" \"$*\" \"${ISC_USER:-}\" "
                      "\"${ISC_PASSWORD:-}\" >> '" + (rec / "calls").string() + "'\nexec " + tool + " \"$@\"\n");
      setenv(var, stand.c_str(), 1);
    }
    fs::permissions(rec, fs::perms::all);
    for (const auto& e : fs::directory_iterator(rec))
      fs::permissions(e.path(), e.path().filename() == "calls" ? fs::perms::all & ~fs::perms::owner_exec &
                                                                     ~fs::perms::group_exec & ~fs::perms::others_exec
                                                               : fs::perms::owner_all | fs::perms::group_read |
                                                                     fs::perms::group_exec | fs::perms::others_read |
                                                                     fs::perms::others_exec);
    // The converter the update starts is a program of this build: in a sanitizer build its
    // leak check at exit takes the engine client's process-wide state for leaks (and its exit
    // code with it) unless it gets the suppressions the test programs have.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    lsanBefore_ = lsan ? lsan : "";
    hadLsan_ = lsan != nullptr;
    WriteAll(dir_ / "lsan.supp", kLsanSuppressions);
    setenv("LSAN_OPTIONS", (lsanBefore_.empty() ? "" : lsanBefore_ + ":").append("suppressions=" + (dir_ / "lsan.supp").string()).c_str(), 1);
    SetupLogResetState();
  }
  void TearDown() override {
    if (hadLsan_) setenv("LSAN_OPTIONS", lsanBefore_.c_str(), 1); else unsetenv("LSAN_OPTIONS");
    if (fs::exists(D_ + "Firebird_5_0/fb-stop")) RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
    SetupLogResetState();
    for (const char* v : {"VESTRAL_ROOT", "TMPDIR", "VESTRAL_GROUP", "FB_ISQL", "FB_SVCMGR"}) unsetenv(v);
    InTempDir::TearDown();
  }
  bool Init() {
    DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
    InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(P_)));
    Ver_installed = 0;
    return Setup_InitInstall(Self(), 106);
  }
  std::string T() const { return Utf8FromUtf16(std::u16string(TmpPath, static_cast<std::size_t>(TmpPathLen))); }
  std::string Log() { return ReadAll(dir_ / "Inst_1.log"); }
  std::string Calls() { return ReadAll(dir_ / "rec/calls"); }
  std::string Password() {
    const std::string pw = ReadAll(D_ + "Data/DB/SYSDBA.password");
    return pw.substr(0, pw.find('\n'));
  }
  // A statement on the installed database through the engine service.
  DWORD Sql(const std::string& statement, const std::string& password) {
    WriteAll(dir_ / "q.sql", statement + "\n");
    const RUN r = RunTool("/usr/bin/isql-fb", {"-q", "-b", "-i", (dir_ / "q.sql").string(),
                                           "localhost/" + std::to_string(port_) + ":" + D_ + "Data/DB/VESTRAL.FDB"},
                      {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + password});
    return r.code;
  }

  std::string D_, P_;
  std::string lsanBefore_;  // LSAN_OPTIONS as the test found it
  bool hadLsan_ = false;
  bool grouped_ = false;
  int port_ = 0;
};

// What the payload carries: the work folder's data with the initial database; of the engine
// its scripts, never a password, settings or a security database. The service's unit that
// the installation writes on a systemd machine passes the analyzer.
TEST_F(Payload, ContentAndServiceUnit) {
  ASSERT_TRUE(Init()) << Log();
  EXPECT_GT(fs::file_size(T() + "Data/DB/VESTRAL.FDB"), 0u);
  for (const char* d : {"Data/DB/Tmp", "Data/Backup"}) EXPECT_TRUE(fs::is_directory(T() + d)) << d;
  for (const char* f : {"Data/Help/Help1.rtf", "Data/Help/Help2.rtf", "Data/Help/Help3.rtf", "Client/ccnfg",
                        "Client/layout.json", "2.sh", "u.sh", "STAFF.sql", "UnInstall", "Rebaser", "Server/Server",
                        "Client/Wardesk"})
    EXPECT_TRUE(fs::is_regular_file(T() + f)) << f;
  EXPECT_FALSE(Has(ReadAll(T() + "STAFF.sql"), "CONNECT"));
  for (const auto& e : fs::recursive_directory_iterator(T())) {
    const std::string name = e.path().filename();
    EXPECT_NE(name, "SYSDBA.password") << e.path();
    EXPECT_NE(name, "security3.fdb") << e.path();
    EXPECT_NE(name, "firebird.conf") << e.path();
  }
  const fs::path unit = dir_ / "units/vestral-firebird.service";
  fs::create_directories(unit.parent_path());
  const RUN made = RunTool("/bin/bash", {T() + "Firebird_5_0/service_unit.sh", "_VESTRAL_Instance", "firebird", "vestral"});
  ASSERT_EQ(made.code, 0u) << made.out;
  WriteAll(unit, made.out);
  EXPECT_TRUE(Has(made.out, "User=firebird\nGroup=vestral\nUMask=0007\n")) << made.out;
  EXPECT_TRUE(Has(made.out, "Environment=\"FIREBIRD=" + T() + "Firebird_5_0\" \"FIREBIRD_LOCK=" + T() +
                                "Firebird_5_0/lock\"\n"))
      << made.out;
  const char* analyzer = "/usr/bin/systemd-analyze";
  if (access(analyzer, X_OK) != 0) GTEST_SKIP() << "no systemd-analyze on this machine: the unit is not verified";
  const RUN verify = RunTool(analyzer, {"verify", unit.string()});
  EXPECT_EQ(verify.code, 0u) << verify.out;
  EXPECT_EQ(verify.out, "") << "the analyzer warns:\n" << verify.out;
}

// The update's copy script runs as root, and the group writes the work folder: a member may
// have put links in place of installed files (a program, a picture, the server program) or of
// a folder of pictures. The script writes nothing through them and changes nothing they point
// at (content, mode); a link in place of the folder stops it. The files it copies get the
// folder's group and the payload's mode less the group's writing and the rights of others.
TEST_F(Payload, UpdateScriptFollowsNoLinkInTheWorkFolder) {
  ASSERT_TRUE(Init()) << Log();
  const fs::path own = dir_ / "elsewhere";
  struct CASE {
    const char* name;  // in the work folder, a link to a file of the same name in `own`
    bool folder;       // a link to a folder, else to a file
  };
  for (const bool folderCase : {false, true}) {
    SCOPED_TRACE(folderCase ? "a link in place of the pictures' folder" : "links in place of files");
    std::error_code ec;
    fs::remove_all(D_ + "Client", ec);
    fs::remove_all(D_ + "Server", ec);
    fs::remove_all(own, ec);
    fs::create_directories(D_ + "Client");
    fs::create_directories(D_ + "Server");
    fs::create_directories(own);
    std::vector<CASE> cases = {{"Client/Wardesk", false}, {"Client/Img/admin.png", false}, {"Server/Server", false}};
    if (folderCase) cases = {{"Client/Img", true}};
    else fs::create_directories(D_ + "Client/Img");
    for (const CASE& c : cases) {
      const fs::path target = own / fs::path(c.name).filename();
      if (c.folder) {
        fs::create_directories(target);
      } else {
        WriteAll(target, "someone's own\n");
        ASSERT_EQ(::chmod(target.c_str(), 0770), 0);
        struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // older than the payload's
        ASSERT_EQ(::utimensat(AT_FDCWD, target.c_str(), old, 0), 0);
      }
      fs::create_symlink(target, D_ + c.name);
    }
    const RUN run = RunTool("/bin/sh", {T() + "u.sh", D_});
    EXPECT_EQ(run.code != 0, folderCase) << run.out;
    for (const CASE& c : cases) {
      const fs::path target = own / fs::path(c.name).filename();
      if (c.folder) {
        EXPECT_TRUE(fs::is_empty(target)) << c.name << ": the script wrote into the folder the link points at";
        continue;
      }
      EXPECT_TRUE(ReadAll(target) == "someone's own\n") << c.name << ": the script wrote through the link";
      EXPECT_EQ(fs::status(target).permissions(), fs::perms(0770)) << c.name;
    }
    if (!folderCase) {
      // The server program is always replaced: a file of its own now, in the folder's group.
      struct stat st {}, folder {};
      ASSERT_EQ(::lstat((D_ + "Server/Server").c_str(), &st), 0);
      ASSERT_EQ(::stat((D_ + "Server").c_str(), &folder), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0750u);
      EXPECT_EQ(st.st_gid, folder.st_gid);
      ASSERT_EQ(::lstat((D_ + "Client/Img/monitor.png").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0077, 0040u);
    }
  }
}

// The rights script runs as root on folders the group writes: a member may have put a link
// there, or a hard link of a file elsewhere, in the tree or under a mark's name in the run
// folder. The script gives the folder's tree the group's rights (folders it writes, files it
// writes, programs it runs, folders of programs sticky, the engine's password it reads) and
// the run folder's marks theirs, and leaves those names alone: what they lead to keeps its
// mode and group.
TEST_F(Payload, RightsScriptChangesNothingALinkLeadsTo) {
  ASSERT_TRUE(Init()) << Log();
  const fs::path data = D_ + "Data", own = dir_ / "elsewhere", run = dir_ / "run/vestral";
  struct stat st {};
  struct FILE_ {
    fs::path path;
    unsigned mode;  // made with it
  };
  for (const FILE_& f : {FILE_{data / "readme.txt", 0600}, FILE_{data / "Bin/tool", 0700},
                         FILE_{data / "DB/SYSDBA.password", 0600}, FILE_{own / "secret", 0600},
                         FILE_{own / "linked", 0600}, FILE_{own / "mark", 0600}, FILE_{own / "hard-mark", 0600},
                         FILE_{run / "VESTRAL_WARDESK_MTX.lock", 0600}}) {
    fs::create_directories(f.path.parent_path());
    WriteAll(f.path, "x\n");
    ASSERT_EQ(::chmod(f.path.c_str(), f.mode), 0);
  }
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  const gid_t ownGid = st.st_gid;
  ASSERT_EQ(::link((own / "secret").c_str(), (data / "DB/hard").c_str()), 0);
  fs::create_symlink(own / "linked", data / "soft");
  fs::create_symlink(own, data / "DB/folder");
  fs::create_symlink(own / "mark", run / "VESTRAL_SERVER_MTX.lock");
  ASSERT_EQ(::link((own / "hard-mark").c_str(), (run / "VESTRAL_CLIENT_MTX.lock").c_str()), 0);

  const RUN ran = RunTool("/bin/sh", {T() + "2.sh", data.string()});
  ASSERT_EQ(ran.code, 0u) << ran.out;
  for (const char* f : {"secret", "linked", "mark", "hard-mark"}) {
    ASSERT_EQ(::stat((own / f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << f << ": the script changed what a link leads to";
    EXPECT_EQ(st.st_gid, ownGid) << f << ": the script gave the group what a link leads to";
  }
  ASSERT_EQ(::stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 02000, 0u) << "the script changed the folder a link leads to";
  struct MODE {
    fs::path path;
    unsigned want;
  };
  for (const MODE& m : {MODE{data, 02770}, MODE{data / "DB", 02770}, MODE{data / "Bin", 03770},
                        MODE{data / "readme.txt", 0660}, MODE{data / "Bin/tool", 0750},
                        MODE{data / "DB/SYSDBA.password", 0640}, MODE{run, 02770},
                        MODE{run / "VESTRAL_WARDESK_MTX.lock", 0660}}) {
    ASSERT_EQ(::stat(m.path.c_str(), &st), 0) << m.path;
    EXPECT_EQ(st.st_mode & 07777, m.want) << m.path << std::oct << " mode " << (st.st_mode & 07777);
    if (grouped_) {
      EXPECT_EQ(st.st_gid, getgrnam(kGroup)->gr_gid) << m.path;
    }
  }
}

// A server installation sets the folders' rights, generates the password and starts the
// service with it; a re-installation and updates keep it; isql gets it in its environment only. The schema step
// of data versions 1 and 2 runs the payload's script on the installed database: it adds the
// fingerprint column and, where the column exists, succeeds all the same; data version 0 runs
// the payload's converter, whose result decides the update's.
TEST_F(Payload, EnginePasswordAndSchemaStep) {
  port_ = FreePort();
  ASSERT_NE(port_, 0);
  // The installation's port: settings the engine folder already holds are kept by its root.
  WriteAll(D_ + "Firebird_5_0/firebird.conf", "RemoteServicePort = " + std::to_string(port_) + "\n");
  ASSERT_FALSE(fs::exists(D_ + "Data/DB/SYSDBA.password"));
  std::string logs;  // the library's log of every command
  ASSERT_TRUE(Init()) << Log();
  ASSERT_TRUE(Setup_Install(0, 0, 0, 0)) << Log();
  logs += Log();

  const std::string pw = Password();
  ASSERT_EQ(pw.size(), 24u);
  struct stat st {};
  ASSERT_EQ(::stat((D_ + "Data/DB/SYSDBA.password").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, grouped_ ? 0640u : 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  if (grouped_) {
    EXPECT_EQ(st.st_gid, getgrnam(kGroup)->gr_gid);
  }
  // The rights: the group writes the folders and the data, runs the programs but does not
  // change them, and cannot remove files not its own where programs lie.
  struct MODE {
    const char* path;
    unsigned want, mask;  // (mode & mask) == want
  };
  constexpr unsigned kAll = 07777, kProgram = 0032;  // the group runs it, no one else writes it
  for (const MODE& m : {MODE{"Server", 03770, kAll}, MODE{"Client", 03770, kAll}, MODE{"Data", 02770, kAll},
                        MODE{"Log", 02770, kAll}, MODE{"Server/Server", 0010, kProgram},
                        MODE{"Client/Wardesk", 0010, kProgram}, MODE{"Client/libSharelet.so", 0010, kProgram},
                        MODE{"Client/ccnfg", 0660, kAll}, MODE{"Data/DB/VESTRAL.FDB", 0660, kAll}}) {
    ASSERT_EQ(::stat((D_ + m.path).c_str(), &st), 0) << m.path;
    EXPECT_EQ(st.st_mode & m.mask, m.want) << m.path << std::oct << " mode " << (st.st_mode & kAll);
    EXPECT_EQ(st.st_uid, geteuid()) << m.path;
    if (grouped_) {
      EXPECT_EQ(st.st_gid, getgrnam(kGroup)->gr_gid) << m.path;
    }
  }
  EXPECT_TRUE(PortOpen(port_));
  EXPECT_EQ(Sql("SELECT 1 FROM RDB$DATABASE;", pw), 0u);
  EXPECT_NE(Sql("SELECT 1 FROM RDB$DATABASE;", pw + "x"), 0u);
  EXPECT_NE(Sql("SELECT ID_FP FROM STAFF;", pw), 0u) << "the base schema has no fingerprint column";

  EXPECT_TRUE(!fs::exists(D_ + "Data/Backup") || fs::is_empty(D_ + "Data/Backup")) << "nothing to keep at first";

  // Again over the installed system: the same password, the service answering with it; the
  // operator's database kept in Data/Backup, the payload's in its place.
  ASSERT_EQ(Sql("CREATE TABLE MINE (X INTEGER);", pw), 0u);
  ASSERT_TRUE(Init()) << Log();
  ASSERT_TRUE(Setup_Install(0, 0, 0, 0)) << Log();
  logs += Log();
  EXPECT_EQ(Password(), pw);
  EXPECT_NE(Sql("SELECT X FROM MINE;", pw), 0u);
  EXPECT_EQ(std::distance(fs::directory_iterator(D_ + "Data/Backup"), {}), 1);

  // Updates from data versions 1 and 2: the column added, then found in place.
  for (std::uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    WriteAll(D_ + "Data/ver.dat", Ver(version));
    const std::size_t before = Calls().size();
    ASSERT_TRUE(Init()) << Log();
    const std::string t = T();
    EXPECT_EQ(Ver_installed, version);
    EXPECT_TRUE(Setup_Update()) << Log();
    logs += Log();
    EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));
    // Run by root on the group's root, the engine runs as its own account, on a copy of the
    // script in a private folder handed to that account.
    const std::string rest = " -q " + D_ + "Data/DB/VESTRAL.FDB|SYSDBA|" + pw + "\n", call = Calls().substr(before);
    if (grouped_ && getpwnam("firebird")) {
      const std::string copy = (dir_ / "tmp").string() + "/tmp\\.[A-Za-z0-9]+/script\\.sql";
      EXPECT_TRUE(std::regex_search(call.substr(0, call.size() - rest.size()), std::regex("^isql-fb\\|-i " + copy + "$")))
          << call;
      EXPECT_EQ(call.substr(call.size() - std::min(call.size(), rest.size())), rest);
    } else {
      EXPECT_EQ(call, "isql-fb|-i " + t + "STAFF.sql" + rest);
    }
    EXPECT_EQ(Sql("SELECT ID_FP FROM STAFF;", pw), 0u);
    EXPECT_EQ(Password(), pw);
  }

  // Without ver.dat on data of the current generation (no generation-0 device files): the
  // payload's converter finds nothing to convert and writes nothing; the update succeeds.
  fs::remove(D_ + "Data/ver.dat");
  ASSERT_TRUE(Init()) << Log();
  EXPECT_EQ(Ver_installed, 0u);
  EXPECT_TRUE(Setup_Update()) << Log();
  logs += Log();
  EXPECT_TRUE(Has(Log(), "updating ver from 0 to 3\r\n")) << Log();
  EXPECT_TRUE(Has(ReadAll(dir_ / "Rebaser.log"), "nothing to convert")) << ReadAll(dir_ / "Rebaser.log");
  for (const auto& e : fs::directory_iterator(D_ + "Data"))
    EXPECT_NE(e.path().filename().string().rfind("HW_", 0), 0u) << e.path();
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));

  // From data version 0 on the server, generation-0 device files (an empty list of one
  // family; one of another cut short): the payload's converter run in the work folder's
  // Server folder fails on the file it cannot read, the version stays; with that file whole
  // it converts (the list files, the marker of a complete conversion, the newer release's
  // event table), and the version is recorded.
  const std::string emptyList = std::string("\0\0\0\0\1\0\0\0", 8) + std::string(16, '\xFF');
  WriteAll(D_ + "Data/HW_ZRG.dat", emptyList);
  WriteAll(D_ + "Data/HW_PLX.dat", emptyList.substr(0, 6));
  WriteAll(D_ + "Data/ver.dat", Ver(0));
  ASSERT_TRUE(Init()) << Log();
  EXPECT_FALSE(Setup_Update()) << Log();
  logs += Log();
  EXPECT_TRUE(Has(Log(), "Rebaser: exit code 2, the data are not converted\r\n")) << Log();
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(0));
  EXPECT_FALSE(fs::exists(D_ + "Data/HW_AO.dat"));

  WriteAll(D_ + "Data/HW_PLX.dat", emptyList);
  ASSERT_TRUE(Init()) << Log();
  EXPECT_EQ(Ver_installed, 0u);
  EXPECT_TRUE(Setup_Update()) << Log();
  logs += Log();
  EXPECT_TRUE(Has(Log(), "updating ver from 0 to 3\r\n")) << Log();
  EXPECT_TRUE(Has(ReadAll(dir_ / "Rebaser.log"), "Saved:")) << ReadAll(dir_ / "Rebaser.log");
  for (const char* gone : {"Server/Rebaser", "Server/Rebaser.log", "Data/HW_GEN0"})
    EXPECT_FALSE(fs::exists(D_ + gone)) << gone;
  for (const char* made : {"Data/HW_AO.dat", "Data/HW_MRVT1.dat", "Data/HW_CONV.done"})
    EXPECT_TRUE(fs::is_regular_file(D_ + made)) << made;
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), Ver(3));
  EXPECT_EQ(Sql("SELECT 1 FROM HW_EVNTS_MRVT1_UDP;", pw), 0u);
  EXPECT_EQ(Sql("SELECT ID_FP FROM STAFF;", pw), 0u);
  EXPECT_EQ(Password(), pw);

  // Never on a command line or in the log.
  const std::string calls = Calls();
  EXPECT_TRUE(Has(calls, "fbsvcmgr|localhost/" + std::to_string(port_) + ":service_mgr info_server_version|SYSDBA|" + pw))
      << calls;
  for (std::size_t at = 0, end; (end = calls.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = calls.substr(at, end - at);
    const std::size_t a = line.find('|'), b = line.find('|', a + 1);
    EXPECT_FALSE(Has(line.substr(a + 1, b - a - 1), pw)) << line;
  }
  EXPECT_FALSE(Has(logs, pw));

  // The uninstall stops the service.
  SetupLogResetState();
  EXPECT_TRUE(Setup_UnInstall()) << Log();
  EXPECT_FALSE(PortOpen(port_));
  EXPECT_FALSE(Has(Log(), pw));
}

}  // namespace
