// Child processes (see process.h). The child is watched through a pidfd, so waits with a
// time-out need no signal handler and a killed id cannot be confused with a new process.
// Captured output is read by one reader thread per child, so a child that writes much
// never blocks on a full pipe while its owner does something else.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include "internal.h"

extern char** environ;

namespace {

// Children whose handles were closed while they ran; reaped whenever we pass by, so
// they do not stay zombies.
std::mutex& OrphanMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<pid_t>& Orphans() {
  static auto* v = new std::vector<pid_t>;
  return *v;
}
void ReapOrphans() {
  std::lock_guard<std::mutex> lock(OrphanMutex());
  auto& v = Orphans();
  v.erase(std::remove_if(v.begin(), v.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }),
          v.end());
}

// The pidfd calls through syscall(): glibc 2.36 declares them without C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int pidfd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

class Process : public KernelObject {
 public:
  Process(pid_t pid, int pidfd, int outFd, int errFd) : pid_(pid), pidfd_(pidfd) {
    if (outFd >= 0 || errFd >= 0) {
      stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      reader_ = std::thread([this, outFd, errFd] { ReadOutput(outFd, errFd); });
    }
  }

  ~Process() override {
    if (!Reap()) {
      std::lock_guard<std::mutex> lock(OrphanMutex());
      Orphans().push_back(pid_);
    }
    FinishCapture();
    CloseFd(pidfd_);
    ReapOrphans();
  }

  DWORD Wait(DWORD ms) override {
    kernel_internal::Deadline deadline(ms);
    for (;;) {
      if (Reap()) {
        FinishCapture();
        return WAIT_OBJECT_0;
      }
      int timeout = -1;
      if (!deadline.Infinite()) {
        struct timespec left;
        deadline.Remaining(&left);
        long long leftMs = static_cast<long long>(left.tv_sec) * 1000 + (left.tv_nsec + 999999) / 1000000;
        if (leftMs <= 0) return WAIT_TIMEOUT;
        timeout = static_cast<int>(std::min<long long>(leftMs, INT_MAX));
      }
      struct pollfd p = {pidfd_, POLLIN, 0};
      if (poll(&p, 1, timeout) < 0 && errno != EINTR) {
        SetLastErrorFromErrno(errno);
        return WAIT_FAILED;
      }
    }
  }

  DWORD ExitCode() {
    if (!Reap()) return STILL_ACTIVE;
    std::lock_guard<std::mutex> lock(mtx_);
    return exitCode_;
  }

  bool Terminate(UINT code) {
    if (Reap()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    std::lock_guard<std::mutex> lock(mtx_);
    if (PidfdKill(pidfd_, SIGKILL) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    terminated_ = true;
    termCode_ = code;
    return true;
  }

  std::string Output(bool errors) {
    std::lock_guard<std::mutex> lock(mtx_);
    return errors ? err_ : out_;
  }

  pid_t Pid() const { return pid_; }

 private:
  // True once the child has ended (reaping it the first time).
  bool Reap() {
    std::lock_guard<std::mutex> lock(mtx_);
    if (exited_) return true;
    siginfo_t info = {};
    if (waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) != 0) {
      if (errno != ECHILD) return false;
      // Reaped behind our back (SIGCHLD ignored, or a waitpid(-1) elsewhere): it ended,
      // with a code nobody can tell.
      exited_ = true;
      exitCode_ = 0xFFFFFFFF;
      return true;
    }
    if (info.si_pid == 0) return false;
    exited_ = true;
    if (info.si_code == CLD_EXITED) {
      exitCode_ = static_cast<DWORD>(info.si_status);
    } else if (terminated_ && info.si_status == SIGKILL) {
      exitCode_ = termCode_;
    } else {
      exitCode_ = 128u + static_cast<DWORD>(info.si_status);
    }
    return true;
  }

  // Stops the reader after it has taken what the pipes hold now, and waits for it.
  void FinishCapture() {
    std::lock_guard<std::mutex> lock(captureMtx_);
    if (!reader_.joinable()) return;
    std::uint64_t one = 1;
    ssize_t n = write(stopFd_, &one, sizeof one);
    (void)n;
    reader_.join();
    CloseFd(stopFd_);
  }

  // Reads until both pipes end or a stop is asked; at a stop, drains what is buffered.
  void ReadOutput(int outFd, int errFd) {
    int fds[2] = {outFd, errFd};
    bool stop = false;
    while (fds[0] >= 0 || fds[1] >= 0) {
      struct pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {stop ? -1 : stopFd_, POLLIN, 0}};
      int rc = poll(p, 3, stop ? 0 : -1);
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0) break;  // drained after a stop (or poll failed)
      if (p[2].revents) stop = true;
      for (int i = 0; i < 2; ++i) {
        if (p[i].revents == 0) continue;
        char buf[4096];
        ssize_t n = read(fds[i], buf, sizeof buf);
        if (n > 0) {
          std::lock_guard<std::mutex> lock(mtx_);
          (i == 1 ? err_ : out_).append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          CloseFd(fds[i]);
        }
      }
    }
    CloseFd(fds[0]);
    CloseFd(fds[1]);
  }

  const pid_t pid_;
  int pidfd_;
  std::mutex mtx_;  // exit state and output
  bool exited_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  bool terminated_ = false;
  UINT termCode_ = 0;
  std::string out_, err_;
  std::mutex captureMtx_;
  int stopFd_ = -1;
  std::thread reader_;
};

