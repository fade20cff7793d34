// Working-time settings, month closing and edit rights (see wt_settings_store.h).
#include "wt_settings_store.h"

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/log.h"
#include "wt_curr_user.h"
#include "wt_dates.h"
#include "wt_sql.h"
#include "wtd_type.h"
#include "wtd_type_store.h"

namespace {

// The module's copies of what the loads read last; readers take the loads' results.
std::string g_RulesText;
// -1 means no limit on past months. It is also what remains when the query returns no row.
int g_EditMonths = -1;
bool g_WtdTime = false;
std::int64_t g_DbYear = 0, g_DbMonth = 0;

void OnEditMonthsRow(XSQLVAR* col) {
  const std::string v = WT_ColText(col[0]);
  // Just the single characters "0", "1" and "2" count. A value such as "02" or "3" leaves
  // g_EditMonths at the -1 set before the query.
  if (v.size() == 1 && v[0] >= '0' && v[0] <= '2') {
    g_EditMonths = v[0] - '0';
    return;
  }
  LOG_MSSG("WTD. Неверное значение WT_EDIT_MONTHS «%s», действует «без ограничения»", Utf8FromCp1251(v).c_str());
}

void OnWtdTimeRow(XSQLVAR* col) { g_WtdTime = WT_ColText(col[0]) == "1"; }

// Appends in the order the rows arrive, which is why ReadRulesText sorts by slice number and
// clears the text first.
void OnRulesSlice(XSQLVAR* col) { g_RulesText += WT_ColText(col[0]); }

void OnDbDate(XSQLVAR* col) {
  g_DbYear = WT_ColInt(col[0]);
  g_DbMonth = WT_ColInt(col[1]);
}

// The stored value in slices of 2000 characters, so that no single column has to hold it.
bool ReadRulesText() {
  g_RulesText.clear();
  // The recursion adds slice I + 1 while its start lies before the end of the text. For 4500
  // characters, 2000 and 4000 pass and 6000 does not, so slices 0, 1 and 2 carry 2000, 2000 and
  // 500 characters. Without a WTD_RULES row the join returns nothing and the text stays empty.
  return WT_Select(
      "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE (I + 1) "
      "* 2000 < (SELECT CHAR_LENGTH(VAL) FROM SYS_PARAM WHERE NAME = 'WTD_RULES')) SELECT "
      "CAST(SUBSTRING(P.VAL FROM N.I * 2000 + 1 FOR 2000) AS VARCHAR(2000)) FROM N JOIN SYS_PARAM P ON "
      "P.NAME = 'WTD_RULES' ORDER BY N.I",
      1, OnRulesSlice);
}

// val enters the statement unchanged, so the caller passes finished SQL: a quoted literal or the
// "?" marker. MATCHING (NAME) overwrites an existing row of that name instead of adding a second
// one.
std::string SetParam(const char* name, const std::string& val) {
  return std::string("UPDATE OR INSERT INTO SYS_PARAM (NAME, VAL, CHANGED_BY, CHANGED_T) VALUES ('") + name +
         "', " + val + ", " + WT_AuthorSql() + ", " + WT_SqlNum(Time64()) + ") MATCHING (NAME)";
}

std::u16string Refuse(const std::u16string& text) { return WT_AddEditHint(text); }

const std::u16string kClosed = u": более ранние месяцы закрыты для правки";

bool Granted(int right) { return CurrUser.Access[right] == 1; }

}  // namespace

// ---- settings -------------------------------------------------------------------------

bool WT_EditMonths_Load(int& months) {
  g_EditMonths = -1;
  const bool ok = WT_Select("SELECT CAST(VAL AS VARCHAR(16)) FROM SYS_PARAM WHERE NAME = 'WT_EDIT_MONTHS'", 1,
                            OnEditMonthsRow);
  // A failed query gives -1 as well, so a caller that must tell "no limit" from "not read" has to
  // test the result.
  months = ok ? g_EditMonths : -1;
  return ok;
}

