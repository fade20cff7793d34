// Wardesk against the real Server: the built Server run as a child process in the test
// engine's work folder on its fixed ports, simulated devices (a PLX controller and an MRVT2
// terminal of one access object) on their own 127.0.0.N, and the workstation's shell driven
// in this process (offscreen): the first run creates the administrator, the login shows the
// administrator's buttons, the events are subscribed (a pushed event reaches port 5003) and
// the device sockets taken over; cards and fingerprints go through Server to the devices
// and into STAFF and CARDS; the goodbye frees the workstation's slot on Server. Then the
// built Wardesk as a child process: it shows its login dialog and ends on SIGTERM with BYE.
// The link on other loopback addresses; on an X server the login, the main window and the
// connection page as their control tables lay them out, and the events monitor.
//
// The fixed ports make the cases run alone (in a network namespace of their own).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "evnt_test_support.h"
#include "fb_test_engine.h"
#include "mrvt_sim.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/kernel/process.h"
#include "platform/net/netif.h"
#include "platform/ui/ui_app.h"
#include "plx_sim.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/funct/adapters.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_admin.h"
#include "prj/gui/client/cdlg_admin_connection.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/client/cdlg_evnts_pass.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_cntrl.h"
#include "prj/gui/client/page_util.h"
#include "prj/gui/client/cdlg_hw_eth_conn.h"
#include <poll.h>
#include <sys/stat.h>

#include <QTextCursor>
#include <QTextEdit>

#include "platform/ui/rtf_reader.h"
#include "platform/ui/ui_internal.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/gui/client/cdlg_help.h"
#include "prj/gui/client/pg_p_import.h"
#include "tests/prj/gui/client/admin_page_tables.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/client/zip_read.h"
#include "prj/gui/client/cdlg_warning.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wt_latereport.h"
#include "prj/hw/inc/dev_info.h"
#include "tests/prj/gui/client/wt_journal_week.h"
#include "prj/gui/client/cdlg_wt_p_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/cdlg_wt_pg_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/cdlg_wtd_calendar.h"
#include "prj/gui/client/cdlg_wtd_edit.h"
#include "prj/gui/client/cdlg_wtd_list.h"
#include "prj/gui/client/cdlg_wtd_pg_p.h"
#include "prj/gui/client/cdlg_wt_fix.h"
#include "prj/gui/client/wtd_daylist.h"
#include "schema/wt/wt_dates.h"
#include "schema/wt/wtd_store.h"
#include "schema/wt/wtd_type_store.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_pac.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/cdlg_pz.h"
#include "prj/gui/client/find_persone.h"
#include "prj/gui/client/pg_add.h"
#include "schema/wt/wt_curr_user.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"
#include "demo_devices.h"
#include "disc_sim.h"
#include "eth_sim.h"
#include "prj/server/evnt_tables.h"
#include "srv_client.h"
#include "zrg_sim.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/client/rs485_lines.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/e2e/installed_programs.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"
#include "qx_sim.h"
#include "platform/base/clock.h"
#include "platform/serial/win_comm.h"
#include "prj/gui/client/cdlg_hw_conn_detail.h"
#include "prj/gui/client/cdlg_hw_conn_fam.h"
#include "prj/gui/client/cdlg_hw_mrvt.h"
#include "prj/gui/client/cdlg_hw_plx.h"
#include "prj/gui/client/cdlg_hw_qx_rs485_conn.h"
#include "prj/gui/client/cdlg_hw_zrg.h"
#include "prj/gui/cntrls/exlistbox.h"
#include "prj/gui/client/cdlg_hw_qx.h"
#include "tests/support/common/test_common.h"

namespace fs = std::filesystem;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr DWORD kGroup = 10;

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  return vsttest::WaitUntil(f, ms, 50, [] { ui_test::Pump(1); });
}

// The process's state letter from /proc (R, S, Z, ...); 0 when there is no such process.
char ProcState(DWORD pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

// A running child of `parent` with that program name; 0 when none.
DWORD ChildNamed(DWORD parent, const std::string& name) {
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream f(e.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) continue;
    if (stat.substr(open + 1, close - open - 1) != name || stat[close + 2] == 'Z') continue;
    if (std::strtoul(stat.c_str() + close + 4, nullptr, 10) == parent) return static_cast<DWORD>(std::stoul(pid));
  }
  return 0;
}

std::array<std::uint8_t, 4> CardBytes(DWORD card) {
  return {static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
          static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
}

// One column of one row, as text ("" for NULL).
void OnCell(T_DB_TBL_FIELD* f, void* user) {
  char buf[300] = {};
  if (f->Type != DB_TBL_FIELD_TYPE_UNDEFINED) f->ToTxt(buf, sizeof buf);
  static_cast<std::vector<std::string>*>(user)->push_back(buf);
}
std::vector<std::string> Cells(const std::string& sql) {
  std::vector<std::string> v;
  EXPECT_TRUE(DB_Select(sql.c_str(), 1, OnCell, &v)) << sql;
  return v;
}

// The system's time, and an outsider at 127.0.0.77 that, once armed, sends two datagrams to
// each socket a request of the workstation waits on (the first wait of its descriptor): one
// byte, and a bare reply header as it stands. Asked to lose replies, it takes the next ones
// a request's wait finds away from its socket, and its monotonic time then leaps past the
// wait (the reply is lost on the way: the request is not answered). Installed, it is the
// process clock until it ends (the system clock again after it).
class StrayDatagramsClock : public vsttest::RealTimeClock {
 public:
  StrayDatagramsClock() {
    s_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = cltest::Loop(77);
    ok_ = s_ >= 0 && ::bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~StrayDatagramsClock() override {
    if (installed_) SetClock(nullptr);
    if (s_ >= 0) ::close(s_);
  }
  bool Ok() const { return ok_; }
  void Install() {
    SetClock(this);
    installed_ = true;
  }
  void Arm(bool on) { armed_ = on; }
  void LoseReplies(int n) { lose_ = n; }
  int Lost() const { return lost_; }
  int Strays() const { return strays_; }
  // The two datagrams to the socket's port, now.
  void Stray(int fd) {
    sockaddr_in a = Local(fd);
    if (a.sin_port == 0) return;
    a.sin_addr.s_addr = cltest::Loop(1);
    MSSG_HDR h;
    h.Data = 0;
    const std::string junk[] = {std::string("x"), std::string(reinterpret_cast<const char*>(&h), sizeof h)};
    for (const std::string& j : junk)
      ::sendto(s_, j.data(), j.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ++strays_;
  }

  static sockaddr_in Local(int fd) {
    sockaddr_in a{};
    socklen_t al = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &al) != 0) a.sin_port = 0;
    return a;
  }

  std::uint64_t MonotonicMs() override { return RealTimeClock::MonotonicMs() + leap_; }
  bool SleepUntilReadable(int fd, DWORD ms) override {
    // A fresh socket may get the descriptor of the one closed before it, never its port.
    const int port = Local(fd).sin_port;
    if (armed_ && port != lastPort_) {
      lastPort_ = port;
      Stray(fd);
    }
    pollfd p{fd, POLLIN, 0};
    const bool readable = ::poll(&p, 1, static_cast<int>(ms)) > 0;
    if (!readable || lose_ <= 0) return readable;
    char buf[2048];
    if (::recv(fd, buf, sizeof buf, 0) < 0) return false;
    --lose_;
    ++lost_;
    leap_ += 60000;
    return false;
  }

 private:
  int s_ = -1;
  bool ok_ = false;
  bool installed_ = false;
  std::atomic<bool> armed_{false};
  std::atomic<int> lastPort_{-1};
  std::atomic<int> strays_{0};
  std::atomic<int> lose_{0};
  std::atomic<int> lost_{0};
  std::atomic<std::uint64_t> leap_{0};
};

class ClientE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fs::canonical(fb_->Work()).string() + "/";
    db_ = fb_->NewBaseDb("VESTRAL");
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    e2e::InstallServer(work_);
    e2e::InstallWardesk(work_);
    cltest::AttachToInstallation(work_, fb_->Port());
    RegisterApplResources();  // as the program's start does, before any image list is built
    ui_test::ResetModals();
  }
  void TearDown() override {
    if (dlg_) {
      if (dlg_->IsWindow()) dlg_->DestroyWindow();
      delete dlg_;
    }
    ui::SetMainWnd(nullptr);
    DisconnectServer();
    WorkDir[0] = 0;
    WorkDir_len = 0;
    if (srv_.Started()) {
      EXPECT_EQ(StopServer(), 0u);
    }
    if (HasFailure()) e2e::PrintLogs(work_, "", srv_.Output() + wardesk_.Output());
    PG_Tree.Clear();
    ClearHW_Cnfg();
    std::memset(&CurrUser, 0, sizeof CurrUser);
  }

  ::testing::AssertionResult StartServer() { return srv_.Start(work_); }

  // What the program Wardesk logged (its logs "Appl…" in <work>Log), as UTF-8.
  std::string AppLogText() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Log", ec))
      if (e.path().filename().string().rfind("Appl", 0) == 0) {
        std::ifstream f(e.path(), std::ios::binary);
        all += Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
      }
    return all;
  }
  DWORD StopServer() { return srv_.Stop(); }

  // The main window opened and the first run's login made: the boxes before the login
  // dialog are answered (their texts to *early), atLogin sees the dialog, then the
  // administrator's password is typed and "Войти" pressed. Returns once logged in.
  ::testing::AssertionResult OpenAndLogIn(const std::function<void(cDlg_Login*)>& atLogin = {},
                                          std::vector<std::u16string>* early = nullptr) {
    login_ = [this, atLogin, early](CDialog* d) {
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) {
        if (early) early->push_back(toolkit_test::ReadInfo(d).text);
        d->EndDialog(IDOK);
        ui_test::OnNextModal(login_);
        return;
      }
      if (atLogin) atLogin(dl);
      dl->m_EditPass.SetWindowText(u"Adm-2026");
      dl->OnBnClickedButtonLogin();
    };
    ui_test::OnNextModal(login_);
    dlg_ = new cDlg_Appl();
    if (!dlg_->Create(IDD_APPL_DIALOG, nullptr)) return ::testing::AssertionFailure() << "no main window";
    ui::SetMainWnd(dlg_);
    dlg_->ShowWindow(SW_SHOW);
    if (!WaitUntil([] { return CurrUser.AccessCnt > 0 && PrgState != 1; }, 90000))
      return ::testing::AssertionFailure() << "no login";
    return ::testing::AssertionSuccess();
  }

  // What Server logged (its logs "Server…" in <work>Log), as UTF-8.
  std::string ServerLogText() const {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Log", ec))
      if (e.path().filename().string().rfind("Server", 0) == 0) {
        std::ifstream f(e.path(), std::ios::binary);
        all += Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
      }
    return all;
  }

  // Whether Server holds a slot for 127.0.0.1: a subscription from there is refused otherwise.
  // Whether 127.0.0.1 holds a client slot of Server: its log says so (a probe of its own
  // could not ask for that address: the link answers no request without a session of HELLO).
  // Whether the station holds a client slot: a HELLO from an address that holds one (a
  // greeting asked again, as a loaded machine's late reply makes it) takes no second slot.
  bool StationRegistered() const {
    const std::string all = ServerLogText();
    return vsttest::CountOf(all, "Connect from: 127.0.0.1 ") - vsttest::CountOf(all, "already connected: 127.0.0.1") >
           vsttest::CountOf(all, "Disonnect from: 127.0.0.1 ");
  }

  // The installation: a PLX controller and an MRVT2 terminal at one entrance that group 10
  // may pass, and one person of that group.
  void Configure(sim::PlxSim& plx, sim::Mrvt2Sim& m2) {
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    T_DEV_DATA_PLX* pPlx = DevList_PLX.AddDev_PLX_UDP(plx.SN());
    pPlx->DevData.Vals_PLX_CONN.IP_ADDR.Val = plx.Addr();
    T_DEV_DATA_MRVT* pM2 = DevList_MRVT2.AddDev_MRVT2_UDP(m2.SN());
    pM2->DevData.Vals_MRVT_CONN.IP_ADDR.Val = m2.Addr();
    T_ELEM_AO* pAO = demo::AddObject(u"Проходная");
    for (T_DEV_DATA* d : std::initializer_list<T_DEV_DATA*>{pPlx, pM2}) demo::AttachDevice(d, pAO, u"Проходная");
    ASSERT_TRUE(DB_Exe("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Group 10', 0, 0)"));
    T_ELEM_PG e;
    e.Data.Id = kGroup;
    T_ELEM_PG_AO pa;
    pa.iE = pAO->iE;
    pa.EDT = PG_AO_EDT;
    pa.pAO = pAO;
    pa.Flags = 1;
    e.Data.list_AO.AddKeepId(&pa, sizeof pa);
    ASSERT_TRUE(SavePG_PZ(AddPG(&e, nullptr)));
    ASSERT_TRUE(DB_Exe("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, ACTIVE) VALUES (1, 10, 'Petrova', 1)"));
    ASSERT_TRUE(SaveHW_Cnfg());
    DB_Disconnect();
    PG_Tree.Clear();
    ClearHW_Cnfg();
  }

  // The installation of Configure with the PLX answering 300 ms late (while a request
  // waits), `clock` the process clock, Server started and the workstation connected to it.
  void StartWithStrayClock(sim::PlxSim& plx, sim::Mrvt2Sim& m2, StrayDatagramsClock& clock) {
    ASSERT_TRUE(plx.Start());
    ASSERT_TRUE(m2.Start());
    Configure(plx, m2);
    if (HasFatalFailure()) return;
    plx.SetReplyDelayMs(300);
    ASSERT_TRUE(clock.Ok());
    clock.Install();
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(ConnectServer(clCnfg.ServerIP));
  }

  // A click on a tree's item (its tick box) and on a dialog's button; a PG row's blob.
  static void Tick(cExTree& tree, const T_TREE_ITEM_DATA& d) {
    const HTREEITEM h = static_cast<HTREEITEM>(d.hItem);
    ASSERT_NE(h, 0u);
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(h, &r, TRUE));
    ui_test::Click(tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui_test::Pump(1);
  }
  static void Press(CWnd& dlg, UINT id) {
    ui_test::Click(dlg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(2);
  }
  static bool ReadBytes(isc_blob_handle* blob, void* user, std::int32_t) {
    auto* out = static_cast<std::string*>(user);
    char buf[256];
    DWORD got = 0;
    while (GET_DATA(blob, buf, sizeof buf, &got) || got) {
      out->append(buf, got);
      if (got < sizeof buf) break;
    }
    return true;
  }
  std::string Blob(const char* col, DWORD id) {
    std::string b;
    EXPECT_TRUE(DB_ReadBlob("PG", col, static_cast<std::int32_t>(id), ReadBytes, &b, 0));
    return b;
  }
  static std::string Words(std::initializer_list<std::uint32_t> w) {
    std::string s;
    for (std::uint32_t v : w)
      for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  }

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_;
  e2e::ServerChild srv_;
  e2e::Child wardesk_;
  cDlg_Appl* dlg_ = nullptr;
  std::function<void(CDialog*)> login_;
};

TEST_F(ClientE2E, AdministratorCardsFingerprintsAndGoodbye) {
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartServer());

  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  std::vector<std::u16string> early;
  ASSERT_TRUE(OpenAndLogIn([](cDlg_Login* dl) { EXPECT_TRUE(dl->m_bFirstRun); }, &early));

  // Logged in as the new administrator, with every button; events and sockets set up.
  EXPECT_EQ(early, std::vector<std::u16string>{u"Задайте пароль для администратора системы"});
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
  EXPECT_TRUE(bSrvConnected);
  EXPECT_TRUE(bDB_Connected);
  EXPECT_TRUE(bSrvLocal);
  EXPECT_TRUE(bHW_DataExch);
  EXPECT_EQ(std::string(CurrUser.Login), "Admin");
  for (int i = 0; MainMenu[i].pBttn; ++i) EXPECT_TRUE(MainMenu[i].pBttn->IsWindowVisible()) << i;
  EXPECT_EQ(dlg_->m_BttnLogin.GetWindowTextW(), u"Admin");
  EXPECT_TRUE(EvntThrdRunning());
  EXPECT_TRUE(HW_Sock.IsOpen());
  EXPECT_TRUE(PLX_UDP_Dev.Sock.IsOpen());  // the handed-over family socket
  EXPECT_EQ(Cells("SELECT ACCESS FROM SW_USERS WHERE LOGIN='Admin'"), std::vector<std::string>{"11111"});

  // A pass Server pushes reaches the workstation's port.
  plx.PushEvent(evtest::CtrlEvnt(7001, 1767225601, 7, 1, 0x00ABCDEF));
  EXPECT_TRUE(WaitUntil([] { return LastEvntT.load() != 0; }));

  // A card through Server to the devices, then into STAFF and CARDS; taken away again.
  const DWORD card = 0x00A1B2C3;
  std::uint64_t t = 0;
  ASSERT_EQ(AddCard(1, kGroup, card, &t), DATA_EXCH_OK);
  EXPECT_NE(t, 0u);
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_TRUE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{std::to_string(card)});
  EXPECT_EQ(Cells("SELECT CREATED_T FROM CARDS WHERE ID_P=1 AND DEL_T IS NULL"), std::vector<std::string>{std::to_string(t)});
  EXPECT_EQ(AddCard(1, kGroup, card, nullptr), DATA_EXCH_ALREADY_EXISTS);
  ASSERT_EQ(DelPersonCard(1, kGroup, card, t, 2), DATA_EXCH_OK);
  EXPECT_FALSE(plx.HasCard(CardBytes(card)));
  EXPECT_FALSE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{""});
  EXPECT_EQ(Cells("SELECT DEL_REASON FROM CARDS WHERE ID_P=1 AND DEL_T > 0"), std::vector<std::string>{"2"});

  // A fingerprint: the slot Server assigns is on the terminal and in STAFF; removed again.
  DWORD slot = 0;
  ASSERT_EQ(AddFP(1, kGroup, &slot), DATA_EXCH_OK);
  EXPECT_GT(slot, 0u);
  EXPECT_TRUE(m2.HasRecord(static_cast<std::uint16_t>(slot)));
  EXPECT_EQ(Cells("SELECT ID_FP FROM STAFF WHERE ID=1"), std::vector<std::string>{std::to_string(slot)});
  ASSERT_EQ(DelFP(1, kGroup, slot), DATA_EXCH_OK);
  EXPECT_FALSE(m2.HasRecord(static_cast<std::uint16_t>(slot)));
  EXPECT_EQ(Cells("SELECT ID_FP FROM STAFF WHERE ID=1"), std::vector<std::string>{"0"});

  // The goodbye frees the slot: the workstation's address is unknown to Server again.
  EXPECT_TRUE(StationRegistered());
  dlg_->DestroyWindow();
  EXPECT_FALSE(bSrvConnected);
  EXPECT_FALSE(EvntThrdRunning());
  EXPECT_TRUE(WaitUntil([&] { return !StationRegistered(); }, 10000));
}

// A card write that outlasts the group's silent controllers (over 10 s: each command waits
// for its reply, and the card is taken off again) says nothing of the clocks: the person's
// notification after it is dated in Server's clock and carried out, as the person editor's
// save sends it.
TEST_F(ClientE2E, SlowCardWriteThenItsNotificationIsCarriedOut) {
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  plx.SetSilent(true);
  m2.SetSilent(true);
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(ConnectServer(clCnfg.ServerIP));
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);

  const DWORD card = 0x00A1B2C4;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AddCard(1, kGroup, card, nullptr), DATA_EXCH_ERR_HW);
  ASSERT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the write was not slow";
  EXPECT_EQ(Send_UPDATE_P_DATA(1, kGroup, card, 0, 0), DATA_EXCH_OK);
  EXPECT_EQ(Send_UPDATE_P_DATA(1, kGroup, 0, 0, 0), DATA_EXCH_OK);
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
  const std::string log = ServerLogText();
  EXPECT_NE(log.find("MSSG_TYPE_UPDATE_P_DATA: 1 | 10 | " + std::to_string(card) + " | 0 "), std::string::npos);
  EXPECT_NE(log.find("MSSG_TYPE_UPDATE_P_DATA: 1 | 10 | 0 | 0 "), std::string::npos);
  EXPECT_EQ(log.find("запрос устарел"), std::string::npos);
}

// Whatever else reaches a request's socket before its reply ends no exchange: an outsider's
// bytes on the fresh socket of each card request to 5001 (the devices answer late enough for
// them to come first), and on the long-lived socket to 5004 an outsider's bytes and Server's
// late reply to an earlier request. The card reaches the devices and the database, leaves
// both again, and the hand-over and the reload are done.
TEST_F(ClientE2E, StrayDatagramsAndLateRepliesEndNoExchange) {
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  StrayDatagramsClock clock;
  StartWithStrayClock(plx, m2, clock);
  if (HasFatalFailure()) return;
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  clock.Arm(true);

  const DWORD card = 0x00A1B2C5;
  std::uint64_t t = 0;
  EXPECT_EQ(AddCard(1, kGroup, card, &t), DATA_EXCH_OK);
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_TRUE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{std::to_string(card)});
  EXPECT_EQ(DelPersonCard(1, kGroup, card, t, 2), DATA_EXCH_OK);
  EXPECT_FALSE(plx.HasCard(CardBytes(card)));
  EXPECT_FALSE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{""});
  EXPECT_EQ(clock.Strays(), 2);

  // The hand-over on the long-lived socket (strays before its reply too), then an earlier
  // request's reply waiting there, and more strays, before the reload's.
  plx.SetReplyDelayMs(0);
  CurrUser.Access[ACCESS_ADMIN] = 1;
  EXPECT_TRUE(Init_HW_DataExch(clCnfg.ServerIP));
  ASSERT_TRUE(HW_Sock.IsOpen());
  EXPECT_EQ(clock.Strays(), 3);
  MSSG_OPEN open = srvtest::Rqst<MSSG_OPEN>(MSSG_TYPE_OPEN);
  open.DevType = DEV_TYPE_MRVT1_UDP;  // answered at once, with 255
  LINK_SENT earlier;
  ASSERT_TRUE(LinkSendRqst(ClLink, HW_Sock, &open.Hdr, LINK_KIND_HW_RQST, &earlier));
  pollfd p{HW_Sock.m_Sock, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 20000), 1) << "the earlier request's reply";
  clock.Stray(HW_Sock.m_Sock);
  EXPECT_TRUE(Send_UPDATE_CNFG_DATA());
  EXPECT_EQ(boxes.Records().size(), 0u);
  clock.Arm(false);
}

// A card request whose reply is lost on the way (the devices took the change) is asked once
// more, and its answer says what the devices hold: the card is bound in the database as on
// the devices, then removed from both, each time with two requests of the kind at Server.
TEST_F(ClientE2E, LostCardReplyIsAskedAgain) {
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  StrayDatagramsClock clock;
  StartWithStrayClock(plx, m2, clock);
  if (HasFatalFailure()) return;
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);

  const DWORD card = 0x00A1B2C6;
  std::uint64_t t = 0;
  clock.LoseReplies(1);
  EXPECT_EQ(AddCard(1, kGroup, card, &t), DATA_EXCH_OK);
  EXPECT_EQ(clock.Lost(), 1);
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_TRUE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{std::to_string(card)});
  clock.LoseReplies(1);
  EXPECT_EQ(DelPersonCard(1, kGroup, card, t, 2), DATA_EXCH_OK);
  EXPECT_EQ(clock.Lost(), 2);
  EXPECT_FALSE(plx.HasCard(CardBytes(card)));
  EXPECT_FALSE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD FROM STAFF WHERE ID=1"), std::vector<std::string>{""});
  EXPECT_EQ(boxes.Records().size(), 0u);
  const std::string log = ServerLogText();
  EXPECT_EQ(vsttest::CountOf(log, "_____ Addard: 1 10 " + std::to_string(card)), 2u);
  EXPECT_EQ(vsttest::CountOf(log, "_____ DelCard: 1 10 " + std::to_string(card)), 2u);
}

