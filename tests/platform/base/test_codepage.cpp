// Windows-1251 / UTF-16 / UTF-8 conversions and the Windows-shaped buffer rules.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"

namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

const std::u16string kUpperRu = u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ";
const std::u16string kLowerRu = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

}  // namespace

// A wrong table entry would corrupt every Russian text going to or from the database.
TEST(CodePage, CyrillicAndSymbolBytesMapToTheirCharacters) {
  for (int b = 0xC0; b <= 0xFF; ++b) {
    std::u16string w = Utf16FromCp1251(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], 0x410 + (b - 0xC0)) << "byte " << b;
  }
  struct { int byte; char16_t ch; } cases[] = {
      {0xA8, u'Ё'}, {0xB8, u'ё'}, {0xB9, u'№'}, {0x88, u'€'}, {0x96, u'–'}, {0xAB, u'«'},
      {0xBB, u'»'}, {0xA5, u'Ґ'}, {0xB4, u'ґ'}, {0xB2, u'І'}, {0x41, u'A'}, {0x00, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(Utf16FromCp1251(std::string(1, static_cast<char>(c.byte))), std::u16string(1, c.ch))
        << "byte " << c.byte;
    bool lossy = true;
    EXPECT_EQ(Cp1251FromUtf16(std::u16string(1, c.ch), &lossy), std::string(1, static_cast<char>(c.byte)));
    EXPECT_FALSE(lossy);
  }
}

// Every byte string must survive 1251 -> UTF-16 -> 1251 and 1251 -> UTF-8 -> 1251,
// including the one byte the page leaves undefined (0x98).
TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  bool lossy = true;
  EXPECT_EQ(Cp1251FromUtf16(Utf16FromCp1251(all), &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(Cp1251FromUtf8(Utf8FromCp1251(all), &lossy), all);
  EXPECT_FALSE(lossy);
  EXPECT_EQ(Utf16FromCp1251("\x98"), std::u16string(1, 0x98));

  std::u16string ru = kUpperRu + kLowerRu + u" №5 «Ёлка» €";
  EXPECT_EQ(Utf16FromCp1251(Cp1251FromUtf16(ru)), ru);
  EXPECT_EQ(Utf16FromUtf8(Utf8FromUtf16(ru)), ru);
  EXPECT_EQ(Utf8FromUtf16(ru), "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя №5 «Ёлка» €");
}

// Characters outside 1251 must become '?' and be reported, one '?' per character.
TEST(CodePage, UnmappableCharactersBecomeQuestionMarks) {
  struct { std::u16string in; std::string out; } cases[] = {
      {u"中", "?"},
      {u"a中b", "a?b"},
      {u"ä", "?"},
      {u"😀", "?"},           // a surrogate pair is one character
      {u"x😀y", "x?y"},
      {std::u16string(1, 0xD800), "?"},  // lone surrogate
  };
  for (const auto& c : cases) {
    bool lossy = false;
    EXPECT_EQ(Cp1251FromUtf16(c.in, &lossy), c.out);
    EXPECT_TRUE(lossy);
  }
  bool lossy = false;
  EXPECT_EQ(Cp1251FromUtf8("Привет, 世界", &lossy), Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2}) + ", ??");
  EXPECT_TRUE(lossy);
}

// Invalid UTF-8 becomes U+FFFD, one per maximal ill-formed subpart, and decoding goes on.
TEST(CodePage, InvalidUtf8BecomesReplacementCharacters) {
  const char16_t R = 0xFFFD;
  struct { std::string in; std::u16string out; } cases[] = {
      {"\x80", {R}},
      {"a\xFF" "b", {u'a', R, u'b'}},
      {"\xC3", {R}},                          // truncated at the end
      {"\xE2\x82", {R}},                      // truncated three-byte sequence: one subpart
      {"\xE2\x82" "A", {R, u'A'}},
      {"\xC0\xAF", {R, R}},                   // overlong
      {"\xED\xA0\x80", {R, R, R}},            // encoded surrogate
      {"\xF4\x90\x80\x80", {R, R, R, R}},     // above U+10FFFF
      {"\xF0\x9F\x98", {R}},
      {"\xF0\x9F\x98\x80", u"😀"},
      {"Ж\xFFЖ", {u'Ж', R, u'Ж'}},
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16FromUtf8(c.in), c.out) << "input of " << c.in.size() << " bytes";
}

