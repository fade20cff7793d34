// The client-server message catalogue: the message types, the ports that carry them and the
// byte layout of every request and reply after the 8-byte MSSG_HDR. Wardesk builds the
// requests and reads the replies, Server the other way round; both include this header.
//
// Every layout is the wire image: little-endian, no padding (the structures are packed, so
// their alignment is 1). Take a message's header through `&m.Hdr` only when the message lies
// 4-byte aligned: a receive buffer declared alignas(4), or an object declared alignas(4).
//
// A reply is the request's own header with the result in Data and MssgLen set, sent back to
// the address and port the request came from (MakeReply); the one exception is the answer
// to a bad magic on port 5001, a fresh header.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/base/wintypes.h"
#include "prj/funct/udp_socket.h"
#include "prj/fps/fp_data.h"

// Ports on the server (requests) and on each workstation (the event push).
constexpr int SRV_DATA_EXCH_PORT = 5001;  // client protocol (Server's hThrd_DataExch)
constexpr int SRV_HW_CMD_PORT = 5004;     // hardware commands (Server's hThrd_HW)
constexpr int CL_EVNT_PORT = 5003;        // 44-byte event records to every subscribed client

// The size of the servers' receive buffers: no message is longer.
constexpr int SRV_RECV_BUFF_LEN = UDP_MAX_MSSG_LEN;

enum MSSG_TYPE : BYTE {
  MSSG_TYPE_PING = 0,
  MSSG_TYPE_HELLO = 1,
  MSSG_TYPE_BYE = 2,
  MSSG_TYPE_LOGIN = 3,
  MSSG_TYPE_LOGIN_RSLT = 4,
  MSSG_TYPE_LOGOUT = 5,
  MSSG_TYPE_RSLT = 6,
  MSSG_TYPE_HW_EVNTS = 7,
  MSSG_TYPE_HW_CNFG = 8,
  MSSG_TYPE_UPDATE_CNFG_DATA = 9,
  MSSG_TYPE_UPDATE_AOBJS = 10,
  MSSG_TYPE_EDIT_PASS_ZONES = 11,
  MSSG_TYPE_GET_DEV_LIST = 12,
  MSSG_TYPE_SAVE_DEV_LIST = 13,
  MSSG_TYPE_ADD_QX_DEV = 14,
  MSSG_TYPE_DEL_QX_DEV = 15,
  MSSG_TYPE_ADD_ZRG_DEV = 16,
  MSSG_TYPE_DEL_ZRG_DEV = 17,
  MSSG_TYPE_GET_ZRG_UDP_PARAMS = 18,
  MSSG_TYPE_SET_ZRG_UDP_PARAMS = 19,
  MSSG_TYPE_GET_QX_UDP_PARAMS = 20,
  MSSG_TYPE_SET_QX_UDP_PARAMS = 21,
  MSSG_TYPE_OPEN = 22,
  MSSG_TYPE_FILE_CHUNK = 23,
  MSSG_TYPE_DEL_PG = 24,
  MSSG_TYPE_ADD_PG = 25,
  MSSG_TYPE_DEL_P = 26,
  MSSG_TYPE_UPDATE_P_DATA = 27,
  MSSG_TYPE_UPDATE_WT_DATA = 28,
  MSSG_TYPE_UPDATE_PG_DATA = 29,
  MSSG_TYPE_DEL_CARD = 30,
  MSSG_TYPE_ADD_CARD = 31,
  MSSG_TYPE_DEL_FP = 32,
  MSSG_TYPE_ADD_FP = 33,
};
static_assert(MSSG_TYPE_ADD_FP + 1 == NUM_OF_MSSG_TYPES);

// The type names for the server's log, indexed by the type.
extern const char MssgTypeTxt[NUM_OF_MSSG_TYPES][32];

// The value of Data in every request.
constexpr BYTE MSSG_DATA_RQST = 255;

// ---- the layouts ------------------------------------------------------------------------

// Header-only messages (8 bytes): PING, BYE, HW_EVNTS, UPDATE_CNFG_DATA, and every 8-byte reply.
using MSSG_PING = MSSG_HDR;
using MSSG_BYE = MSSG_HDR;
using MSSG_HW_EVNTS = MSSG_HDR;
using MSSG_UPDATE_CNFG_DATA = MSSG_HDR;