// Wardesk as the installed program: it greets Server, shows the login dialog of the first
// run and ends on SIGTERM with its goodbye.
TEST_F(ClientE2E, ProgramShowsItsLoginAndEndsOnSigterm) {
  ASSERT_TRUE(StartServer());
  std::ofstream(work_ + "Client/ccnfg", std::ios::binary)
      .write("\x7F\x00\x00\x01\x89\x13\x00\x00\x00\x00\x00\x00", 12);
  ASSERT_TRUE(wardesk_.Start(work_, "Client", "Wardesk"));
  auto logText = [&] { return AppLogText(); };
  ASSERT_TRUE(WaitUntil([&] { return logText().find("Set Admin Pass") != std::string::npos; }, 90000)) << logText();
  EXPECT_TRUE(StationRegistered());  // its HELLO holds the slot
  EXPECT_EQ(wardesk_.Stop(), 0u);
  const std::string log = logText();
  EXPECT_NE(log.find("Остановка по сигналу"), std::string::npos);
  EXPECT_NE(log.find("Send BYE"), std::string::npos);
  // What it writes is the group's to write too (another member's Wardesk goes on with it),
  // not for other users (the installation's modes).
  int logs = 0;
  for (const auto& e : fs::directory_iterator(work_ + "Log"))
    if (e.path().filename().string().rfind("Appl", 0) == 0) {
      ++logs;
      EXPECT_EQ(fs::status(e.path()).permissions(), fs::perms(0660)) << e.path();
    }
  EXPECT_GT(logs, 0);
  EXPECT_TRUE(WaitUntil([&] { return !StationRegistered(); }, 10000));
}

// Without its run folder (a file holds its parent's name, so it cannot be made) Wardesk
// does not start: it says so in its log and a box, and ends with exit code 1 (here stopped
// in the box).
TEST_F(ClientE2E, ProgramWithoutItsRunFolderSaysSoAndEndsWithOne) {
  const std::string run = work_ + "root/run";
  std::error_code ec;
  fs::remove_all(run, ec);
  std::ofstream(run) << "not a folder";
  ASSERT_TRUE(wardesk_.Start(work_, "Client", "Wardesk"));
  const bool logged = WaitUntil([&] {
    return AppLogText().find("cannot be taken in " + run + "/vestral") != std::string::npos || !wardesk_.Running();
  }, 60000);
  EXPECT_TRUE(logged) << AppLogText();
  EXPECT_TRUE(wardesk_.Running()) << "the box waits";
  EXPECT_EQ(wardesk_.Stop(), 1u);
  fs::remove(run, ec);
}

// The display going away under the running program (the X server ends with the session): Qt
// ends the process with exit code 1, and so must it end, with the first run's box and its busy
// bar still up, instead of aborting on a thread left running.
TEST_F(ClientE2E, ProgramEndsWhenItsDisplayGoesAway) {
  ui_test::SpareXServer x;
  ASSERT_TRUE(x.Start()) << "Xvfb did not start";
  ASSERT_TRUE(StartServer());
  std::ofstream(work_ + "Client/ccnfg", std::ios::binary)
      .write("\x7F\x00\x00\x01\x89\x13\x00\x00\x00\x00\x00\x00", 12);
  // The work folder's logs may hold earlier cases' runs: wait for this run's box.
  auto boxes = [&] { return static_cast<int>(vsttest::CountOf(AppLogText(), "Set Admin Pass")); };
  const int before = boxes();
  ASSERT_TRUE(wardesk_.Start(work_, "Client", "Wardesk", {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb"}, true));
  ASSERT_TRUE(WaitUntil([&] { return boxes() > before; }, 90000)) << AppLogText();
  x.Stop();
  EXPECT_EQ(wardesk_.Wait(30000), 1u) << wardesk_.Output();
}

// Wardesk crashing takes its Tipscan with it: no capture helper is left holding the scanner
// (nothing sets the stop event of a workstation that was killed).
TEST_F(ClientE2E, TipscanEndsWhenWardeskIsKilled) {
  ASSERT_TRUE(StartServer());
  std::ofstream(work_ + "Client/ccnfg", std::ios::binary)
      .write("\x7F\x00\x00\x01\x89\x13\x00\x00\x01\x00\x00\x00", 12);
  std::ofstream(work_ + "Client/scanner.json")
      << R"({"_format": "vestral-scanner-1", "backend": "sim", "trace": "trace.log", "sim": {"attempts": [],)"
      << R"( "enrol": []}})";
  fs::remove(work_ + "Client/trace.log");
  ASSERT_TRUE(wardesk_.Start(work_, "Client", "Wardesk"));
  DWORD tipscan = 0;
  // Started by the workstation and holding the scanner.
  auto trace = [&] {
    std::ifstream f(work_ + "Client/trace.log");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(WaitUntil(
      [&] {
        return (tipscan = ChildNamed(wardesk_.Pid(), "Tipscan")) != 0 && trace().find("Initialize -> 0") != std::string::npos;
      },
      90000))
      << AppLogText() << trace();
  wardesk_.Kill();
  const bool ended = WaitUntil([&] { return ProcState(tipscan) == 0 || ProcState(tipscan) == 'Z'; }, 20000);
  if (!ended) ::kill(static_cast<pid_t>(tipscan), SIGKILL);  // not to outlive the test either
  EXPECT_TRUE(ended) << "Tipscan " << tipscan << " still runs after Wardesk was killed";
}

// The workstation's link to the real Server on another loopback address than its own: PING
// and HELLO to 127.0.0.2 are answered from there (the address they reached), and the search
// finds Server by the subnet broadcast when no local address of the adapter table answers
// (127.0.0.1 is never asked in the local phase; its /24 broadcast reaches Server's socket on
// every address).
TEST_F(ClientE2E, PingHelloAndSearchOnOtherLoopbackAddresses) {
  ASSERT_TRUE(StartServer());
  EXPECT_TRUE(Send_PING(cltest::Loop(2)));
  clCnfg.ServerIP = cltest::Loop(2);
  ASSERT_TRUE(ConnectServer(cltest::Loop(2)));
  EXPECT_TRUE(bSrvConnected);
  EXPECT_TRUE(bDB_Connected);
  EXPECT_TRUE(bSrvLocal);
  EXPECT_EQ(Cells("SELECT COUNT(*) FROM SW_USERS"), std::vector<std::string>{"0"});  // through HELLO's path
  DisconnectServer();
  EXPECT_FALSE(bSrvConnected);

  std::vector<NetAdapter> table(1);
  table[0].name = "lo";
  table[0].up = table[0].loopback = true;
  NetIfAddr a;
  a.addr = cltest::Loop(1);
  a.prefixLen = 8;
  a.mask = MaskFromPrefix(8);
  table[0].addrs.push_back(a);
  SetFakeNetAdapters(&table);
  LoadAdapters();
  cltest::QuickWaitClock quick;  // the search waits out the time for further answers
  SetClock(&quick);
  const DWORD found = FindServer();
  SetClock(nullptr);
  SetFakeNetAdapters(nullptr);
  LoadAdapters();
  EXPECT_EQ(found, cltest::Loop(255)) << "the reply comes from the broadcast's address";
  EXPECT_FALSE(bSrvLocal);
  EXPECT_EQ(SrvList.m_Cnt, 1u);
  EXPECT_TRUE(Send_PING(found));
}

// ---- the shell on X --------------------------------------------------------------------------

// One control of a dialog's table: its id (0: the label found by its text), class, text,
// place and size in dialog units (cx 0: the place alone; cy 0: no height, the control sizes
// itself) and whether it is enabled.
struct CtrlRow {
  int id;
  const char16_t* cls;
  const char16_t* text;
  short x, y, cx, cy;
  bool enabled = true;
};

// The window tree of a dialog against its control table: each control with its class, text,
// state and rectangle as the template's dialog units give it in pixels.
void ExpectControls(HWND dlg, UINT idd, const std::vector<CtrlRow>& rows) {
  const auto tree = ui_test::WindowTree(dlg);
  const std::string dump = ui_test::DumpWindowTree(tree);
  const DLGTEMPLATE_T* tpl = ui::FindDialogTemplate(idd);
  ASSERT_TRUE(tpl) << idd;
  for (const CtrlRow& row : rows) {
    const ui_test::WindowInfo* w = nullptr;
    if (row.id) {
      w = ui_test::FindId(tree, row.id);
    } else {
      for (const auto& i : tree)
        if (i.depth == 1 && i.text == row.text) w = &i;
    }
    ASSERT_TRUE(w) << idd << ": control " << row.id << " " << Utf8FromUtf16(row.text) << "\n" << dump;
    const std::string at = ms_format("%u: control %i ", idd, row.id) + Utf8FromUtf16(row.text) + "\n" + dump;
    EXPECT_EQ(w->className, row.cls) << at;
    EXPECT_EQ(w->text, row.text) << at;
    EXPECT_TRUE(w->visible) << at;
    EXPECT_EQ(w->enabled, row.enabled) << at;
    const RECT want = ui::DluToPixels(tpl, row.x, row.y, row.cx, row.cy);
    EXPECT_EQ(w->rect.left, want.left) << at;
    EXPECT_EQ(w->rect.top, want.top) << at;
    if (row.cx) {
      EXPECT_EQ(w->rect.right, want.right) << at;
    }
    if (row.cy) {
      EXPECT_EQ(w->rect.bottom, want.bottom) << at;
    }
  }
}

// The theme's buttons of the page with those ids whose text, in the font they paint with, is
// wider than the room their rounded face gives it, one line each; empty when all fit.
std::string CutBttnTexts(CWnd& page, std::initializer_list<int> ids) {
  std::string out;
  HDC dc = ::GetDC(page.m_hWnd);
  for (int id : ids) {
    CWnd* b = page.GetDlgItem(id);
    if (!b) {
      out += ms_format("%i: no such button\n", id);
      continue;
    }
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(b->SendMessage(WM_GETFONT, 0, 0)));
    const std::u16string text = b->GetWindowTextW();
    SIZE ext{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
    SelectObject(dc, old);
    if (ext.cx > BttnTextRoom(*b))
      out += ms_format("%i: needs %i, has %i \"", id, static_cast<int>(ext.cx), BttnTextRoom(*b)) + Utf8FromUtf16(text) + "\"\n";
  }
  ::ReleaseDC(page.m_hWnd, dc);
  return out;
}

// The list's cells whose text, in the list's font, is wider than its column less the cell's
// margins (6 pixels each side), one line each; empty when every cell shows its whole text.
std::string CutCells(CListCtrl& list) {
  std::string out;
  HDC dc = ::GetDC(list.m_hWnd);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(list.SendMessage(WM_GETFONT, 0, 0)));
  const int cols = list.GetHeaderCtrl()->GetItemCount();
  for (int row = 0; row < list.GetItemCount(); ++row)
    for (int col = 0; col < cols; ++col) {
      const std::u16string text = list.GetItemText(row, col);
      SIZE ext{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &ext);
      const int room = list.GetColumnWidth(col) - 2 * 6;
      if (ext.cx > room)
        out += ms_format("row %i column %i: needs %i, has %i \"", row, col, static_cast<int>(ext.cx), room) +
               Utf8FromUtf16(text) + "\"\n";
    }
  SelectObject(dc, old);
  ::ReleaseDC(list.m_hWnd, dc);
  return out;
}

// A form on the main window: inside its client area, every shown control inside its own
// parent and clear of its shown siblings, unless one holds the other (a frame round its
// controls); an edit's shadow strip below it may lie under the next row.
void ExpectUnclipped(HWND mainWnd, cDlg_Form& form) {
  RECT m{}, f{};
  ::GetClientRect(mainWnd, &m);
  ::ClientToScreen(mainWnd, reinterpret_cast<POINT*>(&m));
  ::ClientToScreen(mainWnd, reinterpret_cast<POINT*>(&m) + 1);
  form.GetWindowRect(&f);
  EXPECT_TRUE(f.left >= m.left && f.top >= m.top && f.right <= m.right && f.bottom <= m.bottom)
      << "form " << f.left << "," << f.top << "-" << f.right << "," << f.bottom;
  const auto tree = ui_test::WindowTree(form.m_hWnd);
  const std::string dump = ui_test::DumpWindowTree(tree);
  const LONG shadow = Layout.EDIT_SHADOW_LEN;
  auto holds = [](const RECT& a, const RECT& b) {
    return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
  };
  std::vector<bool> shown(tree.size(), true);  // the window and all its parents visible
  for (std::size_t i = 1; i < tree.size(); ++i) {
    std::size_t p = i;
    while (tree[p].depth >= tree[i].depth) --p;
    shown[i] = tree[i].visible && shown[p];
    if (!shown[i]) continue;
    const RECT& r = tree[i].rect;
    const LONG w = tree[p].rect.right - tree[p].rect.left, h = tree[p].rect.bottom - tree[p].rect.top;
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << "clipped: " << tree[i].id << "\n" << dump;
    for (std::size_t j = i + 1; j < tree.size() && tree[j].depth >= tree[i].depth; ++j) {
      const RECT& o = tree[j].rect;
      if (tree[j].depth != tree[i].depth || !tree[j].visible || holds(r, o) || holds(o, r)) continue;
      EXPECT_FALSE(r.left < o.right && o.left < r.right && r.top < o.bottom - shadow && o.top < r.bottom - shadow)
          << "overlap: " << tree[i].id << " " << tree[j].id << "\n" << dump;
    }
  }
}

// The shell on a real X server against the real Server: the first run's login dialog, the
// main window with the administrator's buttons after the login, and the settings bar with its
// connection page, each as its control table lays it out; screenshots kept.
class ShellOnX : public ClientE2E {};

TEST_F(ShellOnX, LoginMainWindowAndConnectionPage) {
  ASSERT_TRUE(StartServer());
  // The login's banner, as the installed program registers it.
  ui::RegisterImageResource(IDB_LOGIN_BANNER, work_ + "Client/Img/res_206.png");
  bool loginSeen = false;
  ASSERT_TRUE(OpenAndLogIn([&](cDlg_Login* dl) {
    loginSeen = true;
    ui_test::ShotOnX(dl->m_hWnd, "wardesk_login");
    EXPECT_EQ(ui_test::TemplateMismatches(dl->m_hWnd, IDD_DLG_LOGIN), "") << ui_test::DumpWindowTree(dl->m_hWnd);
    ExpectControls(dl->m_hWnd, IDD_DLG_LOGIN,
                   {{0, u"Static", u"#206", 0, 2, 156, 28},
                    {0, u"Static", u"Пользователь", 17, 39, 60, 8},
                    {0, u"Static", u"Пароль", 17, 57, 60, 8},
                    // The themed edits add their shadow to the height; the login is fixed in the first run.
                    {IDC_EDIT_LOGIN, u"Edit", u"Admin", 79, 37, 58, 0, false},
                    {IDC_EDIT_PASS, u"Edit", u"", 79, 55, 58, 0},
                    {IDC_BTTN_DO_LOGIN, u"Button", u"Войти", 18, 78, 119, 14},
                    {IDC_BTTN_CLOSE_APPL, u"Button", u"Закрыть приложение", 18, 96, 119, 14}});
  }));
  ASSERT_TRUE(loginSeen);

  // The main window: the title-bar buttons where the table puts them, the six main-menu
  // buttons of the administrator at the server's computer in one column below the title bar.
  ui_test::Pump(5);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_main_window");
  EXPECT_EQ(ui_test::TemplateMismatches(dlg_->m_hWnd, IDD_APPL_DIALOG), "") << ui_test::DumpWindowTree(dlg_->m_hWnd);
  ExpectControls(dlg_->m_hWnd, IDD_APPL_DIALOG,
                 {{IDC_BTTN_LOGIN, u"Button", u"Admin", 103, 4, 98, 0},
                  {IDC_BTTN_MINIMIZE, u"Button", u"_", 203, 4, 15, 17},
                  {IDC_BTTN_CLOSE, u"Button", u"X", 219, 4, 15, 17}});
  const auto tree = ui_test::WindowTree(dlg_->m_hWnd);
  const std::string dump = ui_test::DumpWindowTree(tree);
  const struct {
    int id;
    const char16_t* text;
  } menu[] = {{IDC_BTTN_ADMIN, u"Настройки\r\nсистемы"},
              {IDC_BTTN_HW_CNFG, u"Оборудование и\r\nразрешения прохода"},
              {IDC_BTTN_PAC, u"Персональный\r\nдоступ"},
              {IDC_BTTN_EVNTS, u"Монитор\r\nсобытий"},
              {IDC_BTTN_HW_CNTRL, u"Открывание\r\n дверей и турникетов "},
              {IDC_BTTN_MRV, u"Учет рабочего\r\nвремени"}};
  const RECT title = ui_test::FindId(tree, IDC_BTTN_LOGIN)->rect;
  const RECT col = ui::DluToPixels(ui::FindDialogTemplate(IDD_APPL_DIALOG), 1, 24, 85, 41);
  LONG y = std::max<LONG>(title.bottom, 32 + 7) + 3;
  for (const auto& m : menu) {
    const ui_test::WindowInfo* w = ui_test::FindId(tree, m.id);
    ASSERT_TRUE(w) << m.id << "\n" << dump;
    EXPECT_EQ(w->className, u"Button") << dump;
    EXPECT_EQ(w->text, m.text) << dump;
    EXPECT_TRUE(w->visible && w->enabled) << m.id << "\n" << dump;
    EXPECT_EQ(w->rect.left, col.left) << m.id << "\n" << dump;
    EXPECT_GE(w->rect.right - w->rect.left, col.right - col.left) << m.id << "\n" << dump;
    EXPECT_GE(w->rect.top, y) << m.id << " stands below the one before\n" << dump;
    y = w->rect.bottom;
  }

  // The settings bar: every tab for the administrator at the server's computer, none chosen
  // while server and database are connected; its first tab opens the connection page.
  ui_test::Click(MainMenu[0].pBttn->m_hWnd);
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_Admin.IsWindow());
  for (int i = 0; AdminMenuBttns[i].CtrlId; ++i) EXPECT_NE(AdminMenuBttns[i].Bttn.GetCheck(), BST_CHECKED) << i;
  EXPECT_FALSE(Dlg_Admin_Connection.IsWindow());
  ui_test::Click(AdminMenuBttns[0].Bttn.m_hWnd);
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_Admin_Connection.IsWindow());
  // The tabs packed side by side from x 3, 3 pixels apart, in table order.
  const auto tabs = ui_test::WindowTree(Dlg_Admin.m_hWnd);
  const struct {
    int id;
    const char16_t* text;
  } tabRows[] = {{IDC_TAB_CONNECTION, u" Подключение к серверу "},
                 {IDC_TAB_SW_USERS, u" Пользователи системы "},
                 {IDC_TAB_FEEDBACK, u" Выгрузка логов "},
                 {IDC_TAB_SW_SETTINGS, u" Общие настройки "}};
  LONG x = 3;
  for (const auto& t : tabRows) {
    const ui_test::WindowInfo* w = ui_test::FindId(tabs, t.id);
    ASSERT_TRUE(w) << t.id << "\n" << ui_test::DumpWindowTree(tabs);
    EXPECT_EQ(w->text, t.text) << ui_test::DumpWindowTree(tabs);
    EXPECT_TRUE(w->visible && w->enabled) << t.id << "\n" << ui_test::DumpWindowTree(tabs);
    EXPECT_EQ(w->rect.left, x) << t.id << "\n" << ui_test::DumpWindowTree(tabs);
    x = w->rect.right + 3;
  }
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_connection_page");
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_Admin_Connection.m_hWnd, IDD_DLG_ADMIN_CONNECTION), "") << ui_test::DumpWindowTree(Dlg_Admin_Connection.m_hWnd);
  ExpectControls(Dlg_Admin_Connection.m_hWnd, IDD_DLG_ADMIN_CONNECTION,
                 {{IDC_CAPTION_SRV, u"Static", u"Сервер СКУД", 25, 15, 0, 0},
                  {IDC_BTTN_FIND_SERVER, u"Button", u"Найти сервер", 25, 36, 151, 12},
                  {IDC_CHECK_SRV_LOCAL, u"Button", u" Сервер находится на этом компьютере", 25, 69, 154, 10, false},
                  {0, u"Static", u"IP-адрес сервера ", 25, 83, 0, 0},
                  {IDC_COMBO_SRV_IP, u"ComboBox", u"127.0.0.1", 96, 82, 81, 0},
                  {IDC_TXT_SRV_STATE, u"Static", u"Соединение установлено", 25, 99, 151, 8},
                  {IDC_BTTN_CONNECT, u"Button", u"Подключиться к серверу", 25, 111, 151, 12},
                  {IDC_BTTN_SAVE_CONN, u"Button", u"Запомнить параметры соединения", 25, 125, 151, 12},
                  {IDC_BTTN_TEST_CONN, u"Button", u"Проверить соединение", 25, 150, 151, 12, false},
                  {IDC_CAPTION_DB, u"Static", u"Сервер БД", 25, 187, 0, 0},
                  {IDC_TXT_DB_STATE, u"Static", u"Соединение установлено", 25, 208, 151, 8},
                  {IDC_BTTN_CONNECT_DB, u"Button", u"Переподключиться к БД", 25, 220, 151, 12, false}});
  EXPECT_EQ(Dlg_Admin_Connection.GetDlgItem(IDC_CHECK_SRV_LOCAL)->SendMessage(BM_GETCHECK, 0, 0), BST_CHECKED);
}

// ---- the events monitor ----------------------------------------------------------------------

