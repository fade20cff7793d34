// Server core lifecycle: InitServer starts the client protocol, the database connection, the
// event storage and delivery, the device sockets, the in-memory configuration, the event
// polling, the hardware command service and the fingerprint slot file; FreeServer stops
// all of it again. The control window calls InitServer at start and after an import, and
// FreeServer when it is destroyed and before an export or an import; both run on the
// window's thread and never at the same time. The client protocol's port is bound first but
// served only once InitServer is through (its requests wait on the socket): a workstation
// that got an answer finds every port of the core bound. The link's greetings are kept in
// Server/LINK_GREETINGS.dat, so none is taken again after a restart.
//
// The stop never kills a thread: each service is asked to stop (flag, its socket shut down,
// its waits woken) and joined; a thread that outlives its join is logged and waited for
// again, so that the database, the sockets and the lists are taken away only once nothing
// uses them any more. The card, fingerprint and update workers are waited for the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include "platform/base/wintypes.h"

enum INIT_SERVER_RSLT : int {
  INIT_SERVER_OK = 0,       // the core runs
  INIT_SERVER_STATE = 1,    // the stored state is not normal: only the client protocol runs
  INIT_SERVER_DB = 2,       // the database connection failed: only the client protocol runs
  INIT_SERVER_HW_PORT = 3,  // the core runs without a good hardware command socket
};

// 1 while the core runs (from the beginning of InitServer to the beginning of FreeServer).
extern std::atomic<LONG> SrvRun;
// The hardware command socket's error: 0, the Winsock error of its bind, or -1 (not opened).
extern std::int32_t HW_CmdSockErr;

// Starts the core (see above); the caller set WorkPath, srvCnfg, DB_Path and the
// installation's paths first (srv_startup.h).
int InitServer();
// Stops what InitServer started; logs its line and does nothing more when nothing runs.
void FreeServer();
bool ServerStarted();

// How long one join waits before it is logged and repeated.
constexpr DWORD SRV_THRD_STOP_MS = 5000;
