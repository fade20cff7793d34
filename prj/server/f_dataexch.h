// Client protocol service: the thread that serves UDP port 5001 (DataExchThrdFunct) and
// the short-lived workers it starts. It registers workstations in the 15 client slots
// (HELLO, BYE), answers PING, records which clients want the event push (HW_EVNTS) and
// hands every request that takes time to a worker: card and fingerprint requests to
// CardThrdFunct and FPThrdFunct, which write to the devices of the person's group, update
// notifications to NotifyThrdFunct, which applies them to the persons, schedules and group
// tree the working-time terminals need. At most five workers of each kind run at a time;
// a request beyond that is answered busy (DATA_EXCH_BUSY in the request's own 8-byte
// header) at once.
//
// Every datagram is checked by the workstation link first (srv_link.h): only a verified
// request of a session that HELLO opened (or a greeting: PING, HELLO) reaches the dispatch,
// and every reply is sealed for its request. Card, fingerprint and update requests (types
// 27 to 33) are served only for a client that said HELLO from that address; others get
// DATA_EXCH_ERR_AUTH. The event push is sealed for the session that subscribed. A request shorter than its
// layout reads zeros for the missing bytes.
//
// This thread is the only writer of the client slots (FreeServer clears them) and the only
// place where workers start. Workers reply on the same socket, each with one datagram,
// and every reply leaves from the address its request was sent to.
// The owner stops the thread by flag and by closing the socket (shut down first, which ends
// the receive), then joins; the workers end by themselves, and the owner waits for them
// (WaitDataExchWorkers) before it takes the database, the sockets or the lists away.
#pragma once

#include <atomic>
#include <cstddef>
#include "mssg_types.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/thread.h"
#include "prj/funct/udp_socket.h"
#include "srv_link.h"

constexpr LONG MAX_DATA_EXCH_WORKERS = 5;  // of each kind

// A card request is carried out only while its reply can still reach the workstation
// within its wait (MssgReplyWaitS from the request's send time, this much before its end):
// CardThrdFunct goes to no further device after that, and a request not done by then is
// undone (an added card taken off the devices again, a deleted one put back) and answered
// DATA_EXCH_ERR_AUTH, as a request that came too late is.
constexpr std::int64_t CARD_REPLY_MARGIN_MS = 2000;

// The port the client-protocol socket binds: 5001; tests point it at a free port first.
extern int DataExchPort;
// The client-protocol socket (bound by the server start-up) and its thread.
extern UDP_SOCKET DataExchSock;
extern WorkerThread hThrd_DataExch;

// The database path a HELLO reply carries (UTF-8, both peers are this system's programs);
// the start-up writes it before the thread starts.
constexpr int SRV_DB_PATH_SIZE = 261;
extern char DB_Path[SRV_DB_PATH_SIZE];

// The workers running now, by kind.
extern std::atomic<LONG> cnt_CardFP_Workers;
extern std::atomic<LONG> cnt_Update_Workers;

// What a worker gets: the sender's address, the local address the request reached (the
// reply leaves from it), what the sealed reply needs of the request and a copy of the
// request; the worker writes its reply into the same bytes and frees the block.
struct T_WORKER_BLOCK {
  sockaddr_in From;
  alignas(4) BYTE Mssg[SRV_RECV_BUFF_LEN];
  DWORD Local;
  LINK_RQST Rqst;
};
static_assert(offsetof(T_WORKER_BLOCK, Mssg) == 16 && offsetof(T_WORKER_BLOCK, Local) == 1080);

// The receive loop on pSock until the stop is requested.
DWORD DataExchThrdFunct(WorkerThread& self, UDP_SOCKET* pSock);
// One request as the loop took it (checked by the link, then TakeSrvRequest: buff of
// SRV_RECV_BUFF_LEN bytes, zeroed behind the request), answered on pSock from `local`
// (sealed for rq) or handed to a worker.
void DataExchRequest(UDP_SOCKET* pSock, BYTE* buff, const sockaddr_in& from, DWORD local, const LINK_RQST& rq);
// Worker bodies; each frees its block, lowers its kind's counter and returns 0.
DWORD NotifyThrdFunct(T_WORKER_BLOCK* pBlock);
DWORD CardThrdFunct(T_WORKER_BLOCK* pBlock);
DWORD FPThrdFunct(T_WORKER_BLOCK* pBlock);

// Opens DataExchSock on DataExchPort (every local address) and starts hThrd_DataExch;
// false (logged) when the thread could not start. Held, the thread serves nothing until
// ReleaseDataExch (the requests wait on the socket): the start answers no PING before every
// port of the core is bound.
bool StartDataExch(bool held = false);
void ReleaseDataExch();
// Stops hThrd_DataExch (flag, socket shut and closed) and joins at most `ms`; false
// (logged) when it still runs.
bool StopDataExch(DWORD ms);
// Waits at most `ms` until no worker runs; false (logged) when some still do.
bool WaitDataExchWorkers(DWORD ms);

// The control window's log list: lines of the connect and disconnect log sites also go
// there when a window set this (null: the log only).
extern void (*pSrvLogListFn)(const char* line);
