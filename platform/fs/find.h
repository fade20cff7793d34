// Folder listings with a Windows wildcard ("Log\*.*", "Appl.log*", "HW_*.json"), as
// FindFirstFile/FindNextFile give them. '*' matches any run of characters, '?' one;
// letters match regardless of ASCII case (as the Windows file system compares names);
// "*.*" matches every name, and a pattern ending in "." or ".*" also matches names
// without an extension. "." and ".." are never listed. Entries come sorted by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>
#include "platform/base/wintypes.h"

bool WildcardMatch(std::string_view pattern, std::string_view name);

struct DirEntry {
  std::string name;       // UTF-8, without the folder
  DWORD attributes = 0;   // FILE_ATTRIBUTE_* (platform/fs/files.h)
  ULONGLONG size = 0;     // 0 for folders
  FILETIME creation{};    // birth time where the file system keeps one, else last write
  FILETIME lastAccess{};
  FILETIME lastWrite{};
  bool IsFolder() const { return (attributes & 0x10) != 0; }
};

// Lists the entries of the folder part of `pattern` whose names match its last element
// (a pattern ending in a separator lists everything). True with possibly no entries;
// false with the last error set when the folder cannot be read.
bool ListDir(std::string_view pattern, std::vector<DirEntry>* out);

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};

// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND
// when the folder does not exist. FindNext gives FALSE with ERROR_NO_MORE_FILES at the end.
// A name that does not fit cFileName is skipped. Every handle goes back through FindClose.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
HANDLE FindFirstFileW(const WCHAR* pattern, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE find);
