// Fuzz target of the Server's own small files, read from a work folder as at start-up:
// Server\ccnfg (the state record), Server\ID_FP.dat (the fingerprint slots, then a slot
// taken, used and freed as an enrolment does) and Data\HANDLE.dat (the socket hand-over
// records, read as Wardesk reads them). Byte 0 picks the file; the rest is its content.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dev_sockets.h"
#include "f_server.h"
#include "prj/data/funct.h"
#include "srv_startup.h"

namespace {

std::string g_work;  // the work folder, with its trailing separator

void Init() {
  char dir[] = "/dev/shm/vst_fuzz_srv_XXXXXX";
  g_work = std::string(mkdtemp(dir) ? dir : "/dev/shm") + "/";
  for (const char* sub : {"Server", "Data"}) ::mkdir((g_work + sub).c_str(), 0700);
  std::memcpy(WorkDir, g_work.c_str(), g_work.size() + 1);
  WorkDir_len = static_cast<std::int32_t>(g_work.size());
  SetHandleDatPath(g_work + "Data/HANDLE.dat");
}

void Put(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen((g_work + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool once = (Init(), true);
  (void)once;
  if (size < 1) return 0;
  switch (data[0] % 3) {
    case 0:
      Put("Server/ccnfg", data + 1, size - 1);
      LoadSrvCnfg();
      SetSrvState(srvCnfg.State == SRV_STATE_EXPORTED ? SRV_STATE_NORMAL : SRV_STATE_IMPORT_ERR);
      break;
    case 1: {
      Put("Server/ID_FP.dat", data + 1, size - 1);
      if (!FP_SlotsOpen(g_work.c_str())) break;
      const DWORD n = FP_SlotAlloc();
      if (n != 0) {
        FP_SlotUse(n);
        FP_SlotState(n);
        FP_SlotFree(n);
      }
      FP_SlotsClose();
      break;
    }
    default:
      Put("Data/HANDLE.dat", data + 1, size - 1);
      InitClientHW_Sockets();
      ResetDevSockets();
      break;
  }
  return 0;
}
