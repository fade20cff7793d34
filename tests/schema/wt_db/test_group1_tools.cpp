// Tools of test-data group 1: the seeded generator, the test calendar, the schedules, the
// SQL value texts and the batch writer's limits; and migration 3, the test organisation.
#include "migr_test_data.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "wt_dates.h"
#include "wt_db_test_support.h"

using namespace wtdbtest;

// The generator's outputs are part of the recipe: any change alters every generated row.
TEST(Group1Tools, GeneratorSequences) {
  for (std::uint32_t seed : {0u, 1u}) {
    Tst_Random g(seed);
    EXPECT_EQ(g.Next(), 270369u);
    EXPECT_EQ(g.Next(), 67634689u);
    EXPECT_EQ(g.Next(), 2647435461u);
  }
  Tst_Random g(1);
  EXPECT_EQ(g.Range(-900, 900), -681);
  Tst_Random a(12345), b(12345);
  for (int i = 0; i < 1000; i++) {
    const std::int32_t r = a.Range(3, 25);
    EXPECT_GE(r, 3);
    EXPECT_LE(r, 25);
    const std::uint32_t x = b.Next();
    EXPECT_EQ(r, std::int32_t(3 + x % 23));
  }
  Tst_Random c(7), d(7);
  EXPECT_EQ(c.Chance(1000), true);
  d.Next();
  EXPECT_EQ(c.Next(), d.Next());  // Chance takes exactly one draw
  Tst_Random e(99), f(99);
  const std::int32_t t = e.RandomDayTime();
  EXPECT_EQ(t, f.Range(32400, 64799));
}

