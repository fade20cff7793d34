// Single-file and single-folder operations with Windows results and error codes.
#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/internal.h"
#include "platform/fs/path.h"

namespace {

// Carries out Windows-style file calls with POSIX ones. The wide-character versions convert to
// UTF-8 and call the narrow ones, which map the path with NativePath and make the system call.
// Failures mostly pass through fsi::Fail or fsi::FailErrno, which turn errno into the thread's
// last error and return false, so a caller can return their result directly. Copies, and moves
// across file systems, go through AtomicFile, so a half-copied file never appears under the
// destination name. Times are converted through nanoseconds since 1970, with this constant as the
// distance between the two epochs in 100-ns units.
constexpr std::int64_t kEpochDiff100ns = 116444736000000000LL;  // 1601 -> 1970

std::string Utf8(const WCHAR* s) { return s == nullptr ? std::string() : Utf8FromUtf16(s); }

// Statx with the birth time where the file system keeps one.
bool StatFull(const std::string& native, struct stat* st, FILETIME* birth) {
  struct statx sx {};
  if (::statx(AT_FDCWD, native.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return fsi::Fail(errno, native);
  }
  if (::stat(native.c_str(), st) != 0) return fsi::Fail(errno, native);
  if (birth != nullptr) {
    struct timespec ts {};
    if (sx.stx_mask & STATX_BTIME) {
      ts.tv_sec = sx.stx_btime.tv_sec;
      ts.tv_nsec = sx.stx_btime.tv_nsec;
    } else {
      // Without a recorded birth time the last write time stands in, so the creation time is still
      // filled.
      ts = st->st_mtim;
    }
    *birth = fsi::FileTimeFromTimespec(ts);
  }
  return true;
}

// A size of 0x100000005 gives high 1 and low 5.
void SplitSize(ULONGLONG size, DWORD* high, DWORD* low) {
  *high = static_cast<DWORD>(size >> 32);
  *low = static_cast<DWORD>(size & 0xFFFFFFFFu);
}

bool SyncPath(const std::string& native, int flags) {
  fsi::Fd fd(::open(native.c_str(), flags | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

std::string FolderOrDot(const std::string& native) {
  std::string dir = PathFolder(native);
  return dir.empty() ? std::string(".") : dir;
}

// The copy half of a move across file systems: a file only, as on Windows.
bool CopyForMove(const std::string& from, const std::string& to, bool replace, bool sync) {
  // O_NOFOLLOW makes a link as the source fail here, so the move never copies the file behind a
  // link and then deletes only the link.
  fsi::Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!in) return fsi::Fail(errno, from);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fsi::FailErrno(errno);
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return false;
  }
  AtomicFile out;
  if (!out.OpenNative(to, static_cast<int>(st.st_mode & 07777))) return false;
  if (!fsi::CopyContentsAndMeta(in.get(), out.fd(), st)) return false;
  if (!out.Commit(replace, sync)) return false;
  // The source goes only after the copy is committed. If this unlink fails, the call reports
  // failure and both files exist.
  if (::unlink(from.c_str()) != 0) return fsi::Fail(errno, from);
  return true;
}

}  // namespace

namespace fsi {

// The cases listed here override the general mapping in WinErrFromErrno. errno is set again at the
// end because the calls before it may change it, and callers may still read it.
bool FailErrno(int err) {
  switch (err) {
    case ENOTDIR: SetLastError(ERROR_PATH_NOT_FOUND); break;
    case ENAMETOOLONG: SetLastError(ERROR_FILENAME_EXCED_RANGE); break;
    case EISDIR: SetLastError(ERROR_ACCESS_DENIED); break;
    case ENOTEMPTY: SetLastError(ERROR_DIR_NOT_EMPTY); break;
    case EEXIST: SetLastError(ERROR_ALREADY_EXISTS); break;
    case EXDEV: SetLastError(ERROR_NOT_SAME_DEVICE); break;
    case EWOULDBLOCK: SetLastError(ERROR_SHARING_VIOLATION); break;
    default: SetLastError(WinErrFromErrno(err)); break;
  }
  errno = err;
  return false;
}

bool Fail(int err, std::string_view nativePath) {
  if (err == ENOENT) {
    std::string dir = PathFolder(nativePath);
    struct stat st {};
    // ENOENT alone does not say what is missing, so the parent is looked up: if it is a folder,
    // the file is missing, otherwise the path is. A bare name has the current folder as parent and
    // counts as having one.
    bool parentOk = dir.empty() || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    SetLastError(parentOk ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    errno = err;
    return false;
  }
  return FailErrno(err);
}

FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  std::int64_t ns = static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
  return FileTimeFromUnixNs(ns);
}

struct timespec TimespecFromFileTime(const FILETIME& ft) {
  std::int64_t ns = UnixNsFromFileTime(ft);
  struct timespec ts {};
  ts.tv_sec = ns / 1000000000LL;
  ts.tv_nsec = ns % 1000000000LL;
  // Division truncates toward zero, but tv_nsec must lie in 0 to 999999999. For -100 ns it gives 0
  // s and -100 ns, corrected to -1 s and 999999900 ns.
  if (ts.tv_nsec < 0) {
    ts.tv_nsec += 1000000000LL;
    ts.tv_sec -= 1;
  }
  return ts;
}

// Read-only follows the owner's write bit alone, not whether this process may write. Hidden comes
// from a leading dot, with "." and ".." excepted. NORMAL is set only when nothing else is: ".cfg"
// with mode 0444 gives READONLY and HIDDEN, "cfg" with 0644 gives NORMAL.
DWORD AttributesOf(const struct stat& st, std::string_view name) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
  std::string_view base = PathFileName(name);
  if (!base.empty() && base[0] == '.' && base != "." && base != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  if (a == 0) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

// Copies from the current offset of `in` to its end, then applies the mode and times from `st`.
// The caller takes `st` before the copy, so the access time carried over is not one changed by
// this reading.
bool CopyContentsAndMeta(int in, int out, const struct stat& st) {
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno);
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return FailErrno(errno);
      }
      done += w;
    }
  }
  if (::fchmod(out, st.st_mode & 07777) != 0) return FailErrno(errno);
  // The times must follow the last write, since each write would move the modification time to
  // now.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out, times) != 0) return FailErrno(errno);
  return true;
}

