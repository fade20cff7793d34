// The main migrations: what they create and seed (identities from 1, Windows-1251 texts),
// their repeatable Up over partial work, the common event table with its views and
// triggers, and the Down of 16 .. 11 and of 14 and 13 that restores every event.
#include <string>
#include <vector>

#include "migr_evnts.h"
#include "migr_main.h"
#include "schema_test_support.h"

namespace {

using schematest::SchemaTest;

// The position in this list counts: the events of entry f get D_TYPE f + 1 in HW_EVNTS, so
// HW_EVNTS_QX_RS485 is 1 and HW_EVNTS_MRVT2_UDP is 6. The first four tables are there before any
// migration runs, the last two only after migration 1, which is why some loops below stop at 4.
const char* const kFamilies[] = {"HW_EVNTS_QX_RS485", "HW_EVNTS_QX_UDP",    "HW_EVNTS_PLX_UDP",
                                 "HW_EVNTS_ZRG_UDP",  "HW_EVNTS_MRVT1_UDP", "HW_EVNTS_MRVT2_UDP"};

// The registry up to (and without) the entry of that version.
std::vector<C_MIGRATION*> RegistryBefore(std::int32_t version) {
  // Walks the registry that is installed at the moment of the call, so take the list before
  // swapping the registry. The loop stops at the first entry that isn't below the version, which
  // relies on ascending versions. The entries stay the registry's own objects; only pointers are
  // copied.
  std::vector<C_MIGRATION*> t;
  for (std::int32_t i = 0; i < GetMigrCnt() && GetMigr(i)->GetVersion() < version; ++i)
    t.push_back(GetMigr(i));
  return t;
}

// One text per event row, every event column but IS_FP, NULL shown as "n".
std::string Events(const std::string& relation) {
  // In SQL one NULL operand turns the whole concatenation into NULL, hence the COALESCE around the
  // columns that may be empty. The three flags stand together without separators, so "101" means
  // IS_HW_STATE 1, IS_NA_PASS 0, IS_PASS 1. IS_FP is left out because the text is also taken from
  // tables that don't have that column yet. Rows are ordered by T alone, so the events of a test
  // need distinct T values.
  return "SELECT CAST(ID_DEV || '|' || T || '|' || SN || '|' || COALESCE(ID_CARD, 'n') || '|' || "
         "EVNT_GROUP || '|' || EVNT_TYPE || '|' || EVNT_STATE || '|' || I_OBJ || '|' || "
         "COALESCE(IS_HW_STATE, 'n') || COALESCE(IS_NA_PASS, 'n') || COALESCE(IS_PASS, 'n') || '|' "
         "|| ID_EVNT AS VARCHAR(200)) FROM " +
         relation + " ORDER BY T";
}

// Adds catalogue lookups on a connection of their own and a way to run with a shortened migration
// registry.
class Migrations : public SchemaTest {
 protected:
  std::string Rows(const std::string& relation) { return Joined(Events(relation), ";"); }
  // Gives 1 for a table and 2 for a view; -1 remains when the lookup itself never ran.
  std::int32_t Kind(const char* relation) {
    FB_CONN c;
    std::int32_t k = -1;
    // The chain stops at the first step that fails, so ErrTxt still holds the error of that step.
    // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value, and
    // the detach below has to run in either case.
    EXPECT_TRUE(Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
                Migr_RelationKind(&c, relation, &k))
        << c.ErrTxt;
    Fb_Detach(&c);
    return k;
  }
  // Returns the default as bare text, "7" for DEFAULT 7, and an empty string for a column without
  // one. The initial "?" keeps a failed lookup apart from "no default".
  std::string Default(const char* table, const char* column) {
    FB_CONN c;
    std::string d = "?";
    EXPECT_TRUE(Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c) &&
                Migr_ColumnDefault(&c, table, column, &d))
        << c.ErrTxt;
    Fb_Detach(&c);
    return d;
  }
  // The list moves into the fixture's member before its address is handed over, so the array
  // outlives this call and is still there for the Apply calls that follow in the test.
  void UseRegistry(std::vector<C_MIGRATION*> t) {
    table_ = std::move(t);
    SetMigrRegistry(table_.data(), static_cast<std::int32_t>(table_.size()));
  }
  std::vector<C_MIGRATION*> table_;
};

}  // namespace

