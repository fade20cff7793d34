// The departments and persons page (see cdlg_pg_p.h): dialog 155, opening and layout, the
// department selection with its person list, the person selection into the editor, the
// list kinds, the person kind, painting and closing.
#include "prj/gui/client/cdlg_pg_p.h"

#include <ctime>

#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "platform/base/msprintf.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/client/page_util.h"

namespace {

// Runs the page that shows a department tree beside the persons of the selected department.
// OnInitDialog fills the tree and installs OnItemSel, which reloads m_lPersones from the database;
// each row passes through GetRowData_Persone to AddPersoneToList, which stores an element and adds
// its line. The list box lines carry pointers to those elements, so the lines must be dropped
// whenever the list is cleared. Picking a line sets m_pPE and, on the editing page, fills the
// person editor. The free functions reach the page through pDlg_PG_P, and the list kinds filter
// the loaded persons without a new query.
constexpr DWORD kImgBttn = BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP;
constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
const DLGTEMPLATE_T kPG_P_Dlg{
    IDD_DLG_PG_P, 0, 0, 236, 262, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 12, nullptr,
    {{"Static", IDC_PG_P_CAP_PG, " Подразделения / группы ", 8, 6, 100, 10, kText, 0},
     {"SysTreeView32", IDC_PG_P_TREE, "", 8, 18, 100, 186,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"Static", IDC_PG_P_LINE, "", 8, 208, 100, 1, SS_ETCHEDHORZ | WS_VISIBLE, 0},
     {"Static", IDC_PG_P_LBL_NAME_PG, "Название новой подгруппы", 8, 212, 100, 9, kText, 0},
     {"Edit", IDC_PG_P_NAME_PG, "", 8, 223, 100, 12, ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0},
     {"Button", IDC_PG_P_ADD_PG, "", 92, 240, 16, 16, kImgBttn, 0},
     {"Button", IDC_PG_P_DEL_PG, "", 74, 240, 16, 16, kImgBttn, 0},
     {"Button", IDC_PG_P_LOAD, "", 8, 240, 16, 16, kImgBttn, 0},
     {"Button", IDC_PG_P_SAVE, "", 26, 240, 16, 16, kImgBttn, 0},
     {"Button", IDC_PG_P_SAVE_FULL, "", 44, 240, 16, 16, kImgBttn, 0},
     {"Static", IDC_PG_P_CAP_PERSONES, "Сотрудники", 116, 6, 96, 10, kText, 0},
     {"Button", IDC_PG_P_LIST_TYPE, "▼", 214, 5, 14, 11, BS_PUSHBUTTON | WS_VISIBLE, 0},
     {"ListBox", IDC_PG_P_LIST, "", 116, 18, 114, 238,
      LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_TABSTOP, 0}}};
// Registers the template during static initialisation, so that creating the dialog by its id can
// find it; kPG_P_Dlg stands above it and is therefore constructed first.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPG_P_Dlg); }
} kTemplates;

const WCHAR kCapPersones[] = u"Сотрудники";
const WCHAR kCapPersonesSel[] = u"Сотрудники ";
const WCHAR kCapNoCards[] = u"Сотрудники без карт ";
const WCHAR kNoPZ[] = u"Для выбранной группы не заданы разрешения прохода.\r\nПривязка карт не доступна для этой группы.";

// One row per image button; each id must also be bound by DDX_Control to a cImgBttn, because
// OnInitDialog casts the control to that type.
struct IMG_BTTN {
  UINT id;
  const WCHAR* tip;
  UINT img;
};
const IMG_BTTN kBttns[] = {
    {IDC_PG_P_DEL_PG, u"Удалить подгруппу лиц", IDB_PG_DEL},
    {IDC_PG_P_ADD_PG, u"Добавить подгруппу лиц", IDB_PG_ADD},
    {IDC_PG_P_LOAD, u"Загрузить список лиц из файла", IDB_PG_LOAD},
    {IDC_PG_P_SAVE, u"Сохранить список сотрудников выбранной группы в файл", IDB_PG_SAVE},
    {IDC_PG_P_SAVE_FULL, u"Сохранить в файл список сотрудников выбранной группы и всех вложенных групп",
     IDB_PG_SAVE_FULL},
};

