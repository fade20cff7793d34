// The replaceable clock, its sleep until a descriptor is readable, the tick counter's wrap,
// local time across daylight-saving changes and the FILETIME epoch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <atomic>
#include <string>
#include <thread>
#include <tuple>

#include "platform/base/clock.h"
#include "platform/base/lasterror.h"

namespace {

// Installs a clock and a time zone for one test and restores both.
class ClockTest : public ::testing::Test {
 protected:
  void UseZone(const char* tz) {
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    if (hadTz_) oldTz_ = old;
    setenv("TZ", tz, 1);
    tzset();
    zoneSet_ = true;
  }
  void TearDown() override {
    SetClock(nullptr);
    if (!zoneSet_) return;
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool zoneSet_ = false;
  bool hadTz_ = false;
  std::string oldTz_;
};

SYSTEMTIME St(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0) {
  return SYSTEMTIME{y, mo, 0, d, h, mi, s, ms};
}

std::string Str(const SYSTEMTIME& st) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%03u w%u", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return buf;
}

constexpr std::int64_t kBerlinSpring2024 = 1711846800;  // 2024-03-31 01:00:00 UTC
constexpr std::int64_t kBerlinAutumn2024 = 1729990800;  // 2024-10-27 01:00:00 UTC

}  // namespace

// Elapsed-time checks compute now - start in DWORD; the counter must wrap, not saturate.
TEST_F(ClockTest, TickCountWrapsAt32Bits) {
  ManualClock clock(0, 0xFFFFFFFFull - 5);
  SetClock(&clock);
  DWORD start = GetTickCount();
  EXPECT_EQ(start, 0xFFFFFFFAu);
  Sleep(10);
  EXPECT_EQ(GetTickCount(), 4u);
  EXPECT_EQ(GetTickCount() - start, 10u);
  EXPECT_EQ(GetTickCount64(), 0x100000004ull);
}

TEST_F(ClockTest, ManualClockMovesOnlyWhenTold) {
  ManualClock clock(1000, 50);
  SetClock(&clock);
  EXPECT_EQ(Time64(), 1);
  clock.Advance(2500);
  EXPECT_EQ(SysClock().NowUtcMs(), 3500);
  EXPECT_EQ(GetTickCount64(), 2550u);
  clock.Advance(-3000);  // the wall clock is set back; ticks stay
  EXPECT_EQ(SysClock().NowUtcMs(), 500);
  EXPECT_EQ(GetTickCount64(), 2550u);
  clock.SetUtcMs(-1);
  EXPECT_EQ(Time64(), -1);  // floor, not truncation
  EXPECT_EQ(GetTickCount64(), 2550u);
}

TEST_F(ClockTest, LocalAndSystemTimeComeFromTheClock) {
  UseZone("Europe/Berlin");
  ManualClock clock(1719828000123);  // 2024-07-01 10:00:00.123 UTC, a Monday
  SetClock(&clock);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(Str(st), "2024-07-01 12:00:00.123 w1");
  GetSystemTime(&st);
  EXPECT_EQ(Str(st), "2024-07-01 10:00:00.123 w1");
}

// The log names files and finds midnight by local time; both daylight-saving changes must
// convert both ways without an hour's shift.
TEST_F(ClockTest, LocalTimeRoundTripsAcrossDaylightSavingChanges) {
  UseZone("Europe/Berlin");
  struct { std::int64_t t; const char* local; } fixed[] = {
      {kBerlinSpring2024 - 1, "2024-03-31 01:59:59.000 w0"},
      {kBerlinSpring2024, "2024-03-31 03:00:00.000 w0"},
      {kBerlinAutumn2024 - 1, "2024-10-27 02:59:59.000 w0"},
      {kBerlinAutumn2024, "2024-10-27 02:00:00.000 w0"},
  };
  for (auto f : fixed) {
    SYSTEMTIME st;
    ASSERT_TRUE(LocalTime64(f.t, &st));
    EXPECT_EQ(Str(st), f.local);
  }
  for (std::int64_t change : {kBerlinSpring2024, kBerlinAutumn2024}) {
    for (std::int64_t t = change - 3 * 3600; t <= change + 3 * 3600; t += 900) {
      SYSTEMTIME st;
      ASSERT_TRUE(LocalTime64(t, &st));
      std::int64_t back = MkTime64(st);
      bool repeatedHour = change == kBerlinAutumn2024 && t >= change - 3600 && t < change + 3600;
      if (repeatedHour) EXPECT_TRUE(back == t || back == t - 3600 || back == t + 3600) << t;
      else EXPECT_EQ(back, t) << Str(st);
    }
  }
  // Midnights on both sides of the 23-hour and the 25-hour day.
  EXPECT_EQ(MkTime64(St(2024, 4, 1)) - MkTime64(St(2024, 3, 31)), 23 * 3600);
  EXPECT_EQ(MkTime64(St(2024, 10, 28)) - MkTime64(St(2024, 10, 27)), 25 * 3600);
}

