// Test-data group 1: the shared tools and migration 3, the test staff (see migr_test_data.h).
#include "migr_test_data.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

// Puts a fixed set of schedules, departments and staff into a clean base and takes it out again by
// name, and holds the tools the group's other data migrations draw on. Up inserts schedules first,
// then departments that carry schedule IDs, then persons that carry both; each step looks its row
// up by name and hands the ID on. SQL is composed as UTF-8 and turned into Windows-1251 on the way
// to the engine. The calendar functions turn a day number into times, weekdays and working
// windows, and the loaders find the staff again through the same department names.
C_GROUP_0003_0001_TEST_STAFF Migr_C_GROUP_0003_0001_TEST_STAFF;

namespace {

// The position here is the department index used by DEPT_SCHED, PERSONS and G1_PERSON::Dept. The
// names are also the keys by which Down and the loaders find rows, so a renamed entry no longer
// reaches rows stored under its former name. They go into SQL without quote doubling and must hold
// no apostrophe.
const char* const DEPT_NAMES[Tst_DeptCount] = {"Администрация", "Бухгалтерия",       "Отдел кадров",
                                               "Продажники",    "Производственники", "Закупщики"};

// The schedules in table order, and the schedule of each department.
enum { S0, S1, S2, S3, SCHED_COUNT };
// These names are the lookup keys in WT and must keep the order of the cases in BuildSchedule.
const char* const SCHED_NAMES[SCHED_COUNT] = {"5/2 с 08-30 до 17-00", "5/2 с 09-00 до 18-00",
                                              "6/1 с 09-00 до 16-00", "Гибкий, 40 часов в неделю"};
const int DEPT_SCHED[Tst_DeptCount] = {S1, S0, S0, S3, S2, S2};

// Access zones (1, 1008, 0) and (2, 1008, 2) after the count 2; access object 2 counts for
// working time.
const char* const TST_LST_PZ = "0200000001000000F00300000000000002000000F003000002000000";
const char* const TST_MRV_OBJS = "0100000032";

struct TST_NAME {
  int dept;
  const char* surname;
  const char* name;
  const char* patronymic;
};
// Within a department the row order sets the personal number and the order of insertion, so moving
// rows changes the numbers.
const TST_NAME PERSONS[] = {
    {0, "Архипов", "Олег", "Викторович"},     {0, "Белова", "Марина", "Сергеевна"},
    {0, "Волков", "Андрей", "Петрович"},      {0, "Григорьева", "Елена", "Николаевна"},
    {0, "Дмитриев", "Павел", "Андреевич"},    {1, "Егорова", "Ирина", "Владимировна"},
    {1, "Жукова", "Татьяна", "Алексеевна"},   {1, "Зайцев", "Николай", "Иванович"},
    {1, "Иванова", "Ольга", "Михайловна"},    {1, "Козлова", "Светлана", "Юрьевна"},
    {1, "Лебедева", "Наталья", "Олеговна"},   {1, "Морозов", "Денис", "Сергеевич"},
    {2, "Никитина", "Анна", "Павловна"},      {2, "Орлова", "Юлия", "Игоревна"},
    {2, "Павлов", "Игорь", "Константинович"}, {2, "Романова", "Екатерина", "Дмитриевна"},
    {2, "Семёнов", "Артём", "Викторович"},    {3, "Тарасов", "Максим", "Андреевич"},
    {3, "Устинова", "Дарья", "Романовна"},    {3, "Фёдоров", "Кирилл", "Олегович"},
    {3, "Харитонов", "Роман", "Евгеньевич"},  {3, "Цветкова", "Алина", "Сергеевна"},
    {3, "Чернов", "Виктор", "Павлович"},      {3, "Шестаков", "Илья", "Николаевич"},
    {3, "Щербакова", "Ксения", "Андреевна"},  {3, "Яковлев", "Глеб", "Игоревич"},
    {3, "Абрамова", "Вера", "Степановна"},    {4, "Баранов", "Степан", "Ильич"},
    {4, "Воробьёв", "Фёдор", "Михайлович"},   {4, "Гусев", "Антон", "Викторович"},
    {4, "Данилов", "Тимур", "Русланович"},    {4, "Ершов", "Владимир", "Петрович"},
    {4, "Жданов", "Евгений", "Сергеевич"},    {4, "Зуев", "Алексей", "Николаевич"},
    {4, "Исаев", "Григорий", "Олегович"},     {4, "Калинин", "Пётр", "Андреевич"},
    {4, "Лазарев", "Борис", "Юрьевич"},       {4, "Макаров", "Василий", "Иванович"},
    {4, "Носков", "Леонид", "Александрович"}, {4, "Осипов", "Станислав", "Дмитриевич"},
    {4, "Поляков", "Аркадий", "Львович"},     {4, "Родионов", "Матвей", "Кириллович"},
    {5, "Савельева", "Людмила", "Викторовна"}, {5, "Тихонов", "Олег", "Анатольевич"},
    {5, "Ульянова", "Полина", "Сергеевна"},   {5, "Филиппов", "Эдуард", "Ринатович"},
    {5, "Хохлова", "Вероника", "Игоревна"},   {5, "Цыганков", "Ярослав", "Петрович"},
    {5, "Чистякова", "Мария", "Олеговна"},    {5, "Шубин", "Арсений", "Валерьевич"},
};
static_assert(sizeof PERSONS / sizeof PERSONS[0] == TST_PERSON_COUNT);

// Row callback for Fb_ForEachText. The string is built from the length, so zero bytes survive;
// Tst_ReadSchedule needs that for its binary image.
void OnText(const char* text, int len, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(text, std::size_t(len));
}

W_SCHHEDULE BuildSchedule(int i) {
  W_SCHHEDULE s;
  switch (i) {
    case S0: s = Tst_FillSchedule(5, 8, 30, 17, 0, 12, 0, 12, 30); break;
    case S1: s = Tst_FillSchedule(5, 9, 0, 18, 0, 13, 0, 14, 0); break;
    case S2: s = Tst_FillSchedule(6, 9, 0, 16, 0, 13, 0, 13, 30); break;
    default:
      // With n = 0 every day is marked off, which is why Tst_IsWorkDay and Tst_DayWindow treat a
      // flexible schedule in a branch of their own.
      s = Tst_FillSchedule(0, 0, 0, 0, 0, 0, 0, 0, 0);
      s.Flexible = 1;
      s.FlexStartH = 7;
      s.FlexStartM = 0;
      // In seconds: 144000 is 40 hours, five days of 28800 (8 hours).
      s.FlexWeekHours = 144000;
      s.FlexDaySecs = 28800;
      return s;  // no holiday date
  }
  s.Holidays[0] = Tst_DayDate(TST_HOLIDAY);  // Tst_SetHoliday
  return s;
}

// A department or schedule of the test set already there: the set goes only into a clean base.
bool Tst_CheckClean(FB_CONN* c) {
  for (const char* name : DEPT_NAMES) {
    std::int32_t id = 0;
    // Only top-level departments count; one of the same name deeper in the tree does not stop the
    // migration.
    if (!Tst_FindId(c, "PG", ms_format("ID_PARENT = 0 AND NAME = '%s'", name), &id)) return false;
    if (id) {
      Fb_SetErrTxt(c, "В базе уже есть подразделение «%s»: тестовые сотрудники заводятся только в чистую базу",
                   name);
      return false;
    }
  }
  for (const char* name : SCHED_NAMES) {
    std::int32_t id = 0;
    if (!Tst_FindId(c, "WT", ms_format("NAME = '%s'", name), &id)) return false;
    if (id) {
      Fb_SetErrTxt(c, "В базе уже есть график «%s»: тестовые сотрудники заводятся только в чистую базу", name);
      return false;
    }
  }
  return true;
}

// Returns the ID of a schedule already stored under the name, otherwise inserts it and looks it up
// again, since the INSERT hands back no ID.
bool Tst_AddSchedule(FB_CONN* c, const char* name, const W_SCHHEDULE& s, std::int32_t* id) {
  const std::string cond = ms_format("NAME = '%s'", name);
  if (!Tst_FindId(c, "WT", cond, id)) return false;
  if (*id) return true;
  BYTE img[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(s, img);
  // The image travels as a hexadecimal literal, so its bytes are untouched by the Windows-1251
  // conversion of the statement; the cast makes it a binary blob.
  return Tst_Exec(c, ms_format("INSERT INTO WT (NAME, DATA, CREATED_T) VALUES ('%s', CAST(x'%s' AS BLOB SUB_TYPE "
                               "0), %I64d)",
                               name, Tst_HexText(img, sizeof img).c_str(), (long long)Time64())) &&
         Tst_FindId(c, "WT", cond, id);
}

bool Tst_AddDept(FB_CONN* c, const char* name, std::int32_t sched, std::int32_t* id) {
  const std::string cond = ms_format("ID_PARENT = 0 AND NAME = '%s'", name);
  if (!Tst_FindId(c, "PG", cond, id)) return false;
  if (*id) return true;
  // CNT_PZ repeats the count that opens TST_LST_PZ; change both together.
  return Tst_Exec(c, ms_format("INSERT INTO PG (ID_PARENT, CREATED_T, NAME, TYPE, ID_WT_SCHEDULE, CNT_PZ, LST_PZ, "
                               "MRV_OBJS) VALUES (0, %I64d, '%s', 2, %i, 2, x'%s', x'%s')",
                               (long long)Time64(), name, sched, TST_LST_PZ, TST_MRV_OBJS)) &&
         Tst_FindId(c, "PG", cond, id);
}

// Someone with the same full name in the department is left as is. The caller has advanced the
// counter by then, so later persons keep the numbers of their table positions.
bool Tst_AddPerson(FB_CONN* c, const TST_NAME& p, std::int32_t dept, std::int32_t sched, int counter) {
  std::int32_t id = 0;
  if (!Tst_FindId(c, "STAFF",
                  ms_format("ID_GROUP = %i AND SURNAME = '%s' AND NAME = '%s' AND PATRONYMIC = '%s'", dept,
                            p.surname, p.name, p.patronymic),
                  &id))
    return false;
  if (id) return true;
  // Department index, then position from 1: the tenth person of department 3 gets "0310".
  const std::string num = ms_format("%02i%02i", p.dept, counter);
  const std::string phone = ms_format("+7 900 000-%02i-%02i", p.dept, counter);
  return Tst_Exec(c, ms_format("INSERT INTO STAFF (ID_GROUP, ID_GROUP_MRV, ID_WT_SCHEDULE, ID_CARD, SURNAME, NAME, "
                               "PATRONYMIC, INT_NUM, PHONE, ACTIVE, ID_FP, CREATED_T) VALUES (%i, 0, %i, NULL, "
                               "'%s', '%s', '%s', '%s', '%s', 1, 0, %I64d)",
                               dept, sched, p.surname, p.name, p.patronymic, num.c_str(), phone.c_str(),
                               (long long)Time64()));
}

}  // namespace

// ---- calendar -----------------------------------------------------------------------------

std::int64_t Tst_DayDate(int d) {
  std::tm t{};
  // mktime carries the surplus days into later months: d = 95 gives August 96, which is 4
  // November.
  t.tm_mday = d + 1;
  t.tm_mon = 7;
  t.tm_year = 2026 - 1900;
  t.tm_isdst = 0;
  return std::int64_t(std::mktime(&t));
}

// Seconds past the end of the day are allowed: s = 90000 gives hour 25, which mktime turns into
// 01:00 of the next day.
std::int64_t Tst_DayTime(int d, int s) {
  std::tm t{};
  t.tm_mday = d + 1;
  t.tm_mon = 7;
  t.tm_year = 2026 - 1900;
  t.tm_hour = s / 3600;
  t.tm_min = (s / 60) % 60;
  t.tm_sec = s % 60;
  t.tm_isdst = -1;
  return std::int64_t(std::mktime(&t));
}

int Tst_WeekDay(int d) {
  SYSTEMTIME st{};
  LocalTime64(Tst_DayDate(d), &st);
  // SYSTEMTIME counts from Sunday = 0; the shift makes Monday 0. Day 0, a Saturday, goes from 6 to
  // 12 % 7 = 5.
  return (st.wDayOfWeek + 6) % 7;
}

bool Tst_IsHoliday(const W_SCHHEDULE& s, int d) {
  if (!s.UseHolidays) return false;
  SYSTEMTIME day{};
  LocalTime64(Tst_DayDate(d), &day);
  for (std::int64_t h : s.Holidays) {
    SYSTEMTIME hol{};
    // Zero marks an unused slot. The year is not compared, so a holiday returns every year.
    if (h && LocalTime64(h, &hol) && hol.wDay == day.wDay && hol.wMonth == day.wMonth) return true;
  }
  return false;
}

// ---- departments and schedules ---------------------------------------------------------------

const char* Tst_DeptName(int i) { return i >= 0 && i < Tst_DeptCount ? DEPT_NAMES[i] : ""; }

W_SCHHEDULE Tst_FillSchedule(int n, int startH, int startM, int endH, int endM, int brkStartH, int brkStartM,
                             int brkEndH, int brkEndM) {
  W_SCHHEDULE s{};
  for (int i = 0; i < WT_DAYS; i++) {
    W_SCHHEDULE_DAY& e = s.Day[i];
    if (i >= n) {
      e.DayOff = 1;
      continue;
    }
    e.StartH = std::int8_t(startH);
    e.StartM = std::int8_t(startM);
    e.EndH = std::int8_t(endH);
    e.EndM = std::int8_t(endM);
    e.BrkStartH = std::int8_t(brkStartH);
    e.BrkStartM = std::int8_t(brkStartM);
    e.BrkEndH = std::int8_t(brkEndH);
    e.BrkEndM = std::int8_t(brkEndM);
    // Shift minus break, in seconds. For 08:30 to 17:00 with a break 12:00 to 12:30: 32400 - 1800
    // - 1800 = 28800. The shift must end on the day it starts, and the result must fit 16 bits (at
    // most 65535).
    e.Norm = std::uint16_t(((endH - startH) * 3600 + (endM - startM) * 60) -
                           ((brkEndH - brkStartH) * 3600 + (brkEndM - brkStartM) * 60));
  }
  s.LateTol = 600;
  s.EarlyTol = 600;
  s.UseHolidays = 1;
  return s;
}

std::string Tst_HexText(const BYTE* bytes, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (std::size_t i = 0; i < n; i++) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

bool Tst_IsWorkDay(const W_SCHHEDULE& s, int d) {
  // The holiday is tested by day number because BuildSchedule stores no holiday date in the
  // flexible schedule.
  if (s.Flexible) return Tst_WeekDay(d) < 5 && d != TST_HOLIDAY;
  return s.Day[Tst_WeekDay(d)].DayOff == 0 && !Tst_IsHoliday(s, d);
}

// Returns d itself when it is a working day, and TST_DAYS when none is left, so callers must check
// the result before using it as a day. On a five-day week, d = 0 gives 2, the first Monday.
int Tst_NextWorkDay(const W_SCHHEDULE& s, int d) {
  while (d < TST_DAYS && !Tst_IsWorkDay(s, d)) d++;
  return d;
}

// Bounds are seconds from midnight with the break left inside. The flexible schedule gives 25200
// to 54000, 07:00 to 15:00. Ask for working days only: a day off built by Tst_FillSchedule gives 0
// to 0.
void Tst_DayWindow(const W_SCHHEDULE& s, int d, std::int32_t& from, std::int32_t& to) {
  if (s.Flexible) {
    from = s.FlexStartH * 3600 + s.FlexStartM * 60;
    to = from + s.FlexDaySecs;
    return;
  }
  const W_SCHHEDULE_DAY& e = s.Day[Tst_WeekDay(d)];
  from = e.StartH * 3600 + e.StartM * 60;
  to = e.EndH * 3600 + e.EndM * 60;
}

// ---- generator and batch writer ------------------------------------------------------------------

std::uint32_t Tst_Random::Next() {
  // A zero state would stay zero forever; the constructor replaces a zero seed, and these steps
  // never turn a nonzero state into zero.
  std::uint32_t x = m_State;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return m_State = x;
}

std::int32_t Tst_Random::Range(std::int32_t a, std::int32_t b) {
  // Unsigned arithmetic keeps wide or negative ranges from overflowing. The range must not span
  // all 2^32 values, as the span would wrap to 0 and be used as a divisor.
  const std::uint32_t span = std::uint32_t(b) - std::uint32_t(a) + 1u;
  return std::int32_t(std::uint32_t(a) + Next() % span);
}

// Draws a number even for p = 0 or p = 1000, so changing a probability does not by itself shift
// the later draws.
bool Tst_Random::Chance(std::int32_t p) { return std::int32_t(Next() % 1000u) < p; }

// Pass the statement without its closing semicolon and with a positive weight: Flush judges by
// weight alone whether something is pending. Whatever stays below the limits waits, so the caller
// must end with Flush.
bool Tst_Batch::Add(const std::string& utf8, std::int32_t weight) {
  m_Body += Cp1251FromUtf8(utf8);
  m_Body += "; ";
  m_Weight += weight;
  if (m_Weight >= 100 || m_Body.size() >= 32000) return Flush();
  return true;
}

bool Tst_Batch::Flush() {
  if (!m_Weight) return true;
  // The body was converted in Add, so only the declarations are converted here and the block goes
  // straight to Fb_Exec; Tst_Exec would convert the body twice.
  const std::string block = "EXECUTE BLOCK AS " + Cp1251FromUtf8(m_Decl) + " BEGIN " + m_Body + "END";
  // Emptied before the run, so a failed block is dropped and not sent again by the next Flush.
  m_Body.clear();
  m_Weight = 0;
  return Fb_Exec(m_Conn, block.c_str());
}

// ---- database tools -----------------------------------------------------------------------------

bool Tst_Exec(FB_CONN* c, const std::string& utf8) { return Fb_Exec(c, Cp1251FromUtf8(utf8).c_str()); }

bool Tst_ReadInt(FB_CONN* c, const std::string& utf8, std::int32_t* value) {
  return Fb_ReadInt(c, Cp1251FromUtf8(utf8).c_str(), value);
}

bool Tst_SelectTexts(FB_CONN* c, const std::string& utf8, std::vector<std::string>& out) {
  out.clear();
  return Fb_ForEachText(c, Cp1251FromUtf8(utf8).c_str(), OnText, &out);
}

bool Tst_AdminId(FB_CONN* c, std::int32_t* id) {
  // MIN over no rows is NULL, hence 0 when there is no such user; Tst_UserText then writes NULL.
  return Tst_ReadInt(c, "SELECT CAST(COALESCE(MIN(ID), 0) AS INTEGER) FROM SW_USERS WHERE LOGIN = 'Admin'", id);
}

// The list runs by department index, then by ID. Cards are assigned by position in it, so this
// order must stay stable. Anyone now in these departments is included, whoever entered them.
bool Tst_LoadStaff(FB_CONN* c, std::vector<G1_PERSON>& staff) {
  staff.clear();
  for (int i = 0; i < Tst_DeptCount; i++) {
    std::vector<std::string> rows;
    if (!Tst_SelectTexts(c,
                         ms_format("SELECT S.ID || ';' || S.ID_GROUP || ';' || COALESCE(S.ID_WT_SCHEDULE, 0) FROM "
                                   "STAFF S JOIN PG G ON G.ID = S.ID_GROUP WHERE G.ID_PARENT = 0 AND G.NAME = '%s' "
                                   "ORDER BY S.ID",
                                   DEPT_NAMES[i]),
                         rows))
      return false;
    for (std::size_t j = 0; j < rows.size(); j++) {
      G1_PERSON p{0, 0, 0, i, std::int32_t(j)};
      if (std::sscanf(rows[j].c_str(), "%i;%i;%i", &p.ID, &p.ID_GROUP, &p.ID_WT_SCHEDULE) == 3)
        staff.push_back(p);
    }
  }
  return true;
}

std::string Tst_StaffIdSql() {
  std::string s =
      "SELECT S.ID FROM STAFF S JOIN PG G ON G.ID = S.ID_GROUP WHERE G.ID_PARENT = 0 AND G.NAME IN (";
  for (int i = 0; i < Tst_DeptCount; i++) s += std::string(i ? ", '" : "'") + DEPT_NAMES[i] + "'";
  return s + ")";
}

bool Tst_ReadSchedule(FB_CONN* c, std::int32_t id, W_SCHHEDULE& s) {
  std::vector<std::string> rows;
  // The cast to OCTETS lets the text reader deliver the blob as raw bytes; 256 leaves room for the
  // 250-byte image.
  if (!Tst_SelectTexts(
          c, ms_format("SELECT CAST(DATA AS VARCHAR(256) CHARACTER SET OCTETS) FROM WT WHERE ID = %i", id), rows))
    return false;
  // This check also guards the memcpy below, which reads exactly W_SCHHEDULE_SIZE bytes.
  if (rows.size() != 1 || rows[0].size() != W_SCHHEDULE_SIZE) {
    Fb_SetErrTxt(c, "График %i не найден или не того размера", id);
    return false;
  }
  BYTE img[W_SCHHEDULE_SIZE];
  std::memcpy(img, rows[0].data(), sizeof img);
  W_SCHHEDULE_FromImage(img, s);
  return true;
}

// Gives the smallest matching ID, or 0 with a true result when nothing matches; false means the
// query failed. The condition is inserted as it stands, so the caller does the quoting.
bool Tst_FindId(FB_CONN* c, const char* table, const std::string& cond, std::int32_t* id) {
  return Tst_ReadInt(c, ms_format("SELECT CAST(COALESCE(MIN(ID), 0) AS INTEGER) FROM %s WHERE %s", table,
                                  cond.c_str()),
                     id);
}

std::string Tst_SqlNum(std::int64_t v) { return ms_format("%lld", (long long)v); }

std::string Tst_SqlText(const std::string& text) {
  if (text.empty()) return "NULL";
  std::string s = "'";
  for (char ch : text) {
    // Going byte by byte is sound in UTF-8, where an apostrophe byte is never part of a longer
    // character. "it's" becomes 'it''s'.
    s += ch;
    if (ch == '\'') s += '\'';
  }
  return s + "'";
}

std::string Tst_UserText(std::int32_t id) { return id ? Tst_SqlNum(id) : "NULL"; }

// ---- migration 3 ---------------------------------------------------------------------------------

bool C_GROUP_0003_0001_TEST_STAFF::Up(FB_CONN* c) {
  // Must come first: the Tst_Add functions adopt rows of the same name, and Down deletes by name,
  // so without it existing data could be mixed in and later removed.
  if (!Tst_CheckClean(c)) return false;
  std::int32_t sched[SCHED_COUNT] = {};
  for (int i = 0; i < SCHED_COUNT; i++)
    if (!Tst_AddSchedule(c, SCHED_NAMES[i], BuildSchedule(i), &sched[i])) return false;
  std::int32_t dept[Tst_DeptCount] = {};
  for (int i = 0; i < Tst_DeptCount; i++)
    if (!Tst_AddDept(c, DEPT_NAMES[i], sched[DEPT_SCHED[i]], &dept[i])) return false;
  int counter[Tst_DeptCount] = {};
  for (const TST_NAME& p : PERSONS)
    if (!Tst_AddPerson(c, p, dept[p.dept], sched[DEPT_SCHED[p.dept]], ++counter[p.dept])) return false;
  return true;
}

bool C_GROUP_0003_0001_TEST_STAFF::Down(FB_CONN* c) {
  for (const char* name : DEPT_NAMES) {
    // Staff go before their department, because the subquery finds them through the PG row.
    if (!Tst_Exec(c, ms_format("DELETE FROM STAFF WHERE ID_GROUP IN (SELECT ID FROM PG WHERE ID_PARENT = 0 AND "
                               "NAME = '%s')",
                               name)) ||
        !Tst_Exec(c, ms_format("DELETE FROM PG WHERE ID_PARENT = 0 AND NAME = '%s'", name)))
      return false;
  }
  // Schedules go last, once the departments and staff that carry their IDs are deleted.
  for (const char* name : SCHED_NAMES)
    if (!Tst_Exec(c, ms_format("DELETE FROM WT WHERE NAME = '%s'", name))) return false;
  return true;
}
