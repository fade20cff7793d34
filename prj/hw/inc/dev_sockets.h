// The eight device sockets (one per networked family and one per ETH converter channel) and
// their hand-over from Server to Wardesk: Server binds them to fixed local ports; a Wardesk
// on the same computer asks Server (the hardware-configuration request) to hand them over
// and from then on sends and receives on the same sockets, serialised by the family locks.
//
// The hand-over: DuplicateDevSockets writes Data\HANDLE.dat for the client process, eight
// records of 372 bytes in the positions below (a zero record for a socket that could not
// be handed over), and offers the descriptors on a local socket that only that process
// of the same user may collect from; InitClientHW_Sockets reads the file, collects the
// descriptors and adopts them. The file is valid only for the process it was written for.
//
// Positions: 1-3 the QX channels 0-2 (ports 7005-7007), 4 PLX (7009), 5 ZRG (7008),
// 6 MRVT1 (7010), 7 MRVT2 (7011), 8 ETH (7001).
#pragma once

#include <cstddef>
#include <string>
#include "dev_data.h"
#include "platform/base/wintypes.h"

constexpr int NUM_OF_DEV_SOCKS = 8;
constexpr int DEV_SOCK_REC_LEN = 372;
// How long an offer waits for its client to collect the descriptors.
constexpr DWORD DEV_SOCK_OFFER_MS = 60000;

// One record of Data\HANDLE.dat.
struct T_DEV_SOCK_REC {
  char Magic[4];         // "VSTH"
  DWORD Version;         // 1
  DWORD Pos;             // 1 to 8
  DWORD TargetPid;       // the process the hand-over is for
  DWORD OwnerPid;        // the process that offers the sockets
  DWORD LocalPort;       // the socket's local UDP port
  DWORD AddressFamily;   // of the socket, as the kernel gives them
  DWORD SocketType;
  DWORD Protocol;
  BYTE Token[16];        // the offer's token
  char HandOverName[108];  // the local socket to collect the descriptors from
  BYTE Rsrv[212];
};
static_assert(sizeof(T_DEV_SOCK_REC) == DEV_SOCK_REC_LEN && offsetof(T_DEV_SOCK_REC, Token) == 36 &&
              offsetof(T_DEV_SOCK_REC, HandOverName) == 52 && offsetof(T_DEV_SOCK_REC, Rsrv) == 160);

// Where Data\HANDLE.dat of the work folder lies (default: relative to the current folder).
void SetHandleDatPath(const std::string& path);
const std::string& HandleDatPath();

// The local port of each position's socket. Tests that start the whole Server set 0
// (ephemeral ports), so that the simulated devices on 127.0.0.N:7001 of parallel tests can
// bind while it runs.
extern int DevSockPort[NUM_OF_DEV_SOCKS];

// Server: binds the eight sockets (channel 0, 1, 2, PLX, ZRG, MRVT1, MRVT2, ETH) to their
// ports; the ETH bind result.
bool BindDevSockets();
// Both programs: closes the eight sockets in the same order (and withdraws a pending offer).
void ResetDevSockets();
// Server: writes Data\HANDLE.dat for the process and offers it the sockets; true when every
// socket was offered and every record written.
bool DuplicateDevSockets(DWORD pid);
// Wardesk: reads Data\HANDLE.dat and adopts the sockets; true when all eight were adopted.
bool InitClientHW_Sockets();

// Wardesk: erases the identifier store of the device (each family under its lock with
// LT_ADD_CARD); QX_RS485, ETH and COM_PORT records send nothing and give true.
bool ClearDevStorage(T_DEV_DATA* pDev);
// Server: points the event destination of every device in use at the address (network
// order), each family under its lock with LT_PARAMS; false when a family lock was not
// held or a device refused the new address. The changed records are not saved here.
bool HW_ReplaceDstIP(DWORD IP);
