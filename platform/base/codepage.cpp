// Code-page conversions for every text that crosses the database, files and devices.
// Windows-1251 is a single-byte page: its 256 code points are read from iconv once and
// kept in two tables, so that the log and the database layer convert a line without a
// library call. UTF-8 goes through iconv with one pair of descriptors per thread
// (an iconv_t keeps state and must not be shared).
#include "platform/base/codepage.h"

#include <algorithm>

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/base/lasterror.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);
const char* const kUtf16Name = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// ---- Windows-1251 tables ---------------------------------------------------------------

class Cp1251Table {
 public:
  Cp1251Table() {
    iconv_t cd = iconv_open(kUtf16Name, "CP1251");
    for (int b = 0; b < 256; ++b) {
      wide_[b] = cd == kNoIconv ? static_cast<char16_t>(b) : ByteToWide(cd, static_cast<char>(b));
      AddReverse(wide_[b], static_cast<unsigned char>(b));
    }
    if (cd != kNoIconv) iconv_close(cd);
  }

  char16_t Wide(unsigned char b) const { return wide_[b]; }

  // The 1251 byte of a UTF-16 unit; false when the page has no such character.
  bool Byte(char16_t c, char* out) const {
    const Page* page = pages_[c >> 8].get();
    if (page == nullptr) return false;
    unsigned char b = (*page)[c & 0xFF];
    if (b == 0 && c != 0) return false;
    *out = static_cast<char>(b);
    return true;
  }

 private:
  using Page = std::array<unsigned char, 256>;

  // A byte the page leaves undefined keeps its value as a C1 control (Windows does the same).
  static char16_t ByteToWide(iconv_t cd, char b) {
    char16_t w = 0;
    char* in = &b;
    size_t inLeft = 1;
    char* out = reinterpret_cast<char*>(&w);
    size_t outLeft = sizeof w;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || outLeft != 0)
      return static_cast<char16_t>(static_cast<unsigned char>(b));
    return w;
  }

  void AddReverse(char16_t c, unsigned char b) {
    std::unique_ptr<Page>& page = pages_[c >> 8];
    if (!page) page = std::make_unique<Page>(Page{});
    (*page)[c & 0xFF] = b;
  }

  char16_t wide_[256];
  std::unique_ptr<Page> pages_[256];
};

const Cp1251Table& Cp1251() {
  static const Cp1251Table table;
  return table;
}

std::u16string DecodeCp1251(std::string_view in) {
  const Cp1251Table& t = Cp1251();
  std::u16string out(in.size(), u'\0');
  for (size_t i = 0; i < in.size(); ++i) out[i] = t.Wide(static_cast<unsigned char>(in[i]));
  return out;
}

// A surrogate pair is one character, so it becomes one default character.
std::string EncodeCp1251(std::u16string_view in, char defChar, bool* lossy) {
  const Cp1251Table& t = Cp1251();
  std::string out;
  out.reserve(in.size());
  bool lost = false;
  for (size_t i = 0; i < in.size(); ++i) {
    char16_t c = in[i];
    char b;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (t.Byte(c, &b)) {
      out.push_back(b);
    } else {
      if (IsHighSurrogate(c) && i + 1 < in.size() && IsLowSurrogate(in[i + 1])) ++i;
      out.push_back(defChar);
      lost = true;
    }
  }
  if (lossy != nullptr) *lossy = lost;
  return out;
}

// ---- UTF-8 through iconv ---------------------------------------------------------------

struct ThreadIconv {
  iconv_t fromUtf8 = kNoIconv;
  iconv_t toUtf8 = kNoIconv;
  ~ThreadIconv() {
    if (fromUtf8 != kNoIconv) iconv_close(fromUtf8);
    if (toUtf8 != kNoIconv) iconv_close(toUtf8);
  }
};
thread_local ThreadIconv t_iconv;

iconv_t Descriptor(iconv_t& slot, const char* to, const char* from) {
  if (slot == kNoIconv) slot = iconv_open(to, from);
  if (slot != kNoIconv) iconv(slot, nullptr, nullptr, nullptr, nullptr);  // reset state
  return slot;
}

