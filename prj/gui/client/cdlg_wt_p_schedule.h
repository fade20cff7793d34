// cDlg_WT_P_Schedule: the schedule of one person (dialog 296), the report page's detail page
// in its person-schedule mode: the person's name, the schedules of the list and the button
// that makes the chosen one the person's own schedule (STAFF.ID_WT_SCHEDULE).
#pragma once

#include "prj/gui/client/elem_p.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"

enum : UINT {
  IDD_DLG_WT_P_SCHEDULE = 296,
  IDC_WTP_PERSON = 1395,
  IDC_WTP_LIST = 1026,
  IDC_WTP_ATTACH = 1281,
  IDC_WTP_CAP_PERSON = 1294,
  IDC_WTP_CAP_LIST = 1295,
  IDC_WTP_FRAME = 1296,
};

class cDlg_WT_P_Schedule : public cDlg_Form {
 public:
  cDlg_WT_P_Schedule();
  ~cDlg_WT_P_Schedule() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;

  void SetPersone(T_ELEM_P* pE);
  void OnBnClickedButtonAttach();

  cExEdit m_EditPerson;
  CListBox m_List;
  cExBttn m_BttnAttach;
  cFrameS m_Frame;
  T_ELEM_P* m_pPE = nullptr;  // the current person

  DECLARE_MESSAGE_MAP()
};

extern cDlg_WT_P_Schedule Dlg_WT_P_Schedule;
