// The MRVT2 command layer: the command table, the family object, the MRVT1 set of card and
// clock operations, and the fingerprint record operations with the scanner hand-over.
#include "mrvt2_udp_dev.h"

#include <cstring>
#include "log.h"
#include "platform/base/clock.h"

// Drives terminals that hold cards and fingerprint records, using one buffer set for all
// exchanges. A template is sent in numbered chunks to the terminal's buffer, then the scanner is
// claimed for the system, the record is stored under its number and the scanner is given back.
// Deleting and clearing records follow the same claim, change and return order through RqstScaner.
// These sequences contain long pauses, and the Lock methods and WriteFP hold the family mutex
// throughout. Rows are chosen by index, so their order must match the MRVT2_ constants.
const T_CMMND MRVT2_CmmndTbl[NUM_OF_MRVT2_CMMNDS] = {
    {"MRVT2_GET_SW_VER", 0x01, 0x01},
    {"MRVT2_RESTART", 0x01, 0x02},
    {"MRVT2_GET_MODEL_NUM", 0x01, 0x03},
    {"MRVT2_SET_SN", 0x03, 0x01},
    {"MRVT2_GET_SN", 0x03, 0x02},
    {"MRVT2_RESET_PARAMS", 0x03, 0x03},
    {"MRVT2_SET_IP_ADDR", 0x04, 0x01},
    {"MRVT2_SET_IP_MASK", 0x04, 0x02},
    {"MRVT2_SET_IP_GATEWAY", 0x04, 0x03},
    {"MRVT2_GET_IP_ADDR", 0x04, 0x04},
    {"MRVT2_GET_IP_MASK", 0x04, 0x05},
    {"MRVT2_GET_IP_GATEWAY", 0x04, 0x06},
    {"MRVT2_SET_RECV_SOCK_PORT", 0x05, 0x01},
    {"MRVT2_SET_SEND_SOCK_PORT", 0x05, 0x02},
    {"MRVT2_SET_DST_IP", 0x05, 0x03},
    {"MRVT2_GET_RECV_SOCK_PORT", 0x05, 0x04},
    {"MRVT2_GET_SEND_SOCK_PORT", 0x05, 0x05},
    {"MRVT2_GET_DST_IP", 0x05, 0x06},
    {"MRVT2_GET_BATTERY_STATE", 0x06, 0x01},
    {"MRVT2_SET_TIME", 0x07, 0x01},
    {"MRVT2_GET_TIME", 0x07, 0x02},
    {"MRVT2_GET_ERR_BYTE", 0x08, 0x01},
    {"MRVT2_CLEAR_ERR_BYTE", 0x08, 0x02},
    {"MRVT2_GET_CURR_EVNT", 0x09, 0x01},
    {"MRVT2_GET_CURR_EVNT_ACK", 0x09, 0x02},
    {"MRVT2_RESET_EVNTS", 0x09, 0x03},
    {"MRVT2_SET_READER_FORMAT", 0x0a, 0x01},
    {"MRVT2_GET_READER_FORMAT", 0x0a, 0x02},
    {"MRVT2_SET_BEEPPER_MODE", 0x0b, 0x01},
    {"MRVT2_GET_BEEPPER_MODE", 0x0b, 0x02},
    {"MRVT2_SET_SCANER_OWNER", 0x0c, 0x01},
    {"MRVT2_GET_SCANER_OWNER", 0x0c, 0x02},
    {"MRVT2_WR_FP_INTO_BUFF", 0x0c, 0x03},
    {"MRVT2_WR_FP_TO_DB", 0x0c, 0x04},
    {"MRVT2_DEL_FP_FROM_DB", 0x0c, 0x05},
    {"MRVT2_CLEAR_FP_DB", 0x0c, 0x06},
    {"MRVT2_GET_EMPTY_FP_REC", 0x0c, 0x07},
    {"MRVT2_GET_NUM_OF_FP_RECS", 0x0c, 0x08},
    {"MRVT2_GET_NUM_OF_BROKEN_FP_RECS", 0x0c, 0x09},
    {"MRVT2_SET_SLEEP_TIMEOUT", 0x0d, 0x01},
    {"MRVT2_GET_SLEEP_TIMEOUT", 0x0d, 0x02},
    {"MRVT2_WRITE_ID", 0x0e, 0x01},
    {"MRVT2_FIND_ID", 0x0e, 0x02},
    {"MRVT2_DEL_ID", 0x0e, 0x03},
    {"MRVT2_DEL_ALL_ID", 0x0e, 0x04},
    {"MRVT2_NOTIFY_WT_OK", 0x0f, 0x01},
    {"MRVT2_NOTIFY_WT_LATE", 0x0f, 0x02},
    {"MRVT2_NOTIFY_WT_LEAVE", 0x0f, 0x03},
};