TEST(Group1Tools, CalendarOfTheTestMonths) {
  EXPECT_EQ(Tst_DayDate(0), WT_MakeDate(1, 8, 2026));
  EXPECT_EQ(Tst_WeekDay(0), 5);
  EXPECT_EQ(Tst_DayDate(95), WT_MakeDate(4, 11, 2026));
  EXPECT_EQ(Tst_WeekDay(95), 2);
  EXPECT_EQ(Tst_DayDate(-31), WT_MakeDate(1, 7, 2026));
  EXPECT_EQ(Tst_DayDate(121), WT_MakeDate(30, 11, 2026));
  SYSTEMTIME st{};
  ASSERT_TRUE(LocalTime64(Tst_DayTime(3, 9 * 3600 + 61), &st));  // the local clock time, summer time or not
  EXPECT_EQ(ms_format("%02u.%02u.%u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond),
            "04.08.2026 09:01:01");
  EXPECT_STREQ(Tst_DeptName(4), "Производственники");
  EXPECT_STREQ(Tst_DeptName(6), "");
  EXPECT_STREQ(Tst_DeptName(-1), "");
}

// Schedules as the recipe builds them: the norm from times and break, days off beyond n,
// holidays by day and month only, the flexible schedule's working days.
TEST(Group1Tools, SchedulesAndWorkingDays) {
  W_SCHHEDULE s = Tst_FillSchedule(6, 9, 0, 16, 0, 13, 0, 13, 30);
  EXPECT_EQ(s.Day[0].Norm, 23400);
  EXPECT_EQ(s.Day[5].DayOff, 0);
  EXPECT_EQ(s.Day[6].DayOff, 1);
  EXPECT_EQ(s.Day[6].Norm, 0);
  EXPECT_EQ(s.LateTol, 600);
  EXPECT_EQ(s.UseHolidays, 1);
  EXPECT_EQ(Tst_FillSchedule(5, 8, 30, 17, 0, 12, 0, 12, 30).Day[4].Norm, 28800);
  EXPECT_FALSE(Tst_IsHoliday(s, 95));
  s.Holidays[0] = WT_MakeDate(4, 11, 2019);  // another year: the same holiday
  EXPECT_TRUE(Tst_IsHoliday(s, 95));
  EXPECT_FALSE(Tst_IsWorkDay(s, 95));
  EXPECT_TRUE(Tst_IsWorkDay(s, 0));  // a Saturday of the six-day week
  EXPECT_FALSE(Tst_IsWorkDay(s, 1));
  EXPECT_EQ(Tst_NextWorkDay(s, 1), 2);
  EXPECT_EQ(Tst_NextWorkDay(s, 122), 122);
  s.UseHolidays = 0;
  EXPECT_FALSE(Tst_IsHoliday(s, 95));
  std::int32_t from = 0, to = 0;
  Tst_DayWindow(s, 2, from, to);
  EXPECT_EQ(from, 9 * 3600);
  EXPECT_EQ(to, 16 * 3600);

  W_SCHHEDULE flex = Tst_FillSchedule(0, 0, 0, 0, 0, 0, 0, 0, 0);
  flex.Flexible = 1;
  flex.FlexStartH = 7;
  flex.FlexDaySecs = 28800;
  EXPECT_TRUE(Tst_IsWorkDay(flex, 2));
  EXPECT_FALSE(Tst_IsWorkDay(flex, 0));
  EXPECT_FALSE(Tst_IsWorkDay(flex, 95));
  Tst_DayWindow(flex, 2, from, to);
  EXPECT_EQ(from, 7 * 3600);
  EXPECT_EQ(to, 15 * 3600);

  const BYTE bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(Tst_HexText(bytes, 4), "000FA5FF");
  EXPECT_EQ(Tst_SqlText(""), "NULL");
  EXPECT_EQ(Tst_SqlText("д'Арк"), "'д''Арк'");
  EXPECT_EQ(Tst_SqlNum(-1234567890123LL), "-1234567890123");
  EXPECT_EQ(Tst_UserText(0), "NULL");
}

namespace {

class Group1Db : public WtDbTest {
 protected:
  // A connection with an open transaction, as the engine gives one to a migration.
  bool Open(FB_CONN& c) { return Fb_Attach(&c, db_.c_str(), "SYSDBA", Pw()) && Fb_Start(&c); }
  std::int32_t Read(FB_CONN& c, const std::string& sql) {
    std::int32_t n = -1;
    EXPECT_TRUE(Tst_ReadInt(&c, sql, &n)) << c.ErrTxt;
    return n;
  }
};

}  // namespace

// Weights count, not statements: fifty statements of weight 2 make the block; a long body
// flushes before; nothing pending runs nothing.
TEST_F(Group1Db, BatchFlushesByWeightAndLength) {
  FB_CONN c;
  ASSERT_TRUE(Open(c)) << c.ErrTxt;
  const std::string count = "SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO";
  Tst_Batch batch(&c, "DECLARE NEW_ID INTEGER;");
  EXPECT_TRUE(batch.Flush());
  for (int i = 0; i < 49; i++) ASSERT_TRUE(batch.Add("INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (1, 'Дверь')", 2));
  EXPECT_EQ(Read(c, count), 0);
  ASSERT_TRUE(batch.Add("INSERT INTO DEV_INFO (ID_DEV) VALUES (2)", 2));
  EXPECT_EQ(Read(c, count), 50);
  EXPECT_EQ(Read(c, "SELECT CAST(COUNT(*) AS INTEGER) FROM DEV_INFO WHERE NAME = 'Дверь'"),
            49);

  // Two statements of 250 characters under a weight of 1: the length limit comes first.
  const std::string two = "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (3, '" + std::string(200, 'x') + "'); " +
                          "INSERT INTO DEV_INFO (ID_DEV, NAME) VALUES (3, '" + std::string(200, 'y') + "')";
  int added = 0;
  while (Read(c, count) == 50 && added < 100) {
    ASSERT_TRUE(batch.Add(two, 1));
    added++;
  }
  EXPECT_EQ(added, int(32000 / (two.size() + 2)) + 1);
  ASSERT_TRUE(batch.Add("INSERT INTO DEV_INFO (ID_DEV) VALUES (4)", 1));
  ASSERT_TRUE(batch.Flush());
  EXPECT_EQ(Read(c, count), 50 + 2 * added + 1);
  EXPECT_FALSE(batch.Add("INSERT INTO NO_SUCH_TABLE (A) VALUES (1)", 100));
  EXPECT_TRUE(batch.Flush());  // the failed block cleared the body
  Fb_Detach(&c);
}

// Migration 3 on a clean base: four schedules, six departments with zones and working-time
// objects, fifty persons with their numbers; Down takes every person of the departments.
TEST_F(Group1Db, StaffMigrationBuildsTheOrganisation) {
  ASSERT_TRUE(Run(Migr_C_GROUP_0003_0001_TEST_STAFF, true)) << last_;
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WT"), 4);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM PG WHERE ID_PARENT = 0 AND TYPE = 2"), 6);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF"), 50);
  EXPECT_EQ(Joined("SELECT COUNT(*) FROM STAFF S JOIN PG G ON G.ID = S.ID_GROUP GROUP BY G.ID ORDER BY G.ID"),
            "5,7,5,10,15,8");
  EXPECT_EQ(Row(Cols({"S.INT_NUM", "S.PHONE", "S.ACTIVE", "S.ID_FP", "S.ID_CARD"}),
                "STAFF S JOIN PG G ON G.ID = S.ID_GROUP WHERE G.NAME = 'Производственники' AND S.SURNAME = "
                "'Родионов'"),
            "0415|+7 900 000-04-15|1|0|NULL");
  EXPECT_EQ(Row(Cols({"S.INT_NUM"}), "STAFF S WHERE S.SURNAME = 'Архипов'"), "0001");
  EXPECT_EQ(Int("SELECT CAST(COUNT(DISTINCT SURNAME || NAME || PATRONYMIC) AS INTEGER) FROM STAFF"), 50);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF S JOIN PG G ON G.ID = S.ID_GROUP WHERE "
                "S.ID_WT_SCHEDULE IS DISTINCT FROM G.ID_WT_SCHEDULE"),
            0);
  EXPECT_EQ(Row(Cols({"G.CNT_PZ", "W.NAME"}),
                "PG G JOIN WT W ON W.ID = G.ID_WT_SCHEDULE WHERE G.NAME = 'Администрация'"),
            "2|5/2 с 09-00 до 18-00");
  EXPECT_EQ(Joined("SELECT CAST(LST_PZ AS VARCHAR(64) CHARACTER SET OCTETS) FROM PG WHERE NAME = 'Закупщики'"),
            std::string("\x02\0\0\0\x01\0\0\0\xF0\x03\0\0\0\0\0\0\x02\0\0\0\xF0\x03\0\0\x02\0\0\0", 28));
  EXPECT_EQ(Joined("SELECT CAST(MRV_OBJS AS VARCHAR(64) CHARACTER SET OCTETS) FROM PG WHERE NAME = 'Закупщики'"),
            std::string("\x01\0\0\0" "2", 5));

  FB_CONN c;
  ASSERT_TRUE(Open(c));
  W_SCHHEDULE s;
  const std::int32_t s2 = Int("SELECT CAST(ID AS INTEGER) FROM WT WHERE NAME = '6/1 с 09-00 до 16-00'");
  ASSERT_TRUE(Tst_ReadSchedule(&c, s2, s)) << c.ErrTxt;
  EXPECT_EQ(s.Day[5].DayOff, 0);
  EXPECT_EQ(s.Day[5].Norm, 23400);
  EXPECT_EQ(s.Day[0].BrkEndM, 30);
  EXPECT_EQ(s.Holidays[0], Tst_DayDate(95));
  EXPECT_EQ(s.Holidays[1], 0);
  const std::int32_t s3 = Int("SELECT CAST(ID AS INTEGER) FROM WT WHERE NAME = 'Гибкий, 40 часов в неделю'");
  ASSERT_TRUE(Tst_ReadSchedule(&c, s3, s));
  EXPECT_EQ(s.Flexible, 1);
  EXPECT_EQ(s.FlexStartH, 7);
  EXPECT_EQ(s.FlexWeekHours, 144000);
  EXPECT_EQ(s.FlexDaySecs, 28800);
  EXPECT_EQ(s.Holidays[0], 0);
  for (const W_SCHHEDULE_DAY& d : s.Day) EXPECT_EQ(d.DayOff, 1);
  std::vector<G1_PERSON> staff;
  ASSERT_TRUE(Tst_LoadStaff(&c, staff));
  ASSERT_EQ(staff.size(), 50u);
  EXPECT_EQ(staff[12].Dept, 2);
  EXPECT_EQ(staff[12].Pos, 0);
  EXPECT_EQ(staff[49].Pos, 7);
  EXPECT_LT(staff[48].ID, staff[49].ID);
  Fb_Detach(&c);

  // Down: every person of the six departments goes, one added by hand too; others stay.
  const std::int32_t sales = Int("SELECT CAST(ID AS INTEGER) FROM PG WHERE NAME = 'Продажники'");
  AddPerson(sales, "Добавленный");
  const std::int32_t visitors = Int("SELECT CAST(ID AS INTEGER) FROM PG WHERE NAME = 'Посетители'");
  AddPerson(visitors, "Гость");
  ASSERT_TRUE(Run(Migr_C_GROUP_0003_0001_TEST_STAFF, false)) << last_;
  EXPECT_EQ(Joined("SELECT SURNAME FROM STAFF"), Cp1251FromUtf8("Гость"));
  EXPECT_EQ(Joined("SELECT NAME FROM PG"), Cp1251FromUtf8("Посетители"));
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WT"), 0);
}

