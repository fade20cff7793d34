// The stored hardware configuration against the real Server and engine, driven through the
// main window as an operator does: log-outs and log-ins ("Сменить" on the title bar's user
// button) with the hardware and personnel pages opened leave every data file, the
// departments' zones and working-time objects and DEV_INFO byte for byte as they were; a
// damaged hardware file is named in a box at the login and at the activation, and neither
// the bar nor the activation nor the closing stores anything over the last whole
// configuration (no file, no department, no DEV_INFO row, no backup).
//
// Server's fixed ports make the program run alone (in a network namespace of its own).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fb_test_engine.h"
#include "mrvt_sim.h"
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"
#include "platform/ui/ui_app.h"
#include "plx_sim.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_admin.h"
#include "prj/gui/client/cdlg_admin_connection.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_hw_ao.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_pac.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_sockets.h"
#include "demo_devices.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/e2e/installed_programs.h"
#include "zrg_sim.h"
#include "tests/support/common/test_common.h"

namespace fs = std::filesystem;

namespace {

const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv(true));

constexpr DWORD kDeptA = 10, kDeptB = 11;
constexpr const char16_t* kPass = u"Adm-2026";

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  return vsttest::WaitUntil(f, ms, 50, [] { ui_test::Pump(1); });
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadBytes(isc_blob_handle* blob, void* user, std::int32_t) {
  auto* out = static_cast<std::string*>(user);
  char buf[256];
  DWORD got = 0;
  while (GET_DATA(blob, buf, sizeof buf, &got) || got) {
    out->append(buf, got);
    if (got < sizeof buf) break;
  }
  return true;
}

using cltest::Col;

