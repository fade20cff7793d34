// Object names, deadlines and futexes shared by the kernel objects of this folder.
#include "internal.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/base/lasterror.h"

namespace kernel_internal {

namespace {
// NAME_MAX of /dev/shm minus the leading '/'.
constexpr std::size_t kMaxShmName = 255;
}  // namespace

// Strips one prefix at most, matching case exactly: "Global\Local\x" becomes "Local\x". A null
// name gives an empty string.
std::string BareName(const char* winName) {
  std::string s = winName ? winName : "";
  for (const char* prefix : {"Global\\", "Local\\"}) {
    std::size_t n = std::strlen(prefix);
    if (s.compare(0, n, prefix) == 0) return s.substr(n);
  }
  return s;
}

std::string EncodedName(const std::string& bare) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps c >> 4 within 0..15 for bytes above 127. '%' is itself encoded, as
  // %25, so an escape can't be confused with a literal name.
  for (unsigned char c : bare) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '.' || c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // "." and ".." are not names of files.
  if (out == "." || out == "..") out = "%2E" + out.substr(1);
  return out;
}

std::string RootTag() {
  const char* root = std::getenv("VESTRAL_ROOT");
  if (root == nullptr) return {};
  std::string r = root;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (r.empty() || r == "/") return {};
  std::uint32_t h = 2166136261u;  // FNV-1a
  // The product wraps modulo 2^32, as the hash needs. Trailing slashes are gone by now, so
  // "/srv/t" and "/srv/t/" share one tag.
  for (unsigned char c : r) h = (h ^ c) * 16777619u;
  char tag[16];
  std::snprintf(tag, sizeof tag, ".r%08x", h);
  return tag;
}

std::string ShmName(const char* kind, const char* winName) {
  // For effective uid 1000 with no root tag, kind "evt" and "Global\Job 1" give
  // "/vestral.1000.evt.Job%201".
  std::string name = "/vestral." + std::to_string(geteuid()) + RootTag() + "." + kind + "." +
                     EncodedName(BareName(winName));
  if (name.size() - 1 > kMaxShmName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  return name;
}

std::uint64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

// INFINITE still yields a finite endNs_, about 49.7 days ahead, so callers check Infinite() before
// trusting Remaining or Absolute. Widening ms before multiplying avoids 32-bit overflow.
Deadline::Deadline(DWORD ms)
    : infinite_(ms == INFINITE), endNs_(MonotonicNs() + static_cast<std::uint64_t>(ms) * 1000000u) {}

bool Deadline::Expired() const { return !infinite_ && MonotonicNs() >= endNs_; }

void Deadline::Remaining(struct timespec* ts) const {
  std::uint64_t now = MonotonicNs();
  // Clamped because the unsigned subtraction would wrap to a huge wait once the end has passed.
  std::uint64_t left = now >= endNs_ ? 0 : endNs_ - now;
  ts->tv_sec = static_cast<time_t>(left / 1000000000u);
  ts->tv_nsec = static_cast<long>(left % 1000000000u);
}

void Deadline::Absolute(struct timespec* ts) const {
  ts->tv_sec = static_cast<time_t>(endNs_ / 1000000000u);
  ts->tv_nsec = static_cast<long>(endNs_ % 1000000000u);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word must be a plain 32-bit word");

// The kernel compares the word with expected as it goes to sleep, so a change made after the
// caller's load returns at once. The result is dropped: callers loop and recheck their own
// condition.
void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, const struct timespec* rel) {
  // Not FUTEX_PRIVATE_FLAG: the word may live in memory shared with other processes.
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAIT, expected, rel, nullptr, 0);
}

// Change the word before calling this, or a woken thread may find the old value and sleep again.
// All sleepers wake because those on one word may await different things.
void FutexWakeAll(std::atomic<std::uint32_t>* word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace kernel_internal
