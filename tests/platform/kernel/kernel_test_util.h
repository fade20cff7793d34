// Shared pieces of the kernel tests: unique object names, the child helper, a temporary root.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>
#include "platform/kernel/named_event.h"
#include "platform/kernel/process.h"

namespace kt {

// A name no other test (or parallel run) uses: "Global\vst-test-<pid>-<n>-<tag>".
inline std::string UniqueName(const std::string& tag) {
  static std::atomic<int> n{0};
  return "Global\\vst-test-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "-" + tag;
}

// The helper program, built next to the test binaries.
inline std::string ChildPath() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kernel_child").string();
}

inline HANDLE StartChild(const std::vector<std::string>& args, bool capture = false) {
  PROCESS_START ps;
  ps.Program = ChildPath();
  ps.Args = args;
  ps.CaptureOut = capture;
  ps.NullStdin = true;
  HANDLE h = StartProcess(ps);
  EXPECT_NE(h, nullptr) << "cannot start " << ps.Program << ": " << GetLastError();
  return h;
}

inline DWORD ExitCodeAfterWait(HANDLE proc, DWORD ms = 10000) {
  if (WaitForSingleObject(proc, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = 0;
  GetExitCodeProcess(proc, &code);
  return code;
}

// An auto-reset event the child sets when it has done its part.
struct ReadyEvent {
  std::string name = UniqueName("ready");
  HANDLE h = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
  ~ReadyEvent() { CloseHandle(h); }
  bool Wait(DWORD ms = 10000) { return WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

// A temporary VESTRAL_ROOT for one test, removed afterwards.
class TempRoot {
 public:
  TempRoot() {
    char tmpl[] = "/tmp/vst-kernel-XXXXXX";
    const char* p = mkdtemp(tmpl);
    path_ = p ? p : "";
    EXPECT_FALSE(path_.empty());
    setenv("VESTRAL_ROOT", path_.c_str(), 1);
  }
  ~TempRoot() {
    unsetenv("VESTRAL_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace kt