bool WT_EditMonths_Save(int months) {
  // No limit is stored as the absence of the row, which WT_EditMonths_Load reads back as -1.
  if (months < 0) return WT_Exec("DELETE FROM SYS_PARAM WHERE NAME = 'WT_EDIT_MONTHS'");
  if (months > 2) return false;
  return WT_Exec(SetParam("WT_EDIT_MONTHS", "'" + std::to_string(months) + "'"));
}

bool WT_WtdTime_Load(bool& on) {
  g_WtdTime = false;
  const bool ok =
      WT_Select("SELECT CAST(VAL AS VARCHAR(16)) FROM SYS_PARAM WHERE NAME = 'WT_WTD_TIME'", 1, OnWtdTimeRow);
  on = ok && g_WtdTime;
  return ok;
}

bool WT_WtdTime_Save(bool on) {
  // Off is stored as a missing row, in line with the load, where no row leaves the flag false.
  if (!on) return WT_Exec("DELETE FROM SYS_PARAM WHERE NAME = 'WT_WTD_TIME'");
  return WT_Exec(SetParam("WT_WTD_TIME", "'1'"));
}

// ---- rules ----------------------------------------------------------------------------

bool WTD_Rules_Load() {
  const std::vector<std::string> tags = WTD_TypeTags();
  const bool ok = ReadRulesText();
  std::string err;
  // The parse writes straight into WTD_CurrRules. When it fails, the default set below replaces
  // whatever it left there.
  if (ok && !g_RulesText.empty() && WTD_Rules_Parse(g_RulesText.c_str(), tags, WTD_CurrRules, err)) return true;
  WTD_Rules_Default(tags, WTD_CurrRules);
  if (ok && !g_RulesText.empty())
    LOG_MSSG("WTD. Правила пересечения отклонений с ошибкой, действует набор по умолчанию: %s", err.c_str());
  // The result reports the query alone: a rejected text still returns true, with the default set
  // in force.
  return ok;
}

bool WTD_Rules_ReadText(std::string& text) {
  const bool ok = ReadRulesText();
  text = g_RulesText;
  return ok;
}

std::string WTD_Rules_Check(const std::string& text) {
  if (!WTD_Types_Load()) return Cp1251FromUtf8("нет связи с базой данных");
  // Parsing goes into a scratch set, so a text under test cannot replace the rules in use.
  T_WTD_RULES scratch;
  std::string err;
  if (WTD_Rules_Parse(text.c_str(), WTD_TypeTags(), scratch, err)) return {};
  return Cp1251FromUtf8(err.empty() ? "ошибка в правилах" : err);
}

// The marker is passed without quotes so that WT_ExecBlob can bind the text to it as the blob.
bool WTD_Rules_Save(const std::string& text) { return WT_ExecBlob(SetParam("WTD_RULES", "?"), text); }

// ---- month closing --------------------------------------------------------------------

bool WT_FirstEditableDate(std::int64_t& first) {
  first = 0;
  int months = -1;
  if (!WT_EditMonths_Load(months)) return false;
  if (months < 0) return true;
  // Zeroed before the query so that a query that succeeds without delivering a row is noticed: the
  // year is then still 0 and the function fails.
  g_DbYear = g_DbMonth = 0;
  if (!WT_Select("SELECT CAST(EXTRACT(YEAR FROM CURRENT_DATE) AS INTEGER), CAST(EXTRACT(MONTH FROM "
                 "CURRENT_DATE) AS INTEGER) FROM RDB$DATABASE",
                 2, OnDbDate) ||
      !g_DbYear)
    return false;
  const std::int64_t t = WT_FirstOfMonthBack(g_DbYear, g_DbMonth, months);
  if (t == -1) return false;
  first = t;
  return true;
}

// Borrows years until the month is at least 1: year 2024, month 1 and months 2 give month -1,
// which becomes 11 of 2023, so the result is 1 November 2023. A month above 12 or a year outside
// 1..9999 gives -1.
std::int64_t WT_FirstOfMonthBack(std::int64_t year, std::int64_t month, int months) {
  std::int64_t m = month - months, y = year;
  while (m < 1) {
    m += 12;
    y -= 1;
  }
  if (m > 12 || y < 1 || y > 9999) return -1;
  return WT_MakeDate(1, int(m), int(y));
}

