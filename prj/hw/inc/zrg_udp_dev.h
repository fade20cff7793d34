// The ZRG family (turnstile controllers): its family object ZRG_UDP_Dev and its command
// layer over the UDP device frame: single commands, identifier write and delete, the
// current event with its acknowledgement, the pass mode.
//
// Every operation sends to the current default peer of ZRG_UDP_Dev.Sock (the device's
// IP_ADDR.Val, port 7001) and runs under the ZRG family lock that its caller holds, except
// SetPassMode, LockWriteID and LockDelID, which take the lock themselves. Each operation
// has its own request and reply buffers, so their counters run independently; the event
// request and its acknowledgement share one counter.
#pragma once

#include "dev.h"
#include "udp_dev_frame.h"

// Rows of ZRG_CmmndTbl.
enum ZRG_CMMND : int {
  ZRG_GET_SW_VER, ZRG_RESTART, ZRG_GET_MODEL_NUM, ZRG_SET_SN, ZRG_GET_SN, ZRG_RESET_PARAMS,
  ZRG_SET_IP_ADDR, ZRG_SET_IP_MASK, ZRG_SET_IP_GATEWAY, ZRG_GET_IP_ADDR, ZRG_GET_IP_MASK,
  ZRG_GET_IP_GATEWAY, ZRG_SET_RECV_SOCK_PORT, ZRG_SET_SEND_SOCK_PORT, ZRG_SET_DST_IP,
  ZRG_GET_RECV_SOCK_PORT, ZRG_GET_SEND_SOCK_PORT, ZRG_GET_DST_IP, ZRG_GET_CURR_EVNT,
  ZRG_GET_CURR_EVNT_ACK, ZRG_RESET_EVNTS, ZRG_SET_TIME, ZRG_GET_TIME, ZRG_GET_BATTERY_STATE,
  ZRG_SET_READER_FORMAT, ZRG_GET_READER_FORMAT, ZRG_WRITE_ID, ZRG_FIND_ID, ZRG_DEL_ID,
  ZRG_DEL_ALL_ID, ZRG_GET_ERR_BYTE, ZRG_CLEAR_ERR_BYTE, ZRG_SET_PASS_MODE, ZRG_GET_PASS_MODE,
  ZRG_SET_PASS_TIMEOUT, ZRG_GET_PASS_TIMEOUT, ZRG_SET_PASS_TIMEOUT_USER, ZRG_GET_PASS_TIMEOUT_USER,
  ZRG_SET_ADD_ZONE_ALARM_TIMEOUT, ZRG_GET_ADD_ZONE_ALARM_TIMEOUT, ZRG_SET_INDICATOR_TYPE,
  ZRG_GET_INDICATOR_TYPE, ZRG_OPEN_LOCK,
  NUM_OF_ZRG_CMMNDS
};
extern const T_CMMND ZRG_CmmndTbl[NUM_OF_ZRG_CMMNDS];

// Payload kinds of CmmndData: one byte, two bytes, four bytes, one byte then four bytes.
constexpr int ZRG_PAYLOAD_NONE = 255;

class _ZRG_UDP_DEV : public _UDP_DEV {
 public:
  static LONG cnt_ref;
  static HANDLE hDevMtx;

  _ZRG_UDP_DEV();
  ~_ZRG_UDP_DEV();
  _ZRG_UDP_DEV(const _ZRG_UDP_DEV&) = delete;
  _ZRG_UDP_DEV& operator=(const _ZRG_UDP_DEV&) = delete;

  // The command with one payload byte (255: none). The reply's bytes 16 to 19 (0 where the
  // reply has none) for status 0, 1 or 2; -1 on any failure or a status of 3 or more.
  LONG Cmmnd(int ind, DWORD SN, BYTE Data);
  // The command with a payload of kind 1, 2, 4 or 5 (null: none). The reply status 0, 1
  // or 2; -1 on any failure or a status of 3 or more.
  LONG CmmndData(int ind, DWORD SN, const void* pData, int kind);
  // True when the 4-byte identifier is in the device afterwards (found, or written).
  bool WriteID(DWORD SN, const BYTE* pID);
  // True when the device answered the delete (a refusal counts as done).
  bool DelID(DWORD SN, const BYTE* pID);
  // The event copy (overwritten by the next successful GetEvnt); null when there is no
  // event or the exchange went wrong after a reply; DEV_EVNT_NO_REPLY when no usable reply
  // came. The event is returned once its acknowledgement was sent, whatever the reply to
  // that: a device that kept the event hands it over again (the polling stores it once).
  T_DEV_EVNT* GetEvnt(DWORD SN);
  // GetEvnt in two steps: the fetch (the event left on the device; DEV_EVNT_NONE when the
  // device holds none) and the acknowledgement of the event fetched last (true when sent),
  // as the polling stores the event between.
  T_DEV_EVNT* FetchEvnt(DWORD SN);
  bool AckEvnt(DWORD SN);
  // Under the family lock, towards IP:7001: the pass mode {mode, 2}; true for status 0.
  bool SetPassMode(DWORD IP, DWORD SN, BYTE mode);
  // Under the family lock, towards IP:7001, without a prior find; true for status 0, 1, 2.
  bool LockWriteID(DWORD IP, DWORD SN, const BYTE* pID);
  bool LockDelID(DWORD IP, DWORD SN, const BYTE* pID);
};

extern _ZRG_UDP_DEV ZRG_UDP_Dev;

// Reply wait of every exchange (UDP_DEV_REPLY_WAIT_MS; tests shorten it).
extern DWORD ZrgReplyWaitMs;
