// The working-time journal on a hand-computed week against the real engine, offscreen, with
// TZ pinned (Europe/Moscow): four persons of two departments, terminal and controller passes
// with requests and their card-less completions, a card of the history, a fingerprint number
// equal to another person's card, a stay over midnight, a holiday, deviations and
// corrections. The report selection builds the summary; its model, its rows and its CSV (full
// and simplified) are compared with the figures worked out by hand. Also the pass model's
// rules on small cases (one pass query for all departments, requests, card history) and
// the summary's cells as painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_wt_fix.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtd_calendar.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"
#include "prj/gui/client/workplace.h"
#include "prj/gui/client/cdlg_wt_latereport.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/wt_schedlist.h"
#include "schema/wt/wt_curr_user.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_fix_store.h"
#include "schema/wt/wt_settings_store.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/hw/inc/dev_info.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/client/wt_journal_week.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

using cltest::FakeServer;
using cltest::Loop;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

using wtweek::At;

class WtJournal : public cltest::WorkingTimeDb, public wtweek::Data {
 protected:
  void SetUp() override {
    cltest::WorkingTimeDb::SetUp();
    if (HasFatalFailure()) return;
    Fill();
    OpenMain();
  }
  void TearDown() override {
    cltest::WorkingTimeDb::TearDown();
    Dlg_WT_Journal.m_ReportType = WT_REPORT_NONE;
    Dlg_WT_Journal.m_bSimpleView = Dlg_WT_Journal.m_bReverse = false;
  }
  void Click(CWnd& dlg, UINT id) {
    ui_test::Click(dlg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(1);
  }
  // The bar opened, every department's persons, the week, the summary.
  void Summary(int width = 1400) {
    main_.ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(Dlg_MRV.Create(2, 0, 40, width, 860, IDD_DLG_MRV, &main_));
    Dlg_MRV.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump();
    LoadDevInfo();
    cDlg_WTR_Params& p = Dlg_WTR_Params;
    p.SetDlgItemTextW(IDC_WTR_START, u"4.3.2024");
    p.SetDlgItemTextW(IDC_WTR_END, u"10.3.2024");
    Click(p, IDC_WTR_TOTAL);
    Click(p, IDC_WTR_SCOPE_ALL);
    Click(p, IDC_WTR_CREATE);
    ASSERT_TRUE(Dlg_WT_Journal.IsWindow());
    ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_TOTAL);
  }
  T_ELEM_P_MRV* Person(DWORD id) { return WT_FindPerson(id); }
  std::string Export() {
    const std::string path = ::testing::TempDir() + "wtj_" + std::to_string(++files_) + ".csv";
    EXPECT_TRUE(Dlg_WT_Journal.ExportTo(Utf16FromUtf8(path)));
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return Utf8FromCp1251(ss.str());
  }

  int files_ = 0;
};

struct DAY_FIGURES {
  DWORD person;
  int day;
  std::int64_t T0, T1, dT, dTadj;
  std::int32_t Late, Early, CellLate, CellCredit;
};

}  // namespace

// The model of every person and day, as worked out by hand.
TEST_F(WtJournal, SummaryModelMatchesTheHandComputedWeek) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  ASSERT_EQ(WT_PersonList.GetCnt(), 4u);
  const std::vector<std::string> order = {"Иванов И.И.", "Петров П.П.", "Сидоров С.С.", "Кузнецова М."};
  int i = 0;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE, ++i)
    EXPECT_EQ(Utf8FromUtf16(static_cast<T_ELEM_P_MRV*>(e)->Data.FIO), order[i]) << "a NULL patronymic keeps the person";
  const DAY_FIGURES table[] = {
      {1, 0, At(0, 8, 55), At(0, 18, 0, 30), 32730, 32730, -300, 0, -300, 0},
      {1, 1, At(1, 9, 4, 10), At(1, 18, 0), 32150, 32400, 250, 0, 250, 0},
      {1, 2, At(2, 9, 6), At(2, 17, 58, 40), 31960, 32080, 360, 120, 360, 0},
      {1, 3, At(3, 8, 0), At(3, 17, 0), 28800, 28800, -3600, 3600, -3600, 0},
      {1, 4, At(4, 10, 0), At(4, 12, 0), 7200, 7200, 0, 0, 0, 0},      // holiday: no lateness
      {1, 5, At(5, 22, 0), At(6, 6, 0), 28800, 28800, 0, 0, 0, 0},     // over midnight, day off
      {1, 6, 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 0, At(0, 9, 0), At(0, 18, 0), 32400, 32400, 0, 0, 0, 0},     // history card
      {2, 1, At(1, 9, 0), At(1, 18, 0), 28800, 28800, 0, 0, 0, 0},     // 12:00:01 after unbinding dropped
      {2, 2, 0, 0, 0, 0, 0, 0, 0, 28800},
      {2, 3, 0, 0, 0, 0, 0, 0, 0, 28800},
      {3, 0, At(0, 9, 10), At(0, 18, 0), 31800, 31800, 600, 0, 0, 0},  // К excuses 09:00-10:00
      {3, 1, At(1, 9, 0), At(1, 18, 0), 32400, 32400, 0, 0, 0, 0},     // corrected, no passes
      {3, 2, At(2, 9, 0), At(2, 17, 30), 27000, 27000, 0, 1800, 0, 0}, // corrected arrival
      {3, 3, At(3, 9, 0), 0, 0, 0, 0, 0, 0, 0},                        // exit request never completed
      {4, 0, At(0, 9, 0), 0, 0, 0, 0, 0, 0, 0},                        // different objects: no pair
      {4, 1, At(1, 9, 0), At(1, 18, 0), 30600, 30600, 0, 0, 0, 0},
  };
  for (const DAY_FIGURES& f : table) {
    T_ELEM_P_MRV* p = Person(f.person);
    ASSERT_NE(p, nullptr);
    const T_MRV_DAY& S = p->Data.MRV[f.day];
    const std::string at = "person " + std::to_string(f.person) + " day " + std::to_string(f.day);
    EXPECT_EQ(S.T0, f.T0) << at;
    EXPECT_EQ(S.T1, f.T1) << at;
    EXPECT_EQ(S.dT, f.dT) << at;
    EXPECT_EQ(S.dTadj, f.dTadj) << at;
    EXPECT_EQ(S.Late, f.Late) << at;
    EXPECT_EQ(S.Early, f.Early) << at;
    EXPECT_EQ(S.CellLate, f.CellLate) << at;
    EXPECT_EQ(S.CellCredit, f.CellCredit) << at;
  }
  EXPECT_EQ(Person(1)->Data.dTtotal, 161640);
  EXPECT_EQ(Person(2)->Data.dTtotal, 61200);
  EXPECT_EQ(Person(2)->Data.dTcredit, 57600);
  EXPECT_EQ(Person(3)->Data.dTtotal, 91200);
  EXPECT_EQ(Person(4)->Data.dTtotal, 30600);
  EXPECT_TRUE(Person(3)->Data.MRV[1].FixIn && Person(3)->Data.MRV[1].FixOut);
  EXPECT_TRUE(Person(3)->Data.MRV[2].FixIn && !Person(3)->Data.MRV[2].FixOut);
  EXPECT_NE(Person(3)->Data.MRV[0].CellCode, 0u);
  // The rows: a department band, then three rows a person.
  cExList& L = Dlg_WT_Journal.m_List;
  ASSERT_EQ(L.GetItemCount(), 2 + 4 * 3);
  EXPECT_EQ(L.GetItemData(0), LIST_ROW_MARKED_CENTRED);
  EXPECT_EQ(L.GetItemText(1, 0), u"1");
  EXPECT_EQ(L.GetItemText(3, 0), u"3");
  EXPECT_EQ(L.GetItemData(10), LIST_ROW_MARKED_CENTRED);
  EXPECT_EQ(L.GetItemData(11), reinterpret_cast<DWORD_PTR>(Person(4)));
  EXPECT_EQ(L.GetHeaderCtrl()->GetItemCount(), 2 + 7);
  EXPECT_EQ(WT_DayCnt, 7);
}

