// The working-time journal: its model (the report persons WT_PersonList, the period T_Start
// and T_End, the period condition of the pass query) and its page cDlg_WT_Journal (dialog
// 199), which the working-time bar shows in place of the report page once the report
// selection has filled the model. The page's reports (summary, detail, detail by all access
// points, deviations) are built on this model; here the page takes its report kind and
// shows its buttons. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "prj/funct/elem_p_mrv.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/listctrlex.h"

enum : UINT {
  IDD_DLG_WT_JOURNAL = 199,
  IDC_WTJ_LIST = 1026,
  IDC_WTJ_TOTAL = 1291,
  IDC_WTJ_DETAIL = 1292,
  IDC_WTJ_DETAIL_FULL = 1293,
  IDC_WTJ_DEVIATIONS = 1523,
  IDC_WTJ_SAVE = 1329,
  IDC_WTJ_REVERSE = 1492,
  IDC_WTJ_SIMPLE = 1538,
};

// Report kinds of m_ReportType.
enum : int {
  WT_REPORT_NONE = 0,
  WT_REPORT_TOTAL = 1,
  WT_REPORT_DETAIL = 2,
  WT_REPORT_DETAIL_FULL = 3,
  WT_REPORT_DEVIATIONS = 4
};

// The persons of the report; its delete callback WT_PersonDel frees each person's cards and
// passes.
extern C_LIST WT_PersonList;
void WT_PersonDel(LIST_ELEM* pE);
// The period: its first instant (local midnight of its first day) and its end.
extern std::int64_t T_Start, T_End;

// The period condition of the pass query as numbers: T >= Start (when HasStart), and T < End,
// or T <= End when EndIncluded (a period without an end date).
struct WT_PERIOD_COND {
  bool HasStart = false;
  std::int64_t Start = 0;
  std::int64_t End = 0;
  bool EndIncluded = false;
};
extern WT_PERIOD_COND WT_PeriodCond;
// The condition's text with a "?" per bound ("(T >= ?) and (T < ?)") and its values, appended
// in marker order.
std::string WT_PeriodCondSql(const WT_PERIOD_COND& c, std::vector<T_DB_TBL_FIELD>* params);

class cDlg_WT_Journal : public cDlg_Form {
 public:
  cDlg_WT_Journal();
  ~cDlg_WT_Journal() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // The report to build when the window is created (reset to 0 then); survives the window.
  int m_ReportType = WT_REPORT_NONE;
  // The period condition the report selection made.
  const WT_PERIOD_COND* m_pPeriodCond = nullptr;
  // The report on show since the window was created.
  int m_Shown = WT_REPORT_NONE;

  cExList m_List;
  cMenuBttn m_BttnTotal, m_BttnDetail, m_BttnDetailFull, m_BttnDeviations;
  cImgBttn m_BttnSave;
};

extern cDlg_WT_Journal Dlg_WT_Journal;
