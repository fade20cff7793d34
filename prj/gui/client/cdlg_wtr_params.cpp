// The report parameters and the readers of report persons (see cdlg_wtr_params.h).
#include "prj/gui/client/cdlg_wtr_params.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/data/pg_tree.h"
#include "prj/data/upload/hw_cards.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/gui/cntrls/busy_bar.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/gui/cntrls/msgbox.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wt_sql.h"

// Turns the choices of the report page into the journal's input and reads the persons and cards it
// needs. The button handler checks kind, scope and department, ReadPeriod turns the two edits into
// T_Start, T_End and WT_PeriodCond, and ReadPersons fills WT_PersonList before the journal is
// shown. Persons come from the list box or, department by department, from STAFF; AddPerson builds
// both kinds and resolves the schedule. Cards are read last, because their rows are matched to
// persons already in the list.
WTR_DATES WTR_Dates{};
cDlg_WTR_Params Dlg_WTR_Params;

namespace {

constexpr DWORD kText = SS_LEFT | WS_VISIBLE;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP | WS_BORDER;
constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_VISIBLE;
// WS_GROUP on the first button of each set splits the radio buttons into kind and scope; without
// the second one, choosing a scope would clear the kind.
const DLGTEMPLATE_T kParamsDlg{
    IDD_DLG_WTR_PARAMS,
    0,
    0,
    192,
    190,
    WS_POPUP | DS_SETFONT,
    0,
    "Inter-Regular",
    11,
    nullptr,
    {{"Static", IDC_WTR_CAP_PERIOD, "период выборки:", 10, 8, 120, 10, kText, 0},
     {"Static", 0, "c ", 10, 24, 10, 10, kText, 0},
     {"Edit", IDC_WTR_START, "", 22, 22, 56, 13, kEdit, 0},
     {"Static", 0, "по", 88, 24, 12, 10, kText, 0},
     {"Edit", IDC_WTR_END, "", 102, 22, 56, 13, kEdit, 0},
     {"Static", IDC_WTR_CAP_KIND, "тип отчета:", 10, 44, 120, 10, kText, 0},
     {"Button", IDC_WTR_TOTAL, " Сводный отчет", 14, 58, 172, 10, kRadio | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_WTR_DETAIL, " Детализация", 14, 71, 172, 10, kRadio, 0},
     {"Button", IDC_WTR_DETAIL_FULL, " Детализация по всем точкам доступа", 14, 84, 172, 10, kRadio, 0},
     {"Button", IDC_WTR_DEVIATIONS, " Отклонения", 14, 97, 172, 10, kRadio, 0},
     {"Button", IDC_WTR_SCOPE_GROUP, " Только для выбранной группы (сотрудников)", 14, 116, 172, 10,
      kRadio | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_WTR_SCOPE_BRANCH, " Для выбранной группы, включая вложенные", 14, 129, 172, 10, kRadio, 0},
     {"Button", IDC_WTR_SCOPE_ALL, " Для всех групп", 14, 142, 172, 10, kRadio, 0},
     {"Button", IDC_WTR_CREATE, "Сформировать отчет", 46, 162, 100, 16, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0}}};
// Registers the template during static initialization, after Dlg_WTR_Params above is constructed,
// since objects of one source file are initialized in order of definition.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kParamsDlg); }
} kTemplates;

void UserError(const WCHAR* text) { MsgBox(INFO_KIND_ERR, TXT_USER_ERR, text, nullptr); }

// The date message of the dialogs' date reader.
void DateError(CDialog* dlg, UINT id) {
  MsgBox(INFO_KIND_ERR, TXT_USER_ERR, u"Неправильно введена дата.",
         u"Введите дату в формате:\r\n [d.m] или [d.m.y]\r\n(только цифры и точки, \r\nбез пробелов).");
  dlg->GotoDlgCtrl(dlg->GetDlgItem(static_cast<int>(id)));
}

// A missing control counts as unchecked.
bool Checked(CWnd* dlg, UINT id) {
  CWnd* w = dlg->GetDlgItem(static_cast<int>(id));
  return w && w->SendMessage(BM_GETCHECK, 0, 0) == BST_CHECKED;
}

