// The events monitor's windows offscreen: records from the receiver thread reach the lists
// through posted messages (the receiver never waits for the GUI thread); the lists keep at
// most 1001 rows; the pass view's reloads are debounced on the process clock; the warning
// popup's buttons and drag; the monitor's tabs; and the journal against the real engine: the
// day's stored rows of each view and the CSV export, compared byte for byte with its fixtures.
// TZ is pinned (MSK-3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "platform/ui/ui_app.h"
#include "prj/client/client.h"
#include "prj/data/funct_dlg.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/client/cdlg_evnts_pass.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/cdlg_warning.h"
#include "prj/hw/inc/dev_info.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace fs = std::filesystem;

namespace {

using cltest::Sql;

// Whether the window is shown (its parent, the main window, is not).
bool Shown(CWnd& w) { return (w.GetStyle() & WS_VISIBLE) != 0; }
// A control's text.
std::u16string ItemText(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->GetWindowTextW(); }

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

// A monotonic clock the test moves; the wall clock stands at 05.03.2026 15:00 MSK.
class StepClock : public Clock {
 public:
  std::int64_t NowUtcMs() override { return 1772712000000; }
  std::uint64_t MonotonicMs() override { return mono_; }
  void SleepMs(DWORD) override {}
  std::uint64_t mono_ = 500000;
};

HW_EVNT_DATA Rec(BYTE type, BYTE group, BYTE evType, DWORD sn, DWORD t) {
  HW_EVNT_DATA r;
  r.D_TYPE = type;
  r.EVNT_GROUP = group;
  r.EVNT_TYPE = evType;
  r.T = t;
  r.SN = sn;
  r.ID_DEV = 1;
  return r;
}

class EvntViews : public cltest::DbTest {
 protected:
  void SetUp() override {
    cltest::DbTest::SetUp();
    if (HasFatalFailure()) return;
    SetClock(&clock_);
    for (C_LIST* l : {&PassRqstList_QX, &PassRqstList_PLX, &PassRqstList_ZRG, &PassRqstList_MRVT}) l->Clear();
    ASSERT_TRUE(main_.Create(IDD_APPL_DIALOG, nullptr));
    InitEvntWnds(&main_, true, 100, 80, 1200, 800);
    ASSERT_TRUE(EvntsAllPage.IsWindow() && EvntsPassPage.IsWindow() && EvntsStatePage.IsWindow() &&
                EvntsJournalPage.IsWindow() && WarningPopup.IsWindow());
  }
  void TearDown() override {
    DestroyEvntWnds();
    if (main_.IsWindow()) main_.DestroyWindow();
    EvntRecordFn = nullptr;
    DevInfoList.Clear();
    DB_Disconnect();
    SetClock(nullptr);
    SetFileNameDlgHooks(nullptr, nullptr);
  }

  StepClock clock_;
  cDlg_Appl main_;
};

// Records handed over by another thread while the GUI thread does not run: the handing-over
// returns at once; the rows appear, in order, once the GUI thread runs.
TEST_F(EvntViews, ReceiverPostsAndNeverWaits) {
  std::thread rx([] {
    for (DWORD i = 1; i <= 3; ++i) EvntThrdRecord(Rec(3, 1, 1, 1000 + i, 1772690400), 1772712000);
  });
  rx.join();
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemCount(), 0);
  ui_test::Pump(5);
  ASSERT_EQ(EvntsAllPage.m_List_Evnts.GetItemCount(), 3);
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemText(0, 1), u"0000001003");
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemText(2, 1), u"0000001001");
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemText(0, 2), u"PLX_UDP");  // not in DevInfoList
  EXPECT_EQ(EvntsPassPage.m_Pending & PASS_RELOAD_DEV_INFO, PASS_RELOAD_DEV_INFO) << "the reload was asked";
}

