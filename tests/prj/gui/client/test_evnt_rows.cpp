// What one pushed event record does to the live views, as the list of row actions the GUI
// thread applies: every family's texts, unanswered polls, bad data, database write
// failures, pre-2000 device clocks, the pending passes (a request completed, refused, or
// completed at once) and unknown devices; the journal's card history and its statements.
// No windows: the pure halves of the monitor and the journal. TZ is pinned (MSK-3).
#include <gtest/gtest.h>

#include <tuple>

#include <cstring>

#include "platform/base/codepage.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/client/cdlg_evnts_pass.h"
#include "prj/gui/client/evnt_rows.h"
#include "prj/hw/inc/dev_info.h"
#include "prj/server/evnt_tables.h"

namespace {

using A = ROW_ACTION;
const EVNT_COLORS kClr{0x0000AA, 0x0000BB, 0x0000CC};
constexpr DWORD kT = 1767258000;  // 01.01.2026 12:00:00 MSK
constexpr std::int64_t kNow = 1767261600;

HW_EVNT_DATA Rec(BYTE type, BYTE group, BYTE evType, DWORD sn = 1001, DWORD idDev = 5) {
  HW_EVNT_DATA r;
  r.D_TYPE = type;
  r.EVNT_GROUP = group;
  r.EVNT_TYPE = evType;
  r.T = kT;
  r.ID_EVNT = 77;
  r.ID_DEV = idDev;
  r.SN = sn;
  return r;
}

bool Name(DWORD card, std::u16string* n) {
  if (card != 0xABCDEF) return false;
  *n = u"Петрова А.Б.";
  return true;
}

class EvntRows : public ::testing::Test {
 protected:
  void SetUp() override {
    DevInfoList.Clear();
    for (C_LIST* l : {&PassRqstList_QX, &PassRqstList_PLX, &PassRqstList_ZRG, &PassRqstList_MRVT}) l->Clear();
    T_DEV_INFO ao;
    ao.iE = 0;
    ao.EDT = 0;
    ao.ID_AO = 3;
    wcsncpy16(ao.NAME, DEV_INFO_NAME_LEN, u"Проходная");
    DevInfoList.AddKeepId(&ao, sizeof ao);
    for (BYTE type = 2; type <= 6; ++type) {
      T_DEV_INFO d;
      d.iE = 5;
      d.EDT = type;
      d.ID_AO = 3;
      wcsncpy16(d.NAME, DEV_INFO_NAME_LEN, u"Турникет 1");
      auto* e = static_cast<T_DEV_INFO*>(DevInfoList.AddKeepId(&d, sizeof d));
      e->pAO_NAME = static_cast<T_DEV_INFO*>(DevInfoList.GetFirst())->NAME;
    }
  }
  void TearDown() override { DevInfoList.Clear(); }

