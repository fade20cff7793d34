// One source of time and sleeping for the whole process, replaceable in tests.
// Wall-clock time is local time (TZ), as the programs show and store it.
#pragma once

#include <atomic>
#include <cstdint>
#include "wintypes.h"

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01 UTC.
  virtual std::int64_t NowUtcMs() = 0;
  // Monotonic milliseconds (never goes back).
  virtual std::uint64_t MonotonicMs() = 0;
  virtual void SleepMs(DWORD ms) = 0;
  // Sleeps up to ms (not INFINITE) as SleepMs does, but only until the descriptor is readable;
  // true when it is. The system clock wakes as soon as it is; another clock sleeps its own way
  // and looks afterwards.
  virtual bool SleepUntilReadable(int fd, DWORD ms);
};

// The process clock: the system clock unless a test installed another.
Clock& SysClock();
// Installs a clock (nullptr restores the system clock). Not thread-safe against callers;
// tests install before starting threads.
void SetClock(Clock* clock);

// A clock for tests: time stands still until advanced; SleepMs advances it (and returns
// at once). Advance moves both times (a negative step moves only the wall clock, since
// monotonic time never goes back); SetUtcMs sets the wall clock alone, as a clock change
// does. Safe to read and advance from several threads.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t utcMs = 0, std::uint64_t monoMs = 0) : utc_(utcMs), mono_(monoMs) {}
  std::int64_t NowUtcMs() override;
  std::uint64_t MonotonicMs() override;
  void SleepMs(DWORD ms) override;
  void Advance(std::int64_t ms);
  void SetUtcMs(std::int64_t ms);
 private:
  std::atomic<std::int64_t> utc_;
  std::atomic<std::uint64_t> mono_;
};

DWORD GetTickCount();                 // 32-bit, wraps after 49.7 days
ULONGLONG GetTickCount64();
// The process clock: 0 yields, INFINITE never returns. On the GUI thread inside a
// ui::BlockedScope the windows keep painting meanwhile (blocking.h).
void Sleep(DWORD ms);
void GetLocalTime(SYSTEMTIME* st);    // with milliseconds and day of week
void GetSystemTime(SYSTEMTIME* st);   // UTC
// Days from 1970-01-01 to that date of the proleptic Gregorian calendar (before it: negative).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);
bool IsLeap(unsigned y);
// The days of that month (1 to 12) of the year.
unsigned DaysInMonth(unsigned y, unsigned m);

// Seconds since 1970 (64-bit) of the clock; the C run time's _time64.
std::int64_t Time64();
// Local broken-down time of seconds since 1970; false (errno EINVAL) when out of the run
// time's range, before 1970 or after 3000-12-31 23:59:59 UTC (_localtime64_s).
bool LocalTime64(std::int64_t t, SYSTEMTIME* st);
// Seconds since 1970 of a local broken-down time (mktime, daylight saving decided by the
// zone); fields out of range are normalised (day 32 is the next month's first); -1 when
// the result is out of LocalTime64's range.
std::int64_t MkTime64(const SYSTEMTIME& st);
// UTC broken-down time <-> FILETIME; false (ERROR_INVALID_PARAMETER) on a field out of
// range, a year outside 1601-30827, or a FILETIME at or above 2^63. wDayOfWeek is ignored
// on input and filled on output.
bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
std::int64_t FileTimeToUnixMs(const FILETIME& ft);
FILETIME UnixMsToFileTime(std::int64_t ms);
