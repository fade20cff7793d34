// Exclusive opens (flock, checked against the name) and delete-on-close.
#include "platform/fs/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include "platform/base/lasterror.h"
#include "platform/fs/internal.h"
#include "platform/fs/path.h"

namespace {

// Opens a stream under a non-blocking flock and can remove the file's name while the stream stays
// usable. Both operations compare device and inode of the open descriptor with what the path names
// now, since a lock or an unlink is only meaningful while the two agree. OpenFileExclusive locks
// first, compares next and empties last; SetDeleteOnClose recovers the path from the descriptor,
// so callers pass only the stream.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path the descriptor was opened by (the kernel keeps it).
bool PathOfFd(int fd, std::string* path) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char buf[PATH_MAX];
  ssize_t n = ::readlink(link, buf, sizeof buf - 1);
  if (n < 0) return false;
  path->assign(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

std::FILE* OpenFileExclusive(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    fsi::FailErrno(EINVAL);
    return nullptr;
  }
  bool create = mode[0] == 'w';
  bool write = create || std::strchr(mode, '+') != nullptr;
  if (!create && mode[0] != 'r') {
    fsi::FailErrno(EINVAL);
    return nullptr;
  }
  std::string native = NativePath(path);
  // O_TRUNC must not be added here: it would empty the file under a current holder before the lock
  // is tried.
  int flags = (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | (create ? O_CREAT : 0);
  // A holder may delete the file while we wait for it: then the name names another file
  // (or none) and the open is tried again on what the name now names.
  for (int attempt = 0; attempt < 16; ++attempt) {
    fsi::Fd fd(::open(native.c_str(), flags, 0666));
    if (!fd) {
      fsi::Fail(errno, native);
      return nullptr;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) SetLastError(ERROR_SHARING_VIOLATION);
      else fsi::FailErrno(errno);
      return nullptr;
    }
    struct stat held {}, named {};
    if (::fstat(fd.get(), &held) != 0) {
      fsi::FailErrno(errno);
      return nullptr;
    }
    if (::stat(native.c_str(), &named) != 0 || !SameFile(held, named)) {
      // Only the creating modes can go round again, as their next open makes the file anew.
      if (create) continue;
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (create && ::ftruncate(fd.get(), 0) != 0) {
      fsi::FailErrno(errno);
      return nullptr;
    }
    // fdopen does not truncate, even with "w+", so the emptying above is what clears the file.
    std::FILE* f = ::fdopen(fd.get(), write ? (create ? "w+" : "r+") : "r");
    if (f == nullptr) {
      fsi::FailErrno(errno);
      return nullptr;
    }
    // The stream owns the descriptor from here; closing it in fd's destructor would also drop the
    // lock.
    fd.release();
    return f;
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return nullptr;
}

bool SetDeleteOnClose(std::FILE* stream) {
  if (stream == nullptr) return fsi::FailErrno(EINVAL);
  int fd = ::fileno(stream);
  std::string path;
  struct stat held {}, named {};
  if (fd < 0 || ::fstat(fd, &held) != 0 || !PathOfFd(fd, &path)) return fsi::FailErrno(EBADF);
  // For a name already removed, the kernel's link text ends in " (deleted)", so this lookup
  // normally fails and nothing is unlinked.
  if (::stat(path.c_str(), &named) != 0 || !SameFile(held, named)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (::unlink(path.c_str()) != 0) return fsi::Fail(errno, path);
  return true;
}
