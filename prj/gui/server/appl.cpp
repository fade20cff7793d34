// The application object of Server (see appl.h).
#include "prj/gui/server/appl.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstdio>

#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/kernel/instance_mark.h"
#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/server/cdlg_server.h"

CApp theApp;

BOOL CApp::InitInstance() {
  HANDLE mark = CreateInstanceMark(SERVER_INSTANCE_MARK);
  if (!mark) {
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      std::fprintf(stderr, "Server: the instance mark %s cannot be taken (%u)\n", SERVER_INSTANCE_MARK, GetLastError());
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
  return 0;
}
