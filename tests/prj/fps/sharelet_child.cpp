// A second user of Sharelet's block for the tests (linked against libSharelet.so):
//   sharelet_child read OFFSET COUNT    prints the bytes in hex
//   sharelet_child write OFFSET BYTE    writes one byte and prints "ok"
#include <cstdio>
#include <cstdlib>
#include <string>

#include "prj/fps/fp_data.h"

int main(int argc, char** argv) {
  if (argc != 4 || !FP_ExData) return 99;
  auto* b = reinterpret_cast<unsigned char*>(FP_ExData);
  const long off = std::atol(argv[2]), n = std::atol(argv[3]);
  if (off < 0 || off >= static_cast<long>(sizeof(FP_EX_DATA))) return 98;
  if (std::string(argv[1]) == "read") {
    for (long i = off; i < off + n && i < static_cast<long>(sizeof(FP_EX_DATA)); ++i) std::printf("%02X", b[i]);
    std::printf("\n");
    return 0;
  }
  if (std::string(argv[1]) == "write") {
    b[off] = static_cast<unsigned char>(n);
    std::printf("ok\n");
    return 0;
  }
  return 99;
}
