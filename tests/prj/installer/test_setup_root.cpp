// A real server installation (the built programs, the engine's scripts, the real engine) in a
// fake root, as root: what root runs and what the engine loads is root's and written by root
// alone along its whole path, and the engine writes only into its lock folder; the work
// folder's rights, the folders the group writes, the engine's environment and the scripts'
// output in the log; a re-installation while a workstation is attached and the engine runs;
// the engine restarted when its files changed, which are replaced by a rename; a disk that
// fills up during the installation (a small tmpfs). The program runs in a mount namespace of
// its own, so that its tmpfs is nobody else's and goes with it.
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "f_install.h"
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "setup_log.h"
#include "setup_test_support.h"
#include "setup_test_util.h"
#include "tests/support/common/test_common.h"
#include "tests/support/lsan/lsan_suppressions.h"

using namespace setuptest;

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

constexpr char kGroup[] = "nogroup";  // the installation's group in the test root

bool g_ownMounts = false;  // this program has a mount namespace of its own

// Before anything starts a thread: a mount namespace of our own, its mounts private.
__attribute__((constructor)) void OwnMountNamespace() {
  g_ownMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

template <class F>
bool WaitFor(F done, int seconds) {
  return vsttest::WaitUntil(done, seconds * 1000, 100);
}

// Why a file that root runs or the engine loads is not safe: its owner is not root, others
// or the group may write it or a folder on its path up to the root (empty: safe).
std::string Unsafe(const fs::path& file, const fs::path& root) {
  fs::path p = file;
  for (;;) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return p.string() + ": missing";
    if (S_ISLNK(st.st_mode)) return p.string() + ": a link";
    if (st.st_uid != 0) return p.string() + ": owner " + std::to_string(st.st_uid);
    if (st.st_mode & 022) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
      return p.string() + ": writable by group or others, mode " + mode;
    }
    if (p == root || !p.has_parent_path() || p == p.parent_path()) return "";
    p = p.parent_path();
  }
}

std::string Mode(const fs::path& p, gid_t* gid = nullptr) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return "missing";
  if (gid) *gid = st.st_gid;
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", st.st_mode & 07777);
  return buf;
}

