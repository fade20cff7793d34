// Private helpers of platform/fs: errno to the Windows numbering for path operations,
// file times between the kernel's timespec and FILETIME, and a descriptor guard.
#pragma once

#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <string_view>
#include "platform/base/lasterror.h"
#include "platform/base/wintypes.h"
#include "platform/fs/fd.h"

namespace fsi {

// Sets the last error for a failed call on `nativePath` and returns false. A missing
// name in an existing folder is ERROR_FILE_NOT_FOUND, a missing folder on the way
// ERROR_PATH_NOT_FOUND, as Windows tells them apart.
bool Fail(int err, std::string_view nativePath);
// Sets the last error from errno alone and returns false.
bool FailErrno(int err);

FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);

// Windows attribute bits of a stat result (directory, read-only, hidden dot-name).
DWORD AttributesOf(const struct stat& st, std::string_view name);

using Fd = UniqueFd;

// Copies the contents, mode and times of the open file `in` into the open file `out`.
bool CopyContentsAndMeta(int in, int out, const struct stat& st);
// CopyFile on native paths (no separator mapping: names may hold a '\').
bool CopyFileNative(const std::string& src, const std::string& dst, bool failIfExists);

}  // namespace fsi
