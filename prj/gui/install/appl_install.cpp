// The application object of Install (see appl_install.h).
#include "prj/gui/install/appl_install.h"

#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/install/cdlg_install.h"

CApp theApp;

BOOL CApp::InitInstance() {
  cDlg_Install dlg;
  ui::SetMainWnd(&dlg);
  const INT_PTR r = dlg.DoModal();
  if (r != IDOK && r != IDCANCEL) LOG_ERR("DoModal");
  ui::SetMainWnd(nullptr);
  return FALSE;
}

int InstallMain() {
  if (!PrepareInstallProgram("Install")) return 1;
  theApp.InitInstance();
  return 0;
}