// The first row whose column col holds the text; -1 when none.
int FindRow(CListCtrl& l, int col, const std::u16string& text) {
  for (int i = 0; i < l.GetItemCount(); ++i)
    if (l.GetItemText(i, col) == text) return i;
  return -1;
}
std::u16string U16(const std::string& a) { return Utf16FromUtf8(a); }
std::u16string Sn(DWORD sn) { return U16(ms_format("%010u", sn)); }
std::u16string TypeTxt(DWORD type, DWORD g, DWORD t) { return GetEvntType(type, g, t)->Txt; }
std::string ReadAll(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The monitor on a real X server against the real Server with devices of every family at one
// entrance: the events raised on the simulators appear in all events and in the equipment
// state with their texts and colours, the passes in the pass view with the holder's name once
// the reload the passes asked for has run (the person got the card after the login), an
// unauthorised passage raises the popup with the card of the refused request; the journal of
// the day shows the stored rows and its CSV export equals the fixture.
// The darkest lightness on the face of a combo box (left of its arrow) in a picture of the
// top-level window `top`: a chosen text shows as dark ink, an empty face stays white.
int ComboInk(const QImage& img, HWND top, const cExComboBox& cb) {
  RECT m{}, r{};
  ::GetWindowRect(top, &m);
  ::GetWindowRect(cb.m_hWnd, &r);
  const double k = m.right > m.left ? static_cast<double>(img.width()) / (m.right - m.left) : 1.0;
  int darkest = 255;
  for (LONG x = r.left + Layout.EDIT_RAD; x < r.left + cb.m_cx - 32; ++x)
    for (LONG y = r.top + Layout.Edit_brd_len + 2; y < r.top + cb.m_cy - Layout.EDIT_SHADOW_LEN - 2; ++y) {
      const QPoint at(static_cast<int>((x - m.left) * k), static_cast<int>((y - m.top) * k));
      if (img.valid(at)) darkest = std::min(darkest, QColor(img.pixel(at)).lightness());
    }
  return darkest;
}

class MonitorOnX : public ClientE2E {};

TEST_F(MonitorOnX, LiveEventsPopupAndJournal) {
  demo::Devices devs;
  ASSERT_TRUE(devs.Start());
  sim::EthSim& eth = devs.eth;
  sim::PlxSim& plx = devs.plx;
  sim::ZrgSim& zrg = devs.zrg;
  sim::Mrvt1Sim& m1 = devs.m1;
  sim::Mrvt2Sim& m2 = devs.m2;

  // The installation: every device at the entrance; DEV_INFO as the hardware pages write it,
  // with the serial number the devices' events carry (the journal joins on it).
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  std::string err;
  ASSERT_TRUE(demo::Configure(devs, false, &err)) << err;
  DB_Disconnect();
  ASSERT_TRUE(StartServer());

  // The administrator's first login: the monitor's windows exist, the receiver runs.
  ASSERT_TRUE(OpenAndLogIn());
  ASSERT_TRUE(EvntThrdRunning());
  ASSERT_TRUE(EvntsAllPage.IsWindow() && WarningPopup.IsWindow());
  dlg_->OnBnClickedEvnts();
  ui_test::Pump(3);
  // The card's holder comes after the login: the pass view knows her only after a reload.
  ASSERT_TRUE(DB_Exe(Cp1251FromUtf8("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) VALUES "
                                    "(1, 0, 'Петрова', 'Анна', 'Сергеевна', 11259375, 1)").c_str()));
  ASSERT_TRUE(DB_Exe("INSERT INTO CARDS (ID_CARD, CREATED_T, ID_P) VALUES (11259375, 1767200000, 1)"));

  const DWORD t0 = 1767258000;  // 01.01.2026 12:00:00 MSK
  const DWORD card = 0x00ABCDEF, other = 0x00C0FFEE;
  eth.PushEvent(0, 1, evtest::CtrlEvnt(101, t0 + 1, 10, 1, other));  // QX card at the entry reader
  zrg.PushEvent(evtest::CtrlEvnt(301, t0 + 3, 7, 1, card));          // ZRG card at the entry reader
  m1.PushEvent(evtest::TermEvnt(401, T_MRVT_TIME{26, 1, 1, 12, 0, 4}, 3, 1, 0));  // terminal battery
  m2.PushEvent(evtest::TermEvnt(501, T_MRVT_TIME{26, 1, 1, 12, 0, 5}, 7, 3, card));  // terminal entry done
  plx.PushEvent(evtest::CtrlEvnt(201, t0 + 6, 6, 1, other));         // PLX card at the entry reader
  CListCtrl& all = EvntsAllPage.m_List_Evnts;
  CListCtrl& state = EvntsStatePage.m_List_Evnts;
  CListCtrl& pass = EvntsPassPage.m_List;
  const std::u16string zrgSn = Sn(zrg.SN()), plxSn = Sn(plx.SN());
  ASSERT_TRUE(WaitUntil([&] { return all.GetItemCount() >= 5 && pass.GetItemCount() >= 4; }, 60000))
      << all.GetItemCount() << " " << pass.GetItemCount();
  zrg.PushEvent(evtest::CtrlEvnt(302, t0 + 7, 8, 1, 0));   // the ZRG passage done
  plx.PushEvent(evtest::CtrlEvnt(202, t0 + 8, 10, 1, 0));  // the PLX passage refused
  ASSERT_TRUE(WaitUntil([&] { return all.GetItemCount() >= 7; }, 60000));

  // All events: each with its access point, event and group texts.
  const int zrgRow = FindRow(all, 4, u"запрос на вход");
  ASSERT_GE(zrgRow, 0);
  EXPECT_EQ(all.GetItemText(zrgRow, 2), u"Турникет ZRG");
  EXPECT_EQ(all.GetItemText(zrgRow, 3), u"11259375");
  EXPECT_EQ(all.GetItemText(zrgRow, 5), u"Считыватели");
  const int m1Row = FindRow(all, 2, u"Терминал 1");
  ASSERT_GE(m1Row, 0);
  EXPECT_EQ(all.GetItemText(m1Row, 4), TypeTxt(5, 3, 1));
  EXPECT_EQ(all.GetItemData(m1Row), DWORD_PTR(Layout.clr_HW_Err_bck));
  const int refused = FindRow(all, 4, TypeTxt(3, 10, 1));
  ASSERT_GE(refused, 0);
  EXPECT_EQ(all.GetItemData(refused), DWORD_PTR(Layout.clr_NA_Pass_bck));
  // Equipment state: the terminal's battery.
  ASSERT_EQ(state.GetItemCount(), 1);
  EXPECT_EQ(state.GetItemText(0, 2), u"Терминал 1");
  // Passes: the ZRG row completed, named after the reload; the PLX row refused.
  const int zrgPass = FindRow(pass, 1, u"Турникет ZRG");
  ASSERT_GE(zrgPass, 0);
  EXPECT_EQ(pass.GetItemText(zrgPass, 4), u"запрос на вход");
  EXPECT_EQ(pass.GetItemText(zrgPass, 5), u"вход");
  EXPECT_TRUE(WaitUntil([&] { return pass.GetItemText(zrgPass, 3) == u"Петрова А.С."; }, 10000))
      << Utf8FromUtf16(pass.GetItemText(zrgPass, 3));
  const int m2Pass = FindRow(pass, 1, u"Терминал 2");
  ASSERT_GE(m2Pass, 0);
  EXPECT_EQ(pass.GetItemText(m2Pass, 4), u"запрос на вход");
  EXPECT_EQ(pass.GetItemText(m2Pass, 5), u"вход");
  const int plxPass = FindRow(pass, 1, u"Турникет PLX");
  ASSERT_GE(plxPass, 0);
  EXPECT_EQ(pass.GetItemText(plxPass, 5), u"доступ запрещен");
  EXPECT_EQ(pass.GetItemData(plxPass), DWORD_PTR(PASS_ROW_REFUSED));
  // The popup: the refused passage with the request's card.
  EXPECT_TRUE(WarningPopup.IsWindowVisible());
  EXPECT_EQ(WarningPopup.GetDlgItem(IDC_WARN_EVNT)->GetWindowTextW(), u"Несанкционированный проход");
  EXPECT_EQ(WarningPopup.GetDlgItem(IDC_WARN_CARD)->GetWindowTextW(), U16(std::to_string(other)));
  EXPECT_EQ(WarningPopup.GetDlgItem(IDC_WARN_AP)->GetWindowTextW(), u"Турникет PLX");

  ui_test::Pump(5);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_events_monitor");
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_EvntMonitor.m_hWnd, IDD_DLG_EVNT_MONITOR), "") << ui_test::DumpWindowTree(Dlg_EvntMonitor.m_hWnd);
  ui_test::ShotOnX(WarningPopup.m_hWnd, "wardesk_warning_popup");
  ui_test::Click(EvntMonitorBttns[1].Bttn.m_hWnd);
  ui_test::Pump(3);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_pass_control");

  // The journal of that day: the stored rows; its export equals the fixture.
  ui_test::Click(EvntMonitorBttns[3].Bttn.m_hWnd);
  cDlg_Evnts_Journal& j = EvntsJournalPage;
  j.GetDlgItem(IDC_JOURNAL_DAY)->SetWindowText(u"1.1.2026");
  j.m_Selector.SetCurSel(JOURNAL_ALL);
  j.OnBnClickedButtonShow();
  EXPECT_EQ(j.m_List.GetItemCount(), 7) << "every stored event, no unanswered polls";
  ui_test::Pump(3);
  const QImage journalShot = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_events_journal");
  EXPECT_EQ(ui_test::TemplateMismatches(j.m_hWnd, IDD_DLG_EVNTS_JOURNAL), "") << ui_test::DumpWindowTree(j.m_hWnd);
  EXPECT_LT(ComboInk(journalShot, dlg_->m_hWnd, j.m_Selector), 100) << "the view's name on the selector";
  // On the 1280 x 1024 screen every control within the page (the export button too), every
  // label and button text and every cell's number whole.
  ExpectUnclipped(dlg_->m_hWnd, j);
  EXPECT_EQ(ui_test::CutTexts(j.m_hWnd), "");
  EXPECT_EQ(CutBttnTexts(j, {IDC_JOURNAL_PREV, IDC_JOURNAL_NEXT, IDC_JOURNAL_SHOW}), "");
  EXPECT_EQ(CutCells(j.m_List), "");
  const std::string csv = work_ + "journal.csv";
  ASSERT_TRUE(j.ExportTo(U16(csv)));
  EXPECT_EQ(ReadAll(csv), ReadAll(std::string(VESTRAL_FIXTURES) + "/journal_e2e.csv"));
  j.m_Selector.SetCurSel(JOURNAL_PASS);
  const std::string csvPass = work_ + "journal_pass.csv";
  ASSERT_TRUE(j.ExportTo(U16(csvPass)));
  EXPECT_EQ(ReadAll(csvPass), ReadAll(std::string(VESTRAL_FIXTURES) + "/journal_e2e_pass.csv"));
}

// ---- the settings pages on X ------------------------------------------------------------------

// The settings bar's pages and the help viewer on a real X server against the real Server, the
// shell's work folder being the installation's: the administrator adds a user on " Пользователи
// системы ", the overlap rules exported from " Общие настройки " equal the default set byte for
// byte, " Выгрузка логов " packs today's logs (Server's among them) under "_Vestral_/", the help
// viewer shows the pass zones' help formatted, and the new user logs in with the rights given.
// Each page against its control table, each with a screenshot.
class SettingsOnX : public ClientE2E {
 protected:
  void SetUp() override {
    ClientE2E::SetUp();
    if (HasFatalFailure()) return;
    std::strcpy(WorkDir, work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(work_.size());
    // The help texts as the installation delivers them.
    fs::create_directories(work_ + "Data/Help");
    for (const char* f : {"Help1.rtf", "Help2.rtf", "Help3.rtf"})
      fs::copy_file(ui::ProgramDir() + "Data/Help/" + f, work_ + "Data/Help/" + f,
                    fs::copy_options::overwrite_existing);
  }
  void TearDown() override {
    CloseCurrentPages();
    ClientE2E::TearDown();
    SetFileNameDlgHooks(nullptr, nullptr);
    WorkDir[0] = '\0';
    WorkDir_len = 0;
  }
  void CloseCurrentPages() {
    if (dlg_ && dlg_->IsWindow()) dlg_->CloseCurrPage();
  }
  // The next file dialogs choose this path.
  static void SaveAs(const std::string& path) {
    g_Path = path;
    SetFileNameDlgHooks(
        [](const FILE_NAME_DLG_RQST&, std::u16string* out, DWORD* err) {
          *out = Utf16FromUtf8(g_Path);
          *err = 0;
          return true;
        },
        nullptr);
  }
  static void Tab(int i) {
    ui_test::Click(AdminMenuBttns[i].Bttn.m_hWnd);
    ui_test::Pump(3);
  }
  static int Pixels(const QImage& img, const std::function<bool(const QColor&)>& f) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) n += f(img.pixelColor(x, y)) ? 1 : 0;
    return n;
  }
  static inline std::string g_Path;
};

TEST_F(SettingsOnX, UsersRulesLogsHelpAndTheNewUsersLogin) {
  ASSERT_TRUE(StartServer());
  std::function<void(CDialog*)> login = [&](CDialog* d) {
    if (auto* dl = dynamic_cast<cDlg_Login*>(d)) {
      dl->m_EditPass.SetWindowText(u"Adm-2026");
      dl->OnBnClickedButtonLogin();
      return;
    }
    d->EndDialog(IDOK);
    ui_test::OnNextModal(login);
  };
  ui_test::OnNextModal(login);
  dlg_ = new cDlg_Appl();
  ASSERT_TRUE(dlg_->Create(IDD_APPL_DIALOG, nullptr));
  ui::SetMainWnd(dlg_);
  dlg_->ShowWindow(SW_SHOW);
  ASSERT_TRUE(WaitUntil([] { return CurrUser.AccessCnt > 0 && PrgState != 1; }, 90000));
  ASSERT_EQ(CurrUser.Access[ACCESS_ADMIN], 1);
  ui_test::ResetModals();
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ui_test::Click(dlg_->GetDlgItem(IDC_BTTN_ADMIN)->m_hWnd);
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_Admin.IsWindow());

  // System users: a new user with the events monitor and the deviations.
  Tab(1);
  cDlg_Admin_SW_Users& users = Dlg_Admin_SW_Users;
  ASSERT_TRUE(users.IsWindow() && users.IsWindowVisible());
  admintest::ExpectControls(users.m_hWnd, admintest::kSwUsersCtrls);
  EXPECT_EQ(users.m_List.GetCount(), 1);  // the administrator of the first run
  ui_test::Click(users.m_BttnAdd.m_hWnd);
  users.m_EditLogin.SetWindowText(u"Оператор");
  users.m_EditPass.SetWindowText(u"Op-2026");
  for (int right : {ACCESS_EVNTS, ACCESS_WTD_EDIT})
    ui_test::Click(users.GetDlgItem(static_cast<int>(RightBoxIds[right]))->m_hWnd);
  ui_test::Click(users.m_BttnSave.m_hWnd);
  EXPECT_TRUE(boxes.Records().empty()) << Utf8FromUtf16(boxes.Records().empty() ? u"" : boxes.Records()[0].text);
  EXPECT_EQ(Cells(Cp1251FromUtf8("SELECT ACCESS FROM SW_USERS WHERE LOGIN = 'Оператор'")),
            std::vector<std::string>{"0010010"});
  EXPECT_EQ(users.m_List.GetCount(), 2);
  EXPECT_EQ(users.m_EditPass.GetWindowTextW(), u"");
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_sw_users");
  EXPECT_EQ(ui_test::TemplateMismatches(users.m_hWnd, IDD_DLG_ADMIN_SW_USERS), "") << ui_test::DumpWindowTree(users.m_hWnd);

  // General settings: the rules exported equal the default set.
  Tab(3);
  cDlg_Admin_SW_Settings& settings = Dlg_Admin_SW_Settings;
  ASSERT_TRUE(settings.IsWindow() && settings.IsWindowVisible());
  EXPECT_FALSE(users.IsWindow());
  admintest::ExpectControls(settings.m_hWnd, admintest::kSwSettingsCtrls);
  admintest::ExpectLabels(settings.m_hWnd, admintest::kSwSettingsLabels);
  SaveAs(work_ + "rules.json");
  ui_test::Click(settings.m_BttnExport.m_hWnd);
  EXPECT_EQ(ReadAll(work_ + "rules.json"), ReadAll(std::string(VESTRAL_FIXTURES) + "/wtd_rules_default.json"));
  ASSERT_FALSE(boxes.Records().empty());
  EXPECT_EQ(boxes.Records().back().text, u"Правила пересечения выгружены.");
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_sw_settings");
  EXPECT_EQ(ui_test::TemplateMismatches(settings.m_hWnd, IDD_DLG_ADMIN_SW_SETTINGS), "") << ui_test::DumpWindowTree(settings.m_hWnd);

  // Log export: the logs of today, Server's among them.
  Tab(2);
  cDlg_Admin_FeedBack& feedback = Dlg_Admin_FeedBack;
  ASSERT_TRUE(feedback.IsWindow() && feedback.IsWindowVisible());
  admintest::ExpectControls(feedback.m_hWnd, admintest::kFeedBackCtrls);
  admintest::ExpectLabels(feedback.m_hWnd, admintest::kFeedBackLabels);
  std::vector<std::string> today{"_Vestral_/"};
  const std::time_t now = std::time(nullptr);
  std::tm day{};
  localtime_r(&now, &day);
  for (const auto& e : fs::directory_iterator(work_ + "Log")) {
    if (!e.is_regular_file()) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) != 0) continue;
    std::tm lt{};
    localtime_r(&st.st_mtime, &lt);
    if (lt.tm_yday == day.tm_yday && lt.tm_year == day.tm_year)
      today.push_back("_Vestral_/" + e.path().filename().string());
  }
  std::sort(today.begin(), today.end());
  ASSERT_TRUE(std::any_of(today.begin(), today.end(), [](const std::string& n) {
    return n.rfind("_Vestral_/Server", 0) == 0;
  })) << today.size();
  const std::size_t before = boxes.Records().size();
  SaveAs(work_ + "logs.ZIP");
  ui_test::Click(feedback.m_BttnSave.m_hWnd);
  EXPECT_EQ(boxes.Records().size(), before);
  EXPECT_EQ(admintest::ZipEntries(work_ + "logs.zip"), today);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_log_export");
  EXPECT_EQ(ui_test::TemplateMismatches(feedback.m_hWnd, IDD_DLG_ADMIN_FEEDBACK), "") << ui_test::DumpWindowTree(feedback.m_hWnd);

  // The help of the pass zones, formatted: the titles in blue, the warning in red.
  std::string rtf = ReadAll(work_ + "Data/Help/Help2.rtf");
  ui::RTF_DOCUMENT doc;
  ASSERT_TRUE(ui::RtfRead(rtf, &doc));
  std::u16string shown;
  bool bold = false;
  int title = 0, red = 0;
  ui_test::OnNextModal([&](CDialog* d) {
    admintest::ExpectControls(d->m_hWnd, admintest::kHelpCtrls);
    EXPECT_EQ(d->GetWindowTextW(), u" Информация ");
    CWnd* edit = d->GetDlgItem(IDC_HELP_TEXT);
    auto* te = edit ? qobject_cast<QTextEdit*>(ui::State(edit->m_hWnd)->widget.data()) : nullptr;
    if (!te) {
      d->EndDialog(IDABORT);
      return;
    }
    shown = edit->GetWindowTextW();
    QTextCursor c(te->document());
    c.setPosition(1);
    bold = c.charFormat().fontWeight() == QFont::Bold;
    const QImage shot = ui_test::ShotOnX(d->m_hWnd, "wardesk_help_pass_zones");
    title = Pixels(shot, [](const QColor& p) {
      return p.red() < 80 && p.green() > 50 && p.green() < 110 && p.blue() > 90 && p.blue() < 160;
    });
    red = Pixels(shot, [](const QColor& p) { return p.red() > 150 && p.green() < 60 && p.blue() < 60; });
    d->EndDialog(IDOK);
  });
  cDlg_Help help(dlg_);
  help.m_nHelp = HELP_PZ;
  EXPECT_EQ(help.DoModal(), IDOK);
  EXPECT_EQ(shown, ui::RtfPlainText(doc));
  EXPECT_TRUE(bold);
  EXPECT_GT(title, 50);
  EXPECT_GT(red, 50);

  // The new user logs in with the rights given: the events monitor, no settings of the system.
  ui_test::OnNextModal([](CDialog* d) { d->EndDialog(IDOK); });  // "сменить пользователя?"
  ui_test::OnNextModal(cltest::LoginAs(u"Оператор", u"Op-2026"));
  ui_test::Click(dlg_->GetDlgItem(IDC_BTTN_LOGIN)->m_hWnd);
  ui_test::Pump(3);
  EXPECT_EQ(std::string(CurrUser.Login), Cp1251FromUtf8("Оператор"));
  EXPECT_EQ(std::vector<int>(CurrUser.Access, CurrUser.Access + 7), (std::vector<int>{0, 0, 1, 0, 0, 1, 0}));
  EXPECT_TRUE(dlg_->GetDlgItem(IDC_BTTN_EVNTS)->IsWindowVisible());
  for (UINT id : {IDC_BTTN_HW_CNFG, IDC_BTTN_PAC, IDC_BTTN_MRV, IDC_BTTN_HW_CNTRL})
    EXPECT_FALSE(dlg_->GetDlgItem(static_cast<int>(id))->IsWindowVisible()) << id;
  EXPECT_EQ(dlg_->m_BttnLogin.GetWindowTextW(), u"Оператор");
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_new_user");
}

// ---- the working-time section --------------------------------------------------------------

// The working-time bar on a real X server against the real Server with an MRVT2 terminal at
// the entrance: the bar opens on the reports with the parameters beside the tree; the
// holidays saved are offered to a new schedule, which is saved, attached to departments and
// then held by Server (the terminal's registration of the department's person gets a
// verdict under it, none before); the report selection fills the journal's input for the
// three scopes; every page's picture has content.
class WorkingTimeOnX : public ClientE2E {
 protected:
  // The picture of the main window, the page's part of it checked for content.
  void PageShot(cDlg_Form& page, const std::string& name) {
    ui_test::Pump(3);
    const QImage img = ui_test::ShotOnX(dlg_->m_hWnd, name);
    RECT m, r;
    dlg_->GetWindowRect(&m);
    page.GetWindowRect(&r);
    const double k = m.right > m.left ? static_cast<double>(img.width()) / (m.right - m.left) : 1.0;
    const QRect part(static_cast<int>((r.left - m.left) * k), static_cast<int>((r.top - m.top) * k),
                     static_cast<int>((r.right - r.left) * k), static_cast<int>((r.bottom - r.top) * k));
    EXPECT_FALSE(ui_test::IsBlank(img.copy(part))) << name;
  }
  void Bar(int row) {
    ui_test::Click(MRV_MenuBttns[row].Bttn.m_hWnd);
    ui_test::Pump(2);
  }
  void Click(CWnd& dlg, UINT id) {
    ui_test::Click(dlg.GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(2);
  }
  // The summary of every department over the period, from the report page.
  void BuildSummary(const char16_t* from, const char16_t* to) {
    ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_PG_P);
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_START, from);
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_END, to);
    Click(Dlg_WTR_Params, IDC_WTR_TOTAL);
    Click(Dlg_WTR_Params, IDC_WTR_SCOPE_ALL);
    Click(Dlg_WTR_Params, IDC_WTR_CREATE);
    ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_Journal);
    ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_TOTAL);
  }
  std::string Logs() {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Log", ec)) all += Utf8FromCp1251(ReadAll(e.path().string()));
    return all;
  }
  bool Logged(const std::string& s) { return Logs().find(s) != std::string::npos; }
  static T_ELEM_PG* PG(DWORD id) {
    for (auto* p = static_cast<T_ELEM_PG*>(PG_Tree.GetFirst()); p;
         p = static_cast<T_ELEM_PG*>(static_cast<LIST_ELEM*>(p->pNE)))
      if (p->Data.Id == id) return p;
    return nullptr;
  }
  static std::vector<DWORD> ReportIds() {
    std::vector<DWORD> ids;
    for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE) ids.push_back(static_cast<T_ELEM_P_MRV*>(e)->Data.Id_P);
    return ids;
  }
  static bool TerminalGotVerdict(const sim::Mrvt2Sim& m2) {
    for (const auto& r : m2.Requests())
      if (r.Cmd1 == 0x0f) return true;
    return false;
  }
  static std::u16string& NextFile() {
    static std::u16string f;
    return f;
  }
  static bool PickFile(const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD* err) {
    *err = 0;
    *path = NextFile();
    return !path->empty();
  }
  void Report(const char16_t* start, UINT scope) {
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_START, start);
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_END, u"");
    Click(Dlg_WTR_Params, scope);
    Click(Dlg_WTR_Params, IDC_WTR_CREATE);
  }
};

