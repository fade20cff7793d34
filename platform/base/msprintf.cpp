// The MSVC printf dialect on glibc. Each conversion is parsed here and its argument pulled
// with the type a 32-bit Windows build passes (%ld is 32 bits, %I64d 64 bits); numbers are
// then printed by the C library's snprintf, strings and characters are copied here with
// the conversion between Windows-1251 and UTF-16 that the dialect's %S/%s rules ask for.
// Used by the log and by every caller that fills a fixed text buffer.
#include "platform/base/msprintf.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/base/codepage.h"

namespace {

enum class Size { kNone, kH, kHH, kL, kLL, kI64, kI32, kI, kZ, kJ, kT, kBigL, kW };

struct Spec {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool hash = false;
  bool zero = false;
  int width = 0;
  int prec = -1;  // -1: none
  Size size = Size::kNone;
  char conv = 0;
};

// ---- Parsing ------------------------------------------------------------------------

template <typename Ch>
bool IsDigit(Ch c) {
  return c >= '0' && c <= '9';
}

template <typename Ch>
bool ParseNumber(const Ch*& p, int* value) {
  long long v = 0;
  while (IsDigit(*p)) {
    v = v * 10 + (*p++ - '0');
    if (v > INT_MAX) return false;
  }
  *value = static_cast<int>(v);
  return true;
}

template <typename Ch>
bool ParseFlags(const Ch*& p, Spec* s) {
  for (;; ++p) {
    switch (*p) {
      case '-': s->minus = true; break;
      case '+': s->plus = true; break;
      case ' ': s->space = true; break;
      case '#': s->hash = true; break;
      case '0': s->zero = true; break;
      default: return true;
    }
  }
}

// Width and precision; '*' takes an int argument, a negative width means left-justified
// and a negative precision means none, as in C.
template <typename Ch>
bool ParseWidthPrecision(const Ch*& p, va_list* ap, Spec* s) {
  if (*p == '*') {
    ++p;
    int w = va_arg(*ap, int);
    if (w < 0) {
      if (w == INT_MIN) return false;
      s->minus = true;
      w = -w;
    }
    s->width = w;
  } else if (!ParseNumber(p, &s->width)) {
    return false;
  }
  if (*p != '.') return true;
  ++p;
  if (*p == '*') {
    ++p;
    int pr = va_arg(*ap, int);
    s->prec = pr < 0 ? -1 : pr;
    return true;
  }
  return ParseNumber(p, &s->prec);
}

template <typename Ch>
void ParseSize(const Ch*& p, Spec* s) {
  switch (*p) {
    case 'h':
      ++p;
      s->size = Size::kH;
      if (*p == 'h') ++p, s->size = Size::kHH;
      break;
    case 'l':
      ++p;
      s->size = Size::kL;
      if (*p == 'l') ++p, s->size = Size::kLL;
      break;
    case 'I':
      ++p;
      s->size = Size::kI;
      if (p[0] == '6' && p[1] == '4') p += 2, s->size = Size::kI64;
      else if (p[0] == '3' && p[1] == '2') p += 2, s->size = Size::kI32;
      break;
    case 'z': ++p, s->size = Size::kZ; break;
    case 'j': ++p, s->size = Size::kJ; break;
    case 't': ++p, s->size = Size::kT; break;
    case 'L': ++p, s->size = Size::kBigL; break;
    case 'w': ++p, s->size = Size::kW; break;
    default: break;
  }
}

// p points after '%'; on success it points after the conversion character.
template <typename Ch>
bool ParseSpec(const Ch*& p, va_list* ap, Spec* s) {
  if (!ParseFlags(p, s) || !ParseWidthPrecision(p, ap, s)) return false;
  ParseSize(p, s);
  if (*p == 0 || *p > 0x7F) return false;
  s->conv = static_cast<char>(*p++);
  return true;
}

// ---- Output -------------------------------------------------------------------------

template <typename Ch>
void AppendAscii(std::basic_string<Ch>* out, const char* s, size_t n) {
  if constexpr (std::is_same_v<Ch, char>) {
    out->append(s, n);
  } else {
    for (size_t i = 0; i < n; ++i) out->push_back(static_cast<Ch>(static_cast<unsigned char>(s[i])));
  }
}

template <typename Ch>
void AppendNarrow(std::basic_string<Ch>* out, std::string_view s) {
  if constexpr (std::is_same_v<Ch, char>) out->append(s);
  else out->append(Utf16FromCp1251(s));
}

template <typename Ch>
void AppendWide(std::basic_string<Ch>* out, std::u16string_view s) {
  if constexpr (std::is_same_v<Ch, char>) out->append(Cp1251FromUtf16(s));
  else out->append(s);
}

template <typename Ch>
void Pad(std::basic_string<Ch>* out, size_t n) {
  out->append(n, static_cast<Ch>(' '));
}

// Writes text produced by `append` padded to the width, on the side the '-' flag picks.
template <typename Ch, typename F>
void Padded(std::basic_string<Ch>* out, const Spec& s, F append) {
  size_t start = out->size();
  append();
  size_t len = out->size() - start;
  if (static_cast<size_t>(s.width) <= len) return;
  size_t fill = static_cast<size_t>(s.width) - len;
  if (s.minus) Pad(out, fill);
  else out->insert(start, fill, static_cast<Ch>(' '));
}

// The C format of one numeric conversion, with the given length modifier.
std::string CSpec(const Spec& s, const char* length) {
  std::string f = "%";
  if (s.minus) f += '-';
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.hash) f += '#';
  if (s.zero) f += '0';
  if (s.width > 0) f += std::to_string(s.width);
  if (s.prec >= 0) f += '.' + std::to_string(s.prec);
  f += length;
  f += s.conv;
  return f;
}

