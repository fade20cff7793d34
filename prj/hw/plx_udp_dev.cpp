// The PLX command layer: the command table, the family object and its operations over the
// shared exchange of the UDP families.
#include "plx_udp_dev.h"

// Runs card, event and general commands for controllers that need no pacing, so no tick pointer is
// passed on. Unlike the MRVT families it keeps three buffer sets, for Cmmnd, for CmmndData and for
// events, so a command does not disturb the frames of a fetched event. Rows are picked by index
// and must stay in the order of the PLX_ constants; as two rows carry the same code pair, a row
// cannot be told from its code alone.
const T_CMMND PLX_CmmndTbl[NUM_OF_PLX_CMMNDS] = {
    {"PLX_GET_SW_VER", 0x01, 0x01},
    {"PLX_RESTART", 0x01, 0x02},
    {"PLX_GET_MODEL_NUM", 0x01, 0x03},
    {"PLX_SET_SN", 0x03, 0x01},
    {"PLX_GET_SN", 0x03, 0x02},
    {"PLX_RESET_PARAMS", 0x03, 0x03},
    {"PLX_SET_IP_ADDR", 0x04, 0x01},
    {"PLX_SET_IP_MASK", 0x04, 0x02},
    {"PLX_SET_IP_GATEWAY", 0x04, 0x03},
    {"PLX_GET_IP_ADDR", 0x04, 0x04},
    {"PLX_GET_IP_MASK", 0x04, 0x05},
    {"PLX_GET_IP_GATEWAY", 0x04, 0x06},
    {"PLX_SET_RECV_SOCK_PORT", 0x05, 0x01},
    {"PLX_SET_SEND_SOCK_PORT", 0x05, 0x02},
    {"PLX_SET_DST_IP", 0x05, 0x03},
    {"PLX_GET_RECV_SOCK_PORT", 0x05, 0x04},
    {"PLX_GET_SEND_SOCK_PORT", 0x05, 0x05},
    {"PLX_GET_DST_IP", 0x05, 0x06},
    {"PLX_GET_CURR_EVNT", 0x06, 0x01},
    {"PLX_GET_CURR_EVNT_ACK", 0x06, 0x02},
    {"PLX_RESET_EVNTS", 0x06, 0x03},
    {"PLX_SET_TIME", 0x07, 0x01},
    {"PLX_GET_TIME", 0x07, 0x02},
    {"PLX_GET_BATTERY_STATE", 0x08, 0x01},
    {"PLX_SET_READER_FORMAT", 0x09, 0x01},
    {"PLX_GET_READER_FORMAT", 0x09, 0x02},
    {"PLX_WRITE_ID", 0x0a, 0x01},
    {"PLX_FIND_ID", 0x0a, 0x02},
    {"PLX_DEL_ID", 0x0a, 0x03},
    {"PLX_DEL_ALL_ID", 0x0a, 0x04},
    {"PLX_GET_ERR_BYTE", 0x0b, 0x01},
    {"PLX_CLEAR_ERR_BYTE", 0x0b, 0x02},
    {"PLX_SET_LOCK_TYPE", 0x0c, 0x01},
    {"PLX_GET_LOCK_TYPE", 0x0c, 0x02},
    {"PLX_SET_LOCK_OPEN_W_TIME", 0x0c, 0x03},
    {"PLX_GET_LOCK_OPEN_W_TIME", 0x0c, 0x04},
    {"PLX_SET_PASS_RQST_SIGN", 0x0d, 0x01},
    {"PLX_SET_SENSOR_W_MODE", 0x0e, 0x01},
    {"PLX_GET_SENSOR_W_MODE", 0x0e, 0x02},
    {"PLX_SET_ALARM_TIMEOUT", 0x0e, 0x03},
    {"PLX_GET_ALARM_TIMEOUT", 0x0e, 0x04},
    {"PLX_SET_BEEPPER_W_MODE", 0x0f, 0x01},
    // The controllers in the field read the buzzer mode under the write's code and tell
    // the two apart by the missing payload, so the read keeps 0f.01.
    {"PLX_GET_BEEPPER_W_MODE", 0x0f, 0x01},
};

