// The working-time bar (see cdlg_mrv.h): template 200, the page switch and the journal.
#include "prj/gui/client/cdlg_mrv.h"

#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wt_latereport.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/cntrls/layout.h"
#include "schema/wt/w_schhedule.h"

// Runs the five tabs of the working-time bar. A tab's click handler passes its row to ShowPage,
// which looks the page up in kPages and has Switch close the current page and bring up the new
// one. One index serves both tables, so MRV_MenuBttns and kPages must keep the same row order.
// m_pChild records the page on show and stops a second click from opening it again; the journal
// goes straight to Switch because it has no row.
T_MENU_BTTN MRV_MenuBttns[6] = {{{}, IDC_MRV_REPORTS, 0}, {{}, IDC_MRV_DEVIATIONS, 0}, {{}, IDC_MRV_SCHEDULE, 0},
                                {{}, IDC_MRV_LATE, 0},    {{}, IDC_MRV_HOLIDAYS, 0},   {{}, 0, 0}};
cDlg_MRV Dlg_MRV;

namespace {

constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kMRV_Dlg{IDD_DLG_MRV,
                             0,
                             0,
                             484,
                             17,
                             WS_POPUP | DS_SETFONT,
                             0,
                             "Inter-Regular",
                             11,
                             nullptr,
                             {{"Button", IDC_MRV_REPORTS, "Отчёты", 0, 0, 50, 17, kTab | WS_GROUP | WS_TABSTOP, 0},
                              {"Button", IDC_MRV_DEVIATIONS, "Отклонения", 50, 0, 60, 17, kTab, 0},
                              {"Button", IDC_MRV_SCHEDULE, " График рабочего времени  ", 110, 0, 110, 17, kTab, 0},
                              {"Button", IDC_MRV_LATE, " Опоздания ", 220, 0, 56, 17, kTab, 0},
                              {"Button", IDC_MRV_HOLIDAYS, " Праздничные дни ", 276, 0, 80, 17, kTab, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kMRV_Dlg); }
} kTemplates;

// The page of each button row: page, dialog, placement kind, and whether an existing window
// is kept (the report page and the deviations pane).
struct MRV_PAGE {
  cDlg_Form* page;
  UINT idd;
  int kind;
  // When true, a window that still exists is shown again without a new Create.
  bool keepWindow;
  // When true, ShowPage goes on only if the row's button is checked; the holidays row skips that
  // test.
  bool checkTest;
};
const MRV_PAGE kPages[5] = {
    {&Dlg_WT_PG_P, IDD_DLG_WT_PG_P, 3, true, true},
    {&Dlg_WTD_PG_P, IDD_DLG_WTD_PG_P, 3, true, true},
    {&Dlg_WT_PG_Schedule_Tree, IDD_DLG_WT_PG_SCHEDULE_TREE, 3, false, true},
    {&Dlg_WT_LateReport, IDD_DLG_WT_LATE_REPORT, 7, false, true},
    {&Dlg_Holidays, IDD_DLG_HOLIDAYS, 5, false, false},
};

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_MRV, cDlg_Menu)
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_MRV_REPORTS, OnBnClickedRadioReports)
ON_BN_CLICKED(IDC_MRV_DEVIATIONS, OnBnClickedRadioDeviations)
ON_BN_CLICKED(IDC_MRV_SCHEDULE, OnBnClickedRadioSchedule)
ON_BN_CLICKED(IDC_MRV_LATE, OnBnClickedRadioLate)
ON_BN_CLICKED(IDC_MRV_HOLIDAYS, OnBnClickedRadioHolidays)
END_MESSAGE_MAP()

cDlg_MRV::cDlg_MRV() : cDlg_Menu(IDD_DLG_MRV, nullptr) {}
cDlg_MRV::~cDlg_MRV() = default;

BOOL cDlg_MRV::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  SetMenuBttns(MRV_MenuBttns, true);
  // A failed read keeps the holidays as they were; the bar opens regardless.
  ReadHD();
  return TRUE;
}

void cDlg_MRV::OnShowWindow(BOOL show, UINT status) {
  cDlg_Form::OnShowWindow(show, status);
  if (!show) return;
  // SetCheck sends no click notice, so each showing of the bar sets all five buttons by hand and
  // then calls the reports handler itself. The check has to come first, since ShowPage(0) returns
  // when button 0 is unchecked.
  MRV_MenuBttns[0].Bttn.SetCheck(BST_CHECKED);
  for (int i = 1; i < 5; ++i) MRV_MenuBttns[i].Bttn.SetCheck(BST_UNCHECKED);
  OnBnClickedRadioReports();
}

void cDlg_MRV::Switch(cDlg_Form* page, UINT idd, int kind, bool keepWindow) {
  if (m_pChild == page) return;
  // The old page is closed while m_pChild still points to it; after the next assignment the bar
  // would have no record of it.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = page;
  if (!keepWindow || !page->IsWindow())
    page->Create(kind, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, idd, PageOwner());
  if (page->IsWindow() && !page->IsWindowVisible()) page->ShowWindow(SW_SHOWNORMAL);
}

void cDlg_MRV::ShowPage(int row) {
  const MRV_PAGE& p = kPages[row];
  if (p.checkTest && MRV_MenuBttns[row].Bttn.GetCheck() != BST_CHECKED) return;
  // Switch makes the same test, but without it here the calls below would run again for a page
  // that is already on show.
  if (m_pChild == p.page) return;
  Switch(p.page, p.idd, p.kind, p.keepWindow);
  if (p.page == &Dlg_WT_PG_P)
    Dlg_WT_PG_P.OnBnClickedButtonParams();
  else if (p.page == &Dlg_WTD_PG_P)
    Dlg_WTD_PG_P.ShowList();
}

void cDlg_MRV::OnBnClickedRadioReports() { ShowPage(0); }
void cDlg_MRV::OnBnClickedRadioDeviations() { ShowPage(1); }
void cDlg_MRV::OnBnClickedRadioSchedule() { ShowPage(2); }
void cDlg_MRV::OnBnClickedRadioLate() { ShowPage(3); }
void cDlg_MRV::OnBnClickedRadioHolidays() { ShowPage(4); }

void cDlg_MRV::ShowJournal() { Switch(&Dlg_WT_Journal, IDD_DLG_WT_JOURNAL, 7, false); }

void cDlg_MRV::ShowJournalFromReport() {
  // With the button unchecked, no tab is marked while the journal is up. A click on it checks it
  // again, and since m_pChild is then the journal, ShowPage(0) leads back to the reports.
  MRV_MenuBttns[0].Bttn.SetCheck(BST_UNCHECKED);
  ShowJournal();
}

BOOL cDlg_MRV::DestroyWindow() {
  // The pages go first: they hold elements of the lists dropped below.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  WT_SchedList.Clear();
  WT_PersonList.Clear();
  // The tree itself is not cleared with the bar, so its elements have pE_WT reset together with
  // the working-time lists.
  for (LIST_ELEM* e = PG_Tree.GetFirst(); e; e = e->pNE) static_cast<T_ELEM_PG*>(e)->Data.pE_WT = nullptr;
  return cDlg_Menu::DestroyWindow();
}