TEST(CodePage, LoneSurrogatesBecomeReplacementInUtf8) {
  const std::string R = "\xEF\xBF\xBD";
  struct { std::u16string in; std::string out; } cases[] = {
      {{u'a', 0xD800, u'b'}, "a" + R + "b"},
      {{u'a', 0xDC00}, "a" + R},
      {{u'Ж', 0xD83D}, "Ж" + R},               // high surrogate at the end
      {{0xD83D, 0xDE00}, "😀"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FromUtf16(c.in), c.out);
}

// The buffer rules callers of fixed buffers depend on: counts with and without the
// terminator, size queries, and failure (not truncation) when the buffer is too small.
TEST(CodePage, MultiByteToWideCharBufferRules) {
  const std::string text = Bytes({0xCF, 0xE5, 0xF2, 0xF0});  // "Петр"
  WCHAR buf[8];

  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0), 5);
  EXPECT_EQ(MultiByteToWideChar(CP_1251, 0, text.c_str(), 4, nullptr, 0), 4);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buf, 8), 5);
  EXPECT_EQ(std::u16string(buf), u"Петр");
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buf, 5), 5);  // exact fit

  buf[4] = u'#';
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), 4, buf, 8), 4);
  EXPECT_EQ(buf[4], u'#');  // explicit length: no terminator written

  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buf, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  struct { UINT cp; const char* in; int cb; int outLen; } bad[] = {
      {CP_ACP, "x", 0, 8}, {CP_ACP, nullptr, 1, 8}, {CP_ACP, "x", -2, 8}, {CP_ACP, "x", 1, -1}, {866, "x", 1, 8},
  };
  for (auto b : bad) {
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(b.cp, 0, b.in, b.cb, buf, b.outLen), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }

  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "Ж€", -1, buf, 8), 3);
  EXPECT_EQ(std::u16string(buf), u"Ж€");
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xFF", -1, buf, 8), 3);
  EXPECT_EQ(buf[1], 0xFFFD);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", -1, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
}

TEST(CodePage, WideCharToMultiByteBufferRulesAndDefaultChar) {
  char buf[8];
  BOOL used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Ёж", -1, nullptr, 0, nullptr, nullptr), 3);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Ёж", -1, buf, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(buf), Bytes({0xA8, 0xE6}));
  EXPECT_EQ(used, FALSE);

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a中", 2, buf, 8, "*", &used), 2);
  EXPECT_EQ(std::string(buf, 2), "a*");
  EXPECT_EQ(used, TRUE);

  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abcd", -1, buf, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // UTF-8: sizes in bytes; no default character allowed.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"Ж", -1, nullptr, 0, nullptr, nullptr), 3);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"Ж", -1, buf, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  const WCHAR lone[] = {u'a', 0xD800, 0};
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, buf, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, buf, 8, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(buf), "a\xEF\xBF\xBD");
}

