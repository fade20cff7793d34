// Column value record: texts kept as given and quoted only in literals, the cut at 255
// characters, number literals of every type, display texts, and the column-name tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "u_db.h"

namespace {

T_DB_TBL_FIELD Text(const std::string& s) {
  T_DB_TBL_FIELD f{};
  f.SetTxt(s.c_str());
  return f;
}

std::string Sql(const T_DB_TBL_FIELD& f, std::size_t cap = DB_SQL_LITERAL_SIZE) {
  char buf[DB_SQL_LITERAL_SIZE + 8];
  const int n = f.ToSql(buf, cap);
  EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(buf));
  return buf;
}

std::u16string WTxt(const T_DB_TBL_FIELD& f, int cap = 300) {
  WCHAR buf[300];
  f.ToWTxt(buf, cap);
  return buf;
}

}  // namespace

// A quote stays one quote in the value and in what users see; only the literal doubles it.
// (Stored doubled, O'Neil came back to the dialogs as O''Neil.)
TEST(DbField, TextKeepsQuotesAndLiteralDoublesThem) {
  const T_DB_TBL_FIELD f = Text("O'Neil");
  EXPECT_EQ(f.Type, DB_TBL_FIELD_TYPE_TEXT);
  EXPECT_STREQ(f.Bytes.Txt, "O'Neil");
  EXPECT_EQ(Sql(f), "'O''Neil'");
  char txt[64];
  f.ToTxt(txt, sizeof txt);
  EXPECT_STREQ(txt, "O'Neil");
  EXPECT_EQ(WTxt(f), u"O'Neil");
}

TEST(DbField, TextCutAndEmptyForms) {
  const T_DB_TBL_FIELD longText = Text(std::string(300, 'x'));
  EXPECT_EQ(std::strlen(longText.Bytes.Txt), 255u);

  T_DB_TBL_FIELD none{};
  none.SetTxt(nullptr);
  EXPECT_EQ(none.Type, DB_TBL_FIELD_TYPE_TEXT);
  EXPECT_EQ(Sql(none), "''");
  EXPECT_EQ(Sql(Text("")), "''");
  EXPECT_EQ(WTxt(none), u"");

  // A length-given copy stops at the length, at a NUL and at 255 characters.
  T_DB_TBL_FIELD f{};
  f.SetTxt("abc   ", 6);
  EXPECT_STREQ(f.Bytes.Txt, "abc   ");
  f.SetTxt("ab\0cd", 5);
  EXPECT_STREQ(f.Bytes.Txt, "ab");
}

// 255 quotes become a 512-character literal: it must fit the stated buffer, and a smaller
// buffer must still get a complete literal (never a dangling doubled quote).
TEST(DbField, QuoteHeavyTextStaysInBoundsAndComplete) {
  const T_DB_TBL_FIELD f = Text(std::string(255, '\''));
  const std::string full = Sql(f);
  EXPECT_EQ(full.size(), 2u + 2u * 255u);
  EXPECT_EQ(full, "'" + std::string(510, '\'') + "'");

  for (std::size_t cap : {3u, 4u, 5u, 6u, 7u, 20u}) {
    const std::string cut = Sql(f, cap);
    ASSERT_GE(cut.size(), 2u) << cap;
    EXPECT_LT(cut.size(), cap);
    EXPECT_EQ(cut.front(), '\'');
    EXPECT_EQ(cut.back(), '\'');
    EXPECT_EQ(cut.size() % 2, 0u) << "inner quotes come in pairs, cap " << cap;
  }
}

TEST(DbField, NumberLiteralsAndDisplayTexts) {
  T_DB_TBL_FIELD f{};
  EXPECT_EQ(Sql(f), "-");  // a zero-filled record has no value
  EXPECT_EQ(WTxt(f), u"-");

  struct Case {
    void (*set)(T_DB_TBL_FIELD&);
    const char* sql;
    const char16_t* shown;
  } cases[] = {
      {[](T_DB_TBL_FIELD& x) { x.SetVal_32(-5); }, "-5", u"-5"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_16(65535); }, "65535", u"65535"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_64(18446744073709551615ull); }, "18446744073709551615",
       u"18446744073709551615"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_64(256); }, "256", u"256"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_64(0); }, "0", u""},  // an unset time stamp shows nothing
      {[](T_DB_TBL_FIELD& x) {
         x.Type = DB_TBL_FIELD_TYPE_8;
         x.Bytes.Val_8 = 7;
       },
       "7", u"7"},
  };
  for (const Case& c : cases) {
    T_DB_TBL_FIELD v{};
    c.set(v);
    EXPECT_EQ(Sql(v), c.sql);
    EXPECT_EQ(WTxt(v), c.shown) << c.sql;
  }
}

