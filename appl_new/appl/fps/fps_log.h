// Tipscan's diagnostics log: the system's log (prj/funct/log.h: LogOpen, LOG_MSSG, one
// lock, the time stamp, the midnight reopening) with an error form of its own, in two
// writes: the stamped source place ("<file>: <line> <function> \r\n"), then
// "\t<text>\r\n\tErr. #<n>(0x<n>)  \r\n\t<system text>\r\n". The last error is read as soon
// as the lock is held. Tipscan's copy of the exchange's events (prj/fps/fp_data.cpp) is
// compiled with this header in front, so its error lines take this form too.
#pragma once

#include "prj/funct/log.h"

void FpsLogErr(const char* file, int line, const char* func, const char* text);

#undef LOG_ERR
#define LOG_ERR(text) FpsLogErr(__FILE__, __LINE__, __func__, (text))