// The summary's file, byte for byte (Windows-1251), in the full and the simplified view, and
// with the persons in reverse order.
TEST_F(WtJournal, SummaryCsvByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  const std::string head = wtweek::SummaryHead(false);
  const std::string p1 = wtweek::SummaryPerson(1), p2 = wtweek::SummaryPerson(2), p3 = wtweek::SummaryPerson(3),
                    p4 = wtweek::SummaryPerson(4);
  EXPECT_EQ(Export(), wtweek::SummaryCsv());

  // Reverse order: the department's persons upside down; the file follows the list.
  Dlg_WT_Journal.CheckDlgButton(IDC_WTJ_REVERSE, BST_CHECKED);
  Dlg_WT_Journal.OnBnClickedCheckReverse();
  EXPECT_EQ(Export(), head + "Отдел 1;;;\r\n" + p3 + p2 + p1 + "Отдел 2|Отдел 1;;;\r\n" + p4);
  Dlg_WT_Journal.CheckDlgButton(IDC_WTJ_REVERSE, BST_UNCHECKED);
  Dlg_WT_Journal.OnBnClickedCheckReverse();

  Dlg_WT_Journal.CheckDlgButton(IDC_WTJ_SIMPLE, BST_CHECKED);
  Dlg_WT_Journal.OnBnClickedCheckSimpleView();
  ASSERT_EQ(Dlg_WT_Journal.m_List.GetItemCount(), 2 + 4);
  EXPECT_EQ(Export(), wtweek::SummaryHead(true) + "Отдел 1;;;\r\n" +
                          ";Иванов И.И.; 44:54:00;9:05:30;9:00:00;8:54:40;8:00:00;2:00:00;8:00:00;;\r\n"
                          ";Петров П.П.; 33:00:00;9:00:00;8:00:00;О;О;;;;\r\n"
                          ";Сидоров С.С.; 25:20:00;8:50:00 К;9:00:00;7:30:00;;;;;\r\n"
                          "Отдел 2|Отдел 1;;;\r\n"
                          ";Кузнецова М.;  8:30:00;;8:30:00;;;;;;\r\n");
}

namespace {

// Pixels of a cell whose colour is near c (anti-aliased text blends at its edges).
int CountNear(const ui_test::Dib& d, const RECT& r, COLORREF c, int tol = 40) {
  int n = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(d.h, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(d.w, r.right); ++x) {
      const COLORREF p = d.At(x, y);
      if (std::abs(GetRValue(p) - GetRValue(c)) <= tol && std::abs(GetGValue(p) - GetGValue(c)) <= tol &&
          std::abs(GetBValue(p) - GetBValue(c)) <= tol)
        ++n;
    }
  return n;
}

}  // namespace