// ---- Tables and seeds ---------------------------------------------------------------------

TEST_F(Migrations, IdentitiesStartAtOneAndTextsAreWindows1251) {
  ASSERT_EQ(0, Apply()) << DbSchema_LastErr();
  // Ten types come from the seed of migration 5 and take 1 to 10; SICK_UNPAID is added by
  // migration 16 and so gets 11.
  EXPECT_EQ(Joined("SELECT TAG FROM WTD_TYPE WHERE ID IN (1, 10, 11) ORDER BY ID"),
            "VACATION,TRUANCY,SICK_UNPAID");
  // The column holds Windows-1251 bytes while this source is UTF-8, so the expected text is
  // converted before comparing.
  EXPECT_EQ(Joined("SELECT CODE || '=' || NAME FROM WTD_TYPE_TXT X JOIN WTD_TYPE T ON T.ID = "
                   "X.ID_TYPE WHERE X.LANG = 'ru-RU' AND T.TAG IN ('CHILDCARE', 'SICK_UNPAID') "
                   "ORDER BY T.ID"),
            Cp1251FromUtf8("ОЖ=Отпуск по уходу за ребёнком,Т=Больничный неоплачиваемый"));
  EXPECT_EQ(11, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE_TXT"));
  EXPECT_EQ(Joined("SELECT IS_EXCUSED || '/' || CLR || '/' || SORT || '/' || ACTIVE FROM WTD_TYPE "
                   "WHERE TAG IN ('ABSENCE_UNKNOWN', 'SICK_UNPAID') ORDER BY ID"),
            "0/160/90/1,1/7864535/65/1");
  EXPECT_EQ(Joined("SELECT CAST(VAL AS VARCHAR(200)) FROM SYS_PARAM WHERE NAME = 'WTD_RULES'"),
            WTD_RULES_DEFAULT_TEXT);

  // An identity can only be checked with a row in the table, so each one gets its first row here.
  // STAFF goes before WT_FIX because the WT_FIX row refers to person 1, the ID that the new STAFF
  // row is expected to get; the delete further down relies on the same link.
  ASSERT_TRUE(Sql("INSERT INTO WTD_HIST (ID_WTD, ACTION) VALUES (5, 1)"));
  ASSERT_TRUE(Sql("INSERT INTO STAFF (SURNAME) VALUES ('A')"));
  ASSERT_TRUE(Sql("INSERT INTO WT_FIX (ID_P, D) VALUES (1, 0)"));
  ASSERT_TRUE(Sql("INSERT INTO WT_FIX_HIST (ID_FIX, ACTION) VALUES (1, 1)"));
  EXPECT_EQ(1, Int("SELECT MIN(ID) FROM WTD_HIST"));
  EXPECT_EQ(1, Int("SELECT MIN(ID) FROM WT_FIX"));
  EXPECT_EQ(1, Int("SELECT MIN(ID) FROM WT_FIX_HIST"));
  EXPECT_EQ(1, Int("SELECT MIN(ID) FROM STAFF"));
  ASSERT_TRUE(Sql("DELETE FROM STAFF"));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WT_FIX"));  // ON DELETE CASCADE
  // System names come padded with blanks, hence TRIM. Ordering by field position checks the order
  // of the columns as well as their names.
  EXPECT_EQ(Joined("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME "
                   "= 'WTD' ORDER BY RDB$FIELD_POSITION"),
            "ID,ID_P,D0,D1,T0,T1,ID_TYPE,DOC_NUM,DOC_T,NOTE,CREATED_BY,CREATED_T,CHANGED_BY,"
            "CHANGED_T,ACTIVE");
}

// Migration 1 over a database that already holds part of its work adds only the rest.
TEST_F(Migrations, BaselineCompletesPartialWork) {
  // Three kinds of leftover work: a column with a different default, a table with the right name
  // but only two columns, and a column without a default. Migration 1 must leave all three as they
  // are.
  ASSERT_TRUE(Sql("ALTER TABLE STAFF ADD ID_FP INTEGER DEFAULT 7"));
  ASSERT_TRUE(Sql("CREATE TABLE HW_EVNTS_MRVT1_UDP (ID_DEV INTEGER, EXTRA INTEGER)"));
  ASSERT_TRUE(Sql("ALTER TABLE HW_EVNTS_PLX_UDP ADD IS_FP CHAR(1) CHARACTER SET OCTETS"));
  // Run executes a single migration outside the registry's sequence: true is its Up, false its
  // Down.
  ASSERT_TRUE(Run(Migr_C_MAIN_0001_BASELINE, true)) << last_;
  EXPECT_EQ(Default("STAFF", "ID_FP"), "7");
  EXPECT_EQ(Default("HW_EVNTS_PLX_UDP", "IS_FP"), "");
  EXPECT_EQ(Default("HW_EVNTS_ZRG_UDP", "IS_FP"), "0");
  // The existing table keeps its two columns, since Up looks for the table and doesn't complete
  // its columns. The sibling table that was missing is created with the full 13.
  EXPECT_EQ(2, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATION_FIELDS WHERE "
                   "RDB$RELATION_NAME = 'HW_EVNTS_MRVT1_UDP'"));
  EXPECT_EQ(13, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATION_FIELDS WHERE "
                    "RDB$RELATION_NAME = 'HW_EVNTS_MRVT2_UDP'"));
  const std::string fp = Fingerprint();
  ASSERT_TRUE(Run(Migr_C_MAIN_0001_BASELINE, true)) << last_;
  EXPECT_EQ(Fingerprint(), fp);
}

