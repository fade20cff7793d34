// The pass-control view (see cdlg_evnts_pass.h).
#include "prj/gui/client/cdlg_evnts_pass.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/evnt_rows.h"
#include "prj/gui/cntrls/layout.h"
#include "prj/hw/inc/dev_info.h"

namespace {

// Fills the holder-name column of the pass list from a dictionary of card numbers and short names.
// Reload requests arrive as window messages, gather as bits in m_Pending and are served together
// by one timer tick. ReloadPersons refills the dictionary through a row callback that finds the
// page by g_pPassPage, then corrects the names already on screen. Lookups from another thread
// share m_PersonsLock with that refill.
struct COLUMN {
  const WCHAR* title;
  int width;
};
const COLUMN kColumns[] = {{u"Время", 230}, {u"Точка доступа", 180}, {u"Карта", 100},
                           {u"ФИО", 500},   {u"Тип прохода", 140},   {u"Факт. проход", 200}};

// The column order is what GetRowData_Persons relies on: card in f[2], name in f[3], four fields
// in all.
const char kPersonsSql[] =
    "SELECT * FROM (SELECT ID, s.ID_GROUP, s.ID_CARD as ID_CARD, s.SURNAME || ' ' || left(s.name, 1) || '.' || "
    "left(s.PATRONYMIC,1) || '.' AS FIO FROM STAFF s union SELECT ID, v.ID_GROUP, v.ID_CARD as ID_CARD, v.SURNAME || ' "
    "' || left(v.name, 1) || '.' || left(v.PATRONYMIC,1) || '.' AS FIO FROM VISITORS v ) ORDER BY ID_CARD";

cDlg_Evnts_Pass* g_pPassPage = nullptr;

void GetRowData_Persons(T_DB_TBL_FIELD* f, void*) {
  if (!g_pPassPage) return;
  const DWORD card = f[2].ToU32();
  std::u16string fio;
  if (f[3].Type == DB_TBL_FIELD_TYPE_TEXT) fio = Utf16FromCp1251(f[3].Bytes.Txt);
  if (fio.size() > 131) fio.resize(131);
  // emplace leaves an existing entry alone, so a second person with the same card doesn't replace
  // the first.
  g_pPassPage->m_Persons.emplace(card, std::move(fio));
}

}  // namespace

cDlg_Evnts_Pass EvntsPassPage;

// Works on the low 32 bits, so the difference stays right when the tick count wraps. With the last
// reload at 10000 and now at 11200, 1200 ms have passed and 1800 are left; from 3000 ms on the
// answer is 10.
DWORD PassReloadDelay(std::uint64_t now, std::uint64_t lastReload) {
  const auto since = static_cast<DWORD>(static_cast<DWORD>(now) - static_cast<DWORD>(lastReload));
  return since < PASS_RELOAD_MS ? PASS_RELOAD_MS - since : 10;
}

bool PassCellClr(int, int col, DWORD_PTR data, HBRUSH*, COLORREF* text) {
  if (col == 5 && data == PASS_ROW_REFUSED) *text = Layout.clr_Warning;
  return false;
}

BEGIN_MESSAGE_MAP(cDlg_Evnts_Pass, cDlg_Form)
ON_MESSAGE(WM_EVNTS_RELOAD, OnEvntsReload)
ON_WM_TIMER()
END_MESSAGE_MAP()

cDlg_Evnts_Pass::cDlg_Evnts_Pass() : cDlg_Form(IDD_DLG_EVNTS_PASS, nullptr) {}
cDlg_Evnts_Pass::~cDlg_Evnts_Pass() {
  if (g_pPassPage == this) g_pPassPage = nullptr;
}

void cDlg_Evnts_Pass::DoDataExchange(CDataExchange* pDX) {
  cDlg_Form::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LIST_EVNTS, m_List);
}

