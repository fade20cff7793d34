// The fingerprint exchange's events and shared block (see fp_data.h). Used by Wardesk at
// its start-up and exit, and by Sharelet to map the block.
#include "fp_data.h"

#include "log.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/shared_memory.h"

// Creates or opens two named events and keeps their handles in these globals until Close_FP_Data
// releases them; mapping the shared block is independent of both.
HANDLE hEvnt_Stop = nullptr;
HANDLE hEvnt_Tipscan = nullptr;

bool Initialize_FP_Data(bool create) {
  if (create) {
    // Auto-reset, initially unsignalled: one signal releases a single waiter, then clears itself.
    hEvnt_Stop = CreateEventA(nullptr, FALSE, FALSE, FP_EVNT_STOP_NAME);
    if (hEvnt_Stop == nullptr) {
      LOG_ERR("CreateEvent(Stop)");
      return false;
    }
    hEvnt_Tipscan = CreateEventA(nullptr, FALSE, FALSE, FP_EVNT_GET_FP_DATA_NAME);
    if (hEvnt_Tipscan == nullptr) {
      LOG_ERR("CreateEvent(Tipscan)");
      return false;
    }
    return true;
  }
  // SYNCHRONIZE permits waiting but not SetEvent. Opening fails unless the event already exists,
  // so the creating side must run first.
  hEvnt_Stop = OpenEventA(SYNCHRONIZE, FALSE, FP_EVNT_STOP_NAME);
  if (hEvnt_Stop == nullptr) {
    LOG_ERR("OpenEvent(Stop)");
    return false;
  }
  hEvnt_Tipscan = OpenEventA(SYNCHRONIZE, FALSE, FP_EVNT_GET_FP_DATA_NAME);
  if (hEvnt_Tipscan == nullptr) {
    LOG_ERR("OpenEvent(Tipscan)");
    return false;
  }
  LOG_MSSG("hEvnt_Stop: 0x%08X   hEvnt_Tipscan: 0x%08X", HandleValue(hEvnt_Stop), HandleValue(hEvnt_Tipscan));
  return true;
}

void Close_FP_Data() {
  // The null checks cover an Initialize_FP_Data that stopped after the first event; clearing the
  // handles makes a repeated call harmless.
  if (hEvnt_Stop != nullptr) {
    CloseHandle(hEvnt_Stop);
    hEvnt_Stop = nullptr;
  }
  if (hEvnt_Tipscan != nullptr) {
    CloseHandle(hEvnt_Tipscan);
    hEvnt_Tipscan = nullptr;
  }
}

FP_EX_DATA* FP_MapExData(HANDLE* phBlock) {
  void* data = nullptr;
  HANDLE h = CreateSharedBlock(FP_EX_DATA_NAME, sizeof(FP_EX_DATA), &data);
  // On failure *phBlock is left unwritten, so callers must test the returned pointer.
  if (h == nullptr) {
    LOG_ERR("CreateSharedBlock(FP_ExData)");
    return nullptr;
  }
  if (phBlock) *phBlock = h;
  return static_cast<FP_EX_DATA*>(data);
}