// An update from data version 1 or 2 runs the payload's schema script; Server's start then
// migrates the same database. The script may run more than once, and the result is the
// schema Server makes of an untouched base database.
TEST_F(Migrations, UpdateSchemaScriptMeetsServersMigrations) {
  // The second pass checks that the script also succeeds on the schema it has just produced.
  // EXPECT lets that pass run even when the first one fails, and the run number in the message
  // tells them apart.
  for (int run = 0; run < 2; ++run) {
    std::string out;
    EXPECT_EQ(0, fb_->Run("/usr/bin/isql-fb", {"-i", VESTRAL_STAFF_SQL, "-q", db_},
                          {"ISC_USER=SYSDBA", std::string("ISC_PASSWORD=") + Pw()}, &out))
        << "run " << run << ": " << out;
  }
  EXPECT_EQ(Default("STAFF", "ID_FP"), "0");
  ASSERT_EQ(0, Apply()) << DbSchema_LastErr();
  // A second, untouched database goes through the migrations alone; equal fingerprints show that
  // the script's head start left no difference in the schema.
  const std::string plain = NewDb("Plain");
  ASSERT_EQ(0, Apply(nullptr, plain)) << DbSchema_LastErr();
  EXPECT_EQ(Fingerprint(), Fingerprint(plain));
}

