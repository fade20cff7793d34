// Test-data group 1, migration 8: the test persons' deviations of 1 August to 30 November
// 2026 with their history rows (see migr_test_data.h). Planned in memory with one seeded
// generator per person (and per office department for the top-up), then written sorted
// by person and start day in EXECUTE BLOCK batches.
#include <algorithm>
#include <iterator>

#include "migr_test_data.h"
#include "platform/base/msprintf.h"
#include "wtd_doc.h"

// Plans the deviations as G8_DEV records and writes them only when the whole plan stands. Up
// checks that the persons have none yet and resolves the type IDs, then plans each person, marks
// some records as deleted, tops up the office departments and sorts. While planning, a person is
// an index into the staff list and a day is a number counted from 1 August; Tst_DevSql and its
// caller turn these into database values. Document counters run through the whole plan, and each
// generator through its person or department, so an added draw or a changed call order alters the
// data after it.
C_GROUP_0008_0001_TEST_DEVIATIONS Migr_C_GROUP_0008_0001_TEST_DEVIATIONS;

namespace {

// Kinds are the indices of the type tags; kind 10, a timed time off, is stored as 7.
enum : int {
  K_VACATION = 0,
  K_UNPAID = 1,
  K_STUDY_PAID = 2,
  K_STUDY_UNPAID = 3,
  K_CHILDCARE = 4,
  K_SICK = 5,
  K_TRIP = 6,
  K_TIMEOFF = 7,
  K_ABSENCE = 8,
  K_TRUANCY = 9,
  // Has no tag of its own. Tst_FillDev stores it as K_TIMEOFF, so a stored kind stays a valid
  // index into TAGS and the type IDs.
  K_TIMED = 10,
  KIND_TAGS = 10,
};
// Must keep the order of the K_ values, because Up stores the type ID of each tag under this
// index.
const char* const TAGS[KIND_TAGS] = {"VACATION", "VACATION_UNPAID", "VACATION_STUDY_PAID", "VACATION_STUDY_UNPAID",
                                     "CHILDCARE", "SICK", "TRIP", "TIMEOFF", "ABSENCE_UNKNOWN", "TRUANCY"};

constexpr int TOPUP_TARGET = 55;  // deviations each office department has before the cut-off

// ---- note lists ---------------------------------------------------------------------------

struct NOTE_LIST {
  const char* const* texts;
  int size;
};
const char* const NOTES_MORNING[] = {"к врачу", "сдать анализы", "в поликлинику с ребёнком", "в МФЦ за документами",
                                     "ждёт мастера дома"};
const char* const NOTES_EVENING[] = {"забрать ребёнка из школы", "родительское собрание", "к стоматологу",
                                     "на приём в налоговую"};
const char* const NOTES_MIDDAY[] = {"на почту", "в банк", "к нотариусу", "в ГИБДД"};
const char* const NOTES_TIMEOFF[] = {"за работу в выходной", "за сверхурочную работу", "по семейным обстоятельствам"};
const char* const NOTES_TRIP[] = {"Новосибирск, выставка", "Казань, переговоры с поставщиком", "Екатеринбург, монтаж",
                                  "Санкт-Петербург, обучение", "Тула, приёмка оборудования"};
const char* const NOTES_VACATION[] = {"ежегодный оплачиваемый", "по графику отпусков"};
const char* const NOTES_UNPAID[] = {"свадьба", "переезд", "семейные обстоятельства"};
const char* const NOTES_STUDY[] = {"сессия", "защита диплома", "государственные экзамены"};
template <std::size_t N>
constexpr NOTE_LIST List(const char* const (&a)[N]) {
  // The length comes from the array type, so a new text needs no count. It does change the range
  // Pick draws from, and with it the generated notes.
  return {a, int(N)};
}
const char* const NOTE_CHILDCARE = "по уходу за ребёнком до полутора лет";
const char* const NOTE_SICK = "по листку нетрудоспособности";
const char* const NOTE_ABSENCE = "не вышел, причина выясняется";
const char* const NOTE_TRUANCY = "отсутствовал без объяснения причин";

// ---- kind tables -------------------------------------------------------------------------------

struct KIND_ROW {
  int kind;
  int weight;  // thousandths
};
// Each of the four tables adds up to 1000. The late ones leave out kinds 5, 8 and 9, which are
// entered after they begin and could get an entry day past the cut-off. Kind 4 is in none of them
// and comes only from a fixed scenario.
const KIND_ROW OFFICE_EARLY[] = {{10, 380}, {7, 90}, {6, 120}, {5, 90}, {0, 70},
                                 {1, 70},   {2, 50}, {3, 30},  {8, 60}, {9, 40}};
const KIND_ROW OFFICE_LATE[] = {{10, 420}, {7, 100}, {6, 160}, {0, 90}, {1, 90}, {2, 90}, {3, 50}};
const KIND_ROW OTHER_EARLY[] = {{0, 200}, {5, 200}, {6, 250}, {10, 200}, {7, 100}, {1, 50}};
const KIND_ROW OTHER_LATE[] = {{0, 250}, {6, 350}, {10, 250}, {7, 100}, {1, 50}};

// ---- plan --------------------------------------------------------------------------------------

struct G8_DEV {
  // Index into the staff list, not the ID in the database.
  std::int32_t Person = 0;
  std::int32_t Kind = 0;  // stored kind 0..9
  // Both days are inclusive.
  std::int32_t Start = 0, End = 0;
  // Packed start and end time; 0 stands for whole days.
  DWORD Time = 0;
  std::string DocNum;
  bool HasDocDay = false;
  std::int32_t DocDay = 0;
  std::string Note;
  // Can be negative: a vacation from day 5 is entered before 1 August.
  std::int32_t CreatedDay = 0, CreatedSec = 0;
  // 0 for no change, 1 for an extended sick leave, 2 for a vacation whose order came later.
  // Readers only test it for zero.
  std::int32_t Changed = 0;
  // Last day as first entered. The creation row in the history shows it instead of End.
  std::int32_t EnteredEnd = 0;
  std::int32_t ChangeDay = 0, ChangeSec = 0;
  // A deleted deviation is still written to WTD, with ACTIVE 0 and a history row of its own.
  bool Deleted = false;
  std::int32_t DeleteDay = 0, DeleteSec = 0;
};

// The four document counters of one Up; each use adds 1 first.
struct G8_COUNTERS {
  // The first numbers given out are thus 101, 301, 401 and 1.
  std::int32_t A = 100, B = 300, C = 400, D = 0;
};

// One planning run: the staff, their schedules, the counters and the plan.
struct G8_PLAN {
  // References to vectors owned by Up, both indexed by person, so the plan must not outlive them.
  const std::vector<G1_PERSON>& staff;
  const std::vector<W_SCHHEDULE>& sched;
  G8_COUNTERS cnt;
  // Stays in planning order until Up sorts it; Tst_PlanDeletion depends on that.
  std::vector<G8_DEV> devs;
};

std::string Pick(Tst_Random& g, const NOTE_LIST& l) { return l.texts[g.Range(0, l.size - 1)]; }

void SetDoc(G8_DEV& r, std::string num, std::int32_t day) {
  r.DocNum = std::move(num);
  r.HasDocDay = true;
  r.DocDay = day;
}

// Length in days. The kinds under default last one day and use no draw.
std::int32_t Tst_DevLength(Tst_Random& g, int k, bool office) {
  switch (k) {
    case K_VACATION: return office ? g.Range(7, 14) : g.Range(10, 14);
    case K_UNPAID: return g.Range(1, 3);
    case K_STUDY_PAID: return g.Range(2, 5);
    case K_STUDY_UNPAID: return g.Range(2, 4);
    case K_SICK: return g.Range(3, 8);
    case K_TRIP: return g.Range(1, 4);
    default: return 1;
  }
}

// Sick leaves and unexplained absences are entered after they began.
bool Tst_IsEnteredLate(int kind) { return kind == K_SICK || kind == K_ABSENCE || kind == K_TRUANCY; }

// The timed time off: at the start, at the end or in the middle of the working window.
void FillTimed(Tst_Random& g, const W_SCHHEDULE& s, G8_DEV& r) {
  std::int32_t ws = 0, we = 0;
  Tst_DayWindow(s, r.Start, ws, we);
  // One to two hours in half-hour steps. It is drawn before the place in the day, though the
  // midday case lasts a fixed hour and ignores it.
  const std::int32_t duration = g.Range(2, 4) * 1800;
  std::int32_t from = 0, to = 0;
  switch (g.Range(0, 2)) {
    case 0:
      from = ws;
      to = ws + duration;
      r.Note = Pick(g, List(NOTES_MORNING));
      break;
    case 1:
      from = we - duration;
      to = we;
      r.Note = Pick(g, List(NOTES_EVENING));
      break;
    default:
      // Two to three hours after the start: in a window from 09:00 it begins at 11:00, 11:30 or
      // 12:00.
      from = ws + g.Range(0, 2) * 1800 + 7200;
      to = from + 3600;
      r.Note = Pick(g, List(NOTES_MIDDAY));
      break;
  }
  r.Time = WTD_PackTime(from / 3600, (from / 60) % 60, to / 3600, (to / 60) % 60);
}

// The details of one deviation; the draws happen in exactly this order.
void Tst_FillDev(Tst_Random& g, const W_SCHHEDULE& s, G8_DEV& r, int k, G8_COUNTERS& cnt) {
  r.Kind = k == K_TIMED ? K_TIMEOFF : k;
  r.EnteredEnd = r.End;
  if (Tst_IsEnteredLate(r.Kind)) {
    r.CreatedDay = r.Start + (r.Kind == K_TRUANCY ? 2 : 1);
  } else {
    r.CreatedDay = r.Start - g.Range(1, 10);
    // Keeps the entry day before the cut-off. With a start 20 days past it and a draw of 5, the
    // entry would fall 15 days past it, so the day is drawn again, 1 to 9 days before.
    if (r.CreatedDay > TST_CUTOFF - 1) r.CreatedDay = TST_CUTOFF - g.Range(1, 9);
  }
  r.CreatedSec = g.RandomDayTime();
  // Switches on k rather than r.Kind: a timed time off is already stored as K_TIMEOFF and would
  // miss its own branch.
  switch (k) {
    case K_VACATION:
      // Replaces the entry day drawn above, though that draw is still spent. A vacation from day
      // 19 is entered between days -1 and 5 and changed between days 10 and 14.
      r.CreatedDay = r.Start - g.Range(14, 20);
      r.ChangeDay = r.Start - g.Range(5, 9);
      if (r.ChangeDay > TST_CUTOFF - 1) {
        // A change too late for the cut-off moves together with the entry, which stays 3 to 8 days
        // ahead of it.
        r.ChangeDay = TST_CUTOFF - g.Range(1, 4);
        r.CreatedDay = r.ChangeDay - g.Range(3, 8);
      }
      r.ChangeSec = g.RandomDayTime();
      r.Changed = 2;  // the order came later
      SetDoc(r, ms_format("%i-о", ++cnt.A), r.ChangeDay);
      r.Note = Pick(g, List(NOTES_VACATION));
      break;
    case K_UNPAID:
      SetDoc(r, ms_format("%i-о", ++cnt.A), r.CreatedDay);
      r.Note = Pick(g, List(NOTES_UNPAID));
      break;
    case K_STUDY_PAID:
    case K_STUDY_UNPAID:
      // The 0 only fills the argument; the next line sets the day, 3 to 10 days before the entry.
      SetDoc(r, ms_format("справка-вызов %i", ++cnt.C), 0);
      r.DocDay = r.CreatedDay - g.Range(3, 10);
      r.Note = Pick(g, List(NOTES_STUDY));
      break;
    case K_CHILDCARE:
      SetDoc(r, ms_format("%i-о", ++cnt.A), r.CreatedDay);
      r.Note = NOTE_CHILDCARE;
      break;
    case K_SICK:
      r.Note = NOTE_SICK;
      // Entered for three days, extended when the certificate came.
      if (r.End - r.Start >= 3 && r.End + 1 <= TST_CUTOFF) {
        // Takes a leave of at least four days whose certificate is in by the cut-off. Days 10 to
        // 14 are first entered as 10 to 12 and extended on day 15. Shorter or later leaves stay as
        // entered, without a document.
        SetDoc(r, ms_format("9100%08i", ++cnt.D), r.End + 1);
        r.Changed = 1;
        r.EnteredEnd = r.Start + 2;
        r.ChangeDay = r.End + 1;
        r.ChangeSec = g.RandomDayTime();
      }
      break;
    case K_TRIP:
      SetDoc(r, ms_format("%i-к", ++cnt.B), r.CreatedDay);
      r.Note = Pick(g, List(NOTES_TRIP));
      break;
    case K_TIMEOFF: r.Note = Pick(g, List(NOTES_TIMEOFF)); break;
    case K_ABSENCE: r.Note = NOTE_ABSENCE; break;
    case K_TRUANCY: r.Note = NOTE_TRUANCY; break;
    default: FillTimed(g, s, r); break;
  }
}

// Walks the table, taking each weight off the draw until the rest fits. For a late office
// deviation x = 500 leaves 80 after the first 420, which is below 100, so kind 7 comes out.
int Tst_PickKind(Tst_Random& g, bool office, bool early) {
  const KIND_ROW* rows;
  std::size_t n;
  if (office) {
    rows = early ? OFFICE_EARLY : OFFICE_LATE;
    n = early ? std::size(OFFICE_EARLY) : std::size(OFFICE_LATE);
  } else {
    rows = early ? OTHER_EARLY : OTHER_LATE;
    n = early ? std::size(OTHER_EARLY) : std::size(OTHER_LATE);
  }
  std::int32_t x = g.Range(0, 999);
  for (std::size_t i = 0; i < n; i++) {
    if (x < rows[i].weight) return rows[i].kind;
    x -= rows[i].weight;
  }
  // Reached only if the weights of a table add up to less than 1000.
  return rows[n - 1].kind;
}

// Does not look for overlaps: the fixed scenarios contain some, and Tst_TopUp checks beforehand.
void Tst_AddDev(Tst_Random& g, G8_PLAN& plan, int person, int kind, int start, int end) {
  G8_DEV r;
  r.Person = person;
  r.Start = start;
  r.End = end;
  Tst_FillDev(g, plan.sched[std::size_t(person)], r, kind, plan.cnt);
  plan.devs.push_back(std::move(r));
}

// The person's vacation flags: at most one random vacation before the cut-off and one after.
struct VACATION_FLAGS {
  bool A = false, B = false;
};

// Fills the days from first to limit - 1. Office persons begin sooner and have shorter gaps, which
// gives them more records than the others.
void Tst_FillPeriod(Tst_Random& g, G8_PLAN& plan, int person, int first, int limit, VACATION_FLAGS& f) {
  const W_SCHHEDULE& s = plan.sched[std::size_t(person)];
  const bool office = plan.staff[std::size_t(person)].Dept < TST_OFFICE_DEPTS;
  int d = first + (office ? g.Range(0, 3) : g.Range(0, 20));
  for (;;) {
    d = Tst_NextWorkDay(s, d);
    if (d >= limit) return;
    // Leaves room for a truancy, which is entered two days after its start: with d + 3 <=
    // TST_CUTOFF that day is still before the cut-off.
    const bool early = d + 3 <= TST_CUTOFF;
    int k = Tst_PickKind(g, office, early);
    if (k == K_VACATION) {
      // A second vacation on the same side of the cut-off becomes a timed time off. The flags span
      // all periods of a person, and a fixed scenario can set them in advance.
      bool& taken = early ? f.A : f.B;
      if (taken)
        k = K_TIMED;
      else
        taken = true;
    }
    G8_DEV r;
    r.Person = person;
    r.Start = d;
    // Cut at the limit to stay clear of the fixed scenario behind it: in a period up to 40, four
    // days from day 38 end on day 39. End must be set before Tst_FillDev, which reads it.
    r.End = std::min(d + Tst_DevLength(g, k, office) - 1, limit - 1);
    Tst_FillDev(g, s, r, k, plan.cnt);
    plan.devs.push_back(r);
    d = r.End + 1 + (office ? g.Range(1, 4) : g.Range(12, 30));
  }
}

// The person's plan: random periods around the fixed scenarios of five persons.
void Tst_PlanPerson(Tst_Random& g, G8_PLAN& plan, int j) {
  const G1_PERSON& p = plan.staff[std::size_t(j)];
  VACATION_FLAGS f;
  auto period = [&](int a, int b) { Tst_FillPeriod(g, plan, j, a, b, f); };
  auto fixed = [&](int kind, int a, int b) { Tst_AddDev(g, plan, j, kind, a, b); };
  // Limits of a period are exclusive: 30 November is day 121, so 122 closes the range. This person
  // has a trip from 11 to 13 September that overlaps a timed time off on its first day.
  if (p.Dept == 0 && p.Pos == 1) {
    period(0, 40);
    fixed(K_TRIP, 41, 43);
    fixed(K_TIMED, 41, 41);
    period(45, 122);
  } else if (p.Dept == 1 && p.Pos == 0) {
    // Keeps a random early vacation from joining the fixed one, which has a sick leave inside it.
    f.A = true;
    period(0, 18);
    fixed(K_VACATION, 19, 30);
    fixed(K_SICK, 24, 25);
    period(32, 122);
  } else if (p.Dept == 1 && p.Pos == 1) {
    // The same for the time after the cut-off, with a fixed vacation from 2 November.
    f.B = true;
    period(0, 92);
    fixed(K_VACATION, 93, 104);
    period(106, 122);
  } else if (p.Dept == 2 && p.Pos == 2) {
    period(0, 50);
    fixed(K_TRIP, 52, 54);
    fixed(K_UNPAID, 53, 53);
    period(56, 122);
  } else if (p.Dept == 5 && p.Pos == 0) {
    period(0, 105);
    // Runs to the last test day, so no random period follows.
    fixed(K_CHILDCARE, 107, 121);
  } else {
    period(0, 122);
  }
}

// Office persons at positions 1 and 3 lose their second or fourth record, when it was
// entered early enough to be deleted before the cut-off.
void Tst_PlanDeletion(Tst_Random& g, G8_PLAN& plan, int j, std::size_t first) {
  const G1_PERSON& p = plan.staff[std::size_t(j)];
  if (p.Dept >= TST_OFFICE_DEPTS || (p.Pos != 1 && p.Pos != 3)) return;
  // first is where this person's records begin. The call must come right after Tst_PlanPerson,
  // while they are the last in the plan; otherwise the size test below would let the next person's
  // record through.
  const std::size_t at = first + std::size_t(p.Pos);
  if (at >= plan.devs.size()) return;
  G8_DEV& r = plan.devs[at];
  // The deletion follows the latest event of the record. Coming 1 or 2 days after it, it can fall
  // on the cut-off day but not later.
  const int base = r.Changed ? r.ChangeDay : r.CreatedDay;
  if (base + 2 > TST_CUTOFF) return;
  r.Deleted = true;
  r.DeleteDay = base + g.Range(1, 2);
  r.DeleteSec = g.RandomDayTime();
}

int Tst_CountDeptDevs(const G8_PLAN& plan, int dept) {
  int n = 0;
  for (const G8_DEV& r : plan.devs)
    if (plan.staff[std::size_t(r.Person)].Dept == dept && !r.Deleted && r.Start < TST_CUTOFF) n++;
  return n;
}

// Deleted deviations cover their days too, so a top-up does not land on them.
bool Tst_IsCovered(const G8_PLAN& plan, int person, int d) {
  for (const G8_DEV& r : plan.devs)
    if (r.Person == person && r.Start <= d && d <= r.End) return true;
  return false;
}

// Timed time off on free working days until the department has enough early deviations.
bool Tst_TopUp(FB_CONN* c, G8_PLAN& plan, int dept) {
  // Seeded by department, so these draws do not depend on how many the persons used.
  Tst_Random g(std::uint32_t(dept) + 1374496523u);
  int count = Tst_CountDeptDevs(plan, dept);
  // Going through the days first spreads the additions over the department instead of filling up
  // one person.
  for (int d = 0; d < TST_CUTOFF && count < TOPUP_TARGET; d++) {
    for (std::size_t m = 0; m < plan.staff.size() && count < TOPUP_TARGET; m++) {
      if (plan.staff[m].Dept != dept || !Tst_IsWorkDay(plan.sched[m], d) || Tst_IsCovered(plan, int(m), d)) continue;
      Tst_AddDev(g, plan, int(m), K_TIMED, d, d);
      count++;
    }
  }
  // Running out of free working days before the cut-off is an error, not a smaller set.
  if (count >= TOPUP_TARGET) return true;
  Fb_SetErrTxt(c, "Подразделению «%s» не хватило отклонений", Tst_DeptName(dept));
  return false;
}

// P, D0, D1, T0, ID_TYPE, DOC_NUM, DOC_T, NOTE, ACTIVE of a history row.
std::string Tst_DevValuesSql(const G8_DEV& r, std::int32_t person, std::int32_t type, int end, bool doc,
                             bool active) {
  // End day, document and active mark are arguments because a history row shows the state at its
  // own time. The order must match the column list in Tst_HistSql.
  return Tst_SqlNum(person) + ", " + Tst_SqlNum(Tst_DayDate(r.Start)) + ", " + Tst_SqlNum(Tst_DayDate(end)) +
         ", " + Tst_SqlNum(r.Time) + ", " + Tst_SqlNum(type) + ", " + (doc ? Tst_SqlText(r.DocNum) : "NULL") +
         ", " + (doc && r.HasDocDay ? Tst_SqlNum(Tst_DayDate(r.DocDay)) : "NULL") + ", " + Tst_SqlText(r.Note) +
         ", " + (active ? "1" : "0");
}

std::string Tst_HistSql(const G8_DEV& r, int action, const std::string& user, std::int64_t t, std::int32_t person,
                        std::int32_t type, int end, bool doc, bool active) {
  // NEW_ID receives its value from the insert into WTD, so this statement must come after that one
  // in the same block. Actions are 1 for creation, 2 for a change and 3 for a deletion.
  return "INSERT INTO WTD_HIST (ID_WTD, ACTION, USER_ID, T, ID_P, D0, D1, T0, ID_TYPE, DOC_NUM, DOC_T, NOTE, "
         "ACTIVE) VALUES (:NEW_ID, " +
         Tst_SqlNum(action) + ", " + user + ", " + Tst_SqlNum(t) + ", " +
         Tst_DevValuesSql(r, person, type, end, doc, active) + ")";
}

// The deviation and its history rows (creation, then the change and the deletion it had).
std::string Tst_DevSql(const G8_DEV& r, std::int32_t person, std::int32_t type, const std::string& user) {
  const std::int64_t C = Tst_DayTime(r.CreatedDay, r.CreatedSec);
  const std::int64_t H = r.Changed ? Tst_DayTime(r.ChangeDay, r.ChangeSec) : 0;
  const std::int64_t X = r.Deleted ? Tst_DayTime(r.DeleteDay, r.DeleteSec) : 0;
  // A deletion comes after a change, so its time wins. With neither, L is 0 and both CHANGED
  // columns become NULL.
  const std::int64_t L = r.Deleted ? X : H;
  // WTD gets the final state at once; the steps that led to it appear only in the history rows.
  std::string s =
      "INSERT INTO WTD (ID_P, D0, D1, T0, T1, ID_TYPE, DOC_NUM, DOC_T, NOTE, CREATED_BY, CREATED_T, CHANGED_BY, "
      "CHANGED_T, ACTIVE) VALUES (" +
      Tst_SqlNum(person) + ", " + Tst_SqlNum(Tst_DayDate(r.Start)) + ", " + Tst_SqlNum(Tst_DayDate(r.End)) + ", " +
      Tst_SqlNum(r.Time) + ", 0, " + Tst_SqlNum(type) + ", " + Tst_SqlText(r.DocNum) + ", " +
      (r.HasDocDay ? Tst_SqlNum(Tst_DayDate(r.DocDay)) : "NULL") + ", " + Tst_SqlText(r.Note) + ", " + user + ", " +
      Tst_SqlNum(C) + ", " + (L ? user : "NULL") + ", " + (L ? Tst_SqlNum(L) : "NULL") + ", " +
      (r.Deleted ? "0" : "1") + ") RETURNING ID INTO :NEW_ID; ";
  // A changed deviation got its document with the change.
  s += Tst_HistSql(r, 1, user, C, person, type, r.EnteredEnd, !r.Changed, true);
  if (r.Changed) s += "; " + Tst_HistSql(r, 2, user, H, person, type, r.End, true, true);
  if (r.Deleted) s += "; " + Tst_HistSql(r, 3, user, X, person, type, r.End, true, false);
  return s;
}

bool Tst_DevLess(const G8_DEV& a, const G8_DEV& b) {
  return a.Person != b.Person ? a.Person < b.Person : a.Start < b.Start;
}

}  // namespace

