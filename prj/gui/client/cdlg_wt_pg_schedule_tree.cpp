// The schedule assignment page (see cdlg_wt_pg_schedule_tree.h).
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"

#include <algorithm>

#include "prj/data/pg_tree.h"
#include "prj/gui/client/cdlg_wt_pg_schedule.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/f_extree.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"

// Shows the department tree and binds schedules to departments. Item data tells the two sorts of
// tree item apart: a department item holds its T_ELEM_PG, a schedule-name item holds null.
// OnTreeSel keeps m_pPG at the department of the selection and, on a name item, opens that
// schedule in the editor. The buttons take the department from the tree and, for attaching, the
// schedule from the editor's m_pE_WT. They store the change first, and only then alter the tree
// and notify the server.
cDlg_WT_PG_Schedule_Tree* pDlg_WT_PG_Schedule_Tree = nullptr;
cDlg_WT_PG_Schedule_Tree Dlg_WT_PG_Schedule_Tree;

namespace {

constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kTreeDlg{
    IDD_DLG_WT_PG_SCHEDULE_TREE,
    0,
    0,
    120,
    262,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    11,
    nullptr,
    {{"Static", IDC_WT_TREE_CAPTION, "Подразделения/ Группы лиц", 4, 4, 112, 12, SS_LEFT | WS_VISIBLE, 0},
     {"SysTreeView32", IDC_WT_TREE, "", 4, 18, 112, 204,
      TVS_HASLINES | TVS_LINESATROOT | TVS_HASBUTTONS | TVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"Button", IDC_WT_BTTN_ATTACH, "Прикрепить график работы", 4, 226, 112, 14, kBttn, 0},
     {"Button", IDC_WT_BTTN_DETACH, "Открепить график работы", 4, 244, 112, 14, kBttn, 0}}};
// The constructor runs during static initialization, after kTreeDlg above it, so the template is
// registered before the page can be created.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kTreeDlg); }
} kTemplates;

void UserError(const WCHAR* text, const WCHAR* hint = nullptr) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint); }

// Null means either no item or a schedule-name item; callers that must tell these apart check the
// handle first.
T_ELEM_PG* PGOfItem(cExTree& tree, HTREEITEM item) {
  return item ? reinterpret_cast<T_ELEM_PG*>(tree.GetItemData(item)) : nullptr;
}

void TellServer(DWORD idWT, DWORD idPG) {
  const int rc = WT_SendUpdate(idWT, nullptr, 0, idPG);
  if (rc != 0) MsgBoxDataExch(TXT_SYS_ERR, rc, nullptr);
}

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_WT_PG_Schedule_Tree, cDlg_Form)
ON_BN_CLICKED(IDC_WT_BTTN_ATTACH, OnBnClickedButtonAttach)
ON_BN_CLICKED(IDC_WT_BTTN_DETACH, OnBnClickedButtonDetach)
END_MESSAGE_MAP()

cDlg_WT_PG_Schedule_Tree::cDlg_WT_PG_Schedule_Tree() : cDlg_Form(IDD_DLG_WT_PG_SCHEDULE_TREE, nullptr) {}
cDlg_WT_PG_Schedule_Tree::~cDlg_WT_PG_Schedule_Tree() {
  if (pDlg_WT_PG_Schedule_Tree == this) pDlg_WT_PG_Schedule_Tree = nullptr;
}

void cDlg_WT_PG_Schedule_Tree::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WT_TREE, m_tree);
  DDX_Control(pDX, IDC_WT_BTTN_ATTACH, m_BttnAttach);
  DDX_Control(pDX, IDC_WT_BTTN_DETACH, m_BttnDetach);
  DDX_Control(pDX, IDC_WT_TREE_CAPTION, m_Caption);
}