// Migration 5 keeps a type that exists (with its own text) and adds the nine others with
// the next identity values in seed order.
TEST_F(Migrations, SeedKeepsAnExistingType) {
  // Only the migrations that create the tables run here, without the seed, so the row inserted by
  // hand takes ID 1. Its colour and text differ from the seeded ones, which would expose an
  // overwrite.
  ASSERT_TRUE(Run(Migr_C_MAIN_0001_BASELINE, true)) << last_;
  ASSERT_TRUE(Run(Migr_C_MAIN_0004_WTD_TYPES, true)) << last_;
  ASSERT_TRUE(Sql("INSERT INTO WTD_TYPE (TAG, CLR) VALUES ('SICK', 1)"));
  ASSERT_TRUE(Sql("INSERT INTO WTD_TYPE_TXT (ID_TYPE, LANG, CODE, NAME) VALUES (1, 'ru-RU', 'Б', "
                  "'Болезнь')"));
  ASSERT_TRUE(Run(Migr_C_MAIN_0005_WTD_TYPES_SEED, true)) << last_;
  // SICK keeps ID 1 and is skipped at its own place in the seed, so the other nine take 2 to 10
  // without a gap.
  EXPECT_EQ(Joined("SELECT TAG FROM WTD_TYPE ORDER BY ID"),
            "SICK,VACATION,VACATION_UNPAID,VACATION_STUDY_PAID,VACATION_STUDY_UNPAID,CHILDCARE,"
            "TRIP,TIMEOFF,ABSENCE_UNKNOWN,TRUANCY");
  EXPECT_EQ(Joined("SELECT NAME FROM WTD_TYPE_TXT WHERE ID_TYPE = 1"), Cp1251FromUtf8("Болезнь"));
  EXPECT_EQ(1, Int("SELECT CLR FROM WTD_TYPE WHERE TAG = 'SICK'"));
  ASSERT_TRUE(Run(Migr_C_MAIN_0005_WTD_TYPES_SEED, true)) << last_;
  // One text of its own plus nine seeded ones; the repeated Up has added none.
  EXPECT_EQ(10, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE_TXT"));
}

TEST_F(Migrations, StoredRulesAreNeverOverwritten) {
  // Migration 10 creates the table and 11 fills it, so a row placed between the two stands for
  // rules that were stored earlier.
  ASSERT_TRUE(Run(Migr_C_MAIN_0010_SYS_PARAM, true)) << last_;
  ASSERT_TRUE(Sql("INSERT INTO SYS_PARAM (NAME, VAL) VALUES ('WTD_RULES', 'mine')"));
  ASSERT_TRUE(Run(Migr_C_MAIN_0011_WTD_RULES_SEED, true)) << last_;
  EXPECT_EQ(Joined("SELECT CAST(VAL AS VARCHAR(100)) FROM SYS_PARAM"), "mine");
  // Only Up respects a stored text. Down deletes the row whatever it holds, so 'mine' is gone too.
  ASSERT_TRUE(Run(Migr_C_MAIN_0011_WTD_RULES_SEED, false)) << last_;
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM SYS_PARAM"));
}

// Migration 16 adds nothing when another type already has the letter, in either case, and
// still counts as applied.
TEST_F(Migrations, SickUnpaidStepsAsideForATakenLetter) {
  // Stops at 15, so the ten seeded types exist and migration 16 is still to come.
  UseRegistry(RegistryBefore(16));
  ASSERT_EQ(0, Apply());
  // ID 10 is TRUANCY. It gets the small form of the letter that migration 16 wants as a capital,
  // so an exact comparison of the codes would miss the clash.
  ASSERT_TRUE(Sql("UPDATE WTD_TYPE_TXT SET CODE = 'т' WHERE ID_TYPE = 10"));
  // A null registry brings back the built-in list, and the next Apply continues with 16.
  SetMigrRegistry(nullptr, 0);
  std::int32_t v = 0;
  ASSERT_EQ(0, Apply(&v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 16);
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE WHERE TAG = 'SICK_UNPAID'"));
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM DB_SCHEMA WHERE VERSION = 16"));
}

TEST_F(Migrations, RollbackOf16To11RemovesTheirWork) {
  ASSERT_EQ(0, Apply());
  std::int32_t v = 0;
  // The target version itself stays applied: 10 remains and 16 down to 11 are undone.
  ASSERT_EQ(0, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 10, &v)) << DbSchema_LastErr();
  EXPECT_EQ(v, 10);
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE WHERE TAG = 'SICK_UNPAID'"));
  // Eleven texts less the one of SICK_UNPAID.
  EXPECT_EQ(10, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_TYPE_TXT"));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "IN ('WT_FIX', 'WT_FIX_HIST', 'HW_EVNTS')"));
  // The rules row belongs to migration 11 and goes; the table belongs to 10 and stays.
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM SYS_PARAM"));
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "= 'SYS_PARAM'"));
}

