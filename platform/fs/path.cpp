// Path mapping, file-name helpers, the program's own path and the current folder.
#include "platform/fs/path.h"

#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/internal.h"

namespace {

// Maps Windows-style names to native paths and offers their string helpers, the running program's
// path and the current folder under Windows-shaped signatures. The file-name and folder helpers
// rest on one search, FileNamePos, which works for narrow and UTF-16 text alike. Paths going to
// the system pass through NativePath; paths coming back are UTF-8 and are widened for the W forms
// just before the copy into the caller's buffer. The override path is state shared between
// threads, so its mutex guards both reading and writing.
std::mutex g_moduleMutex;
std::string g_moduleOverride;

bool HasDrive(std::string_view p) {
  // The cast matters: isalpha is undefined for negative values, which a UTF-8 byte gives where
  // char is signed.
  return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// Scans backwards and returns the index after the last separator, so "C:\a\b" gives 5. The colon
// counts only when no separator exists: "C:x" gives 2.
template <typename Ch>
size_t FileNamePos(std::basic_string_view<Ch> p) {
  for (size_t i = p.size(); i > 0; --i) {
    if (IsPathSep(p[i - 1])) return i;
  }
  if (p.size() >= 2 && p[1] == Ch(':')) return 2;
  return 0;
}

// Copies `text` into a Windows-style buffer: the result rules of GetModuleFileName.
template <typename Ch>
DWORD CopyCut(const std::basic_string<Ch>& text, Ch* buf, DWORD size) {
  if (buf == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, because the terminator needs a place: five characters fit in size 6, while size
  // 5 gets four of them plus the terminator and returns 5.
  if (text.size() < size) {
    std::memcpy(buf, text.data(), text.size() * sizeof(Ch));
    buf[text.size()] = 0;
    return static_cast<DWORD>(text.size());
  }
  std::memcpy(buf, text.data(), (size - 1) * sizeof(Ch));
  buf[size - 1] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// GetCurrentDirectory's rule: a short buffer is left alone and the size needed returned.
template <typename Ch>
DWORD CopyOrNeed(const std::basic_string<Ch>& text, Ch* buf, DWORD size) {
  // A null buffer therefore serves as a size query. For "/tmp", size 4 returns 5 and writes
  // nothing, while size 5 copies the text and returns 4.
  if (buf == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buf, text.data(), text.size() * sizeof(Ch));
  buf[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

template <typename Ch>
BOOL RemoveFileSpec(Ch* path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  size_t len = 0;
  while (path[len] != 0) ++len;
  std::basic_string_view<Ch> p(path, len);
  size_t rootLen = 0;  // characters that form a root and are never cut
  if (len >= 2 && p[1] == Ch(':')) rootLen = (len >= 3 && IsPathSep(p[2])) ? 3 : 2;
  else if (IsPathSep(p[0])) rootLen = 1;
  size_t cut = FileNamePos(p);
  // "dir\" counts its trailing separator as the element to remove.
  if (cut == len && len > rootLen) {
    path[len - 1] = 0;
    return TRUE;
  }
  // The last element sits directly on the root, or there is no folder at all: "C:\x" becomes "C:\"
  // and a plain "x" becomes empty. A bare root stays unchanged and gives FALSE.
  if (cut <= rootLen) {
    if (len == rootLen) return FALSE;
    path[rootLen] = 0;
    return TRUE;
  }
  path[cut - 1] = 0;
  return TRUE;
}

}  // namespace

std::string VestralRoot() {
  const char* env = std::getenv("VESTRAL_ROOT");
  std::string root = (env != nullptr && env[0] != 0) ? env : "/";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string NativePath(std::string_view path) {
  std::string out;
  if (HasDrive(path)) {
    out = VestralRoot();
    // Separators after the drive are dropped because PathJoin adds its own. With root "/opt", both
    // "C:\a" and "C:a" become "/opt/a", and "C:" alone gives "/opt".
    std::string_view rest = path.substr(2);
    while (!rest.empty() && IsPathSep(rest.front())) rest.remove_prefix(1);
    if (!rest.empty()) out = PathJoin(out, rest);
  } else {
    out.assign(path);
  }
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string NativePath(std::u16string_view path) { return NativePath(Utf8FromUtf16(path)); }

std::string_view PathFileName(std::string_view path) { return path.substr(FileNamePos(path)); }

std::u16string_view PathFileName(std::u16string_view path) {
  return path.substr(FileNamePos(path));
}

std::string PathFolder(std::string_view path) {
  return std::string(path.substr(0, FileNamePos(path)));
}

std::string PathJoin(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsPathSep(out.back())) out += '/';
  out.append(name);
  return out;
}

const char* PathFindFileNameA(const char* path) {
  if (path == nullptr) return nullptr;
  return path + FileNamePos(std::string_view(path));
}

const WCHAR* PathFindFileNameW(const WCHAR* path) {
  if (path == nullptr) return nullptr;
  return path + FileNamePos(std::u16string_view(path));
}

BOOL PathRemoveFileSpecA(char* path) { return RemoveFileSpec(path); }
BOOL PathRemoveFileSpecW(WCHAR* path) { return RemoveFileSpec(path); }

std::string ModuleFilePath() {
  {
    // The returned copy is made while the lock is held, so a concurrent override cannot change the
    // string midway.
    std::lock_guard<std::mutex> hold(g_moduleMutex);
    if (!g_moduleOverride.empty()) return g_moduleOverride;
  }
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // readlink cuts silently and adds no terminator, so a completely filled buffer may hold a
  // shortened path and counts as a failure.
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) {
    fsi::FailErrno(n < 0 ? errno : ENAMETOOLONG);
    return {};
  }
  return std::string(buf, static_cast<size_t>(n));
}

std::string ModuleFolder() { return PathFolder(ModuleFilePath()); }

void OverrideModuleFilePath(std::string_view path) {
  std::lock_guard<std::mutex> hold(g_moduleMutex);
  // Stored already mapped; an empty path maps to an empty string, which ModuleFilePath takes as no
  // override.
  g_moduleOverride = NativePath(path);
}

DWORD GetModuleFileNameA(void* module, char* buf, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string path = ModuleFilePath();
  if (path.empty()) return 0;
  return CopyCut(path, buf, size);
}

DWORD GetModuleFileNameW(void* module, WCHAR* buf, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::string path = ModuleFilePath();
  if (path.empty()) return 0;
  // Size and result count UTF-16 units here, not UTF-8 bytes.
  return CopyCut(Utf16FromUtf8(path), buf, size);
}

BOOL SetCurrentDirectoryA(const char* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  std::string native = NativePath(path);
  // The current folder belongs to the whole process, so this changes how relative names resolve in
  // its other threads too.
  if (::chdir(native.c_str()) != 0) return fsi::Fail(errno, native);
  return TRUE;
}

BOOL SetCurrentDirectoryW(const WCHAR* path) {
  if (path == nullptr) return fsi::FailErrno(EINVAL);
  // The converted temporary lives until the call returns, so its pointer stays valid throughout.
  return SetCurrentDirectoryA(Utf8FromUtf16(path).c_str());
}

static std::string CurrentDir() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) {
    fsi::FailErrno(errno);
    return {};
  }
  return buf;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buf) {
  std::string dir = CurrentDir();
  if (dir.empty()) return 0;
  return CopyOrNeed(dir, buf, size);
}

DWORD GetCurrentDirectoryW(DWORD size, WCHAR* buf) {
  std::string dir = CurrentDir();
  if (dir.empty()) return 0;
  return CopyOrNeed(Utf16FromUtf8(dir), buf, size);
}
