// Wildcard listings of a folder (FindFirstFile/FindNextFile/FindClose).
#include "platform/fs/find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/internal.h"
#include "platform/fs/path.h"

namespace {

// Answers a wildcard listing from a snapshot: ListDir splits the pattern into folder and mask,
// reads the whole folder once, and keeps the matching entries with their stat data, sorted by
// name. First stores that list in a heap FindState whose address is the HANDLE, and Next walks it
// by index, so later changes in the folder do not show. The A and W forms share this path and
// differ in the Fill overload that puts a name into the caller's buffer. FindClose frees the
// state, after which the handle must not be used.
bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Iterative '*'/'?' match with one back-tracking point (linear in practice).
bool Match(std::string_view p, std::string_view n) {
  // `star` is the last '*' seen and `mark` the first name character not yet given to it. On a
  // mismatch that '*' takes one more character and matching resumes behind it: with "*.log" on
  // "a.b.log" the first '.' fits, 'l' fails against 'b', and `mark` moves up until the second '.'
  // fits.
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    // A '*' in the pattern is kept out of the letter comparison, or a name holding a '*' would use
    // it up as a plain character.
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && SameLetter(p[pi], n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Pattern left over here means the name was too short, as for "a?" on "a".
  return pi == p.size();
}

struct FindState {
  std::vector<DirEntry> entries;
  size_t next = 0;
};

template <typename Data>
void FillCommon(const DirEntry& e, Data* d) {
  d->dwFileAttributes = e.attributes;
  d->ftCreationTime = e.creation;
  d->ftLastAccessTime = e.lastAccess;
  d->ftLastWriteTime = e.lastWrite;
  // A size of 5 GiB (0x140000000) gives 1 in the high half and 0x40000000 in the low.
  d->nFileSizeHigh = static_cast<DWORD>(e.size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(e.size & 0xFFFFFFFFu);
  d->dwReserved0 = 0;
  d->dwReserved1 = 0;
  d->cAlternateFileName[0] = 0;
}

bool Fill(const DirEntry& e, WIN32_FIND_DATAA* d) {
  if (e.name.size() >= MAX_PATH) return false;
  FillCommon(e, d);
  std::memcpy(d->cFileName, e.name.c_str(), e.name.size() + 1);
  return true;
}

bool Fill(const DirEntry& e, WIN32_FIND_DATAW* d) {
  std::u16string w = Utf16FromUtf8(e.name);
  // Counts UTF-16 units where the A form counts UTF-8 bytes, so a long non-ASCII name can be
  // listed here and skipped there.
  if (w.size() >= MAX_PATH) return false;
  FillCommon(e, d);
  std::memcpy(d->cFileName, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
  return true;
}

template <typename Data>
BOOL Next(HANDLE find, Data* data) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE || data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* st = static_cast<FindState*>(find);
  while (st->next < st->entries.size()) {
    // The index moves on even when Fill refuses a name, so an entry that is too long is passed
    // over instead of ending the listing.
    if (Fill(st->entries[st->next++], data)) return TRUE;
  }
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

template <typename Data>
HANDLE First(const std::string& pattern, Data* data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* st = new FindState;
  if (!ListDir(pattern, &st->entries)) {
    delete st;
    return INVALID_HANDLE_VALUE;
  }
  if (!Next(st, data)) {
    delete st;
    // Replaces the ERROR_NO_MORE_FILES that Next has just set; a ListDir failure above keeps its
    // own code.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return st;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  if (Match(pattern, name)) return true;
  // "name." and "name.*" also stand for the name without an extension.
  bool dotEnd = !pattern.empty() && pattern.back() == '.';
  bool dotStarEnd = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  // "README.*" is tried against "README.", where the '*' matches nothing; a name that already has
  // a dot gets no second try.
  if ((dotEnd || dotStarEnd) && name.find('.') == std::string_view::npos) {
    return Match(pattern, std::string(name) + ".");
  }
  return false;
}

bool ListDir(std::string_view pattern, std::vector<DirEntry>* out) {
  std::string native = NativePath(pattern);
  std::string dir = PathFolder(native);
  std::string_view name = PathFileName(native);
  std::string mask = name.empty() ? std::string(1, '*') : std::string(name);
  std::string dirPath = dir.empty() ? std::string(".") : dir;
  fsi::Fd dirFd(::open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dirFd) {
    // A missing folder is "path not found" whatever the pattern.
    if (errno == ENOENT || errno == ENOTDIR) SetLastError(ERROR_PATH_NOT_FOUND);
    else fsi::FailErrno(errno);
    return false;
  }
  DIR* d = ::fdopendir(dirFd.release());
  if (d == nullptr) return fsi::FailErrno(errno);
  std::vector<DirEntry> found;
  for (;;) {
    // readdir returns null both at the end and on an error; clearing errno each round tells them
    // apart and drops what a skipped entry's failed stat left behind.
    errno = 0;
    dirent* e = ::readdir(d);
    if (e == nullptr) break;
    std::string name = e->d_name;
    if (name == "." || name == ".." || !WildcardMatch(mask, name)) continue;
    struct statx sx {};
    // Flags of 0 follow links, so a link is listed with its target's size and times. This call
    // supplies the birth time, fstatat the rest.
    if (::statx(::dirfd(d), e->d_name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), e->d_name, &st, 0) != 0) continue;  // a dangling link
    DirEntry de;
    de.name = std::move(name);
    de.attributes = fsi::AttributesOf(st, de.name);
    de.size = S_ISDIR(st.st_mode) ? 0 : static_cast<ULONGLONG>(st.st_size);
    de.lastAccess = fsi::FileTimeFromTimespec(st.st_atim);
    de.lastWrite = fsi::FileTimeFromTimespec(st.st_mtim);
    if (sx.stx_mask & STATX_BTIME) {
      struct timespec b {};
      b.tv_sec = sx.stx_btime.tv_sec;
      b.tv_nsec = sx.stx_btime.tv_nsec;
      de.creation = fsi::FileTimeFromTimespec(b);
    } else {
      de.creation = de.lastWrite;
    }
    found.push_back(std::move(de));
  }
  // Saved before closedir, which may change errno.
  int err = errno;
  ::closedir(d);
  if (err != 0) return fsi::FailErrno(err);
  // Plain byte order, unlike the matching: "Zebra" comes before "apple".
  std::sort(found.begin(), found.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  if (out != nullptr) *out = std::move(found);
  return true;
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return First(pattern, data);
}

HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data) {
  if (pattern == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return First(Utf8FromUtf16(pattern), data);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data) { return Next(find, data); }
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) { return Next(find, data); }

BOOL FindClose(HANDLE find) {
  if (find == nullptr || find == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<FindState*>(find);
  return TRUE;
}
