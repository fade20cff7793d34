// The scripted Server of the person editor tests (see persone_srv.h).
#include "tests/prj/gui/client/persone_srv.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "tests/prj/gui/client/client_test.h"

namespace petest {

// Answers each request from the result and slot held here, which the tests change through the
// setters while the server runs; the fields are atomic for that, and a change counts from the next
// reply. The reply function keeps a plain pointer to this struct, so srv stands last: it is
// destroyed first, before the values it reads.
struct ScriptedServer::Impl {
  std::atomic<int> result{0};
  std::atomic<int> notifyResult{0};
  std::atomic<std::uint32_t> slot{1};
  std::unique_ptr<cltest::FakeServer> srv;
};

ScriptedServer::ScriptedServer(int port) : d_(std::make_unique<Impl>()) {
  Impl* d = d_.get();
  d->srv = std::make_unique<cltest::FakeServer>(cltest::Loop(1), port, [d](const std::string& rq) {
    const BYTE type = cltest::TypeOf(rq);
    const bool notify =
        type == MSSG_TYPE_UPDATE_P_DATA || type == MSSG_TYPE_UPDATE_WT_DATA || type == MSSG_TYPE_UPDATE_PG_DATA;
    // Only the low byte is sent, so a result of 256 would go out as 0.
    const BYTE r = static_cast<BYTE>(notify ? d->notifyResult.load() : d->result.load());
    if (cltest::TypeOf(rq) != MSSG_TYPE_ADD_FP) return std::optional<std::string>(cltest::Reply(rq, r, sizeof(MSSG_HDR)));
    std::string rep = cltest::Reply(rq, r, sizeof(MSSG_ADD_FP_RSLT));
    // A refused ADD_FP carries slot 0: with result 5 and slot 7 set, the reply holds 5 and 0.
    const std::uint32_t slot = r == 0 ? d->slot.load() : 0;
    // Copied bytewise, since the field may lie unaligned in the string.
    std::memcpy(&rep[offsetof(MSSG_ADD_FP_RSLT, ID_FP)], &slot, sizeof slot);
    return std::optional<std::string>(rep);
  });
}
ScriptedServer::~ScriptedServer() = default;
bool ScriptedServer::Ok() const { return d_->srv->Ok(); }
void ScriptedServer::SetResult(int result) { d_->result = result; }
void ScriptedServer::SetSlot(std::uint32_t slot) { d_->slot = slot; }
void ScriptedServer::SetNotifyResult(int result) { d_->notifyResult = result; }
std::vector<std::string> ScriptedServer::Got(std::uint8_t type) const {
  std::vector<std::string> v;
  for (const cltest::GOT& g : d_->srv->Got())
    if (cltest::TypeOf(g.bytes) == type) v.push_back(g.bytes);
  return v;
}

std::uint32_t ServerAddr() { return cltest::Loop(1); }

Clock* QuickClock() {
  static cltest::QuickWaitClock clock;
  return &clock;
}

}  // namespace petest
