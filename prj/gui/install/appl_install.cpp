// The application object of Install (see appl_install.h).
#include "prj/gui/install/appl_install.h"

#include "prj/gui/install/cdlg_install.h"

CApp theApp;

BOOL CApp::InitInstance() {
  cDlg_Install dlg;
  RunInstDialog(dlg);
  return FALSE;
}

int InstallMain() {
  if (!PrepareInstallProgram("Install")) return 1;
  theApp.InitInstance();
  return InstallFailed ? 1 : 0;
}
