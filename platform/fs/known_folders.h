// Known folders, all under one root so that an installation (or a test) can live anywhere:
//   ProgramData (CSIDL_COMMON_APPDATA, FOLDERID_ProgramData)    $VESTRAL_ROOT/var/lib
//   program files (CSIDL_PROGRAM_FILES[X86], FOLDERID_ProgramFiles[X86])  $VESTRAL_ROOT/opt
//   common desktop (CSIDL_COMMON_DESKTOPDIRECTORY)              $VESTRAL_ROOT/usr/share/applications
//   the user's desktop (CSIDL_DESKTOP)                          $HOME/Desktop
//   temporary folder (GetTempPath)                              $TMPDIR, else /tmp
// Paths come without a trailing separator, except GetTempPath, which (as on Windows)
// ends in one. A desktop folder that does not exist is reported as unavailable (the
// callers' "no desktop" branch); the others are reported whether they exist or not.
#pragma once

#include <string>
#include "platform/base/wintypes.h"


enum class KnownFolder { ProgramData, ProgramFiles, ProgramFilesX86, CommonDesktop, Desktop };

// The folder's path (UTF-8), or empty when it is not available (last error set).
std::string KnownFolderPath(KnownFolder id);
// $TMPDIR or /tmp, with a trailing '/'.
std::string TempFolderPath();

// CSIDL numbers of the folders the programs ask for.
enum : int {
  CSIDL_DESKTOP = 0x0000,
  CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019,
  CSIDL_COMMON_APPDATA = 0x0023,
  CSIDL_PROGRAM_FILES = 0x0026,
  CSIDL_PROGRAM_FILESX86 = 0x002a,
};
enum : DWORD { SHGFP_TYPE_CURRENT = 0, SHGFP_TYPE_DEFAULT = 1 };

// SHGetFolderPath: `path` holds MAX_PATH characters. S_OK, E_INVALIDARG for an unknown id,
// E_FAIL when the folder is unavailable or its path does not fit. Window and token unused.
HRESULT SHGetFolderPathA(void* hwnd, int csidl, HANDLE token, DWORD flags, char* path);
HRESULT SHGetFolderPathW(void* hwnd, int csidl, HANDLE token, DWORD flags, WCHAR* path);

// SHGetKnownFolderPath by our ids (no GUIDs, no allocation): the path into `path`.
inline constexpr KnownFolder FOLDERID_ProgramData = KnownFolder::ProgramData;
inline constexpr KnownFolder FOLDERID_ProgramFiles = KnownFolder::ProgramFiles;
inline constexpr KnownFolder FOLDERID_ProgramFilesX86 = KnownFolder::ProgramFilesX86;
inline constexpr KnownFolder FOLDERID_PublicDesktop = KnownFolder::CommonDesktop;
HRESULT SHGetKnownFolderPath(KnownFolder id, DWORD flags, HANDLE token, std::u16string* path);

// GetTempPath: the length without the terminator, or the size needed with it when
// `size` is too small (the buffer then is left alone).
DWORD GetTempPathA(DWORD size, char* buf);
DWORD GetTempPathW(DWORD size, WCHAR* buf);