T_ELEM_PG* NextPG(T_ELEM_PG* p) { return static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)); }

// Both are needed: the id tells that a schedule is assigned, the pointer that its element is at
// hand.
bool HasSchedule(const T_ELEM_PG* pg) { return pg->Data.Id_WT != 0 && pg->Data.pE_WT != nullptr; }
bool HasObjects(const T_ELEM_PG* pg) { return pg->Data.MRV_Objs[0] != 0 && WT_MrvObjsCount(pg->Data) != 0; }

// The report person of a row or list item, added to WT_PersonList; null when no memory.
T_ELEM_P_MRV* AddPerson(const std::u16string& fio, DWORD idP, DWORD idCard, DWORD idFP, DWORD idWT, DWORD ownWT,
                        T_ELEM_PG* pg) {
  // idWT is only stored, while ownWT decides pWT. Rows from STAFF pass the same id for both; list
  // items pass 0 as idWT, so their Id_WT_Schedule is 0 although pWT follows the person's own
  // schedule.
  T_ELEM_P_MRV e;
  wcsncpy16(e.Data.FIO, P_MRV_FIO_MAX + 1, fio);
  e.Data.Id_P = idP;
  e.Data.Id_Card = idCard;
  e.Data.Id_FP = idFP;
  e.Data.Id_WT_Schedule = idWT;
  e.Data.pE_PG = pg;
  e.Data.pWT = WT_EffectiveSchedule(ownWT, pg);
  return static_cast<T_ELEM_P_MRV*>(WT_PersonList.Add(&e, sizeof e));
}

// The short name of a list item: "Surname N." and "P. " when there is a patronymic.
std::u16string ShortName(const T_ELEM_P& p) {
  std::u16string fio = TxtOf(p.F(STAFF_SURNAME)) + u" ";
  const std::u16string name = TxtOf(p.F(STAFF_NAME)), patr = TxtOf(p.F(STAFF_PATRONYMIC));
  if (!name.empty()) fio += std::u16string(1, name[0]) + u".";
  if (!patr.empty()) fio += std::u16string(1, patr[0]) + u". ";
  return fio;
}

// The persons of the cards select, by ID, for the sliced reading.
std::multimap<DWORD, T_ELEM_P_MRV*>* g_CardOwners = nullptr;

// One select serves many persons, so the row finds its owner through g_CardOwners and not the user
// pointer. A person listed under departments 5 and 9 has two entries, and a row with id_pg 9 goes
// only to the entry of department 9; a row of a department not listed for that person is dropped.
void ReadRow_SlicedCards(T_DB_TBL_FIELD* row, void*) {
  const DWORD idP = row[0].ToU32(), idPG = row[1].ToU32();
  auto [from, to] = g_CardOwners->equal_range(idP);
  for (auto it = from; it != to; ++it)
    if (it->second->Data.pE_PG && it->second->Data.pE_PG->Data.Id == idPG) ReadRow_Cards_Data(row, it->second);
}

// A BIGINT column's value (a select delivers every integer as 64 bits); 0 for NULL.
std::int64_t I64Of(const T_DB_TBL_FIELD& f) {
  return f.Type == DB_TBL_FIELD_TYPE_64 ? static_cast<std::int64_t>(f.Bytes.Val_64) : 0;
}

// The calendar date of a local time.
void LocalDate(std::int64_t t, int& d, int& m, int& y) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  d = lt.tm_mday;
  m = lt.tm_mon + 1;
  y = lt.tm_year + 1900;
}

// The row readers take these five columns by position, so a changed order must be followed there.
// The text ends in "where", so a condition must be appended. Nothing filters on del_t: cards that
// have one are delivered too.
const char kCardsSelect[] = "select c.id_P, c.id_pg, c.id_card, c.created_t, c.del_t     from cards c     where ";

}  // namespace

