// Atomic whole-file replacement: unnamed file in the target's folder, fsync, rename,
// fsync of the folder; every step relative to the folder's descriptor.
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

// Builds the new contents in a separate file beside the target and swaps it in by name, so readers
// see the old file or the new one. Open, OpenNative or OpenAt pins the folder in dirFd_ and hands
// over to Start, which creates the file; Write fills it and Commit gives it the name. Abort is the
// single clean-up path, run by the destructor, by failed steps and before an object is reused. The
// free functions at the end choose between this swap and overwriting in place, for sticky folders
// where a rename would be denied.
std::string FolderOf(const std::string& native) {
  std::string dir = PathFolder(native);
  return dir.empty() ? std::string(".") : dir;
}

// Masking to 48 bits gives exactly 12 hex digits, so "a.dat" with the value 42 becomes
// ".a.dat.00000000002a.tmp". The generator is per thread and needs no lock.
std::string RandomTempName(const std::string& name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char tag[24];
  std::snprintf(tag, sizeof tag, ".%012llx", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  return "." + name + tag + ".tmp";
}

}  // namespace

AtomicFile::~AtomicFile() { Abort(); }

bool AtomicFile::Open(std::string_view target, int mode) { return OpenNative(NativePath(target), mode); }

bool AtomicFile::OpenNative(const std::string& target, int mode) {
  Abort();
  // A trailing separator would leave no file name to rename to.
  if (target.empty() || IsPathSep(target.back())) return fsi::FailErrno(EINVAL);
  const std::string dir = FolderOf(target);
  int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder we may write but not list is reached all the same.
  if (d < 0 && errno == EACCES) d = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return fsi::Fail(errno, target);
  dirFd_ = d;
  name_ = std::string(PathFileName(target));
  target_ = target;
  return Start(mode);
}

bool AtomicFile::OpenAt(int dirFd, const std::string& name, int mode) {
  Abort();
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fsi::FailErrno(EINVAL);
  // Abort closes dirFd_, so it must own a copy; the caller's descriptor stays open.
  const int d = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (d < 0) return fsi::FailErrno(errno);
  dirFd_ = d;
  name_ = name;
  target_ = name;
  return Start(mode);
}

