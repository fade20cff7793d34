// The process clock (system or test clock), the Windows time calls built on it, and the
// C run time's 64-bit time functions. Everything that reads the time or sleeps goes
// through SysClock(), so a test that installs a ManualClock controls all of it.
#include "platform/base/clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <thread>

#include "platform/base/blocking.h"
#include "platform/base/lasterror.h"

namespace {

// Whether the descriptor is readable within ms (0: now); an interrupted wait is not repeated,
// its caller looks again.
bool PollReadable(int fd, DWORD ms) {
  pollfd p{fd, POLLIN, 0};
  // The cap keeps the timeout from turning negative as an int, which poll would take as no limit;
  // INFINITE thus waits about 24.8 days at most. A hang-up or error on the descriptor also counts
  // as ready.
  return ::poll(&p, 1, static_cast<int>(std::min<DWORD>(ms, INT_MAX))) > 0;
}

class SystemClock final : public Clock {
 public:
  constexpr SystemClock() = default;
  std::int64_t NowUtcMs() override { return ReadMs(CLOCK_REALTIME); }
  std::uint64_t MonotonicMs() override { return static_cast<std::uint64_t>(ReadMs(CLOCK_MONOTONIC)); }
  void SleepMs(DWORD ms) override;
  bool SleepUntilReadable(int fd, DWORD ms) override { return PollReadable(fd, ms); }

