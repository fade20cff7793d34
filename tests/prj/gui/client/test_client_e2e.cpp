// Wardesk against the real Server: the built Server run as a child process in the test
// engine's work folder on its fixed ports, simulated devices (a PLX controller and an MRVT2
// terminal of one access object) on their own 127.0.0.N, and the workstation's shell driven
// in this process (offscreen): the first run creates the administrator, the login shows the
// administrator's buttons, the events are subscribed (a pushed event reaches port 5003) and
// the device sockets taken over; cards and fingerprints go through Server to the devices
// and into STAFF and CARDS; the goodbye frees the workstation's slot on Server. Then the
// built Wardesk as a child process: it shows its login dialog and ends on SIGTERM with BYE.
//
// The fixed ports make the cases run alone (in a network namespace of their own).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "evnt_test_support.h"
#include "fb_test_engine.h"
#include "mrvt_sim.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/kernel/process.h"
#include "platform/ui/ui_app.h"
#include "plx_sim.h"
#include "prj/client/client.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_evnts_journal.h"
#include "prj/gui/client/cdlg_evnts_pass.h"
#include "prj/gui/client/cdlg_evnts_rt.h"
#include "prj/gui/client/cdlg_warning.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wt_p_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_p.h"
#include "prj/gui/client/cdlg_wt_pg_schedule.h"
#include "prj/gui/client/cdlg_wt_pg_schedule_tree.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/gui/client/wt_schedlist.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"
#include "eth_sim.h"
#include "prj/server/evnt_tables.h"
#include "srv_client.h"
#include "zrg_sim.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/lsan/lsan_suppressions.h"
#include "tests/support/ui/x_server.h"

namespace fs = std::filesystem;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new toolkit_test::Env);