class StoredCnfg : public ::testing::Test {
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
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
    ui_test::ResetModals();
    ASSERT_TRUE(plx_.Start());
    ASSERT_TRUE(zrg_.Start());
    ASSERT_TRUE(m2_.Start());
  }
  void TearDown() override {
    if (dlg_) {
      if (dlg_->IsWindow()) {
        dlg_->CloseCurrPage();
        dlg_->DestroyWindow();
      }
      delete dlg_;
    }
    ui::SetMainWnd(nullptr);
    DisconnectServer();
    DB_Disconnect();
    if (srv_.Started()) {
      EXPECT_EQ(srv_.Stop(), 0u);
    }
    if (HasFailure()) e2e::PrintLogs(work_, "", srv_.Output());
    PG_Tree.Clear();
    ClearHW_Cnfg();
    std::memset(&CurrUser, 0, sizeof CurrUser);
    WorkDir[0] = '\0';
    WorkDir_len = 0;
  }

  // The installation: "Проходная" with the PLX controller, the ZRG turnstile and the MRVT2
  // terminal; department 10 may pass it and counts it for its working time, department 11
  // may pass it; DEV_INFO as the bar writes it.
  void Configure() {
    ASSERT_TRUE(DB_Connect());
    T_DEV_DATA_PLX* pPlx = DevList_PLX.AddDev_PLX_UDP(plx_.SN());
    pPlx->DevData.Vals_PLX_CONN.IP_ADDR.Val = plx_.Addr();
    T_DEV_DATA_ZRG* pZrg = DevList_ZRG.AddDev_ZRG_UDP(zrg_.SN());
    pZrg->DevData.Vals_ZRG_CONN.IP_ADDR.Val = zrg_.Addr();
    T_DEV_DATA_MRVT* pM2 = DevList_MRVT2.AddDev_MRVT2_UDP(m2_.SN());
    pM2->DevData.Vals_MRVT_CONN.IP_ADDR.Val = m2_.Addr();
    T_ELEM_AO* pAO = demo::AddObject(u"Проходная");
    demo::AttachDevice(pPlx, pAO, u"Турникет PLX");
    demo::AttachDevice(pZrg, pAO, u"Турникет ZRG");
    demo::AttachDevice(pM2, pAO, u"Терминал");
    pAO->cnt_PG = 2;
    for (auto [id, name] : {std::pair<DWORD, const char*>{kDeptA, "Производство"}, {kDeptB, "Склад"}}) {
      ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(ms_format("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (%u, 0, "
                                                  "'%s', 3, 0)", id, name)).c_str()));
      T_ELEM_PG e;
      e.Data.Id = id;
      T_ELEM_PG_AO pa;
      pa.iE = pAO->iE;
      pa.EDT = PG_AO_EDT;
      pa.pAO = pAO;
      pa.Flags = 1;
      pa.MRV_Mark = id == kDeptA ? PG_AO_MRV_MARK : 0;
      e.Data.list_AO.AddKeepId(&pa, sizeof pa);
      ASSERT_NE(AddPG(&e, nullptr), nullptr);
    }
    ASSERT_TRUE(SavePG());
    ASSERT_TRUE(SaveHW_Cnfg());
    ASSERT_TRUE(WriteDevInfo());
    DB_Disconnect();
    PG_Tree.Clear();
    ClearHW_Cnfg();
  }

  // The data files: Data/*.json and *.dat (with the backups below Data when `all`); not the
  // database's folder, nor the hand-over's socket file that Server writes at each login.
  std::map<std::string, std::string> DataFiles(bool all) const {
    std::map<std::string, std::string> m;
    const fs::path data = work_ + "Data";
    auto take = [&](const fs::directory_entry& e) {
      const std::string rel = fs::relative(e.path(), data).string();
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || rel.rfind("DB/", 0) == 0 || rel == "HANDLE.dat") return;
      if (ext == ".json" || ext == ".dat") m[rel] = ReadAll(e.path());
    };
    if (all) {
      for (const auto& e : fs::recursive_directory_iterator(data)) take(e);
    } else {
      for (const auto& e : fs::directory_iterator(data)) take(e);
    }
    return m;
  }

  // What the database holds of the configuration: each department's zone count and both
  // blobs, and DEV_INFO.
  std::vector<std::string> Stored() {
    std::vector<std::string> v;
    const bool was = DB_IsConnected();
    if (!was) {
      EXPECT_TRUE(DB_Connect());
    }
    for (DWORD id : {kDeptA, kDeptB}) {
      v.push_back("CNT_PZ " + Col("SELECT CNT_PZ FROM PG WHERE ID=" + std::to_string(id)).at(0));
      for (const char* col : {"LST_PZ", "MRV_OBJS"}) {
        std::string b;
        EXPECT_TRUE(DB_ReadBlob("PG", col, static_cast<std::int32_t>(id), ReadBytes, &b, 0));
        v.push_back(std::string(col) + " " + std::to_string(b.size()) + ":" + b);
      }
    }
    for (const std::string& r :
         Col("SELECT ID_DEV || ',' || TYPE || ',' || SN || ',' || ID_AP || ',' || ID_AO || ',' || NAME FROM DEV_INFO"))
      v.push_back("DEV_INFO " + r);
    if (!was) DB_Disconnect();
    return v;
  }

  // The main window and the first run's login, which creates the administrator.
  ::testing::AssertionResult OpenAndLogIn() {
    login_ = [this](CDialog* d) {
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) {
        early_.push_back(toolkit_test::ReadInfo(d).text);
        d->EndDialog(IDOK);
        ui_test::OnNextModal(login_);
        return;
      }
      dl->m_EditPass.SetWindowText(kPass);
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

  void Press(UINT id) {
    ui_test::Click(dlg_->GetDlgItem(static_cast<int>(id))->m_hWnd);
    ui_test::Pump(3);
  }

  // The user button of the title bar, "Сменить" and the administrator's login again.
  void SwitchUser() {
    std::u16string asked;
    ui_test::OnNextModal([&asked](CDialog* d) {
      asked = toolkit_test::ReadInfo(d).text;
      d->EndDialog(IDOK);
    });
    ui_test::OnNextModal(cltest::LoginAs(u"Admin", kPass));
    Press(IDC_BTTN_LOGIN);
    EXPECT_EQ(asked, u"Вы действительно хотите сменить пользователя?");
    EXPECT_TRUE(WaitUntil([] { return CurrUser.AccessCnt > 0; }, 30000));
  }

  // The names of the access-object page's tree: each object, then its points.
  static std::vector<std::u16string> TreeNames() {
    std::vector<std::u16string> v;
    cExTree& t = Dlg_HW_AO.m_tree_AO;
    for (HTREEITEM i = t.GetRootItem(); i; i = t.GetNextSiblingItem(i)) {
      v.push_back(t.GetItemText(i));
      for (HTREEITEM c = t.GetChildItem(i); c; c = t.GetNextSiblingItem(c)) v.push_back(t.GetItemText(c));
    }
    return v;
  }

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_;
  sim::PlxSim plx_{0x0305F3A1};
  sim::ZrgSim zrg_{0x0307A2B2};
  sim::Mrvt2Sim m2_{0x030BE4F4};
  e2e::ServerChild srv_;
  cDlg_Appl* dlg_ = nullptr;
  std::function<void(CDialog*)> login_;
  std::vector<std::u16string> early_;
};

