// What the workstation's window tests stand on: the toolkit with the program's own resources
// (and, for the trees that show pictures, their image list), the popup window a page under test
// opens in, and the staff page opened there as the personnel bar opens it.
#pragma once

#include <gtest/gtest.h>

#include "prj/client/init.h"
#include "prj/gui/client/appl.h"
#include "prj/gui/client/cdlg_p_info.h"
#include "prj/gui/client/cdlg_persone.h"
#include "prj/gui/client/cdlg_pg_p.h"
#include "tests/support/ui/ui_harness.h"
#include "tests/prj/gui/cntrls/toolkit_test.h"

namespace cltest {

struct ApplEnv : ::testing::Environment {
  explicit ApplEnv(bool imgList = false) : imgList_(imgList) {}
  void SetUp() override {
    toolkit_test::InitToolkit();
    RegisterApplResources();
    if (imgList_) InitImgList();
  }
  void TearDown() override {
    if (imgList_) FreeImgList();
  }

 private:
  bool imgList_;
};

class Host : public CWnd {
 public:
  Host() { CreateEx(0, "Static", u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 1200, 800}, nullptr, 0); }
  ~Host() override { DestroyWindow(); }
};

// The staff page in `host` as the personnel bar opens it (the person pane and the card as its
// children), shown and its first messages handled; false when it could not be made.
inline bool OpenStaffPage(CWnd* host) {
  Dlg_PG_P.m_pDlg_Persone = &Dlg_Persone;
  Dlg_Persone.m_Kind = PERSONE_KIND_STAFF;
  Dlg_PG_P.m_pChild = &Dlg_P_Info;
  if (!Dlg_PG_P.Create(3, 0, 40, 1200, 800, IDD_DLG_PG_P, host)) return false;
  Dlg_PG_P.ShowWindow(SW_SHOWNORMAL);
  ui_test::Pump();
  return true;
}

}  // namespace cltest
