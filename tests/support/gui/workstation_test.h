// The base of the workstation's window tests: the application (offscreen, or a real X server
// for suites named ...OnX, see tests/support/ui/x_server.h), the work folder of an installation
// in the test engine's work folder, its database through the engine's service, and a recorder
// of every message box the test raises (the toolkit's cDlg_Info read by ReadInfoBox).
//
//   class EmployeeDlg : public WorkstationTest {};
//   TEST_F(EmployeeDlg, AsksBeforeDeleting) {
//     boxes_.Answer(IDOK);
//     ... open the dialog, press its buttons ...
//     EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"..."});
//   }
//
// One engine serves the whole test program (FbTestEngine's global environment). The work
// folder is the engine's: <work>/Client/Wardesk is the program file (OverrideModuleFilePath),
// <work>/Data/DB/VESTRAL.FDB the database, the SYSDBA password in its setting file. Each test
// gets the database fresh (main schema) unless the fixture is constructed with
// WorkstationDb::Shared (made once per program and kept, for tests that only read) or
// WorkstationDb::None. Each test writes its own log file in the work folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fb_test_engine.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/support/ui/window_tree.h"
#include "tests/support/ui/x_server.h"

namespace ui_test {
// The caption, text, hint and kind of a toolkit message box (cDlg_Info); other dialogs are
// recorded with the text "<dialog>". The extractor for MessageBoxRecorder.
BoxRecord ReadInfoBox(CDialog* dlg);
}  // namespace ui_test

enum class WorkstationDb { Fresh, Shared, None };

class WorkstationTest : public ::testing::Test {
 protected:
  explicit WorkstationTest(WorkstationDb db = WorkstationDb::Fresh) : dbMode_(db) {}
  static void SetUpTestSuite() { ui_test::InitApp(); }
  void SetUp() override;
  void TearDown() override;

  std::vector<std::u16string> BoxTexts() const { return ui_test::BoxTexts(boxes_); }

  FbTestEngine* fb_ = nullptr;
  std::string work_;     // the work folder, ending in '/'
  std::string db_;       // the database file ("" with WorkstationDb::None)
  std::string connect_;  // the database through the service ("localhost/<port>:<file>")
  ui_test::MessageBoxRecorder boxes_{ui_test::ReadInfoBox};

 private:
  WorkstationDb dbMode_;
};
