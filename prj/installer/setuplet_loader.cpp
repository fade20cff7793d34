// The installation library loader (see setuplet_loader.h). The library file is written
// into a folder only this user can reach, under a name nobody can guess, opened so that
// neither an existing file nor a link is followed; it is removed again as soon as it is
// loaded (the loaded copy stays mapped).
#include "setuplet_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/lasterror.h"
#include "platform/fs/known_folders.h"
#include "setuplet_image.h"

WCHAR InstPath[SETUP_PATH_SIZE];
std::int32_t InstPathLen = 0;
WCHAR DataPath[SETUP_PATH_SIZE];
std::int32_t DataPathLen = 0;
char ExeDir[SETUP_PATH_SIZE];
std::int32_t ExeDirLen = 0;

namespace {

std::uintptr_t* Table = nullptr;

constexpr int kNameLetters = 15;

// 15 letters "A" to "X", each equally likely.
bool RandomName(std::string* out) {
  out->clear();
  while (out->size() < kNameLetters) {
    unsigned char b[32];
    const ssize_t n = getrandom(b, sizeof b, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n && out->size() < kNameLetters; i++)
      if (b[i] < 240) out->push_back(static_cast<char>('A' + b[i] % 24));
  }
  return true;
}

bool WriteImage(int fd) {
  const std::uint32_t n = SetupletImageSize;
  std::vector<unsigned char> buf(static_cast<std::size_t>(n) + 4);
  MakeSetupletImage(buf.data());
  const unsigned char* p = buf.data();
  std::size_t left = n;
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  return true;
}

// Writes the image to a private file, loads it and removes file and folder. Null with the
// last error of the step that failed (a temporary folder that cannot be written, a full disk).
void* LoadImage() {
  std::string dir = TempFolderPath() + "vestral_bcl_XXXXXX";
  if (!mkdtemp(dir.data())) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  std::string name;
  void* h = nullptr;
  DWORD err = ERROR_SUCCESS;
  if (RandomName(&name)) {
    const std::string path = dir + "/" + name + ".bcl";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      errno = 0;
      const bool written = WriteImage(fd);
      if (!written) err = errno ? SetLastErrorFromErrno(errno) : ERROR_DISK_FULL;
      if (::close(fd) != 0 && written) err = SetLastErrorFromErrno(errno);
      if (err == ERROR_SUCCESS && !(h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) err = ERROR_GEN_FAILURE;
      ::unlink(path.c_str());
    } else {
      err = SetLastErrorFromErrno(errno);
    }
  } else {
    err = ERROR_GEN_FAILURE;
  }
  ::rmdir(dir.c_str());
  if (!h) SetLastError(err);
  return h;
}

bool Fits(std::int32_t len) { return len >= 0 && len < SETUP_PATH_SIZE; }

template <typename T>
T* Entry(std::uintptr_t* at, int i) {
  return reinterpret_cast<T*>(at[i]);
}

bool Load() {
  Table = nullptr;
  if (!Fits(InstPathLen) || !Fits(DataPathLen) || !Fits(ExeDirLen)) return false;
  void* h = LoadImage();
  if (!h) return false;
  auto* at = static_cast<std::uintptr_t*>(dlsym(h, "AT"));
  if (!at) {
    dlclose(h);
    return false;
  }
  *Entry<std::int32_t>(at, AT_INST_PATH_LEN) = InstPathLen;
  *Entry<std::int32_t>(at, AT_DATA_PATH_LEN) = DataPathLen;
  *Entry<std::int32_t>(at, AT_EXE_PATH_LEN) = ExeDirLen;
  std::memcpy(Entry<WCHAR>(at, AT_INST_PATH), InstPath, (InstPathLen + 1) * sizeof(WCHAR));
  std::memcpy(Entry<WCHAR>(at, AT_DATA_PATH), DataPath, (DataPathLen + 1) * sizeof(WCHAR));
  std::memcpy(Entry<char>(at, AT_EXE_PATH), ExeDir, static_cast<std::size_t>(ExeDirLen) + 1);
  Table = at;
  return true;
}

}  // namespace

bool LoadSetuplet(std::intptr_t cmd, std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4) {
  if (cmd == 0) return Load();
  static const int kArity[6] = {0, 2, 4, 0, 0, 2};
  if (!Table || cmd < AT_INIT_INSTALL || cmd > AT_EXE_AS_USER) return false;
  std::intptr_t v[4];
  int n = 0;
  for (std::intptr_t a : {a1, a2, a3, a4})
    if (a != SETUP_NO_ARG) v[n++] = a;
  if (n != kArity[cmd]) return false;
  const std::uintptr_t e = Table[cmd];
  switch (cmd) {
    case AT_INIT_INSTALL:
      return reinterpret_cast<SETUP_INIT_INSTALL>(e)(v[0], v[1]);
    case AT_INSTALL:
      return reinterpret_cast<SETUP_INSTALL>(e)(v[0], v[1], v[2], v[3]);
    case AT_UPDATE:
    case AT_UNINSTALL:
      return reinterpret_cast<SETUP_NO_ARGS>(e)();
    default:
      reinterpret_cast<SETUP_EXE_AS_USER>(e)(v[0], v[1]);
      return false;
  }
}

std::uintptr_t* SetupletTable() { return Table; }