// Days are added to the day number and not as 86400 seconds, which keeps the bounds at local
// midnight across a clock change; WT_MkTime therefore has to accept a day past the month's end,
// such as 31 + 2. A negative time means failure, and the early returns leave Ok false.
WTR_PERIOD WTR_MakePeriod(const WTR_DATES& d, int kind) {
  WTR_PERIOD p;
  p.Start = WT_MkTime(d.StartDay, d.StartMonth, d.StartYear);
  if (p.Start < 0) return p;
  if (d.EndDay == 0) {
    p.End = WT_MkTime(d.StartDay + 2, d.StartMonth, d.StartYear);
    p.EndIncluded = true;
  } else {
    const std::int64_t E = WT_MkTime(d.EndDay, d.EndMonth, d.EndYear);
    if (E < 0) return p;
    p.End = WT_MkTime(d.EndDay + 1, d.EndMonth, d.EndYear);
    // Rounding absorbs a day of 23 or 25 hours between the dates. With the limit of 33 days, 1
    // March to 2 April gives 32 + 1 = 33 and stays whole; 3 April gives 34, so End becomes the
    // midnight that starts 3 April and the last day inside is 2 April.
    const std::int64_t days = std::llround(static_cast<double>(E - p.Start) / 86400.0) + 1;
    if (days > TOTAL_REPORT_MAX_PERIOD && kind != WT_REPORT_DEVIATIONS) {
      p.End = WT_MkTime(d.StartDay + TOTAL_REPORT_MAX_PERIOD, d.StartMonth, d.StartYear);
      p.Cut = true;
      LocalDate(WT_MkTime(d.StartDay + TOTAL_REPORT_MAX_PERIOD - 1, d.StartMonth, d.StartYear), p.LastDay, p.LastMonth,
                p.LastYear);
    }
  }
  p.Ok = p.End >= 0;
  return p;
}

// Own 0 in a department with schedule 3 takes 3; own 7 there is looked up in the list, and if it
// is not found the result is null, with no fallback to 3. An own id equal to the department's is
// looked up only when the department has no element. The result points into a schedule element, so
// it is valid only while that element lives.
W_SCHHEDULE* WT_EffectiveSchedule(DWORD ownId, T_ELEM_PG* pE_PG) {
  const DWORD group = pE_PG ? pE_PG->Data.Id_WT : 0;
  if (ownId == 0 || (ownId == group && pE_PG && pE_PG->Data.pE_WT)) {
    T_ELEM_WT* wt = pE_PG ? pE_PG->Data.pE_WT.get() : nullptr;
    return wt ? &wt->DATA : nullptr;
  }
  T_ELEM_WT* own = WT_FindSched(ownId);
  return own ? &own->DATA : nullptr;
}

void ReadRow_Cards_Data(T_DB_TBL_FIELD* row, void* user) {
  auto* pE = static_cast<T_ELEM_P_MRV*>(user);
  DBG_ASSERT(row[0].ToU32() == pE->Data.Id_P);
  T_ELEM_CARD c;
  c.Data.Id_P = row[0].ToU32();
  // The card's Id_PG stays 0; the department is known from the person's pE_PG.
  c.Data.Id_PG = 0;
  c.Data.Id_Card = row[2].ToU32();
  c.Data.Created_T = I64Of(row[3]);
  c.Data.Del_T = I64Of(row[4]);
  pE->Data.list_Card.Add(&c, sizeof c);
}

bool Load_Cards_Data(T_ELEM_P_MRV* pE) {
  T_DB_TBL_FIELD params[2] = {};
  params[0].SetVal_32(static_cast<std::int32_t>(pE->Data.Id_P));
  // A person without a department is asked for with id_pg 0. The parameters follow the order of
  // the question marks.
  params[1].SetVal_32(static_cast<std::int32_t>(pE->Data.pE_PG ? pE->Data.pE_PG->Data.Id : 0));
  const std::string sql = std::string(kCardsSelect) + "c.id_P=? and c.id_pg=?";
  return DB_Select(sql.c_str(), 5, ReadRow_Cards_Data, pE, params, 2);
}

