// Folder trees: create with parents, remove without following links, copy keeping modes
// and times without following a link in the target (the native forms of mkdir, rmdir /S /Q
// and xcopy /S /D /Y).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>
#include <cstdlib>
#include <string>
#include <vector>
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"
#include "platform/fs/internal.h"
#include "platform/fs/path.h"

namespace {

bool IsDirNative(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether `path` (its parent existing) is `root` or lies below it, links resolved.
bool IsInside(const std::string& path, const std::string& root) {
  char buf[PATH_MAX];
  if (::realpath(root.c_str(), buf) == nullptr) return false;
  std::string r = buf;
  std::string parent = PathFolder(path);
  if (::realpath(parent.empty() ? "." : parent.c_str(), buf) == nullptr) return false;
  std::string p = PathJoin(buf, PathFileName(path));
  if (r == "/") return true;
  return p == r || p.compare(0, r.size() + 1, r + "/") == 0;
}

std::string Trimmed(std::string native) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

// Names in an open folder, without "." and "..", sorted. Takes its own descriptor.
bool ListNames(int dirFd, std::vector<std::string>* names) {
  int fd = ::dup(dirFd);
  if (fd < 0) return false;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return false;
  }
  ::rewinddir(d);
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names->push_back(std::move(n));
  }
  int err = errno;
  ::closedir(d);
  std::sort(names->begin(), names->end());
  errno = err;
  return err == 0;
}

// Files by device and inode.
using FileIds = std::set<std::pair<dev_t, ino_t>>;

