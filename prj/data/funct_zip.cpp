// ZIP archives of the log export, the configuration export and the configuration import
// (see funct.h), written and read with libzip, synchronously: an archive is complete when
// ZipFile returns, and every entry has been extracted (or the extraction failed) when
// UnzipFile returns. The extraction itself is zip_unpack's, which the installation library
// shares; UnzipFile puts its failures into the program's log.
//
// Archives keep the layout the system's archives have always had: a packed folder is the
// top entry under its own name, entries use '/' and UTF-8 names. Entry times and Unix
// modes are stored and restored. Extraction trusts no name: an archive with an entry that
// would land outside the destination is refused before anything is written; nor a size:
// an entry is never written beyond the size the archive's directory gives it.
#include "prj/data/funct.h"
#include "prj/data/zip_unpack.h"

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
constexpr zip_uint32_t kTypeFile = 0100000, kTypeDir = 0040000;

std::string Native(const WCHAR* path) {
  return NativePath(std::u16string_view(path, wcslen16(path)));
}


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
  const long long n = ZipEntryCount(Native(zipPath));
  return n <= INT32_MAX ? static_cast<std::int32_t>(n) : 0;
}

bool UnzipFile(const WCHAR* zipPath, const WCHAR* dstPath) {
  if (!zipPath || !dstPath) return false;
  ZIP_FAULT fault;
  if (ZipUnpackAll(Native(zipPath), Native(dstPath), &fault)) return true;
  if (fault.sysError) LOG_ERR("UnzipFile. %s", fault.text.c_str());
  else LOG_MSSG("UnzipFile. %s", fault.text.c_str());
  return false;
}
