// Deviation store against a real engine: a change and its history row in one statement,
// bound texts stored whole and cut where the columns end, the period loads by persons,
// groups and everyone in slices, the effective schedule, and the lists' order.
#include "wt_db_test_support.h"
#include "wt_dates.h"
#include "wtd_store.h"

using namespace wtdbtest;

namespace {

class WtdStore : public WtDbTest {
 protected:
  void SetUp() override {
    WtDbTest::SetUp();
    if (HasFatalFailure()) return;
    sched_ = AddSchedule("5/2");
    group_ = AddGroup("Склад", sched_);
    anna_ = AddPerson(group_, "Петрова", "Анна", "Сергеевна");
    type_ = Int("SELECT CAST(ID AS INTEGER) FROM WTD_TYPE WHERE TAG = 'VACATION'");
  }
  static std::int64_t Mar(int d) { return WT_MakeDate(d, 3, 2025); }
  T_WTD_DOC Doc(std::int32_t person, int d0, int d1) const {
    T_WTD_DOC d;
    d.ID_P = person;
    d.D0 = Mar(d0);
    d.D1 = Mar(d1);
    d.ID_TYPE = type_;
    return d;
  }
  std::int32_t LastId() { return Int("SELECT CAST(MAX(ID) AS INTEGER) FROM WTD"); }
  std::string Ids(const std::vector<T_WTD_DOC>& list) {
    std::string s;
    for (const T_WTD_DOC& d : list) s += (s.empty() ? "" : ",") + std::to_string(d.ID);
    return s;
  }

  std::int32_t sched_ = 0, group_ = 0, anna_ = 0, type_ = 0;
};

}  // namespace

// Insert, update and delete each write the row and a history copy of it as it became; the
// author is CurrUserID (NULL when nobody is logged in); an update leaves ID_P and ACTIVE.
TEST_F(WtdStore, ChangesWriteTheRowAndItsHistoryTogether) {
  CurrUserID = 5;
  T_WTD_DOC d = Doc(anna_, 10, 12);
  d.T0 = WTD_PackTime(9, 0, 13, 30);
  d.DOC_NUM = std::u16string(40, u'№');
  d.NOTE = u"за свой счёт, д'Артаньян " + std::u16string(231, u'ж');  // 256 characters
  ASSERT_EQ(d.NOTE.size(), 256u);
  ASSERT_TRUE(WTD_Save(d));
  const std::int32_t id = LastId();
  EXPECT_EQ(Row(Cols({"ID_P", "T0", "T1", "ID_TYPE", "CHAR_LENGTH(DOC_NUM)", "DOC_T", "ACTIVE", "CREATED_BY",
                      "CHANGED_BY", "CHANGED_T"}),
                "WTD WHERE ID = " + std::to_string(id)),
            std::to_string(anna_) + "|" + std::to_string(std::int32_t(d.T0)) + "|0|" + std::to_string(type_) +
                "|32|NULL|1|5|NULL|NULL");
  EXPECT_EQ(Row("NOTE", "WTD WHERE ID = " + std::to_string(id)), Utf8FromUtf16(d.NOTE));

  std::vector<T_WTD_HIST> h;
  ASSERT_TRUE(WTD_Hist_Load(id, h));
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].ACTION, WT_HIST_CREATED);
  EXPECT_EQ(h[0].USER_ID, 5);
  EXPECT_EQ(h[0].Doc.ID, id);
  EXPECT_EQ(h[0].Doc.DOC_NUM, std::u16string(32, u'№'));
  EXPECT_EQ(h[0].Doc.NOTE, d.NOTE);
  EXPECT_EQ(h[0].Doc.T0, d.T0);

  // The update: whatever the record says, the person and the active flag stay as stored.
  CurrUserID = 0;
  T_WTD_DOC e = d;
  e.ID = id;
  e.ID_P = anna_ + 1000;
  e.ACTIVE = false;
  e.D1 = Mar(14);
  e.DOC_NUM.clear();
  e.NOTE = u"O'Neil";
  e.DOC_T = Mar(1);
  ASSERT_TRUE(WTD_Save(e));
  EXPECT_EQ(Row(Cols({"ID_P", "ACTIVE", "DOC_NUM", "NOTE", "CREATED_BY", "CHANGED_BY"}),
                "WTD WHERE ID = " + std::to_string(id)),
            std::to_string(anna_) + "|1|NULL|O'Neil|5|NULL");
  EXPECT_GT(Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE CHANGED_T > 1700000000"), 0);

  // Deleting twice: ACTIVE 0 and an action-3 row each time.
  CurrUserID = 7;
  ASSERT_TRUE(WTD_Delete(e));
  ASSERT_TRUE(WTD_Delete(e));
  EXPECT_EQ(Row(Cols({"ACTIVE", "CHANGED_BY"}), "WTD WHERE ID = " + std::to_string(id)), "0|7");
  ASSERT_TRUE(WTD_Hist_Load(id, h));
  std::string actions;
  for (const T_WTD_HIST& x : h) actions += std::to_string(x.ACTION) + "/" + std::to_string(x.USER_ID) + " ";
  EXPECT_EQ(actions, "1/5 2/0 3/7 3/7 ");
  EXPECT_EQ(h[1].Doc.D1, Mar(14));
  EXPECT_EQ(h[1].Doc.DOC_T, Mar(1));
  EXPECT_TRUE(h[1].Doc.DOC_NUM.empty());
  EXPECT_FALSE(h[2].Doc.ACTIVE);

  ASSERT_TRUE(WTD_Hist_Load(0, h));
  EXPECT_TRUE(h.empty());
}

