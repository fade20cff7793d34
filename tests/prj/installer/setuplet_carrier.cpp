// A carrier as Install is one: it holds the library's image and the payload (resource 106,
// or bytes appended to a copy of this program), loads the library through the loader in
// its own folder, runs the initialisation command and merges the library's log into its
// own. Usage: setuplet_carrier <resource id>; exit code 0 when the command succeeded.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "log.h"
#include "platform/base/codepage.h"
#include "platform/fs/known_folders.h"
#include "prj/installer/instlog.h"
#include "prj/installer/setuplet_loader.h"

extern "C" __attribute__((visibility("default"))) void Setup_AssertBox(const char*, const char*) {}

namespace {

void SetWide(WCHAR* buf, std::int32_t* len, const std::string& utf8) {
  *len = static_cast<std::int32_t>(wcsncpy16(buf, SETUP_PATH_SIZE, Utf16FromUtf8(utf8)));
}

}  // namespace

int main(int argc, char** argv) {
  const long resId = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 106;
  char cwd[SETUP_PATH_SIZE];
  if (!getcwd(cwd, sizeof cwd - 1)) return 2;
  ExeDirLen = static_cast<std::int32_t>(snprintf(ExeDir, sizeof ExeDir, "%s/", cwd));
  wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8(std::string(cwd) + "/"));
  LogOpen(u"Install", false);
  SetWide(InstPath, &InstPathLen, KnownFolderPath(KnownFolder::ProgramFilesX86) + "/VESTRAL_ACS/");
  SetWide(DataPath, &DataPathLen, KnownFolderPath(KnownFolder::ProgramData) + "/VESTRAL_ACS/");
  if (!LoadSetuplet(0)) return 3;
  ResetDllLogMerge();
  const bool ok = LoadSetuplet(1, reinterpret_cast<std::intptr_t>(dlopen(nullptr, RTLD_NOW)), resId);
  MergeDllLog();
  FinishDllLog();
  LogClose();
  return ok ? 0 : 1;
}