// Case-insensitive search and sorting of names: Cyrillic including Ё and the other
// letters of the page, Latin, and the C run time's order of '_' (it folds to lower case).
TEST(CodePage, CaseMappingCoversCyrillicAndLatin) {
  EXPECT_EQ(ToUpper16(kLowerRu), kUpperRu);
  EXPECT_EQ(ToLower16(kUpperRu), kLowerRu);
  EXPECT_EQ(ToUpper16(u"abcxyz ґєії ў 09_№"), u"ABCXYZ ҐЄІЇ Ў 09_№");
  EXPECT_EQ(ToLower16(u"ABCXYZ ҐЄІЇ Ў"), u"abcxyz ґєії ў");

  struct { const char16_t* a; const char16_t* b; int sign; } cases[] = {
      {u"Ёлка", u"ёЛКА", 0},
      {u"Иванов", u"иванов", 0},
      {u"Smith", u"SMITH", 0},
      {u"а", u"Б", -1},
      {u"Я", u"а", 1},
      {u"a_", u"aZ", -1},  // '_' < 'z'
      {u"ab", u"abc", -1},
      {u"", u"", 0},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (auto c : cases) {
    EXPECT_EQ(sign(wcsicmp16(c.a, c.b)), c.sign) << Utf8FromUtf16(c.a) << " / " << Utf8FromUtf16(c.b);
    EXPECT_EQ(sign(wcsicmp16(c.b, c.a)), -c.sign);
  }
  EXPECT_LT(wcscmp16(u"A", u"a"), 0);
  EXPECT_GT(wcscmp16(u"я", u"a"), 0);  // units compare unsigned
  EXPECT_EQ(wcscmp16(u"Ж", u"Ж"), 0);
}

// The locale's order of names: Ё with Е (not before А, as its code is), case ignored; among
// texts equal so far Е before Ё and lower case before upper case; Latin before Cyrillic.
TEST(CodePage, RussianCollation) {
  struct {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"Ёлкин", u"Абрамов", 1},   // not before А
      {u"Ёлкин", u"Ежов", 1},      // л after ж: Ё sorts as Е
      {u"Ёлкин", u"Жуков", -1},    // before Ж
      {u"Ершов", u"Ёлкин", 1},     // р after л
      {u"Елкин", u"Ёлкин", -1},    // otherwise equal: Е first
      {u"ёлкин", u"Ёлкин", -1},    // then lower case first
      {u"иванов", u"Петров", -1},  // case ignored
      {u"Smith", u"Алексеев", -1},
      {u"Петров", u"Петров", 0},
      {u"Петр", u"Петров", -1},
  };
  auto sign = [](int v) { return (v > 0) - (v < 0); };
  for (auto c : cases) {
    EXPECT_EQ(sign(CollateRu16(c.a, c.b)), c.sign) << Utf8FromUtf16(c.a) << " / " << Utf8FromUtf16(c.b);
    EXPECT_EQ(sign(CollateRu16(c.b, c.a)), -c.sign) << Utf8FromUtf16(c.a) << " / " << Utf8FromUtf16(c.b);
  }
}

TEST(CodePage, FixedBufferCopyAlwaysTerminates) {
  WCHAR buf[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(wcsncpy16(buf, 4, u"Иванов"), 3u);
  EXPECT_EQ(std::u16string(buf), u"Ива");
  EXPECT_EQ(wcsncpy16(buf, 4, u"Я"), 1u);
  EXPECT_EQ(std::u16string(buf), u"Я");
  buf[0] = u'#';
  EXPECT_EQ(wcsncpy16(buf, 0, u"Я"), 0u);
  EXPECT_EQ(buf[0], u'#');
  EXPECT_EQ(wcslen16(u"Ёж"), 2u);
}

// Conversions run in many threads at once (log, database, workers): each thread must get
// its own converter state.
TEST(CodePage, ConcurrentConversionsStayCorrect) {
  const std::string utf8 = "Сотрудник №7 — «Иванов И.И.» 😀 ok";
  const std::u16string wide = Utf16FromUtf8(utf8);
  std::vector<std::thread> threads;
  std::vector<int> failures(6, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        std::string bad = utf8 + "\xE2\x82";
        if (Utf16FromUtf8(utf8) != wide || Utf8FromUtf16(wide) != utf8 ||
            Utf16FromUtf8(bad).back() != 0xFFFD)
          ++failures[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}
