// Field rows and their conversions: every numeric kind's shown text and typed-text rule
// (byte orders, the +1 kind, IPv4 by inet_addr rules, ports, times with their limits and
// messages, dates in local time), and the row constructors the pages use.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "prj/gui/cntrls/fielddata.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// The value whose bytes in memory are b0 b1 b2 b3.
LONG Mem(unsigned b0, unsigned b1, unsigned b2, unsigned b3) {
  return static_cast<LONG>(b0 | (b1 << 8) | (b2 << 16) | (b3 << 24));
}

struct ZoneUtc {
  ZoneUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Shown texts: a wrong byte order, a lost leading zero or a signed print of a byte shows
// here as a wrong text.
TEST(FieldVal, FormatByKind) {
  ZoneUtc utc;
  struct Case {
    LONG kind;
    LONG value;
    const char* text;
  } cases[] = {
      {FIELD_NUM, 0, "0"},
      {FIELD_NUM, -5, "-5"},
      {FIELD_BUS_NUM, 123, "123"},
      {FIELD_NUM_1, 0, "1"},
      {FIELD_NUM_1, 41, "42"},
      {FIELD_SN, Mem(0x01, 0x02, 0x03, 0x04), "16909060"},
      {FIELD_SN, Mem(0x00, 0x00, 0x00, 0x2A), "00000042"},
      {FIELD_SN, Mem(0xFF, 0xFF, 0xFF, 0xFF), "4294967295"},
      {FIELD_CODE, Mem(0x01, 0x02, 0x03, 0x04), "00003412"},
      {FIELD_IP, Mem(0xC0, 0xA8, 0x00, 0x0A), "192.168.0.10"},
      {FIELD_PORT, Mem(0x1F, 0x90, 0x00, 0x00), "8080"},
      {FIELD_PORT, Mem(0xFF, 0xFF, 0x12, 0x34), "65535"},
      {FIELD_VER, Mem(0x01, 0x02, 0x0A, 0xFF), "1.2.10.255"},
      {FIELD_MODEL, Mem(0x01, 0x02, 0x03, 0x04), "1234"},
      {FIELD_TIME_MS, 10, "1000"},
      {FIELD_TIME_MS, Mem(0xFF, 0x34, 0x12, 0x00), "25500"},
      {FIELD_DATETIME, Mem(0x65, 0x53, 0xF1, 0x00), "14.11.2023 22:13:20"},  // 1700000000 big-endian
      {FIELD_DATETIME, Mem(0x80, 0x00, 0x00, 0x00), "19.01.2038 03:14:08"},  // 2^31: not negative
      {FIELD_HEADER, 5, ""},
      {FIELD_CHOICE, 5, ""},
      {19, 5, ""},
  };
  for (const Case& c : cases) {
    char out[FIELD_NUM_TXT_LEN];
    std::memset(out, 'x', sizeof(out));
    const int n = FormatFieldVal(c.kind, c.value, out);
    EXPECT_STREQ(out, c.text) << "kind " << c.kind;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << "kind " << c.kind;
  }
}

// Typed texts: decimal reading (blanks, sign, digits up to the first other character), the
// byte swaps that undo the shown order, inet_addr's forms and refusals, kinds without a value.
TEST(FieldVal, ParseByKind) {
  struct Case {
    LONG kind;
    const char* text;
    LONG value;
  } cases[] = {
      {FIELD_NUM, " -12abc", -12},
      {FIELD_NUM, "abc", 0},
      {FIELD_NUM, "", 0},
      {FIELD_NUM, "99999999999", 2147483647},
      {FIELD_BUS_NUM, "+7", 7},
      {FIELD_NUM_1, "1", 0},
      {FIELD_NUM_1, "0", -1},
      {FIELD_SN, "16909060", Mem(0x01, 0x02, 0x03, 0x04)},
      {FIELD_SN, "4294967295", -1},
      {FIELD_CODE, "00003412", -1},
      {FIELD_IP, "192.168.0.10", Mem(0xC0, 0xA8, 0x00, 0x0A)},
      {FIELD_IP, "10.1", Mem(10, 0, 0, 1)},
      {FIELD_IP, "0x7f.1", Mem(127, 0, 0, 1)},
      {FIELD_IP, "255.255.255.255", -1},
      {FIELD_IP, "192.168.0.256", -1},
      {FIELD_IP, "abc", -1},
      {FIELD_IP, "", -1},
      {FIELD_PORT, "8080", Mem(0x1F, 0x90, 0x00, 0x00)},
      {FIELD_PORT, "65536", 0},
      {FIELD_VER, "1.2.3.4", -1},
      {FIELD_MODEL, "1234", -1},
      {FIELD_DATETIME, "1700000000", Mem(0x65, 0x53, 0xF1, 0x00)},
      {FIELD_TXT, "5", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldVal(c.kind, c.text), c.value) << "kind " << c.kind << " '" << c.text << "'";
}

// What a row shows after an edit is its typed text; once formatted again from the stored
// value it must read the same (the display and the parse undo each other).
TEST(FieldVal, TypedValuesFormatBack) {
  struct Case {
    LONG kind;
    const char* typed;
  } cases[] = {{FIELD_NUM, "77"}, {FIELD_NUM_1, "5"}, {FIELD_SN, "00000042"}, {FIELD_IP, "10.0.0.254"},
               {FIELD_PORT, "8080"}, {FIELD_TIME_MS, "1000"}};
  for (const Case& c : cases) {
    char out[FIELD_NUM_TXT_LEN];
    FormatFieldVal(c.kind, ParseFieldVal(c.kind, c.typed), out);
    EXPECT_STREQ(out, c.typed) << "kind " << c.kind;
  }
}

// Times of kind 17 count tenths of a second in one byte: 1000 to 25599 ms are stored
// (truncated to 100 ms); shorter and longer ones are refused with their message.
TEST(FieldVal, TimeLimitsAndMessages) {
  ui_test::MessageBoxRecorder rec(&toolkit_test::ReadInfo);
  struct Case {
    const char* text;
    LONG value;
    const char16_t* message;
  } cases[] = {
      {"1050", 10, nullptr},
      {"1000", 10, nullptr},
      {"25500", 255, nullptr},
      {"25599", 255, nullptr},
      {"999", -1, u"Минимальное значение времени: \r\n1000 м сек / 1 сек"},
      {"0", -1, u"Минимальное значение времени: \r\n1000 м сек / 1 сек"},
      {"25600", -1, u"Максимальное значение времени: \r\n25500 м сек / 25.5 сек"},
      {"-100", -1, u"Максимальное значение времени: \r\n25500 м сек / 25.5 сек"},
  };
  for (const Case& c : cases) {
    const size_t before = rec.Records().size();
    EXPECT_EQ(ParseFieldVal(FIELD_TIME_MS, c.text), c.value) << c.text;
    if (!c.message) {
      EXPECT_EQ(rec.Records().size(), before) << c.text;
      continue;
    }
    ASSERT_EQ(rec.Records().size(), before + 1) << c.text;
    EXPECT_EQ(rec.Records().back().text, c.message);
    EXPECT_EQ(rec.Records().back().caption, TXT_USER_ERR);
    EXPECT_EQ(rec.Records().back().kind, INFO_KIND_ERR);
  }
}

// The constructors leave the measures 0 and give each level its kind, caption, note, pair.
TEST(FieldRows, Constructors) {
  T_FIELD_VAL pair{3, -1};
  T_LIST_ITEM items[2] = {{u"электромагнитный", 16, 0}, {u"электромеханический", 19, 0}};
  T_FIELD_DATA header(u"Сетевые параметры плюс", 17);
  EXPECT_EQ(header.Type, FIELD_HEADER);
  EXPECT_EQ(std::u16string(header.Caption), u"Сетевые параметры");
  EXPECT_EQ(header.CaptionLen, 17);
  EXPECT_EQ(header.hCaption + header.hValue, 0);

  T_FIELD_VALUE noted(u"Порт", 4, u"заметка", 3, FIELD_PORT, true);
  EXPECT_EQ(noted.Type, FIELD_PORT);
  EXPECT_EQ(std::u16string(noted.Note), u"зам");
  EXPECT_EQ(noted.NoteLen, 3);
  EXPECT_EQ(noted.ReadOnly, 1);

  T_FIELD_NUM num(u"IP адрес", 8, FIELD_IP, false, &pair);
  EXPECT_EQ(num.Type, FIELD_IP);
  EXPECT_EQ(num.pVal, &pair);
  EXPECT_EQ(num.Data, &pair);
  EXPECT_EQ(num.Txt[0], 0);
  EXPECT_EQ(num.NoteLen, 0);

  T_FIELD_CHOICE choice(u"Режим работы замка", 18, false, &pair, items, 2);
  EXPECT_EQ(choice.Type, FIELD_CHOICE);
  EXPECT_EQ(choice.Items, items);
  EXPECT_EQ(choice.ItemCount, 2u);

  T_FIELD_NUM later;
  EXPECT_EQ(later.Type, FIELD_NUM);
  EXPECT_EQ(later.pVal, nullptr);
  later.Set(u"Время", 5, FIELD_TIME_MS, true, &pair);
  EXPECT_EQ(later.Type, FIELD_TIME_MS);
  EXPECT_EQ(later.ReadOnly, 1);
  EXPECT_EQ(later.pVal, &pair);

  T_FIELD_TXT txt;
  EXPECT_EQ(txt.Type, FIELD_TXT);
  T_FIELD_CHOICE c2;
  EXPECT_EQ(c2.Type, FIELD_CHOICE);
  T_FIELD_DATA h2;
  h2.SetHeader(u"Канал передачи сообщений", 24);
  EXPECT_EQ(std::u16string(h2.Caption), u"Канал передачи сообщений");
}

}  // namespace