// The person rows of a department, into pDlg_PG_P.
void GetRowData_Persone(XSQLVAR* first) {
  if (!pDlg_PG_P) return;
  // The local element lives only for this call; AddPersoneToList with append true puts it into
  // m_lPersones and keeps the stored element. The extra value after the STAFF fields matches the
  // SQL_P_PHOTO column that OnItemSel requests.
  T_ELEM_P e;
  ReadPersoneRow(first, NUM_OF_FIELDS_STAFF + 1, &e);
  pDlg_PG_P->AddPersoneToList(&e, true);
}

std::u16string CreatedText(std::uint64_t t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return Utf16FromUtf8(ms_format("%02i.%02i.%i %02i:%02i:%02i", lt.tm_mday, lt.tm_mon + 1, lt.tm_year + 1900,
                                 lt.tm_hour, lt.tm_min, lt.tm_sec));
}

}  // namespace

cDlg_PG_P* pDlg_PG_P = nullptr;
cDlg_PG_P Dlg_PG_P(nullptr);
HFONT PersoneFont = nullptr;
cPickListBox AdjLB_ListType;
INT PG_P_FrameW = 0;

BEGIN_MESSAGE_MAP(cDlg_PG_P, cDlg_Form)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_LBN_SELCHANGE(IDC_PG_P_LIST, OnSelPersone)
ON_BN_CLICKED(IDC_PG_P_ADD_PG, OnBnClickedButtonAddPG)
ON_BN_CLICKED(IDC_PG_P_DEL_PG, OnBnClickedButtonDelPG)
ON_BN_CLICKED(IDC_PG_P_LIST_TYPE, OnBnClickedButtonListType)
ON_NOTIFY(NM_RCLICK, IDC_PG_P_TREE, OnNMRClickTree1)
ON_BN_CLICKED(IDC_PG_P_LOAD, OnBnClickedButtonLoad)
ON_BN_CLICKED(IDC_PG_P_SAVE, OnBnClickedButtonSaveToFile)
ON_BN_CLICKED(IDC_PG_P_SAVE_FULL, OnBnClickedButtonSaveToFile1)
END_MESSAGE_MAP()

cDlg_PG_P::cDlg_PG_P(UINT IDD, CWnd* parent) : cDlg_Form(IDD, parent) {
  m_pDlg_Persone = &Dlg_Persone;
  m_pChild = &Dlg_P_Info;
}

cDlg_PG_P::cDlg_PG_P(CWnd* parent) : cDlg_Form(IDD_DLG_PG_P, parent) { m_pChild = &Dlg_P_Info; }

cDlg_PG_P::~cDlg_PG_P() {
  // The font is shared by the page objects, so only the global page deletes it; a derived page
  // going away must leave it alone.
  if (PersoneFont && this == &Dlg_PG_P) {
    DeleteObject(PersoneFont);
    PersoneFont = nullptr;
  }
}

bool cDlg_PG_P::IsEditing() const { return m_pChild == &Dlg_P_Info && m_pDlg_Persone; }

std::int32_t cDlg_PG_P::PersoneKind() const {
  // Any value other than the visitor kind, and a missing editor, gives staff, so the result is fit
  // to index TblNames_P.
  return m_pDlg_Persone && m_pDlg_Persone->m_Kind == PERSONE_KIND_VISITOR ? PERSONE_KIND_VISITOR : PERSONE_KIND_STAFF;
}