template <typename Ch, typename T>
bool AppendNumber(std::basic_string<Ch>* out, const Spec& s, const char* length, T value) {
  std::string f = CSpec(s, length);
  char small[128];
  int n = std::snprintf(small, sizeof small, f.c_str(), value);
  if (n < 0) return false;
  if (static_cast<size_t>(n) < sizeof small) {
    AppendAscii(out, small, static_cast<size_t>(n));
    return true;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), value);
  AppendAscii(out, big.data(), static_cast<size_t>(n));
  return true;
}

template <typename Ch>
bool FormatSigned(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  long long v;
  switch (s.size) {
    case Size::kH: v = static_cast<short>(va_arg(*ap, int)); break;
    case Size::kHH: v = static_cast<signed char>(va_arg(*ap, int)); break;
    case Size::kLL:
    case Size::kI64:
    case Size::kJ: v = va_arg(*ap, long long); break;
    case Size::kI:
    case Size::kZ:
    case Size::kT: v = va_arg(*ap, std::ptrdiff_t); break;
    default: v = va_arg(*ap, std::int32_t); break;  // none, l, I32: 32 bits as on Windows
  }
  return AppendNumber(out, s, "ll", v);
}

template <typename Ch>
bool FormatUnsigned(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  unsigned long long v;
  switch (s.size) {
    case Size::kH: v = static_cast<unsigned short>(va_arg(*ap, int)); break;
    case Size::kHH: v = static_cast<unsigned char>(va_arg(*ap, int)); break;
    case Size::kLL:
    case Size::kI64:
    case Size::kJ: v = va_arg(*ap, unsigned long long); break;
    case Size::kI:
    case Size::kZ:
    case Size::kT: v = va_arg(*ap, std::size_t); break;
    default: v = va_arg(*ap, std::uint32_t); break;
  }
  return AppendNumber(out, s, "ll", v);
}

template <typename Ch>
bool FormatFloat(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  if (s.size == Size::kBigL) return AppendNumber(out, s, "L", va_arg(*ap, long double));
  return AppendNumber(out, s, "", va_arg(*ap, double));
}

// Whether a %c/%s argument is a wide one: in narrow formats %C, %lc, %wc, %S, %ls, %ws;
// in wide formats everything except %C, %hc, %S, %hs.
template <typename Ch>
bool WideArgument(const Spec& s) {
  if (s.size == Size::kL || s.size == Size::kW) return true;
  if (s.size == Size::kH) return false;
  bool upper = s.conv == 'C' || s.conv == 'S';
  return std::is_same_v<Ch, char> ? upper : !upper;
}

template <typename Ch>
void FormatChar(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  int v = va_arg(*ap, int);  // char and WCHAR both arrive promoted to int
  Padded(out, s, [&] {
    if (WideArgument<Ch>(s)) {
      char16_t c = static_cast<char16_t>(v);
      AppendWide(out, std::u16string_view(&c, 1));
    } else {
      char c = static_cast<char>(v);
      AppendNarrow(out, std::string_view(&c, 1));
    }
  });
}

