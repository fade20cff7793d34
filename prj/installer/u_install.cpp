// The appended payload carrier and the unpacking (see u_install.h).
#include "u_install.h"

#include <elf.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/path.h"
#include "platform/shell/shell_link.h"
#include "prj/data/zip_unpack.h"
#include "setup_abi.h"
#include "setup_log.h"

namespace {

// The path must not be null, as its length is counted up to the ending zero; SplitPackageFrom puts
// an empty text in place of a null path before it calls this.
std::string Native(const WCHAR* path) { return NativePath(std::u16string_view(path, wcslen16(path))); }

// write may take fewer bytes than asked, so p and n move on by what was really written. After
// false, part of the data may already be in the file.
bool WriteAll(int fd, const unsigned char* p, std::uint64_t n) {
  while (n > 0) {
    // One request is capped at 1 GiB, below the most that Linux transfers in one write: 2.5 GiB go
    // out as 1, 1 and 0.5 GiB when each write is complete.
    const ssize_t w = ::write(fd, p, n > (1u << 30) ? (1u << 30) : static_cast<std::size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so EIO is reported for it; trying again could loop
    // forever.
    if (w <= 0) {
      SetLastErrorFromErrno(w < 0 ? errno : EIO);
      return false;
    }
    p += w;
    n -= static_cast<std::uint64_t>(w);
  }
  return true;
}

struct PRIVILEGE {
  const char16_t* name;
  int cap;
};
// These capability numbers are all below 32, so SetPrivilege finds their bits in the first of its
// two words.
constexpr PRIVILEGE kPrivileges[] = {
    {u"SeBackupPrivilege", CAP_DAC_READ_SEARCH}, {u"SeRestorePrivilege", CAP_DAC_OVERRIDE},
    {u"SeTakeOwnershipPrivilege", CAP_CHOWN},    {u"SeSecurityPrivilege", CAP_FOWNER},
    {u"SeShutdownPrivilege", CAP_SYS_BOOT},      {u"SeDebugPrivilege", CAP_SYS_PTRACE},
    {u"SeSystemtimePrivilege", CAP_SYS_TIME},
};

// Version 3 of the interface splits each set into two 32-bit words, so the caller must pass two
// elements. Pid 0 means the calling thread.
bool CapGet(__user_cap_data_struct data[2]) {
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &hdr, data) == 0;
}

// Replaces the thread's sets as a whole: data must come from CapGet with just the wanted bit
// changed, or other capabilities are lost.
bool CapSet(__user_cap_data_struct data[2]) {
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &hdr, data) == 0;
}

}  // namespace

bool CreateLink(const WCHAR* target, const WCHAR* linkFile, const WCHAR* description, bool updateOnly) {
  const std::string t = Native(target), link = Native(linkFile);
  ShellLink psl;
  // Load runs in both modes because it stands left of the &&; when creating, its failure is
  // ignored and the link is built anew.
  if (FAILED(psl.Load(link)) && updateOnly) return true;  // no link to refresh
  psl.SetPath(t);
  psl.SetArguments("");
  psl.SetDescription(description ? Utf8FromUtf16(description) : std::string());
  psl.SetIconLocation(t, -128);
  psl.SetWorkingDirectory(PathFolder(t));
  const bool saved = SUCCEEDED(psl.Save(link));
  if (updateOnly) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  return saved;
}

bool SetPrivilege(HANDLE, const WCHAR* privilege, bool enable) {
  int cap = -1;
  for (const PRIVILEGE& p : kPrivileges)
    if (privilege && wcscmp16(privilege, p.name) == 0) cap = p.cap;
  // A null name and an unknown one both leave cap at -1.
  if (cap < 0) {
    SetLastError(ERROR_NO_SUCH_PRIVILEGE);
    SETUP_LOG_ERR("LookupPrivilegeValue error");
    return false;
  }
  __user_cap_data_struct data[2] = {};
  if (!CapGet(data)) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("AdjustTokenPrivileges error");
    return false;
  }
  // CAP_SYS_TIME is 25: 25 / 32 picks word 0, and 25 % 32 gives the bit 1 << 25.
  const std::uint32_t bit = 1u << (cap % 32);
  __user_cap_data_struct& word = data[cap / 32];
  // The kernel refuses an effective bit outside the permitted set, so switching on needs this
  // test. Switching off passes without it.
  if (enable && !(word.permitted & bit)) {
    SetLastError(ERROR_NOT_ALL_ASSIGNED);
    SetupLogLine("The token does not have the specified privilege");
    return false;
  }
  // The permitted set is not touched, so a privilege switched off here can be switched on again.
  word.effective = enable ? (word.effective | bit) : (word.effective & ~bit);
  if (!CapSet(data)) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("AdjustTokenPrivileges error");
    return false;
  }
  return true;
}

void SetGroupAccess(const WCHAR* path) {
  const std::string p = Native(path);
  struct stat st{};
  // A link is left alone, since chmod would act on the file it points to; a missing path also ends
  // here.
  if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  if (const struct group* g = ::getgrnam(SETUP_GROUP)) {
    // A group that is not ours to give stays as it is: the modes still keep others out.
    if (::lchown(p.c_str(), static_cast<uid_t>(-1), g->gr_gid) != 0) SetLastErrorFromErrno(errno);
  }
  ::chmod(p.c_str(), S_ISDIR(st.st_mode) ? 02770 : 0660);
}