// Events that arrive late (Server was held up) go in among the rows of their own time, the
// newest on top; the database error row stays above its event, the state row goes in the
// same way, and an event of the same second goes above the one that came before it.
TEST_F(EvntViews, LateEventsInTimeOrder) {
  const EVNT_COLORS clr = ThemeEvntColors();
  const DWORD t0 = 1772690400;
  auto apply = [&](DWORD sn, DWORD t, bool state, bool dbErr) {
    HW_EVNT_DATA r = Rec(3, 1, 1, sn, t);
    r.IS_HW_STATE = state ? 1 : 0;
    r.IS_DB_ERR = dbErr ? 1 : 0;
    ApplyRowActions(EvntRowActions(MakeEvntMsg(r, 0, nullptr), clr));
  };
  auto column = [](cTblCntrl& l) {
    std::vector<std::u16string> sn;
    for (int i = 0; i < l.GetItemCount(); ++i) {
      const std::u16string t = l.GetItemText(i, 1);
      sn.push_back(t.empty() ? l.GetItemText(i, 0) : t.substr(7));
    }
    return sn;
  };
  apply(1, t0, true, false);
  apply(2, t0 + 60, false, false);
  apply(3, t0 + 120, true, false);
  apply(4, t0 + 30, true, true);   // late, and not stored
  apply(5, t0 - 60, false, false); // older than every row
  apply(6, t0 + 60, false, false); // the same second as 2
  apply(7, t0 + 180, false, false);
  EXPECT_EQ(column(EvntsAllPage.m_List_Evnts),
            (std::vector<std::u16string>{u"007", u"003", u"006", u"002", TXT_EVNT_DB_ERR, u"004", u"001", u"005"}));
  EXPECT_EQ(column(EvntsStatePage.m_List_Evnts), (std::vector<std::u16string>{u"003", u"004", u"001"}));
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemText(5, 0), EvntTimeTxt(t0 + 30));
  EXPECT_EQ(EvntsAllPage.m_List_Evnts.GetItemData(5), clr.HwErr) << "the late row keeps its colour";
}

// With 1000 rows the next event leaves 1001; with 1001 the next deletes row 1000.
TEST_F(EvntViews, RowCap) {
  cTblCntrl& l = EvntsAllPage.m_List_Evnts;
  for (int i = 0; i < 1000; ++i) l.InsertItem(l.GetItemCount(), u"old");
  l.SetItemText(999, 1, u"last");
  const EVNT_COLORS clr = ThemeEvntColors();
  ApplyRowActions(EvntRowActions(MakeEvntMsg(Rec(3, 1, 1, 1, 1772690400), 0, nullptr), clr));
  EXPECT_EQ(l.GetItemCount(), 1001);
  EXPECT_EQ(l.GetItemText(1000, 1), u"last");
  ApplyRowActions(EvntRowActions(MakeEvntMsg(Rec(3, 1, 1, 2, 1772690400), 0, nullptr), clr));
  EXPECT_EQ(l.GetItemCount(), 1001);
  EXPECT_EQ(l.GetItemText(1000, 1), u"");
  EXPECT_EQ(l.GetItemText(0, 1), u"0000000002");
}

