// The MSVC printf dialect: every form the system's format strings use, argument widths
// as a 32-bit Windows build passes them, and the string conversions of %s/%S.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

namespace {

struct Row {
  const char* fmt;
  std::string got;
  std::string want;
};
#define ROW(want, fmt, ...) Row{fmt, ms_format(fmt, __VA_ARGS__), want}

struct WRow {
  const char16_t* fmt;
  std::u16string got;
  std::u16string want;
};
#define WROW(want, fmt, ...) WRow{fmt, ms_wformat(fmt, __VA_ARGS__), want}

std::string Cp(const char16_t* s) { return Cp1251FromUtf16(s); }

}  // namespace

// Integers: a wrong width pulled from the argument list shows as garbage or shifts every
// later argument; wrong flag handling changes the log's fixed columns.
TEST(MsPrintf, IntegerForms) {
  const Row rows[] = {
      ROW("-5", "%i", -5),
      ROW("4294967295", "%u", 0xFFFFFFFFu),
      ROW("07", "%02u", 7u),
      ROW("123", "%02u", 123u),
      ROW("-3", "%02i", -3),
      ROW("0000004711", "%010u", 4711u),
      ROW("FFFFFFFF", "%08X", -1),
      ROW("0000ABCD", "%.8X", 0xABCDu),
      ROW("000000AB", "%.08X", 0xABu),
      ROW("00000005", "%.08X", 5u),
      ROW("0A", "%02X", 10u),
      ROW("7F", "%X", 127u),
      ROW("00000042", "%08u", 42u),
      ROW("        42", "%10u", 42u),
      ROW("-12", "%d", -12),
      ROW("09", "%02d", 9),
      ROW("   12", "%5i", 12),
      ROW("  7", "%3i", 7),
      ROW("      99", "%8u", 99u),
      ROW("0042", "%04d", 42),
      ROW("00FF", "%.4X", 255u),
      ROW("0F", "%.2X", 15u),
      ROW("5  |", "%-3i|", 5),
      ROW("00012", "%05u", 12u),
      ROW("     FF", "%7X", 255u),
      ROW("0000beef", "%08x", 0xBEEFu),
      ROW("-0000001", "%08i", -1),
      ROW("001", "%03u", 1u),
      ROW("  5", "%3u", 5u),
      ROW("000A", "%04X", 10u),
      ROW("+5 | 5", "%+d |% d", 5, 5),
      ROW("0x1f 017", "%#x %#o", 31u, 15u),
      ROW("%", "%%", 0),
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.fmt;
}

// The sizes of the dialect: %ld is 32 bits (LONG), %I64/%ll 64 bits, %h/%hh narrowed.
TEST(MsPrintf, SizeModifiersPullTheRightWidth) {
  const Row rows[] = {
      ROW("-2 7", "%ld %d", LONG{-2}, 7),
      ROW("4294967295 1", "%lu %d", DWORD{0xFFFFFFFF}, 1),
      ROW("-1 2", "%I32d %d", -1, 2),
      ROW("-9223372036854775808", "%I64d", INT64_MIN),
      ROW("18446744073709551615", "%I64u", UINT64_MAX),
      ROW("00000000DEADBEEF", "%016I64X", std::uint64_t{0xDEADBEEF}),
      ROW("05", "%02lli", 5LL),
      ROW("-42", "%3lli", -42LL),
      ROW("  1", "%3lli", 1LL),
      ROW("1234567890123", "%lld", 1234567890123LL),
      ROW("-1", "%lli", -1LL),
      ROW("-1 1", "%hd %hhu", 65535, 257),
      ROW("18446744073709551615 3", "%zu %d", SIZE_MAX, 3),
      ROW("123 4", "%Iu %d", std::size_t{123}, 4),
      ROW("5000000000 x", "%I64d %s", 5000000000LL, "x"),
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.fmt;
}

// Strings and characters: 8-bit texts pass through, wide ones become Windows-1251
// (unmappable as '?'); width, precision and '*' as in C.
TEST(MsPrintf, StringAndCharacterForms) {
  const std::string ivanov = Cp(u"Иванов");
  const Row rows[] = {
      ROW("Err: file", "Err: %s", "file"),
      ROW(ivanov, "%s", ivanov.c_str()),
      ROW(ivanov, "%S", u"Иванов"),
      ROW(ivanov + " 5", "%ls %d", u"Иванов", 5),
      ROW("a?b", "%S", u"a中b"),
      ROW("x", "%hs", "x"),
      ROW(std::string(77, ' ') + "abc", "%80s", "abc"),
      ROW("ab    |", "%-*s|", 6, "ab"),
      ROW("    ab", "%*s", 6, "ab"),
      ROW("ab  |", "%*s|", -4, "ab"),
      ROW("abc", "%.3s", "abcdef"),
      ROW("ab", "%.*s", 2, "abcdef"),
      ROW("(null)", "%s", static_cast<const char*>(nullptr)),
      ROW("A|B", "%c|%c", 'A', 'B'),
      ROW(Cp(u"Ж"), "%C", u'Ж'),
      ROW(Cp(u"Ж"), "%lc", u'Ж'),
      ROW("  Z", "%3c", 'Z'),
      ROW("3.14 2.500000 1e+03", "%.2f %lf %.0e", 3.14159, 2.5, 1000.0),
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.fmt;
}

// "%.300s" over a fixed field that fills all its bytes: the read must stop at the
// precision (ASan reports any byte read past the heap block).
TEST(MsPrintf, PrecisionBoundsTheRead) {
  auto field = std::make_unique<char[]>(300);
  for (int i = 0; i < 300; ++i) field[i] = 'x';
  EXPECT_EQ(ms_format("%.300s", field.get()), std::string(300, 'x'));
  auto wfield = std::make_unique<WCHAR[]>(4);
  for (int i = 0; i < 4; ++i) wfield[i] = u'Ж';
  EXPECT_EQ(ms_format("%.4S", wfield.get()), Cp(u"ЖЖЖЖ"));
}

TEST(MsPrintf, PointerPrintsAsUpperHexOfAtLeastEightDigits) {
  EXPECT_EQ(ms_format("%p", reinterpret_cast<void*>(0x12ab)), "000012AB");
  EXPECT_EQ(ms_format("%p", reinterpret_cast<void*>(0x123456789aULL)), "123456789A");
}

// C99 contract: always terminated, returns the full length; faults give -1.
TEST(MsPrintf, BufferTruncationAndBadFormats) {
  char buf[5] = "####";
  EXPECT_EQ(ms_snprintf(buf, sizeof buf, "abc%s", "defgh"), 8);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(ms_snprintf(nullptr, 0, "%05u", 1u), 5);
  EXPECT_EQ(ms_snprintf(buf, sizeof buf, "%u", 12u), 2);
  EXPECT_STREQ(buf, "12");

  int n = 0;
  struct { const char* fmt; const char* prefix; } bad[] = {
      {"ab%n", "ab"}, {"x%q", "x"}, {"y%", "y"}, {"%5", ""}, {"%I64", ""},
  };
  for (auto b : bad) {
    char out[16] = "zzz";
    EXPECT_EQ(ms_snprintf(out, sizeof out, b.fmt, &n), -1) << b.fmt;
    EXPECT_STREQ(out, b.prefix) << b.fmt;
  }
  EXPECT_EQ(n, 0);  // %n never wrote
}

// Wide formats: %s is UTF-16, %S an 8-bit Windows-1251 text, %c a WCHAR, %C a char.
TEST(MsPrintf, WideFormats) {
  const std::string cond = Cp(u"Len <= Макс");
  const WRow rows[] = {
      WROW(u"Условие: Len <= Макс\nФайл: a.cpp, строка 12, функция F",
           u"Условие: %S\nФайл: %S, строка %i, функция %S%s", cond.c_str(), "a.cpp", 12, "F", u""),
      WROW(u"192.168.0.7 | *", u"%S | *", "192.168.0.7"),
      WROW(u"Иванов/Пётр", u"%s/%ls", u"Иванов", u"Пётр"),
      WROW(u"abc", u"%hs", "abc"),
      WROW(u"Ж-Ё", u"%c-%C", u'Ж', static_cast<char>(0xA8)),
      WROW(u"0000ABCD -7 18446744073709551615", u"%08X %ld %I64u", 0xABCDu, LONG{-7}, UINT64_MAX),
      WROW(u"  Ёж|", u"%4s|", u"Ёж"),
      WROW(u"Ёж  |", u"%-4s|", u"Ёж"),
      WROW(u"(null)", u"%s", static_cast<const WCHAR*>(nullptr)),
  };
  for (const WRow& r : rows) EXPECT_EQ(r.got, r.want) << Utf8FromUtf16(r.fmt);

  WCHAR buf[4];
  EXPECT_EQ(ms_snwprintf(buf, 4, u"%s", u"Сотрудник"), 9);
  EXPECT_EQ(std::u16string(buf), u"Сот");
  EXPECT_EQ(ms_snwprintf(buf, 4, u"%y", 1), -1);
}
