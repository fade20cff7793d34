// The CSV field writer: what one field becomes on disk (quoting, trimming, the length cut,
// Windows-1251 bytes), long lines, and a file that refuses the bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "prj/gui/client/csv_write.h"

namespace {

// The bytes a function wrote into a temporary file.
template <class F>
std::string Written(F write) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(write(f));
  std::string out(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  EXPECT_EQ(std::fread(out.data(), 1, out.size(), f), out.size());
  std::fclose(f);
  return out;
}

std::string Field(const WCHAR* text, const WCHAR* suffix = u";") {
  return Written([&](FILE* f) { return CSV_WriteField(f, text, suffix); });
}

struct FIELD_CASE {
  const char* what;
  const WCHAR* text;
  const WCHAR* suffix;
  std::string bytes;
};

// Each row would catch a writer that quotes too little or too much, trims other white space
// than blanks, or writes anything but Windows-1251.
TEST(CsvWriteField, Table) {
  const FIELD_CASE cases[] = {
      {"plain", u"Проходная", u";", "\xCF\xF0\xEE\xF5\xEE\xE4\xED\xE0\xFF;"},
      {"null text is empty", nullptr, u";", ";"},
      {"no suffix", u"12", nullptr, "12"},
      {"nothing at all writes nothing", u"   ", nullptr, ""},
      {"line end suffix", u"x", u";\r\n", "x;\r\n"},
      {"blanks trimmed at both ends", u"  a b  ", u";", "a b;"},
      {"tabs are not blanks", u"\ta\t", u";", "\ta\t;"},
      {"quote doubled, field quoted", u"Дверь \"А\"; вход", u";",
       "\"\xC4\xE2\xE5\xF0\xFC \"\"\xC0\"\"; \xE2\xF5\xEE\xE4\";"},
      {"semicolon quoted", u"a;b", u";", "\"a;b\";"},
      {"CR quoted", u"a\rb", u";", "\"a\rb\";"},
      {"LF quoted", u"a\nb", u";", "\"a\nb\";"},
      {"trimmed before quoting", u"  \"q\"  ", u";", "\"\"\"q\"\"\";"},
      {"unmappable as ?", u"ł and €", u";", "? and \x88;"},
      {"Ё and ё", u"Ёё", u";", "\xA8\xB8;"},
  };
  for (const FIELD_CASE& c : cases) EXPECT_EQ(Field(c.text, c.suffix), c.bytes) << c.what;
}

// The cut: 1016 output characters, counted with the opening quote; the suffix and the closing
// quote come after it; a doubled quote that starts at the last place may end one beyond.
TEST(CsvWriteField, CutAtTheOutputLimit) {
  const std::u16string plain(2000, u'x');
  EXPECT_EQ(Field(plain.c_str()), std::string(1016, 'x') + ";");

  std::u16string q = u";" + std::u16string(2000, u'y');  // quoted: '"' ';' then y
  EXPECT_EQ(Field(q.c_str()), "\";" + std::string(1014, 'y') + "\";");

  std::u16string atEdge(1015, u'z');  // quoted: the inner quote would start at 1016
  atEdge += u"\"tail";
  EXPECT_EQ(Field(atEdge.c_str()), "\"" + std::string(1015, 'z') + "\";") << "the quote at 1016 is dropped";

  std::u16string doubled(1014, u'w');
  doubled += u"\"rest";  // '"' + 1014 w = 1015, then the doubled quote 1015..1017
  EXPECT_EQ(Field(doubled.c_str()), "\"" + std::string(1014, 'w') + "\"\"\";");

  const std::u16string cyr(1500, u'ж');
  EXPECT_EQ(Field(cyr.c_str(), nullptr), std::string(1016, '\xE6'));
}

// A header or a row longer than 8192 bytes is written whole, converted.
TEST(CsvWriteStr, LongLineWholeAndConverted) {
  std::u16string line(9000, u'д');
  line += u"\r\n";
  const std::string got = Written([&](FILE* f) { return CSV_WriteStr(f, line.c_str(), -1); });
  EXPECT_EQ(got, std::string(9000, '\xE4') + "\r\n");
  EXPECT_EQ(Written([](FILE* f) { return CSV_WriteStr(f, u"Время;SN;", 5); }), "\xC2\xF0\xE5\xEC\xFF");
}

// A file that takes no bytes is reported, by the field and by the line.
TEST(CsvWriteStr, RefusedWriteIsFalse) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  FILE* ro = std::fopen("/proc/self/exe", "rb");
  ASSERT_NE(ro, nullptr);
  EXPECT_FALSE(CSV_WriteStr(ro, u"abc", -1));
  EXPECT_FALSE(CSV_WriteField(ro, u"abc", u";"));
  EXPECT_FALSE(CSV_WriteStr(nullptr, u"abc", -1));
  std::fclose(ro);
  std::fclose(f);
}

}  // namespace
