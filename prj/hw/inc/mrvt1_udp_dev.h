// The MRVT1 family (networked working-time terminals with a card reader): its family object
// MRVT1_UDP_Dev, its command table and its command layer over the shared exchange of
// udp_fam_dev.h: one-byte and data commands, the current event (a controller-state report
// is acknowledged with MRVT1_CONTROLLER_STATE_ACK and not handed on), card write and
// delete, and the terminal's clock.
//
// Every command operation takes the address of the terminal's pacing tick (LastCmdTick of
// its T_DEV_DATA_MRVT record) after the serial number, so commands to one terminal start
// at least 100 ms apart. Operations send to the current default peer of MRVT1_UDP_Dev.Sock
// under the MRVT1 lock of the caller, except LockWriteID and LockDelID. The family has one
// request frame and one reply buffer (one counter) for all its operations, zeroed at
// process start. The family socket is local port 7010.
//
// The clock travels as six bytes of local time: year - 2000, month 1-12, day, hour, minute,
// second; the callers hold it as 32-bit seconds since 1970, most significant byte first.
#pragma once

#include "dev.h"
#include "udp_fam_dev.h"

// Rows of MRVT1_CmmndTbl.
enum MRVT1_CMMND : int {
  MRVT1_GET_SW_VER, MRVT1_RESTART, MRVT1_GET_MODEL_NUM, MRVT1_SET_SN, MRVT1_GET_SN,
  MRVT1_RESET_PARAMS, MRVT1_SET_IP_ADDR, MRVT1_SET_IP_MASK, MRVT1_SET_IP_GATEWAY,
  MRVT1_GET_IP_ADDR, MRVT1_GET_IP_MASK, MRVT1_GET_IP_GATEWAY, MRVT1_SET_RECV_SOCK_PORT,
  MRVT1_SET_SEND_SOCK_PORT, MRVT1_SET_DST_IP, MRVT1_GET_RECV_SOCK_PORT,
  MRVT1_GET_SEND_SOCK_PORT, MRVT1_GET_DST_IP, MRVT1_GET_BATTERY_STATE, MRVT1_SET_TIME,
  MRVT1_GET_TIME, MRVT1_GET_ERR_BYTE, MRVT1_CLEAR_ERR_BYTE, MRVT1_GET_CURR_EVNT,
  MRVT1_GET_CURR_EVNT_ACK, MRVT1_RESET_EVNTS, MRVT1_SET_READER_FORMAT,
  MRVT1_GET_READER_FORMAT, MRVT1_CONTROLLER_STATE_ACK, MRVT1_WRITE_ID, MRVT1_FIND_ID,
  MRVT1_DEL_ID, MRVT1_DEL_ALL_ID, MRVT1_NOTIFY_WT_OK, MRVT1_NOTIFY_WT_ERR,
  MRVT1_SET_BEEPPER_MODE, MRVT1_GET_BEEPPER_MODE,
  NUM_OF_MRVT1_CMMNDS
};
static_assert(NUM_OF_MRVT1_CMMNDS == 37);
extern const T_CMMND MRVT1_CmmndTbl[NUM_OF_MRVT1_CMMNDS];
extern const T_UDP_FAM MRVT1_Fam;

// The six clock bytes of a terminal.
struct T_MRVT_TIME {
  BYTE Year;  // year - 2000
  BYTE Month;
  BYTE Day;
  BYTE Hour;
  BYTE Minute;
  BYTE Second;
};
static_assert(sizeof(T_MRVT_TIME) == 6);

// Terminal clock <-> seconds since 1970 held most significant byte first (the form of
// CheckDevTime); local time of the computer's zone.
DWORD MrvtTimeToDevTime(const T_MRVT_TIME& t);
bool MrvtTimeFromDevTime(DWORD devTime, T_MRVT_TIME* pT);

class _MRVT1_UDP_DEV : public _UDP_DEV {
 public:
  static LONG cnt_ref;
  static HANDLE hDevMtx;

  _MRVT1_UDP_DEV();
  ~_MRVT1_UDP_DEV();
  _MRVT1_UDP_DEV(const _MRVT1_UDP_DEV&) = delete;
  _MRVT1_UDP_DEV& operator=(const _MRVT1_UDP_DEV&) = delete;

  // As the PLX forms (plx_udp_dev.h), paced by *pTick; payload kinds 1, 2, 4, 5, 6, 129.
  LONG Cmmnd(int ind, DWORD SN, DWORD* pTick, BYTE Data);
  LONG CmmndData(int ind, DWORD SN, DWORD* pTick, const void* pData, int type);
  // Not paced. A controller-state report is acknowledged and gives null.
  T_DEV_EVNT* GetEvnt(DWORD SN);
  // GetEvnt in two steps: the fetch (the event left on the device; DEV_EVNT_NONE when the
  // device holds none) and the acknowledgement of the event fetched last (true when sent),
  // as the polling stores the event between.
  T_DEV_EVNT* FetchEvnt(DWORD SN);
  bool AckEvnt(DWORD SN);
  bool WriteID(DWORD SN, DWORD* pTick, const BYTE* pID);
  bool DelID(DWORD SN, DWORD* pTick, const BYTE* pID);
  // The terminal's clock, seconds since 1970 most significant byte first; -1 when the
  // exchange failed (an answer with status 1 or 2 is still read as a time).
  LONG GetTime(DWORD SN, DWORD* pTick);
  // Sets the clock from seconds since 1970 most significant byte first: 0, or -1 when the
  // exchange failed (status 1 or 2 give 0; callers read the clock back).
  LONG SetTime(DWORD SN, DWORD* pTick, DWORD devTime);
  bool LockWriteID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID);
  bool LockDelID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID);
};

extern _MRVT1_UDP_DEV MRVT1_UDP_Dev;

// The family's request frame and reply buffer.
T_UDP_FAM_BUFFS& MRVT1_Buffs();
