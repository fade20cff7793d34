// Working-time settings against a real engine (the months open for edits, times of day,
// the overlap rules text of any length and the current rule set), plus the closed-month
// refusals with their exact texts and the two edit rights.
#include "platform/base/clock.h"
#include "wt_dates.h"
#include "wt_db_test_support.h"
#include "wt_settings_store.h"
#include "wtd_type_store.h"

using namespace wtdbtest;

namespace {

// Reads SYS_PARAM rows by plain SQL, so what a save stored is checked apart from the store's own
// loads, and builds long rules texts for the round trip.
class WtSettings : public WtDbTest {
 protected:
  std::string Val(const char* name) {
    const std::vector<std::string> r =
        Texts(std::string("SELECT CAST(VAL AS VARCHAR(32)) FROM SYS_PARAM WHERE NAME = '") + name + "'");
    return r.empty() ? "<none>" : r[0];
  }
  // A valid rules text of `len` bytes: a warning text of Cyrillic UTF-8 and quotes that
  // crosses the first slice boundary, blanks around it.
  static std::string RulesOfLength(std::size_t len) {
    // Grows by whole 34-byte phrases until 1500 bytes are reached: 44 passes give 1496, so a 45th
    // brings it to 1530.
    std::string warn;
    while (warn.size() < 1500) warn += "Д'Артаньян, «Иван» ";
    // The format part with its blanks takes 1034 bytes and the opening of the rule 40 more, so the
    // warning starts at offset 1074 and ends before 2604, with offset 2000 inside it.
    std::string s = "{\"_format\": \"vestral-wtd-rules-1\"," + std::string(1000, ' ') +
                    "\"over\": {\"VACATION\": {\"SICK\": {\"warn\": \"" + warn + "\"}}}";
    // Line feeds fill up to one byte short of len, which the closing brace takes. The text so far
    // has 2608 bytes, so len must be at least 2609 or the unsigned subtraction wraps; 4000 gives
    // 1391 line feeds.
    s += std::string(len - 1 - s.size(), '\n');
    return s + "}";
  }
};

}  // namespace

// WT_EDIT_MONTHS: only one digit 0..2 counts; anything else means no closing and is logged
// each time it is read; an absent row is not.
TEST_F(WtSettings, EditMonthsAcceptOneDigitAndLogOtherValues) {
  // Starts at a value no load gives, so -1 proves that the load wrote it for the absent row.
  int m = 5;
  ASSERT_TRUE(WT_EditMonths_Load(m));
  EXPECT_EQ(m, -1);
  EXPECT_EQ(Count(LogText(), "WT_EDIT_MONTHS"), 0);

  // "01" is refused for its length although it equals 1, and an empty value in an existing row is
  // logged, unlike a missing row.
  const std::pair<const char*, int> cases[] = {{"0", 0}, {"2", 2}, {"3", -1}, {"01", -1}, {"", -1}, {"x", -1}};
  int logged = 0;
  for (const auto& [val, want] : cases) {
    // Matching on NAME lets one statement insert the row on the first pass and update it on the
    // later ones.
    ASSERT_TRUE(Sql(std::string("UPDATE OR INSERT INTO SYS_PARAM (NAME, VAL) VALUES ('WT_EDIT_MONTHS', '") + val +
                    "') MATCHING (NAME)"));
    ASSERT_TRUE(WT_EditMonths_Load(m));
    EXPECT_EQ(m, want) << val;
    if (want < 0) {
      logged++;
      EXPECT_EQ(Count(LogText(), std::string("WTD. Неверное значение WT_EDIT_MONTHS «") + val +
                                     "», действует «без ограничения»"),
                1)
          << val;
    }
  }
  // Four bad values, four messages in all: the total would also show a line logged for the good
  // values 0 and 2.
  EXPECT_EQ(Count(LogText(), "WTD. Неверное значение WT_EDIT_MONTHS"), logged);

  CurrUserID = 8;
  // A number out of range is refused before anything is stored, so the loop's last value, x,
  // stays.
  EXPECT_FALSE(WT_EditMonths_Save(3));
  EXPECT_EQ(Val("WT_EDIT_MONTHS"), "x");
  ASSERT_TRUE(WT_EditMonths_Save(0));
  EXPECT_EQ(Val("WT_EDIT_MONTHS"), "0");
  EXPECT_EQ(Row(Cols({"CHANGED_BY"}), "SYS_PARAM WHERE NAME = 'WT_EDIT_MONTHS'"), "8");
  // No limit is stored as no row at all, so a later load finds nothing to log.
  ASSERT_TRUE(WT_EditMonths_Save(-1));
  EXPECT_EQ(Val("WT_EDIT_MONTHS"), "<none>");

  bool on = true;
  ASSERT_TRUE(WT_WtdTime_Load(on));
  EXPECT_FALSE(on);
  ASSERT_TRUE(WT_WtdTime_Save(true));
  ASSERT_TRUE(WT_WtdTime_Load(on));
  EXPECT_TRUE(on);
  // Written past the save: a number other than 1 does not switch the flag on.
  ASSERT_TRUE(Sql("UPDATE SYS_PARAM SET VAL = '2' WHERE NAME = 'WT_WTD_TIME'"));
  ASSERT_TRUE(WT_WtdTime_Load(on));
  EXPECT_FALSE(on);
  ASSERT_TRUE(WT_WtdTime_Save(false));
  EXPECT_EQ(Val("WT_WTD_TIME"), "<none>");

  DB_Disconnect();
  EXPECT_FALSE(WT_EditMonths_Load(m));
  EXPECT_EQ(m, -1);
  std::int64_t first = 5;
  // Failure also sets the date to 0, the same value as nothing closed, so only the return value
  // tells the two apart.
  EXPECT_FALSE(WT_FirstEditableDate(first));
  EXPECT_EQ(first, 0);
}

