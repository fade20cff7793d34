// Named and unnamed mutexes (see named_mutex.h). The shared image holds the mutex itself
// (a robust process-shared recursive pthread mutex, which keeps ownership and the abandoned
// state right whichever process looks) and a queue of the threads waiting for it, in
// arrival order. Only the thread at the head of the queue contends for the mutex, so a
// holder that releases and at once waits again lines up behind the waiters instead of
// taking the mutex back before any of them wakes. A waiter that ended (its process died)
// is dropped from the queue by the others.
#include "named_mutex.h"

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <new>
#include "internal.h"
#include "platform/base/blocking.h"

using kernel_internal::ShmObject;

namespace {

constexpr std::uint32_t kMutexMagic = 0x5146544D;  // "MTFQ": the queued image
constexpr std::uint32_t kQueueLen = 64;            // waiting threads at a time
constexpr std::uint64_t kPollNs = 100000000;       // how often a waiter looks for dead ones
constexpr std::uint64_t kPieceNs = std::uint64_t{blocking::kPumpSliceMs} * 1000000;  // between pumps

struct T_MTX_WAITER {
  std::int32_t Pid;
  std::int32_t Tid;
};

struct MutexImage {
  std::uint32_t Magic;
  std::atomic<std::uint32_t> Seq;  // changes with every change of the queue; waiters sleep on it
  pthread_mutex_t Guard;           // robust; held only while the queue is read or changed
  pthread_mutex_t Mtx;             // robust, recursive: the mutex
  std::atomic<std::int32_t> OwnerPid;  // the holder (0: none), written by the holder only
  std::atomic<std::int32_t> OwnerTid;
  std::uint32_t Depth;                 // the holder's recursion count, the holder's own
  std::uint32_t Count;             // waiters in Queue[0 .. Count)
  T_MTX_WAITER Queue[kQueueLen];
};
static_assert(sizeof(pthread_mutex_t) == 40, "the image is laid out for the 64-bit pthread mutex");
static_assert(sizeof(T_MTX_WAITER) == 8);
static_assert(sizeof(MutexImage) == 616);

void InitRobust(pthread_mutex_t* m, int type) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, type);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

void InitMutexImage(void* p) {
  auto* img = new (p) MutexImage{};
  InitRobust(&img->Guard, PTHREAD_MUTEX_NORMAL);
  InitRobust(&img->Mtx, PTHREAD_MUTEX_RECURSIVE);
  img->Magic = kMutexMagic;
}

std::int32_t SelfTid() { return static_cast<std::int32_t>(syscall(SYS_gettid)); }

