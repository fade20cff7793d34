// What the windows of Install and UnInstall share (see inst_window.h).
#include "prj/gui/install/inst_window.h"

#include <unistd.h>

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs/path.h"
#include "platform/ui/gdiplus.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/installer/setuplet_loader.h"

// The pictures are compiled in as Qt resources (install_images.qrc of the build).
static void InitInstallImageResources() { Q_INIT_RESOURCE(install_images); }

// Prepares the process and its windows before a dialog of either program does any work.
// PrepareInstallProgram comes first and checks display and rights; the folder, theme and picture
// loaders serve both its error box and the dialogs' opening. OpenProgramFolder has to run before
// LoadMsgBoxImages, which reads paths relative to the current folder. Image registration is done
// once per process, so repeated calls are harmless.
void RegisterInstallImages() {
  static bool done = false;
  if (done) return;
  done = true;
  InitInstallImageResources();
  ui::RegisterImageResource(IDB_INSTALL_BANNER, ":/install/banner_104.png");
  ui::RegisterImageResource(IDI_INSTALL_ICON, ":/install/icon_128.png");
}

void OpenProgramFolder(bool logCurDir) {
  char path[SETUP_PATH_SIZE] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, SETUP_PATH_SIZE);
  // A result equal to the buffer size means the path was cut off, so it is not used.
  if (n > 0 && n < SETUP_PATH_SIZE) {
    char* sep = std::strrchr(path, '/');
    if (sep) {
      sep[1] = 0;
      // Copies the separator and the zero too: for /opt/v/Install the separator is at 6, so 8
      // bytes are copied and ExeDirLen is 7.
      std::memcpy(ExeDir, path, static_cast<std::size_t>(sep - path) + 2);
      ExeDirLen = static_cast<std::int32_t>(sep - path + 1);
      SetCurrentDirectoryA(ExeDir);
      if (logCurDir) LOG_MSSG("Curr Dir: %s", ExeDir);
    }
  }
  Layout.Load(ExeDir);
}

void LoadMsgBoxImages() {
  // Kinds count from 1, so entry 0 is a placeholder.
  static const WCHAR* const kSystemIcon[5] = {nullptr, IDI_ERROR, IDI_WARNING, IDI_INFORMATION, IDI_QUESTION};
  for (int k = 1; k <= 4; ++k) {
    // Works on a copy; the path in the table keeps its backslashes.
    std::u16string path = InfoIcon[k].Path;
    for (char16_t& c : path)
      if (c == u'\\') c = u'/';
    auto* img = new Gdiplus::Bitmap(path.c_str());
    if (img->GetWidth() == 0 || img->GetHeight() == 0) {
      delete img;
      HICON icon = LoadIconW(nullptr, kSystemIcon[k]);
      img = Gdiplus::Bitmap::FromHICON(icon);
      DestroyIcon(icon);
    }
    // Releases the picture of an earlier call; pImg therefore has to be null or an object made
    // with new.
    delete InfoIcon[k].pImg;
    InfoIcon[k].pImg = img;
  }
}

void PaintIconic(CWnd* dlg, HICON icon, int cxIcon, int cyIcon) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it WM_PAINT would keep coming.
  HDC dc = BeginPaint(dlg->m_hWnd, &ps);
  dlg->SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT rc;
  dlg->GetClientRect(&rc);
  // The + 1 rounds an odd remainder up: width 37 and icon 32 give 3.
  const int x = (rc.right - rc.left - cxIcon + 1) / 2;
  const int y = (rc.bottom - rc.top - cyIcon + 1) / 2;
  DrawIconEx(dc, x, y, icon, cxIcon, cyIcon, 0, nullptr, DI_NORMAL);
  EndPaint(dlg->m_hWnd, &ps);
}

bool HasInstallRights() {
  if (geteuid() == 0) return true;
  // An empty value or a plain "/" does not count as a test root.
  const char* root = std::getenv("VESTRAL_ROOT");
  return root && *root && std::strcmp(root, "/") != 0;
}

bool PrepareInstallProgram(const char* name) {
  const bool display = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
                       !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  // EnsureApp is not tried when none of the three variables is set.
  if (!display || !ui::EnsureApp()) {
    std::fprintf(stderr, "%s: no display (start it in the desktop session, e.g. with sudo -E or pkexec)\n", name);
    return false;
  }
  RegisterInstallImages();
  InstallAssertBox();
  if (HasInstallRights()) return true;
  // The dialog that would load theme and pictures does not open in this case, so they are loaded
  // here for the box.
  OpenProgramFolder(false);
  LoadMsgBoxImages();
  MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, u"Для установки нужны права администратора",
         u"Запустите программу от имени root: sudo или pkexec");
  std::fprintf(stderr, "%s: root rights needed\n", name);
  return false;
}