// The personnel bar on a real X server against the real Server, with the PLX controller and
// the MRVT2 terminal of the entrance that group 10 may pass and Tipscan with the scanner
// stand-in: a new person saved with a card above the signed range (the card in both
// devices' stores, the STAFF and CARDS rows), found by the card and by the surname typed in
// lower case, a photo from the PNG fixture stored (the blob as the picture's bytes), a
// fingerprint enrolled and registered (its template on the terminal, ID_FP set), the person
// card's picture checked, and the person dismissed (the card off both devices, its history
// row closed with reason 4, ACTIVE 0).
class PersonnelOnX : public WorkingTimeOnX {
 protected:
  static std::u16string& NextFile() {
    static std::u16string f;
    return f;
  }
  static bool PickFile(const FILE_NAME_DLG_RQST&, std::u16string* path, DWORD* err) {
    *err = 0;
    *path = NextFile();
    return !path->empty();
  }
  // The search typed into the bar and started with its button; the first hit chosen.
  void FindAndChoose(const char16_t* text) {
    Dlg_PAC.m_edit_Find.SetWindowText(text);
    Click(Dlg_PAC, IDC_PAC_FIND);
    ASSERT_TRUE(AdjLB_FindPersone.m_hWnd && AdjLB_FindPersone.IsWindowVisible())
        << Utf8FromUtf16(text) << " " << (AdjLB_FindPersone.m_hWnd != 0) << " hits " << ListFindPersone.GetCnt();
    ASSERT_EQ(AdjLB_FindPersone.GetCount(), 1) << Utf8FromUtf16(text);
    ui_test::DoubleClick(AdjLB_FindPersone.m_hWnd, 10, AdjLB_FindPersone.GetItemHeight(0) / 2);
    ui_test::Pump(2);
  }
  std::u16string Ed(int id) { return Dlg_Persone.GetDlgItem(id)->GetWindowTextW(); }
};

// The fixture's picture: four coloured quarters and a dark diagonal, as B G R rows.
std::string FixturePhotoBytes() {
  std::string v;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 300; ++x) {
      std::array<int, 3> c = x < 150 ? (y < 200 ? std::array<int, 3>{200, 30, 40} : std::array<int, 3>{20, 160, 60})
                                     : (y < 200 ? std::array<int, 3>{30, 40, 210} : std::array<int, 3>{240, 200, 10});
      if (x == y) c = {5, 5, 5};
      v += {static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0])};
    }
  return v;
}

bool ReadPhoto(isc_blob_handle* blob, void* user, std::int32_t len) {
  auto* out = static_cast<std::string*>(user);
  out->assign(static_cast<std::size_t>(len), '\0');
  ISC_STATUS_ARRAY st{};
  std::size_t done = 0;
  while (done < out->size()) {
    unsigned short got = 0;
    const auto ask = static_cast<unsigned short>(std::min<std::size_t>(65535, out->size() - done));
    const ISC_STATUS rc = isc_get_segment(st, blob, &got, ask, out->data() + done);
    done += got;
    if (rc == isc_segstr_eof || (rc != 0 && rc != isc_segment) || got == 0) break;
  }
  out->resize(done);
  return true;
}

TEST_F(PersonnelOnX, NewPersonSearchPhotoFingerprintAndDismissal) {
  for (UINT res : {184u, 186u, 233u, 245u, 248u})
    ui::RegisterImageResource(res, work_ + "Client/Img/res_" + std::to_string(res) + ".png");
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartServer());

  // Tipscan as the workstation starts it, the scanner stand-in enrolling one finger.
  std::ofstream(work_ + "Client/scanner.json")
      << R"({"_format": "vestral-scanner-1", "backend": "sim", "sim": {"attempts": [{"wait": 2, "hold": 2},)"
      << R"( {"wait": 2, "hold": 2}, {"wait": 2, "hold": 2}], "enrol": [{"result": 0, "bytes": "5AA5C33C0FF0"}]}})";
  const std::string savedWork(WorkDir, static_cast<std::size_t>(WorkDir_len));
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", work_.c_str());
  WorkDir_len = static_cast<std::int32_t>(work_.size());
  clCnfg.UseFP = 1;
  FP_EX_DATA* ex = ClientFP_ExData();
  ASSERT_NE(ex, nullptr);
  ex->isRun = 0;
  InitThrdFunct(0);
  clCnfg.ServerIP = srvtest::Loop(1);
  ASSERT_TRUE(WaitUntil([&] { return ex->isRun == 1; }, 30000)) << "Tipscan is not ready";

  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  SetFileNameDlgHooks(&PersonnelOnX::PickFile, nullptr);
  // Person 1 was inserted with its ID: new ones are numbered after it.
  ASSERT_TRUE(DB_Exe("ALTER TABLE STAFF ALTER ID RESTART WITH 100"));

  // The bar opens the departments and persons page; group 10 chosen, a new person typed.
  dlg_->OnBnClickedPAC();
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_PAC.IsWindowVisible());
  ASSERT_TRUE(Dlg_PG_P.IsWindowVisible());
  ASSERT_TRUE(Dlg_Persone.IsWindowVisible());
  Dlg_PG_P.m_tree_PG.SelectItem(PG(kGroup)->TreeItemData.hItem);
  ui_test::Pump(2);
  ASSERT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 1);
  Click(Dlg_Persone, IDC_P_NEW);
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Новый сотрудник");
  Dlg_Persone.SetDlgItemTextW(IDC_P_SURNAME, u"Орлова");
  Dlg_Persone.SetDlgItemTextW(IDC_P_NAME, u"Вера");
  Dlg_Persone.SetDlgItemTextW(IDC_P_PATRONYMIC, u"Павловна");
  const DWORD card = 3000000001u;
  Dlg_Persone.GetDlgItem(IDC_P_CARD)->SetFocus();
  ui_test::Type(Dlg_Persone.GetDlgItem(IDC_P_CARD)->m_hWnd, u"30x00000001");  // digits only
  ASSERT_EQ(Ed(IDC_P_CARD), u"3000000001");
  Click(Dlg_Persone, IDC_P_SAVE);
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text) << " / " << Utf8FromUtf16(b.hint);
  const std::vector<std::string> ids = Cells(Cp1251FromUtf8("SELECT ID FROM STAFF WHERE SURNAME='Орлова'"));
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = ids[0];
  const std::string image = std::to_string(static_cast<std::int32_t>(card));
  EXPECT_TRUE(plx.HasCard(CardBytes(card)));
  EXPECT_TRUE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT ID_CARD || ' ' || ID_GROUP || ' ' || ACTIVE || ' ' || CARD_ASSIGN_BY || ' ' || CREATED_BY "
                  "FROM STAFF WHERE ID=" + id),
            std::vector<std::string>{image + " 10 1 " + std::to_string(CurrUserID) + " " + std::to_string(CurrUserID)});
  EXPECT_EQ(Cells("SELECT ID_CARD || ' ' || ID_PG || ' ' || CREATED_BY FROM CARDS WHERE DEL_T IS NULL AND ID_P=" + id),
            std::vector<std::string>{image + " 10 " + std::to_string(CurrUserID)});
  EXPECT_EQ(Cells("SELECT COUNT(*) FROM CARDS c JOIN STAFF s ON s.ID=c.ID_P AND s.CARD_ASSIGN_T=c.CREATED_T WHERE s.ID=" + id),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 2);

  // Found by the card and by the surname; the hit is shown in the editor.
  for (const char16_t* text : {u"3000000001", u"орл"}) {
    SCOPED_TRACE(Utf8FromUtf16(text));
    Dlg_PG_P.m_tree_PG.SelectItem(PG(kGroup)->TreeItemData.hItem);
    Dlg_PG_P.m_lb_Persones.SetCurSel(0);
    Dlg_PG_P.OnSelPersone();
    ASSERT_EQ(Ed(IDC_P_SURNAME), u"Petrova");
    FindAndChoose(text);
    ASSERT_NE(Dlg_PG_P.m_pPE, nullptr);
    EXPECT_EQ(std::to_string(U32Of(Dlg_PG_P.m_pPE->F(STAFF_ID))), id);
    EXPECT_EQ(Ed(IDC_P_SURNAME), u"Орлова");
    EXPECT_EQ(Ed(IDC_P_CARD), u"3000000001");
  }

  // The photo from the PNG fixture, by a click on the picture; stored by the save.
  NextFile() = Utf16FromUtf8(std::string(VESTRAL_FIXTURES) + "/persone_photo.png");
  Click(Dlg_Persone, IDC_P_PHOTO);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 2);
  Click(Dlg_Persone, IDC_P_SAVE);
  EXPECT_EQ(Dlg_Persone.m_ImgState, 1);
  std::string blob;
  ASSERT_TRUE(DB_ReadBlob("STAFF", "PHOTO", std::stoi(id), ReadPhoto, &blob, 360000 + 100));
  EXPECT_EQ(blob.size(), 360000u);
  EXPECT_TRUE(blob == FixturePhotoBytes()) << "the stored picture differs from the fixture's pixels";

  // A fingerprint through Tipscan and the scanner stand-in; registered by the save.
  ASSERT_TRUE(Dlg_Persone.GetDlgItem(IDC_P_ADD_FP)->IsWindowVisible());
  ui_test::OnNextModal([](CDialog*) {});  // the capture dialog runs until Tipscan's result
  Click(Dlg_Persone, IDC_P_ADD_FP);
  ASSERT_EQ(Ed(IDC_P_FP), u"получен");
  Click(Dlg_Persone, IDC_P_SAVE);
  const std::vector<std::string> fp = Cells("SELECT ID_FP FROM STAFF WHERE ID=" + id);
  ASSERT_EQ(fp.size(), 1u);
  const int slot = std::stoi(fp[0]);
  ASSERT_GT(slot, 0);
  EXPECT_TRUE(m2.HasRecord(static_cast<std::uint16_t>(slot)));
  const auto rec = m2.Record(static_cast<std::uint16_t>(slot));
  const std::uint8_t unit[] = {0x5A, 0xA5, 0xC3, 0x3C, 0x0F, 0xF0};
  ASSERT_GE(rec.size(), 12u);
  int matched = 0;
  for (std::size_t i = 0; i + sizeof unit <= rec.size(); ++i)
    if (std::equal(unit, unit + sizeof unit, rec.begin() + static_cast<std::ptrdiff_t>(i))) ++matched;
  EXPECT_GT(matched, 10) << "the terminal holds the enrolled template";
  EXPECT_EQ(Ed(IDC_P_FP), Utf16FromUtf8(fp[0]));
  PageShot(Dlg_P_Info, "wardesk_person_card");
  ExpectUnclipped(dlg_->m_hWnd, Dlg_PAC);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_PG_P);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_P_Info);
  Click(Dlg_P_Info, IDC_P_INFO_ADD);
  ASSERT_TRUE(Dlg_P_AddInfo.IsWindowVisible());
  PageShot(Dlg_P_Info, "wardesk_person_additional_data");
  ExpectUnclipped(dlg_->m_hWnd, Dlg_P_Info);
  Click(Dlg_P_Info, IDC_P_INFO_MAIN);
  ASSERT_TRUE(Dlg_Persone.IsWindowVisible());
  PageShot(Dlg_PG_P, "wardesk_departments_persons");

  // Dismissed: the card off both devices, its history closed with reason 4, ACTIVE 0.
  Dlg_Persone.m_cb_Reason.SetCurSel(1);
  ui_test::Pump(3);
  const QImage reasonShot = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_person_removal_reason");
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_Persone.m_hWnd, IDD_DLG_PERSONE), "") << ui_test::DumpWindowTree(Dlg_Persone.m_hWnd);
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_PG_P.m_hWnd, IDD_DLG_PG_P), "") << ui_test::DumpWindowTree(Dlg_PG_P.m_hWnd);
  EXPECT_LT(ComboInk(reasonShot, dlg_->m_hWnd, Dlg_Persone.m_cb_Reason), 100) << "the chosen reason on its combo";
  Click(Dlg_Persone, IDC_P_DEL_CARD);
  EXPECT_FALSE(plx.HasCard(CardBytes(card)));
  EXPECT_FALSE(m2.HasCard(CardBytes(card)));
  EXPECT_EQ(Cells("SELECT COALESCE(ID_CARD, 0) || ' ' || ACTIVE FROM STAFF WHERE ID=" + id), std::vector<std::string>{"0 0"});
  EXPECT_EQ(Cells("SELECT DEL_REASON || ' ' || DEL_BY FROM CARDS WHERE DEL_T > 0 AND ID_P=" + id),
            std::vector<std::string>{"4 " + std::to_string(CurrUserID)});
  EXPECT_EQ(Ed(IDC_P_STATUS), u"Уволен");
  ASSERT_EQ(boxes.Records().size(), 1u) << "the removal's question only";
  EXPECT_EQ(boxes.Records()[0].text, u"Вы действительно хотите удалить карту?");
  PageShot(Dlg_P_Info, "wardesk_person_dismissed");

  SetFileNameDlgHooks(nullptr, nullptr);
  StopTipscan();
  WaitUntil([] { return !hTipscan || WaitForSingleObject(hTipscan, 0) == WAIT_OBJECT_0; }, 20000);
  ReapTipscan();
  clCnfg.UseFP = 0;
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", savedWork.c_str());
  WorkDir_len = static_cast<std::int32_t>(savedWork.size());
}

TEST_F(WorkingTimeOnX, SchedulesHolidaysAndReports) {
  // The pictures of the section's buttons, as the installed program registers them.
  for (UINT res : {231u, 233u, 245u, 276u})
    ui::RegisterImageResource(res, work_ + "Client/Img/res_" + std::to_string(res) + ".png");
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  // Group 10 with Склад (11) under it, Охрана (12) and Архив (13); a person in each, the
  // first with a card; every group has working-time objects.
  const DWORD card = 0x00A1B2C3;
  ASSERT_TRUE(DB_Connect());
  for (const char* sql : {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (11, 10, 'Склад', 0, 0)",
                          "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (12, 0, 'Охрана', 0, 0)",
                          "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (13, 0, 'Архив', 0, 0)",
                          "UPDATE STAFF SET NAME='Анна', ID_CARD=10597059 WHERE ID=1",
                          "INSERT INTO CARDS (ID_P, ID_PG, ID_CARD, CREATED_T) VALUES (1, 10, 10597059, 1767200000)",
                          "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (2, 11, 'Иванов', 'Олег', 1)",
                          "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (3, 12, 'Орлов', 'Юрий', 1)",
                          "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ACTIVE) VALUES (4, 13, 'Белов', 'Ян', 1)"})
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  ASSERT_EQ(card, 10597059u);
  for (std::int32_t id : {10, 11, 12, 13}) {
    T_ELEM_PG pg;
    std::strcpy(pg.Data.MRV_Objs, "1");
    pg.Data.MRV_ObjsLen = 1;
    ASSERT_TRUE(DB_WritedBlob("PG", "MRV_OBJS", id, WritePG_MRV_Data, &pg, 0));
  }
  DB_Disconnect();
  ASSERT_TRUE(StartServer());

  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);

  // Before any schedule the terminal's registration of the person gets no verdict.
  m2.PushEvent(evtest::TermEvnt(601, T_MRVT_TIME{26, 1, 12, 9, 0, 0}, 7, 3, card));
  ASSERT_TRUE(WaitUntil([&] { return Logged("Card: 10597059   WRS: -"); }, 60000)) << Logs();
  EXPECT_FALSE(TerminalGotVerdict(m2));

  // The bar opens on "Отчёты" with the report parameters beside the tree.
  dlg_->OnBnClickedMRV();
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_MRV.IsWindowVisible());
  EXPECT_EQ(MRV_MenuBttns[0].Bttn.GetCheck(), BST_CHECKED);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(MRV_MenuBttns[i].Bttn.IsWindowVisible()) << i;
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_PG_P);
  ASSERT_TRUE(Dlg_WTR_Params.IsWindowVisible());
  RECT page, params;
  Dlg_WT_PG_P.GetWindowRect(&page);
  Dlg_WTR_Params.GetWindowRect(&params);
  EXPECT_GE(params.left, page.right);
  PageShot(Dlg_WT_PG_P, "wardesk_wt_reports");
  PageShot(Dlg_WTR_Params, "wardesk_wt_report_params");

  // Holidays: 7 January saved.
  Bar(4);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_Holidays);
  WT_ShowPickerDate(Dlg_Holidays.m_Picker[0], 1767733200);  // 07.01.2026 MSK
  EXPECT_EQ(Dlg_Holidays.m_Picker[0].GetWindowTextW(), u"07.01.2026");
  Click(Dlg_Holidays, IDC_BTTN_HD_SAVE);
  PageShot(Dlg_Holidays, "wardesk_wt_holidays");

  // A new schedule: the saved holiday is offered; saved, Server is told.
  Bar(2);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_PG_Schedule_Tree);
  cDlg_WT_PG_Schedule& ed = Dlg_WT_PG_Schedule;
  ASSERT_TRUE(ed.IsWindowVisible());
  Click(ed, IDC_WT_BTTN_NEW);
  EXPECT_EQ(ed.m_Picker[0].GetWindowTextW(), u"07.01.2026") << "the holidays are offered";
  ed.SetDlgItemTextW(IDC_WT_NAME, u"Пятидневка");
  ed.SetDlgItemTextW(static_cast<int>(WT_Week[0].Start), u"09:00");
  ed.SetDlgItemTextW(static_cast<int>(WT_Week[0].End), u"18:00");
  Click(ed, IDC_WT_BTTN_SAVE);
  const std::vector<std::string> ids = Cells(Cp1251FromUtf8("SELECT ID FROM WT WHERE NAME='Пятидневка'"));
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = ids[0];
  EXPECT_TRUE(WaitUntil([&] { return Logged("MSSG_TYPE_UPDATE_WT_DATA: " + id + " "); }, 30000));
  // Attached to Офис, Склад and Архив.
  cExTree& tree = Dlg_WT_PG_Schedule_Tree.m_tree;
  for (DWORD g : {10u, 11u, 13u}) {
    tree.SelectItem(PG(g)->TreeItemData.hItem);
    ui_test::Pump(1);
    Click(Dlg_WT_PG_Schedule_Tree, IDC_WT_BTTN_ATTACH);
    EXPECT_EQ(Cells("SELECT ID_WT_SCHEDULE FROM PG WHERE ID=" + std::to_string(g)), std::vector<std::string>{id});
  }
  EXPECT_EQ(tree.GetItemText(tree.GetChildItem(PG(10)->TreeItemData.hItem)), u"Пятидневка");
  PageShot(Dlg_WT_PG_Schedule_Tree, "wardesk_wt_schedule_tree");
  PageShot(ed, "wardesk_wt_schedule_editor");
  EXPECT_EQ(ui_test::TemplateMismatches(ed.m_hWnd, IDD_DLG_WT_PG_SCHEDULE), "") << ui_test::DumpWindowTree(ed.m_hWnd);
  // Every label whole; the week's headings clear of the neighbours that overlap their ends.
  EXPECT_EQ(ui_test::CutTexts(ed.m_hWnd), "");
  for (const ui_test::WindowInfo& w : ui_test::WindowTree(ed.m_hWnd)) {
    if (w.text != u"Выходной" && w.text != u"Начало" && w.text != u"Окончание" && w.text != u"Перерыв") continue;
    HDC dc = ::GetDC(w.hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(w.hwnd, WM_GETFONT, 0, 0)));
    SIZE ext{};
    GetTextExtentPoint32W(dc, w.text.c_str(), static_cast<int>(w.text.size()), &ext);
    SelectObject(dc, old);
    ::ReleaseDC(w.hwnd, dc);
    EXPECT_LE(ext.cx, w.rect.right - w.rect.left - 2 * 5) << Utf8FromUtf16(w.text);
  }
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);

  // Server holds the schedule: the registration now gets its verdict under it.
  m2.PushEvent(evtest::TermEvnt(602, T_MRVT_TIME{26, 1, 12, 9, 5, 0}, 7, 3, card));
  EXPECT_TRUE(WaitUntil([&] { return Logged("Card: 10597059   WRS: " + id + " | " + id); }, 60000)) << Logs();
  EXPECT_TRUE(WaitUntil([&] { return TerminalGotVerdict(m2); }, 30000));

  // The report selection for the three scopes.
  Bar(0);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_PG_P);
  Dlg_WT_PG_P.m_tree_PG.SelectItem(PG(10)->TreeItemData.hItem);
  ui_test::Pump(2);
  ASSERT_EQ(Dlg_WT_PG_P.m_lb_Persones.GetCount(), 1);
  Dlg_WT_PG_P.m_lb_Persones.SendMessage(LB_SETSEL, TRUE, 0);
  Click(Dlg_WT_PG_P, IDC_WT_PG_P_SCHEDULE);
  ASSERT_EQ(Dlg_WT_PG_P.m_pChild, &Dlg_WT_P_Schedule);
  PageShot(Dlg_WT_P_Schedule, "wardesk_wt_person_schedule");
  Click(Dlg_WT_PG_P, IDC_WT_PG_P_PARAMS);
  Report(u"12.1.2026", IDC_WTR_SCOPE_GROUP);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_Journal);
  EXPECT_EQ(Dlg_WT_Journal.m_Shown, WT_REPORT_TOTAL);
  EXPECT_EQ(T_Start, 1768165200);  // 12.01.2026 MSK
  EXPECT_EQ(T_End, T_Start + 172800);
  EXPECT_TRUE(WT_PeriodCond.EndIncluded);
  EXPECT_EQ(ReportIds(), std::vector<DWORD>{1});
  const auto* first = static_cast<T_ELEM_P_MRV*>(WT_PersonList.GetFirst());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first->Data.FIO), u"Petrova А.");
  EXPECT_EQ(first->Data.Id_Card, card);
  EXPECT_EQ(first->Data.list_Card.GetCnt(), 1u);
  ASSERT_NE(first->Data.pWT, nullptr);
  EXPECT_EQ(first->Data.pWT, &WT_FindSched(static_cast<DWORD>(std::stoul(id)))->DATA);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal");

  Bar(0);
  Dlg_WT_PG_P.m_tree_PG.SelectItem(PG(10)->TreeItemData.hItem);
  ui_test::Pump(2);
  Report(u"12.1.2026", IDC_WTR_SCOPE_BRANCH);
  EXPECT_EQ(ReportIds(), (std::vector<DWORD>{1, 2}));
  EXPECT_EQ(PG(10)->Sel, -2);
  EXPECT_EQ(PG(11)->Sel, -2);
  EXPECT_NE(PG(12)->Sel, -2);

  Bar(0);
  Report(u"12.1.2026", IDC_WTR_SCOPE_ALL);
  std::vector<DWORD> all = ReportIds();
  std::sort(all.begin(), all.end());  // in the order of the department list
  EXPECT_EQ(all, (std::vector<DWORD>{1, 2, 4})) << "Охрана has no schedule";

  // The pages the later sections fill are there and empty.
  Bar(1);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WTD_PG_P);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wt_deviations");
  Bar(3);
  EXPECT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_LateReport);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wt_late");
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
}

// ---- the access permissions and the person-list files ---------------------------------------

