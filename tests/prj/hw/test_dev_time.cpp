// The device clock check: the 5 s tolerance both ways on the full 64-bit difference, the
// byte order of argument and result, and the two log lines in local time.
#include <time.h>

#include "dev_time.h"
#include "hw_test_support.h"

using namespace hwtest;

namespace {

// The word whose bytes in memory are t most significant first, as devices send it.
DWORD DeviceOrder(std::uint32_t t) {
  const BYTE b[4] = {BYTE(t >> 24), BYTE(t >> 16), BYTE(t >> 8), BYTE(t)};
  DWORD v;
  std::memcpy(&v, b, 4);
  return v;
}

class DevTimeTest : public HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    setenv("TZ", "MSK-3", 1);
    tzset();
    SetClock(&manual_);
  }
  // 16.12.2026 10:20:30 UTC, 13:20:30 in the test's zone.
  static constexpr std::int64_t kNow = 1797416430;
  ManualClock manual_{kNow * 1000};
};

}  // namespace

TEST_F(DevTimeTest, ToleranceAndResult) {
  const std::uint32_t now = static_cast<std::uint32_t>(kNow);
  const struct {
    const char* what;
    std::uint32_t dev;
    bool corrected;
  } cases[] = {
      {"equal", now, false},
      {"5 s behind", now - 5, false},
      {"5 s ahead", now + 5, false},
      {"6 s behind", now - 6, true},
      {"6 s ahead", now + 6, true},
      {"1970", 0, true},
      {"far ahead", 0xFFFFFFF0u, true},
  };
  for (const auto& c : cases) {
    DWORD arg = DeviceOrder(c.dev);
    EXPECT_EQ(CheckDevTime(arg), c.corrected ? DeviceOrder(now) : arg) << c.what;
  }
}

TEST_F(DevTimeTest, BothTimesLoggedInLocalTime) {
  MarkLog();
  CheckDevTime(DeviceOrder(static_cast<std::uint32_t>(kNow - 3600)));
  std::string log = LoggedSinceMark();
  std::size_t dev = log.find("   16.12.2026 12:20:30");
  std::size_t pc = log.find("   16.12.2026 13:20:30");
  ASSERT_NE(dev, std::string::npos) << log;
  ASSERT_NE(pc, std::string::npos) << log;
  EXPECT_LT(dev, pc) << "the device time first";
}
