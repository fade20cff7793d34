// The events monitor bar and the live views' road (see cdlg_evnt_monitor.h).
#include "prj/gui/client/cdlg_evnt_monitor.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "prj/client/client.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/client/cdlg_evnts_pass.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/cdlg_warning.h"
#include "prj/gui/cntrls/layout.h"

namespace {

// The group style is added to the first button alone, so the four auto radio buttons form one
// group and checking one unchecks the others.
constexpr DWORD kTab = WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE | BS_NOTIFY | BS_FLAT;
const DLGTEMPLATE_T kMonitorDlg{
    IDD_DLG_EVNT_MONITOR, 0, 0, 484, 17, WS_POPUP | DS_SETFONT, 0, "Inter-Regular", 11, nullptr,
    {{"Button", IDC_TAB_EVNTS_ALL, " Все события ", 0, 0, 80, 17, kTab | WS_GROUP | WS_TABSTOP, 0},
     {"Button", IDC_TAB_EVNTS_PASS, " Контроль прохода ", 80, 0, 100, 17, kTab, 0},
     {"Button", IDC_TAB_EVNTS_STATE, " Состояние оборудования  ", 180, 0, 130, 17, kTab, 0},
     {"Button", IDC_TAB_EVNTS_JOURNAL, " Журнал событий ", 310, 0, 90, 17, kTab, 0}}};
// The file-scope object registers the template during static initialization, so no code has to
// call for it before the dialog is created.
struct Templates {
  Templates() { ui::RegisterDialogTemplate(&kMonitorDlg); }
} kTemplates;

// The index is the tab number; the order must match EvntMonitorBttns, because ShowTab uses one
// index for both.
cDlg_Form* const kTabPages[NUM_OF_EVNT_TABS] = {&EvntsAllPage, &EvntsPassPage, &EvntsStatePage, &EvntsJournalPage};

// The windows the receiver posts to; set once they exist, cleared before they go.
std::atomic<HWND> g_hAll{0}, g_hState{0}, g_hPass{0};
// Guards g_Queue between the receiver and the GUI thread. It is held just to push, swap or clear,
// not while texts are built or lists change.
std::mutex g_QueueMtx;
std::deque<EVNT_MSG> g_Queue;

// Handed to MakeEvntMsg as a callback, so it runs on the receiver thread.
bool PersonName(DWORD card, std::u16string* name) { return EvntsPassPage.GetPersonName(card, name); }

// A value other than ALL or STATE means the pass list. Null for a list without a window lets
// ApplyRowActions skip the action.
CListCtrl* ListOf(EVNT_LIST l) {
  CListCtrl* c = l == EVNT_LIST_ALL     ? static_cast<CListCtrl*>(&EvntsAllPage.m_List_Evnts)
                 : l == EVNT_LIST_STATE ? static_cast<CListCtrl*>(&EvntsStatePage.m_List_Evnts)
                                        : static_cast<CListCtrl*>(&EvntsPassPage.m_List);
  return c->m_hWnd && c->IsWindow() ? c : nullptr;
}

// The handles go to zero before the queue is emptied: a record arriving after that is turned away
// by EvntThrdRecord instead of being queued.
void ForgetEvntWnds() {
  g_hAll = 0;
  g_hState = 0;
  g_hPass = 0;
  std::lock_guard<std::mutex> hold(g_QueueMtx);
  g_Queue.clear();
}

// The qualified call runs cDlg_Form's own DestroyWindow and bypasses an override in the page's
// class.
void DestroyPage(cDlg_Form& p) {
  if (p.IsWindow()) p.cDlg_Form::DestroyWindow();
}

}  // namespace

// The entry with id 0 closes the array, which SetMenuBttns receives without a length.
T_MENU_BTTN EvntMonitorBttns[NUM_OF_EVNT_TABS + 1] = {{{}, IDC_TAB_EVNTS_ALL, 0},
                                                      {{}, IDC_TAB_EVNTS_PASS, 0},
                                                      {{}, IDC_TAB_EVNTS_STATE, 0},
                                                      {{}, IDC_TAB_EVNTS_JOURNAL, 0},
                                                      {{}, 0, 0}};