// The -1 stands where MRVT1 names its CONTROLLER_STATE_ACK row; this table has no such row.
const T_UDP_FAM MRVT2_Fam = {
    MRVT2_CmmndTbl,
    NUM_OF_MRVT2_CMMNDS,
    true,  // paced terminal
    true,  // silence in the event fetch is logged
    false,
    MRVT2_GET_CURR_EVNT,
    MRVT2_GET_CURR_EVNT_ACK,
    -1,
    "Err. Get evnt: общая ошибка",
    "Err. Get evnt: %u",
};

namespace {
// Shared by commands, chunks and events, so each exchange replaces the previous reply.
T_UDP_FAM_BUFFS MRVT2_Frames;
T_DEV_EVNT MRVT2_Evnt{};

constexpr DWORD kFindWriteGapMs = 10;
constexpr DWORD kStartGapMs = 10;         // after pointing the socket at the terminal
constexpr DWORD kChunkGapMs = 10;
// With kOwnerRetryMs after each refusal, a terminal that keeps refusing costs 50 x 500 ms, 25
// seconds of waiting under the family lock.
constexpr int kOwnerTries = 50;           // the write's request for the scanner
constexpr DWORD kOwnerRetryMs = 500;
constexpr DWORD kBeforeStoreMs = 1500;
constexpr int kStoreTries = 3;
constexpr DWORD kStoreRetryMs = 300;
constexpr int kHandBackTries = 3;
constexpr DWORD kHandBackRetryMs = 50;
// RqstScaner skips the pause after its last try, so 15 refusals cost 14 x 50 = 700 ms of waiting.
constexpr int kScanerTries = 15;          // the delete's and the clear's request
constexpr DWORD kScanerRetryMs = 50;
constexpr DWORD kBeforeChangeMs = 1000;
constexpr DWORD kBeforeHandBackMs = 300;

// A record number travels high byte first.
void RecBytes(WORD rec, BYTE out[2]) {
  // Record 300 (0x012C) goes out as 01 2C.
  out[0] = static_cast<BYTE>(rec >> 8);
  out[1] = static_cast<BYTE>(rec & 0xFF);
}
}  // namespace

T_UDP_FAM_BUFFS& MRVT2_Buffs() { return MRVT2_Frames; }

// Cuts chunk k out of a template of MRVT2_FP_REC_LEN bytes. Zeroing first pads a short last chunk:
// if chunks held 128 bytes and the record 300, chunk 2 would start at 256, copy 44 bytes and leave
// 84 zeros. A k past the end copies nothing.
void Mrvt2FpChunk(const BYTE* pTmpl, int k, T_MRVT2_FP_CHUNK* pChunk) {
  std::memset(pChunk, 0, sizeof *pChunk);
  pChunk->Num = static_cast<BYTE>(k);
  const int from = k * MRVT2_FP_CHUNK_DATA;
  int n = MRVT2_FP_REC_LEN - from;
  if (n > MRVT2_FP_CHUNK_DATA) n = MRVT2_FP_CHUNK_DATA;
  if (n > 0) std::memcpy(pChunk->Data, pTmpl + from, static_cast<size_t>(n));
}

LONG _MRVT2_UDP_DEV::Cmmnd(int ind, DWORD SN, DWORD* pTick, BYTE Data) {
  return UdpFamCmmnd(*this, MRVT2_Fam, MRVT2_Frames, ind, SN, pTick, Data);
}

LONG _MRVT2_UDP_DEV::CmmndData(int ind, DWORD SN, DWORD* pTick, const void* pData, int type) {
  return UdpFamCmmndData(*this, MRVT2_Fam, MRVT2_Frames, ind, SN, pTick, pData, type);
}

T_DEV_EVNT* _MRVT2_UDP_DEV::GetEvnt(DWORD SN) { return UdpFamGetEvnt(*this, MRVT2_Fam, MRVT2_Frames, MRVT2_Evnt, SN); }
T_DEV_EVNT* _MRVT2_UDP_DEV::FetchEvnt(DWORD SN) { return UdpFamFetchEvnt(*this, MRVT2_Fam, MRVT2_Frames, MRVT2_Evnt, SN); }
bool _MRVT2_UDP_DEV::AckEvnt(DWORD SN) { return UdpFamAckEvnt(*this, MRVT2_Fam, MRVT2_Frames, SN); }

