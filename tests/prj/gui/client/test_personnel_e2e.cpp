// The departments page on a real X server against the real Server: a department permitted to
// an access object with a simulated PLX controller and MRVT2 terminal (the hardware files
// written before Server starts); through the personnel bar the administrator adds a subgroup
// and a group below it, saves a person with a card in each (the cards reach the devices), one
// of them with a fingerprint on the terminal, and deletes the subgroup: the fingerprint and
// the cards leave the devices, the PG and STAFF rows go, the cards' history rows are closed.
//
// Server's fixed ports make the program run alone (in a network namespace of its own).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fb_test_engine.h"
#include "tests/prj/gui/client/client_db_test.h"
#include "mrvt_sim.h"
#include "platform/base/codepage.h"
#include "platform/ui/ui_app.h"
#include "plx_sim.h"
#include "prj/client/client.h"
#include "prj/client/init.h"
#include "prj/data/hw_cnfg.h"
#include "prj/data/pg_tree.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_pac.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/cntrls/dataexch_rslt.h"
#include "prj/gui/cntrls/progresscntrl.h"
#include "prj/hw/inc/dev_sockets.h"
#include "prj/hw/inc/plx_udp_dev.h"
#include "prj/hw/inc/udp_fam_dev.h"
#include "demo_devices.h"
#include "schema/wt/wt_curr_user.h"
#include "tests/prj/gui/client/appl_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/e2e/installed_programs.h"
#include "tests/support/ui/x_server.h"
#include "tests/support/common/test_common.h"

namespace fs = std::filesystem;

namespace {

// The pictures and the trees' image list, as the program's start-up makes them.
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new cltest::ApplEnv(true));

constexpr DWORD kDept = 10;

template <class F>
bool WaitUntil(F f, int ms = 60000) {
  return vsttest::WaitUntil(f, ms, 50, [] { ui_test::Pump(1); });
}

std::array<std::uint8_t, 4> CardBytes(DWORD card) {
  return {static_cast<std::uint8_t>(card >> 24), static_cast<std::uint8_t>(card >> 16),
          static_cast<std::uint8_t>(card >> 8), static_cast<std::uint8_t>(card)};
}

using cltest::Col;