// ---- The common event table ---------------------------------------------------------------

TEST(MigrCatalogue, TriggerDefaults) {
  // The sample covers the forms the parser can meet: blanks around a default are trimmed, a quoted
  // literal keeps its quotes, and a column used without COALESCE or absent from the text gives an
  // empty string. So does IS_NA_PASS, whose COALESCE has no closing bracket.
  const std::string trigger =
      "AS BEGIN INSERT INTO HW_EVNTS (...) VALUES (5, NEW.ID_DEV, COALESCE(NEW.IS_PASS,  0 ), "
      "COALESCE(NEW.IS_FP, '1'), COALESCE(NEW.IS_NA_PASS, 0; END";
  struct Case {
    const char* column;
    const char* def;
  } cases[] = {{"IS_PASS", "0"}, {"IS_FP", "'1'"}, {"ID_DEV", ""}, {"IS_HW_STATE", ""},
               {"IS_NA_PASS", ""}};
  for (const Case& c : cases) EXPECT_EQ(Migr_TriggerDefault(trigger, c.column), c.def) << c.column;
}

// Every family's events move into HW_EVNTS under their device type, the family names become
// views whose triggers write HW_EVNTS with the old defaults, and the Down of 15, 14, 13 puts
// every event back into a family table with those defaults.
TEST_F(Migrations, EventsMoveIntoTheCommonTableAndBack) {
  // IS_FP is missing from the list because the family tables don't have it before migration 1.
  const char* cols =
      " (ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, "
      "IS_NA_PASS, IS_PASS, ID_EVNT) VALUES ";
  // The row for f = 0 is device 1, T 1001, SN 71, event 9001; each family gets its own values, so
  // an event that lands in the wrong place shows.
  for (int f = 0; f < 4; ++f) {
    const std::string n = std::to_string(f + 1);
    ASSERT_TRUE(Sql(std::string("INSERT INTO ") + kFamilies[f] + cols + "(" + n + ", 100" + n +
                    ", 7" + n + ", NULL, 2, 1, 0, 1, '1', '0', '1', 900" + n + ")"));
  }
  // Leaves out the card and the flags, so the table's own defaults fill the flags with 000 and the
  // card stays NULL. Device 9 in the fourth family also shows that D_TYPE follows the family and
  // not the device number.
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_ZRG_UDP (ID_DEV, T, SN, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, "
                  "I_OBJ, ID_EVNT) VALUES (9, 2000, 79, 3, 1, 0, 2, 9009)"));
  // Taken before Apply, as the reference for both the views and the restored tables.
  std::vector<std::string> before;
  for (int f = 0; f < 4; ++f) before.push_back(Rows(kFamilies[f]));
  EXPECT_EQ(before[3], "4|1004|74|n|2|1|0|1|101|9004;9|2000|79|n|3|1|0|2|000|9009");

  ASSERT_EQ(0, Apply()) << DbSchema_LastErr();
  EXPECT_EQ(5, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS"));
  EXPECT_EQ(Joined("SELECT D_TYPE FROM HW_EVNTS ORDER BY T"), "1,2,3,4,4");
  for (int f = 0; f < 6; ++f) EXPECT_EQ(Kind(kFamilies[f]), 2) << kFamilies[f];
  for (int f = 0; f < 4; ++f) EXPECT_EQ(Rows(kFamilies[f]), before[f]) << kFamilies[f];

  // Writers keep inserting into the family names.
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_MRVT1_UDP (ID_DEV, T, SN, EVNT_GROUP, EVNT_TYPE, "
                  "EVNT_STATE, I_OBJ, ID_EVNT) VALUES (5, 3000, 75, 1, 1, 0, 3, 9005)"));
  // This family's table had no defaults for the three flags, so its trigger must pass NULL through
  // where the MRVT1 one writes 0. Only IS_FP becomes 0 in both.
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_QX_RS485 (ID_DEV, T, SN, EVNT_GROUP, EVNT_TYPE, "
                  "EVNT_STATE, I_OBJ, ID_EVNT) VALUES (1, 3001, 71, 1, 1, 0, 3, 9011)"));
  EXPECT_EQ(Joined("SELECT D_TYPE || '|' || IS_HW_STATE || IS_NA_PASS || IS_PASS || IS_FP FROM "
                   "HW_EVNTS WHERE T = 3000"),
            "5|0000");
  EXPECT_EQ(Joined("SELECT D_TYPE || '|' || COALESCE(IS_PASS, 'n') || IS_FP FROM HW_EVNTS WHERE "
                   "T = 3001"),
            "1|n0");
  // Each view shows only the events of its own type: the new MRVT1 event appears here, not under
  // ZRG or MRVT2.
  EXPECT_EQ(Rows("HW_EVNTS_MRVT1_UDP"), "5|3000|75|n|1|1|0|3|000|9005");
  EXPECT_EQ(Rows("HW_EVNTS_ZRG_UDP"), before[3]);
  EXPECT_EQ(Rows("HW_EVNTS_MRVT2_UDP"), "");

  std::int32_t v = 0;
  // Rolling back to 12 undoes 13 too, so the events have to be back in family tables before
  // HW_EVNTS is dropped.
  ASSERT_EQ(0, DbSchema_Rollback(db_.c_str(), "SYSDBA", Pw(), 12, &v)) << DbSchema_LastErr();
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "= 'HW_EVNTS'"));
  for (int f = 0; f < 6; ++f) EXPECT_EQ(Kind(kFamilies[f]), 1) << kFamilies[f];
  // The event written through the view comes back along with the old ones, its flags still NULL.
  // Its T of 3001 puts it after 1001.
  EXPECT_EQ(Rows("HW_EVNTS_QX_RS485"), before[0] + ";1|3001|71|n|1|1|0|3|nn" + "n|9011");
  for (int f = 1; f < 4; ++f) EXPECT_EQ(Rows(kFamilies[f]), before[f]) << kFamilies[f];
  EXPECT_EQ(Rows("HW_EVNTS_MRVT1_UDP"), "5|3000|75|n|1|1|0|3|000|9005");
  // The defaults each table had, read back from its trigger.
  EXPECT_EQ(Default("HW_EVNTS_QX_RS485", "IS_PASS"), "");
  EXPECT_EQ(Default("HW_EVNTS_ZRG_UDP", "IS_PASS"), "0");
  EXPECT_EQ(Default("HW_EVNTS_MRVT2_UDP", "IS_HW_STATE"), "0");
  for (const char* f : kFamilies) EXPECT_EQ(Default(f, "IS_FP"), "0") << f;
  // Checks that the restored defaults work on a real insert and aren't just present in the
  // catalogue.
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_ZRG_UDP (ID_DEV, T) VALUES (1, 1)"));
  EXPECT_EQ(Joined("SELECT IS_HW_STATE || IS_NA_PASS || IS_PASS || IS_FP FROM HW_EVNTS_ZRG_UDP "
                   "WHERE T = 1"),
            "0000");
}

