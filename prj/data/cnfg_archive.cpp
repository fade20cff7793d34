// The configuration archive's checks shared by the two imports (see cnfg_archive.h).
#include "prj/data/cnfg_archive.h"

#include <zip.h>

#include <cstring>
#include <string_view>

#include "platform/fs/fs.h"
#include "prj/funct/json.h"
#include "prj/funct/log.h"

namespace {

// The name's components; false for a name that leaves its folder (empty, absolute, a
// drive, ".", "..").
bool SplitEntry(const char* name, std::vector<std::string>* parts) {
  parts->clear();
  if (!name || !*name || IsPathSep(name[0])) return false;
  std::string cur;
  for (const char* p = name;; ++p) {
    if (*p && !IsPathSep(*p)) {
      cur += *p;
      continue;
    }
    if (cur == "." || cur == ".." || (cur.size() >= 2 && cur[1] == ':')) return false;
    if (!cur.empty()) parts->push_back(cur);
    cur.clear();
    if (!*p) break;
  }
  return !parts->empty();
}

bool IsHwFileName(const std::string& n) {
  auto ends = [&](std::string_view ext) {
    return n.size() > 3 + ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
  };
  return n.compare(0, 3, "HW_") == 0 && (ends(".dat") || ends(".json"));
}

// The largest hardware file the readers load (the access objects' file has a bound of its
// own; an older ".dat" file becomes the JSON file of its kind, so the same bound holds).
std::uint64_t HwFileBound(const std::string& n) {
  return n.compare(0, 6, "HW_AO.") == 0 ? JSON_LIMIT_AO : JSON_LIMIT_HW;
}

constexpr std::uint64_t IMPORT_DISK_RESERVE = 16u << 20;

// What one member is: 0 not allowed, 1 a folder of the layout, 2 a hardware file, 3 the database.
int MemberKind(const std::vector<std::string>& c, bool folder, const char* dbMember) {
  if (c[0] != CNFG_ARCHIVE_TOP) return 0;
  const bool data = c.size() >= 2 && c[1] == "Data";
  const bool db = data && c.size() >= 3 && c[2] == "DB";
  if (folder) return c.size() == 1 || (c.size() == 2 && data) || (c.size() == 3 && db) ? 1 : 0;
  if (c.size() == 3 && data && IsHwFileName(c[2])) return 2;
  if (c.size() == 4 && db && c[3] == dbMember) return 3;
  return 0;
}

}  // namespace

bool CheckCnfgArchiveMembers(const std::string& zipPath, const char* dbMember, const char* who,
                             T_CNFG_ARCHIVE_MEMBERS* pOut) {
  T_CNFG_ARCHIVE_MEMBERS m;
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    LOG_MSSG("%s. Архив не открыт: %s (%i)", who, zipPath.c_str(), err);
    if (pOut) *pOut = m;
    return false;
  }
  bool ok = true;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  std::vector<std::string> parts;
  for (zip_int64_t i = 0; i < n && ok; ++i) {
    const char* name = zip_get_name(za, static_cast<zip_uint64_t>(i), 0);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_uint32_t type = 0;
    if (zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attr) == 0 &&
        opsys == ZIP_OPSYS_UNIX)
      type = (attr >> 16) & 0170000;
    const std::size_t len = name ? std::strlen(name) : 0;
    const bool folder = (len && IsPathSep(name[len - 1])) || type == 0040000;
    // Only plain files and folders: a link or a device could point anywhere.
    const bool plain = type == 0 || type == 0100000 || type == 0040000;
    const int kind = plain && SplitEntry(name, &parts) ? MemberKind(parts, folder, dbMember) : 0;
    if (kind == 0) {
      LOG_MSSG("%s. Недопустимый элемент архива: %s", who, name ? name : "");
      ok = false;
      break;
    }
    // Sizes from the archive's directory, before anything is unpacked (the unpacking
    // writes no member beyond them).
    zip_stat_t zs;
    zip_stat_init(&zs);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &zs) != 0 || !(zs.valid & ZIP_STAT_SIZE)) {
      LOG_MSSG("%s. Нет размера элемента архива: %s", who, name);
      ok = false;
      break;
    }
    if (kind == 2 && zs.size > HwFileBound(parts.back())) {
      LOG_MSSG("%s. Файл оборудования больше допустимого (%llu байт): %s", who,
               static_cast<unsigned long long>(zs.size), name);
      ok = false;
    }
    // Saturated: sizes a directory claims could otherwise wrap the sum to what fits any disk.
    m.Total = zs.size > UINT64_MAX - m.Total ? UINT64_MAX : m.Total + zs.size;
    m.HasHw = m.HasHw || kind == 2;
    m.HasDb = m.HasDb || kind == 3;
  }
  zip_discard(za);
  if (ok && !m.HasHw && !m.HasDb) {
    LOG_MSSG("%s. В архиве нет данных конфигурации: %s", who, zipPath.c_str());
    ok = false;
  }
  if (pOut) *pOut = m;
  return ok;
}

bool CnfgArchiveRoomFor(const std::string& dir, std::uint64_t need) {
  ULONGLONG avail = 0;
  if (!GetDiskFreeSpaceExA(dir.c_str(), &avail, nullptr, nullptr)) {
    LOG_ERR("Import. GetDiskFreeSpaceEx(%s)", dir.c_str());
    return false;
  }
  if (avail >= need && avail - need >= IMPORT_DISK_RESERVE) return true;
  LOG_MSSG("Import. Мало места на диске: %s (нужно %llu байт, свободно %llu)", dir.c_str(),
           static_cast<unsigned long long>(need), static_cast<unsigned long long>(avail));
  return false;
}

bool HW_FILES_TAKEOVER::Copy(const std::string& fromDir) {
  std::vector<DirEntry> found;
  if (!ListDir(fromDir + "HW_*", &found) || !CreateDirectoryTree(aside_)) return false;
  for (const DirEntry& e : found) {
    if (e.IsFolder() || !IsHwFileName(e.name)) continue;
    const std::string dst = data_ + e.name;
    T_DONE d{dst, aside_ + e.name, IsRegularFile(dst)};
    if (d.Had && !CopyFileA(dst.c_str(), d.Aside.c_str(), FALSE)) return false;
    done_.push_back(d);
    if (!CopyFileA((fromDir + e.name).c_str(), dst.c_str(), FALSE)) {
      LOG_ERR("CopyFile(%s)", dst.c_str());
      return false;
    }
  }
  return true;
}

bool HW_FILES_TAKEOVER::Undo() {
  bool ok = true;
  for (auto it = done_.rbegin(); it != done_.rend(); ++it) {
    const bool back = it->Had ? CopyFileA(it->Aside.c_str(), it->Dst.c_str(), FALSE) != FALSE
                              : (DeleteFileA(it->Dst.c_str()) != FALSE || !PathExists(it->Dst));
    if (!back) LOG_ERR("Import. Файл не восстановлен: %s", it->Dst.c_str());
    ok = back && ok;
  }
  done_.clear();
  return ok;
}
