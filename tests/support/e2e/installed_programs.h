// The installed programs in an end-to-end test: the built Server and Wardesk copied into
// <work>/Server and <work>/Client of a test's work folder (each takes the parent of its own
// folder as its work folder), started there as child processes and stopped as an operator
// stops them (SIGTERM). Link vst_test_e2e; the work folder is the test engine's
// (FbTestEngine::Work(), with a trailing '/').
//   e2e::InstallServer(work_);
//   e2e::ServerChild srv;
//   ASSERT_TRUE(srv.Start(work_));   // answers PING on 5001
//   ...
//   EXPECT_EQ(srv.Stop(), 0u);       // its exit code; its output in srv.Output()
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/process.h"

namespace e2e {

inline constexpr DWORD kStartMs = 120000;  // Server's first start updates the schema
inline constexpr DWORD kStopMs = 30000;

// <work>/Server: Server with its fonts and pictures beside it.
void InstallServer(const std::string& work);
// <work>/Client: Wardesk with its fonts and pictures, Sharelet (without which it does not
// start), Tipscan and the scanner library.
void InstallWardesk(const std::string& work);
// Any built program into <work>/<folder>, with the fonts, pictures and the given companions
// found beside it, and the leak checker's suppressions for the child (lsan.supp).
void InstallProgram(const std::string& work, const std::string& folder, const std::string& bin,
                    const std::vector<std::string>& companions = {});

// The environment of a program started from <work>/<folder>: the offscreen platform (unless
// onX: then the test's own DISPLAY and platform stay), the installation's root
// <work>root, and the suppressions file of its folder.
std::vector<std::string> ChildEnv(const std::string& work, const std::string& folder, bool onX = false);

// A program of the installation run as a child, its output collected.
class Child {
 public:
  Child() = default;
  ~Child();  // a child still running is killed
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts <work>/<folder>/<program> with ChildEnv (and the extra variables); false with the
  // last error set when it did not start.
  bool Start(const std::string& work, const std::string& folder, const std::string& program,
             const std::vector<std::string>& extraEnv = {}, bool onX = false);
  // Starts the child as given (its output collected here).
  bool Start(PROCESS_START ps);
  // SIGTERM, then SIGKILL (a test failure) when it has not ended within kStopMs; its exit
  // code (128 + 9 after the kill). 0 when none runs.
  DWORD Stop();
  // Waits for the end by itself: its exit code; after ms a test failure and SIGKILL.
  DWORD Wait(DWORD ms);
  // SIGKILL, as a crash ends it; waits for the end.
  void Kill();
  bool Started() const { return h_ != nullptr; }  // started and not yet stopped or killed
  bool Running() const;  // started and not yet ended
  DWORD ExitCode() const;  // STILL_ACTIVE while it runs
  DWORD Pid() const { return pid_; }
  // What it wrote to its standard output and error, of every run so far.
  const std::string& Output() const { return output_; }

 private:
  void Close();
  HANDLE h_ = nullptr;
  DWORD pid_ = 0;
  std::string output_;
};

// Server of <work>/Server (InstallServer) as a child.
class ServerChild : public Child {
 public:
  // Starts it and waits (kStartMs at most) until it answers a PING on 5001.
  ::testing::AssertionResult Start(const std::string& work);
};

// The tails (the last `lines` lines) of the logs in <work>/Log whose names begin with
// `prefix`, oldest first, in UTF-8, then the output: what a failed case prints.
void PrintLogs(const std::string& work, const std::string& prefix = "", const std::string& output = "",
               int lines = 80);

}  // namespace e2e
