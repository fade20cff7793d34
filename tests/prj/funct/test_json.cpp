// The JSON reader: the lenient grammar, strings and escapes, field tables, UTF-8 to
// UTF-16, file limits, and garbage that must fail cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "json.h"
#include "lists_test_support.h"

using namespace liststest;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string h;
  for (unsigned char c : s) h += std::string{d[c >> 4], d[c & 15], ' '};
  return h;
}

// Strings and tokens: each row reads one value from `in` into a buffer of `size` bytes.
// `out` is the value's bytes (null when the read must fail), `rest` the text after it.
TEST(JsonValue, StringAndTokenTable) {
  struct ROW {
    const char* in;
    size_t size;
    const char* out;
    const char* rest;
  };
  const ROW rows[] = {
      // escapes
      {R"("a\"b\\c\/d")", 64, "a\"b\\c/d", ""},
      {R"("\b\f\n\r\t")", 64, "\b\f\n\r\t", ""},
      {R"("\x\q")", 64, "xq", ""},                         // unknown escapes: the letter
      {"\"ab\\", 64, nullptr, ""},                        // backslash at the end of the text
      {"\"abc", 64, nullptr, ""},                         // no closing quote
      {"\"a\x01\x1f\xff\"", 64, "a\x01\x1f\xff", ""},     // raw bytes copied unchecked
      // \u escapes and surrogates
      {R"("\u00e9")", 64, "\xC3\xA9", ""},
      {R"("\u20AC!")", 64, "\xE2\x82\xAC!", ""},
      {R"("\ud83d\ude00")", 64, "\xF0\x9F\x98\x80", ""},
      {R"("\ud83dx")", 64, "\xED\xA0\xBDx", ""},          // a lone high surrogate stays 3 bytes
      {R"("\ud83d\u0041")", 64, "\xED\xA0\xBD" "A", ""},  // not followed by a low one
      {R"("\ude00")", 64, "\xED\xB8\x80", ""},
      {R"("\ude00\ude00")", 64, "\xED\xB8\x80\xED\xB8\x80", ""},  // two lows never pair
      {R"("\u12G4")", 64, nullptr, ""},
      {R"("\u12")", 64, nullptr, ""},
      {R"("a\u0000b")", 64, "a", ""},                     // a zero ends the value's text
      // the room check keeps one byte for the zero
      {R"("abc")", 4, "abc", ""},
      {R"("abcd")", 4, nullptr, ""},
      {R"("ab\u00e9")", 5, "ab\xC3\xA9", ""},
      {R"("abc\u00e9")", 5, nullptr, ""},
      {R"("\ud83d\ude00")", 4, nullptr, ""},
      {"\"\"", 1, "", ""},
      // bare tokens stop at , } ] and white space, unchecked
      {"12,", 64, "12", ","},
      {"-0x1F}", 64, "-0x1F", "}"},
      {"true]", 64, "true", "]"},
      {"nul\x01l", 64, "nul", "\x01l"},
      {"  \t\n tok ", 64, "tok", " "},
      {"abcd", 4, nullptr, ""},
      {"abc", 4, "abc", ""},
      {"{\"a\":1}", 64, nullptr, ""},                     // objects and arrays are no values
      {"[1]", 64, nullptr, ""},
      {",", 64, nullptr, ""},                             // an empty token
      {"", 64, nullptr, ""},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(Hex(r.in));
    std::vector<char> buf(r.size + 8, '#');
    bool quoted = false;
    const char* end = Json_ReadValue(r.in, buf.data(), r.size, &quoted);
    if (!r.out) {
      EXPECT_EQ(end, nullptr);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(Hex(buf.data()), Hex(r.out));
    EXPECT_STREQ(end, r.rest);
    EXPECT_EQ(quoted, r.in[std::strspn(r.in, " \t\n")] == '"');
    EXPECT_EQ(buf[r.size], '#');  // nothing written past the buffer
  }
}

// Walks one object member by member: the keys and raw values seen, "|" at each refusal.
std::string Walk(const char* text) {
  std::string seen;
  const char* cur = Json_SkipBom(text);
  if (!Json_Expect(cur, '{')) return "no {";
  char key[16], val[32];
  for (int r; (r = Json_NextKey(cur, key, sizeof key)) != 0;) {
    if (r < 0) return seen + "|";
    const char* next = Json_ReadValue(cur, val, sizeof val);
    if (next) {
      seen += std::string(key) + "=" + val + " ";
      cur = next;
      continue;
    }
    next = Json_SkipValue(cur);
    if (!next) return seen + "|";
    seen += std::string(key) + "~ ";
    cur = next;
  }
  return seen + "." + cur;
}

