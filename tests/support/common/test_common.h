// Pieces every file-writing test fixture needs: a fresh temporary folder and its removal,
// the fixed zone without daylight saving that the date tests assume, local times as clock
// milliseconds, whole files as bytes, the log pointed at (and opened in) a folder of the
// test and read back from it, and a clock that skips the long waits. Header only; include it as
// "tests/support/common/test_common.h" from a test that links vst_funct (the log).
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/log.h"

namespace vsttest {

namespace fs = std::filesystem;

// True once done() holds, looked at every everyMs for at most ms (between(), when given, runs
// before each pause: a window test pumps its events there); a last look after the bound.
template <class F>
bool WaitUntil(F done, int ms, int everyMs = 50, const std::function<void()>& between = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
  }
  return done();
}

// UTC+3 all year, so that local times in the tests never meet a clock change.
inline void UseTestZone() {
  setenv("TZ", "MSK-3", 1);
  tzset();
}

// Milliseconds since 1970 of a local date and time, for ManualClock::SetUtcMs.
inline std::int64_t LocalMs(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  return MkTime64(st) * 1000 + ms;
}

// A new folder from a mkdtemp pattern ("/tmp/vst_log_XXXXXX"); "" when none could be made.
inline std::string MakeTempDir(const std::string& pattern) {
  std::string buf = pattern;
  return mkdtemp(buf.data()) ? buf : std::string();
}

// Removes the folder with all it holds; a folder already gone is no failure.
inline void RemoveDir(const fs::path& dir) {
  std::error_code ec;
  if (!dir.empty()) fs::remove_all(dir, ec);
}

// A UDP port free on every local address, for a test's server or listening socket (bound
// to 0.0.0.0 or any 127.0.0.N). Taken outside the kernel's range for port-0 binds, so a client or simulator
// socket cannot be given it after this returns, and claimed for this process among the
// tests of this user (an abstract local socket held to the process's end), so parallel
// tests never pick the same one. 0 when none is found.
inline int FreeUdpPort() {
  int lo = 32768, hi = 60999;
  if (std::FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
    if (std::fscanf(f, "%d %d", &lo, &hi) != 2) lo = 32768, hi = 60999;
    std::fclose(f);
  }
  const bool below = lo - 10000 >= 2000;
  const int first = below ? 10000 : hi + 1, count = below ? lo - 10000 : 65535 - hi;
  if (count <= 0) return 0;
  static std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  for (int i = 0; i < 2000; ++i) {
    const int port = first + static_cast<int>(rng() % static_cast<unsigned>(count));
    const int claim = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (claim < 0) return 0;
    sockaddr_un u{};
    u.sun_family = AF_UNIX;
    const int len = std::snprintf(u.sun_path + 1, sizeof u.sun_path - 1, "vestral-test.%u.port%d", ::getuid(), port);
    if (::bind(claim, reinterpret_cast<sockaddr*>(&u), static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len)) != 0) {
      ::close(claim);
      continue;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0) ::close(s);
    if (free) return port;  // the claim stays open until the process ends
    ::close(claim);
  }
  return 0;
}

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes the file whole, making its folders first.
inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

// A fresh log state writing into `folder` (made if missing); with a name the log file is
// opened there at once, without a date in its name.
inline void LogInto(const fs::path& folder, const WCHAR* name = nullptr) {
  LogResetState();
  std::error_code ec;
  fs::create_directories(folder, ec);
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(folder.string() + "/"));
  if (name) LogOpen(name, false);
}

// What the log files in `folder` hold, as UTF-8 (the log writes Windows-1251).
inline std::string LogFolderText(const fs::path& folder) {
  std::string all;
  for (const auto& e : fs::directory_iterator(folder)) all += ReadBytes(e.path());
  return Utf8FromCp1251(all);
}

// How many times `what` stands in `text` (overlapping ones each count).
inline std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Real time and real waits, as the system clock keeps them: the base of test clocks that
// change one thing of it.
class RealTimeClock : public Clock {
 public:
  std::int64_t NowUtcMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  std::uint64_t MonotonicMs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
  void SleepMs(DWORD ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// Real time, but waits of 1 s and more (port settling, device restarts) return at once,
// while short ones (serial line pauses, pacing) are real. Counts every requested wait.
class FastSleepClock : public RealTimeClock {
 public:
  void SleepMs(DWORD ms) override {
    slept += ms;
    if (ms < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  std::atomic<std::uint64_t> slept{0};  // every requested wait, long ones included
};

// While it lives, no file of this process grows past `bytes` (the soft file-size limit):
// a write that would is cut short there, then fails, as on a full disk (SIGXFSZ ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
};

}  // namespace vsttest