// Ten pass events in a row: one timer, 10 ms after the first when the last reload is old;
// its expiry reloads both dictionaries once and resolves the ten newest rows; requests
// within 3000 ms of that reload wait for the rest of the 3000 ms.
TEST_F(EvntViews, ReloadDebounce) {
  Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) VALUES (1, 0, 'Орлова', 'Анна', "
      "'Юрьевна', 4242, 1)");
  cExList& l = EvntsPassPage.m_List;
  for (int i = 0; i < 10; ++i) {
    l.InsertItem(0, u"t");
    l.SetItemText(0, 2, u"4242");
  }
  EvntsPassPage.OnEvntsReload(PASS_RELOAD_DEV_INFO, 0);
  EXPECT_EQ(EvntsPassPage.m_TimerDelayMs, 10u);
  EvntsPassPage.m_TimerDelayMs = 0;
  for (int i = 0; i < 10; ++i) EvntsPassPage.OnEvntsReload(PASS_RELOAD_PERSONS, 0);
  EXPECT_EQ(EvntsPassPage.m_TimerDelayMs, 0u) << "no second timer while one runs";
  EXPECT_EQ(EvntsPassPage.m_Pending, DWORD(PASS_RELOAD_PERSONS | PASS_RELOAD_DEV_INFO));
  EXPECT_EQ(EvntsPassPage.m_ReloadCnt, 10u);
  EvntsPassPage.OnTimer(PASS_RELOAD_TIMER);
  EXPECT_EQ(EvntsPassPage.m_Pending, 0u);
  EXPECT_EQ(EvntsPassPage.m_LastReloadMs, clock_.mono_);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(l.GetItemText(i, 3), u"Орлова А.Ю.") << i;
  clock_.mono_ += 1200;
  EvntsPassPage.OnEvntsReload(PASS_RELOAD_PERSONS, 0);
  EXPECT_EQ(EvntsPassPage.m_TimerDelayMs, 1800u);
  clock_.mono_ += 5000;
  EvntsPassPage.OnTimer(PASS_RELOAD_TIMER);
  EvntsPassPage.OnEvntsReload(PASS_RELOAD_PERSONS, 0);
  EXPECT_EQ(EvntsPassPage.m_TimerDelayMs, 3000u);
  EvntsPassPage.OnTimer(PASS_RELOAD_TIMER);
}

// The popup: shown by a warning, always visible by default without OK (OK then only clears
// the event line); unchecked, OK hides it until the next warning; dragged anywhere it moves
// and keeps its new place.
TEST_F(EvntViews, WarningPopup) {
  cDlg_Warning& w = WarningPopup;
  CWnd* ok = w.GetDlgItem(IDC_WARN_OK);
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(w.IsWindowVisible());
  EXPECT_FALSE(ok->IsWindowVisible());
  HW_EVNT_DATA fault = Rec(3, 3, 1, 7, 1772690400);
  fault.IS_HW_STATE = 1;
  ApplyRowActions(EvntRowActions(MakeEvntMsg(fault, 0, nullptr), ThemeEvntColors()));
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_FALSE(ItemText(w, IDC_WARN_EVNT).empty());
  EXPECT_EQ(ItemText(w, IDC_WARN_AP), u"PLX_UDP");
  RECT r;
  w.GetWindowRect(&r);
  EXPECT_EQ(r.right, Layout.rcWorkArea.right);
  EXPECT_EQ(r.bottom, Layout.rcWorkArea.bottom);

  w.OnBnClickedOk();
  EXPECT_TRUE(w.IsWindowVisible());
  EXPECT_EQ(ItemText(w, IDC_WARN_EVNT), u"");

  ui_test::Click(w.GetDlgItem(IDC_WARN_ALWAYS)->m_hWnd);
  EXPECT_FALSE(w.m_bAlwaysVisible);
  EXPECT_TRUE(ok->IsWindowVisible());
  ui_test::Click(ok->m_hWnd);
  EXPECT_FALSE(w.IsWindowVisible());

  EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(r.left + 5, r.top + 5)), HTCAPTION);
  ApplyRowActions(EvntRowActions(MakeEvntMsg(fault, 0, nullptr), ThemeEvntColors()));
  ASSERT_TRUE(w.IsWindowVisible());
  ui_test::Drag(w.GetDlgItem(IDC_WARN_EVNT)->m_hWnd, 5, 5, -40, -30);
  RECT moved;
  w.GetWindowRect(&moved);
  EXPECT_EQ(moved.left, r.left - 40);
  EXPECT_EQ(moved.top, r.top - 30);
  EXPECT_EQ(w.m_x, moved.left);
  EXPECT_EQ(w.m_y, moved.top);
}

