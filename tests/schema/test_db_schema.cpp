// The schema engine: the registry, every main migration applied once to a base database,
// the refusal of a newer database, an older history table, a failing migration, the group
// operations with their data-only mode, rollback and re-apply, status, fingerprint and the
// check of the stored overlap rules.
#include <cstring>
#include <string>
#include <vector>

#include "migr_evnts.h"
#include "migr_main.h"
#include "schema_test_support.h"

namespace {

using schematest::g_Log;
using schematest::SchemaTest;

const std::vector<std::int32_t> kMainVersions = {1, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16};

std::string Csv(const std::vector<std::int32_t>& v) {
  std::string s;
  for (std::int32_t x : v) s += (s.empty() ? "" : ",") + std::to_string(x);
  return s;
}

// Test migrations for the engine's paths that the program's registry cannot show.
class FailingMigration : public C_MIGRATION {
 public:
  FailingMigration() : C_MIGRATION(4, "Падает") {}
  bool Up(FB_CONN* c) override {
    // Work done before the failure must go with the migration.
    if (!Migr_CreateTable(c, "T_PARTIAL", "A INTEGER")) return false;
    Fb_SetErrTxt(c, "сломалось");
    return false;
  }
  bool CanRollback() override { return true; }
};

class NoRollbackMigration : public C_MIGRATION {
 public:
  NoRollbackMigration() : C_MIGRATION(20, "Без отката") {}
  bool Up(FB_CONN*) override { return true; }
};

class DataGroup : public C_MIGR_GROUP {
 public:
  DataGroup() : C_MIGR_GROUP(30, 1, "Тестовые данные") {}
  bool Up(FB_CONN* c) override {
    return Fb_Exec(c, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (900, 'test')");
  }
  bool Down(FB_CONN* c) override { return Fb_Exec(c, "DELETE FROM DEV_INFO WHERE ID_DEV = 900"); }
};

class DdlGroup : public C_MIGR_GROUP {
 public:
  DdlGroup() : C_MIGR_GROUP(31, 3, "Группа со схемой") {}
  bool Up(FB_CONN* c) override { return Migr_CreateTable(c, "T_GROUP", "A INTEGER"); }
};

// Two data migrations of one group: the second changes the row the first adds.
class GroupRowAdd : public C_MIGR_GROUP {
 public:
  GroupRowAdd() : C_MIGR_GROUP(32, 4, "Строка") {}
  bool Up(FB_CONN* c) override {
    return Fb_Exec(c, "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (901, 'a')");
  }
  bool Down(FB_CONN* c) override { return Fb_Exec(c, "DELETE FROM DEV_INFO WHERE ID_DEV = 901"); }
};

class GroupRowRename : public C_MIGR_GROUP {
 public:
  GroupRowRename() : C_MIGR_GROUP(33, 4, "Имя строки") {}
  bool Up(FB_CONN* c) override {
    return Fb_Exec(c, "UPDATE DEV_INFO SET NAME = 'b' WHERE ID_DEV = 901");
  }
  bool Down(FB_CONN* c) override {
    return Fb_Exec(c, "UPDATE DEV_INFO SET NAME = 'a' WHERE ID_DEV = 901");
  }
};

// Relations, columns with type and default, triggers and index segments; no generated names.
const char* const kShape =
    "SELECT CAST(LINE AS VARCHAR(400)) FROM ("
    "SELECT 'F|' || TRIM(RF.RDB$RELATION_NAME) || '|' || TRIM(RF.RDB$FIELD_NAME) || '|' || "
    "RF.RDB$FIELD_POSITION || '|' || F.RDB$FIELD_TYPE || '|' || F.RDB$FIELD_LENGTH || '|' || "
    "COALESCE(RF.RDB$NULL_FLAG, 0) || '|' || COALESCE(CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(100)), "
    "'') AS LINE FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
    "RF.RDB$FIELD_SOURCE WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'T|' || TRIM(RDB$TRIGGER_NAME) || '|' || RDB$TRIGGER_TYPE FROM RDB$TRIGGERS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'I|' || TRIM(I.RDB$RELATION_NAME) || '|' || TRIM(S.RDB$FIELD_NAME) || '|' || "
    "COALESCE(I.RDB$UNIQUE_FLAG, 0) FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON "
    "S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0"
    ") ORDER BY 1";

FailingMigration g_Failing;
NoRollbackMigration g_NoRollback;
DataGroup g_DataGroup;
DdlGroup g_DdlGroup;
GroupRowAdd g_GroupRowAdd;
GroupRowRename g_GroupRowRename;

}  // namespace

TEST(MigrRegistry, ShapeKindsAndBuildKinds) {
  // The main migrations, then the test-data group (3, 8, 9) in version order.
  std::vector<std::int32_t> mainVersions, groupVersions;
  for (std::int32_t i = 0; i < GetMigrCnt(); ++i)
    (GetMigr(i)->GetType() == 0 ? mainVersions : groupVersions).push_back(GetMigr(i)->GetVersion());
  EXPECT_EQ(mainVersions, kMainVersions);
  EXPECT_EQ(groupVersions, (std::vector<std::int32_t>{3, 8, 9}));
  EXPECT_EQ(GetMigr(-1), nullptr);
  EXPECT_EQ(GetMigr(GetMigrCnt()), nullptr);
  EXPECT_EQ(GetMigr(0), &Migr_C_MAIN_0001_BASELINE);
  EXPECT_EQ(GetMigrMaxVersion(), 16);
  EXPECT_EQ(DbSchema_KnownVersion(), 16);
  for (std::int32_t i = 1; i < GetMigrCnt(); ++i)
    EXPECT_LT(GetMigr(i - 1)->GetVersion(), GetMigr(i)->GetVersion()) << "registry order";

  const char* kinds[] = {"M", "G", "D", "Bin", "Src", "TST", "Local", "NoPass", "?"};
  for (int k = 0; k < 9; ++k) EXPECT_STREQ(MigrKindName(k), kinds[k]);
  EXPECT_STREQ(MigrKindName(-1), "?");
  EXPECT_STREQ(DbSchema_BuildKindName(2), "Debug_Src");
  EXPECT_STREQ(DbSchema_BuildKindName(8), "?");

  // Which kinds each build kind applies: main always, groups never, "D" in all but Release,
  // each of Bin..NoPass in exactly one build kind.
  for (int build = 0; build < 8; ++build) {
    EXPECT_TRUE(DbSchema_KindApplies(MIGR_KIND_MAIN, build));
    EXPECT_FALSE(DbSchema_KindApplies(MIGR_KIND_GROUP, build));
    EXPECT_EQ(DbSchema_KindApplies(MIGR_KIND_D, build), build != 0);
    for (int kind = MIGR_KIND_BIN; kind <= MIGR_KIND_NOPASS; ++kind)
      EXPECT_EQ(DbSchema_KindApplies(kind, build), build == kind - 2) << kind << " " << build;
  }
  FB_CONN c{};
  EXPECT_FALSE(g_NoRollback.Down(&c));
  EXPECT_STREQ(c.ErrTxt, "Миграция 20 (Без отката) откат не поддерживает");
  EXPECT_FALSE(g_NoRollback.CanRollback());
  EXPECT_TRUE(g_DataGroup.CanRollback());
}

// A base database gets DB_SCHEMA and every main migration once, in order, each with its row;
// a second run changes nothing.
TEST_F(SchemaTest, FreshBaseGetsEveryMainMigrationOnce) {
  std::int32_t v = 0;
  ASSERT_EQ(0, Apply(&v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 16);
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA ORDER BY VERSION"), Csv(kMainVersions));
  EXPECT_EQ(12, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE KIND = 'M' AND GRP IS "
                    "NULL AND APPLIED_T > 1700000000"));
  EXPECT_EQ(Joined("SELECT NAME FROM DB_SCHEMA WHERE VERSION = 14"),
            Cp1251FromUtf8("События - в общую таблицу, прежние имена - представления"));
  EXPECT_TRUE(Logged("DbSchema. Таблицы истории нет, создаю DB_SCHEMA"));
  EXPECT_TRUE(Logged("DbSchema. Применённых миграций до 0, программа знает до 16, сборка Debug_Src"));
  EXPECT_TRUE(Logged("DbSchema. Миграция 1: Baseline 2.1.2.2"));
  EXPECT_TRUE(Logged("DbSchema. Миграция 16: Вид отклонения Т - больничный неоплачиваемый"));
  EXPECT_EQ(g_Log.back(), "DbSchema. Готово, применено 12, версия 16");
  const std::string fp = Fingerprint();

  g_Log.clear();
  ASSERT_EQ(0, Apply(&v));
  EXPECT_EQ(v, 16);
  EXPECT_EQ(g_Log.back(), "DbSchema. Схема актуальна, версия 16");
  EXPECT_EQ(Fingerprint(), fp);
  EXPECT_EQ(0, DbSchema_Check(db_.c_str(), "SYSDBA", Pw(), &v));
  EXPECT_EQ(v, 16);
  EXPECT_STREQ(DbSchema_LastErr(), "");
}

// A main row the program does not know: nothing is applied and both calls name it; the same
// version as a group row is no reason to refuse.
TEST_F(SchemaTest, NewerDatabaseIsRefused) {
  ASSERT_EQ(0, Apply());
  ASSERT_TRUE(Sql("DELETE FROM DB_SCHEMA WHERE VERSION = 16"));
  ASSERT_TRUE(Sql("INSERT INTO DB_SCHEMA (VERSION, NAME, KIND) VALUES (17, 'future', 'M')"));
  std::int32_t v = -1;
  EXPECT_EQ(3, Apply(&v));
  const char* newer = "База новее программы: в ней применена миграция 17, которой программа не знает";
  EXPECT_STREQ(DbSchema_LastErr(), newer);
  EXPECT_TRUE(Logged(std::string("DbSchema. ") + newer));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE VERSION = 16"));
  EXPECT_EQ(3, DbSchema_Check(db_.c_str(), "SYSDBA", Pw(), &v));
  EXPECT_EQ(v, 17);

  ASSERT_TRUE(Sql("UPDATE DB_SCHEMA SET KIND = 'G', GRP = 5 WHERE VERSION = 17"));
  EXPECT_EQ(0, Apply(&v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 16);
  EXPECT_EQ(0, DbSchema_Check(db_.c_str(), "SYSDBA", Pw(), &v));
}

// A history table of an older release (no KIND, no GRP): Check only reads it and counts
// every row as main; ApplyMain adds both columns and goes on from its rows.
TEST_F(SchemaTest, OlderHistoryTableGainsKindAndGroup) {
  ASSERT_TRUE(Run(Migr_C_MAIN_0001_BASELINE, true)) << last_;
  ASSERT_TRUE(Run(Migr_C_MAIN_0004_WTD_TYPES, true)) << last_;
  ASSERT_TRUE(Sql("CREATE TABLE DB_SCHEMA (VERSION INTEGER NOT NULL, NAME VARCHAR(64), APPLIED_T "
                  "BIGINT, CONSTRAINT PK_DB_SCHEMA PRIMARY KEY (VERSION))"));
  ASSERT_TRUE(Sql("INSERT INTO DB_SCHEMA (VERSION, NAME) VALUES (1, 'Baseline 2.1.2.2')"));
  ASSERT_TRUE(Sql("INSERT INTO DB_SCHEMA (VERSION, NAME) VALUES (4, 'old')"));
  std::int32_t v = 0;
  EXPECT_EQ(0, DbSchema_Check(db_.c_str(), "SYSDBA", Pw(), &v));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATION_FIELDS WHERE "
                   "RDB$RELATION_NAME = 'DB_SCHEMA' AND RDB$FIELD_NAME = 'KIND'"));