constexpr int MSSG_HELLO_PATH_LEN = 261;  // the database path with its terminator
constexpr int W_SCHHEDULE_LEN = 250;      // the working-time schedule record
// FP_TMPL_LEN, the fingerprint enrolment template's length: that of the capture exchange.

#pragma pack(push, 1)

// HELLO: zeros after the header in the request; the reply carries the server's database path
// (8-bit, NUL-terminated) with Data 0, or the request unchanged with Data 4 (no free slot).
struct MSSG_HELLO {
  MSSG_HDR Hdr;
  char DB_Path[MSSG_HELLO_PATH_LEN];
};

// HW_CNFG (port 5004): hand the device sockets over to this Wardesk process.
struct MSSG_HW_CNFG {
  MSSG_HDR Hdr;
  DWORD ProcessId;
};

// OPEN (port 5004): open a door (QX 2, PLX 3) or a turnstile (ZRG 4).
struct MSSG_OPEN {
  MSSG_HDR Hdr;
  DWORD ID_DEV;   // the device's id in the configuration; not used by the server
  DWORD DevType;  // DEV_TYPE
  DWORD SN;       // serial number in device byte order (as the server's device lists hold it)
  BYTE Dir;       // turnstile: 1 entry, 2 exit
};

// UPDATE_P_DATA: a person was added or changed.
struct MSSG_UPDATE_P_DATA {
  MSSG_HDR Hdr;
  DWORD ID_P;       // STAFF.ID
  DWORD ID_PG;      // the person's group
  DWORD Rsrv1;      // not written, not read
  DWORD ID_Card;    // 0 = none
  DWORD ID_FP;      // fingerprint slot, 0 = none
  BYTE bNew;        // 1 new person, 0 an existing one changed
  BYTE Rsrv[96];
};

// UPDATE_WT_DATA: a schedule saved (ID_WT, schedule, bNew, ID_PG 0), assigned to a group
// (ID_WT, ID_PG) or removed from one (ID_WT 0, ID_PG).
struct MSSG_UPDATE_PG_WT_DATA {
  MSSG_HDR Hdr;
  DWORD ID_WT;   // WT.ID; 0 = no schedule
  DWORD ID_PG;   // 0 = the message is not about a group
  BYTE bNew;     // 1 = a new schedule
  BYTE W_Schedule[W_SCHHEDULE_LEN];  // W_SCHHEDULE, meaningful when a schedule is given
};

// UPDATE_PG_DATA: a group added (bAdd 1) or deleted (0).
struct MSSG_UPDATE_PG_DATA {
  MSSG_HDR Hdr;
  DWORD ID_PG;
  DWORD db_ID_PG_parent;
  BYTE bAdd;
  BYTE Rsrv[250];
};

// DEL_CARD and ADD_CARD: remove or write the card on the devices of the group's access points.
struct MSSG_DEL_CARD {
  MSSG_HDR Hdr;
  DWORD ID_P;
  DWORD ID_PG;
  DWORD ID_Card;  // host order
};
using MSSG_ADD_CARD = MSSG_DEL_CARD;

// DEL_FP: delete fingerprint record ID_FP from the terminals.
struct MSSG_DEL_FP {
  MSSG_HDR Hdr;
  DWORD ID_P;
  DWORD ID_PG;
  DWORD ID_FP;
};

// ADD_FP: write the template to the terminals under a slot the server assigns.
struct MSSG_ADD_FP {
  MSSG_HDR Hdr;
  DWORD ID_P;
  DWORD ID_PG;
  BYTE Tmpl[FP_TMPL_LEN];
};

// The 16-byte reply to ADD_FP (the busy reply is the bare 8-byte header instead).
struct MSSG_ADD_FP_RSLT {
  MSSG_HDR Hdr;
  DWORD ID_P;   // as sent
  DWORD ID_FP;  // the slot assigned (1 to 3000) when Data is 0, else 0
};

#pragma pack(pop)

static_assert(sizeof(MSSG_HELLO) == 269 && alignof(MSSG_HELLO) == 1);
static_assert(offsetof(MSSG_HELLO, DB_Path) == 8);
static_assert(sizeof(MSSG_HW_CNFG) == 12 && offsetof(MSSG_HW_CNFG, ProcessId) == 8);
static_assert(sizeof(MSSG_OPEN) == 21);
static_assert(offsetof(MSSG_OPEN, ID_DEV) == 8 && offsetof(MSSG_OPEN, DevType) == 12 &&
              offsetof(MSSG_OPEN, SN) == 16 && offsetof(MSSG_OPEN, Dir) == 20);