BOOL cDlg_Evnts_Pass::OnInitDialog() {
  cDlg_Form::OnInitDialog();
  CalcSize(0, 0);
  FitListToForm(this, &m_List);
  g_pPassPage = this;
  m_List.ModifyStyleEx(0, WS_EX_DLGMODALFRAME, 0);
  m_List.m_pGetCellColor = PassCellClr;
  for (int c = 0; c < 6; ++c) m_List.InsertColumn(c, kColumns[c].title, LVCFMT_LEFT, kColumns[c].width);
  if (!m_pHeader) m_pHeader = std::make_unique<CHeaderCtrlEx>();
  m_pHeader->SubclassWindow(m_List.GetHeaderCtrl()->m_hWnd);
  // Must follow InsertColumn, since only items already in the header get the flag.
  SetHeaderOwnerDraw(m_pHeader.get());
  // Bits left from an earlier window would make OnEvntsReload believe a timer is running, and it
  // would never start one.
  m_Pending = 0;
  m_ReloadCnt = 0;
  ReloadPersons(0);
  return TRUE;
}

LRESULT cDlg_Evnts_Pass::OnEvntsReload(WPARAM wParam, LPARAM) {
  if (wParam & PASS_RELOAD_PERSONS) ++m_ReloadCnt;
  const bool pending = m_Pending != 0;
  m_Pending |= static_cast<DWORD>(wParam);
  // The running timer will serve this request too; restarting it would push the reload back each
  // time.
  if (pending) return 0;
  m_TimerDelayMs = PassReloadDelay(SysClock().MonotonicMs(), m_LastReloadMs);
  SetTimer(PASS_RELOAD_TIMER, m_TimerDelayMs);
  return 0;
}

void cDlg_Evnts_Pass::OnTimer(UINT_PTR id) {
  if (id != PASS_RELOAD_TIMER) {
    Default();
    return;
  }
  KillTimer(PASS_RELOAD_TIMER);
  const DWORD bits = m_Pending;
  // Cleared before the work, so a request handled later starts a timer of its own.
  m_Pending = 0;
  m_LastReloadMs = SysClock().MonotonicMs();
  if (bits & PASS_RELOAD_DEV_INFO) LoadDevInfo();
  if (bits & PASS_RELOAD_PERSONS) {
    const DWORD n = m_ReloadCnt;
    m_ReloadCnt = 0;
    ReloadPersons(n);
  }
}

bool cDlg_Evnts_Pass::GetPersonName(DWORD card, std::u16string* name) {
  std::shared_lock<std::shared_mutex> hold(m_PersonsLock);
  const auto it = m_Persons.find(card);
  if (it == m_Persons.end()) return false;
  *name = it->second;
  return true;
}

int cDlg_Evnts_Pass::ReloadPersons(DWORD count) {
  if (!IsWindow()) return 0;
  g_pPassPage = this;
  bool ok;
  {
    // Held over both the clear and the query, so a reader never sees a half-filled dictionary. The
    // block must end before the loop below: GetPersonName takes the same non-recursive lock.
    std::unique_lock<std::shared_mutex> hold(m_PersonsLock);
    m_Persons.clear();
    ok = DB_Select(kPersonsSql, 4, GetRowData_Persons, nullptr);
  }
  // After a failed query the rows keep the names they show.
  if (!ok) return 0;
  const int rows = m_List.GetItemCount();
  for (int i = 0; i < rows; ++i) {
    const std::u16string shown = m_List.GetItemText(i, 3);
    // The first `count` rows are looked up again even when named, the others only while empty.
    // With count 3, rows 0 to 2 are always rechecked.
    if (static_cast<DWORD>(i) >= count && !shown.empty()) continue;
    std::u16string cardTxt = m_List.GetItemText(i, 2).substr(0, 32);
    const DWORD card = static_cast<DWORD>(std::strtoul(Utf8FromUtf16(cardTxt).c_str(), nullptr, 10));
    std::u16string name;
    if (card == 0 || !GetPersonName(card, &name)) name.clear();
    if (shown != name) m_List.SetItemText(i, 3, name.c_str());
  }
  return rows;
}
