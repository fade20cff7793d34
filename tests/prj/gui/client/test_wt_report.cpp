// The working-time bar and its report page offscreen against the real engine: the bar opens
// on the reports with the report parameters beside the tree, its page switch (the same
// button does nothing, leaving and coming back reloads the schedules), the report
// selection's output as data for the three scopes (the kind, the period and its condition,
// the report persons with their cards and effective schedules, the departments marked for
// reading) with its refusals, and the person schedule page. TZ is pinned (Europe/Moscow).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wt_p_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/wt_schedlist.h"
#include "schema/wt/wt_curr_user.h"
#include "schema/wt/wt_sql.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

using cltest::FakeServer;

struct WT_TEST_CARD {
  DWORD idP, idPG, idCard;
  std::int64_t created, del;
};
std::vector<WT_TEST_CARD> WT_TestCards(const T_ELEM_P_MRV* p);

namespace {

using cltest::Sql;
using cltest::Int;

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMsk_1Mar2024 = 1709240400;  // local midnight, Europe/Moscow

T_ELEM_PG* PG(DWORD id) {
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p;
       p = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)))
    if (p->Data.Id == id) return p;
  return nullptr;
}

// One report person as the test reads it.
struct PERSON {
  std::string fio;
  DWORD idP, idCard, idWT, pg;
  std::int32_t wt;  // the effective schedule's ID, 0 for none
  std::vector<DWORD> cards;
  bool operator==(const PERSON&) const = default;
};
std::ostream& operator<<(std::ostream& o, const PERSON& p) {
  o << p.fio << " id " << p.idP << " card " << p.idCard << " own " << p.idWT << " pg " << p.pg << " wt " << p.wt
    << " cards";
  for (DWORD c : p.cards) o << " " << c;
  return o;
}

std::vector<PERSON> Persons() {
  std::vector<PERSON> out;
  for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) {
    const auto& d = static_cast<T_ELEM_P_MRV*>(e)->Data;
    PERSON p{Utf8FromUtf16(d.FIO), d.Id_P, d.Id_Card, d.Id_WT_Schedule, d.pE_PG ? d.pE_PG->Data.Id : 0, 0, {}};
    for (LIST_ELEM* s = WT_SchedList.GetFirst(); s; s = s->pNE)
      if (&static_cast<T_ELEM_WT*>(s)->DATA == d.pWT) p.wt = static_cast<T_ELEM_WT*>(s)->ID;
    for (const WT_TEST_CARD& c : WT_TestCards(static_cast<T_ELEM_P_MRV*>(e))) {
      EXPECT_EQ(c.idPG, 0u) << "the department of a card is not kept";
      EXPECT_EQ(c.idP, d.Id_P);
      if (c.idCard == 4000) {
        EXPECT_EQ(c.created, 1600000000);
        EXPECT_EQ(c.del, 1650000000);
      }
      if (c.idCard == 5001) {
        EXPECT_EQ(c.del, 0) << "bound: DEL_T NULL";
      }
      p.cards.push_back(c.idCard);
    }
    out.push_back(p);
  }
  return out;
}

// The departments marked for reading.
std::vector<DWORD> Marked() {
  std::vector<DWORD> out;
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p;
       p = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)))
    if (p->Sel == -2) out.push_back(p->Data.Id);
  return out;
}