// The monitor's tabs (its pages are children of a main window that is not shown): each shows its page and hides the one before; showing the monitor
// again returns to all events.
TEST_F(EvntViews, MonitorTabs) {
  ASSERT_TRUE(Dlg_EvntMonitor.Create(2, 100, 32, 1200, 800, IDD_DLG_EVNT_MONITOR, &main_));
  Dlg_EvntMonitor.ShowMonitor();
  EXPECT_TRUE(Shown(EvntsAllPage));
  ui_test::Click(EvntMonitorBttns[3].Bttn.m_hWnd);
  EXPECT_TRUE(Shown(EvntsJournalPage));
  EXPECT_FALSE(Shown(EvntsAllPage));
  ui_test::Click(EvntMonitorBttns[1].Bttn.m_hWnd);
  EXPECT_TRUE(Shown(EvntsPassPage));
  EXPECT_FALSE(Shown(EvntsJournalPage));
  Dlg_EvntMonitor.HideMonitor();
  EXPECT_FALSE(Shown(EvntsPassPage));
  Dlg_EvntMonitor.ShowMonitor();
  EXPECT_TRUE(Shown(EvntsAllPage));
  EXPECT_EQ(EvntMonitorBttns[0].Bttn.GetCheck(), BST_CHECKED);
  Dlg_EvntMonitor.DestroyWindow();
}

// ---- the journal ----------------------------------------------------------------------------

std::string ReadFile(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// One day of a small installation: a controller whose access point's name needs quoting, a
// terminal with a fingerprint pass, a controller unknown to DEV_INFO with system errors,
// a card that changed hands, and rows at both edges of the day.
class Journal : public EvntViews {
 protected:
  void SetUp() override {
    EvntViews::SetUp();
    if (HasFatalFailure()) return;
    Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (1, 3, 3000001, 1, 1, 'Проходная \"Север\"; вход')");
    Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (2, 6, 6000001, 2, 1, 'Склад')");
    Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ACTIVE) VALUES (1, 0, 'Иванов', 'Иван', 'Петрович', 1)");
    Sql("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) VALUES (2, 0, 'Белова', 'Ольга', "
        "'Сергеевна', 100, 1)");
    // Card 100: Ivanov's until 04.03.2026 18:00, Belova's since.
    Sql("INSERT INTO CARDS (ID_CARD, CREATED_T, DEL_T, ID_P) VALUES (100, 1771916400, 1772636400, 1)");
    Sql("INSERT INTO CARDS (ID_CARD, CREATED_T, ID_P) VALUES (100, 1772636400, 2)");
    struct EV {
      int type, dev, sn, t, card, group, evType, state, hw, na, pass, id, fp;
    } evs[] = {
        {3, 1, 3000001, 1772658000, 0, 1, 1, 0, 0, 0, 0, 10, 0},        // 05.03 00:00:00, first second of the day
        {3, 1, 3000001, 1772690400, 100, 6, 1, 0, 0, 0, 1, 11, 0},      // 09:00:00 card request at entry
        {3, 1, 3000001, 1772690402, 0, 10, 2, 0, 0, 0, 3, 12, 0},       // 09:00:02 passed
        {3, 1, 3000001, 1772694000, 0, 8, 1, 2, 1, 0, 0, 13, 0},        // 10:00:00 door open
        {3, 1, 3000001, 1772697600, 100, 6, 1, 0, 0, 1, 2, 14, 0},      // 11:00:00 refused exit
        {6, 2, 6000001, 1772701200, 7, 6, 1, 0, 0, 0, 6, 21, 1},        // 12:00:00 fingerprint 7, entry
        {2, 9, 200, 1772704800, 0, 11, 1, 0, 1, 0, 0, 31, 0},           // 13:00:00 controller system error
        {2, 9, 200, 1772704801, 0, 11, 1, 0, 1, 0, 0, 32, 0},           // and another
        {3, 1, 3000001, 1772744400, 0, 1, 1, 0, 0, 0, 0, 15, 0},        // 06.03 00:00:00: the next day
    };
    for (const EV& e : evs)
      Sql(ms_format("INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
                    "IS_HW_STATE, IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (%i, %i, %i, %i, %i, %i, %i, %i, 1, '%i', "
                    "'%i', '%i', %i, '%i')",
                    e.type, e.dev, e.t, e.sn, e.card, e.group, e.evType, e.state, e.hw, e.na, e.pass, e.id, e.fp));
    j_ = &EvntsJournalPage;
    j_->SetDlgItemTextW(IDC_JOURNAL_DAY, u"5.3.2026");
  }
  std::vector<std::u16string> Column(int col) {
    std::vector<std::u16string> v;
    for (int i = 0; i < j_->m_List.GetItemCount(); ++i) v.push_back(j_->m_List.GetItemText(i, col));
    return v;
  }
  std::string Export(int view, const char* name) {
    j_->m_Selector.SetCurSel(view);
    const std::string path = tmp_.path() + "/" + name;
    EXPECT_TRUE(j_->ExportTo(Utf16FromUtf8(path)));
    return ReadFile(path);
  }
  std::string Fixture(const char* name) { return ReadFile(std::string(VESTRAL_FIXTURES) + "/" + name); }

  toolkit_test::TempDir tmp_;
  cDlg_Evnts_Journal* j_ = nullptr;
};