bool IsAscii(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
  return true;
}

bool InRange(const char* p, size_t left, size_t i, unsigned lo, unsigned hi) {
  if (i >= left) return false;
  unsigned b = static_cast<unsigned char>(p[i]);
  return b >= lo && b <= hi;
}

// Length of the maximal subpart of an ill-formed UTF-8 sequence at p (at least 1): the
// bytes that could still begin a valid sequence become one U+FFFD together.
size_t InvalidUtf8Length(const char* p, size_t left) {
  unsigned b = static_cast<unsigned char>(p[0]);
  size_t need;
  unsigned lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  if (!InRange(p, left, 1, lo, hi)) return 1;
  size_t len = 2;
  while (len <= need && InRange(p, left, len, 0x80, 0xBF)) ++len;
  return len > need ? need : len;  // a complete sequence is not ill-formed; keep progress
}

std::u16string DecodeUtf8(std::string_view in, bool* bad) {
  *bad = false;
  if (IsAscii(in.data(), in.size())) return std::u16string(in.begin(), in.end());
  // Every input byte gives at most one UTF-16 unit (four bytes give two).
  std::u16string out(in.size(), u'\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = reinterpret_cast<char*>(out.data());
  size_t dstLeft = out.size() * sizeof(char16_t);
  iconv_t cd = Descriptor(t_iconv.fromUtf8, kUtf16Name, "UTF-8");
  while (srcLeft > 0) {
    if (cd != kNoIconv && iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
      break;
    if (cd != kNoIconv && errno != EILSEQ && errno != EINVAL) break;
    size_t skip = cd == kNoIconv ? 1 : InvalidUtf8Length(src, srcLeft);
    std::memcpy(dst, &kReplacement, sizeof kReplacement);
    dst += sizeof kReplacement;
    dstLeft -= sizeof kReplacement;
    src += skip;
    srcLeft -= skip;
    *bad = true;
  }
  out.resize(out.size() - dstLeft / sizeof(char16_t));
  return out;
}

std::string EncodeUtf8(std::u16string_view in, bool* bad) {
  *bad = false;
  bool ascii = true;
  for (char16_t c : in) ascii = ascii && c < 0x80;
  if (ascii) return std::string(in.begin(), in.end());
  static constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";
  // Every unit gives at most three bytes (a pair gives four).
  std::string out(in.size() * 3, '\0');
  char* src = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
  size_t srcLeft = in.size() * sizeof(char16_t);
  char* dst = out.data();
  size_t dstLeft = out.size();
  iconv_t cd = Descriptor(t_iconv.toUtf8, "UTF-8", kUtf16Name);
  while (srcLeft > 0) {
    if (cd != kNoIconv && iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
      break;
    if (cd != kNoIconv && errno != EILSEQ && errno != EINVAL) break;
    std::memcpy(dst, kReplacementUtf8, 3);  // a lone surrogate
    dst += 3;
    dstLeft -= 3;
    src += sizeof(char16_t);
    srcLeft -= sizeof(char16_t);
    *bad = true;
  }
  out.resize(out.size() - dstLeft);
  return out;
}

// ---- Windows-shaped entry points --------------------------------------------------------

bool KnownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_1251 || cp == CP_UTF8; }

int Fail(DWORD code) {
  SetLastError(code);
  return 0;
}

// Copies a converted text into the caller's buffer, or reports the size it needs.
template <typename Ch>
int Deliver(const std::basic_string<Ch>& text, Ch* out, int outLen) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  int need = static_cast<int>(text.size());
  if (out == nullptr || outLen == 0) return need;
  if (need > outLen) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(out, text.data(), text.size() * sizeof(Ch));
  return need;
}

char16_t Upper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 0x20) : c;
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);  // а-я
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);  // ѐ-џ, ё among them
  if (c == 0x491) return 0x490;                                          // ґ
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);  // Latin-1
  return c;
}

char16_t Lower(char16_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 0x20) : c;
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 0x50);
  if (c == 0x490) return 0x491;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
  return c;
}

}  // namespace

std::u16string Utf16FromCp1251(std::string_view text) { return DecodeCp1251(text); }