void cDlg_PG_P::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PG_P_TREE, m_tree_PG);
  DDX_Control(pDX, IDC_PG_P_LIST, m_lb_Persones);
  // Templates of selection pages need only the tree and the list, so the other controls are bound
  // only on the editing page.
  if (m_pChild != &Dlg_P_Info) return;
  DDX_Control(pDX, IDC_PG_P_NAME_PG, m_edit_NamePG);
  DDX_Control(pDX, IDC_PG_P_LOAD, m_bttn_Load);
  DDX_Control(pDX, IDC_PG_P_ADD_PG, m_bttn_AddPG);
  DDX_Control(pDX, IDC_PG_P_DEL_PG, m_bttn_DelPG);
  DDX_Control(pDX, IDC_PG_P_SAVE, m_bttn_Save);
  DDX_Control(pDX, IDC_PG_P_SAVE_FULL, m_bttn_SaveFull);
  DDX_Control(pDX, IDC_PG_P_CAP_PG, m_cap_PG);
  DDX_Control(pDX, IDC_PG_P_CAP_PERSONES, m_cap_Persones);
  DDX_Control(pDX, IDC_PG_P_LIST_TYPE, m_bttn_ListType);
}

BOOL cDlg_PG_P::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  // Set before the tree is filled, since the tree callback and the row function work on pDlg_PG_P.
  pDlg_PG_P = this;
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;
  m_ListType = PG_P_LIST_ALL;
  if (!PersoneFont) {
    HDC screen = ::GetDC(0);
    // Twelve points in pixels, negative to ask for character height rather than cell height: at 96
    // dots per inch this is -16.
    const int h = -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ::ReleaseDC(0, screen);
    PersoneFont = CreateFontW(h, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, u"Lucida Console");
  }
  const bool editing = IsEditing();
  if (editing) {
    m_pDlg_Persone->m_Kind = PERSONE_KIND_STAFF;
    m_cap_Persones.SetWindowText(kCapPersonesSel);
    GotoDlgCtrl(&m_edit_NamePG);
    for (const IMG_BTTN& b : kBttns) {
      auto* bttn = static_cast<cImgBttn*>(CWnd::FromHandlePermanent(GetDlgItem(static_cast<int>(b.id))->m_hWnd));
      if (!bttn) continue;
      bttn->m_clrBk = bttn->m_clrImgFace = Layout.clr_Dlg_Tree_bck;
      bttn->SetTipText(b.tip);
      bttn->SetImgRes(b.img);
    }
  }
  LoadPG();
  m_tree_PG.SetImageList(hImgList, TVSIL_NORMAL);
  ::LoadPG(&m_tree_PG, &PG_Tree, hImgList ? iImg_261 : -1, 0);
  // This overwrites any earlier callback, so a derived page must install its own after calling
  // this method.
  m_tree_PG.m_pOnSelChanged = OnItemSel;
  if (editing) {
    m_cap_Persones.SetWindowText(kCapPersones);
    // The editor gets the address of m_pPE, not its value, and so follows later selections without
    // being told.
    m_pDlg_Persone->m_ppPE = &m_pPE;
    m_pDlg_Persone->m_Mode = 1;
    Dlg_P_AddInfo.m_ppPE = &m_pPE;
  }
  m_pPG = nullptr;
  m_pPE = nullptr;
  // The framed panel reaches halfway between the tree's column and the list.
  const RECT rcList = ChildRect(this, IDC_PG_P_LIST);
  const RECT rcLeft = ChildRect(this, editing ? IDC_PG_P_NAME_PG : IDC_PG_P_TREE);
  const INT L = rcList.left, R = rcLeft.right, V = Layout.V_LNE_SHADOW;
  // With R 100, L 120 and V 8 this gives 100 + (20 - 4) / 2 = 108; half the shadow width is taken
  // off the gap first.
  PG_P_FrameW = R + (L - R - V / 2) / 2;
  if (editing) {
    RECT cr;
    GetClientRect(&cr);
    const RECT rcEdit = ChildRect(this, IDC_PG_P_NAME_PG);
    const RECT rcAdd = ChildRect(this, IDC_PG_P_ADD_PG);
    // The space below the button row equals the edit's left margin: a client height of 500, a
    // margin of 12 and buttons 24 high put the row at 464.
    INT y = cr.bottom - rcEdit.left - (rcAdd.bottom - rcAdd.top);
    INT x = rcEdit.right;
    for (UINT id : {IDC_PG_P_ADD_PG, IDC_PG_P_DEL_PG}) {
      const RECT r = ChildRect(this, static_cast<int>(id));
      x -= r.right - r.left;
      MoveTo(this, static_cast<int>(id), x, y);
      x -= Layout.DX_CNTRLS;
    }
    x = rcEdit.left;
    for (UINT id : {IDC_PG_P_LOAD, IDC_PG_P_SAVE, IDC_PG_P_SAVE_FULL}) {
      const RECT r = ChildRect(this, static_cast<int>(id));
      MoveTo(this, static_cast<int>(id), x, y);
      x += r.right - r.left + Layout.DX_CNTRLS;
    }
    y -= Layout.DX_CNTRLS;
    // From the button row the edit, its label and the line are stacked upwards, each by its own
    // height plus a gap, so the ids must stay in bottom-to-top order.
    for (UINT id : {IDC_PG_P_NAME_PG, IDC_PG_P_LBL_NAME_PG, IDC_PG_P_LINE}) {
      const RECT r = ChildRect(this, static_cast<int>(id));
      y -= r.bottom - r.top + Layout.DY_CNTRLS;
      MoveTo(this, static_cast<int>(id), r.left, y);
    }
    y -= Layout.DY_CNTRLS;
    const RECT rcTree = ChildRect(this, IDC_PG_P_TREE);
    // The tree keeps its place and width and takes whatever height is left above the line.
    m_tree_PG.SetWindowPos(nullptr, 0, 0, rcTree.right - rcTree.left, y - rcTree.top, SWP_NOMOVE | SWP_NOZORDER);
    m_edit_NamePG.Init();
  }
  return TRUE;
}

