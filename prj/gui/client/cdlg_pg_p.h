// cDlg_PG_P: the departments and persons page. The department tree (table PG, PG_Tree) on the
// left, the persons of the selected department (STAFF, or VISITORS in the visitors kind) on
// the right. Two variants:
//   - editing (dialog 155, the staff page of the personnel bar): feeds the person editor
//     Dlg_Persone through the person card Dlg_P_Info (its current child form), carries the
//     department buttons, the right-click rename and the list-kind chooser;
//   - selection: the base of the working-time pages. A derived page constructs with its own
//     dialog id, sets m_pDlg_Persone and m_pChild to null right after the constructor and
//     again at the start of its OnInitDialog, then calls cDlg_PG_P::OnInitDialog. Its template
//     holds tree 1037 (IDC_PG_P_TREE) and list 1026 (IDC_PG_P_LIST, may be multi-select) and
//     may hold captions 1294 and 1148. OnItemSel then fills m_lPersones and m_lb_Persones from
//     STAFF and sets m_IdPG and m_pPG; OnSelPersone only sets m_pPE. A derived page may
//     replace the tree's selection callback (m_tree_PG.m_pOnSelChanged) and call OnItemSel
//     from its own.
// Every free function of the personnel pages works on pDlg_PG_P, the page whose
// OnInitDialog ran last. GUI thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "prj/data/upload/pg_data.h"
#include "prj/gui/client/elem_p.h"
#include "prj/gui/client/pick_listbox.h"
#include "prj/gui/cntrls/cbttn.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/exedit.h"
#include "prj/gui/cntrls/extree.h"

class cDlg_Persone;

enum : UINT {
  IDD_DLG_PG_P = 155,
  IDC_PG_P_TREE = 1037,
  IDC_PG_P_LIST = 1026,
  IDC_PG_P_NAME_PG = 1396,
  IDC_PG_P_LOAD = 1055,
  IDC_PG_P_ADD_PG = 1044,
  IDC_PG_P_DEL_PG = 1054,
  IDC_PG_P_SAVE = 1329,
  IDC_PG_P_SAVE_FULL = 1330,
  IDC_PG_P_CAP_PG = 1294,
  IDC_PG_P_CAP_PERSONES = 1148,
  IDC_PG_P_LIST_TYPE = 1048,
  IDC_PG_P_LBL_NAME_PG = 1446,
  IDC_PG_P_LINE = 1447,
};
// Bitmaps of the department buttons.
enum : UINT { IDB_PG_DEL = 245, IDB_PG_ADD = 239, IDB_PG_LOAD = 242, IDB_PG_SAVE = 276, IDB_PG_SAVE_FULL = 307 };

// Department kinds of PG.TYPE as this page treats them.
enum : std::int32_t { PG_KIND_VISITORS = 1, PG_KIND_PZ = 2, PG_KIND_PAGE = 3, PG_KIND_HIDDEN = 1000 };

// List kinds (m_ListType).
enum : std::int32_t { PG_P_LIST_ALL = 0, PG_P_LIST_NO_CARDS = 1 };

class cDlg_PG_P : public cDlg_Form {
 public:
  // The constructor of derived pages.
  cDlg_PG_P(UINT IDD, CWnd* parent);
  // The global staff page (dialog 155).
  explicit cDlg_PG_P(CWnd* parent);
  ~cDlg_PG_P() override;

  BOOL DestroyWindow() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void ShowChild() override;
  virtual INT GetFrameHeight();

  void OnPaint();
  HBRUSH OnCtlColor(HDC dc, CWnd* wnd, UINT kind);
  void OnSelPersone();
  void OnBnClickedButtonAddPG();
  void OnBnClickedButtonDelPG();
  void OnBnClickedButtonListType();
  void OnBnClickedRadioAll();
  void OnBnClickedRadioNoCards();
  void OnNMRClickTree1(NMHDR* nm, LRESULT* result);
  // The person-list files: import (1055), CSV export of the department (1329) and of its
  // branch (1330).
  void OnBnClickedButtonLoad();
  void OnBnClickedButtonSaveToFile();
  void OnBnClickedButtonSaveToFile1();

  T_ELEM_P* AddPersoneToList(T_ELEM_P* pE, bool append);
  int FindPersoneLine(const T_ELEM_P* pE);
  void ResetSel();
  void SetPersoneKind(std::int32_t kind);
  void DelPersone();
  void AddGroup(HTREEITEM parent);

  // The editing variant: the person card is the current child form.
  bool IsEditing() const;
  // The person kind of the page (its editor's; staff without an editor).
  std::int32_t PersoneKind() const;

  cExTree m_tree_PG;
  CListBox m_lb_Persones;
  cExEdit m_edit_NamePG;
  cImgBttn m_bttn_Load, m_bttn_AddPG, m_bttn_DelPG, m_bttn_Save, m_bttn_SaveFull;
  cCaption m_cap_PG, m_cap_Persones;
  cExBttn m_bttn_ListType;
  C_LIST m_lPersonesFromFile;
  C_LIST m_lPersones;
  T_ELEM_P* m_pPE = nullptr;
  DWORD m_IdPG = 0;
  T_ELEM_PG* m_pPG = nullptr;
  cDlg_Persone* m_pDlg_Persone = nullptr;
  std::int32_t m_ListType = PG_P_LIST_ALL;

  DECLARE_MESSAGE_MAP()
};

// The tree's selection callback: loads the department's persons into pDlg_PG_P.
int OnItemSel(HTREEITEM item, LIST_ELEM* pE);
// The popup's choice of a list kind (its line's item data: 0 all, 1 without cards).
void OnListTypeSel(void* pItemData);
// Writes one CSV line of the export: the seven values of the person select (ID, ID_GROUP,
// SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) and the department's name, each field through
// the reports' CSV field writer (quoted when it holds ";" or a quote). A NULL name part is
// "-", a card of 0 or NULL empty, the card unsigned. False when the file refused a byte.
bool WritePersoneLine(std::FILE* f, const T_DB_TBL_FIELD* row, const std::u16string& pgName);
// The export's row function (user: the open file and the department's name): keeps the row
// for the department's lines, written in the Russian order once all are fetched.
void GetRowData_SavePersone(T_DB_TBL_FIELD* first, void* user);
// The department subtree deletion, deepest departments first: per department its persons
// (fingerprint and card off the devices, then the rows), its row and its permissions; the
// element leaves PG_Tree, and its item the tree control showing it (`tree`, or none), so
// that no item outlives its element while later requests wait. 0, or the first failure's
// exchange code (14 for the database); the departments handled before it stay deleted.
int DelPG(T_ELEM_PG* pE, cExTree* tree = nullptr);

// One person of a department being deleted (ListDelCards, refilled per department).
struct T_ELEM_DEL_CARD : T_ELEM_HEAD {
  DWORD ID_P;
  DWORD ID_CARD;
  DWORD ID_PG;
  std::uint64_t CARD_ASSIGN_T;
  DWORD ID_FP;
  T_ELEM_DEL_CARD();
};
extern C_LIST ListDelCards;
// The in-place rename of a department and the element being renamed.
extern cEmbeddedEdit EmbEdit_PG;
extern T_ELEM_PG* pE_PG_Edit;

extern cDlg_PG_P* pDlg_PG_P;
extern cDlg_PG_P Dlg_PG_P;
extern HFONT PersoneFont;
extern cPickListBox AdjLB_ListType;
// The framed tree panel's width, shared by every page object.
extern INT PG_P_FrameW;
