// The QX protocol core (command table, frame codec) and the QX operations over a serial
// line. QX_RS485_Dev is a global of dev_globals.cpp.
#include "qx_dev.h"

#include <cstring>
#include "dbg_assert.h"
#include "log.h"

// Builds, sends and checks hex text frames for controllers sharing a serial line. MakeFrame fills
// Rqst and Rqst_ASCII, Exchange sends the text and reads lines until one matches the request, and
// DecodeReply turns that line back into bytes in Reply. All operations share these buffers and
// CmmndInd, so each result must be taken from Reply before the next command, and calls on one
// object must not overlap. CmmndInd is set before each exchange because ReportStatus uses it to
// name the command. Row order must match the QX_ constants.
const T_CMMND QX_CmmndTbl[NUM_OF_QX_CMMNDS] = {
    {"QX_GET_SW_VER", 0x01, 0x01},
    {"QX_RESTART", 0x01, 0x02},
    {"QX_GET_MODEL_NUM", 0x01, 0x03},
    {"QX_SET_SN", 0x03, 0x01},
    {"QX_GET_SN", 0x03, 0x02},
    {"QX_RESET_PARAMS", 0x03, 0x03},
    {"QX_MASTER_WRITE_MASTER_ID", 0x04, 0x01},
    {"QX_MASTER_FIND_MASTER_ID", 0x04, 0x02},
    {"QX_MASTER_DEL_MASTER_ID", 0x04, 0x03},
    {"QX_MASTER_SET_MASTER_ID_BYTES_NUM", 0x04, 0x04},
    {"QX_MASTER_GET_MASTER_ID_BYTES_NUM", 0x04, 0x05},
    {"QX_MASTER_DEL_ALL_MASTER_ID", 0x04, 0x06},
    {"QX_BLOCKING_WRITE_BLOCKING_ID", 0x05, 0x01},
    {"QX_BLOCKING_FIND_BLOCKING_ID", 0x05, 0x02},
    {"QX_BLOCKING_DEL_BLOCKING_ID", 0x05, 0x03},
    {"QX_BLOCKING_SET_BLOCKING_ID_BYTES_NUM", 0x05, 0x04},
    {"QX_BLOCKING_GET_BLOCKING_ID_BYTES_NUM", 0x05, 0x05},
    {"QX_BLOCKING_DEL_ALL_BLOCKING_ID", 0x05, 0x06},
    {"QX_USER_WRITE_USER_ID", 0x06, 0x01},
    {"QX_USER_FIND_USER_ID", 0x06, 0x02},
    {"QX_USER_DEL_USER_ID", 0x06, 0x03},
    {"QX_USER_SET_USER_ID_BYTES_NUM", 0x06, 0x04},
    {"QX_USER_GET_USER_ID_BYTES_NUM", 0x06, 0x05},
    {"QX_USER_DEL_ALL_USER_ID", 0x06, 0x06},
    {"QX_USER_SET_USER_W_TABLE", 0x06, 0x07},
    {"QX_USER_GET_USER_W_TABLE", 0x06, 0x08},
    {"QX_GET_CURR_EVNT", 0x07, 0x01},
    {"QX_GET_CURR_EVNT_ACK", 0x07, 0x02},
    {"QX_RESET_EVNTS", 0x07, 0x03},
    {"QX_SET_TIME", 0x08, 0x01},
    {"QX_GET_TIME", 0x08, 0x02},
    {"QX_SET_LOCK_MODE", 0x09, 0x01},
    {"QX_GET_LOCK_MODE", 0x09, 0x02},
    {"QX_SET_LOCK_W_TIME", 0x09, 0x03},
    {"QX_GET_LOCK_W_TIME", 0x09, 0x04},
    {"QX_SET_ANTI_PASS_BACK_MODE", 0x0a, 0x01},
    {"QX_GET_ANTI_PASS_BACK_MODE", 0x0a, 0x02},
    {"QX_GET_BATTERY_STATE", 0x0b, 0x01},
    {"QX_PASS_RQST", 0x0c, 0x01},
    {"QX_SET_READER_FORMAT", 0x0d, 0x01},
    {"QX_GET_READER_FORMAT", 0x0d, 0x02},
    {"QX_SET_CONTROLLER_MODE", 0x0e, 0x01},
    {"QX_GET_CONTROLLER_MODE", 0x0e, 0x02},
    {"QX_SET_GROUP_MODE", 0x0f, 0x01},
    {"QX_SET_TIME_TABLE_STATE", 0x10, 0x01},
    {"QX_GET_TIME_TABLE_STATE", 0x10, 0x02},
    {"QX_SET_TIME_TABLE_INTERVAL_T", 0x10, 0x03},
    {"QX_GET_TIME_TABLE_INTERVAL_T", 0x10, 0x04},
    {"QX_SET_TIME_TABLE_INTERVAL_STATE", 0x10, 0x05},
    {"QX_GET_TIME_TABLE_INTERVAL_STATE", 0x10, 0x06},
    {"QX_SET_TIME_TABLE_HOLIDAYS_ON", 0x10, 0x07},
    {"QX_GET_TIME_TABLE_HOLIDAYS_ON", 0x10, 0x08},
    {"QX_SET_TIME_TABLE_HOLIDAY_DATE", 0x10, 0x09},
    {"QX_GET_TIME_TABLE_HOLIDAY_DATE", 0x10, 0x0a},
    {"QX_SET_TIME_TABLE_INCL_HOLIDAYS", 0x10, 0x0b},
    {"QX_GET_TIME_TABLE_INCL_HOLIDAYS", 0x10, 0x0c},
    {"QX_RESET_TIME_TABLE", 0x10, 0x0d},
};

