// Buttons and captions of the theme: the image button cImgBttn (main-menu icon buttons and
// framed icon buttons), the rounded text button cExBttn, the menu-bar button cMenuBttn, the
// tip-only button cTipBttn, the caption static cCaption and the frame static cFrameS, and
// DrawGrayImg for disabled images. Dialogs attach them to template controls (DDX_Control).
#pragma once

#include <string>
#include "platform/ui/controls.h"
#include "platform/ui/gdiplus.h"

class cImgBttn : public CMFCButton {
 public:
  cImgBttn();
  ~cImgBttn() override;

  void SetImgRes(UINT id);
  void SetImgFile(const WCHAR* path);
  void SetImg(UINT id);
  void FreeImg();
  void Unselect();
  void SetTipText(const WCHAR* text) { m_TipText = text ? text : u""; }
  void PrepareImg();

  void PreSubclassWindow() override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  BOOL OnClicked();
  void OnDestroy();

  bool m_bMainMenu = false;
  bool m_bSelected = false;
  COLORREF m_clrBk = 0;
  COLORREF m_clrImgFace;
  INT m_cxWnd = 0, m_cyWnd = 0;
  INT m_Rad;
  INT m_MaxHeight = 0;
  bool m_bGrown = false;
  std::u16string m_TipText;
  HDC m_hWndDC = nullptr, m_hMemDC = nullptr;
  bool m_bFileImg = false;
  Gdiplus::Bitmap* m_pImg = nullptr;
  HBITMAP m_hBmp = nullptr;
  Gdiplus::GraphicsPath m_FramePath;
  INT m_cxClient = 0, m_cyClient = 0, m_cxImg = 0, m_cyImg = 0, m_xImg = 0, m_yImg = 0, m_yCaption = 0;
  bool m_bImgHover = false, m_bTracking = false;

  DECLARE_MESSAGE_MAP()
};

class cExBttn : public CMFCButton {
 public:
  cExBttn();
  ~cExBttn() override;
  void SetTipText(const WCHAR* text) { m_TipText = text ? text : u""; }
  void ApplyColors();

  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* dis) override;
  void OnDrawParentBackground(CDC* pDC, CRect rectClient) override;
  void OnFillBackground(CDC* pDC, const CRect& rectClient) override;
  void OnDrawBorder(CDC* pDC, CRect& rectClient, UINT uiState) override;
  void OnDrawFocusRect(CDC* pDC, const CRect& rectClient) override;
  void OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& strText, UINT uiDTFlags, UINT uiState) override;
  HFONT SelectFont(CDC* pDC) override;
  void OnMouseMove(UINT flags, POINT pt);
  void OnLButtonDown(UINT flags, POINT pt);
  // The colour the text would be drawn in for a drawing state (ODS_* bits).
  COLORREF TextColorFor(UINT uiState) const;

  HBITMAP m_hSnap = nullptr;
  HDC m_hSnapDC = nullptr;
  INT m_cxSnap = 0, m_cySnap = 0;
  COLORREF m_clr_Border, m_clr_Face, m_clr_Txt, m_clr_HoverFace, m_clr_HoverTxt, m_clr_PushedFace, m_clr_PushedTxt;
  std::u16string m_TipText;

  DECLARE_MESSAGE_MAP()
 protected:
  virtual void LoadColors();
};

class cMenuBttn : public cExBttn {
 public:
  cMenuBttn();
  void PreSubclassWindow() override;
  BOOL DestroyWindow() override;
  void OnFillBackground(CDC* pDC, const CRect& rectClient) override;
  // The colour around the face: the parent's solid WM_CTLCOLORBTN brush, else clr_Menu_bck.
  COLORREF BackgroundColor(CDC* pDC);

 protected:
  void LoadColors() override;
};

class cTipBttn : public CMFCButton {
 public:
  void SetTipText(const WCHAR* text) { m_TipText = text ? text : u""; }
  void OnMouseMove(UINT flags, POINT pt);
  void OnLButtonDown(UINT flags, POINT pt);
  std::u16string m_TipText;
  DECLARE_MESSAGE_MAP()
};

class cCaption : public CStatic {
 public:
  void PreSubclassWindow() override;
};

class cFrameS : public CStatic {
 public:
  void Init();
  BOOL DestroyWindow() override;
  void DrawItem(DRAWITEMSTRUCT*) override {}
  void OnPaint();
  void OnNcPaint() {}
  INT m_cxClient = 0, m_cyClient = 0, m_cxWnd = 0, m_cyWnd = 0;
  DECLARE_MESSAGE_MAP()
};

void DrawGrayImg(HDC dst, INT x, INT y, INT w, INT h, HDC src, INT sx, INT sy);
// The grey of one colour in DrawGrayImg (white stays white).
COLORREF GrayOf(COLORREF c);
