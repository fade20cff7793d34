// The journal's pass data and pairing (see cdlg_wt_journal.h): one pass query per load over
// the marked departments' objects, each row filed to the first person in list order whose
// card, fingerprint or card history matches, requests completed by the device's next
// card-less event, and the completed entries paired with their exits into day totals.
#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_map>

#include "platform/base/codepage.h"
#include "prj/data/pg_tree.h"
#include "prj/data/upload/hw_cards.h"
#include "prj/funct/dbg_assert.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/wt_schedlist.h"
#include "schema/wt/wt_fix_day.h"
#include "schema/wt/wt_sql.h"

// Turns device events into passes filed under persons, then into worked time per day. On the main
// path WT_LoadPasses empties the persons, WT_ReadPasses runs one query whose rows go through
// ReadRow_MRV_Full, and Arrange pairs what was stored. T_Initial is the scratch pass for the
// current row, pP_MRV_Data its person and pPassPending the stored request still awaiting
// completion; as these are globals, two loads must not overlap. Day indexes count from T_Start,
// which has to be set before rows are read. WT_GetDevInOut takes the same steps for one person and
// borrows the same globals.
T_ELEM_PASS T_Initial;
T_ELEM_P_MRV* pP_MRV_Data = nullptr;
T_ELEM_PASS* pPassPending = nullptr;

namespace {

// Column positions of the pass query.
enum {
  MRV_0_D_TYPE,
  MRV_0_I_OBJ,
  MRV_0_T,
  MRV_0_SN,
  MRV_0_CARD,
  MRV_0_IS_PASS,
  MRV_0_ID_EVNT,
  MRV_0_EVNT_GROUP,
  MRV_0_EVNT_TYPE,
  MRV_0_EVNT_STATE,
  MRV_0_IS_FP,
  MRV_COLUMNS
};

// The persons by card, fingerprint and card-history number, each with its list position, so
// that a row finds the first matching person without walking the list.
struct HIST_CARD {
  // Position in PERSON_INDEX::Persons; the smaller one wins.
  std::size_t Order;
  // Validity on the same time scale as a pass, both ends included; Del 0 means no end.
  std::int64_t Created, Del;
};
// Keeps raw pointers to the elements of WT_PersonList, so it has to be invalidated when persons
// are removed or replaced.
struct PERSON_INDEX {
  bool Valid = false;
  // List length at build time; a different length makes WT_FindPassPerson rebuild.
  DWORD Count = 0;
  std::vector<T_ELEM_P_MRV*> Persons;
  std::unordered_map<DWORD, std::size_t> Cards, Fps;  // first position of the number
  std::unordered_map<DWORD, std::vector<HIST_CARD>> Hist;
};
PERSON_INDEX g_Index;

void BuildIndex() {
  PERSON_INDEX& x = g_Index;
  x = PERSON_INDEX{};
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto* p = static_cast<T_ELEM_P_MRV*>(e);
    const std::size_t order = x.Persons.size();
    x.Persons.push_back(p);
    // emplace keeps an existing entry: if persons 2 and 5 share a number, the index stays at 2.
    x.Cards.emplace(p->Data.Id_Card, order);
    x.Fps.emplace(p->Data.Id_FP, order);
    for (LIST_ELEM* c = p->Data.list_Card.GetFirst(); c; c = c->pNE) {
      const T_CARD_DATA& d = static_cast<T_ELEM_CARD*>(c)->Data;
      x.Hist[d.Id_Card].push_back(HIST_CARD{order, d.Created_T, d.Del_T});
    }
  }
  x.Count = WT_PersonList.GetCnt();
  x.Valid = true;
}

// Clears the scratch row. T1 must be 0 again because ReadRow_MRV_Full does not set it and asserts
// that an entry starts without one.
void ForgetRow() {
  pP_MRV_Data = nullptr;
  T_Initial.Data.SN = 0;
  T_Initial.Data.T0 = 0;
  T_Initial.Data.T1 = 0;
  T_Initial.Data.IS_PASS = 0;
  T_Initial.Data.IS_FP = 0;
  T_Initial.Data.PassDone = 0;
}

bool HasObjects(const T_ELEM_PG* pg) { return pg->Data.MRV_Objs[0] != 0 && WT_MrvObjsCount(pg->Data) != 0; }

T_ELEM_PG* NextPG(T_ELEM_PG* p) { return static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)); }

}  // namespace

