// The application object of Install: the install dialog run modally for the whole life of
// the process.
#pragma once

#include "platform/base/wintypes.h"

class CApp {
 public:
  // Always false: the process ends when the dialog ends.
  BOOL InitInstance();
};
extern CApp theApp;

// The program: the display and the rights checked (an error box and the end without them),
// then InitInstance. The exit code.
int InstallMain();
