// The report page of the working-time bar (see cdlg_wt_pg_p.h).
#include "prj/gui/client/cdlg_wt_pg_p.h"

#include <algorithm>

#include "prj/gui/client/cdlg_wt_p_schedule.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "prj/gui/client/page_util.h"

// Runs the report page: a tree of departments, a list of persons and one detail form shown beside
// them in the free area m_rcFree. The detail is either the report parameters or the schedule of
// one person, and m_pChild points to the current one. Each button closes the other detail before
// opening its own. While m_PersonMode is 1, a new selection in the list is passed on to the open
// schedule form. pDlg_WT_PG_P points to the page from its initialisation until it is destroyed.
cDlg_WT_PG_P* pDlg_WT_PG_P = nullptr;
cDlg_WT_PG_P Dlg_WT_PG_P;

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kBttn = BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP;
const DLGTEMPLATE_T kReportPageDlg{
    IDD_DLG_WT_PG_P,
    0,
    0,
    256,
    262,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    11,
    nullptr,
    {{"Static", IDC_PG_P_CAP_PG, "Подразделения/ Группы лиц", 8, 6, 118, 10, kText, 0},
     {"SysTreeView32", IDC_PG_P_TREE, "", 8, 18, 118, 200,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"Button", IDC_WT_PG_P_PARAMS, "Параметры отчета", 8, 222, 118, 14, kBttn, 0},
     {"Button", IDC_WT_PG_P_SCHEDULE, "Изменить расписание", 8, 240, 118, 14, kBttn, 0},
     {"Static", IDC_PG_P_CAP_PERSONES, "Список сотрудников", 140, 6, 108, 10, kText, 0},
     {"ListBox", IDC_PG_P_LIST, "", 140, 18, 108, 238,
      LBS_SORT | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kReportPageDlg); }
} kTemplates;

void UserError(const WCHAR* text) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, nullptr); }

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_WT_PG_P, cDlg_PG_P)
ON_BN_CLICKED(IDC_WT_PG_P_PARAMS, OnBnClickedButtonParams)
ON_BN_CLICKED(IDC_WT_PG_P_SCHEDULE, OnBnClickedButtonSchedule)
ON_LBN_SELCHANGE(IDC_PG_P_LIST, OnLbnSelchangePersones)
END_MESSAGE_MAP()

cDlg_WT_PG_P::cDlg_WT_PG_P() : cDlg_PG_P(IDD_DLG_WT_PG_P, nullptr) {
  m_pDlg_Persone = nullptr;
  m_pChild = nullptr;
}

cDlg_WT_PG_P::~cDlg_WT_PG_P() {
  // The pointer is cleared just when it still refers to this object, so another page's
  // registration is left alone.
  if (pDlg_WT_PG_P == this) pDlg_WT_PG_P = nullptr;
}

void cDlg_WT_PG_P::DoDataExchange(CDataExchange* pDX) {
  cDlg_PG_P::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WT_PG_P_PARAMS, m_BttnParams);
  DDX_Control(pDX, IDC_WT_PG_P_SCHEDULE, m_BttnSchedule);
  DDX_Control(pDX, IDC_PG_P_CAP_PG, m_cap_PG);
  DDX_Control(pDX, IDC_PG_P_CAP_PERSONES, m_cap_Persones);
}