class PersonnelOnX : public ::testing::Test {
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
    ui_test::ResetModals();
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
    WorkDir[0] = 0;
    WorkDir_len = 0;
    if (srv_.Started()) {
      EXPECT_EQ(srv_.Stop(), 0u);
    }
    if (HasFailure()) e2e::PrintLogs(work_, "", srv_.Output());
    PG_Tree.Clear();
    ClearHW_Cnfg();
    std::memset(&CurrUser, 0, sizeof CurrUser);
  }

  // The installation: the devices at one entrance that department 10 may pass.
  void Configure(sim::PlxSim& plx, sim::Mrvt2Sim& m2) {
    std::snprintf(DB_ConnectString, DB_CONNECT_STRING_SIZE, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    T_DEV_DATA_PLX* pPlx = DevList_PLX.AddDev_PLX_UDP(plx.SN());
    pPlx->DevData.Vals_PLX_CONN.IP_ADDR.Val = plx.Addr();
    T_DEV_DATA_MRVT* pM2 = DevList_MRVT2.AddDev_MRVT2_UDP(m2.SN());
    pM2->DevData.Vals_MRVT_CONN.IP_ADDR.Val = m2.Addr();
    T_ELEM_AO* pAO = demo::AddObject(u"Проходная");
    for (T_DEV_DATA* d : std::initializer_list<T_DEV_DATA*>{pPlx, pM2}) demo::AttachDevice(d, pAO, u"Проходная");
    ++pAO->cnt_PG;
    ASSERT_TRUE(DB_Exe(Cp1251FromUtf8("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE, CNT_PZ) VALUES (10, 0, 'Производство', 3, 0)")
                           .c_str()));
    T_ELEM_PG e;
    e.Data.Id = kDept;
    T_ELEM_PG_AO pa;
    pa.iE = pAO->iE;
    pa.EDT = PG_AO_EDT;
    pa.pAO = pAO;
    pa.Flags = 1;
    e.Data.list_AO.AddKeepId(&pa, sizeof pa);
    ASSERT_TRUE(SavePG_PZ(AddPG(&e, nullptr)));
    ASSERT_TRUE(SaveHW_Cnfg());
    DB_Disconnect();
    PG_Tree.Clear();
    ClearHW_Cnfg();
  }

  // The main window and the first run's login as the administrator.
  ::testing::AssertionResult OpenAndLogIn() {
    login_ = [this](CDialog* d) {
      auto* dl = dynamic_cast<cDlg_Login*>(d);
      if (!dl) {
        d->EndDialog(IDOK);
        ui_test::OnNextModal(login_);
        return;
      }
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

  HTREEITEM Item(DWORD id) {
    T_ELEM_PG* e = FindPG(id);
    return e ? static_cast<HTREEITEM>(e->TreeItemData.hItem) : 0;
  }
  void Select(DWORD id) {
    ASSERT_NE(Item(id), 0u) << id;
    Dlg_PG_P.m_tree_PG.SelectItem(Item(id));
    ui_test::Pump(2);
  }
  // A subgroup of the named department through edit 1396 and the add button: its ID.
  DWORD AddSubgroup(DWORD parent, const std::u16string& name) {
    Select(parent);
    Dlg_PG_P.m_edit_NamePG.SetWindowText(name.c_str());
    ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_ADD_PG)->m_hWnd);
    ui_test::Pump(2);
    const auto id = Col("SELECT ID FROM PG WHERE NAME='" + Utf8FromUtf16(name) + "'");
    return id.size() == 1 ? static_cast<DWORD>(std::stoul(id[0])) : 0;
  }
  // A new person with a card saved through the person editor in the selected department.
  void SavePerson(const std::u16string& surname, DWORD card) {
    Dlg_Persone.OnBnClickedButtonNew();
    Dlg_Persone.SetDlgItemTextW(IDC_P_SURNAME, surname.c_str());
    Dlg_Persone.SetDlgItemTextW(IDC_P_NAME, u"Анна");
    Dlg_Persone.SetDlgItemTextW(IDC_P_CARD, Utf16FromUtf8(std::to_string(card)).c_str());
    Dlg_Persone.OnBnClickedButtonSave();
    ui_test::Pump(2);
  }

  FbTestEngine* fb_ = nullptr;
  std::string work_, db_;
  e2e::ServerChild srv_;
  cDlg_Appl* dlg_ = nullptr;
  std::function<void(CDialog*)> login_;
};