// On a real X server against the real Server with the PLX controller and the MRVT2 terminal
// at the entrance: in the permission editor a new department and a department permitted to
// the entrance, marked for working time, stored as the hardware bar stores them; then on the
// departments page the fixture list imported into group 10 (its cards through Server to both
// devices, err.txt equal to its fixture) and the department exported (the CSV equal to its
// fixture).
class PermissionsOnX : public ClientE2E {
 protected:
  void SetUp() override {
    ClientE2E::SetUp();
    if (HasFatalFailure()) return;
    std::strcpy(WorkDir, work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(work_.size());
  }
  void TearDown() override {
    if (dlg_ && dlg_->IsWindow()) dlg_->CloseCurrPage();
    ClientE2E::TearDown();
    SetFileNameDlgHooks(nullptr, nullptr);
    WorkDir[0] = '\0';
    WorkDir_len = 0;
  }
  static void Choose(const std::string& path) {
    g_Path = path;
    SetFileNameDlgHooks(
        [](const FILE_NAME_DLG_RQST&, std::u16string* out, DWORD* err) {
          *out = Utf16FromUtf8(g_Path);
          *err = 0;
          return true;
        },
        nullptr);
  }
  static std::string Fixture(const char* name) { return ReadAll(std::string(VESTRAL_FIXTURES) + "/" + name); }
  static inline std::string g_Path;
};

TEST_F(PermissionsOnX, PermitMarkImportAndExport) {
  for (UINT res : {231u, 238u, 239u, 244u, 245u, 251u, 252u, 263u})
    ui::RegisterImageResource(res, work_ + "Client/Img/res_" + std::to_string(res) + ".png");
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(DB_Connect());
  // Склад (11), a department of the editor's kind without permissions; group 10 one of the
  // departments page's kind (lists are imported into such); new persons' IDs after the
  // configured one's.
  for (const char* sql : {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (11, 0, 'Склад', 2, 0)",
                          "UPDATE PG SET TYPE=3 WHERE ID=10", "ALTER TABLE STAFF ALTER ID RESTART WITH 100"})
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  DB_Disconnect();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  T_ELEM_AO* entrance = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  ASSERT_NE(entrance, nullptr);
  entrance->EDT = HW_CNFG_IT_LOCATION;  // the test's object was made as a bare root
  T_ELEM_PG* store = FindPG(11);
  ASSERT_NE(store, nullptr);
  ASSERT_EQ(FindPG(kGroup)->Data.cnt_AO, 1);
  const LONG permits = entrance->cnt_PG;

  // The editor from the hardware bar's permission view, in place of the object tree.
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_Cnfg.IsWindow());
  ASSERT_TRUE(Dlg_HW_AO.IsWindowVisible());
  Press(Dlg_HW_Cnfg, IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Dlg_PZ.IsWindowVisible());
  ASSERT_EQ(Dlg_PZ.mMode, 1);
  EXPECT_FALSE(Dlg_HW_AO.IsWindowVisible());
  Tick(Dlg_PZ.m_tree_PG, store->TreeItemData);
  Tick(Dlg_PZ.m_tree_AO, entrance->TreeItemData);
  Press(Dlg_PZ, IDC_PZ_ADD_PG_PZ);
  ASSERT_EQ(store->Data.list_AO.GetCnt(), 1u);
  auto* zone = static_cast<T_ELEM_PG_AO*>(store->Data.list_AO.GetFirst());
  Tick(Dlg_PZ.m_tree_PG, zone->TreeItemData);
  Press(Dlg_PZ, IDC_PZ_SET_MRV);
  EXPECT_EQ(zone->MRV_Mark, 2);
  EXPECT_EQ(entrance->cnt_PG, permits + 1);
  // The views take turns; the editor comes back with its objects.
  Press(Dlg_HW_Cnfg, IDC_HW_CNFG_RADIO_AO);
  EXPECT_TRUE(Dlg_HW_AO.IsWindowVisible());
  EXPECT_FALSE(Dlg_PZ.IsWindowVisible());
  Press(Dlg_HW_Cnfg, IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Dlg_PZ.IsWindowVisible());
  EXPECT_FALSE(Dlg_HW_AO.IsWindowVisible());
  EXPECT_EQ(Dlg_PZ.m_tree_AO.GetItemText(static_cast<HTREEITEM>(entrance->TreeItemData.hItem)), entrance->Txt);
  // A new department at the top: its row at once.
  Dlg_PZ.m_cb_NamePG.SetWindowText(u"Бухгалтерия");
  Press(Dlg_PZ, IDC_PZ_ADD_PG);
  EXPECT_EQ(Cells(Cp1251FromUtf8("SELECT TYPE || ' ' || ID_PARENT || ' ' || CREATED_BY FROM PG WHERE NAME='Бухгалтерия'")),
            std::vector<std::string>{"2 0 " + std::to_string(CurrUserID)});
  ui_test::Pump(3);
  const QImage img = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_permission_editor");
  ExpectUnclipped(dlg_->m_hWnd, Dlg_HW_Cnfg);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_PZ);
  RECT m, r;
  dlg_->GetWindowRect(&m);
  Dlg_PZ.GetWindowRect(&r);
  const double k = m.right > m.left ? static_cast<double>(img.width()) / (m.right - m.left) : 1.0;
  EXPECT_FALSE(ui_test::IsBlank(img.copy(QRect(static_cast<int>((r.left - m.left) * k), static_cast<int>((r.top - m.top) * k),
                                               static_cast<int>((r.right - r.left) * k),
                                               static_cast<int>((r.bottom - r.top) * k)))));
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);

  // Leaving the bar stores every department.
  dlg_->OnBnClickedPAC();
  ui_test::Pump(3);
  EXPECT_FALSE(Dlg_HW_Cnfg.IsWindow());
  EXPECT_FALSE(Dlg_PZ.IsWindow());
  EXPECT_EQ(Cells("SELECT CNT_PZ FROM PG WHERE ID=11"), std::vector<std::string>{"1"});
  EXPECT_EQ(Blob("LST_PZ", 11), Words({1, entrance->iE, EDT_PG_AO, 0x00010002u}));
  const std::string iE = std::to_string(entrance->iE);
  EXPECT_EQ(Blob("MRV_OBJS", 11), Words({static_cast<std::uint32_t>(iE.size())}) + iE);
  EXPECT_EQ(Blob("MRV_OBJS", kGroup), Words({0}));

  // The fixture list into group 10: the cards through Server to the devices, the report.
  ASSERT_TRUE(Dlg_PG_P.IsWindowVisible());
  Dlg_PG_P.m_tree_PG.SelectItem(static_cast<HTREEITEM>(FindPG(kGroup)->TreeItemData.hItem));
  ui_test::Pump(2);
  Choose(std::string(VESTRAL_FIXTURES) + "/person_import.txt");
  std::string shown;
  std::vector<std::u16string> texts;
  std::function<void(CDialog*)> watch = [&](CDialog* d) {
    if (auto* h = dynamic_cast<cDlg_Help*>(d)) {
      shown = h->m_Text;
      ui_test::ShotOnX(h->m_hWnd, "wardesk_import_report");
    } else {
      texts.push_back(toolkit_test::ReadInfo(d).text);
      ui_test::OnNextModal(watch);
    }
    d->EndDialog(IDOK);
  };
  ui_test::OnNextModal(watch);
  Dlg_PG_P.OnBnClickedButtonLoad();
  const std::string err = ReadAll(work_ + "err.txt");
  EXPECT_EQ(err, Fixture("person_import_err.txt")) << Utf8FromCp1251(err);
  EXPECT_EQ(shown, err);
  EXPECT_EQ(texts, std::vector<std::u16string>{u"Импорт сотрудников завершился с ошибкой"});
  for (DWORD card : {1001u, 3000000000u, 4294967295u}) {
    EXPECT_TRUE(plx.HasCard(CardBytes(card))) << card;
    EXPECT_TRUE(m2.HasCard(CardBytes(card))) << card;
  }
  EXPECT_EQ(Cells(Cp1251FromUtf8("SELECT COUNT(*) FROM CARDS c JOIN STAFF s ON s.ID=c.ID_P WHERE s.SURNAME='Яковлев' "
                                 "AND c.ID_CARD=-1 AND c.ID_PG=10")),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Dlg_PG_P.m_cap_Persones.GetWindowTextW(), u"Сотрудники из файла");

  // The department exported.
  Choose(work_ + "export");
  Dlg_PG_P.OnBnClickedButtonSaveToFile();
  EXPECT_EQ(ReadAll(work_ + "export.csv"), Fixture("person_export.csv")) << Utf8FromCp1251(ReadAll(work_ + "export.csv"));

  // A file that is no text: its box before anything is stored.
  const std::vector<std::string> staffBefore = Cells("SELECT COUNT(*) FROM STAFF");
  {
    std::string noise;
    std::uint32_t x = 99;
    for (int i = 0; i < 16384; ++i) {
      x = x * 1103515245u + 12345u;
      noise += static_cast<char>(1 + (x >> 16) % 255);
    }
    std::ofstream(work_ + "noise.txt", std::ios::binary) << noise;
  }
  Choose(work_ + "noise.txt");
  std::u16string notText;
  ui_test::OnNextModal([&](CDialog* d) {
    notText = toolkit_test::ReadInfo(d).text;
    ui_test::ShotOnX(d->m_hWnd, "wardesk_import_not_text");
    d->EndDialog(IDOK);
  });
  Dlg_PG_P.OnBnClickedButtonLoad();
  EXPECT_EQ(notText, u"Файл не является текстовым");
  EXPECT_EQ(Cells("SELECT COUNT(*) FROM STAFF"), staffBefore);

  // A line of a megabyte and many refused lines: the report viewer shows its bounded start.
  {
    std::string file = Cp1251FromUtf8("Гусев;Илья\r\n") + std::string(1000000, 'A') + "\r\n";
    for (int i = 0; i < 1000; ++i) file += std::string(900, 'x') + "\r\n";
    std::ofstream(work_ + "long.txt", std::ios::binary) << file;
  }
  Choose(work_ + "long.txt");
  std::string longShown;
  ui_test::OnNextModal([&](CDialog* d) {
    ui_test::OnNextModal([&](CDialog* h) {
      if (auto* help = dynamic_cast<cDlg_Help*>(h)) {
        longShown = help->m_Text;
        ui_test::ShotOnX(h->m_hWnd, "wardesk_import_report_long_line");
      }
      h->EndDialog(IDOK);
    });
    d->EndDialog(IDOK);
  });
  Dlg_PG_P.OnBnClickedButtonLoad();
  EXPECT_LE(longShown.size(), IMPORT_REPORT_SHOWN + 300 + work_.size());
  EXPECT_NE(longShown.find("    2   " + std::string(IMPORT_REPORT_LINE, 'A')), std::string::npos);
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);

}

// ---- the hardware bar on X -------------------------------------------------------------------

// The hardware bar and the door panel on a real X server against the real Server, with
// simulated devices of every family: "Главный вход" (the QX door behind the converter, the
// PLX controller, both terminals) that department 10 is permitted in the bar's permission
// editor (for its working time too), "Здание" (the ZRG turnstile) for department 11.
// Activation writes every valid card of each department into exactly the devices of its
// objects and Server reloads; leaving the bar leaves DEV_INFO, the hardware files and the
// departments' permissions as given; the panel opens the doors and lets one through the
// turnstile to the exit.
class HardwareOnX : public ClientE2E {
 protected:
  static DWORD Swap(DWORD v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

  // Departments without permissions (the editor gives them), persons and their card history.
  void Departments() {
    for (const auto& [id, name] : {std::pair<DWORD, const char*>{10, "Отдел 10"}, {11, "Отдел 11"}})
      ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(ms_format("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (%u, 0, '%s', 3, 0)",
                                                  id, name)).c_str()));
    const struct {
      DWORD id, group;
      const char* surname;
      std::int32_t card;
      std::int64_t delT;
    } persons[] = {{1, 10, "Иванова", static_cast<std::int32_t>(kCardA), 0},
                   {2, 10, "Петрова", static_cast<std::int32_t>(kCardGone), 1000},
                   {3, 11, "Сидорова", static_cast<std::int32_t>(kCardC), 0},
                   {4, 11, "Орлова", static_cast<std::int32_t>(kCardHigh), 0}};
    for (const auto& p : persons) {
      ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(ms_format("INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, "
                                                  "ACTIVE) VALUES (%u, %u, '%s', 'Мария', 'Петровна', %i, 1)",
                                                  p.id, p.group, p.surname, p.card)).c_str()));
      ASSERT_TRUE(DB_Exe(ms_format("INSERT INTO CARDS (ID_CARD, CREATED_T, ID_P, ID_PG, DEL_T) VALUES (%i, 1767200000, %u, "
                                   "%u, %lld)",
                                   p.card, p.id, p.group, static_cast<long long>(p.delT)).c_str()));
    }
  }

  static std::map<std::string, std::string> HwFiles(const std::string& data) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(data)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("HW_", 0) == 0 && e.path().extension() == ".json") m[n] = ReadAll(e.path().string());
    }
    return m;
  }

  static std::vector<std::string> DevInfoRows() {
    return Cells("SELECT ID_DEV || ',' || TYPE || ',' || SN || ',' || ID_AP || ',' || ID_AO || ',' || NAME FROM DEV_INFO");
  }

  static bool NotBlank(const QImage& img) {
    if (img.isNull()) return false;
    const QRgb first = img.pixel(0, 0);
    for (int y = 0; y < img.height(); y += 3)
      for (int x = 0; x < img.width(); x += 3)
        if (img.pixel(x, y) != first) return true;
    return false;
  }

  static constexpr DWORD kCardA = 0x00A1B2C3, kCardGone = 0x00D4E5F6, kCardC = 0x00778899, kCardHigh = 0xF0000001;
};

TEST_F(HardwareOnX, ActivationLeavingTheBarAndTheDoorPanel) {
  // The program's pictures and tree icons, as its start-up loads them.
  if (!hImgList) InitImgList();
  demo::Devices devs;
  ASSERT_TRUE(devs.Start());
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  std::string err;
  ASSERT_TRUE(demo::Configure(devs, true, &err)) << err;
  // The turnstile's exit reader on its second side, so that the direction shows.
  ASSERT_TRUE(LoadHW_Cnfg());
  ASSERT_NE(DevList_ZRG.GetFirst(), nullptr);
  static_cast<T_DEV_DATA*>(DevList_ZRG.GetFirst())->Data.Reader_2 = 2;
  ASSERT_TRUE(SaveHW_Cnfg());
  ClearHW_Cnfg();
  Departments();
  if (HasFatalFailure()) return;
  DB_Disconnect();
  const std::map<std::string, std::string> filesBefore = HwFiles(work_ + "Data");
  ASSERT_FALSE(filesBefore.empty());
  ASSERT_TRUE(StartServer());

  ASSERT_TRUE(OpenAndLogIn());
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_Cnfg.IsWindow());
  ASSERT_TRUE(Dlg_HW_AO.IsWindow() && Dlg_HW_AO.IsWindowVisible());
  EXPECT_EQ(HW_MenuBttns[0].Bttn.GetCheck(), BST_CHECKED);
  // The tree: both objects with their access points.
  cExTree& tree = Dlg_HW_AO.m_tree_AO;
  std::vector<std::u16string> roots;
  for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) roots.push_back(tree.GetItemText(i));
  EXPECT_EQ(roots, (std::vector<std::u16string>{u"Главный вход", u"Здание"}));
  ui_test::Pump(5);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_tree")));
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_HW_Cnfg.m_hWnd, IDD_DLG_HW_CNFG), "") << ui_test::DumpWindowTree(Dlg_HW_Cnfg.m_hWnd);
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_HW_AO.m_hWnd, IDD_DLG_HW_AO), "") << ui_test::DumpWindowTree(Dlg_HW_AO.m_hWnd);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_HW_Cnfg);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_HW_AO);

  // In the permission view: department 10 may pass "Главный вход", which counts for its
  // working time, department 11 "Здание".
  Press(Dlg_HW_Cnfg, IDC_HW_CNFG_RADIO_PZ);
  ASSERT_TRUE(Dlg_PZ.IsWindowVisible());
  T_ELEM_AO* mainEntrance = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  ASSERT_NE(mainEntrance, nullptr);
  T_ELEM_AO* building = static_cast<T_ELEM_AO*>(mainEntrance->pNE.get());
  ASSERT_NE(building, nullptr);
  for (auto [id, ao] : {std::pair<DWORD, T_ELEM_AO*>{10, mainEntrance}, {11, building}}) {
    ASSERT_NE(FindPG(id), nullptr) << id;
    Tick(Dlg_PZ.m_tree_PG, FindPG(id)->TreeItemData);
    Tick(Dlg_PZ.m_tree_AO, ao->TreeItemData);
    Press(Dlg_PZ, IDC_PZ_ADD_PG_PZ);
    ASSERT_EQ(FindPG(id)->Data.list_AO.GetCnt(), 1u) << id;
    // The ticks stay after an addition: off again for the next department.
    Tick(Dlg_PZ.m_tree_PG, FindPG(id)->TreeItemData);
    Tick(Dlg_PZ.m_tree_AO, ao->TreeItemData);
  }
  EXPECT_EQ(FindPG(10)->Data.list_AO.GetCnt(), 1u);
  Tick(Dlg_PZ.m_tree_PG, static_cast<T_ELEM_PG_AO*>(FindPG(10)->Data.list_AO.GetFirst())->TreeItemData);
  Press(Dlg_PZ, IDC_PZ_SET_MRV);
  EXPECT_EQ(mainEntrance->cnt_PG, 1);
  EXPECT_EQ(building->cnt_PG, 1);

  // Activation: "Активировать", then the result box.
  std::vector<std::u16string> boxes;
  {
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    ui_test::Click(Dlg_HW_Cnfg.m_bttn_Activate.m_hWnd);
    ui_test::Pump(3);
    boxes = ui_test::BoxTexts(rec);
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front(), u"Вы полностью завершили настройку оборудования и разрешений прохода?");
  EXPECT_EQ(boxes.back(), u"Конфигурация активирована");
  EXPECT_EQ(boxes.size(), 2u) << Utf8FromUtf16(boxes.size() > 1 ? boxes[1] : u"");
  // Every valid card of each department in exactly the devices of its objects.
  struct CardAt {
    DWORD card;
    bool main, building;  // in the devices of "Главный вход" / of "Здание"
  };
  for (const CardAt& c : {CardAt{kCardA, true, false}, CardAt{kCardGone, false, false}, CardAt{kCardC, false, true},
                          CardAt{kCardHigh, false, true}}) {
    const auto b = CardBytes(c.card);
    EXPECT_EQ(devs.eth.HasUser(demo::QX_CH, demo::QX_ADDR, b), c.main) << std::hex << c.card;
    EXPECT_EQ(devs.plx.HasCard(b), c.main) << std::hex << c.card;
    EXPECT_EQ(devs.m1.HasCard(b), c.main) << std::hex << c.card;
    EXPECT_EQ(devs.m2.HasCard(b), c.main) << std::hex << c.card;
    EXPECT_EQ(devs.zrg.HasCard(b), c.building) << std::hex << c.card;
  }
  EXPECT_EQ(devs.zrg.CardCount(), 2u);
  EXPECT_EQ(devs.plx.CardCount(), 1u);
  // Server reloaded the configuration it was told of.
  bool reloaded = false;
  for (const auto& e : fs::directory_iterator(work_ + "Log"))
    if (Utf8FromCp1251(ReadAll(e.path().string())).find("UPDATE_CNFG_DATA") != std::string::npos &&
        e.path().filename().string().find("Server") != std::string::npos)
      reloaded = true;
  EXPECT_TRUE(reloaded);

  // Leaving the bar: DEV_INFO and the hardware files as they were.
  dlg_->OnBnClickedHW_Cntrl();
  ui_test::Pump(5);
  EXPECT_FALSE(Dlg_HW_Cnfg.IsWindow());
  EXPECT_FALSE(Dlg_HW_AO.IsWindow());
  // Each object's row followed by its points' rows; the serial numbers reversed (all but the
  // QX controller's above 2^31, stored as the same 32 bits).
  auto row = [](DWORD idDev, DWORD type, DWORD sn, DWORD idAP, DWORD idAO, const char* name) {
    return Cp1251FromUtf8(ms_format("%u,%u,%i,%u,%u,%s", idDev, type, static_cast<std::int32_t>(sn), idAP, idAO, name));
  };
  const std::vector<std::string> devInfo = {
      row(0, 0, 0, 0, 1, "Главный вход"),
      row(1, 2, Swap(demo::QX_SN), 1, 1, "Дверь QX"),
      row(1, 3, Swap(devs.plx.SN()), 2, 1, "Турникет PLX"),
      row(1, 5, Swap(devs.m1.SN()), 3, 1, "Терминал 1"),
      row(1, 6, Swap(devs.m2.SN()), 4, 1, "Терминал 2"),
      row(0, 0, 0, 0, 2, "Здание"),
      row(1, 4, Swap(devs.zrg.SN()), 1, 2, "Турникет ZRG"),
  };
  EXPECT_EQ(DevInfoRows(), devInfo);
  // The hardware files as they were, but for each object's count of departments that may
  // pass it, which the editor raised to 1.
  std::map<std::string, std::string> filesAfter = filesBefore;
  std::string& objects = filesAfter["HW_AO.json"];
  const std::string none = "\"cnt_PG\": 0,", once = "\"cnt_PG\": 1,";
  for (std::size_t at; (at = objects.find(none)) != std::string::npos;) objects.replace(at, none.size(), once);
  EXPECT_EQ(HwFiles(work_ + "Data"), filesAfter);
  // The permissions as the editor gave them: the zone of each department, the working-time
  // object of department 10.
  EXPECT_EQ(Cells("SELECT ID || ':' || CNT_PZ FROM PG WHERE ID IN (10, 11) ORDER BY ID"),
            (std::vector<std::string>{"10:1", "11:1"}));
  EXPECT_EQ(Blob("LST_PZ", 10), Words({1, 1, EDT_PG_AO, 0x00010002u}));
  EXPECT_EQ(Blob("MRV_OBJS", 10), Words({1}) + "1");
  EXPECT_EQ(Blob("MRV_OBJS", 11), Words({0}));

  // The door panel: the PLX door, the QX door and the turnstile to the exit through Server.
  ASSERT_TRUE(Dlg_HW_Cntrl.IsWindow());
  CListCtrl& lv = Dlg_HW_Cntrl.m_list;
  auto press = [&](const char16_t* name, void (cDlg_HW_Cntrl::*button)()) {
    int item = -1;
    for (int i = 0; i < lv.GetItemCount(); ++i)
      if (lv.GetItemText(i, 0) == name) item = i;
    ASSERT_GE(item, 0) << Utf8FromUtf16(name);
    RECT r{};
    lv.GetItemRect(item, &r, LVIR_BOUNDS);
    ui_test::Click(lv.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui_test::MessageBoxRecorder rec(toolkit_test::ReadInfo);
    (Dlg_HW_Cntrl.*button)();
    const std::vector<std::u16string> shown = ui_test::BoxTexts(rec);
    EXPECT_TRUE(shown.empty()) << Utf8FromUtf16(name) << ": " << Utf8FromUtf16(shown.empty() ? u"" : shown[0]);
  };
  EXPECT_EQ(lv.GetItemCount(), 3) << "the doors and the turnstile; no terminals";
  press(u"Турникет PLX", &cDlg_HW_Cntrl::OnBnClickedButtonOpenDoor);
  EXPECT_EQ(devs.plx.Count(sim::Code(0x0d, 0x01)), 1);
  press(u"Дверь QX", &cDlg_HW_Cntrl::OnBnClickedButtonOpenDoor);
  EXPECT_EQ(devs.eth.PassRqsts(demo::QX_CH, demo::QX_ADDR), 1);
  press(u"Турникет ZRG", &cDlg_HW_Cntrl::OnBnClickedButtonOpenOut);
  EXPECT_EQ(devs.zrg.PassModes(), (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{1, 2}}));
  ui_test::Pump(3);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_door_panel")));
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_HW_Cntrl.m_hWnd, IDD_DLG_HW_CNTRL), "") << ui_test::DumpWindowTree(Dlg_HW_Cntrl.m_hWnd);
  ExpectUnclipped(dlg_->m_hWnd, Dlg_HW_Cntrl);
  // The buttons where the template puts them, each text within its button.
  ExpectControls(Dlg_HW_Cntrl.m_hWnd, IDD_DLG_HW_CNTRL,
                 {{IDC_HW_CNTRL_OPEN_DOOR, u"Button", u"Открыть дверь", 204, 18, 94, 16, false},
                  {IDC_HW_CNTRL_OPEN_IN, u"Button", u"Открыть турникет на вход", 204, 40, 94, 16},
                  {IDC_HW_CNTRL_OPEN_OUT, u"Button", u"Открыть турникет на выход", 204, 62, 94, 16}});
  EXPECT_EQ(CutBttnTexts(Dlg_HW_Cntrl, {IDC_HW_CNTRL_OPEN_DOOR, IDC_HW_CNTRL_OPEN_IN, IDC_HW_CNTRL_OPEN_OUT}), "");
  EXPECT_EQ(ui_test::CutTexts(Dlg_HW_Cntrl.m_hWnd), "");
}

