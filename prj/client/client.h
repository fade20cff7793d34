// The client's side of the link to Server: the link state, the start-up initialisation of
// its tables, the liveness check (PING), the search for a server on the local network, the
// greeting (HELLO) whose reply gives the database path and with it the database connection,
// the goodbye (BYE) with the teardown of every socket and thread of the link, the loading of
// the client's data after a login; the event subscription, the device-socket hand-over and
// the update notifications; the card and fingerprint requests of the personnel editor.
//
// Every request is one datagram from a fresh socket and one reply (what else reaches the
// socket meanwhile is passed over until the reply's time is up); a card request without an
// answer, and a notification that was refused or not answered, is sent once more, afresh (a
// notification still not done is then shown). On the GUI thread the wait runs inside
// ui::BlockedScope, so the windows keep painting (the busy bar moves) while user input waits. The flags are written on the GUI thread only; the
// keep-alive callback and the events receiver read or write the atomics among them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"
#include "prj/data/funct.h"
#include "prj/funct/list.h"
#include "prj/funct/u_db.h"
#include "prj/funct/udp_link.h"
#include "prj/funct/udp_socket.h"

// ---- ports ----------------------------------------------------------------------------------
// The fixed ports of the system; variables so that in-process tests can use free ones.
extern int ClSrvPort;      // 5001: Server's client protocol
extern int ClHwPort;       // 5004: Server's hardware commands (the hand-over, reloads)
extern int ClEvntPort;     // 5003: the events Server pushes to this workstation
extern int DbEnginePort;   // 30550: the database engine's service on the server's computer

// Reply time-outs in seconds.
constexpr int CL_RQST_TIMEOUT = 20;       // PING, HELLO, subscription, notifications, DEL_CARD
constexpr int CL_CARD_FP_TIMEOUT = 30;    // ADD_CARD, ADD_FP, DEL_FP

constexpr BYTE PING_REPLY_DATA = 15;      // the result byte of Server's answer to a PING

// ---- link state -------------------------------------------------------------------------------
extern std::atomic<bool> bSrvConnected;   // HELLO was answered with DATA_EXCH_OK
extern bool bDB_Connected;                // the database connection of the HELLO reply is open
// Server runs on this computer: the one flag of the program (the group tree reads it too).
extern bool& bSrvLocal;
extern bool bHW_DataExch;                 // result of Init_HW_DataExch at the last login
// The string DB_Connect attaches to (the database layer's DB_ConnectString).
extern char (&DB_ConnStr)[DB_CONNECT_STRING_SIZE];
// Servers FindServer found: 44-byte list heads whose second word (EDT) holds the address.
extern C_LIST SrvList;
extern DWORD OwnProcessId;
// The time (seconds since 1970) of the last event datagram; 0 before the first.
extern std::atomic<std::int64_t> LastEvntT;


// ---- the link (the client shell's start-up, PING, search, HELLO, BYE) -----------------------
void InitClient();
bool Send_PING(DWORD addr);
DWORD FindServer();
bool ConnectServer(DWORD addr);
void DisconnectServer();
int LoadClientData();

// The engine's service port of this installation: RemoteServicePort of the engine root's
// firebird.conf (<work>/Firebird_5_0), when the file sets one; DbEnginePort keeps its value
// otherwise.
void LoadDbEnginePort(const char* workDir);
// The connection string for the database path of a HELLO reply: "localhost/<port>:<path>"
// when Server runs here, else "<address>/<port>:<path>".
std::string MakeDbConnStr(DWORD addr, bool local, const char* path);
// Whether Server at that address runs on this computer: a 127.x address, or one of the
// local adapters' addresses.
bool IsLocalAddr(DWORD addr);

// One request exchange: a fresh socket to addr:port, the message sent whole, one reply of
// exactly replyLen bytes (or, with acceptBusy, the bare 8-byte header carrying a non-zero
// result) awaited up to timeout seconds into the same buffer. False on a failed send or no
// acceptable reply; *pSent tells which (may be null).
// Every request and reply travels sealed on the workstation link (ClLink, udp_link.h); a
// greeting (every HELLO, and a PING when asked) goes without the session.
bool Exchange(DWORD addr, int port, MSSG_HDR* pMssg, int replyLen, int timeout, bool* pSent = nullptr,
              bool acceptBusy = false, bool greeting = false);