constexpr DWORD kStartMs = 120000;
constexpr DWORD kStopMs = 30000;
constexpr DWORD kGroup = 10;

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (f()) return true;
    ui_test::Pump(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return f();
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

class ClientE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fb_ = &FbTestEngine::Get();
    ASSERT_TRUE(fb_->Ok()) << fb_->Error();
    work_ = fs::canonical(fb_->Work()).string() + "/";
    db_ = fb_->NewBaseDb("VESTRAL");
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    Install("Server", VESTRAL_SERVER_BIN);
    Install("Client", VESTRAL_WARDESK_BIN);
    SetDataFileWorkDir(work_.c_str());
    SetHandleDatPath(work_ + "Data/HANDLE.dat");
    DbEnginePort = fb_->Port();
    ClSrvPort = 5001;
    ClHwPort = 5004;
    ClEvntPort = 5003;
    clCnfg = T_CL_CNFG();
    clCnfg.ServerIP = srvtest::Loop(1);
    OwnProcessId = GetCurrentProcessId();
    ui_test::ResetModals();
  }
  void TearDown() override {
    if (dlg_) {
      if (dlg_->IsWindow()) dlg_->DestroyWindow();
      delete dlg_;
    }
    ui::SetMainWnd(nullptr);
    DisconnectServer();
    if (srv_) {
      EXPECT_EQ(StopServer(), 0u);
    }
    if (HasFailure()) PrintLogs();
    PG_Tree.Clear();
    ClearHW_Cnfg();
    std::memset(&CurrUser, 0, sizeof CurrUser);
  }

  void Install(const char* folder, const fs::path& bin) {
    const std::string dir = work_ + folder + "/";
    fs::create_directories(dir);
    fs::copy_file(bin, dir + bin.filename().string(), fs::copy_options::overwrite_existing);
    // Wardesk does not start without Sharelet beside it.
    if (fs::exists(bin.parent_path() / "libSharelet.so"))
      fs::copy_file(bin.parent_path() / "libSharelet.so", dir + "libSharelet.so", fs::copy_options::overwrite_existing);
    for (const char* d : {"Fonts", "Img"})
      if (fs::is_directory(bin.parent_path() / d))
        fs::copy(bin.parent_path() / d, dir + d, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::ofstream(dir + "lsan.supp") << kLsanSuppressions;
  }
  std::vector<std::string> ChildEnv(const char* folder) const {
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return {"QT_QPA_PLATFORM=offscreen", "VESTRAL_ROOT=" + work_ + "root",
            std::string("LSAN_OPTIONS=") + (lsan && *lsan ? std::string(lsan) + ":" : std::string()) +
                "suppressions=" + work_ + folder + "/lsan.supp"};
  }

  ::testing::AssertionResult StartServer() {
    PROCESS_START ps;
    ps.Program = work_ + "Server/Server";
    ps.Env = ChildEnv("Server");
    ps.CaptureOut = ps.CaptureErr = true;
    ps.NullStdin = true;
    srv_ = StartProcess(ps, &pid_);
    if (!srv_) return ::testing::AssertionFailure() << "Server did not start: " << GetLastError();
    srvtest::TestClient pinger(1);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    while (std::chrono::steady_clock::now() < end) {
      DWORD code = 0;
      if (GetExitCodeProcess(srv_, &code) && code != STILL_ACTIVE)
        return ::testing::AssertionFailure() << "Server ended at start with " << code;
      MSSG_PING ping = srvtest::Rqst<MSSG_PING>(MSSG_TYPE_PING);
      pinger.Send(ping, SRV_DATA_EXCH_PORT);
      std::optional<std::string> r = pinger.Recv(250);
      if (r && r->size() == sizeof(MSSG_HDR) && static_cast<BYTE>((*r)[5]) == 15) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "Server does not answer on " << SRV_DATA_EXCH_PORT;
  }
  static DWORD Stop(HANDLE& h, DWORD pid, std::string* out) {
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (WaitForSingleObject(h, kStopMs) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "process " << pid << " did not end within " << kStopMs << " ms of SIGTERM";
      TerminateProcess(h, 128 + SIGKILL);
      WaitForSingleObject(h, kStopMs);
    }
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    *out += ProcessOutput(h) + ProcessErrors(h);
    CloseHandle(h);
    h = nullptr;
    return code;
  }
  DWORD StopServer() { return Stop(srv_, pid_, &output_); }

  // Whether Server holds a slot for 127.0.0.1: a subscription from there is refused otherwise.
  int SubscribeFromLoopback() {
    srvtest::TestClient c(1);
    c.Send(srvtest::Rqst<MSSG_HW_EVNTS>(MSSG_TYPE_HW_EVNTS), SRV_DATA_EXCH_PORT);
    std::optional<std::string> r = c.Recv(20000);
    return r && r->size() == sizeof(MSSG_HDR) ? static_cast<BYTE>((*r)[5]) : -1;
  }

  void PrintLogs() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Log", ec)) {
      std::ifstream f(e.path(), std::ios::binary);
      const std::string text = Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
      std::cerr << "---- " << e.path().string() << "\n" << text.substr(text.size() > 6000 ? text.size() - 6000 : 0) << "\n";
    }
    if (!output_.empty()) std::cerr << "---- output\n" << output_ << "\n";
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
    T_ELEM_AO ao;
    std::memcpy(ao.Txt, u"Проходная", sizeof u"Проходная");
    auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
    ao.list_AP.Init();
    for (T_DEV_DATA* d : std::initializer_list<T_DEV_DATA*>{pPlx, pM2}) {
      T_ELEM_AP_DEV ap;
      ap.EDT = d->Data.Type;
      std::memcpy(ap.Txt, ao.Txt, sizeof ap.Txt);
      ap.Data.iDev = d->iE;
      ap.Data.pDev = d;
      ap.Data.iAO = pAO->iE;
      ap.Data.pAO = pAO;
      auto* pAP = static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
      d->Data.iAO = pAO->iE;
      d->Data.iAP = pAP->iE;
      d->Data.bAttached = 1;
      d->pE_AP = pAP;
    }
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

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_, output_;
  HANDLE srv_ = nullptr;
  DWORD pid_ = 0;
  cDlg_Appl* dlg_ = nullptr;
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
  std::function<void(CDialog*)> login = [&](CDialog* d) {
    auto* dl = dynamic_cast<cDlg_Login*>(d);
    if (!dl) {
      early.push_back(toolkit_test::ReadInfo(d).text);
      d->EndDialog(IDOK);
      ui_test::OnNextModal(login);
      return;
    }
    EXPECT_TRUE(dl->m_bFirstRun);
    dl->m_EditPass.SetWindowText(u"Adm-2026");
    dl->OnBnClickedButtonLogin();
  };
  ui_test::OnNextModal(login);
  dlg_ = new cDlg_Appl();
  ASSERT_TRUE(dlg_->Create(IDD_APPL_DIALOG, nullptr));
  ui::SetMainWnd(dlg_);
  dlg_->ShowWindow(SW_SHOW);
  ASSERT_TRUE(WaitUntil([] { return CurrUser.AccessCnt > 0 && PrgState != 1; }, 90000));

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
  EXPECT_EQ(SubscribeFromLoopback(), DATA_EXCH_OK);
  dlg_->DestroyWindow();
  EXPECT_FALSE(bSrvConnected);
  EXPECT_FALSE(EvntThrdRunning());
  EXPECT_TRUE(WaitUntil([&] { return SubscribeFromLoopback() == DATA_EXCH_ERR_AUTH; }, 10000));
}

