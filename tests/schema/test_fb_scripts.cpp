// The project's engine scripts on a machine of their own: a root with its own settings and
// security database, the database from the base schema made by fb-create-db equal to the
// one DbSchema_CreateBase makes, a changed password setting taking effect on a re-run, and
// the watchdog of fb-start --owner stopping the service it started and no other.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "schema_test_support.h"
#include "u_db.h"

namespace fs = std::filesystem;

namespace {

using schematest::SchemaTest;

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A second engine root in the folder (made by fb-root) on a free port; fb-root's output in *out.
void NewRoot(FbTestEngine& fb, const std::string& work, int* port, std::string* out) {
  fs::create_directories(work);
  *port = FbTestEngine::FreeLoopbackPort();
  ASSERT_NE(*port, 0);
  ASSERT_EQ(0, fb.Run(FbTestEngine::ScriptDir() + "/fb-root", {work, "--port", std::to_string(*port)}, {}, out))
      << *out;
}

// A root for the group "users" in the folder (made by fb-root, as root) on a free port: the
// arguments that made it in *args, fb-root's output in *out.
void GroupRoot(FbTestEngine& fb, const std::string& work, std::vector<std::string>* args, std::string* out) {
  fs::create_directories(work);
  const int port = FbTestEngine::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  *args = {work, "--port", std::to_string(port), "--group", "users"};
  ASSERT_EQ(0, fb.Run(FbTestEngine::ScriptDir() + "/fb-root", *args, {}, out)) << *out;
}

// A folder of root's that only root may enter, made anew (whatever an earlier round left).
void FreshRootOnlyFolder(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  ASSERT_EQ(0, ::chmod(folder.c_str(), 0700));
}

// A process that lives until ended, at the latest with the case: the owner fb-start's
// watchdog follows. Its output goes nowhere, so that it never holds the test's pipes open.
class Owner {
 public:
  Owner() {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_RDWR, 0);
    char sleepArg[] = "sleep", secs[] = "600";
    char* argv[] = {sleepArg, secs, nullptr};
    if (::posix_spawnp(&pid_, "sleep", &fa, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~Owner() { End(); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  pid_t Pid() const { return pid_; }
  void End() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// The watchdog fb-start left for that owner ("bash -c ... fb-watch OWNER SERVICE ..."): its pid, or 0.
pid_t WatchdogOf(pid_t owner) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::vector<std::string> args;
    std::string arg;
    for (char c : ReadFile(e.path() / "cmdline")) {
      if (c) {
        arg += c;
      } else {
        args.push_back(arg);
        arg.clear();
      }
    }
    // Also while setsid has not yet become the shell (the same process).
    for (std::size_t k = 0; k + 1 < args.size(); ++k)
      if (args[k] == "fb-watch" && args[k + 1] == std::to_string(owner)) return std::stoi(name);
  }
  return 0;
}

// True while the process runs (an ended one its parent has not reaped yet counts as ended).
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// True when the service accepts an attachment with the password.
bool Answers(const std::string& remote, const std::string& password) {
  FB_CONN c;
  const bool ok = Fb_Attach(&c, remote.c_str(), "SYSDBA", password.c_str());
  if (ok) Fb_Detach(&c);
  return ok;
}

}  // namespace

TEST_F(SchemaTest, CreateDbScriptMakesTheSameBaseSchema) {
  const std::string path = fb_->Work() + "/Data/DB/SCRIPT.FDB";
  std::string out;
  ASSERT_EQ(0, fb_->Run(FbTestEngine::ScriptDir() + "/fb-create-db", {fb_->Work(), path}, {}, &out))
      << out;
  EXPECT_EQ(Fingerprint(path), Fingerprint());
  // The preset rows, with the Cyrillic name as Windows-1251 bytes.
  const std::string mine = db_;
  db_ = path;
  EXPECT_EQ(Joined("SELECT NAME || '/' || TYPE FROM PG"), Cp1251FromUtf8("Посетители/1"));
  EXPECT_EQ(1, Int("SELECT ID FROM HD"));
  db_ = mine;
  EXPECT_EQ(Joined("SELECT NAME || '/' || TYPE FROM PG"), Cp1251FromUtf8("Посетители/1"));
  // An existing file is never replaced.
  EXPECT_NE(0, fb_->Run(FbTestEngine::ScriptDir() + "/fb-create-db", {fb_->Work(), path}, {}, &out));
}

// A second engine root on another port: its settings, copies of the engine files, a
// private password file; a new password takes effect when fb-root runs again.
TEST_F(SchemaTest, EngineRootAndPasswordChange) {
  const std::string work = fb_->Work() + "/second";
  const std::string dir = FbTestEngine::ScriptDir();
  std::string out;
  int port = 0;
  ASSERT_NO_FATAL_FAILURE(NewRoot(*fb_, work, &port, &out));
  const std::string conf = ReadFile(work + "/Firebird_5_0/firebird.conf");
  EXPECT_NE(conf.find("ServerMode = SuperClassic\n"), std::string::npos);
  EXPECT_NE(conf.find("RemoteServicePort = " + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_NE(conf.find("RemoteBindAddress = 127.0.0.1\n"), std::string::npos);
  EXPECT_NE(conf.find("DatabaseAccess = Restrict " + fs::canonical(work).string() + "/Data\n"), std::string::npos);
  for (const char* f : {"intl/libfbintl.so", "intl/fbintl.conf", "firebird.msg", "lock/security3.fdb"}) {
    const fs::path p = work + "/Firebird_5_0/" + f;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p))) << f << " must be a copy";
  }
  const std::string passFile = work + "/Data/DB/SYSDBA.password";
  struct stat st {};
  ASSERT_EQ(0, ::stat(passFile.c_str(), &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string pw1 = ReadFile(passFile);
  EXPECT_EQ(pw1.size(), 25u);  // 24 characters and the line end
  EXPECT_EQ(out.find(pw1.substr(0, 24)), std::string::npos);  // never printed

  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
  const std::string db = work + "/Data/DB/T.FDB";
  ASSERT_EQ(0, fb_->Run(dir + "/fb-create-db", {work, db}, {}, &out)) << out;
  const std::string remote = "localhost/" + std::to_string(port) + ":" + db;
  FB_CONN c;
  EXPECT_TRUE(Fb_Attach(&c, remote.c_str(), "SYSDBA", pw1.substr(0, 24).c_str())) << c.ErrTxt;
  Fb_Detach(&c);
  // The same database outside the data folder is refused by the service, and none is made there.
  fs::create_directories(work + "/Other");
  fs::copy_file(db, work + "/Other/T.FDB");
  const std::string outside = "localhost/" + std::to_string(port) + ":" + work + "/Other/T.FDB";
  EXPECT_FALSE(Fb_Attach(&c, outside.c_str(), "SYSDBA", pw1.substr(0, 24).c_str()));
  EXPECT_NE(0, fb_->Run(dir + "/fb-create-db", {work, work + "/Other/NEW.FDB"}, {}, &out));
  EXPECT_FALSE(fs::exists(work + "/Other/NEW.FDB"));

  {
    std::ofstream f(passFile, std::ios::trunc);
    f << "N3w'Pass word\n";
  }
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work}, {}, &out)) << out;
  EXPECT_NE(ReadFile(work + "/Firebird_5_0/firebird.conf").find("RemoteServicePort = " + std::to_string(port)),
            std::string::npos) << "a re-run keeps the port";
  EXPECT_TRUE(Fb_Attach(&c, remote.c_str(), "SYSDBA", "N3w'Pass word")) << c.ErrTxt;
  Fb_Detach(&c);
  EXPECT_FALSE(Fb_Attach(&c, remote.c_str(), "SYSDBA", pw1.substr(0, 24).c_str()));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
  EXPECT_FALSE(Fb_Attach(&c, remote.c_str(), "SYSDBA", "N3w'Pass word"));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << "stopping a stopped service";
}

