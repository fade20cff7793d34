// The PLX family (networked door controllers): its family object PLX_UDP_Dev, its command
// table and its command layer over the shared exchange of udp_fam_dev.h: one-byte and data
// commands, the current event, and card write and delete.
//
// Every operation sends to the current default peer of PLX_UDP_Dev.Sock (the device's
// IP_ADDR.Val, port 7001) under the PLX family lock its caller holds, except LockWriteID and
// LockDelID, which take the lock themselves. Each of the three exchange operations has its
// own request and reply buffers (and counter), created zeroed on first use; the event fetch
// and its acknowledgement share one. The family socket is local port 7009.
#pragma once

#include "dev.h"
#include "udp_fam_dev.h"

// Rows of PLX_CmmndTbl.
enum PLX_CMMND : int {
  PLX_GET_SW_VER, PLX_RESTART, PLX_GET_MODEL_NUM, PLX_SET_SN, PLX_GET_SN, PLX_RESET_PARAMS,
  PLX_SET_IP_ADDR, PLX_SET_IP_MASK, PLX_SET_IP_GATEWAY, PLX_GET_IP_ADDR, PLX_GET_IP_MASK,
  PLX_GET_IP_GATEWAY, PLX_SET_RECV_SOCK_PORT, PLX_SET_SEND_SOCK_PORT, PLX_SET_DST_IP,
  PLX_GET_RECV_SOCK_PORT, PLX_GET_SEND_SOCK_PORT, PLX_GET_DST_IP, PLX_GET_CURR_EVNT,
  PLX_GET_CURR_EVNT_ACK, PLX_RESET_EVNTS, PLX_SET_TIME, PLX_GET_TIME, PLX_GET_BATTERY_STATE,
  PLX_SET_READER_FORMAT, PLX_GET_READER_FORMAT, PLX_WRITE_ID, PLX_FIND_ID, PLX_DEL_ID,
  PLX_DEL_ALL_ID, PLX_GET_ERR_BYTE, PLX_CLEAR_ERR_BYTE, PLX_SET_LOCK_TYPE, PLX_GET_LOCK_TYPE,
  PLX_SET_LOCK_OPEN_W_TIME, PLX_GET_LOCK_OPEN_W_TIME, PLX_SET_PASS_RQST_SIGN,
  PLX_SET_SENSOR_W_MODE, PLX_GET_SENSOR_W_MODE, PLX_SET_ALARM_TIMEOUT, PLX_GET_ALARM_TIMEOUT,
  PLX_SET_BEEPPER_W_MODE, PLX_GET_BEEPPER_W_MODE,
  NUM_OF_PLX_CMMNDS
};
static_assert(NUM_OF_PLX_CMMNDS == 43);
extern const T_CMMND PLX_CmmndTbl[NUM_OF_PLX_CMMNDS];
// What the exchange needs to know of the family.
extern const T_UDP_FAM PLX_Fam;

class _PLX_UDP_DEV : public _UDP_DEV {
 public:
  static LONG cnt_ref;
  static HANDLE hDevMtx;

  _PLX_UDP_DEV();
  ~_PLX_UDP_DEV();
  _PLX_UDP_DEV(const _PLX_UDP_DEV&) = delete;
  _PLX_UDP_DEV& operator=(const _PLX_UDP_DEV&) = delete;

  // The command with one value byte (UDP_FAM_NO_VAL: none): the reply's first four payload
  // bytes for status 0, 1 or 2; -1 otherwise.
  LONG Cmmnd(int ind, DWORD SN, BYTE Data);
  // The command with a payload of kind 1, 2, 4 or 5 (null or another kind: none): the
  // status 0, 1 or 2; -1 otherwise.
  LONG CmmndData(int ind, DWORD SN, const void* pData, int type);
  // The event copy (valid until the next GetEvnt), null, or DEV_EVNT_NO_REPLY.
  T_DEV_EVNT* GetEvnt(DWORD SN);
  // GetEvnt in two steps: the fetch (the event left on the device; DEV_EVNT_NONE when the
  // device holds none) and the acknowledgement of the event fetched last (true when sent),
  // as the polling stores the event between.
  T_DEV_EVNT* FetchEvnt(DWORD SN);
  bool AckEvnt(DWORD SN);
  // Makes sure the device holds the card (4 bytes, most significant first): true when it
  // already held it or the write succeeded.
  bool WriteID(DWORD SN, const BYTE* pID);
  // Deletes the card: true unless the exchange failed (a refusal counts as done).
  bool DelID(DWORD SN, const BYTE* pID);
  // Under the PLX lock, towards IP:7001, without a prior find: true unless the lock was not
  // obtained or the exchange failed.
  bool LockWriteID(DWORD IP, DWORD SN, const BYTE* pID);
  bool LockDelID(DWORD IP, DWORD SN, const BYTE* pID);
};

extern _PLX_UDP_DEV PLX_UDP_Dev;

// The static buffers of the three exchange operations (the reply payload of the last
// exchange stays there).
T_UDP_FAM_BUFFS& PLX_CmmndBuffs();
T_UDP_FAM_BUFFS& PLX_CmmndDataBuffs();
T_UDP_FAM_BUFFS& PLX_EvntBuffs();