class RootInstall : public InTempDir {
 protected:
  void SetUp() override {
    if (::geteuid() != 0 || !getgrnam(kGroup) || !getpwnam("firebird"))
      GTEST_SKIP() << "needs root, the group " << kGroup << " and the engine's account firebird: a real installation "
                   << "with its owners and rights is not made here";
    InTempDir::SetUp();
    ::umask(022);  // as sudo gives it
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    D_ = (dir_ / "var/lib/VESTRAL_ACS").string() + "/";
    P_ = (dir_ / "opt/VESTRAL_ACS").string() + "/";
    for (const std::string& d : {D_, P_, (dir_ / "tmp").string(), (dir_ / "usr/share/applications").string()})
      fs::create_directories(d);
    gid_ = getgrnam(kGroup)->gr_gid;
    saved_ = {"VESTRAL_ROOT", "TMPDIR", "VESTRAL_GROUP", "HOME", "XAUTHORITY", "SUDO_COMMAND", "SUDO_GID", "LSAN_OPTIONS"};
    for (const std::string& v : saved_) old_.push_back(getenv(v.c_str()) ? getenv(v.c_str()) : "\x01");
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    setenv("VESTRAL_GROUP", kGroup, 1);
    // The desktop session's environment, as sudo -E hands it over.
    setenv("HOME", "/home/desktop-user", 1);
    setenv("XAUTHORITY", "/home/desktop-user/.Xauthority", 1);
    setenv("SUDO_COMMAND", "/usr/bin/Install", 1);
    setenv("SUDO_GID", "1000", 1);
    port_ = FreePort();
    ASSERT_NE(port_, 0);
    SetupLogResetState();
  }
  void TearDown() override {
    if (D_.empty()) return;
    if (fs::exists(D_ + "Firebird_5_0/fb-stop")) RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
    if (mounted_) ::umount2(D_.c_str(), MNT_DETACH);
    SetupLogResetState();
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (old_[i] == "\x01") unsetenv(saved_[i].c_str());
      else setenv(saved_[i].c_str(), old_[i].c_str(), 1);
    }
    InTempDir::TearDown();
  }
  // The installation's port: settings the engine folder holds already are kept by its root.
  void PresetPort() {
    WriteAll(D_ + "Firebird_5_0/firebird.conf", "RemoteServicePort = " + std::to_string(port_) + "\n");
  }
  bool Install() {
    DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
    InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(P_)));
    Ver_installed = 0;
    SetupLogResetState();
    return Setup_InitInstall(Self(), 106) && Setup_Install(0, 0, 1, 0);
  }
  // The paths and a fresh log of an update of the data whose version file holds `ver` (its
  // four bytes); Update runs it.
  void ReadyUpdate(const std::string& ver) {
    WriteAll(D_ + "Data/ver.dat", ver);
    DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
    InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(P_)));
    SetupLogResetState();
  }
  bool Update(const std::string& ver) {
    ReadyUpdate(ver);
    return Setup_InitInstall(Self(), 106) && Setup_Update();
  }
  std::string Log() { return Utf8FromCp1251(ReadAll(dir_ / "Inst_1.log")); }
  std::string Password() {
    const std::string pw = ReadAll(D_ + "Data/DB/SYSDBA.password");
    return pw.substr(0, pw.find('\n'));
  }
  std::string Remote(const std::string& db) const { return "localhost/" + std::to_string(port_) + ":" + db; }
  RUN Sql(const std::string& statements, const std::string& db) {
    WriteAll(dir_ / "q.sql", statements + "\n");
    return RunTool("/usr/bin/isql-fb", {"-q", "-b", "-ch", "WIN1251", "-i", (dir_ / "q.sql").string(), Remote(db)},
                   {"ISC_USER=SYSDBA", "ISC_PASSWORD=" + Password()});
  }
  pid_t EnginePid() {
    std::string s = ReadAll(D_ + "Firebird_5_0/lock/firebird.pid");
    if (s.empty()) s = ReadAll(D_ + "Firebird_5_0/firebird.pid");  // as an earlier layout kept it
    const pid_t pid = s.empty() ? 0 : static_cast<pid_t>(std::stol(s));
    return pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
  }
  // Every process whose environment names this installation's engine root.
  std::vector<pid_t> Engines() {
    std::vector<pid_t> v;
    const std::string mark = "FIREBIRD=" + D_ + "Firebird_5_0";
    for (const auto& e : fs::directory_iterator("/proc")) {
      const std::string name = e.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string env = ReadAll(e.path() / "environ");
      for (std::size_t at = 0, end; (end = env.find('\0', at)) != std::string::npos; at = end + 1)
        if (env.compare(at, end - at, mark) == 0) v.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return v;
  }
  static ino_t Inode(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }

  std::string D_, P_;
  gid_t gid_ = 0;
  int port_ = 0;
  bool mounted_ = false;
  std::vector<std::string> saved_, old_;
};

