// The descriptor-relative steps of the converter in Data (see data_dir.h).
#include "data_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "prj/funct/log.h"

namespace conv {

Fd OpenDataDir(const char* workDir) {
  const std::string path = std::string(workDir ? workDir : "") + "Data";
  return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

Fd OpenDirAt(int dirFd, const char* name) {
  Fd fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  // A link fails as no folder (ENOTDIR); it is told as the link it is.
  if (!fd && errno == ENOTDIR && StatAt(dirFd, name, &st) && S_ISLNK(st.st_mode)) errno = ELOOP;
  return fd;
}

bool StatAt(int dirFd, const char* name, struct stat* st) {
  return ::fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SameFileAt(int dirA, const char* a, int dirB, const char* b) {
  struct stat sa {}, sb {};
  return StatAt(dirA, a, &sa) && StatAt(dirB, b, &sb) && S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

DATA_OPEN OpenDataFileAt(int dirFd, const char* name, int flags, Fd* out) {
  Fd fd(::openat(dirFd, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return errno == ELOOP ? DATA_OPEN::REFUSED : DATA_OPEN::ABSENT;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return DATA_OPEN::ABSENT;
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
    errno = S_ISREG(st.st_mode) ? EMLINK : EINVAL;
    return DATA_OPEN::REFUSED;
  }
  // What follows reads as from any file; blocking again costs nothing on a regular one.
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return DATA_OPEN::ABSENT;
  out->Reset(fd.release());
  return DATA_OPEN::OPENED;
}

void LogRefused(const char* label, int err) {
  const char* why = err == ELOOP    ? "a link"
                    : err == EMLINK ? "a file with a second name"
                                    : "not a regular file";
  LOG_MSSG("%s: %s, not followed", label, why);
}

bool LinkOpenFile(int fd, int dirFd, const char* name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, self, dirFd, name, AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace conv