// Positional like the table rows: the flags and command rows must keep the field order of
// T_UDP_FAM.
const T_UDP_FAM PLX_Fam = {
    PLX_CmmndTbl,
    NUM_OF_PLX_CMMNDS,
    false,  // no pacing, payload kinds 1, 2, 4, 5
    false,  // silence in the event fetch is not logged
    true,   // an ack status of 3 and more is logged twice
    PLX_GET_CURR_EVNT,
    PLX_GET_CURR_EVNT_ACK,
    -1,
    "Err. PLX Get evnt: общая ошибка",
    "Err. PLX Get evnt: %u",
};

// A local static is built on first use, so the set is ready even when it is asked for during the
// construction of another global.
T_UDP_FAM_BUFFS& PLX_CmmndBuffs() {
  static T_UDP_FAM_BUFFS b;
  return b;
}
T_UDP_FAM_BUFFS& PLX_CmmndDataBuffs() {
  static T_UDP_FAM_BUFFS b;
  return b;
}
// Fetch and acknowledgement both work on this set; AckEvnt relies on being paired with the
// preceding FetchEvnt.
T_UDP_FAM_BUFFS& PLX_EvntBuffs() {
  static T_UDP_FAM_BUFFS b;
  return b;
}

namespace {
// One event object for the family: copy what must outlive the next fetch.
T_DEV_EVNT PLX_Evnt{};
}

LONG _PLX_UDP_DEV::Cmmnd(int ind, DWORD SN, BYTE Data) {
  return UdpFamCmmnd(*this, PLX_Fam, PLX_CmmndBuffs(), ind, SN, nullptr, Data);
}

// The kind must match what pData points to; a card number, for example, is four bytes sent as
// UDP_FAM_KIND_4.
LONG _PLX_UDP_DEV::CmmndData(int ind, DWORD SN, const void* pData, int type) {
  return UdpFamCmmndData(*this, PLX_Fam, PLX_CmmndDataBuffs(), ind, SN, nullptr, pData, type);
}

T_DEV_EVNT* _PLX_UDP_DEV::GetEvnt(DWORD SN) { return UdpFamGetEvnt(*this, PLX_Fam, PLX_EvntBuffs(), PLX_Evnt, SN); }
T_DEV_EVNT* _PLX_UDP_DEV::FetchEvnt(DWORD SN) { return UdpFamFetchEvnt(*this, PLX_Fam, PLX_EvntBuffs(), PLX_Evnt, SN); }
bool _PLX_UDP_DEV::AckEvnt(DWORD SN) { return UdpFamAckEvnt(*this, PLX_Fam, PLX_EvntBuffs(), SN); }

// The write follows a find with a nonzero status, without the pause the MRVT families make. Find 1
// and write 0 give true, find 1 and write 2 give false.
bool _PLX_UDP_DEV::WriteID(DWORD SN, const BYTE* pID) {
  const LONG r = CmmndData(PLX_FIND_ID, SN, pID, UDP_FAM_KIND_4);
  if (r == -1) return false;
  if (r == 0) return true;  // the device holds it already
  return CmmndData(PLX_WRITE_ID, SN, pID, UDP_FAM_KIND_4) == 0;
}

// A refused delete is also true; false means that no valid answer came.
bool _PLX_UDP_DEV::DelID(DWORD SN, const BYTE* pID) {
  return CmmndData(PLX_DEL_ID, SN, pID, UDP_FAM_KIND_4) != -1;
}

// No find comes first and any answered status is success, so a refused write returns true here but
// false from WriteID.
bool _PLX_UDP_DEV::LockWriteID(DWORD IP, DWORD SN, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_PLX_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(PLX_WRITE_ID, SN, pID, UDP_FAM_KIND_4) != -1;
}

bool _PLX_UDP_DEV::LockDelID(DWORD IP, DWORD SN, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_PLX_UDP, LT_DEL_CARD);
  if (lock.State != 1) return false;
  // Done after the lock is held, because the peer address belongs to the shared family object.
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(PLX_DEL_ID, SN, pID, UDP_FAM_KIND_4) != -1;
}