// A root an earlier layout left (its security database and the service's output in the root
// itself, the root writable by the group): fb-root moves the security database, with the
// password set in it, into the lock folder and keeps nothing the engine writes in the root.
TEST_F(SchemaTest, EngineRootOfAnEarlierLayoutBroughtUpToDate) {
  const std::string work = fb_->Work() + "/earlier";
  const std::string dir = FbTestEngine::ScriptDir();
  std::string out;
  int port = 0;
  ASSERT_NO_FATAL_FAILURE(NewRoot(*fb_, work, &port, &out));
  const std::string root = work + "/Firebird_5_0";
  fs::rename(root + "/lock/security3.fdb", root + "/security3.fdb");
  {
    std::ofstream conf(root + "/firebird.conf", std::ios::app);
    conf << "SecurityDatabase = $(root)/security3.fdb\n";
  }
  { std::ofstream(root + "/firebird.out") << "an old service's output\n"; }
  fs::permissions(root, fs::perms::group_write, fs::perm_options::add);
  struct stat st {};
  ASSERT_EQ(0, ::stat((root + "/security3.fdb").c_str(), &st));
  const ino_t sec = st.st_ino;
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work}, {}, &out)) << out;
  EXPECT_NE(out.find("engine files changed"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(root + "/security3.fdb"));
  EXPECT_FALSE(fs::exists(root + "/firebird.out"));
  ASSERT_EQ(0, ::stat((root + "/lock/security3.fdb").c_str(), &st));
  EXPECT_EQ(st.st_ino, sec) << "the security database was made anew instead of moved";
  ASSERT_EQ(0, ::stat(root.c_str(), &st));
  EXPECT_EQ(st.st_mode & 0022, 0u);
  EXPECT_EQ(ReadFile(root + "/firebird.conf").find("$(root)/security3.fdb"), std::string::npos);
  // A run with nothing to change says so by not saying it.
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work}, {}, &out)) << out;
  EXPECT_EQ(out.find("engine files changed"), std::string::npos) << out;
  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
  const std::string db = work + "/Data/DB/T.FDB";
  ASSERT_EQ(0, fb_->Run(dir + "/fb-create-db", {work, db}, {}, &out)) << out;
  std::string pw = ReadFile(work + "/Data/DB/SYSDBA.password");
  pw.resize(pw.find('\n'));
  EXPECT_TRUE(Answers("localhost/" + std::to_string(port) + ":" + db, pw));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
}

