// Starting a program as the desktop user: which session is found (a table of process trees
// under a stand-in /proc), what the started program gets (the probe: user, groups, its own
// session, folder, environment), that nothing waits for it, the recording backend of test
// roots, and no start without a session.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/shell/user_launch.h"

namespace fs = std::filesystem;

namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/vst-launch-XXXXXX";
    path_ = mkdtemp(tmpl) ? tmpl : "";
    EXPECT_FALSE(path_.empty());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// One process of the stand-in /proc.
struct FakeProc {
  int pid;
  unsigned uid;
  std::vector<std::string> env;
  std::string session;
};

void WriteProc(const std::string& root, const FakeProc& p) {
  const std::string dir = root + "/" + std::to_string(p.pid);
  fs::create_directories(dir);
  std::ofstream(dir + "/status") << "Name:\tx\nUmask:\t0022\nUid:\t" << p.uid << "\t" << p.uid << "\t" << p.uid << "\t"
                                 << p.uid << "\nGid:\t0\t0\t0\t0\n";
  std::string block;
  for (const std::string& e : p.env) block += e + std::string(1, '\0');
  std::ofstream(dir + "/environ", std::ios::binary) << block;
  std::ofstream(dir + "/sessionid") << p.session;
}

std::string Var(const DESKTOP_SESSION& s, const std::string& name) {
  for (const std::string& e : s.Env)
    if (e.compare(0, name.size() + 1, name + "=") == 0) return e.substr(name.size() + 1);
  return "<none>";
}

// The session is taken from a process of the user that shows windows, one of the login
// session asked for first; processes of other users and without a display do not count.
TEST(UserLaunch, SessionOfTheUsersWindowProcess) {
  TempDir proc;
  const unsigned me = 65534;  // nobody: a user every system has
  for (const FakeProc& p : std::vector<FakeProc>{
           {5, me, {"PATH=/bin", "HOME=/x"}, "9"},                          // no display
           {7, 1234567, {"DISPLAY=:7"}, "9"},                               // another user
           {30, me, {"DISPLAY=:1", "LANG=ru_RU.UTF-8"}, "4"},
           {40, me, {"WAYLAND_DISPLAY=wayland-0", "XAUTHORITY=/w/.Xauthority", "XDG_RUNTIME_DIR=/run/user/65534",
                     "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/65534/bus", "SECRET=1"}, "9"},
           {41, me, {"DISPLAY=:2"}, "9"}})
    WriteProc(proc.Path(), p);
  fs::create_directories(proc.Path() + "/self");  // not a process
  struct Case {
    std::string session, display, wayland, xauth, lang;
  };
  for (const Case& c : std::vector<Case>{{"9", "<none>", "wayland-0", "/w/.Xauthority", "<none>"},
                                         {"4", ":1", "<none>", "<none>", "ru_RU.UTF-8"},
                                         {"", ":1", "<none>", "<none>", "ru_RU.UTF-8"},
                                         {"77", ":1", "<none>", "<none>", "ru_RU.UTF-8"}}) {
    DESKTOP_SESSION s;
    ASSERT_TRUE(FindUserSession(me, c.session, proc.Path(), &s)) << c.session;
    EXPECT_EQ(s.Uid, me);
    EXPECT_EQ(s.User, "nobody");
    EXPECT_EQ(Var(s, "DISPLAY"), c.display) << c.session;
    EXPECT_EQ(Var(s, "WAYLAND_DISPLAY"), c.wayland) << c.session;
    EXPECT_EQ(Var(s, "XAUTHORITY"), c.xauth) << c.session;
    EXPECT_EQ(Var(s, "LANG"), c.lang) << c.session;
    EXPECT_EQ(Var(s, "SECRET"), "<none>");
  }
  DESKTOP_SESSION s;
  EXPECT_FALSE(FindUserSession(1234567, "", proc.Path(), &s));  // no such user
  EXPECT_FALSE(FindUserSession(0, "", proc.Path(), &s));        // root has no window process here
}

