/*
 * Copies built programs into a test's work folder, runs them there as child processes and gathers
 * what they print. A program has to be installed before it is started, because the start builds
 * its path from the same work and folder names and its environment points at the suppressions file
 * written by the install. An open process handle marks a child as started. Stopping, waiting and
 * killing all finish by collecting the captured output and dropping that handle, so the output is
 * complete only afterwards. For the server, a start also waits for a ping reply.
 */
#include "tests/support/e2e/installed_programs.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "platform/base/codepage.h"
#include "tests/prj/server/srv_client.h"
#include "tests/support/lsan/lsan_suppressions.h"

namespace fs = std::filesystem;

namespace e2e {

void InstallProgram(const std::string& work, const std::string& folder, const std::string& bin,
                    const std::vector<std::string>& companions) {
  const fs::path src = bin;
  const fs::path dir = fs::path(work) / folder;
  fs::create_directories(dir);
  fs::copy_file(src, dir / src.filename(), fs::copy_options::overwrite_existing);
  // A companion that was not built is passed over silently, whereas a missing program makes the
  // copy above throw.
  for (const std::string& c : companions)
    if (fs::exists(src.parent_path() / c)) fs::copy_file(src.parent_path() / c, dir / c, fs::copy_options::overwrite_existing);
  for (const char* d : {"Fonts", "Img"})
    if (fs::is_directory(src.parent_path() / d))
      fs::copy(src.parent_path() / d, dir / d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Under the leak checker the child carries the same library suppressions as the tests.
  std::ofstream(dir / "lsan.supp") << kLsanSuppressions;
}

void InstallServer(const std::string& work) { InstallProgram(work, "Server", VESTRAL_SERVER_BIN); }

void InstallWardesk(const std::string& work) {
  InstallProgram(work, "Client", VESTRAL_WARDESK_BIN, {"libSharelet.so", "Tipscan", "libSPL_ASO15.so"});
}

std::vector<std::string> ChildEnv(const std::string& work, const std::string& folder, bool onX) {
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // The paths are joined as plain strings, so work has to end with '/': "/tmp/w/" gives
  // "/tmp/w/root". Options already in LSAN_OPTIONS are kept in front, separated by ':'.
  std::vector<std::string> env = {"VESTRAL_ROOT=" + work + "root",
                                  std::string("LSAN_OPTIONS=") +
                                      (lsan && *lsan ? std::string(lsan) + ":" : std::string()) +
                                      "suppressions=" + work + folder + "/lsan.supp"};
  if (!onX) env.insert(env.begin(), "QT_QPA_PLATFORM=offscreen");
  return env;
}

// ---- Child ---------------------------------------------------------------------------------

Child::~Child() {
  // Kill already closes the handle, and Close then does nothing; Close alone serves a child that
  // ended but was never waited for.
  if (Running()) Kill();
  Close();
}

bool Child::Start(const std::string& work, const std::string& folder, const std::string& program,
                  const std::vector<std::string>& extraEnv, bool onX) {
  PROCESS_START ps;
  ps.Program = work + folder + "/" + program;
  ps.Env = ChildEnv(work, folder, onX);
  ps.Env.insert(ps.Env.end(), extraEnv.begin(), extraEnv.end());
  return Start(std::move(ps));
}

bool Child::Start(PROCESS_START ps) {
  // Takes in the output of an earlier run that has ended before its handle is replaced.
  Close();
  ps.CaptureOut = ps.CaptureErr = true;
  ps.NullStdin = true;
  h_ = StartProcess(ps, &pid_);
  return h_ != nullptr;
}

DWORD Child::ExitCode() const {
  DWORD code = 0;
  // 0 also stands for no child or a failed query, so it proves a normal end only for a child known
  // to have been started.
  if (!h_ || !GetExitCodeProcess(h_, &code)) return 0;
  return code;
}

bool Child::Running() const { return h_ && ExitCode() == STILL_ACTIVE; }

DWORD Child::Stop() {
  // pid_ keeps its number after Close, so this test keeps the signal from going to the process of
  // a finished run.
  if (!h_) return 0;
  ::kill(static_cast<pid_t>(pid_), SIGTERM);
  return Wait(kStopMs);
}

DWORD Child::Wait(DWORD ms) {
  if (!h_) return 0;
  if (WaitForSingleObject(h_, ms) != WAIT_OBJECT_0) {
    ADD_FAILURE() << "process " << pid_ << " did not end within " << ms << " ms";
    TerminateProcess(h_, 128 + SIGKILL);
    // The second wait lets the kill take effect, so that ExitCode gives 137 (128 + 9) and Close
    // finds an ended process to read.
    WaitForSingleObject(h_, kStopMs);
  }
  // Read before Close, which clears h_ and would make ExitCode return 0.
  const DWORD code = ExitCode();
  Close();
  return code;
}

void Child::Kill() {
  if (!h_) return;
  TerminateProcess(h_, 128 + SIGKILL);
  WaitForSingleObject(h_, kStopMs);
  Close();
}

void Child::Close() {
  if (!h_) return;
  // Has to come before CloseHandle, as the output is fetched through the handle. It is appended,
  // so several runs add up, each with its standard output ahead of its errors.
  if (ExitCode() != STILL_ACTIVE) output_ += ProcessOutput(h_) + ProcessErrors(h_);
  CloseHandle(h_);
  h_ = nullptr;
}

// ---- ServerChild ---------------------------------------------------------------------------

::testing::AssertionResult ServerChild::Start(const std::string& work) {
  if (!Child::Start(work, "Server", "Server"))
    return ::testing::AssertionFailure() << "Server did not start: " << GetLastError();
  srvtest::TestClient pinger(1);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
  while (std::chrono::steady_clock::now() < end) {
    // Looked at on every pass, so a server that dies early fails the test at once and not after
    // the whole of kStartMs.
    if (!Running()) return ::testing::AssertionFailure() << "Server ended at start with " << ExitCode();
    MSSG_PING ping = srvtest::Rqst<MSSG_PING>(MSSG_TYPE_PING);
    // Sent anew on each pass, since a ping that goes out before the server listens gets no reply.
    pinger.Send(ping, SRV_DATA_EXCH_PORT);
    std::optional<std::string> r = pinger.Recv(250);
    // Only a bare header with 15 in byte 5 counts; another reply is ignored and the loop goes on.
    if (r && r->size() == sizeof(MSSG_HDR) && static_cast<BYTE>((*r)[5]) == 15) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "Server does not answer on " << SRV_DATA_EXCH_PORT;
}

// ---- logs ------------------------------------------------------------------------------------

void PrintLogs(const std::string& work, const std::string& prefix, const std::string& output, int lines) {
  std::vector<fs::path> logs;
  std::error_code ec;
  // With ec a missing Log folder gives no entries and no exception. rfind from position 0 matches
  // only at the start of the name, so an empty prefix takes every file.
  for (const auto& e : fs::directory_iterator(work + "Log", ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) logs.push_back(e.path());
  std::sort(logs.begin(), logs.end(),
            [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
  for (const fs::path& p : logs) {
    std::ifstream f(p, std::ios::binary);
    const std::string text = Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
    std::deque<std::string> tail;
    std::size_t b = 0;
    while (b < text.size()) {
      std::size_t e = text.find('\n', b);
      // A last line without a newline is still kept: "a\nb" gives "a" and "b", while a newline at
      // the very end adds no empty line.
      if (e == std::string::npos) e = text.size();
      tail.push_back(text.substr(b, e - b));
      if (static_cast<int>(tail.size()) > lines) tail.pop_front();
      b = e + 1;
    }
    std::cerr << "---- tail of " << p.string() << "\n";
    for (const std::string& l : tail) std::cerr << l << "\n";
  }
  if (!output.empty()) std::cerr << "---- output\n" << output << "\n";
}

}  // namespace e2e
