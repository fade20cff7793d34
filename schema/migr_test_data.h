// Test-data group 1: migrations 3 (six departments, four schedules, fifty persons), 8 (their
// deviations with history, 1 August to 30 November 2026) and 9 (their cards and turnstile
// passes for the same months), and the tools 8 and 9 share: the test calendar, the seeded
// generator, the batch writer, the loaders of test persons and schedules, SQL value texts.
//
// The group is applied and rolled back only as a whole (DbSchema_ApplyGroup and
// DbSchema_RollbackGroup); the engine runs each member in data-only mode, one transaction
// each. Every date and time derives from the test calendar and every random choice from
// fixed seeds, so the same database contents always give the same rows.
//
// Texts here are UTF-8; statements are converted to Windows-1251 when they are run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fb_conn.h"
#include "migration.h"
#include "w_schhedule.h"

// ---- test calendar ----------------------------------------------------------------------
// Test day d counts from 1 August 2026 (d = 0, a Saturday); days 0..121 are generated.

constexpr int TST_DAYS = 122;
constexpr int TST_HOLIDAY = 95;  // 4 November 2026, the test schedules' holiday
constexpr int TST_CUTOFF = 70;   // 10 October 2026: nothing is entered or changed later

// Local midnight of day d (standard time).
std::int64_t Tst_DayDate(int d);
// Second s of day d, local time with the zone's own summer-time decision.
std::int64_t Tst_DayTime(int d, int s);
// Monday 0 .. Sunday 6.
int Tst_WeekDay(int d);
// The day's day and month is one of the schedule's holidays (when it uses them).
bool Tst_IsHoliday(const W_SCHHEDULE& s, int d);

// ---- departments, schedules, persons ------------------------------------------------------

constexpr int Tst_DeptCount = 6;
constexpr std::int32_t TST_PERSON_COUNT = 50;
// The test persons' cards: person i (in the staff list's order) holds TST_CARD_FIRST + i.
constexpr std::int32_t TST_CARD_FIRST = 9100001, TST_CARD_LAST = 9100999;
constexpr int TST_OFFICE_DEPTS = 3;  // departments 0..2 are the office
// Name of department i; "" outside 0..5.
const char* Tst_DeptName(int i);

// All zero, then n working days (Monday first) with the times and the norm, the other days
// off; tolerances 600 s; holidays used.
W_SCHHEDULE Tst_FillSchedule(int n, int startH, int startM, int endH, int endM, int brkStartH,
                             int brkStartM, int brkEndH, int brkEndM);
// The 250 bytes as 500 upper-case hexadecimal digits.
std::string Tst_HexText(const BYTE* bytes, std::size_t n);

// One loaded test person; the index in the staff list is the person index of 8 and 9.
struct G1_PERSON {
  std::int32_t ID;
  std::int32_t ID_GROUP;
  std::int32_t ID_WT_SCHEDULE;  // 0 when NULL
  std::int32_t Dept;
  std::int32_t Pos;  // row number within the department's query
};

// ---- generator --------------------------------------------------------------------------

// xorshift32; every Range and Chance takes exactly one Next.
class Tst_Random {
 public:
  explicit Tst_Random(std::uint32_t seed) : m_State(seed ? seed : 1) {}
  std::uint32_t Next();
  std::int32_t Range(std::int32_t a, std::int32_t b);  // a..b, a <= b
  bool Chance(std::int32_t p);                         // p in thousandths
  std::int32_t RandomDayTime() { return Range(32400, 64799); }

 private:
  std::uint32_t m_State;
};

// ---- batch writer -------------------------------------------------------------------------

// Collects statements into EXECUTE BLOCKs of about 100 statements or 32000 characters.
class Tst_Batch {
 public:
  Tst_Batch(FB_CONN* c, std::string declarations) : m_Conn(c), m_Decl(std::move(declarations)) {}
  // Appends the text and "; "; flushes once the weight reaches 100 or the body 32000 characters.
  bool Add(const std::string& utf8, std::int32_t weight);
  // True when nothing was pending or the block ran.
  bool Flush();

 private:
  FB_CONN* m_Conn;
  std::string m_Decl;
  std::string m_Body;  // Windows-1251
  std::int32_t m_Weight = 0;
};

// ---- database tools -----------------------------------------------------------------------

// Runs the UTF-8 statement converted to Windows-1251.
bool Tst_Exec(FB_CONN* c, const std::string& utf8);
bool Tst_ReadInt(FB_CONN* c, const std::string& utf8, std::int32_t* value);
// Every row's text of a one-column SELECT (bytes as the engine gives them).
bool Tst_SelectTexts(FB_CONN* c, const std::string& utf8, std::vector<std::string>& out);
bool Tst_AdminId(FB_CONN* c, std::int32_t* id);
bool Tst_LoadStaff(FB_CONN* c, std::vector<G1_PERSON>& staff);
// "SELECT S.ID FROM STAFF S ... G.NAME IN (<the six names>)": the test persons.
std::string Tst_StaffIdSql();
// False with "График %i не найден или не того размера" unless exactly one 250-byte row.
bool Tst_ReadSchedule(FB_CONN* c, std::int32_t id, W_SCHHEDULE& s);
bool Tst_FindId(FB_CONN* c, const char* table, const std::string& cond, std::int32_t* id);
std::string Tst_SqlNum(std::int64_t v);
// NULL for "", else the text between single quotes with every quote doubled.
std::string Tst_SqlText(const std::string& text);
// The user columns' value: the ID, or NULL for 0.
std::string Tst_UserText(std::int32_t id);

// Working days and the working window of a schedule as migrations 8 and 9 see them: a
// flexible schedule works Monday to Friday except the holiday, FlexDaySecs from its start.
bool Tst_IsWorkDay(const W_SCHHEDULE& s, int d);
int Tst_NextWorkDay(const W_SCHHEDULE& s, int d);
void Tst_DayWindow(const W_SCHHEDULE& s, int d, std::int32_t& from, std::int32_t& to);

// ---- the group ------------------------------------------------------------------------------

class C_GROUP_0003_0001_TEST_STAFF : public C_MIGR_GROUP {
 public:
  C_GROUP_0003_0001_TEST_STAFF() : C_MIGR_GROUP(3, 1, "Тестовые сотрудники и графики") {}
  bool Up(FB_CONN* c) override;
  bool Down(FB_CONN* c) override;
};

class C_GROUP_0008_0001_TEST_DEVIATIONS : public C_MIGR_GROUP {
 public:
  C_GROUP_0008_0001_TEST_DEVIATIONS() : C_MIGR_GROUP(8, 1, "Тестовые отклонения") {}
  bool Up(FB_CONN* c) override;
  bool Down(FB_CONN* c) override;
};

class C_GROUP_0009_0001_TEST_PASSES : public C_MIGR_GROUP {
 public:
  C_GROUP_0009_0001_TEST_PASSES() : C_MIGR_GROUP(9, 1, "Тестовые карты и проходы") {}
  bool Up(FB_CONN* c) override;
  bool Down(FB_CONN* c) override;
};

extern C_GROUP_0003_0001_TEST_STAFF Migr_C_GROUP_0003_0001_TEST_STAFF;
extern C_GROUP_0008_0001_TEST_DEVIATIONS Migr_C_GROUP_0008_0001_TEST_DEVIATIONS;
extern C_GROUP_0009_0001_TEST_PASSES Migr_C_GROUP_0009_0001_TEST_PASSES;
