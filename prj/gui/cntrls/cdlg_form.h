// cDlg_Form: the base of every panel, page and menu bar of the main window and of the
// windows of Server, Install and UnInstall. A modeless dialog from a template, placed by a
// layout kind in a shrinking free area of its parent (strips along the top, left or right
// edge, centred, or filling it), with the theme's colours, a rounded face and stepped shadow
// in the non-client area, a keyboard filter, one current child form, and date/time readers.
#pragma once

#include <string>

#include "platform/ui/dialog.h"

class cDlg_Form : public CDialog {
 public:
  cDlg_Form(UINT IDD, CWnd* parent);
  ~cDlg_Form() override;

  BOOL DestroyWindow() override;
  void CalcWindowRect(RECT* rc, UINT adjust) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnInitDialog() override;
  virtual void ShowChild() {}
  virtual void Spare() {}
  virtual BOOL Create(INT kind, INT left, INT top, INT right, INT bottom, UINT IDD, CWnd* parent);

  void CalcSize(INT dw, INT dh);
  void HideForm();
  void ShowForm();
  BOOL EnableForm(BOOL flag);
  void EnableCtrls(BOOL flag);
  bool GetDlgItemDate(int id, INT* day, INT* month, INT* year, bool allowEmpty);
  // The box of a refused date text; the control gets the focus.
  void RefuseDate(int id);
  // A malformed text shows "Неправильное значение" with `fieldName` (when given) named in its hint.
  bool GetDlgItemTime(int id, INT* hours, INT* minutes, bool allowEmpty, const WCHAR* fieldName = nullptr);
  // The hint that names a refused field: "Проверьте поле «…»."
  static std::u16string FieldHint(const WCHAR* field);
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnShowWindow(BOOL show, UINT status);

  UINT m_IDD;
  CWnd* m_pParent;
  HBRUSH* m_phBr_Bk;
  COLORREF m_clr_Bk;
  INT m_Kind = 1;
  INT m_Side = 0;
  RECT m_rcFree{};
  INT m_cxWnd = 0, m_cyWnd = 0, m_xx = 0, m_yy = 0;
  INT m_x = 0, m_y = 0, m_cy = 0, m_cx = 0;
  cDlg_Form* m_pChild = nullptr;
  BOOL m_bEnabled = FALSE;

  DECLARE_MESSAGE_MAP()
};

void CloseForm(cDlg_Form* form);
// Set while a menu command of the main window runs: a WM_COMMAND no form handled then beeps
// (answered 0 for notification codes 0 and 2, else 1).
extern BYTE bFormCmdGuard;