// A root for more than one account (--group): the folders, the password file, the security
// database and a database made with --group belong to the group.
TEST_F(SchemaTest, EngineRootForTheInstallationsGroup) {
  const std::string work = fb_->Work() + "/grouped";
  const std::string dir = FbTestEngine::ScriptDir();
  fs::create_directories(work);
  const int port = FbTestEngine::FreeLoopbackPort();
  ASSERT_NE(port, 0);
  std::string out;
  EXPECT_NE(0, fb_->Run(dir + "/fb-root", {work, "--group", "no-such-group-here"}, {}, &out));
  ASSERT_EQ(0, fb_->Run(dir + "/fb-root", {work, "--port", std::to_string(port), "--group", "users"}, {}, &out))
      << out;
  const gid_t users = 100;
  struct Want {
    std::string path;
    unsigned mode;
  };
  const std::string db = work + "/Data/DB/G.FDB";
  ASSERT_EQ(0, fb_->Run(dir + "/fb-create-db", {work, db, "--group", "users"}, {}, &out)) << out;
  // The group reads the root and writes only its lock folder, which holds what the engine
  // writes.
  for (const Want& w : {Want{work + "/Firebird_5_0", 02750}, Want{work + "/Firebird_5_0/lock", 02770},
                        Want{work + "/Firebird_5_0/intl", 02750}, Want{work + "/Firebird_5_0/intl/libfbintl.so", 0750},
                        Want{work + "/Data/DB", 02770}, Want{work + "/Data/DB/SYSDBA.password", 0640},
                        Want{work + "/Firebird_5_0/lock/security3.fdb", 0660},
                        Want{work + "/Firebird_5_0/firebird.conf", 0640}, Want{db, 0660}}) {
    struct stat st {};
    ASSERT_EQ(0, ::stat(w.path.c_str(), &st)) << w.path;
    EXPECT_EQ(st.st_mode & 07777, w.mode) << w.path;
    EXPECT_EQ(st.st_gid, users) << w.path;
  }
  // Started, the service answers with the root's password.
  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
  FB_CONN c;
  const std::string pw = ReadFile(work + "/Data/DB/SYSDBA.password").substr(0, 24);
  EXPECT_TRUE(Fb_Attach(&c, ("localhost/" + std::to_string(port) + ":" + db).c_str(), "SYSDBA", pw.c_str()))
      << c.ErrTxt;
  Fb_Detach(&c);
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
}

