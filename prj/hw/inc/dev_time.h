// The clock check of every device family: a device clock is a 32-bit count of seconds since
// 1970-01-01 00:00 UTC sent most significant byte first. The device pages of Wardesk and
// the polling threads of Server call CheckDevTime after reading a device's time and send
// its result with the family's set-time command when it differs from what they passed.
#pragma once

#include "platform/base/wintypes.h"

// devTime: a word whose bytes in memory are the device's four time bytes. Logs the device
// time and the computer's time (local time); returns devTime when they are less than 6 s
// apart, else the computer's time in the same byte order.
DWORD CheckDevTime(DWORD devTime);
