// Server core lifecycle (see f_server_core.h): the start order of the services and the
// stop that winds them down without killing a thread.
#include "f_server_core.h"

#include <string>

#include "f_dataexch.h"
#include "f_mrvdata.h"
#include "f_server.h"
#include "hw_cmd.h"
#include "hw_evntpolling.h"
#include "hw_evntpolling_ctl.h"
#include "hw_evntshandler.h"
#include "log.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/adapters.h"
#include "prj/funct/u_db.h"
#include "prj/funct/udp_socket.h"
#include "prj/hw/inc/dev_sockets.h"
#include "srv_link.h"
#include "srv_startup.h"

std::atomic<LONG> SrvRun{0};
std::int32_t HW_CmdSockErr = 0;

namespace {

bool bStarted = false;  // the window's thread only

// The loads read by the workers and the polling threads: under PWT_Lock, like a reload,
// since a client may already be served between the protocol's start and this step.
void LoadSrvData() {
  AcquireSRWLockExclusive(&PWT_Lock);
  LoadHW_Cnfg();
  LoadPG_Server();
  LoadMRV_Data();
  ReleaseSRWLockExclusive(&PWT_Lock);
  InitMRVT2_Data();
}

// The client protocol served from the end of the start on, whichever way it ends.
struct DATA_EXCH_RELEASE {
  ~DATA_EXCH_RELEASE() { ReleaseDataExch(); }
};

void WaitThrd(WorkerThread& t, const char* name) {
  while (!t.Join(SRV_THRD_STOP_MS)) LOG_MSSG("%s: not ended in %u ms, waiting on", name, SRV_THRD_STOP_MS);
}

}  // namespace

bool ServerStarted() { return bStarted; }

int InitServer() {
  LOG_MSSG(" _____ InitServer");
  if (bStarted) FreeServer();
  GetHostAddr();
  LoadAdapters();
  SrvRun = 1;
  bStarted = true;

  // Greetings taken before a restart are not taken again.
  SrvLinkKeepGreetings(std::string(WorkPath) + "Server/LINK_GREETINGS.dat");
  // Held until every port is bound: a workstation answered at once finds them all.
  const DATA_EXCH_RELEASE release;
  StartDataExch(true);  // logs "CreateThread(hThrd_DataExch)" itself; the start goes on
  if (srvCnfg.State != SRV_STATE_NORMAL) return INIT_SERVER_STATE;
  if (!DB_Connect()) return INIT_SERVER_DB;

  InitEvntLock();
  OpenKeptHW_Evnts(WorkPath);  // before the polling: the previous run's records go first
  StartEvntRetry();
  OpenNotifySock();
  BindDevSockets();
  LoadSrvData();
  ForgetLastHW_Evnts();  // the devices' last events are those of this attachment's database
  StartHW_EvntPolling();

  LastBindErr = 0;  // the bind below sets it on this thread
  StartHW_Cmd();
  const bool good = HW_CmdSock.IsOpen() && LastBindErr == 0;
  HW_CmdSockErr = good ? 0 : (LastBindErr != 0 ? LastBindErr : -1);

  if (FP_SlotsOpen(WorkPath)) FP_SlotsSyncDb();
  return good ? INIT_SERVER_OK : INIT_SERVER_HW_PORT;
}

void FreeServer() {
  LOG_MSSG(" _____ FreeServer");
  if (!bStarted) return;
  bStarted = false;
  SrvRun = 0;

  // The hardware command thread first: a reload in progress restarts the polling.
  if (!StopHW_Cmd(SRV_THRD_STOP_MS)) WaitThrd(hThrd_HW, "hThrd_HW");
  if (!StopDataExch(SRV_THRD_STOP_MS)) WaitThrd(hThrd_DataExch, "hThrd_DataExch");
  // Workers use the device sockets, the database and the lists; each of their waits is
  // bounded, so they end.
  while (!WaitDataExchWorkers(SRV_THRD_STOP_MS)) {
  }
  if (!StopHW_EvntPolling())
    while (!WaitHW_EvntPolling(HW_THRD_LATE_STOP_MS)) LOG_MSSG("FreeServer. Потоки опроса ещё работают");
  FreeMRVT2_Data();

  CloseNotifySock();
  ResetDevSockets();
  // Events kept while the database was away get a last chance whatever the pace; what is
  // still kept then waits in its file for the next start.
  if (bEvntLock) {
    StopEvntRetry();
    StoreKeptHW_Evnts(true);
    DropKeptHW_Evnts();
  }
  DB_Disconnect();
  DeleteEvntLock();

  LogLockReset();
  ClearClients();
}
