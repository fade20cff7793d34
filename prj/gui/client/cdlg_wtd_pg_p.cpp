// The deviations section's pane (see cdlg_wtd_pg_p.h).
#include "prj/gui/client/cdlg_wtd_pg_p.h"

#include <algorithm>
#include <ctime>

#include "prj/gui/client/cdlg_wtd_calendar.h"
#include "prj/gui/client/cdlg_wtd_list.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/drawfunc.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type_store.h"

// Runs the side pane that decides whose deviations the section shows and for which period. A new
// tree group, person selection, scope or date ends in RefreshList, which makes the list page
// reload if it is the one open; the pages get their answers from GetScope, PeriodFrom and
// PeriodTo. ShowList and ShowCalendar swap the single page held in Page, closing the old one
// before the new one is created. The list opens beside the pane, while the calendar hides the pane
// and takes the whole page area.
cDlg_WTD_PG_P Dlg_WTD_PG_P;

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// Of the three scope buttons only the first has WS_GROUP, so together they form one automatic
// radio group and checking one clears the others. Keep them adjacent and in this order.
const DLGTEMPLATE_T kPaneDlg{
    IDD_DLG_WTD_PG_P,
    0,
    0,
    235,
    262,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Static", IDC_PG_P_CAP_PG, "Подразделения/ Группы лиц", 8, 6, 106, 10, kText, 0},
     {"SysTreeView32", IDC_PG_P_TREE, "", 8, 18, 106, 178,
      TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL, 0},
     {"Static", IDC_PG_P_CAP_PERSONES, "Список сотрудников", 120, 6, 107, 10, kText, 0},
     {"ListBox", IDC_PG_P_LIST, "", 120, 18, 107, 178,
      LBS_SORT | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_HSCROLL | WS_VISIBLE | WS_TABSTOP, 0},
     {"Static", IDC_WTDP_CAP_PERIOD, "Период выборки", 8, 206, 100, 10, kText, 0},
     {"Static", 0, "с", 8, 220, 8, 8, kText, 0},
     {"Edit", IDC_WTDP_FROM, "", 18, 218, 52, 12, kEdit, 0},
     {"Static", 0, "по", 76, 220, 12, 8, kText, 0},
     {"Edit", IDC_WTDP_TO, "", 90, 218, 52, 12, kEdit, 0},
     {"Button", IDC_WTDP_SCOPE_PERSONS, " Только для выбранной группы (сотрудников)", 8, 234, 220, 9,
      kRadio | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_WTDP_SCOPE_GROUPS, " Для выбранной группы, включая вложенные", 8, 244, 220, 9, kRadio, 0},
     {"Button", IDC_WTDP_SCOPE_ALL, " Для всех групп", 8, 254, 220, 9, kRadio, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPaneDlg); }
} kTemplates;

// The tree calls a plain function pointer without an object, so the handler it had before the
// pane's hook is kept at file level.
cExTree::ON_SEL_CHANGED g_baseOnItemSel = nullptr;

// The base handler runs first, so the reload sees the selection it has left behind. Its result is
// passed on unchanged.
int PaneOnItemSel(HTREEITEM item, LIST_ELEM* pE) {
  const int r = g_baseOnItemSel ? g_baseOnItemSel(item, pE) : 0;
  Dlg_WTD_PG_P.RefreshList();
  return r;
}

bool Checked(const CWnd* dlg, UINT id) { return dlg->IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED; }

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_WTD_PG_P, cDlg_PG_P)
ON_LBN_SELCHANGE(IDC_PG_P_LIST, OnLbnSelchangePersones)
ON_LBN_DBLCLK(IDC_PG_P_LIST, OnLbnDblclkPersones)
ON_BN_CLICKED(IDC_WTDP_SCOPE_PERSONS, OnScope)
ON_BN_CLICKED(IDC_WTDP_SCOPE_GROUPS, OnScope)
ON_BN_CLICKED(IDC_WTDP_SCOPE_ALL, OnScope)
ON_EN_KILLFOCUS(IDC_WTDP_FROM, OnEnKillfocusDate)
ON_EN_KILLFOCUS(IDC_WTDP_TO, OnEnKillfocusDate)
END_MESSAGE_MAP()