const std::vector<std::u16string> kTree = {u"Проходная", u"Турникет PLX", u"Турникет ZRG", u"Терминал"};

TEST_F(StoredCnfg, ThreeUserSwitchesWithThePagesOpenStoreNothing) {
  Configure();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(srv_.Start(work_));
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ASSERT_TRUE(OpenAndLogIn());
  const std::map<std::string, std::string> files = DataFiles(false);
  ASSERT_EQ(files.count("HW_AO.json"), 1u);
  ASSERT_EQ(files.count("HW_ZRG.json"), 1u);
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.at(0), "CNT_PZ 1");

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    Press(IDC_BTTN_HW_CNFG);
    ASSERT_TRUE(Dlg_HW_AO.IsWindow());
    EXPECT_EQ(TreeNames(), kTree);
    Press(IDC_BTTN_PAC);
    ASSERT_TRUE(Dlg_PG_P.IsWindow());
    ASSERT_NE(FindPG(kDeptA), nullptr);
    EXPECT_EQ(FindPG(kDeptA)->Data.list_AO.GetCnt(), 1u) << "the department's zone";
    SwitchUser();
    if (HasFatalFailure()) return;
    EXPECT_EQ(AO_Tree.GetCnt(), 1u);
  }
  // Once more through the bar, then the program ends as the close button ends it.
  Press(IDC_BTTN_HW_CNFG);
  EXPECT_EQ(TreeNames(), kTree);
  dlg_->CloseCurrPage();
  dlg_->DestroyWindow();
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);

  EXPECT_EQ(DataFiles(false), files);
  EXPECT_EQ(Stored(), stored);
}