class WtReport : public cltest::WorkingTimeDb {
 protected:
  void SetUp() override {
    cltest::WorkingTimeDb::SetUp();
    if (HasFatalFailure()) return;
    Fill();
    OpenMain();
  }
  void Objects(std::int32_t id, const char* text) {
    T_ELEM_PG pg;
    std::snprintf(pg.Data.MRV_Objs, sizeof pg.Data.MRV_Objs, "%s", text);
    pg.Data.MRV_ObjsLen = static_cast<LONG>(std::strlen(text));
    ASSERT_TRUE(DB_WritedBlob("PG", "MRV_OBJS", id, WritePG_MRV_Data, &pg, 0));
  }
  // Two schedules; Офис (5) with Склад (6) under it, Охрана without a schedule, Архив without
  // working-time objects; their persons and cards.
  void Fill() {
    Sql("INSERT INTO WT (ID, NAME) VALUES (5, 'Дневной')");
    Sql("INSERT INTO WT (ID, NAME) VALUES (6, 'Ночной')");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (10, 0, 'Офис', 0, 5)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (11, 10, 'Склад', 0, 6)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (12, 0, 'Охрана', 0, 0)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (13, 0, 'Архив', 0, 5)");
    Objects(10, "1,2");
    Objects(11, "3");
    Objects(12, "1");
    Objects(13, "");
    const char* staff =
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ID_FP, ID_WT_SCHEDULE, "
        "ACTIVE) VALUES ";
    Sql(std::string(staff) + "(100, 10, 'Иванов', 'Иван', 'Иванович', 5001, 0, 0, 1)");
    Sql(std::string(staff) + "(101, 10, 'Петров', 'Пётр', '', 0, 3, 6, 1)");
    Sql(std::string(staff) + "(102, 10, 'Сидоров', 'Сергей', 'Ильич', 0, 0, 99, 1)");
    Sql(std::string(staff) + "(110, 11, 'Кузнецова', 'Анна', 'Сергеевна', 6001, 0, 5, 1)");
    Sql(std::string(staff) + "(111, 11, 'Лебедев', 'Олег', NULL, 0, 0, 0, 1)");
    Sql(std::string(staff) + "(120, 12, 'Орлов', 'Юрий', 'Ильич', 0, 0, 0, 1)");
    Sql(std::string(staff) + "(130, 13, 'Белов', 'Ян', 'Ильич', 0, 0, 0, 1)");
    const char* cards = "INSERT INTO CARDS (ID_P, ID_PG, ID_CARD, CREATED_T, DEL_T) VALUES ";
    Sql(std::string(cards) + "(100, 10, 4000, 1600000000, 1650000000)");
    Sql(std::string(cards) + "(100, 10, 5001, 1650000000, NULL)");
    Sql(std::string(cards) + "(100, 11, 7777, 1500000000, 1550000000)");  // another department's
    Sql(std::string(cards) + "(110, 11, 6001, 1650000000, NULL)");
  }
  void OpenBar() {
    if (!main_.IsWindowVisible()) main_.ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(Dlg_MRV.Create(2, 0, 40, 1400, 860, IDD_DLG_MRV, &main_));
    Dlg_MRV.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump();
  }
  cDlg_WT_PG_P& Page() { return Dlg_WT_PG_P; }
  cDlg_WTR_Params& Params() { return Dlg_WTR_Params; }
  void SelectPG(DWORD id) { Page().m_tree_PG.SelectItem(PG(id)->TreeItemData.hItem); }
  void Click(CWnd& dlg, UINT id) {
    ui_test::Click(dlg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(1);
  }
  void Bar(int row) {
    ui_test::Click(MRV_MenuBttns[row].Bttn.m_hWnd);
    ui_test::Pump(1);
  }
  bool Checked(CWnd& dlg, UINT id) {
    return dlg.GetDlgItem(static_cast<int>(id))->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  // The report with these dates, kind and scope radios.
  void Report(const char16_t* start, const char16_t* end, UINT kind, UINT scope) {
    Params().SetDlgItemTextW(IDC_WTR_START, start);
    Params().SetDlgItemTextW(IDC_WTR_END, end);
    Click(Params(), kind);
    Click(Params(), scope);
    Click(Params(), IDC_WTR_CREATE);
  }
  int LbIndex(const char16_t* prefix) {
    CListBox& lb = Page().m_lb_Persones;
    for (int i = 0; i < lb.GetCount(); ++i)
      if (lb.GetText(i).rfind(prefix, 0) == 0) return i;
    return -1;
  }

};

// The bar opens on "Отчёты": the report page with the report parameters beside its tree.
TEST_F(WtReport, BarOpensOnReports) {
  OpenBar();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(MRV_MenuBttns[i].Bttn.IsWindowVisible()) << i;
  EXPECT_EQ(MRV_MenuBttns[0].Bttn.GetCheck(), BST_CHECKED);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Page());
  ASSERT_TRUE(Page().IsWindow());
  EXPECT_EQ(pDlg_WT_PG_P, &Page());
  EXPECT_EQ(Page().m_pChild, &Params());
  ASSERT_TRUE(Params().IsWindowVisible());
  RECT page, params, bar;
  Page().GetWindowRect(&page);
  Params().GetWindowRect(&params);
  Dlg_MRV.GetWindowRect(&bar);
  EXPECT_GE(params.left, page.right) << "beside the tree and the list";
  EXPECT_GE(page.top, bar.bottom) << "under the bar";
  EXPECT_TRUE(Checked(Params(), IDC_WTR_TOTAL));
  EXPECT_TRUE(Checked(Params(), IDC_WTR_SCOPE_GROUP));
  // Every department is linked to its schedule.
  ASSERT_EQ(WT_SchedList.GetCnt(), 2u);
  ASSERT_NE(PG(10)->Data.pE_WT.get(), nullptr);
  EXPECT_EQ(PG(10)->Data.pE_WT->ID, 5);
  EXPECT_EQ(PG(11)->Data.pE_WT->ID, 6);
  EXPECT_EQ(PG(12)->Data.pE_WT.get(), nullptr);
}

// The page switch: a button of the page shown does nothing; another page replaces it; the
// report page comes back fresh with the parameters; closing the bar drops the schedules, so
// the next opening reads them again.
TEST_F(WtReport, PageSwitch) {
  OpenBar();
  const HWND report = Page().m_hWnd;
  Bar(0);
  EXPECT_EQ(Page().m_hWnd, report);
  Bar(2);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_PG_Schedule_Tree);
  EXPECT_FALSE(Page().IsWindow());
  EXPECT_FALSE(Params().IsWindow()) << "closed with its page";
  const HWND tree = Dlg_WT_PG_Schedule_Tree.m_hWnd;
  Bar(2);
  EXPECT_EQ(Dlg_WT_PG_Schedule_Tree.m_hWnd, tree);
  Bar(4);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_Holidays);
  EXPECT_FALSE(Dlg_WT_PG_Schedule_Tree.IsWindow());
  const HWND hd = Dlg_Holidays.m_hWnd;
  Bar(4);
  EXPECT_EQ(Dlg_Holidays.m_hWnd, hd);
  Bar(1);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WTD_PG_P);
  Bar(3);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_LateReport);
  Bar(0);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Page());
  EXPECT_EQ(Page().m_pChild, &Params());
  EXPECT_TRUE(Params().IsWindowVisible());

  Sql("INSERT INTO WT (ID, NAME) VALUES (7, 'Сменный')");
  Bar(2);
  Bar(0);
  EXPECT_EQ(WT_SchedList.GetCnt(), 2u) << "kept while the bar lives";
  Dlg_MRV.DestroyWindow();
  EXPECT_EQ(WT_SchedList.GetCnt(), 0u);
  EXPECT_FALSE(Page().IsWindow());
  OpenBar();
  EXPECT_EQ(WT_SchedList.GetCnt(), 3u);
  EXPECT_NE(WT_FindSched(7), nullptr);
}

