// Working-time terminal notifications: the verdict on a registration (tolerance bounds,
// weekday mapping, an entry ending at 00:00), the schedule links of groups and persons,
// the notification thread against simulated MRVT1 and MRVT2 terminals (card and
// fingerprint matching, PWT_Lock never left held, a stop that needs no termination), and
// the lists loaded from a real database.
#include <cstring>

#include "cnfg_fixture.h"
#include "db_schema.h"
#include "f_mrvdata.h"
#include "fb_test_engine.h"
#include "mrvt_sim.h"
#include "platform/kernel/named_event.h"
#include "u_db.h"

using namespace upl;

namespace {

W_SCHHEDULE Schedule() {
  W_SCHHEDULE s{};
  for (auto& d : s.Day) d = {9, 0, 18, 0, -1, -1, -1, -1, 0, 0};
  s.Day[6] = {10, 30, 0, 0, -1, -1, -1, -1, 0, 0};  // Sunday: 10:30 to midnight
  s.LateTol = 300;
  s.EarlyTol = 600;
  return s;
}

T_MRVT_TM Tm(int wday, int h, int m, int sec) {
  T_MRVT_TM t{};
  t.tm_wday = wday;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = sec;
  return t;
}

// The verdict by pass direction, time and weekday, for both terminal families.
TEST(MrvtVerdict, Table) {
  const W_SCHHEDULE s = Schedule();
  const struct {
    int wday, h, m, sec;
    BYTE pass;
    int cmd1, cmd2;
    const char* line;
  } cases[] = {
      {1, 9, 5, 0, 6, 33, 45, "In OK: 09:05 | 09:00"},         // lateness = tolerance
      {1, 9, 5, 1, 6, 34, 46, "In LATE: 09:05 | 09:00"},       // one second more
      {1, 8, 0, 0, 6, 33, 45, "In OK: 08:00 | 09:00"},
      {1, 17, 50, 0, 7, 33, 45, "Out OK: 17:50 | 18:00"},      // early leave = tolerance
      {1, 17, 49, 59, 7, 34, 47, "Out EARLY: 17:49 | 18:00"},
      {0, 10, 35, 0, 6, 33, 45, "In OK: 10:35 | 10:30"},       // Sunday: the seventh entry
      {1, 10, 35, 0, 6, 34, 46, "In LATE: 10:35 | 09:00"},     // Monday: the first
      {0, 12, 0, 0, 7, 33, 45, "Out OK: 12:00 | 00:00"},       // ends 00:00: negative early leave
  };
  for (const auto& c : cases) {
    const T_MRVT_TM tm = Tm(c.wday, c.h, c.m, c.sec);
    const T_MRVT_VERDICT v1 = MRVT_Verdict(s, tm, c.pass, DEV_TYPE_MRVT1_UDP);
    const T_MRVT_VERDICT v2 = MRVT_Verdict(s, tm, c.pass, DEV_TYPE_MRVT2_UDP);
    EXPECT_EQ(v1.Cmd, c.cmd1) << c.line;
    EXPECT_EQ(v2.Cmd, c.cmd2) << c.line;
    EXPECT_STREQ(v1.Line, c.line);
  }
  EXPECT_EQ(MRVT_WeekDay(Tm(0, 0, 0, 0)), 6);
  EXPECT_EQ(MRVT_WeekDay(Tm(1, 0, 0, 0)), 0);
}

class MrvDataTest : public CnfgFixture {
 protected:
  void TearDown() override {
    PWT_List.Clear();
    WT_List.Clear();
    CnfgFixture::TearDown();
  }
  T_ELEM_WT* AddWT(DWORD id, const W_SCHHEDULE& s) {
    T_ELEM_WT e;
    e.iE = id;
    e.ID = static_cast<std::int32_t>(id);
    e.DATA = s;
    return static_cast<T_ELEM_WT*>(WT_List.AddKeepId(&e, sizeof e));
  }
  // Returns once the thread has handled the notification posted last: its signal taken
  // (one taken here by mistake is given back) and its section left again. A notification
  // posted before that would replace the one in hand.
  static void WaitNotifyHandled() {
    for (int i = 0; i < 2000 && WaitForSingleObject(hEvnt_MRVT_Notify, 0) == WAIT_OBJECT_0; ++i) {
      SetEvent(hEvnt_MRVT_Notify);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EnterCriticalSection(&MRVT_NotifyLock);
    LeaveCriticalSection(&MRVT_NotifyLock);
  }
  T_ELEM_PWT* AddP(DWORD id, DWORD group, DWORD card, DWORD fp, DWORD wt) {
    T_ELEM_PWT e;
    e.ID = id;
    e.ID_GROUP = group;
    e.ID_CARD = card;
    e.ID_FP = fp;
    e.ID_WT_SCHEDULE = wt;
    return static_cast<T_ELEM_PWT*>(PWT_List.Add(&e, sizeof e));
  }
};

// A person's own schedule wins and has no fallback; without one the group's applies.
TEST_F(MrvDataTest, ScheduleLinks) {
  T_ELEM_WT* w5 = AddWT(5, Schedule());
  T_ELEM_WT* w6 = AddWT(6, Schedule());
  T_ELEM_PG* g10 = Group(10, {}, nullptr, 5);
  Group(11, {}, nullptr, 42);  // names no schedule
  T_ELEM_PWT* a = AddP(1, 10, 100, 0, 0);
  T_ELEM_PWT* b = AddP(2, 10, 101, 0, 6);
  T_ELEM_PWT* c = AddP(3, 10, 102, 0, 99);
  T_ELEM_PWT* d = AddP(4, 77, 103, 0, 0);
  MarkLog();
  LinkPWT_Schedules();
  EXPECT_EQ(static_cast<T_ELEM_WT*>(g10->Data.pE_WT), w5);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(a->pWT), w5);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(b->pWT), w6);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(c->pWT), nullptr);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(d->pWT), nullptr);
  const std::string log = LoggedSinceMark();
  EXPECT_NE(log.find(" Od_P: 3   Group: 10   Card: 102   WTS: 99   NULL"), std::string::npos) << log;
  EXPECT_NE(log.find(" Od_P: 4   Group: 77   Card: 103   WTS: 0   NULL"), std::string::npos) << log;
}

