// A file held open with no sharing, for one-process-at-a-time work on it (such as the
// migration of an older data file), with delete-on-close.
//
// "Exclusive" here: while a stream from OpenFileExclusive is open, every other
// OpenFileExclusive of the same file, in this or any other process, fails with
// ERROR_SHARING_VIOLATION. It is an advisory lock (flock on the open file): plain
// opens (fopen, FileOpen) are not refused, so all parties that must exclude each other
// use this call. The lock goes with the last descriptor of the stream, also when the
// process dies; started programs do not inherit it.
#pragma once

#include <cstdio>

// mode: "rb" or "r+b" open an existing file (ERROR_FILE_NOT_FOUND otherwise); "wb" or
// "w+b" create it or empty it, the emptying done only once the lock is held. Null with
// the last error set on failure; ERROR_SHARING_VIOLATION while another holder has it.
std::FILE* OpenFileExclusive(const char* path, const char* mode);

// Marks a stream from OpenFileExclusive for deletion. The name goes at once (the open
// stream stays fully usable until fclose), which on this system is what delete-on-close
// comes to: no later open finds the file, also when the holder dies before closing. A
// process that was waiting for the lock finds the file gone rather than opening the
// deleted one. False (last error set) when the name no longer names this file.
bool SetDeleteOnClose(std::FILE* stream);
