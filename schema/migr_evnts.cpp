// Main migrations 13, 14 and 15: the common event table HW_EVNTS (see migr_evnts.h).
#include "migr_evnts.h"

#include <cstring>
#include <iterator>
#include "platform/base/msprintf.h"

namespace {

// The name is used in trigger and table texts, the type only when RestoreFamily recreates a table.
struct EVNT_COLUMN {
  const char* name;
  const char* type;
};
// The thirteen event columns in their order, with the types of a recreated family table.
const EVNT_COLUMN EVNT_COLUMNS[] = {
    {"ID_DEV", "INTEGER"},
    {"T", "INTEGER"},
    {"SN", "INTEGER"},
    {"ID_CARD", "INTEGER"},
    {"EVNT_GROUP", "SMALLINT"},
    {"EVNT_TYPE", "SMALLINT"},
    {"EVNT_STATE", "SMALLINT"},
    {"I_OBJ", "SMALLINT"},
    {"IS_HW_STATE", "CHAR(1) CHARACTER SET OCTETS"},
    {"IS_NA_PASS", "CHAR(1) CHARACTER SET OCTETS"},
    {"IS_PASS", "CHAR(1) CHARACTER SET OCTETS"},
    {"ID_EVNT", "INTEGER"},
    {"IS_FP", "CHAR(1) CHARACTER SET OCTETS"},
};

// A name that is a table before migration 14 and a view on HW_EVNTS after it. dType marks its rows
// in the common table, so it must be unique and must stay the same once rows are stored.
struct FAMILY {
  const char* name;
  int dType;
  bool flagged;  // without a table to read from, the three pass flags default to 0 too
};
// In the order of 14's Up and 13's Down; 14's Down walks backwards.
const FAMILY FAMILIES[] = {
    {"HW_EVNTS_QX_RS485", 1, false}, {"HW_EVNTS_QX_UDP", 2, false},
    {"HW_EVNTS_PLX_UDP", 3, false},  {"HW_EVNTS_ZRG_UDP", 4, true},
    {"HW_EVNTS_MRVT1_UDP", 5, true}, {"HW_EVNTS_MRVT2_UDP", 6, true},
};

// Must keep the order of EVNT_COLUMNS: the trigger pairs this list by position with the values
// Migr_TriggerValues builds from that array, so a change to one alone would put values into the
// wrong columns.
const char* const EVNT_LIST =
    "ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, IS_NA_PASS, "
    "IS_PASS, ID_EVNT, IS_FP";

// D_TYPE plus the columns of EVNT_COLUMNS with the same types. No defaults are declared here; they
// live in the triggers of the views.
const char* const COLS_HW_EVNTS =
    "D_TYPE SMALLINT NOT NULL, ID_DEV INTEGER, T INTEGER, SN INTEGER, ID_CARD INTEGER, EVNT_GROUP "
    "SMALLINT, EVNT_TYPE SMALLINT, EVNT_STATE SMALLINT, I_OBJ SMALLINT, IS_HW_STATE CHAR(1) "
    "CHARACTER SET OCTETS, IS_NA_PASS CHAR(1) CHARACTER SET OCTETS, IS_PASS CHAR(1) CHARACTER SET "
    "OCTETS, ID_EVNT INTEGER, IS_FP CHAR(1) CHARACTER SET OCTETS";

struct INDEX_DEF {
  const char* name;
  const char* columns;
};
// Each index starts with D_TYPE because every family view selects its rows by that column.
const INDEX_DEF HW_EVNTS_INDICES[] = {
    {"HW_EVNTS_IDX1", "D_TYPE, T"},
    {"HW_EVNTS_IDX2", "D_TYPE, SN, T"},
    {"HW_EVNTS_IDX3", "D_TYPE, I_OBJ, T"},
};

// Statements that may carry catalogue texts go to the engine as built, without conversion.
bool Exec(FB_CONN* c, const std::string& sql) { return Fb_Exec(c, sql.c_str()); }

// Appends, so the caller starts with an empty string. A NULL column arrives with length 0 and adds
// nothing.
void OnText(const char* text, int len, void* user) {
  static_cast<std::string*>(user)->append(text, static_cast<std::size_t>(len));
}

bool IsWs(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }

// The word at `p` equals the upper-case `word`, letters in any case.
bool WordIs(const char* p, const char* word) {
  // Only a prefix is compared, and a shorter terminated text ends the loop at its zero byte.
  for (; *word; ++p, ++word) {
    const char ch = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
    if (ch != *word) return false;
  }
  return true;
}

// D_TYPE is fixed in the WHERE clause and is not a view column, so readers of the old name see the
// same thirteen columns as before.
bool CreateView(FB_CONN* c, const FAMILY& f) {
  return Exec(c, ms_format("CREATE VIEW %s (%s) AS SELECT %s FROM HW_EVNTS WHERE D_TYPE = %i",
                           f.name, EVNT_LIST, EVNT_LIST, f.dType));
}

// Writes through the view are redirected with the family's number filled in: for HW_EVNTS_QX_UDP
// the values begin with 2, NEW.ID_DEV, NEW.T.
bool CreateTrigger(FB_CONN* c, const FAMILY& f, const std::string& values) {
  return Exec(c, ms_format("CREATE TRIGGER %s_BI FOR %s ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
                           "INSERT INTO HW_EVNTS (D_TYPE, %s) VALUES (%i, %s); END",
                           f.name, f.name, EVNT_LIST, f.dType, values.c_str()));
}

// Migration 14's Up for one family, by what its name is now.
bool ConvertFamily(FB_CONN* c, const FAMILY& f) {
  std::int32_t kind = 0;
  if (!Migr_RelationKind(c, f.name, &kind)) return false;
  const std::string trigger = std::string(f.name) + "_BI";
  std::string values;
  // Already a view: its rows are in HW_EVNTS, so nothing is copied. Only a missing trigger is
  // added, with the fixed defaults, since there is no table left to read them from.
  if (kind == 2) {
    bool has = false;
    if (!Migr_TriggerExists(c, trigger.c_str(), &has)) return false;
    if (has) return true;
    return Migr_TriggerValues(c, nullptr, f.flagged, &values) && CreateTrigger(c, f, values);
  }
  // The order matters: the defaults and the rows must be taken before the DROP, and the DROP must
  // come before the view, which reuses the table's name. The trigger needs the view to exist.
  if (kind == 1) {
    return Migr_TriggerValues(c, f.name, f.flagged, &values) &&
           Exec(c, ms_format("INSERT INTO HW_EVNTS (D_TYPE, %s) SELECT %i, %s FROM %s", EVNT_LIST,
                             f.dType, EVNT_LIST, f.name)) &&
           Exec(c, ms_format("DROP TABLE %s", f.name)) && CreateView(c, f) &&
           CreateTrigger(c, f, values);
  }
  // No relation of that name: there are no rows to move, so the view and trigger are created with
  // the fixed defaults.
  return Migr_TriggerValues(c, nullptr, f.flagged, &values) && CreateView(c, f) &&
         CreateTrigger(c, f, values);
}

// Migration 14's Down for one family: the view becomes an empty table again, with the
// column defaults its trigger carried.
bool RestoreFamily(FB_CONN* c, const FAMILY& f) {
  std::int32_t kind = 0;
  if (!Migr_RelationKind(c, f.name, &kind)) return false;
  // Already a table, so a repeated rollback leaves it and its rows alone.
  if (kind == 1) return true;
  const std::string trigger = std::string(f.name) + "_BI";
  bool has = false;
  if (!Migr_TriggerExists(c, trigger.c_str(), &has)) return false;
  std::string source;
  if (has) {
    // Read before the trigger is dropped, as its text is the only record of the defaults. The
    // 4000-byte cast stays within the 4096 bytes Fb_ForEachText accepts.
    const std::string sql = ms_format(
        "SELECT CAST(RDB$TRIGGER_SOURCE AS VARCHAR(4000)) FROM RDB$TRIGGERS WHERE "
        "RDB$TRIGGER_NAME = '%s'",
        trigger.c_str());
    if (!Fb_ForEachText(c, sql.c_str(), OnText, &source)) return false;
  } else {
    // Without a trigger, a text in the same COALESCE form stands in for its source, so
    // Migr_TriggerDefault can read both cases the same way.
    source = f.flagged ? "COALESCE(NEW.IS_HW_STATE, 0) COALESCE(NEW.IS_NA_PASS, 0) "
                         "COALESCE(NEW.IS_PASS, 0) COALESCE(NEW.IS_FP, 0)"
                       : "COALESCE(NEW.IS_FP, 0)";
  }
  if (kind == 2) {
    if (has && !Exec(c, ms_format("DROP TRIGGER %s", trigger.c_str()))) return false;
    if (!Exec(c, ms_format("DROP VIEW %s", f.name))) return false;
  }
  std::string cols;
  for (const EVNT_COLUMN& col : EVNT_COLUMNS) {
    if (!cols.empty()) cols += ", ";
    cols += col.name;
    cols += ' ';
    cols += col.type;
    // A column the trigger passes as plain NEW.name yields an empty text and gets no DEFAULT
    // clause.
    const std::string def = Migr_TriggerDefault(source, col.name);
    if (!def.empty()) cols += " DEFAULT " + def;
  }
  // The rows stay in HW_EVNTS until migration 13's Down copies them back. As the table starts
  // empty, running 14's Up again does not copy the old events a second time.
  return Exec(c, ms_format("CREATE TABLE %s (%s)", f.name, cols.c_str()));
}

}  // namespace

