// Whole-file replacement that survives a crash: the new contents go to an unnamed file in
// the target's folder (O_TMPFILE; a hidden temporary name where the file system lacks
// it), are flushed to disk, and only then take the target's name in one rename; the
// folder is flushed after. A process killed at any moment leaves the old file or the new
// one under the target's name, never a part; an unfinished unnamed file leaves no trace.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // an uncommitted file is discarded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the new file for `target`. `mode` < 0: the target's mode bits when it is a
  // regular file (a link there is not followed), else 0666 less the umask. False with the last error set.
  bool Open(std::string_view target, int mode = -1);
  // The same for a path already in native form (no separator mapping).
  bool OpenNative(const std::string& target, int mode = -1);
  // The same for `name` in the folder open as `dirFd` (kept open by a copy of its own): the
  // new file is made and named in that folder whatever its path leads to meanwhile, so a
  // caller that opened its folders without following a link never writes elsewhere. `name`
  // is one name, no separator; a link of that name is replaced, never followed.
  bool OpenAt(int dirFd, const std::string& name, int mode = -1);
  bool Write(const void* data, std::size_t len);
  // The descriptor of the new file, for writers that need one (-1 when not open).
  int fd() const { return fd_; }
  // Gives the new file the target's name. `replace` false fails with ERROR_ALREADY_EXISTS
  // when the target exists (checked atomically). `sync` false skips the flushes (copies
  // whose durability the caller does not need).
  bool Commit(bool replace = true, bool sync = true);
  void Abort();

 private:
  bool Start(int mode);

  int fd_ = -1;
  int dirFd_ = -1;       // the target's folder
  std::string name_;     // the target's name in it
  std::string target_;   // native path (for the error codes)
  std::string tmpName_;  // named temporary file when O_TMPFILE was not available
};

// Replaces (or creates) `target` with `len` bytes of `data`, as above.
bool WriteFileAtomic(std::string_view target, const void* data, std::size_t len);

// Files the installation's group shares in a folder that lets only a file's owner replace or
// remove it (a sticky folder, as the program folders Server and Client are): a member saves
// a setting there that root or another member made, and cannot replace the file itself.
//
// Whether `target` (native) may be replaced by a rename: false only for a regular file of
// another user in a sticky folder that is not ours either (root may replace any).
bool MayReplaceFile(const std::string& target);
// Writes `len` bytes over the regular file `target` (native) in place, a link not followed:
// its owner, mode and name stay, its length becomes `len`, and it is flushed. A write cut
// short may leave part of the new contents.
bool WriteFileInPlace(const std::string& target, const void* data, std::size_t len);
// WriteFileAtomic where the file may be replaced, else WriteFileInPlace.
bool WriteFileShared(std::string_view target, const void* data, std::size_t len);
