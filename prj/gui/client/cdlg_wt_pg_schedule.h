// cDlg_WT_PG_Schedule: the schedule editor (dialog 278), shown beside the schedule
// assignment page. It lists the schedules of WT_SchedList, composes a new one or edits the
// selected one (the week with its breaks, days off and norms, up to 18 holiday dates, the
// lateness and early-leave tolerances), stores it in table WT and tells Server of every
// saved schedule; deleting one detaches it from its departments first.
#pragma once

#include "platform/ui/listctrls.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "schema/wt/w_schhedule.h"

enum : UINT {
  IDD_DLG_WT_PG_SCHEDULE = 278,
  IDC_WT_NAME = 1311,
  IDC_WT_NEW_CAPTION = 1302,
  IDC_WT_LIST = 1026,
  IDC_WT_BTTN_DEL = 1023,
  IDC_WT_BTTN_NEW = 1018,
  IDC_WT_BTTN_SAVE = 1030,
  IDC_WT_FRAME_LIST = 1294,
  IDC_WT_FRAME_WEEK = 1295,
  IDC_WT_FRAME_HD = 1296,
  IDC_WT_HD_PICKER = 1224,  // 1224 + i, i = 0..17
  IDC_WT_HD_CHECK = 1405,   // 1405 + i
  IDC_WT_CHECK_LATE = 1309,
  IDC_WT_CHECK_EARLY = 1310,
  IDC_WT_LATE_MIN = 1307,
  IDC_WT_EARLY_MIN = 1308,
  IDC_WT_CHECK_HOLIDAYS = 1260,
  IDC_WT_CHECK_FLEX = 1303,
  IDC_WT_FLEX_START_TXT = 1306,
  IDC_WT_FLEX_START = 1362,
  IDC_WT_FLEX_SUM_TXT = 1366,
  IDC_WT_FLEX_SUM = 1305,
  IDB_WT_SAVE = 231,
  IDB_WT_NEW = 233,
  IDB_WT_DEL = 245,
};

// One weekday of the editor: its four time fields and day-off box, and whether the day is
// shown as a day off.
struct WT_WEEK_ROW {
  UINT Start, End, BrkStart, BrkEnd, DayOff;
  int State;
};
// One holiday row: its picker and box, and whether its date is taken.
struct WT_HD_ROW {
  UINT Picker, Check;
  int Flag;
};
// The week table (Monday first) and the holiday rows, describing the controls shown.
extern WT_WEEK_ROW WT_Week[WT_DAYS];
extern WT_HD_ROW WT_HdRows[WT_HOLIDAYS];

constexpr int WT_FIELD_TEXT_MAX = 29;  // characters read of a name or time field

class cDlg_WT_PG_Schedule : public cDlg_Form {
 public:
  cDlg_WT_PG_Schedule();
  ~cDlg_WT_PG_Schedule() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  void OnBnClickedButtonNew();
  void OnBnClickedButtonSave();
  void OnBnClickedButtonDel();
  void OnNMClickList(NMHDR* nm, LRESULT* result);
  void OnBnClickedCheckHolidays();
  void OnBnClickedCheckFlex();
  void OnBnClickedCheckLate();
  void OnBnClickedCheckEarly();
  void OnEnChangeMonStart() { CopyMonday(0); }
  void OnEnChangeMonEnd() { CopyMonday(1); }
  void OnEnChangeMonBrkStart() { CopyMonday(2); }
  void OnEnChangeMonBrkEnd() { CopyMonday(3); }

  void ShowWeek();
  void ShowHolidays();
  void EnableFlexCtrls();
  void EnableHolidayCtrls();
  bool ReadWeek();
  bool ReadFlexStart();

  // Shows a schedule of the list as the edited one (the list's click and the assignment
  // page's schedule-name item).
  void EditSchedule(T_ELEM_WT* pE, int row);
  // A new element appended by ReadRow_WT: its list row, selected.
  void AddRow(T_ELEM_WT* pE);
  // The list row of an element, -1 when none.
  int FindRow(const T_ELEM_WT* pE);
  int FindRowOfId(std::int32_t id);

  T_ELEM_WT* m_pE_WT = nullptr;
  W_SCHHEDULE* m_pWT = nullptr;  // the edited schedule
  int m_iSel = -1;               // the selected row; -1 while a new schedule is composed
  int m_bLate = 0, m_bEarly = 0, m_bHolidays = 0;

  cExEdit m_EditName;
  CListCtrl m_List;
  cImgBttn m_BttnDel, m_BttnNew, m_BttnSave;
  cFrameS m_FrameList, m_FrameWeek, m_FrameHD;
  CDateTimeCtrl m_Picker[WT_HOLIDAYS];

  DECLARE_MESSAGE_MAP()

 private:
  void CopyMonday(int field);
  void DayOffClicked(int d);
  void HolidayClicked(int i);
  void ResetHolidayRows();
  bool ReadDay(int d, W_SCHHEDULE_DAY& day);
  bool ReadTolerance(bool on, UINT id, std::int32_t* secs, const WCHAR* text);
  void SetTimeField(UINT id, int h, int m, bool emptyWhenZero);
  void ForgetDepartment();
  void LayoutButtons();
  void FitWeekHeadings();
  void DropNewSchedule();
  bool ReadTime(UINT id, int* h, int* m, bool allowEmpty, const std::u16string& field);
  void SetCheck(UINT id, bool on);
  void Enable(UINT id, bool on);
  void Focus(UINT id);
};

// The editor whose window exists (the assignment page reaches it), or null.
extern cDlg_WT_PG_Schedule* pDlg_WT_PG_Schedule;
extern cDlg_WT_PG_Schedule Dlg_WT_PG_Schedule;