  std::vector<A> Actions(const HW_EVNT_DATA& r) { return EvntRowActions(MakeEvntMsg(r, kNow, Name), kClr); }
};

A Ins(EVNT_LIST l, std::u16string t, DWORD_PTR d = 0) { return {A::INSERT, l, 0, std::move(t), d, 0}; }
A Txt(EVNT_LIST l, int c, std::u16string t) { return {A::SET_TEXT, l, c, std::move(t), 0, 0}; }
A Dat(EVNT_LIST l, DWORD_PTR d) { return {A::SET_DATA, l, 0, {}, d, 0}; }
A Pop(int c, std::u16string t) { return {A::POPUP_TEXT, EVNT_LIST_ALL, c, std::move(t), 0, 0}; }
A Show() { return {A::POPUP_SHOW, EVNT_LIST_ALL, 0, {}, 0, 0}; }
A Cap(EVNT_LIST l) { return {A::CAP, l, 0, {}, 0, 0}; }
A Mark(const void* p, std::u16string t, DWORD_PTR d) {
  return {A::MARK, EVNT_LIST_PASS, 5, std::move(t), d, reinterpret_cast<DWORD_PTR>(p)};
}
const std::vector<A> kCaps{Cap(EVNT_LIST_ALL), Cap(EVNT_LIST_PASS), Cap(EVNT_LIST_STATE)};
std::vector<A> Cat(std::vector<A> a, const std::vector<A>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::u16string TypeTxt(BYTE type, BYTE g, BYTE t) { return GetEvntType(type, g, t)->Txt; }

// Every family's event and group texts, with the replacements the families have: the door
// sensor's state, a ZRG reader's pass kind, a terminal's card read; a type without a table
// has none.
TEST_F(EvntRows, FamilyTexts) {
  struct CASE {
    BYTE type, group, evType, state, isPass;
    std::u16string evnt, grp;
  } cases[] = {
      {2, 5, 1, 2, 0, u"дверь открыта", u"Датчик двери"},
      {2, 5, 1, 9, 0, u"состояние двери не определено", u"Датчик двери"},
      {2, 1, 1, 0, 0, TypeTxt(2, 1, 1), u"Журнал событий"},
      {3, 8, 1, 1, 0, u"дверь закрыта", u"Информирование о состоянии двери"},
      {3, 6, 1, 0, 0, TypeTxt(3, 6, 1), u"Считыватели"},
      {4, 7, 1, 0, 2, u"запрос на выход", u"Считыватели"},
      {4, 8, 1, 0, 0, TypeTxt(4, 8, 1), u"Информирование о состоянии прохода"},
      {5, 6, 1, 0, 0, u"Получен номер бесконтактного идентификатора", u"Считыватели"},
      {6, 6, 1, 0, 0, u"Получен номер бесконтактного идентификатора", u"Считыватели"},
      {6, 7, 1, 0, 0, TypeTxt(6, 7, 1), u"Управление режимами работы контроллера"},
  };
  for (const CASE& c : cases) {
    HW_EVNT_DATA r = Rec(c.type, c.group, c.evType);
    r.EVNT_STATE = c.state;
    r.IS_PASS = c.isPass;
    const EVNT_MSG m = MakeEvntMsg(r, kNow, nullptr);
    EXPECT_EQ(m.Evnt, c.evnt) << int(c.type) << "/" << int(c.group);
    EXPECT_EQ(m.Group, c.grp) << int(c.type) << "/" << int(c.group);
    EXPECT_EQ(m.AP, u"Турникет 1");
    EXPECT_EQ(m.AO, u"Проходная");
    EXPECT_FALSE(m.bUnknown);
  }
  const EVNT_MSG eth = MakeEvntMsg(Rec(7, 1, 1), kNow, nullptr);
  EXPECT_FALSE(eth.bHasEvnt || eth.bHasGroup);
  EXPECT_TRUE(eth.bUnknown);
  EXPECT_EQ(eth.AP, u"ETH_UDP");
}

// A plain event: one all-events row with its columns, nothing else.
TEST_F(EvntRows, PlainEventIsOneRow) {
  HW_EVNT_DATA r = Rec(3, 1, 1);
  r.ID_CARD = 4242;
  const std::vector<A> want = Cat(kCaps, {Ins(EVNT_LIST_ALL, u"01.01.2026 12:00:00"), Txt(EVNT_LIST_ALL, 3, u"4242"),
                                          Txt(EVNT_LIST_ALL, 4, TypeTxt(3, 1, 1)), Txt(EVNT_LIST_ALL, 5, u"Журнал событий"),
                                          Txt(EVNT_LIST_ALL, 1, u"0000001001"), Txt(EVNT_LIST_ALL, 2, u"Турникет 1")});
  EXPECT_EQ(Actions(r), want);
}

// An unanswered poll: the popup, the workstation's time (not the device's) in both lists,
// the fault colour only in all events, no card column; nothing more.
TEST_F(EvntRows, NoReplyShowsNowInBothLists) {
  HW_EVNT_DATA r = Rec(2, 0, 0);
  r.IS_NO_REPLY = 1;
  r.ID_CARD = 99;
  const std::u16string now = u"01.01.2026 13:00:00";
  std::vector<A> want{Pop(IDC_WARN_AP, u"Турникет 1"), Pop(IDC_WARN_AO, u"Проходная"),
                      Pop(IDC_WARN_EVNT, u"Нет ответа от устройства"), Show()};
  want = Cat(want, kCaps);
  for (EVNT_LIST l : {EVNT_LIST_ALL, EVNT_LIST_STATE})
    want = Cat(want, {Ins(l, now, l == EVNT_LIST_ALL ? kClr.HwErr : 0), Txt(l, 4, u"Нет ответа от устройства"),
                      Txt(l, 5, u"Ошибка обмена данными с устройством"), Txt(l, 1, u"0000001001"),
                      Txt(l, 2, u"Турникет 1")});
  EXPECT_EQ(Actions(r), want);
}

// Group 0 with a type: bad data, shown as a device-state event with the popup. Group 0
// type 0: no row at all (a reload is still asked for an unknown device).
TEST_F(EvntRows, BadDataAndDroppedRecords) {
  const std::vector<A> bad = Actions(Rec(4, 0, 3));
  const std::u16string t = u"01.01.2026 12:00:00";
  std::vector<A> want{Pop(IDC_WARN_AP, u"Турникет 1"), Pop(IDC_WARN_AO, u"Проходная"),
                      Pop(IDC_WARN_EVNT, u"Неправильные данные от устройства"), Show()};
  want = Cat(want, kCaps);
  want = Cat(want, {Ins(EVNT_LIST_ALL, t), Dat(EVNT_LIST_ALL, kClr.HwErr), Ins(EVNT_LIST_STATE, t)});
  for (EVNT_LIST l : {EVNT_LIST_ALL, EVNT_LIST_STATE})
    want = Cat(want, {Txt(l, 4, u"Неправильные данные от устройства"), Txt(l, 1, u"0000001001"),
                      Txt(l, 2, u"Турникет 1")});
  EXPECT_EQ(bad, want);

  const EVNT_MSG none = MakeEvntMsg(Rec(4, 0, 0, 1001, 404), kNow, nullptr);
  EXPECT_TRUE(none.bDrop);
  EXPECT_TRUE(none.bUnknown);
  EXPECT_EQ(none.AP, u"ZRG_UDP");
  EXPECT_TRUE(EvntRowActions(none, kClr).empty());
}

// A record the database did not take: the popup, the event's row, and above it the error
// row without columns.
TEST_F(EvntRows, DbErrorRowOnTop) {
  HW_EVNT_DATA r = Rec(3, 1, 1);
  r.IS_DB_ERR = 1;
  const std::vector<A> a = Actions(r);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a[3], Show());
  EXPECT_EQ(a.back(), Ins(EVNT_LIST_ALL, u"Ошибка записи данных в БД"));
  EXPECT_EQ(std::count_if(a.begin(), a.end(), [](const A& x) { return x.Kind == A::INSERT; }), 2);
}

// A device clock before 2000 wins over the state colour.
TEST_F(EvntRows, Before2000Colour) {
  HW_EVNT_DATA r = Rec(3, 3, 1);
  r.T = 946630800;  // 31.12.1999 12:00:00 MSK
  r.IS_HW_STATE = 1;
  std::vector<A> data;
  for (const A& x : Actions(r))
    if (x.Kind == A::SET_DATA && x.List == EVNT_LIST_ALL) data.push_back(x);
  EXPECT_EQ(data, (std::vector<A>{Dat(EVNT_LIST_ALL, kClr.HwErr), Dat(EVNT_LIST_ALL, kClr.HwErr1)}));
  EXPECT_TRUE(EvntBefore2000(946673999));   // 31.12.1999 23:59:59 MSK
  EXPECT_FALSE(EvntBefore2000(946674000));  // 01.01.2000 00:00:00 MSK
  // The time text gives the same answer with its one conversion.
  for (auto [t, before, text] : std::initializer_list<std::tuple<std::int64_t, bool, const char16_t*>>{
           {946673999, true, u"31.12.1999 23:59:59"}, {946674000, false, u"01.01.2000 00:00:00"},
           {0, true, u"01.01.1970 03:00:00"}, {1772690402, false, u"05.03.2026 09:00:02"}}) {
    bool b = !before;
    EXPECT_EQ(EvntTimeTxt(t, &b), text);
    EXPECT_EQ(b, before) << t;
    EXPECT_EQ(EvntTimeTxt(t), text);
  }
}

// Numbers as the rows' printf forms wrote them: "%010u", "%10u", "%05u", "%u".
TEST(EvntRowsText, Decimals) {
  for (auto [v, width, pad, text] : std::initializer_list<std::tuple<std::uint32_t, int, char16_t, const char16_t*>>{
           {0, 0, u'0', u"0"}, {7, 5, u'0', u"00007"}, {4294967295u, 10, u'0', u"4294967295"},
           {100, 10, u' ', u"       100"}, {123456, 3, u'0', u"123456"}, {3000001, 10, u'0', u"0003000001"}}) {
    std::u16string s = u"x";
    AppendDec(s, v, width, pad);
    EXPECT_EQ(s, std::u16string(u"x") + text);
  }
}

std::vector<A> PassActions(const std::vector<A>& a) {
  std::vector<A> v;
  for (const A& x : a)
    if (x.List == EVNT_LIST_PASS && x.Kind != A::CAP) v.push_back(x);
  return v;
}

// A ZRG card read at the entry reader: a pass row waiting with the holder's name; the
// authorised passage that follows (no card) completes it; a later one finds nothing.
TEST_F(EvntRows, ZrgRequestThenPass) {
  HW_EVNT_DATA rq = Rec(4, 7, 1);
  rq.IS_PASS = 1;
  rq.ID_CARD = 0xABCDEF;
  const std::vector<A> a = PassActions(Actions(rq));
  T_PASS_RQST* p = FindPassRqst(PassRqstList_ZRG, 1001);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Rec.ID_CARD, 0xABCDEFu);
  const std::vector<A> want{Ins(EVNT_LIST_PASS, u"01.01.2026 12:00:00"), Txt(EVNT_LIST_PASS, 1, u"Турникет 1"),
                            Txt(EVNT_LIST_PASS, 2, u"11259375"),          Txt(EVNT_LIST_PASS, 4, u"запрос на вход"),
                            Txt(EVNT_LIST_PASS, 3, u"Петрова А.Б."),      Dat(EVNT_LIST_PASS, reinterpret_cast<DWORD_PTR>(p)),
                            {A::POST_RELOAD, EVNT_LIST_PASS, 0, {}, 1, 0}};
  EXPECT_EQ(a, want);