// The whole installation: every file root runs or the engine loads (the engine kit, its
// settings, its intl module, the uninstaller, the boot-time and autostart entries) is root's
// and written by root alone along its whole path; the lock folder holds no code; what the
// engine maps from the work folder is one of those files or its lock tables. The work folder
// and the folders the group writes have the group's rights; the engine runs without the
// session's environment; the scripts' output is in the log. An update keeps the programs'
// group.
TEST_F(RootInstall, WhatRootRunsAndTheEngineLoadsIsRootsAlone) {
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const fs::path E = D_ + "Firebird_5_0", lock = E / "lock";
  std::vector<fs::path> checked;
  for (auto it = fs::recursive_directory_iterator(E); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == lock) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) checked.push_back(it->path());
  }
  for (const char* f : {"UnInstall"}) checked.push_back(P_ + f);
  for (const auto& e : fs::directory_iterator(dir_ / "etc/xdg/autostart")) checked.push_back(e.path());
  checked.push_back(dir_ / "etc/tmpfiles.d/vestral.conf");
  std::set<std::string> names;
  for (const fs::path& f : checked) names.insert(f.filename().string());
  for (const char* f : {"install_service.sh", "uninstall_service.sh", "stop_service.sh", "isql", "fb-root", "fb-start",
                        "fb-stop", "fb-common.sh", "firebird.conf", "plugins.conf", "databases.conf", "firebird.msg",
                        "libfbintl.so", "fbintl.conf", "UnInstall"})
    EXPECT_EQ(names.count(f), 1u) << f;
  for (const fs::path& f : checked) EXPECT_EQ(Unsafe(f, dir_), "") << f;
  // The folder the engine writes: the group's, and no code in it.
  gid_t gid = 0;
  EXPECT_EQ(Mode(lock, &gid), "2770");
  EXPECT_EQ(gid, gid_);
  EXPECT_TRUE(fs::is_regular_file(lock / "security3.fdb"));
  for (const auto& e : fs::recursive_directory_iterator(lock)) {
    const std::string n = e.path().filename();
    EXPECT_FALSE(e.is_regular_file() && (fs::status(e.path()).permissions() & (fs::perms::owner_exec |
                                                                               fs::perms::group_exec |
                                                                               fs::perms::others_exec)) != fs::perms::none)
        << e.path();
    EXPECT_FALSE(Has(n, ".so") || Has(n, ".conf") || Has(n, ".sh")) << e.path();
  }
  // What the running engine has mapped from the work folder, once a workstation's query in
  // the database's character set has made it load its intl module.
  ASSERT_EQ(Sql("SELECT COUNT(*) FROM RDB$RELATIONS;", D_ + "Data/DB/VESTRAL.FDB").code, 0u);
  const pid_t engine = EnginePid();
  ASSERT_NE(engine, 0) << Log();
  const std::string maps = ReadAll("/proc/" + std::to_string(engine) + "/maps");
  bool intl = false;
  for (std::size_t at = 0, end; (end = maps.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = maps.substr(at, end - at);
    const std::size_t slash = line.find(D_);
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.rfind(lock.string() + "/", 0) == 0) continue;  // its lock tables
    intl = intl || Has(path, "libfbintl.so");
    EXPECT_EQ(Unsafe(path, dir_), "") << line;
  }
  EXPECT_TRUE(intl) << "the engine did not load the root's intl module; its maps:\n" << maps;
  // The engine's environment: nothing of the desktop session.
  const std::string env = ReadAll("/proc/" + std::to_string(engine) + "/environ");
  for (const char* v : {"HOME=", "XAUTHORITY=", "SUDO_"}) EXPECT_FALSE(Has(env, std::string(1, '\0') + v) ||
                                                                      env.rfind(v, 0) == 0)
      << v;

  // The folders: the work folder the group reads, those it writes.
  for (const auto& [path, want] : std::vector<std::pair<std::string, std::string>>{
           {D_, "2750"}, {E.string(), "2750"}, {D_ + "Data", "2770"}, {D_ + "Data/Backup", "2770"},
           {D_ + "Data/DB/Tmp", "2770"}, {D_ + "Log", "2770"}}) {
    gid = 0;
    EXPECT_EQ(Mode(path, &gid), want) << path;
    EXPECT_EQ(gid, gid_) << path;
  }
  // The scripts' output went into the log, never to the terminal.
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "Output of " + D_ + "Firebird_5_0/install_service.sh:\r\n")) << log;
  EXPECT_TRUE(Has(log, "\tengine root " + D_ + "Firebird_5_0 (port " + std::to_string(port_))) << log;
  EXPECT_FALSE(Has(log, Password()));

  // An update: the new server program in the group again, still unchangeable by it.
  ReadyUpdate(std::string("\x03\0\0\0", 4));
  ASSERT_TRUE(Setup_InitInstall(Self(), 106)) << Log();
  ASSERT_TRUE(Setup_Update()) << Log();
  for (const char* p : {"Server/Server", "Client/Wardesk"}) {
    struct stat st {};
    ASSERT_EQ(::stat((D_ + p).c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_gid, gid_) << p;
    EXPECT_EQ(st.st_mode & 0070, 0050u) << p;
  }
  EXPECT_TRUE(Has(Log(), "Output of ")) << Log();  // u.sh shows its commands
}

