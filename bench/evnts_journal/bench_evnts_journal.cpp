// The events journal's day out of a large HW_EVNTS: N events of one family (PLX) spread
// evenly over 30 days and over D devices (default 1,000,000 events, so 33,333 rows a day),
// shown through the page (the list) and exported through it (the CSV writer on /dev/null),
// first with none of the devices in DEV_INFO and then with all D of them. Each is printed
// with the raw indexed fetch of the same rows measured in the same run (the family's
// statement without names, every row fetched and dropped) and the ratio between them; each
// time is the best of three. Run with QT_QPA_PLATFORM=offscreen (set when unset):
//   bench_evnts_journal [events] [devices]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/cntrls/layout.h"
#include "tests/support/ui/ui_harness.h"

namespace {

constexpr int kDays = 30, kType = 3;
constexpr std::int64_t kStart = 1772658000;  // 05.03.2026 00:00 MSK
const char16_t kDay[] = u"20.3.2026";        // a day in the middle
constexpr std::int64_t kDayStart = kStart + 15 * 86400;

using Clock = std::chrono::steady_clock;

double BestMs(const std::function<void()>& f) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

bool Fill(long long events, int devices) {
  // Server-side generation: event e at an even step over the 30 days, on device e mod D.
  const long long step = std::max<long long>(1, kDays * 86400LL / events);
  const std::string block =
      "EXECUTE BLOCK AS DECLARE e INTEGER = 0; DECLARE d INTEGER; BEGIN WHILE (e < " + std::to_string(events) +
      ") DO BEGIN d = MOD(e, " + std::to_string(devices) +
      "); INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
      "IS_HW_STATE, IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (" + std::to_string(kType) + ", 1 + :d, " +
      std::to_string(kStart) + " + :e * " + std::to_string(step) +
      ", 3000000 + :d, 10000 + MOD(:e, 997), 6, 1, 0, 1, '0', '0', '1', :e, '0'); e = e + 1; END END";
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

// The raw indexed fetch: the family's rows of the day in the page's order, nothing else.
long long RawFetch() {
  g_rows = 0;
  const JOURNAL_SQL q = JournalSelectHW(kType, JOURNAL_ALL, kDayStart, kDayStart + 86400, 0);
  DB_Select(q.Text.c_str(), 13, CountRow, nullptr, q.Params.data(), static_cast<int>(q.Params.size()));
  return g_rows;
}

void Line(const char* what, double ms, double rawMs, long long rows) {
  std::printf("%-44s %10.1f ms %8lld rows %7.2fx raw\n", what, ms, rows, ms / rawMs);
}

void Measure(cDlg_Evnts_Journal& page, const char* label) {
  long long rows = 0;
  const double raw = BestMs([&] { rows = RawFetch(); });
  std::printf("%-44s %10.1f ms %8lld rows\n", (std::string("raw fetch, ") + label).c_str(), raw, rows);
  page.m_Selector.SetCurSel(JOURNAL_ALL);
  page.SetDlgItemTextW(IDC_JOURNAL_SN, u"");
  const double shown = BestMs([&] { page.OnBnClickedButtonShow(); });
  Line((std::string("page, the list, ") + label).c_str(), shown, raw, page.m_List.GetItemCount());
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
