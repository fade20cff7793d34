// Test-data group 1, migration 9: a card for every test person and the turnstile passes of
// 1 August to 30 November 2026, generated from each person's schedule and active
// deviations (see migr_test_data.h). Each pass is two event rows of the one ZRG turnstile
// at access object 2: the card request and, a second later, the card-less completion.
#include <algorithm>
#include <cstdio>
#include <map>

#include "migr_test_data.h"
#include "platform/base/msprintf.h"

// Fills a database with a plausible stream of turnstile traffic and can remove it again. Up first
// makes sure that staff, one turnstile and free number ranges are there, then issues the cards and
// reads what deviations cover. A seeded generator per person turns schedule and cover into passes
// in memory; only when all persons are done are these sorted, spread apart and written. Card
// number, cover block and seed all derive from a person's index in the staff list. Deviations must
// be in WTD before Up runs, or the passes ignore them.
C_GROUP_0009_0001_TEST_PASSES Migr_C_GROUP_0009_0001_TEST_PASSES;

namespace {

// Fixed number ranges of the set, used by the checks and by Down.
constexpr std::int32_t CARD_FIRST = TST_CARD_FIRST, CARD_LAST = TST_CARD_LAST;
// A pass takes two numbers, so the range has room for 50 million passes.
constexpr std::int32_t EVNT_FIRST = 1000000000, EVNT_LAST = 1099999999;

enum : std::int32_t { COVER_NONE = 0, COVER_DAY = 1, COVER_TIMED = 2 };
struct G9_COVER {
  std::int32_t Kind = COVER_NONE;
  std::int32_t From = 0, To = 0;  // seconds of the day (timed only)
};

enum : std::int32_t { DIR_IN = 1, DIR_OUT = 2 };
struct G9_PASS {
  std::int64_t T;
  std::int32_t Card;
  std::int32_t Dir;
};

struct TURNSTILE {
  std::int32_t ID_DEV = 0, SN = 0, ID_AO = 0;
};

// Succeeds only with exactly one matching row that yields all three numbers. With several, the
// choice would be arbitrary, so the error reports how many were found.
bool Tst_FindTurnstile(FB_CONN* c, TURNSTILE& t) {
  std::vector<std::string> rows;
  if (!Tst_SelectTexts(c, "SELECT ID_DEV || ';' || SN || ';' || ID_AO FROM DEV_INFO WHERE TYPE = 4 AND SN <> 0 AND "
                          "ID_AO = 2",
                       rows))
    return false;
  if (rows.size() == 1 && std::sscanf(rows[0].c_str(), "%i;%i;%i", &t.ID_DEV, &t.SN, &t.ID_AO) == 3) return true;
  Fb_SetErrTxt(c,
               "Нужен один турникет на объекте 2 «Здание» (DEV_INFO, тип 4), найдено %i: проходы заводятся в базу "
               "стенда",
               int(rows.size()));
  return false;
}

// The set goes only into a database without its events and cards.
bool Tst_CheckEmpty(FB_CONN* c) {
  struct CHECK {
    std::string sql;
    const char* label;
  };
  // The first three checks look at the set's own number ranges. The last finds a test person with
  // a card of any number, which Tst_AddCards would otherwise overwrite; NULL and 0 both count as
  // no card.
  const CHECK checks[] = {
      {ms_format("SELECT CAST(COUNT(*) AS INTEGER) FROM HW_EVNTS_ZRG_UDP WHERE ID_EVNT BETWEEN %i AND %i", EVNT_FIRST,
                 EVNT_LAST),
       "Проходы набора уже есть"},
      {ms_format("SELECT CAST(COUNT(*) AS INTEGER) FROM CARDS WHERE ID_CARD BETWEEN %i AND %i", CARD_FIRST, CARD_LAST),
       "Карты набора уже выданы"},
      {ms_format("SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF WHERE ID_CARD BETWEEN %i AND %i", CARD_FIRST, CARD_LAST),
       "Карты набора уже у сотрудников"},
      {"SELECT CAST(COUNT(*) AS INTEGER) FROM STAFF WHERE COALESCE(ID_CARD, 0) <> 0 AND ID IN (" + Tst_StaffIdSql() +
           ")",
       "У тестовых сотрудников уже есть карты"},
  };
  for (const CHECK& k : checks) {
    std::int32_t n = 0;
    if (!Tst_ReadInt(c, k.sql, &n)) return false;
    if (n) {
      Fb_SetErrTxt(c, "%s (%i): проходы заводятся в базу без них", k.label, n);
      return false;
    }
  }
  return true;
}

bool Tst_AddCards(Tst_Batch& batch, const std::vector<G1_PERSON>& staff, const std::string& user) {
  for (std::size_t i = 0; i < staff.size(); i++) {
    // Up repeats this sum when it generates the passes, so both must walk the staff in the same
    // order.
    const std::string card = Tst_SqlNum(CARD_FIRST + std::int64_t(i));
    const std::string id = Tst_SqlNum(staff[i].ID);
    // Issued on 1 July 2026 from 10:00:00, two minutes apart.
    const std::string t = Tst_SqlNum(Tst_DayTime(-31, 36000 + 120 * int(i)));
    // Staff row and card row go into one Add, so neither is queued without the other. The closing
    // 2 is the number of statements in the text.
    if (!batch.Add("UPDATE STAFF SET ID_CARD = " + card + " WHERE ID = " + id +
                       "; INSERT INTO CARDS (ID_CARD, CREATED_BY, CREATED_T, ID_P, ID_PG, VALID_DATE, DEL_T, DEL_BY, "
                       "DEL_REASON) VALUES (" +
                       card + ", " + user + ", " + t + ", " + id + ", " + Tst_SqlNum(staff[i].ID_GROUP) +
                       ", 0, NULL, 0, 0)",
                   2))
      return false;
  }
  return batch.Flush();
}

// What the active deviations cover per person and day: a whole-day deviation wins over
// timed ones, and of several timed ones the first read.
bool Tst_LoadCovers(FB_CONN* c, const std::vector<G1_PERSON>& staff, std::vector<G9_COVER>& covers) {
  // One flat array with TST_DAYS entries per person: day d of person i is at i * TST_DAYS + d.
  // Tst_GenPasses gets a pointer to its person's first entry.
  covers.assign(staff.size() * TST_DAYS, G9_COVER{});
  std::vector<std::string> rows;
  // A NULL in ACTIVE counts as active, and a NULL in T0 becomes 0, which below means the whole
  // day.
  if (!Tst_SelectTexts(c,
                       "SELECT W.ID_P || ';' || W.D0 || ';' || W.D1 || ';' || COALESCE(W.T0, 0) FROM WTD W WHERE "
                       "W.ID_TYPE IS NOT NULL AND COALESCE(W.ACTIVE, 1) = 1 AND W.ID_P IN (" +
                           Tst_StaffIdSql() + ")",
                       rows))
    return false;
  std::map<std::int32_t, std::size_t> index;
  for (std::size_t i = 0; i < staff.size(); i++) index[staff[i].ID] = i;
  for (const std::string& row : rows) {
    std::int32_t person = 0, t0 = 0;
    long long d0 = 0, d1 = 0;
    if (std::sscanf(row.c_str(), "%i;%lld;%lld;%i", &person, &d0, &d1, &t0) != 4) continue;
    const auto it = index.find(person);
    if (it == index.end()) continue;
    // T0 packs four bytes, from the lowest: start hour, start minute, end hour, end minute. For
    // 09:00 to 10:30 they are 9, 0, 10 and 30, giving From 32400 and To 37800.
    const DWORD t = DWORD(t0);
    for (int d = 0; d < TST_DAYS; d++) {
      const std::int64_t day = Tst_DayDate(d);
      // Both end days belong to the deviation. One that reaches beyond the test days marks just
      // the part inside them.
      if (day < d0 || day > d1) continue;
      G9_COVER& k = covers[it->second * TST_DAYS + std::size_t(d)];
      // Overwrites a timed cover found earlier, while the branch below fills only an empty entry,
      // so a whole day wins in whatever order the rows arrive.
      if (!t) {
        k = {COVER_DAY, 0, 0};
      } else if (k.Kind == COVER_NONE) {
        k = {COVER_TIMED, std::int32_t((t & 0xFF) * 3600 + ((t >> 8) & 0xFF) * 60),
             std::int32_t(((t >> 16) & 0xFF) * 3600 + ((t >> 24) & 0xFF) * 60)};
      }
    }
  }
  return true;
}

// One person's passes over the test days.
void Tst_GenPasses(Tst_Random& g, const W_SCHHEDULE& s, const G9_COVER* covers, std::int32_t card, bool holidayWorker,
                   std::vector<G9_PASS>& passes) {
  const bool flexible = s.Flexible != 0;
  const bool sixDay = !flexible && s.Day[5].DayOff == 0;
  for (int d = 0; d < TST_DAYS; d++) {
    auto add = [&](std::int32_t sec, std::int32_t dir) { passes.push_back({Tst_DayTime(d, sec), card, dir}); };
    const int w = Tst_WeekDay(d);
    const bool holiday = flexible ? d == TST_HOLIDAY : Tst_IsHoliday(s, d);
    // Days count from Monday as 0. A flexible schedule works Monday to Friday apart from
    // TST_HOLIDAY; a fixed one follows its own day table.
    const bool working = flexible ? (w < 5 && !holiday) : (s.Day[w].DayOff == 0 && !holiday);
    if (!working) {
      if (holiday && holidayWorker) {
        // In between 08:45 and 08:59, out between 15:00 and 15:30.
        add(32400 - g.Range(60, 900), DIR_IN);
        add(54000 + g.Range(0, 1800), DIR_OUT);
      } else if (!holiday && !flexible && w == 5 && g.Chance(15)) {
        add(36000 + g.Range(-900, 900), DIR_IN);
        add(50400 + g.Range(-900, 1800), DIR_OUT);
      }
      continue;
    }
    const G9_COVER& cover = covers[d];
    // Leaves before any draw, so a changed deviation also shifts the random sequence of this
    // person's later days. Other persons have their own generators.
    if (cover.Kind == COVER_DAY) continue;
    if (g.Chance(12)) continue;

    std::int32_t start, end, brkFrom = 0, brkTo = 0;
    if (flexible) {
      start = s.FlexStartH * 3600 + s.FlexStartM * 60 + g.Range(0, 180) * 60;
      end = start + s.FlexDaySecs + g.Range(0, 60) * 60;
    } else {
      const W_SCHHEDULE_DAY& e = s.Day[w];
      start = e.StartH * 3600 + e.StartM * 60;
      end = e.EndH * 3600 + e.EndM * 60;
      brkFrom = e.BrkStartH * 3600 + e.BrkStartM * 60;
      brkTo = e.BrkEndH * 3600 + e.BrkEndM * 60;
    }
    // Equal ends, such as 0 and 0, mean that the day has no break.
    const bool hasBreak = !flexible && brkTo > brkFrom;

    // The draw picks a band: 70% come 3 to 25 minutes early, 12% up to 2 minutes early, 10% 1 to 9
    // minutes late and 8% 11 to 75 minutes late. With a start of 09:00 (32400), x = 850 and a
    // second draw of 5 give 32700, or 09:05.
    std::int32_t x = g.Range(0, 999);
    std::int32_t arrival = x < 700   ? start - g.Range(3, 25) * 60
                           : x < 820 ? start - g.Range(0, 2) * 60
                           : x < 920 ? start + g.Range(1, 9) * 60
                                     : start + g.Range(11, 75) * 60;
    x = g.Range(0, 999);
    std::int32_t departure = x < 750   ? end + g.Range(1, 40) * 60
                             : x < 850 ? end
                             : x < 930 ? end - g.Range(1, 9) * 60
                                       : end - g.Range(15, 120) * 60;

    bool absence = false;
    std::int32_t absFrom = 0, absTo = 0;
    if (cover.Kind == COVER_TIMED) {
      const std::int32_t f = cover.From, t = cover.To;
      // Cover over the start of the day delays the arrival, and cover over its end brings the
      // departure forward. What remains can become an absence in between.
      if (f <= start && start < t) {
        arrival = g.Chance(700) ? t + g.Range(0, 8) * 60 : t + g.Range(12, 40) * 60;
      } else if (f < end && end <= t) {
        departure = f - g.Range(0, 8) * 60;
      } else {
        absFrom = f - g.Range(0, 5) * 60;
        absTo = t + g.Range(0, 10) * 60;
        // Exit and return must lie more than ten minutes inside the stay, which also drops a cover
        // outside working hours. A cover from 12:00 to 13:00 gives an exit no earlier than 11:55
        // and a return by 13:10.
        absence = absFrom > arrival + 600 && absTo < departure - 600;
      }
    }
    // Keeps the exit behind the entry when a late arrival meets the end of the day: in at 17:55
    // with a departure of 18:00 becomes out at 18:25. It only raises the departure, so an absence
    // accepted above still fits.
    if (departure < arrival + 1800) departure = arrival + 1800;

    bool breakExit = false;
    std::int32_t brkOut = 0, brkBack = 0;
    // Not combined with an absence, since the two pairs of passes could interleave.
    if (hasBreak && !absence && g.Chance(sixDay ? 400 : 150)) {
      brkOut = brkFrom + g.Range(-3, 3) * 60;
      brkBack = brkTo + g.Range(-5, 12) * 60;
      breakExit = brkOut > arrival + 600 && brkBack < departure - 600;
    }

    const bool noOut = g.Chance(12);
    // At most one end of the day goes unrecorded: the entry can be missing only when the exit is
    // there.
    const bool noIn = !noOut && g.Chance(6);
    // The extra seconds stay below a minute, so they cannot carry an inner pass beyond the arrival
    // or departure, which are over ten minutes away.
    auto pass = [&](std::int32_t sec, std::int32_t dir) { add(sec + g.Range(0, 59), dir); };
    if (!noIn) pass(arrival, DIR_IN);
    if (breakExit) {
      pass(brkOut, DIR_OUT);
      pass(brkBack, DIR_IN);
    }
    if (absence) {
      pass(absFrom, DIR_OUT);
      pass(absTo, DIR_IN);
    }
    if (!noOut) pass(departure, DIR_OUT);
  }
}

// k is the place of the pass in time order, so k = 5 gets event numbers 1000000010 and 1000000011.
// EVNT_TYPE tells the direction in both rows, but with different codes: 1 and 2 in the request, 1
// and 3 in the completion.
std::string Tst_EventSql(const TURNSTILE& ts, const G9_PASS& p, std::int64_t k) {
  const std::string head =
      "INSERT INTO HW_EVNTS_ZRG_UDP (ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, "
      "IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (";
  const std::string dev = Tst_SqlNum(ts.ID_DEV), sn = Tst_SqlNum(ts.SN), obj = Tst_SqlNum(ts.ID_AO);
  const bool in = p.Dir == DIR_IN;
  const std::string request = head + dev + ", " + Tst_SqlNum(p.T) + ", " + sn + ", " + Tst_SqlNum(p.Card) +
                              ", 7, " + (in ? "1" : "2") + ", 0, " + obj + ", '0', '0', " + (in ? "'1'" : "'2'") +
                              ", " + Tst_SqlNum(EVNT_FIRST + 2 * k) + ", '0')";
  const std::string done = head + dev + ", " + Tst_SqlNum(p.T + 1) + ", " + sn + ", 0, 8, " + (in ? "1" : "3") +
                           ", 0, " + obj + ", '0', '0', '3', " + Tst_SqlNum(EVNT_FIRST + 2 * k + 1) + ", '0')";
  return request + "; " + done;
}

}  // namespace