// A failed save writes neither the row nor its history (one statement, one transaction).
TEST_F(WtdStore, AFailedSaveLeavesNothing) {
  T_WTD_DOC d = Doc(anna_, 10, 12);
  d.ID_TYPE = 0x7FFFFFFF;
  ASSERT_TRUE(Sql("ALTER TABLE WTD ADD CONSTRAINT CHK_TEST CHECK (ID_TYPE < 1000)"));
  EXPECT_FALSE(WTD_Save(d));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD"));
  EXPECT_EQ(0, Int("SELECT CAST(COUNT(*) AS INTEGER) FROM WTD_HIST"));
}

// The period touches a deviation when the ranges meet, ends included; rows without a type
// never load, ACTIVE NULL is active, deleted ones only when asked for.
TEST_F(WtdStore, PeriodLoadsTouchingDeviationsOnly) {
  ASSERT_TRUE(WTD_Save(Doc(anna_, 10, 12)));
  const std::int32_t kept = LastId();
  ASSERT_TRUE(WTD_Save(Doc(anna_, 15, 15)));
  const std::int32_t nullActive = LastId();
  ASSERT_TRUE(Sql("UPDATE WTD SET ACTIVE = NULL WHERE ID = " + std::to_string(nullActive)));
  T_WTD_DOC del = Doc(anna_, 11, 11);
  ASSERT_TRUE(WTD_Save(del));
  del.ID = LastId();
  ASSERT_TRUE(WTD_Delete(del));
  ASSERT_TRUE(Sql("INSERT INTO WTD (ID_P, D0, D1, T0, T1) VALUES (" + std::to_string(anna_) + ", " +
                  std::to_string(Mar(10)) + ", " + std::to_string(Mar(20)) + ", 0, 0)"));  // no type

  const std::vector<DWORD> who = {DWORD(anna_)};
  struct CASE {
    int from, to;
    bool withDeleted;
    std::string ids;
  } cases[] = {
      {12, 20, false, std::to_string(kept) + "," + std::to_string(nullActive)},
      {1, 10, false, std::to_string(kept)},
      {13, 14, false, ""},
      {13, 20, false, std::to_string(nullActive)},
      {1, 31, true, std::to_string(kept) + "," + std::to_string(del.ID) + "," + std::to_string(nullActive)},
  };
  for (const CASE& c : cases) {
    std::vector<T_WTD_DOC> out;
    ASSERT_TRUE(WTD_Load(WTD_SCOPE_PERSONS, who, Mar(c.from), Mar(c.to), c.withDeleted, out));
    EXPECT_EQ(Ids(out), c.ids) << c.from << "-" << c.to;
    for (const T_WTD_DOC& d : out) EXPECT_EQ(d.ACTIVE, d.ID != del.ID);
  }
  std::vector<T_WTD_DOC> out(3);
  EXPECT_TRUE(WTD_Load(WTD_SCOPE_PERSONS, {}, Mar(1), Mar(31), true, out));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(WTD_Load(WTD_SCOPE_GROUPS, {}, Mar(1), Mar(31), true, out));
  EXPECT_TRUE(out.empty());
}

