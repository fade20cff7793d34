// Hardware command service: the thread that serves UDP port 5004 (HW_CmdThrdFunct). A
// Wardesk on the server's computer takes over the device sockets through it
// (MSSG_TYPE_HW_CNFG), any workstation asks for a reload of the hardware configuration
// after saving it (MSSG_TYPE_UPDATE_CNFG_DATA, answered once the polling runs again) and
// the door and turnstile panel opens a QX or PLX door or a ZRG turnstile (MSSG_TYPE_OPEN).
//
// Requests are served only for a workstation that said HELLO from that address (a client
// slot holds it); others get DATA_EXCH_ERR_AUTH. The socket hand-over is further limited to
// requests from this computer's own addresses, and the descriptors go only to the process
// the request names, checked by the kernel's peer credentials (dev_sockets.h).
//
// Device commands take the family locks, as the polling threads and Wardesk do. A reload
// runs on this thread; while it stops and restarts the polling, no other request is served.
// The owner stops the thread by flag and by closing the socket (shut down first, which ends
// the receive), then joins.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/kernel/thread.h"
#include "prj/funct/udp_socket.h"
#include "srv_link.h"

// The port the hardware command socket binds: 5004; tests point it at a free port first.
extern int HW_CmdPort;
extern UDP_SOCKET HW_CmdSock;
extern WorkerThread hThrd_HW;

// The receive loop on pSock until the stop is requested.
DWORD HW_CmdThrdFunct(WorkerThread& self, UDP_SOCKET* pSock);
// One request of l bytes as the loop took it (checked by the link, then TakeSrvRequest:
// buff of SRV_RECV_BUFF_LEN bytes), answered on pSock from `local`, sealed for rq.
void HW_CmdRequest(UDP_SOCKET* pSock, BYTE* buff, int l, const sockaddr_in& from, DWORD local, const LINK_RQST& rq);

// Opens HW_CmdSock on HW_CmdPort (every local address) and starts hThrd_HW; false (logged)
// when the thread could not start.
bool StartHW_Cmd();
// Stops hThrd_HW (flag, socket shut and closed) and joins at most `ms`; false (logged)
// when it still runs (a reload in progress finishes first).
bool StopHW_Cmd(DWORD ms);

// The address (network order) is one of this computer's: loopback or an address of its
// network interfaces (as GetHostAddr found them).
bool IsLocalHostAddr(DWORD IP);

// The PLX door opening: under the PLX lock (LT_OPEN), towards IP:7001, the pass request
// without payload; true when the controller answered with status 0 and value 0.
bool PLX_UDP_SetPassRqstSign(DWORD IP, DWORD SN);