  HW_EVNT_DATA done = Rec(4, 8, 1);
  done.IS_PASS = 3;
  EXPECT_EQ(PassActions(Actions(done)), std::vector<A>{Mark(p, u"вход", 0)});
  // A second card of the same device reuses its one element.
  rq.ID_CARD = 555;
  rq.IS_PASS = 2;
  PassActions(Actions(rq));
  EXPECT_EQ(FindPassRqst(PassRqstList_ZRG, 1001), p);
  EXPECT_EQ(p->Rec.ID_CARD, 555u);
  EXPECT_EQ(PassActions(Actions(done)), std::vector<A>{Mark(p, u"выход", 0)});
}

// An unauthorised passage after a request: the row refused, the all-events row on the
// refusal colour, the popup with the request's card. Without a request: the popup's place
// is written, but it is not shown and no row changes.
TEST_F(EvntRows, RefusedPassRaisesThePopup) {
  HW_EVNT_DATA na = Rec(3, 10, 2);
  na.IS_NA_PASS = 1;
  const std::vector<A> lone = Actions(na);
  EXPECT_EQ(std::count(lone.begin(), lone.end(), Show()), 0);
  EXPECT_TRUE(PassActions(lone).empty());
  EXPECT_NE(std::find(lone.begin(), lone.end(), Pop(IDC_WARN_AP, u"Турникет 1")), lone.end());

  HW_EVNT_DATA rq = Rec(3, 6, 1);
  rq.IS_PASS = 1;
  rq.ID_CARD = 100;
  Actions(rq);
  T_PASS_RQST* p = FindPassRqst(PassRqstList_PLX, 1001);
  ASSERT_NE(p, nullptr);
  const std::vector<A> a = Actions(na);
  const std::vector<A> popup{Pop(IDC_WARN_AP, u"Турникет 1"), Pop(IDC_WARN_AO, u"Проходная"), Pop(IDC_WARN_CARD, u"100"),
                             Pop(IDC_WARN_EVNT, u"Несанкционированный проход"), Show()};
  EXPECT_NE(std::search(a.begin(), a.end(), popup.begin(), popup.end()), a.end());
  EXPECT_EQ(PassActions(a), std::vector<A>{Mark(p, u"доступ запрещен", PASS_ROW_REFUSED)});
  EXPECT_NE(std::find(a.begin(), a.end(), Dat(EVNT_LIST_ALL, kClr.NaPass)), a.end());
}

