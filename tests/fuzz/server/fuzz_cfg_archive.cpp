// Fuzz target of the configuration import's archive check: the input is the archive file,
// checked member by member from its directory (names, kinds, sizes) before anything would
// be unpacked.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/codepage.h"
#include "u_impexp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char dir[] = "/dev/shm/vst_fuzz_cfg_XXXXXX";
    return std::string(mkdtemp(dir) ? dir : "/dev/shm") + "/cnfg.zip";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  bool hasDb = false;
  T_CFG_ARCHIVE_SIZE sz;
  CheckCfgArchive(Utf16FromUtf8(path).c_str(), &hasDb, &sz);
  return 0;
}
