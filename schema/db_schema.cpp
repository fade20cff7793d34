// Schema engine (see db_schema.h): DB_SCHEMA upkeep, applying and rolling back migrations,
// status, fingerprint and the check of the stored overlap rules.
#include "db_schema.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include "fb_conn.h"
#include "migration.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

namespace {

// One size for the last-error text and for one log line, so an error text and the line that logs
// it are formatted under the same limit.
constexpr int DB_SCHEMA_TEXT_SIZE = 1024;
// Counted in characters of the comma-separated version list. DbSchema_ForeignMain tests it before
// appending, so the finished list can be one entry longer than this.
constexpr std::size_t FOREIGN_LIST_LIMIT = 1008;

// One text for the whole process, not per connection: it holds the latest failure since the last
// ClearErr, and the next DbSchema_SetErr replaces it.
char g_LastErr[DB_SCHEMA_TEXT_SIZE];
DB_SCHEMA_LOG_FN g_LogFn = nullptr;
// While null, DbSchema_LoadRules reports stored rules as unchecked, which is an error; a database
// without stored rules still passes.
DB_SCHEMA_RULES_CHECK_FN g_RulesCheck = nullptr;

// ---- Reporting ------------------------------------------------------------------------------

void DbSchema_Log(const char* fmt, ...) {
  if (!g_LogFn) return;
  char text[DB_SCHEMA_TEXT_SIZE];
  std::va_list ap;
  va_start(ap, fmt);
  ms_vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  g_LogFn(text);
}

// The finished text is logged through "%s", so a percent sign inside it is not taken as a format
// again. The arguments must not point into g_LastErr, which is written while they are read.
void DbSchema_SetErr(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  ms_vsnprintf(g_LastErr, sizeof g_LastErr, fmt, ap);
  va_end(ap);
  DbSchema_Log("DbSchema. %s", g_LastErr);
}

// The connection's text goes in as an argument and not as the format, because a database message
// may contain percent signs.
void ReportConn(const FB_CONN& c) { DbSchema_SetErr("%s", c.ErrTxt); }

void ClearErr() { g_LastErr[0] = 0; }

// Attaches the operation's connection; a failure is reported.
bool Attach(FB_CONN* c, const char* db, const char* user, const char* password) {
  if (Fb_Attach(c, db, user, password)) return true;
  ReportConn(*c);
  return false;
}

// One short transaction around `body`; any failure is reported and rolled back.
template <typename Body>
bool ShortTr(FB_CONN* c, Body body) {
  // The body runs inside this transaction, so a helper that calls ShortTr itself, such as
  // DbSchema_IsApplied, belongs outside it. The steps called from a body (DbSchema_AddColumn,
  // DbSchema_MainFilter) start no transaction of their own.
  if (!Fb_Start(c)) {
    ReportConn(*c);
    return false;
  }
  // A body that returns false must leave its reason in c->ErrTxt: ReportConn replaces whatever the
  // body put into g_LastErr. The text is saved before the rollback, which makes its own call on
  // the same connection.
  if (!body() || !Fb_Commit(c)) {
    ReportConn(*c);
    Fb_Rollback(c);
    return false;
  }
  return true;
}

// ---- Steps on the operation's connection ----------------------------------------------------

bool DbSchema_AddColumn(FB_CONN* c, const char* column, const char* type) {
  // Runs in the caller's transaction and needs DB_SCHEMA to exist. A column that is already there
  // counts as success, which makes repeated starts harmless.
  bool exists = false;
  if (!Fb_ColumnExists(c, "DB_SCHEMA", column, &exists)) return false;
  if (exists) return true;
  DbSchema_Log("DbSchema. В таблице истории нет колонки %s, добавляю", column);
  return Migr_Exec(c, "ALTER TABLE DB_SCHEMA ADD %s %s", column, type);
}

// Handles three states in one transaction: no table (created in its full form), a table without
// KIND or GRP (the columns are added), and a complete table (nothing changes). Rows from before
// the columns were added keep NULL in KIND, which DbSchema_MainFilter counts as main.
bool DbSchema_EnsureTable(FB_CONN* c) {
  return ShortTr(c, [&] {
    bool exists = false;
    if (!Fb_TableExists(c, "DB_SCHEMA", &exists)) return false;
    if (!exists) {
      DbSchema_Log("DbSchema. Таблицы истории нет, создаю DB_SCHEMA");
      return Migr_Exec(c,
                       "CREATE TABLE DB_SCHEMA (VERSION INTEGER NOT NULL, NAME VARCHAR(64), "
                       "APPLIED_T BIGINT, KIND VARCHAR(8), GRP INTEGER, CONSTRAINT PK_DB_SCHEMA "
                       "PRIMARY KEY (VERSION))");
    }
    return DbSchema_AddColumn(c, "KIND", "VARCHAR(8)") && DbSchema_AddColumn(c, "GRP", "INTEGER");
  });
}

// Main rows: KIND 'M' or NULL; every row of a table that has no KIND yet.
bool DbSchema_MainFilter(FB_CONN* c, std::string* filter) {
  // The column can be missing here because DbSchema_Check reads a history table without upgrading
  // it first. The "1 = 1" form lets the callers put the filter after WHERE and continue with AND
  // in both cases.
  bool hasKind = false;
  if (!Fb_ColumnExists(c, "DB_SCHEMA", "KIND", &hasKind)) return false;
  *filter = hasKind ? "COALESCE(KIND, 'M') = 'M'" : "1 = 1";
  return true;
}

// A missing table and a table without main rows both give version 0 and success. The result is the
// highest main version and says nothing about gaps: rows 1, 2 and 4 give 4. That is why the apply
// and rollback loops ask DbSchema_IsApplied for each migration.
bool DbSchema_ReadVersion(FB_CONN* c, std::int32_t* version) {
  *version = 0;
  return ShortTr(c, [&] {
    bool exists = false;
    if (!Fb_TableExists(c, "DB_SCHEMA", &exists)) return false;
    if (!exists) return true;
    std::string filter;
    return DbSchema_MainFilter(c, &filter) &&
           Migr_ReadInt(c, version,
                        "SELECT CAST(COALESCE(MAX(VERSION), 0) AS INTEGER) FROM DB_SCHEMA WHERE %s",
                        filter.c_str());
  });
}

// The smallest main version in DB_SCHEMA that no main migration of the registry has.
bool DbSchema_ForeignMain(FB_CONN* c, std::int32_t* foreign) {
  *foreign = 0;
  // The main versions of the registry as an SQL list, for example "1,2,3". It is built before the
  // transaction starts, so the too-long error below is not overwritten by ShortTr.
  std::string list;
  for (std::int32_t i = 0; i < GetMigrCnt(); ++i) {
    const C_MIGRATION* m = GetMigr(i);
    if (m->GetType() != MIGR_KIND_MAIN) continue;
    if (list.size() > FOREIGN_LIST_LIMIT) {
      DbSchema_SetErr("Слишком длинный список миграций");
      return false;
    }
    list += ms_format(list.empty() ? "%i" : ",%i", m->GetVersion());
  }
  return ShortTr(c, [&] {
    bool exists = false;
    if (!Fb_TableExists(c, "DB_SCHEMA", &exists)) return false;
    if (!exists) return true;
    std::string filter;
    if (!DbSchema_MainFilter(c, &filter)) return false;
    // "NOT IN ()" is not valid SQL, so an empty list needs a query of its own. With no main
    // migration in the registry, each main row is unknown and the smallest one is returned.
    if (list.empty())
      return Migr_ReadInt(c, foreign,
                          "SELECT CAST(COALESCE(MIN(VERSION), 0) AS INTEGER) FROM DB_SCHEMA WHERE %s",
                          filter.c_str());
    // With 1, 2, 3 in the registry and 1 to 5 in the table this gives 4. No unknown row gives 0,
    // which the callers read as "none", so main versions have to be other than 0.
    return Migr_ReadInt(c, foreign,
                        "SELECT CAST(COALESCE(MIN(VERSION), 0) AS INTEGER) FROM DB_SCHEMA WHERE %s "
                        "AND VERSION NOT IN (%s)",
                        filter.c_str(), list.c_str());
  });
}

// Needs DB_SCHEMA to exist; the callers create the table or look for it first. The kind is not
// compared: VERSION is the primary key over all kinds, so the count is 0 or 1.
bool DbSchema_IsApplied(FB_CONN* c, std::int32_t version, bool* applied) {
  *applied = false;
  return ShortTr(c, [&] {
    std::int32_t n = 0;
    // COUNT(*) is a 64-bit value in current Firebird versions; the cast brings it to the 32-bit
    // integer that is read here.
    if (!Migr_ReadInt(c, &n, "SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE VERSION = %i",
                      version))
      return false;
    *applied = n >= 1;
    return true;
  });
}

// Up runs with the data-only flag set for every kind but main.
bool DbSchema_RunUp(FB_CONN* c, C_MIGRATION* m) {
  // The flag lives on the connection, so it is cleared right after Up. Otherwise the history
  // insert that follows and the next migration would run with it still set.
  c->DataOnly = m->GetType() != MIGR_KIND_MAIN;
  const bool ok = m->Up(c);
  c->DataOnly = false;
  return ok;
}

bool DbSchema_RunDown(FB_CONN* c, C_MIGRATION* m) {
  // Set by the same rule as in DbSchema_RunUp and cleared before the history row is deleted.
  c->DataOnly = m->GetType() != MIGR_KIND_MAIN;
  const bool ok = m->Down(c);
  c->DataOnly = false;
  return ok;
}

// Runs in the transaction of DbSchema_ApplyOne. Group 0 means "no group" and is stored as NULL.
// The name is placed between the quotes as GetName returns it, so it must contain no apostrophe
// and fit the 64 characters of NAME.
bool DbSchema_InsertRow(FB_CONN* c, const C_MIGRATION* m) {
  const std::string grp = m->GetGroup() ? ms_format("%i", m->GetGroup()) : "NULL";
  return Migr_Exec(c,
                   "INSERT INTO DB_SCHEMA (VERSION, NAME, APPLIED_T, KIND, GRP) VALUES (%i, '%s', "
                   "%I64d, '%s', %s)",
                   m->GetVersion(), m->GetName(), static_cast<long long>(Time64()),
                   m->GetKindName(), grp.c_str());
}

bool DbSchema_DeleteRow(FB_CONN* c, const C_MIGRATION* m) {
  return Migr_Exec(c, "DELETE FROM DB_SCHEMA WHERE VERSION = %i", m->GetVersion());
}

// The migration's work and its history row: committed together or not at all.
bool DbSchema_ApplyOne(FB_CONN* c, C_MIGRATION* m) {
  if (!Fb_Start(c)) {
    ReportConn(*c);
    return false;
  }
  if (!DbSchema_RunUp(c, m) || !DbSchema_InsertRow(c, m)) {
    // Built before the rollback, while ErrTxt still describes the step that failed.
    DbSchema_SetErr("Миграция %i (%s) не применилась. %s", m->GetVersion(), m->GetName(),
                    c->ErrTxt);
    Fb_Rollback(c);
    return false;
  }
  if (!Fb_Commit(c)) {
    DbSchema_SetErr("Миграция %i (%s): %s", m->GetVersion(), m->GetName(), c->ErrTxt);
    // In Firebird a failed commit leaves the transaction open, so it still has to be rolled back
    // before the connection can be used further.
    Fb_Rollback(c);
    return false;
  }
  return true;
}

// The reverse of DbSchema_ApplyOne: Down and the removal of the history row share one transaction,
// so the row remains if Down or the commit fails. CanRollback is not asked here; DbSchema_Rollback
// asks it before calling.
bool DbSchema_RollbackOne(FB_CONN* c, C_MIGRATION* m) {
  if (!Fb_Start(c)) {
    ReportConn(*c);
    return false;
  }
  if (!DbSchema_RunDown(c, m) || !DbSchema_DeleteRow(c, m) || !Fb_Commit(c)) {
    DbSchema_SetErr("Откат миграции %i (%s) не удался. %s", m->GetVersion(), m->GetName(),
                    c->ErrTxt);
    Fb_Rollback(c);
    return false;
  }
  return true;
}

// Gives the caller a result different from DB_SCHEMA_ERROR, so that "update the program" can be
// told apart from a database failure.
int ReportNewer(std::int32_t foreign) {
  DbSchema_SetErr("База новее программы: в ней применена миграция %i, которой программа не знает",
                  foreign);
  return DB_SCHEMA_NEWER;
}

// The precondition of a group operation: every main migration applied, none unknown.
int DbSchema_CheckMainApplied(FB_CONN* c) {
  // Only reads: a missing history table or KIND column is reported and not repaired, since
  // DbSchema_ApplyMain does that through DbSchema_EnsureTable. Group rows could not be inserted
  // without those columns.
  bool table = false, kind = false;
  if (!ShortTr(c, [&] {
        if (!Fb_TableExists(c, "DB_SCHEMA", &table)) return false;
        return !table || Fb_ColumnExists(c, "DB_SCHEMA", "KIND", &kind);
      }))
    return DB_SCHEMA_ERROR;
  if (!table || !kind) {
    DbSchema_SetErr("Схема базы не обновлена: сначала примените основные миграции");
    return DB_SCHEMA_ERROR;
  }
  // Asked before the loop so that a database that is newer and also lacks a known migration is
  // reported as newer.
  std::int32_t foreign = 0;
  if (!DbSchema_ForeignMain(c, &foreign)) return DB_SCHEMA_ERROR;
  if (foreign) return ReportNewer(foreign);
  // Each main migration is looked up by itself. Comparing the highest version would miss a gap:
  // with 1, 2 and 4 recorded, migration 3 is still found missing.
  for (std::int32_t i = 0; i < GetMigrCnt(); ++i) {
    C_MIGRATION* m = GetMigr(i);
    if (m->GetType() != MIGR_KIND_MAIN) continue;
    bool applied = false;
    if (!DbSchema_IsApplied(c, m->GetVersion(), &applied)) return DB_SCHEMA_ERROR;
    if (!applied) {
      DbSchema_SetErr("Схема базы не обновлена: не применена миграция %i (%s)", m->GetVersion(),
                      m->GetName());
      return DB_SCHEMA_ERROR;
    }
  }
  return DB_SCHEMA_OK;
}

// For callers that are outside a transaction; inside one, Fb_TableExists is called directly.
bool TableExistsTr(FB_CONN* c, const char* table, bool* exists) {
  *exists = false;
  return ShortTr(c, [&] { return Fb_TableExists(c, table, exists); });
}

// ---- Fingerprint ----------------------------------------------------------------------------

// One text line per catalogue object of the user's schema, in a stable order.
const char* const FINGERPRINT_DUMP =
    "SELECT CAST(LINE AS VARCHAR(1000)) FROM ("
    "SELECT 'R|' || TRIM(R.RDB$RELATION_NAME) || '|' || COALESCE(R.RDB$RELATION_TYPE, 0) AS LINE "
    "FROM RDB$RELATIONS R WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'F|' || TRIM(RF.RDB$RELATION_NAME) || '|' || TRIM(RF.RDB$FIELD_NAME) || '|' || "
    "COALESCE(RF.RDB$FIELD_POSITION, -1) || '|' || F.RDB$FIELD_TYPE || '|' || "
    "COALESCE(F.RDB$FIELD_SUB_TYPE, 0) || '|' || COALESCE(F.RDB$FIELD_LENGTH, 0) || '|' || "
    "COALESCE(F.RDB$FIELD_SCALE, 0) || '|' || COALESCE(F.RDB$CHARACTER_LENGTH, 0) || '|' || "
    "COALESCE(F.RDB$CHARACTER_SET_ID, -1) || '|' || COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
    "|| '|' || COALESCE(RF.RDB$IDENTITY_TYPE, -1) || '|' || "
    "COALESCE(CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(256)), CAST(F.RDB$DEFAULT_SOURCE AS "
    "VARCHAR(256)), '') "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'I|' || TRIM(I.RDB$RELATION_NAME) || '|' || TRIM(I.RDB$INDEX_NAME) || '|' || "
    "COALESCE(I.RDB$UNIQUE_FLAG, 0) || '|' || COALESCE(I.RDB$INDEX_TYPE, 0) || '|' || "
    "COALESCE(I.RDB$INDEX_INACTIVE, 0) || '|' || COALESCE(TRIM(I.RDB$FOREIGN_KEY), '') || '|' || "
    "COALESCE(S.RDB$FIELD_POSITION, -1) || '|' || COALESCE(TRIM(S.RDB$FIELD_NAME), '') "
    "FROM RDB$INDICES I LEFT JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
    "WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'C|' || TRIM(C.RDB$RELATION_NAME) || '|' || TRIM(C.RDB$CONSTRAINT_NAME) || '|' || "
    "TRIM(C.RDB$CONSTRAINT_TYPE) || '|' || COALESCE(TRIM(C.RDB$INDEX_NAME), '') "
    "FROM RDB$RELATION_CONSTRAINTS C JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = "
    "C.RDB$RELATION_NAME WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'K|' || TRIM(K.RDB$CONSTRAINT_NAME) || '|' || TRIM(K.RDB$CONST_NAME_UQ) || '|' || "
    "TRIM(K.RDB$UPDATE_RULE) || '|' || TRIM(K.RDB$DELETE_RULE) FROM RDB$REF_CONSTRAINTS K "
    "UNION ALL "
    "SELECT 'G|' || TRIM(G.RDB$GENERATOR_NAME) FROM RDB$GENERATORS G "
    "WHERE COALESCE(G.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'T|' || TRIM(T.RDB$TRIGGER_NAME) || '|' || COALESCE(TRIM(T.RDB$RELATION_NAME), '') || "
    "'|' || COALESCE(T.RDB$TRIGGER_TYPE, 0) || '|' || COALESCE(T.RDB$TRIGGER_INACTIVE, 0) "
    "FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'P|' || TRIM(P.RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES P "
    "WHERE COALESCE(P.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'U|' || TRIM(U.RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS U "
    "WHERE COALESCE(U.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'E|' || TRIM(E.RDB$EXCEPTION_NAME) FROM RDB$EXCEPTIONS E "
    "WHERE COALESCE(E.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL "
    "SELECT 'D|' || TRIM(D.RDB$FIELD_NAME) || '|' || D.RDB$FIELD_TYPE || '|' || "
    "COALESCE(D.RDB$FIELD_LENGTH, 0) FROM RDB$FIELDS D WHERE COALESCE(D.RDB$SYSTEM_FLAG, 0) = 0 "
    "AND D.RDB$FIELD_NAME NOT STARTING WITH 'RDB$'"
    ") ORDER BY 1";

// Carried through the row callback of DbSchema_Fingerprint, which sets the start value of the hash
// and a line count of 0.
struct HASH_STATE {
  std::uint64_t hash;
  std::int32_t lines;
};

// Xor first, then multiply, as in 64-bit FNV-1a; the product wraps modulo 2^64. A change of the
// order or the constants changes the fingerprints, so values recorded earlier would no longer
// compare.
void HashBytes(HASH_STATE* h, const char* p, int len) {
  for (int i = 0; i < len; ++i) {
    // Where char is signed, a byte such as 0xC0 would widen to 0xFFFFFFFFFFFFFFC0 and disturb the
    // upper bits; the cast keeps it 0xC0, so the result is the same on every platform.
    h->hash ^= static_cast<unsigned char>(p[i]);
    h->hash *= 0x100000001B3ull;
  }
}

void DbSchema_HashLine(const char* text, int len, void* user) {
  auto* h = static_cast<HASH_STATE*>(user);
  HashBytes(h, text, len);
  // The line end is hashed as a separator. Without it the lines "AB", "C" and "A", "BC" would give
  // the same hash.
  HashBytes(h, "\n", 1);
  ++h->lines;
}

// ---- Rules ----------------------------------------------------------------------------------

void DbSchema_OnTypeTag(const char* text, int len, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(text, static_cast<std::size_t>(len));
}

// Joins the slices in the order they arrive, so the query behind it has to sort them.
void DbSchema_OnRulesSlice(const char* text, int len, void* user) {
  static_cast<std::string*>(user)->append(text, static_cast<std::size_t>(len));
}

// ---- Base database ------------------------------------------------------------------------

constexpr int BASE_PAGE_SIZE = 8192;

// isc_dpb_version1, user, password, page size, default character set, dialect.
std::string CreateDpb(const char* user, const char* password) {
  // The block starts with its version byte, followed by items of a tag byte, a length byte and the
  // value.
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  auto item = [&](char tag, const std::string& v) {
    dpb += tag;
    // The length is a single byte, so a value must not exceed 255 bytes.
    dpb += static_cast<char>(v.size());
    dpb += v;
  };
  auto number = [&](char tag, int v) {
    dpb += tag;
    dpb += static_cast<char>(4);
    // Lowest byte first, as the parameter block requires, whatever the machine's own byte order:
    // 8192 (0x2000) becomes 00 20 00 00.
    for (int i = 0; i < 4; ++i) dpb += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  if (user && *user) item(isc_dpb_user_name, user);
  if (password && *password) item(isc_dpb_password, password);
  number(isc_dpb_page_size, BASE_PAGE_SIZE);
  // The same code page into which DbSchema_BaseStatements converts its statements.
  item(isc_dpb_set_db_charset, "WIN1251");
  number(isc_dpb_sql_dialect, 3);
  return dpb;
}


// ---- Groups -------------------------------------------------------------------------------

// One direction of a group operation: applying takes the group's migrations oldest first and
// runs those not applied; rolling back takes them newest first and undoes the applied ones.
struct GROUP_WALK {
  // Also the applied state that a migration must have for the step to run; WalkGroup compares the
  // two directly.
  bool back;
  // Handles one migration in a transaction of its own, so the steps finished earlier stay when a
  // later one fails.
  bool (*step)(FB_CONN* c, C_MIGRATION* m);
  const char* stepLine;   // group, version, name
  const char* noneLine;   // group: nothing was to be done
  const char* countLine;  // group, migrations done
};

const GROUP_WALK GROUP_APPLY = {false, DbSchema_ApplyOne, "DbSchema. Группа %i, миграция %i: %s",
                                "DbSchema. Группа %i уже применена",
                                "DbSchema. Группа %i: применено %i"};
const GROUP_WALK GROUP_ROLLBACK = {true, DbSchema_RollbackOne,
                                   "DbSchema. Откат: группа %i, миграция %i: %s",
                                   "DbSchema. Группа %i не применена, откатывать нечего",
                                   "DbSchema. Группа %i: откачено %i"};

// Walks the group when `code` (the precondition's result) is DB_SCHEMA_OK; without the
// history table (`table` false) no migration counts as applied. *done counts the migrations
// applied or undone, also when a later one fails.
int WalkGroup(FB_CONN* c, int code, bool table, std::int32_t group, const GROUP_WALK& w,
              std::int32_t* done) {
  std::int32_t seen = 0;
  const std::int32_t n = GetMigrCnt();
  for (std::int32_t k = 0; k < n && code == DB_SCHEMA_OK; ++k) {
    // Going back mirrors the index: with 5 migrations, k = 0 takes number 4 and k = 4 takes number
    // 0.
    C_MIGRATION* m = GetMigr(w.back ? n - 1 - k : k);
    if (m->GetType() != MIGR_KIND_GROUP || m->GetGroup() != group) continue;
    // Counted before the applied test, to tell a group this program does not have (an error) from
    // a group with nothing left to do (a success).
    ++seen;
    bool applied = false;
    if (table && !DbSchema_IsApplied(c, m->GetVersion(), &applied)) {
      code = DB_SCHEMA_ERROR;
      break;
    }
    // Applying (back false) skips what is applied, rolling back (back true) skips what is not.
    // Without the history table `applied` stays false, so a rollback skips the whole group and
    // ends with noneLine.
    if (applied != w.back) continue;  // already as this direction leaves it
    DbSchema_Log(w.stepLine, group, m->GetVersion(), m->GetName());
    if (!w.step(c, m)) {
      code = DB_SCHEMA_ERROR;
      break;
    }
    ++*done;
  }
  if (code != DB_SCHEMA_OK) return code;
  if (!seen) {
    DbSchema_SetErr("Группы %i в этой сборке программы нет", group);
    return DB_SCHEMA_ERROR;
  }
  if (!*done)
    DbSchema_Log(w.noneLine, group);
  else
    DbSchema_Log(w.countLine, group, *done);
  return DB_SCHEMA_OK;
}

// A group operation on its own attachment. Applying needs every main migration applied;
// rolling back needs only to know whether the history table exists.
int RunGroup(const char* db, const char* user, const char* password, std::int32_t group,
             std::int32_t* count, const GROUP_WALK& w) {
  ClearErr();
  if (count) *count = 0;
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  // Stays true when applying: DbSchema_CheckMainApplied has already failed if the table is
  // missing. A rollback finds out below.
  bool table = true;
  int ready = DB_SCHEMA_OK;
  if (!w.back)
    ready = DbSchema_CheckMainApplied(&c);
  else if (!TableExistsTr(&c, "DB_SCHEMA", &table))
    ready = DB_SCHEMA_ERROR;
  std::int32_t done = 0;
  // Also called when the precondition failed: the loop then does not run and the code comes back
  // unchanged.
  const int code = WalkGroup(&c, ready, table, group, w, &done);
  Fb_Detach(&c);
  // Handed out on failure as well, because the migrations counted here are committed.
  if (count) *count = done;
  return code;
}

}  // namespace

// ---- Public operations ------------------------------------------------------------------------

const char* DbSchema_BuildKindName(int buildKind) {
  // Indexed by the build kind, so the order must follow the numbers tested in
  // DbSchema_KindApplies; 2 gives "Debug_Src". The bound 8 in the return line is the length of
  // this array.
  static const char* const names[] = {"Release",      "Debug",      "Debug_Src",
                                      "Debug_TST",    "Debug_Local", "Debug_NoPass",
                                      "Debug_only",   "Debug_OEM01"};
  return buildKind >= 0 && buildKind < 8 ? names[buildKind] : "?";
}

// Decides which migrations the main run takes besides the main ones. Build 2 gets MAIN, D and SRC;
// build 0 gets MAIN alone; builds 6 and 7 have no kind of their own and get MAIN and D.
bool DbSchema_KindApplies(std::int32_t migrKind, int buildKind) {
  switch (migrKind) {
    case MIGR_KIND_MAIN: return true;
    case MIGR_KIND_D: return buildKind != 0;
    case MIGR_KIND_BIN: return buildKind == 1;
    case MIGR_KIND_SRC: return buildKind == 2;
    case MIGR_KIND_TST: return buildKind == 3;
    case MIGR_KIND_LOCAL: return buildKind == 4;
    case MIGR_KIND_NOPASS: return buildKind == 5;
    default: return false;  // groups go through DbSchema_ApplyGroup only
  }
}

std::int32_t DbSchema_KnownVersion() { return GetMigrMaxVersion(); }

void DbSchema_SetLogFunc(DB_SCHEMA_LOG_FN fn) { g_LogFn = fn; }

// Points at the shared buffer, so the text must be copied if it is needed after the next
// operation. Empty when nothing was reported since the last operation began.
const char* DbSchema_LastErr() { return g_LastErr; }

void DbSchema_SetRulesCheck(DB_SCHEMA_RULES_CHECK_FN fn) { g_RulesCheck = fn; }

// The history table is completed first, because the later lookups and inserts need its columns. A
// database with an unknown main migration is then refused before a migration runs. Each migration
// commits by itself, so after a failure *version is the main version actually reached and a new
// run continues from there.
int DbSchema_ApplyMain(const char* db, const char* user, const char* password, int buildKind,
                       std::int32_t* version) {
  ClearErr();
  if (version) *version = 0;
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  std::int32_t current = 0, foreign = 0;
  int code = DB_SCHEMA_OK;
  if (!DbSchema_EnsureTable(&c) || !DbSchema_ReadVersion(&c, &current) ||
      !DbSchema_ForeignMain(&c, &foreign)) {
    code = DB_SCHEMA_ERROR;
  } else if (foreign) {
    code = ReportNewer(foreign);
  } else {
    DbSchema_Log("DbSchema. Применённых миграций до %i, программа знает до %i, сборка %s",
                 current, DbSchema_KnownVersion(), DbSchema_BuildKindName(buildKind));
    std::int32_t applied = 0;
    // Tests each migration and does not start from `current`, so gaps are filled: with 1, 2 and 4
    // recorded, 3 is applied now.
    for (std::int32_t i = 0; i < GetMigrCnt() && code == DB_SCHEMA_OK; ++i) {
      C_MIGRATION* m = GetMigr(i);
      if (!DbSchema_KindApplies(m->GetType(), buildKind)) continue;
      bool done = false;
      if (!DbSchema_IsApplied(&c, m->GetVersion(), &done)) {
        code = DB_SCHEMA_ERROR;
        break;
      }
      if (done) continue;
      DbSchema_Log("DbSchema. Миграция %i: %s", m->GetVersion(), m->GetName());
      if (!DbSchema_ApplyOne(&c, m)) {
        code = DB_SCHEMA_ERROR;
        break;
      }
      // Filling a gap must not lower the version: applying 3 when 4 is recorded leaves 4. Other
      // kinds do not count, as in DbSchema_ReadVersion.
      if (m->GetType() == MIGR_KIND_MAIN && m->GetVersion() > current) current = m->GetVersion();
      ++applied;
    }
    if (code == DB_SCHEMA_OK) {
      if (applied)
        DbSchema_Log("DbSchema. Готово, применено %i, версия %i", applied, current);
      else
        DbSchema_Log("DbSchema. Схема актуальна, версия %i", current);
    }
  }
  Fb_Detach(&c);
  if (version) *version = current;
  return code;
}

// Reads without creating or upgrading the history table. A database that is behind the program,
// even one without the table, gives DB_SCHEMA_OK; the caller sees it by comparing *version with
// DbSchema_KnownVersion. The version is also filled in when the result is DB_SCHEMA_NEWER.
int DbSchema_Check(const char* db, const char* user, const char* password, std::int32_t* version) {
  ClearErr();
  if (version) *version = 0;
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  std::int32_t current = 0, foreign = 0;
  int code = DB_SCHEMA_OK;
  if (!DbSchema_ReadVersion(&c, &current)) {
    current = 0;
    code = DB_SCHEMA_ERROR;
  } else if (!DbSchema_ForeignMain(&c, &foreign)) {
    code = DB_SCHEMA_ERROR;
  } else if (foreign) {
    code = ReportNewer(foreign);
  }
  if (version) *version = current;
  Fb_Detach(&c);
  return code;
}

int DbSchema_ApplyGroup(const char* db, const char* user, const char* password,
                        std::int32_t group, std::int32_t* count) {
  return RunGroup(db, user, password, group, count, GROUP_APPLY);
}

int DbSchema_RollbackGroup(const char* db, const char* user, const char* password,
                           std::int32_t group, std::int32_t* count) {
  return RunGroup(db, user, password, group, count, GROUP_ROLLBACK);
}

// Undoes the applied migrations above `target`, newest first, whatever their kind. The start test
// looks at the main version alone, so with main version 3 and target 3 nothing is undone, even if
// a migration of another kind has a higher number.
int DbSchema_Rollback(const char* db, const char* user, const char* password,
                      std::int32_t target, std::int32_t* version) {
  ClearErr();
  if (version) *version = 0;
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  std::int32_t current = 0;
  int code = DB_SCHEMA_OK;
  if (!DbSchema_ReadVersion(&c, &current)) {
    code = DB_SCHEMA_ERROR;
  } else if (current <= target) {
    DbSchema_Log("DbSchema. Откатывать нечего: версия схемы %i", current);
  } else {
    DbSchema_Log("DbSchema. Откат схемы с версии %i до %i", current, target);
    for (std::int32_t i = GetMigrCnt() - 1; i >= 0; --i) {
      C_MIGRATION* m = GetMigr(i);
      // Stopping at the first version not above the target relies on the registry being in
      // ascending order of versions.
      if (m->GetVersion() <= target) break;
      bool applied = false;
      if (!DbSchema_IsApplied(&c, m->GetVersion(), &applied)) {
        code = DB_SCHEMA_ERROR;
        break;
      }
      if (!applied) continue;
      // What was undone before stays undone. With 4 to 7 applied as main migrations, target 3 and
      // no rollback for 5, the run undoes 7 and 6, then returns DB_SCHEMA_NO_ROLLBACK with version
      // 5.
      if (!m->CanRollback()) {
        DbSchema_SetErr("Миграция %i (%s) откат не поддерживает, остановился на версии %i",
                        m->GetVersion(), m->GetName(), current);
        code = DB_SCHEMA_NO_ROLLBACK;
        break;
      }
      DbSchema_Log("DbSchema. Откат миграции %i: %s", m->GetVersion(), m->GetName());
      // The version is read again and not computed as one less, since numbers may have gaps or
      // belong to other kinds.
      if (!DbSchema_RollbackOne(&c, m) || !DbSchema_ReadVersion(&c, &current)) {
        code = DB_SCHEMA_ERROR;
        break;
      }
    }
    if (code == DB_SCHEMA_OK) DbSchema_Log("DbSchema. Откат закончен, версия схемы %i", current);
  }
  Fb_Detach(&c);
  if (version) *version = current;
  return code;
}

// Reports the whole registry, whatever the build kind. Without a history table the migrations are
// listed as not applied, and this is no error.
int DbSchema_Status(const char* db, const char* user, const char* password,
                    DB_SCHEMA_STATUS_FN fn, void* user_data) {
  ClearErr();
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  bool table = false;
  int code = TableExistsTr(&c, "DB_SCHEMA", &table) ? DB_SCHEMA_OK : DB_SCHEMA_ERROR;
  for (std::int32_t i = 0; i < GetMigrCnt() && code == DB_SCHEMA_OK; ++i) {
    C_MIGRATION* m = GetMigr(i);
    bool applied = false;
    if (table && !DbSchema_IsApplied(&c, m->GetVersion(), &applied)) {
      code = DB_SCHEMA_ERROR;
      break;
    }
    const T_MIGR_STATUS st{m->GetVersion(), m->GetKindName(), m->GetGroup(), m->GetName(),
                           applied};
    // The status record is a local of this pass, so the callback must copy what it wants to keep.
    if (fn) fn(&st, user_data);
  }
  Fb_Detach(&c);
  return code;
}

// Hashes the sorted catalogue lines, so equal schemas give equal texts. Triggers, procedures and
// functions enter without their source, and table rows not at all: a changed procedure body leaves
// the fingerprint as it was. `text` needs room for 17 characters; on failure it stays empty and
// *lines stays 0.
int DbSchema_Fingerprint(const char* db, const char* user, const char* password, char* text,
                         std::int32_t* lines) {
  ClearErr();
  if (text) text[0] = 0;
  if (lines) *lines = 0;
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  HASH_STATE h{0xCBF29CE484222325ull, 0};
  const bool ok =
      ShortTr(&c, [&] { return Fb_ForEachText(&c, FINGERPRINT_DUMP, DbSchema_HashLine, &h); });
  Fb_Detach(&c);
  if (!ok) return DB_SCHEMA_ERROR;
  // Padded with zeros to 16 hex digits, plus the terminator: 17 in all.
  if (text) ms_snprintf(text, 17, "%016I64X", static_cast<unsigned long long>(h.hash));
  if (lines) *lines = h.lines;
  return DB_SCHEMA_OK;
}

int DbSchema_LoadRules(const char* db, const char* user, const char* password) {
  ClearErr();
  FB_CONN c;
  if (!Attach(&c, db, user, password)) return DB_SCHEMA_ATTACH;
  std::vector<std::string> tags;
  std::string rules;
  // Not done through ShortTr, because a failure here gets its own message around ErrTxt.
  bool ok = Fb_Start(&c);
  bool table = false;
  // A database without SYS_PARAM is treated like one without stored rules; the type tags are then
  // not read either.
  ok = ok && Fb_TableExists(&c, "SYS_PARAM", &table);
  if (ok && table) {
    // The tags are what the check receives beside the rules. The rules text is fetched in slices
    // of 2000 characters: 4500 characters give slices 0, 1 and 2, starting at 1, 2001 and 4001,
    // and 4000 give exactly two. If the WTD_RULES row is missing, the join returns nothing and
    // `rules` stays empty.
    ok = Fb_ForEachText(&c, "SELECT TAG FROM WTD_TYPE ORDER BY ID", DbSchema_OnTypeTag, &tags) &&
         Fb_ForEachText(
             &c,
             "WITH RECURSIVE N (I) AS (SELECT 0 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N "
             "WHERE (I + 1) * 2000 < (SELECT CHAR_LENGTH(VAL) FROM SYS_PARAM WHERE NAME = "
             "'WTD_RULES')) SELECT CAST(SUBSTRING(P.VAL FROM N.I * 2000 + 1 FOR 2000) AS "
             "VARCHAR(2000)) FROM N JOIN SYS_PARAM P ON P.NAME = 'WTD_RULES' ORDER BY N.I",
             DbSchema_OnRulesSlice, &rules);
  }
  ok = ok && Fb_Commit(&c);
  if (!ok) {
    DbSchema_SetErr("Правила пересечения отклонений не прочитались: %s", c.ErrTxt);
    Fb_Rollback(&c);
  }
  Fb_Detach(&c);
  if (!ok) return DB_SCHEMA_ERROR;
  if (rules.empty()) {
    DbSchema_Log("DbSchema. Правил пересечения отклонений нет, действует набор по умолчанию");
    return DB_SCHEMA_OK;
  }
  std::string err;
  // Stored rules that nobody checked count as an error, not as good ones. The text set here is
  // used by the report at the end.
  if (!g_RulesCheck) err = "правила не проверены: проверка правил не подключена";
  if (g_RulesCheck && g_RulesCheck(rules.c_str(), tags, &err)) {
    DbSchema_Log("DbSchema. Правила пересечения отклонений в порядке, %i байт",
                 static_cast<int>(rules.size()));
    return DB_SCHEMA_OK;
  }
  DbSchema_SetErr("Правила пересечения отклонений с ошибкой, действует набор по умолчанию: %s",
                  err.c_str());
  return DB_SCHEMA_ERROR;
}

// Returns 0 when the base is complete, 1 when the database could not be created and 2 when a
// statement failed. After 2 the file remains with the statements committed so far.
int DbSchema_CreateBase(const char* path, const char* user, const char* password) {
  ClearErr();
  const std::string dpb = CreateDpb(user, password);
  FB_CONN c;
  // This path does not go through Fb_Attach, so the connection is cleared here:
  // isc_create_database expects a zero handle in c.Db. FB_CONN must therefore stay plain data.
  std::memset(&c, 0, sizeof c);
  // The 0 before `path` is its length and tells the client library that the path ends with a zero
  // character.
  if (isc_create_database(c.Status, 0, path, &c.Db, static_cast<short>(dpb.size()), dpb.data(),
                          0)) {
    Fb_SetErr(&c, "isc_create_database");
    ReportConn(c);
    c.Db = 0;
    return 1;
  }
  int code = 0;
  for (const std::string& s : DbSchema_BaseStatements()) {
    // One transaction per statement: the preset rows go into tables committed before.
    if (!Fb_Start(&c) || !Fb_Exec(&c, s.c_str()) || !Fb_Commit(&c)) {
      ReportConn(c);
      code = 2;
      break;
    }
  }
  Fb_Detach(&c);
  return code;
}
