// The fingerprint exchange between Wardesk and Tipscan: the two named events, the layout
// of the shared block FP_ExData, and the window messages with their prompt codes.
// Wardesk creates the events (Initialize_FP_Data(true)) and signals them; Tipscan opens
// them for waiting only. The block is a shared-memory block of exactly 875 bytes that
// Sharelet maps when it is loaded (FP_MapExData) and exports; it is zero when the first
// user maps it and goes away with the last one, as the library's shared section did.
#pragma once

#include <cstddef>
#include "platform/base/wintypes.h"

inline constexpr char FP_EVNT_STOP_NAME[] = "Global\\VESTRAL_EVNT_STOP";
inline constexpr char FP_EVNT_GET_FP_DATA_NAME[] = "Global\\VESTRAL_EVNT_GET_FP_DATA";
// The shared block's name (the library section had none).
inline constexpr char FP_EX_DATA_NAME[] = "Global\\VESTRAL_FP_EX_DATA";

// Sent synchronously to hWndDlg.
inline constexpr UINT WM_FP_RESULT = 0x8002;  // WM_APP + 2: wParam = lParam = Rslt (-1, -1: cancelled)
inline constexpr UINT WM_FP_PROMPT = 0x8003;  // WM_APP + 3: wParam = prompt code, lParam = 0

// Prompt codes of WM_FP_PROMPT; any other code clears the prompt like FP_PROMPT_CLEAR.
enum : int {
  FP_PROMPT_CLEAR = 0,         // finger detected or lifted
  FP_PROMPT_PLACE_FIRST = 1,   // first placement, with the whole procedure and "Esc cancels"
  FP_PROMPT_PLACE_AGAIN = 2,   // second and third placement
  FP_PROMPT_REMOVE = 3,        // a capture attempt is over
  FP_PROMPT_TIMEOUT = 4,       // the capture timed out; place again
  FP_PROMPT_CANCELLED = 5,     // the capture was cancelled; the request ends
};

// Values of Rslt.
enum : LONG {
  FP_RSLT_NONE = -1,   // no result: before Tipscan is ready, or cancelled
  FP_RSLT_BUSY = 0,    // request under way, or failed
  FP_RSLT_READY = 1,   // the template is in Tmpl
};

inline constexpr std::size_t FP_TMPL_SIZE = 500;  // room in the block
inline constexpr std::size_t FP_TMPL_LEN = 498;   // bytes of a template; the last 2 are never written

// The shared block, a 32-bit image: window handles are 4-byte slots.
#pragma pack(push, 1)
struct FP_EX_DATA {
  SLOT32 hWndDlg;          // capture dialog: target of WM_FP_PROMPT and WM_FP_RESULT
  SLOT32 hWndImage;        // its picture control (1340), where the finger image is drawn
  BYTE Tmpl[FP_TMPL_SIZE];
  LONG Rslt;               // FP_RSLT_*
  BYTE isRun;              // 1 while Tipscan has its scanner ready and waits for requests
  // The request tag: the capture dialog numbers each request before it signals the event,
  // Tipscan hands the number of the request a result belongs to back with the result, so a
  // late result of a cancelled request is told apart.
  DWORD RqstNo;
  DWORD RsltNo;
  BYTE Reserved[354];      // zero; nobody writes it
};
#pragma pack(pop)
static_assert(sizeof(FP_EX_DATA) == 875);
static_assert(offsetof(FP_EX_DATA, hWndDlg) == 0 && offsetof(FP_EX_DATA, hWndImage) == 4);
static_assert(offsetof(FP_EX_DATA, Tmpl) == 8 && offsetof(FP_EX_DATA, Rslt) == 508);
static_assert(offsetof(FP_EX_DATA, isRun) == 512 && offsetof(FP_EX_DATA, RqstNo) == 513);
static_assert(offsetof(FP_EX_DATA, RsltNo) == 517 && offsetof(FP_EX_DATA, Reserved) == 521);

// The block of this process, exported by Sharelet (libSharelet.so, linked at load time);
// set before the program's static initialisation, null when it could not be mapped.
extern "C" FP_EX_DATA* FP_ExData;

// The process's two event handles, null while not open.
extern HANDLE hEvnt_Stop;
extern HANDLE hEvnt_Tipscan;

// create true (Wardesk): creates both events (auto-reset, not signalled; an existing one
// is used). create false (Tipscan): opens both for waiting only. Stop event first; at a
// failure the error is logged, false is returned and an event opened before stays open.
bool Initialize_FP_Data(bool create);
// Closes each event handle that is open and sets it to null.
void Close_FP_Data();

// Maps the shared block: created zero-filled by the first process, the same bytes for
// every process of the user that maps it. *phBlock keeps it mapped until closed (Sharelet
// keeps it for the life of the process). Null on failure, logged.
FP_EX_DATA* FP_MapExData(HANDLE* phBlock);
