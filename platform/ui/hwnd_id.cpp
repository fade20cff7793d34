// Machine-wide handle blocks: see hwnd_id.h. The shared table is all zero when new, which
// is a valid state, so there is no initialisation race between processes.
#include "platform/ui/hwnd_id.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <mutex>

namespace ui {
namespace {

constexpr std::uint32_t kBlockBits = 12;                 // 4096 handles per block
constexpr std::uint32_t kBlocks = 1u << (32 - kBlockBits);

struct SharedTable {
  std::uint32_t nextBlock;          // next block to try (0 is never used)
  std::uint32_t spare[15];
  std::uint32_t owner[kBlocks];     // pid owning each block, 0 = free
};

std::mutex g_lock;
SharedTable* g_table = nullptr;
bool g_tried = false;
std::uint32_t g_block = 0;          // current block of this process
std::uint32_t g_used = 0;           // handles taken from it
std::uint32_t g_localNext = 0;      // fallback when no shared table can be had
pid_t g_blockPid = 0;               // the process that claimed g_block (a fork must claim its own)

SharedTable* Table() {
  if (g_tried) return g_table;
  g_tried = true;
  const int fd = OpenHwndTable(HwndTableName().c_str());
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(sizeof(SharedTable)))
    (void)ftruncate(fd, sizeof(SharedTable));
  void* p = mmap(nullptr, sizeof(SharedTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p != MAP_FAILED) g_table = static_cast<SharedTable*>(p);
  return g_table;
}

bool Alive(std::uint32_t pid) { return pid != 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Claims a free block (or one of a dead process) for this process.
std::uint32_t ClaimBlock(SharedTable* t) {
  const std::uint32_t me = static_cast<std::uint32_t>(getpid());
  std::atomic_ref<std::uint32_t> next(t->nextBlock);
  for (std::uint32_t tries = 0; tries < kBlocks; ++tries) {
    std::uint32_t b = next.fetch_add(1) % kBlocks;
    if (b == 0 || b == kBlocks - 1) continue;  // keep 0, 1 and the HWND_TOPMOST values free
    std::atomic_ref<std::uint32_t> owner(t->owner[b]);
    std::uint32_t cur = owner.load();
    if (cur != 0 && Alive(cur)) continue;
    if (owner.compare_exchange_strong(cur, me)) return b;
  }
  return 0;
}

}  // namespace

std::string HwndTableName() { return "/vestral." + std::to_string(geteuid()) + ".hwnd"; }

int OpenHwndTable(const char* name) {
  const int fd = shm_open(name, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return -1;
  // An object another user made under this name (the folder is everybody's) is not ours to
  // trust: its owner could rewrite whose handles are whose.
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (((st.st_mode & 077) != 0) && fchmod(fd, 0600) != 0)) {
    std::fprintf(stderr, "vestral: window handle table %s is not this user's own; handles stay in this process\n",
                 name);
    close(fd);
    return -1;
  }
  return fd;
}

HWND AllocHwnd() {
  std::lock_guard<std::mutex> lk(g_lock);
  if (g_block != 0 && g_blockPid == getpid() && g_used < (1u << kBlockBits)) return (g_block << kBlockBits) | g_used++;
  if (SharedTable* t = Table()) {
    if (std::uint32_t b = ClaimBlock(t)) {
      g_block = b;
      g_blockPid = getpid();
      g_used = 0;
      return (g_block << kBlockBits) | g_used++;
    }
  }
  // No shared table: handles stay unique within this process only.
  if (g_localNext == 0) g_localNext = 0x7F000000u + ((static_cast<std::uint32_t>(getpid()) & 0xFFFu) << 12);
  return g_localNext++;
}

std::int32_t HwndOwnerPid(HWND h) {
  std::lock_guard<std::mutex> lk(g_lock);
  SharedTable* t = Table();
  if (!t || h == 0) return 0;
  return static_cast<std::int32_t>(std::atomic_ref<std::uint32_t>(t->owner[h >> kBlockBits]).load());
}

bool IsOwnHwnd(HWND h) { return h != 0 && HwndOwnerPid(h) == static_cast<std::int32_t>(getpid()); }

}  // namespace ui
