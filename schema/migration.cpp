// Migration model, registry and idempotent steps (see migration.h).
#include "migration.h"

#include <cstdarg>
#include <string>
#include "migr_evnts.h"
#include "migr_main.h"
#include "migr_test_data.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

// Holds what migrations have in common: their identity and default behaviour, the ordered list of
// them, and helpers that build and run their SQL. Lookups read whichever table is set, the
// built-in one unless SetMigrRegistry has put another in its place. The create, add and drop steps
// ask the database first and succeed without a change when the object is already there or already
// gone, so they can be run again.
C_MIGRATION::C_MIGRATION(std::int32_t kind, std::int32_t version, std::int32_t group,
                         const char* name)
    : m_Kind(kind), m_Version(version), m_Group(group), m_Name(name) {}

C_MIGRATION::C_MIGRATION(std::int32_t version, const char* name)
    : C_MIGRATION(MIGR_KIND_MAIN, version, 0, name) {}

// Default for a migration without a rollback: it reports the refusal and leaves the database
// alone.
bool C_MIGRATION::Down(FB_CONN* c) {
  Fb_SetErrTxt(c, "Миграция %i (%s) откат не поддерживает", m_Version, m_Name);
  return false;
}

bool C_MIGRATION::CanRollback() { return false; }

const char* C_MIGRATION::GetKindName() const { return MigrKindName(m_Kind); }

const char* MigrKindName(std::int32_t kind) {
  static const char* const names[] = {"M", "G", "D", "Bin", "Src", "TST", "Local", "NoPass"};
  // The 8 is the length of names; both have to grow together.
  return kind >= 0 && kind < 8 ? names[kind] : "?";
}

// ---- Registry ---------------------------------------------------------------------------
// Test-data group 1 (versions 3, 8, 9) shares the version numbers of the main migrations.

namespace {

// Listed by rising version. The array takes only addresses, so the order in which the objects are
// constructed does not matter.
C_MIGRATION* const g_Registry[] = {
    &Migr_C_MAIN_0001_BASELINE,
    &Migr_C_GROUP_0003_0001_TEST_STAFF,
    &Migr_C_MAIN_0004_WTD_TYPES,
    &Migr_C_MAIN_0005_WTD_TYPES_SEED,
    &Migr_C_MAIN_0006_WTD_EXTEND,
    &Migr_C_MAIN_0007_WTD_HIST,
    &Migr_C_GROUP_0008_0001_TEST_DEVIATIONS,
    &Migr_C_GROUP_0009_0001_TEST_PASSES,
    &Migr_C_MAIN_0010_SYS_PARAM,
    &Migr_C_MAIN_0011_WTD_RULES_SEED,
    &Migr_C_MAIN_0012_WT_FIX,
    &Migr_C_MAIN_0013_HW_EVNTS,
    &Migr_C_MAIN_0014_HW_EVNTS_VIEWS,
    &Migr_C_MAIN_0015_HW_EVNTS_IDX,
    &Migr_C_MAIN_0016_WTD_TYPE_SICK_UNPAID,
};

// Table and count belong together; SetMigrRegistry sets both at once.
C_MIGRATION* const* g_Table = g_Registry;
std::int32_t g_Count = static_cast<std::int32_t>(sizeof g_Registry / sizeof g_Registry[0]);

}  // namespace

std::int32_t GetMigrCnt() { return g_Count; }

C_MIGRATION* GetMigr(std::int32_t index) {
  return index >= 0 && index < g_Count ? g_Table[index] : nullptr;
}

// Other kinds are passed over, so test data do not raise the result. Without main migrations it is
// 0.
std::int32_t GetMigrMaxVersion() {
  std::int32_t max = 0;
  for (std::int32_t i = 0; i < g_Count; ++i)
    if (g_Table[i]->GetType() == MIGR_KIND_MAIN && g_Table[i]->GetVersion() > max)
      max = g_Table[i]->GetVersion();
  return max;
}

// The caller's array is not copied and must stay alive while it is set. A null table brings back
// the built-in list and ignores count.
void SetMigrRegistry(C_MIGRATION* const* table, std::int32_t count) {
  if (table) {
    g_Table = table;
    g_Count = count;
  } else {
    g_Table = g_Registry;
    g_Count = static_cast<std::int32_t>(sizeof g_Registry / sizeof g_Registry[0]);
  }
}

// ---- Statement helpers ------------------------------------------------------------------

namespace {

// Converts after formatting, so template and arguments must both be UTF-8.
std::string Format1251(const char* fmt, std::va_list ap) {
  return Cp1251FromUtf8(ms_vformat(fmt, ap));
}

}  // namespace

// fmt is a format even without arguments, so a percent sign in the SQL, as in LIKE, is not taken
// literally.
bool Migr_Exec(FB_CONN* c, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  const std::string sql = Format1251(fmt, ap);
  va_end(ap);
  return Fb_Exec(c, sql.c_str());
}

bool Migr_ReadInt(FB_CONN* c, std::int32_t* value, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  const std::string sql = Format1251(fmt, ap);
  va_end(ap);
  return Fb_ReadInt(c, sql.c_str(), value);
}

// ---- Idempotent steps -------------------------------------------------------------------

bool Migr_AddColumn(FB_CONN* c, const char* table, const char* column, const char* type) {
  bool exists = false;
  // A failed lookup ends the step and is not mistaken for a missing column. An existing column is
  // accepted whatever its type.
  if (!Fb_ColumnExists(c, table, column, &exists)) return false;
  return exists || Migr_Exec(c, "ALTER TABLE %s ADD %s %s", table, column, type);
}

bool Migr_DropColumn(FB_CONN* c, const char* table, const char* column) {
  bool exists = false;
  if (!Fb_ColumnExists(c, table, column, &exists)) return false;
  return !exists || Migr_Exec(c, "ALTER TABLE %s DROP %s", table, column);
}

// An existing table is accepted without comparing its columns.
bool Migr_CreateTable(FB_CONN* c, const char* table, const char* columns) {
  bool exists = false;
  if (!Fb_TableExists(c, table, &exists)) return false;
  return exists || Migr_Exec(c, "CREATE TABLE %s (%s)", table, columns);
}

bool Migr_DropTable(FB_CONN* c, const char* table) {
  bool exists = false;
  if (!Fb_TableExists(c, table, &exists)) return false;
  return !exists || Migr_Exec(c, "DROP TABLE %s", table);
}

bool Migr_CreateIndex(FB_CONN* c, const char* index, const char* table, const char* columns) {
  std::int32_t n = 0;
  if (!Migr_ReadInt(c, &n,
                    "SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%s'",
                    index))
    return false;
  // Only the name is compared, not the table or columns. Firebird stores unquoted names in
  // capitals, so index must be passed in capitals to be found.
  return n != 0 || Migr_Exec(c, "CREATE INDEX %s ON %s (%s)", index, table, columns);
}
