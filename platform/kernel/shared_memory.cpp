// Named shared memory blocks (see shared_memory.h) on the lifetime rules of ShmObject.
#include "shared_memory.h"

#include <sys/mman.h>
#include <cerrno>
#include "internal.h"

using kernel_internal::ShmObject;

namespace {

// Ties a mapping to a kernel handle: the create and open calls wrap a ShmObject in this class and
// put it in the handle table. When the last reference goes, the ShmObject destructor unmaps the
// memory, so pointers given out earlier die with it.
class SharedBlock : public KernelObject {
 public:
  explicit SharedBlock(std::unique_ptr<ShmObject> shm) : shm_(std::move(shm)) {}
  void* Data() const { return shm_->Data(); }
  DWORD Size() const { return static_cast<DWORD>(shm_->Size()); }

 private:
  std::unique_ptr<ShmObject> shm_;
};

// Sets the last error itself, so callers just return on true.
bool BadName(const char* name) {
  if (name != nullptr && *name != '\0') return false;
  SetLastError(ERROR_INVALID_NAME);
  return true;
}

}  // namespace

HANDLE CreateSharedBlock(const char* name, DWORD size, void** ppData) {
  if (BadName(name)) return nullptr;
  std::string shmName = kernel_internal::ShmName("blk", name);
  if (shmName.empty()) return nullptr;
  bool existed = false;
  // No initialiser is needed, since ftruncate fills a new object with zeros. An existing block is
  // mapped whole: asking for 4096 bytes of an 8192-byte one maps 8192.
  auto shm = ShmObject::Create(shmName, size, nullptr, &existed);
  if (!shm) return nullptr;
  auto blk = std::make_shared<SharedBlock>(std::move(shm));
  if (ppData) *ppData = blk->Data();
  HANDLE h = InsertHandle(blk, 0);
  // Set last, so that no earlier call can overwrite the result.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenSharedBlock(const char* name, void** ppData, DWORD* pSize) {
  if (BadName(name)) return nullptr;
  std::string shmName = kernel_internal::ShmName("blk", name);
  if (shmName.empty()) return nullptr;
  // A block left by dead users is removed here and reported as not found.
  auto shm = ShmObject::Open(shmName);
  if (!shm) return nullptr;
  auto blk = std::make_shared<SharedBlock>(std::move(shm));
  if (ppData) *ppData = blk->Data();
  if (pSize) *pSize = blk->Size();
  HANDLE h = InsertHandle(blk, 0);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL UnlinkSharedBlock(const char* name) {
  if (BadName(name)) return FALSE;
  std::string shmName = kernel_internal::ShmName("blk", name);
  if (shmName.empty()) return FALSE;
  // Holders that close later compare inodes, so they do not remove a newer block of this name.
  if (shm_unlink(shmName.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}