// The view selector is the toolkit's drop-down combo: its edit field shows the chosen view,
// and the view is picked, never typed.
TEST_F(Journal, ViewSelectorShowsTheChosenView) {
  ASSERT_NE(j_->m_Selector.m_hEdit, HWND{0}) << "a drop-down combo with its own edit field";
  EXPECT_EQ(j_->m_Selector.GetWindowTextW(), u"Все события");
  EXPECT_FALSE(j_->m_Selector.m_bKeys);
  const struct {
    int view;
    const char16_t* text;
  } views[] = {{JOURNAL_STATE, u"Состояние оборудования"}, {JOURNAL_PASS, u"Контроль прохода"}, {JOURNAL_ALL, u"Все события"}};
  for (const auto& v : views) {
    j_->m_Selector.SetCurSel(v.view);
    WCHAR buf[64] = {};
    ::GetWindowTextW(j_->m_Selector.m_hEdit, buf, 64);
    EXPECT_EQ(std::u16string(buf), v.text) << v.view;
  }
}

// All events of the day, grouped by device type, each type by serial number and time; the
// row at the next midnight belongs to the next day; the colours of state events and refusals.
TEST_F(Journal, AllEventsOfTheDay) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  j_->m_Selector.SetCurSel(JOURNAL_ALL);
  j_->OnBnClickedButtonShow();
  EXPECT_TRUE(boxes.Records().empty());
  EXPECT_EQ(Column(4), (std::vector<std::u16string>{u"0000000031   ", u"0000000032   ", u"0000000010   ", u"0000000011   ",
                                                     u"0000000012   ", u"0000000013   ", u"0000000014   ",
                                                     u"0000000021   "}));
  EXPECT_EQ(j_->m_List.GetItemText(0, 0), u"05.03.2026 13:00:00");
  EXPECT_EQ(j_->m_List.GetItemText(3, 3), u" 0000000100 ");
  EXPECT_EQ(j_->m_List.GetItemText(7, 3), u"o 00007 ");
  EXPECT_EQ(j_->m_List.GetItemText(5, 6), u"дверь открыта");
  EXPECT_EQ(j_->m_List.GetItemData(5), DWORD_PTR(Layout.clr_HW_Err_bck));
  EXPECT_EQ(j_->m_List.GetItemData(6), DWORD_PTR(Layout.clr_NA_Pass_bck));
  EXPECT_EQ(j_->m_List.GetItemText(2, 2), u"Проходная \"Север\"; вход");
  // The serial number narrows it to one device.
  j_->SetDlgItemTextW(IDC_JOURNAL_SN, u"6000001");
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(Column(4), std::vector<std::u16string>{u"0000000021   "});
  // The state view: no passes, no refusals.
  j_->SetDlgItemTextW(IDC_JOURNAL_SN, u"");
  j_->m_Selector.SetCurSel(JOURNAL_STATE);
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(Column(4), (std::vector<std::u16string>{u"0000000031   ", u"0000000032   ", u"0000000010   ",
                                                     u"0000000013   "}));
  // A QX controller under the terminal's serial number, stored last: the rows stay grouped by
  // device type in type order, with the serial number and without.
  Sql("INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, "
      "IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (1, 5, 1772708400, 6000001, 0, 1, 1, 0, 1, '0', '0', '0', 51, '0')");
  j_->m_Selector.SetCurSel(JOURNAL_ALL);
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(Column(4).front(), u"0000000051   ");
  EXPECT_EQ(Column(4).back(), u"0000000021   ");
  j_->SetDlgItemTextW(IDC_JOURNAL_SN, u"6000001");
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(Column(4), (std::vector<std::u16string>{u"0000000051   ", u"0000000021   "}));
}