// With first at 1 March, a deviation from 1 March on is 0, one from 10 February to 5 March is 1,
// and one from 10 to 20 February is 2. A first of 0 means no month is closed, so everything is
// open.
int WTD_ClosedState(const T_WTD_DOC& d, std::int64_t first) {
  if (!first || d.D0 >= first) return 0;
  return WTD_EndDate(d) < first ? 2 : 1;
}

// The cases narrow in order: no closed month, a new deviation, one that is stored in open months,
// then one that starts in a closed month. Each later branch relies on the earlier ones having
// returned, so edited may be dereferenced freely once the deletion case is past.
std::u16string WTD_CheckEdit(const T_WTD_DOC* stored, const T_WTD_DOC* edited, std::int64_t first) {
  if (!first) return {};
  const std::u16string date = WT_DateText(first);
  if (!stored) {
    if (edited && edited->D0 >= first) return {};
    return Refuse(u"Отклонение можно внести с " + date + kClosed);
  }
  const int state = WTD_ClosedState(*stored, first);
  // An open deviation may be deleted or changed at will, as long as its start is not moved into a
  // closed month.
  if (state == 0) {
    if (!edited || edited->D0 >= first) return {};
    return Refuse(u"Начало отклонения — не раньше " + date + kClosed);
  }
  if (!edited) return Refuse(u"Отклонение начинается в закрытом месяце — удалить его нельзя");
  // Type, start day and start time together decide how the closed days count, so they are frozen
  // in both closed states.
  const bool sameStart =
      edited->ID_TYPE == stored->ID_TYPE && edited->D0 == stored->D0 && edited->T0 == stored->T0;
  // When the end is closed too, it must stay equal: a later end would extend the deviation over
  // further days.
  if (state == 2) {
    if (sameStart && WTD_EndDate(*edited) == WTD_EndDate(*stored)) return {};
    return Refuse(u"Отклонение в закрытом месяце: можно поменять только номер и дату документа и комментарий");
  }
  if (!sameStart)
    return Refuse(
        u"Отклонение начинается в закрытом месяце: можно поменять только дату окончания, номер и дату "
        u"документа и комментарий");
  // The end may move, but not before first, because a shorter deviation would then change days of
  // a closed month.
  if (WTD_EndDate(*edited) >= first) return {};
  return Refuse(u"Дата окончания — не раньше " + date + kClosed);
}

std::u16string WTFix_CheckEdit(const T_WT_FIX* stored, const T_WT_FIX* edited, std::int64_t first) {
  if (!first) return {};
  // The stored day takes precedence, so an existing correction in a closed month cannot pass by
  // giving edited a later day.
  const std::int64_t day = stored ? stored->D : (edited ? edited->D : 0);
  if (day >= first) return {};
  if (!stored) return Refuse(u"Правку прихода и ухода можно внести с " + WT_DateText(first) + kClosed);
  if (!edited) return Refuse(u"День в закрытом месяце — удалить правку нельзя");
  // In a closed month the two times are compared and nothing else, which leaves the reason and the
  // note free to change.
  if (edited->T_IN == stored->T_IN && edited->T_OUT == stored->T_OUT) return {};
  return Refuse(u"День в закрытом месяце: можно поменять только причину и комментарий");
}

std::u16string WT_AddEditHint(const std::u16string& text) {
  // Empty means "allowed" to the callers, so it must not gain the hint and turn into a refusal.
  if (text.empty()) return {};
  return text +
         u"\r\n\r\nПравку задним числом настраивает администратор: «Настройки системы», вкладка «Общие "
         u"настройки»";
}

// ---- rights ---------------------------------------------------------------------------

bool WTD_CanEdit() { return Granted(ACCESS_ADMIN) || Granted(ACCESS_WTD_EDIT); }

// The administrator right is enough alone, both here and for deviations.
bool WTFix_CanEdit() { return Granted(ACCESS_ADMIN) || Granted(ACCESS_WT_FIX); }