  ASSERT_EQ(0, Apply(&v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 16);
  EXPECT_TRUE(Logged("DbSchema. В таблице истории нет колонки KIND, добавляю"));
  EXPECT_TRUE(Logged("DbSchema. В таблице истории нет колонки GRP, добавляю"));
  EXPECT_TRUE(Logged("DbSchema. Применённых миграций до 4, программа знает до 16, сборка Debug_Src"));
  EXPECT_EQ(g_Log.back(), "DbSchema. Готово, применено 10, версия 16");
  EXPECT_EQ(2, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE KIND IS NULL"));
}

// A failing migration takes its own work and its row back; the ones before it stay, and
// the next run goes on with it.
TEST_F(SchemaTest, FailingMigrationRollsBackAlone) {
  C_MIGRATION* const table[] = {&Migr_C_MAIN_0001_BASELINE, &g_Failing};
  SetMigrRegistry(table, 2);
  std::int32_t v = 0;
  EXPECT_EQ(2, Apply(&v));
  EXPECT_EQ(v, 1);
  EXPECT_STREQ(DbSchema_LastErr(), "Миграция 4 (Падает) не применилась. сломалось");
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA"), "1");
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "= 'T_PARTIAL'"));
  EXPECT_NE(g_Log.back().find("не применилась"), std::string::npos);  // no closing line