// The summary as painted: the worked-time row tinted, days off in their brush, the lateness
// beyond the tolerance in the warning colour, a code in its type's colour, and the name column
// kept at the left (with its line) after a horizontal scroll.
TEST_F(WtJournal, SummaryCellsAsPainted) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  cExList& L = Dlg_WT_Journal.m_List;
  RECT client{};
  L.GetClientRect(&client);
  ui_test::Dib dib(client.right, client.bottom);
  auto paint = [&] {
    FillRect(dib.dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    L.SendMessage(WM_PAINT, reinterpret_cast<WPARAM>(dib.dc), 0);
  };
  paint();
  auto cell = [&](int row, int col) {
    RECT r{};
    L.GetItemRect(row, &r, LVIR_BOUNDS);
    int x = r.left;
    for (int c = 0; c < col; ++c) x += L.GetColumnWidth(c);
    return RECT{x, r.top, x + L.GetColumnWidth(col) - 1, r.bottom};
  };
  // Rows: 0 band, 1-3 Иванов, 4-6 Петров, 7-9 Сидоров, 10 band, 11-13 Кузнецова.
  const RECT worked = cell(3, 2);
  EXPECT_EQ(dib.At(worked.left + 1, worked.top + 1), Layout.clr_Report_SelLine) << "worked-time row tint";
  EXPECT_EQ(dib.At(cell(1, 2).left + 1, cell(1, 2).top + 1), RGB(255, 255, 255)) << "arrival row of a working day";
  EXPECT_EQ(dib.At(cell(3, 1).left + 1, cell(3, 1).top + 1), Layout.clr_Report_Total_bck) << "total column";
  EXPECT_GT(CountNear(dib, cell(1, 2 + 2), Layout.clr_Warning), 3) << "lateness 0:06:00 on Wednesday";
  EXPECT_EQ(CountNear(dib, cell(1, 2 + 1), Layout.clr_Warning), 0) << "250 s is within the tolerance";
  EXPECT_GT(CountNear(dib, cell(3, 2 + 2), Layout.clr_Warning), 3) << "the worked time turns warning too";
  const T_WTD_TYPE* o = WTD_FindType(static_cast<std::int32_t>(Person(2)->Data.MRV[2].CellCode));
  ASSERT_NE(o, nullptr);
  EXPECT_GT(CountNear(dib, cell(4, 2 + 2), o->CLR), 3) << "the code in its type's colour";
  EXPECT_GT(CountNear(dib, cell(5, 0), Layout.clr_LB_txt, 50), 3) << "the name in the middle row";

  // Scrolled sideways: the name column stays at the left, the band scrolls.
  const int w0 = L.GetColumnWidth(0);
  L.SendMessage(LVM_SCROLL, 400, 0);
  ASSERT_GT(L.GetScrollPos(SB_HORZ), 0);
  EXPECT_EQ(WT_FrozenWidth(&L), w0);
  paint();
  const RECT sat = cell(1, 2 + 5);
  ASSERT_LT(sat.left + 1, client.right);
  EXPECT_EQ(dib.At(sat.left + 1, sat.top + 1), Layout.clr_Report_DayOff_bck) << "day off";
  EXPECT_EQ(dib.At(cell(3, 2 + 5).left + 1, cell(3, 2 + 5).top + 1), Layout.clr_Report_DayOff_bck);
  RECT nameRow{};
  L.GetItemRect(5, &nameRow, LVIR_BOUNDS);
  const RECT frozen{0, nameRow.top, w0 - 1, nameRow.bottom};
  EXPECT_GT(CountNear(dib, frozen, Layout.clr_LB_txt, 50), 3) << "the name is still drawn at the left edge";
  EXPECT_EQ(dib.At(2, nameRow.top + 1), RGB(255, 255, 255));
  EXPECT_NE(dib.At(w0 - 1, nameRow.top + 1), RGB(255, 255, 255)) << "the frozen column's right line";
  RECT hdr{};
  ASSERT_TRUE(WT_FrozenHdrRect(L.GetHeaderCtrl(), &hdr));
  EXPECT_LT(hdr.left, hdr.right);
  L.SendMessage(LVM_SCROLL, -400, 0);
  EXPECT_EQ(WT_FrozenWidth(&L), 0);
}

// Both detail reports of the week: the list rows and the files byte for byte.
TEST_F(WtJournal, DetailReportsByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  Click(Dlg_WT_Journal, IDC_WTJ_DETAIL);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DETAIL);
  cExList& L = Dlg_WT_Journal.m_List;
  // The stay over midnight: one row on the entry's date, flagged for the warning colour.
  int night = -1;
  for (int r = 0; r < L.GetItemCount(); ++r)
    if (L.GetItemText(r, 0) == u"09.03.2024") night = r;
  ASSERT_GE(night, 0);
  EXPECT_EQ(L.GetItemData(night), 0x102u);
  EXPECT_EQ(L.GetItemText(night, 2), u"  06:00:00! 10.03.2024");
  EXPECT_EQ(L.GetItemText(night, 3), u"  8:00:00");
  COLORREF c = 0;
  EXPECT_FALSE(WT_DetailCellColor(night, 0, L.GetItemData(night), nullptr, &c));
  EXPECT_EQ(c, Layout.clr_Warning);
  EXPECT_FALSE(WT_DetailCellColor(night, 1, L.GetItemData(night), nullptr, &c));
  EXPECT_EQ(c, Layout.clr_LB_txt);
  EXPECT_EQ(L.GetItemData(1), LIST_ROW_TITLE);
  EXPECT_EQ(L.GetItemText(1, 0), u"Иванов И.И.");

  EXPECT_EQ(Export(), wtweek::DetailCsv());
  EXPECT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DETAIL);

  Click(Dlg_WT_Journal, IDC_WTJ_DETAIL_FULL);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DETAIL_FULL);
  EXPECT_EQ(Export(), wtweek::AllPointsCsv());
  EXPECT_EQ(L.GetItemCount(), 2 + 4 + 15 + 6 + 8 + 5);
}