// Null means the department is not in the filter; an empty list means it is, with no limit on the
// objects.
const std::vector<DWORD>* WT_PASS_FILTER::Find(DWORD dept) const {
  for (const auto& d : Depts)
    if (d.first == dept) return &d.second;
  return nullptr;
}

// Joins one select per device type 1 to 6. Each branch passes the same Params to WT_PeriodCondSql,
// so values must stay in the order of the text. Null or empty objs leaves the objects
// unrestricted.
WT_PASS_QUERY WT_BuildPassQuery(const WT_PERIOD_COND& cond, const std::vector<DWORD>* objs) {
  WT_PASS_QUERY q;
  q.Text = "SELECT D_TYPE, I_OBJ, T, SN, CARD, IS_PASS, ID_EVNT, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, IS_FP  FROM ( ";
  const std::string objText = objs && !objs->empty() ? WT_IdList(*objs, 0, objs->size()) : std::string();
  for (int type = 1; type <= 6; ++type) {
    if (type > 1) q.Text += "union ";
    const std::string n = std::to_string(type);
    q.Text += "select " + n +
              " as d_type, I_OBJ, T, SN, id_card as CARD, IS_PASS, ID_EVNT, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, "
              "IS_FP FROM HW_EVNTS where (D_TYPE = " +
              n + ") and (IS_PASS != '0') and " + WT_PeriodCondSql(cond, &q.Params) + " ";
    if (!objText.empty()) q.Text += "and (I_OBJ in (" + objText + ")) ";
  }
  // Keeps one device's events together in time order; completing a request by the next card-less
  // row depends on it.
  q.Text += ") ORDER BY I_OBJ, SN, T, ID_EVNT ASCENDING";
  return q;
}

// Takes the departments with Sel -2 that have objects, each Id once, and fills objs with the
// sorted union of their objects for the query. For the full detail the lists and objs stay empty,
// which lifts the object limit.
WT_PASS_FILTER WT_ReadFilter(int kind, std::vector<DWORD>* objs) {
  WT_PASS_FILTER f;
  objs->clear();
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p; p = NextPG(p)) {
    if (p->Sel != -2 || !HasObjects(p) || f.Find(p->Data.Id)) continue;
    std::vector<DWORD> o;
    if (kind != WT_REPORT_DETAIL_FULL) {
      o = WT_MrvObjs(p->Data);
      // ReadRow_MRV_Full does a binary search in this list, so it must be sorted.
      std::sort(o.begin(), o.end());
      o.erase(std::unique(o.begin(), o.end()), o.end());
      objs->insert(objs->end(), o.begin(), o.end());
    }
    f.Depts.emplace_back(p->Data.Id, std::move(o));
  }
  std::sort(objs->begin(), objs->end());
  objs->erase(std::unique(objs->begin(), objs->end()), objs->end());
  return f;
}

namespace {
// Set only while WT_ReadPasses runs its query, so rows read by WT_GetDevInOut are not counted.
WT_LOAD_STATS* g_Stats = nullptr;
}

bool WT_ReadPasses(int kind, const WT_PERIOD_COND& cond, WT_LOAD_STATS* stats) {
  std::vector<DWORD> objs;
  const WT_PASS_FILTER filter = WT_ReadFilter(kind, &objs);
  // With no department to report there is nothing to query, which counts as success.
  if (filter.Depts.empty()) return true;
  const WT_PASS_QUERY q = WT_BuildPassQuery(cond, kind == WT_REPORT_DETAIL_FULL ? nullptr : &objs);
  BuildIndex();
  g_Stats = stats;
  if (stats) ++stats->Queries;
  const bool ok = DB_Select(q.Text.c_str(), MRV_COLUMNS, ReadRow_MRV_Full, const_cast<WT_PASS_FILTER*>(&filter),
                            q.Params.data(), static_cast<int>(q.Params.size()));
  g_Stats = nullptr;
  return ok;
}

// Resets, reads and pairs, in that order. A null cond just leaves the persons without passes;
// after a failed query the rows that did arrive are still arranged.
bool WT_LoadPasses(int kind, const WT_PERIOD_COND* cond, WT_LOAD_STATS* stats) {
  WT_ResetPersons();
  bool ok = true;
  if (cond) ok = WT_ReadPasses(kind, *cond, stats);
  Arrange();
  return ok;
}

// Needed after a change that keeps the list's length, which the count check in WT_FindPassPerson
// cannot notice.
void WT_ForgetPersonIndex() { g_Index.Valid = false; }

