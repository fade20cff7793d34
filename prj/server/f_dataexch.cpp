// Client protocol service: the receive loop on port 5001 and the start of its workers
// (see f_dataexch.h; the worker bodies are in f_workers.cpp).
#include "f_dataexch.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include "f_server.h"
#include "log.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "srv_link.h"
#include "worker_count.h"

// Takes the workstations' requests from one UDP socket on one thread and either answers them there
// or hands a copy to a detached worker. A datagram goes from the receive loop to DataExchRequest,
// which checks the magic of known types, and on to Dispatch, which asks for a registered address
// where the type needs one and picks the handler. Handlers mostly turn the request buffer itself
// into the reply. The slots in Clients tie HELLO, BYE and the event subscription together, and two
// atomic counters limit the workers. A service started held stays silent until ReleaseDataExch or
// a stop.
int DataExchPort = SRV_DATA_EXCH_PORT;
UDP_SOCKET DataExchSock;
WorkerThread hThrd_DataExch;
char DB_Path[SRV_DB_PATH_SIZE] = "";
std::atomic<LONG> cnt_CardFP_Workers{0};
std::atomic<LONG> cnt_Update_Workers{0};
void (*pSrvLogListFn)(const char* line) = nullptr;

namespace {

using WORKER_FN = DWORD (*)(T_WORKER_BLOCK*);

// The service held at the core's start (StartDataExch).
std::mutex g_HeldMtx;
// Waits on g_Held together with g_HeldMtx, so a release cannot slip in between the thread's test
// of the flag and its sleep.
std::condition_variable g_HeldCv;
bool g_Held = false;

// fmt must hold exactly one %s, since the same format serves the log and the window. The window's
// copy is cut at 63 characters.
void ShowLine(const char* fmt, const char* ip) {
  LOG_MSSG(fmt, ip);
  if (pSrvLogListFn) {
    char line[64];
    std::snprintf(line, sizeof line, fmt, ip);
    pSrvLogListFn(line);
  }
}

int FindClient(DWORD ip) {
  // Address 0 marks a free slot, so without this test a search for 0 would return a free slot as a
  // registered client.
  if (ip == 0) return -1;
  for (int i = 0; i < MAX_CLIENTS; ++i)
    if (Clients[i].IP == ip) return i;
  return -1;
}

// Sealed for its request, from the address the request reached: a client that asked a
// second address of this host takes only an answer from that address.
void Reply(UDP_SOCKET* pSock, MSSG_HDR* pHdr, const sockaddr_in& to, DWORD local, const LINK_RQST& rq) {
  SrvLinkReply(pSock, pHdr, to, local, rq);
}

// rq comes by value because its Session is replaced before the reply is sealed. A repeated HELLO
// keeps its slot and event subscription but opens a new session.
void OnHello(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, LINK_RQST rq) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  const DWORD ip = from.sin_addr.s_addr;
  ShowLine("Connect from: %s ", IPtoStr(ip));
  bool known = false;
  int freeSlot = -1;
  for (int i = 0; i < MAX_CLIENTS; ++i) {
    if (Clients[i].IP == ip) {
      known = true;
      LOG_MSSG("already connected: %s", IPtoStr(ip));
      break;
    }
    // The scan goes on after the first free slot, because the same address may sit in a later one;
    // taking the free slot at once could register a workstation twice.
    if (Clients[i].IP == 0 && freeSlot < 0) freeSlot = i;
  }
  if (!known && freeSlot >= 0) {
    // A non-zero IP makes the slot taken, so the former holder's subscription is cleared before
    // the address goes in.
    Clients[freeSlot].bEvnts = 0;
    Clients[freeSlot].EvntSession = 0;
    Clients[freeSlot].IP = ip;
  }
  // The reply names the new session: the workstation's later requests carry it.
  if (known || freeSlot >= 0) rq.Session = SrvLinkOpenSession(ip);
  if (rq.Session != 0) {
    pHdr->Data = DATA_EXCH_OK;
    // The path from +8, terminated, within the request's own length.
    const std::size_t room = pHdr->MssgLen > sizeof(MSSG_HDR) ? pHdr->MssgLen - sizeof(MSSG_HDR) : 0;
    // With a MssgLen of 108 and the 8-byte header, room is 100, which leaves at most 99 path bytes
    // and the terminator. A MssgLen of 8 gives 0 and no path is written.
    const std::size_t cap = room < MSSG_HELLO_PATH_LEN ? room : MSSG_HELLO_PATH_LEN;
    if (cap) {
      const std::size_t n = std::min(std::strlen(DB_Path), cap - 1);
      std::memcpy(buff + sizeof(MSSG_HDR), DB_Path, n);
      buff[sizeof(MSSG_HDR) + n] = 0;
    }
  } else {
    pHdr->Data = DATA_EXCH_BUSY_2;
  }
  Reply(pSock, pHdr, from, local, rq);
}