// Scope 1403 without a selected person: every person of the list, in list order, with the
// cards of that department and the effective schedule (own, the department's, none for a
// deleted one); no end date.
TEST_F(WtReport, SelectedGroupAllPersons) {
  OpenBar();
  SelectPG(10);
  ASSERT_EQ(Page().m_lb_Persones.GetCount(), 3);
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Report(u"1.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_TRUE(rec.Records().empty()) << Utf8FromUtf16(rec.Records().empty() ? u"" : rec.Records().back().text);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_Journal);
  ASSERT_TRUE(Dlg_WT_Journal.IsWindowVisible());
  EXPECT_FALSE(Page().IsWindow());
  for (int i = 0; i < 5; ++i) EXPECT_NE(MRV_MenuBttns[i].Bttn.GetCheck(), BST_CHECKED) << i;
  EXPECT_EQ(Dlg_WT_Journal.m_Shown, WT_REPORT_TOTAL);
  EXPECT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_TOTAL) << "the summary built on show";
  EXPECT_EQ(T_Start, kMsk_1Mar2024);
  EXPECT_EQ(T_End, kMsk_1Mar2024 + 2 * kDay);
  ASSERT_EQ(Dlg_WT_Journal.m_pPeriodCond, &WT_PeriodCond);
  EXPECT_TRUE(WT_PeriodCond.HasStart);
  EXPECT_EQ(WT_PeriodCond.Start, T_Start);
  EXPECT_EQ(WT_PeriodCond.End, T_End);
  EXPECT_TRUE(WT_PeriodCond.EndIncluded);
  const std::vector<PERSON> want = {
      {"Иванов И.И. ", 100, 5001, 0, 10, 5, {4000, 5001}},
      {"Петров П.", 101, 0, 0, 10, 6, {}},
      {"Сидоров С.И. ", 102, 0, 0, 10, 0, {}},
  };
  EXPECT_EQ(Persons(), want);
  EXPECT_EQ(Marked(), std::vector<DWORD>{10});
  EXPECT_EQ(WTR_Dates.StartDay, 1);
  EXPECT_EQ(WTR_Dates.EndDay, 0);
  // "Отчёты" brings back a fresh report page showing the remembered dates.
  Bar(0);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Page());
  EXPECT_FALSE(Dlg_WT_Journal.IsWindow());
  EXPECT_EQ(Params().GetDlgItem(IDC_WTR_START)->GetWindowTextW(), u"1.3");
  EXPECT_EQ(Marked(), std::vector<DWORD>{}) << "the tree is read again";
}

