// The events journal's day out of a large HW_EVNTS: N events of one family (PLX) spread
// evenly over 30 days and over D devices (default 1,000,000 events, so 33,333 rows a day),
// first with none of the devices in DEV_INFO and then with all D of them. Printed, each with
// its ratio to the raw indexed fetch of the same rows measured in the same run (the one
// family's statement alone, without names: prepared, executed, every row fetched and
// converted to values as the page's rows are, then dropped):
//   - the page's fetch: the page's own JournalFetchHW, DEV_INFO's names read once and the one
//     statement of the six families, each row given its name from the map (the figure the page
//     is held to); the names' read on its own below it;
//   - former fetches, for comparison: a statement per family (six, with the names' read), and
//     the one that joined DEV_INFO row by row (its engine read DEV_INFO whole for every row);
//   - the page itself: the export (the CSV writer on /dev/null) and the list, which add the
//     rows' texts and the list's items to the fetch; and the whole page, the display as the
//     user waits for it (the fetch, the rows' texts, the list filled and its first screen
//     painted), also against the page's fetch, to which it is held (at most 1.5 times it).
// The fetches are taken in nine rounds, each right beside a raw fetch of its own (the order
// alternating): printed are the best times, each best against the raw fetch's best, and the
// median of the rounds' ratios, which a machine loaded by others moves least. The page's own
// times are the best of three, the joined fetch's one run. Filling a million rows takes minutes; a
// smaller N gives similar ratios. QT_QPA_PLATFORM=offscreen is set when unset.
//   bench_evnts_journal [events] [devices]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/cntrls/layout.h"
#include "tests/support/ui/ui_harness.h"

