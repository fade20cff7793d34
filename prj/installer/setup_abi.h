// What the installation library and the programs that carry it (Install, UnInstall) agree
// on: the command table, the exported names, the payload resource table and the hook for
// the library's assertion box.
#pragma once

#include <cstdint>

// The command table's entries (pointer-sized; 1 to 11 hold addresses).
constexpr int AT_SIZE = 13;
enum : int {
  AT_INIT_INSTALL = 1,
  AT_INSTALL = 2,
  AT_UPDATE = 3,
  AT_UNINSTALL = 4,
  AT_EXE_AS_USER = 5,
  AT_INST_PATH = 6,
  AT_INST_PATH_LEN = 7,
  AT_DATA_PATH = 8,
  AT_DATA_PATH_LEN = 9,
  AT_EXE_PATH = 10,
  AT_EXE_PATH_LEN = 11,
  AT_END = 12,
};
constexpr std::uintptr_t AT_END_MARK = 0x20202020;

// Path buffers in characters with the terminator; the command-line buffer.
constexpr int SETUP_PATH_SIZE = 261;
constexpr int SETUP_CMD_SIZE = 648;

// The commands as the table holds them.
using SETUP_INIT_INSTALL = bool (*)(std::intptr_t module, std::intptr_t resId);
using SETUP_INSTALL = bool (*)(std::intptr_t client, std::intptr_t link, std::intptr_t autorun,
                               std::intptr_t runAfter);
using SETUP_NO_ARGS = bool (*)();
using SETUP_EXE_AS_USER = void (*)(std::intptr_t file, std::intptr_t folder);

// The library's exports besides AT: its log close, its log stream, and the identity of the
// build, which a carrier compares with its own before it calls the close.
#define SETUP_LOG_CLOSE_NAME "Setup_LogClose"
#define SETUP_LOG_FILE_NAME "Setup_LogFile"
#define SETUP_LOG_BUILD_NAME "Setup_LogBuild"
using SETUP_LOG_CLOSE = void (*)();

// The payload carried as a resource: the carrying program exports this table (ids with
// their bytes), ended by an entry with id 0. A module handle (dlopen) reaches it by name.
struct SETUP_RCDATA {
  std::uint32_t id;
  const unsigned char* data;
  std::uint64_t size;
};
#define SETUP_RCDATA_TABLE_NAME "Setup_RcData"

// The box of the library's assertion report, offered by the carrying program (exported
// under this name); the library shows nothing when the program has none.
using SETUP_ASSERT_BOX = void (*)(const char* text, const char* caption);
#define SETUP_ASSERT_BOX_NAME "Setup_AssertBox"

// The registry keys of the installation (under HKEY_LOCAL_MACHINE, literal paths): the
// uninstall entry (written by the library, its version renewed by the installer after an
// update, deleted by the uninstall), the product's own key, and the logon start values.
#define SETUP_UNINST_KEY "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VESTRAL ACS"
#define SETUP_PROG_KEY "SOFTWARE\\Wow6432Node\\VESTRAL ACS"
#define SETUP_RUN_KEY "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"

// The installation's group: the users who may run the programs and write their data.
#define SETUP_GROUP "vestral"

// The uninstaller's file name: in the payload, in the program folder and in the entry.
#define SETUP_UNINSTALLER "UnInstall"

// The library's data version and product version.
constexpr std::uint32_t SETUP_VER_LIBRARY = 3;
#define SETUP_PRODUCT_VERSION "2.1.3.0"
