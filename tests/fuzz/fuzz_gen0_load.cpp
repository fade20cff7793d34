// Fuzz target of the converter's generation-0 readers. The first byte picks: a record list
// of 32-byte zone devices, the hardware-configuration tree (relinked from the stored parent
// ids, then a branch deleted), or Data\PZ.dat through LoadPZ_0 with its device part, the
// zones' devices looked up in a device list of one ZRG controller and the locations in a
// tree of one location. A crash, a leak or a read out of bounds is a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "funct_0.h"
#include "prj/data/funct.h"

namespace {

// A work folder of this process for the zone file, and the lists the zones bind to.
bool Prepare() {
  static bool done = false;
  if (done) return true;
  char dir[] = "/tmp/vst_fuzz_gen0_XXXXXX";
  if (!mkdtemp(dir)) return false;
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s/", dir);
  WorkDir_len = static_cast<std::int32_t>(std::strlen(WorkDir));
  std::string data = std::string(dir) + "/Data";
  if (mkdir(data.c_str(), 0700) != 0) return false;
  T_DEV_DATA_ZRG_0 zrg;
  zrg.iE = 2;
  zrg.EDT = DEV_TYPE_ZRG_UDP;
  DevList_ZRG_0.Add(&zrg, sizeof zrg, true);
  T_ELEM_AP_0 loc;
  loc.EDT = 0;
  Tree_AP_0.AddRoot(&loc, sizeof loc);
  done = true;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || !Prepare()) return 0;
  const std::uint8_t* body = data + 1;
  const std::size_t len = size - 1;
  switch (data[0] % 3) {
    case 0: {
      std::FILE* f = fmemopen(const_cast<std::uint8_t*>(body), len, "rb");
      if (!f) return 0;
      C_LIST_0 l;
      T_PZ_DEV_0 tmpl;
      if (l.LoadFromFile(f, &tmpl, sizeof tmpl)) std::fclose(f);
      break;
    }
    case 1: {
      std::FILE* f = fmemopen(const_cast<std::uint8_t*>(body), len, "rb");
      if (!f) return 0;
      C_TREE_LIST_0 t;
      T_ELEM_AP_0 tmpl;
      if (t.LoadFromFile(f, &tmpl, sizeof tmpl)) {
        std::fclose(f);
        t.DelBranch(t.GetFirst(), nullptr, nullptr, true);
      }
      break;
    }
    default: {
      std::string path = std::string(WorkDir) + "Data/PZ.dat";
      std::FILE* out = std::fopen(path.c_str(), "wb");
      if (!out) return 0;
      std::fwrite(body, 1, len, out);
      std::fclose(out);
      LoadPZ_0();
      List_PZ_0.Clear();
      break;
    }
  }
  return 0;
}
