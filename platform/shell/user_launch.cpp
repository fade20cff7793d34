// Starting a program as the desktop user (see user_launch.h).
#include "platform/shell/user_launch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/kernel/process.h"

// Finds a user's desktop session and starts a program in it with that user's identity and
// environment. StartAsDesktopUser joins the two halves: FindDesktopSession settles the user and
// session, and StartInSession forks, gives up root where it has it and executes the program. When
// called as root, the search goes through FindUserSession, which copies the variables listed here
// from one of the user's running processes. DESKTOP_SESSION carries the result; FillUser clears
// its Env, so it has to run before variables are added.
const char* const kSessionVars[] = {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                                    "DBUS_SESSION_BUS_ADDRESS", "LANG", nullptr};

namespace {

// A file that cannot be opened reads as empty, which the callers take as no match; a process may
// end while it is being looked at.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The value of NAME in a NUL-separated environment block; empty when it is not there.
std::string EnvValue(const std::string& block, const char* name) {
  // With the equals sign in the key, and the comparison made at the start of each entry, DISPLAY
  // matches neither DISPLAYX=1 nor WAYLAND_DISPLAY=w.
  const std::string key = std::string(name) + "=";
  std::size_t pos = 0;
  while (pos < block.size()) {
    const std::size_t end = std::min(block.find('\0', pos), block.size());
    if (block.compare(pos, key.size(), key) == 0) return block.substr(pos + key.size(), end - pos - key.size());
    pos = end + 1;
  }
  return {};
}

// The Uid line lists the real, effective, saved and file system ids, and the first is taken: 1000
// 0 0 0 gives 1000, so a setuid program counts for the user who started it.
bool RealUidOf(const std::string& procDir, uid_t* uid) {
  std::istringstream in(ReadAll(procDir + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    unsigned long v = 0;
    if (std::sscanf(line.c_str() + 4, "%lu", &v) != 1) return false;
    *uid = static_cast<uid_t>(v);
    return true;
  }
  return false;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

bool FillUser(uid_t uid, DESKTOP_SESSION* out) {
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // An unknown uid returns 0 with found left null, so both are checked. The strings lie in buf and
  // must be copied before returning.
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) != 0 || !found) return false;
  out->Uid = uid;
  out->Gid = pw.pw_gid;
  out->User = pw.pw_name ? pw.pw_name : "";
  out->Home = pw.pw_dir ? pw.pw_dir : "/";
  out->Shell = pw.pw_shell && *pw.pw_shell ? pw.pw_shell : "/bin/sh";
  out->Env.clear();
  return !out->User.empty();
}

// Fills in only what is missing, and only when the path exists: for uid 1000 the folder
// /run/user/1000 and the socket bus inside it.
void AddDefaults(DESKTOP_SESSION* s) {
  auto has = [&](const char* name) {
    const std::string key = std::string(name) + "=";
    return std::any_of(s->Env.begin(), s->Env.end(), [&](const std::string& e) { return e.compare(0, key.size(), key) == 0; });
  };
  const std::string run = "/run/user/" + std::to_string(s->Uid);
  struct stat st {};
  if (!has("XDG_RUNTIME_DIR") && stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) s->Env.push_back("XDG_RUNTIME_DIR=" + run);
  if (!has("DBUS_SESSION_BUS_ADDRESS") && stat((run + "/bus").c_str(), &st) == 0)
    s->Env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + run + "/bus");
}

// A program's captured first output line, empty when it failed.
std::string FirstLine(const std::string& program, const std::vector<std::string>& args) {
  PROCESS_START ps;
  ps.Program = program;
  ps.Args = args;
  ps.CaptureOut = true;
  ps.CaptureErr = true;
  ps.NullStdin = true;
  HANDLE h = StartProcess(ps);
  if (!h) return {};
  // Starts as a failure, so an exit code that could not be read does not pass for success.
  DWORD code = 1;
  if (WaitForSingleObject(h, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(h, 1);
    WaitForSingleObject(h, 10000);
  }
  GetExitCodeProcess(h, &code);
  std::string out = ProcessOutput(h);
  CloseHandle(h);
  if (code != 0) return {};
  return Trimmed(out.substr(0, out.find('\n')));
}

// True tells the caller to treat the launch as done without starting the program. That holds even
// when the record file cannot be opened.
bool RecordOnly(const std::string& program, const std::string& folder) {
  const char* root = std::getenv("VESTRAL_ROOT");
  const char* record = std::getenv("VESTRAL_LAUNCH_RECORD");
  if (!root || !*root || std::strcmp(root, "/") == 0 || !record || !*record) return false;
  if (std::FILE* f = std::fopen(record, "a")) {
    std::fprintf(f, "%s\t%s\n", program.c_str(), folder.c_str());
    std::fclose(f);
  }
  return true;
}

}  // namespace

// The first process with a display is kept as a fallback until one of the wanted session turns up.
// With session 5 wanted, pid 900 of session 2 is held, then pid 1200 of session 5 replaces it and
// ends the search. Without a session id the first one is taken.
bool FindUserSession(uid_t uid, const std::string& sessionId, const std::string& procRoot, DESKTOP_SESSION* out) {
  if (!FillUser(uid, out)) return false;
  std::vector<long> pids;
  if (DIR* d = opendir(procRoot.c_str())) {
    while (dirent* e = readdir(d)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (pid > 0 && end && *end == '\0') pids.push_back(pid);
    }
    closedir(d);
  }
  // Directory order is not defined; sorting makes the choice repeatable, lowest pid first.
  std::sort(pids.begin(), pids.end());
  std::string chosen;
  bool chosenInSession = false;
  for (long pid : pids) {
    const std::string dir = procRoot + "/" + std::to_string(pid);
    uid_t owner = 0;
    if (!RealUidOf(dir, &owner) || owner != uid) continue;
    const std::string env = ReadAll(dir + "/environ");
    if (EnvValue(env, "DISPLAY").empty() && EnvValue(env, "WAYLAND_DISPLAY").empty()) continue;
    const bool inSession = !sessionId.empty() && Trimmed(ReadAll(dir + "/sessionid")) == sessionId;
    if (chosen.empty() || (inSession && !chosenInSession)) {
      chosen = env;
      chosenInSession = inSession;
    }
    if (chosenInSession || sessionId.empty()) break;
  }
  if (chosen.empty()) return false;
  for (const char* const* v = kSessionVars; *v; ++v) {
    const std::string value = EnvValue(chosen, *v);
    if (!value.empty()) out->Env.push_back(std::string(*v) + "=" + value);
  }
  AddDefaults(out);
  return true;
}

