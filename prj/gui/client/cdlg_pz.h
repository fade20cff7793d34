// cDlg_PZ: the access-permission editor. The access objects (the locations of AO_Tree that
// have access points) on the left, the departments with their permitted objects (zone
// items) on the right, both trees with tick marks; buttons between them permit the ticked
// objects to the ticked department and withdraw ticked zones; below the departments a new
// department's name, the copy box and the buttons that add, delete and mark zones for
// working time.
//
// Two templates: 259, the permissions mode (mMode 1), shown by the hardware bar; 174, the
// pass-zone fine-tuning mode (mMode 0), shown only by the access-permissions bar, which no
// menu offers. The changes live in PG_Tree and AO_Tree until the hardware bar stores them;
// new departments (kind 2) get their PG row at once. One global object; GUI thread only.
#pragma once

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/excombobox.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/extree.h"

enum : UINT {
  IDD_DLG_PZ_ZONES = 174,  // fine tuning
  IDD_DLG_PZ = 259,        // permissions
  IDC_PZ_TREE_PZ = 1037,
  IDC_PZ_TREE_AO = 1038,
  IDC_PZ_NAME_PG = 1039,
  IDC_PZ_TREE_PG = 1041,
  IDC_PZ_ADD_PZ = 1042,
  IDC_PZ_DEL_PZ = 1045,
  IDC_PZ_DEL_PG_PZ = 1053,
  IDC_PZ_DEL_PG = 1054,
  IDC_PZ_ADD_PG = 1056,
  IDC_PZ_ADD_SUB_PG = 1152,
  IDC_PZ_EDIT = 1261,
  IDC_PZ_ADD_PG_PZ = 1267,
  IDC_PZ_CAP_AO = 1294,
  IDC_PZ_CAP_PG = 1295,
  IDC_PZ_FRAME_AO = 1296,
  IDC_PZ_FRAME_PG = 1297,
  IDC_PZ_LBL_PZ = 1298,
  IDC_PZ_ADD_DEV = 1313,
  IDC_PZ_DEL_ITEM = 1314,
  IDC_PZ_INFO_AP = 1316,
  IDC_PZ_INFO_PZ = 1319,
  IDC_PZ_SET_MRV = 1321,
  IDC_PZ_CLR_MRV = 1322,
  IDC_PZ_ADD_MRV = 1324,
  IDC_PZ_DEL_MRV = 1326,
  IDC_PZ_INFO_PG = 1328,
  IDC_PZ_DEL_STAFF_ONLY = 1331,
  IDC_PZ_ALL_ALLOWED = 1333,
  IDC_PZ_DEL_ALL_ALLOWED = 1335,
  IDC_PZ_COPY = 1348,
  IDC_PZ_STAFF_ONLY = 1403,
  IDC_PZ_LINE = 1445,
};

class cDlg_PZ : public cDlg_Form {
 public:
  explicit cDlg_PZ(CWnd* parent = nullptr);
  ~cDlg_PZ() override;

  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // True when the configuration may be activated (only PG_Tree and AO_Tree are read, so it
  // runs without a window); else a box named the fault.
  bool CheckCnfg();
  void OnBnClickedCheckCnfg();

  void OnBnClickedButtonAddPg();
  void OnBnClickedButtonAddSubPg();
  void OnBnClickedButtonDelPg();
  void OnBnClickedButtonAddPgPz();
  void OnBnClickedButtonDelPgPz();
  void OnBnClickedButtonSetMrv();
  void OnBnClickedButtonClrMrv();
  void OnBnClickedButtonInfoAP();
  void OnBnClickedButtonInfoPZ();
  void OnBnClickedButtonInfoPG();
  void OnBnClickedButtonAddPassZone();
  void OnBnClickedButtonDelPz();
  void OnBnClickedButtonAddDevToPassZone();
  void OnBnClickedButtonDelItem();
  void OnBnClickedButtonAddMrv();
  void OnBnClickedButtonDelMrv();
  void OnBnClickedButtonNone();
  void OnDestroy();

  // The new department from the combo's name under `parent` (none: a root).
  void NewPG(HTREEITEM parent);

  cExTree m_tree_AO;
  cExTree m_tree_PZ;
  cExTree m_tree_PG;
  cImgBttn m_bttn[20];
  cFrameS m_frame_AO, m_frame_PG;
  cCaption m_cap_AO, m_cap_PG;
  cExComboBox m_cb_NamePG;
  cExEdit m_edit;
  BYTE mMode = 1;  // 1 permissions (259), 0 fine tuning (174)

  DECLARE_MESSAGE_MAP()

 private:
  // The working-time mark of every ticked zone item: the tick off, the mark and its picture.
  void SetMrvMark(LONG mark);
};

extern cDlg_PZ Dlg_PZ;
