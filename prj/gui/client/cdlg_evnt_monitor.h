// cDlg_EvntMonitor: the events monitor bar (dialog 179) with its four tabs (all events, pass
// control, equipment state, events journal), and the road of a pushed event into the live
// views: the receiver thread (EvntThrdRecord) builds the record's texts and posts it, one
// message per record, to EvntsAllPage; the GUI thread (ApplyQueuedEvnts) applies the row
// actions in arrival order to the three lists and the warning popup. The receiver never
// waits for the GUI thread.
#pragma once

#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/client/evnt_rows.h"

enum : UINT {
  IDD_DLG_EVNT_MONITOR = 179,
  IDC_TAB_EVNTS_ALL = 1151,
  IDC_TAB_EVNTS_PASS = 1150,
  IDC_TAB_EVNTS_STATE = 1066,
  IDC_TAB_EVNTS_JOURNAL = 1067,
};
constexpr int NUM_OF_EVNT_TABS = 4;

class cDlg_EvntMonitor : public cDlg_Menu {
 public:
  cDlg_EvntMonitor();
  ~cDlg_EvntMonitor() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  void ShowMonitor();
  void HideMonitor();
  void ShowTab(int tab);
  void OnTabAll() { ShowTab(0); }
  void OnTabPass() { ShowTab(1); }
  void OnTabState() { ShowTab(2); }
  void OnTabJournal() { ShowTab(3); }

  cDlg_Form* m_pCurrPage = nullptr;
  cMenuBttn* m_pCurrTab = nullptr;

  DECLARE_MESSAGE_MAP()
};

extern T_MENU_BTTN EvntMonitorBttns[NUM_OF_EVNT_TABS + 1];
extern cDlg_EvntMonitor Dlg_EvntMonitor;

// The event windows of a user with the events right: created hidden (the popup first) at
// x, y with the page area's size, or all destroyed for a user without it.
void InitEvntWnds(CWnd* main, bool granted, INT x, INT y, INT w, INT h);
void DestroyEvntWnds();
// The receiver thread's part for one taken record (installed as EvntRecordFn).
void EvntThrdRecord(const HW_EVNT_DATA& rec, std::int64_t now);
// The GUI thread's part: every record posted so far, in arrival order.
void ApplyQueuedEvnts();
// Applies one record's actions to the live lists and the popup (GUI thread).
void ApplyRowActions(const std::vector<ROW_ACTION>& actions);
// The theme's row colours.
EVNT_COLORS ThemeEvntColors();
