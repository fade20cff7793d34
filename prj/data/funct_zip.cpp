// ZIP archives of the log export, the configuration export and the configuration import
// (see funct.h), written and read with libzip, synchronously: an archive is complete when
// ZipFile returns, and every entry has been extracted (or the extraction failed) when
// UnzipFile returns.
//
// Archives keep the layout the system's archives have always had: a packed folder is the
// top entry under its own name, entries use '/' and UTF-8 names. Entry times and Unix
// modes are stored and restored. Extraction trusts no name: an archive with an entry that
// would land outside the destination is refused before anything is written; nor a size:
// an entry is never written beyond the size the archive's directory gives it.
#include "prj/data/funct.h"

#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/fs/fs.h"

namespace fs = std::filesystem;

namespace {

// The end-of-central-directory record of an archive without entries.
constexpr BYTE kEmptyZip[22] = {0x50, 0x4B, 0x05, 0x06};

constexpr zip_uint32_t kModeMask = 07777;
constexpr zip_uint32_t kTypeMask = 0170000, kTypeFile = 0100000, kTypeLink = 0120000,
                       kTypeDir = 0040000;

std::string Native(const WCHAR* path) {
  return NativePath(std::u16string_view(path, wcslen16(path)));
}

std::string Utf8Of(const WCHAR* path) { return Utf8FromUtf16(std::u16string_view(path, wcslen16(path))); }

time_t MTimeOf(const fs::path& p) {
  std::error_code ec;
  fs::file_time_type t = fs::last_write_time(p, ec);
  if (ec) return 0;
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

// ---- packing -----------------------------------------------------------------------------

class Packer {
 public:
  Packer(zip_t* za, fs::path archive) : za_(za), archive_(std::move(archive)) {}
  bool AddFile(const fs::path& p, const std::string& name, const fs::file_status& st);
  bool AddFolder(const fs::path& p, const std::string& name, const fs::file_status& st);
  int Added() const { return added_; }

 private:
  bool SetMeta(zip_int64_t idx, const fs::path& p, const fs::file_status& st, zip_uint32_t type);
  zip_t* za_;
  fs::path archive_;  // the archive being written, when it lies inside the packed folder
  int added_ = 0;
};

bool Packer::SetMeta(zip_int64_t idx, const fs::path& p, const fs::file_status& st,
                     zip_uint32_t type) {
  zip_uint32_t mode = (static_cast<zip_uint32_t>(st.permissions()) & kModeMask) | type;
  return zip_file_set_mtime(za_, static_cast<zip_uint64_t>(idx), MTimeOf(p), 0) == 0 &&
         zip_file_set_external_attributes(za_, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                          mode << 16) == 0;
}

bool Packer::AddFile(const fs::path& p, const std::string& name, const fs::file_status& st) {
  zip_source_t* src = zip_source_file(za_, p.c_str(), 0, -1);
  if (!src) {
    LOG_MSSG("ZipFile. %s: %s", p.c_str(), zip_strerror(za_));
    return false;
  }
  zip_int64_t idx = zip_file_add(za_, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (idx < 0) {
    zip_source_free(src);
    LOG_MSSG("ZipFile. %s: %s", name.c_str(), zip_strerror(za_));
    return false;
  }
  added_++;
  return SetMeta(idx, p, st, kTypeFile);
}

bool Packer::AddFolder(const fs::path& p, const std::string& name, const fs::file_status& st) {
  zip_int64_t idx = zip_dir_add(za_, name.c_str(), ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    LOG_MSSG("ZipFile. %s: %s", name.c_str(), zip_strerror(za_));
    return false;
  }
  added_++;
  if (!SetMeta(idx, p, st, kTypeDir)) return false;

  std::error_code ec;
  std::vector<fs::directory_entry> kids;
  for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) kids.push_back(*it);
  if (ec) {
    LOG_MSSG("ZipFile. %s: %s", p.c_str(), ec.message().c_str());
    return false;
  }
  std::sort(kids.begin(), kids.end());
  for (const fs::directory_entry& e : kids) {
    fs::file_status ks = e.symlink_status(ec);
    std::string kidName = name + e.path().filename().string();
    if (ec) return false;
    if (fs::equivalent(e.path(), archive_, ec)) continue;
    if (fs::is_directory(ks)) {
      if (!AddFolder(e.path(), kidName + "/", ks)) return false;
    } else if (fs::is_regular_file(ks)) {
      if (!AddFile(e.path(), kidName, ks)) return false;
    } else {
      // A link could pull files from outside the folder into the archive.
      LOG_MSSG("ZipFile. skipped (not a file or folder): %s", e.path().c_str());
    }
  }
  return true;
}

bool PackInto(zip_t* za, const std::string& src, const std::string& archive) {
  fs::path p = fs::path(src);
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();  // trailing '/'
  std::error_code ec;
  fs::file_status st = fs::symlink_status(p, ec);
  std::string name = p.filename().string();
  if (ec || name.empty() || name == "." || name == "..") {
    LOG_MSSG("ZipFile. %s: %s", src.c_str(), ec ? ec.message().c_str() : "no name");
    return false;
  }
  Packer packer(za, archive);
  bool ok;
  if (fs::is_directory(st)) {
    ok = packer.AddFolder(p, name + "/", st);
  } else if (fs::is_regular_file(st)) {
    ok = packer.AddFile(p, name, st);
  } else {
    LOG_MSSG("ZipFile. not a file or folder: %s", src.c_str());
    ok = false;
  }
  if (ok && packer.Added() == 0) LOG_MSSG("ZipFile. Архив остался пустым");
  return ok && packer.Added() > 0;
}

// ---- extraction --------------------------------------------------------------------------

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

bool ReadEntries(zip_t* za, std::vector<ENTRY>* out) {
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
      LOG_MSSG("UnzipFile. Недопустимое имя в архиве: %s", name ? name : "");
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
                 fs::path* out) {
  fs::path p = root;
  for (std::size_t i = 0; i < count; i++) {
    p /= parts[i];
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (fs::is_directory(st)) continue;
    if (fs::exists(st) || !fs::create_directory(p, ec)) {
      LOG_MSSG("UnzipFile. %s: %s", p.c_str(), ec ? ec.message().c_str() : "not a folder");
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

bool ExtractFile(zip_t* za, const ENTRY& e, const fs::path& target) {
  zip_file_t* zf = zip_fopen_index(za, e.idx, 0);
  if (!zf) {
    LOG_MSSG("UnzipFile. %s: %s", target.c_str(), zip_strerror(za));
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
      LOG_MSSG("UnzipFile. %s: %s", target.c_str(), zip_file_strerror(zf));
      ok = false;
    } else if (got == 0) {
      break;
    } else if ((written += static_cast<zip_uint64_t>(got)) > e.size) {
      // The checks before unpacking went by the directory's size: no more is written.
      LOG_MSSG("UnzipFile. %s: больше размера в оглавлении архива (%llu)", target.c_str(),
               static_cast<unsigned long long>(e.size));
      ok = false;
    } else {
      ok = out.Write(buf.data(), static_cast<std::size_t>(got));
    }
  }
  zip_fclose(zf);
  if (ok) ok = out.Commit(true, false);
  if (!ok) {
    out.Abort();
    LOG_ERR("UnzipFile. %s", target.c_str());
    return false;
  }
  SetTime(target, e.mtime);
  return true;
}

}  // namespace

bool CreateEmptyZipFile(const WCHAR* zipPath) {
  std::FILE* pF = zipPath ? FileOpenW(zipPath, u"wb") : nullptr;
  if (!pF) {
    LOG_ERRNO("_wfopen");
    return false;
  }
  bool ok = std::fwrite(kEmptyZip, 1, sizeof(kEmptyZip), pF) == sizeof(kEmptyZip);
  if (std::fclose(pF) != 0 || !ok) {
    LOG_ERRNO("fwrite");
    return false;
  }
  return true;
}

bool ZipFile(const WCHAR* srcPath, const WCHAR* zipPath) {
  if (!srcPath || !zipPath || !CreateEmptyZipFile(zipPath)) return false;
  std::string zipNative = Native(zipPath);
  int err = 0;
  zip_t* za = zip_open(zipNative.c_str(), 0, &err);
  bool ok = false;
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    LOG_MSSG("ZipFile. zip_open: %s", zip_error_strerror(&ze));
    zip_error_fini(&ze);
  } else if (!PackInto(za, Native(srcPath), zipNative)) {
    zip_discard(za);
  } else if (zip_close(za) != 0) {
    LOG_MSSG("ZipFile. zip_close: %s", zip_strerror(za));
    zip_discard(za);
  } else {
    ok = GetZipItemsCount(zipPath) > 0;
  }
  if (!ok) DeleteFileW(zipPath);
  return ok;
}

std::int32_t GetZipItemsCount(const WCHAR* zipPath) {
  if (!zipPath) return 0;
  int err = 0;
  zip_t* za = zip_open(Native(zipPath).c_str(), ZIP_RDONLY, &err);
  if (!za) return 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  zip_discard(za);
  return n > 0 && n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
}

bool UnzipFile(const WCHAR* zipPath, const WCHAR* dstPath) {
  if (!zipPath || !dstPath) return false;
  fs::path root = Native(dstPath);
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) {
    LOG_MSSG("UnzipFile. Нет папки: %s", Utf8Of(dstPath).c_str());
    return false;
  }
  int err = 0;
  zip_t* za = zip_open(Native(zipPath).c_str(), ZIP_RDONLY, &err);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    LOG_MSSG("UnzipFile. %s: %s", Utf8Of(zipPath).c_str(), zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return false;
  }
  std::vector<ENTRY> entries;
  bool ok = ReadEntries(za, &entries);
  for (std::size_t i = 0; ok && i < entries.size(); i++) {
    const ENTRY& e = entries[i];
    fs::path target;
    std::size_t folders = e.folder ? e.parts.size() : e.parts.size() - 1;
    ok = MakeFolders(root, e.parts, folders, &target) &&
         (e.folder || ExtractFile(za, e, target / e.parts.back()));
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