// The journal on a real X server against the real Server: the hand-computed week in the
// database and one more stay of Кузнецова on Sunday through the MRVT2 terminal, passed by
// Server into the event table; the report selection builds the summary (its picture has the
// day-off, worked-row and warning colours), the two detail reports and the deviations
// report, and the late-arrivals page its list; every file equals its expected bytes.
class JournalOnX : public WorkingTimeOnX, public wtweek::Data {
 protected:
  std::string Export(const std::function<bool(const std::u16string&)>& exportTo) {
    const std::string path = work_ + "journal_" + std::to_string(++files_) + ".csv";
    EXPECT_TRUE(exportTo(Utf16FromUtf8(path)));
    return Utf8FromCp1251(ReadAll(path));
  }
  static int Count(const QImage& img, COLORREF c) {
    int n = 0;
    const QRgb want = qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
    return n;
  }
  int files_ = 0;
};

TEST_F(JournalOnX, SummaryDetailsDeviationsAndLateArrivals) {
  for (UINT res : {231u, 233u, 245u, 276u})
    ui::RegisterImageResource(res, work_ + "Client/Img/res_" + std::to_string(res) + ".png");
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  Sql("DELETE FROM STAFF WHERE ID = 1");
  ASSERT_NO_FATAL_FAILURE(Fill());
  LoadDevInfo();
  // Sunday 10:00 to 14:00 at the terminal: entry (type 3) and exit (type 1) registrations.
  m2.PushEvent(evtest::TermEvnt(701, T_MRVT_TIME{24, 3, 10, 10, 0, 0}, 7, 3, 1004));
  m2.PushEvent(evtest::TermEvnt(702, T_MRVT_TIME{24, 3, 10, 14, 0, 0}, 7, 1, 1004));
  ASSERT_TRUE(WaitUntil([] { return Cells("SELECT COUNT(*) FROM HW_EVNTS WHERE ID_EVNT IN (701, 702)") ==
                                    std::vector<std::string>{"2"}; },
                        60000));
  // The terminal stands at object 1, the week's entrance.
  EXPECT_EQ(Cells("SELECT I_OBJ || ' ' || IS_PASS || ' ' || T FROM HW_EVNTS WHERE ID_EVNT IN (701, 702) ORDER BY ID_EVNT"),
            (std::vector<std::string>{"1 6 " + std::to_string(wtweek::At(6, 10, 0)), "1 7 " + std::to_string(wtweek::At(6, 14, 0))}));

  // The terminal's number as Server stored it with the events.
  const std::vector<std::string> sn = Cells("SELECT SN || '' FROM HW_EVNTS WHERE ID_EVNT = 701");
  ASSERT_EQ(sn.size(), 1u);
  const unsigned termSn = static_cast<std::uint32_t>(std::stoll(sn[0]));

  dlg_->OnBnClickedMRV();
  ui_test::Pump(3);
  ASSERT_NO_FATAL_FAILURE(BuildSummary(u"4.3.2024", u"10.3.2024"));
  ASSERT_EQ(WT_PersonList.GetCnt(), 4u);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal_summary");
  const QImage shot = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wt_journal_summary_colours");
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_WT_Journal.m_hWnd, IDD_DLG_WT_JOURNAL), "") << ui_test::DumpWindowTree(Dlg_WT_Journal.m_hWnd);
  EXPECT_GT(Count(shot, Layout.clr_Report_SelLine), 1000) << "worked-time rows";
  EXPECT_GT(Count(shot, Layout.clr_Report_Total_bck), 1000) << "total column";
  EXPECT_GT(Count(shot, Layout.clr_Warning), 5) << "lateness and early leave";
  const auto exportJournal = [](const std::u16string& p) { return Dlg_WT_Journal.ExportTo(p); };
  EXPECT_EQ(Export(exportJournal), wtweek::SummaryCsv(true));
  // Scrolled to Sunday: the day-off background and the names still at the left.
  Dlg_WT_Journal.m_List.SendMessage(LVM_SCROLL, 2000, 0);
  ui_test::Pump(3);
  const QImage scrolled = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wt_journal_summary_scrolled");
  EXPECT_GT(Count(scrolled, Layout.clr_Report_DayOff_bck), 1000) << "days off";
  EXPECT_GT(WT_FrozenWidth(&Dlg_WT_Journal.m_List), 0);

  Click(Dlg_WT_Journal, IDC_WTJ_DETAIL);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DETAIL);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal_detail");
  EXPECT_EQ(Export(exportJournal), wtweek::DetailCsv(termSn));
  Click(Dlg_WT_Journal, IDC_WTJ_DETAIL_FULL);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DETAIL_FULL);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal_all_points");
  EXPECT_EQ(Export(exportJournal), wtweek::AllPointsCsv(termSn, 701, 702));
  Click(Dlg_WT_Journal, IDC_WTJ_DEVIATIONS);
  ASSERT_EQ(Dlg_WT_Journal.m_ReportType, WT_REPORT_DEVIATIONS);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal_deviations");
  EXPECT_EQ(Export(exportJournal), wtweek::DeviationsCsv());

  Bar(3);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WT_LateReport);
  Dlg_WT_LateReport.SetDlgItemTextW(IDC_WTL_DATE, u"6.3.2024");
  Click(Dlg_WT_LateReport, IDC_WTL_BUILD);
  ASSERT_EQ(Dlg_WT_LateReport.m_List.GetItemCount(), 2);
  PageShot(Dlg_WT_LateReport, "wardesk_wt_late_report");
  EXPECT_EQ(Export([](const std::u16string& p) { return Dlg_WT_LateReport.ExportTo(p); }), wtweek::LateCsv());
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
}

// The deviations of the journal's fixture (Петров's whole days 6-7 March, Сидоров's hour on
// the 4th) in the list and the calendar of March 2024 against the real Server; a deviation
// entered by dragging over Иванов's days and the editor appears in both.
TEST_F(WorkingTimeOnX, DeviationsListAndCalendarOfMarch2024) {
  // Pictures of the installed program, as its start-up registers them beside it.
  for (UINT res : {233u, 245u, 249u, 276u, 326u})
    ui::RegisterImageResource(res, work_ + "Client/Img/res_" + std::to_string(res) + ".png");
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(DB_Connect());
  // Both departments work Monday to Friday, 9 to 18 with an hour's break.
  W_SCHHEDULE week{};
  for (int d = 0; d < 7; ++d) {
    week.Day[d] = W_SCHHEDULE_DAY{9, 0, 18, 0, 13, 0, 14, 0, 0, 28800};
    if (d >= 5) week.Day[d].DayOff = 1, week.Day[d].Norm = 0;
  }
  ASSERT_TRUE(DB_Exe(Cp1251FromUtf8("INSERT INTO WT (ID, NAME) VALUES (1, 'День')").c_str()));
  ASSERT_TRUE(DB_WritedBlob("WT", "DATA", 1, Write_WT_Data, &week, 0));
  for (const char* sql :
       {"INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ, ID_WT_SCHEDULE) VALUES (20, 0, 'Отдел 1', 0, 0, 1)",
        "INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ, ID_WT_SCHEDULE) VALUES (21, 20, 'Отдел 2', 0, 0, 1)",
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) "
        "VALUES (101, 20, 'Иванов', 'Иван', 'Иванович', 1001, 1)",
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) "
        "VALUES (102, 20, 'Петров', 'Пётр', 'Петрович', 1002, 1)",
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, PATRONYMIC, ID_CARD, ACTIVE) "
        "VALUES (103, 20, 'Сидоров', 'Сидор', 'Сидорович', 1003, 1)",
        "INSERT INTO STAFF (ID, ID_GROUP, SURNAME, NAME, ID_CARD, ACTIVE) VALUES (104, 21, 'Кузнецова', 'Мария', 1004, 1)"})
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  // Their working time is taken at the entrance (object 1).
  for (std::int32_t id : {20, 21}) {
    T_ELEM_PG pg;
    std::snprintf(pg.Data.MRV_Objs, sizeof pg.Data.MRV_Objs, "1");
    pg.Data.MRV_ObjsLen = 1;
    ASSERT_TRUE(DB_WritedBlob("PG", "MRV_OBJS", id, WritePG_MRV_Data, &pg, 0));
  }
  DB_Disconnect();
  // The working-time tables are Server's migration's: the deviations go in once it ran.
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(DB_Connect());
  ASSERT_TRUE(WTD_Types_Load());
  const T_WTD_TYPE vacation = WTD_GetTypes()[0], part = WTD_GetTypes()[1], entered = WTD_GetTypes()[2];
  T_WTD_DOC p2;
  p2.ID_P = 102;
  p2.D0 = WT_MakeDate(6, 3, 2024);
  p2.D1 = WT_MakeDate(7, 3, 2024);
  p2.ID_TYPE = vacation.ID;
  ASSERT_TRUE(WTD_Save(p2));
  T_WTD_DOC p3;
  p3.ID_P = 103;
  p3.D0 = p3.D1 = WT_MakeDate(4, 3, 2024);
  p3.T0 = WTD_PackTime(9, 0, 10, 0);
  p3.ID_TYPE = part.ID;
  ASSERT_TRUE(WTD_Save(p3));
  DB_Disconnect();
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);

  dlg_->OnBnClickedMRV();
  ui_test::Pump(3);
  Bar(1);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WTD_PG_P);
  ASSERT_TRUE(Dlg_WTD_List.IsWindowVisible());
  Click(Dlg_WTD_PG_P, IDC_WTDP_SCOPE_ALL);
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_FROM, u"1.3.2024");
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_TO, u"31.3.2024");
  Dlg_WTD_PG_P.OnEnKillfocusDate();
  ui_test::Pump(2);
  ASSERT_EQ(Dlg_WTD_List.Rows.size(), 2u);
  EXPECT_EQ(Dlg_WTD_List.m_List.GetItemText(0, 0), u"Петров Пётр П.");
  EXPECT_EQ(Dlg_WTD_List.m_List.GetItemText(0, 3), u"2 / 2");
  EXPECT_EQ(Dlg_WTD_List.m_List.GetItemText(1, 3), u"1:00 ч");
  PageShot(Dlg_WTD_List, "wardesk_wtd_list");

  Click(Dlg_WTD_List, IDC_WTDL_CALENDAR);
  cDlg_WTD_Calendar& cal = Dlg_WTD_Calendar;
  ASSERT_EQ(Dlg_WTD_PG_P.Page, &cal);
  ASSERT_TRUE(cal.IsWindowVisible());
  EXPECT_EQ(cal.GetDlgItem(IDC_CAL_MONTH)->GetWindowTextW(), u"Март 2024");
  // The buttons' line fits the page at this screen's width: left to right without overlap.
  {
    const auto tree = ui_test::WindowTree(cal.m_hWnd);
    RECT page{};
    cal.GetClientRect(&page);
    int right = 0;
    for (UINT id : {IDC_CAL_LIST_PAGE, IDC_CAL_CALENDAR, IDC_CAL_PREV, IDC_CAL_MONTH, IDC_CAL_NEXT, IDC_CAL_REFRESH,
                    IDC_CAL_REFRESH_CAP, IDC_CAL_ADD, IDC_CAL_ADD_CAP, IDC_CAL_EXPORT}) {
      const ui_test::WindowInfo* w = ui_test::FindId(tree, static_cast<int>(id));
      ASSERT_NE(w, nullptr) << id;
      EXPECT_GE(w->rect.left, right) << id << "\n" << ui_test::DumpWindowTree(tree);
      right = w->rect.right;
    }
    EXPECT_LE(right, page.right) << ui_test::DumpWindowTree(tree);
  }
  const auto rowOf = [&](std::int32_t id) {
    for (size_t i = 0; i < cal.Rows.size(); ++i)
      if (cal.Rows[i].Kind == 1 && cal.Persons[static_cast<size_t>(cal.Rows[i].PersonIdx)].ID_P == id)
        return static_cast<int>(i);
    return -1;
  };
  ASSERT_GE(rowOf(104), 0);
  EXPECT_GT(rowOf(104), rowOf(101)) << "Отдел 2 under Отдел 1";
  const auto cellColour = [&](int row, int day) {
    ui_test::Pump(3);
    const QImage img = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wtd_calendar");
    RECT r{}, m{};
    cal.m_Grid.GetSubItemRect(row, day, LVIR_BOUNDS, &r);
    cal.m_Grid.ClientToScreen(&r);
    dlg_->GetWindowRect(&m);
    const double k = m.right > m.left ? static_cast<double>(img.width()) / (m.right - m.left) : 1.0;
    const QRgb q = img.pixel(static_cast<int>(((r.left + r.right) / 2 - m.left) * k), static_cast<int>((r.top + 4 - m.top) * k));
    return RGB(qRed(q), qGreen(q), qBlue(q));
  };
  EXPECT_EQ(cellColour(rowOf(102), 6), vacation.CLR);
  EXPECT_EQ(cellColour(rowOf(103), 4), CalTintColor(part.CLR)) << "a timed day";
  EXPECT_EQ(cellColour(rowOf(101), 13), RGB(255, 255, 255));
  PageShot(cal, "wardesk_wtd_calendar");

  // Иванов, 14 back to 12, then "Добавить": the editor proposes the days; a type is picked.
  const int ivanov = rowOf(101);
  RECT d14{}, d12{};
  cal.m_Grid.GetSubItemRect(ivanov, 14, LVIR_BOUNDS, &d14);
  cal.m_Grid.GetSubItemRect(ivanov, 12, LVIR_BOUNDS, &d12);
  const HWND g = cal.m_Grid.m_hWnd;
  ui_test::Press(g, (d14.left + d14.right) / 2, (d14.top + d14.bottom) / 2);
  ui_test::MouseMove(g, (d12.left + d12.right) / 2, (d12.top + d12.bottom) / 2);
  ui_test::Release(g, (d12.left + d12.right) / 2, (d12.top + d12.bottom) / 2);
  ui_test::Pump(2);
  EXPECT_EQ(cal.m_Grid.SelRow, ivanov);
  T_WTD_DOC proposed;
  ui_test::OnNextModal([&](CDialog* d) {
    auto* e = static_cast<cDlg_WTD_Edit*>(d);
    proposed = e->Doc;
    for (int i = 0; i < e->m_CbType.GetCount(); ++i)
      if (static_cast<std::int32_t>(e->m_CbType.GetItemData(i)) == entered.ID) e->m_CbType.SetCurSel(i);
    ui_test::ShotOnX(e->m_hWnd, "wardesk_wtd_editor");
    e->OnOK();
    if (!e->IsEnding()) e->EndDialog(IDCANCEL);
  });
  Click(cal, IDC_CAL_ADD);
  EXPECT_EQ(proposed.D0, WT_MakeDate(12, 3, 2024));
  EXPECT_EQ(proposed.D1, WT_MakeDate(14, 3, 2024));
  const size_t slot = static_cast<size_t>(cal.Rows[static_cast<size_t>(ivanov)].PersonIdx) * 31 + 12;
  ASSERT_LT(slot, cal.Cells.size());
  EXPECT_EQ(cal.Cells[slot].TypeId, entered.ID) << "the 13th after the save";
  EXPECT_EQ(cellColour(rowOf(101), 13), entered.CLR);
  PageShot(cal, "wardesk_wtd_calendar_entered");

  Click(cal, IDC_CAL_LIST_PAGE);
  ASSERT_TRUE(Dlg_WTD_List.IsWindowVisible());
  ASSERT_EQ(Dlg_WTD_List.Rows.size(), 3u);
  EXPECT_EQ(Dlg_WTD_List.Rows[0].ID_P, 101);
  EXPECT_EQ(Dlg_WTD_List.m_List.GetItemText(0, 2), u"12.03 – 14.03.2024");
  PageShot(Dlg_WTD_List, "wardesk_wtd_list_entered");
  // Beside the pane at this screen's width every control of the list page lies inside it and
  // none covers another; the list reaches down to the line under it.
  {
    const auto tree = ui_test::WindowTree(Dlg_WTD_List.m_hWnd);
    RECT page{};
    Dlg_WTD_List.GetClientRect(&page);
    std::vector<const ui_test::WindowInfo*> kids;
    for (const auto& w : tree)
      if (w.depth == 1 && w.visible) kids.push_back(&w);
    ASSERT_GE(kids.size(), 15u) << ui_test::DumpWindowTree(tree);
    for (size_t i = 0; i < kids.size(); ++i) {
      const RECT& a = kids[i]->rect;
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= page.right && a.bottom <= page.bottom)
          << kids[i]->id << "\n" << ui_test::DumpWindowTree(tree);
      for (size_t j = i + 1; j < kids.size(); ++j) {
        const RECT& b = kids[j]->rect;
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << kids[i]->id << " and " << kids[j]->id << "\n" << ui_test::DumpWindowTree(tree);
      }
    }
    EXPECT_GT(ui_test::FindId(tree, IDC_WTDL_GRID)->rect.bottom, page.bottom * 4 / 5) << ui_test::DumpWindowTree(tree);
  }

  // Both exports through their buttons, the names as typed; the entry times made fixed first
  // and the two stored before the login left without an author.
  ASSERT_TRUE(DB_Exe(("UPDATE WTD SET CREATED_T = " + std::to_string(WT_MakeDate(1, 3, 2024) + 8 * 3600 + 30 * 60)).c_str()));
  ASSERT_TRUE(DB_Exe("UPDATE WTD SET CREATED_BY = NULL WHERE ID_P <> 101"));
  Click(Dlg_WTD_List, IDC_WTDL_REFRESH);
  SetFileNameDlgHooks(&WorkingTimeOnX::PickFile, nullptr);
  NextFile() = Utf16FromUtf8(work_ + "wtd_list");
  Click(Dlg_WTD_List, IDC_WTDL_EXPORT);
  EXPECT_EQ(ReadAll(work_ + "wtd_list.csv"), ReadAll(std::string(VESTRAL_FIXTURES) + "/wtd_list_e2e.csv"));
  Click(Dlg_WTD_List, IDC_WTDL_CALENDAR);
  ASSERT_TRUE(cal.IsWindowVisible());
  NextFile() = Utf16FromUtf8(work_ + "wtd_calendar.txt");
  Click(cal, IDC_CAL_EXPORT);
  EXPECT_EQ(ReadAll(work_ + "wtd_calendar.csv"), ReadAll(std::string(VESTRAL_FIXTURES) + "/wtd_calendar_e2e.csv"));
  SetFileNameDlgHooks(nullptr, nullptr);

  // The journal's summary of the week of the 11th: Иванов's entered deviation on the 13th is
  // in his day menu, preselected; Сидоров's Friday has no worked time yet.
  const auto buildSummary = [&] {
    Bar(0);
    BuildSummary(u"11.3.2024", u"17.3.2024");
  };
  const auto summaryRow = [](DWORD id) {
    cExList& l = Dlg_WT_Journal.m_List;
    for (int i = 0; i < l.GetItemCount(); ++i) {
      const DWORD_PTR data = l.GetItemData(i);
      if (data != 0 && data != LIST_ROW_MARKED_CENTRED && reinterpret_cast<const T_ELEM_P_MRV*>(data)->Data.Id_P == id)
        return i;
    }
    return -1;
  };
  const auto worked = [](DWORD id, int day) {
    for (LIST_ELEM* e = WT_PersonList.GetFirst(); e; e = e->pNE)
      if (static_cast<T_ELEM_P_MRV*>(e)->Data.Id_P == id) return static_cast<T_ELEM_P_MRV*>(e)->Data.MRV[day].dT;
    return std::int64_t{-1};
  };
  ASSERT_NO_FATAL_FAILURE(buildSummary());
  EXPECT_EQ(worked(103, 4), 0);
  const T_WTD_DOC* mine = nullptr;
  for (const T_WTD_DOC& d : WT_TotalDocs)
    if (d.ID_P == 101) mine = &d;
  ASSERT_NE(mine, nullptr) << "the summary's deviations";
  const DWORD mineId = static_cast<DWORD>(mine->ID);
  const int ivanovRow = summaryRow(101);
  ASSERT_GE(ivanovRow, 0);
  RECT day13{};
  Dlg_WT_Journal.m_List.GetSubItemRect(ivanovRow, 2 + 2, LVIR_BOUNDS, &day13);
  ui_test::RightClick(Dlg_WT_Journal.m_List.m_hWnd, (day13.left + day13.right) / 2, (day13.top + day13.bottom) / 2);
  ui_test::Pump(3);
  ASSERT_TRUE(WTD_DayListIsShown());
  std::vector<std::u16string> lines;
  for (int i = 0; i < WT_DayList.GetCount(); ++i) lines.push_back(WT_DayList.GetText(i));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"13.03.2024   Иванов И.И.", u"Отклонение 12.03–14.03…",
                                                u"Новое отклонение…", u"Исправить приход и уход…"}));
  EXPECT_EQ(WTD_DayListSelId(), mineId) << "the day's deviation preselected";
  EXPECT_EQ(WT_CtxPerson, 101u);
  {
    // The picture: the heading in the header colour, the preselected line in the hover colour.
    const QImage img = ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_wt_journal_day_menu");
    RECT m{};
    dlg_->GetWindowRect(&m);
    const double k = m.right > m.left ? static_cast<double>(img.width()) / (m.right - m.left) : 1.0;
    const auto lineColour = [&](int i) {
      RECT r{};
      WT_DayList.GetItemRect(i, &r);
      ::ClientToScreen(WT_DayList.m_hWnd, reinterpret_cast<POINT*>(&r));
      const QRgb q = img.pixel(static_cast<int>((r.left + 4 - m.left) * k), static_cast<int>((r.top + 3 - m.top) * k));
      return RGB(qRed(q), qGreen(q), qBlue(q));
    };
    EXPECT_EQ(lineColour(0), Layout.clr_List_hdr_bck);
    ASSERT_EQ(WT_DayList.GetCurSel(), 1);
    EXPECT_EQ(lineColour(1), Layout.clr_MenuBttn_Hover_bck);
    EXPECT_EQ(lineColour(2), Layout.clr_MenuBttn_bck);
  }
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Escape);
  ui_test::Pump(2);
  EXPECT_FALSE(WTD_DayListIsShown());
  // The options on the buttons' line at this screen's width: both short captions, the
  // simplified view between " Отклонения " and the reverse order, the save button inside.
  {
    const auto tree = ui_test::WindowTree(Dlg_WT_Journal.m_hWnd);
    RECT page{};
    Dlg_WT_Journal.GetClientRect(&page);
    const ui_test::WindowInfo* devs = ui_test::FindId(tree, IDC_WTJ_DEVIATIONS);
    const ui_test::WindowInfo* simple = ui_test::FindId(tree, IDC_WTJ_SIMPLE);
    const ui_test::WindowInfo* rev = ui_test::FindId(tree, IDC_WTJ_REVERSE);
    const ui_test::WindowInfo* save = ui_test::FindId(tree, IDC_WTJ_SAVE);
    ASSERT_TRUE(devs && simple && rev && save) << ui_test::DumpWindowTree(tree);
    EXPECT_EQ(ui_test::FindId(tree, IDC_WTJ_DETAIL_FULL)->text, u"По всем точкам доступа");
    EXPECT_EQ(rev->text, u" Обратный порядок");
    EXPECT_TRUE(simple->visible);
    EXPECT_GT(simple->rect.right - simple->rect.left, 0);
    EXPECT_GE(simple->rect.left, devs->rect.right);
    EXPECT_LE(simple->rect.right, rev->rect.left);
    EXPECT_LE(rev->rect.right, save->rect.left);
    EXPECT_LE(save->rect.right, page.right) << ui_test::DumpWindowTree(tree);
  }

  // Сидоров's Friday corrected from the calendar's day menu: 9:00 to 18:00.
  Bar(1);
  ASSERT_EQ(Dlg_MRV.m_pChild, &Dlg_WTD_PG_P);
  Click(Dlg_WTD_PG_P, IDC_WTDP_SCOPE_ALL);
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_FROM, u"1.3.2024");
  Dlg_WTD_PG_P.SetDlgItemTextW(IDC_WTDP_TO, u"31.3.2024");
  Dlg_WTD_PG_P.OnEnKillfocusDate();
  ui_test::Pump(2);
  Click(Dlg_WTD_List, IDC_WTDL_CALENDAR);
  ASSERT_TRUE(cal.IsWindowVisible());
  RECT d15{};
  cal.m_Grid.GetSubItemRect(rowOf(103), 15, LVIR_BOUNDS, &d15);
  ui_test::RightClick(cal.m_Grid.m_hWnd, (d15.left + d15.right) / 2, (d15.top + d15.bottom) / 2);
  ui_test::Pump(3);
  ASSERT_TRUE(WTD_DayListIsShown());
  ASSERT_EQ(WT_DayList.GetCount(), 3);
  EXPECT_EQ(WT_DayList.GetText(1), u"Отклонение…");
  EXPECT_EQ(WT_DayList.GetText(2), u"Исправить приход и уход…");
  WT_DayList.SetCurSel(2);
  T_WT_FIX saved;
  bool hadPasses = true;
  ui_test::OnNextModal([&](CDialog* d) {
    auto* e = static_cast<cDlg_WT_Fix*>(d);
    hadPasses = e->HasPasses;
    ::CheckDlgButton(e->m_hWnd, IDC_WTF_IN_ON, BST_CHECKED);
    ::CheckDlgButton(e->m_hWnd, IDC_WTF_OUT_ON, BST_CHECKED);
    e->EnableTimes();
    e->SetDlgItemTextW(IDC_WTF_IN, u"9:00");
    e->SetDlgItemTextW(IDC_WTF_OUT, u"18:00");
    e->m_CbReason.SetCurSel(0);
    ui_test::ShotOnX(e->m_hWnd, "wardesk_wt_fix_editor");
    e->OnOK();
    saved = e->Fix;
    if (!e->IsEnding()) e->EndDialog(IDCANCEL);
  });
  ui_test::Key(WT_DayList.m_hWnd, Qt::Key_Return);
  ui_test::Pump(3);
  EXPECT_FALSE(hadPasses) << "no passes that day";
  EXPECT_EQ(Cells("SELECT T_IN || ' ' || T_OUT FROM WT_FIX WHERE ID_P = 103 AND ACTIVE = 1"),
            std::vector<std::string>{std::to_string(9 * 3600) + " " + std::to_string(18 * 3600)});

  // The summary built again: the Friday worked by the correction.
  ASSERT_NO_FATAL_FAILURE(buildSummary());
  EXPECT_EQ(worked(103, 4), 9 * 3600);
  PageShot(Dlg_WT_Journal, "wardesk_wt_journal_corrected");
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
}