// The result is the furthest end offset found. Ten program headers of 56 bytes at 64 end at 624;
// twenty section headers of 64 bytes at 5000 end at 6280. If no section ends later, the payload
// starts at 6280.
std::uint64_t GetSizeOfImage(const void* pImageBase, std::uint64_t fileSize) {
  SETUP_ASSERT(pImageBase != 0);
  // SETUP_ASSERT reports and lets the code run on, so null is tested again here.
  if (!pImageBase || fileSize < sizeof(Elf64_Ehdr)) return 0;
  const auto* p = static_cast<const unsigned char*>(pImageBase);
  if (std::memcmp(p, ELFMAG, SELFMAG) != 0 || p[EI_CLASS] != ELFCLASS64) return 0;
  Elf64_Ehdr eh;
  std::memcpy(&eh, p, sizeof eh);
  std::uint64_t end = eh.e_ehsize;
  // A sum that wraps around is smaller than off and is ignored.
  auto extend = [&end](std::uint64_t off, std::uint64_t len) {
    if (off + len >= off && off + len > end) end = off + len;
  };
  extend(eh.e_phoff, static_cast<std::uint64_t>(eh.e_phnum) * eh.e_phentsize);
  const std::uint64_t shTable = static_cast<std::uint64_t>(eh.e_shnum) * eh.e_shentsize;
  extend(eh.e_shoff, shTable);
  // Entries are read only if the whole table lies inside the file; subtracting after the first
  // comparison keeps the test from overflowing.
  if (eh.e_shentsize == sizeof(Elf64_Shdr) && eh.e_shoff <= fileSize && shTable <= fileSize - eh.e_shoff) {
    for (unsigned i = 0; i < eh.e_shnum; i++) {
      Elf64_Shdr sh;
      std::memcpy(&sh, p + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
      // A SHT_NOBITS section (.bss) has a size but no bytes in the file; counting it could push
      // the end into the payload.
      if (sh.sh_type != SHT_NOBITS) extend(sh.sh_offset, sh.sh_size);
    }
  }
  return end;
}

bool SplitPackage(const WCHAR* TempPath) { return SplitPackageFrom("/proc/self/exe", TempPath); }

bool SplitPackageFrom(const char* exePath, const WCHAR* TempPath) {
  SETUP_ASSERT(TempPath != 0);
  const int fdExe = ::open(exePath, O_RDONLY | O_CLOEXEC);
  if (fdExe < 0) {
    SetLastErrorFromErrno(errno);
    SETUP_LOG_ERR("CreateFile(exe)");
    return false;
  }
  bool ok = false;
  struct stat st{};
  // A failed fstat counts as size 0. mmap refuses a zero length, so it is not tried and EINVAL is
  // reported.
  const std::uint64_t nFileSize = ::fstat(fdExe, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  void* view = nFileSize ? ::mmap(nullptr, nFileSize, PROT_READ, MAP_PRIVATE, fdExe, 0) : MAP_FAILED;
  int fdZip = -1;
  if (view == MAP_FAILED) {
    SetLastErrorFromErrno(nFileSize ? errno : EINVAL);
    SETUP_LOG_ERR("MapViewOfFile");
  } else {
    const auto* bytes = static_cast<const unsigned char*>(view);
    std::uint64_t nSizeOfImage = GetSizeOfImage(view, nFileSize);
    if (nFileSize < nSizeOfImage) {
      SetupAssertFailed("nFileSize >= nSizeOfImage", __FILE__, __LINE__, __func__);
    } else if (nFileSize == nSizeOfImage) {
      SETUP_LOG_ERR("GetFileSize. Probably no data");
    } else if ((fdZip = ::open(Native(TempPath ? TempPath : u"").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)) < 0) {
      SetLastErrorFromErrno(errno);
      SETUP_LOG_ERR("CreateFile(zip)");
    } else {
      bool cut = false;
      if (nFileSize - nSizeOfImage >= 4 && std::memcmp(bytes + nSizeOfImage, "NB10", 4) == 0) {
        // A debug record ahead of the archive: 16 bytes, then a name ended by a zero byte.
        std::uint64_t z = nSizeOfImage + 16;
        while (z < nFileSize && bytes[z] != 0) z++;
        cut = z >= nFileSize;
        // With the image ending at 1000 and the name "a.pdb" at 1016, the zero byte is at 1021 and
        // the archive starts at 1022.
        nSizeOfImage = cut ? nFileSize : z + 1;
      }
      ok = !cut && nSizeOfImage < nFileSize && WriteAll(fdZip, bytes + nSizeOfImage, nFileSize - nSizeOfImage);
    }
    ::munmap(view, nFileSize);
  }
  if (fdZip >= 0) ::close(fdZip);
  ::close(fdExe);
  return ok;
}

bool UnZip(const WCHAR* archive, const WCHAR* folder) {
  const std::string zip = Native(archive);
  // An archive without entries counts as a failure, and this function logs nothing for it.
  if (ZipEntryCount(zip) < 1) return false;
  ZIP_FAULT fault;
  if (ZipUnpackAll(zip, Native(folder), &fault)) return true;
  // Only a system failure gets the entry with the last error. The text goes through %s, so a
  // percent sign in it is not read as a format.
  if (fault.sysError) SETUP_LOG_ERR("UnZip. %s", fault.text.c_str());
  else SetupLogLine("UnZip. %s", fault.text.c_str());
  return false;
}
