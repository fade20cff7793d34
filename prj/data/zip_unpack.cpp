// ZIP extraction with libzip (see zip_unpack.h).
#include "prj/data/zip_unpack.h"

#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/fs/fs.h"

namespace fs = std::filesystem;

namespace {

constexpr zip_uint32_t kTypeMask = 0170000, kTypeFile = 0100000, kTypeLink = 0120000,
                       kTypeDir = 0040000;

// The entry name's components ('/' or '\' separated, "." dropped); false when the name
// would leave the destination: empty, absolute, a drive, "..".
bool SafeComponents(const char* name, std::vector<std::string>* parts) {
  parts->clear();
  if (!name || !*name || IsPathSep(name[0])) return false;
  std::string cur;
  for (const char* p = name;; p++) {
    if (*p && !IsPathSep(*p)) {
      cur += *p;
      continue;
    }
    if (cur == "..") return false;
    if (!cur.empty() && cur != ".") parts->push_back(cur);
    cur.clear();
    if (!*p) break;
  }
  // "C:..." names a drive where the archive was made.
  return !parts->empty() && !((*parts)[0].size() >= 2 && (*parts)[0][1] == ':');
}

struct ENTRY {
  zip_uint64_t idx;
  std::vector<std::string> parts;
  bool folder;
  zip_uint32_t mode;  // 0 when the archive recorded none
  time_t mtime;
  zip_uint64_t size;  // as the archive's directory gives it
};

bool ReadEntries(zip_t* za, std::vector<ENTRY>* out, ZIP_FAULT* f) {
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; i++) {
    ENTRY e{static_cast<zip_uint64_t>(i), {}, false, 0, 0, UINT64_MAX};
    const char* name = zip_get_name(za, e.idx, 0);
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, e.idx, 0, &opsys, &attr) == 0 && opsys == ZIP_OPSYS_UNIX)
      e.mode = attr >> 16;
    std::size_t len = name ? std::strlen(name) : 0;
    e.folder = len && IsPathSep(name[len - 1]);
    if (!SafeComponents(name, &e.parts) || (e.mode & kTypeMask) == kTypeLink) {
      f->text = std::string("Недопустимое имя в архиве: ") + (name ? name : "");
      return false;
    }
    if ((e.mode & kTypeMask) == kTypeDir) e.folder = true;
    zip_stat_t zs;
    zip_stat_init(&zs);
    if (zip_stat_index(za, e.idx, 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME)) e.mtime = zs.mtime;
    if (zs.valid & ZIP_STAT_SIZE) e.size = zs.size;
    out->push_back(std::move(e));
  }
  return true;
}

// Creates (or walks) the folders of `parts` under `root`; a link met on the way is refused,
// so nothing is written through one.
bool MakeFolders(const fs::path& root, const std::vector<std::string>& parts, std::size_t count,
                 fs::path* out, ZIP_FAULT* f) {
  fs::path p = root;
  for (std::size_t i = 0; i < count; i++) {
    p /= parts[i];
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_directory(st)) continue;
    if (fs::exists(st) || !fs::create_directory(p, ec)) {
      f->text = p.string() + ": " + (ec ? ec.message() : std::string("not a folder"));
      return false;
    }
  }
  *out = p;
  return true;
}

void SetTime(const fs::path& p, time_t mtime) {
  if (!mtime) return;
  FILETIME ft = FileTimeFromUnixNs(static_cast<std::int64_t>(mtime) * 1000000000);
  SetFileTimes(p.string(), nullptr, &ft, &ft);
}

bool ExtractFile(zip_t* za, const ENTRY& e, const fs::path& target, ZIP_FAULT* f) {
  zip_file_t* zf = zip_fopen_index(za, e.idx, 0);
  if (!zf) {
    f->text = target.string() + ": " + zip_strerror(za);
    return false;
  }
  // The new file replaces the name, never writes through a link left under it.
  AtomicFile out;
  int mode = (e.mode & kTypeMask) == kTypeFile ? static_cast<int>(e.mode & 0777) : -1;
  bool ok = out.OpenNative(target.string(), mode);
  std::vector<char> buf(1 << 16);
  zip_uint64_t written = 0;
  while (ok) {
    zip_int64_t got = zip_fread(zf, buf.data(), buf.size());
    if (got < 0) {
      f->text = target.string() + ": " + zip_file_strerror(zf);
      ok = false;
    } else if (got == 0) {
      break;
    } else if ((written += static_cast<zip_uint64_t>(got)) > e.size) {
      // The checks before unpacking went by the directory's size: no more is written.
      f->text = target.string() + ": больше размера в оглавлении архива (" + std::to_string(e.size) + ")";
      ok = false;
    } else {
      ok = out.Write(buf.data(), static_cast<std::size_t>(got));
    }
  }
  zip_fclose(zf);
  if (ok) ok = out.Commit(true, false);
  if (!ok) {
    out.Abort();
    // A read fault or an oversized entry already said what failed; otherwise a write did.
    if (f->text.empty()) {
      f->text = target.string();
      f->sysError = true;
    }
    return false;
  }
  SetTime(target, e.mtime);
  return true;
}

}  // namespace

bool ZipUnpackAll(const std::string& zipPath, const std::string& dstPath, ZIP_FAULT* f) {
  fs::path root = dstPath;
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    f->text = "Нет папки: " + dstPath;
    return false;
  }
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    f->text = zipPath + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return false;
  }
  std::vector<ENTRY> entries;
  bool ok = ReadEntries(za, &entries, f);
  for (std::size_t i = 0; ok && i < entries.size(); i++) {
    const ENTRY& e = entries[i];
    fs::path target;
    std::size_t folders = e.folder ? e.parts.size() : e.parts.size() - 1;
    ok = MakeFolders(root, e.parts, folders, &target, f) &&
         (e.folder || ExtractFile(za, e, target / e.parts.back(), f));
  }
  // Folder times last, once nothing more is written into them.
  for (std::size_t i = 0; ok && i < entries.size(); i++) {
    if (!entries[i].folder) continue;
    fs::path p = root;
    for (const std::string& part : entries[i].parts) p /= part;
    SetTime(p, entries[i].mtime);
  }
  zip_discard(za);
  return ok;
}

long long ZipEntryCount(const std::string& zipPath) {
  int err = 0;
  zip_t* za = zip_open(zipPath.c_str(), ZIP_RDONLY, &err);
  if (!za) return 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  zip_discard(za);
  return n > 0 ? n : 0;
}