// A precision bounds the read too: "%.300s" of a fixed buffer needs no terminator.
template <typename C>
size_t BoundedLength(const C* p, int prec) {
  size_t n = 0;
  size_t max = prec < 0 ? SIZE_MAX : static_cast<size_t>(prec);
  while (n < max && p[n] != 0) ++n;
  return n;
}

template <typename Ch>
void FormatString(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  bool wide = WideArgument<Ch>(s);
  const void* arg = va_arg(*ap, const void*);
  Padded(out, s, [&] {
    if (arg == nullptr) {
      AppendAscii(out, "(null)", BoundedLength("(null)", s.prec));
    } else if (wide) {
      auto* w = static_cast<const char16_t*>(arg);
      AppendWide(out, std::u16string_view(w, BoundedLength(w, s.prec)));
    } else {
      auto* n = static_cast<const char*>(arg);
      AppendNarrow(out, std::string_view(n, BoundedLength(n, s.prec)));
    }
  });
}

// A pointer prints as upper-case hex of at least 8 digits (the 32-bit form); a wider
// value keeps all its digits rather than being cut.
template <typename Ch>
void FormatPointer(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  auto v = reinterpret_cast<std::uintptr_t>(va_arg(*ap, void*));
  char text[32];
  int n = std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(v));
  Padded(out, s, [&] { AppendAscii(out, text, static_cast<size_t>(n)); });
}

template <typename Ch>
bool FormatOne(std::basic_string<Ch>* out, const Spec& s, va_list* ap) {
  switch (s.conv) {
    case 'd':
    case 'i': return FormatSigned(out, s, ap);
    case 'u':
    case 'o':
    case 'x':
    case 'X': return FormatUnsigned(out, s, ap);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A': return FormatFloat(out, s, ap);
    case 'c':
    case 'C': FormatChar(out, s, ap); return true;
    case 's':
    case 'S': FormatString(out, s, ap); return true;
    case 'p': FormatPointer(out, s, ap); return true;
    case '%': out->push_back(static_cast<Ch>('%')); return true;
    default: return false;  // includes %n, which writes through an argument
  }
}

// Formats into out; false on a bad format (out then holds the text before the fault).
template <typename Ch>
bool FormatTo(std::basic_string<Ch>* out, const Ch* fmt, va_list* ap) {
  if (fmt == nullptr) return false;
  const Ch* p = fmt;
  while (*p != 0) {
    const Ch* lit = p;
    while (*p != 0 && *p != '%') ++p;
    out->append(lit, static_cast<size_t>(p - lit));
    if (*p == 0) break;
    ++p;
    Spec s;
    if (!ParseSpec(p, ap, &s) || !FormatOne(out, s, ap)) return false;
  }
  return true;
}

// C99 snprintf's contract: always terminated when cap > 0, returns the full length.
template <typename Ch>
int CopyOut(const std::basic_string<Ch>& text, bool ok, Ch* buf, size_t cap) {
  if (buf != nullptr && cap > 0) {
    size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(buf, text.data(), n * sizeof(Ch));
    buf[n] = 0;
  }
  if (!ok || text.size() > static_cast<size_t>(INT_MAX)) return -1;
  return static_cast<int>(text.size());
}

template <typename Ch>
bool VFormat(std::basic_string<Ch>* out, const Ch* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  bool ok = FormatTo(out, fmt, &copy);
  va_end(copy);
  return ok;
}

}  // namespace

int ms_vsnprintf(char* buf, size_t cap, const char* fmt, va_list ap) {
  std::string text;
  bool ok = VFormat(&text, fmt, ap);
  return CopyOut(text, ok, buf, cap);
}

int ms_snprintf(char* buf, size_t cap, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = ms_vsnprintf(buf, cap, fmt, ap);
  va_end(ap);
  return n;
}

std::string ms_vformat(const char* fmt, va_list ap) {
  std::string text;
  VFormat(&text, fmt, ap);
  return text;
}

std::string ms_format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string text = ms_vformat(fmt, ap);
  va_end(ap);
  return text;
}

int ms_vsnwprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, va_list ap) {
  std::u16string text;
  bool ok = VFormat(&text, fmt, ap);
  return CopyOut(text, ok, buf, cap);
}

int ms_snwprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = ms_vsnwprintf(buf, cap, fmt, ap);
  va_end(ap);
  return n;
}

std::u16string ms_vwformat(const WCHAR* fmt, va_list ap) {
  std::u16string text;
  VFormat(&text, fmt, ap);
  return text;
}

std::u16string ms_wformat(const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string text = ms_vwformat(fmt, ap);
  va_end(ap);
  return text;
}