 private:
  static std::int64_t ReadMs(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    // tv_nsec is not negative even before 1970, so dropping its fraction rounds down: half a
    // second before 1970 is -1 s plus 500000000 ns, which gives -500.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
};

// Sleep(0) gives up the time slice; an interrupted sleep goes on for the time left.
void SystemClock::SleepMs(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // Without this branch INFINITE would be an ordinary sleep of about 49.7 days. A signal that cuts
  // one nanosleep short merely starts the next.
  if (ms == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into its own argument, so each repeat asks only for the
  // remainder.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Built at compile time through the constexpr constructor, so SysClock() already works in the
// constructors of other static objects.
constinit SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

// _MAX__TIME64_T of the C run time: 3000-12-31 23:59:59 UTC.
constexpr std::int64_t kMaxTime64 = 32535215999;

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;
constexpr std::int64_t kTicksPerMs = 10000;
constexpr std::int64_t kTicksPerSecond = 10000000;

// Rounds towards minus infinity where C++ division rounds towards zero: -1500 by 1000 has quotient
// -1 and remainder -500, the signs differ, and the result is -2.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Back from days since 1970-01-01 to the proleptic Gregorian date (H. Hinnant's algorithms).
void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  // Counts from 1 March of year 0, which puts the leap day at the end of each counted year. For z
  // = 0: era 4, doe 135080, yoe 369, doy 306, mp 10, hence 1 January, and the year is 369 + 1600 +
  // 1 = 1970.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

void FromTm(const tm& t, WORD ms, SYSTEMTIME* st) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = ms;
}

// The clock's current time split into seconds and milliseconds (floor, also before 1970).
void NowSplit(time_t* sec, WORD* ms) {
  // One reading serves both parts, so they belong to the same instant; -1 ms becomes second -1 and
  // 999 ms.
  std::int64_t now = SysClock().NowUtcMs();
  std::int64_t s = FloorDiv(now, 1000);
  *sec = static_cast<time_t>(s);
  *ms = static_cast<WORD>(now - s * 1000);
}

}  // namespace

// H. Hinnant's algorithm.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February belong to the counted year that began the March before. 1970-01-01
  // becomes year 1969 with doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 = 0. The
  // fields are not checked here.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table unchecked, so the caller must have ensured 1 to 12.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

Clock& SysClock() {
  // Pairs with the release store in SetClock: a thread that sees the new pointer also sees the
  // clock object fully built. The pointer is not owned, so the clock must outlive its use here.
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c != nullptr ? *c : g_systemClock;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

bool Clock::SleepUntilReadable(int fd, DWORD ms) {
  // Looking first means a descriptor that is already readable costs no sleep, and a ManualClock is
  // then not advanced.
  if (PollReadable(fd, 0)) return true;
  SleepMs(ms);
  return PollReadable(fd, 0);
}

std::int64_t ManualClock::NowUtcMs() { return utc_.load(); }

std::uint64_t ManualClock::MonotonicMs() { return mono_.load(); }

void ManualClock::SleepMs(DWORD ms) { Advance(ms); }

void ManualClock::Advance(std::int64_t ms) {
  // The two times are separate atomics, so a reader on another thread may see the wall clock moved
  // before the monotonic one.
  utc_ += ms;
  if (ms > 0) mono_ += static_cast<std::uint64_t>(ms);
}

void ManualClock::SetUtcMs(std::int64_t ms) { utc_ = ms; }

// Keeps the low 32 bits; a DWORD difference stays right across the wrap, as 0x10 - 0xFFFFFFF0
// gives 32 ms.
DWORD GetTickCount() { return static_cast<DWORD>(SysClock().MonotonicMs()); }

ULONGLONG GetTickCount64() { return SysClock().MonotonicMs(); }

// The GUI thread inside a blocked scope sleeps in pieces on the process clock, painting
// between them (blocking.h).
void Sleep(DWORD ms) {
  // Pump() also paints once, so zero is tested first and Sleep(0) only yields.
  if (ms == 0 || !blocking::Pump()) {
    SysClock().SleepMs(ms);
    return;
  }
  const std::uint64_t start = SysClock().MonotonicMs();
  for (;;) {
    // Measuring from the start on the monotonic clock counts painting time as slept and ignores
    // wall-clock changes. With no painting delay, 25 ms goes in pieces of 10, 10 and 5.
    const std::uint64_t slept = SysClock().MonotonicMs() - start;
    if (ms != INFINITE && slept >= ms) return;
    const DWORD left = ms == INFINITE ? INFINITE : static_cast<DWORD>(ms - slept);
    SysClock().SleepMs(std::min(left, blocking::kPumpSliceMs));
    blocking::Pump();
  }
}

void GetLocalTime(SYSTEMTIME* st) {
  time_t sec;
  WORD ms;
  NowSplit(&sec, &ms);
  tm t{};
  localtime_r(&sec, &t);
  FromTm(t, ms, st);
}

void GetSystemTime(SYSTEMTIME* st) {
  time_t sec;
  WORD ms;
  NowSplit(&sec, &ms);
  tm t{};
  gmtime_r(&sec, &t);
  FromTm(t, ms, st);
}

std::int64_t Time64() { return FloorDiv(SysClock().NowUtcMs(), 1000); }

bool LocalTime64(std::int64_t t, SYSTEMTIME* st) {
  tm out{};
  auto sec = static_cast<time_t>(t);
  // The range is tested before the conversion, and both 0 and kMaxTime64 are accepted.
  if (t < 0 || t > kMaxTime64 || localtime_r(&sec, &out) == nullptr) {
    errno = EINVAL;
    return false;
  }
  FromTm(out, 0, st);
  return true;
}

std::int64_t MkTime64(const SYSTEMTIME& st) {
  tm t{};
  // Month 0 becomes -1 here, which mktime normalises to December of the year before. The weekday
  // and milliseconds of st are not used.
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  t.tm_isdst = -1;
  time_t r = mktime(&t);
  // A failed mktime returns -1 too, so callers cannot tell it from a time out of range.
  if (r < 0 || r > kMaxTime64) return -1;
  return static_cast<std::int64_t>(r);
}

bool SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  // The month must be tested before the day, because DaysInMonth indexes its table with it. 29
  // February passes for 2024 and fails for 2023; on failure ft is left as it was.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::int64_t secs = DaysFromCivil(st->wYear, st->wMonth, st->wDay) * 86400 + st->wHour * 3600 +
                      st->wMinute * 60 + st->wSecond;
  // The year limits keep the sum from 0 (1601-01-01) to below 2^63, so neither the signed
  // arithmetic nor the cast loses anything.
  auto ticks = static_cast<std::uint64_t>(secs * kTicksPerSecond + st->wMilliseconds * kTicksPerMs +
                                          kUnixEpochTicks);
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

bool FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  std::uint64_t ticks = (static_cast<std::uint64_t>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  if (ticks >= (std::uint64_t{1} << 63)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::int64_t sinceUnix = static_cast<std::int64_t>(ticks) - kUnixEpochTicks;
  // Floor division keeps the remainders non-negative before 1970: one tick earlier gives secs -1,
  // rest 9999999, days -1 and daySec 86399, that is 1969-12-31 23:59:59.999.
  std::int64_t secs = FloorDiv(sinceUnix, kTicksPerSecond);
  std::int64_t rest = sinceUnix - secs * kTicksPerSecond;
  std::int64_t days = FloorDiv(secs, 86400);
  std::int64_t daySec = secs - days * 86400;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  // Adding 7 lifts a negative remainder before the Thursday offset: day -1 gives (-1 + 7 + 4) % 7
  // = 3, Wednesday.
  st->wDayOfWeek = static_cast<WORD>((days % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<WORD>(daySec / 3600);
  st->wMinute = static_cast<WORD>(daySec / 60 % 60);
  st->wSecond = static_cast<WORD>(daySec % 60);
  st->wMilliseconds = static_cast<WORD>(rest / kTicksPerMs);
  return true;
}

std::int64_t FileTimeToUnixMs(const FILETIME& ft) {
  std::uint64_t ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // Both operands below 2^63 after the check keep the subtraction defined.
  if (ticks >= (std::uint64_t{1} << 63)) ticks = (std::uint64_t{1} << 63) - 1;
  // Rounds down, so one tick before 1970 is -1 ms and not 0.
  return FloorDiv(static_cast<std::int64_t>(ticks) - kUnixEpochTicks, kTicksPerMs);
}

// Times before 1601 give 0 and times past the FILETIME range its largest value.
FILETIME UnixMsToFileTime(std::int64_t ms) {
  constexpr std::int64_t kMinMs = -kUnixEpochTicks / kTicksPerMs;
  constexpr std::int64_t kMaxMs = (INT64_MAX - kUnixEpochTicks) / kTicksPerMs;
  std::uint64_t ticks;
  // The limits are compared before multiplying, since a large ms would overflow the signed
  // product. The upper result is a whole millisecond below 2^63, so FileTimeToSystemTime still
  // accepts it.
  if (ms <= kMinMs) ticks = 0;
  else if (ms >= kMaxMs) ticks = static_cast<std::uint64_t>(kMaxMs * kTicksPerMs + kUnixEpochTicks);
  else ticks = static_cast<std::uint64_t>(ms * kTicksPerMs + kUnixEpochTicks);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