// The started program runs as the session's user with that user's groups, in its own session
// and the folder given, with the session's variables and the installation's root but nothing
// else of the starter's environment; the start returns while the program still runs.
TEST(UserLaunch, ProgramRunsAsTheUserInItsOwnSession) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  const std::string probe = (fs::read_symlink("/proc/self/exe").parent_path() / "launch_probe").string();
  DESKTOP_SESSION s;
  const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
  struct passwd* pw = getpwuid(uid);
  ASSERT_NE(pw, nullptr);
  s.Uid = uid;
  s.Gid = pw->pw_gid;
  s.User = pw->pw_name;
  s.Home = "/";
  s.Shell = "/bin/sh";
  s.Env = {"DISPLAY=:42", "XDG_RUNTIME_DIR=/run/user/42"};
  setenv("VESTRAL_ROOT", "/tmp/some-root", 1);
  setenv("VESTRAL_SECRET_OF_THE_STARTER", "1", 1);
  const bool started = StartInSession(s, probe, dir.Path());
  unsetenv("VESTRAL_ROOT");
  unsetenv("VESTRAL_SECRET_OF_THE_STARTER");
  ASSERT_TRUE(started);
  EXPECT_FALSE(fs::exists(dir.Path() + "/probe.out"));  // it waits for "go": nothing waited for it
  std::ofstream(dir.Path() + "/go") << "";
  for (int i = 0; i < 500 && !fs::exists(dir.Path() + "/probe.out"); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = ReadFile(dir.Path() + "/probe.out");
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out.find("uid=" + std::to_string(uid) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("gid=" + std::to_string(pw->pw_gid) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("leader=1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cwd=" + fs::canonical(dir.Path()).string() + "\n"), std::string::npos) << out;
  for (const char* e : {"env DISPLAY=:42\n", "env XDG_RUNTIME_DIR=/run/user/42\n", "env VESTRAL_ROOT=/tmp/some-root\n",
                        "env PATH=/usr/local/bin:/usr/bin:/bin\n"})
    EXPECT_NE(out.find(e), std::string::npos) << e << out;
  EXPECT_EQ(out.find("VESTRAL_SECRET_OF_THE_STARTER"), std::string::npos) << out;
  if (geteuid() == 0) {
    // The groups are read from the group database at the start.
    gid_t groups[64];
    int n = 64;
    ASSERT_GE(getgrouplist(pw->pw_name, pw->pw_gid, groups, &n), 0);
    std::ostringstream want;
    std::sort(groups, groups + n);
    for (int i = 0; i < n; i++) want << (i ? "," : "") << groups[i];
    const std::size_t at = out.find("groups=");
    std::string got = out.substr(at + 7, out.find('\n', at) - at - 7);
    std::vector<gid_t> g;
    std::stringstream ss(got);
    for (std::string item; std::getline(ss, item, ',');) g.push_back(static_cast<gid_t>(std::stoul(item)));
    std::sort(g.begin(), g.end());
    g.erase(std::unique(g.begin(), g.end()), g.end());
    std::ostringstream have;
    for (std::size_t i = 0; i < g.size(); i++) have << (i ? "," : "") << g[i];
    EXPECT_EQ(have.str(), want.str());
  }
  // A program that is not there starts nothing.
  EXPECT_FALSE(StartInSession(s, dir.Path() + "/none", dir.Path()));
}

// Under a test root the launcher records the starts and starts nothing; the record file is
// not looked at without a test root.
TEST(UserLaunch, TestRootRecordsTheStarts) {
  TempDir dir;
  const std::string record = dir.Path() + "/launched";
  setenv("VESTRAL_LAUNCH_RECORD", record.c_str(), 1);
  setenv("VESTRAL_ROOT", dir.Path().c_str(), 1);
  EXPECT_TRUE(StartAsDesktopUser("/x/Server/Server", "/x/Server/"));
  EXPECT_TRUE(StartAsDesktopUser("/x/Client/Wardesk", ""));
  EXPECT_EQ(ReadFile(record), "/x/Server/Server\t/x/Server/\n/x/Client/Wardesk\t\n");
  unsetenv("VESTRAL_ROOT");
  EXPECT_FALSE(StartAsDesktopUser(dir.Path() + "/none", dir.Path()));
  EXPECT_EQ(ReadFile(record), "/x/Server/Server\t/x/Server/\n/x/Client/Wardesk\t\n");
  unsetenv("VESTRAL_LAUNCH_RECORD");
}

// Whether any process of the user runs now.
bool HasProcesses(uid_t uid) {
  for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
    struct stat st {};
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") == std::string::npos && stat(e.path().c_str(), &st) == 0 &&
        st.st_uid == uid)
      return true;
  }
  return false;
}

// A user of this system that runs nothing at all. Not nobody: other tests run window processes
// as nobody, and they may be running beside this one.
uid_t IdleUser() {
  uid_t found = 0;
  setpwent();
  while (struct passwd* pw = getpwent()) {
    if (pw->pw_uid != 0 && pw->pw_uid != 65534 && pw->pw_uid != geteuid() && !HasProcesses(pw->pw_uid)) {
      found = pw->pw_uid;
      break;
    }
  }
  endpwent();
  return found;
}

// Without a desktop session nothing is found and nothing starts: a user's program without a
// display; root called by a user who has no window process.
TEST(UserLaunch, NoSessionStartsNothing) {
  TempDir dir;
  const std::string probe = (fs::read_symlink("/proc/self/exe").parent_path() / "launch_probe").string();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "PKEXEC_UID", "VESTRAL_ROOT"}) unsetenv(v);
  if (geteuid() == 0) {
    const uid_t idle = IdleUser();
    ASSERT_NE(idle, 0u) << "no user without processes on this system";
    setenv("SUDO_UID", std::to_string(idle).c_str(), 1);
  }
  DESKTOP_SESSION s;
  EXPECT_FALSE(FindDesktopSession(&s));
  std::ofstream(dir.Path() + "/go") << "";
  EXPECT_FALSE(StartAsDesktopUser(probe, dir.Path()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(dir.Path() + "/probe.out"));
  unsetenv("SUDO_UID");
}

}  // namespace
