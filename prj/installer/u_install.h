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

// The desktop link: a desktop entry that starts `target` in its own folder with its icon.
// updateOnly: only an existing link file is rewritten (none: nothing done, true). True when
// the file was saved. Logs nothing.
bool CreateLink(const WCHAR* target, const WCHAR* linkFile, const WCHAR* description, bool updateOnly);

// Switches a privilege of this process on or off. On this system a privilege is the
// matching capability (SeBackupPrivilege CAP_DAC_READ_SEARCH, SeRestorePrivilege
// CAP_DAC_OVERRIDE, SeTakeOwnershipPrivilege CAP_CHOWN, SeSecurityPrivilege CAP_FOWNER,
// SeShutdownPrivilege CAP_SYS_BOOT, SeDebugPrivilege CAP_SYS_PTRACE, SeSystemtimePrivilege
// CAP_SYS_TIME): it is held only when the capability is permitted, and switching it on
// makes it effective. `token` names no other process here (unused). Failures are logged.
bool SetPrivilege(HANDLE token, const WCHAR* privilege, bool enable);

// Gives the installation's group (SETUP_GROUP) access to the file or folder: the group
// becomes its group where it exists and may be given, files get 0660, folders 02770. Other
// users get nothing (never everyone). No result, nothing logged.
void SetGroupAccess(const WCHAR* path);
