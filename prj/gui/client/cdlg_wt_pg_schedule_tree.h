// cDlg_WT_PG_Schedule_Tree: the schedule assignment page (dialog 191) of the working-time
// bar. The department tree of PG_Tree with each department's schedule name as its first
// child, and the buttons that attach the schedule selected in the editor beside it to the
// selected department or detach a department's schedule; Server hears of both.
#pragma once

#include "prj/data/upload/pg_data.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/extree.h"

enum : UINT {
  IDD_DLG_WT_PG_SCHEDULE_TREE = 191,
  IDC_WT_TREE = 1037,
  IDC_WT_BTTN_ATTACH = 1281,
  IDC_WT_BTTN_DETACH = 1282,
  IDC_WT_TREE_CAPTION = 1294,
};

class cDlg_WT_PG_Schedule_Tree : public cDlg_Form {
 public:
  cDlg_WT_PG_Schedule_Tree();
  ~cDlg_WT_PG_Schedule_Tree() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void ShowChild() override;

  static int OnTreeSel(HTREEITEM item, LIST_ELEM* pE);
  void OnBnClickedButtonAttach();
  void OnBnClickedButtonDetach();
  // No current department and no tree mark (the editor changed its schedule).
  void ForgetDepartment();
  // The schedule-name item of a department that lost its schedule goes; the department's
  // item is selected.
  void DropScheduleItem(T_ELEM_PG* pE_PG);

  cExTree m_tree;
  cExBttn m_BttnAttach, m_BttnDetach;
  cCaption m_Caption;
  T_ELEM_PG* m_pPG = nullptr;  // the current department

  DECLARE_MESSAGE_MAP()
};

// The assignment page while its window exists, else null.
extern cDlg_WT_PG_Schedule_Tree* pDlg_WT_PG_Schedule_Tree;
extern cDlg_WT_PG_Schedule_Tree Dlg_WT_PG_Schedule_Tree;
