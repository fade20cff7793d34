// Tipscan: the program's run and the hand-back of a capture (see tipscan.h).
#include "appl_new/appl/fps/tipscan.h"

#include <cstdint>
#include <cstring>

#include "appl_new/appl/fps/fps.h"
#include "appl_new/appl/fps/fps_log.h"
#include "platform/kernel/handle.h"
#include "platform/kernel/named_event.h"
#include "platform/ui/wnd.h"
#include "prj/fps/fp_data.h"

CTipscanApp theApp;

namespace {

// The number of the request the running capture serves (FP_EX_DATA::RqstNo at its start).
DWORD CaptureRqstNo = 0;

// The 32-bit value the log prints for an address.
DWORD Addr32(const void* p) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p)); }

}  // namespace

void OnComplete(const BYTE* pData, BYTE rslt) {
  LOG_MSSG("OnComplete. pData: 0x%08X  Rslt: %i", Addr32(pData), int{rslt});
  FP_EX_DATA* ex = FP_ExData;
  if (!ex) return;
  if (pData && rslt == 1) {
    std::memcpy(ex->Tmpl, pData, FP_TMPL_LEN);
    ex->Rslt = FP_RSLT_READY;
  } else {
    if (pData) LOG_MSSG("pData: 0x%08X  Rslt: %i", Addr32(pData), int{rslt});
    ex->Rslt = FP_RSLT_BUSY;
  }
  ex->RsltNo = CaptureRqstNo;
  ::SendMessage(ex->hWndDlg, WM_FP_RESULT, static_cast<WPARAM>(ex->Rslt), static_cast<LPARAM>(ex->Rslt));
}

BOOL CTipscanApp::InitInstance() {
  LogOpen(u"FPS.log", false);
  if (!Initialize_FP_Data(false)) {
    LOG_MSSG("Tipscan completed with error");
    return FALSE;
  }
  FP_EX_DATA* ex = FP_ExData;
  if (!ex || !FPS_InitScanner()) {
    Close_FP_Data();
    return FALSE;
  }
  ex->isRun = 1;
  ex->Rslt = FP_RSLT_BUSY;
  HANDLE wait[2] = {hEvnt_Stop, hEvnt_Tipscan};
  for (;;) {
    const DWORD r = WaitForMultipleObjects(2, wait, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 + 1) {
      // A capture still running belongs to a dialog that was cancelled: it ends first.
      if (!FPS_CancelCapture(FPS_JOIN_MS)) continue;
      ex->Rslt = FP_RSLT_BUSY;
      CaptureRqstNo = ex->RqstNo;
      FPS_StartCapture();
      continue;
    }
    if (r == WAIT_FAILED) LOG_ERR("WaitForMultipleObjects");
    break;
  }
  LOG_MSSG("Tipscan completed");
  FPS_ReleaseScanner();
  ex->isRun = 0;
  ex->Rslt = FP_RSLT_BUSY;
  ex->hWndImage = 0;
  Close_FP_Data();
  return FALSE;
}