// GetEvnt returns the address of this object, so the next fetched event overwrites it.
T_DEV_EVNT QX_Evnt{};

namespace {

// Address, checksum, a fixed 0x01, two command bytes and a last byte that is 0 in requests and the
// status in replies. Data starts at byte 6.
constexpr int kFrameHdr = 6;
constexpr int kEvntLen = 32;
// Lines read for one request before giving up on refused ones.
constexpr int kMaxReplyLines = 4;

int HexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// ---- codec -------------------------------------------------------------------------------

void CheckSum(const BYTE* pData, int count, BYTE* pCS) {
  // The result is the value that brings the byte sum to 0 modulo 256. For 01 00 01 01 01 00 the
  // sum is 4 and the checksum 0xFC.
  BYTE sum = 0;
  for (int i = 0; i < count; i++) sum = static_cast<BYTE>(sum + pData[i]);
  *pCS = static_cast<BYTE>(0x100 - sum);
}

// Two characters per byte, high half first: 0xA7 becomes "A7". No terminator is written, and pOut
// needs room for 2 * count characters.
void MakeASCII(const BYTE* pData, int count, char* pOut) {
  static const char digits[] = "0123456789ABCDEF";
  for (int i = 0; i < count; i++) {
    pOut[2 * i] = digits[pData[i] >> 4];
    pOut[2 * i + 1] = digits[pData[i] & 0x0F];
  }
}

// On entry *pCount is the size of pOut, on return the number of whole bytes decoded. An odd length
// is logged but still decoded.
void MakeBytes(const char* pText, int DataLen_ASCII, BYTE* pOut, int* pCount) {
  if ((DataLen_ASCII & 1) != 0) {
    DBG_ASSERT((DataLen_ASCII & 1) == 0);
    LOG_MSSG("((DataLen_ASCII & 1) != 0): %i", DataLen_ASCII);
  }
  // The capacity must be saved before *pCount is reset to serve as the counter. All of pOut is
  // cleared, not just the part that gets filled.
  const int cap = *pCount > 0 ? *pCount : 0;
  std::memset(pOut, 0, static_cast<size_t>(cap));
  *pCount = 0;
  for (int i = 0; i < DataLen_ASCII; i++) {
    int nib = HexNibble(pText[i]);
    // One character that is not a hex digit voids the whole text: the count drops to 0, though
    // pOut may hold bytes decoded before it.
    if (nib < 0) {
      *pCount = 0;
      return;
    }
    int pos = *pCount;
    if (pos >= cap) return;  // the output is full: the rest cannot be kept
    // Even positions set the high half, odd ones add the low half and count the byte. "A7F" gives
    // a count of 1, with 0xF0 left uncounted in the second byte.
    if ((i & 1) == 0) {
      pOut[pos] = static_cast<BYTE>(nib << 4);
    } else {
      pOut[pos] = static_cast<BYTE>(pOut[pos] + nib);
      (*pCount)++;
    }
  }
}

// ---- the core ----------------------------------------------------------------------------

_QX_DEV::_QX_DEV()
    : Reply_ASCII{}, Reply{}, ReplyLen_ASCII(0), ReplyLen(0), Rqst_ASCII{}, Rqst{}, CmmndInd(0) {}

// Returns the number of characters to send, or 0 when the command index or length is out of range,
// which Exchange then reports as -2.
int _QX_DEV::MakeFrame(int ind, BYTE addr, const BYTE* pPayload, int len) {
  if (pPayload == nullptr) len = 0;
  if (ind < 0 || ind >= NUM_OF_QX_CMMNDS || len < 0 || len > QX_MAX_PAYLOAD) {
    LOG_MSSG("MakeFrame: command %i with %i payload bytes refused", ind, len);
    return 0;
  }
  // Drops the previous reply, so that its length cannot be taken for an answer to this request.
  ReplyLen = 0;
  Reply[0] = 0;
  Rqst[0] = QX_STX;
  Rqst_ASCII[0] = QX_STX;
  // Skips the start mark, so frame byte n is Rqst[n + 1]; ReplyAnswersRqst depends on this shift.
  BYTE* f = Rqst + 1;
  f[0] = addr;
  f[1] = 0;
  f[2] = 0x01;
  f[3] = QX_CmmndTbl[ind].Cmd1;
  f[4] = QX_CmmndTbl[ind].Cmd2;
  f[5] = 0;
  if (len > 0) std::memcpy(f + kFrameHdr, pPayload, static_cast<size_t>(len));
  const int frameLen = kFrameHdr + len;
  // Runs while the checksum byte is still 0 and before the text is made. Changing a frame byte
  // after this point would leave the checksum wrong.
  CheckSum(f, frameLen, &f[1]);
  MakeASCII(f, frameLen, reinterpret_cast<char*>(Rqst_ASCII + 1));
  Rqst[1 + frameLen] = QX_ETX;
  Rqst_ASCII[1 + 2 * frameLen] = QX_ETX;
  // Two marks plus two characters for each of the 6 + len bytes: 14 without payload, 22 with a
  // four-byte identifier.
  return 14 + 2 * len;
}

bool _QX_DEV::DecodeReply() {
  const int n = ReplyLen_ASCII;
  // The upper limit keeps one place free for the terminating zero written below.
  if (n <= 0 || n >= static_cast<int>(sizeof Reply_ASCII)) {
    ReplyLen = 0;
    return false;
  }
  Reply_ASCII[n] = 0;
  if (n < 2 || Reply_ASCII[0] != QX_STX || Reply_ASCII[n - 1] != QX_ETX) {
    ReplyLen = 0;
    return false;
  }
  int count = sizeof Reply;
  // True from here vouches for the start and end marks alone. Bad hex text leaves ReplyLen at 0,
  // which ReplyAnswersRqst turns away. As MakeBytes clears all of Reply, data bytes that a short
  // reply lacks read as 0.
  MakeBytes(reinterpret_cast<const char*>(Reply_ASCII + 1), n - 2, Reply, &count);
  ReplyLen = count;
  return true;
}

int _QX_DEV::ReportStatus() {
  const int status = Reply[5];
  if (status != 0) {
    // An index outside the table falls back to row 0, so the log line never reads past the table.
    const int ind = CmmndInd >= 0 && CmmndInd < NUM_OF_QX_CMMNDS ? CmmndInd : 0;
    LOG_MSSG("Err. cmmnd status: %i", status);
    LOG_MSSG("Err. %s   cmmnd status: %i", QX_CmmndTbl[ind].Name, status);
    {
      LogLocker hold;
      LogHexDump(Reply, ReplyLen);
    }
    // Cleared after the dump, which still needs the length.
    ReplyLen = 0;
  }
  return status;
}

// Works on what Reply_ASCII and ReplyLen_ASCII already hold and reads nothing itself. Returns -1
// for a badly framed reply, otherwise the status.
int _QX_DEV::ParseReply() {
  if (!DecodeReply()) {
    LOG_MSSG("Err. wrong cmmnd tag");
    return -1;
  }
  return ReportStatus();
}

// Compares address and both command bytes. Request indexes are one higher because Rqst begins with
// the start mark and Reply does not.
bool _QX_DEV::ReplyAnswersRqst() const {
  return ReplyLen >= kFrameHdr && Reply[0] == Rqst[1] && Reply[3] == Rqst[4] && Reply[4] == Rqst[5];
}

DWORD _QX_DEV::ReplyData32() const {
  // Low byte first: 01 02 00 00 gives 513.
  return static_cast<DWORD>(Reply[6]) | (static_cast<DWORD>(Reply[7]) << 8) | (static_cast<DWORD>(Reply[8]) << 16) |
         (static_cast<DWORD>(Reply[9]) << 24);
}

int _QX_DEV::MakeTimeTableOn(BYTE addr) {
  // The state is 1 for on and 2 for off. This just builds the frame; TimeTableOn sends it.
  const BYTE on = 1;
  return MakeFrame(QX_SET_TIME_TABLE_STATE, addr, &on, 1);
}

int _QX_DEV::MakeTimeTableOff(BYTE addr) {
  const BYTE off = 2;
  return MakeFrame(QX_SET_TIME_TABLE_STATE, addr, &off, 1);
}

// ---- over the serial line ----------------------------------------------------------------

int _QX_RS485_DEV::Exchange(int len, bool logUnframed, bool reportStatus) {
  // Result codes: -2 when sending or reading failed or no line matched, -1 when a line was badly
  // framed, otherwise the status byte, 0 to 255, which cannot collide with them.
  if (len <= 0 || !ComPort.WriteComm(Rqst_ASCII, static_cast<DWORD>(len))) return -2;
  // The request is sent once; the loop reads further lines, so late replies of other commands are
  // used up without repeating the command.
  for (int line = 0; line < kMaxReplyLines; line++) {
    ReplyLen_ASCII = ComPort.ReadLineAsynch(Reply_ASCII, QX_MAX_REPLY_ASCII);
    if (ReplyLen_ASCII <= 0) return -2;
    if (!DecodeReply()) {
      if (logUnframed) LOG_MSSG("Err. wrong cmmnd tag");
      return -1;
    }
    // Without reportStatus a nonzero status is returned unlogged and ReplyLen is kept.
    if (ReplyAnswersRqst()) return reportStatus ? ReportStatus() : Reply[5];
    // Another controller's or another command's reply (a late one): not this answer.
    LOG_MSSG("Err. reply refused: %i bytes, addr %u, cmmnd 0x%02X 0x%02X for addr %u, cmmnd 0x%02X 0x%02X",
             ReplyLen, Reply[0], Reply[3], Reply[4], Rqst[1], Rqst[4], Rqst[5]);
    ReplyLen = 0;
  }
  return -2;
}

LONG _QX_RS485_DEV::Cmmnd(int ind, BYTE addr) {
  CmmndInd = ind;
  std::memset(Reply + kFrameHdr, 0, 4);
  int r = Exchange(MakeFrame(ind, addr, nullptr, 0), true, true);
  // Yields the four data bytes, not the status; a failed exchange gives -1. Use CmmndData where
  // the status matters.
  return r < 0 ? -1 : static_cast<LONG>(ReplyData32());
}

LONG _QX_RS485_DEV::CmmndData(int ind, BYTE addr, const BYTE* pPayload, int len) {
  CmmndInd = ind;
  std::memset(Reply + kFrameHdr, 0, 4);
  int r = Exchange(MakeFrame(ind, addr, pPayload, len), true, true);
  // Both failure codes become -1; an answered command returns its status, 0 for accepted.
  return r < 0 ? -1 : r;
}

bool _QX_RS485_DEV::WriteUserID(BYTE addr, const BYTE* pID) {
  return CmmndData(QX_USER_WRITE_USER_ID, addr, pID, 4) == 0;
}

// A refusal counts as done, whereas WriteUserID insists on status 0.
bool _QX_RS485_DEV::DelUserID(BYTE addr, const BYTE* pID) { return CmmndData(QX_USER_DEL_USER_ID, addr, pID, 4) != -1; }

bool _QX_RS485_DEV::PassRqst(BYTE addr) {
  const BYTE kind = 4;
  return CmmndData(QX_PASS_RQST, addr, &kind, 1) == 0;
}

// Null when the exchange failed, the status was nonzero or the acknowledgement got no valid reply.
// The fetch itself logs neither a bad frame nor a nonzero status.
T_DEV_EVNT* _QX_RS485_DEV::GetEvnt(BYTE addr) {
  CmmndInd = QX_GET_CURR_EVNT;
  std::memset(Reply + kFrameHdr, 0, kEvntLen);
  if (Exchange(MakeFrame(QX_GET_CURR_EVNT, addr, nullptr, 0), false, false) != 0) return nullptr;
  // Must precede the acknowledgement, whose own reply overwrites Reply.
  std::memcpy(QX_Evnt.Bytes, Reply + kFrameHdr, kEvntLen);
  // The controller deletes the event only when told that it was taken.
  if (Cmmnd(QX_GET_CURR_EVNT_ACK, addr) == -1) return nullptr;
  return &QX_Evnt;
}

bool _QX_RS485_DEV::TimeTableOn(BYTE addr) {
  CmmndInd = QX_SET_TIME_TABLE_STATE;
  return Exchange(MakeTimeTableOn(addr), true, true) == 0;
}

bool _QX_RS485_DEV::TimeTableOff(BYTE addr) {
  CmmndInd = QX_SET_TIME_TABLE_STATE;
  return Exchange(MakeTimeTableOff(addr), true, true) == 0;
}

// Like CmmndData, but keeps -1 and -2 apart and leaves the answer in Reply for the caller to read.
int _QX_RS485_DEV::Step(int ind, BYTE addr, const BYTE* pPayload, int len) {
  CmmndInd = ind;
  std::memset(Reply + kFrameHdr, 0, 4);
  return Exchange(MakeFrame(ind, addr, pPayload, len), true, true);
}

// Reads an interval in three requests: T0, T1, then the state. State stays 0xFF until the last one
// succeeds, so that value marks an interval that was not read completely.
bool _QX_RS485_DEV::GetTimeTableInterval(BYTE addr, BYTE tbl, int day, int interval, T_QX_TT_INTERVAL* pOut) {
  pOut->State = 0xFF;
  const BYTE wday = QX_WireDay(day);
  const BYTE iv = static_cast<BYTE>(interval);
  // The fourth byte selects the time: 0 for T0, 1 for T1.
  const BYTE t0[4] = {tbl, wday, iv, 0};
  if (Step(QX_GET_TIME_TABLE_INTERVAL_T, addr, t0, 4) != 0) return false;
  // Taken now, because the next Step clears and refills Reply.
  pOut->T0[0] = Reply[6];
  pOut->T0[1] = Reply[7];
  const BYTE t1[4] = {tbl, wday, iv, 1};
  if (Step(QX_GET_TIME_TABLE_INTERVAL_T, addr, t1, 4) != 0) return false;
  pOut->T1[0] = Reply[6];
  pOut->T1[1] = Reply[7];
  const BYTE st[3] = {tbl, wday, iv};
  if (Step(QX_GET_TIME_TABLE_INTERVAL_STATE, addr, st, 3) != 0) return false;
  pOut->State = Reply[6];
  return true;
}

bool _QX_RS485_DEV::GetTimeTableDay(BYTE addr, BYTE tbl, int day, T_QX_TT_DAY* pOut) {
  // Both are marked up front, since a failure in the first interval skips the second call.
  pOut->Interval[0].State = 0xFF;
  pOut->Interval[1].State = 0xFF;
  return GetTimeTableInterval(addr, tbl, day, 0, &pOut->Interval[0]) &&
         GetTimeTableInterval(addr, tbl, day, 1, &pOut->Interval[1]);
}

bool _QX_RS485_DEV::GetTimeTableInclHolidays(BYTE addr, BYTE tbl, T_QX_TIME_TABLE* pTT) {
  if (Step(QX_GET_TIME_TABLE_INCL_HOLIDAYS, addr, &tbl, 1) != 0) return false;
  pTT->InclHolidays = ReplyData32();
  return true;
}

bool _QX_RS485_DEV::GetTimeTable(BYTE addr, BYTE tbl, T_QX_TIME_TABLE* pOut) {
  // Marks all days before the first request, so days not reached after a failure remain
  // recognisable as unread.
  for (auto& d : pOut->Day)
    for (auto& i : d.Interval) i.State = 0xFF;
  // Each day costs 2 x 3 interval requests plus one for InclHolidays, so a full table takes 7 x 7
  // = 49 exchanges. The first failure stops the read.
  for (int day = 0; day < 7; day++)
    if (!GetTimeTableDay(addr, tbl, day, &pOut->Day[day]) || !GetTimeTableInclHolidays(addr, tbl, pOut)) return false;
  return true;
}

// Sends T0, T1 and then the state, the reverse of GetTimeTableInterval. A reported state of 1 is
// sent back as 2, so State must hold a real value and not the 0xFF mark. Parts written before a
// failure are not undone.
bool _QX_RS485_DEV::SetTimeTableInterval(BYTE addr, BYTE tbl, int day, int interval, const T_QX_TT_INTERVAL* pIn) {
  const BYTE wday = QX_WireDay(day);
  const BYTE iv = static_cast<BYTE>(interval);
  const BYTE t0[6] = {tbl, wday, iv, 0, pIn->T0[0], pIn->T0[1]};
  if (Step(QX_SET_TIME_TABLE_INTERVAL_T, addr, t0, 6) != 0) return false;
  const BYTE t1[6] = {tbl, wday, iv, 1, pIn->T1[0], pIn->T1[1]};
  if (Step(QX_SET_TIME_TABLE_INTERVAL_T, addr, t1, 6) != 0) return false;
  // The controller takes the state one above the value it reports.
  const BYTE st[4] = {tbl, wday, iv, static_cast<BYTE>(pIn->State + 1)};
  return Step(QX_SET_TIME_TABLE_INTERVAL_STATE, addr, st, 4) == 0;
}

bool _QX_RS485_DEV::SetTimeTableDay(BYTE addr, BYTE tbl, int day, const T_QX_TT_DAY* pIn) {
  // The second interval is sent after the first one has succeeded.
  return SetTimeTableInterval(addr, tbl, day, 0, &pIn->Interval[0]) &&
         SetTimeTableInterval(addr, tbl, day, 1, &pIn->Interval[1]);
}

bool _QX_RS485_DEV::SetTimeTableInclHolidays(BYTE addr, BYTE tbl, const T_QX_TIME_TABLE* pTT) {
  // Just the low byte of InclHolidays goes out: 0x0103 is sent as 0x03.
  const BYTE p[2] = {tbl, static_cast<BYTE>(pTT->InclHolidays & 0xFF)};
  return Step(QX_SET_TIME_TABLE_INCL_HOLIDAYS, addr, p, 2) == 0;
}

bool _QX_RS485_DEV::SetTimeTable(BYTE addr, BYTE tbl, const T_QX_TIME_TABLE* pIn) {
  // Stops at the first failure and leaves the days already written in the controller, so false can
  // mean a partly changed table.
  for (int day = 0; day < 7; day++)
    if (!SetTimeTableDay(addr, tbl, day, &pIn->Day[day]) || !SetTimeTableInclHolidays(addr, tbl, pIn)) return false;
  return true;
}