bool C_GROUP_0009_0001_TEST_PASSES::Up(FB_CONN* c) {
  std::vector<G1_PERSON> staff;
  if (!Tst_LoadStaff(c, staff)) return false;
  if (staff.empty()) {
    Fb_SetErrTxt(c, "Нет тестовых сотрудников: сначала миграция 0003");
    return false;
  }
  TURNSTILE ts;
  if (!Tst_FindTurnstile(c, ts) || !Tst_CheckEmpty(c)) return false;
  std::int32_t admin = 0;
  if (!Tst_AdminId(c, &admin)) return false;

  Tst_Batch batch(c, "");
  if (!Tst_AddCards(batch, staff, Tst_UserText(admin))) return false;

  std::vector<G9_COVER> covers;
  if (!Tst_LoadCovers(c, staff, covers)) return false;
  std::vector<G9_PASS> passes;
  for (std::size_t i = 0; i < staff.size(); i++) {
    W_SCHHEDULE s;
    if (!Tst_ReadSchedule(c, staff[i].ID_WT_SCHEDULE, s)) return false;
    // Seeded by list position alone, so a person's draws do not depend on the others. The XOR
    // constant differs from the one used for the deviations, which gives the passes a different
    // seed.
    Tst_Random g(std::uint32_t((i + 1) * 2654435761u) ^ 625341585u);
    const bool holidayWorker = staff[i].Dept == 4 && staff[i].Pos == 0;
    Tst_GenPasses(g, s, &covers[i * TST_DAYS], CARD_FIRST + std::int32_t(i), holidayWorker, passes);
  }
  // Event numbers follow this order. Below, each pass is compared with its already shifted
  // neighbour, so a crowd moves on step by step: times 100, 100, 101 become 100, 102, 104.
  std::sort(passes.begin(), passes.end(),
            [](const G9_PASS& a, const G9_PASS& b) { return a.T != b.T ? a.T < b.T : a.Card < b.Card; });
  // At least two seconds apart: a completion row never meets the next pass.
  for (std::size_t k = 1; k < passes.size(); k++)
    if (passes[k].T < passes[k - 1].T + 2) passes[k].T = passes[k - 1].T + 2;

  for (std::size_t k = 0; k < passes.size(); k++)
    if (!batch.Add(Tst_EventSql(ts, passes[k], std::int64_t(k)), 2)) return false;
  return batch.Flush();
}

// Finds the rows by the fixed number ranges, so it needs no staff list and leaves other cards and
// events alone. The first failing statement stops the rest.
bool C_GROUP_0009_0001_TEST_PASSES::Down(FB_CONN* c) {
  return Tst_Exec(c, ms_format("DELETE FROM HW_EVNTS_ZRG_UDP WHERE ID_EVNT BETWEEN %i AND %i", EVNT_FIRST, EVNT_LAST)) &&
         Tst_Exec(c, ms_format("DELETE FROM CARDS WHERE ID_CARD BETWEEN %i AND %i", CARD_FIRST, CARD_LAST)) &&
         Tst_Exec(c, ms_format("UPDATE STAFF SET ID_CARD = NULL WHERE ID_CARD BETWEEN %i AND %i", CARD_FIRST,
                               CARD_LAST));
}
