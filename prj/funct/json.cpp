// The lenient JSON reader (see json.h for the grammar it accepts).
#include "json.h"
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/fs/path.h"

namespace {

// Walks a JSON text with a cursor and converts values straight into the caller's buffers or
// record. A caller takes the opening bracket with Json_Expect, then loops on Json_NextKey or
// Json_NextItem and must read or skip each value before asking for the next. Json_ReadField does
// that step by table: it finds the row, reads the value as text and lets StoreField convert it.
// The scans rely on the terminating zero to stop, so the text must have one.
constexpr std::size_t kValueSize = 2048;  // one value of Json_ReadField, with its zero

// Zero is left out so that skipping white space stops at the end of the text. Bytes from 0x80 up
// fail the test whether char is signed or not.
bool IsWs(char c) { return c >= 1 && c <= 32; }
bool EndsToken(char c) { return c == 0 || c == ',' || c == '}' || c == ']' || IsWs(c); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The string rule of Json_SkipValue: p at the opening quote; after the closing one, or null.
const char* SkipString(const char* p) {
  for (p++; *p != '"'; p++) {
    if (!*p) return nullptr;
    // The character after a backslash is stepped over unseen, so an escaped quote does not close
    // the string.
    if (*p == '\\' && !*++p) return nullptr;
  }
  return p + 1;
}

// Reads "\uXXXX" (and a following low surrogate) at p, the position of the "u".
const char* ReadUnicodeEscape(const char* p, DWORD* cp) {
  int hi = Json_Hex4(p + 1);
  if (hi < 0) return nullptr;
  p += 5;
  *cp = static_cast<DWORD>(hi);
  // A pair makes one code point: D83D and DE00 give 0x10000 + 0x3D * 1024 + 0x200 = 0x1F600. A
  // high half without a valid low half keeps its own value, and what follows is read separately.
  if (hi >= 0xD800 && hi <= 0xDBFF && p[0] == '\\' && p[1] == 'u') {
    int lo = Json_Hex4(p + 2);
    if (lo >= 0xDC00 && lo <= 0xDFFF) {
      *cp = 0x10000 + (static_cast<DWORD>(hi) - 0xD800) * 1024 + (static_cast<DWORD>(lo) - 0xDC00);
      p += 6;
    }
  }
  return p;
}

char EscapedByte(char c) {
  switch (c) {
    case 'b': return 8;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    default: return c;  // \" \\ \/ and unknown escapes stand for themselves
  }
}

// strtol/strtoul with automatic base: the sign and the magnitude, saturated above 2^32.
void ParseNumber(const char* s, bool* neg, std::uint64_t* mag) {
  while (*s == ' ' || (*s >= 9 && *s <= 13)) s++;
  *neg = *s == '-';
  if (*s == '-' || *s == '+') s++;
  int base = 10;
  // The prefix counts only when a hex digit follows; otherwise the leading zero selects octal. So
  // "0x10" gives 16 and "010" gives 8.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    base = 8;
  }
  std::uint64_t v = 0;
  // Stops at the first character that is no digit of the base: "12.5" gives 12, "08" gives 0, and
  // a text without digits gives 0.
  for (int d; (d = HexDigit(*s)) >= 0 && d < base; s++) {
    v = v * base + d;
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;  // stays "beyond" without overflowing
  }
  *mag = v;
}

std::int32_t ToInt32(const char* s) {
  bool neg = false;
  std::uint64_t mag = 0;
  ParseNumber(s, &neg, &mag);
  // The magnitude 0x80000000 has no positive 32-bit counterpart, so the minimum is returned
  // directly instead of being negated.
  if (neg) return mag >= 0x80000000ull ? INT32_MIN : -static_cast<std::int32_t>(mag);
  return mag > 0x7FFFFFFFull ? INT32_MAX : static_cast<std::int32_t>(mag);
}

std::uint32_t ToUInt32(const char* s) {
  bool neg = false;
  std::uint64_t mag = 0;
  ParseNumber(s, &neg, &mag);
  // Tested before the sign, so a magnitude beyond 32 bits saturates even with a minus, while "-1"
  // wraps to 4294967295.
  if (mag > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  std::uint32_t v = static_cast<std::uint32_t>(mag);
  return neg ? 0u - v : v;
}

// The row's offset and size must fit the record, as only the table describes it. Numbers are
// copied with memcpy, so a field may lie at any alignment.
bool StoreField(const JSON_FIELD& f, const char* value, BYTE* rec) {
  BYTE* dst = rec + f.offset;
  switch (f.type) {
    case JSON_FT_INT: {
      std::int32_t v = ToInt32(value);
      std::memcpy(dst, &v, 4);
      return true;
    }
    case JSON_FT_UINT: {
      std::uint32_t v = ToUInt32(value);
      std::memcpy(dst, &v, 4);
      return true;
    }
    case JSON_FT_COLOR: {
      COLORREF c = 0;
      if (!Json_ParseColor(value, &c)) return false;
      std::memcpy(dst, &c, 4);
      return true;
    }
    case JSON_FT_STR: {
      if (!f.size) return true;
      std::size_t n = std::strlen(value);
      if (n > f.size - 1) n = f.size - 1;
      std::memcpy(dst, value, n);
      dst[n] = 0;
      return true;
    }
    case JSON_FT_WSTR: {  // converted aside, so a refused value keeps the former text
      // At least one unit is allocated, so the pointer is valid even for size 0, which the
      // conversion then refuses.
      std::vector<WCHAR> wide(f.size ? f.size : 1);
      int n = Json_Utf8ToWide(value, wide.data(), static_cast<int>(f.size));
      if (n < 0) return false;
      // Copies only the text and its zero; units of the field beyond them keep their former
      // content.
      std::memcpy(dst, wide.data(), (n + 1) * sizeof(WCHAR));
      return true;
    }
    case JSON_FT_BOOL:
      *dst = std::strcmp(value, "true") == 0 || std::strcmp(value, "1") == 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

char* Json_ReadStream(std::FILE* pF, std::size_t limit) {
  if (!pF || std::fseek(pF, 0, SEEK_END) != 0) return nullptr;
  long size = std::ftell(pF);
  // The first test also catches the -1 of a failed ftell, before the cast would turn it into a
  // huge size.
  if (size < 1 || static_cast<unsigned long>(size) > limit) return nullptr;
  if (std::fseek(pF, 0, SEEK_SET) != 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1));
  if (!text) return nullptr;
  std::size_t got = std::fread(text, 1, static_cast<std::size_t>(size), pF);
  // The zero goes after the bytes actually read, so a short read still gives a terminated text.
  text[got] = 0;
  return text;
}

char* Json_ReadFile(const char* path, std::size_t limit) {
  if (!path) return nullptr;
  std::FILE* pF = std::fopen(NativePath(path).c_str(), "rb");
  if (!pF) return nullptr;
  char* text = Json_ReadStream(pF, limit);
  std::fclose(pF);
  return text;
}

const char* Json_SkipBom(const char* text) {
  // The comparison ends at the first mismatch, so a text shorter than three bytes is not read past
  // its zero.
  if (text && static_cast<BYTE>(text[0]) == 0xEF && static_cast<BYTE>(text[1]) == 0xBB &&
      static_cast<BYTE>(text[2]) == 0xBF)
    return text + 3;
  return text;
}

const char* Json_SkipWs(const char* p) {
  if (!p) return nullptr;
  while (IsWs(*p)) p++;
  return p;
}

bool Json_Expect(const char*& cur, char c) {
  const char* p = Json_SkipWs(cur);
  if (!p || *p != c) return false;
  cur = p + 1;
  return true;
}

int Json_NextKey(const char*& cur, char* key, std::size_t keySize) {
  const char* p = Json_SkipWs(cur);
  if (!p) return -1;
  // Swallows one comma, which also admits a trailing one before the brace; a second comma ends in
  // -1.
  if (*p == ',') p = Json_SkipWs(p + 1);
  if (*p == '}') {
    cur = p + 1;
    return 0;
  }
  if (*p != '"') return -1;
  p = Json_ReadString(p, key, keySize);
  if (!p) return -1;
  p = Json_SkipWs(p);
  if (*p != ':') return -1;
  cur = Json_SkipWs(p + 1);
  return 1;
}

int Json_NextItem(const char*& cur) {
  const char* p = Json_SkipWs(cur);
  if (!p) return -1;
  if (*p == ',') p = Json_SkipWs(p + 1);
  if (*p == ']') {
    cur = p + 1;
    return 0;
  }
  // Anything else counts as an element, unchecked. The caller must move the cursor past it, or the
  // next call returns the same place again.
  if (!*p) return -1;
  cur = p;
  return 1;
}

const char* Json_ReadValue(const char* p, char* buff, std::size_t size, bool* quoted) {
  p = Json_SkipWs(p);
  if (!p) return nullptr;
  bool isString = *p == '"';
  if (quoted) *quoted = isString;
  return isString ? Json_ReadString(p, buff, size) : Json_ReadToken(p, buff, size);
}

const char* Json_ReadString(const char* p, char* buff, std::size_t size) {
  if (!p || *p != '"' || !buff || !size) return nullptr;
  std::size_t len = 0;
  for (p++; *p != '"';) {
    if (!*p) return nullptr;
    if (*p != '\\') {
      // Keeps a byte for the zero: a buffer of 4 takes three bytes, and a longer string fails
      // instead of being cut. After a failure the buffer may hold an unterminated part.
      if (len + 1 >= size) return nullptr;
      buff[len++] = *p++;
      continue;
    }
    char c = *++p;
    if (!c) return nullptr;
    if (c == 'u') {
      DWORD cp = 0;
      p = ReadUnicodeEscape(p, &cp);
      if (!p || !Json_PutUtf8(buff, &len, size, cp)) return nullptr;
      continue;
    }
    if (len + 1 >= size) return nullptr;
    buff[len++] = EscapedByte(c);
    p++;
  }
  buff[len] = 0;
  return p + 1;
}

const char* Json_ReadToken(const char* p, char* buff, std::size_t size) {
  if (!p || *p == '{' || *p == '[' || !buff || !size) return nullptr;
  std::size_t len = 0;
  for (; !EndsToken(*p); p++) {
    if (len + 1 >= size) return nullptr;
    buff[len++] = *p;
  }
  // An empty token is refused, as when a comma or closing bracket stands where the value should
  // be.
  if (!len) return nullptr;
  buff[len] = 0;
  return p;
}

const char* Json_SkipValue(const char* p) {
  if (!p) return nullptr;
  p = Json_SkipWs(p);
  if (*p == '"') return SkipString(p);
  // A bare token with no characters is no error here: the position comes back unchanged.
  if (*p != '{' && *p != '[') {
    while (!EndsToken(*p)) p++;
    return p;
  }
  // Brackets are counted without matching their kinds, as the reader always did.
  int depth = 0;
  while (*p) {
    char c = *p;
    // Strings are passed over whole, so brackets inside them do not change the depth.
    if (c == '"') {
      p = SkipString(p);
      if (!p) return nullptr;
      continue;
    }
    if (c == '{' || c == '[') depth++;
    if ((c == '}' || c == ']') && --depth == 0) return p + 1;
    p++;
  }
  return nullptr;
}

bool Json_ReadField(const char* key, const char*& cur, void* rec, const JSON_FIELD* table, int rows) {
  const JSON_FIELD* row = nullptr;
  for (int i = 0; key && table && i < rows; i++) {
    if (table[i].key && std::strcmp(table[i].key, key) == 0) {
      row = &table[i];
      break;
    }
  }
  char value[kValueSize];
  // An unknown key, an object or array, and a value that needs more than 2047 bytes all give null
  // here and are skipped below. A value that reads well but fails conversion has already moved the
  // cursor.
  const char* next = row ? Json_ReadValue(cur, value, sizeof(value)) : nullptr;
  if (!next) {
    if (const char* skipped = Json_SkipValue(cur)) cur = skipped;
    return false;
  }
  cur = next;
  return rec && StoreField(*row, value, static_cast<BYTE*>(rec));
}

bool Json_ParseColor(const char* text, COLORREF* color) {
  if (!text) return false;
  if (*text == '#') text++;
  int d[6];
  for (int i = 0; i < 6; i++) {
    // The terminating zero is no hex digit, so a short text such as "#FFF" fails here without
    // being read further.
    if ((d[i] = HexDigit(text[i])) < 0) return false;
  }
  if (text[6]) return false;
  // "#FF8000" gives red 255, green 128 and blue 0. The target may be null when only the check is
  // wanted.
  if (color) *color = RGB(BYTE(d[0] * 16 + d[1]), BYTE(d[2] * 16 + d[3]), BYTE(d[4] * 16 + d[5]));
  return true;
}

int Json_Hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; i++) {
    int d = HexDigit(p[i]);
    // Stops at the first character that is no hex digit, the terminating zero included, so a cut
    // escape is not read past its end.
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool Json_PutUtf8(char* buff, std::size_t* len, std::size_t cap, DWORD cp) {
  BYTE b[4];
  std::size_t n;
  if (cp < 0x80) {
    b[0] = BYTE(cp);
    n = 1;
  } else if (cp < 0x800) {
    b[0] = BYTE(0xC0 | (cp >> 6));
    b[1] = BYTE(0x80 | (cp & 0x3F));
    n = 2;
  } else if (cp < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    b[0] = BYTE(0xE0 | (cp >> 12));
    b[1] = BYTE(0x80 | ((cp >> 6) & 0x3F));
    b[2] = BYTE(0x80 | (cp & 0x3F));
    n = 3;
  } else {
    b[0] = BYTE(0xF0 | ((cp >> 18) & 0x07));
    b[1] = BYTE(0x80 | ((cp >> 12) & 0x3F));
    b[2] = BYTE(0x80 | ((cp >> 6) & 0x3F));
    b[3] = BYTE(0x80 | (cp & 0x3F));
    n = 4;
  }
  // Demands a spare byte for the terminator, which the caller writes. On refusal neither the
  // buffer nor the length changes.
  if (!buff || !len || *len + n >= cap) return false;
  std::memcpy(buff + *len, b, n);
  *len += n;
  return true;
}

int Json_Utf8ToWide(const char* utf8, WCHAR* out, int count) {
  if (!utf8 || !out || count < 1) return -1;
  const BYTE* s = reinterpret_cast<const BYTE*>(utf8);
  int n = 0;
  while (*s) {
    BYTE lead = *s++;
    int more;
    DWORD cp;
    if (lead < 0x80) {
      more = 0;
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      more = 1;
      cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      more = 2;
      cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      more = 3;
      cp = lead & 0x07;
    } else {
      return -1;
    }
    for (; more; more--, s++) {
      if ((*s & 0xC0) != 0x80) return -1;  // also the zero of a text cut inside a sequence
      cp = (cp << 6) | (*s & 0x3F);
    }
    if (cp < 0x10000) {
      if (n + 1 >= count) return -1;
      out[n++] = static_cast<WCHAR>(cp);
    } else {
      // A code point above 0xFFFF takes two units, and the zero needs a third. 0x1F600 becomes
      // D83D DE00.
      if (n + 2 >= count) return -1;
      out[n++] = static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10));
      out[n++] = static_cast<WCHAR>(0xDC00 + (cp & 0x3FF));
    }
  }
  out[n] = 0;
  return n;
}
