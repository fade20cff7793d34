// cDlg_WT_PG_P: the report page (dialog 281) of the working-time bar: the department tree
// with the persons of the selected department (the selection variant of cDlg_PG_P) and,
// beside it, one detail page: the report parameters or the schedule of one person.
#pragma once

#include "prj/gui/client/cdlg_pg_p.h"

enum : UINT {
  IDD_DLG_WT_PG_P = 281,
  IDC_WT_PG_P_PARAMS = 1374,
  IDC_WT_PG_P_SCHEDULE = 1386,
};

class cDlg_WT_PG_P : public cDlg_PG_P {
 public:
  cDlg_WT_PG_P();
  ~cDlg_WT_PG_P() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

  void OnBnClickedButtonParams();
  void OnBnClickedButtonSchedule();
  void OnLbnSelchangePersones();

  int m_PersonMode = 0;               // 1 while the person schedule page is the detail page
  T_ELEM_P* m_pLastPerson = nullptr;  // the person last chosen in that mode
  cExBttn m_BttnParams, m_BttnSchedule;

  DECLARE_MESSAGE_MAP()

 private:
  void CloseDetail();
};

// The report page while its window exists, else null.
extern cDlg_WT_PG_P* pDlg_WT_PG_P;
extern cDlg_WT_PG_P Dlg_WT_PG_P;
