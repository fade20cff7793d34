// Small helpers the workstation's pages share: the name a save dialog gave made to end in the
// export's own ending, and the local midnight of a typed day.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The name made to end in ext (a dot and three letters, ".zip", ".csv"): kept when it ends so
// already; otherwise another three-letter ending, or a lone final dot, gives way to ext.
inline std::u16string NameWithExt(std::u16string name, const char16_t* ext) {
  const std::size_t n = name.size();
  if (n >= 4 && name.compare(n - 4, 4, ext) == 0) return name;
  if (n >= 4 && name[n - 4] == u'.') name.resize(n - 4);
  else if (n >= 1 && name[n - 1] == u'.') name.resize(n - 1);
  return name + ext;
}

// The local midnight of that day (normalised: 32.1 is 1 February).
inline std::int64_t LocalMidnight(int day, int month, int year) {
  std::tm lt{};
  lt.tm_mday = day;
  lt.tm_mon = month - 1;
  lt.tm_year = year - 1900;
  lt.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&lt));
}