bool WT_LoadPersonsCards(C_LIST& persons) {
  std::multimap<DWORD, T_ELEM_P_MRV*> owners;
  std::vector<DWORD> ids;
  for (LIST_ELEM* e = persons.GetFirst(); e; e = e->pNE) {
    auto* p = static_cast<T_ELEM_P_MRV*>(e);
    // The test must come before emplace, or no ID would ever look new. Each ID enters the selects
    // once, while owners keeps every entry of a person listed several times.
    if (owners.find(p->Data.Id_P) == owners.end()) ids.push_back(p->Data.Id_P);
    owners.emplace(p->Data.Id_P, p);
  }
  // The row callback reaches the local map through this pointer, so it must be cleared before the
  // map is destroyed. A nested call would overwrite it and leave it null.
  g_CardOwners = &owners;
  bool ok = true;
  // Stops at the first failed select; cards of earlier slices stay with their persons. If the
  // slice were 100, 250 IDs would take three selects; an empty list takes none and succeeds.
  for (std::size_t i = 0; ok && i < ids.size(); i += WT_ID_SLICE) {
    const std::string sql = std::string(kCardsSelect) + "c.id_P in (" + WT_IdList(ids, i, WT_ID_SLICE) + ")";
    ok = DB_Select(sql.c_str(), 5, ReadRow_SlicedCards, nullptr);
  }
  g_CardOwners = nullptr;
  return ok;
}

void ReadRowData_FIO(T_DB_TBL_FIELD* row, void* user) {
  auto* pg = static_cast<T_ELEM_PG*>(user);
  // The type is tested before the text is touched, because FIO is NULL when SURNAME is: joining
  // with NULL gives NULL.
  if (row[0].Type != DB_TBL_FIELD_TYPE_TEXT || row[0].Bytes.Txt[0] == 0) return;
  std::u16string fio = Utf16FromCp1251(row[0].Bytes.Txt);
  // Cut to what the FIO field holds besides its terminator.
  if (fio.size() > P_MRV_FIO_MAX) fio.resize(P_MRV_FIO_MAX);
  const DWORD own = row[5].ToU32();
  T_ELEM_P_MRV* p = AddPerson(fio, row[1].ToU32(), row[3].ToU32(), row[4].ToU32(), own, own, pg);
  DBG_ASSERT(p != nullptr);
  // A person whose own schedule was deleted has none in the report: logged, not a box.
  if (p) DBG_ASSERT(p->Data.pWT != nullptr, DBG_MODE_LOG);
}

// ReadRowData_FIO reads the columns by index, so their order here must not change alone. It
// ignores ID_GROUP, as the department arrives through the user pointer.
bool WT_ReadDepartmentPersons(T_ELEM_PG* pE_PG) {
  // A missing or empty name part leaves its initial out instead of the whole name (and the
  // person).
  static const char kSql[] =
      "Select SURNAME || ' ' || COALESCE(left(NULLIF(name, ''), 1) || '.', '') || "
      "COALESCE(left(NULLIF(PATRONYMIC, ''), 1) || '.', '') AS FIO, "
      "ID, ID_GROUP, ID_CARD, ID_FP, ID_WT_SCHEDULE FROM STAFF WHERE ID_GROUP=? ORDER BY FIO ASCENDING";
  T_DB_TBL_FIELD group{};
  group.SetVal_32(static_cast<std::int32_t>(pE_PG->Data.Id));
  return DB_Select(kSql, 6, ReadRowData_FIO, pE_PG, &group, 1);
}

BEGIN_MESSAGE_MAP(cDlg_WTR_Params, cDlg_Form)
ON_BN_CLICKED(IDC_WTR_CREATE, OnBnClickedButtonCreateReport)
END_MESSAGE_MAP()

cDlg_WTR_Params::cDlg_WTR_Params() : cDlg_Form(IDD_DLG_WTR_PARAMS, nullptr) {}
cDlg_WTR_Params::~cDlg_WTR_Params() = default;

