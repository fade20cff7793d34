// The waits' hooks (see blocking.h). Each hook is one atomic pointer: any thread reads it.
#include "platform/base/blocking.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace blocking {
namespace {
std::atomic<bool (*)()> g_joinBegins{nullptr};
std::atomic<void (*)()> g_joinEnds{nullptr};
std::atomic<bool (*)()> g_pump{nullptr};
}  // namespace

void SetHooks(const Hooks& hooks) {
  g_joinEnds = hooks.joinEnds;
  g_joinBegins = hooks.joinBegins;
  g_pump = hooks.pump;
}

JoinScope::JoinScope() : end_(nullptr) {
  auto begins = g_joinBegins.load();
  if (begins && begins()) end_ = g_joinEnds.load();
}

JoinScope::~JoinScope() {
  if (end_) end_();
}

bool Pump() {
  auto pump = g_pump.load();
  return pump && pump();
}

bool WaitInPieces(DWORD ms, const std::function<bool(DWORD piece)>& step) {
  if (ms == 0 || !Pump()) return step(ms);
  using Steady = std::chrono::steady_clock;
  const Steady::time_point end = Steady::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    DWORD left = INFINITE;
    if (ms != INFINITE) {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(end - Steady::now()).count();
      left = rest > 0 ? static_cast<DWORD>(rest) : 0;
    }
    if (step(std::min(left, kPumpSliceMs))) return true;
    if (left <= kPumpSliceMs) return false;  // that piece was the rest of the time
    Pump();
  }
}

}  // namespace blocking