  // The attach failure is its own code, with the engine's text.
  EXPECT_EQ(1, DbSchema_ApplyMain((fb_->Work() + "/none.fdb").c_str(), "SYSDBA", Pw(), 2, &v));
  EXPECT_EQ(v, 0);
  EXPECT_EQ(std::string(DbSchema_LastErr()).rfind("isc_attach_database: ", 0), 0u);
}

TEST_F(SchemaTest, GroupsNeedTheMainMigrationsAndOnlyChangeData) {
  C_MIGRATION* const table[] = {&Migr_C_MAIN_0001_BASELINE, &g_DataGroup, &g_DdlGroup};
  SetMigrRegistry(table, 3);
  std::int32_t n = -1;
  EXPECT_EQ(2, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n));
  EXPECT_STREQ(DbSchema_LastErr(), "Схема базы не обновлена: сначала примените основные миграции");
  ASSERT_TRUE(Sql("CREATE TABLE DB_SCHEMA (VERSION INTEGER NOT NULL, NAME VARCHAR(64), APPLIED_T "
                  "BIGINT, KIND VARCHAR(8), GRP INTEGER)"));
  EXPECT_EQ(2, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n));
  EXPECT_STREQ(DbSchema_LastErr(),
               "Схема базы не обновлена: не применена миграция 1 (Baseline 2.1.2.2)");

  ASSERT_EQ(0, Apply());  // the main migration only: groups are not for ApplyMain
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA"), "1");
  EXPECT_EQ(2, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 2, &n));
  EXPECT_STREQ(DbSchema_LastErr(), "Группы 2 в этой сборке программы нет");

  ASSERT_EQ(0, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n)) << DbSchema_LastErr();
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(Logged("DbSchema. Группа 1, миграция 30: Тестовые данные"));
  EXPECT_EQ(Joined("SELECT KIND || '/' || GRP FROM DB_SCHEMA WHERE VERSION = 30"), "G/1");
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE ID_DEV = 900"));
  ASSERT_EQ(0, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(g_Log.back(), "DbSchema. Группа 1 уже применена");

  // A group migration that changes the schema is refused by the data-only mode.
  EXPECT_EQ(2, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 3, &n));
  EXPECT_NE(std::string(DbSchema_LastErr())
                .find("Миграция 31 (Группа со схемой) не применилась. Режим «только данные»"),
            std::string::npos)
      << DbSchema_LastErr();
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "= 'T_GROUP'"));

  ASSERT_EQ(0, DbSchema_RollbackGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE ID_DEV = 900"));
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA"), "1");
  ASSERT_EQ(0, DbSchema_RollbackGroup(db_.c_str(), "SYSDBA", Pw(), 1, &n));
  EXPECT_EQ(g_Log.back(), "DbSchema. Группа 1 не применена, откатывать нечего");
  EXPECT_EQ(2, DbSchema_RollbackGroup(db_.c_str(), "SYSDBA", Pw(), 7, &n));
}