namespace {

constexpr int kDays = 30, kType = 3, kRounds = 9;
constexpr std::int64_t kStart = 1772658000;  // 05.03.2026 00:00 MSK
const char16_t kDay[] = u"20.3.2026";        // a day in the middle
constexpr std::int64_t kDayStart = kStart + 15 * 86400;

using Clock = std::chrono::steady_clock;

double BestMs(const std::function<void()>& f, int times = 3) {
  double best = 1e300;
  for (int i = 0; i < times; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

bool Fill(long long events, int devices) {
  // Server-side generation: event e at an even share of the 30 days, on device e mod D.
  const std::string block =
      "EXECUTE BLOCK AS DECLARE e INTEGER = 0; DECLARE d INTEGER; BEGIN WHILE (e < " + std::to_string(events) +
      ") DO BEGIN d = MOD(e, " + std::to_string(devices) +
      "); INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
      "IS_HW_STATE, IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (" + std::to_string(kType) + ", 1 + :d, " +
      std::to_string(kStart) + " + CAST(:e AS BIGINT) * " + std::to_string(kDays * 86400LL) + " / " +
      std::to_string(events) + ", 3000000 + :d, 10000 + MOD(:e, 997), 6, 1, 0, 1, '0', '0', '1', :e, '0'); e = e + 1; END END";
  return DB_Exe(block.c_str());
}

bool AddDevices(int devices) {
  const std::string block = "EXECUTE BLOCK AS DECLARE d INTEGER = 0; BEGIN WHILE (d < " + std::to_string(devices) +
                            ") DO BEGIN INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (1 + :d, " +
                            std::to_string(kType) +
                            ", 3000000 + :d, 1 + :d, 1, 'Access point ' || :d); d = d + 1; END END";
  return DB_Exe(block.c_str());
}

long long g_rows = 0;
void CountRow(T_DB_TBL_FIELD*, void*) { ++g_rows; }
// A row of the page's fetch: its name looked up as the page looks it up.
void NamedRow(T_DB_TBL_FIELD* f, void*) {
  const auto range = JournalDevNames.equal_range({f[1].ToU32(), f[3].ToU32()});
  g_rows += range.first == range.second ? 1 : std::distance(range.first, range.second);
}

// One family's statement of the day in the page's order, as the page ran it per family before.
JOURNAL_SQL FamilySql(int type) {
  JOURNAL_SQL q;
  q.Text = "SELECT t.ID_EVNT, t.ID_DEV, t.T, t.SN, t.ID_CARD, t.EVNT_GROUP, t.EVNT_TYPE, t.EVNT_STATE, t.I_OBJ, "
           "t.IS_HW_STATE, t.IS_NA_PASS, t.IS_PASS, t.IS_FP FROM " +
           HW_EvntsSubSelect(type) + " t WHERE (T >= ?) and (T < ?) ORDER BY t.SN, t.T, t.ID_EVNT";
  for (const std::int64_t v : {kDayStart, kDayStart + 86400}) {
    T_DB_TBL_FIELD f{};
    f.SetVal_64(static_cast<std::uint64_t>(v));
    q.Params.push_back(f);
  }
  return q;
}

// The raw indexed fetch: the family's rows of the day in the page's order, nothing else.
long long RawFetch() {
  g_rows = 0;
  const JOURNAL_SQL q = FamilySql(kType);
  DB_Select(q.Text.c_str(), 13, CountRow, nullptr, q.Params.data(), static_cast<int>(q.Params.size()));
  return g_rows;
}

// The page's fetch of the all-events view, by the page's own code.
long long PageFetch() {
  g_rows = 0;
  JournalFetchHW(JOURNAL_ALL, kDayStart, kDayStart + 86400, 0, NamedRow, nullptr);
  return g_rows;
}

// The former fetch: the names once, then each family's statement.
long long PerFamilyFetch() {
  g_rows = 0;
  LoadJournalDevNames();
  for (int type = 1; type <= 6; ++type) {
    const JOURNAL_SQL q = FamilySql(type);
    DB_Select(q.Text.c_str(), 13, NamedRow, nullptr, q.Params.data(), static_cast<int>(q.Params.size()));
  }
  return g_rows;
}

long long NamesOnly() {
  LoadJournalDevNames();
  return static_cast<long long>(JournalDevNames.size());
}

// The former fetch of the family with the name joined per row.
long long JoinedFetch() {
  g_rows = 0;
  const JOURNAL_SQL q = FamilySql(kType);
  std::string text = q.Text;
  text.replace(text.find(" FROM "), 6, ", j.NAME FROM ");
  text.replace(text.find(" t WHERE"), 8, " t LEFT JOIN DEV_INFO j ON t.ID_DEV= j.ID_DEV AND t.SN=j.SN WHERE");
  DB_Select(text.c_str(), 14, CountRow, nullptr, q.Params.data(), static_cast<int>(q.Params.size()));
  return g_rows;
}

void Line(const char* what, double ms, double rawMs, long long rows) {
  std::printf("%-44s %10.1f ms %8lld rows %7.2fx raw\n", what, ms, rows, ms / rawMs);
}

// A fetch's best time over the rounds and the median of its ratios to the raw fetch of the
// same round (the two taken back to back, so under the same load whatever the load does).
struct TIMED {
  double best = 1e300;
  std::vector<double> ratios;
  long long rows = 0;
  double Median() {
    std::sort(ratios.begin(), ratios.end());
    return ratios.empty() ? 0 : ratios[ratios.size() / 2];
  }
};

void PairedLine(const char* what, TIMED& t, double rawMs) {
  std::printf("%-44s %10.1f ms %8lld rows %7.2fx raw (median of the rounds %.2fx)\n", what, t.best, t.rows,
              t.best / rawMs, t.Median());
}

void Measure(cDlg_Evnts_Journal& page, const char* label) {
  // The fetches taken in rounds, each fetch once a round right after a raw fetch of its own,
  // the order within the pair alternating from round to round.
  long long rows = 0;
  double raw = 1e300;
  TIMED fetched, perFamily, names;
  const auto timeRaw = [&] {
    const double ms = BestMs([&] { rows = RawFetch(); }, 1);
    raw = std::min(raw, ms);
    return ms;
  };
  const auto pair = [&](int round, TIMED& t, long long (*fetch)()) {
    double r = 0, ms = 0;
    if (round % 2) r = timeRaw();
    ms = BestMs([&] { t.rows = fetch(); }, 1);
    if (!(round % 2)) r = timeRaw();
    t.best = std::min(t.best, ms);
    t.ratios.push_back(ms / r);
  };
  for (int i = 0; i < kRounds; ++i) {
    pair(i, fetched, PageFetch);
    pair(i, perFamily, PerFamilyFetch);
    pair(i, names, NamesOnly);
  }
  std::printf("%-44s %10.1f ms %8lld rows\n", (std::string("raw fetch, ") + label).c_str(), raw, rows);
  PairedLine((std::string("page's fetch, ") + label).c_str(), fetched, raw);
  PairedLine("  of which DEV_INFO's names", names, raw);
  PairedLine((std::string("former fetch (per family), ") + label).c_str(), perFamily, raw);
  const auto t0 = Clock::now();
  const long long joined = JoinedFetch();
  Line((std::string("former fetch (joined), ") + label).c_str(),
       std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), raw, joined);
  page.m_Selector.SetCurSel(JOURNAL_ALL);
  page.SetDlgItemTextW(IDC_JOURNAL_SN, u"");
  const double shown = BestMs([&] { page.OnBnClickedButtonShow(); });
  Line((std::string("page, the list, ") + label).c_str(), shown, raw, page.m_List.GetItemCount());
  const double whole = BestMs([&] {
    page.OnBnClickedButtonShow();
    page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_ALLCHILDREN);
  });
  std::printf("%-44s %10.1f ms %8d rows %7.2fx raw %7.2fx the page's fetch\n",
              (std::string("page, the whole display, ") + label).c_str(), whole, page.m_List.GetItemCount(),
              whole / raw, whole / fetched.best);
  const double exported = BestMs([&] { page.ExportTo(u"/dev/null"); });
  Line((std::string("page, the export, ") + label).c_str(), exported, raw, rows);
}

}  // namespace

