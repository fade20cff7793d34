// Paths: the programs keep Windows-style names ("Data\DB\VESTRAL.FDB", "C:\...") and this
// module maps them to the file system at the boundary. Every function of platform/fs
// accepts '\' and '/' alike. Narrow path texts are UTF-8 (the file system's encoding);
// the W forms take UTF-16 and convert.
//
// Mapping rules (NativePath):
//   - every '\' becomes '/';
//   - a leading drive form "X:" (any letter) stands for the root of the installation, the
//     folder named by the environment variable VESTRAL_ROOT (default "/"): "C:\Program
//     Files\x" becomes "$VESTRAL_ROOT/Program Files/x". The drive letter itself is dropped;
//   - everything else (relative names, absolute '/' paths) keeps its characters.
// Relative names resolve against the current folder, as on Windows.
#pragma once

#include <string>
#include <string_view>
#include "platform/base/wintypes.h"

// The installation root ($VESTRAL_ROOT, "/" when unset or empty), without a trailing '/'
// except for "/" itself. Read at every call, so tests may change it.
std::string VestralRoot();

std::string NativePath(std::string_view path);
std::string NativePath(std::u16string_view path);

inline bool IsPathSep(char c) { return c == '/' || c == '\\'; }
inline bool IsPathSep(char16_t c) { return c == u'/' || c == u'\\'; }

// The file name part: what follows the last separator (or a leading "X:").
std::string_view PathFileName(std::string_view path);
std::u16string_view PathFileName(std::u16string_view path);
// The folder part with its trailing separator; empty when the path has no folder.
std::string PathFolder(std::string_view path);
// `folder` + one separator + `name`: no second separator when `folder` ends in one,
// none at all when `folder` is empty. The separator added is '/'.
std::string PathJoin(std::string_view folder, std::string_view name);

// Windows-shaped forms for code that works in fixed buffers.
// PathFindFileName: pointer to the file name inside `path` (the end when it ends in a
// separator).
const char* PathFindFileNameA(const char* path);
const WCHAR* PathFindFileNameW(const WCHAR* path);
// PathRemoveFileSpec: cuts the last element and its separator, keeping a root ("/", "\",
// "C:\"); TRUE when something was removed.
BOOL PathRemoveFileSpecA(char* path);
BOOL PathRemoveFileSpecW(WCHAR* path);

// The running program's file: /proc/self/exe, or the path a test set. UTF-8.
std::string ModuleFilePath();
// The program's folder with a trailing '/'.
std::string ModuleFolder();
// Makes ModuleFilePath report `path` (empty restores the real one). For tests that place
// a program's work folder in a temporary folder.
void OverrideModuleFilePath(std::string_view path);

// GetModuleFileName: only the running program (module must be null). Returns the length
// copied without the terminator; a short buffer gets a cut, terminated text, the result
// `size` and ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(void* module, char* buf, DWORD size);
DWORD GetModuleFileNameW(void* module, WCHAR* buf, DWORD size);

BOOL SetCurrentDirectoryA(const char* path);
BOOL SetCurrentDirectoryW(const WCHAR* path);
// The length without the terminator; when `size` is too small, the size needed with it.
DWORD GetCurrentDirectoryA(DWORD size, char* buf);
DWORD GetCurrentDirectoryW(DWORD size, WCHAR* buf);
