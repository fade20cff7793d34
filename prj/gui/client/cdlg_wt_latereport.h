// The late-arrivals page of the working-time bar (dialog 308): for one date, department by
// department, the persons whose first entry came later than their schedule's start (moved
// past excusing deviations) by more than its tolerance; also as a CSV file. Works on the
// journal's model (its persons, T_Start, the pass reader and the pairing). GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "schema/wt/wt_fix.h"
#include "schema/wt/wtd_doc.h"

enum : UINT {
  IDD_DLG_WT_LATE_REPORT = 308,
  IDC_WTL_DATE = 1352,
  IDC_WTL_BUILD = 1262,
  IDC_WTL_SAVE = 1329,
  IDC_WTL_LIST = 1026,
};

extern std::int64_t LateReportDate;
extern FILE* LateReportFile;
extern std::vector<T_WTD_DOC> LateDevs;
extern std::vector<T_WT_FIX> LateFixes;

class cDlg_WT_LateReport : public cDlg_Form {
 public:
  cDlg_WT_LateReport();
  ~cDlg_WT_LateReport() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void BuildReport();
  void OnBnClickedButtonSaveToFile();
  // The report written into that file (its name already ends in ".csv"); false after a shown
  // error.
  bool ExportTo(const std::u16string& path);

  cExList m_List;
  cExEdit m_EditDate;
  cExBttn m_BttnBuild;
  cImgBttn m_BttnSave;
  bool m_bWriteFailed = false;

  DECLARE_MESSAGE_MAP()

 private:
  bool ReadDay();
};

extern cDlg_WT_LateReport Dlg_WT_LateReport;