TEST(JsonObject, LenientGrammarTable) {
  struct ROW {
    const char* in;
    const char* seen;
  };
  const ROW rows[] = {
      {R"({"a":1,"b":"x"})", "a=1 b=x ."},
      {"{\"a\":1 \"b\":2}", "a=1 b=2 ."},                       // no comma between members
      {"{\"a\":1,}", "a=1 ."},                                 // one trailing comma
      {"{\"a\":1,,}", "a=1 |"},                                // but not two
      {"\x01{\x1F\"a\"\x02:\x20" "1}", "a=1 ."},               // bytes 1..32 are white space
      {"\xEF\xBB\xBF{\"a\":1}", "a=1 ."},                      // BOM passed by Json_SkipBom
      {R"({"n":{"x":"}]","y":[1,{"z":"\"{"}]},"a":2})", "n~ a=2 ."},  // nested value skipped
      {R"({"n":[1,2,"]"],"a":2} tail)", "n~ a=2 . tail"},
      {R"({"n":{"x":[}],"a":2})", "n~ a=2 ."},                 // brackets are only counted
      {R"({"n":{"x":1,"a":2})", "n~ |"},                       // the object ends unclosed
      {R"({"n":"abc)", "|"},
      {R"({"averyveryverylongkey":1})", "|"},                  // key longer than its buffer
      {R"({"a" 1})", "|"},                                     // no colon
      {R"({a:1})", "|"},                                       // unquoted key
      {"{}", "."},
      {"{", "|"},
      {"[", "no {"},
  };
  for (const ROW& r : rows) {
    EXPECT_EQ(Walk(r.in), r.seen) << Hex(r.in);
  }
  // Without Json_SkipBom the mark is not white space.
  const char* bom = "\xEF\xBB\xBF{}";
  const char* cur = bom;
  EXPECT_FALSE(Json_Expect(cur, '{'));
  EXPECT_EQ(cur, bom);
}

TEST(JsonObject, FailedStepsLeaveTheCursor) {
  const char* text = "  {\"a\" 1}";
  const char* cur = text + 3;  // at the key
  char key[8];
  EXPECT_EQ(Json_NextKey(cur, key, sizeof key), -1);
  EXPECT_EQ(cur, text + 3);
  cur = text;
  EXPECT_FALSE(Json_Expect(cur, '['));
  EXPECT_EQ(cur, text);
}