// A family without a table (here MRVT2) gets its view with the defaults its kind assumes.
TEST_F(Migrations, MissingFamilyTableGetsViewWithDefaults) {
  // Runs up to 13, so the family tables are still tables and one can be dropped before 14 turns
  // them into views.
  UseRegistry(RegistryBefore(14));
  ASSERT_EQ(0, Apply());
  ASSERT_TRUE(Sql("DROP TABLE HW_EVNTS_MRVT2_UDP"));
  SetMigrRegistry(nullptr, 0);
  ASSERT_EQ(0, Apply()) << DbSchema_LastErr();
  EXPECT_EQ(Kind("HW_EVNTS_MRVT2_UDP"), 2);
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_MRVT2_UDP (ID_DEV, T) VALUES (6, 1)"));
  EXPECT_EQ(Joined("SELECT D_TYPE || '|' || IS_HW_STATE || IS_NA_PASS || IS_PASS || IS_FP FROM "
                   "HW_EVNTS"),
            "6|0000");
  // The single event is type 6, so the MRVT2 view shows it and the MRVT1 view stays empty.
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS_MRVT2_UDP"));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS_MRVT1_UDP"));
}

// Up of 14 again changes nothing; a view that lost its trigger gets it back.
TEST_F(Migrations, ViewsUpRepeatsAndRestoresALostTrigger) {
  ASSERT_EQ(0, Apply());
  const std::string fp = Fingerprint();
  ASSERT_TRUE(Run(Migr_C_MAIN_0014_HW_EVNTS_VIEWS, true)) << last_;
  EXPECT_EQ(Fingerprint(), fp);
  ASSERT_TRUE(Sql("DROP TRIGGER HW_EVNTS_ZRG_UDP_BI"));
  // Proves that the fingerprint covers triggers; without that the equality after the repair would
  // say nothing.
  EXPECT_NE(Fingerprint(), fp);
  ASSERT_TRUE(Run(Migr_C_MAIN_0014_HW_EVNTS_VIEWS, true)) << last_;
  EXPECT_EQ(Fingerprint(), fp);
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_ZRG_UDP (ID_DEV, T) VALUES (4, 1)"));
  // "40" is D_TYPE 4 followed by IS_PASS 0, so the restored trigger sets both the type and the
  // default.
  EXPECT_EQ(Joined("SELECT D_TYPE || IS_PASS FROM HW_EVNTS"), "40");
}

