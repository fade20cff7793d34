// The standard controls the toolkit subclasses: push, check and radio buttons (with
// auto-radio groups), MFC's feature button with its drawing hooks and mouse-over states,
// statics, and edits (single-line QLineEdit, multi-line QPlainTextEdit underneath, so
// caret, selection, clipboard and Cyrillic input are Qt's). Owner-drawn buttons and
// statics get WM_DRAWITEM through their parent, reflected back to DrawItem.
#pragma once

#include <string>
#include "platform/ui/wnd.h"

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: as MFC converts
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void DeflateRect(int dx, int dy) { left += dx; right -= dx; top += dy; bottom -= dy; }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

class CButton : public CWnd {
 public:
  BOOL Create(const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id);
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetState() const;
  void SetState(BOOL highlight);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// MFC's feature-pack button: owner-drawn, with its own pushed / highlighted / hover /
// checked states, hand cursor, face and text colours and the drawing hooks below.
class CMFCButton : public CButton {
 public:
  CMFCButton();
  ~CMFCButton() override;
  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void SetMouseCursorHand() { m_bHandCursor = true; }
  void SetFaceColor(COLORREF c, BOOL redraw = TRUE);
  void SetTextColor(COLORREF c) { m_clrText = c; }
  COLORREF GetFaceColor() const { return m_clrFace; }
  COLORREF GetTextColor() const { return m_clrText; }
  BOOL IsPushed() const { return m_bPushed; }
  BOOL IsHighlighted() const { return m_bHighlighted; }
  BOOL IsHover() const { return m_bHover; }
  BOOL IsChecked() const { return m_bChecked; }
  BOOL IsRadioButton() const { return m_bRadioButton; }
  BOOL IsCheckBox() const { return m_bCheckButton; }
  void SetCheckState(bool checked) { m_bChecked = checked; }

  // Drawing pipeline: DrawItem -> OnDrawParentBackground, OnFillBackground, OnDrawBorder
  // (with the focus state), OnDrawFocusRect (focus only), OnDraw -> OnDrawText.
  virtual void OnDrawParentBackground(CDC* pDC, CRect rectClient);
  virtual void OnFillBackground(CDC* pDC, const CRect& rectClient);
  virtual void OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState);
  virtual void OnDrawFocusRect(CDC* pDC, const CRect& rectClient);
  virtual void OnDraw(CDC* pDC, const CRect& rect, UINT uiState);
  virtual void OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& strText, UINT uiDTFlags, UINT uiState);
  virtual HFONT SelectFont(CDC* pDC);

 protected:
  BOOL m_bPushed = FALSE;
  BOOL m_bHighlighted = FALSE;
  BOOL m_bHover = FALSE;
  BOOL m_bChecked = FALSE;
  BOOL m_bCheckButton = FALSE;
  BOOL m_bRadioButton = FALSE;
  BOOL m_bAutoCheck = FALSE;
  bool m_bHandCursor = false;
  bool m_bPressedInside = false;
  COLORREF m_clrFace = static_cast<COLORREF>(-1);  // -1: the system colour
  COLORREF m_clrText = static_cast<COLORREF>(-1);
  void UncheckRadioButtonsInGroup();
};

class CStatic : public CWnd {
 public:
  BOOL Create(const WCHAR* text, DWORD style, const RECT& rc, CWnd* parent, UINT id);
  virtual void DrawItem(DRAWITEMSTRUCT* dis);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CEdit : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rc, CWnd* parent, UINT id);
  void SetLimitText(UINT max);
  void SetSel(int start, int end);
  BOOL SetReadOnly(BOOL ro = TRUE);
};
