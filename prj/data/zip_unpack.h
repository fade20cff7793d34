// Synchronous extraction of a whole ZIP archive into a folder, shared by the programs'
// configuration import (prj/data UnzipFile) and the installation library's unpacking of its
// payload. The module writes to no log: a failure comes back as a text, and each caller
// puts it into its own log.
//
// Every entry is extracted when the call returns. Entry times and Unix modes are restored.
// No name is trusted: an archive with an entry that would land outside the destination
// (absolute name, drive, "..", a link entry) is refused before anything is written, and no
// file is written through a link met in the destination.
#pragma once

#include <string>

struct ZIP_FAULT {
  std::string text;       // what failed, with the path concerned (UTF-8)
  bool sysError = false;  // the thread's last error tells the cause (a write that failed)
};

// Extracts every entry of `zipPath` into the existing folder `dstPath` (native paths),
// replacing existing files. False with `fault` filled when anything failed.
bool ZipUnpackAll(const std::string& zipPath, const std::string& dstPath, ZIP_FAULT* fault);
// Number of entries of the archive; 0 when it cannot be read.
long long ZipEntryCount(const std::string& zipPath);
