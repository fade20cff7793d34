// Tipscan, the fingerprint capture helper: a program without a window that Wardesk starts
// (argument "-run", which it ignores) when the workstation has a scanner. It opens the
// exchange's two events, starts the scanner and waits; each request of the capture dialog
// starts one capture (fps.h), whose result and template go back through the shared block
// (Sharelet) and WM_FP_RESULT; the stop event ends it. Its log is FPS.log.log in the
// current folder (fps_log.h).
//
// On this system: a request while a capture still runs (the dialog was cancelled and
// opened again) first cancels that capture and waits for its end; the old capture sends
// nothing more.
#pragma once

#include "platform/base/wintypes.h"

class CTipscanApp {
 public:
  virtual ~CTipscanApp() = default;
  // The whole run of the program; always false (there is no message loop).
  virtual BOOL InitInstance();
};
extern CTipscanApp theApp;

// The hand-back of a capture (capture thread): template pointer or null, success flag.
void OnComplete(const BYTE* pData, BYTE rslt);
