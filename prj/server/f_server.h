// Server core: the client slots of the client protocol and the fingerprint slot file.
//
// Client slots: a workstation is known by its IPv4 address alone. The client-protocol
// thread writes the slots (HELLO, BYE, HW_EVNTS), FreeServer clears them, and the event
// delivery reads them from the polling threads without a lock, so every field is atomic.
//
// Fingerprint slot file, Server\ID_FP.dat: the record numbers under which the terminals keep
// fingerprint templates. Only Server reads and writes it; every change rewrites the whole
// 12008-byte image under the slot lock. Slot n (1 to 3000) is 0 free, 1 reserved (a template
// is being written), 2 used. Slot 0 is no slot: FP_SlotAlloc returns 0 when it has nothing
// to hand out (every slot taken, or the file is not open), and the caller must then refuse
// the request without any device work.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include "platform/base/wintypes.h"

class UDP_SOCKET;
class WorkerThread;
struct sockaddr_in;
struct LINK_RQST;

// The next request datagram of a request port (5001, 5004) into buff (SRV_RECV_BUFF_LEN
// bytes) that passes the link's check for that port's kind (SrvLinkTakeRqst; *pRq then
// what its reply needs): the message alone, whole by its length word, the rest of buff
// zeroed so a request shorter than its layout reads zeros. A datagram whose length word disagrees is logged with lenErr (an
// empty one only when logEmpty) and skipped, as is one longer than buff, at once; only a
// failing socket is retried after 100 ms so the thread cannot spin. False once the thread is asked to stop.
// `local` gets the address the request reached, which its reply must leave from.
bool RecvSrvRequest(WorkerThread& self, UDP_SOCKET* pSock, BYTE* buff, sockaddr_in* from, DWORD* local,
                    int* len, const char* lenErr, bool logEmpty, DWORD kind, LINK_RQST* pRq);
// The check of one received datagram of l bytes in buff (SRV_RECV_BUFF_LEN bytes): true
// when its length word says l, the rest of buff then zeroed; else false (logged as above).
bool TakeSrvRequest(BYTE* buff, int l, const char* lenErr, bool logEmpty);

// ---- client slots -----------------------------------------------------------------------

constexpr int MAX_CLIENTS = 15;

struct T_CLIENT {
  std::atomic<DWORD> IP{0};     // IPv4, network order; 0 = free slot
  std::atomic<BYTE> bEvnts{0};  // 1: the client subscribed to the event push
  std::atomic<std::uint64_t> EvntSession{0};  // the link session the events are sealed for
};
extern T_CLIENT Clients[MAX_CLIENTS];

// Frees every slot and ends every link session (FreeServer).
void ClearClients();

// ---- fingerprint slot file --------------------------------------------------------------

constexpr DWORD FP_NUM_OF_SLOTS = 3000;
constexpr const char* FP_SLOTS_FILE = "Server\\ID_FP.dat";

enum FP_SLOT_STATE : DWORD {
  FP_SLOT_FREE = 0,
  FP_SLOT_RESERVED = 1,
  FP_SLOT_USED = 2,
};

// The file's image.
struct T_FP_SLOTS {
  BYTE Rsrv[8];                  // never written by the program (kept as read)
  DWORD Slot[FP_NUM_OF_SLOTS];   // slot n at Slot[n - 1]
};
static_assert(sizeof(T_FP_SLOTS) == 12008);
static_assert(offsetof(T_FP_SLOTS, Slot) == 8);

// Opens `workPath` (with its trailing separator) + "Server\ID_FP.dat" for reading and
// writing and reads it (a short file fills the image as far as it goes, the rest is free);
// a missing file is created empty and gets its size with the first change. A file with a
// word that is no slot state is damaged: logged, renamed to "ID_FP.dat.bad" (replacing an
// older one) and replaced by a new empty file. False when it can neither be opened nor
// created, or a damaged file cannot be set aside. After a success, later calls return
// true at once.
bool FP_SlotsOpen(const char* workPath);
// Marks as used every free slot that a person of STAFF or VISITORS holds (ID_FP), so that
// a slot file older than the database (a restored or imported database, a lost file) never
// hands out a number that terminals already keep for somebody. The number of slots marked;
// -1 when the database could not be read (the image is left as it was).
std::int32_t FP_SlotsSyncDb();
// The first free slot from 1 up, now reserved; 0 when none is free, the file is not open or
// the reservation could not be written.
DWORD FP_SlotAlloc();
// Slot n becomes used / free. False (nothing changed) for n outside 1 to 3000, without an
// open file, or when the image could not be written.
bool FP_SlotUse(DWORD n);
bool FP_SlotFree(DWORD n);
// The state of slot n as the image holds it (FP_SLOT_FREE outside 1 to 3000).
DWORD FP_SlotState(DWORD n);
// Closes the file (the end of the control window); a later FP_SlotsOpen reads it again.
void FP_SlotsClose();