// ---- Catalogue steps ----------------------------------------------------------------------

bool Migr_RelationKind(FB_CONN* c, const char* name, std::int32_t* kind) {
  // Gives 0 for no such relation, 1 for a table and 2 for a view. MAX over no rows is NULL, which
  // COALESCE turns into 0, so a missing name is not an error.
  return Migr_ReadInt(c, kind,
                      "SELECT CAST(COALESCE(MAX(CASE WHEN RDB$VIEW_BLR IS NULL THEN 1 ELSE 2 END), "
                      "0) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = '%s'",
                      name);
}

bool Migr_TriggerExists(FB_CONN* c, const char* name, bool* exists) {
  std::int32_t n = 0;
  if (!Migr_ReadInt(c, &n,
                    "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = "
                    "'%s'",
                    name))
    return false;
  *exists = n != 0;
  return true;
}

// The column's own default wins over that of its domain. The result is the bare value: " default 0
// " gives "0", and a column without a default gives an empty text.
bool Migr_ColumnDefault(FB_CONN* c, const char* table, const char* column, std::string* def) {
  def->clear();
  std::string src;
  const std::string sql = ms_format(
      "SELECT CAST(COALESCE(RF.RDB$DEFAULT_SOURCE, F.RDB$DEFAULT_SOURCE) AS VARCHAR(256)) FROM "
      "RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE "
      "RF.RDB$RELATION_NAME = '%s' AND RF.RDB$FIELD_NAME = '%s'",
      table, column);
  if (!Fb_ForEachText(c, sql.c_str(), OnText, &src)) return false;
  std::size_t i = 0;
  while (i < src.size() && IsWs(src[i])) ++i;
  // The stored source includes the keyword, which must go because the value is placed inside
  // COALESCE and later after a new DEFAULT.
  if (src.size() - i >= 7 && WordIs(src.c_str() + i, "DEFAULT")) {
    i += 7;
    while (i < src.size() && IsWs(src[i])) ++i;
  }
  std::size_t end = src.size();
  while (end > i && IsWs(src[end - 1])) --end;
  def->assign(src, i, end - i);
  return true;
}