INT cDlg_PG_P::GetFrameHeight() { return m_cyWnd; }

void cDlg_PG_P::ShowChild() {
  if (!IsEditing()) return;
  if (!Dlg_P_Info.IsWindow())
    Dlg_P_Info.Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_P_INFO, m_pParent);
  if (Dlg_P_Info.IsWindow() && !Dlg_P_Info.IsWindowVisible()) Dlg_P_Info.ShowWindow(SW_SHOWNORMAL);
}

void cDlg_PG_P::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  DrawRoundShadow(dc, PG_P_FrameW, GetFrameHeight(), 0, 0);
  EndPaint(m_hWnd, &ps);
}

LRESULT cDlg_PG_P::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT r = cDlg_Form::DefWindowProc(message, wParam, lParam);
  // The frame reaches below the client area, where OnPaint cannot draw, so the rest is painted
  // after the default non-client painting. The size tests skip it before the layout is known.
  if (message == WM_NCPAINT && m_cyWnd != 0 && PG_P_FrameW > 0) {
    RECT wr, cr;
    GetWindowRect(&wr);
    GetClientRect(&cr);
    POINT org{0, 0};
    ClientToScreen(&org);
    // The window DC counts from the window corner, so the client origin is added to match OnPaint:
    // a window top at 100 and a client origin at 130 give ct 30.
    const INT cl = org.x - wr.left, ct = org.y - wr.top;
    HDC dc = ::GetWindowDC(m_hWnd);
    // Only the strip below the client area may be drawn, so the controls are not painted over.
    IntersectClipRect(dc, 0, ct + cr.bottom, wr.right - wr.left, wr.bottom - wr.top);
    DrawRoundShadow(dc, PG_P_FrameW, GetFrameHeight(), cl, ct);
    ::ReleaseDC(m_hWnd, dc);
  }
  return r;
}

