// Fuzz target of the workstation's configuration archive: the input is the archive file.
// It is checked against the archive's layout as the import checks it and then unpacked into
// a fresh folder with the unpacker the import and the installer share. Beyond the
// sanitizers' findings the target aborts when the unpacking leaves a link or anything
// outside its folder, or when an archive the check accepted unpacks a file the layout does
// not name.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "prj/data/zip_unpack.h"
#include "prj/gui/client/hw_cnfg_archive.h"

namespace fs = std::filesystem;

namespace {

// Files of the layout: _Vestral_cnfg_/Data/HW_*.dat|json and _Vestral_cnfg_/Data/DB/VESTRAL.nbk.
bool InLayout(const fs::path& rel) {
  const std::string s = rel.generic_string(), data = std::string(CNFG_ARCHIVE_TOP) + "/Data/";
  if (s == data + "DB/VESTRAL.nbk") return true;
  if (s.compare(0, data.size(), data) != 0) return false;
  const std::string name = s.substr(data.size());
  const auto ends = [&](const std::string& e) {
    return name.size() > 3 + e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
  };
  return name.compare(0, 3, "HW_") == 0 && name.find('/') == std::string::npos && (ends(".dat") || ends(".json"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // On the memory file system: the unpacker's writes and syncs cost no disk.
  static const fs::path base = [] {
    char dir[] = "/dev/shm/vst_fuzz_cnfg_XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    return fs::path(dir);
  }();
  const fs::path zip = base / "in.zip", dst = base / "out";
  std::FILE* f = std::fopen(zip.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  T_CNFG_ARCHIVE_MEMBERS members;
  const bool accepted = CheckCnfgArchive(zip.string(), &members);
  std::error_code ec;
  fs::remove_all(dst, ec);
  fs::create_directory(dst);
  ZIP_FAULT fault;
  const bool unpacked = ZipUnpackAll(zip.string(), dst.string(), &fault);
  for (const auto& e : fs::directory_iterator(base))
    if (e.path() != zip && e.path() != dst) std::abort();  // written beside the folder
  for (auto it = fs::recursive_directory_iterator(dst); it != fs::recursive_directory_iterator(); ++it) {
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) std::abort();
    if (accepted && unpacked && fs::is_regular_file(st) && !InLayout(fs::relative(it->path(), dst))) std::abort();
  }
  fs::remove_all(dst, ec);
  return 0;
}
