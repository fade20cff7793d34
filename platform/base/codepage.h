// Code pages: Windows-1251 (the system's 8-bit "ANSI" page), UTF-16LE and UTF-8.
// Conversions go through iconv. Unmappable characters become '?' in 1251, as the
// Windows default character does; invalid UTF-8 or a lone surrogate becomes U+FFFD
// (one per maximal invalid subpart). The one byte 1251 leaves undefined, 0x98, maps to
// U+0098 and back, as Windows maps it, so that any byte string survives a round trip.
// Thread-safe: iconv descriptors are per thread.
#pragma once

#include <string>
#include <string_view>
#include "wintypes.h"

enum : UINT { CP_ACP = 0, CP_1251 = 1251, CP_UTF8 = 65001 };
// Flags of MultiByteToWideChar / WideCharToMultiByte: fail with ERROR_NO_UNICODE_TRANSLATION
// instead of replacing invalid input. Other flag bits are accepted and ignored.
enum : DWORD { MB_PRECOMPOSED = 0x1, MB_ERR_INVALID_CHARS = 0x8, WC_ERR_INVALID_CHARS = 0x80 };

std::u16string Utf16FromCp1251(std::string_view text);
std::string Cp1251FromUtf16(std::u16string_view text, bool* lossy = nullptr);
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);
std::string Utf8FromCp1251(std::string_view text);
std::string Cp1251FromUtf8(std::string_view text, bool* lossy = nullptr);

// Windows-shaped forms for code that fills fixed buffers. CP_ACP means 1251.
// Return the number of units written (including the terminator when cch is -1),
// 0 on failure with the last error set (ERROR_INSUFFICIENT_BUFFER when too small).
// With out==nullptr / outLen==0 they return the size needed.
int MultiByteToWideChar(UINT cp, DWORD flags, const char* in, int cb, WCHAR* out, int outLen);
int WideCharToMultiByte(UINT cp, DWORD flags, const WCHAR* in, int cch, char* out, int outLen,
                        const char* defChar, BOOL* usedDef);

// UTF-16 helpers for fixed WCHAR buffers.
size_t wcslen16(const WCHAR* s);
// Copies at most cap-1 units and terminates; returns the units copied.
size_t wcsncpy16(WCHAR* dst, size_t cap, std::u16string_view src);
int wcscmp16(const WCHAR* a, const WCHAR* b);
// Case-insensitive compare for Latin and Cyrillic letters (as the programs' searches need).
int wcsicmp16(const WCHAR* a, const WCHAR* b);
std::u16string ToUpper16(std::u16string_view s);
std::u16string ToLower16(std::u16string_view s);
// The order of texts as the Russian locale sorts them (the system's sorted lists): letters
// without regard to case and Ё as Е; among texts equal so far, Е before Ё, then lower case
// before upper case. <0, 0 or >0; 0 only for equal texts.
int CollateRu16(std::u16string_view a, std::u16string_view b);
// Literal helper: u"..." already is UTF-16; this turns a UTF-8 literal into UTF-16.
inline std::u16string W(std::string_view utf8) { return Utf16FromUtf8(utf8); }