// The late-arrivals page on three days of the week, its list and its file.
TEST_F(WtJournal, LateArrivals) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  ui_test::Click(MRV_MenuBttns[3].Bttn.m_hWnd);
  ui_test::Pump(1);
  cDlg_WT_LateReport& page = Dlg_WT_LateReport;
  ASSERT_TRUE(page.IsWindow());
  EXPECT_EQ(WT_PersonList.GetCnt(), 4u) << "the page reads its own persons";
  auto build = [&](const char16_t* date) {
    page.SetDlgItemTextW(IDC_WTL_DATE, date);
    Click(page, IDC_WTL_BUILD);
  };
  build(u"6.3.2024");
  ASSERT_EQ(page.m_List.GetItemCount(), 2);
  EXPECT_EQ(page.m_List.GetItemData(0), LIST_ROW_MARKED_CENTRED);
  const std::u16string want[] = {u"Иванов И.И.", u"  0:06:00", u"  0:05:00", u"09:06:00", u"09:00", u"Проходная"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(page.m_List.GetItemText(1, c), want[c]) << c;
  const std::string path = ::testing::TempDir() + "wtj_late.csv";
  ASSERT_TRUE(page.ExportTo(Utf16FromUtf8(path)));
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(Utf8FromCp1251(ss.str()), wtweek::LateCsv());
  build(u"4.3.2024");
  // Сидоров's start moves to 10:00 by his trip
  EXPECT_EQ(page.m_List.GetItemCount(), 0);
  // 250 s within the tolerance; Петров's 09:00 with the card he held until noon is his arrival.
  build(u"5.3.2024");
  EXPECT_EQ(page.m_List.GetItemCount(), 0);
}

// The deviations report of the week: its lines and its file (the shared field writer).
TEST_F(WtJournal, DeviationsReport) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  Click(Dlg_WT_Journal, IDC_WTJ_DEVIATIONS);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DEVIATIONS);
  cExList& L = Dlg_WT_Journal.m_List;
  ASSERT_EQ(L.GetItemCount(), 1 + 2 + 2 + 2);
  EXPECT_EQ(L.GetItemText(0, 0), u"Отклонения с 04.03.2024 по 10.03.2024 · подразделений: 2");
  EXPECT_EQ(L.GetItemText(1, 0), u"Отпуск — 1 запись · 2 дня, из них рабочих 2");
  EXPECT_EQ(L.GetItemText(2, 2), u"2");
  EXPECT_EQ(L.GetItemText(2, 4), u"12");
  EXPECT_EQ(L.GetItemText(3, 0), u"Командировка — 1 запись · по часам 1:00");
  EXPECT_EQ(L.GetItemText(4, 2), u"1:00 ч");
  EXPECT_EQ(L.GetItemText(4, 3), u"");
  EXPECT_EQ(L.GetItemText(5, 0), u"Итого: 2 записи · 2 дня, из них рабочих 2 · по часам 1:00");
  EXPECT_EQ(Export(), wtweek::DeviationsCsv());
}

// The texts the reports share: the records word, the summary of a group, a field that must be
// quoted, and the name of an export file.
TEST(WtJournalTexts, WordsFieldsAndNames) {
  const std::pair<long long, const char16_t*> words[] = {{1, u"запись"},   {2, u"записи"},  {5, u"записей"},
                                                         {11, u"записей"}, {21, u"запись"}, {112, u"записей"}};
  for (const auto& [n, w] : words) EXPECT_EQ(WT_RecordsWord(n), w) << n;
  EXPECT_EQ(WT_HR_SummaryText(0, 0, 0, 0), u"0 записей · 0 дней, из них рабочих 0");
  EXPECT_EQ(WT_HR_SummaryText(3, 33, 20, 90), u"3 записи · 33 дня, из них рабочих 20 · по часам 1:30");
  const std::pair<const char16_t*, const char16_t*> fields[] = {
      {u"Отдел 1", u"Отдел 1"}, {u"А;Б", u"\"А;Б\""}, {u"x\"y", u"\"x\"\"y\""}, {u"a\r\nb", u"\"a\r\nb\""}, {u"", u""}};
  for (const auto& [in, out] : fields) EXPECT_EQ(WT_CsvField(in), out);
  const std::pair<const char16_t*, const char16_t*> names[] = {
      {u"/t/r.csv", u"/t/r.csv"},   {u"/t/r.txt", u"/t/r.csv"}, {u"/t/r.CSV", u"/t/r.csv"},
      {u"/t/r", u"/t/r.csv"},       {u"/t/r.", u"/t/r.csv"},    {u"/t/r.data", u"/t/r.data.csv"}};
  for (const auto& [in, out] : names) EXPECT_EQ(WT_CsvName(in), out) << Utf8FromUtf16(in);
}

// One pass query per load for all marked departments; the period limit of the summary and the
// detail reports; an export the disk refuses is reported, not taken for done.
TEST_F(WtJournal, OneQueryPeriodLimitAndWriteErrors) {
  ASSERT_NO_FATAL_FAILURE(Summary());
  WT_LOAD_STATS st;
  ASSERT_TRUE(WT_LoadPasses(WT_REPORT_TOTAL, &WT_PeriodCond, &st));
  EXPECT_EQ(st.Queries, 1) << "two marked departments, one query";
  EXPECT_EQ(st.Rows, 37) << "every row of the week once, though both departments read object 1";
  EXPECT_EQ(Person(4)->Data.dTtotal, 30600);

  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  const std::int64_t keepEnd = T_End;
  T_End = T_Start + 33 * 86400;
  EXPECT_FALSE(Dlg_WT_Journal.WT_PeriodTooLong());
  EXPECT_TRUE(rec.Records().empty());
  T_End = T_Start + 34 * 86400;
  EXPECT_TRUE(Dlg_WT_Journal.WT_PeriodTooLong());
  ASSERT_EQ(rec.Records().size(), 1u);
  EXPECT_EQ(rec.Records()[0].text, u"Период отчёта слишком длинный.");
  EXPECT_EQ(Dlg_WT_Journal.m_BttnDeviations.GetCheck(), BST_CHECKED);
  EXPECT_EQ(Dlg_WT_Journal.m_BttnTotal.GetCheck(), BST_UNCHECKED);
  T_End = keepEnd;

  EXPECT_FALSE(Dlg_WT_Journal.ExportTo(u"/dev/full")) << "the disk took nothing";
  ASSERT_EQ(rec.Records().size(), 2u);
  EXPECT_EQ(rec.Records()[1].text, u"Не удалось записать файл.");

  // The deviations button follows the all-points one at the detail-to-all-points gap.
  RECT d{}, f{}, v{};
  Dlg_WT_Journal.m_BttnDetail.GetWindowRect(&d);
  Dlg_WT_Journal.m_BttnDetailFull.GetWindowRect(&f);
  Dlg_WT_Journal.m_BttnDeviations.GetWindowRect(&v);
  EXPECT_EQ(v.left - f.right, f.left - d.right);
  EXPECT_EQ(v.top, f.top);
  EXPECT_EQ(v.bottom - v.top, f.bottom - f.top);
}