bool C_GROUP_0008_0001_TEST_DEVIATIONS::Up(FB_CONN* c) {
  std::vector<G1_PERSON> staff;
  if (!Tst_LoadStaff(c, staff)) return false;
  if (staff.empty()) {
    Fb_SetErrTxt(c, "Нет тестовых сотрудников: сначала миграция 0003");
    return false;
  }
  std::int32_t n = 0;
  if (!Tst_ReadInt(c, "SELECT CAST(COUNT(*) AS INTEGER) FROM WTD WHERE ID_P IN (" + Tst_StaffIdSql() + ")", &n))
    return false;
  if (n) {
    Fb_SetErrTxt(c, "У тестовых сотрудников уже есть отклонения (%i)", n);
    return false;
  }
  std::int32_t types[KIND_TAGS] = {};
  for (int k = 0; k < KIND_TAGS; k++) {
    // MIN over no rows is NULL and becomes 0, so a missing tag arrives as 0 and gets its own
    // message below.
    if (!Tst_ReadInt(c, ms_format("SELECT CAST(COALESCE(MIN(ID), 0) AS INTEGER) FROM WTD_TYPE WHERE TAG = '%s'",
                                  TAGS[k]),
                     &types[k]))
      return false;
    if (!types[k]) {
      Fb_SetErrTxt(c, "В справочнике нет вида %s: нужна миграция 0005", TAGS[k]);
      return false;
    }
  }
  std::int32_t admin = 0;
  if (!Tst_AdminId(c, &admin)) return false;
  const std::string user = Tst_UserText(admin);
  std::vector<W_SCHHEDULE> sched(staff.size());
  for (std::size_t j = 0; j < staff.size(); j++)
    if (!Tst_ReadSchedule(c, staff[j].ID_WT_SCHEDULE, sched[j])) return false;

  G8_PLAN plan{staff, sched, {}, {}};
  for (std::size_t j = 0; j < staff.size(); j++) {
    Tst_Random g(std::uint32_t((j + 1) * 2654435761u) ^ 2654435769u);
    const std::size_t first = plan.devs.size();
    Tst_PlanPerson(g, plan, int(j));
    Tst_PlanDeletion(g, plan, int(j), first);
  }
  // Must follow the planned deletions, because deleted records do not count towards the target.
  for (int k = 0; k < TST_OFFICE_DEPTS; k++)
    if (!Tst_TopUp(c, plan, k)) return false;
  // Equal start days occur, such as the trip and the time off on day 41; the stable sort keeps
  // them in planning order.
  std::stable_sort(plan.devs.begin(), plan.devs.end(), Tst_DevLess);

  // The variable is filled anew by each deviation, so one declaration serves a whole block.
  Tst_Batch batch(c, "DECLARE NEW_ID INTEGER;");
  for (const G8_DEV& r : plan.devs) {
    const std::string sql = Tst_DevSql(r, staff[std::size_t(r.Person)].ID, types[r.Kind], user);
    // The number of statements in the text: 2 for the deviation and its creation row, up to 4 with
    // a change and a deletion.
    if (!batch.Add(sql, 2 + (r.Changed ? 1 : 0) + (r.Deleted ? 1 : 0))) return false;
  }
  return batch.Flush();
}

// Goes by person, so it also removes deviations of these persons that did not come from Up.
bool C_GROUP_0008_0001_TEST_DEVIATIONS::Down(FB_CONN* c) {
  return Tst_Exec(c, "DELETE FROM WTD_HIST WHERE ID_P IN (" + Tst_StaffIdSql() + ")") &&
         Tst_Exec(c, "DELETE FROM WTD WHERE ID_P IN (" + Tst_StaffIdSql() + ")");
}
