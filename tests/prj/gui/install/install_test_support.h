// Pieces the tests of Install's and UnInstall's dialogs share: a test root with the known
// folders, the program file placed in <root>/setup/, the launcher's record, the message-box
// recorder on the toolkit's box, and a clock whose waits on the GUI thread take no time.
#pragma once

#include <gtest/gtest.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/installer/inst.h"
#include "prj/installer/instlog.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/prj/installer/mark_holder.h"
#include "tests/prj/installer/setup_test_support.h"
#include "tests/support/common/test_common.h"

namespace insttest {

using namespace setuptest;

// Real time, except that a wait on the GUI thread returns at once and moves the clock on by
// its length (the pauses of the sequences and the running check's retries).
class JumpClock : public Clock {
 public:
  std::int64_t NowUtcMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
               .count() +
           static_cast<std::int64_t>(offset_.load());
  }
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count()) +
           offset_.load();
  }
  void SleepMs(DWORD ms) override {
    if (ui::IsGuiThread()) {
      offset_ += ms;
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
  }

 private:
  std::atomic<std::uint64_t> offset_{0};
};

// A test root: VESTRAL_ROOT, the known folders, TMPDIR, the program file <root>/setup/<name>
// and the launcher's record.
class RootTest : public InTempDir {
 protected:
  explicit RootTest(const char* program) : program_(program) {}
  void SetUp() override {
    InTempDir::SetUp();
    setenv("VESTRAL_ROOT", dir_.c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
    setenv("VESTRAL_LAUNCH_RECORD", (dir_ / "launches").c_str(), 1);
    for (const char* d : {"tmp", "var/lib", "opt", "usr/share/applications", "setup"}) fs::create_directories(dir_ / d);
    OverrideModuleFilePath((dir_ / "setup" / program_).string());
    LogResetState();
    ui_test::ResetModals();
    SetClock(&clock_);
  }
  void TearDown() override {
    SetClock(nullptr);
    FinishDllLog();
    CloseRunMarks();
    RunCheckPassed = false;
    LogResetState();
    OverrideModuleFilePath("");
    for (const char* v : {"VESTRAL_ROOT", "TMPDIR", "VESTRAL_LAUNCH_RECORD"}) unsetenv(v);
    InTempDir::TearDown();
  }
  std::string D() const { return (dir_ / "var/lib/VESTRAL_ACS").string() + "/"; }
  std::string P() const { return (dir_ / "opt/VESTRAL_ACS").string() + "/"; }
  fs::path Setup() const { return dir_ / "setup"; }
  // The programs the launcher was asked to start, "<program>\t<folder>" lines.
  std::string Launches() const { return ReadAll(dir_ / "launches"); }
  // The copies of the library loaded into this process so far (each load adds one).
  static int LoadedLibraries() {
    int n = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
          const std::string name = info->dlpi_name ? info->dlpi_name : "";
          if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bcl") == 0) ++*static_cast<int*>(count);
          return 0;
        },
        &n);
    return n;
  }
  // The program's logs beside the program file (UTF-8), and their names.
  std::vector<std::string> LogNames() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(Setup()))
      if (e.path().extension() == ".log") v.push_back(e.path().filename().string());
    return v;
  }
  std::string LogText(const std::string& name) const { return Utf8FromCp1251(ReadAll(Setup() / name)); }
  // "kind|text|hint" of each box shown.
  static std::vector<std::string> Boxes(const ui_test::MessageBoxRecorder& rec) {
    std::vector<std::string> v;
    for (const ui_test::BoxRecord& r : rec.Records())
      v.push_back(std::to_string(r.kind) + "|" + Utf8FromUtf16(r.text) + "|" + Utf8FromUtf16(r.hint));
    return v;
  }

  const char* program_;
  JumpClock clock_;
};

// The time of a log line (seconds since midnight) holding `text`; -1 when none does.
inline long LineTime(const std::string& log, const std::string& text) {
  std::size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  const std::size_t start = log.rfind('\n', at);
  const std::string line = log.substr(start == std::string::npos ? 0 : start + 1, at - start);
  std::smatch m;
  if (!std::regex_search(line, m, std::regex("(\\d\\d):(\\d\\d):(\\d\\d)"))) return -1;
  return (std::stol(m[1]) * 60 + std::stol(m[2])) * 60 + std::stol(m[3]);
}

}  // namespace insttest