// Gives the first person in list order who matches by own number or by a card history entry valid
// at t. If the number is person 5's own card and was person 3's at that time, person 3 is
// returned.
T_ELEM_P_MRV* WT_FindPassPerson(DWORD number, bool isFp, std::int64_t t) {
  if (!g_Index.Valid || g_Index.Count != WT_PersonList.GetCnt()) BuildIndex();
  const PERSON_INDEX& x = g_Index;
  std::size_t best = SIZE_MAX;
  const auto& own = isFp ? x.Fps : x.Cards;
  if (auto it = own.find(number); it != own.end()) best = it->second;
  if (auto it = x.Hist.find(number); it != x.Hist.end())
    for (const HIST_CARD& h : it->second)
      if (h.Order < best && h.Created <= t && (h.Del == 0 || t <= h.Del)) best = h.Order;
  return best == SIZE_MAX ? nullptr : x.Persons[best];
}

// Builds a pass in T_Initial, finds its person, applies the filter and stores it. Rows that fail a
// check are dropped and reading goes on.
void ReadRow_MRV_Full(T_DB_TBL_FIELD* row, void* user) {
  const auto* filter = static_cast<const WT_PASS_FILTER*>(user);
  if (g_Stats) ++g_Stats->Rows;
  T_PASS_DATA& P = T_Initial.Data;
  DBG_ASSERT(row[MRV_0_T].Type != DB_TBL_FIELD_TYPE_UNDEFINED, DBG_MODE_LOG);
  const std::int64_t t = static_cast<std::int64_t>(row[MRV_0_T].ToU32());
  if (row[MRV_0_T].Type == DB_TBL_FIELD_TYPE_UNDEFINED || t == 0) {
    ForgetRow();
    return;
  }
  if (row[MRV_0_D_TYPE].Type == DB_TBL_FIELD_TYPE_UNDEFINED) return;
  const DWORD card = row[MRV_0_CARD].Type == DB_TBL_FIELD_TYPE_UNDEFINED ? 0 : row[MRV_0_CARD].ToU32();
  const DWORD sn = row[MRV_0_SN].ToU32();
  if (card == 0) {
    // A card-less event completes the device's pending request.
    if (pPassPending && pPassPending->Data.SN == sn) {
      pPassPending->Data.PassDone = 1;
      pPassPending = nullptr;
    }
    return;
  }
  // Any row with a card ends the wait, even if its person is unknown; otherwise a later card-less
  // event could complete the wrong request.
  pPassPending = nullptr;
  P.SN = sn;
  P.ID_EVNT = row[MRV_0_ID_EVNT].ToU32();
  P.T0 = t;
  P.D_TYPE = static_cast<BYTE>(row[MRV_0_D_TYPE].ToU32());
  P.I_OBJ = row[MRV_0_I_OBJ].ToU32();
  P.EVNT_GROUP = static_cast<BYTE>(row[MRV_0_EVNT_GROUP].ToU32());
  P.EVNT_TYPE = static_cast<BYTE>(row[MRV_0_EVNT_TYPE].ToU32());
  P.IS_PASS = static_cast<BYTE>(row[MRV_0_IS_PASS].ToU32());
  P.IS_FP = static_cast<std::uint16_t>(row[MRV_0_IS_FP].Type == DB_TBL_FIELD_TYPE_UNDEFINED ? 0
                                                                                          : row[MRV_0_IS_FP].ToU32());
  P.PassDone = 0;
  T_ELEM_P_MRV* person = WT_FindPassPerson(card, P.IS_FP != 0, t);
  if (!person) {
    ForgetRow();
    return;
  }
  if (filter) {
    // A person without a department, or in one outside the filter, is dropped here.
    const std::vector<DWORD>* objs = person->Data.pE_PG ? filter->Find(person->Data.pE_PG->Data.Id) : nullptr;
    if (!objs || (!objs->empty() && !std::binary_search(objs->begin(), objs->end(), P.I_OBJ))) {
      ForgetRow();
      return;
    }
  }
  pP_MRV_Data = person;
  // Values above 5 are complete in themselves: 6 becomes entry 1 and 7 exit 2, both with PassDone
  // 1. An 8 becomes 3 and is dropped below.
  if (P.IS_PASS > 5) {
    P.IS_PASS = static_cast<BYTE>(P.IS_PASS - 5);
    P.PassDone = 1;
  }
  if (P.D_TYPE == 5 || P.D_TYPE == 6) DBG_ASSERT(P.PassDone == 1, DBG_MODE_LOG);
  // Whole days since T_Start: 90000 seconds after it gives 1, and earlier times go to day 0. The
  // upper limit matters because Arrange indexes MRV with this value.
  const std::int64_t i = t < T_Start ? 0 : (t - T_Start) / 86400;
  if (i >= TOTAL_REPORT_MAX_PERIOD) {
    DBG_ASSERT(i < TOTAL_REPORT_MAX_PERIOD, DBG_MODE_LOG);
    ForgetRow();
    return;
  }
  P.iMRV0 = static_cast<std::int16_t>(i);
  if (P.IS_PASS != 1 && P.IS_PASS != 2) {
    ForgetRow();
    return;
  }
  if (P.IS_PASS == 1) DBG_ASSERT(P.T1 == 0, DBG_MODE_LOG);
  T_ELEM_PASS* stored = WT_InsertPass(person, T_Initial);
  if (stored && stored->Data.PassDone == 0) pPassPending = stored;
  ForgetRow();
}