// Empties the folder open as `dirFd`; goes on after a failure and reports the first. Regular
// files in `keep` stay (ETXTBSY, as files in use).
int RemoveContents(int dirFd, const FileIds* keep = nullptr) {
  std::vector<std::string> names;
  if (!ListNames(dirFd, &names)) return errno;
  int firstErr = 0;
  for (const std::string& n : names) {
    struct stat st {};
    if (::fstatat(dirFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT && firstErr == 0) firstErr = errno;
      continue;
    }
    int err = 0;
    if (S_ISDIR(st.st_mode)) {
      fsi::Fd sub(::openat(dirFd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) {
        err = RemoveContents(sub.get(), keep);
        if (::unlinkat(dirFd, n.c_str(), AT_REMOVEDIR) != 0 && err == 0) err = errno;
      } else if (errno == ELOOP || errno == ENOTDIR) {
        // Replaced by a link or a file since the look: remove that entry itself.
        if (::unlinkat(dirFd, n.c_str(), 0) != 0) err = errno;
      } else {
        err = errno;
      }
    } else if (keep && S_ISREG(st.st_mode) && keep->count({st.st_dev, st.st_ino})) {
      err = ETXTBSY;
    } else if (::unlinkat(dirFd, n.c_str(), 0) != 0) {
      err = errno;
    }
    if (err != 0 && err != ENOENT && firstErr == 0) firstErr = err;
  }
  return firstErr;
}

// The target side of a copy goes by descriptors: each folder is opened below its parent
// without following a link, and each file is a new file renamed into place in that folder.
// Whatever someone else put into the target tree (a link in place of a folder or a file, a
// hard link to a file elsewhere), nothing is written, truncated or changed through it.
struct TreeCopier {
  const CopyTreeOptions& opts;

  bool Fail(int err, const std::string& path) {
    if (opts.failedAt) *opts.failedAt = path;
    return fsi::Fail(err, path);
  }

  // Opens (first creating, when missing) the folder `name` in `parentFd` on first need;
  // `created` tells the caller to give it the source's meta. A link or anything but a folder
  // of that name stops the copy (ELOOP or ENOTDIR).
  bool EnsureDir(int parentFd, const std::string& name, const std::string& dst, const struct stat& srcSt,
                 fsi::Fd* dirFd, bool* created) {
    if (*dirFd) return true;
    if (::mkdirat(parentFd, name.c_str(), (srcSt.st_mode & 07777) | S_IRWXU) == 0) {
      *created = true;
    } else if (errno != EEXIST) {
      return Fail(errno, dst);
    }
    dirFd->Reset(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!*dirFd) {
      struct stat st {};
      const bool link = ::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
      return Fail(link ? ELOOP : errno, dst);
    }
    return true;
  }

  // Whether `name` in the target folder is to be written. Anything but a regular file there
  // (a link, say) is not an installed file: it is replaced.
  bool NeedsCopy(int dirFd, const std::string& name, const struct stat& srcSt) {
    struct stat dstSt {};
    if (::fstatat(dirFd, name.c_str(), &dstSt, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(dstSt.st_mode)) return true;
    if (!opts.overwrite) return false;
    if (opts.onlyNewer) {
      const struct timespec& a = srcSt.st_mtim;
      const struct timespec& b = dstSt.st_mtim;
      return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
    }
    return true;
  }

  bool CopyLink(const std::string& src, int dirFd, const std::string& name, const std::string& dst) {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink(src.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return Fail(errno, src);
    buf[static_cast<size_t>(n)] = 0;
    ::unlinkat(dirFd, name.c_str(), 0);
    if (::symlinkat(buf.data(), dirFd, name.c_str()) != 0) return Fail(errno, dst);
    return true;
  }

  bool CopyFile(const std::string& src, int dirFd, const std::string& name, const std::string& dst) {
    fsi::Fd in(::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return Fail(errno, src);
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return fsi::FailErrno(errno);
    AtomicFile out;
    if (!out.OpenAt(dirFd, name, static_cast<int>(st.st_mode & 07777)) ||
        !fsi::CopyContentsAndMeta(in.get(), out.fd(), st) || !out.Commit(true, false)) {
      if (opts.failedAt) *opts.failedAt = dst;
      return false;
    }
    return true;
  }

  // Copies the folder `src` into the folder `name` of `parentFd` (the path `dst`).
  bool CopyDir(const std::string& src, int parentFd, const std::string& name, const std::string& dst, bool eager) {
    fsi::Fd srcFd(::open(src.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!srcFd) return Fail(errno, src);
    struct stat srcSt {};
    if (::fstat(srcFd.get(), &srcSt) != 0) return fsi::FailErrno(errno);
    std::vector<std::string> names;
    if (!ListNames(srcFd.get(), &names)) return fsi::FailErrno(errno);
    fsi::Fd dirFd;
    bool created = false;
    if (eager && !EnsureDir(parentFd, name, dst, srcSt, &dirFd, &created)) return false;
    for (const std::string& n : names) {
      std::string s = PathJoin(src, n), d = PathJoin(dst, n);
      struct stat st {};
      if (::lstat(s.c_str(), &st) != 0) return Fail(errno, s);
      if (S_ISDIR(st.st_mode)) {
        if (!opts.copyEmptyFolders && !HoldsFile(s)) continue;
        if (!EnsureDir(parentFd, name, dst, srcSt, &dirFd, &created) || !CopyDir(s, dirFd.get(), n, d, true))
          return false;
      } else if (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)) {
        if (!EnsureDir(parentFd, name, dst, srcSt, &dirFd, &created)) return false;
        if (!NeedsCopy(dirFd.get(), n, st)) continue;
        bool ok = S_ISLNK(st.st_mode) ? CopyLink(s, dirFd.get(), n, d) : CopyFile(s, dirFd.get(), n, d);
        if (!ok) return false;
      }
      // Devices, pipes and sockets are not copied.
    }
    if (created) {
      // After the contents, so that neither a read-only mode nor the writes get in the way.
      ::fchmod(dirFd.get(), srcSt.st_mode & 07777);
      struct timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
      ::futimens(dirFd.get(), times);
    }
    return true;
  }

  // Whether a folder has a file (or link) anywhere below it: xcopy /S leaves out the rest.
  static bool HoldsFile(const std::string& dir) {
    fsi::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::vector<std::string> names;
    if (!fd || !ListNames(fd.get(), &names)) return true;  // let the copy report it
    for (const std::string& n : names) {
      struct stat st {};
      std::string p = PathJoin(dir, n);
      if (::lstat(p.c_str(), &st) != 0) continue;
      if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return true;
      if (S_ISDIR(st.st_mode) && HoldsFile(p)) return true;
    }
    return false;
  }
};

}  // namespace

bool CreateDirectoryTree(std::string_view path) {
  std::string native = Trimmed(NativePath(path));
  if (native.empty()) return fsi::FailErrno(EINVAL);
  for (size_t pos = 1; pos <= native.size(); ++pos) {
    if (pos != native.size() && native[pos] != '/') continue;
    std::string part = native.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return fsi::Fail(errno, part);
  }
  if (!IsDirNative(native)) return fsi::FailErrno(ENOTDIR);
  return true;
}

bool RemoveTree(std::string_view path) {
  std::string native = Trimmed(NativePath(path));
  if (native.empty() || native == "/") return fsi::FailErrno(EACCES);  // never the whole system
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) return fsi::Fail(errno, native);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(native.c_str()) != 0) return fsi::Fail(errno, native);
    return true;
  }
  fsi::Fd dirFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd) return fsi::Fail(errno, native);
  int err = RemoveContents(dirFd.get());
  dirFd.Reset();
  if (::rmdir(native.c_str()) != 0 && err == 0) err = errno;
  if (err != 0) return fsi::Fail(err, native);
  return true;
}

