// cDlg_Modal: the base of the client's modal editors. The template's caption and frames are
// removed, the client area is filled with the message box background, and the underlay
// (rounded rim and soft shadow) follows the dialog wherever it moves.
#pragma once

#include "platform/ui/dialog.h"
#include "prj/gui/cntrls/wndunderlay.h"

class cDlg_Modal : public CDialog {
 public:
  cDlg_Modal(UINT IDD, CWnd* parent);
  ~cDlg_Modal() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnPaint();
  void OnWindowPosChanged(WINDOWPOS* pos);
  void OnDestroy();

  HBRUSH m_hBr_Aux = nullptr;
  HBRUSH m_hBr_Bk = nullptr;
  RECT m_rcWnd{};
  cWndUnderlay m_Underlay;

  DECLARE_MESSAGE_MAP()
};