// A controller without a door sensor completes the pass at once; a terminal's pass too.
TEST_F(EvntRows, PassCompletedAtOnce) {
  HW_EVNT_DATA r = Rec(2, 10, 1);
  r.IS_PASS = 6;
  r.ID_CARD = 7;
  const std::vector<A> a = PassActions(Actions(r));
  ASSERT_GE(a.size(), 5u);
  EXPECT_EQ(a[3], Txt(EVNT_LIST_PASS, 4, u"запрос на вход"));
  EXPECT_EQ(a[4], Txt(EVNT_LIST_PASS, 5, u"вход"));
  r.D_TYPE = 6;
  r.IS_PASS = 7;
  const std::vector<A> m = PassActions(Actions(r));
  EXPECT_EQ(m[4], Txt(EVNT_LIST_PASS, 5, u"выход"));
  EXPECT_NE(FindPassRqst(PassRqstList_MRVT, 1001), nullptr);
}

// The pass view's debounce: the rest of 3000 ms since the last reload, counted on an
// unsigned tick difference (a wrapped tick counter included), else 10 ms.
TEST(PassReload, Delay) {
  EXPECT_EQ(PassReloadDelay(10000, 9000), 2000u);
  EXPECT_EQ(PassReloadDelay(10000, 7000), 10u);
  EXPECT_EQ(PassReloadDelay(10000, 0), 10u);
  EXPECT_EQ(PassReloadDelay(0x100000100ull, 0xFFFFFF00ull), 2488u);  // 512 ms across the wrap
}

