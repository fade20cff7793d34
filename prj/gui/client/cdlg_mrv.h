// cDlg_MRV: the working-time bar (dialog 200), the strip the main window shows for the
// working-time section. Five tab buttons, each showing one page under the bar in place of
// the page shown before: the reports (the report page with the report parameters), the
// deviations, the schedules (the assignment page with the schedule editor), the late
// arrivals and the holidays. The report selection has the bar show the journal page, which
// has no button. The bar loads the holidays when its window is created and drops the
// schedules and the report persons when it is destroyed, so each opening reloads them.
// GUI thread only.
#pragma once

#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/client/cdlg_wt_latereport.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"

enum : UINT {
  IDD_DLG_MRV = 200,
  IDC_MRV_REPORTS = 1287,
  IDC_MRV_DEVIATIONS = 1473,
  IDC_MRV_SCHEDULE = 1246,
  IDC_MRV_LATE = 1252,
  IDC_MRV_HOLIDAYS = 1251,
};

class cDlg_MRV : public cDlg_Menu {
 public:
  cDlg_MRV();
  ~cDlg_MRV() override;
  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  void OnShowWindow(BOOL show, UINT status);

  void OnBnClickedRadioReports();
  void OnBnClickedRadioDeviations();
  void OnBnClickedRadioSchedule();
  void OnBnClickedRadioLate();
  void OnBnClickedRadioHolidays();
  // The journal page in place of the current page (no button is involved).
  void ShowJournal();
  // The report selection's way to the journal: "Отчёты" unchecked, then ShowJournal.
  void ShowJournalFromReport();

  DECLARE_MESSAGE_MAP()

 private:
  // The page switch of one button (its row of the button table).
  void ShowPage(int row);
  void Switch(cDlg_Form* page, UINT idd, int kind, bool keepWindow);
};

// The bar's buttons, in the order of the bar; ended by an entry with id 0.
extern T_MENU_BTTN MRV_MenuBttns[6];
extern cDlg_MRV Dlg_MRV;