cDlg_WTD_PG_P::cDlg_WTD_PG_P() : cDlg_PG_P(IDD_DLG_WTD_PG_P, nullptr) {
  m_pDlg_Persone = nullptr;
  m_pChild = nullptr;
}
cDlg_WTD_PG_P::~cDlg_WTD_PG_P() = default;

// The full rectangle is kept because ShowCalendar later needs the area the pane itself occupies,
// not just the free part beside it.
BOOL cDlg_WTD_PG_P::Create(INT kind, INT left, INT top, INT right, INT bottom, UINT IDD, CWnd* parent) {
  m_rcPages = RECT{left, top, right, bottom};
  return cDlg_PG_P::Create(kind, left, top, right, bottom, IDD, parent);
}

void cDlg_WTD_PG_P::DoDataExchange(CDataExchange* pDX) {
  cDlg_PG_P::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PG_P_CAP_PG, m_cap_PG);
  DDX_Control(pDX, IDC_PG_P_CAP_PERSONES, m_cap_Persones);
  DDX_Control(pDX, IDC_WTDP_CAP_PERIOD, m_cap_Period);
  DDX_Control(pDX, IDC_WTDP_FROM, m_EditFrom);
  DDX_Control(pDX, IDC_WTDP_TO, m_EditTo);
}

BOOL cDlg_WTD_PG_P::OnInitDialog() {
  m_pDlg_Persone = nullptr;
  m_pChild = nullptr;
  Page = nullptr;
  cDlg_PG_P::OnInitDialog();
  LoadList_WT();
  WTD_Types_Load();
  // Save the handler set up by the base initialisation before replacing it, otherwise
  // PaneOnItemSel could not call it and the base's reaction to a selection would be lost.
  g_baseOnItemSel = m_tree_PG.m_pOnSelChanged;
  m_tree_PG.m_pOnSelChanged = PaneOnItemSel;
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  PeriodFrom = WT_MakeDate(1, tm.tm_mon + 1, tm.tm_year + 1900);
  // tm_mon counts from 0, so the next month counted from 1 is tm_mon + 2. December wraps: in
  // December 2024 tm_mon is 11 and tm_year 124, which gives month 1 of 2025.
  const int nm = tm.tm_mon == 11 ? 1 : tm.tm_mon + 2, ny = tm.tm_mon == 11 ? tm.tm_year + 1901 : tm.tm_year + 1900;
  // One second before the first of the next month lies on the last day of this one, so no table of
  // month lengths is needed. In February 2024 it falls on the 29th.
  const std::time_t last = static_cast<std::time_t>(WT_MakeDate(1, nm, ny) - 1);
  localtime_r(&last, &tm);
  PeriodTo = WT_MakeDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  SetDlgItemTextW(IDC_WTDP_FROM, WT_DateText(PeriodFrom).c_str());
  SetDlgItemTextW(IDC_WTDP_TO, WT_DateText(PeriodTo).c_str());
  m_EditFrom.Init();
  m_EditTo.Init();
  ::CheckDlgButton(m_hWnd, IDC_WTDP_SCOPE_PERSONS, BST_CHECKED);
  return TRUE;
}

BOOL cDlg_WTD_PG_P::DestroyWindow() {
  // The page is closed while the pane's window still exists, and Page is cleared so that nothing
  // later refers to the closed page.
  if (Page) CloseForm(Page);
  Page = nullptr;
  const BOOL r = cDlg_PG_P::DestroyWindow();
  m_pChild = nullptr;
  return r;
}

