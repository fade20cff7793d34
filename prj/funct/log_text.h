// Text conversions of the log: what a site hands in becomes Windows-1251 bytes for the file.
#pragma once

#include <cstddef>
#include "platform/base/wintypes.h"

// Converts 8-bit text in place: each valid UTF-8 sequence (the sources' literals) becomes
// its Windows-1251 byte ('?' when 1251 has none); every other byte is taken as 1251 already
// and kept. Returns the new length (never longer than n).
std::size_t LogTextTo1251(char* p, std::size_t n);

// Converts a zero-terminated wide text into out, cut so that it and a terminator fit in
// cap bytes (a surrogate pair is never split). Returns the bytes written without the
// terminator.
std::size_t LogWideTo1251(const WCHAR* text, char* out, std::size_t cap);
