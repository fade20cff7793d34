// The configuration archive's check (see hw_cnfg_archive.h): its own file, without the
// windows and the database, so that the check can be run alone on any archive.
#include "prj/gui/client/hw_cnfg_archive.h"

#include <zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "prj/funct/log.h"

namespace {

constexpr const char* kTop = CNFG_ARCHIVE_TOP;
constexpr const char* kDbCopy = "VESTRAL.nbk";

std::vector<std::string> Split(const std::string& n) {
  std::vector<std::string> parts;
  std::size_t b = 0;
  for (std::size_t i = 0; i <= n.size(); ++i)
    if (i == n.size() || n[i] == '/') {
      parts.push_back(n.substr(b, i - b));
      b = i + 1;
    }
  return parts;
}

bool IsHwListName(const std::string& n) {
  if (n.size() < 4 || n.compare(0, 3, "HW_") != 0 || n.find('\\') != std::string::npos) return false;
  const auto ends = [&](const char* e) {
    const std::size_t l = std::strlen(e);
    return n.size() > 3 + l && n.compare(n.size() - l, l, e) == 0;
  };
  return ends(".dat") || ends(".json");
}

// The member's place in the layout: 0 not allowed, 1 a folder, 2 a list file, 3 the database.
int MemberKind(const std::string& name) {
  std::vector<std::string> c = Split(name);
  const bool folder = !c.empty() && c.back().empty();
  if (folder) c.pop_back();
  if (c.empty() || c[0] != kTop) return 0;
  for (const std::string& p : c)
    if (p.empty() || p == "." || p == "..") return 0;
  if (folder) {
    if (c.size() == 1 || (c.size() == 2 && c[1] == "Data") || (c.size() == 3 && c[1] == "Data" && c[2] == "DB")) return 1;
    return 0;
  }
  if (c.size() == 3 && c[1] == "Data" && IsHwListName(c[2])) return 2;
  if (c.size() == 4 && c[1] == "Data" && c[2] == "DB" && c[3] == kDbCopy) return 3;
  return 0;
}

}  // namespace

bool CheckCnfgArchive(const std::string& zipPath, bool* pHasDb) {
  *pHasDb = false;
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!z) {
    LOG_MSSG("Cnfg archive. Не открывается: %s (%i)", zipPath.c_str(), err);
    return false;
  }
  bool ok = true;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    const int kind = name ? MemberKind(name) : 0;
    if (kind == 0) {
      LOG_MSSG("Cnfg archive. Посторонний элемент: %s", name ? name : "?");
      ok = false;
    }
    if (kind == 3) *pHasDb = true;
  }
  zip_discard(z);
  return ok && n > 0;
}