// The pass view: the holder at the time of the pass, the "ФИО" column while it is shown.
TEST_F(Journal, PassesWithTheHolder) {
  j_->m_Selector.SetCurSel(JOURNAL_PASS);
  j_->SetDlgItemTextW(IDC_JOURNAL_SN, u"123");  // not used here
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(j_->m_pHeader->GetItemCount(), 8);
  EXPECT_EQ(Column(5), (std::vector<std::u16string>{u"0000000011   ", u"0000000012   ", u"0000000014   ",
                                                     u"0000000021   "}));
  EXPECT_EQ(Column(4), (std::vector<std::u16string>{u"Белова О.С.", u"", u"Белова О.С.", u""}));
  EXPECT_EQ(Column(6)[0], u"запрос на вход");
  EXPECT_EQ(Column(6)[2], u"запрос на выход");
  j_->m_Selector.SetCurSel(JOURNAL_ALL);
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(j_->m_pHeader->GetItemCount(), 7);
}

// Counts the layouts of the list's header, which the list asks for at each scroll update;
// the header's procedure is put back at the end.
class HeaderLayouts {
 public:
  explicit HeaderLayouts(HWND h) : h_(h) {
    self_ = this;
    old_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
  }
  ~HeaderLayouts() {
    SetWindowLongPtrW(h_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old_));
    self_ = nullptr;
  }
  int layouts = 0;

 private:
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == HDM_LAYOUT) ++self_->layouts;
    return CallWindowProcW(self_->old_, h, m, w, l);
  }
  static inline HeaderLayouts* self_ = nullptr;
  HWND h_;
  WNDPROC old_ = nullptr;
};

// A day of many rows fills the list in one batch: the list lays itself out a few times for
// the whole display, not once a row, in both kinds of view; every row is there, in order.
TEST_F(Journal, DayFillsTheListInOneBatch) {
  constexpr int kRows = 600;
  Sql(ms_format("EXECUTE BLOCK AS DECLARE e INTEGER = 0; BEGIN WHILE (e < %i) DO BEGIN INSERT INTO HW_EVNTS (D_TYPE, "
                "ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, IS_NA_PASS, IS_PASS, "
                "ID_EVNT, IS_FP) VALUES (3, 1, 1772712000 + :e, 3000001, 100, 6, 1, 0, 1, '0', '0', '1', 1000 + :e, "
                "'0'); e = e + 1; END END",
                kRows));
  for (int view : {JOURNAL_ALL, JOURNAL_PASS}) {
    SCOPED_TRACE(view);
    j_->m_Selector.SetCurSel(view);
    j_->OnBnClickedButtonShow();  // the columns of the view set up before counting
    HeaderLayouts header(j_->m_pHeader->m_hWnd);
    j_->OnBnClickedButtonShow();
    EXPECT_GE(j_->m_List.GetItemCount(), kRows);
    EXPECT_LE(header.layouts, 8);
    const int idCol = view == JOURNAL_PASS ? 5 : 4;
    const std::vector<std::u16string> ids = Column(idCol);
    const auto first = std::find(ids.begin(), ids.end(), u"0000001000   ");
    ASSERT_NE(first, ids.end());
    ASSERT_GE(ids.end() - first, kRows);
    EXPECT_EQ(*(first + kRows - 1), u"0000001599   ");
  }
}