// The card history of the journal: card 100 held by A from t-10 days to t-1 day, then by B
// from t-1 day on: at t the holder is B; before A's assignment nobody; a visitor's card none.
TEST(CardOwner, LatestAssignmentThatCoversTheTime) {
  const std::uint64_t t = 1767258000, day = 86400;
  CardOwners = {{50, t - 20 * day, 0, u"C."}, {100, t - day, 0, u"B."}, {100, t - 10 * day, t - day, u"A."}};
  std::stable_sort(CardOwners.begin(), CardOwners.end(), [](const _T_CARD_OWNER& a, const _T_CARD_OWNER& b) {
    return a.ID_CARD != b.ID_CARD ? a.ID_CARD < b.ID_CARD : a.CREATED_T < b.CREATED_T;
  });
  struct CASE {
    DWORD card;
    std::uint64_t at;
    const char16_t* who;
  } cases[] = {{100, t, u"B."}, {100, t - 2 * day, u"A."}, {100, t - day, u"B."}, {100, t - 11 * day, nullptr},
               {50, t, u"C."},  {77, t, nullptr}};
  for (const CASE& c : cases) {
    const std::u16string* n = FindCardOwner(c.card, c.at);
    if (!c.who) {
      EXPECT_EQ(n, nullptr) << c.card << " " << c.at;
    } else {
      EXPECT_EQ(n ? *n : u"<none>", c.who) << c.card << " " << c.at;
    }
  }
  CardOwners.clear();
}

