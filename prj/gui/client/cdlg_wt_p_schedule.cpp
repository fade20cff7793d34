// The schedule of one person (see cdlg_wt_p_schedule.h).
#include "prj/gui/client/cdlg_wt_p_schedule.h"

#include <string>

#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/w_schhedule.h"

// Shows one person's name with the list of schedules and stores the chosen one as the person's
// own. OnInitDialog fills the list from WT_SchedList and clears the person, so SetPersone has to
// be called after the window is created. SetPersone selects the schedule the person already has,
// and the attach button writes the selection to STAFF and then to the person's record in memory.
// The dialog keeps plain pointers to the person and the schedules and owns neither.
cDlg_WT_P_Schedule Dlg_WT_P_Schedule;

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
const DLGTEMPLATE_T kPersonScheduleDlg{
    IDD_DLG_WT_P_SCHEDULE,
    0,
    0,
    180,
    214,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    12,
    nullptr,
    {{"Static", IDC_WTP_FRAME, "", 4, 4, 172, 206, SS_OWNERDRAW | WS_VISIBLE, 0},
     {"Static", IDC_WTP_CAP_PERSON, "Сотрудник", 12, 10, 156, 10, kText, 0},
     {"Edit", IDC_WTP_PERSON, "", 12, 22, 156, 13, ES_AUTOHSCROLL | ES_READONLY | WS_VISIBLE | WS_BORDER, 0},
     {"Static", IDC_WTP_CAP_LIST, "Список расписаний", 12, 42, 156, 10, kText, 0},
     {"ListBox", IDC_WTP_LIST, "", 12, 54, 156, 126,
      LBS_SORT | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_WTP_ATTACH, "Прикрепить график", 40, 188, 100, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kPersonScheduleDlg); }
} kTemplates;

}  // namespace

BEGIN_MESSAGE_MAP(cDlg_WT_P_Schedule, cDlg_Form)
ON_BN_CLICKED(IDC_WTP_ATTACH, OnBnClickedButtonAttach)
END_MESSAGE_MAP()

cDlg_WT_P_Schedule::cDlg_WT_P_Schedule() : cDlg_Form(IDD_DLG_WT_P_SCHEDULE, nullptr) {}
cDlg_WT_P_Schedule::~cDlg_WT_P_Schedule() = default;

void cDlg_WT_P_Schedule::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTP_PERSON, m_EditPerson);
  DDX_Control(pDX, IDC_WTP_LIST, m_List);
  DDX_Control(pDX, IDC_WTP_ATTACH, m_BttnAttach);
  DDX_Control(pDX, IDC_WTP_FRAME, m_Frame);
}

BOOL cDlg_WT_P_Schedule::OnInitDialog() {
  // The theme's colours (the constructor ran before the theme was set up).
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_Frame.Init();
  m_List.ResetContent();
  for (LIST_ELEM* e = WT_SchedList.GetFirst(); e; e = e->pNE) {
    auto* pE = static_cast<T_ELEM_WT*>(e);
    // The list box sorts its rows, so the returned index, not the order of adding, tells where the
    // schedule's pointer belongs. A negative index means the row was not added.
    const int row = m_List.AddString(pE->NAME);
    if (row >= 0) m_List.SetItemDataPtr(row, pE);
  }
  m_List.SetCurSel(-1);
  m_pPE = nullptr;
  return TRUE;
}

BOOL cDlg_WT_P_Schedule::DestroyWindow() {
  m_pPE = nullptr;
  return cDlg_Form::DestroyWindow();
}

// Null is allowed and leaves the name empty and no schedule selected. The patronymic is cut to its
// first letter, so the text reads surname, name, initial and a full stop; empty parts are left out
// with their spaces.
void cDlg_WT_P_Schedule::SetPersone(T_ELEM_P* pE) {
  m_pPE = pE;
  std::u16string name;
  if (pE) {
    name = TxtOf(pE->F(STAFF_SURNAME));
    const std::u16string first = TxtOf(pE->F(STAFF_NAME)), patr = TxtOf(pE->F(STAFF_PATRONYMIC));
    if (!first.empty()) name += u" " + first;
    if (!patr.empty()) name += u" " + std::u16string(1, patr[0]) + u". ";
  }
  m_EditPerson.SetWindowText(name.c_str());
  m_List.SetCurSel(-1);
  // An id of 0 stands for no schedule of one's own, and the list then stays without a selection.
  // The search goes by id through the row pointers, because sorting hides the original order.
  const DWORD own = pE ? U32Of(pE->F(STAFF_ID_WT_SCHEDULE)) : 0;
  if (own != 0)
    for (int i = 0, n = m_List.GetCount(); i < n; ++i) {
      const auto* s = static_cast<const T_ELEM_WT*>(m_List.GetItemDataPtr(i));
      if (s && static_cast<DWORD>(s->ID) == own) {
        m_List.SetCurSel(i);
        break;
      }
    }
  m_List.SetFocus();
}

void cDlg_WT_P_Schedule::OnBnClickedButtonAttach() {
  const int row = m_List.GetCurSel();
  auto* pE_WT = row >= 0 ? static_cast<T_ELEM_WT*>(m_List.GetItemDataPtr(row)) : nullptr;
  // A missing selection is reported, while a missing person below just ends the handler.
  if (!pE_WT) {
    MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Выберите график работы", nullptr);
    return;
  }
  if (!m_pPE) return;
  const std::int32_t idP = static_cast<std::int32_t>(U32Of(m_pPE->F(STAFF_ID)));
  bool done = false;
  {
    // The inner block ends the busy bar's life before an error message can appear.
    cBusyBar busy(this, cBusyBar::Centred);
    // The update, then the row read back by both values: the person's row holds the schedule.
    T_DB_TBL_FIELD params[2] = {};
    params[0].SetVal_32(pE_WT->ID);
    params[1].SetVal_32(idP);
    // An UPDATE that matches no row is not an SQL error, so success alone proves little. The
    // SELECT looks for the person together with the new schedule, and done needs that row to come
    // back.
    if (DB_Exe("UPDATE STAFF SET ID_WT_SCHEDULE=? WHERE ID=?", params, 2)) {
      T_DB_TBL_FIELD check[2] = {};
      // The order is reversed against the update: here the person's id comes first, to match the
      // placeholders.
      check[0].SetVal_32(idP);
      check[1].SetVal_32(pE_WT->ID);
      // -1 stays in place when the query returns no row, and the comparison with idP then fails.
      std::int32_t back = -1;
      const bool read = DB_Select(
          "SELECT ID FROM STAFF WHERE ID=? AND ID_WT_SCHEDULE=?", 1,
          [](T_DB_TBL_FIELD* r, void* user) {
            *static_cast<std::int32_t*>(user) = static_cast<std::int32_t>(r[0].ToU32());
          },
          &back, check, 2);
      done = read && back == idP;
    }
  }
  if (!done) {
    MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
    return;
  }
  // The record in memory changes after the database has confirmed the value, so a failed update
  // leaves both as they were. SetPersone reads this field when the person is selected again.
  m_pPE->F(STAFF_ID_WT_SCHEDULE).SetVal_32(pE_WT->ID);
}
