// cDlg_WTD_Types: the deviation types editor (modal dialog 324, opened from the general
// settings page). It lists every type of WTD_TYPE (code, name, colour, violation, active)
// and adds a type or changes one; types are never deleted, a used one is retired by clearing
// "Действует". DoModal gives IDOK when a type was saved while it was open (the caller then
// reloads the types and the overlap rules), else IDCANCEL.
#pragma once

#include <string>
#include <vector>

#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_modal.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/listctrlex.h"
#include "schema/wt/wtd_type.h"

enum : UINT {
  IDD_DLG_WTD_TYPES = 324,
  IDC_WTD_TITLE = 1512,
  IDC_WTD_LIST = 1513,
  IDC_WTD_CODE = 1514,
  IDC_WTD_NAME = 1515,
  IDC_WTD_SWATCH = 1516,
  IDC_WTD_PICK = 1517,
  IDC_WTD_VIOLATION = 1518,
  IDC_WTD_ACTIVE = 1519,
  IDC_WTD_KEY = 1520,
  IDC_WTD_ADD = 1521,
  IDC_WTD_SAVE = 1030,
  IDC_WTD_CLOSE = 1522,
  IDC_WTD_X = 1536,
};

// The "×" of the editors: flat, no frame or focus mark, its text lit while the mouse is on it.
class cCloseBttn : public cTipBttn {
 public:
  void Setup(HFONT font);
  void OnDrawBorder(CDC*, CRect&, UINT) override {}
  void OnDrawFocusRect(CDC*, const CRect&) override {}
  void OnDrawText(CDC* pDC, const CRect& rect, const std::u16string& text, UINT flags, UINT state) override;
};

// The look the deviation and correction editors share: the dialog's brush and the one of
// disabled edits, the bold title and history caption, the close button's font.
struct T_WT_EDITOR_LOOK {
  HBRUSH hBrBk = nullptr, hBrOff = nullptr;
  HFONT hFontX = nullptr;
  void Create(CWnd& dlg, UINT titleId, UINT captionId, cCloseBttn& x);
  void Free();
  // The brush of a control (false: the dialog's default): an edit (isEdit) grey while
  // disabled, else white; labels and buttons on the dialog's colour, the label noteId in noteClr.
  bool Color(HDC dc, CWnd* wnd, UINT kind, bool isEdit, int noteId, COLORREF noteClr, HBRUSH& brush) const;
};

class cDlg_WTD_Types : public cDlg_Modal {
 public:
  explicit cDlg_WTD_Types(CWnd* parent);
  ~cDlg_WTD_Types() override;
  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);

  void OnBnClickedPick();
  void OnBnClickedAdd();
  void OnBnClickedClose() { OnCancel(); }
  void OnLvnItemChanged(NMHDR* nm, LRESULT* result);

  // The list from the database; `id` selects that type, `last` the last row, else row 0.
  void ReloadList(std::int32_t id, bool last);
  // The fields of the selected type, or of a new one.
  void ShowType();
  // The fields into a record; with checks a refused field is told and focused (false).
  bool ReadType(T_WTD_TYPE* t, bool check);
  bool IsChanged();
  bool SaveType(std::int32_t* id, bool* isNew);
  // Unsaved edits: asks whether to save them; true when the caller may go on.
  bool AskSaveChanges();
  bool IsNewSel() const { return m_iSel < 0 || m_iSel >= static_cast<int>(m_Types.size()); }

  cExEdit m_EditCode, m_EditName;
  cExBttn m_BttnPick, m_BttnAdd, m_BttnSave, m_BttnClose;
  cCloseBttn m_BttnX;
  cExList m_List;

  std::vector<T_WTD_TYPE> m_Types;  // the working copy, in load order
  int m_iSel = -1;                  // -1: a new type is entered
  COLORREF m_Clr = RGB(200, 200, 200);
  HBRUSH m_hBrBk = nullptr, m_hBrSwatch = nullptr;
  HFONT m_hFontX = nullptr;
  bool Saved = false;
  bool m_bFilling = false;

  DECLARE_MESSAGE_MAP()

 private:
  void SelectRow(int row);
  void SetSwatch(COLORREF c);
};

// The colour dialog's custom colours, kept for the life of the process.
extern COLORREF WTD_CustColors[16];
