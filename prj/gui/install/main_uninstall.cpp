// UnInstall: removes the installed access-control system.
#include "prj/gui/install/appl_uninstall.h"

int main() { return UnInstallMain(); }