// Wardesk as the installed program: it greets Server, shows the login dialog of the first
// run and ends on SIGTERM with its goodbye.
TEST_F(ClientE2E, ProgramShowsItsLoginAndEndsOnSigterm) {
  ASSERT_TRUE(StartServer());
  std::ofstream(work_ + "Client/ccnfg", std::ios::binary)
      .write("\x7F\x00\x00\x01\x89\x13\x00\x00\x00\x00\x00\x00", 12);
  PROCESS_START ps;
  ps.Program = work_ + "Client/Wardesk";
  ps.Env = ChildEnv("Client");
  ps.CaptureOut = ps.CaptureErr = true;
  ps.NullStdin = true;
  DWORD pid = 0;
  HANDLE h = StartProcess(ps, &pid);
  ASSERT_NE(h, nullptr);
  auto logText = [&] {
    std::string all;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(work_ + "Log", ec))
      if (e.path().filename().string().rfind("Appl", 0) == 0) {
        std::ifstream f(e.path(), std::ios::binary);
        all += Utf8FromCp1251(std::string(std::istreambuf_iterator<char>(f), {}));
      }
    return all;
  };
  ASSERT_TRUE(WaitUntil([&] { return logText().find("Set Admin Pass") != std::string::npos; }, 90000)) << logText();
  EXPECT_EQ(SubscribeFromLoopback(), DATA_EXCH_OK);  // its HELLO holds the slot
  EXPECT_EQ(Stop(h, pid, &output_), 0u);
  const std::string log = logText();
  EXPECT_NE(log.find("Остановка по сигналу"), std::string::npos);
  EXPECT_NE(log.find("Send BYE"), std::string::npos);
  EXPECT_TRUE(WaitUntil([&] { return SubscribeFromLoopback() == DATA_EXCH_ERR_AUTH; }, 10000));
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
class MonitorOnX : public ClientE2E {};

