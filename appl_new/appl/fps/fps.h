// The scanner module of Tipscan: the scanner library's start and release, and the capture
// thread that guides the user through three placements of the finger, builds the
// enrolment template and hands it back (OnComplete, tipscan.h). Prompts go to the capture
// dialog (hWndDlg of the shared block, read before each send) as WM_FP_PROMPT, sent.
// Called from Tipscan's main thread; one capture thread at a time.
//
// On this system:
// - The finger polls yield 1 ms between calls instead of keeping a processor busy.
// - A capture can be cancelled (FPS_CancelCapture): a flag that both polls and every pause
//   look at, and the library's cancel for a capture in progress. A cancelled thread sends
//   no message and hands nothing back; the canceller joins it with a bound.
// - A failed restart of the scanner (after a failed enrolment template) is logged, and
//   the start is tried again at the next request, which fails at once when it fails again.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

// The scanner library's result codes with their names (0, success, is not in it).
#pragma pack(push, 1)
struct FPS_ERR {
  std::int32_t Code;
  char Name[32];
};
#pragma pack(pop)
static_assert(sizeof(FPS_ERR) == 36);
inline constexpr int FPS_ERR_COUNT = 22;
extern const FPS_ERR FPS_ErrTable[FPS_ERR_COUNT];

// How long a cancelled capture thread is waited for.
inline constexpr DWORD FPS_JOIN_MS = 5000;

// SFEP_SetDatabasePath("FPS_dbPath"), then SFEP_Initialize: true when it returned 0.
bool FPS_InitScanner();
// Cancels a running capture, SFEP_FpCancel, 10 ms, joins the thread (bounded), then
// SFEP_Uninitialize.
void FPS_ReleaseScanner();
// Starts the capture thread for one request; false when it could not be made or when a
// previous one still runs.
bool FPS_StartCapture();
// Cancels the running capture thread, if any, and waits up to ms for its end; true when
// no capture thread runs any more.
bool FPS_CancelCapture(DWORD ms);
// True while a capture thread runs.
bool FPS_CaptureRunning();