// The thread sends the verdict to the terminal the registration came from, matching a
// card on ID_CARD and a fingerprint on ID_FP; a registration nobody holds sends nothing
// and leaves PWT_Lock free; the stop needs no termination.
TEST_F(MrvDataTest, NotificationThreadSendsVerdicts) {
  sim::Mrvt1Sim m1(0x33000003);
  sim::Mrvt2Sim m2(0x44000004);
  ASSERT_TRUE(m1.Start());
  ASSERT_TRUE(m2.Start());
  T_ELEM_WT* w = AddWT(5, Schedule());
  T_ELEM_PWT* p = AddP(1, 10, 555, 12, 5);
  p->pWT = w;
  ASSERT_TRUE(InitMRVT2_Data());
  ASSERT_TRUE(StartMRVT_Notify());

  T_MRVT_NOTIFY n{};
  n.IP = m1.Addr();
  n.SN = 0x33000003;
  n.D_TYPE = DEV_TYPE_MRVT1_UDP;
  n.Tm = Tm(2, 9, 30, 0);
  n.ID_CARD = 555;
  n.IS_PASS = 6;
  PostMRVT_Notify(n);
  ASSERT_TRUE(m1.WaitRequests(1, 5000));
  EXPECT_EQ(m1.Requests()[0].Cmd1, 0x0d);
  EXPECT_EQ(m1.Requests()[0].Cmd2, 0x02) << "late";

  n.IP = m2.Addr();
  n.SN = 0x44000004;
  n.D_TYPE = DEV_TYPE_MRVT2_UDP;
  n.ID_CARD = 9999;  // nobody's card
  PostMRVT_Notify(n);
  WaitNotifyHandled();
  EXPECT_TRUE(TryAcquireSRWLockExclusive(&PWT_Lock));
  ReleaseSRWLockExclusive(&PWT_Lock);
  n.ID_CARD = 12;  // the person's fingerprint record
  n.IS_FP = 1;
  n.IS_PASS = 7;
  n.Tm = Tm(2, 18, 0, 0);
  PostMRVT_Notify(n);
  ASSERT_TRUE(m2.WaitRequests(1, 5000));
  EXPECT_EQ(m2.RequestCount(), 1u);
  EXPECT_EQ(m2.Requests()[0].Cmd1, 0x0f);
  EXPECT_EQ(m2.Requests()[0].Cmd2, 0x01) << "on time";
  const std::string log = Logged();
  EXPECT_NE(log.find("Persone: 1   Card: 555   WRS: 5 | 5"), std::string::npos) << log;

  EXPECT_TRUE(StopMRVT_Notify(5000));
  FreeMRVT2_Data();
}