// A second installation while a workstation is attached and the engine runs: the engine is
// stopped before the database is replaced (the workstation's later write fails instead of
// going into a deleted file), the operator's data are in the backup, and the engine that runs
// afterwards is a new one with no deleted database or module open.
TEST_F(RootInstall, ReinstallationStopsTheEngineFirst) {
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const std::string db = D_ + "Data/DB/VESTRAL.FDB";
  // The workstation: an isql attached through the service, fed statement by statement.
  const std::string cmd =
      "/usr/bin/isql-fb -q -b '" + Remote(db) + "' >'" + (dir_ / "client.out").string() + "' 2>&1";
  setenv("ISC_USER", "SYSDBA", 1);
  setenv("ISC_PASSWORD", Password().c_str(), 1);
  std::FILE* client = ::popen(cmd.c_str(), "w");
  unsetenv("ISC_USER");
  unsetenv("ISC_PASSWORD");
  ASSERT_NE(client, nullptr);
  std::fputs("CREATE TABLE MINE (X INTEGER);\nCOMMIT;\nINSERT INTO MINE VALUES (1);\nCOMMIT;\n", client);
  std::fflush(client);
  ASSERT_TRUE(WaitFor([&] { return Sql("SELECT X FROM MINE;", db).code == 0; }, 60)) << ReadAll(dir_ / "client.out");
  const pid_t before = EnginePid();
  ASSERT_NE(before, 0);

  ASSERT_TRUE(Install()) << Log();
  const pid_t after = EnginePid();
  EXPECT_NE(after, 0);
  EXPECT_NE(after, before);
  EXPECT_NE(::kill(before, 0), 0) << "the engine of the first installation still runs";
  // The attached workstation is told: its next write fails.
  std::fputs("INSERT INTO MINE VALUES (2);\nCOMMIT;\n", client);
  const int status = ::pclose(client);
  EXPECT_NE(status, 0) << ReadAll(dir_ / "client.out");
  // The payload's database in place, the operator's in the backup with its row.
  EXPECT_NE(Sql("SELECT X FROM MINE;", db).code, 0u);
  std::vector<fs::path> backups(fs::directory_iterator(D_ + "Data/Backup"), {});
  ASSERT_EQ(backups.size(), 1u);
  const RUN kept = Sql("SELECT X FROM MINE;", backups[0].string());
  EXPECT_EQ(kept.code, 0u) << kept.out;
  EXPECT_TRUE(Has(kept.out, "1")) << kept.out;
  EXPECT_FALSE(Has(kept.out, "2")) << kept.out;
  // Nothing deleted held open or mapped by the engine that runs.
  ASSERT_NE(after, 0);
  EXPECT_FALSE(Has(ReadAll("/proc/" + std::to_string(after) + "/maps"), "(deleted)"));
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(after) + "/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).string();
    EXPECT_FALSE(Has(target, "(deleted)")) << target;
  }
}

// The engine's script run again: nothing changed, the running engine stays; a settings file
// or the intl module changed under it (as an older installation left them), the files are
// replaced by new ones renamed over them (a running engine keeps what it mapped) and the
// engine is restarted on them.
TEST_F(RootInstall, EngineRestartedWhenItsFilesChanged) {
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const std::string E = D_ + "Firebird_5_0/";
  const std::vector<std::string> env = {"VESTRAL_ROOT=" + dir_.string(), "VESTRAL_GROUP=" + std::string(kGroup)};
  auto again = [&] {
    PROCESS_START ps;
    ps.Program = "/bin/sh";
    ps.Args = {E + "install_service.sh", "_VESTRAL_Instance"};
    ps.Dir = E;
    ps.Env = env;
    ps.CaptureOut = ps.CaptureErr = ps.NullStdin = true;
    HANDLE h = StartProcess(ps);
    DWORD code = 1;
    if (h) {
      WaitForSingleObject(h, INFINITE);
      GetExitCodeProcess(h, &code);
      CloseHandle(h);
    }
    return code;
  };
  const pid_t first = EnginePid();
  ASSERT_NE(first, 0);
  const ino_t intl = Inode(E + "intl/libfbintl.so");
  ASSERT_EQ(again(), 0u);
  EXPECT_EQ(EnginePid(), first) << "nothing changed, yet the engine was restarted";
  EXPECT_EQ(Inode(E + "intl/libfbintl.so"), intl) << "an unchanged module was rewritten";

  struct CASE {
    const char* file;
  };
  for (const CASE& c : {CASE{"intl/libfbintl.so"}, CASE{"firebird.conf"}}) {
    SCOPED_TRACE(c.file);
    const pid_t running = EnginePid();
    ASSERT_NE(running, 0);
    const std::string want = ReadAll(E + c.file);
    // Another content (the last line gone), put in place by a rename: the engine keeps the
    // file it has.
    WriteAll(E + c.file + ".old", want.substr(0, want.rfind('\n', want.size() - 2) + 1));
    fs::rename(E + c.file + ".old", E + c.file);
    const ino_t planted = Inode(E + c.file);
    ASSERT_EQ(again(), 0u);
    EXPECT_EQ(ReadAll(E + c.file), want);
    EXPECT_NE(Inode(E + c.file), planted) << "rewritten in place";
    EXPECT_NE(EnginePid(), running);
    EXPECT_NE(EnginePid(), 0);
    EXPECT_EQ(Unsafe(E + c.file, dir_), "");
  }
  EXPECT_EQ(Sql("SELECT 1 FROM RDB$DATABASE;", D_ + "Data/DB/VESTRAL.FDB").code, 0u);
}

