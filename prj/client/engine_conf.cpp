// The engine configuration's port line (see engine_conf.h).
#include "prj/client/engine_conf.h"

namespace {

// Parses the text line by line, each valid port replacing the one before it.
constexpr std::string_view kKey = "RemoteServicePort";

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The port of one line, or 0.
int LinePort(std::string_view l) {
  std::size_t i = 0;
  while (i < l.size() && Blank(l[i])) ++i;
  // Case-sensitive; a line shorter than the key simply compares unequal.
  if (l.substr(i, kKey.size()) != kKey) return 0;
  i += kKey.size();
  while (i < l.size() && Blank(l[i])) ++i;
  // Rejects longer names too: in "RemoteServicePortX = 1" the X stands where "=" must be.
  if (i == l.size() || l[i] != '=') return 0;
  ++i;
  while (i < l.size() && Blank(l[i])) ++i;
  if (i < l.size() && l[i] == '+') ++i;
  int port = 0;
  std::size_t digits = 0;
  for (; i < l.size() && l[i] >= '0' && l[i] <= '9'; ++i, ++digits) {
    port = port * 10 + (l[i] - '0');
    // Tested after every digit, so port never passes 655359 and cannot overflow.
    if (port > 65535) return 0;
  }
  return digits > 0 ? port : 0;
}

}  // namespace

int DbEnginePortOfConf(std::string_view text, int port) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Zero means no valid port, so a bad later line keeps the earlier value.
    if (const int p = LinePort(line)) port = p;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return port;
}