// The loaded record carries the person's names, group and effective schedule: none while
// the group has no schedule, even with the person's own; else the person's own or the
// group's. Deviations of persons missing from STAFF are not loaded.
TEST_F(WtdStore, LoadsCarryTheEffectiveSchedule) {
  const std::int32_t own = AddSchedule("свой");
  const std::int32_t bare = AddGroup("Без графика", 0);
  const std::int32_t withOwn = AddPerson(group_, "Сидоров", "Пётр", "Ильич", own);
  const std::int32_t inBare = AddPerson(bare, "Кузнецов", "Олег", "", own);
  for (std::int32_t p : {anna_, withOwn, inBare}) ASSERT_TRUE(WTD_Save(Doc(p, 3, 4)));
  ASSERT_TRUE(WTD_Save(Doc(anna_ + 999, 3, 4)));  // nobody

  std::vector<T_WTD_DOC> out;
  ASSERT_TRUE(WTD_Load(WTD_SCOPE_ALL, {}, Mar(1), Mar(31), false, out));
  ASSERT_EQ(out.size(), 3u);
  std::string seen;
  for (const T_WTD_DOC& d : out)
    seen += Utf8FromUtf16(d.SURNAME) + ":" + std::to_string(d.ID_GROUP == bare ? -1 : d.ID_GROUP == group_) + ":" +
            std::to_string(d.ID_WT_SCHEDULE) + " ";
  EXPECT_EQ(seen, "Кузнецов:-1:0 Петрова:1:" + std::to_string(sched_) + " Сидоров:1:" + std::to_string(own) + " ");

  ASSERT_TRUE(WTD_Load(WTD_SCOPE_GROUPS, {DWORD(bare)}, Mar(1), Mar(31), false, out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ID_P, inBare);
  EXPECT_EQ(out[0].PATRONYMIC, u"");

  std::vector<T_WTD_DOC> persons;
  ASSERT_TRUE(WT_LoadPersons(WTD_SCOPE_GROUPS, {DWORD(group_)}, persons));
  ASSERT_EQ(persons.size(), 2u);
  EXPECT_EQ(persons[0].ID_P, anna_);
  EXPECT_EQ(persons[1].ID_WT_SCHEDULE, own);
  EXPECT_EQ(persons[1].ID, 0);

  T_WTD_DOC one;
  one.NOTE = u"keep";
  ASSERT_TRUE(WTD_LoadPersone(inBare, one));
  EXPECT_EQ(one.SURNAME, u"Кузнецов");
  EXPECT_EQ(one.ID_WT_SCHEDULE, 0);
  EXPECT_EQ(one.NOTE, u"keep");
  EXPECT_FALSE(WTD_LoadPersone(anna_ + 999, one));
  EXPECT_EQ(one.ID_P, 0);
}

// 1001 person IDs go in three slices; every slice's rows arrive in one sorted list.
TEST_F(WtdStore, LongIdListsAreSentInSlices) {
  std::vector<DWORD> ids(1001);
  for (std::size_t i = 0; i < ids.size(); i++) ids[i] = DWORD(900000 + i);  // nobody
  const std::int32_t a = AddPerson(group_, "Аксёнов");
  const std::int32_t b = AddPerson(group_, "Быков");
  const std::int32_t c = AddPerson(group_, "Вяземский");
  ids[0] = DWORD(c);
  ids[500] = DWORD(b);
  ids[1000] = DWORD(a);
  for (std::int32_t p : {a, b, c}) ASSERT_TRUE(WTD_Save(Doc(p, 3, 4)));
  std::vector<T_WTD_DOC> out;
  ASSERT_TRUE(WTD_Load(WTD_SCOPE_PERSONS, ids, Mar(1), Mar(31), false, out));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ID_P, a);
  EXPECT_EQ(out[1].ID_P, b);
  EXPECT_EQ(out[2].ID_P, c);
  std::vector<T_WTD_DOC> persons;
  ASSERT_TRUE(WT_LoadPersons(WTD_SCOPE_PERSONS, ids, persons));
  EXPECT_EQ(persons.size(), 3u);
}

