// Reading an archive back with libzip: its entry names and one entry's bytes.
#pragma once

#include <zip.h>

#include <algorithm>
#include <string>
#include <vector>

namespace admintest {

// The entry names of an archive, sorted.
inline std::vector<std::string> ZipEntries(const std::string& path) {
  std::vector<std::string> names;
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return names;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) names.push_back(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
  zip_close(za);
  std::sort(names.begin(), names.end());
  return names;
}
inline std::string ZipRead(const std::string& path, const std::string& entry) {
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return {};
  std::string out;
  if (zip_file_t* f = zip_fopen(za, entry.c_str(), 0)) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  zip_close(za);
  return out;
}

}  // namespace admintest