// Sends no reply, and a BYE from an unregistered address changes nothing. The IP is cleared last,
// which frees the slot for the next HELLO.
void OnBye(const sockaddr_in& from) {
  const int i = FindClient(from.sin_addr.s_addr);
  if (i < 0) return;
  Clients[i].bEvnts = 0;
  Clients[i].EvntSession = 0;
  Clients[i].IP = 0;
  SrvLinkCloseSessions(from.sin_addr.s_addr);
  ShowLine("Disonnect from: %s ", IPtoStr(from.sin_addr.s_addr));
}

void OnHwEvnts(UDP_SOCKET* pSock, MSSG_HDR* pHdr, const sockaddr_in& from, DWORD local, const LINK_RQST& rq) {
  BYTE rslt = DATA_EXCH_ERR_AUTH;
  const int i = FindClient(from.sin_addr.s_addr);
  // Events are sealed for the session that asked for them.
  if (i >= 0 && rq.Session != 0) {
    // Stored before bEvnts is raised, so the push is not switched on over an earlier session
    // number.
    Clients[i].EvntSession = rq.Session;
    Clients[i].bEvnts = 1;
    LOG_MSSG("Connect Evnts from: %s ", IPtoStr(from.sin_addr.s_addr));
    rslt = DATA_EXCH_OK;
  }
  MakeReply(pHdr, rslt, sizeof(MSSG_HDR));
  Reply(pSock, pHdr, from, local, rq);
}

// A worker for the request in buff, or the busy (or failure) reply at once.
void StartWorker(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_RQST& rq,
                 std::size_t copyLen, std::atomic<LONG>& cnt, WORKER_FN fn) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  // Test and increment are separate steps, which holds because workers start on this thread alone
  // and a running worker can only lower the counter. With four running, the request becomes the
  // fifth; with five, it is answered busy.
  if (cnt.load() >= MAX_DATA_EXCH_WORKERS) {
    MakeReply(pHdr, DATA_EXCH_BUSY, sizeof(MSSG_HDR));
    Reply(pSock, pHdr, from, local, rq);
    return;
  }
  auto pBlock = std::make_unique<T_WORKER_BLOCK>();
  std::memset(static_cast<void*>(pBlock.get()), 0, sizeof(T_WORKER_BLOCK));
  pBlock->From = from;
  pBlock->Local = local;
  pBlock->Rqst = rq;
  // The worker needs its own copy, because the receive loop reuses buff for the next datagram.
  // copyLen must not exceed the size of Mssg.
  std::memcpy(pBlock->Mssg, buff, copyLen);
  // Counted before the thread exists, as a quick worker could otherwise lower the counter before
  // it was raised.
  WorkerStarted(cnt);
  try {
    // If the thread constructor throws, pBlock still owns the block and frees it on return. Once
    // the worker runs it may free the block before release(), which merely forgets the pointer.
    std::thread(fn, pBlock.get()).detach();
    pBlock.release();  // the worker frees it
  } catch (const std::exception&) {
    WorkerEnded(cnt);
    LOG_ERR("CreateThread(DataExch worker)");
    // Said at once, rather than leaving the client to wait for its time-out.
    MakeReply(pHdr, DATA_EXCH_INT_ERR, sizeof(MSSG_HDR));
    Reply(pSock, pHdr, from, local, rq);
  }
}

