// Known folders under $VESTRAL_ROOT and the temporary folder.
#include "platform/fs/known_folders.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"

namespace {

// Maps folder ids to paths and hands them out in the Windows calling styles. The SHGet functions
// all go through KnownFolderPath, which reports an unavailable folder as an empty string with the
// last error set; they turn that into E_FAIL. GetTempPath takes a separate path through
// TempFolderPath and CopyOrNeed, where a short buffer yields the needed size instead of an error.
// No folder is created here.
bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string UnderRoot(const char* rel) { return PathJoin(VestralRoot(), rel); }

bool CsidlFolder(int csidl, KnownFolder* id) {
  // With the mask 0x8023 selects the same folder as 0x0023; the flag itself has no effect.
  switch (csidl & 0xFF) {  // the high bits are creation flags
    case CSIDL_DESKTOP: *id = KnownFolder::Desktop; return true;
    case CSIDL_COMMON_DESKTOPDIRECTORY: *id = KnownFolder::CommonDesktop; return true;
    case CSIDL_COMMON_APPDATA: *id = KnownFolder::ProgramData; return true;
    case CSIDL_PROGRAM_FILES: *id = KnownFolder::ProgramFiles; return true;
    case CSIDL_PROGRAM_FILESX86: *id = KnownFolder::ProgramFilesX86; return true;
    default: return false;
  }
}

template <typename Ch>
HRESULT CopyFolder(const std::basic_string<Ch>& text, Ch* path) {
  // The last error is already set by KnownFolderPath, so it is left as it is.
  if (text.empty()) return E_FAIL;
  if (text.size() >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return E_FAIL;
  }
  std::memcpy(path, text.data(), text.size() * sizeof(Ch));
  path[text.size()] = 0;
  return S_OK;
}

template <typename Ch>
DWORD CopyOrNeed(const std::basic_string<Ch>& text, Ch* buf, DWORD size) {
  // For "/tmp/" a size of 5 returns 6 and writes nothing, while a size of 6 returns 5; a result
  // above `size` therefore means the buffer was too small.
  if (buf == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buf, text.data(), text.size() * sizeof(Ch));
  buf[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace

std::string KnownFolderPath(KnownFolder id) {
  std::string path;
  switch (id) {
    // Returns at once and so skips the existence check below, which the two desktop cases reach
    // through their break.
    case KnownFolder::ProgramData: return UnderRoot("var/lib");
    case KnownFolder::ProgramFiles:
    case KnownFolder::ProgramFilesX86: return UnderRoot("opt");
    case KnownFolder::CommonDesktop: path = UnderRoot("usr/share/applications"); break;
    case KnownFolder::Desktop: {
      const char* home = std::getenv("HOME");
      if (home == nullptr || home[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return {};
      }
      path = PathJoin(home, "Desktop");
      break;
    }
  }
  if (!IsDir(path)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return {};
  }
  return path;
}

std::string TempFolderPath() {
  const char* env = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, which also keeps `dir` non-empty for the back() call below.
  std::string dir = (env != nullptr && env[0] != 0) ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

HRESULT SHGetFolderPathA(void*, int csidl, HANDLE, DWORD, char* path) {
  KnownFolder id;
  if (path == nullptr || !CsidlFolder(csidl, &id)) return E_INVALIDARG;
  return CopyFolder(KnownFolderPath(id), path);
}

HRESULT SHGetFolderPathW(void*, int csidl, HANDLE, DWORD, WCHAR* path) {
  KnownFolder id;
  if (path == nullptr || !CsidlFolder(csidl, &id)) return E_INVALIDARG;
  // The length limit applies to the converted text, in UTF-16 units.
  return CopyFolder(Utf16FromUtf8(KnownFolderPath(id)), path);
}

HRESULT SHGetKnownFolderPath(KnownFolder id, DWORD, HANDLE, std::u16string* path) {
  if (path == nullptr) return E_INVALIDARG;
  std::string folder = KnownFolderPath(id);
  // On failure the caller's string keeps its old content.
  if (folder.empty()) return E_FAIL;
  *path = Utf16FromUtf8(folder);
  return S_OK;
}

DWORD GetTempPathA(DWORD size, char* buf) { return CopyOrNeed(TempFolderPath(), buf, size); }

DWORD GetTempPathW(DWORD size, WCHAR* buf) {
  return CopyOrNeed(Utf16FromUtf8(TempFolderPath()), buf, size);
}
