// The other process of the kernel tests: takes, holds, sets or reports what a test asks,
// then ends the way the test needs (normally, without releasing, or killed by the test).
#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/base/clock.h"
#include "platform/kernel/instance_mark.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/named_mutex.h"
#include "platform/kernel/process.h"
#include "platform/kernel/shared_memory.h"

namespace {

void SignalReady(const char* name) {
  HANDLE h = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  if (!h || !SetEvent(h)) std::exit(90);
  CloseHandle(h);
}

[[noreturn]] void SleepForever() {
  for (;;) pause();
}

int CountInheritedFds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) ++n;
  }
  closedir(d);
  return n;
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc < 2) return 99;
  std::string cmd = argv[1];

  // mutex-hold NAME READY: take the mutex twice (recursion), report, wait to be killed.
  // mutex-exit NAME READY: the same, then end normally without releasing.
  if ((cmd == "mutex-hold" || cmd == "mutex-exit") && argc == 4) {
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0 || WaitForSingleObject(m, 0) != WAIT_OBJECT_0) return 2;
    SignalReady(argv[3]);
    if (cmd == "mutex-exit") return 3;
    SleepForever();
  }
  // mutex-churn NAME READY MS CPU: on that processor only, take the mutex, report, then for
  // MS ms hold it 20 ms at a time and take it again right after each release (a polling
  // loop); 0 at the end.
  if (cmd == "mutex-churn" && argc == 6) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(std::atoi(argv[5]), &cpus);
    if (sched_setaffinity(0, sizeof cpus, &cpus) != 0) return 5;
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, 5000) != WAIT_OBJECT_0) return 2;
    SignalReady(argv[3]);
    const DWORD end = GetTickCount() + static_cast<DWORD>(std::atol(argv[4]));
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
      Sleep(20);
      if (!ReleaseMutex(m) || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 4;
    }
    ReleaseMutex(m);
    return 0;
  }
  // mutex-wait NAME READY: report, then wait for the mutex (the test kills it meanwhile).
  if (cmd == "mutex-wait" && argc == 4) {
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m) return 2;
    SignalReady(argv[3]);
    WaitForSingleObject(m, INFINITE);
    SleepForever();
  }
  // event-wait NAME: wait for the event; 0 when it came.
  if (cmd == "event-wait" && argc == 3) {
    HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!e) return 2;
    return WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0 ? 0 : 1;
  }
  // event-set NAME...: set each event, in the order given.
  if (cmd == "event-set" && argc >= 3) {
    for (int i = 2; i < argc; ++i) {
      HANDLE e = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[i]);
      if (!e || !SetEvent(e)) return 2;
      CloseHandle(e);
    }
    return 0;
  }
  // as-user UID GID COMMAND...: the command as that user with that one group (root only).
  if (cmd == "as-user" && argc >= 5) {
    const gid_t gid = static_cast<gid_t>(std::atoi(argv[3]));
    if (setgroups(1, &gid) != 0 || setgid(gid) != 0 || setuid(static_cast<uid_t>(std::atoi(argv[2]))) != 0) return 91;
    return Run(argc - 3, argv + 3);
  }
  // mark-try NAME: hold the instance mark until killed, or end at once: 3 when another holds
  // it, 4 when it cannot be had otherwise.
  if (cmd == "mark-try" && argc == 3) {
    if (!CreateInstanceMark(argv[2])) return GetLastError() == ERROR_ALREADY_EXISTS ? 3 : 4;
    SleepForever();
  }
  // mark-hold NAME READY: hold the instance mark until killed.
  if (cmd == "mark-hold" && argc == 4) {
    if (!CreateInstanceMark(argv[2])) return 2;
    SignalReady(argv[3]);
    SleepForever();
  }
  // blk-fill NAME BYTE: fill the existing shared block with BYTE.
  if (cmd == "blk-fill" && argc == 4) {
    void* p = nullptr;
    DWORD size = 0;
    if (!OpenSharedBlock(argv[2], &p, &size)) return 2;
    std::memset(p, std::atoi(argv[3]), size);
    return 0;
  }
  // echo-args ARG...: each argument followed by a NUL byte.
  if (cmd == "echo-args") {
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
    return 0;
  }
  // env NAME: the value, or "<unset>".
  if (cmd == "env" && argc == 3) {
    const char* v = std::getenv(argv[2]);
    std::fputs(v ? v : "<unset>", stdout);
    return 0;
  }
  if (cmd == "cwd") {
    char buf[4096];
    std::fputs(getcwd(buf, sizeof buf) ? buf : "?", stdout);
    return 0;
  }
  // write-out N: N bytes 'x' on standard output, "err" on standard error, exit code 7.
  if (cmd == "write-out" && argc == 3) {
    std::string s(static_cast<std::size_t>(std::atol(argv[2])), 'x');
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputs("err", stderr);
    return 7;
  }
  if (cmd == "fds") {
    std::printf("%d", CountInheritedFds());
    return 0;
  }
  // start-sleeper 0|1: start another of us sleeping, ending with us (1) or not (0); print
  // its process id and wait to be killed.
  if (cmd == "start-sleeper" && argc == 3) {
    PROCESS_START ps;
    ps.Program = "/proc/self/exe";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) ps.Program.assign(self, static_cast<std::size_t>(n));
    ps.Args = {"sleep"};
    ps.NullStdin = true;
    ps.EndWithParent = std::strcmp(argv[2], "1") == 0;
    DWORD pid = 0;
    if (!StartProcess(ps, &pid)) return 91;
    std::printf("%u\n", pid);
    std::fflush(stdout);
    SleepForever();
  }
  if (cmd == "sleep") SleepForever();
  return 99;
}

int main(int argc, char** argv) { return Run(argc, argv); }
