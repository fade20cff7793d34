// cDlg_WTD_Calendar: the deviations calendar (dialog 325), shown by the deviations pane in its
// place: one month as a grid of the pane's persons under their departments' headings, one
// column per day; each day shows the code of the deviation that wins it on its type's
// colour, the persons' days off shaded. A drag over one person's days and the editor enter a
// deviation; a double click opens the day's deviation, a right click the day list with the
// editors; the month can be exported as CSV. The grid's drawing, legend and mouse are the
// second half of cdlg_wtd_calendar.cpp. GUI thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "schema/wt/wtd_day.h"
#include "schema/wt/wtd_doc.h"

struct T_ELEM_PG;

enum : UINT {
  IDD_DLG_WTD_CALENDAR = 325,
  IDC_CAL_LIST_PAGE = 1525,
  IDC_CAL_CALENDAR = 1526,
  IDC_CAL_PREV = 1527,
  IDC_CAL_MONTH = 1528,
  IDC_CAL_NEXT = 1529,
  IDC_CAL_ONLY_DEV = 1530,
  IDC_CAL_ADD = 1531,
  IDC_CAL_ADD_CAP = 1532,
  IDC_CAL_LEGEND = 1533,
  IDC_CAL_REFRESH = 1534,
  IDC_CAL_REFRESH_CAP = 1535,
  IDC_CAL_EXPORT = 1329,
  IDC_CAL_GRID = 1026,
};

inline constexpr UINT WM_CAL_WTD_EDIT = 0x801E;
inline constexpr UINT WM_CAL_FIX_EDIT = 0x801F;

// One grid row: a department heading (0), a person (1) or the message row (2).
struct T_CAL_ROW {
  std::int32_t Kind = 2;
  T_ELEM_PG* Group = nullptr;
  std::int32_t PersonIdx = -1;
};

class cCalList : public cExList {
 public:
  cCalList();
  ~cCalList() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  std::int32_t SelRow = -1;
  std::int32_t SelStart = 0, SelEnd = 0;
  bool Dragging = false;
};

class cCalHdr : public CHeaderCtrlEx {
 public:
  cCalHdr();
  ~cCalHdr() override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;

  bool HdrDayOff[32] = {};
  bool HdrClosed = false;
};

class cDlg_WTD_Calendar : public cDlg_Form {
 public:
  cDlg_WTD_Calendar();
  ~cDlg_WTD_Calendar() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  LRESULT OnDrawItemMsg(WPARAM wParam, LPARAM lParam);
  void OnSize(UINT type, int cx, int cy);

  void BuildGrid();
  void LoadData();
  void Reload(bool rebuild);
  int FindPerson(std::int32_t person) const;
  void NewDeviation(int i, std::int64_t first, std::int64_t last);
  void OpenDeviation(int i, std::int32_t id);
  void ShowDayList(int row, int day);
  void LayoutLegend();
  bool OnGridMouse(UINT message, WPARAM wParam, LPARAM lParam);
  // (row, day) under the point of the grid's client area; clamp keeps a drag in its row.
  bool HitTestDay(int x, int y, bool clamp, int* row, int* day);
  void InvalidateRow(int row);
  std::u16string CellTipText(int i, int day);
  std::int64_t DayDate(int day) const;

  void OnBnClickedButtonPrev();
  void OnBnClickedButtonNext();
  void OnBnClickedButtonRefresh();
  void OnBnClickedButtonAdd();
  void OnBnClickedButtonExport();
  void OnBnClickedCheckOnlyDev() { LoadData(); }
  void OnBnClickedList();
  LRESULT OnCalWtdEdit(WPARAM, LPARAM);
  LRESULT OnCalFixEdit(WPARAM, LPARAM);

  // The export of the grid's person rows to the file (no dialog); false with the failure told.
  bool WriteCsv(const std::u16string& path);

  cCalList m_Grid;
  std::unique_ptr<cCalHdr> m_pHdr;  // made with the window: the header measures its font
  cMenuBttn m_BttnList, m_BttnCalendar;
  cExBttn m_BttnPrev, m_BttnNext;
  cImgBttn m_BttnAdd, m_BttnRefresh, m_BttnExport;

  std::int64_t MonthStart = 0;
  std::int32_t DaysInMonth = 0;
  std::vector<T_WTD_DOC> Persons;
  std::map<std::uint32_t, std::vector<T_WTD_DOC>> DevByPerson;
  std::vector<WTD_DAY_MAIN> Cells;  // 31 per person
  std::vector<bool> DayOff;         // 31 per person
  std::vector<T_CAL_ROW> Rows;
  std::vector<std::int32_t> UsedTypes;

  DECLARE_MESSAGE_MAP()
};

// What a posted editor request carries.
struct T_CAL_PENDING {
  std::int32_t Person = 0;  // 0: none
  std::int32_t DevId = 0;   // 0: a new deviation
  std::int64_t First = 0, Last = 0;
};
extern T_CAL_PENDING CalPending;
extern cDlg_WTD_Calendar* CalPage;
extern cDlg_WTD_Calendar Dlg_WTD_Calendar;

std::int64_t CalAddMonths(std::int64_t date, int months);
COLORREF CalTextColor(COLORREF c);
COLORREF CalTintColor(COLORREF c);
std::u16string CalWrapText(const std::u16string& text);