// The access point's name of each row is DEV_INFO's for the row's (ID_DEV, SN), as a left
// join gives it: none for a device missing from DEV_INFO or listed under another serial
// number or with no name, and one row per name where DEV_INFO lists the device twice.
TEST_F(Journal, DeviceNamesAsJoined) {
  Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (2, 6, 6000001, 3, 1, 'Склад, второй вход')");
  Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (9, 2, 201, 4, 1, 'Не тот контроллер')");
  Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (4, 5, 5000001, 5, 1, NULL)");
  Sql("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (NULL, 5, 5000002, 6, 1, 'Без номера')");
  Sql("INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, "
      "IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (5, 4, 1772704900, 5000001, 0, 1, 1, 0, 1, '0', '0', '0', 41, '0')");
  Sql("INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, IS_HW_STATE, "
      "IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (5, NULL, 1772704901, 5000002, 0, 1, 1, 0, 1, '0', '0', '0', 42, '0')");
  using ROWS = std::vector<std::pair<std::u16string, std::u16string>>;
  const auto rows = [&](int idCol) {
    ROWS v;
    for (int i = 0; i < j_->m_List.GetItemCount(); ++i)
      v.emplace_back(j_->m_List.GetItemText(i, idCol), j_->m_List.GetItemText(i, 2));
    return v;
  };
  const std::u16string north = u"Проходная \"Север\"; вход";
  j_->m_Selector.SetCurSel(JOURNAL_ALL);
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(rows(4), (ROWS{{u"0000000031   ", u""},
                           {u"0000000032   ", u""},
                           {u"0000000010   ", north},
                           {u"0000000011   ", north},
                           {u"0000000012   ", north},
                           {u"0000000013   ", north},
                           {u"0000000014   ", north},
                           {u"0000000041   ", u""},
                           {u"0000000042   ", u""},
                           {u"0000000021   ", u"Склад"},
                           {u"0000000021   ", u"Склад, второй вход"}}));
  j_->m_Selector.SetCurSel(JOURNAL_PASS);
  j_->OnBnClickedButtonShow();
  EXPECT_EQ(rows(5), (ROWS{{u"0000000011   ", north},
                           {u"0000000012   ", north},
                           {u"0000000014   ", north},
                           {u"0000000021   ", u"Склад"},
                           {u"0000000021   ", u"Склад, второй вход"}}));
}

// Stepping a day writes the day with its year; the day before shows nothing of the 5th.
TEST_F(Journal, StepDay) {
  j_->OnBnClickedButtonShow();
  j_->OnBnClickedButtonPrev();
  EXPECT_EQ(ItemText(*j_, IDC_JOURNAL_DAY), u"4.3.2026");
  EXPECT_EQ(j_->m_List.GetItemCount(), 0);
  j_->OnBnClickedButtonNext();
  j_->OnBnClickedButtonNext();
  EXPECT_EQ(ItemText(*j_, IDC_JOURNAL_DAY), u"6.3.2026");
  EXPECT_EQ(Column(4), std::vector<std::u16string>{u"0000000015   "});
}

