// Single-instance marks (see instance_mark.h). The lock files are never removed: removing
// a lock file races with a process that has just opened it.
#include "instance_mark.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include "internal.h"

namespace {

constexpr char kRunGroup[] = "vestral";  // the installation's group

class InstanceMark : public KernelObject {
 public:
  explicit InstanceMark(int fd) : fd_(fd) {}
  ~InstanceMark() override { close(fd_); }

 private:
  int fd_;
};

// mkdir -p of the folders above `path` (0755).
bool MakeParents(const std::string& path) {
  for (std::size_t pos = 1; pos < path.size(); ++pos) {
    if (path[pos] != '/') continue;
    const std::string part = path.substr(0, pos);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool IsDir(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return false;
  }
  return true;
}

// The shared run folder: an existing one is used as it is; a new one gets 2770 (whatever the
// umask) and, made by root, the installation's group.
bool MakeRunDir(const std::string& path) {
  if (IsDir(path)) return true;
  if (!MakeParents(path)) return false;
  if (mkdir(path.c_str(), 0700) != 0) return errno == EEXIST && IsDir(path);
  if (geteuid() == 0)
    if (const struct group* g = getgrnam(kRunGroup)) {
      if (chown(path.c_str(), 0, g->gr_gid) != 0) return false;
    }
  return chmod(path.c_str(), 02770) == 0;
}

std::string WithoutTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// An open-file-description lock on the whole file: like flock it belongs to the open file
// and dies with the process, and unlike flock it can be tested without being taken.
struct flock WholeFile(short type) {
  struct flock lk = {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  return lk;
}

bool UnderTestRoot() {
  const char* root = std::getenv("VESTRAL_ROOT");
  return root != nullptr && *root != '\0' && WithoutTrailingSlashes(root) != "/";
}

}  // namespace

std::string SharedRunDir() {
  return UnderTestRoot() ? WithoutTrailingSlashes(std::getenv("VESTRAL_ROOT")) + "/run/vestral" : "/run/vestral";
}

std::string KernelRunDir() {
  std::string dir = SharedRunDir();
  bool ok = MakeRunDir(dir);
  if (!UnderTestRoot()) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (!ok && xdg != nullptr && *xdg != '\0') {
      dir = WithoutTrailingSlashes(xdg) + "/vestral";
      ok = (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && IsDir(dir);
    }
  }
  if (!ok) {
    SetLastErrorFromErrno(errno);
    return {};
  }
  return dir;
}

namespace {
std::string MarkPath(const char* name) {
  std::string dir = KernelRunDir();
  if (dir.empty()) return {};
  return dir + "/" + kernel_internal::EncodedName(kernel_internal::BareName(name)) + ".lock";
}
}  // namespace

HANDLE CreateInstanceMark(const char* name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string path = MarkPath(name);
  if (path.empty()) return nullptr;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  // The umask may have taken the group's bits from a new file; its creator gives them back.
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) != 0660) fchmod(fd, 0660);
  struct flock lk = WholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &lk) != 0) {
    int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) {
      SetLastError(ERROR_ALREADY_EXISTS);
    } else {
      SetLastErrorFromErrno(err);
    }
    return nullptr;
  }
  // The holder's process id, for whoever looks at the folder.
  std::string pid = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0) {
    ssize_t n = pwrite(fd, pid.data(), pid.size(), 0);
    (void)n;
  }
  HANDLE h = InsertHandle(std::make_shared<InstanceMark>(fd), 0);
  SetLastError(ERROR_SUCCESS);
  return h;
}

bool InstanceMarkHeld(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  std::string path = MarkPath(name);
  if (path.empty()) return false;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock lk = WholeFile(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &lk) == 0 && lk.l_type != F_UNLCK;
  close(fd);
  return held;
}
