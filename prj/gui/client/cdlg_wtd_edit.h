// cDlg_WTD_Edit: the deviation editor (modal dialog 322). Enters a new deviation or shows and
// changes one: checks the fields, applies the month-closing limit, warns of the person's
// other deviations on the same days (naming the one that will count there), saves the
// deviation with its history row and shows its change history. It never deletes and never
// tests rights: the caller sets Doc and ReadOnly. DoModal gives IDOK only after a save.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "prj/gui/client/cdlg_wtd_types.h"
#include "prj/gui/cntrls/excombobox.h"
#include "schema/wt/w_schhedule.h"
#include "schema/wt/wtd_doc.h"

enum : UINT {
  IDD_DLG_WTD_EDIT = 322,
  IDC_WTDE_TITLE = 1483,
  IDC_WTDE_PERSON = 1370,
  IDC_WTDE_TYPE = 1371,
  IDC_WTDE_HINT = 1484,
  IDC_WTDE_D0 = 1378,
  IDC_WTDE_D1 = 1379,
  IDC_WTDE_INFO = 1485,
  IDC_WTDE_PART = 1486,
  IDC_WTDE_T0 = 1376,
  IDC_WTDE_T1 = 1377,
  IDC_WTDE_DOCNUM = 1487,
  IDC_WTDE_DOCDATE = 1488,
  IDC_WTDE_NOTE = 1489,
  IDC_WTDE_SAVE = 1030,
  IDC_WTDE_CANCEL = 1076,
  IDC_WTDE_HIST_CAPTION = 1490,
  IDC_WTDE_HIST = 1491,
  IDC_WTDE_X = 1493,
};

class cDlg_WTD_Edit : public cDlg_Modal {
 public:
  explicit cDlg_WTD_Edit(CWnd* parent);
  ~cDlg_WTD_Edit() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  void OnBnClickedSave();
  void OnBnClickedCancel() { EndDialog(IDCANCEL); }
  void OnBnClickedPart();
  void OnCbnSelchangeType() { ShowTypeHint(); }
  void OnEnChangePeriod() { ShowPeriodInfo(); }

  // The fields into d; the first refused field is told and focused (false).
  bool ReadDoc(T_WTD_DOC& d);
  void ShowTypeHint();
  void ShowPeriodInfo();
  void EnableTimes();

  T_WTD_DOC Doc;
  bool ReadOnly = false;
  std::int64_t m_FirstEdit = 0;
  int m_Closed = 0;  // WTD_ClosedState when the dialog opened

  cExEdit m_EditPerson, m_EditD0, m_EditD1, m_EditT0, m_EditT1, m_EditDocNum, m_EditDocDate, m_EditNote;
  cExComboBox m_CbType;
  cExBttn m_BttnSave, m_BttnCancel;
  cCloseBttn m_BttnX;
  cExList m_List;
  T_WT_EDITOR_LOOK m_Look;
  const W_SCHHEDULE* m_pSched = nullptr;

  DECLARE_MESSAGE_MAP()
};

// The hint of the overlap question: a line per overlapping deviation (at most three, then
// "И ещё N."), each naming the deviation that counts on the shared days, then the rules'
// distinct warnings. Reloads the overlap rules.
std::u16string WTD_OverlapText(const T_WTD_DOC& d, const std::vector<T_WTD_DOC>& overlaps);
// Blanks and tabs cut at both ends.
std::u16string WT_TrimBlanks(std::u16string s);

// The checks the deviation and correction editors share; what they refuse is told.
// The time typed in edit (h:mm) into h and m; a wrong one is told as error and focused (false).
bool WT_ReadTimeField(cDlg_Modal& dlg, cExEdit& edit, const WCHAR* error, int& h, int& m);
// The month-closing limit before a save or a deletion: the first editable date is read (a
// database failure told), then check's refusal for that date told; true when the change may go on.
bool WT_EditAllowed(const std::function<std::u16string(std::int64_t first)>& check);
