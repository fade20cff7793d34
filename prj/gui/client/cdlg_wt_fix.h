// cDlg_WT_Fix: the arrival and departure correction editor (modal dialog 323). Shows what the
// devices recorded for one person's day, sets the corrected arrival, departure or both with a
// reason and a comment, saves or deletes the correction with its history row and shows the
// day's correction history. The caller tests the correction right, loads the day's
// correction into Fix (WTFix_LoadDay) and sets the device times. DoModal gives IDOK after a
// save or a deletion.
#pragma once

#include <string>

#include "prj/gui/client/cdlg_wtd_types.h"
#include "prj/gui/cntrls/excombobox.h"
#include "schema/wt/wt_fix.h"

enum : UINT {
  IDD_DLG_WT_FIX = 323,
  IDC_WTF_TITLE = 1495,
  IDC_WTF_PERSON = 1370,
  IDC_WTF_DATE = 1496,
  IDC_WTF_DEVICE = 1497,
  IDC_WTF_IN_ON = 1498,
  IDC_WTF_IN = 1499,
  IDC_WTF_OUT_ON = 1500,
  IDC_WTF_OUT = 1501,
  IDC_WTF_REASON = 1502,
  IDC_WTF_NOTE = 1503,
  IDC_WTF_SAVE = 1030,
  IDC_WTF_DELETE = 1504,
  IDC_WTF_CANCEL = 1076,
  IDC_WTF_HIST_CAPTION = 1505,
  IDC_WTF_HIST = 1506,
  IDC_WTF_X = 1507,
};

class cDlg_WT_Fix : public cDlg_Modal {
 public:
  explicit cDlg_WT_Fix(CWnd* parent);
  ~cDlg_WT_Fix() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  void OnBnClickedDelete();
  void OnBnClickedCancel() { EndDialog(IDCANCEL); }
  void OnBnClickedCheck() { EnableTimes(); }
  bool ReadFix(T_WT_FIX& f);
  void EnableTimes();

  T_WT_FIX Fix;
  std::u16string PersonName;
  std::int32_t DevIn = -1, DevOut = -1;
  bool HasPasses = false;
  std::int64_t m_FirstEdit = 0;
  bool m_Closed = false;

  cExEdit m_EditPerson, m_EditDate, m_EditIn, m_EditOut, m_EditNote;
  cExComboBox m_CbReason;
  cExBttn m_BttnSave, m_BttnDelete, m_BttnCancel;
  cCloseBttn m_BttnX;
  cExList m_List;
  T_WT_EDITOR_LOOK m_Look;

  DECLARE_MESSAGE_MAP()
};
