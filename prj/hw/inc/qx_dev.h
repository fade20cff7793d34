// The QX controllers: up to 16 share one RS-485 line and are commanded with short binary
// frames that travel as text (STX, the frame in upper-case hexadecimal, ETX). _QX_DEV is
// the protocol core (command table, frame, checksum, hex coding, building a request,
// checking a reply); _QX_RS485_DEV adds a serial port and every QX operation over it. The
// controllers behind an ETH converter use the same core over UDP (eth_udp_dev.h).
//
// One object holds one request and one reply, so it is used by one thread at a time.
// Over the serial line a reply counts only when it comes from the controller the request
// went to and answers that command; other lines are refused (logged) and the next line is
// read, so a late reply of one controller is never taken for another's.
#pragma once

#include "dev.h"
#include "platform/base/wintypes.h"
#include "u_serialport.h"

enum QX_CMMND : int {
  QX_GET_SW_VER, QX_RESTART, QX_GET_MODEL_NUM, QX_SET_SN, QX_GET_SN, QX_RESET_PARAMS,
  QX_MASTER_WRITE_MASTER_ID, QX_MASTER_FIND_MASTER_ID, QX_MASTER_DEL_MASTER_ID,
  QX_MASTER_SET_MASTER_ID_BYTES_NUM, QX_MASTER_GET_MASTER_ID_BYTES_NUM, QX_MASTER_DEL_ALL_MASTER_ID,
  QX_BLOCKING_WRITE_BLOCKING_ID, QX_BLOCKING_FIND_BLOCKING_ID, QX_BLOCKING_DEL_BLOCKING_ID,
  QX_BLOCKING_SET_BLOCKING_ID_BYTES_NUM, QX_BLOCKING_GET_BLOCKING_ID_BYTES_NUM,
  QX_BLOCKING_DEL_ALL_BLOCKING_ID, QX_USER_WRITE_USER_ID, QX_USER_FIND_USER_ID, QX_USER_DEL_USER_ID,
  QX_USER_SET_USER_ID_BYTES_NUM, QX_USER_GET_USER_ID_BYTES_NUM, QX_USER_DEL_ALL_USER_ID,
  QX_USER_SET_USER_W_TABLE, QX_USER_GET_USER_W_TABLE, QX_GET_CURR_EVNT, QX_GET_CURR_EVNT_ACK,
  QX_RESET_EVNTS, QX_SET_TIME, QX_GET_TIME, QX_SET_LOCK_MODE, QX_GET_LOCK_MODE, QX_SET_LOCK_W_TIME,
  QX_GET_LOCK_W_TIME, QX_SET_ANTI_PASS_BACK_MODE, QX_GET_ANTI_PASS_BACK_MODE, QX_GET_BATTERY_STATE,
  QX_PASS_RQST, QX_SET_READER_FORMAT, QX_GET_READER_FORMAT, QX_SET_CONTROLLER_MODE,
  QX_GET_CONTROLLER_MODE, QX_SET_GROUP_MODE, QX_SET_TIME_TABLE_STATE, QX_GET_TIME_TABLE_STATE,
  QX_SET_TIME_TABLE_INTERVAL_T, QX_GET_TIME_TABLE_INTERVAL_T, QX_SET_TIME_TABLE_INTERVAL_STATE,
  QX_GET_TIME_TABLE_INTERVAL_STATE, QX_SET_TIME_TABLE_HOLIDAYS_ON, QX_GET_TIME_TABLE_HOLIDAYS_ON,
  QX_SET_TIME_TABLE_HOLIDAY_DATE, QX_GET_TIME_TABLE_HOLIDAY_DATE, QX_SET_TIME_TABLE_INCL_HOLIDAYS,
  QX_GET_TIME_TABLE_INCL_HOLIDAYS, QX_RESET_TIME_TABLE,
  NUM_OF_QX_CMMNDS
};
static_assert(NUM_OF_QX_CMMNDS == 57);
extern const T_CMMND QX_CmmndTbl[NUM_OF_QX_CMMNDS];

constexpr BYTE QX_STX = 0x02;
constexpr BYTE QX_ETX = 0x03;
constexpr int QX_MAX_PAYLOAD = 57;        // the request line must fit its 128 bytes
constexpr int QX_MAX_REPLY_ASCII = 128;

// The binary frame (wire order; data follows the status).
struct T_QX_FRAME {
  BYTE Addr;    // controller address (1 to 16)
  BYTE CS;      // all bytes of the frame add up to 0 modulo 256
  BYTE Fix;     // 0x01
  BYTE Cmd1;
  BYTE Cmd2;
  BYTE Status;  // 0 in requests
  BYTE Data[QX_MAX_PAYLOAD];
};
static_assert(sizeof(T_QX_FRAME) == 6 + QX_MAX_PAYLOAD);

