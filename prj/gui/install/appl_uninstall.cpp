// The application object of UnInstall (see appl_uninstall.h).
#include "prj/gui/install/appl_uninstall.h"

#include "platform/ui/ui_app.h"
#include "prj/funct/log.h"
#include "prj/gui/install/cdlg_uninstall.h"

// Runs the uninstall dialog as the main window for the life of the process. The exit code is 1 if
// preparation fails, otherwise 0, whatever the dialog's result.
CApp theApp;

BOOL CApp::InitInstance() {
  cDlg_UnInstall dlg;
  ui::SetMainWnd(&dlg);
  const INT_PTR r = dlg.DoModal();
  if (r != IDOK && r != IDCANCEL) LOG_ERR("DoModal");
  ui::SetMainWnd(nullptr);
  return FALSE;
}

int UnInstallMain() {
  if (!PrepareInstallProgram("UnInstall")) return 1;
  theApp.InitInstance();
  return 0;
}