// Keeps list_Pass ascending by T0, which the forward search in Arrange needs. Equal times keep
// arrival order: a new 20 put into 10, 20, 30 goes behind the old 20.
T_ELEM_PASS* WT_InsertPass(T_ELEM_P_MRV* pP, const T_ELEM_PASS& pass) {
  C_LIST& l = pP->Data.list_Pass;
  LIST_ELEM* after = nullptr;
  // Rows mostly come in time order: the tail is the place unless it is later.
  LIST_ELEM* last = l.m_pL;
  if (last && static_cast<T_ELEM_PASS*>(last)->Data.T0 <= pass.Data.T0) {
    after = last;
  } else {
    for (LIST_ELEM* e = l.GetFirst(); e; e = e->pNE) {
      if (static_cast<T_ELEM_PASS*>(e)->Data.T0 > pass.Data.T0) break;
      after = e;
    }
  }
  return static_cast<T_ELEM_PASS*>(l.InsertAfter(&pass, sizeof pass, after));
}

void WT_ResetPersons() {
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto& d = static_cast<T_ELEM_P_MRV*>(e)->Data;
    d.dTtotal = 0;
    d.list_Pass.Clear();
    std::memset(d.MRV, 0, sizeof d.MRV);
  }
  pP_MRV_Data = nullptr;
  // The pending pass was an element of one of the lists just cleared.
  pPassPending = nullptr;
  T_Initial.Data.SN = 0;
  T_Initial.Data.T0 = 0;
  T_Initial.Data.IS_PASS = 0;
  T_Initial.Data.IS_FP = 0;
  g_Index.Valid = false;
}

T_ELEM_P_MRV* WT_FindPerson(DWORD idP) {
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE)
    if (static_cast<T_ELEM_P_MRV*>(e)->Data.Id_P == idP) return static_cast<T_ELEM_P_MRV*>(e);
  return nullptr;
}

// Pairs each completed entry with an exit and adds up the days. PassDone goes from 0 (request) or
// 1 (completed) to 2 (paired). Run it once per load: a second run would overwrite the T1 of an
// exit request with 0.
void Arrange() {
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    auto& d = static_cast<T_ELEM_P_MRV*>(e)->Data;
    for (LIST_ELEM* pe = d.list_Pass.GetFirst(); pe; pe = pe->pNE) {
      T_PASS_DATA& p = static_cast<T_ELEM_PASS*>(pe)->Data;
      if (p.PassDone == 0) {
        // An exit request keeps its time in T1 only, where the full detail report looks for it.
        if (p.IS_PASS == 2) {
          p.T1 = p.T0;
          p.T0 = 0;
        }
        continue;
      }
      if (p.PassDone != 1 || p.IS_PASS != 1) continue;
      T_MRV_DAY& S = d.MRV[p.iMRV0];
      if (S.T0 == 0 || S.T0 > p.T0) {
        S.T0 = p.T0;
        d.I_OBJ_In = p.I_OBJ;
      }
      DBG_ASSERT(S.T0 <= p.T0, DBG_MODE_LOG);
      T_PASS_DATA* partner = nullptr;
      for (LIST_ELEM* x = pe->pNE; x; x = x->pNE) {
        T_PASS_DATA& q = static_cast<T_ELEM_PASS*>(x)->Data;
        // The next entry, even a mere request, ends the search. Requested exits and exits at other
        // objects are passed over.
        if (q.IS_PASS != 2) break;
        if (q.PassDone == 1 && q.I_OBJ == p.I_OBJ) {
          partner = &q;
          break;
        }
      }
      if (!partner) continue;
      if (S.T1 < partner->T0) S.T1 = partner->T0;
      p.SN1 = partner->SN;
      p.T1 = partner->T0;
      p.dT = p.T1 - p.T0;
      p.iMRV1 = partner->iMRV0;
      d.dTtotal += p.dT;
      // The whole stay counts for the day of the entry: in at 22:00 on day 3 and out at 06:00 on
      // day 4 adds 28800 seconds to day 3.
      S.dT += p.dT;
      p.PassDone = 2;
      partner->PassDone = 2;
    }
  }
}

