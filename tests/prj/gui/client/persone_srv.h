// A scripted Server for the person editor tests: every request is recorded and answered with
// the result set, ADD_FP with the slot set; the update notifications with their own result
// (0 unless set: Server applies them whatever became of the card).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Clock;

namespace petest {

class ScriptedServer {
 public:
  // On 127.0.0.1:port.
  explicit ScriptedServer(int port);
  ~ScriptedServer();
  bool Ok() const;
  void SetResult(int result);
  void SetSlot(std::uint32_t slot);
  void SetNotifyResult(int result);
  // The requests of that message type as they came.
  std::vector<std::string> Got(std::uint8_t type) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The server's address in network order.
std::uint32_t ServerAddr();
// A clock whose waits pass ten times faster (the editor's 3 s and 500 ms pauses).
Clock* QuickClock();

}  // namespace petest