void cDlg_WTR_Params::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WTR_START, m_EditStart);
  DDX_Control(pDX, IDC_WTR_END, m_EditEnd);
  DDX_Control(pDX, IDC_WTR_CREATE, m_BttnCreate);
  DDX_Control(pDX, IDC_WTR_CAP_PERIOD, m_CapPeriod);
  DDX_Control(pDX, IDC_WTR_CAP_KIND, m_CapKind);
}

BOOL cDlg_WTR_Params::OnInitDialog() {
  // The theme's colours (the constructor ran before the theme was set up).
  m_clr_Bk = Layout.clr_Dlg_Detail_bck;
  m_phBr_Bk = &Layout.hBr_Detail;
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  // Checks the first button of each radio group, so that a kind and a scope are set from the
  // start.
  for (UINT id : {IDC_WTR_TOTAL, IDC_WTR_SCOPE_GROUP})
    GetDlgItem(static_cast<int>(id))->SendMessage(BM_SETCHECK, BST_CHECKED);
  const WTR_DATES& d = WTR_Dates;
  // Day 0 means no date is remembered, and the edit then stays empty.
  if (d.StartDay) SetDlgItemTextW(IDC_WTR_START, Utf16FromUtf8(ms_format("%i.%i", d.StartDay, d.StartMonth)).c_str());
  if (d.EndDay) SetDlgItemTextW(IDC_WTR_END, Utf16FromUtf8(ms_format("%i.%i", d.EndDay, d.EndMonth)).c_str());
  m_EditStart.Init();
  m_EditEnd.Init();
  return TRUE;
}

// The dates read and remembered, the period fixed (T_Start, T_End and the condition).
bool cDlg_WTR_Params::ReadPeriod(int kind) {
  // Starts from zeros, the mark of a date not entered; an end left at day 0 makes WTR_MakePeriod
  // choose the two-day period.
  WTR_DATES d{};
  if (!GetDlgItemDate(IDC_WTR_START, &d.StartDay, &d.StartMonth, &d.StartYear, false)) return false;
  // Day 0 would leave the period without a start: refused as a wrong date.
  if (d.StartDay <= 0) {
    DateError(this, IDC_WTR_START);
    return false;
  }
  if (!GetDlgItemDate(IDC_WTR_END, &d.EndDay, &d.EndMonth, &d.EndYear, true)) return false;
  // Remembered before the period is checked, so refused dates are kept too, and an end that gets
  // cut is kept as it was entered.
  WTR_Dates = d;
  const WTR_PERIOD p = WTR_MakePeriod(d, kind);
  if (!p.Ok) {
    // A start that failed is negative; otherwise the end is at fault.
    DateError(this, p.Start < 0 ? IDC_WTR_START : IDC_WTR_END);
    return false;
  }
  T_Start = p.Start;
  T_End = p.End;
  WT_PeriodCond = WT_PERIOD_COND{true, p.Start, p.End, p.EndIncluded};
  // Shows the last day inside the period, not T_End, which is the midnight after it.
  if (p.Cut)
    SetDlgItemTextW(IDC_WTR_END, Utf16FromUtf8(ms_format("%02i.%02i.%i", p.LastDay, p.LastMonth, p.LastYear)).c_str());
  if (T_End < T_Start) {
    UserError(u"Неправильно введена дата. \r\n\"с\" должно быть меньше \"по\".");
    GotoDlgCtrl(GetDlgItem(IDC_WTR_END));
    return false;
  }
  LOG_MSSG("WTR: %i.%i.%i - %i.%i.%i", d.StartDay, d.StartMonth, d.StartYear, d.EndDay, d.EndMonth, d.EndYear);
  return true;
}

