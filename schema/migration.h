// Migration model: every schema change after the base schema is one numbered C_MIGRATION
// with Up and (where allowed) Down on an FB_CONN; all of them stand in one static registry in
// version order, which the schema engine walks. Also the idempotent steps most migrations
// are built from: each tests the catalogue first and runs its statement only when needed.
#pragma once

#include <cstdint>
#include "fb_conn.h"

// Kinds (DB_SCHEMA.KIND texts): 0 "M" main, 1 "G" group of test data, 2 "D", 3 "Bin",
// 4 "Src", 5 "TST", 6 "Local", 7 "NoPass".
enum : std::int32_t {
  MIGR_KIND_MAIN = 0,
  MIGR_KIND_GROUP = 1,
  MIGR_KIND_D = 2,
  MIGR_KIND_BIN = 3,
  MIGR_KIND_SRC = 4,
  MIGR_KIND_TST = 5,
  MIGR_KIND_LOCAL = 6,
  MIGR_KIND_NOPASS = 7,
};

class C_MIGRATION {
 public:
  C_MIGRATION(std::int32_t kind, std::int32_t version, std::int32_t group, const char* name);
  // A main migration: kind 0, group 0.
  C_MIGRATION(std::int32_t version, const char* name);
  virtual ~C_MIGRATION() = default;

  // Applies the migration in the connection's open transaction.
  virtual bool Up(FB_CONN* c) = 0;
  // Undoes it; the base refuses with "Миграция %i (%s) откат не поддерживает".
  virtual bool Down(FB_CONN* c);
  // Whether DbSchema_Rollback may undo it; the base says no.
  virtual bool CanRollback();

  std::int32_t GetVersion() const { return m_Version; }
  std::int32_t GetType() const { return m_Kind; }
  std::int32_t GetGroup() const { return m_Group; }
  const char* GetName() const { return m_Name; }
  const char* GetKindName() const;

 private:
  std::int32_t m_Kind;
  std::int32_t m_Version;
  std::int32_t m_Group;
  const char* m_Name;  // at most 64 characters; not owned
};

// A member of an optional group of test data: applied and rolled back only as a whole group.
class C_MIGR_GROUP : public C_MIGRATION {
 public:
  C_MIGR_GROUP(std::int32_t version, std::int32_t group, const char* name)
      : C_MIGRATION(MIGR_KIND_GROUP, version, group, name) {}
  bool CanRollback() override { return true; }
};

// The kind text of a kind number ("?" for an unknown one).
const char* MigrKindName(std::int32_t kind);

// The registry, in ascending version order.
std::int32_t GetMigrCnt();
C_MIGRATION* GetMigr(std::int32_t index);  // null outside 0 .. count-1
std::int32_t GetMigrMaxVersion();           // highest main version; 0 when none
// Replaces the registry by another table (tests); null restores the program's own.
void SetMigrRegistry(C_MIGRATION* const* table, std::int32_t count);

// Idempotent steps, each in the connection's open transaction through Fb_Exec (so the
// data-only mode refuses them). False when a query or the statement failed.
bool Migr_AddColumn(FB_CONN* c, const char* table, const char* column, const char* type);
bool Migr_DropColumn(FB_CONN* c, const char* table, const char* column);
// Looks at the name only: an existing table or view of that name is left as it is.
bool Migr_CreateTable(FB_CONN* c, const char* table, const char* columns);
bool Migr_DropTable(FB_CONN* c, const char* table);
bool Migr_CreateIndex(FB_CONN* c, const char* index, const char* table, const char* columns);

// Statement helpers of the migrations: the text formatted from a UTF-8 format with program
// constants, converted to Windows-1251 and executed or read.
bool Migr_Exec(FB_CONN* c, const char* fmt, ...);
bool Migr_ReadInt(FB_CONN* c, std::int32_t* value, const char* fmt, ...);
