// The application object of Wardesk: one instance per computer (a second one ends at once,
// without a message), the process set-up, the main window run modally for the whole life
// of the process, and the release of everything after it.
#pragma once


#include "platform/base/wintypes.h"

class CAppl {
 public:
  // Always false: the process ends when the main window ends.
  BOOL InitInstance();
  // The process's exit code: 1 when the instance mark could not be had (its folder missing
  // and not to be made), else 0.
  int m_ExitCode = 0;
};
extern CAppl theApp;

constexpr const char* APPL_INSTANCE_MARK = "Global\\VESTRAL_APPL_MTX";
constexpr const char* APPL_VERSION = "2.1.3.0";

// SIGINT, SIGTERM and SIGHUP stop the program, also while a box or a dialog is up
// (platform/ui/stop_signals.h): logged, every modal run (the main window's among them)
// ended. Set again after the database client has installed handlers of its own. Needs the application.
void InstallApplStopSignals();

// String resources of the program.
enum : UINT { IDS_WT_ALL_AO = 104, IDS_WT_REVERSE = 105 };

// Registers the program's pictures by their resource ids (the Img folder beside it) and its
// string resources.
void RegisterApplResources();

// The program: refuses to run without a display platform (one line on standard error and
// exit code 2), installs the stop signals and runs InitInstance. The exit code (m_ExitCode).
int WardeskMain(int argc, char** argv);