BOOL cDlg_WT_PG_Schedule_Tree::OnInitDialog() {
  m_clr_Bk = Layout.clr_Dlg_Tree_bck;
  m_phBr_Bk = &Layout.hBr_Tree;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  // The tree takes the page's height; the buttons stay under it.
  RECT cr, tr, br;
  GetClientRect(&cr);
  m_tree.GetWindowRect(&tr);
  ScreenToClient(&tr);
  m_BttnDetach.GetWindowRect(&br);
  ScreenToClient(&br);
  // Detach keeps its place and the rest is stacked upwards from it. With a client height of 600
  // and Detach at 560 to 580, Attach starts at 560 - 4 - 20 = 536 and the tree ends at 532.
  const int below = cr.bottom - br.bottom;
  const int bh = br.bottom - br.top, gap = 4;
  const int detachTop = cr.bottom - below - bh, attachTop = detachTop - gap - bh;
  m_BttnAttach.SetWindowPos(nullptr, br.left, attachTop, br.right - br.left, bh, SWP_NOZORDER);
  m_BttnDetach.SetWindowPos(nullptr, br.left, detachTop, br.right - br.left, bh, SWP_NOZORDER);
  m_tree.SetWindowPos(nullptr, tr.left, tr.top, tr.right - tr.left, std::max<int>(attachTop - gap - tr.top, 20),
                      SWP_NOZORDER);
  HDC dc = ::GetDC(m_hWnd);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ::ReleaseDC(m_hWnd, dc);
  // The indent is only ever reduced: 96 dpi gives 10, raised to the minimum of 13, and 144 dpi
  // gives 15.
  const UINT indent = static_cast<UINT>(std::max(13, 13 * dpi / 120));
  if (static_cast<UINT>(m_tree.SendMessage(TVM_GETINDENT, 0, 0)) > indent) m_tree.SetIndent(indent);
  m_pChild = &Dlg_WT_PG_Schedule;
  pDlg_WT_PG_Schedule_Tree = this;
  m_tree.DeleteAllItems();
  LoadPG(&m_tree, &PG_Tree, -1, 2);
  m_tree.m_pOnSelChanged = OnTreeSel;
  m_tree.UnselectItem();
  // Cleared last, so that a department set by OnTreeSel while the selection was being removed does
  // not remain current.
  m_pPG = nullptr;
  return TRUE;
}

void cDlg_WT_PG_Schedule_Tree::ShowChild() {
  if (!Dlg_WT_PG_Schedule.IsWindow())
    Dlg_WT_PG_Schedule.Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_WT_PG_SCHEDULE,
                              m_pParent);
  if (!Dlg_WT_PG_Schedule.IsWindowVisible()) Dlg_WT_PG_Schedule.ShowWindow(SW_SHOWNORMAL);
}

BOOL cDlg_WT_PG_Schedule_Tree::DestroyWindow() {
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
  m_pPG = nullptr;
  if (pDlg_WT_PG_Schedule_Tree == this) pDlg_WT_PG_Schedule_Tree = nullptr;
  return cDlg_Form::DestroyWindow();
}

// Static because the tree calls it through a plain function pointer; the page is reached through
// its global. A null pE marks a schedule-name item, whose department is the parent item. The
// schedule is looked up in the editor's list by id, and the department's pE_WT is renewed from the
// row found.
int cDlg_WT_PG_Schedule_Tree::OnTreeSel(HTREEITEM item, LIST_ELEM* pE) {
  cDlg_WT_PG_Schedule_Tree* self = pDlg_WT_PG_Schedule_Tree;
  if (!self) return 0;
  auto* pPG = static_cast<T_ELEM_PG*>(pE);
  const bool nameItem = pPG == nullptr;
  if (nameItem) pPG = PGOfItem(self->m_tree, self->m_tree.GetParentItem(item));
  self->m_pPG = pPG;
  cDlg_WT_PG_Schedule* editor = pDlg_WT_PG_Schedule;
  if (!pPG || !nameItem || !pPG->Data.pE_WT || !editor) return 0;
  const int row = editor->FindRowOfId(static_cast<std::int32_t>(pPG->Data.Id_WT));
  if (row < 0) return 0;
  auto* pE_WT = reinterpret_cast<T_ELEM_WT*>(editor->m_List.GetItemData(row));
  pPG->Data.pE_WT = pE_WT;
  ::SetActiveWindow(editor->m_hWnd);
  editor->m_List.SetFocus();
  editor->EditSchedule(pE_WT, row);
  return 0;
}