// Whether the link's key is there (the engine password of Data/DB/SYSDBA.password); else a
// box names the missing file and what the administrator does, and false.
bool CheckLinkKey();
// Whether a database path of a HELLO reply lies inside this installation's data folder
// (<WorkDir>Data/), with no step out of it: the only paths the workstation attaches to.
bool DbPathInDataDir(const char* path);
// The wait of a request on the GUI thread: pumps painting while the socket has nothing.
bool WaitReadablePumping(UDP_SOCKET& s, int timeout);
// The reply to `sent` on s (LinkRecvReply's check), awaited up to timeout seconds from now
// while pumping: datagrams that are not it (another sender's, one that does not verify, a
// late reply to an earlier request) are read and passed over until it comes or the time is
// up. True when it came (copied to pMssg).
bool AwaitReply(UDP_SOCKET& s, void* pMssg, int replyLen, int timeout, const LINK_SENT& sent, bool hello = false,
                bool acceptBusy = false);

// ---- events, hand-over and notifications ------------------------------------------------------
extern UDP_SOCKET EvntSock;
extern UDP_SOCKET HW_Sock;
extern std::atomic<bool> bEvntThrdRun;
bool Init_HW_DataExch(DWORD addr);
// The hardware configuration loaded from its files; a load that was not whole is told in a
// box naming the files and the way back. True when it loaded whole.
bool LoadHW_CnfgOrTell();
// True when the configuration in memory loaded whole; otherwise the box of LoadHW_CnfgOrTell
// (nothing of it may be saved, activated or backed up).
bool HW_CnfgWholeOrTell();
bool EvntThrdRunning();
void StopEvntThrd();
// Saves the hardware configuration, then asks Server on the handed-over socket to reload it
// from the files; true when Server reloaded. A save refused (a set-up that did not load
// whole) or failed sends nothing, since Server would reload files that do not hold what the
// pages show: false, and *pSaved (when given) false; nothing is shown.
bool Send_UPDATE_CNFG_DATA(bool* pSaved = nullptr);
int Send_UPDATE_P_DATA(DWORD idP, DWORD idPG, DWORD card, DWORD fp, BYTE bNew);
int Send_UPDATE_PG_DATA(DWORD idPG, BYTE bAdd, DWORD idParent);
int Send_UPDATE_PG_WT_DATA(DWORD idWT, const void* pSchedule, BYTE bNew, DWORD idPG);
// The events receiver's handling of one datagram: a 44-byte record sealed for this
// workstation's session with a counter not seen before, from the server's address, moves
// LastEvntT; anything else is dropped. True when taken (the record is the first 44 bytes).
bool TakeEvntDatagram(const void* data, int len, DWORD from, std::int64_t now);
// What the receiver does with a taken record besides (the live event views install it); it
// runs on the receiver thread and must not wait for the GUI thread.
struct HW_EVNT_DATA;
using EVNT_RECORD_FN = void (*)(const HW_EVNT_DATA& rec, std::int64_t now);
extern std::atomic<EVNT_RECORD_FN> EvntRecordFn;

// ---- cards and fingerprints ----------------------------------------------------------------------
// tbl: the person's table (STAFF, or VISITORS for a visitor): the card goes into and out of
// that row only.
int AddCard(DWORD idP, DWORD idPG, DWORD card, std::uint64_t* pT, const char* tbl = "STAFF");
int WriteCard(DWORD idP, DWORD idPG, DWORD card);
int DelPersonCard(DWORD idP, DWORD idPG, DWORD card, std::uint64_t t, int reason, const char* tbl = "STAFF");
int AddFP(DWORD idP, DWORD idPG, DWORD* pSlot);
// The same with the template given (FP_TMPL_LEN bytes) instead of the block's.
int AddFP(DWORD idP, DWORD idPG, DWORD* pSlot, const BYTE* tmpl);
int DelFP(DWORD idP, DWORD idPG, DWORD slot);
