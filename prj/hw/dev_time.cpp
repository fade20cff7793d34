// CheckDevTime: the device clock against the computer's.
#include "dev_time.h"

#include <cstdint>
#include <cstring>
#include "log.h"
#include "platform/base/clock.h"

namespace {

// Decodes the device's four bytes to seconds, logs both clocks, and encodes the computer's time
// back into device bytes only when the two are too far apart.
constexpr std::int64_t kMaxSkew = 5;

// Reads the bytes in memory order, so host endianness does not matter: 00 00 01 02 gives 258.
std::uint32_t FromDeviceOrder(DWORD v) {
  BYTE b[4];
  std::memcpy(b, &v, 4);
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
}

DWORD ToDeviceOrder(std::uint32_t t) {
  const BYTE b[4] = {BYTE(t >> 24), BYTE(t >> 16), BYTE(t >> 8), BYTE(t)};
  DWORD v;
  std::memcpy(&v, b, 4);
  return v;
}

void LogLocal(std::int64_t t) {
  SYSTEMTIME st{};
  if (!LocalTime64(t, &st)) {
    LOG_MSSG("%I64d", t);
    return;
  }
  LOG_MSSG("%02i.%02i.%i %02i:%02i:%02i", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond);
}

}  // namespace

DWORD CheckDevTime(DWORD devTime) {
  const std::int64_t dev = FromDeviceOrder(devTime);
  const std::int64_t now = Time64();
  LogLocal(dev);
  LogLocal(now);
  // Signed 64-bit, so a device clock that runs ahead gives a negative difference instead of
  // wrapping.
  std::int64_t diff = now - dev;
  if (diff < 0) diff = -diff;
  if (diff <= kMaxSkew) return devTime;
  return ToDeviceOrder(static_cast<std::uint32_t>(now));
}