// The journal's statements: numbers bound, the day's end excluded, the selector's
// condition, the serial number only where it applies.
TEST(JournalSql, Selectors) {
  // The six device types in one statement.
  const JOURNAL_SQL all = JournalSelectHW(JOURNAL_ALL, 1000, 87400, 0);
  EXPECT_NE(all.Text.find("FROM HW_EVNTS t WHERE (T >= ?) and (T < ?) and (t.D_TYPE IN (1, 2, 3, 4, 5, 6)) ORDER BY "
                          "t.D_TYPE, t.SN, t.T, t.ID_EVNT"),
            std::string::npos)
      << all.Text;
  ASSERT_EQ(all.Params.size(), 2u);
  EXPECT_EQ(all.Params[0].Bytes.Val_64, 1000u);
  EXPECT_EQ(all.Params[1].Bytes.Val_64, 87400u);

  // With a serial number, each type through its own sub-select, one after the other.
  const JOURNAL_SQL state = JournalSelectHW(JOURNAL_STATE, 0, 1, 123);
  for (int type = 1; type <= 6; ++type)
    EXPECT_NE(state.Text.find("FROM (SELECT * FROM HW_EVNTS WHERE D_TYPE = " + std::to_string(type) +
                              ") t WHERE (T >= ?) and (T < ?) and (IS_PASS = 0) AND (IS_NA_PASS = 0) AND (t.SN = ?)"),
              std::string::npos)
        << state.Text;
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = state.Text.find(what); at != std::string::npos; at = state.Text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(" union all "), 5u) << state.Text;
  EXPECT_EQ(count("union "), 5u) << "a plain union would drop equal rows: " << state.Text;
  EXPECT_EQ(state.Text.find("ORDER BY"), std::string::npos);
  ASSERT_EQ(state.Params.size(), 18u);
  for (std::size_t i = 2; i < state.Params.size(); i += 3) {
    EXPECT_EQ(state.Params[i].Type, DB_TBL_FIELD_TYPE_32);
    EXPECT_EQ(state.Params[i].Bytes.Val_32, 123);
  }

  const JOURNAL_SQL pass = JournalSelectPass(5, 6);
  EXPECT_EQ(pass.Params.size(), 12u);
  for (int type = 1; type <= 6; ++type)
    EXPECT_NE(pass.Text.find("select " + std::to_string(type) + " as D_TYPE"), std::string::npos) << type;
  EXPECT_NE(pass.Text.find("WHERE (T >= ?) and (T < ?) and (IS_PASS != 0) "), std::string::npos);
  EXPECT_NE(pass.Text.find("ORDER BY D_TYPE, t.SN, T, ID_EVNT ASCENDING"), std::string::npos);
  EXPECT_EQ(pass.Text.find_first_of("'"), std::string::npos) << "no literal text in the statement";
  // The names come from the map read once per display, not from a join per row.
  for (const JOURNAL_SQL* q : {&all, &state, &pass}) EXPECT_EQ(q->Text.find("JOIN"), std::string::npos) << q->Text;
}

// The export's file name.
TEST(JournalCsv, FileName) {
  EXPECT_EQ(JournalCsvName(u"/d/r.csv"), u"/d/r.csv");
  EXPECT_EQ(JournalCsvName(u"/d/r.txt"), u"/d/r.csv");
  EXPECT_EQ(JournalCsvName(u"/d/r."), u"/d/r.csv");
  EXPECT_EQ(JournalCsvName(u"/d/report"), u"/d/report.csv");
  EXPECT_EQ(JournalCsvName(u"/d/r.CSV"), u"/d/r.csv");
}

}  // namespace
