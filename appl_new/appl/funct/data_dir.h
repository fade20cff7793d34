// The converter's reach into the work folder's Data folder. The update runs the converter as
// root, and members of the installation's group may put any name into Data: a link, or a
// second name of a file of root's. So nothing in Data is reached by a path: the folder is
// opened without following a link and every file and folder in it below that descriptor,
// again without following one; a data file is used only when it is a regular file of one
// name, and nothing waits on a pipe put in its place.
#pragma once

#include <sys/stat.h>

#include "platform/fs/fd.h"

namespace conv {

using Fd = UniqueFd;

// "<workDir>Data" opened as a folder, no link followed (invalid, errno set, when not).
Fd OpenDataDir(const char* workDir);
// The folder `name` of `dirFd`, no link followed (ELOOP when the name is a link).
Fd OpenDirAt(int dirFd, const char* name);
// The entry `name` of `dirFd` itself (a link is not followed); false when there is none.
bool StatAt(int dirFd, const char* name, struct stat* st);
// Whether two entries are one regular file (no link followed).
bool SameFileAt(int dirA, const char* a, int dirB, const char* b);

enum class DATA_OPEN { OPENED, ABSENT, REFUSED };
// Opens the data file `name` of `dirFd` with `flags` (O_RDONLY or O_RDWR) without following
// a link and without waiting on a pipe. REFUSED (errno ELOOP, EMLINK or EINVAL) for a link,
// a regular file with a second name, or anything but a regular file that opened; ABSENT for
// every other failure, errno as the open left it.
DATA_OPEN OpenDataFileAt(int dirFd, const char* name, int flags, Fd* out);
// The log line of a refused entry: "<label>: <why>, not followed".
void LogRefused(const char* label, int err);

// Gives the open file `fd` the further name `name` in `dirFd`: the file itself, whatever
// name it had meanwhile. False with errno.
bool LinkOpenFile(int fd, int dirFd, const char* name);

}  // namespace conv