bool CopyFileNative(const std::string& src, const std::string& dst, bool failIfExists) {
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return Fail(errno, src);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return FailErrno(errno);
  // A folder can be opened read-only, so it has to be refused here; EISDIR becomes
  // ERROR_ACCESS_DENIED.
  if (!S_ISREG(st.st_mode)) return FailErrno(EISDIR);
  AtomicFile out;
  if (!out.OpenNative(dst, static_cast<int>(st.st_mode & 07777))) return false;
  if (!CopyContentsAndMeta(in.get(), out.fd(), st)) return false;
  // The copy is committed without flushing: it appears whole under its name, but is not guaranteed
  // to be on disk on return.
  if (!out.Commit(!failIfExists, false)) {
    // Commit reports ERROR_ALREADY_EXISTS, while the copy calls report an existing destination as
    // ERROR_FILE_EXISTS.
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  return true;
}

}  // namespace fsi

FILETIME FileTimeFromUnixNs(std::int64_t ns) {
  // The correction rounds down for times before 1970: -150 ns divides to -1 and becomes -2 units.
  // Results before 1601 are clamped to 0, as the unsigned halves cannot hold them.
  std::int64_t t = ns / 100 - ((ns % 100 < 0) ? 1 : 0) + kEpochDiff100ns;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) >> 32);
  return ft;
}

// Inverse of FileTimeFromUnixNs to the nearest 100 ns below: a value equal to kEpochDiff100ns
// gives 0, one unit more gives 100.
std::int64_t UnixNsFromFileTime(const FILETIME& ft) {
  std::uint64_t t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return (static_cast<std::int64_t>(t) - kEpochDiff100ns) * 100;
}

// Makes only the last folder of the path; a missing parent fails with ERROR_PATH_NOT_FOUND. The
// security argument is ignored, and the mode is 0777 less the umask.
BOOL CreateDirectoryA(const char* path, const void*) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  std::string native = NativePath(path);
  if (::mkdir(native.c_str(), 0777) != 0) return fsi::Fail(errno, native);
  return TRUE;
}

BOOL CreateDirectoryW(const WCHAR* path, const void* security) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  return CreateDirectoryA(Utf8(path).c_str(), security);
}

BOOL RemoveDirectoryA(const char* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  std::string native = NativePath(path);
  if (::rmdir(native.c_str()) != 0) {
    // rmdir gives ENOTDIR when the path names a file. The usual mapping would call that a missing
    // path, so EINVAL is reported instead.
    return errno == ENOTDIR ? fsi::FailErrno(EINVAL) : fsi::Fail(errno, native);
  }
  return TRUE;
}

BOOL RemoveDirectoryW(const WCHAR* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  return RemoveDirectoryA(Utf8(path).c_str());
}

BOOL DeleteFileA(const char* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  std::string native = NativePath(path);
  // unlink removes a link itself, not the file it leads to, and refuses a folder.
  if (::unlink(native.c_str()) != 0) return fsi::Fail(errno, native);
  return TRUE;
}