// ---- the device pages on X -------------------------------------------------------------------

// The hardware bar's device pages on a real X server against the real Server, with two
// simulated devices of every networked family answering the discovery probes (responder on
// 0.0.0.0:7000, each device on its own 127.0.0.N) and a simulated RS-485 line with controllers
// at bus addresses 2 and 5: each family page finds one device by its typed address and both by
// the broadcast to 127.255.255.255; the device selected gets its message channel pointed at
// this computer and is restarted (the simulator's journal); attached, its access point is in
// the tree under the location; its parameter page shows the device's values, writes a setting
// typed into the list and reads it back (the device holds the byte, nothing stays pending),
// corrects a clock 6 s off and leaves one 5 s off. The RS-485 page finds the controllers at
// their bus addresses and attaches one. Every page's picture is kept.
class DevicePagesOnX : public ClientE2E {
 protected:
  void SetUp() override {
    ClientE2E::SetUp();
    if (HasFatalFailure()) return;
    // No hardware configuration yet (an earlier case of the program may have left its files).
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Data", ec))
      if (e.path().filename().string().rfind("HW_", 0) == 0) fs::remove(e.path(), ec);
    for (sim::UdpDevSim* d : Sims()) ASSERT_TRUE(d->Start());
    // Before any search socket of the page is bound: a reply to 127.0.0.1:7000 reaches the
    // socket bound last.
    ASSERT_TRUE(disc_.Start());
    const struct {
      const char* model;
      sim::UdpDevSim* dev;
    } models[] = {{"ZRG-470.02", &zrgA_}, {"ZRG-470", &zrgB_},    {"PLX-W.01", &plxA_}, {"PLX-W.01", &plxB_},
                  {"MRV-01.01", &m1A_},   {"MRV-01.01", &m1B_},   {"MRV-02.01", &m2A_}, {"MRV-02.01", &m2B_}};
    for (const auto& m : models) ASSERT_TRUE(disc_.AddDevice(m.model, m.dev->HostByte(), m.dev->SN())) << m.model;
    cltest::FakeHost();
    // The RS-485 lines in the port table: an empty one first, the page opens on the second.
    ASSERT_TRUE(cltest::StartRs485Lines(empty_, line_, work_ + "com_ports.map"));
    line_.AddController(2);
    line_.SetSN(2, {0x00, 0x05, 0xF3, 0xA1});
    line_.AddController(5);
    line_.SetSN(5, {0x01, 0x02, 0x03, 0x04});
    SetClock(&fast_);  // the pages' pauses after restarts and writes return at once
  }
  void TearDown() override {
    SetClock(nullptr);
    ClientE2E::TearDown();
    DiscoverySock.Close();
    QX_RS485_ConnDev.ComPort.ClosePort();
    Dlg_HW_QX_RS485_Conn.m_StrComPortFullName.clear();
    Dlg_HW_QX_RS485_Conn.m_cbInd = Dlg_HW_QX_RS485_Conn.m_iComPort = -1;
    Dlg_HW_QX_RS485_Conn.m_pElemCom = nullptr;
    SetComPortMapFile("");
    SetFakeNetAdapters(nullptr);
    GetHostAddr();
    LoadAdapters();
  }
  std::vector<sim::UdpDevSim*> Sims() { return {&zrgA_, &zrgB_, &plxA_, &plxB_, &m1A_, &m1B_, &m2A_, &m2B_}; }

  // A page whole in the main window: its shown controls apart from each other, the texts of
  // its buttons and labels on one line within them.
  void ExpectWhole(CWnd& page) {
    RECT main{}, pg{};
    dlg_->GetWindowRect(&main);
    page.GetWindowRect(&pg);
    const std::string dump = ui_test::DumpWindowTree(page.m_hWnd);
    EXPECT_TRUE(pg.left >= main.left && pg.top >= main.top && pg.right <= main.right && pg.bottom <= main.bottom) << dump;
    const auto tree = ui_test::WindowTree(page.m_hWnd);
    std::vector<const ui_test::WindowInfo*> shown;
    for (const auto& w : tree)
      if (w.depth == 1 && w.visible) shown.push_back(&w);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const ui_test::WindowInfo& w = *shown[i];
      if ((w.className == u"Button" || w.className == u"Static") && !w.text.empty()) {
        const SIZE sz = MeasureTextLine(reinterpret_cast<HFONT>(::SendMessage(w.hwnd, WM_GETFONT, 0, 0)), w.text.c_str(), static_cast<int>(w.text.size()));
        EXPECT_LE(sz.cx + (w.className == u"Button" ? 8 : 0), w.rect.right - w.rect.left)
            << Utf8FromUtf16(w.text) << "\n" << dump;
      }
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        const RECT &a = w.rect, &b = shown[j]->rect;
        EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
            << w.id << " and " << shown[j]->id << "\n" << dump;
      }
    }
  }

  // The item of the bar's family combo chosen as the user does.
  static void Choose(DWORD family) {
    cExComboBox& cb = Dlg_HW_Cnfg.m_cb_DevType;
    for (int i = 0; i < cb.GetCount(); ++i)
      if (cb.GetItemData(i) == family) cb.SetCurSel(i);
    Dlg_HW_Cnfg.OnCbnSelendokDevType();
    ui_test::Pump(2);
  }
  // A click on a tree item's text.
  static void ClickItem(cExTree& tree, HTREEITEM h) {
    ASSERT_NE(h, 0u);
    RECT r{};
    ASSERT_TRUE(tree.GetItemRect(h, &r, TRUE));
    ui_test::Click(tree.m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ui_test::Pump(2);
  }
  static std::vector<std::u16string> Roots(cExTree& tree) {
    std::vector<std::u16string> v;
    for (HTREEITEM i = tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i)) v.push_back(tree.GetItemText(i));
    return v;
  }
  static std::u16string Addr(const sim::UdpDevSim& d) { return Utf16FromUtf8(IPtoStr(d.Addr())); }
  // The commands the device received, as group << 8 | code.
  static std::vector<std::uint16_t> Codes(const sim::UdpDevSim& d) {
    std::vector<std::uint16_t> v;
    for (const auto& r : d.Requests()) v.push_back(sim::Code(r.Cmd1, r.Cmd2));
    return v;
  }
  static std::size_t Sent(const sim::UdpDevSim& d, std::uint16_t code) {
    const auto c = Codes(d);
    return static_cast<std::size_t>(std::count(c.begin(), c.end(), code));
  }
  static std::uint32_t Now() { return static_cast<std::uint32_t>(Time64()); }
  // Right after this computer's second turned: a clock set now stays within it for a read.
  static void SyncToSecond() {
    const std::uint32_t t = Now();
    while (Now() == t) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A terminal's clock: local time as six bytes.
  static std::array<std::uint8_t, 6> Clock6(std::uint32_t t) {
    const std::time_t tt = t;
    std::tm lt{};
    localtime_r(&tt, &lt);
    return {static_cast<std::uint8_t>(lt.tm_year - 100), static_cast<std::uint8_t>(lt.tm_mon + 1),
            static_cast<std::uint8_t>(lt.tm_mday), static_cast<std::uint8_t>(lt.tm_hour),
            static_cast<std::uint8_t>(lt.tm_min), static_cast<std::uint8_t>(lt.tm_sec)};
  }
  static std::uint32_t Secs6(const std::array<std::uint8_t, 6>& c) {
    std::tm lt{};
    lt.tm_year = c[0] + 100;
    lt.tm_mon = c[1] - 1;
    lt.tm_mday = c[2];
    lt.tm_hour = c[3];
    lt.tm_min = c[4];
    lt.tm_sec = c[5];
    lt.tm_isdst = -1;
    return static_cast<std::uint32_t>(std::mktime(&lt));
  }

  // One networked family: its combo item, pages and simulated devices, and what differs in
  // talking to them.
  struct Family {
    DWORD item;
    cDlg_HW_FamConn* page;
    cDlg_HW_ConnDetail* detail;
    cDlg_HW_Params* params;
    sim::UdpDevSim *a, *b;
    const char* name;
    std::function<void(std::uint16_t, std::uint32_t)> setValue;  // what a GET of the device answers
    std::function<void(std::uint8_t, std::uint32_t)> setDst;
    std::function<std::uint32_t(std::uint8_t)> dst;
    std::function<void(std::uint32_t)> setClock;  // seconds since 1970
    std::function<std::uint32_t()> clock;
    std::uint16_t setTime;
    int settingRow;            // the setting typed into the parameter list: its row,
    const char16_t* typed;     //   the text typed (null: the third item of its choice list),
    int settingSlot;           //   its slot, the byte it gives
    std::uint32_t settingByte;
    std::function<std::vector<std::uint8_t>()> held;  // the setting's bytes the device holds
  };

  sim::ZrgSim zrgA_{0xB1A00301}, zrgB_{0xB2A00301};
  sim::PlxSim plxA_{0xC1B00401}, plxB_{0xC2B00401};
  sim::Mrvt1Sim m1A_{0xD1C00501}, m1B_{0xD2C00501};
  sim::Mrvt2Sim m2A_{0xE1D00601}, m2B_{0xE2D00601};
  sim::DiscoverySim disc_;
  vsttest::FastSleepClock fast_;
  sim::QxLineSim empty_, line_;
};

TEST_F(DevicePagesOnX, DiscoverySelectionAttachingParametersAndTheRs485Line) {
  if (!hImgList) InitImgList();
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  ASSERT_TRUE(DB_Exe("DELETE FROM DEV_INFO"));
  DB_Disconnect();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  auto lastBox = [&] { return boxes.Records().empty() ? std::string() : Utf8FromUtf16(boxes.Records().back().text); };
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_AO.IsWindow());
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Проходная");
  Press(Dlg_HW_AO, IDC_HW_AO_NEW_LOCATION);
  ASSERT_EQ(AO_Tree.GetCnt(), 1u);
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());

  const std::uint32_t here = htonl(0x7F000001u), elsewhere = htonl(0x0A000009u);
  auto zrgSet = [](sim::ZrgSim* z) {
    return [z](std::uint16_t c, std::uint32_t v) { z->SetValue(static_cast<std::uint8_t>(c >> 8), c & 0xFF, v); };
  };
  auto famSet = [](sim::FamDevSim* f) { return [f](std::uint16_t c, std::uint32_t v) { f->SetValue(c, v); }; };
  auto terminal = [&](DWORD item, cDlg_HW_FamConn* page, cDlg_HW_ConnDetail* detail, cDlg_HW_Params* params,
                      sim::FamDevSim* a, sim::FamDevSim* b, const char* name, std::uint16_t beeperSet) {
    return Family{item, page, detail, params, a, b, name, famSet(a),
                  [a](std::uint8_t s, std::uint32_t v) { a->SetDstAddr(s, v); },
                  [a](std::uint8_t s) { return a->DstAddr(s); },
                  [a](std::uint32_t t) { a->SetClock6(Clock6(t)); },
                  [a] { return Secs6(a->Clock6()); },
                  sim::Code(0x07, 0x01), 7, nullptr, 5, 2,
                  [a, beeperSet] { return std::vector<std::uint8_t>{a->Param(beeperSet)}; }};
  };
  const Family families[] = {
      {DEV_FAMILY_ZRG, &Dlg_HW_ZRG_Conn, &Dlg_HW_ZRG_ConnDetail, &Dlg_HW_ZRG, &zrgA_, &zrgB_, "zrg", zrgSet(&zrgA_),
       [this](std::uint8_t s, std::uint32_t v) { zrgA_.SetDstAddr(s, v); },
       [this](std::uint8_t s) { return zrgA_.DstAddr(s); }, [this](std::uint32_t t) { zrgA_.SetClock(t); },
       [this] { return zrgA_.Clock(); }, sim::Code(0x07, 0x01), 10, u"1234", 8, 12,
       [this] { return zrgA_.LastPayload(0x0c, 0x03); }},
      {DEV_FAMILY_PLX, &Dlg_HW_PLX_Conn, &Dlg_HW_PLX_ConnDetail, &Dlg_HW_PLX, &plxA_, &plxB_, "plx", famSet(&plxA_),
       [this](std::uint8_t s, std::uint32_t v) { plxA_.SetDstAddr(s, v); },
       [this](std::uint8_t s) { return plxA_.DstAddr(s); }, [this](std::uint32_t t) { plxA_.SetClock(t); },
       [this] { return plxA_.Clock(); }, sim::Code(0x07, 0x01), 7, u"2500", 5, 25,
       [this] { return std::vector<std::uint8_t>{plxA_.Param(sim::Code(0x0c, 0x03))}; }},
      terminal(DEV_FAMILY_MRVT1, &Dlg_HW_MRVT1_Conn, &Dlg_HW_MRVT1_ConnDetail, &Dlg_HW_MRVT1, &m1A_, &m1B_, "mrvt1",
               sim::Code(0x0e, 0x01)),
      terminal(DEV_FAMILY_MRVT2, &Dlg_HW_MRVT2_Conn, &Dlg_HW_MRVT2_ConnDetail, &Dlg_HW_MRVT2, &m2A_, &m2B_, "mrvt2",
               sim::Code(0x0b, 0x01)),
  };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    f.setValue(sim::Code(0x03, 0x02), f.a->SN());
    f.setValue(sim::Code(0x01, 0x01), 0x04030201);  // version 1.2.3.4
    f.setValue(sim::Code(0x05, 0x05), htons(5003));
    f.setDst(2, elsewhere);
    Dlg_HW_AO.m_tree_AO.SelectItem(static_cast<HTREEITEM>(ao->TreeItemData.hItem));
    ui_test::Pump(2);
    Choose(f.item);
    cDlg_HW_FamConn& page = *f.page;
    ASSERT_TRUE(page.IsWindow() && page.IsWindowVisible());
    ASSERT_TRUE(f.detail->IsWindow() && f.detail->IsWindowVisible());
    // Beside the tree page, as high as it.
    RECT treeRc{}, pageRc{};
    Dlg_HW_AO.GetWindowRect(&treeRc);
    page.GetWindowRect(&pageRc);
    EXPECT_GE(pageRc.left, treeRc.right);
    EXPECT_EQ(pageRc.top, treeRc.top);
    EXPECT_EQ(pageRc.bottom, treeRc.bottom);

    // The typed address asks that one device; the segment's broadcast reaches both.
    disc_.ClearProbes();
    page.m_cmbIP.SetCurSel(-1);
    page.m_cmbIP.SetWindowText(Addr(*f.b).c_str());
    Press(page, IDC_HW_CONN_FIND);
    EXPECT_EQ(Roots(page.m_tree), (std::vector<std::u16string>{Addr(*f.b)}));
    ASSERT_FALSE(disc_.Probes().empty());
    for (const auto& p : disc_.Probes()) EXPECT_EQ(p.ToHost, f.b->HostByte()) << p.Text;
    EXPECT_EQ(Utf16FromUtf8(DiscoveryDstIP), Addr(*f.b));
    disc_.ClearProbes();
    ASSERT_GT(page.m_cmbIP.GetCount(), 0);
    EXPECT_EQ(page.m_cmbIP.GetLBText(0), u"127.0.0.1 | *");
    page.m_cmbIP.SetCurSel(0);
    Press(page, IDC_HW_CONN_FIND);
    EXPECT_EQ(Roots(page.m_tree), (std::vector<std::u16string>{Addr(*f.b), Addr(*f.a)}));
    ASSERT_FALSE(disc_.Probes().empty());
    for (const auto& p : disc_.Probes()) EXPECT_EQ(p.ToHost, 0) << "the broadcast: " << p.Text;
    EXPECT_EQ(std::string(DiscoveryDstIP), "127.255.255.255");
    EXPECT_FALSE(DiscoverySock.IsOpen());

    // Selected: the message channel read, pointed here, the device restarted and read again.
    f.a->ClearRequests();
    ClickItem(page.m_tree, page.m_tree.GetNextSiblingItem(page.m_tree.GetRootItem()));
    ASSERT_NE(f.detail->m_pDev, nullptr);
    EXPECT_EQ(f.detail->m_pDev->Data.SN, f.a->SN());
    EXPECT_EQ(Codes(*f.a), (std::vector<std::uint16_t>{sim::Code(0x05, 0x06), sim::Code(0x05, 0x05), sim::Code(0x05, 0x03),
                                                        sim::Code(0x01, 0x02), sim::Code(0x05, 0x06)}));
    const auto rq = f.a->Requests();
    ASSERT_GE(rq.size(), 3u);
    EXPECT_EQ(rq[2].Payload, (sim::Bytes{2, 127, 0, 0, 1}));
    EXPECT_EQ(f.dst(2), here);
    EXPECT_EQ(std::string(f.detail->m_rowDstIP.Txt), "127.0.0.1");
    EXPECT_EQ(std::string(f.detail->m_rowDstPort.Txt), "5003");
    EXPECT_EQ(std::string(f.detail->m_rowSN.Txt), ms_format("%08u", __builtin_bswap32(f.a->SN())));
    ui_test::ShotOnX(dlg_->m_hWnd, std::string("wardesk_e2e_hw_") + f.name + "_discovery");
    ExpectWhole(page);
    ExpectWhole(*f.detail);

    // Attached under the location.
    const std::u16string apName = Utf16FromUtf8(std::string("точка ") + f.name);
    f.detail->m_edtName.SetWindowText(apName.c_str());
    Press(*f.detail, IDC_HW_DETAIL_ADD_AP);
    T_DEV_DATA* dev = f.detail->m_pDev;
    ASSERT_NE(dev->pE_AP, nullptr) << lastBox();
    auto* ap = static_cast<T_ELEM_AP_DEV*>(dev->pE_AP.get());
    const HTREEITEM apItem = static_cast<HTREEITEM>(ap->TreeItemData.hItem);
    EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetItemText(apItem), apName);
    EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetParentItem(apItem), static_cast<HTREEITEM>(ao->TreeItemData.hItem));
    EXPECT_EQ(dev->Data.iAO, ao->iE);

    // Its parameter page: the device's values; the clock 6 s off set to this computer's.
    f.setClock(Now() - 6);
    f.a->ClearRequests();
    const std::uint32_t opened = Now();
    ClickItem(Dlg_HW_AO.m_tree_AO, apItem);
    const std::uint32_t shown = Now();
    ASSERT_EQ(Dlg_HW_AO.m_pChild, f.params);
    cDlg_HW_Params& prm = *f.params;
    ASSERT_TRUE(prm.IsWindow() && prm.IsWindowVisible());
    EXPECT_EQ(prm.m_pDevData, dev);
    EXPECT_EQ(std::string(prm.NumRowOf(0)->Txt), "1.2.3.4");
    EXPECT_EQ(std::string(prm.m_rowConnIP.Txt), IPtoStr(f.a->Addr()));
    EXPECT_EQ(Sent(*f.a, f.setTime), 1u);
    // Set while the page opened (the simulator's clock holds what it was set to).
    EXPECT_GE(f.clock(), opened);
    EXPECT_LE(f.clock(), shown);
    ui_test::ShotOnX(dlg_->m_hWnd, std::string("wardesk_e2e_hw_") + f.name + "_params");
    ExpectWhole(prm);

    // A setting typed into the list, saved: written, read back, held by the device.
    cExListBox& list = prm.m_list;
    RECT row{};
    ASSERT_NE(list.GetItemRect(f.settingRow, &row), LB_ERR);
    ui_test::Click(list.m_hWnd, list.ColX + 20, (row.top + row.bottom) / 2);
    ui_test::Pump(1);
    if (f.typed) {
      ASSERT_TRUE(list.Editor.IsOpen());
      ::SendMessage(list.Editor.m_hWnd, EM_SETSEL, 0, -1);
      ui_test::Type(list.Editor.m_hWnd, f.typed);
      ui_test::Key(list.Editor.m_hWnd, Qt::Key_Return);
    } else {
      ASSERT_TRUE(::IsWindow(list.Editor.Popup.m_hWnd));
      for (int i = 0; i < 3; ++i) ui_test::Key(list.Editor.Popup.m_hWnd, Qt::Key_Down);
      ui_test::Key(list.Editor.Popup.m_hWnd, Qt::Key_Return);
    }
    ui_test::Pump(1);
    T_DEV_VAL* vals = prm.NumRowOf(0) ? reinterpret_cast<T_DEV_VAL*>(prm.NumRowOf(0)->pVal) : nullptr;
    ASSERT_NE(vals, nullptr);
    EXPECT_EQ(vals[f.settingSlot].NewVal, f.settingByte) << "pending";
    Press(prm, IDC_HW_PRM_SAVE);
    EXPECT_EQ(f.held(), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(f.settingByte)}));
    EXPECT_EQ(vals[f.settingSlot].Val, f.settingByte);
    EXPECT_EQ(vals[f.settingSlot].NewVal, DEV_VAL_NONE) << "nothing pending";
    if (f.typed) {
      EXPECT_EQ(std::string(prm.NumRowOf(f.settingSlot)->Txt), Utf8FromUtf16(f.typed).substr(0, 2) + "00");
    }

    // Read again with the clock 5 s off: left alone; the setting as the device holds it. The
    // simulator's clock stands still, so a read that ran into the next second saw it 6 s off
    // (and set it, rightly): then it is asked again.
    bool inTheSecond = false;
    for (int i = 0; i < 3 && !inTheSecond; ++i) {
      SyncToSecond();
      const std::uint32_t second = Now(), fiveOff = second - 5;
      f.setClock(fiveOff);
      const std::size_t sets = Sent(*f.a, f.setTime);
      Press(prm, IDC_HW_PRM_REREAD);
      inTheSecond = Now() == second;
      if (inTheSecond) {
        EXPECT_EQ(Sent(*f.a, f.setTime), sets) << "a clock 5 s off is not set";
        EXPECT_EQ(f.clock(), fiveOff);
      }
    }
    EXPECT_TRUE(inTheSecond) << "no read within the second it began in";
    EXPECT_EQ(vals[f.settingSlot].Val, f.settingByte);
    EXPECT_EQ(vals[f.settingSlot].NewVal, DEV_VAL_NONE);
  }

  // The RS-485 line: the controllers at their bus addresses, one attached.
  Dlg_HW_AO.m_tree_AO.SelectItem(static_cast<HTREEITEM>(ao->TreeItemData.hItem));
  ui_test::Pump(2);
  Choose(DEV_FAMILY_QX_RS485);
  cDlg_HW_QX_RS485_Conn& rs = Dlg_HW_QX_RS485_Conn;
  ASSERT_TRUE(rs.IsWindow() && rs.IsWindowVisible());
  ASSERT_EQ(rs.m_cbPort.GetCount(), 2);
  EXPECT_EQ(rs.m_cbPort.GetCurSel(), 1) << "the second entry";
  Press(rs, IDC_HW_RS485_FIND);
  std::vector<std::u16string> sns(16);
  for (int i = 0; i < 16; ++i) sns[i] = rs.m_list.GetItemText(i, 1);
  std::vector<std::u16string> expect(16);
  expect[1] = u"0000390049";
  expect[4] = u"0016909060";
  EXPECT_EQ(sns, expect);
  ASSERT_EQ(DevList_QX_RS485.GetCnt(), 2u);
  RECT cell{};
  ASSERT_TRUE(rs.m_list.GetSubItemRect(4, 1, LVIR_BOUNDS, &cell));
  ui_test::Click(rs.m_list.m_hWnd, (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
  ui_test::Pump(1);
  EXPECT_EQ(rs.m_list.m_nSelRow, 4);
  rs.m_edtName.SetWindowText(u"дверь RS-485");
  Press(rs, IDC_HW_RS485_ADD_AP);
  auto* qx = reinterpret_cast<T_DEV_DATA_QX_RS485*>(rs.m_list.GetItemData(4));
  ASSERT_NE(qx, nullptr);
  ASSERT_NE(qx->pE_AP, nullptr) << lastBox();
  auto* qxAp = static_cast<T_ELEM_AP_DEV*>(qx->pE_AP.get());
  EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetItemText(static_cast<HTREEITEM>(qxAp->TreeItemData.hItem)), u"дверь RS-485");
  EXPECT_EQ(Dlg_HW_AO.m_tree_AO.GetParentItem(static_cast<HTREEITEM>(qxAp->TreeItemData.hItem)),
            static_cast<HTREEITEM>(ao->TreeItemData.hItem));
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_e2e_hw_rs485");
  ExpectWhole(rs);
  EXPECT_EQ(ao->list_AP.GetCnt(), 5u);
  EXPECT_TRUE(boxes.Records().empty()) << lastBox();
}

