// The base of the settings bar's page tests offscreen: a fresh database of the main schema on
// the test engine, attached as the workstation attaches it, a main window (not shown) as the
// pages' parent, the message-box recorder and the control table check through the window
// tree; the work folder (WorkDir) is a fresh temporary folder with Client and Log. A test
// opens its page with Open(page, idd); the page is closed by TearDown.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "platform/base/codepage.h"
#include "prj/client/client.h"
#include "prj/data/funct.h"
#include "prj/data/funct_dlg.h"
#include "prj/gui/client/cdlg_appl.h"
#include "prj/gui/client/cdlg_login.h"
#include "prj/gui/cntrls/cdlg_form.h"
#include "tests/prj/gui/client/admin_page_tables.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"
#include "tests/support/ui/window_tree.h"

namespace admintest {

inline void OnCell(T_DB_TBL_FIELD* f, void* user) {
  char buf[300] = {};
  if (f->Type != DB_TBL_FIELD_TYPE_UNDEFINED) f->ToTxt(buf, sizeof buf);
  static_cast<std::vector<std::string>*>(user)->push_back(buf);
}
// One column of the rows of a query, as text ("" for NULL).
inline std::vector<std::string> Cells(const std::string& sql) {
  std::vector<std::string> v;
  EXPECT_TRUE(DB_Select(sql.c_str(), 1, OnCell, &v)) << sql;
  return v;
}

class AdminPage : public FbDbTest {
 protected:
  void SetUp() override {
    FbDbTest::SetUp();
    if (HasFatalFailure()) return;
    std::snprintf(DB_ConnectString, sizeof DB_ConnectString, "%s", fb_->Remote(db_).c_str());
    ASSERT_TRUE(DB_Connect());
    bDB_Connected = true;
    bSrvLocal = true;
    ui_test::ResetModals();
    ASSERT_TRUE(main_.Create(IDD_APPL_DIALOG, nullptr));
    work_ = tmp_.path() + "/";
    for (const char* d : {"Client", "Log"}) std::filesystem::create_directories(work_ + d);
    ASSERT_LT(work_.size(), sizeof WorkDir);
    std::strcpy(WorkDir, work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(work_.size());
    clCnfg = T_CL_CNFG();
  }
  void TearDown() override {
    if (page_ && page_->IsWindow()) CloseForm(page_);
    if (main_.IsWindow()) main_.DestroyWindow();
    DB_Disconnect();
    bDB_Connected = false;
    bSrvLocal = false;
    std::memset(&CurrUser, 0, sizeof CurrUser);
    CurrUserID = 0;
    WorkDir[0] = '\0';
    WorkDir_len = 0;
    clCnfg = T_CL_CNFG();
    SetFileNameDlgHooks(nullptr, nullptr);
  }
  void Open(cDlg_Form& page, UINT idd) {
    page_ = &page;
    ASSERT_TRUE(page.Create(5, 0, 0, 1200, 800, idd, &main_));
    page.ShowWindow(SW_SHOWNORMAL);
    ui_test::Pump(2);
  }
  void Sql(const std::string& utf8) { ASSERT_TRUE(DB_Exe(Cp1251FromUtf8(utf8).c_str())) << utf8; }

  // The next file dialog chooses this path (empty: cancelled); the request it got is kept.
  void ChooseFile(const std::string& path) {
    g_Choice = path;
    SetFileNameDlgHooks(
        [](const FILE_NAME_DLG_RQST& rq, std::u16string* out, DWORD* err) {
          g_Rqst = rq;
          *out = Utf16FromUtf8(g_Choice);
          *err = 0;
          return !out->empty();
        },
        nullptr);
  }
  static std::string ReadAll(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void WriteAll(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static inline std::string g_Choice;
  static inline FILE_NAME_DLG_RQST g_Rqst;
  toolkit_test::TempDir tmp_;
  std::string work_;  // ends in '/'
  cDlg_Appl main_;
  cDlg_Form* page_ = nullptr;
};

}  // namespace admintest
