// Schema engine: brings a database of the base schema to the program's schema by applying
// the pending migrations of the registry in order, each in one transaction with its row in
// DB_SCHEMA, and refuses a database that records a main migration the program does not
// know. Also: the schema version, the optional test-data groups, rollback to a version, the
// state of every migration, a schema fingerprint, the check of the stored overlap rules, and
// the creation of a database of the base schema.
//
// Every operation attaches a connection of its own, works in short transactions, detaches
// and returns a code: 0 done, 1 attach failed, 2 database error / migration failed / schema
// not updated, 3 database newer than the program, 4 rollback stopped. The reason is in
// DbSchema_LastErr and goes to the log callback. Texts (log lines, errors) are UTF-8 with the
// engine's messages as it gives them. The engine is not re-entrant: one call at a time per
// process (Server's start-up, Wardesk's GUI thread).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int {
  DB_SCHEMA_OK = 0,
  DB_SCHEMA_ATTACH = 1,
  DB_SCHEMA_ERROR = 2,
  DB_SCHEMA_NEWER = 3,
  DB_SCHEMA_NO_ROLLBACK = 4,
};

// Build kinds: 0 "Release", 1 "Debug", 2 "Debug_Src", 3 "Debug_TST", 4 "Debug_Local",
// 5 "Debug_NoPass", 6 "Debug_only", 7 "Debug_OEM01".
const char* DbSchema_BuildKindName(int buildKind);
// Whether DbSchema_ApplyMain of that build kind applies migrations of that kind.
bool DbSchema_KindApplies(std::int32_t migrKind, int buildKind);

// State of one registry entry for DbSchema_Status; valid during the callback only.
struct T_MIGR_STATUS {
  std::int32_t Version;
  const char* Kind;
  std::int32_t Group;
  const char* Name;
  bool Applied;
};
using DB_SCHEMA_STATUS_FN = void (*)(const T_MIGR_STATUS* st, void* user);
using DB_SCHEMA_LOG_FN = void (*)(const char* text);

int DbSchema_ApplyMain(const char* db, const char* user, const char* password, int buildKind,
                       std::int32_t* version);
int DbSchema_Check(const char* db, const char* user, const char* password, std::int32_t* version);
std::int32_t DbSchema_KnownVersion();
int DbSchema_ApplyGroup(const char* db, const char* user, const char* password,
                        std::int32_t group, std::int32_t* count);
int DbSchema_RollbackGroup(const char* db, const char* user, const char* password,
                           std::int32_t group, std::int32_t* count);
int DbSchema_Rollback(const char* db, const char* user, const char* password,
                      std::int32_t target, std::int32_t* version);
int DbSchema_Status(const char* db, const char* user, const char* password,
                    DB_SCHEMA_STATUS_FN fn, void* user_data);
// text: at least 17 characters; 16 upper-case hexadecimal digits of the FNV-1a 64 hash.
int DbSchema_Fingerprint(const char* db, const char* user, const char* password, char* text,
                         std::int32_t* lines);
int DbSchema_LoadRules(const char* db, const char* user, const char* password);
void DbSchema_SetLogFunc(DB_SCHEMA_LOG_FN fn);
const char* DbSchema_LastErr();

// The check of an overlap rules text against the deviation type tags (the rules parser);
// true when valid, else the reason in `err`. Installed by the rules module; without one,
// DbSchema_LoadRules reports the stored rules as not checked (code 2).
using DB_SCHEMA_RULES_CHECK_FN = bool (*)(const char* text, const std::vector<std::string>& tags,
                                          std::string* err);
void DbSchema_SetRulesCheck(DB_SCHEMA_RULES_CHECK_FN fn);

// Creates a new database file of the base schema (default character set WIN1251, dialect
// 3) through the embedded engine: 0 done, 1 not created, 2 a base statement failed (the
// file then stays, incomplete). The statements are those of schema/base_schema.sql.
int DbSchema_CreateBase(const char* path, const char* user, const char* password);
// The base schema's statements in order, converted to Windows-1251.
std::vector<std::string> DbSchema_BaseStatements();
