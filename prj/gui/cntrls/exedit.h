// The edit controls of the toolkit. cEmbeddedEdit: the in-place editor created over one cell
// of another control (an edit box that accepts only the characters of its kind, a plain
// list box, or the popup choice list), ending its edit through the owner's callback or by
// sending WM_APP + 1 with the key that ended it. cExEdit: the dialogs' edit with the
// theme's rounded face, frame and shadow in its non-client area. cTstEdit: an edit that
// never erases its background (the progress dialog's text pane).
#pragma once

#include "platform/ui/listctrls.h"
#include "prj/gui/cntrls/cadjlistbox.h"

// The end of an in-place edit, sent to the editor's owner: wParam the key (13, 9, 27, or 0
// for a focus loss after typing), lParam the choice list's line (-1 none) or 0.
constexpr UINT WM_EDIT_END = WM_APP + 1;

// Editor kinds (also the control identifier of the created window).
enum : LONG {
  EMB_EDIT_NONE = -1,
  EMB_EDIT_LIST = 2,     // list box; a click ends the edit
  EMB_EDIT_TEXT = 5,     // every character
  EMB_EDIT_IP = 6,       // digits, point
  EMB_EDIT_DIGITS = 7,   // digits
  EMB_EDIT_SIGNED = 8,   // digits, minus
  EMB_EDIT_DECIMAL = 9,  // digits, point, minus
  EMB_EDIT_TIME = 10,    // digits, colon
};

constexpr int EMB_EDIT_TEXT_LEN = 256;  // the text handed to the callback, terminator included

// Whether the editor of a kind accepts a typed character (kinds 6 to 10 filter; the others
// take everything). Backspace is accepted by every kind.
bool EmbeddedEditAccepts(LONG kind, WCHAR ch);

class cEmbeddedEdit : public CWnd {
 public:
  using ON_DONE = void (*)(const WCHAR* text);

  cEmbeddedEdit();
  ~cEmbeddedEdit() override;

  void CreateCtrl(LONG kind, RECT rc, CWnd* owner, bool show);
  void CreateEdit(RECT rc, CWnd* dlg);
  void CreateList(RECT rc, CWnd* owner, bool show, const void* items, DWORD count);
  void FillList(const void* items, DWORD count);
  void CreatePopupList(RECT rc, CWnd* owner, bool show, T_LIST_ITEM* items, DWORD count, LONG current);

  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL DestroyWindow() override;
  HBRUSH CtlColor(HDC dc, UINT kind);
  void OnKillFocus(CWnd* pNewWnd);

  // The window the edit happens in: the editor's own, or the popup choice list's. The
  // editor only refers to the choice list's window; the list owns it.
  HWND EditorWnd() const;
  bool IsOpen() const;

  HWND OwnerWnd = 0;
  LONG Kind = EMB_EDIT_NONE;
  BYTE Changed = 0;
  cAdjListBox Popup;
  ON_DONE OnDone = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  void SendEnd(WPARAM key);
  bool m_bClosing = false;  // the window is going: focus changes end nothing
};

// Shared by every editor: the background brush (while an editor object exists), the font
// given to every editor window (published by the field list box) and the callback's text.
extern HBRUSH hBrBck;
extern HFONT EditFont;
extern WCHAR EditText[EMB_EDIT_TEXT_LEN];

class cExEdit : public CEdit {
 public:
  cExEdit() = default;
  void Init();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  LONG WndWidth = 0, WndHeight = 0;
  LONG ClientWidth = 0, ClientHeight = 0;
  bool ReadOnlyLook = false;

 private:
  COLORREF FaceColour(HDC dc) const;
};

class cTstEdit : public CEdit {
 public:
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