// A member of the group replaces a name in the engine's lock folder (the group writes it) by a
// link to a file yet to be made in a folder only root may write. The root's own engine steps,
// the security database's on a re-installation and the update's schema step, run as the
// engine's account: the link leads nowhere for it, the step fails and nothing is made there;
// the re-installation, which failed after it replaced the database, puts the operator's back.
// With the link gone the step succeeds again.
TEST_F(RootInstall, LinksPlantedInTheLockFolderAreNotFollowedByRoot) {
  struct CASE {
    const char* name;  // in the lock folder
    bool update;       // the update's schema step, else a re-installation
  };
  for (const CASE& c : {CASE{"security3.fdb", false}, CASE{"fb_init", true}}) {
    SCOPED_TRACE(c.name);
    PresetPort();
    ASSERT_TRUE(Install()) << Log();
    const fs::path lock = D_ + "Firebird_5_0/lock", own = dir_ / "root-only", target = own / c.name;
    fs::create_directories(own);
    fs::permissions(own, fs::perms::owner_all);
    const fs::path planted = lock / c.name;
    ASSERT_TRUE(fs::exists(planted)) << "the engine made no " << c.name;
    const std::string db = D_ + "Data/DB/VESTRAL.FDB";
    if (!c.update) {
      ASSERT_EQ(Sql("CREATE TABLE MINE (X INTEGER);", db).code, 0u);  // the operator's data
      RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
    }
    fs::remove(planted);
    fs::create_symlink(target, planted);
    auto update = [&] { return Update(std::string("\x01\0\0\0", 4)); };
    EXPECT_FALSE(c.update ? update() : Install()) << Log();
    EXPECT_FALSE(fs::exists(target)) << "root followed the link";
    EXPECT_TRUE(fs::is_symlink(planted));
    if (!c.update) {
      // The re-installation failed after it replaced the database: the operator's is back.
      std::vector<fs::path> backups(fs::directory_iterator(D_ + "Data/Backup"), {});
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_TRUE(ReadAll(db) == ReadAll(backups[0])) << "the operator's database is not in place";
      EXPECT_TRUE(Has(Log(), "put back from\r\n" + backups[0].string() + "\r\n")) << Log();
    }

    fs::remove(planted);
    EXPECT_TRUE(c.update ? update() : Install()) << Log();
    EXPECT_FALSE(fs::exists(target));
    if (c.update) {
      EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), std::string("\x03\0\0\0", 4));
    }
    RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
    std::error_code ec;
    fs::remove_all(dir_ / "var", ec);
    fs::remove_all(own, ec);
    fs::create_directories(D_);
  }
}