// A group is applied oldest first and rolled back newest first, each migration once.
TEST_F(SchemaTest, GroupAppliesInOrderAndRollsBackInReverse) {
  C_MIGRATION* const table[] = {&Migr_C_MAIN_0001_BASELINE, &g_GroupRowAdd, &g_GroupRowRename};
  SetMigrRegistry(table, 3);
  ASSERT_EQ(0, Apply());
  auto steps = [] {
    std::vector<std::string> lines;
    for (const std::string& l : g_Log)
      if (l.find("миграция") != std::string::npos) lines.push_back(l);
    g_Log.clear();
    return lines;
  };
  steps();
  std::int32_t n = -1;
  ASSERT_EQ(0, DbSchema_ApplyGroup(db_.c_str(), "SYSDBA", Pw(), 4, &n)) << DbSchema_LastErr();
  EXPECT_EQ(n, 2);
  EXPECT_EQ(steps(), (std::vector<std::string>{"DbSchema. Группа 4, миграция 32: Строка",
                                               "DbSchema. Группа 4, миграция 33: Имя строки"}));
  EXPECT_EQ(Joined("SELECT NAME FROM DEV_INFO WHERE ID_DEV = 901"), "b");

  ASSERT_EQ(0, DbSchema_RollbackGroup(db_.c_str(), "SYSDBA", Pw(), 4, &n)) << DbSchema_LastErr();
  EXPECT_EQ(n, 2);
  EXPECT_EQ(steps(),
            (std::vector<std::string>{"DbSchema. Откат: группа 4, миграция 33: Имя строки",
                                      "DbSchema. Откат: группа 4, миграция 32: Строка"}));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE ID_DEV = 901"));
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA"), "1");
}

