// The working-time journal's model and page (see cdlg_wt_journal.h).
#include "prj/gui/client/cdlg_wt_journal.h"

#include "prj/gui/cntrls/layout.h"

C_LIST WT_PersonList(WT_PersonDel);
std::int64_t T_Start = 0, T_End = 0;
WT_PERIOD_COND WT_PeriodCond;
cDlg_WT_Journal Dlg_WT_Journal;

namespace {

constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kJournalDlg{
    IDD_DLG_WT_JOURNAL,
    0,
    0,
    480,
    250,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    11,
    nullptr,
    {{"Button", IDC_WTJ_TOTAL, " Сводный отчет ", 4, 2, 70, 15, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_WTJ_DETAIL, "Детализация", 76, 2, 60, 15, kTab, 0},
     {"Button", IDC_WTJ_DETAIL_FULL, " Детализация по всем точкам доступа ", 138, 2, 140, 15, kTab, 0},
     {"Button", IDC_WTJ_DEVIATIONS, " Отклонения ", 280, 2, 60, 15, kTab, 0},
     {"Button", IDC_WTJ_SAVE, "", 460, 2, 16, 16, BS_OWNERDRAW | WS_VISIBLE | WS_TABSTOP, 0},
     {"Button", IDC_WTJ_REVERSE, " Обратный порядок сотрудников", 4, 20, 120, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
     {"Button", IDC_WTJ_SIMPLE, " Упрощённый вид", 130, 20, 90, 10, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
     {"SysListView32", IDC_WTJ_LIST, "", 0, 32, 480, 218,
      LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
          WS_HSCROLL,
      0}}};
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kJournalDlg); }
} kTemplates;

}  // namespace

void WT_PersonDel(LIST_ELEM* pE) {
  auto* p = static_cast<T_ELEM_P_MRV*>(pE);
  p->Data.list_Pass.Clear();
  p->Data.list_Card.Clear();
}

std::string WT_PeriodCondSql(const WT_PERIOD_COND& c, std::vector<T_DB_TBL_FIELD>* params) {
  std::string sql;
  T_DB_TBL_FIELD v{};
  if (c.HasStart) {
    sql = "(T >= ?) ";
    v.SetVal_64(static_cast<std::uint64_t>(c.Start));
    params->push_back(v);
  }
  if (!sql.empty()) sql += " and ";
  sql += c.EndIncluded ? "(T <= ?)" : "(T < ?)";
  v.SetVal_64(static_cast<std::uint64_t>(c.End));
  params->push_back(v);
  return sql;
}


cDlg_WT_Journal::cDlg_WT_Journal() : cDlg_Form(IDD_DLG_WT_JOURNAL, nullptr) {}
cDlg_WT_Journal::~cDlg_WT_Journal() = default;

void cDlg_WT_Journal::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTJ_LIST, m_List);
  DDX_Control(pDX, IDC_WTJ_TOTAL, m_BttnTotal);
  DDX_Control(pDX, IDC_WTJ_DETAIL, m_BttnDetail);
  DDX_Control(pDX, IDC_WTJ_DETAIL_FULL, m_BttnDetailFull);
  DDX_Control(pDX, IDC_WTJ_DEVIATIONS, m_BttnDeviations);
  DDX_Control(pDX, IDC_WTJ_SAVE, m_BttnSave);
}

BOOL cDlg_WT_Journal::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  m_List.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, SWP_FRAMECHANGED);
  m_BttnSave.m_clrBk = Layout.clr_Menu_bck;
  m_BttnSave.SetTipText(u"Сохранить отчёт в файл");
  m_BttnSave.SetImgRes(276);
  RECT cr, lr;
  GetClientRect(&cr);
  m_List.GetWindowRect(&lr);
  ScreenToClient(&lr);
  m_List.SetWindowPos(nullptr, 0, lr.top, cr.right, cr.bottom - lr.top, SWP_NOZORDER);
  // The report asked for is the one shown; the next creation shows it again only when the
  // report selection asks for it.
  m_Shown = m_ReportType;
  m_ReportType = WT_REPORT_NONE;
  cMenuBttn* const bttns[] = {&m_BttnTotal, &m_BttnDetail, &m_BttnDetailFull, &m_BttnDeviations};
  for (int i = 0; i < 4; ++i) bttns[i]->SetCheck(m_Shown == i + 1 ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL cDlg_WT_Journal::DestroyWindow() {
  WT_PersonList.Clear();
  m_Shown = WT_REPORT_NONE;
  return cDlg_Form::DestroyWindow();
}