// ---- the converter pages on X ----------------------------------------------------------------

// The converters page and the converter page on a real X server against the real Server: the
// converter answers the broadcast probe and is listed; chosen, and the question answered
// "Да", its three channels are pointed at the server and it is restarted; the search of its
// channels fills the grid from the controllers of all three, and one attached to an access
// point shows in its own state.
class ConvertersOnX : public ClientE2E {
 protected:
  static bool NotBlank(const QImage& img) { return !img.isNull() && !ui_test::IsBlank(img); }
  static void FakeSegment() {
    static std::vector<NetAdapter> table(1);
    table[0].name = "lo";
    table[0].up = true;
    NetIfAddr a;
    a.addr = srvtest::Loop(1);
    a.prefixLen = 8;
    a.mask = MaskFromPrefix(8);
    a.bcast = htonl(0x7FFFFFFFu);
    table[0].addrs = {a};
    SetFakeNetAdapters(&table);
    GetHostAddr();  // the segment's broadcast is offered for this computer's own addresses
    LoadAdapters();
  }
  void TearDown() override {
    SetClock(nullptr);
    SetFakeNetAdapters(nullptr);
    GetHostAddr();
    LoadAdapters();
    ClientE2E::TearDown();
  }
  static constexpr DWORD kEthSN = 0x33221100;
};

TEST_F(ConvertersOnX, FindRedirectAndFillTheGrid) {
  if (!hImgList) InitImgList();
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(0, 1, {0x00, 0x05, 0xF3, 0xA1});
  eth.AddQx(1, 5, {0x01, 0x02, 0x03, 0x04});
  eth.AddQx(2, 16, {0x0A, 0x0B, 0x0C, 0x0D});
  sim::DiscoverySim disc;
  ASSERT_TRUE(disc.Start());  // before the page binds its search socket
  ASSERT_TRUE(disc.AddDevice("NTX-310", eth.HostByte(), kEthSN));
  FakeSegment();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_AO.IsWindow());
  Dlg_HW_AO.m_cb_Name.SetWindowText(u"Склад");
  Dlg_HW_AO.OnBnClickedButtonNewLocation();
  auto* ao = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  ASSERT_NE(ao, nullptr);
  Dlg_HW_AO.m_tree_AO.SelectItem(ao->TreeItemData.hItem);
  ui_test::Pump();

  cExComboBox& family = Dlg_HW_Cnfg.m_cb_DevType;
  for (int i = 0; i < family.GetCount(); ++i)
    if (family.GetItemData(i) == DEV_FAMILY_ETH) family.SetCurSel(i);
  Dlg_HW_Cnfg.OnCbnSelendokDevType();
  ui_test::Pump(3);
  cDlg_HW_ETH_Conn& pg = Dlg_HW_ETH_Conn;
  ASSERT_EQ(pCurrConnPage, &pg);
  ASSERT_TRUE(pg.IsWindowVisible());
  ASSERT_TRUE(Dlg_HW_ETH.IsWindow() && Dlg_HW_ETH.IsWindowVisible());
  pg.m_cmbIP.SetCurSel(0);
  Press(pg, IDC_HW_CONN_FIND);
  ASSERT_EQ(DevList_ETH.GetCnt(), 1u);
  EXPECT_EQ(disc.Probes().back().ToHost, 0) << "by broadcast";
  auto* conv = static_cast<T_DEV_DATA_ETH*>(DevList_ETH.GetFirst());
  EXPECT_EQ(pg.m_tree.GetItemText(pg.m_tree.GetRootItem()), Utf16FromUtf8(IPtoStr(eth.Addr())));
  ui_test::Pump(3);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_eth_converters_found")));
  EXPECT_EQ(ui_test::TemplateMismatches(pg.m_hWnd, IDD_DLG_HW_CONN), "") << ui_test::DumpWindowTree(pg.m_hWnd);
  EXPECT_EQ(ui_test::TemplateMismatches(Dlg_HW_ETH.m_hWnd, IDD_DLG_HW_ETH), "") << ui_test::DumpWindowTree(Dlg_HW_ETH.m_hWnd);

  // Chosen: the question, answered "Да"; the channels to the server, the restart.
  std::vector<std::u16string> boxes;
  ui_test::ModalAction yes = [&](CDialog* d) {
    boxes.push_back(toolkit_test::ReadInfo(d).text);
    d->EndDialog(IDOK);
  };
  ui_test::OnNextModal(yes);
  vsttest::FastSleepClock fast;  // the restart's 8 s
  SetClock(&fast);
  pg.m_tree.SelectItem(conv->TreeItemData.hItem);
  ui_test::Pump(3);
  SetClock(nullptr);
  ui_test::ResetModals();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(u"сетевые настройки будут изменены"), std::u16string::npos);
  for (BYTE k = 5; k <= 7; k++) EXPECT_EQ(eth.SockDst(k), clCnfg.ServerIP) << int(k);
  EXPECT_EQ(eth.Restarts(), 1);
  EXPECT_GE(fast.slept.load(), 8000u);
  EXPECT_EQ(conv->DevData.Vals.IP_DST_ADDR.Val, clCnfg.ServerIP);
  ASSERT_EQ(Dlg_HW_ETH.m_pDevData, conv);

  // The channels searched: one controller on each, then one of them attached.
  Press(Dlg_HW_ETH, IDC_HW_ETH_FIND);
  cTblCntrl& grid = Dlg_HW_ETH.m_grid;
  EXPECT_EQ(grid.GetItemText(0, 1), u"0000390049");
  EXPECT_EQ(grid.GetItemText(4, 2), u"0016909060");
  EXPECT_EQ(grid.GetItemText(15, 3), u"0168496141");
  EXPECT_EQ(grid.GetItemData(0), 0x000001u);
  EXPECT_EQ(grid.GetItemData(4), 0x000100u);
  EXPECT_EQ(grid.GetItemData(15), 0x010000u);
  EXPECT_EQ(DevList_QX_UDP.GetCnt(), 3u);
  RECT rc{};
  ASSERT_TRUE(grid.GetSubItemRect(4, 2, LVIR_BOUNDS, &rc));
  ui_test::Click(grid.m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ui_test::Pump(2);
  EXPECT_EQ(Dlg_HW_ETH.m_edtName.GetWindowTextW(), u"дверь");
  Dlg_HW_ETH.m_edtName.SetWindowText(u"Дверь склада");
  const auto apsBefore = ao->list_AP.GetCnt();  // earlier tests may have left points here
  Press(Dlg_HW_ETH, IDC_HW_ETH_ADD_AP);
  EXPECT_EQ(grid.GetItemData(4), 0x000200u);
  EXPECT_EQ(ao->list_AP.GetCnt(), apsBefore + 1);
  ui_test::Pump(3);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_eth_converter_grid")));
}

}  // namespace

// ---- the networked devices' parameter pages of the demo on X ---------------------------------

namespace {

// The installation scripts/run --demo makes (its devices and their configuration, written as
// the demo writes them) against the real Server: each networked device's access point opens
// its parameter page, which reads the device it shows (its software version, its serial
// number) without an internal-check or exchange error box.
class DemoDevicePagesOnX : public HardwareOnX {};

TEST_F(DemoDevicePagesOnX, EveryNetworkedDevicesPageReadsItsDevice) {
  if (!hImgList) InitImgList();
  demo::Devices devs;
  ASSERT_TRUE(devs.Start());
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  std::string err;
  ASSERT_TRUE(demo::Configure(devs, true, &err)) << err;
  DB_Disconnect();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_AO.IsWindow());
  cExTree& tree = Dlg_HW_AO.m_tree_AO;
  const struct {
    T_DEV_DATA* dev;
    cDlg_HW_Params* page;
    std::uint32_t sn;
    const char* version;
    const char* shot;
  } pages[] = {
      {static_cast<T_DEV_DATA*>(DevList_PLX.GetFirst()), &Dlg_HW_PLX, devs.plx.SN(), "2.3.0.1", "wardesk_hw_plx_params_demo"},
      {static_cast<T_DEV_DATA*>(DevList_ZRG.GetFirst()), &Dlg_HW_ZRG, devs.zrg.SN(), "4.1.2.0", "wardesk_hw_zrg_params_demo"},
      {static_cast<T_DEV_DATA*>(DevList_MRVT1.GetFirst()), &Dlg_HW_MRVT1, devs.m1.SN(), "1.5.0.2", "wardesk_hw_mrvt1_params_demo"},
      {static_cast<T_DEV_DATA*>(DevList_MRVT2.GetFirst()), &Dlg_HW_MRVT2, devs.m2.SN(), "2.1.0.4", "wardesk_hw_mrvt2_params_demo"},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.shot);
    ASSERT_NE(p.dev, nullptr);
    ASSERT_NE(p.dev->pE_AP, nullptr);
    const std::size_t boxesBefore = boxes.Records().size();
    tree.SelectItem(static_cast<HTREEITEM>(p.dev->pE_AP->TreeItemData.hItem));
    ui_test::Pump(3);
    ASSERT_EQ(Dlg_HW_AO.m_pChild, p.page);
    ASSERT_TRUE(p.page->IsWindowVisible());
    EXPECT_EQ(std::string(p.page->NumRowOf(0)->Txt), p.version) << "the software version read from the device";
    EXPECT_EQ(p.page->CurSN, p.sn) << "the commands go to the serial number the device reports";
    EXPECT_EQ(std::string(p.page->m_rowConnSN.Txt), ms_format("%08u", Swap(p.sn)));
    for (std::size_t i = boxesBefore; i < boxes.Records().size(); ++i)
      ADD_FAILURE() << "box: " << Utf8FromUtf16(boxes.Records()[i].text);
    ui_test::Pump(3);
    EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, p.shot)));
  }
  CloseForm(&Dlg_HW_Cnfg);
}

}  // namespace

// ---- the door controller parameter pages on X -------------------------------------------------

namespace {

// The RS-485 page and the door controller parameter pages on a real X server against the real
// Server: the line (a pseudo-terminal named in the port table, the page opening on its second
// entry) is searched and shows the controllers at their bus addresses; one is attached to an
// access point, whose selection opens its parameter page, where a lock time of 3000 ms goes to
// the controller as 30 and is read back. The converter's controller of the installation shows
// its values on its own page.
class QxParamsOnX : public HardwareOnX {
 protected:
  static std::array<std::uint8_t, 4> ClockNow() {
    const auto t = static_cast<std::uint32_t>(Time64());
    return {static_cast<std::uint8_t>(t >> 24), static_cast<std::uint8_t>(t >> 16), static_cast<std::uint8_t>(t >> 8),
            static_cast<std::uint8_t>(t)};
  }
};

TEST_F(QxParamsOnX, LineControllerAttachedLockTimeWrittenAndConverterController) {
  if (!hImgList) InitImgList();
  demo::Devices devs;
  ASSERT_TRUE(devs.Start());
  devs.eth.SetQxValue(demo::QX_CH, demo::QX_ADDR, 0x01, 0x01, 0x04030201);  // version 1.2.3.4
  devs.eth.SetQxValue(demo::QX_CH, demo::QX_ADDR, 0x09, 0x04, 50);          // lock time 5000 ms
  devs.eth.SetQxClock(demo::QX_CH, demo::QX_ADDR, ClockNow());
  sim::QxLineSim spare, line;
  ASSERT_TRUE(cltest::StartRs485Lines(spare, line, work_ + "com_ports.map"));
  for (std::uint8_t a : {3, 7}) {
    line.AddController(a);
    line.SetSN(a, {0x00, 0x01, 0x00, a});
    line.SetValue(a, 0x01, 0x01, 0x00000702);
    line.SetClock(a, ClockNow());
  }
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  std::string err;
  ASSERT_TRUE(demo::Configure(devs, true, &err)) << err;
  DB_Disconnect();
  ASSERT_TRUE(StartServer());
  ASSERT_TRUE(OpenAndLogIn());
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  dlg_->OnBnClickedHW_Cnfg();
  ui_test::Pump(5);
  ASSERT_TRUE(Dlg_HW_AO.IsWindow());
  auto* entrance = static_cast<T_ELEM_AO*>(AO_Tree.GetFirst());
  ASSERT_NE(entrance, nullptr);
  cExTree& tree = Dlg_HW_AO.m_tree_AO;
  tree.SelectItem(static_cast<HTREEITEM>(entrance->TreeItemData.hItem));
  ui_test::Pump(2);

  // The line's page: its search finds the controllers at addresses 3 and 7.
  cExComboBox& family = Dlg_HW_Cnfg.m_cb_DevType;
  for (int i = 0; i < family.GetCount(); ++i)
    if (family.GetItemData(i) == DEV_FAMILY_QX_RS485) family.SetCurSel(i);
  Dlg_HW_Cnfg.OnCbnSelendokDevType();
  ui_test::Pump(3);
  cDlg_HW_QX_RS485_Conn& bus = Dlg_HW_QX_RS485_Conn;
  ASSERT_EQ(pCurrConnPage, &bus);
  EXPECT_EQ(bus.m_cbPort.GetCurSel(), 1);
  Press(bus, IDC_HW_RS485_FIND);
  std::vector<std::u16string> sns(16);
  sns[2] = u"0000065539";  // 00 01 00 03, most significant byte first
  sns[6] = u"0000065543";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bus.m_list.GetItemText(i, 1), sns[i]) << i;
  bus.m_list.SelectCell(2, 1);
  bus.m_edtName.SetWindowText(u"Дверь RS-485");
  Press(bus, IDC_HW_RS485_ADD_AP);
  auto* dev = reinterpret_cast<T_DEV_DATA_QX_RS485*>(bus.m_list.GetItemData(2));
  ASSERT_NE(dev, nullptr);
  ASSERT_NE(dev->pE_AP, nullptr);
  T_ELEM_AP_DEV* ap = dev->pE_AP;
  EXPECT_EQ(tree.GetItemText(static_cast<HTREEITEM>(ap->TreeItemData.hItem)), u"Дверь RS-485");

  // Its access point selected: the controller's page, the lock time typed and saved.
  tree.SelectItem(static_cast<HTREEITEM>(ap->TreeItemData.hItem));
  ui_test::Pump(3);
  cDlg_HW_QX_RS485& page = Dlg_HW_QX_RS485;
  ASSERT_EQ(Dlg_HW_AO.m_pChild, &page);
  ASSERT_TRUE(page.IsWindowVisible());
  EXPECT_EQ(std::string(page.NumRowOf(QX_V_SW_VER)->Txt), "2.7.0.0");
  EXPECT_EQ(page.m_edtBusAddr.GetWindowTextW(), u"3");
  RECT r{};
  page.m_list.GetItemRect(6, &r);
  ui_test::Click(page.m_list.m_hWnd, page.m_list.ColX + 20, (r.top + r.bottom) / 2);
  ASSERT_TRUE(page.m_list.Editor.IsOpen());
  ::SendMessage(page.m_list.Editor.m_hWnd, EM_SETSEL, 0, -1);
  ui_test::Type(page.m_list.Editor.m_hWnd, u"3000");
  ui_test::Key(page.m_list.Editor.m_hWnd, Qt::Key_Return);
  EXPECT_EQ(dev->DevData.Vals.LOCK_W_TIME.NewVal, 30u);
  line.ClearRequests();
  Press(page, IDC_HW_PRM_SAVE);
  std::vector<sim::QxBytes> lockWrites;
  for (const auto& q : line.Requests())
    if (q.Frame.size() >= 6 && q.Frame[0] == 3 && q.Frame[3] == 0x09 && q.Frame[4] == 0x03)
      lockWrites.emplace_back(q.Frame.begin() + 6, q.Frame.end());
  EXPECT_EQ(lockWrites, std::vector<sim::QxBytes>{sim::QxBytes{30}}) << "3000 ms in tenths of a second";
  EXPECT_EQ(dev->DevData.Vals.LOCK_W_TIME.Val, 30u);
  EXPECT_EQ(dev->DevData.Vals.LOCK_W_TIME.NewVal, DEV_VAL_NONE) << "read back: nothing pending";
  EXPECT_EQ(std::string(page.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "3000");
  ui_test::Pump(3);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_qx_rs485_params")));

  // The converter's controller: its own page with its values and how it is reached.
  auto* qx = static_cast<T_DEV_DATA_QX_UDP*>(DevList_QX_UDP.GetFirst());
  ASSERT_NE(qx, nullptr);
  ASSERT_NE(qx->pE_AP, nullptr);
  tree.SelectItem(static_cast<HTREEITEM>(qx->pE_AP->TreeItemData.hItem));
  ui_test::Pump(3);
  EXPECT_FALSE(page.IsWindow());
  cDlg_HW_QX_UDP& eth = Dlg_HW_QX_UDP;
  ASSERT_EQ(Dlg_HW_AO.m_pChild, &eth);
  ASSERT_TRUE(eth.IsWindowVisible());
  EXPECT_EQ(std::string(eth.NumRowOf(QX_V_SW_VER)->Txt), "1.2.3.4");
  EXPECT_EQ(std::string(eth.NumRowOf(QX_V_LOCK_W_TIME)->Txt), "5000");
  EXPECT_EQ(eth.m_listConn.GetCount(), 5);
  ui_test::Pump(3);
  EXPECT_TRUE(NotBlank(ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_hw_qx_udp_params")));
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);
  CloseForm(&Dlg_HW_Cnfg);
  QX_RS485_ConnDev.ComPort.ClosePort();
  SetComPortMapFile("");
}

}  // namespace
