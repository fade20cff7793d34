// What the workstation's window tests stand on: the toolkit with the program's own resources
// (and, for the trees that show pictures, their image list), and the popup window a page under
// test opens in.
#pragma once

#include <gtest/gtest.h>

#include "prj/client/init.h"
#include "prj/gui/client/appl.h"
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

}  // namespace cltest
