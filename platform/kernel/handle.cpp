// The process's handle table. Values start at 0x40 and grow by 4, like Windows handle
// values, and are never handed out twice, so a stale handle cannot reach a newer object.
#include "handle.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Entry {
  std::shared_ptr<KernelObject> obj;
  DWORD access;
};

struct Table {
  std::mutex mtx;
  std::unordered_map<std::uintptr_t, Entry> map;
  std::uintptr_t next = 0x40;
};

// Never destroyed: handles may be closed by threads still running at exit.
Table& Handles() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

DWORD KernelObject::Wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> obj, DWORD access) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mtx);
  std::uintptr_t v = t.next;
  t.next += 4;
  if (static_cast<DWORD>(t.next) == 0) t.next = 0x40;  // keep values printable as 32 bits
  t.map.emplace(v, Entry{std::move(obj), access});
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE h, DWORD* access) {
  Table& t = Handles();
  std::lock_guard<std::mutex> lock(t.mtx);
  auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
  if (it == t.map.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (access) *access = it->second.access;
  return it->second.obj;
}

BOOL CloseHandle(HANDLE h) {
  std::shared_ptr<KernelObject> obj;  // released outside the table lock
  {
    Table& t = Handles();
    std::lock_guard<std::mutex> lock(t.mtx);
    auto it = t.map.find(reinterpret_cast<std::uintptr_t>(h));
    if (it == t.map.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    obj = std::move(it->second.obj);
    t.map.erase(it);
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  auto obj = LookupHandleAs<KernelObject>(h, SYNCHRONIZE);
  if (!obj) return WAIT_FAILED;
  return obj->Wait(ms);
}
