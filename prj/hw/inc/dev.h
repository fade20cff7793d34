// Device family objects and the cross-process device lock. Each process reaches the devices
// of a networked family through one global family object that owns the family's UDP
// socket and the handle of the family's named mutex. Wardesk and Server use the same
// sockets (handed over, see dev_sockets.h), so every exchange with a device of a networked
// family holds the family mutex through a cDevLock: a scoped lock that waits at most
// 8000 ms and logs who held the family when it cannot get it.
//
// Lock order: a family lock or a serial port's lock first, then the log lock. A thread
// holds one family lock at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include "dev_data.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/handle.h"
#include "udp_socket.h"

// One row of a device command table (indexed by command number).
struct T_CMMND {
  char Name[56];  // <family>_<operation>, zero-terminated
  BYTE Cmd1;      // command group
  BYTE Cmd2;      // command within the group
};
static_assert(sizeof(T_CMMND) == 58);

// The current event of a device: 32 bytes as the device sends them (decoded by the event
// polling of Server).
struct T_DEV_EVNT {
  BYTE Bytes[32];
};
static_assert(sizeof(T_DEV_EVNT) == 32);

// The families' GetEvnt result when no usable reply came.
inline T_DEV_EVNT* const DEV_EVNT_NO_REPLY = reinterpret_cast<T_DEV_EVNT*>(static_cast<std::intptr_t>(-1));
// The families' FetchEvnt result when the device answered that it holds no event (GetEvnt
// gives null for it): nothing fetched before is still waiting for its acknowledgement.
inline T_DEV_EVNT* const DEV_EVNT_NONE = reinterpret_cast<T_DEV_EVNT*>(static_cast<std::intptr_t>(-2));

// The port every networked device listens on for commands.
constexpr int DEV_CMMND_PORT = 7001;

// ---- the device lock ---------------------------------------------------------------------

enum DEV_LOCK_OP : DWORD {
  LT_UNDEFINED = 0,
  LT_CONN = 1,
  LT_PARAMS = 2,
  LT_RESTART = 3,
  LT_RESET = 4,
  LT_FIND = 5,
  LT_EVNTS = 6,
  LT_SYNCH_TIME = 7,
  LT_ADD_CARD = 8,
  LT_DEL_CARD = 9,
  LT_OPEN = 10,
};
constexpr int NUM_OF_LOCK_OPS = 11;
extern const char LockOpTxt[NUM_OF_LOCK_OPS][32];

// Per device type, the operation this process last acquired that type's lock for (normally,
// not after an abandoned holder). It only labels the lock's log lines.
extern std::atomic<DWORD> DevLockOwner[NUM_OF_DEV_TYPES];

// How long a cDevLock waits (8000 ms; tests shorten it).
constexpr DWORD DEV_LOCK_WAIT_MS = 8000;
extern DWORD DevLockWaitMs;

// Holds a family mutex for one scope. Only State 1 means the family is the caller's.
class cDevLock {
 public:
  LONG State;      // 0 not tried, 1 held, -1 time-out, -2 the wait failed, -3 other result
  HANDLE hMtx;
  DWORD DevType;   // DEV_TYPE
  DWORD LockOp;    // DEV_LOCK_OP

  cDevLock(HANDLE hMtx, DWORD DevType, DWORD LockOp);
  ~cDevLock() { Unlock(); }
  cDevLock(const cDevLock&) = delete;
  cDevLock& operator=(const cDevLock&) = delete;

  // Releases a held mutex; callable early (the destructor then does nothing).
  void Unlock();

 private:
  void _Lock();
};

// ---- family objects ----------------------------------------------------------------------

// The common part of the networked family objects.
class _UDP_DEV {
 public:
  LONG LastStatus;  // status byte of the last accepted reply
  UDP_SOCKET Sock;  // its default peer is the device of the next exchange
  LONG Len;         // length of the frame being sent, then of the reply received
  BYTE* pFrame;     // the request frame being sent

  _UDP_DEV() : LastStatus(0), Len(0), pFrame(nullptr) {}

  void SetDstAddr(DWORD IP, int port) { Sock.InitSockAddr(IP, port); }
  SOCKET GetSocket() const { return Sock.m_Sock; }
  bool Bind(DWORD IP, int port) { return Sock.Init(IP, port); }
  // Closes the current socket and takes the given one.
  void SetSocket(SOCKET s);
};

// Class-wide part of a family: the first object of the class in the process creates or
// opens the family mutex; one object per class and process is the rule.
void DevFamilyAttach(LONG& cnt_ref, HANDLE& hDevMtx, const char* mtxName, const char* probeTxt,
                     const char* className);
void DevFamilyDetach(LONG& cnt_ref, HANDLE& hDevMtx);
