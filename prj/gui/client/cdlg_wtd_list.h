// cDlg_WTD_List: the deviations list (dialog 321), the default page of the deviations
// section beside its pane: every deviation of the pane's persons or groups that touches the
// pane's period, with a summary line; adding, editing and (soft) deleting them for an
// operator with the deviation right, the deleted ones on request, and the CSV export.
#pragma once

#include <string>
#include <vector>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "schema/wt/wtd_doc.h"

enum : UINT {
  IDD_DLG_WTD_LIST = 321,
  IDC_WTDL_LIST_PAGE = 1525,
  IDC_WTDL_CALENDAR = 1526,
  IDC_WTDL_ADD = 1474,
  IDC_WTDL_EDIT = 1475,
  IDC_WTDL_DEL = 1476,
  IDC_WTDL_ADD_CAP = 1477,
  IDC_WTDL_EDIT_CAP = 1478,
  IDC_WTDL_DEL_CAP = 1479,
  IDC_WTDL_REFRESH = 1534,
  IDC_WTDL_REFRESH_CAP = 1535,
  IDC_WTDL_EXPORT = 1329,
  IDC_WTDL_EXPORT_CAP = 1480,
  IDC_WTDL_GRID = 1026,
  IDC_WTDL_SUMMARY = 1481,
  IDC_WTDL_DELETED = 1482,
};
// Bitmaps of the image buttons.
enum : UINT { IDB_WTD_ADD = 233, IDB_WTD_EDIT = 249, IDB_WTD_DEL = 245, IDB_WTD_REFRESH = 326, IDB_WTD_EXPORT = 276 };

class cDlg_WTD_List : public cDlg_Form {
 public:
  cDlg_WTD_List();
  ~cDlg_WTD_List() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;

  void Reload();
  void FillList(std::int32_t selectId);
  T_WTD_DOC* GetSelRow(bool withMessage);
  void OpenEditor(const T_WTD_DOC& row);

  void OnBnClickedButtonAdd();
  void OnBnClickedButtonEdit();
  void OnBnClickedButtonDel();
  void OnBnClickedButtonRefresh();
  void OnBnClickedButtonExport();
  void OnBnClickedCalendar();
  void OnNMDblclkList(NMHDR* nm, LRESULT* result);

  // The export of the rows to the file (no dialog); false with the failure told.
  bool WriteCsv(const std::u16string& path);

  cExList m_List;
  cImgBttn m_BttnAdd, m_BttnEdit, m_BttnDel, m_BttnRefresh, m_BttnExport;
  cMenuBttn m_BttnListPage, m_BttnCalendar;
  std::vector<T_WTD_DOC> Rows;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_WTD_List Dlg_WTD_List;

// The summary line of the rows (records, days, working days, hours, overlaps, deleted).
std::u16string WTD_ListSummary(const std::vector<T_WTD_DOC>& rows);
// Column 3: "n / w", "n / –", or the hours with " ч".
std::u16string WTD_ListDaysText(const T_WTD_DOC& d);
// The export's name: kept when it ends in ".csv" in any case, else a three-letter extension
// (or a final dot) replaced by ".csv".
std::u16string WTD_CsvName(std::u16string name);
