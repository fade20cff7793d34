// cDlg_WTD_PG_P: the pane of the deviations section (dialog 320): the departments and persons
// (the selection variant of cDlg_PG_P), the period and the scope of the deviations shown. It
// answers the two pages' questions (which persons or groups, which period), switches between
// the deviations list beside it and the calendar in its place, and has the list reload when
// the selection or the period changes. GUI thread only.
#pragma once

#include <vector>

#include "prj/gui/client/cdlg_pg_p.h"

enum : UINT {
  IDD_DLG_WTD_PG_P = 320,
  IDC_WTDP_CAP_PERIOD = 1295,
  IDC_WTDP_FROM = 1352,
  IDC_WTDP_TO = 1353,
  IDC_WTDP_SCOPE_PERSONS = 1403,
  IDC_WTDP_SCOPE_GROUPS = 1405,
  IDC_WTDP_SCOPE_ALL = 1406,
};

class cDlg_WTD_PG_P : public cDlg_PG_P {
 public:
  cDlg_WTD_PG_P();
  ~cDlg_WTD_PG_P() override;
  BOOL Create(INT kind, INT left, INT top, INT right, INT bottom, UINT IDD, CWnd* parent) override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnInitDialog() override;
  BOOL DestroyWindow() override;
  INT GetFrameHeight() override;

  // The pages' selection: kind WTD_SCOPE_* and the person or group IDs.
  void GetScope(int* kind, std::vector<DWORD>* ids);
  // The one selected person of the list, else null.
  T_ELEM_P* GetSinglePerson();
  // Reads and checks both dates; true when the stored period changed.
  bool ReadPeriod(bool showErrors);
  void RefreshList();
  void ShowList();
  void ShowCalendar();

  void OnLbnSelchangePersones();
  void OnLbnDblclkPersones();
  void OnScope() { RefreshList(); }
  void OnEnKillfocusDate();

  cDlg_Form* Page = nullptr;  // the list page, the calendar page or none
  std::int64_t PeriodFrom = 0, PeriodTo = 0;
  cExEdit m_EditFrom, m_EditTo;
  cCaption m_cap_Period;
  RECT m_rcPages{};  // the section's page area, as the bar gave it

  DECLARE_MESSAGE_MAP()
};

extern cDlg_WTD_PG_P Dlg_WTD_PG_P;
