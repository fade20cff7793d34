// Named POSIX shared-memory objects with Windows lifetime: an object lives while some
// process holds it open. Every open holds a shared flock on the object's descriptor; the
// kernel drops it when the process ends, crashed or not. So "nobody holds a lock" means
// the object is left over from dead users: creating replaces it, opening treats it as
// gone, and the last closer removes the name. Create/open/close run under one per-user
// guard lock so that these checks never race.
#include "internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include "platform/base/lasterror.h"

namespace kernel_internal {

namespace {

int FlockRetry(int fd, int op) {
  int rc;
  do {
    rc = flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Ours only: a name squatted by another user must not be used.
bool OwnedByUs(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) {
    SetLastErrorFromErrno(errno);
    return false;
  }
  if (st->st_uid != geteuid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

// Serialises create/open/close of named objects between the threads of this process
// (std::mutex: flock locks belong to the descriptor, which all threads share) and between
// processes (flock on the user's guard object, kept open for the life of the process).
class Guard {
 public:
  Guard() : lock_(Mutex()) {
    int fd = GuardFd();
    if (fd >= 0 && FlockRetry(fd, LOCK_EX) == 0) {
      fd_ = fd;
    } else if (fd >= 0) {
      SetLastErrorFromErrno(errno);
    }
  }
  ~Guard() {
    if (fd_ >= 0) FlockRetry(fd_, LOCK_UN);
  }
  bool Ok() const { return fd_ >= 0; }

 private:
  static std::mutex& Mutex() {
    static std::mutex* m = new std::mutex;  // outlives static destruction: closes may run then
    return *m;
  }
  // Opened once under Mutex(); -1 with the last error set when it cannot be had.
  static int GuardFd() {
    static int fd = -1;
    if (fd >= 0) return fd;
    std::string name = "/vestral." + std::to_string(geteuid()) + ".guard";
    int f = shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (f < 0) {
      SetLastErrorFromErrno(errno);
      return -1;
    }
    struct stat st;
    if (!OwnedByUs(f, &st)) {
      close(f);
      return -1;
    }
    fd = f;
    return fd;
  }

  std::lock_guard<std::mutex> lock_;
  int fd_ = -1;
};

void* MapFd(int fd, std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  return p;
}

// The name still leads to the object open on fd (it may have been unlinked and made anew).
bool NameIsFd(const std::string& name, int fd) {
  int f = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (f < 0) return false;
  struct stat a, b;
  bool same = fstat(f, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  close(f);
  return same;
}

// Fails with the last error from errno, closing the descriptor.
std::nullptr_t FailClose(int fd) {
  int err = errno;
  if (fd >= 0) close(fd);
  SetLastErrorFromErrno(err);
  return nullptr;
}

}  // namespace

ShmObject::ShmObject(std::string name, int fd, void* data, std::size_t size)
    : name_(std::move(name)), fd_(fd), data_(data), size_(size) {}

ShmObject::~ShmObject() {
  munmap(data_, size_);
  Guard guard;
  // Only this descriptor's shared lock left: we are the last user, the name goes.
  if (guard.Ok() && FlockRetry(fd_, LOCK_EX | LOCK_NB) == 0 && NameIsFd(name_, fd_)) {
    shm_unlink(name_.c_str());
  }
  close(fd_);
}

std::unique_ptr<ShmObject> ShmObject::Create(const std::string& shmName, std::size_t size,
                                             const std::function<void(void*)>& init, bool* existed) {
  if (size == 0 || shmName.empty()) {
    SetLastError(shmName.empty() ? ERROR_INVALID_NAME : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Guard guard;
  if (!guard.Ok()) return nullptr;
  // Two rounds: a left-over object found in the first is removed and made anew.
  for (int round = 0; round < 2; ++round) {
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (fchmod(fd, 0600) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
        int err = errno;
        shm_unlink(shmName.c_str());
        errno = err;
        return FailClose(fd);
      }
      void* data = MapFd(fd, size);
      if (!data) {
        shm_unlink(shmName.c_str());
        close(fd);
        return nullptr;
      }
      if (init) init(data);
      FlockRetry(fd, LOCK_SH);
      *existed = false;
      return std::unique_ptr<ShmObject>(new ShmObject(shmName, fd, data, size));
    }
    if (errno != EEXIST) return FailClose(-1);

    fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return FailClose(-1);
    }
    struct stat st;
    if (!OwnedByUs(fd, &st)) {
      close(fd);
      return nullptr;
    }
    if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
      shm_unlink(shmName.c_str());
      close(fd);
      continue;
    }
    if (static_cast<std::size_t>(st.st_size) < size) {
      close(fd);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    FlockRetry(fd, LOCK_SH);
    std::size_t have = static_cast<std::size_t>(st.st_size);
    void* data = MapFd(fd, have);
    if (!data) return FailClose(fd);
    *existed = true;
    return std::unique_ptr<ShmObject>(new ShmObject(shmName, fd, data, have));
  }
  SetLastError(ERROR_BUSY);
  return nullptr;
}

std::unique_ptr<ShmObject> ShmObject::Open(const std::string& shmName) {
  if (shmName.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  Guard guard;
  if (!guard.Ok()) return nullptr;
  int fd = shm_open(shmName.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return FailClose(-1);
  struct stat st;
  if (!OwnedByUs(fd, &st)) {
    close(fd);
    return nullptr;
  }
  if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
    shm_unlink(shmName.c_str());
    close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (st.st_size <= 0) {
    close(fd);
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  FlockRetry(fd, LOCK_SH);
  std::size_t have = static_cast<std::size_t>(st.st_size);
  void* data = MapFd(fd, have);
  if (!data) return FailClose(fd);
  return std::unique_ptr<ShmObject>(new ShmObject(shmName, fd, data, have));
}

}  // namespace kernel_internal
