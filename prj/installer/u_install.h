// The appended payload carrier and the unpacking of the payload archive.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"

// The size of the ELF program file's image part: the end of its section header table or
// of its last section's data in the file, whichever is later (the program headers are
// counted as well). `fileSize` bounds every read; 0 for a file that is no ELF image.
std::uint64_t GetSizeOfImage(const void* pImageBase, std::uint64_t fileSize);

// Writes the bytes behind the running program's image part (an optional "NB10" record
// skipped) into the archive file; true when there were bytes and all of them were written.
bool SplitPackage(const WCHAR* TempPath);
// The same for another program file (SplitPackage passes /proc/self/exe).
bool SplitPackageFrom(const char* exePath, const WCHAR* TempPath);

// Unpacks every entry of the archive into the existing folder; synchronous. A failure is
// logged.
bool UnZip(const WCHAR* archive, const WCHAR* folder);