// The height is measured to the bottom of the persons list in client coordinates, plus a gap and
// the shadow. In the template the period and scope controls start below that point.
INT cDlg_WTD_PG_P::GetFrameHeight() {
  RECT r{};
  m_lb_Persones.GetWindowRect(&r);
  ScreenToClient(&r);
  return r.bottom + Layout.DY_CNTRLS + Layout.DLG_SHADOW_LEN;
}

// An empty ids has to be read together with kind: for all groups it is the normal answer, for the
// other two kinds it means that nothing was found to select.
void cDlg_WTD_PG_P::GetScope(int* kind, std::vector<DWORD>* ids) {
  ids->clear();
  if (Checked(this, IDC_WTDP_SCOPE_ALL)) {
    *kind = WTD_SCOPE_ALL;
    return;
  }
  if (Checked(this, IDC_WTDP_SCOPE_GROUPS)) {
    *kind = WTD_SCOPE_GROUPS;
    if (!m_pPG) return;
    // Each tree element is followed up through its parents until the selected group is met. The
    // walk starts at the element itself, so the selected group is included. With A selected in A >
    // B > C, C is reached through C, B, A and its ID is added.
    for (LIST_ELEM* e = PG_Tree.GetFirst(); e; e = e->pNE) {
      auto* g = static_cast<T_TREE_ELEM*>(e);
      for (T_TREE_ELEM* a = g; a; a = a->pPE.get())
        if (a == m_pPG) {
          ids->push_back(static_cast<T_ELEM_PG*>(g)->Data.Id);
          break;
        }
    }
    return;
  }
  *kind = WTD_SCOPE_PERSONS;
  const int n = m_lb_Persones.GetCount();
  // With no row selected, every person in the list counts as chosen; with a selection, just the
  // selected rows do.
  const bool any = m_lb_Persones.GetSelCount() > 0;
  for (int i = 0; i < n; ++i) {
    if (any && m_lb_Persones.GetSel(i) <= 0) continue;
    const auto* p = static_cast<const T_ELEM_P*>(m_lb_Persones.GetItemDataPtr(i));
    // A list box reports failure as LB_ERR, which arrives here as the pointer -1, so both that and
    // null must be skipped before the fields are read.
    if (!p || p == reinterpret_cast<const T_ELEM_P*>(-1)) continue;
    ids->push_back(U32Of(p->F(0)));
  }
}

T_ELEM_P* cDlg_WTD_PG_P::GetSinglePerson() {
  if (!m_lb_Persones.m_hWnd || m_lb_Persones.GetSelCount() != 1) return nullptr;
  int row = -1;
  m_lb_Persones.GetSelItems(1, &row);
  auto* p = row >= 0 ? static_cast<T_ELEM_P*>(m_lb_Persones.GetItemDataPtr(row)) : nullptr;
  return p == reinterpret_cast<T_ELEM_P*>(-1) ? nullptr : p;
}

// True means that a valid period differing from the stored one was taken over. False covers both
// bad input and an unchanged period, so callers use the result just to decide on a reload. The
// stored period is replaced after all checks have passed; a bad entry leaves the former one in
// force.
bool cDlg_WTD_PG_P::ReadPeriod(bool showErrors) {
  std::int64_t from = 0, to = 0;
  WCHAR buf[31] = {};
  GetDlgItemTextW(IDC_WTDP_FROM, buf, 31);
  const auto fail = [&](const WCHAR* text, const WCHAR* hint, cExEdit& edit) {
    if (showErrors) {
      MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, hint);
      GotoDlgCtrl(&edit);
    }
    return false;
  };
  constexpr const WCHAR* kDate = u"Неправильно введена дата.";
  constexpr const WCHAR* kDateHint = u"Введите дату в формате д.м или д.м.г.";
  if (!WT_ParseDate(buf, from)) return fail(kDate, kDateHint, m_EditFrom);
  GetDlgItemTextW(IDC_WTDP_TO, buf, 31);
  if (!WT_ParseDate(buf, to)) return fail(kDate, kDateHint, m_EditTo);
  if (from > to) return fail(u"Неправильно введён период.", u"Дата «по» не может быть раньше даты «с».", m_EditTo);
  const bool changed = from != PeriodFrom || to != PeriodTo;
  PeriodFrom = from;
  PeriodTo = to;
  return changed;
}

