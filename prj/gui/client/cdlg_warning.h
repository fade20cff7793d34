// cDlg_Warning: the warning popup of the events monitor (dialog 211, without parent) at the
// bottom right of the work area: the access point, the access object, the event and the
// card of the last device fault, unanswered poll, database write failure or unauthorised
// passage. It moves when dragged anywhere. By default it stays up ("всегда видимое") and
// OK is hidden; unchecked, OK hides it until the next warning. GUI thread only.
#pragma once

#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/cbttn.h"

enum : UINT {
  IDD_DLG_WARNING = 211,
  IDC_WARN_AP_LABEL = 1294,
  IDC_WARN_AO_LABEL = 1295,
  IDC_WARN_ALWAYS = 1097,
  IDC_WARN_ALWAYS_LABEL = 1296,
  IDC_WARN_OK = 1290,
};

class cDlg_Warning : public CDialog {
 public:
  cDlg_Warning();
  ~cDlg_Warning() override;
  BOOL OnInitDialog() override;
  void OnOK() override {}
  void OnCancel() override {}

  // Shows the popup when it is not flagged shown or not visible.
  void ShowWarning();
  void OnBnClickedOk();
  void OnBnClickedAlwaysVisible();
  LRESULT OnNcHitTest(POINT pt);
  void OnMove(int x, int y);
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  cCaption m_Evnt;
  INT m_x = 0, m_y = 0;
  bool m_bShown = false;
  bool m_bAlwaysVisible = true;
  HBRUSH m_hBrBk = nullptr;

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Warning WarningPopup;
// False once WarningPopup itself was destroyed at program end.
bool WarningPopupObjectAlive();