// The update of generation-0 data runs the converter, whose embedded engine writes its lock
// tables into the engine's lock folder (the group writes it) and opens the database by a name
// in Data/DB (the group writes that too). A member replaces each name the engine uses there
// by a link to a file yet to be made in a folder only root may write, or by a second name of
// a file of root's: the converter runs as the engine's account, so neither leads it anywhere
// of root's; the targets stay as they were, and an update whose conversion failed says so.
// With the links gone a real generation-0 installation converts, and what the converter's
// engine made in the lock folder the group shares with the service.
TEST_F(RootInstall, TheConversionFollowsNoLinkAMemberPutInTheLockFolder) {
  // The converter is a program of this build: in a sanitizer build its leak check needs the
  // suppressions the test programs have (TearDown puts LSAN_OPTIONS back).
  const std::string lsan = std::getenv("LSAN_OPTIONS") ? std::getenv("LSAN_OPTIONS") : "";
  WriteAll(dir_ / "lsan.supp", kLsanSuppressions);
  setenv("LSAN_OPTIONS", (lsan.empty() ? "" : lsan + ":").append("suppressions=" + (dir_ / "lsan.supp").string()).c_str(), 1);
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const std::string db = D_ + "Data/DB/VESTRAL.FDB";
  const fs::path lock = D_ + "Firebird_5_0/lock", own = dir_ / "root-only";
  // The engine's names: those it makes once the database is attached and monitored.
  ASSERT_EQ(Sql("SELECT MON$DATABASE_NAME FROM MON$DATABASE;", db).code, 0u);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(lock)) {
    const std::string n = e.path().filename();
    if (n.rfind("fb", 0) == 0) names.insert(n);
  }
  RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
  for (const char* n : {"fb_init", "fb12_trace"}) EXPECT_EQ(names.count(n), 1u) << n;
  for (const char* prefix : {"fb_lock_", "fb12_monitor_"})
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }))
        << prefix;
  // Generation 0: the version 0 and two device list files of that generation.
  const std::string emptyList = std::string("\0\0\0\0\1\0\0\0", 8) + std::string(16, '\xFF');
  WriteAll(D_ + "Data/HW_ZRG.dat", emptyList);
  WriteAll(D_ + "Data/HW_PLX.dat", emptyList);
  const fs::path gen0Db = dir_ / "gen0.fdb";  // the database before a conversion
  fs::copy_file(db, gen0Db);
  auto update = [&] { return Update(std::string("\0\0\0\0", 4)); };
  for (const std::string& name : names) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(name + (hard ? " (a second name of a file of root's)" : " (a link)"));
      std::error_code ec;
      fs::remove_all(own, ec);
      fs::create_directories(own);
      fs::permissions(own, fs::perms::owner_all);
      const fs::path target = own / name, planted = lock / name;
      fs::remove(planted, ec);
      if (hard) {
        WriteAll(target, "root's own\n");
        ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
        ASSERT_EQ(0, ::link(target.c_str(), planted.c_str()));
      } else {
        fs::create_symlink(target, planted);
      }
      const bool updated = update();
      if (hard) {
        struct stat st {};
        ASSERT_EQ(0, ::stat(target.c_str(), &st));
        EXPECT_EQ(ReadAll(target), "root's own\n") << "written through the second name";
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
      } else {
        EXPECT_FALSE(fs::exists(target)) << "the link was followed";
      }
      // Said as it is: an update that records the version converted the data; one whose
      // engine could not open the lock file it needs to attach fails.
      const bool marked = fs::exists(D_ + "Data/HW_CONV.done");
      if (name == "fb_init" || name == "fb12_trace") {
        EXPECT_FALSE(updated) << Log();
      }
      EXPECT_EQ(updated, marked) << Log();
      EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), std::string(marked ? "\x03\0\0\0" : "\0\0\0\0", 4));
      if (marked) {
        EXPECT_TRUE(Has(ReadAll(dir_ / "Rebaser.log"), "Saved:"));
        fs::remove(D_ + "Data/HW_CONV.done");
        for (const char* f : {"HW_COM.dat", "HW_ETH.dat", "HW_QX_RS485.dat", "HW_QX_UDP.dat", "HW_MRVT1.dat",
                              "HW_MRVT2.dat", "HW_AO.dat"})
          fs::remove(D_ + "Data/" + f, ec);
        WriteAll(D_ + "Data/HW_ZRG.dat", emptyList);
        WriteAll(D_ + "Data/HW_PLX.dat", emptyList);
        fs::copy_file(gen0Db, db, fs::copy_options::overwrite_existing);
      }
      fs::remove(planted, ec);
    }
  }
  fs::remove_all(own);

  // No link: the conversion runs, the version is recorded; the engine's lock files are the
  // group's to share.
  ASSERT_TRUE(update()) << Log();
  EXPECT_TRUE(Has(ReadAll(dir_ / "Rebaser.log"), "Saved:")) << ReadAll(dir_ / "Rebaser.log");
  for (const char* made : {"Data/HW_AO.dat", "Data/HW_CONV.done"}) EXPECT_TRUE(fs::is_regular_file(D_ + made)) << made;
  EXPECT_EQ(ReadAll(D_ + "Data/ver.dat"), std::string("\x03\0\0\0", 4));
  for (const auto& e : fs::directory_iterator(lock)) {
    if (!e.is_regular_file()) continue;
    gid_t gid = 0;
    const std::string mode = Mode(e.path(), &gid);
    EXPECT_EQ(gid, gid_) << e.path();
    EXPECT_EQ(mode.substr(2, 1).find_first_of("67"), 0u) << e.path() << " " << mode;
  }
}

