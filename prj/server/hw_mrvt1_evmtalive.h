// Terminal keep-alive listener: MRVT1 terminals report on their own that they are on line
// by sending their controller-state event (group 7) to Server's UDP port 7002 and expect
// the acknowledgement MRVT1_CONTROLLER_STATE_ACK on their command port 7001. The listener
// answers the terminals of Server's MRVT1 device list and ignores every other sender.
//
// It runs whenever an MRVT1 or MRVT2 polling thread runs; the polling control starts it
// after the notification thread and stops it by flag, shutting its socket (which ends the
// receive), and a join. It reads the MRVT1 device list without a lock: the list changes
// only while the polling, and with it this thread, is stopped.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/thread.h"
#include "prj/funct/udp_socket.h"

constexpr int MRVT1_EVNT_ALIVE_PORT = 7002;
constexpr int MRVT1_EVNT_ALIVE_LEN = 145;  // the receive buffer
// The local port the listener binds: 7002; tests point it at a free port first.
extern int MRVT1_EvntAlivePort;

extern UDP_SOCKET MRVT1_EvntAliveSock;
extern WorkerThread hThrd_MRVT1_EvntAlive;

// Creates the 7002 socket anew (bound on every local address) and starts the listener;
// true when the thread runs.
bool InitMRVT1_EvntAlive();
// Requests the stop (the socket is shut and closed, which ends the receive) and joins at
// most `ms`; false (logged) when the thread still runs.
bool StopMRVT1_EvntAlive(DWORD ms);
DWORD MRVT1_EvntAliveThrdFunct(WorkerThread& self);
// One datagram of l bytes from IP (network order): a controller-state event of a terminal
// of the list is acknowledged; anything else is dropped.
void MRVT1_EvntAliveDatagram(const BYTE* buff, int l, DWORD IP);
