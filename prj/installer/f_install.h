// The installation library's commands and its shared buffers. The carrying program reaches
// them only through the exported table AT (setup_abi.h), which the library fills when it
// is loaded; the program then writes its folders through entries 6 to 11.
//
// Paths are native ('/'), each folder ending in a separator. Path buffers are used in
// place: a name is appended at the stored length, the length never changes, and the
// terminator goes back at the length before the bare folder is used again. A composition
// that does not fit its buffer fails with a log entry.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"
#include "setup_abi.h"

extern "C" std::uintptr_t AT[AT_SIZE];

extern WCHAR InstPath[SETUP_PATH_SIZE];
extern std::int32_t InstPathLen;
extern WCHAR DataPath[SETUP_PATH_SIZE];
extern std::int32_t DataPathLen;
extern char ExePath[SETUP_PATH_SIZE];
extern std::int32_t ExePathLen;
extern WCHAR TmpPath[SETUP_PATH_SIZE];
extern std::int32_t TmpPathLen;
extern WCHAR CmdLine[SETUP_CMD_SIZE];

extern std::uint32_t Ver_installed;
extern const std::uint32_t Ver_library;

// Null but in tests: called by InitInstall once this run's unpacking folder exists, before it
// is in use or has its name (where a test runs a second run in between).
extern void (*SetupTmpFolderMade)();

// Fills AT (the library's load runs it).
void FillCommandTable();

bool Setup_InitInstall(std::intptr_t module, std::intptr_t resId);
bool Setup_Install(std::intptr_t client, std::intptr_t link, std::intptr_t autorun, std::intptr_t runAfter);
bool Setup_Update();
// The update's data conversion by the installed data version (see Setup_Update).
bool Setup_UpdateData();
bool Setup_UnInstall();
void ExeAsUser(std::intptr_t file, std::intptr_t folder);

// Writes the payload resource `resId` (low 16 bits) of the module (a dlopen handle of the
// carrying program) into the file; true when the whole resource was written.
bool Extract(std::intptr_t module, std::int32_t resId, const WCHAR* path);

// The uninstall entry (thirteen values) and the product's key; false at the first registry
// call that failed, logged with its step text. InstPath is left holding the uninstaller's
// path behind its length.
bool CreateProgRefEntry();

// Writes `base` + `name` into `out` (capacity `cap`), or logs the overflow under `what`
// and returns false.
bool ComposePath(WCHAR* out, int cap, const WCHAR* base, int baseLen, const char16_t* name, const char* what);