namespace {

void ReadRow_DevPerson(T_DB_TBL_FIELD* row, void* user) {
  T_ELEM_P_MRV e;
  if (row[0].Type == DB_TBL_FIELD_TYPE_TEXT) {
    std::u16string fio = Utf16FromCp1251(row[0].Bytes.Txt);
    if (fio.size() > P_MRV_FIO_MAX) fio.resize(P_MRV_FIO_MAX);
    wcsncpy16(e.Data.FIO, P_MRV_FIO_MAX + 1, fio);
  }
  e.Data.Id_P = row[1].ToU32();
  e.Data.Id_Card = row[2].ToU32();
  e.Data.Id_FP = row[3].ToU32();
  // Without the department the pass filter would reject this person's rows.
  e.Data.pE_PG = static_cast<T_ELEM_PG*>(user);
  WT_PersonList.Add(&e, sizeof e);
}

}  // namespace

// Finds one person's first and last device times of a day. True with found 0 means no times, false
// a failed query. The shared person list is left empty, so a journal loaded before must be loaded
// again.
bool WT_GetDevInOut(DWORD idP, DWORD idPG, std::int64_t day, std::int32_t* first, std::int32_t* last, int* found) {
  *first = -1;
  *last = -1;
  *found = 0;
  T_ELEM_PG* pg = nullptr;
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p && !pg; p = NextPG(p))
    if (p->Data.Id == idPG) pg = p;
  if (!pg || !HasObjects(pg) || pg->Data.pE_WT == nullptr) return true;
  const std::int64_t keepStart = T_Start, keepEnd = T_End;
  WT_PersonList.Clear();
  WT_ResetPersons();
  // One day before to two days after the start of the day, so stays across midnight can pair; the
  // wanted day gets index 1, as passed to WT_DayDeviceTimes.
  T_Start = day - 86400;
  T_End = day + 172800;
  static const char kSql[] =
      "Select SURNAME || ' ' || COALESCE(left(NULLIF(name, ''), 1) || '.', '') || "
      "COALESCE(left(NULLIF(PATRONYMIC, ''), 1) || '.', '') AS FIO, ID, ID_CARD, ID_FP FROM STAFF WHERE ID=?";
  T_DB_TBL_FIELD id{};
  id.SetVal_32(static_cast<std::int32_t>(idP));
  bool ok = DB_Select(kSql, 4, ReadRow_DevPerson, pg, &id, 1);
  auto* person = static_cast<T_ELEM_P_MRV*>(WT_PersonList.GetFirst());
  if (ok && person) {
    // The card history must be there before BuildIndex reads it.
    Load_Cards_Data(person);
    const WT_PERIOD_COND cond{true, T_Start, T_End, false};
    std::vector<DWORD> objs = WT_MrvObjs(pg->Data);
    std::sort(objs.begin(), objs.end());
    objs.erase(std::unique(objs.begin(), objs.end()), objs.end());
    const WT_PASS_QUERY q = WT_BuildPassQuery(cond, &objs);
    WT_PASS_FILTER filter;
    // The empty list accepts any object, as the query already restricts them.
    filter.Depts.emplace_back(pg->Data.Id, std::vector<DWORD>{});
    BuildIndex();
    ok = DB_Select(q.Text.c_str(), MRV_COLUMNS, ReadRow_MRV_Full, &filter, q.Params.data(),
                   static_cast<int>(q.Params.size()));
    if (ok) {
      Arrange();
      *found = WT_DayDeviceTimes<T_ELEM_PASS>(*person, 1, day, *first, *last) ? 1 : 0;
    }
  }
  WT_PersonList.Clear();
  WT_ResetPersons();
  T_Start = keepStart;
  T_End = keepEnd;
  return ok;
}