// Rolling back to a version and applying again gives the same schema; rolling back to 0
// gives the base schema back (with the history table), events and all.
TEST_F(SchemaTest, RollbackToAVersionAndReapply) {
  ASSERT_EQ(0, Apply());
  const std::string full = Fingerprint();
  std::int32_t v = -1;
  EXPECT_EQ(0, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 16, &v));
  EXPECT_EQ(v, 16);
  EXPECT_EQ(g_Log.back(), "DbSchema. Откатывать нечего: версия схемы 16");

  EXPECT_EQ(0, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 12, &v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 12);
  EXPECT_EQ(g_Log.back(), "DbSchema. Откат закончен, версия схемы 12");
  EXPECT_TRUE(Logged("DbSchema. Откат миграции 13: Общая таблица событий"));
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA ORDER BY VERSION"), "1,4,5,6,7,10,11,12");
  ASSERT_EQ(0, Apply(&v));
  EXPECT_EQ(v, 16);
  // The same tables, columns, defaults, triggers and indices as at first (the fingerprint
  // itself differs: re-created NOT NULL constraints get new generated names).
  const std::string shape = Joined(kShape, "\n");
  std::string fresh = NewDb("RollbackToAVersionAndReapply_full");
  ASSERT_EQ(0, Apply(nullptr, fresh));
  EXPECT_EQ(Fingerprint(fresh), full);
  std::swap(db_, fresh);
  EXPECT_EQ(Joined(kShape, "\n"), shape);
  std::swap(db_, fresh);

  // The base schema with only the history table, for comparison.
  const std::string other = NewDb("RollbackToAVersionAndReapply_base");
  static C_MIGRATION* const none[1] = {nullptr};
  SetMigrRegistry(none, 0);
  ASSERT_EQ(0, Apply(nullptr, other));
  SetMigrRegistry(nullptr, 0);
  const std::string base = Fingerprint(other);

  EXPECT_EQ(0, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 0, &v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Fingerprint(), base);
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA"));
}

TEST_F(SchemaTest, RollbackStopsAtAMigrationWithoutDown) {
  C_MIGRATION* const table[] = {&Migr_C_MAIN_0001_BASELINE, &g_NoRollback};
  SetMigrRegistry(table, 2);
  ASSERT_EQ(0, Apply());
  std::int32_t v = -1;
  EXPECT_EQ(4, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 0, &v));
  EXPECT_EQ(v, 20);
  EXPECT_STREQ(DbSchema_LastErr(),
               "Миграция 20 (Без отката) откат не поддерживает, остановился на версии 20");
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA ORDER BY VERSION"), "1,20");
}

TEST_F(SchemaTest, StatusListsEveryMigration) {
  C_MIGRATION* const table[] = {&Migr_C_MAIN_0001_BASELINE, &g_DataGroup,
                                &Migr_C_MAIN_0004_WTD_TYPES};
  SetMigrRegistry(table, 3);
  std::vector<std::string> seen;
  auto collect = [](const T_MIGR_STATUS* st, void* u) {
    static_cast<std::vector<std::string>*>(u)->push_back(
        std::to_string(st->Version) + st->Kind + std::to_string(st->Group) +
        (st->Applied ? "+" : "-") + st->Name);
  };
  EXPECT_EQ(0, DbSchema_Status(db_.c_str(), "SYSDBA", Pw(), collect, &seen));
  EXPECT_EQ(seen, (std::vector<std::string>{"1M0-Baseline 2.1.2.2", "30G1-Тестовые данные",
                                            "4M0-Справочник видов отклонений"}));
  ASSERT_EQ(0, Apply());
  seen.clear();
  EXPECT_EQ(0, DbSchema_Status(db_.c_str(), "SYSDBA", Pw(), collect, &seen));
  EXPECT_EQ(seen[0][3], '+');
  EXPECT_EQ(seen[1][4], '-');
  EXPECT_EQ(seen[2][3], '+');
}