cDlg_EvntMonitor Dlg_EvntMonitor;

BEGIN_MESSAGE_MAP(cDlg_EvntMonitor, cDlg_Form)
ON_BN_CLICKED(IDC_TAB_EVNTS_ALL, OnTabAll)
ON_BN_CLICKED(IDC_TAB_EVNTS_PASS, OnTabPass)
ON_BN_CLICKED(IDC_TAB_EVNTS_STATE, OnTabState)
ON_BN_CLICKED(IDC_TAB_EVNTS_JOURNAL, OnTabJournal)
END_MESSAGE_MAP()

cDlg_EvntMonitor::cDlg_EvntMonitor() : cDlg_Menu(IDD_DLG_EVNT_MONITOR, nullptr) {}
cDlg_EvntMonitor::~cDlg_EvntMonitor() = default;

void cDlg_EvntMonitor::DoDataExchange(CDataExchange* pDX) { cDlg_Menu::DoDataExchange(pDX); }

BOOL cDlg_EvntMonitor::OnInitDialog() {
  cDlg_Menu::OnInitDialog();
  SetMenuBttns(EvntMonitorBttns, true);
  for (int i = 0; i < NUM_OF_EVNT_TABS; ++i) EvntMonitorBttns[i].Bttn.SetCheck(i == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_pCurrTab = &EvntMonitorBttns[0].Bttn;
  m_pCurrPage = &EvntsAllPage;
  return TRUE;
}

// The pages are created on the main window, not on this bar, so they are destroyed here by hand.
// Zeroing the handles first keeps the receiver from posting to windows that are going away. The
// null pointers make a later HideMonitor skip the page and the button.
BOOL cDlg_EvntMonitor::DestroyWindow() {
  g_hAll = g_hState = g_hPass = 0;
  for (cDlg_Form* p : kTabPages) DestroyPage(*p);
  ForgetEvntWnds();
  m_pCurrPage = nullptr;
  m_pCurrTab = nullptr;
  return cDlg_Menu::DestroyWindow();
}

// The monitor reopens on the first tab, whichever was open when it was hidden.
void cDlg_EvntMonitor::ShowMonitor() {
  EvntsPassPage.ReloadPersons(0);
  EvntMonitorBttns[0].Bttn.SetCheck(BST_CHECKED);
  for (int i = 1; i < NUM_OF_EVNT_TABS; ++i) EvntMonitorBttns[i].Bttn.SetCheck(BST_UNCHECKED);
  m_pCurrTab = &EvntMonitorBttns[0].Bttn;
  if (m_pCurrPage && m_pCurrPage != &EvntsAllPage && m_pCurrPage->IsWindow()) m_pCurrPage->ShowWindow(SW_HIDE);
  m_pCurrPage = &EvntsAllPage;
  ShowWindow(SW_SHOWNORMAL);
  if (m_pCurrPage->IsWindow()) m_pCurrPage->ShowWindow(SW_SHOWNORMAL);
}

// m_pCurrPage keeps its value, so ShowMonitor still knows which page was last shown.
void cDlg_EvntMonitor::HideMonitor() {
  if (m_pCurrTab) m_pCurrTab->SetCheck(BST_UNCHECKED);
  if (m_pCurrPage && m_pCurrPage->IsWindow()) m_pCurrPage->ShowWindow(SW_HIDE);
  ShowWindow(SW_HIDE);
}

// The tab must be 0 to 3, as it indexes both arrays unchecked. The check marks are left to the
// radio buttons themselves.
void cDlg_EvntMonitor::ShowTab(int tab) {
  cDlg_Form* target = kTabPages[tab];
  if (target == m_pCurrPage) return;
  m_pCurrTab = &EvntMonitorBttns[tab].Bttn;
  if (m_pCurrPage && m_pCurrPage->IsWindow()) m_pCurrPage->ShowWindow(SW_HIDE);
  if (target->IsWindow()) target->ShowWindow(SW_RESTORE);
  m_pCurrPage = target;
}

// Can be called again: a window that exists is kept as it stands, and x, y, w and h then have no
// effect on it.
void InitEvntWnds(CWnd* main, bool granted, INT x, INT y, INT w, INT h) {
  if (!granted) {
    DestroyEvntWnds();
    return;
  }
  if (!WarningPopup.IsWindow()) WarningPopup.Create(IDD_DLG_WARNING, nullptr);
  if (!EvntsAllPage.IsWindow()) EvntsAllPage.Create(7, x, y, w, h, IDD_DLG_EVNTS_RT, main);
  if (!EvntsPassPage.IsWindow()) EvntsPassPage.Create(7, x, y, w, h, IDD_DLG_EVNTS_RT, main);
  if (!EvntsStatePage.IsWindow()) EvntsStatePage.Create(7, x, y, w, h, IDD_DLG_EVNTS_RT, main);
  if (!EvntsJournalPage.IsWindow()) EvntsJournalPage.Create(7, x, y, w, h, IDD_DLG_EVNTS_JOURNAL, main);
  // Published after the pages are created and before the function is installed, since
  // EvntThrdRecord drops a record while one of the three handles is zero.
  g_hAll = EvntsAllPage.m_hWnd;
  g_hState = EvntsStatePage.m_hWnd;
  g_hPass = EvntsPassPage.m_hWnd;
  EvntRecordFn = EvntThrdRecord;
}

// EvntRecordFn stays installed; the zero handles are what stop the records from here on.
void DestroyEvntWnds() {
  ForgetEvntWnds();
  DestroyPage(EvntsAllPage);
  DestroyPage(EvntsStatePage);
  DestroyPage(EvntsPassPage);
  DestroyPage(EvntsJournalPage);
  if (WarningPopup.IsWindow()) WarningPopup.DestroyWindow();
}

void EvntThrdRecord(const HW_EVNT_DATA& rec, std::int64_t now) {
  const HWND all = g_hAll.load(), pass = g_hPass.load();
  if (!all || !pass || !g_hState.load()) return;
  EVNT_MSG m = MakeEvntMsg(rec, now, PersonName);
  // Asked for before the drop test, so a dropped record can still make the pass page reload the
  // device data.
  if (m.bUnknown) PostMessage(pass, WM_EVNTS_RELOAD, PASS_RELOAD_DEV_INFO, 0);
  if (m.bDrop) return;
  {
    std::lock_guard<std::mutex> hold(g_QueueMtx);
    g_Queue.push_back(std::move(m));
  }
  // The message carries no data. One ApplyQueuedEvnts call may take several records, and a later
  // call then finds the queue empty and does nothing.
  PostMessage(all, WM_EVNTS_ROW, 0, 0);
}

EVNT_COLORS ThemeEvntColors() { return {Layout.clr_HW_Err_bck, Layout.clr_HW_Err1_bck, Layout.clr_NA_Pass_bck}; }

// Swapping the whole queue out keeps the lock short; the slow list work runs on the local copy,
// and records pushed meanwhile wait for the next call.
void ApplyQueuedEvnts() {
  std::deque<EVNT_MSG> got;
  {
    std::lock_guard<std::mutex> hold(g_QueueMtx);
    got.swap(g_Queue);
  }
  const EVNT_COLORS clr = ThemeEvntColors();
  for (const EVNT_MSG& m : got) ApplyRowActions(EvntRowActions(m, clr));
}

namespace {
// "dd.mm.yyyy hh:mm:ss" as "yyyymmddhhmmss", which sorts by time; empty for a row of another
// text (the database error row).
std::u16string TimeKey(const std::u16string& t) {
  // For "05.03.2024 14:07:09" the size is 19, so the year takes 19 - 15 = 4 characters and the key
  // is "20240305140709".
  if (t.size() < 19 || t[2] != u'.' || t[5] != u'.' || t[10] != u' ') return {};
  return t.substr(6, t.size() - 15) + t.substr(3, 2) + t.substr(0, 2) + t.substr(11, 2) + t.substr(14, 2) +
         t.substr(17, 2);
}

// Where a row of that time goes in a list kept newest first: above the first row no newer
// than it, so an event that arrives late still stands among its own time. A row without a
// time belongs to the row below it.
int RowForTime(CListCtrl* l, const std::u16string& time) {
  const std::u16string key = TimeKey(time);
  const int n = l->GetItemCount();
  if (key.empty()) return 0;
  // With rows 12:00:05, one without a time, and 12:00:03, a new 12:00:04 sets group to 1 at row 0,
  // skips row 1 and returns 1 at row 2, so the untimed row stays with 12:00:03. An equal time goes
  // above the existing row.
  int group = 0;  // the first of the rows without a time just above row i
  for (int i = 0; i < n; ++i) {
    const std::u16string k = TimeKey(l->GetItemText(i, 0));
    if (k.empty()) continue;
    if (k <= key) return group;
    group = i + 1;
  }
  return group;
}
}  // namespace

// Actions must come in order: SET_TEXT and SET_DATA address the row that the latest INSERT of the
// same call used in that list, or row 0 if there was none.
void ApplyRowActions(const std::vector<ROW_ACTION>& actions) {
  int row[3] = {0, 0, 0};  // each list's row of this record
  for (const ROW_ACTION& a : actions) {
    if (a.Kind == ROW_ACTION::POPUP_TEXT) {
      // For the popup, Col is a control id and not a column.
      if (WarningPopup.IsWindow()) WarningPopup.SetDlgItemTextW(a.Col, a.Text.c_str());
      continue;
    }
    if (a.Kind == ROW_ACTION::POPUP_SHOW) {
      if (WarningPopup.IsWindow()) WarningPopup.ShowWarning();
      continue;
    }
    if (a.Kind == ROW_ACTION::POST_RELOAD) {
      // Posted, not called, so the reload does not run in the middle of these row actions.
      if (EvntsPassPage.IsWindow()) EvntsPassPage.PostMessage(WM_EVNTS_RELOAD, a.Data, 0);
      continue;
    }
    CListCtrl* l = ListOf(a.List);
    if (!l) continue;
    switch (a.Kind) {
      case ROW_ACTION::CAP:
        // Removes one row at most, the one just past the cap; with the newest rows on top, that is
        // at the old end.
        if (l->GetItemCount() > EVNT_LIST_CAP) l->DeleteItem(EVNT_LIST_CAP);
        break;
      case ROW_ACTION::INSERT: {
        // The database error row stands above its event's row.
        int& r = row[a.List];
        // A text without a time keeps r, so the row goes in where this record's last row stood and
        // pushes it down by one; later actions then address the new row.
        r = TimeKey(a.Text).empty() ? r : RowForTime(l, a.Text);
        l->InsertItem(r, a.Text.c_str());
        l->SetItemData(r, a.Data);
        break;
      }
      case ROW_ACTION::SET_TEXT: l->SetItemText(row[a.List], a.Col, a.Text.c_str()); break;
      case ROW_ACTION::SET_DATA: l->SetItemData(row[a.List], a.Data); break;
      // Changes the first row from the top whose item data equals Find, and nothing if there is
      // none.
      case ROW_ACTION::MARK: {
        const int n = l->GetItemCount();
        for (int i = 0; i < n; ++i) {
          if (l->GetItemData(i) != a.Find) continue;
          l->SetItemData(i, a.Data);
          l->SetItemText(i, a.Col, a.Text.c_str());
          l->RedrawItems(i, i);
          break;
        }
        break;
      }
      default: break;
    }
  }
}