bool RemoveTreeAt(int dirFd, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return fsi::FailErrno(EINVAL);
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;
    return fsi::Fail(errno, name);
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) return fsi::Fail(errno, name);
    return true;
  }
  fsi::Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  int err = 0;
  if (sub) {
    err = RemoveContents(sub.get());
    sub.Reset();
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && err == 0 && errno != ENOENT) err = errno;
  } else if (errno == ELOOP || errno == ENOTDIR) {
    // Replaced by a link or a file since the look: that entry itself goes.
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) err = errno;
  } else {
    err = errno;
  }
  if (err != 0) return fsi::Fail(err, name);
  return true;
}

bool RemoveTreeExceptInUse(std::string_view path) {
  FileIds inUse;
  struct stat st {};
  if (::stat("/proc/self/exe", &st) == 0) inUse.insert({st.st_dev, st.st_ino});
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) inUse.insert({st.st_dev, st.st_ino});
    }
    ::closedir(d);
  }
  std::string native = Trimmed(NativePath(path));
  if (native.empty() || native == "/") return fsi::FailErrno(EACCES);
  if (::lstat(native.c_str(), &st) != 0) return fsi::Fail(errno, native);
  if (!S_ISDIR(st.st_mode)) return RemoveTree(path);
  fsi::Fd dirFd(::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dirFd) return fsi::Fail(errno, native);
  int err = RemoveContents(dirFd.get(), &inUse);
  dirFd.Reset();
  if (::rmdir(native.c_str()) != 0 && err == 0) err = errno;
  if (err != 0) return fsi::Fail(err, native);
  return true;
}

bool CopyTree(std::string_view from, std::string_view to, const CopyTreeOptions& opts) {
  std::string src = Trimmed(NativePath(from));
  std::string dst = Trimmed(NativePath(to));
  if (opts.failedAt) opts.failedAt->clear();
  if (!IsDirNative(src)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string parent = PathFolder(dst);
  if (!parent.empty() && !CreateDirectoryTree(parent)) return false;
  if (IsInside(dst, src)) {
    // A copy into its own tree would copy itself again and again.
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The target's parent is taken as named; from there on nothing is reached by name.
  fsi::Fd parentFd(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parentFd) return fsi::Fail(errno, parent);
  TreeCopier copier{opts};
  return copier.CopyDir(src, parentFd.get(), std::string(PathFileName(dst)), dst, opts.copyEmptyFolders);
}