// A member of the group (which writes Data) replaces the data version file by a link to a file
// only root may change. The installation records the version in a file of its own under that
// name: what the link pointed at keeps its content, and the link is gone.
TEST_F(RootInstall, LinkInPlaceOfTheVersionFileIsNotFollowedByRoot) {
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const std::string ver = D_ + "Data/ver.dat";
  const std::string want = ReadAll(ver);
  ASSERT_EQ(want.size(), 4u);
  const fs::path own = dir_ / "root-only", target = own / "secret";
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  WriteAll(target, "root's own\n");
  ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
  fs::remove(ver);
  fs::create_symlink(target, ver);

  EXPECT_TRUE(Install()) << Log();
  EXPECT_EQ(ReadAll(target), "root's own\n") << "root followed the link";
  struct stat st {};
  ASSERT_EQ(0, ::lstat(ver.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadAll(ver), want);
}

// A second installation keeps the installed database in Data/Backup. The group writes Data:
// a member's link in place of the database or of the backup folder is not followed by root
// (no file of root's copied where the group reads it, nothing written into a folder of
// root's); the installation stops before it replaces the database, with the reason logged.
TEST_F(RootInstall, LinksInPlaceOfTheDatabaseOrItsBackupFolderAreNotFollowedByRoot) {
  struct CASE {
    const char* what;
    std::string link;  // put in place of this
    bool folder;       // pointing at a folder of root's, else at a file
  };
  for (const CASE& c : {CASE{"the database", D_ + "Data/DB/VESTRAL.FDB", false},
                        CASE{"the backup folder", D_ + "Data/Backup", true}}) {
    SCOPED_TRACE(c.what);
    PresetPort();
    ASSERT_TRUE(Install()) << Log();
    const fs::path own = dir_ / "root-only", target = own / (c.folder ? "folder" : "secret");
    std::error_code ec;
    fs::remove_all(own, ec);
    fs::create_directories(c.folder ? target : own);
    fs::permissions(own, fs::perms::owner_all);
    if (!c.folder) {
      WriteAll(target, "root's own\n");
      ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
    }
    const fs::path kept = c.link + ".kept";
    fs::rename(c.link, kept);
    fs::create_symlink(target, c.link);

    EXPECT_FALSE(Install()) << Log();
    EXPECT_TRUE(Has(Log(), "CopyFile(VESTRAL.FDB)")) << Log();
    if (c.folder) {
      EXPECT_TRUE(fs::is_empty(target)) << "root wrote into the folder the link points at";
    } else {
      EXPECT_EQ(ReadAll(target), "root's own\n");
      for (const auto& e : fs::directory_iterator(D_ + "Data/Backup"))
        EXPECT_NE(ReadAll(e.path()), "root's own\n") << "root copied the file the link points at: " << e.path();
    }
    EXPECT_TRUE(fs::is_symlink(c.link));

    fs::remove(c.link);
    fs::rename(kept, c.link);
    RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
    fs::remove_all(own, ec);
  }
}

// A member of the group (which writes Data/DB) renames a password file of its own over the
// installation's. Root does not adopt it: the next installation stops, naming the file, and
// leaves the member's file as it was (owner and mode).
TEST_F(RootInstall, PasswordFileAMemberPutInPlaceIsNotTaken) {
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  const std::string pw = D_ + "Data/DB/SYSDBA.password";
  const RUN planted = RunTool("/usr/bin/setpriv", {"--reuid=nobody", "--regid=" + std::string(kGroup), "--clear-groups",
                                                    "/bin/sh", "-c", "umask 022 && echo mine > \"$1.x\" && mv -f \"$1.x\" \"$1\"",
                                                    "sh", pw});
  ASSERT_EQ(planted.code, 0u) << planted.out;
  struct stat st {};
  ASSERT_EQ(0, ::stat(pw.c_str(), &st));
  ASSERT_NE(st.st_uid, 0u);
  RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});

  EXPECT_FALSE(Install()) << Log();
  EXPECT_TRUE(Has(Log(), "the password file " + pw + " is not the installation's")) << Log();
  struct stat after {};
  ASSERT_EQ(0, ::stat(pw.c_str(), &after));
  EXPECT_EQ(after.st_uid, st.st_uid);
  EXPECT_EQ(after.st_mode & 07777, 0644u) << "root changed the member's file";
  EXPECT_EQ(ReadAll(pw), "mine\n");
  RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
}