// The zone for one test, the previous one back afterwards.
class Zone {
 public:
  explicit Zone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~Zone() {
    if (old_.empty()) unsetenv("TZ");
    else setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

// Where the clocks change, a day runs from its midnight to the next one (25 hours on
// 26.10.2025 in Berlin, 23 on 30.03.2025), and the steps go by calendar day.
TEST_F(Journal, DaysAcrossClockChanges) {
  Zone berlin("Europe/Berlin");
  const struct {
    int t, id;
  } evs[] = {
      {1743287400, 40},  // 29.03.2025 23:30
      {1743328800, 41},  // 30.03.2025 12:00, a day of 23 hours
      {1743373800, 46},  // 31.03.2025 00:30, the first hour after the short day
      {1743415200, 42},  // 31.03.2025 12:00
      {1761431400, 43},  // 26.10.2025 00:30, still summer time
      {1761517800, 44},  // 26.10.2025 23:30, the 25th hour of the day
      {1761521400, 45},  // 27.10.2025 00:30
  };
  for (const auto& e : evs)
    Sql(ms_format("INSERT INTO HW_EVNTS (D_TYPE, ID_DEV, T, SN, ID_CARD, EVNT_GROUP, EVNT_TYPE, EVNT_STATE, I_OBJ, "
                  "IS_HW_STATE, IS_NA_PASS, IS_PASS, ID_EVNT, IS_FP) VALUES (3, 1, %i, 3000001, 0, 1, 1, 0, 1, '0', "
                  "'0', '0', %i, '0')",
                  e.t, e.id));
  j_->m_Selector.SetCurSel(JOURNAL_ALL);
  const struct {
    const char16_t* day;
    int step;  // -1 "<", 1 ">", 0 the day shown as typed
    const char16_t* shown;
    std::vector<std::u16string> ids;
  } cases[] = {
      {u"26.10.2025", 0, u"26.10.2025", {u"0000000043   ", u"0000000044   "}},
      {u"26.10.2025", 1, u"27.10.2025", {u"0000000045   "}},
      {u"27.10.2025", -1, u"26.10.2025", {u"0000000043   ", u"0000000044   "}},
      {u"31.3.2025", -1, u"30.3.2025", {u"0000000041   "}},
      {u"29.3.2025", 1, u"30.3.2025", {u"0000000041   "}},
      {u"30.3.2025", 1, u"31.3.2025", {u"0000000046   ", u"0000000042   "}},
  };
  for (const auto& c : cases) {
    j_->SetDlgItemTextW(IDC_JOURNAL_DAY, c.day);
    j_->OnBnClickedButtonShow();
    if (c.step < 0) j_->OnBnClickedButtonPrev();
    if (c.step > 0) j_->OnBnClickedButtonNext();
    EXPECT_EQ(ItemText(*j_, IDC_JOURNAL_DAY), c.shown) << Utf8FromUtf16(c.day) << " " << c.step;
    EXPECT_EQ(Column(4), c.ids) << Utf8FromUtf16(c.day) << " " << c.step;
  }
}

// The exports, byte for byte: Windows-1251, ";" after every field, CR LF, the quoted name.
TEST_F(Journal, CsvExportsEqualTheirFixtures) {
  j_->OnBnClickedButtonShow();
  const int shown = j_->m_List.GetItemCount();
  EXPECT_EQ(Export(JOURNAL_ALL, "all.csv"), Fixture("journal_all.csv"));
  EXPECT_EQ(Export(JOURNAL_PASS, "pass.csv"), Fixture("journal_pass.csv"));
  EXPECT_EQ(j_->m_List.GetItemCount(), shown) << "an export leaves the list alone";
}

// The save dialog's name gets ".csv"; a file that cannot be made, and a disk that is full,
// both show the file-system result.
TEST_F(Journal, ExportFailures) {
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  static std::u16string chosen;
  chosen = Utf16FromUtf8(tmp_.path() + "/report.txt");
  SetFileNameDlgHooks([](const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD*) {
    *path = chosen;
    return true;
  }, nullptr);
  j_->OnBnClickedButtonSaveToFile();
  EXPECT_TRUE(fs::exists(tmp_.path() + "/report.csv"));
  EXPECT_TRUE(boxes.Records().empty());
  EXPECT_FALSE(j_->ExportTo(Utf16FromUtf8(tmp_.path() + "/no/such/folder/x.csv")));
  EXPECT_FALSE(j_->ExportTo(u"/dev/full"));
  const std::u16string fsErr = TXT_DATA_EXCH_RSLT[DATA_EXCH_ERR_FS];
  ASSERT_EQ(boxes.Records().size(), 2u);
  for (const auto& b : boxes.Records()) EXPECT_EQ(b.text.substr(0, 20), fsErr.substr(0, 20));
}

}  // namespace