bool ProcessGone(std::int32_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The queue guard, taken whatever state a guard holder that died left: the queue is then
// still a list of waiters (entries are written before they count, and dead ones pruned).
class QueueGuard {
 public:
  explicit QueueGuard(MutexImage* img) : img_(img) {
    if (pthread_mutex_lock(&img_->Guard) == EOWNERDEAD) pthread_mutex_consistent(&img_->Guard);
  }
  ~QueueGuard() { pthread_mutex_unlock(&img_->Guard); }
  QueueGuard(const QueueGuard&) = delete;
  QueueGuard& operator=(const QueueGuard&) = delete;

 private:
  MutexImage* img_;
};

class Mutex : public KernelObject {
 public:
  explicit Mutex(std::unique_ptr<ShmObject> shm)
      : shm_(std::move(shm)), img_(static_cast<MutexImage*>(shm_->Data())) {}
  Mutex() : own_(new MutexImage), img_(own_.get()) { InitMutexImage(img_); }
  ~Mutex() override {
    if (own_) {
      pthread_mutex_destroy(&img_->Mtx);
      pthread_mutex_destroy(&img_->Guard);
    }
  }

  DWORD Wait(DWORD ms) override {
    const T_MTX_WAITER me{static_cast<std::int32_t>(getpid()), SelfTid()};
    if (HeldBy(me)) {
      // Recursion; a stale owner mark (its thread died) falls through to the queue.
      const int rc = pthread_mutex_trylock(&img_->Mtx);
      if (rc != EBUSY) return Took(rc, me, rc == 0);
    }
    if (ms == 0) {
      QueueGuard g(img_);
      return img_->Count == 0 ? Took(pthread_mutex_trylock(&img_->Mtx), me, false) : WAIT_TIMEOUT;
    }
    kernel_internal::Deadline deadline(ms);
    // The GUI thread inside a blocked scope paints while it waits, keeping its place in line.
    const bool pumps = blocking::Pump();
    if (!Enqueue(me, deadline, pumps)) return WAIT_TIMEOUT;
    if (!AwaitHead(me, deadline, pumps)) {
      Dequeue(me);
      return WAIT_TIMEOUT;
    }
    const DWORD r = Took(LockAtHead(deadline, pumps), me, false);
    Dequeue(me);
    return r;
  }

  BOOL Release() {
    const T_MTX_WAITER me{static_cast<std::int32_t>(getpid()), SelfTid()};
    if (!HeldBy(me)) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--img_->Depth == 0) {
      img_->OwnerTid = 0;
      img_->OwnerPid = 0;
    }
    const int rc = pthread_mutex_unlock(&img_->Mtx);
    if (rc == 0) return TRUE;
    SetLastError(rc == EPERM ? ERROR_NOT_OWNER : WinErrFromErrno(rc));
    return FALSE;
  }

 private:
  bool HeldBy(const T_MTX_WAITER& w) const { return img_->OwnerPid == w.Pid && img_->OwnerTid == w.Tid; }

  void Own(const T_MTX_WAITER& me) {
    img_->OwnerPid = me.Pid;
    img_->OwnerTid = me.Tid;
    img_->Depth = 1;
  }

  // The wait result for a pthread lock result; on success the caller is the holder
  // (`again`: it held the mutex already).
  DWORD Took(int rc, const T_MTX_WAITER& me, bool again) {
    switch (rc) {
      case 0:
        if (again)
          ++img_->Depth;
        else
          Own(me);
        return WAIT_OBJECT_0;
      case EOWNERDEAD:
        // The holder ended without releasing: the mutex is ours now, and usable again.
        pthread_mutex_consistent(&img_->Mtx);
        Own(me);
        return WAIT_ABANDONED;
      case EBUSY:
      case ETIMEDOUT:
        return WAIT_TIMEOUT;
      default:
        SetLastErrorFromErrno(rc);
        return WAIT_FAILED;
    }
  }

  void Changed() {
    img_->Seq.fetch_add(1);
    kernel_internal::FutexWakeAll(&img_->Seq);
  }

  // Drops the waiters whose process has ended; call with the guard held.
  void PruneDead() {
    const auto gone = [](const T_MTX_WAITER& w) { return w.Pid != getpid() && ProcessGone(w.Pid); };
    T_MTX_WAITER* end = std::remove_if(img_->Queue, img_->Queue + std::min(img_->Count, kQueueLen), gone);
    const auto left = static_cast<std::uint32_t>(end - img_->Queue);
    if (left != img_->Count) {
      img_->Count = left;
      Changed();
    }
  }

  // Sleeps until the queue changed, at most until the deadline or one poll period (a piece
  // of blocking.h, then a pump, for a thread that pumps).
  void Doze(std::uint32_t seq, const kernel_internal::Deadline& deadline, bool pumps) {
    struct timespec rel{0, static_cast<long>(pumps ? kPieceNs : kPollNs)};
    if (!deadline.Infinite()) {
      struct timespec left;
      deadline.Remaining(&left);
      if (left.tv_sec == 0 && left.tv_nsec < rel.tv_nsec) rel = left;
    }
    kernel_internal::FutexWait(&img_->Seq, seq, &rel);
    if (pumps) blocking::Pump();
  }

  // Takes the mutex at the head of the queue, where no other waiter contends: a thread that
  // pumps tries in pieces and pumps between them without leaving the head.
  int LockAtHead(const kernel_internal::Deadline& deadline, bool pumps) {
    struct timespec abs;
    if (!pumps) {
      if (deadline.Infinite()) return pthread_mutex_lock(&img_->Mtx);
      deadline.Absolute(&abs);
      return pthread_mutex_clocklock(&img_->Mtx, CLOCK_MONOTONIC, &abs);
    }
    for (;;) {
      const std::uint64_t piece = kernel_internal::MonotonicNs() + kPieceNs;
      abs = timespec{static_cast<time_t>(piece / 1000000000), static_cast<long>(piece % 1000000000)};
      if (!deadline.Infinite()) {
        struct timespec end;
        deadline.Absolute(&end);
        if (end.tv_sec < abs.tv_sec || (end.tv_sec == abs.tv_sec && end.tv_nsec < abs.tv_nsec)) abs = end;
      }
      const int rc = pthread_mutex_clocklock(&img_->Mtx, CLOCK_MONOTONIC, &abs);
      if (rc != ETIMEDOUT || deadline.Expired()) return rc;
      blocking::Pump();
    }
  }

  // Joins the end of the queue (waiting for room while it is full); false at the deadline.
  bool Enqueue(const T_MTX_WAITER& me, const kernel_internal::Deadline& deadline, bool pumps) {
    for (;;) {
      const std::uint32_t seq = img_->Seq.load();
      {
        QueueGuard g(img_);
        if (img_->Count < kQueueLen) {
          img_->Queue[img_->Count] = me;
          ++img_->Count;
          Changed();
          return true;
        }
        PruneDead();
      }
      if (deadline.Expired()) return false;
      Doze(seq, deadline, pumps);
    }
  }

  // Waits until the caller leads the queue; false at the deadline.
  bool AwaitHead(const T_MTX_WAITER& me, const kernel_internal::Deadline& deadline, bool pumps) {
    std::uint64_t nextPrune = kernel_internal::MonotonicNs() + kPollNs;
    for (;;) {
      const std::uint32_t seq = img_->Seq.load();
      {
        QueueGuard g(img_);
        if (img_->Count > 0 && img_->Queue[0].Pid == me.Pid && img_->Queue[0].Tid == me.Tid) return true;
        if (kernel_internal::MonotonicNs() >= nextPrune) {
          PruneDead();
          nextPrune = kernel_internal::MonotonicNs() + kPollNs;
        }
      }
      if (deadline.Expired()) return false;
      Doze(seq, deadline, pumps);
    }
  }

  void Dequeue(const T_MTX_WAITER& me) {
    QueueGuard g(img_);
    const std::uint32_t n = std::min(img_->Count, kQueueLen);
    T_MTX_WAITER* end = std::remove_if(img_->Queue, img_->Queue + n, [&](const T_MTX_WAITER& w) {
      return w.Pid == me.Pid && w.Tid == me.Tid;
    });
    img_->Count = static_cast<std::uint32_t>(end - img_->Queue);
    Changed();
  }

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