// The README's table of the work folder's rights: each row's mode, owner root and the
// installation's group, after a first server installation, a second one, an update and a
// workstation's installation (which has no Server, no engine root and, until the
// administrator copies it, no engine password).
TEST_F(RootInstall, ModesAreTheReadmesTableAfterEachPath) {
  struct ROW {
    std::vector<std::string> paths;
    unsigned mode;
  };
  std::vector<ROW> table;
  {
    const std::string readme = ReadAll(VESTRAL_README);
    const std::size_t at = readme.find("  | path | mode |\n");
    ASSERT_NE(at, std::string::npos) << "no rights table in the README";
    std::istringstream lines(readme.substr(at));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);  // |---|---|
    while (std::getline(lines, line) && line.rfind("  | `", 0) == 0) {
      ROW r;
      const std::size_t bar = line.rfind(" | ");
      r.mode = static_cast<unsigned>(std::stoul(line.substr(bar + 3, 4), nullptr, 8));
      for (std::size_t b = line.find('`'); b != std::string::npos && b < bar; b = line.find('`', b + 1)) {
        const std::size_t e = line.find('`', b + 1);
        r.paths.push_back(line.substr(b + 1, e - b - 1));
        b = e;
      }
      table.push_back(r);
    }
    ASSERT_GE(table.size(), 10u);
  }
  auto check = [&](const char* after, bool server) {
    SCOPED_TRACE(after);
    for (const ROW& r : table) {
      for (const std::string& p : r.paths) {
        // A workstation gets the engine password from the administrator, later.
        if (!server && (p.rfind("Server", 0) == 0 || p.rfind("Firebird_5_0", 0) == 0 || p == "Data/DB/SYSDBA.password"))
          continue;
        const std::string full = p[0] == '/' ? (dir_ / p.substr(1)).string() : p == "." ? D_ : D_ + p;
        std::vector<std::string> files = {full};
        if (full.back() == '*') {
          files.clear();
          for (const auto& e : fs::directory_iterator(full.substr(0, full.size() - 2))) files.push_back(e.path());
          EXPECT_FALSE(files.empty()) << p;
        }
        for (const std::string& f : files) {
          struct stat st {};
          ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f << " missing";
          EXPECT_EQ(st.st_mode & 07777, r.mode) << f << std::oct << ": mode " << (st.st_mode & 07777);
          EXPECT_EQ(st.st_uid, 0u) << f;
          EXPECT_EQ(st.st_gid, gid_) << f;
        }
      }
    }
  };
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  check("a first installation", true);
  ASSERT_TRUE(Install()) << Log();
  check("a second installation", true);
  ReadyUpdate(std::string("\x03\0\0\0", 4));
  ASSERT_TRUE(Setup_InitInstall(Self(), 106)) << Log();
  ASSERT_TRUE(Setup_Update()) << Log();
  check("an update", true);

  RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
  std::error_code ec;
  fs::remove_all(dir_ / "var", ec);
  fs::remove_all(dir_ / "opt", ec);
  fs::create_directories(D_);
  fs::create_directories(P_);
  DataPathLen = static_cast<std::int32_t>(wcsncpy16(DataPath, SETUP_PATH_SIZE, Utf16FromUtf8(D_)));
  InstPathLen = static_cast<std::int32_t>(wcsncpy16(InstPath, SETUP_PATH_SIZE, Utf16FromUtf8(P_)));
  Ver_installed = 0;
  SetupLogResetState();
  ASSERT_TRUE(Setup_InitInstall(Self(), 106) && Setup_Install(1, 0, 0, 0)) << Log();
  check("a workstation's installation", false);
}

// The disk fills up during the installation, after the engine has started: the command fails
// (logged with the cause) and no engine is left running on the half-installed work folder.
TEST_F(RootInstall, DiskFullStopsTheEngineItStarted) {
  if (!g_ownMounts) GTEST_SKIP() << "no mount namespace of our own: the small disk is not made";
  auto mountWork = [&](std::uint64_t bytes) {
    if (mounted_) ::umount2(D_.c_str(), MNT_DETACH);
    const std::string opts = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", D_.c_str(), "tmpfs", 0, opts.c_str()) == 0;
    return mounted_;
  };
  // The room a whole installation takes, and the client programs' share of it.
  ASSERT_TRUE(mountWork(1ull << 30));
  PresetPort();
  ASSERT_TRUE(Install()) << Log();
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs(D_.c_str(), &vfs), 0);
  const std::uint64_t used = (vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize;
  std::uint64_t client = 0;
  for (const auto& e : fs::recursive_directory_iterator(D_ + "Client"))
    if (e.is_regular_file()) client += (e.file_size() + 4095) / 4096 * 4096;
  ASSERT_GT(client, 0u);
  RunTool("/bin/bash", {D_ + "Firebird_5_0/fb-stop", D_});
  ASSERT_TRUE(Engines().empty());

  // A disk that holds all but half of the client programs.
  ASSERT_TRUE(mountWork(used - client / 2));
  PresetPort();
  EXPECT_FALSE(Install()) << Log();
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "install_service.sh")) << "the disk filled before the engine started:\n" << log;
  EXPECT_TRUE(Has(log, "Err. #112(")) << log;  // the disk is full
  EXPECT_TRUE(Has(log, "the engine started by this installation is stopped again")) << log;
  EXPECT_TRUE(Engines().empty());
  EXPECT_FALSE(PortOpen(port_));
  EXPECT_FALSE(fs::exists(D_ + "Data/ver.dat"));
}

}  // namespace