BOOL DeleteFileW(const WCHAR* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  return DeleteFileA(Utf8(path).c_str());
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
  if (from == nullptr || to == nullptr) return fsi::FailErrno(EINVAL);
  std::string src = NativePath(from);
  std::string dst = NativePath(to);
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  bool sync = (flags & MOVEFILE_WRITE_THROUGH) != 0;
  // With write-through the source's data is flushed before the rename, and the destination's
  // folder after it, so the new name does not reach the disk ahead of its contents.
  if (sync && !SyncPath(src, O_RDONLY)) return fsi::Fail(errno, src);
  int rc = replace ? ::rename(src.c_str(), dst.c_str())
                   : ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && !replace && errno == EINVAL) {
    // No RENAME_NOREPLACE here: check, then rename (not atomic against a racing creator).
    struct stat st {};
    // lstat also counts a dangling link as an existing destination.
    if (::lstat(dst.c_str(), &st) == 0) return fsi::FailErrno(EEXIST);
    rc = ::rename(src.c_str(), dst.c_str());
  }
  if (rc != 0) {
    // Saved at once, because the lstat below may overwrite errno.
    int err = errno;
    if (err == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) != 0) return CopyForMove(src, dst, replace, sync);
    // rename gives ENOENT both for a missing source and for a missing destination folder. Checking
    // the source decides which path Fail examines, and so whether the file or the path is reported
    // missing.
    if (err == ENOENT) {
      struct stat st {};
      if (::lstat(src.c_str(), &st) != 0) return fsi::Fail(err, src);
    }
    return fsi::Fail(err, dst);
  }
  if (sync && !SyncPath(FolderOrDot(dst), O_RDONLY | O_DIRECTORY)) return fsi::FailErrno(errno);
  return TRUE;
}

BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags) {
  if (from == nullptr || to == nullptr) return fsi::FailErrno(EINVAL);
  return MoveFileExA(Utf8(from).c_str(), Utf8(to).c_str(), flags);
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr) return fsi::FailErrno(EINVAL);
  return fsi::CopyFileNative(NativePath(from), NativePath(to), failIfExists != 0);
}

BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists) {
  if (from == nullptr || to == nullptr) return fsi::FailErrno(EINVAL);
  return CopyFileA(Utf8(from).c_str(), Utf8(to).c_str(), failIfExists);
}

bool CopyFileAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool failIfExists, bool sync) {
  // Links are refused, and O_NONBLOCK keeps a FIFO from blocking the open until a writer appears;
  // the type check below then rejects it.
  fsi::Fd in(::openat(fromDir, from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!in) return fsi::Fail(errno, from);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fsi::FailErrno(errno);
  if (!S_ISREG(st.st_mode)) return fsi::FailErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // A hard link gives a file of elsewhere a name here: refused as a link is.
  if (st.st_nlink != 1) return fsi::FailErrno(EMLINK);
  AtomicFile out;
  if (!out.OpenAt(toDir, to, static_cast<int>(st.st_mode & 07777))) return false;
  if (!fsi::CopyContentsAndMeta(in.get(), out.fd(), st)) return false;
  if (!out.Commit(!failIfExists, sync)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS) SetLastError(ERROR_FILE_EXISTS);
    return false;
  }
  return true;
}

DWORD GetFileAttributesA(const char* path) {
  if (path == nullptr) {
    fsi::FailErrno(EINVAL);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) {
    fsi::Fail(errno, native);
    return INVALID_FILE_ATTRIBUTES;
  }
  // stat followed any link, so the type and write bit are those of the file it leads to, while the
  // hidden flag comes from the name given.
  return fsi::AttributesOf(st, native);
}

DWORD GetFileAttributesW(const WCHAR* path) {
  if (path == nullptr) {
    fsi::FailErrno(EINVAL);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(Utf8(path).c_str());
}

BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS level, void* info) {
  if (path == nullptr || info == nullptr || level != GetFileExInfoStandard) return fsi::FailErrno(EINVAL);
  std::string native = NativePath(path);
  struct stat st {};
  FILETIME birth;
  if (!StatFull(native, &st, &birth)) return FALSE;
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  d->dwFileAttributes = fsi::AttributesOf(st, native);
  d->ftCreationTime = birth;
  d->ftLastAccessTime = fsi::FileTimeFromTimespec(st.st_atim);
  d->ftLastWriteTime = fsi::FileTimeFromTimespec(st.st_mtim);
  // Folders report size 0 instead of the size of their directory data.
  SplitSize(S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size), &d->nFileSizeHigh, &d->nFileSizeLow);
  return TRUE;
}