void cDlg_WT_PG_Schedule_Tree::ForgetDepartment() {
  m_pPG = nullptr;
  if (m_tree.IsWindow()) m_tree.UnselectAll(PG_Tree.GetFirst());
}

void cDlg_WT_PG_Schedule_Tree::DropScheduleItem(T_ELEM_PG* pE_PG) {
  const HTREEITEM item = pE_PG->TreeItemData.hItem;
  if (!item || !m_tree.IsWindow()) return;
  const HTREEITEM child = m_tree.GetChildItem(item);
  // A department without a schedule name may have a subdepartment as its first child, so the child
  // goes only when its data is null.
  if (child && !PGOfItem(m_tree, child)) m_tree.DeleteItem(child);
  m_tree.SelectItem(item);
}

void cDlg_WT_PG_Schedule_Tree::OnBnClickedButtonAttach() {
  const HTREEITEM sel = m_tree.GetSelectedItem();
  if (!sel) {
    UserError(u"Не выбрано подразделение / группа");
    return;
  }
  T_ELEM_PG* pPG = PGOfItem(m_tree, sel);
  // A null pPG means a schedule-name item is selected, so its department already has a schedule.
  // Replacing one takes a detach first.
  if (!pPG || (m_pPG && m_pPG->Data.Id_WT != 0) || pPG->Data.Id_WT != 0) {
    UserError(u"Для подразделения / группы уже назначено расписание.",
              u"Для смены расписания сначала удалите текущее.");
    return;
  }
  cDlg_WT_PG_Schedule* editor = pDlg_WT_PG_Schedule;
  if (!editor || !editor->m_pE_WT) {
    UserError(u"Выберите расписание");
    return;
  }
  m_pPG = pPG;
  T_ELEM_WT* pE_WT = editor->m_pE_WT;
  // The name item is inserted first among the children with null data, as OnTreeSel,
  // DropScheduleItem and the detach button expect.
  if (PG_AttachWT(pPG, pE_WT)) {
    m_tree.InsertItem(pE_WT->NAME, TREE_ITEM_KIND, sel, TVI_FIRST, -1, nullptr);
    TellServer(static_cast<DWORD>(pE_WT->ID), pPG->Data.Id);
  } else {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
  }
  m_tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
}

void cDlg_WT_PG_Schedule_Tree::OnBnClickedButtonDetach() {
  const HTREEITEM sel = m_tree.GetSelectedItem();
  if (!sel) {
    UserError(u"Не выбрано подразделение / группа");
    return;
  }
  // Detaching works from the department or from its schedule-name item; drop is the name item to
  // remove after the database accepted the change.
  HTREEITEM drop = 0;
  if (T_ELEM_PG* pPG = PGOfItem(m_tree, sel)) {
    m_pPG = pPG;
    // The first child is the schedule's name only when it stands for no department.
    const HTREEITEM child = m_tree.GetChildItem(sel);
    if (child && !PGOfItem(m_tree, child)) drop = child;
  } else {
    drop = sel;
    m_pPG = PGOfItem(m_tree, m_tree.GetParentItem(sel));
  }
  if (!m_pPG || m_pPG->Data.Id_WT == 0) {
    UserError(u"Для подразделение / группа не назначено расписание");
    return;
  }
  // Read before DeleteItem, since removing a selected item moves the selection and OnTreeSel may
  // then replace m_pPG.
  const DWORD idPG = m_pPG->Data.Id;
  if (!PG_DetachWT(m_pPG)) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  if (drop) m_tree.DeleteItem(drop);
  TellServer(0, idPG);
}