static_assert(sizeof(MSSG_UPDATE_P_DATA) == 125);
static_assert(offsetof(MSSG_UPDATE_P_DATA, ID_P) == 8 && offsetof(MSSG_UPDATE_P_DATA, ID_PG) == 12 &&
              offsetof(MSSG_UPDATE_P_DATA, Rsrv1) == 16 &&
              offsetof(MSSG_UPDATE_P_DATA, ID_Card) == 20 &&
              offsetof(MSSG_UPDATE_P_DATA, ID_FP) == 24 && offsetof(MSSG_UPDATE_P_DATA, bNew) == 28 &&
              offsetof(MSSG_UPDATE_P_DATA, Rsrv) == 29);
static_assert(sizeof(MSSG_UPDATE_PG_WT_DATA) == 267);
static_assert(offsetof(MSSG_UPDATE_PG_WT_DATA, ID_WT) == 8 &&
              offsetof(MSSG_UPDATE_PG_WT_DATA, ID_PG) == 12 &&
              offsetof(MSSG_UPDATE_PG_WT_DATA, bNew) == 16 &&
              offsetof(MSSG_UPDATE_PG_WT_DATA, W_Schedule) == 17);
static_assert(sizeof(MSSG_UPDATE_PG_DATA) == 267);
static_assert(offsetof(MSSG_UPDATE_PG_DATA, ID_PG) == 8 &&
              offsetof(MSSG_UPDATE_PG_DATA, db_ID_PG_parent) == 12 &&
              offsetof(MSSG_UPDATE_PG_DATA, bAdd) == 16 && offsetof(MSSG_UPDATE_PG_DATA, Rsrv) == 17);
static_assert(sizeof(MSSG_DEL_CARD) == 20 && offsetof(MSSG_DEL_CARD, ID_P) == 8 &&
              offsetof(MSSG_DEL_CARD, ID_PG) == 12 && offsetof(MSSG_DEL_CARD, ID_Card) == 16);
static_assert(sizeof(MSSG_DEL_FP) == 20 && offsetof(MSSG_DEL_FP, ID_FP) == 16);
static_assert(sizeof(MSSG_ADD_FP) == 514 && offsetof(MSSG_ADD_FP, ID_P) == 8 &&
              offsetof(MSSG_ADD_FP, ID_PG) == 12 && offsetof(MSSG_ADD_FP, Tmpl) == 16);
static_assert(sizeof(MSSG_ADD_FP_RSLT) == 16 && offsetof(MSSG_ADD_FP_RSLT, ID_P) == 8 &&
              offsetof(MSSG_ADD_FP_RSLT, ID_FP) == 12);

// ---- the catalogue ----------------------------------------------------------------------

// One row per type: the server port that serves it (0: reserved, sent and answered by
// nobody), the request's length and the length of its normal reply (0: no reply). A busy
// or refused reply is always 8 bytes.
struct T_MSSG_DESC {
  WORD Port;
  WORD RqstLen;
  WORD ReplyLen;
};
extern const T_MSSG_DESC MssgDesc[NUM_OF_MSSG_TYPES];

// The row of a type, or null for a type of 34 or more.
const T_MSSG_DESC* GetMssgDesc(unsigned type);

// A request header of that type and length (Data 255).
void InitMssg(MSSG_HDR* pHdr, BYTE type, WORD len);
// Turns the received request into its reply in place: the result into Data, the length.
void MakeReply(MSSG_HDR* pHdr, BYTE rslt, WORD len);

// How long a workstation waits for the reply to a request of that type, in seconds: the
// card writes and the fingerprint requests 30, every other request 20. Server carries out
// no request older than that (the workstation has told its user there was no reply).
constexpr int MSSG_RQST_WAIT_S = 20;
constexpr int MSSG_CARD_FP_WAIT_S = 30;
constexpr int MssgReplyWaitS(unsigned type) {
  return type == MSSG_TYPE_ADD_CARD || type == MSSG_TYPE_ADD_FP || type == MSSG_TYPE_DEL_FP ? MSSG_CARD_FP_WAIT_S
                                                                                              : MSSG_RQST_WAIT_S;
}
