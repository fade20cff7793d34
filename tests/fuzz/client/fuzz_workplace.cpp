// Fuzz target of the workplace settings scanner: the input is the text of
// Client/workplace.json. Its pairs are scanned, written back as the settings file writes
// them and scanned again: the second scan must read the whole text and give the same pairs
// (after the format tag the writer puts first), or the target aborts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prj/gui/client/workplace.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool whole = false;
  const WP_PAIRS pairs = WP_Scan(text, &whole);
  WP_PAIRS kept;
  for (const auto& p : pairs)
    if (p.first != "_format") kept.push_back(p);
  bool again = false;
  WP_PAIRS back = WP_Scan(WP_Text(pairs), &again);
  if (!again || back.empty() || back.front().first != "_format") std::abort();
  back.erase(back.begin());
  if (back != kept) std::abort();
  return 0;
}
