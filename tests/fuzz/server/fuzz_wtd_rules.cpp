// Fuzz target of the overlap rules text: parsed for a fixed list of deviation types and,
// when accepted, asked what the day calculation and the journal ask of a rule set.
#include <cstdint>
#include <string>
#include <vector>

#include "wtd_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> tags = {"VACATION", "SICK", "TRIP", "OFF", "ABSENT"};
  const std::string text(reinterpret_cast<const char*>(data), size);  // terminated, stops at a 0 byte
  T_WTD_RULES R;
  WTD_Rules_Default(tags, R);
  std::string err;
  if (!WTD_Rules_Parse(text.c_str(), tags, R, err)) return 0;
  const int n = static_cast<int>(tags.size());
  std::vector<WTD_DAY_DOC> docs;
  for (int t = 0; t < n; ++t) {
    WTD_DAY_DOC d;
    d.ID = t + 1;
    d.Type = t;
    d.Days = t % 3;
    d.Timed = (t & 1) != 0;
    d.Start = 3600 * t;
    d.End = 3600 * (t + 2);
    docs.push_back(d);
  }
  std::vector<int> list;
  for (int x = 0; x <= n; ++x) {  // the lookups also one past the list
    for (int y = 0; y <= n; ++y) {
      WTD_Rules_IsOver(R, x, y);
      WTD_Rules_GetPair(R, x, y);
      if (x < n && y < n) WTD_Rules_Beats(R, docs[static_cast<std::size_t>(x)], docs[static_cast<std::size_t>(y)]);
    }
    if (x < n) list.push_back(x);
  }
  WTD_Rules_Winner(R, docs, list);
  return 0;
}
