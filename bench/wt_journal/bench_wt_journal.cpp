// The journal's load for a month of a large staff: 1,000 persons in 50 departments whose
// object lists share the three entrance objects (each department also has one object of its
// own), every day of March 2024; odd persons pass terminals (a completed entry and exit),
// even ones a controller (entry and exit requests, each completed by the device's card-less
// row): about 90,000 rows. Prints the time of each stage with the queries run and the rows
// fetched, for the one union query of a load and, for comparison, one query per department.
// Run with TZ set as the workstation's (e.g. TZ=Europe/Moscow).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_list_load.h"

namespace {

constexpr int kDepts = 50, kPersons = 1000, kDays = 31;

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void Row(const char* stage, double ms, int queries, long long rows) {
  std::printf("%-36s %10.1f ms %8d %12lld\n", stage, ms, queries, rows);
}

bool Fill(std::int64_t start) {
  // Server-side generation: the rows are made by the engine in one block.
  const std::string block =
      "EXECUTE BLOCK AS DECLARE p INTEGER = 0; DECLARE d INTEGER; DECLARE t BIGINT; DECLARE e INTEGER = 0; "
      "DECLARE o INTEGER; BEGIN WHILE (p < " + std::to_string(kPersons) + ") DO BEGIN d = 0; o = 1 + MOD(p, 3); "
      "WHILE (d < " + std::to_string(kDays) + ") DO BEGIN t = " + std::to_string(start) +
      " + d * 86400 + 32400 + p; "
      "IF (MOD(p, 2) = 1) THEN BEGIN "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (5, :t, 500 + :o, 10000 + :p, :o, '6', :e, '0'); e = e + 1; "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (5, :t + 32400, 500 + :o, 10000 + :p, :o, '7', :e, '0'); e = e + 1; "
      "END ELSE BEGIN "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (1, :t, 200 + :o, 10000 + :p, :o, '1', :e, '0'); e = e + 1; "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (1, :t + 1, 200 + :o, NULL, :o, '3', :e, '0'); e = e + 1; "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (1, :t + 32400, 200 + :o, 10000 + :p, :o, '2', :e, '0'); e = e + 1; "
      "INSERT INTO HW_EVNTS (D_TYPE, T, SN, ID_CARD, I_OBJ, IS_PASS, ID_EVNT, IS_FP) VALUES (1, :t + 32401, 200 + :o, NULL, :o, '3', :e, '0'); e = e + 1; "
      "END d = d + 1; END p = p + 1; END END";
  return DB_Exe(block.c_str());
}

}  // namespace

int main() {
  FbTestEngine& fb = FbTestEngine::Get();
  fb.Start();
  if (!fb.Ok()) {
    std::fprintf(stderr, "engine: %s\n", fb.Error().c_str());
    return 1;
  }
  const std::string db = fb.NewMainDb("WT_JOURNAL_BENCH");
  std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb.Remote(db).c_str());
  if (db.empty() || !DB_Connect()) {
    std::fprintf(stderr, "database: %s\n", fb.Error().c_str());
    return 1;
  }
  const std::int64_t start = WT_MakeDate(1, 3, 2024);
  auto t0 = Clock::now();
  if (!Fill(start)) {
    std::fprintf(stderr, "filling the events failed\n");
    return 1;
  }
  std::printf("%-36s %10.1f ms\n", "filling the events", Ms(t0));

  static W_SCHHEDULE sched{};
  for (auto& w : sched.Day) w = W_SCHHEDULE_DAY{9, 0, 18, 0, 13, 0, 14, 0, 0, 28800};
  sched.LateTol = sched.EarlyTol = 300;
  std::vector<T_ELEM_PG*> depts;
  for (int d = 0; d < kDepts; ++d) {
    T_ELEM_PG pg;
    pg.Data.Id = 100 + d;
    std::snprintf(pg.Data.MRV_Objs, sizeof pg.Data.MRV_Objs, "1,2,3,%d", 10 + d);
    pg.Data.MRV_ObjsLen = static_cast<LONG>(std::strlen(pg.Data.MRV_Objs));
    pg.Sel = -2;
    depts.push_back(static_cast<T_ELEM_PG*>(PG_Tree.AddKeepId(&pg, sizeof pg)));
  }
  for (int p = 0; p < kPersons; ++p) {
    T_ELEM_P_MRV e;
    e.Data.Id_P = 1 + p;
    e.Data.Id_Card = 10000 + p;
    e.Data.pE_PG = depts[p % kDepts];
    e.Data.pWT = &sched;
    WT_PersonList.Add(&e, sizeof e);
  }
  T_Start = start;
  T_End = start + kDays * 86400;
  const WT_PERIOD_COND cond{true, T_Start, T_End, false};
  std::printf("%-36s %13s %8s %12s\n", "stage", "time", "queries", "rows");

  // The former way: one query per department over its own object list.
  t0 = Clock::now();
  WT_ResetPersons();
  WT_LOAD_STATS former;
  for (T_ELEM_PG* pg : depts) {
    const LONG keep = pg->Sel;
    for (T_ELEM_PG* other : depts) other->Sel = other == pg ? -2 : 0;
    WT_ReadPasses(WT_REPORT_TOTAL, cond, &former);
    pg->Sel = keep;
  }
  for (T_ELEM_PG* pg : depts) pg->Sel = -2;
  Row("passes, one query per department", Ms(t0), former.Queries, former.Rows);

  t0 = Clock::now();
  WT_ResetPersons();
  Row("reset", Ms(t0), 0, 0);
  WT_LOAD_STATS one;
  t0 = Clock::now();
  const bool ok = WT_ReadPasses(WT_REPORT_TOTAL, cond, &one);
  Row("passes, one query per load", Ms(t0), one.Queries, one.Rows);
  t0 = Clock::now();
  Arrange();
  Row("pairing", Ms(t0), 0, 0);
  std::vector<T_WTD_DOC> docs;
  std::vector<T_WT_FIX> fixes;
  t0 = Clock::now();
  WTD_LoadForList(WT_PersonList, T_Start, T_End - 1, docs);
  WTFix_LoadForList(WT_PersonList, T_Start, T_End - 86400, fixes);
  Row("deviations and corrections", Ms(t0), 0, static_cast<long long>(docs.size() + fixes.size()));
  WT_MakeDays();
  t0 = Clock::now();
  WT_TotalCompute(docs, fixes);
  Row("summary figures", Ms(t0), 0, 0);
  long long paired = 0;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE)
    paired += static_cast<T_ELEM_P_MRV*>(e)->Data.dTtotal > 0 ? 1 : 0;
  std::printf("persons with worked time: %lld of %d\n", paired, kPersons);
  WT_PersonList.Clear();
  PG_Tree.Clear();
  DB_Disconnect();
  return ok ? 0 : 1;
}
