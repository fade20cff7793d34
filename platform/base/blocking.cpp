// The waits' hooks (see blocking.h). Each hook is one atomic pointer: any thread reads it.
#include "platform/base/blocking.h"

#include <atomic>

namespace blocking {
namespace {
std::atomic<void (*)(bool)> g_join{nullptr};
}  // namespace

void SetHooks(const Hooks& hooks) { g_join = hooks.join; }

JoinScope::JoinScope() : join_(g_join.load()) {
  if (join_) join_(true);
}

JoinScope::~JoinScope() {
  if (join_) join_(false);
}

}  // namespace blocking
