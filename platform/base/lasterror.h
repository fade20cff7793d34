// The thread's last-error code in Windows numbering (GetLastError/SetLastError),
// the mapping from errno, and the system message text of a code (FormatMessage).
#pragma once

#include <string>
#include "wintypes.h"

// Windows error numbers the layer produces and the programs compare against.
enum : DWORD {
  ERROR_SUCCESS = 0,
  ERROR_INVALID_FUNCTION = 1,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_TOO_MANY_OPEN_FILES = 4,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_NOT_ENOUGH_MEMORY = 8,
  ERROR_INVALID_DATA = 13,
  ERROR_OUTOFMEMORY = 14,
  ERROR_NOT_SAME_DEVICE = 17,
  ERROR_NO_MORE_FILES = 18,
  ERROR_WRITE_PROTECT = 19,
  ERROR_NOT_READY = 21,
  ERROR_GEN_FAILURE = 31,
  ERROR_SHARING_VIOLATION = 32,
  ERROR_LOCK_VIOLATION = 33,
  ERROR_HANDLE_EOF = 38,
  ERROR_NOT_SUPPORTED = 50,
  ERROR_FILE_EXISTS = 80,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_BROKEN_PIPE = 109,
  ERROR_BUFFER_OVERFLOW = 111,
  ERROR_DISK_FULL = 112,
  ERROR_SEM_TIMEOUT = 121,
  ERROR_INSUFFICIENT_BUFFER = 122,
  ERROR_INVALID_NAME = 123,
  ERROR_SEEK_ON_DEVICE = 132,
  ERROR_DIR_NOT_EMPTY = 145,
  ERROR_BAD_PATHNAME = 161,
  ERROR_BUSY = 170,
  ERROR_ALREADY_EXISTS = 183,
  ERROR_FILENAME_EXCED_RANGE = 206,
  ERROR_FILE_TOO_LARGE = 223,
  ERROR_NO_DATA = 232,
  ERROR_MORE_DATA = 234,
  ERROR_WAIT_TIMEOUT = 258,
  ERROR_DIRECTORY = 267,
  ERROR_NOT_OWNER = 288,
  ERROR_OPERATION_ABORTED = 995,
  ERROR_IO_PENDING = 997,
  ERROR_NOACCESS = 998,
  ERROR_NO_UNICODE_TRANSLATION = 1113,
  ERROR_IO_DEVICE = 1117,
  ERROR_NOT_FOUND = 1168,
  ERROR_NOT_ALL_ASSIGNED = 1300,
  ERROR_NO_SUCH_PRIVILEGE = 1313,
  ERROR_INVALID_WINDOW_HANDLE = 1400,
  ERROR_TIMEOUT = 1460,
  ERROR_CANT_RESOLVE_FILENAME = 1921,
};

DWORD GetLastError();
void SetLastError(DWORD code);

// Windows error number for an errno value (unknown values map to ERROR_INVALID_FUNCTION
// only when no closer code exists; see lasterror.cpp for the table). Socket errno values
// give the Winsock numbers (ECONNREFUSED -> 10061), as GetLastError does after a socket call.
DWORD WinErrFromErrno(int err);
// Sets the last error from errno and returns the Windows number.
DWORD SetLastErrorFromErrno(int err);

// The system's message text of a Windows error number, ending in "\r\n" as FormatMessage
// gives it; empty when the code has no text. Covers the numbers above and the Winsock
// numbers 10004-11004. The texts are English (plain ASCII, so also valid Windows-1251).
std::string SysErrText(DWORD code);
// The text of an errno value (strerror_r), without a line end.
std::string ErrnoText(int err);

// Keeps errno and the last error across a block that calls the C library (the log does).
class LastErrorKeeper {
 public:
  LastErrorKeeper();
  ~LastErrorKeeper();
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
 private:
  int saved_errno_;
  DWORD saved_last_;
};
