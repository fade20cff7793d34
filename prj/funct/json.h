// The JSON reader: cursor functions over a zero-terminated UTF-8 text read whole into
// memory. No document tree: a reader of a file walks it member by member and converts
// values itself or through a field table. Used by the theme loader, the hardware JSON
// files (whose writer also uses Json_PutUtf8) and the overlap rules of deviations.
//
// Lenient: every byte from 1 to 32 is white space, commas between members may be missing
// and one trailing comma is accepted; bare tokens (numbers, true, null, anything else)
// are handed over unchecked; strings are not checked as UTF-8. Nothing is logged: every
// failure is the result (null, -1 or false). No state is kept; one thread per text.
#pragma once

#include <cstddef>
#include <cstdio>
#include "platform/base/wintypes.h"

// Limits the callers pass to Json_ReadFile.
constexpr std::size_t JSON_LIMIT_LAYOUT = 65536;
constexpr std::size_t JSON_LIMIT_AO = 4u << 20;
constexpr std::size_t JSON_LIMIT_HW = 16u << 20;

// Field types of a JSON_FIELD row.
enum : DWORD {
  JSON_FT_INT = 0,    // 32-bit signed: automatic base (0x hex, leading 0 octal), saturated
  JSON_FT_UINT = 1,   // 32-bit unsigned: the same; a minus negates modulo 2^32
  JSON_FT_COLOR = 2,  // COLORREF from "#RRGGBB" or "RRGGBB"
  JSON_FT_STR = 3,    // 8-bit text of `size` bytes, cut and always terminated
  JSON_FT_WSTR = 4,   // UTF-16 text of `size` units; a value that does not fit fails
  JSON_FT_BOOL = 5,   // one byte: 1 for "true" or "1", else 0
};

// One row of a field table: the member `key` goes to record + `offset` as `type`.
struct JSON_FIELD {
  const char* key;
  DWORD offset;
  DWORD type;
  DWORD size;  // text capacity with the terminator (bytes for type 3, units for type 4)
};

// The whole file as a zero-terminated text (free() it), or null when it cannot be opened,
// is empty or is larger than `limit` bytes. The path is 8-bit (either separator).
char* Json_ReadFile(const char* path, std::size_t limit);
char* Json_ReadStream(std::FILE* pF, std::size_t limit);

const char* Json_SkipBom(const char* text);
const char* Json_SkipWs(const char* p);
// Skips white space; true and past `c` when it stands next, else false and unmoved.
bool Json_Expect(const char*& cur, char c);
// Next member of an object: 1 (key copied, cursor at the value), 0 (after the "}"),
// -1 otherwise (cursor unmoved).
int Json_NextKey(const char*& cur, char* key, std::size_t keySize);
// Next element of an array: 1 (cursor at it), 0 (after the "]"), -1 at the end of the text.
int Json_NextItem(const char*& cur);
// One string or bare token into the buffer; the position after it, or null.
const char* Json_ReadValue(const char* p, char* buff, std::size_t size, bool* quoted = nullptr);
const char* Json_ReadString(const char* p, char* buff, std::size_t size);
const char* Json_ReadToken(const char* p, char* buff, std::size_t size);
// The position after one value of any kind, or null.
const char* Json_SkipValue(const char* p);
// Reads the value at the cursor into the record by the table row of `key`. The cursor
// moves past the value whenever it could be skipped, so a reader can go on after a
// refused value.
bool Json_ReadField(const char* key, const char*& cur, void* rec, const JSON_FIELD* table, int rows);

bool Json_ParseColor(const char* text, COLORREF* color);
int Json_Hex4(const char* p);
// Appends the code point as UTF-8 when it leaves one byte free in the buffer.
bool Json_PutUtf8(char* buff, std::size_t* len, std::size_t cap, DWORD cp);
// UTF-8 to UTF-16 with its zero; the units written before the zero, or -1 on a bad
// sequence or when it does not fit `count` units.
int Json_Utf8ToWide(const char* utf8, WCHAR* out, int count);