bool FindDesktopSession(DESKTOP_SESSION* out) {
  if (geteuid() != 0) {
    // A program of the user starts its programs in its own session.
    if (!FillUser(geteuid(), out)) return false;
    for (const char* const* v = kSessionVars; *v; ++v)
      if (const char* value = std::getenv(*v); value && *value) out->Env.push_back(std::string(*v) + "=" + value);
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    AddDefaults(out);
    return display;
  }
  for (const char* var : {"SUDO_UID", "PKEXEC_UID"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    char* end = nullptr;
    const unsigned long uid = std::strtoul(v, &end, 10);
    // Root as the caller names no desktop user, so the next variable or the active session on the
    // seat decides.
    if (!end || *end || uid == 0) continue;
    // sudo and pkexec keep the caller's login session.
    return FindUserSession(static_cast<uid_t>(uid), Trimmed(ReadAll("/proc/self/sessionid")), "/proc", out);
  }
  const std::string session = FirstLine("loginctl", {"show-seat", "seat0", "--property=ActiveSession", "--value"});
  if (session.empty()) return false;
  const std::string user = FirstLine("loginctl", {"show-session", session, "--property=User", "--value"});
  char* end = nullptr;
  const unsigned long uid = std::strtoul(user.c_str(), &end, 10);
  // Empty text would convert to 0, which is root, so it is refused separately.
  if (user.empty() || !end || *end) return false;
  return FindUserSession(static_cast<uid_t>(uid), session, "/proc", out);
}

// Built from nothing rather than from the caller's environment, so root's own variables do not
// leak into the user's program.
std::vector<std::string> SessionEnvironment(const DESKTOP_SESSION& s) {
  std::vector<std::string> env = {"HOME=" + s.Home, "USER=" + s.User, "LOGNAME=" + s.User, "SHELL=" + s.Shell,
                                  "PATH=/usr/local/bin:/usr/bin:/bin"};
  env.insert(env.end(), s.Env.begin(), s.Env.end());
  if (const char* root = std::getenv("VESTRAL_ROOT"); root && *root) env.push_back(std::string("VESTRAL_ROOT=") + root);
  return env;
}

// True means that the grandchild was forked; a later failure in it, such as a refused folder, does
// not show in the result.
bool StartInSession(const DESKTOP_SESSION& s, const std::string& program, const std::string& folder) {
  if (RecordOnly(program, folder)) return true;
  struct stat st {};
  if (program.empty() || stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Everything the child needs is made before the fork: after it only system calls follow.
  const bool root = geteuid() == 0;
  std::vector<gid_t> groups(64);
  int ngroups = static_cast<int>(groups.size());
  if (root) {
    // When the array is too small the call returns -1 and puts the needed count in ngroups, so a
    // second try with that size follows. On success ngroups is the real number, and the array is
    // cut to it.
    if (getgrouplist(s.User.c_str(), s.Gid, groups.data(), &ngroups) < 0) {
      groups.resize(static_cast<std::size_t>(ngroups));
      if (getgrouplist(s.User.c_str(), s.Gid, groups.data(), &ngroups) < 0) return false;
    }
    groups.resize(static_cast<std::size_t>(ngroups));
  }
  const std::vector<std::string> env = SessionEnvironment(s);
  // The pointers lead into the strings of env, which must stay unchanged until execve.
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  const std::string dir = folder.empty() ? s.Home : folder;
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) return false;

  const pid_t first = fork();
  if (first < 0) {
    close(devnull);
    return false;
  }
  if (first == 0) {
    // A grandchild that nobody waits for, in a session of its own.
    const pid_t second = fork();
    // The middle process exits at once, so the caller's waitpid returns quickly and the grandchild
    // is adopted by another process. Its exit code tells only whether the second fork worked.
    if (second != 0) _exit(second < 0 ? 1 : 0);
    if (setsid() < 0) _exit(1);
    // Groups and gid must change while the process is still root; after setuid it may no longer
    // set them.
    if (root && (setgroups(groups.size(), groups.data()) != 0 || setgid(s.Gid) != 0 || setuid(s.Uid) != 0)) _exit(1);
    // Done after setuid, so the folder is entered with the user's rights.
    if (chdir(dir.c_str()) != 0) _exit(1);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(devnull, 2);
    // Keeps the caller's open files and sockets out of the new program; 0 to 2 already point to
    // /dev/null.
    close_range(3, ~0U, 0);
    execve(program.c_str(), argv, envp.data());
    _exit(127);
  }
  close(devnull);
  int status = 0;
  while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartAsDesktopUser(const std::string& program, const std::string& folder) {
  // Asked before the session search, so recording also works where no desktop session exists.
  if (RecordOnly(program, folder)) return true;
  DESKTOP_SESSION s;
  if (!FindDesktopSession(&s)) return false;
  return StartInSession(s, program, folder);
}