// The fingerprint is a function of the schema: equal for equal schemas, different after a
// new column or a changed default, and blind to data.
TEST_F(SchemaTest, FingerprintFollowsTheSchemaOnly) {
  ASSERT_EQ(0, Apply());
  char text[17];
  std::int32_t lines = 0;
  ASSERT_EQ(0, DbSchema_Fingerprint(db_.c_str(), "SYSDBA", Pw(), text, &lines));
  EXPECT_EQ(std::strlen(text), 16u);
  EXPECT_EQ(std::string(text).find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_GT(lines, 100);
  const std::string fp = text;
  ASSERT_TRUE(Sql("INSERT INTO DEV_INFO (ID_DEV) VALUES (1)"));
  EXPECT_EQ(Fingerprint(), fp);

  const std::string other = NewDb("FingerprintFollowsTheSchemaOnly_2");
  ASSERT_EQ(0, Apply(nullptr, other));
  EXPECT_EQ(Fingerprint(other), fp);

  ASSERT_TRUE(Sql("ALTER TABLE DEV_INFO ALTER COLUMN SN SET DEFAULT 5"));
  const std::string withDefault = Fingerprint();
  EXPECT_NE(withDefault, fp);
  ASSERT_TRUE(Sql("ALTER TABLE DEV_INFO ADD EXTRA INTEGER"));
  EXPECT_NE(Fingerprint(), withDefault);
}

namespace {
std::string g_Checked;
std::vector<std::string> g_Tags;
bool AcceptRules(const char* text, const std::vector<std::string>& tags, std::string*) {
  g_Checked = text;
  g_Tags = tags;
  return true;
}
bool RejectRules(const char*, const std::vector<std::string>&, std::string* err) {
  *err = "строка 2: ключ «calc» повторяется";
  return false;
}
}  // namespace

TEST_F(SchemaTest, LoadRulesReadsTheStoredTextWhole) {
  // Before migration 10 there is no settings table: no rules, the default set applies.
  EXPECT_EQ(0, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw()));
  EXPECT_EQ(g_Log.back(),
            "DbSchema. Правил пересечения отклонений нет, действует набор по умолчанию");
  ASSERT_EQ(0, Apply());

  DbSchema_SetRulesCheck(AcceptRules);
  EXPECT_EQ(0, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw())) << DbSchema_LastErr();
  EXPECT_EQ(g_Checked, WTD_RULES_DEFAULT_TEXT);
  EXPECT_EQ(g_Tags.size(), 11u);
  EXPECT_EQ(g_Tags.front(), "VACATION");
  EXPECT_EQ(g_Log.back(), "DbSchema. Правила пересечения отклонений в порядке, " +
                              std::to_string(std::strlen(WTD_RULES_DEFAULT_TEXT)) + " байт");

  // A text of three slices comes back joined, byte for byte.
  std::string big = "{\"_format\": \"vestral-wtd-rules-1\", \"x\": \"";
  for (int i = 0; big.size() < 4490; ++i) big += static_cast<char>('a' + i % 26);
  big += "\"}";
  ASSERT_TRUE(Sql("UPDATE SYS_PARAM SET VAL = '" + big + "' WHERE NAME = 'WTD_RULES'"));
  EXPECT_EQ(0, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw()));
  EXPECT_EQ(g_Checked, big);

  DbSchema_SetRulesCheck(RejectRules);
  EXPECT_EQ(2, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw()));
  EXPECT_STREQ(DbSchema_LastErr(), "Правила пересечения отклонений с ошибкой, действует набор по "
                                   "умолчанию: строка 2: ключ «calc» повторяется");
  DbSchema_SetRulesCheck(nullptr);
  EXPECT_EQ(2, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw()));  // stored rules never pass unchecked

  ASSERT_TRUE(Sql("UPDATE SYS_PARAM SET VAL = '' WHERE NAME = 'WTD_RULES'"));
  EXPECT_EQ(0, DbSchema_LoadRules(db_.c_str(), "SYSDBA", Pw()));
  EXPECT_EQ(g_Log.back(),
            "DbSchema. Правил пересечения отклонений нет, действует набор по умолчанию");
}
