// Dialogs: templates as C++ tables (dialog units, converted with the template's font),
// modeless CDialog::Create and modal DoModal/EndDialog (the owner is disabled while the
// dialog runs), OnInitDialog and DoDataExchange with DDX_Control, and the dialog manager's
// keys (Tab moves the focus, Enter presses the default button, Esc sends IDCANCEL).
// A template's controls are created with their window class; DDX_Control attaches the
// program's control object to the created window (the widget type depends only on the
// window class, so attaching never changes what Qt shows).
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>
#include "platform/ui/wnd.h"

// One control of a template. Texts are UTF-8 in the source.
struct DLGITEM {
  const char* className;  // "Button", "Static", "Edit", ...
  UINT id;
  const char* text;       // an SS_BITMAP static's "#<id>" names its image resource
  short x, y, cx, cy;     // dialog units
  DWORD style;            // WS_CHILD is always added; shown controls carry WS_VISIBLE
  DWORD exStyle;
};
struct DLGTEMPLATE_T {
  UINT id;
  short x, y, cx, cy;     // dialog units; the client size of the dialog
  DWORD style;
  DWORD exStyle;
  const char* fontFace;   // as the resource names it
  WORD pointSize;
  const char* caption;
  std::vector<DLGITEM> items;
};

namespace ui {
// Templates are registered once (at static initialisation) and found by id.
void RegisterDialogTemplate(const DLGTEMPLATE_T* tpl);
const DLGTEMPLATE_T* FindDialogTemplate(UINT id);
// Pixels of a dialog-unit rectangle for the template's font.
RECT DluToPixels(const DLGTEMPLATE_T* tpl, short x, short y, short cx, short cy);
// The font a template names (made once per face and size, kept for the process).
HFONT TemplateFont(const DLGTEMPLATE_T* tpl);
// Tests: called once each modal loop runs, with the dialog (answers, screenshots).
void SetModalHook(std::function<void(CDialog*)> hook);
// Ends every modal dialog that runs now with the result, the innermost first (a program
// that is asked to stop leaves its open boxes and dialogs so).
void EndRunningModals(int result);
}  // namespace ui

class CDataExchange {
 public:
  CDataExchange(CWnd* dlg, BOOL saveAndValidate) : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  CDialog();
  explicit CDialog(UINT idTemplate, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual BOOL Create(UINT idTemplate, CWnd* parent = nullptr);
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual void OnOK();
  virtual void OnCancel();
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCmdMsgDialog(UINT id);

  UINT GetDlgItemTextA(int id, char* buf, int max) const;
  UINT GetDlgItemTextW(int id, WCHAR* buf, int max) const;
  void SetDlgItemTextW(int id, const WCHAR* text);
  void GotoDlgCtrl(CWnd* ctrl);
  // Dialog units to pixels by the dialog's font (::MapDialogRect).
  void MapDialogRect(RECT* rc) const;
  CWnd* GetNextDlgTabItem(CWnd* from, BOOL previous = FALSE) const;
  // The dialog manager's handling of a key message (Windows IsDialogMessage).
  BOOL IsDialogMessage(MSG* pMsg);
  bool IsModalRunning() const { return m_modalRunning; }
  bool IsEnding() const { return m_endRequested; }
  int ModalResult() const { return m_nModalResult; }

  UINT m_nIDHelp = 0;
  UINT m_lpszTemplateName = 0;
  CWnd* m_pParentWnd = nullptr;

  DECLARE_MESSAGE_MAP()
 protected:
  bool CreateFromTemplate(UINT id, CWnd* parent, CWnd* owner);
  int m_nModalResult = -1;
  bool m_modalRunning = false;
  bool m_endRequested = false;
  void* m_loop = nullptr;  // the modal loop while DoModal runs
};

UINT GetDlgItemTextA(HWND dlg, int id, char* buf, int max);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);

// Dialog units to pixels by the base units of the window's font (WM_GETFONT; the default GUI
// font when it has none): x by a quarter of the average character width, y by an eighth of
// the character height.
BOOL MapDialogRect(HWND dlg, RECT* rc);