// The codec (no I/O).
// *pCS = the two's complement of the 8-bit sum of the bytes.
void CheckSum(const BYTE* pData, int count, BYTE* pCS);
// Two upper-case hex digits per byte, high nibble first; no terminator.
void MakeASCII(const BYTE* pData, int count, char* pOut);
// Hex text to bytes: *pCount holds the capacity on entry (that many bytes are zeroed) and
// the decoded count after; a character that is no hex digit ends decoding with count 0.
void MakeBytes(const char* pText, int DataLen_ASCII, BYTE* pOut, int* pCount);

// A time-table interval: the time-point bytes pass unchanged; state 0xFF = unknown.
struct T_QX_TT_INTERVAL {
  BYTE T0[2];
  BYTE T1[2];
  BYTE State;
};
struct T_QX_TT_DAY {
  T_QX_TT_INTERVAL Interval[2];
};
struct T_QX_TIME_TABLE {
  T_QX_TT_DAY Day[7];  // day index 0 to 6
  DWORD InclHolidays;
};

class _QX_DEV {
 public:
  BYTE Reply_ASCII[257];  // the reply line as read, then terminating zeros
  BYTE Reply[128];        // the decoded reply frame
  LONG ReplyLen_ASCII;    // length of the reply line (-1 after a read error)
  LONG ReplyLen;          // decoded reply bytes; 0 after a new request and after a reply error
  BYTE Rqst_ASCII[128];   // STX, hex, ETX
  BYTE Rqst[128];         // STX, the frame, ETX (only the text is sent)
  LONG CmmndInd;          // the command the status error lines name

  _QX_DEV();

  // Builds the request; the length of Rqst_ASCII (14 + 2 x length), 0 for a command index
  // outside the table or a payload over 57 bytes (nothing built then).
  int MakeFrame(int ind, BYTE addr, const BYTE* pPayload, int len);
  // The reply's status (0 to 255), or -1 when Reply_ASCII is not framed by STX and ETX.
  int ParseReply();
  int MakeTimeTableOn(BYTE addr);
  int MakeTimeTableOff(BYTE addr);

  // Framing and decoding of Reply_ASCII without log lines; false when not framed.
  bool DecodeReply();
  // True when the decoded reply holds a whole frame header from the controller and for the
  // command of the last request.
  bool ReplyAnswersRqst() const;
  // The status lines of ParseReply for a decoded reply.
  int ReportStatus();
  // The reply's first four data bytes, the first one lowest.
  DWORD ReplyData32() const;
};

// The event copy of the QX operations (overwritten by the next event).
extern T_DEV_EVNT QX_Evnt;

class _QX_RS485_DEV : public _QX_DEV {
 public:
  cComPort ComPort;

  // The reply's first four data bytes (also after a non-zero status); -1 when the exchange
  // failed or the reply was not framed.
  LONG Cmmnd(int ind, BYTE addr);
  // The reply's status, or -1 when the exchange failed or the reply was not framed.
  LONG CmmndData(int ind, BYTE addr, const BYTE* pPayload, int len);
  bool WriteUserID(BYTE addr, const BYTE* pID);  // true for status 0
  bool DelUserID(BYTE addr, const BYTE* pID);    // true for any framed reply
  bool PassRqst(BYTE addr);                      // true for status 0
  // QX_Evnt after the controller acknowledged handing it over; null otherwise.
  T_DEV_EVNT* GetEvnt(BYTE addr);
  bool TimeTableOn(BYTE addr);   // true for status 0
  bool TimeTableOff(BYTE addr);

  // Time tables; every step succeeds on status 0, the first failing step ends with false.
  bool GetTimeTableInterval(BYTE addr, BYTE tbl, int day, int interval, T_QX_TT_INTERVAL* pOut);
  bool GetTimeTableDay(BYTE addr, BYTE tbl, int day, T_QX_TT_DAY* pOut);
  bool GetTimeTableInclHolidays(BYTE addr, BYTE tbl, T_QX_TIME_TABLE* pTT);
  bool GetTimeTable(BYTE addr, BYTE tbl, T_QX_TIME_TABLE* pOut);
  bool SetTimeTableInterval(BYTE addr, BYTE tbl, int day, int interval, const T_QX_TT_INTERVAL* pIn);
  bool SetTimeTableDay(BYTE addr, BYTE tbl, int day, const T_QX_TT_DAY* pIn);
  bool SetTimeTableInclHolidays(BYTE addr, BYTE tbl, const T_QX_TIME_TABLE* pTT);
  bool SetTimeTable(BYTE addr, BYTE tbl, const T_QX_TIME_TABLE* pIn);

 private:
  // Writes the built request and reads lines until one answers it: its status; -1 for an
  // unframed line; -2 when nothing came or the write failed.
  int Exchange(int len, bool logUnframed, bool reportStatus);
  int Step(int ind, BYTE addr, const BYTE* pPayload, int len);
};

// The wire form of a day index: d + 1, but 0 for index 6.
constexpr BYTE QX_WireDay(int day) { return day == 6 ? 0 : static_cast<BYTE>(day + 1); }

extern _QX_RS485_DEV QX_RS485_Dev;