std::string Cp1251FromUtf16(std::u16string_view text, bool* lossy) {
  return EncodeCp1251(text, '?', lossy);
}

std::u16string Utf16FromUtf8(std::string_view text) {
  bool bad;
  return DecodeUtf8(text, &bad);
}

std::string Utf8FromUtf16(std::u16string_view text) {
  bool bad;
  return EncodeUtf8(text, &bad);
}

std::string Utf8FromCp1251(std::string_view text) { return Utf8FromUtf16(DecodeCp1251(text)); }

std::string Cp1251FromUtf8(std::string_view text, bool* lossy) {
  return EncodeCp1251(Utf16FromUtf8(text), '?', lossy);
}

int MultiByteToWideChar(UINT cp, DWORD flags, const char* in, int cb, WCHAR* out, int outLen) {
  if (in == nullptr || cb == 0 || cb < -1 || outLen < 0 || !KnownCodePage(cp))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t n = cb == -1 ? std::strlen(in) + 1 : static_cast<size_t>(cb);
  std::string_view src(in, n);
  bool bad = false;
  std::u16string wide = cp == CP_UTF8 ? DecodeUtf8(src, &bad) : DecodeCp1251(src);
  if (bad && (flags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  return Deliver(wide, out, outLen);
}

int WideCharToMultiByte(UINT cp, DWORD flags, const WCHAR* in, int cch, char* out, int outLen,
                        const char* defChar, BOOL* usedDef) {
  if (in == nullptr || cch == 0 || cch < -1 || outLen < 0 || !KnownCodePage(cp))
    return Fail(ERROR_INVALID_PARAMETER);
  // UTF-8 has no default character: Windows refuses both arguments there.
  if (cp == CP_UTF8 && (defChar != nullptr || usedDef != nullptr))
    return Fail(ERROR_INVALID_PARAMETER);
  size_t n = cch == -1 ? wcslen16(in) + 1 : static_cast<size_t>(cch);
  std::u16string_view src(in, n);
  std::string bytes;
  if (cp == CP_UTF8) {
    bool bad = false;
    bytes = EncodeUtf8(src, &bad);
    if (bad && (flags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
  } else {
    bool lossy = false;
    bytes = EncodeCp1251(src, defChar != nullptr ? *defChar : '?', &lossy);
    if (usedDef != nullptr) *usedDef = lossy ? TRUE : FALSE;
  }
  return Deliver(bytes, out, outLen);
}

size_t wcslen16(const WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

size_t wcsncpy16(WCHAR* dst, size_t cap, std::u16string_view src) {
  if (dst == nullptr || cap == 0) return 0;
  size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  std::memcpy(dst, src.data(), n * sizeof(WCHAR));
  dst[n] = 0;
  return n;
}

int wcscmp16(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return (*a > *b) - (*a < *b);
}

// Folds to lower case, as the C run time's _wcsicmp does (it decides the order of '_').
int wcsicmp16(const WCHAR* a, const WCHAR* b) {
  while (*a != 0 && Lower(*a) == Lower(*b)) {
    ++a;
    ++b;
  }
  char16_t x = Lower(*a), y = Lower(*b);
  return (x > y) - (x < y);
}

namespace {
// The letter as the first level of the collation sees it: case folded, ё as е.
char16_t PrimaryOf(char16_t c) {
  c = Lower(c);
  return c == u'ё' ? u'е' : c;
}

template <class Key>
int CompareBy(std::u16string_view a, std::u16string_view b, Key key) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = key(a[i]), y = key(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

int CollateRu16(std::u16string_view a, std::u16string_view b) {
  if (int r = CompareBy(a, b, PrimaryOf)) return r;
  if (int r = CompareBy(a, b, [](char16_t c) { return Lower(c) == u'ё' ? 1 : 0; })) return r;
  if (int r = CompareBy(a, b, [](char16_t c) { return Lower(c) != c ? 1 : 0; })) return r;
  return CompareBy(a, b, [](char16_t c) { return c; });
}

std::u16string ToUpper16(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Upper(c);
  return out;
}

std::u16string ToLower16(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = Lower(c);
  return out;
}
