// Library log merge (see instlog.h). The library's copies are found among the process's
// modules as those that export AT; the close is called only in a copy whose build identity
// equals the one this program was built with.
#include "instlog.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "log.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "prj/installer/setup_abi.h"

#ifndef SETUP_BUILD_ID
// Copies the installation library's log file into the program's log piece by piece. DllLogActive
// and DllLogOffset carry the state between calls: a reset opens a pass at offset 0, each merge
// continues where the last one stopped, and FinishDllLog ends the pass. For the close, the loaded
// modules are searched for the library and its exports are called by name.
#define SETUP_BUILD_ID "unset"
#endif

bool DllLogActive = false;
std::int32_t DllLogOffset = 0;

namespace {

constexpr char kDllLogName[] = "Inst_1.log";
constexpr int kMergePiece = 1024;

int CollectModule(dl_phdr_info* info, std::size_t, void* data) {
  // The main program is listed with an empty name and is skipped. Names are only gathered here,
  // which keeps dlopen and dlclose out of the loader's walk.
  if (info->dlpi_name && *info->dlpi_name)
    static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
  return 0;
}

// The module's own export (dlsym on a handle also searches its dependencies).
void* OwnSymbol(void* h, const char* name, const void* moduleBase) {
  void* s = dlsym(h, name);
  Dl_info di{};
  if (!s || !dladdr(s, &di) || di.dli_fbase != moduleBase) return nullptr;
  return s;
}

void CloseModuleLog(const std::string& name) {
  // RTLD_NOLOAD gives a handle just for a module already loaded; the dlclose below balances the
  // reference it takes.
  void* h = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return;
  void* at = dlsym(h, "AT");
  Dl_info di{};
  if (at && dladdr(at, &di)) {
    // AT may come from a dependency of this module, so its base address decides which copy the
    // other three names must belong to.
    const void* base = di.dli_fbase;
    const auto* build = static_cast<const char*>(OwnSymbol(h, SETUP_LOG_BUILD_NAME, base));
    auto close = reinterpret_cast<SETUP_LOG_CLOSE>(OwnSymbol(h, SETUP_LOG_CLOSE_NAME, base));
    auto* file = static_cast<std::FILE**>(OwnSymbol(h, SETUP_LOG_FILE_NAME, base));
    if (build && close && file && std::strcmp(build, SETUP_BUILD_ID) == 0) {
      // A copy reached through two modules is closed once, as the close clears its stream.
      if (*file) close();
    } else {
      LOG_MSSG("Inst_1.log: библиотека установки не та, что ожидалась, её журнал не закрыт");
    }
  }
  dlclose(h);
}

}  // namespace

void ResetDllLogMerge() {
  DllLogActive = true;
  DllLogOffset = 0;
}

void MergeDllLog() {
  if (!DllLogActive || !LogFile) return;
  std::FILE* f = std::fopen(kDllLogName, "r");
  if (!f) return;
  if (std::fseek(f, DllLogOffset, SEEK_SET) != 0) {
    std::fclose(f);
    return;
  }
  bool versionPending = DllLogOffset == 0;
  {
    LogLocker hold;
    char piece[kMergePiece];
    while (std::fgets(piece, sizeof piece, f)) {
      // Tested on the first piece of the file alone; the three blanks are the end of an entry's
      // time head.
      const bool drop = versionPending && std::strstr(piece, "   Ver.") != nullptr;
      versionPending = false;
      if (!drop) std::fputs(piece, LogFile);
    }
    std::fflush(LogFile);
  }
  // Taken after the loop, so the next merge starts behind the last byte copied; an empty file
  // leaves 0 and the version line is still expected.
  DllLogOffset = static_cast<std::int32_t>(std::ftell(f));
  std::fclose(f);
}

void CloseDllLog() {
  std::vector<std::string> modules;
  dl_iterate_phdr(CollectModule, &modules);
  for (const std::string& m : modules) CloseModuleLog(m);
}

void FinishDllLog() {
  if (!DllLogActive) return;
  // The order matters: the close comes before the last merge, and the merge before the deletion.
  // The flag falls last because MergeDllLog does nothing without it.
  CloseDllLog();
  MergeDllLog();
  if (!DeleteFileA(kDllLogName)) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) LOG_ERR("DeleteFileW(Inst_1.log)");
  }
  DllLogActive = false;
}