HBRUSH cDlg_PG_P::OnCtlColor(HDC dc, CWnd* wnd, UINT kind) {
  switch (kind) {
    case CTLCOLOR_LISTBOX:
      SetBkColor(dc, Layout.clr_Dlg_Tree_bck);
      SetBkMode(dc, TRANSPARENT);
      return *m_phBr_Bk;
    case CTLCOLOR_BTN:
      SetTextColor(dc, RGB(0, 200, 0));
      SetBkColor(dc, RGB(50, 200, 50));
      return *m_phBr_Bk;
    case CTLCOLOR_STATIC:
      if (wnd && wnd->GetDlgCtrlID() == IDC_PG_P_CAP_PERSONES && m_ListType != PG_P_LIST_ALL) {
        SetTextColor(dc, Layout.clr_Warning);
        SetBkMode(dc, TRANSPARENT);
        return *m_phBr_Bk;
      }
      break;
    default: break;
  }
  return cDlg_Form::OnCtlColor(dc, wnd, kind);
}

int OnItemSel(HTREEITEM, LIST_ELEM* pE) {
  cDlg_PG_P* page = pDlg_PG_P;
  if (!page || !page->IsWindow()) return 0;
  cDlg_Persone* ed = page->m_pDlg_Persone;
  // With an editor, the selection is ignored until the editor or the card has a window; selection
  // pages have no editor and go on.
  if (ed && !ed->IsWindow() && !Dlg_P_Info.IsWindow()) return 0;
  // Lines go first, because their item data points into m_lPersones; m_pPE points there too and is
  // cleared before the load.
  page->m_lb_Persones.ResetContent();
  page->m_lb_Persones.SetHorizontalExtent(0);
  page->m_lPersones.Clear();
  // The imported persons belong to the department they were imported into.
  page->m_lPersonesFromFile.Clear();
  page->m_pPE = nullptr;
  auto* pPG = static_cast<T_ELEM_PG*>(static_cast<T_TREE_ELEM*>(pE));
  page->m_pPG = pPG;
  if (!pPG) return 0;
  cBusyBar busy(page, cBusyBar::Centred);
  const bool editing = page->IsEditing();
  if (editing && ed->IsWindow()) {
    if (Dlg_P_Info.m_pChild != ed) Dlg_P_Info.OnBnClickedRadioMainInfo();
    if (!ed->m_bEnabled) ed->EnableCtrls(TRUE);
    ed->SetMode(1);
    const BOOL cards = pPG->Data.cnt_AO != 0;
    for (int id : {IDC_P_CARD, IDC_P_DEL_CARD})
      if (CWnd* c = ed->GetDlgItem(id)) c->EnableWindow(cards);
    if (!cards) MsgBox(INFO_KIND_ERR, TXT_USER_ERR, kNoPZ, TXT_CALL_ADMIN);
  }
  page->m_IdPG = pPG->Data.Id;
  if (editing) ed->m_IdPG = static_cast<std::int32_t>(pPG->Data.Id);
  const int kind = editing ? page->PersoneKind() : PERSONE_KIND_STAFF;
  char tail[48];
  // The text has 17 characters before the number and a 32-bit id at most 10 digits, so 48 bytes
  // are ample.
  ms_snprintf(tail, sizeof tail, "WHERE ID_GROUP = %u", pPG->Data.Id);
  // An element and a line are added for each row, so after a successful select the two counts must
  // agree.
  if (DB_Select(TblNames_P[kind], arr_FieldNames_STAFF, NUM_OF_FIELDS_STAFF, tail, GetRowData_Persone, SQL_P_PHOTO,
                0, nullptr))
    DBG_ASSERT(page->m_lb_Persones.GetCount() == static_cast<int>(page->m_lPersones.GetCnt()));
  if (editing) {
    // AddPersoneToList selects each line it adds, so the last one would stay highlighted although
    // m_pPE is null.
    page->m_lb_Persones.SetCurSel(-1);
    page->m_ListType = PG_P_LIST_ALL;
    page->m_cap_Persones.SetWindowText(kCapPersonesSel);
  }
  return 0;
}

