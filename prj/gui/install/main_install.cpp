// Install: the installer of the access-control system.
#include "prj/gui/install/appl_install.h"

int main() { return InstallMain(); }
