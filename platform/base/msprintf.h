// The MSVC printf dialect the system's format strings use, on glibc.
// Narrow formats: "%s" is an 8-bit string, "%S" and "%ls" are UTF-16 (WCHAR*) strings,
// written in Windows-1251. Wide formats (WCHAR): "%s" and "%ls" are UTF-16, "%S" and
// "%hs" are 8-bit Windows-1251 strings. Sizes "%I64d/%I64u/%I64X", "%I32d", "%Id" and
// "%ld/%lu" (32-bit, as on Windows), "%lld", "%hd", "%hhu", "%zu"; flags, width,
// precision and '*' as in C; "%c" narrow / "%C" or wide "%c" a WCHAR; "%p" as upper-case
// hex of at least 8 digits. A WCHAR string's characters missing from 1251 print as '?'.
// A precision also bounds how far a string argument is read. "%n" is refused.
// The output is always terminated when cap > 0; the return value is the length that
// would have been written (as C99 snprintf), or -1 on a bad format (the buffer then holds
// the text before the bad conversion). Arguments: pass LONG/DWORD for "%ld"/"%lu",
// 64-bit values for "%I64"/"%ll", size_t for "%Iu"/"%zu".
#pragma once

#include <cstdarg>
#include <string>
#include "wintypes.h"

int ms_vsnprintf(char* buf, size_t cap, const char* fmt, va_list ap);
int ms_snprintf(char* buf, size_t cap, const char* fmt, ...);
std::string ms_format(const char* fmt, ...);
std::string ms_vformat(const char* fmt, va_list ap);

int ms_vsnwprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, va_list ap);
int ms_snwprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, ...);
std::u16string ms_wformat(const WCHAR* fmt, ...);
std::u16string ms_vwformat(const WCHAR* fmt, va_list ap);