TEST(JsonArray, NextItemTable) {
  std::vector<std::string> items;
  const char* cur = "[1, \"two\" 3,]";
  ASSERT_TRUE(Json_Expect(cur, '['));
  char v[16];
  int r;
  while ((r = Json_NextItem(cur)) == 1) {
    cur = Json_ReadValue(cur, v, sizeof v);
    ASSERT_NE(cur, nullptr);
    items.push_back(v);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(items, (std::vector<std::string>{"1", "two", "3"}));
  EXPECT_STREQ(cur, "");
  const char* open = "[1,";
  cur = open + 3;
  EXPECT_EQ(Json_NextItem(cur), -1);
}

// ---- field tables -------------------------------------------------------------------

struct T_TARGET {
  std::int32_t i;
  std::uint32_t u;
  COLORREF c;
  char s[4];
  WCHAR w[4];
  BYTE b;
};

const JSON_FIELD Fields[] = {
    {"i", offsetof(T_TARGET, i), JSON_FT_INT, 0},   {"u", offsetof(T_TARGET, u), JSON_FT_UINT, 0},
    {"c", offsetof(T_TARGET, c), JSON_FT_COLOR, 0}, {"s", offsetof(T_TARGET, s), JSON_FT_STR, 4},
    {"w", offsetof(T_TARGET, w), JSON_FT_WSTR, 4},  {"b", offsetof(T_TARGET, b), JSON_FT_BOOL, 0},
    {"x", 0, 77, 0},                                // an unknown type
};

// Each row: one member, the result, and the field afterwards (as text, from a target
// preset to i=-7 u=7 c=0x123456 s="old" w=u"old" b=9).
TEST(JsonField, TypeTable) {
  struct ROW {
    const char* member;
    bool ok;
    const char* field;  // "i=31" ...
  };
  const ROW rows[] = {
      {R"("i": 0x1F)", true, "i=31"},
      {R"("i": 010)", true, "i=8"},
      {R"("i": "12")", true, "i=12"},             // quoted and bare alike
      {R"("i": -5)", true, "i=-5"},
      {R"("i": 12abc)", true, "i=12"},            // digits up to the first that does not fit
      {R"("i": 09)", true, "i=0"},
      {R"("i": 0x)", true, "i=0"},
      {R"("i": abc)", true, "i=0"},
      {R"("i": 99999999999)", true, "i=2147483647"},
      {R"("i": -99999999999)", true, "i=-2147483648"},
      {R"("i": " +7")", true, "i=7"},
      {R"("u": -1)", true, "u=4294967295"},
      {R"("u": -2)", true, "u=4294967294"},
      {R"("u": 4294967296)", true, "u=4294967295"},
      {R"("u": 0XFFFFFFFF)", true, "u=4294967295"},
      {R"("c": "#FF8000")", true, "c=0x000080FF"},
      {R"("c": FF8000)", true, "c=0x000080FF"},
      {R"("c": "#ff8000")", true, "c=0x000080FF"},
      {R"("c": "#FF80")", false, "c=0x00123456"},
      {R"("c": "#FF800000")", false, "c=0x00123456"},
      {R"("c": "#GG8000")", false, "c=0x00123456"},
      {R"("s": "abcdef")", true, "s=abc"},
      {R"("s": "ab")", true, "s=ab"},
      {R"("w": "abc")", true, "w=abc"},
      {R"("w": "abcdef")", false, "w=old"},        // does not fit: former text kept
      {R"("w": "Жук")", true, "w=Жук"},
      {R"("w": "a\u00e9")", true, "w=aé"},
      {R"("w": "\ud83d\ude00")", true, "w=😀"},
      {R"("w": "\ud83d\ude00ab")", false, "w=old"},
      {"\"w\": \"a\xC3\"", false, "w=old"},        // not valid UTF-8
      {R"("b": true)", true, "b=1"},
      {R"("b": "1")", true, "b=1"},
      {R"("b": TRUE)", true, "b=0"},
      {R"("b": yes)", true, "b=0"},
      {R"("b": "false")", true, "b=0"},
      {R"("x": 1)", false, "i=-7"},               // unknown type: consumed, refused
      {R"("zz": {"a": "}"})", false, "i=-7"},     // unknown key: skipped
      {R"("i": {"a": 1})", false, "i=-7"},        // an object for a scalar field
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(r.member);
    T_TARGET t{-7, 7, 0x123456, "old", u"old", 9};
    std::string text = std::string("{") + r.member + ", \"next\": 5}";
    const char* cur = text.c_str();
    ASSERT_TRUE(Json_Expect(cur, '{'));
    char key[16];
    ASSERT_EQ(Json_NextKey(cur, key, sizeof key), 1);
    EXPECT_EQ(Json_ReadField(key, cur, &t, Fields, 7), r.ok);
    // The cursor stands after the value, so the next member reads.
    ASSERT_EQ(Json_NextKey(cur, key, sizeof key), 1);
    EXPECT_STREQ(key, "next");
    std::string f = r.field;
    std::string name = f.substr(0, f.find('='));
    std::string got;
    if (name == "i") got = std::to_string(t.i);
    if (name == "u") got = std::to_string(t.u);
    if (name == "c") {
      char h[16];
      std::snprintf(h, sizeof h, "0x%08X", t.c);
      got = h;
    }
    if (name == "s") got = t.s;
    if (name == "w") got = Utf8FromUtf16(t.w);
    if (name == "b") got = std::to_string(t.b);
    EXPECT_EQ(name + "=" + got, f);
  }
}

TEST(JsonField, ValueOverTheBufferIsRefusedAndSkipped) {
  for (size_t n : {2047u, 2048u}) {
    std::string text = "{\"s\": \"" + std::string(n, 'a') + "\", \"b\": 1}";
    const char* cur = text.c_str() + 1;
    char key[8];
    ASSERT_EQ(Json_NextKey(cur, key, sizeof key), 1);
    T_TARGET t{};
    EXPECT_EQ(Json_ReadField(key, cur, &t, Fields, 7), n == 2047) << n;
    ASSERT_EQ(Json_NextKey(cur, key, sizeof key), 1);
    EXPECT_STREQ(key, "b");
  }
}

// ---- UTF-8 --------------------------------------------------------------------------

TEST(JsonUtf8, ToWideTable) {
  struct ROW {
    const char* in;
    int count;
    int result;
    std::u16string out;
  };
  const ROW rows[] = {
      {"ab", 3, 2, u"ab"},
      {"abc", 3, -1, u""},
      {"", 1, 0, u""},
      {"x", 0, -1, u""},
      {"\xF0\x9F\x98\x80", 3, 2, u"\xD83D\xDE00"},
      {"\xF0\x9F\x98\x80", 2, -1, u""},
      {"\xD0\x96", 2, 1, u"Ж"},
      {"\xC0\x80", 2, 1, std::u16string(1, u'\0')},  // overlong: not refused
      {"\xED\xA0\xBD", 2, 1, u"\xD83D"},             // an encoded surrogate: not refused
      {"\x80", 4, -1, u""},                          // stray continuation byte
      {"\xF8\x88\x80\x80\x80", 8, -1, u""},
      {"\xE2\x82", 4, -1, u""},                      // ends inside a sequence
      {"\xE2\x28\xA1", 4, -1, u""},
  };
  for (const ROW& r : rows) {
    SCOPED_TRACE(Hex(r.in));
    std::vector<WCHAR> buf(8, u'#');
    EXPECT_EQ(Json_Utf8ToWide(r.in, buf.data(), r.count), r.result);
    if (r.result >= 0) {
      EXPECT_EQ(std::u16string(buf.data(), r.result), r.out);
      EXPECT_EQ(buf[r.result], 0);
    }
  }
}

TEST(JsonUtf8, PutUtf8KeepsOneByteFree) {
  struct ROW {
    DWORD cp;
    size_t cap;
    bool ok;
    const char* bytes;
  };
  const ROW rows[] = {
      {0x41, 2, true, "A"},       {0x41, 1, false, ""},
      {0x416, 3, true, "\xD0\x96"}, {0x416, 2, false, ""},
      {0x20AC, 4, true, "\xE2\x82\xAC"}, {0x1F600, 5, true, "\xF0\x9F\x98\x80"},
      {0x1F600, 4, false, ""},
  };
  for (const ROW& r : rows) {
    char buf[8] = {};
    size_t len = 0;
    EXPECT_EQ(Json_PutUtf8(buf, &len, r.cap, r.cp), r.ok) << r.cp;
    EXPECT_EQ(std::string(buf, len), r.bytes);
  }
}

// ---- files --------------------------------------------------------------------------

class JsonFile : public ListsFixture {};

TEST_F(JsonFile, SizeLimitsAndMissingFiles) {
  struct ROW {
    size_t size;
    size_t limit;
    bool read;
  };
  for (ROW r : {ROW{0, 16, false}, ROW{16, 16, true}, ROW{17, 16, false}, ROW{1, 16, true}}) {
    Write("f.json", std::string(r.size, 'x'));
    char* text = Json_ReadFile(Path("f.json").c_str(), r.limit);
    EXPECT_EQ(text != nullptr, r.read) << r.size;
    if (text) {
      EXPECT_EQ(std::strlen(text), r.size);
    }
    std::free(text);
  }
  EXPECT_EQ(Json_ReadFile(Path("none.json").c_str(), 100), nullptr);
  EXPECT_EQ(Json_ReadFile(dir_.c_str(), 100), nullptr);  // a folder is no file
}

TEST_F(JsonFile, ReadsAWindowsStylePathAndAFullDocument) {
  fs::create_directories(Path("Client"));
  Write("Client/layout.json", "\xEF\xBB\xBF{\"Radius\": 8, \"Color\": \"#102030\"}");
  char* text = Json_ReadFile((dir_ + "\\Client\\layout.json").c_str(), JSON_LIMIT_LAYOUT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Walk(text), "Radius=8 Color=#102030 .");
  std::free(text);
}

// Random bytes (with zeros, quotes and brackets over-represented) walked the way a file
// reader walks a document: every step ends, nothing reads past the text.
TEST_F(JsonFile, BinaryGarbageFailsCleanly) {
  std::mt19937 rng(20261028);
  const char alphabet[] = "{}[]\",:\\u0123456789abcdefABCDEF#\x01\x20\xEF\xBB\xBF\x80\xC3\xFF";
  for (int round = 0; round < 400; round++) {
    size_t n = rng() % 300;
    std::string data;
    for (size_t i = 0; i < n; i++) {
      data += rng() % 3 ? alphabet[rng() % (sizeof alphabet - 1)] : static_cast<char>(rng());
    }
    Write("g.json", data);
    char* text = Json_ReadFile(Path("g.json").c_str(), 1024);
    if (!text) {
      EXPECT_EQ(n, 0u);
      continue;
    }
    (void)Walk(text);
    T_TARGET t{};
    const char* cur = Json_SkipBom(text);
    const char* end = text + std::strlen(text);
    char key[16];
    for (int steps = 0; Json_Expect(cur, '{') && steps < 1000; steps++) {
      while (Json_NextKey(cur, key, sizeof key) == 1 && steps++ < 1000) Json_ReadField(key, cur, &t, Fields, 7);
      ASSERT_LE(cur, end);
    }
    std::free(text);
  }
}

}  // namespace