TEST_F(PersonnelOnX, SubgroupAddedAndDeletedWithItsCardedPersons) {
  sim::PlxSim plx(0x0305F3A1);
  sim::Mrvt2Sim m2(0x030BE4F4);
  ASSERT_TRUE(plx.Start());
  ASSERT_TRUE(m2.Start());
  Configure(plx, m2);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(srv_.Start(work_));
  ui_test::MessageBoxRecorder boxes(toolkit_test::ReadInfo);
  ASSERT_TRUE(OpenAndLogIn());

  // The personnel bar opens the departments page.
  ui_test::Click(dlg_->GetDlgItem(IDC_BTTN_PAC)->m_hWnd);
  ui_test::Pump(3);
  ASSERT_TRUE(Dlg_PAC.IsWindow());
  ASSERT_TRUE(Dlg_PG_P.IsWindow());
  ASSERT_NE(FindPG(kDept), nullptr);
  ASSERT_EQ(FindPG(kDept)->Data.list_AO.GetCnt(), 1u);

  // A subgroup and a group below it, each with the department's permission.
  const DWORD shift = AddSubgroup(kDept, u"Смена А");
  ASSERT_NE(shift, 0u);
  const DWORD team = AddSubgroup(shift, u"Бригада 1");
  ASSERT_NE(team, 0u);
  EXPECT_EQ(Col("SELECT ID_PARENT || ' ' || TYPE || ' ' || CNT_PZ FROM PG WHERE ID IN (" + std::to_string(shift) +
                ", " + std::to_string(team) + ") ORDER BY ID"),
            (std::vector<std::string>{std::to_string(kDept) + " 3 1", std::to_string(shift) + " 3 1"}));
  for (const auto& b : boxes.Records()) ADD_FAILURE() << "box: " << Utf8FromUtf16(b.text);

  // A carded person in each; Server writes the cards to the devices of the new groups at once.
  const DWORD cardA = 3000000001u, cardB = 0x00C0FFEE;
  Select(team);
  SavePerson(u"Петрова", cardB);
  Select(shift);
  SavePerson(u"Смирнова", cardA);
  for (DWORD c : {cardA, cardB}) {
    EXPECT_TRUE(plx.HasCard(CardBytes(c))) << c;
    EXPECT_TRUE(m2.HasCard(CardBytes(c))) << c;
  }
  const auto ids = Col("SELECT ID FROM STAFF WHERE ID_GROUP=" + std::to_string(shift));
  ASSERT_EQ(ids.size(), 1u);
  const DWORD idA = static_cast<DWORD>(std::stoul(ids[0]));
  EXPECT_EQ(Col("SELECT ID_CARD || '' FROM STAFF WHERE ID=" + ids[0]),
            std::vector<std::string>{std::to_string(static_cast<std::int32_t>(cardA))});
  // Her fingerprint on the terminal.
  std::vector<BYTE> tmpl(498, 0x5A);
  DWORD slot = 0;
  ASSERT_EQ(AddFP(idA, shift, &slot, tmpl.data()), DATA_EXCH_OK);
  ASSERT_TRUE(m2.HasRecord(static_cast<std::uint16_t>(slot)));
  // Shown: the subgroup with its person.
  Select(team);
  Select(shift);
  ASSERT_EQ(Dlg_PG_P.m_lb_Persones.GetCount(), 1);
  ui_test::Pump(5);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_departments_subgroup");

  // The subgroup deleted, confirmed: everything of both groups leaves devices and database.
  const std::size_t before = boxes.Records().size();
  boxes.Answer(IDOK);
  ui_test::Click(Dlg_PG_P.GetDlgItem(IDC_PG_P_DEL_PG)->m_hWnd);
  ui_test::Pump(3);
  ASSERT_EQ(boxes.Records().size(), before + 1);
  EXPECT_EQ(boxes.Records().back().text, u"Вы действительно хотите удалить подразделение и все подгруппы в нем?");
  for (DWORD c : {cardA, cardB}) {
    EXPECT_FALSE(plx.HasCard(CardBytes(c))) << c;
    EXPECT_FALSE(m2.HasCard(CardBytes(c))) << c;
  }
  EXPECT_FALSE(m2.HasRecord(static_cast<std::uint16_t>(slot)));
  EXPECT_EQ(Col("SELECT ID FROM PG WHERE ID IN (" + std::to_string(shift) + ", " + std::to_string(team) + ")"),
            std::vector<std::string>{});
  EXPECT_EQ(Col("SELECT COUNT(*) FROM STAFF"), std::vector<std::string>{"0"});
  EXPECT_EQ(Col("SELECT DEL_REASON FROM CARDS WHERE DEL_T > 0"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Col("SELECT COUNT(*) FROM CARDS WHERE DEL_T IS NULL"), std::vector<std::string>{"0"});
  EXPECT_EQ(FindPG(shift), nullptr);
  EXPECT_EQ(FindPG(team), nullptr);
  EXPECT_EQ(Dlg_PG_P.m_tree_PG.GetChildItem(Item(kDept)), 0u);
  ui_test::Pump(3);
  ui_test::ShotOnX(dlg_->m_hWnd, "wardesk_departments_after_delete");
}

}  // namespace