// A family table without IS_FP (migration 1 not applied) stops 14 before anything moves.
TEST_F(Migrations, FamilyTableWithoutIsFpStopsTheMove) {
  ASSERT_TRUE(Sql("INSERT INTO HW_EVNTS_PLX_UDP (ID_DEV, T) VALUES (3, 1)"));
  // With migration 1 left out, the family tables reach 14 without their IS_FP column.
  UseRegistry({&Migr_C_MAIN_0013_HW_EVNTS, &Migr_C_MAIN_0014_HW_EVNTS_VIEWS});
  EXPECT_EQ(2, Apply());
  // The message names the first family although only PLX holds an event: an empty table without
  // the column is enough to stop the move.
  EXPECT_EQ(std::string(DbSchema_LastErr()),
            "Миграция 14 (События - в общую таблицу, прежние имена - представления) не "
            "применилась. В таблице HW_EVNTS_QX_RS485 нет колонки IS_FP - перенос событий "
            "отменён");
  // Only four are checked, because the MRVT tables would have come from migration 1.
  for (int f = 0; f < 4; ++f) EXPECT_EQ(Kind(kFamilies[f]), 1) << kFamilies[f];
  EXPECT_EQ(1, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS_PLX_UDP"));
  // The query works at all because 13 was applied and stays so: its table is there, empty, and 13
  // is the only version recorded.
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS"));
  EXPECT_EQ(Joined("SELECT VERSION FROM DB_SCHEMA"), "13");
}

TEST_F(Migrations, CommonTableDownWaitsForTheViewsDown) {
  ASSERT_EQ(0, Apply());
  // While 14 is applied the family names are views, so there are no tables to take the events
  // back. Down of 13 refuses at the first such name and leaves the views in place for the Down of
  // 14 that follows.
  EXPECT_FALSE(Run(Migr_C_MAIN_0013_HW_EVNTS, false));
  EXPECT_EQ(last_, "HW_EVNTS_QX_RS485 - не таблица: сначала откатите миграцию 14");
  ASSERT_TRUE(Run(Migr_C_MAIN_0014_HW_EVNTS_VIEWS, false)) << last_;
  ASSERT_TRUE(Run(Migr_C_MAIN_0014_HW_EVNTS_VIEWS, false)) << last_;  // again: nothing to do
  ASSERT_TRUE(Run(Migr_C_MAIN_0013_HW_EVNTS, false)) << last_;
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                   "= 'HW_EVNTS'"));
  ASSERT_TRUE(Run(Migr_C_MAIN_0013_HW_EVNTS, false)) << last_;  // no table: nothing to do
}