// Overlaps: the person's other active deviations on the days; a stored one never lists
// itself, a new one lists every touching deviation.
TEST_F(WtdStore, OverlapsLeaveOutTheDeviationItself) {
  ASSERT_TRUE(WTD_Save(Doc(anna_, 1, 10)));
  const std::int32_t first = LastId();
  ASSERT_TRUE(WTD_Save(Doc(anna_, 10, 20)));
  const std::int32_t second = LastId();
  T_WTD_DOC gone = Doc(anna_, 5, 6);
  ASSERT_TRUE(WTD_Save(gone));
  gone.ID = LastId();
  ASSERT_TRUE(WTD_Delete(gone));
  const std::int32_t other = AddPerson(group_, "Чужой");
  ASSERT_TRUE(WTD_Save(Doc(other, 1, 31)));

  T_WTD_DOC stored = Doc(anna_, 1, 10);
  stored.ID = first;
  std::vector<T_WTD_DOC> out;
  ASSERT_TRUE(WTD_LoadOverlaps(stored, out));
  EXPECT_EQ(Ids(out), std::to_string(second));
  ASSERT_TRUE(WTD_LoadOverlaps(Doc(anna_, 6, 12), out));
  EXPECT_EQ(Ids(out), std::to_string(first) + "," + std::to_string(second));
}

// Deviation order: names with Latin letters case-blind (Cyrillic by code, so a capital
// comes before every small letter), then person, first day, ID.
TEST(WtdOrder, NamesThenPersonDayAndId) {
  auto doc = [](const char16_t* surname, std::int32_t person, std::int64_t d0, std::int32_t id) {
    T_WTD_DOC d;
    d.SURNAME = surname;
    d.ID_P = person;
    d.D0 = d0;
    d.ID = id;
    return d;
  };
  std::vector<T_WTD_DOC> list = {doc(u"smith", 2, 5, 1), doc(u"Smith", 1, 9, 2), doc(u"SMITH", 1, 5, 4),
                                 doc(u"Smith", 1, 5, 3), doc(u"яков", 1, 1, 5),  doc(u"Яков", 9, 1, 6),
                                 doc(u"Smitha", 0, 0, 7)};
  std::sort(list.begin(), list.end(), WTD_DocLess);
  std::string ids;
  for (const T_WTD_DOC& d : list) ids += std::to_string(d.ID);
  EXPECT_EQ(ids, "3421765");
  EXPECT_EQ(WTD_NameCmp(doc(u"Smith", 0, 0, 0), doc(u"sMITH", 0, 0, 0)), 0);
  EXPECT_LT(WTD_NameCmp(doc(u"Я", 0, 0, 0), doc(u"а", 0, 0, 0)), 0);
  EXPECT_TRUE(WTD_PersonLess(doc(u"Smith", 1, 9, 0), doc(u"smith", 2, 1, 0)));
}
