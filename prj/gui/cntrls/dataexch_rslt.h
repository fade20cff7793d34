// Result codes of client-server exchanges and device operations (the result byte of
// MSSG_HDR replies) and their fixed user texts, the same in every GUI program.
#pragma once

#include <string>
#include "platform/base/wintypes.h"

enum DATA_EXCH_RSLT : BYTE {
  DATA_EXCH_OK = 0,
  DATA_EXCH_TERM,
  DATA_EXCH_PENDING,
  DATA_EXCH_BUSY,
  DATA_EXCH_BUSY_2,
  DATA_EXCH_ERR_LOGIN,
  DATA_EXCH_ERR,
  DATA_EXCH_INT_ERR,
  DATA_EXCH_ERR_WSA,
  DATA_EXCH_UDP_INIT,
  DATA_EXCH_UDP_ERR,
  DATA_EXCH_LOAD_CNFG,
  DATA_EXCH_LOAD_DATA,
  DATA_EXCH_NO_REPLY,
  DATA_EXCH_ERR_DB,
  DATA_EXCH_ERR_USER,
  DATA_EXCH_ERR_HW,
  DATA_EXCH_HW_SYNCH_ERR,
  DATA_EXCH_ALREADY_EXISTS,
  DATA_EXCH_WRONG_DATA,
  DATA_EXCH_NO_DATA,
  DATA_EXCH_ERR_NO_PZ,
  DATA_EXCH_ERR_FS,
  DATA_EXCH_ERR_AUTH,
  DATA_EXCH_ERR_VERSION,
};
constexpr int DATA_EXCH_RSLT_COUNT = 25;
static_assert(DATA_EXCH_ERR_VERSION == 24);

// The texts by code (at most 127 UTF-16 units each), and the text for codes outside them.
extern const WCHAR* const TXT_DATA_EXCH_RSLT[DATA_EXCH_RSLT_COUNT];
extern const WCHAR TXT_UNKNOWN_ERROR[];

// The text of a code as it may arrive from the network (any byte or int): codes outside
// 0..24 give "UNKNOWN_ERROR". The 8-bit form is Windows-1251, for log lines.
const WCHAR* DataExchRsltText(int code);
std::string DataExchRsltTextA(int code);