// A stay that ends after midnight on a working day leaves after the day's end: no early
// leave, nothing credited (the departure counts from the day's start).
TEST(WtJournalDays, StayOverMidnightIsNoEarlyLeave) {
  static W_SCHHEDULE s{};
  for (auto& w : s.Day) w = W_SCHHEDULE_DAY{9, 0, 18, 0, -1, -1, -1, -1, 0, 32400};
  s.LateTol = s.EarlyTol = 300;
  T_Start = wtweek::kMon;
  T_End = T_Start + 2 * 86400;
  T_ELEM_P_MRV e;
  e.Data.Id_P = 9;
  e.Data.pWT = &s;
  auto* p = static_cast<T_ELEM_P_MRV*>(WT_PersonList.Add(&e, sizeof e));
  for (auto [t, kind] : {std::pair{wtweek::At(0, 9, 0), 1}, std::pair{wtweek::At(1, 1, 0), 2}}) {
    T_ELEM_PASS pass;
    pass.Data.T0 = t;
    pass.Data.IS_PASS = static_cast<BYTE>(kind);
    pass.Data.PassDone = 1;
    pass.Data.iMRV0 = static_cast<std::int16_t>((t - T_Start) / 86400);
    WT_InsertPass(p, pass);
  }
  Arrange();
  WT_MakeDays();
  WT_TotalCompute({}, {});
  const T_MRV_DAY& S = p->Data.MRV[0];
  EXPECT_EQ(S.dT, 16 * 3600);
  EXPECT_EQ(S.T1, wtweek::At(1, 1, 0));
  EXPECT_EQ(S.Early, 18 * 3600 - 25 * 3600);
  EXPECT_EQ(S.dTadj, S.dT);
  EXPECT_FALSE(WT_EarlyShown(p, S));
  WT_PersonList.Clear();
}

// In a zone with summer time the day slots run from the standard-time midnight: in summer
// a Monday's slot ends at 01:00 on Tuesday. A stay that ends after the day's end, in that
// first hour of Tuesday or later, is no early leave; one that ends before the end is.
TEST(WtJournalDays, LateDepartureInSummerIsNoEarlyLeave) {
  struct Zone {
    std::string old;
    Zone() {
      if (const char* t = std::getenv("TZ")) old = t;
      setenv("TZ", "Europe/Berlin", 1);
      tzset();
    }
    ~Zone() {
      if (old.empty()) unsetenv("TZ");
      else setenv("TZ", old.c_str(), 1);
      tzset();
    }
  } berlin;
  static W_SCHHEDULE s{};
  for (auto& w : s.Day) w = W_SCHHEDULE_DAY{8, 0, 16, 0, -1, -1, -1, -1, 0, 28800};
  s.LateTol = s.EarlyTol = 300;
  const std::int64_t mon = 1751842800;  // 07.07.2025 00:00 CET, 01:00 summer time
  const std::int64_t monLocal = mon - 3600;  // the local midnight
  const struct {
    std::int64_t out;  // local seconds from Monday's midnight
    std::int32_t early;
    bool shown;
  } cases[] = {
      {15 * 3600 + 50 * 60, 600, true},
      {24 * 3600 + 40 * 60, 16 * 3600 - (24 * 3600 + 40 * 60), false},  // 00:40, within Monday's slot
      {16 * 3600 + 3 * 60, -180, false},
  };
  for (const auto& c : cases) {
    T_Start = mon;
    T_End = T_Start + 2 * 86400;
    T_ELEM_P_MRV e;
    e.Data.Id_P = 9;
    e.Data.pWT = &s;
    auto* p = static_cast<T_ELEM_P_MRV*>(WT_PersonList.Add(&e, sizeof e));
    for (auto [t, kind] : {std::pair{monLocal + 8 * 3600, 1}, std::pair{monLocal + c.out, 2}}) {
      T_ELEM_PASS pass;
      pass.Data.T0 = t;
      pass.Data.IS_PASS = static_cast<BYTE>(kind);
      pass.Data.PassDone = 1;
      pass.Data.iMRV0 = static_cast<std::int16_t>((t - T_Start) / 86400);
      WT_InsertPass(p, pass);
    }
    Arrange();
    WT_MakeDays();
    WT_TotalCompute({}, {});
    const T_MRV_DAY& S = p->Data.MRV[0];
    EXPECT_EQ(S.T1, monLocal + c.out) << c.out;
    EXPECT_EQ(S.Early, c.early) << c.out;
    EXPECT_EQ(WT_EarlyShown(p, S), c.shown) << c.out;
    WT_PersonList.Clear();
  }
}