// Scope 1403 with selected persons: only those; a long period is cut (but for the
// deviations).
TEST_F(WtReport, SelectedGroupSelectedPersons) {
  OpenBar();
  SelectPG(10);
  CListBox& lb = Page().m_lb_Persones;
  lb.SendMessage(LB_SETSEL, TRUE, LbIndex(u"Сидоров"));
  lb.SendMessage(LB_SETSEL, TRUE, LbIndex(u"Иванов"));
  Report(u"1.1.2024", u"15.2.2024", IDC_WTR_DETAIL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(Dlg_WT_Journal.m_Shown, WT_REPORT_DETAIL);
  EXPECT_EQ(T_End - T_Start, 33 * kDay);
  EXPECT_FALSE(WT_PeriodCond.EndIncluded);
  ASSERT_EQ(Persons().size(), 2u);
  EXPECT_EQ(Persons()[0].idP, 100u);
  EXPECT_EQ(Persons()[1].idP, 102u);

  Bar(0);
  SelectPG(10);
  Report(u"1.1.2024", u"15.2.2024", IDC_WTR_DEVIATIONS, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(Dlg_WT_Journal.m_Shown, WT_REPORT_DEVIATIONS);
  EXPECT_EQ(T_End - T_Start, 46 * kDay);
  EXPECT_EQ(Persons().size(), 3u);
}

// Scope 1405: the department and every one below it, read per department with the persons'
// own schedule ids; a person without a patronymic keeps the name's initial.
TEST_F(WtReport, BranchScope) {
  OpenBar();
  SelectPG(10);
  Report(u"1.3.2024", u"1.3.2024", IDC_WTR_DETAIL_FULL, IDC_WTR_SCOPE_BRANCH);
  EXPECT_EQ(Dlg_WT_Journal.m_Shown, WT_REPORT_DETAIL_FULL);
  EXPECT_EQ(T_End, T_Start + kDay);
  const std::vector<PERSON> want = {
      {"Иванов И.И.", 100, 5001, 0, 10, 5, {4000, 5001}},
      {"Петров П.", 101, 0, 6, 10, 6, {}},
      {"Сидоров С.И.", 102, 0, 99, 10, 0, {}},
      {"Кузнецова А.С.", 110, 6001, 5, 11, 5, {6001}},
      {"Лебедев О.", 111, 0, 0, 11, 6, {}},
  };
  EXPECT_EQ(Persons(), want);
  EXPECT_EQ(Marked(), (std::vector<DWORD>{10, 11}));
}

// Scope 1406 needs no department; departments without a schedule or objects add nobody.
TEST_F(WtReport, AllScope) {
  OpenBar();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  Report(u"1.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_ALL);
  EXPECT_TRUE(rec.Records().empty());
  std::vector<DWORD> ids;
  for (const PERSON& p : Persons()) ids.push_back(p.idP);
  EXPECT_EQ(ids, (std::vector<DWORD>{100, 101, 102, 110, 111}));
  std::vector<DWORD> marked = Marked();
  std::sort(marked.begin(), marked.end());
  EXPECT_EQ(marked, (std::vector<DWORD>{1, 10, 11, 12, 13})) << "every department, the visitors' group too";
}

// More persons than one slice of the card select: every person gets its own cards, those
// of the slices after the first too.
TEST_F(WtReport, CardsReadInSlices) {
  Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, ID_WT_SCHEDULE) VALUES (14, 0, 'Цех', 0, 5)");
  Objects(14, "4");
  constexpr int kPersons = 2 * WT_ID_SLICE + 7;
  for (int i = 0; i < kPersons; ++i) {
    const int id = 1000 + i;
    Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) VALUES (" + std::to_string(id) +
        ", 14, 'Рабочий" + std::to_string(id) + "', 'Ян', 'Ильич', 1)");
    Sql("INSERT INTO CARDS (ID_P, ID_PG, ID_CARD, CREATED_T) VALUES (" + std::to_string(id) + ", 14, " +
        std::to_string(50000 + i) + ", 1650000000)");
  }
  OpenBar();
  SelectPG(14);
  Report(u"1.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_BRANCH);
  const std::vector<PERSON> got = Persons();
  ASSERT_EQ(got.size(), static_cast<size_t>(kPersons));
  for (const PERSON& p : got) EXPECT_EQ(p.cards, std::vector<DWORD>{50000 + (p.idP - 1000)}) << p;
}

// The refusals: nothing is built and the report page stays.
TEST_F(WtReport, Refusals) {
  OpenBar();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  auto last = [&] { return rec.Records().empty() ? std::u16string() : rec.Records().back().text; };
  Report(u"1.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(last(), u"Выберите подразделение или сотрудников");
  Click(Params(), IDC_WTR_SCOPE_BRANCH);
  Click(Params(), IDC_WTR_CREATE);
  EXPECT_EQ(last(), u"Выберите подразделение или сотрудников");
  SelectPG(12);
  Click(Params(), IDC_WTR_CREATE);
  EXPECT_EQ(last(), u"К подразделению не привязано расписание");
  SelectPG(13);
  Click(Params(), IDC_WTR_CREATE);
  EXPECT_EQ(last(), u"Для подразделения не заданы объекты, по которым осуществляется учет рабочего времени");
  SelectPG(10);
  Report(u"0.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(last(), u"Неправильно введена дата.") << "day 0 is refused like an empty date";
  Report(u"", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(last(), u"Неправильно введена дата.");
  Report(u"3.3.2024", u"1.3.2024", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(last(), u"Неправильно введена дата. \r\n\"с\" должно быть меньше \"по\".");
  for (const auto& r : rec.Records()) EXPECT_EQ(r.caption, TXT_USER_ERR);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Page());
  EXPECT_EQ(WT_PersonList.GetCnt(), 0u);
  // One day before the start: an empty period, accepted.
  Report(u"3.3.2024", u"2.3.2024", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_Journal);
  EXPECT_EQ(T_End, T_Start);
  // Kind 3 needs no schedule of the selected department.
  Bar(0);
  SelectPG(12);
  Report(u"3.3.2024", u"", IDC_WTR_DETAIL_FULL, IDC_WTR_SCOPE_GROUP);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_Journal);
  ASSERT_EQ(Persons().size(), 1u);
  EXPECT_EQ(Persons()[0].wt, 0);
}

// The person schedule page: the refusals, the person's name and own schedule, the change of
// person in that mode, and the attach that writes STAFF.
TEST_F(WtReport, PersonSchedule) {
  OpenBar();
  ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
  auto last = [&] { return rec.Records().empty() ? std::u16string() : rec.Records().back().text; };
  Click(Page(), IDC_WT_PG_P_SCHEDULE);
  EXPECT_EQ(last(), u"Выберите подразделение или сотрудников");
  EXPECT_EQ(Page().m_pChild, nullptr);
  SelectPG(10);
  Click(Page(), IDC_WT_PG_P_SCHEDULE);
  EXPECT_EQ(last(), u"Выберите сотрудника");
  CListBox& lb = Page().m_lb_Persones;
  lb.SendMessage(LB_SETSEL, TRUE, LbIndex(u"Петров"));
  lb.SendMessage(LB_SETSEL, TRUE, LbIndex(u"Иванов"));
  Click(Page(), IDC_WT_PG_P_SCHEDULE);
  EXPECT_EQ(last(), u"Выберите только 1-го сотрудника");
  lb.SendMessage(LB_SETSEL, FALSE, -1);
  ui_test::Click(lb.m_hWnd, 5, 5 + lb.GetItemHeight(0) * LbIndex(u"Петров"));
  ui_test::Pump(1);
  ASSERT_EQ(lb.GetSelCount(), 1);
  const size_t boxes = rec.Records().size();
  Click(Page(), IDC_WT_PG_P_SCHEDULE);
  EXPECT_EQ(rec.Records().size(), boxes);
  ASSERT_EQ(Page().m_pChild, &Dlg_WT_P_Schedule);
  EXPECT_EQ(Page().m_PersonMode, 1);
  cDlg_WT_P_Schedule& ps = Dlg_WT_P_Schedule;
  ASSERT_TRUE(ps.IsWindowVisible());
  EXPECT_EQ(ps.m_EditPerson.GetWindowTextW(), u"Петров Пётр");
  ASSERT_EQ(ps.m_List.GetCount(), 2);
  ASSERT_GE(ps.m_List.GetCurSel(), 0);
  EXPECT_EQ(static_cast<T_ELEM_WT*>(ps.m_List.GetItemDataPtr(ps.m_List.GetCurSel()))->ID, 6);
  // The same button again, and "Отчёты", change nothing.
  Click(Page(), IDC_WT_PG_P_SCHEDULE);
  Bar(0);
  EXPECT_EQ(Page().m_pChild, &ps);
  // Another person in that mode.
  ui_test::Click(lb.m_hWnd, 5, 5 + lb.GetItemHeight(0) * LbIndex(u"Иванов"));
  ui_test::Pump(1);
  EXPECT_EQ(ps.m_EditPerson.GetWindowTextW(), u"Иванов Иван И. ");
  EXPECT_EQ(ps.m_List.GetCurSel(), -1) << "no own schedule";
  ps.OnBnClickedButtonAttach();
  EXPECT_EQ(last(), u"Выберите график работы");
  int night = -1;
  for (int i = 0; i < ps.m_List.GetCount(); ++i)
    if (static_cast<T_ELEM_WT*>(ps.m_List.GetItemDataPtr(i))->ID == 6) night = i;
  ps.m_List.SetCurSel(night);
  const size_t before = rec.Records().size();
  Click(ps, IDC_WTP_ATTACH);
  EXPECT_EQ(rec.Records().size(), before);
  EXPECT_EQ(Int("SELECT ID_WT_SCHEDULE FROM STAFF WHERE ID=100"), 6);
  EXPECT_EQ(Int("SELECT ID_WT_SCHEDULE FROM STAFF WHERE ID=101"), 6);
  EXPECT_EQ(U32Of(Page().m_pPE->F(STAFF_ID_WT_SCHEDULE)), 6u);
  // The parameters come back in place of the page; the report then uses the own schedule.
  Click(Page(), IDC_WT_PG_P_PARAMS);
  EXPECT_EQ(Page().m_pChild, &Params());
  EXPECT_EQ(Page().m_PersonMode, 0);
  EXPECT_FALSE(ps.IsWindow());
  lb.SendMessage(LB_SETSEL, FALSE, -1);
  lb.SendMessage(LB_SETSEL, TRUE, LbIndex(u"Иванов"));
  Report(u"1.3.2024", u"", IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP);
  ASSERT_EQ(Persons().size(), 1u);
  EXPECT_EQ(Persons()[0].wt, 6);
}

}  // namespace