BOOL cDlg_WT_PG_P::OnInitDialog() {
  m_pDlg_Persone = nullptr;
  m_pChild = nullptr;
  // The pointer is published before the base class initialises.
  pDlg_WT_PG_P = this;
  cDlg_PG_P::OnInitDialog();
  // The page takes the work area's height: the list reaches its bottom, the buttons stay
  // under the tree.
  RECT cr;
  GetClientRect(&cr);
  // All four rectangles are taken before anything moves, because the spacing of the template is
  // derived from them.
  const RECT tree = ChildRect(this, IDC_PG_P_TREE), list = ChildRect(this, IDC_PG_P_LIST);
  const RECT params = ChildRect(this, IDC_WT_PG_P_PARAMS), sched = ChildRect(this, IDC_WT_PG_P_SCHEDULE);
  const int margin = tree.left, bh = sched.bottom - sched.top, gap = sched.top - params.bottom;
  // Positions are worked out from the bottom up. With a client height of 500, margin 8, button
  // height 14 and gap 4, schedTop is 500 - 8 - 14 = 478 and paramsTop is 478 - 4 - 14 = 460. One
  // height serves both buttons, so the template must keep them equal.
  const int schedTop = cr.bottom - margin - bh, paramsTop = schedTop - gap - bh;
  m_BttnSchedule.SetWindowPos(nullptr, sched.left, schedTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  m_BttnParams.SetWindowPos(nullptr, params.left, paramsTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // With the tree's top at 18 the same numbers give 460 - 8 - 18 = 434. The lower bound of 20
  // keeps the height positive in a very small window.
  m_tree_PG.SetWindowPos(nullptr, 0, 0, tree.right - tree.left, std::max<int>(paramsTop - 2 * gap - tree.top, 20),
                         SWP_NOMOVE | SWP_NOZORDER);
  m_lb_Persones.SetWindowPos(nullptr, 0, 0, list.right - list.left, std::max<int>(cr.bottom - margin - list.top, 20),
                             SWP_NOMOVE | SWP_NOZORDER);
  LoadList_WT();
  m_PersonMode = 0;
  m_pLastPerson = nullptr;
  return TRUE;
}

BOOL cDlg_WT_PG_P::DestroyWindow() {
  // The mode is reset before the base class tears the window down, so a selection change during
  // that time is not passed to the schedule form.
  m_PersonMode = 0;
  m_pLastPerson = nullptr;
  const BOOL r = cDlg_PG_P::DestroyWindow();
  m_pChild = nullptr;
  if (pDlg_WT_PG_P == this) pDlg_WT_PG_P = nullptr;
  return r;
}

void cDlg_WT_PG_P::CloseDetail() {
  // Calling this with no detail open is harmless, and the pointer is null afterwards in either
  // case.
  if (m_pChild) CloseForm(m_pChild);
  m_pChild = nullptr;
}

void cDlg_WT_PG_P::OnBnClickedButtonParams() {
  // A second press does nothing while the form is on screen; a hidden or destroyed one goes
  // through the steps below and is shown again.
  if (m_pChild == &Dlg_WTR_Params && Dlg_WTR_Params.IsWindow() && Dlg_WTR_Params.IsWindowVisible()) return;
  m_PersonMode = 0;
  CloseDetail();
  m_pChild = &Dlg_WTR_Params;
  if (!Dlg_WTR_Params.IsWindow())
    Dlg_WTR_Params.Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_WTR_PARAMS,
                          m_pParent);
  if (Dlg_WTR_Params.IsWindow() && !Dlg_WTR_Params.IsWindowVisible()) Dlg_WTR_Params.ShowWindow(SW_SHOWNORMAL);
}

void cDlg_WT_PG_P::OnBnClickedButtonSchedule() {
  if (m_pChild == &Dlg_WT_P_Schedule) return;
  // The open detail is closed before the selection is checked, so after one of the messages below
  // the free area is empty and m_PersonMode is 0.
  CloseDetail();
  m_PersonMode = 0;
  if (!m_pPG) {
    UserError(u"Выберите подразделение или сотрудников");
    return;
  }
  const int selected = m_lb_Persones.GetSelCount();
  if (selected <= 0) {
    UserError(u"Выберите сотрудника");
    return;
  }
  if (selected > 1) {
    UserError(u"Выберите только 1-го сотрудника");
    return;
  }
  int row = -1;
  // Exactly one row is selected at this point, so a buffer of one index is enough.
  m_lb_Persones.GetSelItems(1, &row);
  auto* pE = row >= 0 ? static_cast<T_ELEM_P*>(m_lb_Persones.GetItemDataPtr(row)) : nullptr;
  m_pChild = &Dlg_WT_P_Schedule;
  Dlg_WT_P_Schedule.Create(5, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_WT_P_SCHEDULE,
                           m_pParent);
  if (Dlg_WT_P_Schedule.IsWindow() && !Dlg_WT_P_Schedule.IsWindowVisible()) Dlg_WT_P_Schedule.ShowWindow(SW_SHOWNORMAL);
  m_pLastPerson = pE;
  // This must follow Create, whose initialisation clears the form's person. The mode is set last,
  // when the form already has its person.
  Dlg_WT_P_Schedule.SetPersone(pE);
  m_PersonMode = 1;
}

void cDlg_WT_PG_P::OnLbnSelchangePersones() {
  // The base handling comes first because m_pPE, read below, has to be the newly selected person.
  OnSelPersone();
  if (m_PersonMode != 1 || !Dlg_WT_P_Schedule.IsWindow()) return;
  m_pLastPerson = m_pPE;
  Dlg_WT_P_Schedule.SetPersone(m_pPE);
}
