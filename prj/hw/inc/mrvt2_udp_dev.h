// The MRVT2 family (networked working-time terminals with a card reader and a fingerprint
// scanner): its family object MRVT2_UDP_Dev, its command table and its command layer over
// the shared exchange of udp_fam_dev.h: the MRVT1 set of operations (cards, clock; see
// mrvt1_udp_dev.h) and the fingerprint store: writing a 498-byte template as a record,
// deleting a record, clearing the store, each with the hand-over of the scanner between
// terminal (owner 1) and system (owner 2).
//
// Pacing, buffers and locking as for MRVT1: one request frame and reply buffer for the
// family; every command operation takes the terminal's pacing tick. WriteFP, LockDelFP,
// LockClearFP_DB, LockWriteID and LockDelID take the MRVT2 lock themselves and point the
// socket at the terminal (port 7001); the others rely on their caller. A fingerprint write
// holds the lock for at least about 2 s, up to about 30 s when the terminal keeps the
// scanner. The family socket is local port 7011.
#pragma once

#include "dev.h"
#include "mrvt1_udp_dev.h"
#include "udp_fam_dev.h"

// Rows of MRVT2_CmmndTbl (0 to 27 as in MRVT1).
enum MRVT2_CMMND : int {
  MRVT2_GET_SW_VER, MRVT2_RESTART, MRVT2_GET_MODEL_NUM, MRVT2_SET_SN, MRVT2_GET_SN,
  MRVT2_RESET_PARAMS, MRVT2_SET_IP_ADDR, MRVT2_SET_IP_MASK, MRVT2_SET_IP_GATEWAY,
  MRVT2_GET_IP_ADDR, MRVT2_GET_IP_MASK, MRVT2_GET_IP_GATEWAY, MRVT2_SET_RECV_SOCK_PORT,
  MRVT2_SET_SEND_SOCK_PORT, MRVT2_SET_DST_IP, MRVT2_GET_RECV_SOCK_PORT,
  MRVT2_GET_SEND_SOCK_PORT, MRVT2_GET_DST_IP, MRVT2_GET_BATTERY_STATE, MRVT2_SET_TIME,
  MRVT2_GET_TIME, MRVT2_GET_ERR_BYTE, MRVT2_CLEAR_ERR_BYTE, MRVT2_GET_CURR_EVNT,
  MRVT2_GET_CURR_EVNT_ACK, MRVT2_RESET_EVNTS, MRVT2_SET_READER_FORMAT,
  MRVT2_GET_READER_FORMAT, MRVT2_SET_BEEPPER_MODE, MRVT2_GET_BEEPPER_MODE,
  MRVT2_SET_SCANER_OWNER, MRVT2_GET_SCANER_OWNER, MRVT2_WR_FP_INTO_BUFF, MRVT2_WR_FP_TO_DB,
  MRVT2_DEL_FP_FROM_DB, MRVT2_CLEAR_FP_DB, MRVT2_GET_EMPTY_FP_REC, MRVT2_GET_NUM_OF_FP_RECS,
  MRVT2_GET_NUM_OF_BROKEN_FP_RECS, MRVT2_SET_SLEEP_TIMEOUT, MRVT2_GET_SLEEP_TIMEOUT,
  MRVT2_WRITE_ID, MRVT2_FIND_ID, MRVT2_DEL_ID, MRVT2_DEL_ALL_ID, MRVT2_NOTIFY_WT_OK,
  MRVT2_NOTIFY_WT_LATE, MRVT2_NOTIFY_WT_LEAVE,
  NUM_OF_MRVT2_CMMNDS
};
static_assert(NUM_OF_MRVT2_CMMNDS == 48);
extern const T_CMMND MRVT2_CmmndTbl[NUM_OF_MRVT2_CMMNDS];
extern const T_UDP_FAM MRVT2_Fam;

// A fingerprint record: the enrolment template, sent in four chunks of a chunk number and
// 128 bytes (the last padded with zeros).
constexpr int MRVT2_FP_REC_LEN = 498;
constexpr int MRVT2_FP_CHUNK_DATA = 128;
constexpr int MRVT2_FP_NUM_OF_CHUNKS = 4;
struct T_MRVT2_FP_CHUNK {
  BYTE Num;
  BYTE Data[MRVT2_FP_CHUNK_DATA];
};
static_assert(sizeof(T_MRVT2_FP_CHUNK) == 129);
// Chunk k (0 to 3) of a template.
void Mrvt2FpChunk(const BYTE* pTmpl, int k, T_MRVT2_FP_CHUNK* pChunk);

// Scanner owners.
constexpr BYTE MRVT2_SCANER_TERMINAL = 1;
constexpr BYTE MRVT2_SCANER_SYSTEM = 2;

class _MRVT2_UDP_DEV : public _UDP_DEV {
 public:
  static LONG cnt_ref;
  static HANDLE hDevMtx;

  _MRVT2_UDP_DEV();
  ~_MRVT2_UDP_DEV();
  _MRVT2_UDP_DEV(const _MRVT2_UDP_DEV&) = delete;
  _MRVT2_UDP_DEV& operator=(const _MRVT2_UDP_DEV&) = delete;

  LONG Cmmnd(int ind, DWORD SN, DWORD* pTick, BYTE Data);
  LONG CmmndData(int ind, DWORD SN, DWORD* pTick, const void* pData, int type);
  T_DEV_EVNT* GetEvnt(DWORD SN);
  // GetEvnt in two steps: the fetch (the event left on the device; DEV_EVNT_NONE when the
  // device holds none) and the acknowledgement of the event fetched last (true when sent),
  // as the polling stores the event between.
  T_DEV_EVNT* FetchEvnt(DWORD SN);
  bool AckEvnt(DWORD SN);
  bool WriteID(DWORD SN, DWORD* pTick, const BYTE* pID);
  bool DelID(DWORD SN, DWORD* pTick, const BYTE* pID);
  LONG GetTime(DWORD SN, DWORD* pTick);
  LONG SetTime(DWORD SN, DWORD* pTick, DWORD devTime);
  bool LockWriteID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID);
  bool LockDelID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID);

  // Stores the template (MRVT2_FP_REC_LEN bytes) as record `rec`: 0 stored; 1 the terminal
  // did not give up the scanner; -1 any other failure.
  LONG WriteFP(DWORD IP, DWORD SN, DWORD* pTick, WORD rec, const BYTE* pTmpl);
  // Deletes record `rec`: the delete command's status (0, 1, 2); 1 when the terminal did
  // not give up the scanner; -1 on failure.
  LONG LockDelFP(DWORD IP, DWORD SN, DWORD* pTick, WORD rec);
  // ClearFP_DB under the lock; -1 when the lock was not obtained.
  LONG LockClearFP_DB(DWORD IP, DWORD SN, DWORD* pTick);
  // Clears the fingerprint store (the caller holds the lock and has pointed the socket):
  // the clear command's status, 1 when the scanner was not given, -1 on failure.
  LONG ClearFP_DB(DWORD SN, DWORD* pTick);

 private:
  // Up to 15 requests for the scanner, 50 ms apart: 0 held, 1 refused, -1 failed.
  LONG RqstScaner(DWORD SN, DWORD* pTick);
};

extern _MRVT2_UDP_DEV MRVT2_UDP_Dev;

T_UDP_FAM_BUFFS& MRVT2_Buffs();
