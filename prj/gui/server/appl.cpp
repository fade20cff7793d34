// The application object of Server (see appl.h).
#include "prj/gui/server/appl.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/kernel/instance_mark.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/server/cdlg_server.h"
#include "prj/server/srv_startup.h"

CApp theApp;

namespace {

// Without its instance mark the server does not start: said on the console, in its log and
// in a box (until it is answered or the program is stopped).
void ReportNoInstanceMark(DWORD err) {
  const std::string dir = SharedRunDir();
  std::fprintf(stderr, "Server: the instance mark %s cannot be taken in %s (%u)\n", SERVER_INSTANCE_MARK,
               dir.c_str(), err);
  // A stop is heard from before the log says anything.
  const bool app = ui::EnsureApp();
  if (app) InstallSrvStopSignals();
  InitWorkDirs_Server();
  LogOpen(u"Server.log", true);
  SetLastError(err);
  LOG_ERR("Server: the instance mark %s cannot be taken in %s: the server does not start", SERVER_INSTANCE_MARK,
          dir.c_str());
  if (!app) return;
  const std::string text = "Сервер не запущен: каталог " + dir +
                           " недоступен.\n\nЕго создаёт система при запуске компьютера; без systemd создайте его "
                           "командой\nsudo install -d -m 2770 -g vestral " + dir;
  MessageBoxW(0, Utf16FromUtf8(text).c_str(), u"Системная ошибка", MB_ICONERROR | MB_OK);
}

}  // namespace

BOOL CApp::InitInstance() {
  HANDLE mark = CreateInstanceMark(SERVER_INSTANCE_MARK);
  if (!mark) {
    const DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) {
      ReportNoInstanceMark(err);
      m_ExitCode = 1;
    }
    return FALSE;
  }
  if (ui::EnsureApp()) {
    InstallSrvStopSignals();
    cDlg_Server dlg;
    ui::SetMainWnd(&dlg);
    const INT_PTR r = dlg.DoModal();
    if (r != IDOK && r != IDCANCEL) LOG_ERR("DoModal");
    ui::SetMainWnd(nullptr);
  } else {
    std::fprintf(stderr, "Server: no display platform\n");
  }
  CloseHandle(mark);
  return FALSE;
}

int ServerMain() {
  UseInstallationModes();  // logs, HANDLE.dat, hardware files, ID_FP.dat: not for other users
  // Without a display the window runs on the offscreen platform; the server works the same.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  theApp.InitInstance();
  LogClose();
  return theApp.m_ExitCode;
}