// Builds the VALUES list in EVNT_COLUMNS order. An insert through a view does not apply the old
// table's defaults, so a column with default 0 becomes COALESCE(NEW.IS_FP, 0); an explicitly
// inserted NULL then also turns into 0. A null table selects the fixed defaults.
bool Migr_TriggerValues(FB_CONN* c, const char* table, bool flagged, std::string* values) {
  values->clear();
  for (const EVNT_COLUMN& col : EVNT_COLUMNS) {
    std::string def;
    if (table) {
      bool exists = false;
      if (!Fb_ColumnExists(c, table, col.name, &exists)) return false;
      // Stops before ConvertFamily copies or drops anything, so a table of another shape keeps its
      // events.
      if (!exists) {
        Fb_SetErrTxt(c, "В таблице %s нет колонки %s - перенос событий отменён", table, col.name);
        return false;
      }
      if (!Migr_ColumnDefault(c, table, col.name, &def)) return false;
    } else if (std::strcmp(col.name, "IS_FP") == 0) {
      def = "0";
    } else if (flagged && (std::strcmp(col.name, "IS_HW_STATE") == 0 ||
                           std::strcmp(col.name, "IS_NA_PASS") == 0 ||
                           std::strcmp(col.name, "IS_PASS") == 0)) {
      def = "0";
    }
    if (!values->empty()) *values += ", ";
    if (def.empty())
      *values += ms_format("NEW.%s", col.name);
    else
      *values += ms_format("COALESCE(NEW.%s, %s)", col.name, def.c_str());
  }
  return true;
}

// The reverse of Migr_TriggerValues: for IS_FP, "COALESCE(NEW.IS_FP, 0)" gives "0". It depends on
// the exact spelling written there, so the two must change together.
std::string Migr_TriggerDefault(const std::string& trigger, const char* column) {
  // "NEW." before the name and the comma after it make the whole name match, so IS_PASS is not
  // found inside IS_NA_PASS.
  const std::string key = std::string("COALESCE(NEW.") + column + ",";
  const std::size_t at = trigger.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  const std::size_t close = trigger.find(')', from);
  if (close == std::string::npos) return "";
  std::size_t b = from, e = close;
  while (b < e && trigger[b] == ' ') ++b;
  while (e > b && trigger[e - 1] == ' ') --e;
  return trigger.substr(b, e - b);
}

