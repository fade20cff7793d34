// Fuzz target of the theme file Client\layout.json: the input is the file, read by the
// theme loader into a record with its field table (strings, UTF-16 font names, colours,
// numbers), the format tag and the keys an older format does not set.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "prj/gui/cntrls/layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("layout.json", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  static T_LAYOUT rec{};
  LoadLayoutJson(&rec, path.c_str());
  return 0;
}
