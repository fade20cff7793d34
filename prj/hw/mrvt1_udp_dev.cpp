// The MRVT1 command layer: the command table, the family object and its operations over the
// shared exchange of the UDP families, and the terminal clock conversion MRVT2 shares.
#include "mrvt1_udp_dev.h"

#include <cstring>
#include "platform/base/clock.h"

// Wraps the shared UdpFam exchange for one terminal family: each method adds MRVT1_Fam and the
// single buffer set MRVT1_Frames, and the card and clock methods are built on Cmmnd and CmmndData.
// Commands are named by row index, so the row order here must match the MRVT1_ constants. The
// plain methods send to the address the socket already has and leave locking to the caller, while
// LockWriteID and LockDelID take the family mutex and set the address themselves.
const T_CMMND MRVT1_CmmndTbl[NUM_OF_MRVT1_CMMNDS] = {
    {"MRVT1_GET_SW_VER", 0x01, 0x01},
    {"MRVT1_RESTART", 0x01, 0x02},
    {"MRVT1_GET_MODEL_NUM", 0x01, 0x03},
    {"MRVT1_SET_SN", 0x03, 0x01},
    {"MRVT1_GET_SN", 0x03, 0x02},
    {"MRVT1_RESET_PARAMS", 0x03, 0x03},
    {"MRVT1_SET_IP_ADDR", 0x04, 0x01},
    {"MRVT1_SET_IP_MASK", 0x04, 0x02},
    {"MRVT1_SET_IP_GATEWAY", 0x04, 0x03},
    {"MRVT1_GET_IP_ADDR", 0x04, 0x04},
    {"MRVT1_GET_IP_MASK", 0x04, 0x05},
    {"MRVT1_GET_IP_GATEWAY", 0x04, 0x06},
    {"MRVT1_SET_RECV_SOCK_PORT", 0x05, 0x01},
    {"MRVT1_SET_SEND_SOCK_PORT", 0x05, 0x02},
    {"MRVT1_SET_DST_IP", 0x05, 0x03},
    {"MRVT1_GET_RECV_SOCK_PORT", 0x05, 0x04},
    {"MRVT1_GET_SEND_SOCK_PORT", 0x05, 0x05},
    {"MRVT1_GET_DST_IP", 0x05, 0x06},
    {"MRVT1_GET_BATTERY_STATE", 0x06, 0x01},
    {"MRVT1_SET_TIME", 0x07, 0x01},
    {"MRVT1_GET_TIME", 0x07, 0x02},
    {"MRVT1_GET_ERR_BYTE", 0x08, 0x01},
    {"MRVT1_CLEAR_ERR_BYTE", 0x08, 0x02},
    {"MRVT1_GET_CURR_EVNT", 0x09, 0x01},
    {"MRVT1_GET_CURR_EVNT_ACK", 0x09, 0x02},
    {"MRVT1_RESET_EVNTS", 0x09, 0x03},
    {"MRVT1_SET_READER_FORMAT", 0x0a, 0x01},
    {"MRVT1_GET_READER_FORMAT", 0x0a, 0x02},
    {"MRVT1_CONTROLLER_STATE_ACK", 0x0b, 0x01},
    {"MRVT1_WRITE_ID", 0x0c, 0x01},
    {"MRVT1_FIND_ID", 0x0c, 0x02},
    {"MRVT1_DEL_ID", 0x0c, 0x03},
    {"MRVT1_DEL_ALL_ID", 0x0c, 0x04},
    {"MRVT1_NOTIFY_WT_OK", 0x0d, 0x01},
    {"MRVT1_NOTIFY_WT_ERR", 0x0d, 0x02},
    {"MRVT1_SET_BEEPPER_MODE", 0x0e, 0x01},
    {"MRVT1_GET_BEEPPER_MODE", 0x0e, 0x02},
};

// Filled by position, so the values must follow the field order of T_UDP_FAM; swapping two of the
// neighbouring flags would still compile.
const T_UDP_FAM MRVT1_Fam = {
    MRVT1_CmmndTbl,
    NUM_OF_MRVT1_CMMNDS,
    true,   // paced terminal
    false,  // silence in the event fetch is not logged
    false,  // an ack status of 3 and more is logged once
    MRVT1_GET_CURR_EVNT,
    MRVT1_GET_CURR_EVNT_ACK,
    MRVT1_CONTROLLER_STATE_ACK,
    "Err. Get evnt: общая ошибка",
    "Err. Get evnt: %u",
};

namespace {
// Commands and the event path share this one set, so a reply must be read before the next exchange
// overwrites it.
T_UDP_FAM_BUFFS MRVT1_Frames;
T_DEV_EVNT MRVT1_Evnt{};

// The year travels as one byte counted from here: 24 means 2024, and the byte reaches up to 2255.
constexpr int kMrvtYearBase = 2000;
constexpr DWORD kFindWriteGapMs = 10;  // between the find and the write of a card
}  // namespace

T_UDP_FAM_BUFFS& MRVT1_Buffs() { return MRVT1_Frames; }