// The report persons of the scope, with their cards; false after a database error (shown).
bool cDlg_WTR_Params::ReadPersons(T_ELEM_PG* pE_PG, UINT scope) {
  // Marks of an earlier run would bring their departments into this report, so the whole tree is
  // zeroed first; -2 then marks a department for reading.
  for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p; p = NextPG(p)) p->Sel = 0;
  if (scope == IDC_WTR_SCOPE_GROUP) {
    pE_PG->Sel = -2;
    CListBox& lb = pDlg_WT_PG_P->m_lb_Persones;
    const int n = lb.GetCount(), selected = lb.GetSelCount();
    for (int i = 0; i < n; ++i) {
      // With nothing selected the whole list is taken: of five items with two selected, two become
      // persons; with none selected, all five do.
      if (selected > 0 && lb.GetSel(i) <= 0) continue;
      const auto* item = static_cast<const T_ELEM_P*>(lb.GetItemDataPtr(i));
      if (!item) continue;
      T_ELEM_P_MRV* p = AddPerson(ShortName(*item), U32Of(item->F(STAFF_ID)), CardOf(*item),
                                  U32Of(item->F(STAFF_ID_FP)), 0, U32Of(item->F(STAFF_ID_WT_SCHEDULE)), pE_PG);
      DBG_ASSERT(p != nullptr);
    }
  } else {
    if (scope == IDC_WTR_SCOPE_BRANCH)
      PG_Tree.SelBranch(pE_PG);
    else
      PG_Tree.SelAll(nullptr);
    for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p; p = NextPG(p)) {
      // A marked department without objects or an attached schedule adds no persons, but keeps its
      // mark.
      if (p->Sel != -2 || !HasObjects(p) || !p->Data.pE_WT) continue;
      // On failure the persons read so far stay in the list until the next run clears it.
      if (!WT_ReadDepartmentPersons(p)) {
        MsgBox(INFO_KIND_ERR, TXT_SYS_ERR, TXT_DB_ERR, TXT_CALL_ADMIN);
        return false;
      }
    }
  }
  // A failed card read is not told: the persons keep what was read.
  WT_LoadPersonsCards(WT_PersonList);
  return true;
}

void cDlg_WTR_Params::OnBnClickedButtonCreateReport() {
  int kind = WT_REPORT_NONE;
  // The order must match the WT_REPORT_ values, since the kind is the position plus one:
  // deviations at index 3 give 4.
  const UINT kinds[] = {IDC_WTR_TOTAL, IDC_WTR_DETAIL, IDC_WTR_DETAIL_FULL, IDC_WTR_DEVIATIONS};
  for (int i = 0; i < 4 && kind == WT_REPORT_NONE; ++i)
    if (Checked(this, kinds[i])) kind = i + 1;
  Dlg_WT_Journal.m_ReportType = kind;
  const UINT scope = Checked(this, IDC_WTR_SCOPE_ALL)      ? IDC_WTR_SCOPE_ALL
                     : Checked(this, IDC_WTR_SCOPE_BRANCH) ? IDC_WTR_SCOPE_BRANCH
                                                           : IDC_WTR_SCOPE_GROUP;
  // Past the next check pg can be null only in the scope of all groups, which lets ReadPersons
  // dereference it in the other two.
  T_ELEM_PG* pg = pDlg_WT_PG_P ? pDlg_WT_PG_P->m_pPG : nullptr;
  if (scope != IDC_WTR_SCOPE_ALL && !pg) {
    UserError(u"Выберите подразделение или сотрудников");
    return;
  }
  // A department chosen in the tree is checked even when the report covers all groups.
  if (pg) {
    if (!HasSchedule(pg) && kind != WT_REPORT_DETAIL_FULL) {
      UserError(u"К подразделению не привязано расписание");
      return;
    }
    if (!HasObjects(pg)) {
      UserError(u"Для подразделения не заданы объекты, по которым осуществляется учет рабочего времени");
      return;
    }
  }
  // Comes before the list is cleared, so a refused date leaves the previous report's persons in
  // place.
  if (!ReadPeriod(kind)) return;
  Dlg_WT_Journal.m_pPeriodCond = &WT_PeriodCond;
  {
    // The inner block ends the busy bar before the journal is shown.
    cBusyBar busy(&m_BttnCreate, cBusyBar::Over);
    // AddPerson only appends, so the previous persons must go first.
    WT_PersonList.Clear();
    if (!ReadPersons(pg, scope)) return;
  }
  Dlg_MRV.ShowJournalFromReport();
}
