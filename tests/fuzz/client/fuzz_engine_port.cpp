// Fuzz target of the engine configuration's port line: the input is the text of
// firebird.conf. The port read is the default or one from 1 to 65535, and a line the input
// appends that sets 31000 always wins, or the target aborts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "prj/client/engine_conf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int port = DbEnginePortOfConf(text, 30550);
  if (port != 30550 && (port < 1 || port > 65535)) std::abort();
  if (DbEnginePortOfConf(std::string(text) + "\nRemoteServicePort = 31000\n", 30550) != 31000) std::abort();
  return 0;
}