void Dispatch(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_RQST& rq) {
  auto* pHdr = reinterpret_cast<MSSG_HDR*>(buff);
  const BYTE type = pHdr->Type;
  // Relies on the seven worker types being numbered without gaps. HW_EVNTS lies outside the range
  // and makes its own check in OnHwEvnts.
  if (type >= MSSG_TYPE_UPDATE_P_DATA && type <= MSSG_TYPE_ADD_FP && FindClient(from.sin_addr.s_addr) < 0) {
    LOG_MSSG("DataExcng. Нет регистрации (HELLO): %s", IPtoStr(from.sin_addr.s_addr));
    MakeReply(pHdr, DATA_EXCH_ERR_AUTH, sizeof(MSSG_HDR));
    Reply(pSock, pHdr, from, local, rq);
    return;
  }
  switch (type) {
    case MSSG_TYPE_PING:
      if (pHdr->Data != MSSG_DATA_RQST) return;
      pHdr->Data = 15;
      Reply(pSock, pHdr, from, local, rq);
      return;
    case MSSG_TYPE_HELLO: OnHello(pSock, buff, from, local, rq); return;
    case MSSG_TYPE_BYE: OnBye(from); return;
    case MSSG_TYPE_HW_EVNTS: OnHwEvnts(pSock, pHdr, from, local, rq); return;
    case MSSG_TYPE_UPDATE_P_DATA:
    case MSSG_TYPE_UPDATE_WT_DATA:
    case MSSG_TYPE_UPDATE_PG_DATA:
      // Updates are copied by the length in their header, while the card and fingerprint cases
      // copy a fixed layout, so a short request brings along the zeros behind it in buff.
      StartWorker(pSock, buff, from, local, rq, pHdr->MssgLen, cnt_Update_Workers, NotifyThrdFunct);
      return;
    case MSSG_TYPE_DEL_CARD:
    case MSSG_TYPE_ADD_CARD:
      // Card and fingerprint requests share one counter: three card workers and two fingerprint
      // workers already use up the five places.
      StartWorker(pSock, buff, from, local, rq, sizeof(MSSG_ADD_CARD), cnt_CardFP_Workers, CardThrdFunct);
      return;
    case MSSG_TYPE_DEL_FP:
      StartWorker(pSock, buff, from, local, rq, sizeof(MSSG_DEL_FP), cnt_CardFP_Workers, FPThrdFunct);
      return;
    case MSSG_TYPE_ADD_FP:
      StartWorker(pSock, buff, from, local, rq, sizeof(MSSG_ADD_FP), cnt_CardFP_Workers, FPThrdFunct);
      return;
    default:  // MSSG_TYPE_DEL_P and the reserved types: nothing
      return;
  }
}

}  // namespace

void DataExchRequest(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_RQST& rq) {
  const auto* pHdr = reinterpret_cast<const MSSG_HDR*>(buff);
  // The test also keeps the index into MssgTypeTxt in range. A type beyond the table skips the
  // magic check and gets no reply from Dispatch.
  if (pHdr->Type < NUM_OF_MSSG_TYPES) {
    if (pHdr->Magic != MSSG_MAGIC) {
      MSSG_HDR err;
      err.Data = DATA_EXCH_ERR_VERSION;
      Reply(pSock, &err, from, local, rq);
      return;
    }
    LOG_MSSG("%s", MssgTypeTxt[pHdr->Type]);
  }
  Dispatch(pSock, buff, from, local, rq);
}

DWORD DataExchThrdFunct(WorkerThread& self, UDP_SOCKET* pSock) {
  {
    std::unique_lock<std::mutex> lock(g_HeldMtx);
    // The stop request is part of the condition, so a thread that is still held can end without
    // having been released.
    g_HeldCv.wait(lock, [&] { return !g_Held || self.StopRequested(); });
  }
  alignas(4) BYTE buff[SRV_RECV_BUFF_LEN];
  sockaddr_in from{};
  DWORD local = 0;
  int l = 0;
  LINK_RQST rq;
  while (RecvSrvRequest(self, pSock, buff, &from, &local, &l, "DataExcng. l != ((MSSG_HDR *)pBuff)->MssgLen)", true,
                        LINK_KIND_RQST, &rq))
    DataExchRequest(pSock, buff, from, local, rq);
  LOG_MSSG("DataExchThrdFunct complited");
  return 0;
}

bool StartDataExch(bool held) {
  {
    std::lock_guard<std::mutex> hold(g_HeldMtx);
    // Set before the thread starts, because the flag is the first thing the thread looks at.
    g_Held = held;
  }
  if (DataExchSock.Init(0, DataExchPort)) DataExchSock.EnableLocalAddr();
  // The stop callback has to end both places where the thread can sleep: Shutdown ends the
  // receive, ReleaseDataExch the held wait.
  if (!hThrd_DataExch.Start([](WorkerThread& self) { DataExchThrdFunct(self, &DataExchSock); },
                            [] {
                              DataExchSock.Shutdown();
                              ReleaseDataExch();
                            })) {
    LOG_ERR("CreateThread(hThrd_DataExch)");
    return false;
  }
  return true;
}

void ReleaseDataExch() {
  {
    std::lock_guard<std::mutex> hold(g_HeldMtx);
    g_Held = false;
  }
  // Notified after the mutex is dropped, so the woken thread can take it at once.
  g_HeldCv.notify_all();
}

bool StopDataExch(DWORD ms) {
  hThrd_DataExch.RequestStop();
  const bool ended = hThrd_DataExch.Join(ms);
  if (ended) {
    DataExchSock.Close();
  } else {
    // Its thread may still be on the descriptor: closed, it could become another file's.
    LOG_MSSG("hThrd_DataExch: not ended in %u ms", ms);
  }
  return ended;
}
