// Named and unnamed mutexes (see named_mutex.h). The shared image holds only the pthread
// mutex and a mark of its kind; ownership, recursion and the abandoned state are kept by
// the robust mutex itself, so they are right whichever process looks.
#include "named_mutex.h"

#include <pthread.h>
#include <time.h>
#include <cerrno>
#include <new>
#include "internal.h"

using kernel_internal::ShmObject;

namespace {

constexpr std::uint32_t kMutexMagic = 0x5854554D;  // "MUTX"

struct MutexImage {
  std::uint32_t Magic;
  std::uint32_t Reserved;
  pthread_mutex_t Mtx;
};

void InitMutexImage(void* p) {
  auto* img = new (p) MutexImage{};
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(&img->Mtx, &attr);
  pthread_mutexattr_destroy(&attr);
  img->Magic = kMutexMagic;
}

class Mutex : public KernelObject {
 public:
  explicit Mutex(std::unique_ptr<ShmObject> shm)
      : shm_(std::move(shm)), img_(static_cast<MutexImage*>(shm_->Data())) {}
  Mutex() : own_(new MutexImage), img_(own_.get()) { InitMutexImage(img_); }
  ~Mutex() override {
    if (own_) pthread_mutex_destroy(&img_->Mtx);
  }

  DWORD Wait(DWORD ms) override {
    int rc;
    if (ms == INFINITE) {
      rc = pthread_mutex_lock(&img_->Mtx);
    } else if (ms == 0) {
      rc = pthread_mutex_trylock(&img_->Mtx);
    } else {
      struct timespec abs;
      kernel_internal::Deadline(ms).Absolute(&abs);
      rc = pthread_mutex_clocklock(&img_->Mtx, CLOCK_MONOTONIC, &abs);
    }
    switch (rc) {
      case 0:
        return WAIT_OBJECT_0;
      case EOWNERDEAD:
        // The holder ended without releasing: the mutex is ours now, and usable again.
        pthread_mutex_consistent(&img_->Mtx);
        return WAIT_ABANDONED;
      case EBUSY:
      case ETIMEDOUT:
        return WAIT_TIMEOUT;
      default:
        SetLastErrorFromErrno(rc);
        return WAIT_FAILED;
    }
  }

  BOOL Release() {
    int rc = pthread_mutex_unlock(&img_->Mtx);
    if (rc == 0) return TRUE;
    SetLastError(rc == EPERM ? ERROR_NOT_OWNER : WinErrFromErrno(rc));
    return FALSE;
  }

 private:
  std::unique_ptr<ShmObject> shm_;
  std::unique_ptr<MutexImage> own_;
  MutexImage* img_;
};

bool Unnamed(const char* name) { return name == nullptr || *name == '\0'; }

// The mapped object is a mutex of ours (not a block of another kind or size).
bool IsMutexImage(const ShmObject& shm) {
  return shm.Size() == sizeof(MutexImage) && static_cast<const MutexImage*>(shm.Data())->Magic == kMutexMagic;
}

}  // namespace

HANDLE CreateMutexA(void*, BOOL bInitialOwner, const char* lpName) {
  std::shared_ptr<Mutex> mtx;
  bool existed = false;
  if (Unnamed(lpName)) {
    mtx = std::make_shared<Mutex>();
  } else {
    std::string name = kernel_internal::ShmName("mtx", lpName);
    if (name.empty()) return nullptr;
    auto shm = ShmObject::Create(name, sizeof(MutexImage), InitMutexImage, &existed);
    if (!shm) return nullptr;
    if (!IsMutexImage(*shm)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    mtx = std::make_shared<Mutex>(std::move(shm));
  }
  if (bInitialOwner && !existed) mtx->Wait(INFINITE);
  HANDLE h = InsertHandle(mtx, MUTEX_ALL_ACCESS);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL, const char* lpName) {
  if (Unnamed(lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = kernel_internal::ShmName("mtx", lpName);
  if (name.empty()) return nullptr;
  auto shm = ShmObject::Open(name);
  if (!shm) return nullptr;
  if (!IsMutexImage(*shm)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HANDLE h = InsertHandle(std::make_shared<Mutex>(std::move(shm)), dwDesiredAccess);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto mtx = LookupHandleAs<Mutex>(hMutex);
  if (!mtx) return FALSE;
  return mtx->Release();
}