// Row functions read ID columns through ToU32 whatever width the select chose (INTEGER as
// type 3, SMALLINT as type 4, CHAR(1) as type 2); no value and texts read as 0.
TEST(DbField, IntegerOfEveryWidthReadsAs32Bits) {
  struct Case {
    void (*set)(T_DB_TBL_FIELD&);
    std::uint32_t want;
    const char* what;
  } cases[] = {
      {[](T_DB_TBL_FIELD& x) { x.SetVal_64(0x100000005ull); }, 5u, "64, low 32 bits kept"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_64(4000000000ull); }, 4000000000u, "64, above 2^31"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_32(-1); }, 0xFFFFFFFFu, "32, negative"},
      {[](T_DB_TBL_FIELD& x) { x.SetVal_16(65535); }, 65535u, "16"},
      {[](T_DB_TBL_FIELD& x) {
         x.Type = DB_TBL_FIELD_TYPE_8;
         x.Bytes.Val_8 = 7;
       },
       7u, "8"},
      {[](T_DB_TBL_FIELD&) {}, 0u, "no value"},
      {[](T_DB_TBL_FIELD& x) { x.SetTxt("12"); }, 0u, "text"},
  };
  for (const Case& c : cases) {
    T_DB_TBL_FIELD v{};
    c.set(v);
    EXPECT_EQ(v.ToU32(), c.want) << c.what;
  }
}

// Wide texts go to the database as Windows-1251 bytes and come back to the display as UTF-16.
TEST(DbField, CyrillicConvertsBothWays) {
  T_DB_TBL_FIELD f{};
  f.SetWTxt(u"Иванов-Петров");
  EXPECT_EQ(std::string(f.Bytes.Txt), Cp1251FromUtf8("Иванов-Петров"));
  EXPECT_EQ(WTxt(f), u"Иванов-Петров");
  EXPECT_EQ(WTxt(f, 4), u"Ива");  // cut to the buffer, terminated

  const std::u16string many(400, u'Ж');
  f.SetWTxt(many.c_str());
  EXPECT_EQ(std::strlen(f.Bytes.Txt), 254u);  // through the 255-byte intermediate buffer
}

// A value handed over only when it changed: the changed text is set (cut like SetTxt), an equal
// one (an empty text against a NULL column included) leaves the field out of the statement.
TEST(DbField, SetTxtIfChangedSetsOnlyChangedTexts) {
  struct Case {
    const char* text;
    const char* stored;
    bool changed;
  } cases[] = {{"8(495)1234567", "8(495)7654321", true}, {"Москва", "Москва", false}, {"", nullptr, false},
               {"", "Россия", true},   {"abc", "ABC", true}, {"x", nullptr, true}};
  for (const Case& c : cases) {
    T_DB_TBL_FIELD f{};
    f.SetTxt("old");
    const std::string text = Cp1251FromUtf8(c.text);
    const std::string stored = c.stored ? Cp1251FromUtf8(c.stored) : std::string();
    EXPECT_EQ(f.SetTxtIfChanged(text.c_str(), c.stored ? stored.c_str() : nullptr), c.changed) << c.text;
    EXPECT_EQ(f.Type, c.changed ? DB_TBL_FIELD_TYPE_TEXT : DB_TBL_FIELD_TYPE_UNDEFINED) << c.text;
    EXPECT_EQ(std::string(f.Bytes.Txt), c.changed ? text : std::string()) << c.text;
  }
  T_DB_TBL_FIELD f{};
  const std::string longText(300, 'q');
  EXPECT_TRUE(f.SetTxtIfChanged(longText.c_str(), ""));
  EXPECT_EQ(std::strlen(f.Bytes.Txt), 255u);
}

// The element indices and the name tables must agree, or dialogs write the wrong columns.
TEST(DbField, ColumnTablesMatchTheirIndices) {
  EXPECT_STREQ(arr_FieldNames_STAFF[STAFF_ID], "ID");
  EXPECT_STREQ(arr_FieldNames_STAFF[STAFF_ID_FP], "ID_FP");
  EXPECT_STREQ(arr_FieldNames_STAFF[STAFF_PHONE], "PHONE");
  EXPECT_STREQ(arr_FieldNames_STAFF[STAFF_ACTIVE], "ACTIVE");
  EXPECT_STREQ(arr_FieldNames_CARDS[NUM_OF_FIELDS_CARDS - 1], "FIO");
  EXPECT_STREQ(arr_FieldNames_PG[NUM_OF_FIELDS_PG - 1], "CNT_PZ");
  EXPECT_EQ(0, std::memcmp(arr_FieldNames_HW_EVNTS, arr_FieldNames_HW_EVNTS_J,
                           sizeof arr_FieldNames_HW_EVNTS));
  EXPECT_STREQ(TblNames_P[2], "VISITORS");
  EXPECT_EQ(sizeof(arr_Fields_SW_USERS), sizeof(T_DB_TBL_FIELD) * NUM_OF_FIELDS_SW_USERS);
}