BOOL GetFileAttributesExW(const WCHAR* path, GET_FILEEX_INFO_LEVELS level, void* info) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  return GetFileAttributesExA(Utf8(path).c_str(), level, info);
}

// This test and the two after it set no last error: false covers a missing path as well as one
// that cannot be reached. They follow links, so a dangling link does not exist for them.
bool PathExists(std::string_view path) {
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0;
}

bool IsFolder(std::string_view path) {
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string_view path) {
  struct stat st {};
  return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

BOOL GetDiskFreeSpaceExA(const char* dir, ULONGLONG* freeToCaller, ULONGLONG* total, ULONGLONG* totalFree) {
  if (dir == nullptr) return fsi::FailErrno(EINVAL);
  const std::string native = NativePath(dir);
  struct statvfs v {};
  if (::statvfs(native.c_str(), &v) != 0) return fsi::Fail(errno, native);
  // Block counts are in f_frsize units; f_bsize is used only when that is zero. With 4096-byte
  // units, 1000 blocks make 4096000 bytes.
  const ULONGLONG unit = v.f_frsize ? v.f_frsize : v.f_bsize;
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree includes, so the
  // first figure can be smaller than the third.
  if (freeToCaller != nullptr) *freeToCaller = static_cast<ULONGLONG>(v.f_bavail) * unit;
  if (total != nullptr) *total = static_cast<ULONGLONG>(v.f_blocks) * unit;
  if (totalFree != nullptr) *totalFree = static_cast<ULONGLONG>(v.f_bfree) * unit;
  return TRUE;
}

bool GetFileSize64(std::string_view path, ULONGLONG* size) {
  std::string native = NativePath(path);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return fsi::Fail(errno, native);
  if (size != nullptr) *size = static_cast<ULONGLONG>(st.st_size);
  return true;
}

// Each output may be null and is then skipped; on failure none is written.
bool GetFileTimes(std::string_view path, FILETIME* creation, FILETIME* access, FILETIME* write) {
  std::string native = NativePath(path);
  struct stat st {};
  FILETIME birth;
  if (!StatFull(native, &st, &birth)) return false;
  if (creation != nullptr) *creation = birth;
  if (access != nullptr) *access = fsi::FileTimeFromTimespec(st.st_atim);
  if (write != nullptr) *write = fsi::FileTimeFromTimespec(st.st_mtim);
  return true;
}

// The creation time argument is unnamed and ignored. UTIME_OMIT leaves a time unchanged, so a null
// pointer means "keep" and not "set to now".
bool SetFileTimes(std::string_view path, const FILETIME*, const FILETIME* access,
                  const FILETIME* write) {
  std::string native = NativePath(path);
  struct timespec ts[2];
  ts[0].tv_sec = 0;
  ts[0].tv_nsec = UTIME_OMIT;
  ts[1] = ts[0];
  if (access != nullptr) ts[0] = fsi::TimespecFromFileTime(*access);
  if (write != nullptr) ts[1] = fsi::TimespecFromFileTime(*write);
  if (::utimensat(AT_FDCWD, native.c_str(), ts, 0) != 0) return fsi::Fail(errno, native);
  return true;
}

std::FILE* FileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    fsi::FailErrno(EINVAL);
    return nullptr;
  }
  std::string native = NativePath(path);
  // 'e': close on exec, so started programs do not inherit the stream.
  std::string_view given(mode);
  // The 'e' must come before any comma, since glibc reads what follows as options: "r,ccs=UTF-8"
  // becomes "re,ccs=UTF-8". Without a comma, find returns npos and min turns it into the length,
  // so "rb" becomes "rbe".
  size_t cut = std::min(given.find(','), given.size());
  std::string m = std::string(given.substr(0, cut)) + 'e' + std::string(given.substr(cut));
  std::FILE* f = std::fopen(native.c_str(), m.c_str());
  if (f == nullptr) fsi::Fail(errno, native);
  return f;
}

// Replaces the umask of the whole process, so it affects later creations in all threads: 0666
// becomes 0660 and 0777 becomes 0770. Modes set with fchmod are not reduced by it.
void UseInstallationModes() { ::umask(S_IRWXO); }

std::FILE* FileOpenW(const WCHAR* path, const WCHAR* mode) {
  if (path == nullptr || mode == nullptr) {
    fsi::FailErrno(EINVAL);
    return nullptr;
  }
  // The temporary strings live until the end of the full expression, so both pointers stay valid
  // during the call.
  return FileOpen(Utf8(path).c_str(), Utf8(mode).c_str());
}
