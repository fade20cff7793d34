// A scripted Server for tests that cannot include the protocol's message header beside the
// person editor's (both name the fingerprint template's length): cltest::FakeServer on
// addr:port answering every request with the bare header and the result the function gives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cltest {

class ScriptedServer {
 public:
  using Result = std::function<std::uint8_t(const std::string& rqst)>;
  ScriptedServer(std::uint32_t addr, int port, Result result);
  ~ScriptedServer();
  bool Ok() const;
  // The requests that came, in order.
  std::vector<std::string> Got() const;

  // Message types of the requests the tests look for.
  static const std::uint8_t kDelCard, kDelFp, kUpdatePG;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace cltest