// The rules text is stored as it is, at any length (also past one SQL literal's 65535
// bytes), Cyrillic UTF-8 and quotes included, and read back in 2000-character slices.
TEST_F(WtSettings, RulesTextsOfAnyLengthRoundTrip) {
  // 4000 bytes fill two slices exactly, 4001 leaves one character for a third, 4500 a part of one,
  // and 100000 takes many.
  for (std::size_t len : {std::size_t(4000), std::size_t(4001), std::size_t(4500), std::size_t(100000)}) {
    const std::string text = RulesOfLength(len);
    ASSERT_TRUE(WTD_Rules_Save(text)) << len;
    std::string back;
    ASSERT_TRUE(WTD_Rules_ReadText(back)) << len;
    EXPECT_EQ(back.size(), text.size());
    // Compared as a bool, so a mismatch does not print two texts of up to 100000 bytes.
    EXPECT_TRUE(back == text) << len;
    EXPECT_EQ(WTD_Rules_Check(back), "") << len;
  }
  CurrUserID = 6;
  // An empty rules text keeps its row and author, unlike the months setting, whose -1 removes the
  // row; reading gives an empty text either way.
  ASSERT_TRUE(WTD_Rules_Save(""));
  std::string back = "x";
  ASSERT_TRUE(WTD_Rules_ReadText(back));
  EXPECT_EQ(back, "");
  EXPECT_EQ(Row(Cols({"CHANGED_BY"}), "SYS_PARAM WHERE NAME = 'WTD_RULES'"), "6");
  ASSERT_TRUE(Sql("DELETE FROM SYS_PARAM WHERE NAME = 'WTD_RULES'"));
  ASSERT_TRUE(WTD_Rules_ReadText(back));
  EXPECT_EQ(back, "");

  DB_Disconnect();
  EXPECT_FALSE(WTD_Rules_Save("{}"));
}

