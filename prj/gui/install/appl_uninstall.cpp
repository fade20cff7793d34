// The application object of UnInstall (see appl_uninstall.h).
#include "prj/gui/install/appl_uninstall.h"

#include "prj/gui/install/cdlg_uninstall.h"

CApp theApp;

BOOL CApp::InitInstance() {
  cDlg_UnInstall dlg;
  RunInstDialog(dlg);
  return FALSE;
}

int UnInstallMain() {
  if (!PrepareInstallProgram("UnInstall")) return 1;
  theApp.InitInstance();
  return 0;
}