// Reloads the list page alone. The window checks matter because selection and date events can also
// come while no page is open or the calendar is shown.
void cDlg_WTD_PG_P::RefreshList() {
  if (IsWindow() && Page == &Dlg_WTD_List && Dlg_WTD_List.IsWindow()) Dlg_WTD_List.Reload();
}

void cDlg_WTD_PG_P::OnLbnSelchangePersones() {
  OnSelPersone();
  RefreshList();
}

void cDlg_WTD_PG_P::OnLbnDblclkPersones() {
  if (Page == &Dlg_WTD_List && Dlg_WTD_List.IsWindow()) Dlg_WTD_List.OnBnClickedButtonAdd();
}

void cDlg_WTD_PG_P::OnEnKillfocusDate() {
  if (ReadPeriod(true)) RefreshList();
}

BOOL cDlg_WTD_PG_P::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
    // F5 does not move the focus out of a date field, so the typed dates are read here. The result
    // is ignored because the list is refreshed even when the period is unchanged or was rejected.
    ReadPeriod(true);
    if (Page == &Dlg_WTD_List && Dlg_WTD_List.IsWindow()) Dlg_WTD_List.OnBnClickedButtonRefresh();
    return TRUE;
  }
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    if (pMsg->hwnd == m_EditFrom.m_hWnd || pMsg->hwnd == m_EditTo.m_hWnd) {
      if (ReadPeriod(true)) RefreshList();
      return TRUE;
    }
    if (pMsg->hwnd == m_lb_Persones.m_hWnd) {
      OnLbnDblclkPersones();
      return TRUE;
    }
  }
  return cDlg_PG_P::PreTranslateMessage(pMsg);
}

void cDlg_WTD_PG_P::ShowList() {
  if (Page == &Dlg_WTD_List && Dlg_WTD_List.IsWindow()) return;
  if (Page) CloseForm(Page);
  // ShowCalendar leaves the pane hidden, so it is brought back before the list is placed next to
  // it.
  if (IsWindow() && !IsWindowVisible()) ShowWindow(SW_SHOWNORMAL);
  Page = &Dlg_WTD_List;
  Dlg_WTD_List.Create(7, m_rcFree.left, m_rcFree.top, m_rcFree.right, m_rcFree.bottom, IDD_DLG_WTD_LIST, m_pParent);
  if (Dlg_WTD_List.IsWindow() && !Dlg_WTD_List.IsWindowVisible()) Dlg_WTD_List.ShowWindow(SW_SHOWNORMAL);
}

void cDlg_WTD_PG_P::ShowCalendar() {
  if (Page == &Dlg_WTD_Calendar && Dlg_WTD_Calendar.IsWindow()) return;
  // Takes over dates that were typed but not yet confirmed, without messages; if they are invalid
  // the calendar opens on the stored period.
  ReadPeriod(false);
  if (Page) CloseForm(Page);
  Page = &Dlg_WTD_Calendar;
  Dlg_WTD_Calendar.MonthStart = CalAddMonths(PeriodFrom, 0);
  // The pane is hidden rather than destroyed, so its selection, scope and period survive until
  // ShowList shows it again.
  ShowWindow(SW_HIDE);
  Dlg_WTD_Calendar.Create(7, m_rcPages.left, m_rcPages.top, m_rcPages.right, m_rcPages.bottom, IDD_DLG_WTD_CALENDAR,
                          m_pParent);
  if (Dlg_WTD_Calendar.IsWindow() && !Dlg_WTD_Calendar.IsWindowVisible()) Dlg_WTD_Calendar.ShowWindow(SW_SHOWNORMAL);
}