// A find answered with a nonzero status leads to the write, and then just status 0 counts as
// success. No answer to the find ends it without writing.
bool _MRVT2_UDP_DEV::WriteID(DWORD SN, DWORD* pTick, const BYTE* pID) {
  const LONG r = CmmndData(MRVT2_FIND_ID, SN, pTick, pID, UDP_FAM_KIND_4);
  if (r == -1) return false;
  if (r == 0) return true;  // the terminal holds it already
  Sleep(kFindWriteGapMs);
  return CmmndData(MRVT2_WRITE_ID, SN, pTick, pID, UDP_FAM_KIND_4) == 0;
}

bool _MRVT2_UDP_DEV::DelID(DWORD SN, DWORD* pTick, const BYTE* pID) {
  return CmmndData(MRVT2_DEL_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}

LONG _MRVT2_UDP_DEV::GetTime(DWORD SN, DWORD* pTick) {
  if (Cmmnd(MRVT2_GET_TIME, SN, pTick, UDP_FAM_NO_VAL) == -1) return -1;
  T_MRVT_TIME t;
  // Copied out at once, as the reply lives in the shared buffer set.
  std::memcpy(&t, MRVT2_Frames.Reply.Data, sizeof t);
  return static_cast<LONG>(MrvtTimeToDevTime(t));
}

LONG _MRVT2_UDP_DEV::SetTime(DWORD SN, DWORD* pTick, DWORD devTime) {
  T_MRVT_TIME t{};
  // A time that cannot be converted is refused here, before anything is sent.
  if (!MrvtTimeFromDevTime(devTime, &t)) return -1;
  return CmmndData(MRVT2_SET_TIME, SN, pTick, &t, UDP_FAM_KIND_6) == -1 ? -1 : 0;
}

// Skips the find and accepts any answered status, so true does not prove that the terminal took
// the card.
bool _MRVT2_UDP_DEV::LockWriteID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT2_UDP, LT_ADD_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(MRVT2_WRITE_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}

bool _MRVT2_UDP_DEV::LockDelID(DWORD IP, DWORD SN, DWORD* pTick, const BYTE* pID) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT2_UDP, LT_DEL_CARD);
  if (lock.State != 1) return false;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return CmmndData(MRVT2_DEL_ID, SN, pTick, pID, UDP_FAM_KIND_4) != -1;
}

// Claims the scanner for the system. Returns 0 when granted, 1 when all tries were refused and -1
// as soon as one gets no valid answer; the caller must hold the lock and have set the address.
LONG _MRVT2_UDP_DEV::RqstScaner(DWORD SN, DWORD* pTick) {
  const BYTE owner = MRVT2_SCANER_SYSTEM;
  for (int i = 0; i < kScanerTries; i++) {
    const LONG r = CmmndData(MRVT2_SET_SCANER_OWNER, SN, pTick, &owner, UDP_FAM_KIND_1);
    if (r == -1) return -1;
    if (r == 0) return 0;
    if (i + 1 < kScanerTries) Sleep(kScanerRetryMs);
  }
  return 1;
}

