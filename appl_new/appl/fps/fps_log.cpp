// Tipscan's error form of the log (see fps_log.h).
#include "appl_new/appl/fps/fps_log.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/lasterror.h"

void FpsLogErr(const char* file, int line, const char* func, const char* text) {
  // Held over both writes, so no other thread's entry comes between the source place and its error
  // text.
  LogLocker hold;
  const DWORD e = GetLastError();
  LastErrorKeeper keep;
  const char* base = file ? file : "";
  // Each separator moves the start behind it: "appl/fps/tipscan.cpp" ends as "tipscan.cpp"; a null
  // file stays empty.
  for (const char* p = base; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;

  LogStart();
  LogStamp();
  LogMidnightCheck();
  LogAppend("%s: %i %s \r\n", base, line, func ? func : "");
  LogWriteLine();

  LogStart();
  // The code in decimal, then as eight hex digits: 5 gives "#5(0x00000005)".
  LogAppend("\t%s\r\n\tErr. #%u(0x%.08X)  \r\n\t", text ? text : "", e, e);
  const std::string sys = SysErrText(e);
  LogAppendRaw(sys.data(), sys.size());
  LogAppendRaw("\r\n", 2);
  LogWriteLine();
}
