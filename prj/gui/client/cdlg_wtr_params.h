// cDlg_WTR_Params: the report parameters (dialog 187) beside the report page's department
// tree: the period, the kind of report and the persons it covers. "Сформировать отчет" checks
// the choice, fixes the period, fills the journal's model (the report persons with their
// cards and effective schedules, the departments marked for reading) and lets the bar show
// the journal. Also the readers of report persons and of their cards, which the journal's
// other callers use. GUI thread only.
#pragma once

#include <cstdint>

#include "prj/data/upload/pg_data.h"
#include "prj/funct/elem_p_mrv.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "schema/wt/w_schhedule.h"

enum : UINT {
  IDD_DLG_WTR_PARAMS = 187,
  IDC_WTR_START = 1352,
  IDC_WTR_END = 1353,
  IDC_WTR_CREATE = 1262,
  IDC_WTR_CAP_PERIOD = 1294,
  IDC_WTR_CAP_KIND = 1295,
  IDC_WTR_TOTAL = 1401,
  IDC_WTR_DETAIL = 1402,
  IDC_WTR_DETAIL_FULL = 1404,
  IDC_WTR_DEVIATIONS = 1524,
  IDC_WTR_SCOPE_GROUP = 1403,
  IDC_WTR_SCOPE_BRANCH = 1405,
  IDC_WTR_SCOPE_ALL = 1406,
};

// The entered dates, kept for the whole process (0 when not entered).
struct WTR_DATES {
  int StartDay, StartMonth, StartYear;
  int EndDay, EndMonth, EndYear;
};
extern WTR_DATES WTR_Dates;

// The period of a report: from local midnight of the start date; without an end date two
// days with the end included; with one to the midnight after it, cut to 33 days for every
// kind but the deviations (4), the last day inside then given. Ok is false when a date cannot
// be represented.
struct WTR_PERIOD {
  bool Ok = false;
  std::int64_t Start = 0, End = 0;
  bool EndIncluded = false;
  bool Cut = false;
  int LastDay = 0, LastMonth = 0, LastYear = 0;
};
WTR_PERIOD WTR_MakePeriod(const WTR_DATES& d, int kind);

// The schedule that applies to a person of a department: the person's own (its id not 0 and
// not the department's) from the schedules list, else the department's; null when none.
W_SCHHEDULE* WT_EffectiveSchedule(DWORD ownId, T_ELEM_PG* pE_PG);

// The cards of one person in its department ("select c.id_P, c.id_pg, ... where c.id_P=?
// and c.id_pg=?") into its list_Card.
bool Load_Cards_Data(T_ELEM_P_MRV* pE);
void ReadRow_Cards_Data(T_DB_TBL_FIELD* row, void* pE);
// The cards of every person of the list, read in slices of WT_ID_SLICE persons; each row goes
// to the persons of that ID read for the row's department.
bool WT_LoadPersonsCards(C_LIST& persons);
// One row (FIO, ID, ID_GROUP, ID_CARD, ID_FP, ID_WT_SCHEDULE) of a department's persons
// into WT_PersonList; `pE_PG` is the department. A row without FIO is skipped.
void ReadRowData_FIO(T_DB_TBL_FIELD* row, void* pE_PG);
// Every person of a department with ReadRowData_FIO, in FIO order.
bool WT_ReadDepartmentPersons(T_ELEM_PG* pE_PG);

class cDlg_WTR_Params : public cDlg_Form {
 public:
  cDlg_WTR_Params();
  ~cDlg_WTR_Params() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnBnClickedButtonCreateReport();

  cExEdit m_EditStart, m_EditEnd;
  cExBttn m_BttnCreate;
  cCaption m_CapPeriod, m_CapKind;

  DECLARE_MESSAGE_MAP()

 private:
  bool ReadPeriod(int kind);
  bool ReadPersons(T_ELEM_PG* pE_PG, UINT scope);
};

extern cDlg_WTR_Params Dlg_WTR_Params;