TEST_F(MonitorOnX, LiveEventsPopupAndJournal) {
  sim::EthSim eth;
  ASSERT_TRUE(eth.Start());
  eth.AddQx(0, 1, {0x31, 0x32, 0x33, 0x34});
  sim::PlxSim plx(0x0005F3A1);
  sim::ZrgSim zrg(0x0007A2B2);
  sim::Mrvt1Sim m1(0x0009C3D3);
  sim::Mrvt2Sim m2(0x000BE4F4);
  for (sim::UdpDevSim* d : std::initializer_list<sim::UdpDevSim*>{&plx, &zrg, &m1, &m2}) ASSERT_TRUE(d->Start());

  // The installation: every device at the entrance; DEV_INFO as the hardware pages write it,
  // with the serial number the devices' events carry (the journal joins on it).
  std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
  ASSERT_TRUE(DB_Connect());
  T_DEV_DATA_ETH* pEth = DevList_ETH.AddDev_ETH_UDP(0x0E0E0E0E);
  pEth->DevData.Vals.IP_ADDR.Val = eth.Addr();
  T_DEV_DATA_QX_UDP* pQx = DevList_QX_UDP.AddDev_QX_UDP(1, 0x34333231);
  pQx->DevData.Vals_QX_ETH_CONN.IP_ADDR.Val = eth.Addr();
  pQx->DevData.Vals_QX_ETH_CONN.I_CH.Val = 0;
  pQx->DevData.DoorSensorUsed = 1;
  pQx->Data.Reader_1 = 1;
  pEth->DevData.ChData[0].NumOfQX_Devs = 1;
  pEth->DevData.ChData[0].QX_DevData[0].SN = 0x34333231;
  pEth->DevData.ChData[0].QX_DevData[0].iDev = 1;
  pEth->DevData.ChData[0].QX_DevData[0].pDevData = pQx;
  T_DEV_DATA_PLX* pPlx = DevList_PLX.AddDev_PLX_UDP(plx.SN());
  pPlx->DevData.Vals_PLX_CONN.IP_ADDR.Val = plx.Addr();
  pPlx->Data.Reader_1 = 1;
  T_DEV_DATA_ZRG* pZrg = DevList_ZRG.AddDev_ZRG_UDP(zrg.SN());
  pZrg->DevData.Vals_ZRG_CONN.IP_ADDR.Val = zrg.Addr();
  pZrg->Data.Reader_1 = 1;
  T_DEV_DATA_MRVT* pM1 = DevList_MRVT1.AddDev_MRVT1_UDP(m1.SN());
  pM1->DevData.Vals_MRVT_CONN.IP_ADDR.Val = m1.Addr();
  T_DEV_DATA_MRVT* pM2 = DevList_MRVT2.AddDev_MRVT2_UDP(m2.SN());
  pM2->DevData.Vals_MRVT_CONN.IP_ADDR.Val = m2.Addr();
  T_ELEM_AO ao;
  std::memcpy(ao.Txt, u"Главный вход", sizeof u"Главный вход");
  auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddRoot(&ao, sizeof ao));
  ao.list_AP.Init();
  const struct {
    T_DEV_DATA* d;
    DWORD sn;  // as configured
    const char* name;
  } aps[] = {{pQx, 0x34333231, "Дверь QX"},
             {pPlx, plx.SN(), "Турникет PLX"},
             {pZrg, zrg.SN(), "Турникет ZRG"},
             {pM1, m1.SN(), "Терминал 1"},
             {pM2, m2.SN(), "Терминал 2"}};
  ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(ms_format("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (0, 0, "
                                              "0, 0, %u, 'Главный вход')", pAO->iE)).c_str()));
  for (const auto& a : aps) {
    T_ELEM_AP_DEV ap;
    ap.EDT = a.d->Data.Type;
    wcsncpy16(ap.Txt, TREE_TXT_LEN, U16(a.name));
    ap.Data.iDev = a.d->iE;
    ap.Data.pDev = a.d;
    ap.Data.iAO = pAO->iE;
    ap.Data.pAO = pAO;
    auto* pAP = static_cast<T_ELEM_AP_DEV*>(pAO->list_AP.Add(&ap, sizeof ap));
    a.d->Data.iAO = pAO->iE;
    a.d->Data.iAP = pAP->iE;
    a.d->Data.bAttached = 1;
    a.d->pE_AP = pAP;
    const std::string sql = ms_format("INSERT INTO DEV_INFO (ID_DEV, TYPE, SN, ID_AP, ID_AO, NAME) VALUES (%u, %u, %i, %u, "
                                      "%u, '%s')",
                                      a.d->iE, a.d->Data.Type, static_cast<std::int32_t>(evtest::Swap(a.sn)), pAP->iE,
                                      pAO->iE,
                                      a.name);
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(sql).c_str())) << sql;
  }
  ASSERT_TRUE(SaveHW_Cnfg());
  DB_Disconnect();
  ClearHW_Cnfg();
  ASSERT_TRUE(StartServer());

  // The administrator's first login: the monitor's windows exist, the receiver runs.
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
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_events_journal");
  const std::string csv = work_ + "journal.csv";
  ASSERT_TRUE(j.ExportTo(U16(csv)));
  EXPECT_EQ(ReadAll(csv), ReadAll(std::string(VESTRAL_FIXTURES) + "/journal_e2e.csv"));
  j.m_Selector.SetCurSel(JOURNAL_PASS);
  const std::string csvPass = work_ + "journal_pass.csv";
  ASSERT_TRUE(j.ExportTo(U16(csvPass)));
  EXPECT_EQ(ReadAll(csvPass), ReadAll(std::string(VESTRAL_FIXTURES) + "/journal_e2e_pass.csv"));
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
  void Report(const char16_t* start, UINT scope) {
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_START, start);
    Dlg_WTR_Params.SetDlgItemTextW(IDC_WTR_END, u"");
    Click(Dlg_WTR_Params, scope);
    Click(Dlg_WTR_Params, IDC_WTR_CREATE);
  }
};

TEST_F(WorkingTimeOnX, SchedulesHolidaysAndReports) {
  // The pictures of the section's buttons, as the program registers them beside it.
  for (UINT res : {231u, 233u, 245u, 276u})
    ui::RegisterImageResource(
        res, (fs::path(VESTRAL_WARDESK_BIN).parent_path() / ("Img/res_" + std::to_string(res) + ".png")).string());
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

}  // namespace
