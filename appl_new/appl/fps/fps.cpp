// The scanner module of Tipscan (see fps.h).
#include "appl_new/appl/fps/fps.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "appl_new/appl/fps/fps_log.h"
#include "appl_new/appl/fps/tipscan.h"
#include "platform/base/clock.h"
#include "platform/kernel/thread.h"
#include "platform/scanner/spl_aso15.h"
#include "platform/ui/wnd.h"
#include "prj/fps/fp_data.h"

const FPS_ERR FPS_ErrTable[FPS_ERR_COUNT] = {
    {-1, "ERR_MEMORY"},          {-2, "ERR_INVALID_ID"},      {-3, "ERR_INVALID_TEMPLATE"},
    {-4, "ERR_NOT_EMPTY"},       {-5, "ERR_DISK_SIZE"},       {-6, "ERR_NOT_USBDEV"},
    {-7, "ERR_INVALID_PARAMETER"}, {-8, "ERR_FAIL_INIT_ENGINE"}, {-9, "ERR_FAIL_MATCH_PROC"},
    {-10, "ERR_FP_TIMEOUT"},     {-11, "ERR_BAD_QUALITY"},    {-12, "ERR_FAIL_GEN"},
    {-13, "ERR_FAIL_FILE_IO"},   {-14, "ERR_ENROLLED_ID"},    {-15, "ERR_ENROLLED_FINGER"},
    {-16, "ERR_INVALID_FINGERNUM"}, {-17, "ERR_FAIL_MATCH"},  {-18, "ERR_NOT_ENROLLED"},
    {-19, "ERR_FAIL_SET"},       {-20, "ERR_DUPLICATED"},     {-21, "ERR_CANCELED"},
    {-30, "ERR_UNKNOWN"},
};

namespace {

constexpr int kTemplates = 3;
constexpr std::int32_t kCaptureTimeout = 10;

// Module state: one capture at a time.
std::unique_ptr<WorkerThread> hCaptureThread;
BYTE CaptureBuf[kTemplates * SFEP_TEMPLATE_SIZE];
BYTE EnrolBuf[SFEP_ENROL_SIZE];
BYTE* pResult = nullptr;
std::atomic<bool> ScannerReady{false};
// Held around each message of a capture thread and around its cancel, so that a
// cancelled thread sends nothing after the cancel returned.
std::mutex SendLock;

// Sends a prompt unless the capture was cancelled; false then.
bool Prompt(WorkerThread& self, int code) {
  std::lock_guard<std::mutex> lk(SendLock);
  if (self.StopRequested()) return false;
  ::SendMessage(FP_ExData ? FP_ExData->hWndDlg : 0, WM_FP_PROMPT, static_cast<WPARAM>(code), 0);
  return true;
}

// Polls the sensor until a finger lies on it (or has left it); false when cancelled.
bool WaitFinger(WorkerThread& self, bool pressed) {
  while ((SFEP_IsFingerPress() != 0) != pressed)
    if (self.StopWait(1)) return false;
  return !self.StopRequested();
}

enum class Step { Done, Cancelled, Handback };

// One placement: capture, and on a good image its template. Sets *rc to the last result.
Step Placement(WorkerThread& self, int* taken, std::int32_t* rc) {
  for (;;) {
    if (!WaitFinger(self, true) || !Prompt(self, FP_PROMPT_CLEAR)) return Step::Cancelled;
    *rc = SFEP_CaptureFingerImage(kCaptureTimeout);
    if (self.StopRequested()) return Step::Cancelled;
    if (*rc == ERR_FP_TIMEOUT) {
      if (!Prompt(self, FP_PROMPT_TIMEOUT)) return Step::Cancelled;
      continue;
    }
    if (*rc == ERR_CANCELED) return Prompt(self, FP_PROMPT_CANCELLED) ? Step::Handback : Step::Cancelled;
    break;
  }
  if (*rc == SFEP_OK) {
    *rc = SFEP_CreateTemplate(CaptureBuf + *taken * SFEP_TEMPLATE_SIZE);
    if (*rc == SFEP_OK) {
      ++*taken;
      if (self.StopWait(500)) return Step::Cancelled;
    }
  }
  if (!Prompt(self, FP_PROMPT_REMOVE) || !WaitFinger(self, false) || !Prompt(self, FP_PROMPT_CLEAR))
    return Step::Cancelled;
  return Step::Done;
}

// After a failed enrolment template: the scanner is started anew after 1000 ms.
void RestartScanner(WorkerThread& self) {
  SFEP_Uninitialize();
  ScannerReady = false;
  if (self.StopWait(1000)) return;
  if (!FPS_InitScanner()) LOG_MSSG("FPS_InitScanner failed");
}

void FPS_CaptureThread(WorkerThread& self) {
  pResult = nullptr;
  int taken = 0;
  bool firstSent = false;
  std::int32_t rc = SFEP_OK;
  if (!ScannerReady && !FPS_InitScanner()) {
    LOG_MSSG("FPS_InitScanner failed");
    rc = ERR_NOT_USBDEV;
  } else {
    SFEP_SetConfig(FP_ExData ? FP_ExData->hWndImage : 0);
    Step step = Step::Done;
    while (taken < kTemplates && step == Step::Done) {
      if (!Prompt(self, firstSent ? FP_PROMPT_PLACE_AGAIN : FP_PROMPT_PLACE_FIRST)) return;
      firstSent = true;
      step = Placement(self, &taken, &rc);
    }
    if (step == Step::Cancelled) return;
    if (step == Step::Done) {
      rc = SFEP_GetTemplateForRegister(CaptureBuf, EnrolBuf);
      if (rc == SFEP_OK) pResult = EnrolBuf;
      else RestartScanner(self);
    }
  }
  std::lock_guard<std::mutex> lk(SendLock);
  if (self.StopRequested()) return;
  OnComplete(pResult, rc == SFEP_OK ? 1 : 0);
}

}  // namespace

bool FPS_InitScanner() {
  SFEP_SetDatabasePath("FPS_dbPath");
  ScannerReady = SFEP_Initialize() == SFEP_OK;
  return ScannerReady;
}

bool FPS_CaptureRunning() { return hCaptureThread && hCaptureThread->Running(); }

bool FPS_CancelCapture(DWORD ms) {
  if (!hCaptureThread) return true;
  {
    std::lock_guard<std::mutex> lk(SendLock);
    hCaptureThread->RequestStop();  // its wake hook cancels a capture in progress
  }
  if (!hCaptureThread->Join(ms)) {
    LOG_MSSG("FPS_CaptureThread did not end within %u ms", ms);
    return false;
  }
  hCaptureThread.reset();
  return true;
}

void FPS_ReleaseScanner() {
  if (hCaptureThread) {
    std::lock_guard<std::mutex> lk(SendLock);
    hCaptureThread->RequestStop();
  }
  SFEP_FpCancel();
  Sleep(10);
  if (FPS_CancelCapture(FPS_JOIN_MS)) {
    SFEP_Uninitialize();
    ScannerReady = false;
  } else {
    (void)hCaptureThread.release();  // still polling: it ends with the process
  }
}

bool FPS_StartCapture() {
  if (hCaptureThread && !FPS_CancelCapture(FPS_JOIN_MS)) return false;
  auto t = std::make_unique<WorkerThread>();
  if (!t->Start(FPS_CaptureThread, [] { SFEP_FpCancel(); })) return false;
  hCaptureThread = std::move(t);
  return true;
}
