// Process start from an argument vector: arguments arrive unchanged, output is collected,
// environment additions and the working folder apply, waits time out, exit codes and
// termination are reported, nothing but the standard streams is inherited.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include "kernel_test_util.h"

namespace {

std::vector<std::string> SplitNul(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string RunCaptured(const PROCESS_START& ps, DWORD* exitCode = nullptr) {
  HANDLE h = StartProcess(ps);
  EXPECT_NE(h, nullptr);
  if (!h) return {};
  DWORD code = kt::ExitCodeAfterWait(h);
  if (exitCode) *exitCode = code;
  std::string out = ProcessOutput(h);
  CloseHandle(h);
  return out;
}

PROCESS_START Child(std::vector<std::string> args) {
  PROCESS_START ps;
  ps.Program = kt::ChildPath();
  ps.Args = std::move(args);
  ps.CaptureOut = true;
  ps.NullStdin = true;
  return ps;
}

// No shell, no re-quoting: what a command line would split, join or expand stays as is.
TEST(Process, ArgumentsArriveUnchanged) {
  std::vector<std::string> args = {
      "two words", "\"quoted\"", "it's", "", "Кириллица в пути", "C:\\Program Files\\x", "*", "$HOME",
      "; rm -rf /", "tab\there", "trailing\\", "\\\"", "-run", " ",
  };
  std::vector<std::string> withCmd = {"echo-args"};
  withCmd.insert(withCmd.end(), args.begin(), args.end());
  DWORD code = 1;
  EXPECT_EQ(SplitNul(RunCaptured(Child(withCmd), &code)), args);
  EXPECT_EQ(code, 0u);
}

// Output larger than a pipe holds is collected whole, the two streams apart, and the
// exit code is the child's.
TEST(Process, CapturesBothStreamsAndExitCode) {
  PROCESS_START ps = Child({"write-out", "1000000"});
  ps.CaptureErr = true;
  HANDLE h = StartProcess(ps);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kt::ExitCodeAfterWait(h), 7u);
  EXPECT_EQ(ProcessOutput(h), std::string(1000000, 'x'));
  EXPECT_EQ(ProcessErrors(h), "err");
  CloseHandle(h);
}

// Additions replace or remove variables of our environment (the way a password reaches
// a tool without a command line); the child starts in the folder given.
TEST(Process, EnvironmentAdditionsAndWorkingFolder) {
  setenv("VST_KERNEL_REPLACED", "old", 1);
  setenv("VST_KERNEL_REMOVED", "here", 1);
  struct Case {
    std::string var;
    std::string expect;
  } cases[] = {{"VST_KERNEL_NEW", "значение с пробелом"}, {"VST_KERNEL_REPLACED", "new=still value"},
               {"VST_KERNEL_REMOVED", "<unset>"}, {"VST_KERNEL_UNTOUCHED", "kept"}};
  setenv("VST_KERNEL_UNTOUCHED", "kept", 1);
  for (const auto& c : cases) {
    PROCESS_START ps = Child({"env", c.var});
    ps.Env = {"VST_KERNEL_NEW=значение с пробелом", "VST_KERNEL_REPLACED=new=still value", "VST_KERNEL_REMOVED"};
    EXPECT_EQ(RunCaptured(ps), c.expect) << c.var;
  }

  kt::TempRoot dir;
  PROCESS_START ps = Child({"cwd"});
  ps.Dir = dir.Path();
  EXPECT_EQ(RunCaptured(ps), std::filesystem::canonical(dir.Path()).string());
}

// A path names one file; only a bare name is looked up in PATH (as the tools are).
TEST(Process, ProgramPathOrNameInPath) {
  for (const char* missing : {"/nonexistent/vestral/Tipscan", "Client/Tipscan", "vst-no-such-tool"}) {
    PROCESS_START ps;
    ps.Program = missing;
    ps.Args = {"-run"};
    EXPECT_EQ(StartProcess(ps), nullptr) << missing;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << missing;
  }
  PROCESS_START ps;
  ps.Program = "true";
  HANDLE h = StartProcess(ps);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kt::ExitCodeAfterWait(h), 0u);
  CloseHandle(h);

  // A relative path is ours, not the child's folder's.
  kt::TempRoot dir;
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(std::filesystem::path(kt::ChildPath()).parent_path());
  PROCESS_START rel = Child({"cwd"});
  rel.Program = "./kernel_child";
  rel.Dir = dir.Path();
  EXPECT_EQ(RunCaptured(rel), std::filesystem::canonical(dir.Path()).string());
  std::filesystem::current_path(here);
}

// A wait times out while the child runs; termination ends it with the code given.
TEST(Process, WaitTimesOutThenTerminateEndsIt) {
  DWORD pid = 0;
  PROCESS_START ps = Child({"sleep"});
  HANDLE h = StartProcess(ps, &pid);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetProcessId(h), pid);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 150), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(IsProcessAlive(pid));

  EXPECT_TRUE(TerminateProcess(h, 42));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_FALSE(TerminateProcess(h, 1));  // already ended
  CloseHandle(h);
  EXPECT_FALSE(IsProcessAlive(pid));
}

// A descriptor of ours without close-on-exec does not leak into the child.
TEST(Process, ChildInheritsOnlyStandardStreams) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 3);
  EXPECT_EQ(RunCaptured(Child({"fds"})), "0");
  close(fd);
}

}  // namespace
