// The base of the workstation's window tests: see workstation_test.h.
#include "tests/support/gui/workstation_test.h"

#include <cstring>
#include <filesystem>

#include "platform/fs/path.h"
#include "prj/funct/u_db.h"
#include "prj/gui/cntrls/msgbox.h"

namespace fs = std::filesystem;

namespace ui_test {

BoxRecord ReadInfoBox(CDialog* d) {
  BoxRecord r;
  if (auto* box = dynamic_cast<cDlg_Info*>(d)) {
    // A u16string must not be assigned a null pointer, so absent parts become empty strings.
    r.caption = box->m_pCaption ? box->m_pCaption : u"";
    r.text = box->m_pText ? box->m_pText : u"";
    r.hint = box->m_pHint ? box->m_pHint : u"";
    r.kind = box->m_Kind;
  } else {
    r.text = u"<dialog>";
  }
  return r;
}

}  // namespace ui_test

void WorkstationTest::SetUp() {
  fb_ = &FbTestEngine::Get();
  ASSERT_TRUE(fb_->Ok()) << fb_->Error();
  work_ = fb_->Work() + "/";
  for (const char* dir : {"Client", "Log", "Data/DB", "Data/Backup"}) fs::create_directories(work_ + dir);
  OverrideModuleFilePath(work_ + "Client/Wardesk");
  // Actions a previous test queued but did not use would otherwise answer this test's dialogs.
  ui_test::ResetModals();
  // Outlives the fixtures, so later Shared tests reuse the file. Fresh and Shared tests use the
  // same file name, so a Fresh test replaces the shared database and the next Shared test must
  // build it again.
  static std::string shared;
  if (dbMode_ == WorkstationDb::Fresh) {
    db_ = fb_->NewMainDb("VESTRAL");
    shared.clear();  // the shared file of that name is gone
  } else if (dbMode_ == WorkstationDb::Shared) {
    if (shared.empty()) shared = fb_->NewMainDb("VESTRAL");
    db_ = shared;
  }
  if (dbMode_ != WorkstationDb::None) {
    ASSERT_FALSE(db_.empty()) << fb_->Error();
    connect_ = fb_->Remote(db_);
    // Strictly less, to leave room for the terminating zero that strcpy writes.
    ASSERT_LT(connect_.size(), sizeof DB_ConnectString);
    std::strcpy(DB_ConnectString, connect_.c_str());
  }
  fb_->OpenLog(FbTestEngine::TestName());
}

void WorkstationTest::TearDown() {
  OverrideModuleFilePath("");
  DB_ConnectString[0] = '\0';
}
