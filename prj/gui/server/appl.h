// The application object of Server: one instance per computer (a second one ends at once,
// without a message), the GUI framework, and the control window run modally for the whole
// life of the process.
#pragma once

#include "platform/base/wintypes.h"

class CApp {
 public:
  // Always false: the process ends when the control window ends.
  BOOL InitInstance();
  // The process's exit code: 1 when the instance mark could not be had (its folder missing
  // and not to be made), else 0.
  int m_ExitCode = 0;
};
extern CApp theApp;

constexpr const char* SERVER_INSTANCE_MARK = "Global\\VESTRAL_SERVER_MTX";

// The program: picks the offscreen platform when there is no display, turns SIGINT, SIGTERM
// and SIGHUP into a confirmed close, and runs InitInstance. The exit code (m_ExitCode).
int ServerMain();
