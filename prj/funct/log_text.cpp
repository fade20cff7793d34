// Windows-1251 conversion of the log's texts (see log_text.h).
#include "log_text.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/base/codepage.h"

namespace {

// Code points of the bytes 0x80-0xFF, taken once from the code-page layer.
struct HighTable {
  std::array<char16_t, 128> cp{};
  // Each byte is converted alone. A result that is not exactly one UTF-16 unit is stored as 0, and
  // To1251 searches the table just for code points from 0x80 up, so such an entry never matches.
  HighTable() {
    for (int b = 0x80; b <= 0xFF; ++b) {
      std::string one(1, static_cast<char>(b));
      std::u16string w = Utf16FromCp1251(one);
      cp[static_cast<std::size_t>(b - 0x80)] = w.size() == 1 ? w[0] : 0;
    }
  }
};

const HighTable& High() {
  static const HighTable table;
  return table;
}

char To1251(std::uint32_t c) {
  if (c < 0x80) return static_cast<char>(c);
  // The 64 letters stand in the same order in both sets, so an offset replaces the table search:
  // 0x416 gives 0xC0 + 6 = 0xC6.
  if (c >= 0x410 && c <= 0x44F) return static_cast<char>(0xC0 + (c - 0x410));  // А..я
  if (c < 0x10000 && c != 0xFFFD) {
    const auto& t = High().cp;
    for (std::size_t i = 0; i < t.size(); ++i)
      if (t[i] == c) return static_cast<char>(0x80 + i);
  }
  return '?';
}

bool Cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p (0 when there is none) and its code point.
std::size_t DecodeUtf8(const unsigned char* p, std::size_t n, std::uint32_t* cp) {
  unsigned char c = p[0];
  // Lead bytes 0xC0 and 0xC1 could begin nothing but overlong forms, so they are left out.
  // Example: D0 96 gives (0x10 << 6) | 0x16 = 0x416.
  if (c >= 0xC2 && c <= 0xDF) {
    if (n < 2 || !Cont(p[1])) return 0;
    *cp = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !Cont(p[1]) || !Cont(p[2])) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] > 0x9F) return 0;   // surrogate
    *cp = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !Cont(p[1]) || !Cont(p[2]) || !Cont(p[3])) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    *cp = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

}  // namespace

std::size_t LogTextTo1251(char* p, std::size_t n) {
  std::size_t i = 0;
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  if (i == n) return n;
  // Writing in place works because out never passes i: a sequence of two to four bytes shrinks to
  // one, and other bytes are copied one for one.
  std::size_t out = i;
  auto* u = reinterpret_cast<unsigned char*>(p);
  while (i < n) {
    std::uint32_t cp = 0;
    std::size_t len = u[i] < 0x80 ? 0 : DecodeUtf8(u + i, n - i, &cp);
    if (len == 0) {
      p[out++] = p[i++];
    } else {
      p[out++] = To1251(cp);
      i += len;
    }
  }
  return out;
}

std::size_t LogWideTo1251(const WCHAR* text, char* out, std::size_t cap) {
  if (!out || cap == 0) return 0;
  out[0] = 0;
  if (!text) return 0;
  std::size_t n = wcslen16(text);
  std::size_t units = n < cap - 1 ? n : cap - 1;
  // When the cut falls right after a high surrogate, that half is dropped too. A text that fits
  // whole is not trimmed.
  if (units > 0 && units < n && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
  if (units == 0) return 0;
  int r = WideCharToMultiByte(CP_1251, 0, text, static_cast<int>(units), out,
                              static_cast<int>(cap - 1), nullptr, nullptr);
  std::size_t len = r > 0 ? static_cast<std::size_t>(r) : 0;
  out[len] = 0;
  return len;
}