// A line's width in the list's own font (the text and the two pixels before it).
static int LineWidth(CListBox& lb, const std::u16string& text) {
  HDC dc = ::GetDC(lb.m_hWnd);
  const auto font = reinterpret_cast<HFONT>(lb.SendMessage(WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  SIZE sz{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
  SelectObject(dc, old);
  ::ReleaseDC(lb.m_hWnd, dc);
  return static_cast<int>(sz.cx);
}

T_ELEM_P* cDlg_PG_P::AddPersoneToList(T_ELEM_P* pE, bool append) {
  if (!pE) return nullptr;
  pE->iE = U32Of(pE->F(STAFF_ID));
  const std::u16string text = PersoneLineText(*pE);
  if (append) {
    // From here pE is the element inside m_lPersones, the one the line's item data must point to,
    // not the caller's.
    pE = static_cast<T_ELEM_P*>(m_lPersones.Add(pE, sizeof(T_ELEM_P), true));
    if (!pE) return nullptr;
  }
  int idx;
  // iLine only tells whether the person had a line before: later insertions shift the lines, so
  // one stored at 3 may now stand at 4, and the place is searched by pointer. The line is replaced
  // at its index, since InsertString does not sort; if none is found, index -1 appends it.
  if (pE->iLine != -1) {
    idx = FindPersoneLine(pE);
    if (idx >= 0) m_lb_Persones.DeleteString(static_cast<UINT>(idx));
    idx = m_lb_Persones.InsertString(idx, text.c_str());
  } else {
    idx = m_lb_Persones.AddString(text.c_str());
  }
  if (idx >= 0) {
    m_lb_Persones.SetItemDataPtr(idx, pE);
    pE->iLine = idx;
    // A name longer than the list is wide scrolls into view rather than being cut.
    const int w = LineWidth(m_lb_Persones, text) + 4;
    // The extent only grows here; the callers that empty the list box set it back to 0.
    if (w > m_lb_Persones.GetHorizontalExtent()) m_lb_Persones.SetHorizontalExtent(w);
    m_lb_Persones.SetCurSel(idx);
  }
  return pE;
}

int cDlg_PG_P::FindPersoneLine(const T_ELEM_P* pE) {
  const int n = m_lb_Persones.GetCount();
  for (int i = 0; i < n; ++i)
    if (m_lb_Persones.GetItemDataPtr(i) == pE) return i;
  return -1;
}

void cDlg_PG_P::ResetSel() {
  // A selection set by code sends no LBN_SELCHANGE, so m_pPE has to be cleared by hand.
  m_lb_Persones.SetCurSel(-1);
  m_pPE = nullptr;
}

void cDlg_PG_P::OnSelPersone() {
  const int sel = m_lb_Persones.GetCurSel();
  if (sel < 0) {
    m_pPE = nullptr;
    return;
  }
  m_pPE = static_cast<T_ELEM_P*>(m_lb_Persones.GetItemDataPtr(sel));
  cDlg_Persone* ed = m_pDlg_Persone;
  if (!ed || !IsEditing() || !ed->IsWindow() || !m_pPE) return;
  if (Dlg_P_Info.m_pChild != ed) Dlg_P_Info.OnBnClickedRadioMainInfo();
  cBusyBar busy(this, cBusyBar::Centred);
  ScratchPersone.Clear();
  const T_ELEM_P& p = *m_pPE;
  ed->SetDlgItemTextW(IDC_P_SURNAME, TxtOf(p.F(STAFF_SURNAME)).c_str());
  ed->SetDlgItemTextW(IDC_P_NAME, TxtOf(p.F(STAFF_NAME)).c_str());
  ed->SetDlgItemTextW(IDC_P_PATRONYMIC, TxtOf(p.F(STAFF_PATRONYMIC)).c_str());
  const std::uint32_t card = CardOf(p);
  ed->SetDlgItemTextW(IDC_P_CARD, card ? Utf16FromUtf8(std::to_string(card)).c_str() : u"");
  ed->SetDlgItemTextW(IDC_P_INT_NUM, TxtOf(p.F(STAFF_INT_NUM)).c_str());
  const std::int32_t fp = static_cast<std::int32_t>(U32Of(p.F(STAFF_ID_FP)));
  std::u16string fpText;
  if (fp != 0) fpText = bSrvLocal ? Utf16FromUtf8(std::to_string(fp)) : u"Зарегистрирован";
  ed->SetDlgItemTextW(IDC_P_FP, fpText.c_str());
  // This also drops the state 1 of a template captured for the previous person.
  ed->m_FP_State = fp != 0 ? 2 : 0;
  ed->m_Mode = 0;
  ed->SetDlgItemTextW(IDC_P_STATUS, u"");
  ed->m_cb_Reason.SetCurSel(-1);
  ed->m_cb_Reason.SetWindowText(u"");
  if (bSrvLocal) ed->SetDlgItemTextW(IDC_P_STATUS, CreatedText(U64Of(p.F(STAFF_CREATED_T))).c_str());
  const std::int32_t active = ActiveOf(p);
  // Written last so that the dismissal replaces the creation time.
  if (active != 1) ed->SetDlgItemTextW(IDC_P_STATUS, u"Уволен");
  for (int id : {IDC_P_SAVE, IDC_P_DEL_CARD, IDC_P_LOAD_PHOTO})
    if (CWnd* c = ed->GetDlgItem(id)) c->EnableWindow(active != 0);
  // Reset before reading, because ReadImg raises the state only on success; otherwise the default
  // picture is painted.
  ed->m_ImgState = 0;
  if (p.P_Photo) ed->ReadImg(U32Of(p.F(STAFF_ID)));
  ed->DrawImg();
  ed->Invalidate();
}

void cDlg_PG_P::OnBnClickedButtonListType() {
  if (AdjLB_ListType.m_hWnd) AdjLB_ListType.DestroyWindow();
  RECT r = ChildRect(this, IDC_PG_P_CAP_PERSONES);
  ClientToScreen(&r);
  const DWORD ex = WS_EX_CLIENTEDGE | WS_EX_TOOLWINDOW;
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_WANTKEYBOARDINPUT;
  AdjustWindowRectEx(&r, style, FALSE, ex);
  HWND h = CreateWindowExW(ex, u"LISTBOX", u"", style, r.left, r.top, r.right - r.left, 5, m_hWnd, 0,
                           AfxGetInstanceHandle(), nullptr);
  if (!h) {
    LOG_ERR("CreateWindow");
    return;
  }
  // No object owns the window if subclassing fails, so it is destroyed by its handle.
  if (!AdjLB_ListType.SubclassWindow(h)) {
    ::DestroyWindow(h);
    return;
  }
  AdjLB_ListType.Type = AdjListBox_TYPE_POPUP;
  AdjLB_ListType.OnChoose = OnListTypeSel;
  AdjLB_ListType.OwnerWnd = m_hWnd;
  AdjLB_ListType.WndWidth = r.right - r.left;
  AdjLB_ListType.PosX = r.left;
  AdjLB_ListType.PosY = r.bottom + Layout.DY_CNTRLS;
  AdjLB_ListType.Font = PersoneFont;
  AdjLB_ListType.SetFont(PersoneFont);
  // The list kind travels as the item data and comes back as the pointer argument of
  // OnListTypeSel.
  AdjLB_ListType.SetItemData(AdjLB_ListType.AddString(u"Сотрудники"), PG_P_LIST_ALL);
  AdjLB_ListType.SetItemData(AdjLB_ListType.AddString(u"Сотрудники без карт"), PG_P_LIST_NO_CARDS);
  AdjLB_ListType.Update(4);
  AdjLB_ListType.ShowWindow(SW_SHOWNOACTIVATE);
}

void OnListTypeSel(void* pItemData) {
  if (!pDlg_PG_P) return;
  // The pointer is a number, not an address; anything but the no-cards kind selects the full list.
  if (reinterpret_cast<std::uintptr_t>(pItemData) == PG_P_LIST_NO_CARDS) pDlg_PG_P->OnBnClickedRadioNoCards();
  else pDlg_PG_P->OnBnClickedRadioAll();
}

void cDlg_PG_P::OnBnClickedRadioAll() {
  if (AdjLB_ListType.m_hWnd) AdjLB_ListType.DestroyWindow();
  if (m_ListType == PG_P_LIST_ALL) return;
  m_ListType = PG_P_LIST_ALL;
  m_cap_Persones.SetWindowText(kCapPersonesSel);
  // Imported persons join m_lPersones before their own list is cleared, so the rebuilt lines point
  // only into m_lPersones.
  for (LIST_ELEM* p = m_lPersonesFromFile.GetFirst(); p; p = p->pNE) m_lPersones.Add(p, sizeof(T_ELEM_P));
  m_lPersonesFromFile.Clear();
  m_lb_Persones.ResetContent();
  m_lb_Persones.SetHorizontalExtent(0);
  // append is false because the elements are already in the list; true would add to the list being
  // walked.
  for (LIST_ELEM* p = m_lPersones.GetFirst(); p; p = p->pNE) AddPersoneToList(static_cast<T_ELEM_P*>(p), false);
  if (m_pDlg_Persone) m_pDlg_Persone->SetMode(1);
}

void cDlg_PG_P::OnBnClickedRadioNoCards() {
  if (AdjLB_ListType.m_hWnd) AdjLB_ListType.DestroyWindow();
  if (m_ListType == PG_P_LIST_NO_CARDS) return;
  m_ListType = PG_P_LIST_NO_CARDS;
  m_cap_Persones.SetWindowText(kCapNoCards);
  m_lb_Persones.ResetContent();
  m_lb_Persones.SetHorizontalExtent(0);
  for (LIST_ELEM* p = m_lPersones.GetFirst(); p; p = p->pNE) {
    auto* pP = static_cast<T_ELEM_P*>(p);
    // Only lines are left out; m_lPersones stays whole, so the full list can return without a
    // query.
    if (CardOf(*pP) == 0) AddPersoneToList(pP, false);
  }
  if (m_pDlg_Persone) m_pDlg_Persone->SetMode(1);
}

void cDlg_PG_P::SetPersoneKind(std::int32_t kind) {
  if (!m_pDlg_Persone || m_pDlg_Persone->m_Kind == kind) return;
  m_pPE = nullptr;
  m_lb_Persones.ResetContent();
  m_lb_Persones.SetHorizontalExtent(0);
  // The other kind lives in another table, so the department has to be picked again before its
  // persons are loaded.
  m_tree_PG.UnselectAll(PG_Tree.GetFirst());
  m_cap_Persones.SetWindowText(kind == PERSONE_KIND_VISITOR ? u"Список посетителей" : u"Список сотрудников");
  m_pDlg_Persone->m_Kind = kind;
  m_pDlg_Persone->SetMode(m_IdPG != 0 ? 1 : -1);
}

BOOL cDlg_PG_P::DestroyWindow() {
  // The child closes first, while the elements reachable through m_pPE still exist; the pointers
  // are then nulled before the lists are cleared.
  CloseForm(m_pChild);
  m_pPG = nullptr;
  m_pPE = nullptr;
  m_IdPG = 0;
  m_lPersones.Clear();
  m_lPersonesFromFile.Clear();
  ClearFindPersone();
  if (AdjLB_ListType.m_hWnd) AdjLB_ListType.DestroyWindow();
  return cDlg_Form::DestroyWindow();
}