// ---- 13: The common event table -----------------------------------------------------------

C_MAIN_0013_HW_EVNTS Migr_C_MAIN_0013_HW_EVNTS;
// The numbers set the order: 13 creates the table, 14 moves the events into it, 15 indexes it.
// Rollback needs the reverse, and 13's Down checks for it.
C_MAIN_0013_HW_EVNTS::C_MAIN_0013_HW_EVNTS() : C_MIGRATION(13, "Общая таблица событий") {}

bool C_MAIN_0013_HW_EVNTS::Up(FB_CONN* c) { return Migr_CreateTable(c, "HW_EVNTS", COLS_HW_EVNTS); }

bool C_MAIN_0013_HW_EVNTS::Down(FB_CONN* c) {
  bool exists = false;
  if (!Fb_TableExists(c, "HW_EVNTS", &exists)) return false;
  if (!exists) return true;
  // Only rows with a D_TYPE listed in FAMILIES are copied back before the table is dropped, so a
  // new family needs an entry there.
  for (const FAMILY& f : FAMILIES) {
    std::int32_t n = 0;
    if (!Migr_ReadInt(c, &n,
                      "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                      "= '%s' AND RDB$VIEW_BLR IS NULL",
                      f.name))
      return false;
    // The name is a view or is missing. Inserting into a view would send the rows through its
    // trigger back into HW_EVNTS, which is dropped below.
    if (n == 0) {
      Fb_SetErrTxt(c, "%s - не таблица: сначала откатите миграцию 14", f.name);
      return false;
    }
    // The rows are added to whatever the family table already holds, including events written
    // after migration 14 was rolled back.
    if (!Exec(c, ms_format("INSERT INTO %s (%s) SELECT %s FROM HW_EVNTS WHERE D_TYPE = %i", f.name,
                           EVNT_LIST, EVNT_LIST, f.dType)))
      return false;
  }
  return Migr_DropTable(c, "HW_EVNTS");
}

// ---- 14: Family names become views ----------------------------------------------------------

C_MAIN_0014_HW_EVNTS_VIEWS Migr_C_MAIN_0014_HW_EVNTS_VIEWS;
C_MAIN_0014_HW_EVNTS_VIEWS::C_MAIN_0014_HW_EVNTS_VIEWS()
    : C_MIGRATION(14, "События - в общую таблицу, прежние имена - представления") {}

bool C_MAIN_0014_HW_EVNTS_VIEWS::Up(FB_CONN* c) {
  bool exists = false;
  if (!Fb_TableExists(c, "HW_EVNTS", &exists)) return false;
  // Checked first, because ConvertFamily copies into this table and builds views on it.
  if (!exists) {
    Fb_SetErrTxt(c, "Нет общей таблицы событий HW_EVNTS (миграция 13)");
    return false;
  }
  for (const FAMILY& f : FAMILIES)
    if (!ConvertFamily(c, f)) return false;
  return true;
}

bool C_MAIN_0014_HW_EVNTS_VIEWS::Down(FB_CONN* c) {
  // The index is signed because the loop ends when it reaches -1; an unsigned one would never fail
  // i >= 0.
  for (int i = static_cast<int>(std::size(FAMILIES)) - 1; i >= 0; --i)
    if (!RestoreFamily(c, FAMILIES[i])) return false;
  return true;
}

// ---- 15: Indices ----------------------------------------------------------------------------

C_MAIN_0015_HW_EVNTS_IDX Migr_C_MAIN_0015_HW_EVNTS_IDX;
C_MAIN_0015_HW_EVNTS_IDX::C_MAIN_0015_HW_EVNTS_IDX()
    : C_MIGRATION(15, "Индексы общей таблицы событий") {}

// Stops at the first failure, leaving it to the caller to roll back the indices already created in
// the transaction.
bool C_MAIN_0015_HW_EVNTS_IDX::Up(FB_CONN* c) {
  for (const INDEX_DEF& ix : HW_EVNTS_INDICES)
    if (!Migr_CreateIndex(c, ix.name, "HW_EVNTS", ix.columns)) return false;
  return true;
}

bool C_MAIN_0015_HW_EVNTS_IDX::Down(FB_CONN* c) {
  for (const INDEX_DEF& ix : HW_EVNTS_INDICES) {
    std::int32_t n = 0;
    if (!Migr_ReadInt(c, &n,
                      "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                      "'%s'",
                      ix.name))
      return false;
    // An index that is already gone is skipped, so Down also works on a partly indexed table.
    if (n != 0 && !Migr_Exec(c, "DROP INDEX %s", ix.name)) return false;
  }
  return true;
}
