// Atomic whole-file replacement: unnamed file in the target's folder, fsync, rename,
// fsync of the folder.
#include "platform/fs/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <random>
#include "platform/base/lasterror.h"
#include "platform/fs/internal.h"
#include "platform/fs/path.h"

namespace {

std::string FolderOf(const std::string& native) {
  std::string dir = PathFolder(native);
  return dir.empty() ? std::string(".") : dir;
}

std::string RandomTempName(const std::string& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char tag[24];
  std::snprintf(tag, sizeof tag, ".%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return PathFolder(target) + "." + std::string(PathFileName(target)) + tag + ".tmp";
}

bool SyncFolder(const std::string& dir) {
  fsi::Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d) return fsi::Fail(errno, dir);
  if (::fsync(d.get()) != 0) return fsi::FailErrno(errno);
  return true;
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(std::string_view target, int mode) { return OpenNative(NativePath(target), mode); }

bool AtomicFile::OpenNative(const std::string& target, int mode) {
  Abort();
  target_ = target;
  if (target_.empty() || IsPathSep(target_.back())) return fsi::FailErrno(EINVAL);
  mode_t bits = 0666;
  bool exact = mode >= 0;
  if (exact) {
    bits = static_cast<mode_t>(mode) & 07777;
  } else {
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
      bits = st.st_mode & 07777;
      exact = true;
    }
  }
  std::string dir = FolderOf(target_);
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int i = 0; i < 8 && fd_ < 0; ++i) {
      tmpName_ = RandomTempName(target_);
      fd_ = ::open(tmpName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, bits);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) tmpName_.clear();
  }
  if (fd_ < 0) return fsi::Fail(errno, target_);
  if (exact && ::fchmod(fd_, bits) != 0) {
    int err = errno;
    Abort();
    return fsi::FailErrno(err);
  }
  return true;
}

bool AtomicFile::Write(const void* data, std::size_t len) {
  if (fd_ < 0) return fsi::FailErrno(EBADF);
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    ssize_t n = ::write(fd_, p, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fsi::FailErrno(errno);
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit(bool replace, bool sync) {
  if (fd_ < 0) return fsi::FailErrno(EBADF);
  if (sync && ::fsync(fd_) != 0) {
    int err = errno;
    Abort();
    return fsi::FailErrno(err);
  }
  std::string named = tmpName_;
  if (named.empty()) {
    // Give the unnamed file a name: the target itself when it must not be replaced
    // (linkat never replaces), else a fresh temporary name to rename from.
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (!replace) {
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        int err = errno;
        Abort();
        if (err == EEXIST) {
          SetLastError(ERROR_ALREADY_EXISTS);
          return false;
        }
        return fsi::Fail(err, target_);
      }
      Abort();
      return !sync || SyncFolder(FolderOf(target_));
    }
    int err = EEXIST;
    for (int i = 0; i < 8 && err == EEXIST; ++i) {
      named = RandomTempName(target_);
      err = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (err != 0) {
      Abort();
      return fsi::Fail(err, target_);
    }
  }
  int rc = replace ? ::rename(named.c_str(), target_.c_str())
                   : ::renameat2(AT_FDCWD, named.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
  bool linked = false;
  if (rc != 0 && !replace && errno == EINVAL) {
    // No RENAME_NOREPLACE on this file system: a hard link never replaces either.
    rc = ::link(named.c_str(), target_.c_str());
    linked = true;
  }
  int err = rc == 0 ? 0 : errno;
  if (rc != 0 || linked) ::unlink(named.c_str());
  tmpName_.clear();
  ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    if (err == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    return fsi::Fail(err, target_);
  }
  return !sync || SyncFolder(FolderOf(target_));
}

void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmpName_.empty()) {
    ::unlink(tmpName_.c_str());
    tmpName_.clear();
  }
}

bool WriteFileAtomic(std::string_view target, const void* data, std::size_t len) {
  AtomicFile f;
  return f.Open(target) && f.Write(data, len) && f.Commit();
}
