// Private helpers of platform/kernel: object names, deadlines, futexes and the named
// shared-memory objects every named kernel object lives in. Not for use outside this folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "platform/base/wintypes.h"

struct timespec;

namespace kernel_internal {

// The part of a Windows object name after "Global\" or "Local\": on Linux every named
// object is the user's own, so the three forms of a name reach the same object.
std::string BareName(const char* winName);
// A name safe as one file-name component: letters, digits, '.', '-', '_' kept, every
// other byte as %XX (so distinct Windows names never meet).
std::string EncodedName(const std::string& bare);
// ".r<hash>" of $VESTRAL_ROOT when it names a root other than "/"; empty otherwise.
std::string RootTag();
// "/vestral.<uid><root tag>.<kind>.<encoded name>"; empty (ERROR_FILENAME_EXCED_RANGE set)
// when too long.
std::string ShmName(const char* kind, const char* winName);

// A point in CLOCK_MONOTONIC time from a Windows time-out (INFINITE: none).
class Deadline {
 public:
  explicit Deadline(DWORD ms);
  bool Infinite() const { return infinite_; }
  bool Expired() const;
  // Time left, as a relative timespec (zero when expired).
  void Remaining(struct timespec* ts) const;
  // The end as an absolute CLOCK_MONOTONIC timespec.
  void Absolute(struct timespec* ts) const;
 private:
  bool infinite_;
  std::uint64_t endNs_;
};
std::uint64_t MonotonicNs();

// Process-shared futex on a 32-bit word (works across processes on shared mappings).
// Returns when woken, when *word != expected, on a signal or at the time-out (rel null: none).
void FutexWait(std::atomic<std::uint32_t>* word, std::uint32_t expected, const struct timespec* rel);
void FutexWakeAll(std::atomic<std::uint32_t>* word);

// One open of a named POSIX shared-memory object, mapped read-write. Each open holds a
// shared flock on the object; the last one to close removes the name, and an object that
// nobody holds open (its users crashed) counts as gone, as a Windows object vanishes with
// its last handle. Creating and opening are serialised by a per-user guard lock.
class ShmObject {
 public:
  ~ShmObject();
  ShmObject(const ShmObject&) = delete;
  ShmObject& operator=(const ShmObject&) = delete;

  // Creates the object (zero-filled, `init` run on it before anybody else can open it)
  // or opens the live one of that name, which must be at least `size` bytes. *existed
  // tells which. Null with the last error set on failure.
  static std::unique_ptr<ShmObject> Create(const std::string& shmName, std::size_t size,
                                           const std::function<void(void*)>& init, bool* existed);
  // Opens the live object of that name (ERROR_FILE_NOT_FOUND when there is none).
  static std::unique_ptr<ShmObject> Open(const std::string& shmName);

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  ShmObject(std::string name, int fd, void* data, std::size_t size);
  std::string name_;
  int fd_;
  void* data_;
  std::size_t size_;
};

}  // namespace kernel_internal