// A person without schedule is logged and the terminal gets nothing.
TEST_F(MrvDataTest, PersonWithoutScheduleGetsNoCommand) {
  sim::Mrvt1Sim m1(0x33000003);
  ASSERT_TRUE(m1.Start());
  AddP(1, 10, 555, 0, 0);
  ASSERT_TRUE(InitMRVT2_Data());
  ASSERT_TRUE(StartMRVT_Notify());
  T_MRVT_NOTIFY n{};
  n.IP = m1.Addr();
  n.SN = 0x33000003;
  n.D_TYPE = DEV_TYPE_MRVT1_UDP;
  n.ID_CARD = 555;
  n.IS_PASS = 6;
  PostMRVT_Notify(n);
  for (int i = 0; i < 2000 && Logged().find("WRS: -") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_NE(Logged().find("Persone: 1   Card: 555   WRS: -"), std::string::npos);
  EXPECT_TRUE(StopMRVT_Notify(5000));
  FreeMRVT2_Data();
  EXPECT_EQ(m1.RequestCount(), 0u);
}

// ---- the lists from the database ----

bool PutSchedule(isc_blob_handle* blob, void* user, std::int32_t) {
  ISC_STATUS_ARRAY st{};
  return isc_put_segment(st, blob, W_SCHHEDULE_SIZE, static_cast<ISC_SCHAR*>(user)) == 0;
}

class MrvDataDb : public MrvDataTest {
 protected:
  void SetUp() override {
    MrvDataTest::SetUp();
    FbTestEngine& fb = FbTestEngine::Get();
    ASSERT_TRUE(fb.Ok()) << fb.Error();
    const std::string db = fb.NewBaseDb("MRV");
    ASSERT_FALSE(db.empty()) << fb.Error();
    std::int32_t v = 0;
    ASSERT_EQ(0, DbSchema_ApplyMain(db.c_str(), "SYSDBA", fb.Password().c_str(), 0, &v)) << DbSchema_LastErr();
    std::strncpy(DB_ConnectString, fb.Remote(db).c_str(), DB_CONNECT_STRING_SIZE - 1);
    ASSERT_TRUE(DB_Connect());
  }
  void TearDown() override {
    DB_Disconnect();
    MrvDataTest::TearDown();
  }
};

// Persons in card order (NULL as 0), schedules with their blobs (a row without name is
// left out), and the links made at the end of the load.
TEST_F(MrvDataDb, LoadMRV_Data) {
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, ID_GROUP, ID_CARD, ID_FP, ID_WT_SCHEDULE) "
                     "VALUES (1, 'A', 10, 900, 3, NULL)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, SURNAME, ID_GROUP, ID_CARD, ID_FP, ID_WT_SCHEDULE) "
                     "VALUES (2, 'B', 10, 100, NULL, 6)"));
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (ID, NAME) VALUES (5, 'Five')"));
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (ID, NAME) VALUES (6, 'Six')"));
  ASSERT_TRUE(DB_Exe("INSERT INTO WT (ID, NAME) VALUES (7, NULL)"));
  W_SCHHEDULE s = Schedule();
  s.Day[0].StartH = 7;
  BYTE img[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(s, img);
  ASSERT_TRUE(DB_WritedBlob("WT", "DATA", 5, PutSchedule, img, 0));
  T_ELEM_PG* g = Group(10, {}, nullptr, 5);

  ASSERT_TRUE(LoadMRV_Data());
  ASSERT_EQ(PWT_List.GetCnt(), 2u);
  auto* first = static_cast<T_ELEM_PWT*>(PWT_List.GetFirst());
  auto* second = static_cast<T_ELEM_PWT*>(static_cast<LIST_ELEM*>(first->pNE));
  EXPECT_EQ(first->ID, 2u) << "ordered by card";
  EXPECT_EQ(first->ID_FP, 0u);
  EXPECT_EQ(second->ID_CARD, 900u);
  EXPECT_EQ(second->ID_WT_SCHEDULE, 0u);
  EXPECT_EQ(WT_List.GetCnt(), 2u);
  T_ELEM_WT* w5 = FindWT(5);
  ASSERT_NE(w5, nullptr);
  EXPECT_EQ(w5->DATA.Day[0].StartH, 7);
  EXPECT_EQ(w5->DATA.LateTol, 300);
  EXPECT_EQ(FindWT(6)->DATA.Day[0].StartH, 0) << "no blob: zeroed schedule";
  EXPECT_EQ(static_cast<T_ELEM_WT*>(g->Data.pE_WT), w5);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(second->pWT), w5) << "the group's schedule";
  EXPECT_EQ(static_cast<T_ELEM_WT*>(first->pWT), FindWT(6));
}

}  // namespace
