// The base of the workstation's window tests against the real engine: a fresh database of the
// main schema on the test engine, attached as the workstation at the server's computer attaches
// it, the modal hooks reset and a main window (not shown) as the parent of what opens, so that
// an abandoned login ends it instead of the event loop; TearDown closes the window, detaches and
// forgets the user who logged in. On it the fixtures of the personnel and working-time pages.
// And the scripted answer to a login dialog and the statement and query helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "platform/kernel/process.h"
#include "prj/client/client.h"
#include "prj/client/sw_pass.h"
#include "prj/funct/u_db.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/data/funct_dlg.h"
#include "prj/data/upload/pg_data.h"
#include "prj/dataexch/datafiles.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "prj/gui/client/cdlg_wt_journal.h"
#include "prj/gui/client/cdlg_wtr_params.h"
#include "prj/hw/inc/dev_sockets.h"
#include "schema/wt/w_schhedule.h"
#include "tests/prj/gui/client/client_test.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace cltest {

// The answer to the next login dialog: the login and the password typed and "Войти" pressed;
// the dialog is cancelled when it stays open.
inline std::function<void(CDialog*)> LoginAs(const char16_t* login, const char16_t* pass) {
  return [login, pass](CDialog* d) {
    auto* dl = dynamic_cast<cDlg_Login*>(d);
    ASSERT_TRUE(dl);
    dl->m_EditLogin.SetWindowText(login);
    dl->m_EditPass.SetWindowText(pass);
    dl->OnBnClickedButtonLogin();
    if (!dl->IsEnding()) dl->EndDialog(IDCANCEL);
  };
}

// The first column of what the query (UTF-8) selects, each cell as UTF-8 text; a query that
// fails fails the test.
inline std::vector<std::string> Col(const std::string& utf8) {
  std::vector<std::string> v;
  EXPECT_TRUE(DB_Select(
      Cp1251FromUtf8(utf8).c_str(), 1,
      [](T_DB_TBL_FIELD* f, void* u) {
        char buf[300] = {};
        if (f->Type != DB_TBL_FIELD_TYPE_UNDEFINED) f->ToTxt(buf, sizeof buf);
        static_cast<std::vector<std::string>*>(u)->push_back(Utf8FromCp1251(buf));
      },
      &v))
      << utf8;
  return v;
}

// Runs a statement given as UTF-8; one that fails fails the test.
inline void Sql(const std::string& utf8) { ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(utf8).c_str())) << utf8; }

// The number in the first column of what the query selects (-999 when it selects nothing).
inline std::int32_t Int(const std::string& sql) {
  std::int32_t v = -999;
  EXPECT_TRUE(DB_Select(
      sql.c_str(), 1,
      [](T_DB_TBL_FIELD* row, void* u) { *static_cast<std::int32_t*>(u) = static_cast<std::int32_t>(row[0].ToU32()); },
      &v));
  return v;
}

// A fresh database of the main schema on the test engine, attached as the workstation attaches
// it, with the modal hooks reset. A fixture that sets more up checks HasFatalFailure() after
// DbTest::SetUp().
class DbTest : public FbDbTest {
 protected:
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    ui_test::ResetModals();
  }
  void TearDown() override { DB_Disconnect(); }
};

class MainWindowDb : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    bDB_Connected = true;
    bSrvLocal = true;
    ASSERT_TRUE(main_.Create(IDD_APPL_DIALOG, nullptr));
  }
  void TearDown() override {
    if (main_.IsWindow()) main_.DestroyWindow();
    DB_Disconnect();
    bDB_Connected = false;
    bSrvLocal = false;
    std::memset(&CurrUser, 0, sizeof CurrUser);
    CurrUserID = 0;
  }
  // A system user stored as the users page stores one: the password's hash and the rights
  // (the password as UTF-8).
  void AddUser(const char* login, const char* pass, const char* access) {
    std::string stored;
    ASSERT_TRUE(SwPass_Hash(Utf16FromUtf8(pass), &stored));
    T_DB_TBL_FIELD v[NUM_OF_FIELDS_SW_USERS] = {};
    v[3].SetTxt(login);
    v[4].SetTxt(stored.c_str());
    v[5].SetTxt(access);
    ASSERT_GT(DB_Insert("SW_USERS", arr_FieldNames_SW_USERS, NUM_OF_FIELDS_SW_USERS, v), 0);
  }

  cDlg_Appl main_;
};

// DbTest for the pages of the personnel section, with the user 7; TearDown closes the staff
// page and the card, forgets the department tree, the user and the file dialog hooks.
class StaffPageDb : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    CurrUserID = 7;
  }
  void TearDown() override {
    if (Dlg_PG_P.IsWindow()) Dlg_PG_P.DestroyWindow();
    if (Dlg_P_Info.IsWindow()) Dlg_P_Info.DestroyWindow();
    PG_Tree.Clear();
    DB_Disconnect();
    CurrUserID = 0;
    SetFileNameDlgHooks(nullptr, nullptr);
  }
  // The department 101 "Организация" with 102 "Отдел кадров" and 103 "Склад" under it.
  static void AddDepartments() {
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (101, 0, 'Организация', 0)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (102, 101, 'Отдел кадров', 3)");
    Sql("INSERT INTO PG (ID, ID_PARENT, NAME, TYPE) VALUES (103, 101, 'Склад', 3)");
  }
};

// DbTest for the working-time pages: a server on 127.0.0.2 that accepts every request, the
// user 7 and no report period chosen; OpenMain makes the main window (not shown) the pages
// open over, once the fixture's rows are in. TearDown closes the working-time bar and the
// window and forgets the lists and the tree the pages loaded, the server and its settings.
class WorkingTimeDb : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (HasFatalFailure()) return;
    srv_ = AcceptingServer(2);
    ASSERT_TRUE(srv_);
    CurrUserID = 7;
    WTR_Dates = WTR_DATES{};
  }
  void OpenMain() { ASSERT_TRUE(main_.Create(IDD_APPL_DIALOG, nullptr)); }
  void TearDown() override {
    if (Dlg_MRV.IsWindow()) Dlg_MRV.DestroyWindow();
    if (main_.IsWindow()) main_.DestroyWindow();
    WT_SchedList.Clear();
    WT_PersonList.Clear();
    PG_Tree.Clear();
    srv_.reset();
    clCnfg = T_CL_CNFG();
    CurrUserID = 0;
    DB_Disconnect();
  }

  std::unique_ptr<FakeServer> srv_;
  cDlg_Appl main_;
};

// The workstation attached to the installation in `work` (with the trailing slash, its
// database in Data/) as at the server's computer: its data files and HANDLE.dat there,
// Server's fixed ports on 127.0.0.1 and the engine's service at `enginePort`.
inline void AttachToInstallation(const std::string& work, int enginePort) {
  SetDataFileWorkDir(work.c_str());
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", work.c_str());
  WorkDir_len = static_cast<std::int32_t>(work.size());
  SetHandleDatPath(work + "Data/HANDLE.dat");
  DbEnginePort = enginePort;
  ClSrvPort = 5001;
  ClHwPort = 5004;
  ClEvntPort = 5003;
  clCnfg = T_CL_CNFG();
  clCnfg.ServerIP = Loop(1);
  OwnProcessId = GetCurrentProcessId();
}

}  // namespace cltest