// The new file in the target's folder: unnamed where the file system can, else under a
// fresh hidden name.
bool AtomicFile::Start(int mode) {
  mode_t bits = 0666;
  // An exact mode is restored with fchmod below, because openat takes the umask off: 0664 under
  // umask 022 would come out as 0644. The default 0666 is left to the umask.
  bool exact = mode >= 0;
  if (exact) {
    bits = static_cast<mode_t>(mode) & 07777;
  } else {
    // The mode of the file that is replaced: a link under the name is replaced itself, so
    // the file it leads to lends nothing.
    struct stat st {};
    if (::fstatat(dirFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      bits = st.st_mode & 07777;
      exact = true;
    }
  }
  fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, bits);
  // These codes mean that O_TMPFILE is not supported here; others, such as a full disk, are real
  // failures and get no second try.
  if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int i = 0; i < 8 && fd_ < 0; ++i) {
      tmpName_ = RandomTempName(name_);
      fd_ = ::openat(dirFd_, tmpName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    // After a failed create the name may belong to another process's file, and Abort would unlink
    // it.
    if (fd_ < 0) tmpName_.clear();
  }
  if (fd_ < 0) {
    const int err = errno;
    Abort();
    return fsi::Fail(err, target_);
  }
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
    // write may take fewer bytes than asked, so the loop advances by what was taken. A failure
    // leaves the file open but incomplete; it must not be committed.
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
  // The data must reach the disk before the name does, or a crash could leave the target's name on
  // an empty or partial file.
  if (sync && ::fsync(fd_) != 0) {
    int err = errno;
    Abort();
    return fsi::FailErrno(err);
  }
  auto syncFolder = [&] {
    if (sync) {
      fsi::Fd folder(::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!folder || ::fsync(folder.get()) != 0) {
        const int err = errno;
        Abort();
        return fsi::FailErrno(err);
      }
    }
    Abort();
    return true;
  };
  std::string named = tmpName_;
  if (named.empty()) {
    // Give the unnamed file a name: the target itself when it must not be replaced
    // (linkat never replaces), else a fresh temporary name to rename from.
    std::string proc = "/proc/self/fd/" + std::to_string(fd_);
    if (!replace) {
      // The /proc entry is itself a link, so AT_SYMLINK_FOLLOW is needed to reach the open file
      // behind it.
      if (::linkat(AT_FDCWD, proc.c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        int err = errno;
        Abort();
        if (err == EEXIST) {
          SetLastError(ERROR_ALREADY_EXISTS);
          return false;
        }
        return fsi::Fail(err, target_);
      }
      return syncFolder();
    }
    // Starting from EEXIST lets the loop run its first pass; only a name collision earns another.
    int err = EEXIST;
    for (int i = 0; i < 8 && err == EEXIST; ++i) {
      named = RandomTempName(name_);
      err = ::linkat(AT_FDCWD, proc.c_str(), dirFd_, named.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
    if (err != 0) {
      Abort();
      return fsi::Fail(err, target_);
    }
  }
  int rc = replace ? ::renameat(dirFd_, named.c_str(), dirFd_, name_.c_str())
                   : ::renameat2(dirFd_, named.c_str(), dirFd_, name_.c_str(), RENAME_NOREPLACE);
  bool linked = false;
  if (rc != 0 && !replace && errno == EINVAL) {
    // No RENAME_NOREPLACE on this file system: a hard link never replaces either.
    rc = ::linkat(dirFd_, named.c_str(), dirFd_, name_.c_str(), 0);
    linked = true;
  }
  int err = rc == 0 ? 0 : errno;
  // After a hard link the file has two names and the temporary one must go; after a failure it is
  // a leftover. A name made in the loop above is not in tmpName_, so Abort would not remove it.
  if (rc != 0 || linked) ::unlinkat(dirFd_, named.c_str(), 0);
  tmpName_.clear();
  ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    Abort();
    if (err == EEXIST) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return false;
    }
    return fsi::Fail(err, target_);
  }
  return syncFolder();
}

// The folder is closed last because unlinkat needs it. Each member is reset as it is released, so
// repeated calls do nothing.
void AtomicFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmpName_.empty()) {
    ::unlinkat(dirFd_, tmpName_.c_str(), 0);
    tmpName_.clear();
  }
  if (dirFd_ >= 0) {
    ::close(dirFd_);
    dirFd_ = -1;
  }
}

bool WriteFileAtomic(std::string_view target, const void* data, std::size_t len) {
  AtomicFile f;
  return f.Open(target) && f.Write(data, len) && f.Commit();
}

bool MayReplaceFile(const std::string& target) {
  struct stat st {}, folder {};
  // A missing target, or one that is not a regular file, counts as replaceable; any error then
  // comes from the replacement itself.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (::stat(FolderOf(target).c_str(), &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return true;
  const uid_t me = ::geteuid();
  return me == 0 || st.st_uid == me || folder.st_uid == me;
}

bool WriteFileInPlace(const std::string& target, const void* data, std::size_t len) {
  // O_TRUNC is left out so the old contents are not lost before the checks, and O_NONBLOCK keeps a
  // FIFO under this name from hanging the open.
  fsi::Fd f(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f) return fsi::Fail(errno, target);
  struct stat st {};
  if (::fstat(f.get(), &st) != 0) return fsi::FailErrno(errno);
  if (!S_ISREG(st.st_mode)) return fsi::FailErrno(EISDIR);
  const char* p = static_cast<const char*>(data);
  for (std::size_t done = 0; done < len;) {
    const ssize_t n = ::pwrite(f.get(), p + done, len - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fsi::FailErrno(errno);
    done += static_cast<std::size_t>(n);
  }
  // Cutting comes last: 60 new bytes over an old 100 leave a 40-byte tail to drop.
  if (::ftruncate(f.get(), static_cast<off_t>(len)) != 0 || ::fsync(f.get()) != 0) return fsi::FailErrno(errno);
  return true;
}

bool WriteFileShared(std::string_view target, const void* data, std::size_t len) {
  const std::string native = NativePath(target);
  return MayReplaceFile(native) ? WriteFileAtomic(target, data, len) : WriteFileInPlace(native, data, len);
}