int main(int argc, char** argv) {
  const long long events = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const int devices = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (events <= 0 || devices <= 0) {
    std::fprintf(stderr, "usage: bench_evnts_journal [events] [devices]\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TZ", "Europe/Moscow", 1);
  FbTestEngine& fb = FbTestEngine::Get();
  fb.Start();
  if (!fb.Ok()) {
    std::fprintf(stderr, "engine: %s\n", fb.Error().c_str());
    return 1;
  }
  const std::string db = fb.NewMainDb("EVNTS_JOURNAL_BENCH");
  std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb.Remote(db).c_str());
  if (db.empty() || !DB_Connect()) {
    std::fprintf(stderr, "database: %s\n", fb.Error().c_str());
    return 1;
  }
  auto t0 = Clock::now();
  if (!Fill(events, devices)) {
    std::fprintf(stderr, "filling the events failed\n");
    return 1;
  }
  std::printf("%lld events on %d devices filled in %.1f s\n", events, devices,
              std::chrono::duration<double>(Clock::now() - t0).count());
  std::fflush(stdout);

  ui_test::InitApp();
  Layout.Load("/nonexistent/");
  cDlg_Appl main;
  if (!main.Create(IDD_APPL_DIALOG, nullptr)) {
    std::fprintf(stderr, "the main window failed\n");
    return 1;
  }
  InitEvntWnds(&main, true, 0, 0, 1200, 800);
  cDlg_Evnts_Journal& page = EvntsJournalPage;
  page.SetDlgItemTextW(IDC_JOURNAL_DAY, kDay);
  // The first read of freshly stored rows also cleans up after their transaction: not timed.
  RawFetch();
  Measure(page, "no devices in DEV_INFO");
  if (!AddDevices(devices)) {
    std::fprintf(stderr, "adding the devices failed\n");
    return 1;
  }
  Measure(page, (std::to_string(devices) + " devices in DEV_INFO").c_str());
  DestroyEvntWnds();
  main.DestroyWindow();
  DB_Disconnect();
  return 0;
}
