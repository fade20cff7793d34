// Process start from an argument vector: arguments arrive unchanged, output is collected,
// environment additions and the working folder apply, waits time out, exit codes and
// termination are reported, nothing but the standard streams is inherited.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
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
// exit code is the child's; also of a child that ends with its parent.
TEST(Process, CapturesBothStreamsAndExitCode) {
  for (bool endWithParent : {false, true}) {
    PROCESS_START ps = Child({"write-out", "1000000"});
    ps.CaptureErr = true;
    ps.EndWithParent = endWithParent;
    HANDLE h = StartProcess(ps);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kt::ExitCodeAfterWait(h), 7u) << endWithParent;
    EXPECT_EQ(ProcessOutput(h), std::string(1000000, 'x')) << endWithParent;
    EXPECT_EQ(ProcessErrors(h), "err") << endWithParent;
    CloseHandle(h);
  }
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
  for (bool endWithParent : {false, true})
    for (const char* missing : {"/nonexistent/vestral/Tipscan", "Client/Tipscan", "vst-no-such-tool"}) {
      PROCESS_START ps;
      ps.Program = missing;
      ps.Args = {"-run"};
      ps.EndWithParent = endWithParent;
      EXPECT_EQ(StartProcess(ps), nullptr) << missing << endWithParent;
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << missing << endWithParent;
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

// A child started to end with its parent gets what any child gets (arguments, environment,
// folder, only the standard descriptors; the streams and the missing-program error are
// checked above for both kinds) ...
TEST(Process, ChildEndingWithParentStartsLikeAnyOther) {
  kt::TempRoot dir;
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"echo-args", "two words", "", "Кириллица"}, std::string("two words") + '\0' + '\0' + "Кириллица" + '\0'},
      {{"env", "VST_KERNEL_NEW"}, "значение"},
      {{"cwd"}, std::filesystem::canonical(dir.Path()).string()},
      {{"fds"}, "0"},
  };
  int fd = open("/dev/null", O_RDONLY);  // without close-on-exec: must not reach the child
  for (const Case& c : cases) {
    PROCESS_START ps = Child(c.args);
    ps.EndWithParent = true;
    ps.Env = {"VST_KERNEL_NEW=значение"};
    ps.Dir = dir.Path();
    EXPECT_EQ(RunCaptured(ps), c.out) << c.args[0];
  }
  close(fd);
}

// ... and is killed when its parent is killed; any other child outlives it.
TEST(Process, ChildEndingWithParentDiesWithIt) {
  auto ended = [](pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
  };
  for (bool endWithParent : {true, false}) {
    HANDLE parent = StartProcess(Child({"start-sleeper", endWithParent ? "1" : "0"}));
    ASSERT_NE(parent, nullptr);
    std::string out;
    for (int i = 0; i < 1000 && out.find('\n') == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      out = ProcessOutput(parent);
    }
    const pid_t sleeper = static_cast<pid_t>(std::atoi(out.c_str()));
    ASSERT_GT(sleeper, 0) << out;
    EXPECT_FALSE(ended(sleeper));
    EXPECT_TRUE(TerminateProcess(parent, 9));
    EXPECT_EQ(WaitForSingleObject(parent, 10000), WAIT_OBJECT_0);
    CloseHandle(parent);
    bool gone = ended(sleeper);
    for (int i = 0; i < (endWithParent ? 500 : 50) && !gone; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gone = ended(sleeper);
    }
    EXPECT_EQ(gone, endWithParent) << (endWithParent ? "still runs" : "ended with its parent");
    if (!gone) kill(sleeper, SIGKILL);
  }
}

}  // namespace
