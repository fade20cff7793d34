// The start-up helper of Wardesk (see init.h).
#include "prj/client/init.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "prj/fps/fp_data.h"
#include "platform/kernel/named_event.h"
#include "platform/kernel/process.h"
#include "platform/ui/gdi.h"
#include "platform/ui/gdiplus.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

std::int32_t HW_EditMode = 0;
HANDLE hTipscan = nullptr;
HIMAGELIST hImgList = nullptr;
std::int32_t iImg_133 = -1, iImg_137 = -1, iImg_135 = -1, iImg_237 = -1, iImg_136 = -1, iImg_Door = -1,
             iImg_Turnstile = -1, iImg_236 = -1, iImg_258 = -1, iImg_261 = -1;

namespace {

// Sharelet's block, taken at static initialisation (the library maps it before).
FP_EX_DATA* g_FP_ExData = FP_ExData;
HICON g_hIconDoor = nullptr, g_hIconTurnstile = nullptr;

// A picture of the Img folder beside the program, as an icon; null when it cannot be read.
HICON IconFromPng(const char* name) {
  std::string path = Utf8FromUtf16(Layout.ProgDir) + name;
  HICON h = ui::LoadIconFile(path);
  if (!h) LOG_MSSG("Err. Load Img: %s", name);
  return h;
}

std::int32_t AddRes(UINT id) {
  HICON h = LoadIconW(nullptr, MAKEINTRESOURCEW(id));
  const int i = ImageList_AddIcon(hImgList, h);
  if (h) DestroyIcon(h);
  return i;
}

std::int32_t AddIcon(HICON h) { return ImageList_AddIcon(hImgList, h); }

void StartTipscan() {
  if (g_FP_ExData) g_FP_ExData->Rslt = FP_RSLT_NONE;
  PROCESS_START ps;
  SetWorkDirName(TIPSCAN_FILE);
  ps.Program = WorkDir;
  for (char& c : ps.Program)
    if (c == '\\') c = '/';
  WorkDir[WorkDir_len] = 0;
  ps.Args = {"-run"};
  ps.NullStdin = true;
  // Started on the main thread: a workstation that crashes takes the helper, and its hold on
  // the scanner, with it (nobody would set the stop event).
  ps.EndWithParent = true;
  hTipscan = StartProcess(ps);
  if (!hTipscan) LOG_ERR("CreateProcess. Relaywick");
}

}  // namespace

FP_EX_DATA* ClientFP_ExData() { return g_FP_ExData; }

void CopyFP_Tmpl(BYTE* dst, std::size_t len) {
  std::memset(dst, 0, len);
  if (FP_EX_DATA* ex = ClientFP_ExData()) std::memcpy(dst, ex->Tmpl, std::min(len, FP_TMPL_LEN));
}

void StopTipscan() {
  if (hTipscan && hEvnt_Stop) SetEvent(hEvnt_Stop);
  Close_FP_Data();
}

void ReapTipscan() {
  if (!hTipscan) return;
  DWORD code = 0;
  if (GetExitCodeProcess(hTipscan, &code) && code != STILL_ACTIVE) {
    CloseHandle(hTipscan);
    hTipscan = nullptr;
  }
}

void InitImgList() {
  // Built once, until FreeImgList: windows already shown hold the list and draw with it.
  if (hImgList) return;
  const int cx = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYSMICON);
  hImgList = ImageList_Create(cx, cy, ILC_COLOR32 | ILC_MASK, 4, 1);
  iImg_133 = AddRes(133);
  iImg_137 = AddRes(137);
  iImg_135 = AddRes(135);
  iImg_237 = AddRes(237);
  iImg_136 = AddRes(136);
  g_hIconDoor = IconFromPng("Img/Icon _ door.png");
  iImg_Door = AddIcon(g_hIconDoor);
  g_hIconTurnstile = IconFromPng("Img/Icon _ turnstile.png");
  iImg_Turnstile = AddIcon(g_hIconTurnstile);
  iImg_236 = AddRes(236);
  iImg_258 = AddRes(258);
  iImg_261 = AddRes(261);
}

void FreeImgList() {
  if (hImgList) ImageList_Destroy(hImgList);
  hImgList = nullptr;
  for (HICON* h : {&g_hIconDoor, &g_hIconTurnstile}) {
    if (*h) DestroyIcon(*h);
    *h = nullptr;
  }
}

int InitThrdFunct(int) {
  if (clCnfg.UseFP && Initialize_FP_Data(true)) StartTipscan();
  HW_EditMode = 1;
  Layout.Load(WorkDir);
  LoadInfoIcons();
  InitImgList();
  InitClient();
  OwnProcessId = GetCurrentProcessId();
  return 0;
}
