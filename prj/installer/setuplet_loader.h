// The loader of the installation library in Install and UnInstall: command 0 writes the
// carried image to a private temporary file, loads it as a new copy of the library and
// hands it the three folders; commands 1 to 5 call the newest copy's commands.
#pragma once

#include <cstdint>
#include "platform/base/wintypes.h"
#include "prj/installer/setup_abi.h"

// The process-wide folders the load hands over: the program folder, the work folder (wide,
// each ending in a separator) and the program's own folder (8-bit).
extern WCHAR InstPath[SETUP_PATH_SIZE];
extern std::int32_t InstPathLen;
extern WCHAR DataPath[SETUP_PATH_SIZE];
extern std::int32_t DataPathLen;
extern char ExeDir[SETUP_PATH_SIZE];
extern std::int32_t ExeDirLen;

constexpr std::intptr_t SETUP_NO_ARG = -1;

// Command 0: load (the arguments are not looked at); true when the library is loaded, its
// table found and the folders handed over. A failed load leaves no table: no command runs
// until a load succeeds. Commands 1 to 5: the arguments other than -1, in their order, must
// be exactly as many as the command takes (2, 4, 0, 0, 2); the command's result (false for
// command 5, for a wrong count or with no table).
bool LoadSetuplet(std::intptr_t cmd, std::intptr_t a1 = SETUP_NO_ARG, std::intptr_t a2 = SETUP_NO_ARG,
                  std::intptr_t a3 = SETUP_NO_ARG, std::intptr_t a4 = SETUP_NO_ARG);

// The command table of the newest load, or nullptr.
std::uintptr_t* SetupletTable();