namespace {

std::vector<std::u16string> Texts(const std::vector<WTD_POPUP_LINE>& lines) {
  std::vector<std::u16string> t;
  for (const WTD_POPUP_LINE& l : lines) t.push_back(l.text);
  return t;
}

// Right click on a person's day cell of the summary (row, day index).
void RightClick(int row, int day) {
  RECT r{};
  Dlg_WT_Journal.m_List.GetSubItemRect(row, day + 2, LVIR_BOUNDS, &r);
  ::SendMessage(Dlg_WT_Journal.m_List.m_hWnd, WM_RBUTTONDOWN, 0, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  ui_test::Pump(1);
}

}  // namespace

// The day menu: a stay past midnight is one line on its entry day, the day's deviations and
// the commands follow the rights; the winning deviation is preselected and opens in the
// editor, one deleted meanwhile opens as a new one; the correction editor gets the device
// times; a saved edit rebuilds the summary.
TEST_F(WtJournal, DayMenuAndEditors) {
  std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
  ASSERT_NO_FATAL_FAILURE(Summary());
  const std::u16string kWtd = u"Отклонение…", kNew = u"Новое отклонение…", kFix = u"Исправить приход и уход…";
  struct Case {
    DWORD person;
    int day;
    bool wtd, fix;
    std::vector<std::u16string> lines;
  } cases[] = {
      {1, 5, true, true, {u"22:00:00\t06:00:00  (10.03)", kWtd, kFix}},
      {1, 6, true, true, {kWtd, kFix}},  // the night's exit is not listed again
      {1, 3, false, false, {u"08:00:00\t12:00:00", u"13:00:00\t17:00:00", u"18:00:01\t"}},
      {3, 0, true, false, {u"09:10:00\t18:00:00", u"Отклонение 09:00–10:00…", kNew}},
      {3, 1, false, true, {kFix}},
      {2, 2, false, false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Texts(WT_DayMenuLines(*Person(c.person), c.day, c.wtd, c.fix)), c.lines)
        << "person " << c.person << " day " << c.day;
  // Without rights a day without passes shows nothing, a day with passes only the passes.
  RightClick(4 + 0, 2);
  EXPECT_FALSE(WTD_DayListIsShown());
  RightClick(1, 0);
  ASSERT_TRUE(WTD_DayListIsShown());
  EXPECT_EQ(WT_DayList.GetCount(), 2) << "heading and the pass";
  EXPECT_EQ(WT_DayList.GetCurSel(), -1);
  EXPECT_EQ(WT_CtxPerson, 0u) << "nothing to choose: no hand-over";
  WT_DayList.DestroyWindow();
  CurrUser.Access[ACCESS_ADMIN] = 1;
  // The names column and another report give no popup.
  RightClick(7, -1);
  EXPECT_FALSE(WTD_DayListIsShown());
  // Sidorov's trip on Monday: preselected, opened as it stands.
  const T_WTD_DOC* trip = nullptr;
  for (const T_WTD_DOC& d : WT_TotalDocs)
    if (d.ID_P == 3) trip = &d;
  ASSERT_NE(trip, nullptr);
  const std::int32_t tripId = trip->ID;
  RightClick(7, 0);
  ASSERT_TRUE(WTD_DayListIsShown());
  EXPECT_EQ(WT_DayList.GetCount(), 5);
  EXPECT_EQ(WTD_DayListSelId(), static_cast<DWORD>(tripId));
  EXPECT_EQ(WT_CtxPerson, 3u);
  T_WTD_DOC opened;
  bool readOnly = true;
  ui_test::OnNextModal([&](CDialog* d) {
    opened = static_cast<cDlg_WTD_Edit*>(d)->Doc;
    readOnly = static_cast<cDlg_WTD_Edit*>(d)->ReadOnly;
    d->EndDialog(IDCANCEL);
  });
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  ui_test::Pump(3);
  EXPECT_EQ(opened.ID, tripId);
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(WT_CtxPerson, 0u);
  EXPECT_EQ(WT_CtxWtdId, 0u);
  // Deleted meanwhile: the same choice opens a new deviation of the person and the day.
  RightClick(7, 0);
  ASSERT_TRUE(WTD_DayListIsShown());
  ASSERT_TRUE(WTD_Delete(*trip));
  opened = T_WTD_DOC{};
  ui_test::OnNextModal([&](CDialog* d) {
    opened = static_cast<cDlg_WTD_Edit*>(d)->Doc;
    d->EndDialog(IDCANCEL);
  });
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  ui_test::Pump(3);
  EXPECT_EQ(opened.ID, 0);
  EXPECT_EQ(opened.ID_P, 3);
  EXPECT_EQ(opened.D0, At(0, 0, 0));
  EXPECT_EQ(opened.D1, At(0, 0, 0));
  EXPECT_EQ(Utf8FromUtf16(opened.SURNAME), "Сидоров");
  // The correction of Wednesday: the stored correction, the device times; OK rebuilds the
  // summary, which no longer shows the deleted trip.
  RightClick(7, 2);
  ASSERT_TRUE(WTD_DayListIsShown());
  cDlg_WT_Fix* fix = nullptr;
  T_WT_FIX f;
  std::int32_t devIn = 0, devOut = 0;
  bool has = false;
  std::u16string name;
  ui_test::OnNextModal([&](CDialog* d) {
    fix = static_cast<cDlg_WT_Fix*>(d);
    f = fix->Fix;
    devIn = fix->DevIn;
    devOut = fix->DevOut;
    has = fix->HasPasses;
    name = fix->PersonName;
    d->EndDialog(IDOK);
  });
  WT_JournalDayListCallback(WTD_LINE_FIX);
  ui_test::Pump(3);
  ASSERT_NE(fix, nullptr);
  EXPECT_EQ(f.ID_P, 3);
  EXPECT_EQ(f.D, At(2, 0, 0));
  EXPECT_EQ(f.T_IN, 9 * 3600) << "the day's stored correction";
  EXPECT_TRUE(has);
  EXPECT_EQ(devIn, 8 * 3600 + 50 * 60);
  EXPECT_EQ(devOut, 17 * 3600 + 30 * 60);
  EXPECT_EQ(Utf8FromUtf16(name).rfind("Сидоров", 0), 0u);
  EXPECT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_TOTAL);
  EXPECT_EQ(Person(3)->Data.MRV[0].CellCode, 0u) << "rebuilt: the deleted trip is gone";
  // A second message for the same click does nothing.
  ui_test::OnNextModal([&](CDialog* d) {
    ADD_FAILURE() << "no editor without a remembered person";
    d->EndDialog(IDCANCEL);
  });
  Dlg_WT_Journal.SendMessage(WM_JOURNAL_FIX_EDIT, 0, 0);
  ui_test::ResetModals();
  if (WT_DayList.m_hWnd) WT_DayList.DestroyWindow();
  // The rebuild keeps the top row of a scrolled summary.
  cExList& L = Dlg_WT_Journal.m_List;
  RECT lr{};
  L.GetWindowRect(&lr);
  L.SetWindowPos(nullptr, 0, 0, lr.right - lr.left, 160, SWP_NOMOVE | SWP_NOZORDER);
  RECT row{};
  L.GetItemRect(0, &row, LVIR_BOUNDS);
  L.Scroll(SIZE{0, 4 * (row.bottom - row.top)});
  ASSERT_EQ(L.GetTopIndex(), 4);
  Dlg_WT_Journal.Refresh();
  EXPECT_EQ(L.GetTopIndex(), 4);
  EXPECT_EQ(L.GetItemCount(), 2 + 4 * 3);
}

// The options: the reverse order rebuilds only a summary on show; the simplified view is
// written to the workplace file at once; on a narrow page the captions give way so that the
// simplified view fits between " Отклонения " and the reverse order.
TEST_F(WtJournal, SummaryOptionsPlacement) {
  RegisterApplResources();
  const std::string dir = ::testing::TempDir() + "wtj_wp_" + std::to_string(getpid()) + "/";
  std::filesystem::create_directories(dir + "Client");
  const std::string keepDir(WorkDir, static_cast<std::size_t>(WorkDir_len));
  std::snprintf(WorkDir, sizeof WorkDir, "%s", dir.c_str());
  WorkDir_len = static_cast<std::int32_t>(dir.size());
  ASSERT_NO_FATAL_FAILURE(Summary());
  cDlg_WT_Journal& J = Dlg_WT_Journal;
  CWnd* simple = J.GetDlgItem(IDC_WTJ_SIMPLE);
  CWnd* rev = J.GetDlgItem(IDC_WTJ_REVERSE);
  CWnd* devs = J.GetDlgItem(IDC_WTJ_DEVIATIONS);
  EXPECT_TRUE(simple->IsWindowVisible());
  const auto rectOf = [&](CWnd* w) {
    RECT r{};
    w->GetWindowRect(&r);
    J.ScreenToClient(&r);
    return r;
  };
  RECT s = rectOf(simple), c = rectOf(rev), d = rectOf(devs);
  EXPECT_GT(s.right - s.left, 0);
  EXPECT_GE(s.left, d.right) << "right of the deviations button";
  EXPECT_LE(s.right, c.left) << "left of the reverse order";
  EXPECT_EQ(s.top, c.top);
  // Narrow: the reverse order moved left, close to the deviations button; the simplified view
  // fits again only once both captions are short.
  rev->SetWindowPos(nullptr, d.right + 20, c.top, c.right - c.left, c.bottom - c.top, SWP_NOZORDER);
  J.ShowSummaryOptions(true);
  EXPECT_EQ(J.GetDlgItem(IDC_WTJ_DETAIL_FULL)->GetWindowTextW(), u"По всем точкам доступа");
  EXPECT_EQ(rev->GetWindowTextW(), u" Обратный порядок");
  s = rectOf(simple), c = rectOf(rev), d = rectOf(devs);
  EXPECT_GT(s.right - s.left, 0);
  EXPECT_GE(s.left, d.right);
  EXPECT_LE(s.right, c.left);
  // The simplified view goes to the workplace file at once.
  simple->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
  J.OnBnClickedCheckSimpleView();
  EXPECT_TRUE(J.m_bSimpleView);
  EXPECT_TRUE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", false));
  EXPECT_EQ(J.m_List.GetItemCount(), 2 + 4) << "one row a person";
  simple->SendMessage(BM_SETCHECK, BST_UNCHECKED, 0);
  J.OnBnClickedCheckSimpleView();
  EXPECT_FALSE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", true));
  // Another report hides the options; the reverse order then does not build the summary.
  Click(J, IDC_WTJ_DETAIL);
  EXPECT_FALSE(simple->IsWindowVisible());
  EXPECT_FALSE(rev->IsWindowVisible());
  rev->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
  J.OnBnClickedCheckReverse();
  EXPECT_TRUE(J.m_bReverse);
  EXPECT_EQ(J.m_ReportType, WT_REPORT_DETAIL);
  std::snprintf(WorkDir, sizeof WorkDir, "%s", keepDir.c_str());
  WorkDir_len = static_cast<std::int32_t>(keepDir.size());
  std::filesystem::remove_all(dir);
}

// From a small screen to a wide one the summary's buttons' line keeps to the page: the report
// buttons, the simplified view, the reverse order and the save button left to right, none
// over another, the save button inside.
TEST_F(WtJournal, OptionsLineFitsTheWidth) {
  RegisterApplResources();
  for (int width : {1070, 1400, 1900}) {
    SCOPED_TRACE(width);
    if (Dlg_MRV.IsWindow()) Dlg_MRV.DestroyWindow();
    WT_PersonList.Clear();
    Dlg_WT_Journal.m_ReportType = WT_REPORT_NONE;
    ASSERT_NO_FATAL_FAILURE(Summary(width));
    const auto tree = ui_test::WindowTree(Dlg_WT_Journal.m_hWnd);
    RECT page{};
    Dlg_WT_Journal.GetClientRect(&page);
    int right = 0;
    for (UINT id : {IDC_WTJ_TOTAL, IDC_WTJ_DETAIL, IDC_WTJ_DETAIL_FULL, IDC_WTJ_DEVIATIONS, IDC_WTJ_SIMPLE,
                    IDC_WTJ_REVERSE, IDC_WTJ_SAVE}) {
      const ui_test::WindowInfo* w = ui_test::FindId(tree, static_cast<int>(id));
      ASSERT_NE(w, nullptr) << id;
      EXPECT_TRUE(w->visible) << id;
      EXPECT_GT(w->rect.right - w->rect.left, 0) << id;
      EXPECT_GE(w->rect.left, right) << id << "\n" << ui_test::DumpWindowTree(tree);
      right = w->rect.right;
    }
    EXPECT_LE(right, page.right) << ui_test::DumpWindowTree(tree);
    // The two options hold their captions whole (short or long) in the theme's font.
    for (UINT id : {IDC_WTJ_SIMPLE, IDC_WTJ_REVERSE}) {
      CWnd* w = Dlg_WT_Journal.GetDlgItem(static_cast<int>(id));
      RECT r{};
      w->GetWindowRect(&r);
      const std::u16string caption = w->GetWindowTextW();
      EXPECT_GE(r.right - r.left, WT_TextWidthIn(w, Layout.hFont, caption) + GetSystemMetrics(SM_CXMENUCHECK))
          << id << " \"" << Utf8FromUtf16(caption) << "\"";
    }
  }
}

// The summary's options on a real X server: both captions whole beside each other.
class WtJournalOnX : public WtJournal {};
TEST_F(WtJournalOnX, SummaryOptionsWhole) {
  RegisterApplResources();
  main_.MoveWindow(0, 0, GetSystemMetrics(SM_CXSCREEN), 920);
  ASSERT_NO_FATAL_FAILURE(Summary(GetSystemMetrics(SM_CXSCREEN) - 40));
  CWnd* rev = Dlg_WT_Journal.GetDlgItem(IDC_WTJ_REVERSE);
  RECT r{};
  rev->GetWindowRect(&r);
  EXPECT_GE(r.right - r.left, WT_TextWidthIn(rev, Layout.hFont, rev->GetWindowTextW()) + GetSystemMetrics(SM_CXMENUCHECK));
  ui_test::ShotOnX(main_.m_hWnd, "wardesk_wt_journal_summary_options");
}

// The correction editor opened from the deviations calendar shows the day's device times:
// Sidorov's Wednesday, 08:50 to 17:30, beside the stored correction of the arrival.
TEST_F(WtJournal, CalendarCorrectionGetsDeviceTimes) {
  std::memset(CurrUser.Access, 0, sizeof CurrUser.Access);
  CurrUser.Access[ACCESS_ADMIN] = 1;
  ASSERT_NO_FATAL_FAILURE(Summary());
  // The bar's deviations page in place of the journal (the device times read into the
  // journal's persons).
  ui_test::Click(MRV_MenuBttns[1].Bttn.m_hWnd);
  ui_test::Pump(2);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WTD_PG_P);
  ASSERT_FALSE(Dlg_WT_Journal.IsWindow());
  ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_PERSONS, BST_UNCHECKED);
  ::CheckDlgButton(Dlg_WTD_PG_P.m_hWnd, IDC_WTDP_SCOPE_ALL, BST_CHECKED);
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_FROM, u"1.3.2024");
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_TO, u"31.3.2024");
  ASSERT_TRUE(Dlg_WTD_PG_P.ReadPeriod(false));
  Dlg_WTD_PG_P.ShowCalendar();
  cDlg_WTD_Calendar& c = Dlg_WTD_Calendar;
  ASSERT_TRUE(c.IsWindow());
  int row = -1;
  for (size_t i = 0; i < c.Rows.size(); ++i)
    if (c.Rows[i].Kind == 1 && c.Persons[static_cast<size_t>(c.Rows[i].PersonIdx)].ID_P == 3) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  c.ShowDayList(row, 6);
  ASSERT_TRUE(WTD_DayListIsShown());
  WT_DayList.SetCurSel(WT_DayList.GetCount() - 1);
  T_WT_FIX f;
  std::int32_t devIn = 0, devOut = 0;
  bool has = false, opened = false;
  ui_test::OnNextModal([&](CDialog* d) {
    auto* e = static_cast<cDlg_WT_Fix*>(d);
    opened = true;
    f = e->Fix;
    devIn = e->DevIn;
    devOut = e->DevOut;
    has = e->HasPasses;
    d->EndDialog(IDCANCEL);
  });
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  ui_test::Pump(3);
  EXPECT_TRUE(opened);
  EXPECT_EQ(f.D, At(2, 0, 0));
  EXPECT_EQ(f.T_IN, 9 * 3600);
  EXPECT_TRUE(has);
  EXPECT_EQ(devIn, 8 * 3600 + 50 * 60);
  EXPECT_EQ(devOut, 17 * 3600 + 30 * 60);
  if (WT_DayList.m_hWnd) WT_DayList.DestroyWindow();
  Dlg_WTD_Calendar.MonthStart = 0;
}