// Returns 0 when the record was stored, 1 when the terminal would not give up its scanner and -1
// for other failures. It keeps the lock for the whole sequence, so that no other holder of the
// family lock can redirect the socket or reuse the buffers between chunks.
LONG _MRVT2_UDP_DEV::WriteFP(DWORD IP, DWORD SN, DWORD* pTick, WORD rec, const BYTE* pTmpl) {
  if (pTmpl == nullptr) return -1;
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT2_UDP, LT_EVNTS);
  if (lock.State != 1) return -1;
  SetDstAddr(IP, DEV_CMMND_PORT);
  Sleep(kStartGapMs);

  for (int k = 0; k < MRVT2_FP_NUM_OF_CHUNKS; k++) {
    T_MRVT2_FP_CHUNK chunk;
    Mrvt2FpChunk(pTmpl, k, &chunk);
    // Chunks need status 0; one refusal or missing answer abandons the write before the scanner is
    // touched.
    if (CmmndData(MRVT2_WR_FP_INTO_BUFF, SN, pTick, &chunk, UDP_FAM_KIND_129) != 0) return -1;
    Sleep(kChunkGapMs);
  }

  const LONG owner = Cmmnd(MRVT2_GET_SCANER_OWNER, SN, pTick, UDP_FAM_NO_VAL);
  // The owner is in the low byte of the reply. A failed query gives -1, so 0xFF is what gets
  // compared.
  if ((owner & 0xFF) == MRVT2_SCANER_SYSTEM) {
    LOG_MSSG("MRVT2_CT_GET_SCANER_OWNER: 2");
  } else {
    const BYTE system = MRVT2_SCANER_SYSTEM;
    // Starts nonzero so that the loop is entered; 0 ends it.
    LONG r = 1;
    for (int i = 0; i < kOwnerTries && r != 0; i++) {
      r = CmmndData(MRVT2_SET_SCANER_OWNER, SN, pTick, &system, UDP_FAM_KIND_1);
      if (r == -1) return -1;
      if (r != 0) {
        LOG_MSSG("MRVT2_CT_SET_SCANER_OWNER 2: %i", i);
        Sleep(kOwnerRetryMs);
      }
    }
    if (r != 0) return 1;  // the terminal keeps its scanner; nothing to hand back
  }
  Sleep(kBeforeStoreMs);

  BYTE recBytes[2];
  RecBytes(rec, recBytes);
  LONG stored = -1;
  // Unlike the claim above, this repeats after a missing answer as well as after a refusal, up to
  // three times with 300 ms between.
  for (int i = 0; i < kStoreTries; i++) {
    stored = CmmndData(MRVT2_WR_FP_TO_DB, SN, pTick, recBytes, UDP_FAM_KIND_2);
    if (stored == 0) break;
    if (i + 1 < kStoreTries) Sleep(kStoreRetryMs);
  }

  // The scanner goes back to the terminal whether or not the record was stored.
  const BYTE terminal = MRVT2_SCANER_TERMINAL;
  LONG back = -1;
  for (int i = 0; i < kHandBackTries; i++) {
    back = CmmndData(MRVT2_SET_SCANER_OWNER, SN, pTick, &terminal, UDP_FAM_KIND_1);
    // A refusal is tried again, a missing answer is not.
    if (back == -1 || back == 0) break;
    LOG_MSSG("MRVT2_CT_SET_SCANER_OWNER 1: %i", i);
    Sleep(kHandBackRetryMs);
  }
  LOG_MSSG("%u | %u", static_cast<DWORD>(stored), static_cast<DWORD>(back));
  // The hand-back result is logged but does not change the outcome: a stored record reports 0 even
  // if the scanner was not returned.
  return stored == 0 ? 0 : -1;
}

// The result is -1 for no lock or no answer, otherwise a status. A 1 may come from the refused
// claim or from the delete itself.
LONG _MRVT2_UDP_DEV::LockDelFP(DWORD IP, DWORD SN, DWORD* pTick, WORD rec) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT2_UDP, LT_EVNTS);
  if (lock.State != 1) return -1;
  SetDstAddr(IP, DEV_CMMND_PORT);
  Sleep(kStartGapMs);
  const LONG got = RqstScaner(SN, pTick);
  if (got != 0) return got;
  Sleep(kBeforeChangeMs);
  BYTE recBytes[2];
  RecBytes(rec, recBytes);
  const LONG r = CmmndData(MRVT2_DEL_FP_FROM_DB, SN, pTick, recBytes, UDP_FAM_KIND_2);
  Sleep(kBeforeHandBackMs);
  const BYTE terminal = MRVT2_SCANER_TERMINAL;
  // Sent whatever the delete returned, and its own result is dropped so that r still tells how the
  // delete went.
  CmmndData(MRVT2_SET_SCANER_OWNER, SN, pTick, &terminal, UDP_FAM_KIND_1);
  return r;
}

// Needs the family lock held and the address already set, which LockClearFP_DB does before calling
// it. A failed claim returns before the clear is sent.
LONG _MRVT2_UDP_DEV::ClearFP_DB(DWORD SN, DWORD* pTick) {
  Sleep(kStartGapMs);
  const LONG got = RqstScaner(SN, pTick);
  if (got != 0) return got;
  Sleep(kBeforeChangeMs);
  const LONG r = CmmndData(MRVT2_CLEAR_FP_DB, SN, pTick, nullptr, 0);
  Sleep(kBeforeHandBackMs);
  const BYTE terminal = MRVT2_SCANER_TERMINAL;
  CmmndData(MRVT2_SET_SCANER_OWNER, SN, pTick, &terminal, UDP_FAM_KIND_1);
  return r;
}

LONG _MRVT2_UDP_DEV::LockClearFP_DB(DWORD IP, DWORD SN, DWORD* pTick) {
  cDevLock lock(hDevMtx, DEV_TYPE_MRVT2_UDP, LT_EVNTS);
  if (lock.State != 1) return -1;
  SetDstAddr(IP, DEV_CMMND_PORT);
  return ClearFP_DB(SN, pTick);
}
