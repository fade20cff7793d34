// Fuzz target of the hardware file readers: the first byte picks the file kind (the
// access-object tree, the serial ports or one device family), the rest is that file's
// text. A bad file must leave its list empty; a file that loads must save and load again
// to the same number of elements. Any read past the text or undefined behaviour is a
// finding.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/fs/files.h"
#include "prj/dataexch/hw_json.h"

namespace {

const std::string& WorkDir() {
  static const std::string dir = [] {
    char tmpl[] = "/dev/shm/vst_fuzz_hw_XXXXXX";
    std::string d = mkdtemp(tmpl) ? tmpl : "/dev/shm";
    SetDataFileWorkDir((d + "/").c_str());
    CreateDirectoryTree(d + "/Data");
    return d + "/";
  }();
  return dir;
}

void PutFile(int iFile, const std::uint8_t* data, std::size_t size) {
  std::string path = WorkDir() + "Data/" + (DataFileNames_Json[iFile] + 5);
  if (std::FILE* pF = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, pF);
    std::fclose(pF);
  }
}

int Load(int iFile, DEV_LIST* list) {
  if (iFile == HW_DATA_FILE_HW_AO) return LoadAO_Json();
  if (iFile == HW_DATA_FILE_HW_COM) return LoadComList_Json(list);
  return LoadDevList_Json(GetDevListDesc(iFile), list);
}

DWORD Count(int iFile, DEV_LIST* list) { return iFile == HW_DATA_FILE_HW_AO ? AO_Tree.GetCnt() : list->GetCnt(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const int kinds[] = {HW_DATA_FILE_HW_AO,     HW_DATA_FILE_HW_COM,   HW_DATA_FILE_HW_ETH,
                              HW_DATA_FILE_HW_QX_RS485, HW_DATA_FILE_HW_QX_UDP, HW_DATA_FILE_HW_ZRG,
                              HW_DATA_FILE_HW_PLX,    HW_DATA_FILE_HW_MRVT1, HW_DATA_FILE_HW_MRVT2};
  int iFile = kinds[data[0] % (sizeof kinds / sizeof kinds[0])];
  DEV_LIST list;
  PutFile(iFile, data + 1, size - 1);
  int r = Load(iFile, &list);
  if (r < 0 && Count(iFile, &list) != 0) std::abort();
  if (r > 0) {
    DWORD n = Count(iFile, &list);
    bool saved = iFile == HW_DATA_FILE_HW_AO ? SaveAO_Json() : SaveHW_Json(iFile, &list);
    if (!saved || Load(iFile, &list) != 1 || Count(iFile, &list) != n) std::abort();
  }
  AO_Tree.Clear();
  return 0;
}