// The set goes only into a clean base: a top-level test department or a test schedule
// stops Up with its message before anything is written.
TEST_F(Group1Db, StaffMigrationRefusesABaseWithTestNames) {
  AddGroup("Продажники", 0);
  EXPECT_FALSE(Run(Migr_C_GROUP_0003_0001_TEST_STAFF, true));
  EXPECT_EQ(last_,
            "В базе уже есть подразделение «Продажники»: тестовые сотрудники заводятся только в чистую базу");
  ASSERT_TRUE(Sql("DELETE FROM PG WHERE NAME = 'Продажники'"));
  AddSchedule("Гибкий, 40 часов в неделю");
  EXPECT_FALSE(Run(Migr_C_GROUP_0003_0001_TEST_STAFF, true));
  EXPECT_EQ(last_, "В базе уже есть график «Гибкий, 40 часов в неделю»: тестовые сотрудники заводятся только в "
                   "чистую базу");
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF"), 0);
  EXPECT_EQ(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WT"), 1);

  // A schedule whose blob is not exactly 250 bytes cannot be read.
  const std::int32_t id = Int("SELECT CAST(MAX(ID) AS INTEGER) FROM WT");
  ASSERT_TRUE(Sql("UPDATE WT SET DATA = x'0102' WHERE ID = " + std::to_string(id)));
  FB_CONN c;
  ASSERT_TRUE(Open(c));
  W_SCHHEDULE s;
  EXPECT_FALSE(Tst_ReadSchedule(&c, id, s));
  EXPECT_STREQ(c.ErrTxt, ("График " + std::to_string(id) + " не найден или не того размера").c_str());
  EXPECT_FALSE(Tst_ReadSchedule(&c, id + 1, s));
  Fb_Detach(&c);
}
