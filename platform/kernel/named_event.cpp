// Named and unnamed events and the waits on several objects (see named_event.h).
// An event is one state word. A set stores 1 and then bumps the user's change counter and
// wakes its sleepers; a wait reads the counter, tries its events in order, and sleeps
// only while the counter still holds the value read first. A set that lands between the
// check and the sleep changes the counter, so no wake is lost; a process that dies while
// waiting leaves nothing behind.
#include "named_event.h"

#include <time.h>
#include <unistd.h>
#include <new>
#include <vector>
#include "internal.h"

using kernel_internal::ShmObject;

namespace {

constexpr std::uint32_t kEventMagic = 0x544E5645;  // "EVNT"

struct EventImage {
  std::uint32_t Magic;
  std::uint32_t ManualReset;
  std::atomic<std::uint32_t> State;  // 1 signalled
  std::uint32_t Reserved;
};
static_assert(sizeof(EventImage) == 16);

struct WakeImage {
  std::atomic<std::uint32_t> Seq;
};

// The user's change counter, mapped for the life of the process. One for all roots: a
// process may create events under more than one. Without shared memory the events
// still work inside this process.
std::atomic<std::uint32_t>* WakeWord() {
  static ShmObject* shm = [] {
    bool existed = false;
    std::string name = "/vestral." + std::to_string(geteuid()) + ".evw.changes";
    return ShmObject::Create(name, sizeof(WakeImage),
                             [](void* p) { new (p) WakeImage{}; }, &existed)
        .release();
  }();
  static std::atomic<std::uint32_t> local{0};
  return shm ? &static_cast<WakeImage*>(shm->Data())->Seq : &local;
}

class Event : public KernelObject {
 public:
  explicit Event(std::unique_ptr<ShmObject> shm)
      : shm_(std::move(shm)), img_(static_cast<EventImage*>(shm_->Data())) {}
  Event(bool manual, bool initial) : own_(new EventImage{}), img_(own_.get()) {
    img_->Magic = kEventMagic;
    img_->ManualReset = manual;
    img_->State = initial;
  }

  // Takes the signal: an auto-reset event is cleared by the one wait that sees it.
  bool TryConsume() {
    if (img_->ManualReset) return img_->State.load() == 1;
    std::uint32_t one = 1;
    return img_->State.compare_exchange_strong(one, 0);
  }
  void Set() {
    img_->State.store(1);
    std::atomic<std::uint32_t>* wake = WakeWord();
    wake->fetch_add(1);
    kernel_internal::FutexWakeAll(wake);
  }
  void Reset() { img_->State.store(0); }

  DWORD Wait(DWORD ms) override;

 private:
  std::unique_ptr<ShmObject> shm_;
  std::unique_ptr<EventImage> own_;
  EventImage* img_;
};

DWORD WaitEvents(Event* const* events, std::size_t count, DWORD ms) {
  kernel_internal::Deadline deadline(ms);
  std::atomic<std::uint32_t>* wake = WakeWord();
  for (;;) {
    std::uint32_t seq = wake->load();
    for (std::size_t i = 0; i < count; ++i) {
      if (events[i]->TryConsume()) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
    if (ms == 0 || deadline.Expired()) return WAIT_TIMEOUT;
    struct timespec rel;
    if (!deadline.Infinite()) deadline.Remaining(&rel);
    kernel_internal::FutexWait(wake, seq, deadline.Infinite() ? nullptr : &rel);
  }
}

DWORD Event::Wait(DWORD ms) {
  Event* self = this;
  return WaitEvents(&self, 1, ms);
}

// Objects of other kinds in one wait: each is tried in order without blocking, with
// short sleeps between rounds (mutexes and processes are not waited on together with
// events by the programs; this keeps such a wait correct, not fast).
DWORD PollObjects(const std::vector<std::shared_ptr<KernelObject>>& objs, DWORD ms) {
  constexpr DWORD kRoundMs = 10;
  kernel_internal::Deadline deadline(ms);
  for (;;) {
    for (std::size_t i = 0; i < objs.size(); ++i) {
      DWORD r = objs[i]->Wait(0);
      if (r == WAIT_OBJECT_0) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      if (r == WAIT_ABANDONED) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
      if (r != WAIT_TIMEOUT) return r;
    }
    if (ms == 0 || deadline.Expired()) return WAIT_TIMEOUT;
    struct timespec rel;
    deadline.Remaining(&rel);
    struct timespec step = {0, static_cast<long>(kRoundMs) * 1000000};
    if (!deadline.Infinite() && rel.tv_sec == 0 && rel.tv_nsec < step.tv_nsec) step = rel;
    nanosleep(&step, nullptr);
  }
}

bool Unnamed(const char* name) { return name == nullptr || *name == '\0'; }

bool IsEventImage(const ShmObject& shm) {
  return shm.Size() == sizeof(EventImage) && static_cast<const EventImage*>(shm.Data())->Magic == kEventMagic;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL bManualReset, BOOL bInitialState, const char* lpName) {
  std::shared_ptr<Event> ev;
  bool existed = false;
  if (Unnamed(lpName)) {
    ev = std::make_shared<Event>(bManualReset != FALSE, bInitialState != FALSE);
  } else {
    std::string name = kernel_internal::ShmName("evt", lpName);
    if (name.empty()) return nullptr;
    auto init = [&](void* p) {
      auto* img = new (p) EventImage{};
      img->Magic = kEventMagic;
      img->ManualReset = bManualReset != FALSE;
      img->State = bInitialState != FALSE;
    };
    auto shm = ShmObject::Create(name, sizeof(EventImage), init, &existed);
    if (!shm) return nullptr;
    if (!IsEventImage(*shm)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    ev = std::make_shared<Event>(std::move(shm));
  }
  // Sleepers must find the change counter mapped before any set.
  WakeWord();
  HANDLE h = InsertHandle(ev, EVENT_ALL_ACCESS);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL, const char* lpName) {
  if (Unnamed(lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = kernel_internal::ShmName("evt", lpName);
  if (name.empty()) return nullptr;
  auto shm = ShmObject::Open(name);
  if (!shm) return nullptr;
  if (!IsEventImage(*shm)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  WakeWord();
  HANDLE h = InsertHandle(std::make_shared<Event>(std::move(shm)), dwDesiredAccess);
  SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL SetEvent(HANDLE hEvent) {
  auto ev = LookupHandleAs<Event>(hEvent, EVENT_MODIFY_STATE);
  if (!ev) return FALSE;
  ev->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto ev = LookupHandleAs<Event>(hEvent, EVENT_MODIFY_STATE);
  if (!ev) return FALSE;
  ev->Reset();
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL bWaitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (bWaitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objs;
  std::vector<Event*> events;
  for (DWORD i = 0; i < count; ++i) {
    auto obj = LookupHandleAs<KernelObject>(handles[i], SYNCHRONIZE);
    if (!obj) return WAIT_FAILED;
    if (auto* ev = dynamic_cast<Event*>(obj.get())) events.push_back(ev);
    objs.push_back(std::move(obj));
  }
  if (events.size() == objs.size()) return WaitEvents(events.data(), events.size(), ms);
  return PollObjects(objs, ms);
}