TEST_F(ClockTest, MkTime64NormalisesAndLocalTime64KeepsItsRange) {
  UseZone("Europe/Moscow");
  EXPECT_EQ(MkTime64(St(2024, 1, 32)), MkTime64(St(2024, 2, 1)));
  EXPECT_EQ(MkTime64(St(2024, 12, 31, 24)), MkTime64(St(2025, 1, 1)));
  EXPECT_EQ(MkTime64(St(2026, 10, 28, 15, 40, 50)), 1793191250);  // UTC+3 all year
  EXPECT_EQ(MkTime64(St(1960, 1, 1)), -1);

  SYSTEMTIME st;
  errno = 0;
  EXPECT_FALSE(LocalTime64(-1, &st));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(LocalTime64(32535215999, &st));
  EXPECT_FALSE(LocalTime64(32535216000, &st));
}

TEST_F(ClockTest, FileTimeUsesThe1601Epoch) {
  FILETIME ft;
  SYSTEMTIME unix0 = St(1970, 1, 1);
  ASSERT_TRUE(SystemTimeToFileTime(&unix0, &ft));
  EXPECT_EQ((std::uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, 116444736000000000ull);
  EXPECT_EQ(FileTimeToUnixMs(ft), 0);

  struct { SYSTEMTIME st; const char* text; } cases[] = {
      {St(2024, 2, 29, 12, 34, 56, 789), "2024-02-29 12:34:56.789 w4"},
      {St(1601, 1, 1), "1601-01-01 00:00:00.000 w1"},
      {St(1969, 12, 31, 23, 59, 59, 999), "1969-12-31 23:59:59.999 w3"},
      {St(2100, 3, 1), "2100-03-01 00:00:00.000 w1"},
      {St(30827, 12, 31, 23, 59, 59, 999), "30827-12-31 23:59:59.999 w5"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.text;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Str(back), c.text);
    FILETIME again = UnixMsToFileTime(FileTimeToUnixMs(ft));
    EXPECT_EQ(again.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(again.dwHighDateTime, ft.dwHighDateTime);
  }
  FILETIME zero{0, 0};
  EXPECT_EQ(FileTimeToUnixMs(zero), -11644473600000);
}

TEST_F(ClockTest, FileTimeRejectsInvalidFields) {
  SYSTEMTIME bad[] = {St(2023, 2, 29), St(2024, 13, 1), St(2024, 0, 1), St(2024, 1, 0), St(2024, 1, 1, 24),
                      St(2024, 1, 1, 0, 60),  St(2024, 1, 1, 0, 0, 60), St(2024, 1, 1, 0, 0, 0, 1000),
                      St(1600, 12, 31)};
  FILETIME ft;
  for (auto& st : bad) {
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Str(st);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  FILETIME high{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&high, &st));
}

TEST_F(ClockTest, SystemClockFollowsRealTime) {
  std::uint64_t before = GetTickCount64();
  Sleep(20);
  EXPECT_GE(GetTickCount64() - before, 20u);
  std::int64_t diff = SysClock().NowUtcMs() / 1000 - static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_LE(diff < 0 ? -diff : diff, 1);
  Sleep(0);
}

// A sleep that ends when a descriptor becomes readable: on the system clock it ends once a
// writer wrote (the writer waits for the sleep to begin); a readable descriptor ends it at
// once, also on a test clock, whose time then stands; otherwise a test clock sleeps its way.
TEST_F(ClockTest, SleepUntilReadableEndsWhenTheDescriptorIsReadable) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(SysClock().SleepUntilReadable(fds[0], 1));
  std::atomic<bool> asleep{false};
  std::thread writer([&] {
    while (!asleep) std::this_thread::yield();
    EXPECT_EQ(write(fds[1], "x", 1), 1);
  });
  asleep = true;
  EXPECT_TRUE(SysClock().SleepUntilReadable(fds[0], 600000));
  writer.join();
  ManualClock clock(0, 1000);
  SetClock(&clock);
  EXPECT_TRUE(SysClock().SleepUntilReadable(fds[0], 500));
  EXPECT_EQ(GetTickCount64(), 1000u);
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_FALSE(SysClock().SleepUntilReadable(fds[0], 500));
  EXPECT_EQ(GetTickCount64(), 1500u);
  close(fds[0]);
  close(fds[1]);
}

// The calendar arithmetic the pages share: days from the epoch against the run time's own
// count, and the months' lengths across leap years.
TEST(CivilCalendar, DaysFromCivilAndMonthLengths) {
  for (const auto& [y, m, d] : {std::tuple{1970, 1u, 1u}, {1969, 12u, 31u}, {2000, 2u, 29u}, {2024, 3u, 31u},
                                 {2100, 3u, 1u}, {2038, 1u, 19u}}) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = static_cast<int>(m) - 1;
    t.tm_mday = static_cast<int>(d);
    EXPECT_EQ(DaysFromCivil(y, m, d) * 86400, static_cast<std::int64_t>(timegm(&t))) << y << "-" << m << "-" << d;
  }
  EXPECT_EQ(DaysInMonth(2024, 2), 29u);
  EXPECT_EQ(DaysInMonth(2023, 2), 28u);
  EXPECT_EQ(DaysInMonth(1900, 2), 28u);
  EXPECT_EQ(DaysInMonth(2000, 2), 29u);
  EXPECT_EQ(DaysInMonth(2024, 4), 30u);
  EXPECT_EQ(DaysInMonth(2024, 12), 31u);
}
