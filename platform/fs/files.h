// Files and folders with the results and last-error codes of the Windows calls the
// programs make (CreateDirectory, DeleteFile, MoveFileEx, CopyFile, GetFileAttributes[Ex],
// file times), plus folder trees. Paths take either separator (platform/fs/path.h).
// What differs from Windows: a file's creation time is its birth time where the file
// system records one (else its last write time) and cannot be set; names are
// case-sensitive; an open file can be deleted or replaced.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include "platform/base/wintypes.h"

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x01,
  FILE_ATTRIBUTE_HIDDEN = 0x02,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_ARCHIVE = 0x20,
  FILE_ATTRIBUTE_NORMAL = 0x80,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

enum : DWORD {
  MOVEFILE_REPLACE_EXISTING = 0x1,
  MOVEFILE_COPY_ALLOWED = 0x2,
  MOVEFILE_WRITE_THROUGH = 0x8,
};

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

// Creates one folder (mode 0777 less the umask); an existing one fails with
// ERROR_ALREADY_EXISTS, a missing parent with ERROR_PATH_NOT_FOUND. `security` is unused.
BOOL CreateDirectoryA(const char* path, const void* security = nullptr);
BOOL CreateDirectoryW(const WCHAR* path, const void* security = nullptr);
// Removes an empty folder (ERROR_DIR_NOT_EMPTY otherwise).
BOOL RemoveDirectoryA(const char* path);
BOOL RemoveDirectoryW(const WCHAR* path);
// Deletes a file; a folder gives ERROR_ACCESS_DENIED.
BOOL DeleteFileA(const char* path);
BOOL DeleteFileW(const WCHAR* path);

// Renames `from` to `to`. Without MOVEFILE_REPLACE_EXISTING an existing target fails with
// ERROR_ALREADY_EXISTS (checked atomically). MOVEFILE_COPY_ALLOWED moves a file across
// file systems by a copy that keeps mode and times, placed atomically, then deletes the
// source. MOVEFILE_WRITE_THROUGH returns only after the data and the new name are on disk.
// The replacement is atomic: a reader sees the old or the new file, never a mixture.
BOOL MoveFileExA(const char* from, const char* to, DWORD flags);
BOOL MoveFileExW(const WCHAR* from, const WCHAR* to, DWORD flags);

// Copies a file's contents, mode bits and access/write times. With `failIfExists` an
// existing target fails with ERROR_FILE_EXISTS. A failed copy leaves no partial target.
BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists);
BOOL CopyFileW(const WCHAR* from, const WCHAR* to, BOOL failIfExists);
// The same for the entry `from` of the folder open as `fromDir` into the entry `to` (one name,
// no separator) of the folder open as `toDir`: nothing is reached by a path or through a link.
// A link, a file of more than one name (a hard link) or anything but a regular file as `from`
// fails (no pipe is waited on); a link as `to` is replaced, never followed. `sync`: the copy is on disk, under its name, before true.
bool CopyFileAt(int fromDir, const std::string& from, int toDir, const std::string& to, bool failIfExists, bool sync);

// INVALID_FILE_ATTRIBUTES (last error set) when the path does not exist.
DWORD GetFileAttributesA(const char* path);
DWORD GetFileAttributesW(const WCHAR* path);
BOOL GetFileAttributesExA(const char* path, GET_FILEEX_INFO_LEVELS level, void* info);
BOOL GetFileAttributesExW(const WCHAR* path, GET_FILEEX_INFO_LEVELS level, void* info);

// GetDiskFreeSpaceEx: the bytes free to this user on the file system that holds `dir`, its
// size and all its free bytes (each output may be null). FALSE with the last error set
// when `dir` is not there.
BOOL GetDiskFreeSpaceExA(const char* dir, ULONGLONG* freeToCaller, ULONGLONG* total, ULONGLONG* totalFree);

// Plain questions and answers for our own code.
bool PathExists(std::string_view path);   // a file or a folder
bool IsFolder(std::string_view path);
bool IsRegularFile(std::string_view path);
bool GetFileSize64(std::string_view path, ULONGLONG* size);
// Any of the outputs may be null.
bool GetFileTimes(std::string_view path, FILETIME* creation, FILETIME* access, FILETIME* write);
// Null leaves a time unchanged; `creation` cannot be set here and is ignored.
bool SetFileTimes(std::string_view path, const FILETIME* creation, const FILETIME* access,
                  const FILETIME* write);
// Full-precision (100 ns) conversions between FILETIME and nanoseconds since 1970 UTC.
FILETIME FileTimeFromUnixNs(std::int64_t ns);
std::int64_t UnixNsFromFileTime(const FILETIME& ft);

// fopen of a mapped path; the stream is not inherited by started programs. Sets the last
// error on failure. The W form takes a UTF-16 path and mode (as _wfopen).
std::FILE* FileOpen(const char* path, const char* mode);
std::FILE* FileOpenW(const WCHAR* path, const WCHAR* mode);

// The modes of everything a program of the installation creates from then on: files
// readable and writable by the installation's group (0660), folders 0770, so that every
// member's programs go on writing the logs, settings and data files another member's made;
// nothing for other users (the logs hold card numbers). Each program calls it first thing,
// before it writes anything (a umask of 007).
void UseInstallationModes();

// --- folder trees (tree.cpp) ---

// Creates the folder and every missing parent; true when the folder exists afterwards.
bool CreateDirectoryTree(std::string_view path);
// Removes a folder with everything in it (rmdir /S /Q). Symbolic links are removed, never
// followed, and the walk stays inside the tree even when it changes meanwhile. A path
// naming a file or a link removes just that. False (last error set) when anything stayed.
bool RemoveTree(std::string_view path);
// The same, except the files this process runs or has open: they stay, with the folders that
// hold them, as the system keeps files in use (false, ERROR_SHARING_VIOLATION, then).
bool RemoveTreeExceptInUse(std::string_view path);
// RemoveTree for the entry `name` of the folder open as `dirFd` (one name, no separator):
// nothing is reached by a path, so the folder stays the one opened whatever its path leads
// to meanwhile. True also when there is no such entry.
bool RemoveTreeAt(int dirFd, const std::string& name);

struct CopyTreeOptions {
  bool overwrite = true;          // replace existing files (xcopy /Y); else keep them
  bool onlyNewer = false;         // copy only when the target is missing or older (xcopy /D)
  bool copyEmptyFolders = true;   // false: folders that hold no file are not created (xcopy /S)
  std::string* failedAt = nullptr;  // where a failed copy stopped (a path of either tree)
};
// Copies the folder `from` into `to` (created as needed) with its subfolders, keeping
// mode bits and times. Symbolic links are copied as links. False (last error set) at the
// first failure; what was copied before stays.
// From the parent of `to` (taken as named) on nothing is reached by name: each folder is opened
// without following a link and each file is written as a new file renamed into place, so a
// link someone put in the target tree is never followed. A link (or a file) in place of a
// folder stops the copy (ERROR_CANT_RESOLVE_FILENAME, or ERROR_PATH_NOT_FOUND); a link in
// place of a file is replaced by the file.
bool CopyTree(std::string_view from, std::string_view to, const CopyTreeOptions& opts = {});
