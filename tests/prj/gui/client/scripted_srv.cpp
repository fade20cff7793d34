/*
 * Runs a fake server whose result byte comes from the test's function, and hands its recorded
 * requests back as plain strings.
 */
#include "tests/prj/gui/client/scripted_srv.h"

#include <cstring>

#include "tests/prj/gui/client/client_test.h"

namespace cltest {

struct ScriptedServer::Impl {
  explicit Impl(std::uint32_t addr, int port, Result result)
      : srv(addr, port, [r = std::move(result)](const std::string& rq) -> std::optional<std::string> {
          // An empty function means result 0; calling it would throw std::bad_function_call.
          return Reply(rq, r ? r(rq) : BYTE(0), sizeof(MSSG_HDR));
        }) {}
  FakeServer srv;
};

// Defined here because the header has no message names, so other sources can't use these as case
// labels.
const std::uint8_t ScriptedServer::kDelCard = MSSG_TYPE_DEL_CARD;
const std::uint8_t ScriptedServer::kDelFp = MSSG_TYPE_DEL_FP;
const std::uint8_t ScriptedServer::kUpdatePG = MSSG_TYPE_UPDATE_PG_DATA;

ScriptedServer::ScriptedServer(std::uint32_t addr, int port, Result result)
    : impl_(std::make_unique<Impl>(addr, port, std::move(result))) {}
ScriptedServer::~ScriptedServer() = default;
bool ScriptedServer::Ok() const { return impl_->srv.Ok(); }
std::vector<std::string> ScriptedServer::Got() const {
  std::vector<std::string> v;
  for (const GOT& g : impl_->srv.Got()) v.push_back(g.bytes);
  return v;
}

}  // namespace cltest
