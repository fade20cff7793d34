// A helper process (kernel_child) that takes an instance mark and holds it until it is
// ended: the running program of the running-program check.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/kernel/instance_mark.h"
#include "platform/kernel/process.h"

namespace setuptest {

inline std::string KernelChild() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kernel_child").string();
}

// A process holding (or trying to take) a mark.
class MarkHolder {
 public:
  explicit MarkHolder(const char* mark) {
    PROCESS_START ps;
    ps.Program = KernelChild();
    ps.Args = {"mark-try", mark};
    ps.NullStdin = true;
    h_ = StartProcess(ps);
    EXPECT_NE(h_, nullptr);
    for (int i = 0; i < 500 && !InstanceMarkHeld(mark) && Running(); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~MarkHolder() { End(); }
  bool Running() { return h_ && WaitForSingleObject(h_, 0) != WAIT_OBJECT_0; }
  DWORD ExitCode() {
    WaitForSingleObject(h_, 10000);
    DWORD code = 0;
    GetExitCodeProcess(h_, &code);
    return code;
  }
  void End() {
    if (!h_) return;
    TerminateProcess(h_, 9);
    WaitForSingleObject(h_, 10000);
    CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace setuptest
