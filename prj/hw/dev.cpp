// The device lock (cDevLock) over the family mutexes, and the class-wide part of the
// family objects that creates and closes those mutexes.
#include "dev.h"

#include "dbg_assert.h"
#include "log.h"
#include "platform/kernel/named_mutex.h"

const char LockOpTxt[NUM_OF_LOCK_OPS][32] = {
    "UNDEFONED", "LT_CONN=", "LT_PARAMS", "LT_RESTART", "LT_RESET", "LT_FIND",
    "LT_EVNTS",  "LT_SYNCH_TIME", "LT_ADD_CARD", "LT_DEL_CARD", "LT_OPEN",
};

std::atomic<DWORD> DevLockOwner[NUM_OF_DEV_TYPES] = {};
DWORD DevLockWaitMs = DEV_LOCK_WAIT_MS;

namespace {

const char* TypeTxt(DWORD type) { return type < NUM_OF_DEV_TYPES ? DevTypeTxt[type] : DevTypeTxt[0]; }
const char* OpTxt(DWORD op) { return op < NUM_OF_LOCK_OPS ? LockOpTxt[op] : LockOpTxt[0]; }
const char* OwnerTxt(DWORD type) {
  return type < NUM_OF_DEV_TYPES ? OpTxt(DevLockOwner[type].load(std::memory_order_relaxed)) : LockOpTxt[0];
}

}  // namespace

cDevLock::cDevLock(HANDLE hMtx_, DWORD DevType_, DWORD LockOp_)
    : State(0), hMtx(hMtx_), DevType(DevType_), LockOp(LockOp_) {
  _Lock();
}

void cDevLock::_Lock() {
  DWORD r = WaitForSingleObject(hMtx, DevLockWaitMs);
  switch (r) {
    case WAIT_OBJECT_0:
      State = 1;
      if (DevType < NUM_OF_DEV_TYPES) DevLockOwner[DevType].store(LockOp, std::memory_order_relaxed);
      return;
    case WAIT_ABANDONED:
      // The holder ended without releasing: the mutex is ours now, the owner label stays.
      State = 1;
      LOG_MSSG("LOCK ABANDONED: %s    %s | %s", TypeTxt(DevType), OpTxt(LockOp), OwnerTxt(DevType));
      return;
    case WAIT_TIMEOUT:
      State = -1;
      LOG_MSSG("LOCK TIMEOUT: %s    %s | %s", TypeTxt(DevType), OpTxt(LockOp), OwnerTxt(DevType));
      return;
    case WAIT_FAILED:
      State = -2;
      LOG_MSSG("LOCK FAILED: %s    %s | %s", TypeTxt(DevType), OpTxt(LockOp), OwnerTxt(DevType));
      LOG_ERR("WaitForSingleObject");
      return;
    default:
      State = -3;
      LOG_MSSG("Err. #%u WaitForSingleObject: %s    %s | %s", r, TypeTxt(DevType), OpTxt(LockOp),
               OwnerTxt(DevType));
      LOG_ERR("WaitForSingleObject");
      return;
  }
}

void cDevLock::Unlock() {
  if (State != 1) return;
  if (!ReleaseMutex(hMtx)) LOG_ERR("ReleaseMutex");
  State = 0;
}

void _UDP_DEV::SetSocket(SOCKET s) {
  Sock.Close();
  Sock.m_Sock = s;
}

void DevFamilyAttach(LONG& cnt_ref, HANDLE& hDevMtx, const char* mtxName, const char* probeTxt,
                     const char* className) {
  if (cnt_ref != 0) {
    if (DbgAssertFailed(__FILE__, __LINE__, className, "cnt_ref == 0", DBG_MODE_WARN)) DbgBreak();
  } else {
    hDevMtx = CreateMutexA(nullptr, FALSE, mtxName);
    // Releasing a mutex nobody holds must fail with ERROR_NOT_OWNER; any other error means
    // the handle is no mutex (null after a failed creation).
    if (!ReleaseMutex(hDevMtx) && GetLastError() != ERROR_NOT_OWNER)
      LogErr(__FILE__, __LINE__, className, "%s", probeTxt);
  }
  cnt_ref++;
}

void DevFamilyDetach(LONG& cnt_ref, HANDLE& hDevMtx) {
  if (--cnt_ref != 0) return;
  if (hDevMtx != nullptr) CloseHandle(hDevMtx);
  hDevMtx = nullptr;
}