// Connecting to another address of the server on the connection page while logged in: one
// that does not answer (Server held up) leaves the link and its set-up as they were; one that
// answers replaces the link, whose disconnection empties the hardware set-up, and the new link
// brings it back without a login, so that the bar shows it and leaving the bar and the program
// stores nothing new.
TEST_F(StoredCnfg, ReconnectWhileLoggedInStoresNothing) {
  Configure();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(srv_.Start(work_));
  ASSERT_TRUE(OpenAndLogIn());
  const std::map<std::string, std::string> files = DataFiles(false);
  ASSERT_EQ(files.count("HW_AO.json"), 1u);
  const std::vector<std::string> stored = Stored();
  ASSERT_EQ(stored.at(0), "CNT_PZ 1");
  Press(IDC_BTTN_HW_CNFG);
  ASSERT_EQ(TreeNames(), kTree);

  {
    ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
    Press(IDC_BTTN_ADMIN);
    ASSERT_TRUE(Dlg_Admin.IsWindow());
    ui_test::Click(AdminMenuBttns[0].Bttn.m_hWnd);
    ui_test::Pump(3);
    ASSERT_TRUE(Dlg_Admin_Connection.IsWindow());
    // The question to switch and that no server answered.
    ASSERT_EQ(::kill(static_cast<pid_t>(srv_.Pid()), SIGSTOP), 0);
    Dlg_Admin_Connection.m_ComboIP.SetWindowText(u"127.0.0.2");
    ui_test::Click(Dlg_Admin_Connection.GetDlgItem(IDC_BTTN_CONNECT)->m_hWnd);
    ui_test::Pump(3);
    ::kill(static_cast<pid_t>(srv_.Pid()), SIGCONT);
    ASSERT_EQ(boxes.Records().size(), 2u);
    EXPECT_EQ(boxes.Records()[1].text, u"Нет ответа от сервера.\r\nПроверьте значение IP,\r\nубедитесь, что сервер запущен.");
    EXPECT_TRUE(bSrvConnected && bDB_Connected);
    EXPECT_EQ(clCnfg.ServerIP, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(AO_Tree.GetCnt(), 1u) << "the set-up is still there";
    // "Подключиться" to the other server, then "Запомнить" (the address goes to Client).
    Dlg_Admin_Connection.m_ComboIP.SetWindowText(u"127.0.0.2");
    ui_test::Click(Dlg_Admin_Connection.GetDlgItem(IDC_BTTN_CONNECT)->m_hWnd);
    ui_test::Pump(3);
    ASSERT_TRUE(bSrvConnected && bDB_Connected);
    EXPECT_EQ(clCnfg.ServerIP, htonl(0x7F000002u));
    EXPECT_GT(CurrUser.AccessCnt, 0);
    // The question to switch, the one to keep the address, and that it was kept.
    ASSERT_EQ(boxes.Records().size(), 5u);
    EXPECT_EQ(boxes.Records()[2].text, u"Соединение с сервером уже установлено.");
    EXPECT_EQ(boxes.Records()[3].hint, u"Запомнить настройки?");
    EXPECT_EQ(boxes.Records()[4].text, u"Настройки сохранены");

    Press(IDC_BTTN_HW_CNFG);
    ASSERT_TRUE(Dlg_HW_AO.IsWindow());
    EXPECT_EQ(TreeNames(), kTree);
    Press(IDC_BTTN_PAC);
    ASSERT_TRUE(Dlg_PG_P.IsWindow());
    dlg_->CloseCurrPage();
    dlg_->DestroyWindow();
    for (std::size_t i = 5; i < boxes.Records().size(); ++i)
      ADD_FAILURE() << "box: " << Utf8FromUtf16(boxes.Records()[i].text);
  }
  EXPECT_EQ(DataFiles(false), files);
  EXPECT_EQ(Stored(), stored);
}

// HW_ZRG.json cut short: the files after it in the load order and the objects never loaded.
TEST_F(StoredCnfg, DamagedHardwareFileIsNamedAndNothingIsStoredOverTheLastWholeSet) {
  Configure();
  if (HasFatalFailure()) return;
  const fs::path zrg = work_ + "Data/HW_ZRG.json";
  ASSERT_GT(fs::file_size(zrg), 500u);
  fs::resize_file(zrg, 500);
  const std::map<std::string, std::string> files = DataFiles(true);
  const std::vector<std::string> stored = Stored();
  ASSERT_TRUE(srv_.Start(work_));

  std::vector<std::u16string> shown;
  {
    ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
    ASSERT_TRUE(OpenAndLogIn());
    // The bar with what loaded, the activation, leaving the bar, the end of the program.
    Press(IDC_BTTN_HW_CNFG);
    ASSERT_TRUE(Dlg_HW_Cnfg.IsWindow());
    ui_test::Click(Dlg_HW_Cnfg.m_bttn_Activate.m_hWnd);
    ui_test::Pump(3);
    Press(IDC_BTTN_PAC);
    dlg_->CloseCurrPage();
    dlg_->DestroyWindow();
    for (const auto& b : boxes.Records()) {
      shown.push_back(b.text);
      EXPECT_EQ(b.hint, u"Восстановите файл из резервной копии (Data\\Backup) или из архива конфигурации\r\n"
                        u"и войдите заново (смена пользователя или перезапуск программы).");
    }
  }
  const std::u16string named = u"Не прочитан файл конфигурации оборудования: Data\\HW_ZRG.json.\r\n"
                               u"Конфигурация загружена не полностью: она не сохраняется и не активируется.";
  // Once at the login, once for the activation, which asks nothing and writes nothing.
  EXPECT_EQ(shown, (std::vector<std::u16string>{named, named}));
  EXPECT_EQ(plx_.CardCount(), 0u);
  EXPECT_EQ(DataFiles(true), files);
  EXPECT_EQ(Stored(), stored);
}

}  // namespace
