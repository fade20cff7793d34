// One source of time and sleeping for the whole process, replaceable in tests.
// Wall-clock time is local time (TZ), as the programs show and store it.
#pragma once

#include <cstdint>
#include <memory>
#include "wintypes.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual std::int64_t NowUtcMs() = 0;
  // Monotonic milliseconds (never goes back).
  virtual std::uint64_t MonotonicMs() = 0;
  virtual void SleepMs(DWORD ms) = 0;
};

// The process clock: the system clock unless a test installed another.
Clock& SysClock();
// Installs a clock (nullptr restores the system clock). Not thread-safe against callers;
// tests install before starting threads.
void SetClock(Clock* clock);

// A clock for tests: time stands still until advanced; SleepMs advances it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t utcMs = 0) : utc_(utcMs) {}
  std::int64_t NowUtcMs() override;
  std::uint64_t MonotonicMs() override;
  void SleepMs(DWORD ms) override;
  void Advance(std::int64_t ms);
  void SetUtcMs(std::int64_t ms);
 private:
  std::int64_t utc_;
  std::uint64_t mono_ = 0;
};

DWORD GetTickCount();                 // 32-bit, wraps after 49.7 days
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* st);    // with milliseconds and day of week
void GetSystemTime(SYSTEMTIME* st);   // UTC
// Seconds since 1970 (64-bit) of the clock; the C run time's _time64.
std::int64_t Time64();
// Local broken-down time of seconds since 1970; false when out of range (localtime_s).
bool LocalTime64(std::int64_t t, SYSTEMTIME* st);
// Seconds since 1970 of a local broken-down time (mktime); -1 when invalid.
std::int64_t MkTime64(const SYSTEMTIME& st);
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
std::int64_t FileTimeToUnixMs(const FILETIME& ft);
FILETIME UnixMsToFileTime(std::int64_t ms);