// The password file and its folder lie where the group writes (Data, Data/DB): a member may
// have put a link in place of the file, of the name the file was once made under, or of the
// folder. Run by root, fb-root follows none of them: what they point at keeps its mode, its
// group and its content; a link in the file's or the folder's place stops it with the reason.
TEST_F(SchemaTest, LinksAMemberPutBesideThePasswordAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the case is root's";
  const std::string work = fb_->Work() + "/planted";
  const std::string dir = FbTestEngine::ScriptDir();
  std::vector<std::string> args;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(GroupRoot(*fb_, work, &args, &out));
  const std::string dbDir = work + "/Data/DB", passFile = dbDir + "/SYSDBA.password";
  const std::string pw = ReadFile(passFile);
  const fs::path own = fb_->Work() + "/root-only";  // what only root may read or change
  struct CASE {
    const char* what;
    std::string link;  // put in place of this
    bool folder;       // pointing at a folder, else at a file
    bool refused;
  };
  for (const CASE& c : {CASE{"the password file", passFile, false, true},
                        CASE{"the name it was once made under", passFile + ".tmp", false, false},
                        CASE{"its folder", dbDir, true, true}}) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    ASSERT_NO_FATAL_FAILURE(FreshRootOnlyFolder(own));
    const fs::path target = own / (c.folder ? "folder" : "secret");
    if (c.folder) {
      fs::create_directories(target);
    } else {
      std::ofstream(target) << "root's own\n";
    }
    ASSERT_EQ(0, ::chmod(target.c_str(), c.folder ? 0700 : 0600));
    if (!c.refused) fs::remove(passFile);  // the file is made anew, as on a first run
    if (c.folder) fs::rename(dbDir, dbDir + ".away");
    fs::remove(c.link, ec);
    fs::create_symlink(target, c.link);

    EXPECT_EQ(fb_->Run(dir + "/fb-root", args, {}, &out) != 0, c.refused) << out;
    if (c.refused) {
      EXPECT_NE(out.find("link"), std::string::npos) << out;
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, c.folder ? 0700u : 0600u) << "root followed the link";
    EXPECT_EQ(st.st_gid, 0u) << "root followed the link";
    if (!c.folder) {
      EXPECT_EQ(ReadFile(target), "root's own\n");
    }
    EXPECT_FALSE(fs::exists(target / "SYSDBA.password"));
    EXPECT_TRUE(fs::is_symlink(c.link));

    fs::remove(c.link);
    if (c.folder) fs::rename(dbDir + ".away", dbDir);
    if (!c.refused) {
      ASSERT_EQ(::lstat(passFile.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(st.st_gid, 100u);
      EXPECT_EQ(ReadFile(passFile).size(), 25u);
    }
    std::ofstream(passFile, std::ios::trunc) << pw;  // the installation's password again
    ASSERT_EQ(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;
  }
}

// An engine root of an earlier layout let the group write it: a member may have put a link in
// place of its intl or lock folder. Run by root, fb-root follows neither: what the link points
// at keeps its owner, group and mode, and the run stops with the reason.
TEST_F(SchemaTest, LinksAMemberPutInTheEngineRootAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the case is root's";
  const std::string work = fb_->Work() + "/planted-root";
  const std::string dir = FbTestEngine::ScriptDir();
  std::vector<std::string> args;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(GroupRoot(*fb_, work, &args, &out));
  const std::string root = work + "/Firebird_5_0";
  const fs::path target = fb_->Work() + "/root-only-folder";  // what only root may change
  for (const char* name : {"intl", "lock"}) {
    SCOPED_TRACE(name);
    const std::string link = root + "/" + name;
    ASSERT_NO_FATAL_FAILURE(FreshRootOnlyFolder(target));
    fs::rename(link, link + ".away");
    fs::create_symlink(target, link);
    ASSERT_EQ(0, ::chmod(root.c_str(), 02770));  // as the earlier layout left it

    EXPECT_NE(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;
    EXPECT_NE(out.find("link"), std::string::npos) << out;
    struct stat st {};
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "root followed the link";
    EXPECT_EQ(st.st_gid, 0u) << "root followed the link";
    ASSERT_EQ(0, ::stat(root.c_str(), &st));
    EXPECT_EQ(st.st_mode & 0022, 0u) << "the root is left writable by the group";

    fs::remove(link);
    fs::rename(link + ".away", link);
    ASSERT_EQ(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;
  }
}

// The group writes the engine's lock folder: a member may have put there a link, or a hard link
// of a file of root's, in place of the service's output or pid file or under a name of its own.
// Root, bringing the root up to date and starting the service itself (no service account),
// writes nothing through them and gives the group nothing of its own: what a link points at is
// not made, a hard-linked file keeps its content, mode and group; the service runs with files
// of its own under those names. A link in place of the security database, which the engine
// would open as root, stops fb-root. The installation's isql, run by root, gives the lock files
// back to the group the same way.
TEST_F(SchemaTest, LinksAMemberPutInTheLockFolderAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the case is root's";
  const std::string work = fb_->Work() + "/planted-lock";
  const std::string dir = FbTestEngine::ScriptDir();
  std::vector<std::string> args;
  std::string out;
  ASSERT_NO_FATAL_FAILURE(GroupRoot(*fb_, work, &args, &out));
  const std::string lock = work + "/Firebird_5_0/lock";
  const fs::path own = fb_->Work() + "/root-only-lock";  // what only root may read or change
  struct CASE {
    const char* name;  // in the lock folder
    bool hard;         // a hard link of a file of root's, else a link to a file yet to be made
    bool engine;       // a name the service writes
    bool refused;      // fb-root stops, naming the link
  };
  for (const CASE& c : {CASE{"firebird.out", false, true, false}, CASE{"firebird.out", true, true, false},
                        CASE{"firebird.pid", false, true, false}, CASE{"firebird.pid", true, true, false},
                        CASE{"planted", true, false, false}, CASE{"security3.fdb", false, false, true}}) {
    SCOPED_TRACE(std::string(c.name) + (c.hard ? " (hard link)" : " (link)"));
    std::error_code ec;
    ASSERT_NO_FATAL_FAILURE(FreshRootOnlyFolder(own));
    const fs::path target = own / c.name, planted = fs::path(lock) / c.name;
    fs::remove(planted, ec);
    if (c.hard) {
      std::ofstream(target) << "root's own\n";
      ASSERT_EQ(0, ::chmod(target.c_str(), 0600));
      ASSERT_EQ(0, ::link(target.c_str(), planted.c_str()));
    } else {
      fs::create_symlink(target, planted);
    }

    if (c.refused) {
      EXPECT_NE(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;
      EXPECT_NE(out.find("is a link"), std::string::npos) << out;
    } else {
      ASSERT_EQ(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;
    }
    if (!c.engine && !c.refused) {
      const std::string root = work + "/Firebird_5_0/";
      fs::copy_file(dir + "/fb-common.sh", root + "fb-common.sh", fs::copy_options::overwrite_existing);
      fs::copy_file(dir + "/../../prj/installer/payload/VESTRAL_ACS/Firebird_5_0/isql", root + "isql",
                    fs::copy_options::overwrite_existing);
      EXPECT_EQ(0, fb_->Run("/bin/bash", {root + "isql", "-z"}, {}, &out)) << out;
    }
    if (c.engine) {
      EXPECT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
      struct stat st {};
      ASSERT_EQ(0, ::lstat(planted.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode)) << "not replaced by a file of its own";
      EXPECT_EQ(st.st_nlink, 1u) << "not replaced by a file of its own";
      EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
    }
    if (c.hard) {
      struct stat st {};
      ASSERT_EQ(0, ::stat(target.c_str(), &st));
      EXPECT_EQ(ReadFile(target), "root's own\n") << "root wrote through the hard link";
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_gid, 0u) << "root gave the group its file";
    } else {
      EXPECT_FALSE(fs::exists(target)) << "root followed the link";
    }
    fs::remove(planted, ec);
    if (c.refused) {
      ASSERT_EQ(0, fb_->Run(dir + "/fb-root", args, {}, &out)) << out;  // made anew
    }
  }
  fs::remove_all(own);
}

// fb-start --owner: when the owner ends, its watchdog stops the service it started, and only
// that one. An earlier run's watchdog must leave alone the service a later run started on the
// same root after the earlier one had been stopped (its watchdog held still meanwhile, so that
// it wakes only after the new service is up).
TEST_F(SchemaTest, OwnerWatchdogStopsOnlyTheServiceItStarted) {
  const std::string work = fb_->Work() + "/watched";
  const std::string dir = FbTestEngine::ScriptDir();
  std::string out;
  int port = 0;
  ASSERT_NO_FATAL_FAILURE(NewRoot(*fb_, work, &port, &out));
  std::string password = ReadFile(work + "/Data/DB/SYSDBA.password");
  password.resize(password.find('\n'));
  ASSERT_EQ(0, fb_->Run(dir + "/fb-create-db", {work, work + "/Data/DB/T.FDB"}, {}, &out)) << out;
  const std::string remote = "localhost/" + std::to_string(port) + ":" + work + "/Data/DB/T.FDB";

  // The owner ends while its service runs: the watchdog stops it.
  auto owner = std::make_unique<Owner>();
  ASSERT_NE(owner->Pid(), 0);
  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--owner", std::to_string(owner->Pid()), "--timeout", "60"}, {}, &out))
      << out;
  ASSERT_TRUE(Answers(remote, password));
  const pid_t firstDog = WatchdogOf(owner->Pid());
  ASSERT_NE(firstDog, 0);
  owner->End();
  // fb-stop gives the engine 20 s to close its databases before it kills it.
  bool stopped = false;
  for (int i = 0; i < 300 && !stopped; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stopped = !fs::exists(work + "/Firebird_5_0/lock/firebird.pid");
  }
  EXPECT_TRUE(stopped) << "the watchdog did not stop the service of an owner that ended; the watchdog "
                       << (Alive(firstDog) ? "still runs" : "ended") << "; the engine's log:\n"
                       << ReadFile(work + "/Firebird_5_0/firebird.log");
  EXPECT_FALSE(Answers(remote, password));

  // An earlier run: its owner's service stopped by the run itself, the owner gone; a later run
  // starts the root's service again before the earlier watchdog looks.
  owner = std::make_unique<Owner>();
  ASSERT_NE(owner->Pid(), 0);
  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--owner", std::to_string(owner->Pid()), "--timeout", "60"}, {}, &out))
      << out;
  const pid_t watchdog = WatchdogOf(owner->Pid());
  ASSERT_NE(watchdog, 0);
  ASSERT_EQ(0, ::kill(watchdog, SIGSTOP));
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
  owner->End();
  ASSERT_EQ(0, fb_->Run(dir + "/fb-start", {work, "--timeout", "60"}, {}, &out)) << out;
  ASSERT_EQ(0, ::kill(watchdog, SIGCONT));
  for (int i = 0; i < 200 && Alive(watchdog); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Alive(watchdog)) << "the watchdog still waits";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Answers(remote, password)) << "the earlier run's watchdog stopped the later run's service";
  EXPECT_EQ(0, fb_->Run(dir + "/fb-stop", {work}, {}, &out)) << out;
}
