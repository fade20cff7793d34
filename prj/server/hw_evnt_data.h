// HW_EVNT_DATA: the 44-byte event record. Server's polling threads fill one per device event
// (and per poll a device left unanswered), StoreHW_Evnt stores it and pushes it unchanged in
// layout to every subscribed workstation's port 5003, and Wardesk's event receiver reads
// the same bytes. The structure is the wire image: little-endian, packed (EVNT_VALUE at +37
// is unaligned), so read and write its fields by name, never through member pointers.
#pragma once

#include <cstddef>
#include "platform/base/wintypes.h"
#include "prj/funct/udp_socket.h"

#pragma pack(push, 1)
struct HW_EVNT_DATA {
  DWORD Magic = MSSG_MAGIC;  // written by every producer, checked by no receiver
  BYTE D_TYPE = 0;           // DEV_TYPE of the device
  BYTE EVNT_GROUP = 0;       // group in the family's event table; 0 for an invalid event
  BYTE EVNT_TYPE = 0;        // type within the group
  BYTE EVNT_STATE = 0;       // the event's state byte, 0 when it has none
  DWORD T = 0;               // seconds since 1970 (device clock)
  DWORD ID_EVNT = 0;         // the device's number of the event
  DWORD ID_DEV = 0;          // iE of the device record (DEV_INFO.ID_DEV)
  DWORD SN = 0;              // the device's serial number
  DWORD ID_CARD = 0;         // card number, or the fingerprint record when IS_FP; 0 = none
  DWORD I_OBJ = 0;           // iAO of the device record (DEV_INFO.ID_AO)
  BYTE IS_HW_STATE = 0;      // 1: a state or fault event, not a passage
  BYTE IS_NO_REPLY = 0;      // 1: the device did not answer the poll (sent, never stored)
  BYTE IS_NA_PASS = 0;       // 1: a passage or an attempt that was not authorised
  BYTE IS_DB_ERR = 0;        // 1: the record is not in the database (set by StoreHW_Evnt)
  BYTE IS_PASS = 0;          // 0 none, 1/2 entry/exit request, 3/4 pass without id, 6/7 done
  DWORD EVNT_VALUE = 0;      // copied from some device events, device byte order; not stored
  BYTE IS_FP = 0;            // 1: ID_CARD holds a fingerprint record number
  BYTE Rsrv[2] = {0, 0};
};
#pragma pack(pop)

static_assert(sizeof(HW_EVNT_DATA) == 44 && alignof(HW_EVNT_DATA) == 1);
static_assert(offsetof(HW_EVNT_DATA, D_TYPE) == 4 && offsetof(HW_EVNT_DATA, EVNT_GROUP) == 5 &&
              offsetof(HW_EVNT_DATA, EVNT_TYPE) == 6 && offsetof(HW_EVNT_DATA, EVNT_STATE) == 7);
static_assert(offsetof(HW_EVNT_DATA, T) == 8 && offsetof(HW_EVNT_DATA, ID_EVNT) == 12 &&
              offsetof(HW_EVNT_DATA, ID_DEV) == 16 && offsetof(HW_EVNT_DATA, SN) == 20 &&
              offsetof(HW_EVNT_DATA, ID_CARD) == 24 && offsetof(HW_EVNT_DATA, I_OBJ) == 28);
static_assert(offsetof(HW_EVNT_DATA, IS_HW_STATE) == 32 && offsetof(HW_EVNT_DATA, IS_NO_REPLY) == 33 &&
              offsetof(HW_EVNT_DATA, IS_NA_PASS) == 34 && offsetof(HW_EVNT_DATA, IS_DB_ERR) == 35 &&
              offsetof(HW_EVNT_DATA, IS_PASS) == 36 && offsetof(HW_EVNT_DATA, EVNT_VALUE) == 37 &&
              offsetof(HW_EVNT_DATA, IS_FP) == 41 && offsetof(HW_EVNT_DATA, Rsrv) == 42);