// The terminals keep local wall time without a zone; it is read back the way it was
// written (localtime), with the zone's daylight rule applied both ways so that a clock set
// in summer reads back unchanged.
DWORD MrvtTimeToDevTime(const T_MRVT_TIME& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(kMrvtYearBase + t.Year);
  st.wMonth = t.Month;
  st.wDay = t.Day;
  st.wHour = t.Hour;
  st.wMinute = t.Minute;
  st.wSecond = t.Second;
  const std::int64_t secs = MkTime64(st);
  // The seconds are cut to 32 bits and byte-swapped, as the device time has its bytes reversed:
  // 1700000000 (0x6553F100) becomes 0x00F15365.
  return __builtin_bswap32(static_cast<DWORD>(secs));
}

// Reverses MrvtTimeToDevTime. On failure it returns before the first write, so *pT keeps its old
// content.
bool MrvtTimeFromDevTime(DWORD devTime, T_MRVT_TIME* pT) {
  SYSTEMTIME st{};
  if (!LocalTime64(__builtin_bswap32(devTime), &st)) return false;
  pT->Year = static_cast<BYTE>(st.wYear - kMrvtYearBase);
  pT->Month = static_cast<BYTE>(st.wMonth);
  pT->Day = static_cast<BYTE>(st.wDay);
  pT->Hour = static_cast<BYTE>(st.wHour);
  pT->Minute = static_cast<BYTE>(st.wMinute);
  pT->Second = static_cast<BYTE>(st.wSecond);
  return true;
}

LONG _MRVT1_UDP_DEV::Cmmnd(int ind, DWORD SN, DWORD* pTick, BYTE Data) {
  return UdpFamCmmnd(*this, MRVT1_Fam, MRVT1_Frames, ind, SN, pTick, Data);
}

LONG _MRVT1_UDP_DEV::CmmndData(int ind, DWORD SN, DWORD* pTick, const void* pData, int type) {
  return UdpFamCmmndData(*this, MRVT1_Fam, MRVT1_Frames, ind, SN, pTick, pData, type);
}

T_DEV_EVNT* _MRVT1_UDP_DEV::GetEvnt(DWORD SN) { return UdpFamGetEvnt(*this, MRVT1_Fam, MRVT1_Frames, MRVT1_Evnt, SN); }
T_DEV_EVNT* _MRVT1_UDP_DEV::FetchEvnt(DWORD SN) { return UdpFamFetchEvnt(*this, MRVT1_Fam, MRVT1_Frames, MRVT1_Evnt, SN); }
bool _MRVT1_UDP_DEV::AckEvnt(DWORD SN) { return UdpFamAckEvnt(*this, MRVT1_Fam, MRVT1_Frames, SN); }

// Asks first and writes when the find is answered with a nonzero status. Find 1 then write 0 gives
// true; find 1 then write 1 gives false, because a refused write does not count here.
bool _MRVT1_UDP_DEV::WriteID(DWORD SN, DWORD* pTick, const BYTE* pID) {
  const LONG r = CmmndData(MRVT1_FIND_ID, SN, pTick, pID, UDP_FAM_KIND_4);
  if (r == -1) return false;
  if (r == 0) return true;  // the terminal holds it already
  Sleep(kFindWriteGapMs);
  return CmmndData(MRVT1_WRITE_ID, SN, pTick, pID, UDP_FAM_KIND_4) == 0;
}

bool _MRVT1_UDP_DEV::DelID(DWORD SN, DWORD* pTick, const BYTE* pID) {
  return CmmndData(MRVT1_DEL_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}

LONG _MRVT1_UDP_DEV::GetTime(DWORD SN, DWORD* pTick) {
  if (Cmmnd(MRVT1_GET_TIME, SN, pTick, UDP_FAM_NO_VAL) == -1) return -1;
  T_MRVT_TIME t;
  std::memcpy(&t, MRVT1_Frames.Reply.Data, sizeof t);
  // The swapped time can be negative as a LONG: 0x6553F180 seconds turns into 0x80F15365. Test the
  // result against -1, not for being below zero.
  return static_cast<LONG>(MrvtTimeToDevTime(t));
}

LONG _MRVT1_UDP_DEV::SetTime(DWORD SN, DWORD* pTick, DWORD devTime) {
  T_MRVT_TIME t{};
  if (!MrvtTimeFromDevTime(devTime, &t)) return -1;
  // Every answered status is folded into 0, so 0 says that the terminal replied, not that it
  // accepted the time.
  return CmmndData(MRVT1_SET_TIME, SN, pTick, &t, UDP_FAM_KIND_6) == -1 ? -1 : 0;
}

// Sends the write without a find and takes any answered status as success, which is looser than
// WriteID.
bool _MRVT1_UDP_DEV::LockWriteID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT1_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  // The peer address is shared by the whole family object, so it is changed under the lock and
  // stays changed after the return.
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(MRVT1_WRITE_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}

bool _MRVT1_UDP_DEV::LockDelID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT1_UDP, LT_DEL_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(MRVT1_DEL_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}
