// The start-up helper of Wardesk: the fingerprint capture helper Tipscan (started when the
// workstation uses a scanner), the hardware pages' editing mode, the theme, the message-box
// images, the shared tree image list and the server link's tables; and the release of the
// images at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/ui/commctrl.h"

struct FP_EX_DATA;

// The hardware configuration's editing mode, which the hardware pages test before edits
// of access points; on (1) for the whole run.
extern std::int32_t HW_EditMode;

// The running Tipscan (null when it was not started or could not be).
extern HANDLE hTipscan;

// The shared tree image list and the index of each picture added to it, in order.
extern HIMAGELIST hImgList;
extern std::int32_t iImg_133, iImg_137, iImg_135, iImg_237, iImg_136, iImg_Door, iImg_Turnstile, iImg_236,
    iImg_258, iImg_261;

// The shared fingerprint block, mapped once for the process (null when it cannot be).
FP_EX_DATA* ClientFP_ExData();
// Copies the template the capture left in the block (zeros when there is no block).
void CopyFP_Tmpl(BYTE* dst, std::size_t len);

// The helper's argument vector: <work>/Client/Tipscan and "-run".
constexpr const char* TIPSCAN_FILE = "Client\\Tipscan";

int InitThrdFunct(int);
// The shared tree image list: built at the first call, kept by later ones until FreeImgList.
void InitImgList();
void FreeImgList();
// The main window's end: the stop event for a started Tipscan, then both events closed.
void StopTipscan();
// Reaps Tipscan once it ended (the handle is closed and cleared); nothing while it runs.
void ReapTipscan();