// The current rule set is always usable: the stored one when valid, else the default set
// for the loaded types; a rejected stored text is logged with the parser's reason.
TEST_F(WtSettings, RulesLoadFallsBackToTheDefaultSet) {
  ASSERT_TRUE(WTD_Types_Load());
  const std::size_t types = WTD_GetTypes().size();
  // The default set does not have this pair, so IsOver for it tells which of the two sets is in
  // force.
  const std::string good =
      "{\"_format\": \"vestral-wtd-rules-1\", \"over\": {\"VACATION\": {\"SICK\": {}}}}";
  std::string err = WTD_Rules_Check(good);
  ASSERT_EQ(err, "") << Utf8FromCp1251(err);
  ASSERT_TRUE(WTD_Rules_Save(good));
  ASSERT_TRUE(WTD_Rules_Load());
  // IsOver takes positions in the loaded type list, not database IDs, hence the lookup by TAG and
  // then by ID.
  const int vac = WTD_TypeIndex(Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'VACATION'"));
  const int sick = WTD_TypeIndex(Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'SICK'"));
  EXPECT_TRUE(WTD_Rules_IsOver(WTD_Rules_Get(), vac, sick));

  const std::string bad = "{\"_format\": \"vestral-wtd-rules-1\", \"over\": {\"НЕТ_ТАКОГО\": {\"SICK\": {}}}}";
  const std::string reason = WTD_Rules_Check(bad);
  EXPECT_FALSE(reason.empty());
  // The save does not check the text, so a bad one gets stored; the load finds the error and still
  // succeeds, because it can fall back.
  ASSERT_TRUE(WTD_Rules_Save(bad));
  ASSERT_TRUE(WTD_Rules_Load());
  EXPECT_FALSE(WTD_Rules_IsOver(WTD_Rules_Get(), vac, sick));
  EXPECT_EQ(WTD_Rules_Get().Tags.size(), types);
  EXPECT_EQ(Count(LogText(), "WTD. Правила пересечения отклонений с ошибкой, действует набор по умолчанию: " +
                                 Utf8FromCp1251(reason)),
            1);

  // A type added after the rules were loaded: the next Get gives the default set for it.
  ASSERT_TRUE(WTD_Rules_Save(good));
  ASSERT_TRUE(WTD_Rules_Load());
  T_WTD_TYPE t;
  t.NAME = u"Новый";
  ASSERT_TRUE(WTD_Types_Save(t));
  ASSERT_TRUE(WTD_Types_Load());
  EXPECT_EQ(WTD_Rules_Get().Tags.size(), types + 1);
  // The good text is still stored, but its rule is no longer in force, as the rules were not
  // loaded again after the types changed.
  EXPECT_FALSE(WTD_Rules_IsOver(WTD_Rules_Get(), vac, sick));

  DB_Disconnect();
  EXPECT_EQ(WTD_Rules_Check(good), Cp1251FromUtf8("нет связи с базой данных"));
  EXPECT_FALSE(WTD_Rules_Load());
  // Over is a flat square table with one cell for each ordered pair of types, 9 cells for 3 types;
  // even after a failed load its size must match Tags.
  EXPECT_TRUE(WTD_Rules_Get().Over.size() == WTD_Rules_Get().Tags.size() * WTD_Rules_Get().Tags.size());
}

// The first editable date follows the database server's month.
TEST_F(WtSettings, FirstEditableDateFromTheServersMonth) {
  std::int64_t first = 5;
  ASSERT_TRUE(WT_FirstEditableDate(first));
  EXPECT_EQ(first, 0);  // no setting: nothing closed
  SYSTEMTIME now{};
  // The expected month comes from this machine's local clock, so test and database server must
  // agree on the current month.
  ASSERT_TRUE(LocalTime64(Time64(), &now));
  ASSERT_TRUE(WT_EditMonths_Save(1));
  ASSERT_TRUE(WT_FirstEditableDate(first));
  EXPECT_EQ(first, WT_FirstOfMonthBack(now.wYear, now.wMonth, 1));
  EXPECT_EQ(WT_DateText(first).substr(0, 2), u"01");
}

// Month arithmetic of the closing, across the year boundary.
TEST(WtClosing, FirstOfMonthBack) {
  // Going back past January must lower the year too: two months back from 1.2025 is November 2024.
  const struct {
    int y, m, back;
    const char16_t* want;
  } cases[] = {{2025, 3, 0, u"01.03.2025"}, {2025, 3, 2, u"01.01.2025"}, {2025, 1, 1, u"01.12.2024"},
               {2025, 1, 2, u"01.11.2024"}, {2025, 12, 2, u"01.10.2025"}};
  for (const auto& c : cases) EXPECT_EQ(WT_DateText(WT_FirstOfMonthBack(c.y, c.m, c.back)), c.want) << c.y << c.m;
}

namespace {

// Ends every refusal of an edit, so the expected texts below are written without it and joined
// with it when compared.
const std::u16string kHint =
    u"\r\n\r\nПравку задним числом настраивает администратор: «Настройки системы», вкладка «Общие настройки»";

// Builds a deviation within 2025 from day and month pairs; fields not passed keep their defaults,
// so two samples differ only where a case changes them.
T_WTD_DOC Dev(int d0, int m0, int d1, int m1, std::int32_t type = 1, DWORD t0 = 0) {
  T_WTD_DOC d;
  d.D0 = WT_MakeDate(d0, m0, 2025);
  d.D1 = WT_MakeDate(d1, m1, 2025);
  d.ID_TYPE = type;
  d.T0 = t0;
  return d;
}

}  // namespace

// Closed months, first editable date 1 March 2025: what may change in a deviation by its
// closed state, with the exact refusal texts.
TEST(WtClosing, DeviationEditsByClosedState) {
  const std::int64_t first = WT_MakeDate(1, 3, 2025);
  const T_WTD_DOC open = Dev(3, 3, 9, 3), straddle = Dev(25, 2, 5, 3), closed = Dev(1, 2, 20, 2);
  // 0 means the start is on or after the first editable date, 1 that only the start lies before
  // it, 2 that the end does too; a first date of 0 closes nothing.
  EXPECT_EQ(WTD_ClosedState(open, first), 0);
  EXPECT_EQ(WTD_ClosedState(straddle, first), 1);
  EXPECT_EQ(WTD_ClosedState(closed, first), 2);
  EXPECT_EQ(WTD_ClosedState(closed, 0), 0);
  T_WTD_DOC noEnd = Dev(20, 2, 20, 2);
  noEnd.D1 = 0;
  // A missing end is not read as running on into the open months: the start of 20 February alone
  // gives 2, not 1.
  EXPECT_EQ(WTD_ClosedState(noEnd, first), 2);

  // Takes the deviation by value, so the stored sample stays as it was and the copy differs only
  // in what the change touches.
  auto with = [](T_WTD_DOC d, auto change) {
    change(d);
    return d;
  };
  const std::u16string closedTxt = u": более ранние месяцы закрыты для правки";
  // A null stored record means a new deviation, and an empty refusal means the edit is allowed.
  struct CASE {
    const char* what;
    const T_WTD_DOC* stored;
    T_WTD_DOC edited;
    bool deletion;
    std::u16string refusal;
  };
  // A straddling deviation may move its end only among open days: 10 March passes, 28 February
  // does not. Once the end is closed too, only the document's number and date and the comment may
  // change.
  const CASE cases[] = {
      {"new in a closed month", nullptr, Dev(28, 2, 3, 3), false, u"Отклонение можно внести с 01.03.2025" + closedTxt},
      {"new on the first open day", nullptr, Dev(1, 3, 3, 3), false, u""},
      {"open moved into February", &open, with(open, [](T_WTD_DOC& d) { d.D0 = WT_MakeDate(20, 2, 2025); }), false,
       u"Начало отклонения — не раньше 01.03.2025" + closedTxt},
      {"open deleted", &open, {}, true, u""},
      {"straddle end later", &straddle, with(straddle, [](T_WTD_DOC& d) { d.D1 = WT_MakeDate(10, 3, 2025); }),
       false, u""},
      {"straddle end into February", &straddle,
       with(straddle, [](T_WTD_DOC& d) { d.D1 = WT_MakeDate(28, 2, 2025); }), false,
       u"Дата окончания — не раньше 01.03.2025" + closedTxt},
      {"straddle type changed", &straddle, with(straddle, [](T_WTD_DOC& d) { d.ID_TYPE = 2; }), false,
       u"Отклонение начинается в закрытом месяце: можно поменять только дату окончания, номер и дату документа и "
       u"комментарий"},
      {"straddle deleted", &straddle, {}, true, u"Отклонение начинается в закрытом месяце — удалить его нельзя"},
      {"closed comment", &closed, with(closed, [](T_WTD_DOC& d) { d.NOTE = u"x"; d.DOC_NUM = u"1"; d.DOC_T = 5; }),
       false, u""},
      {"closed end changed", &closed, with(closed, [](T_WTD_DOC& d) { d.D1 = WT_MakeDate(21, 2, 2025); }), false,
       u"Отклонение в закрытом месяце: можно поменять только номер и дату документа и комментарий"},
      {"closed time changed", &closed, with(closed, [](T_WTD_DOC& d) { d.T0 = 5; }), false,
       u"Отклонение в закрытом месяце: можно поменять только номер и дату документа и комментарий"},
      {"closed deleted", &closed, {}, true, u"Отклонение начинается в закрытом месяце — удалить его нельзя"},
  };
  for (const CASE& c : cases) {
    // A deletion is passed as a null edited record. The texts are turned into UTF-8 so that a
    // failure prints readably.
    const std::u16string got = WTD_CheckEdit(c.stored, c.deletion ? nullptr : &c.edited, first);
    EXPECT_EQ(Utf8FromUtf16(got), Utf8FromUtf16(c.refusal.empty() ? u"" : c.refusal + kHint)) << c.what;
    // With a first date of 0 the same edits must all pass, the refused ones included.
    EXPECT_EQ(WTD_CheckEdit(c.stored, c.deletion ? nullptr : &c.edited, 0), u"") << c.what;
  }
}

// A correction belongs to a single day, so that day is either open or closed and there is no
// straddling state as with deviations.
TEST(WtClosing, CorrectionEditsOnAClosedDay) {
  const std::int64_t first = WT_MakeDate(1, 3, 2025);
  T_WT_FIX stored;
  stored.D = WT_MakeDate(28, 2, 2025);
  stored.T_IN = 9 * 3600;
  T_WT_FIX reason = stored;
  reason.REASON = 3;
  reason.NOTE = u"из дома";
  T_WT_FIX time = stored;
  time.T_IN = 10 * 3600;
  EXPECT_EQ(WTFix_CheckEdit(&stored, &reason, first), u"");
  EXPECT_EQ(WTFix_CheckEdit(&stored, &time, first),
            u"День в закрытом месяце: можно поменять только причину и комментарий" + kHint);
  EXPECT_EQ(WTFix_CheckEdit(&stored, nullptr, first), u"День в закрытом месяце — удалить правку нельзя" + kHint);
  EXPECT_EQ(WTFix_CheckEdit(nullptr, &time, first),
            u"Правку прихода и ухода можно внести с 01.03.2025: более ранние месяцы закрыты для правки" + kHint);
  // The same record that was just refused for 28 February is allowed once its day is the first
  // editable one.
  time.D = first;
  EXPECT_EQ(WTFix_CheckEdit(nullptr, &time, first), u"");
  EXPECT_EQ(WTFix_CheckEdit(&stored, nullptr, 0), u"");
  EXPECT_EQ(WT_AddEditHint(u""), u"");
}

// The administrator's flag gives both rights, each edit flag only its own, and an unrelated flag
// neither; -1 stands for a user without flags.
TEST(WtRights, EditRightsFromTheFlags) {
  const struct {
    int right;
    bool wtd, fix;
  } cases[] = {{-1, false, false}, {ACCESS_ADMIN, true, true}, {ACCESS_WTD_EDIT, true, false},
               {ACCESS_WT_FIX, false, true}, {ACCESS_MRV, false, false}};
  for (const auto& c : cases) {
    // CurrUser is global, so each pass starts from an empty user, or the flag of the pass before
    // would still count.
    CurrUser = T_CURR_USER{};
    if (c.right >= 0) CurrUser.Access[c.right] = 1;
    EXPECT_EQ(WTD_CanEdit(), c.wtd) << c.right;
    EXPECT_EQ(WTFix_CanEdit(), c.fix) << c.right;
  }
  CurrUser = T_CURR_USER{};
  CurrUser.Access[ACCESS_ADMIN] = '1';  // the right is the byte 1, not the character
  EXPECT_FALSE(WTD_CanEdit());
  // Leaves no rights behind for tests that run later in the same process.
  CurrUser = T_CURR_USER{};
}
