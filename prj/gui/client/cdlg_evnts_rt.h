// cDlg_Evnts_RT: a live event list of the events monitor (dialog 160, one list 1026), used
// twice: all events (EvntsAllPage) and the equipment state (EvntsStatePage). Rows come from
// the events receiver through the GUI thread (cdlg_evnt_monitor.cpp), newest at the top,
// painted on the colour held in their item data.
#pragma once

#include <memory>

#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/tblcntrl.h"

enum : UINT {
  IDD_DLG_EVNTS_RT = 160,
  IDC_LIST_EVNTS = 1026,
};
// The records the receiver hands to the GUI thread: posted to EvntsAllPage, one per record.
constexpr UINT WM_EVNTS_ROW = WM_APP + 0x29;

class cDlg_Evnts_RT : public cDlg_Form {
 public:
  cDlg_Evnts_RT();
  ~cDlg_Evnts_RT() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  LRESULT OnEvntsRow(WPARAM, LPARAM);

  cTblCntrl m_List_Evnts;
  std::unique_ptr<CHeaderCtrlEx> m_pHeader;  // made at the first window: it measures its font

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Evnts_RT EvntsAllPage, EvntsStatePage;

// Sets the owner-draw flag in every item of the header; returns the item count.
int SetHeaderOwnerDraw(CHeaderCtrl* header);
// The table's colours from the loaded theme (the page objects are built before it loads).
void ApplyTableTheme(cTblCntrl& t);
// The list control fills the form's client area (the event windows' one control).
void FitListToForm(CWnd* form, CWnd* list);