// Our environment with the additions: "NAME=value" replaces NAME, "NAME" removes it.
std::vector<std::string> ChildEnv(const std::vector<std::string>& adds) {
  auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string entry = *e;
    bool replaced = std::any_of(adds.begin(), adds.end(), [&](const std::string& a) { return nameOf(a) == nameOf(entry); });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& a : adds) {
    if (a.find('=') != std::string::npos) env.push_back(a);
  }
  return env;
}

std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A relative program path names a file under our folder, not under the child's.
std::string ProgramPath(const std::string& program) {
  if (program[0] == '/' || program.find('/') == std::string::npos) return program;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return program;
  return std::string(cwd) + "/" + program;
}

// The spawn's settings that every child gets: default signal dispositions, an empty
// signal mask, no descriptor above the standard three.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
  }
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
};

struct Pipe {
  int rd = -1, wr = -1;
  ~Pipe() {
    CloseFd(rd);
    CloseFd(wr);
  }
  bool Open() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    rd = p[0];
    wr = p[1];
    fcntl(rd, F_SETFL, O_NONBLOCK);
    return true;
  }
};

// The start of a child that dies with its starter: posix_spawn cannot ask for the parent's
// death signal, so the child is forked and sets it before exec (it survives exec). Between
// fork and exec only async-signal-safe calls; everything is prepared before the fork. A
// failed exec reports its errno through a close-on-exec pipe. Returns 0 or the errno.
int ForkEndingWithParent(pid_t* pid, const std::string& program, bool search, char* const* argv, char* const* envp,
                         const PROCESS_START& ps, int outWr, int errWr) {
  int rep[2];
  if (pipe2(rep, O_CLOEXEC) != 0) return errno;
  const pid_t parent = getpid();
  const char* dir = ps.Dir.empty() ? nullptr : ps.Dir.c_str();
  const pid_t child = fork();
  if (child < 0) {
    const int e = errno;
    close(rep[0]);
    close(rep[1]);
    return e;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the signal was set
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int e = 0;
    if (ps.NullStdin) {
      const int fd = open("/dev/null", O_RDONLY);
      if (fd < 0 || dup2(fd, 0) < 0) e = errno;
      if (fd > 0) close(fd);
    }
    if (!e && outWr >= 0 && dup2(outWr, 1) < 0) e = errno;
    if (!e && errWr >= 0 && dup2(errWr, 2) < 0) e = errno;
    if (!e && dir && chdir(dir) != 0) e = errno;
    if (!e) {
      // Every descriptor above the standard three but the report pipe (close-on-exec).
      if (rep[1] > 3) syscall(SYS_close_range, 3u, static_cast<unsigned>(rep[1] - 1), 0u);
      syscall(SYS_close_range, static_cast<unsigned>(rep[1] + 1), ~0u, 0u);
      if (search) execvpe(program.c_str(), argv, envp);
      else execve(program.c_str(), argv, envp);
      e = errno;
    }
    while (write(rep[1], &e, sizeof e) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  close(rep[1]);
  int e = 0;
  ssize_t n;
  while ((n = read(rep[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  close(rep[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    waitpid(child, nullptr, 0);
    return e;
  }
  *pid = child;
  return 0;
}

}  // namespace

HANDLE StartProcess(const PROCESS_START& ps, DWORD* pPid) {
  ReapOrphans();
  if (ps.Program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string program = ProgramPath(ps.Program);
  std::vector<std::string> argv = {ps.Program};
  argv.insert(argv.end(), ps.Args.begin(), ps.Args.end());
  std::vector<std::string> env = ChildEnv(ps.Env);
  std::vector<char*> cargv = CStrings(argv), cenv = CStrings(env);

  SpawnSetup sp;
  Pipe out, err;
  if ((ps.CaptureOut && !out.Open()) || (ps.CaptureErr && !err.Open())) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  if (ps.NullStdin) posix_spawn_file_actions_addopen(&sp.fa, 0, "/dev/null", O_RDONLY, 0);
  if (ps.CaptureOut) posix_spawn_file_actions_adddup2(&sp.fa, out.wr, 1);
  if (ps.CaptureErr) posix_spawn_file_actions_adddup2(&sp.fa, err.wr, 2);
  if (!ps.Dir.empty()) posix_spawn_file_actions_addchdir_np(&sp.fa, ps.Dir.c_str());
  posix_spawn_file_actions_addclosefrom_np(&sp.fa, 3);

  pid_t pid = 0;
  bool search = program.find('/') == std::string::npos;
  int rc = ps.EndWithParent
               ? ForkEndingWithParent(&pid, program, search, cargv.data(), cenv.data(), ps, out.wr, err.wr)
               : (search ? posix_spawnp : posix_spawn)(&pid, program.c_str(), &sp.fa, &sp.attr, cargv.data(), cenv.data());
  if (rc != 0) {
    SetLastErrorFromErrno(rc);
    return nullptr;
  }
  int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    // Cannot watch it: do not leave it running unwatched.
    int e = errno;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    SetLastErrorFromErrno(e);
    return nullptr;
  }
  fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  CloseFd(out.wr);
  CloseFd(err.wr);
  auto proc = std::make_shared<Process>(pid, pidfd, out.rd, err.rd);
  out.rd = err.rd = -1;  // the reader owns them now
  if (pPid) *pPid = static_cast<DWORD>(pid);
  HANDLE h = InsertHandle(proc, PROCESS_ALL_ACCESS);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL GetExitCodeProcess(HANDLE hProcess, DWORD* lpExitCode) {
  auto p = LookupHandleAs<Process>(hProcess);
  if (!p || !lpExitCode) {
    if (p) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = p->ExitCode();
  return TRUE;
}

DWORD GetProcessId(HANDLE hProcess) {
  auto p = LookupHandleAs<Process>(hProcess);
  return p ? static_cast<DWORD>(p->Pid()) : 0;
}

BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  auto p = LookupHandleAs<Process>(hProcess);
  return p && p->Terminate(uExitCode) ? TRUE : FALSE;
}

std::string ProcessOutput(HANDLE hProcess) {
  auto p = LookupHandleAs<Process>(hProcess);
  return p ? p->Output(false) : std::string();
}

std::string ProcessErrors(HANDLE hProcess) {
  auto p = LookupHandleAs<Process>(hProcess);
  return p ? p->Output(true) : std::string();
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

bool IsProcessAlive(DWORD pid) {
  if (pid == 0 || pid > static_cast<DWORD>(INT_MAX)) return false;
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
