// The logged-in user of Wardesk as the working-time stores read it: the login, the seven
// rights, and CurrUserID, the ID of the user's SW_USERS row, which every working-time write
// records as its author. The client's login fills them (cleared before each attempt).
//
// Until the client shell's login module exists this is the program's one definition of
// T_CURR_USER, CurrUser and CurrUserID; that module takes them over unchanged.
#pragma once

#include <cstdint>

#include "platform/base/wintypes.h"

constexpr int CURR_USER_LOGIN_SIZE = 132;  // bytes with the terminator
constexpr int CURR_USER_ACCESS_SIZE = 8;   // the first 7 are rights

// Rights, in the order of the characters of SW_USERS.ACCESS.
enum : int {
  ACCESS_ADMIN = 0,
  ACCESS_PAC = 1,
  ACCESS_EVNTS = 2,
  ACCESS_HW_CNTRL = 3,
  ACCESS_MRV = 4,
  ACCESS_WTD_EDIT = 5,  // enter and edit deviations
  ACCESS_WT_FIX = 6,    // correct arrival and departure
};

struct T_CURR_USER {
  std::int32_t ID;                     // 0 in CurrUser (the ID is CurrUserID)
  char Login[CURR_USER_LOGIN_SIZE];    // Windows-1251, zero-terminated
  char Pass[CURR_USER_LOGIN_SIZE];     // only while the login dialog checks it
  BYTE Access[CURR_USER_ACCESS_SIZE];  // 1 = granted
  std::int32_t AccessCnt;              // granted rights 0..4; non-zero = logged in
};

extern T_CURR_USER CurrUser;
extern std::int32_t CurrUserID;  // SW_USERS.ID of the logged-in user; 0 = nobody
