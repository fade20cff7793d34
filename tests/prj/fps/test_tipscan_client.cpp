// Wardesk's side with Tipscan: the workstation's start-up step (InitThrdFunct) with the
// fingerprint scanner flag starts <work>/Client/Tipscan beside libSharelet.so and the
// scanner stand-in; a stand-in of the capture dialog in this (Wardesk's) process asks for
// one enrolment and receives the prompts of three placements and the result, with the
// script's enrolment bytes in the block; the main window's end stops Tipscan, which leaves
// isRun, Rslt and hWndImage at 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/kernel/named_event.h"
#include "prj/client/init.h"
#include "prj/data/funct.h"
#include "prj/gui/cntrls/layout.h"
#include "tests/prj/fps/tipscan_test.h"

namespace {

using namespace tipscan_test;

struct Env : ::testing::Environment {
  void SetUp() override { ui_test::InitApp(); }
};
const auto* kEnv = ::testing::AddGlobalTestEnvironment(new Env);

TEST(TipscanFromWardesk, EnrolmentThroughTheStartedHelper) {
  WorkFolder w("wardesk");
  w.Sim(R"({"attempts": [{"wait": 3, "hold": 3}, {"wait": 3, "hold": 3}, {"wait": 3, "hold": 3}],
            "enrol": [{"result": 0, "bytes": "0F1E2D3C4B5A69788796A5B4C3D2E1F0"}]})");
  const std::string work = w.Dir().string() + "/";
  std::snprintf(WorkDir, WORK_DIR_SIZE, "%s", work.c_str());
  WorkDir_len = static_cast<std::int32_t>(work.size());
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(w.Client().c_str()), 0);  // Wardesk runs in its own folder; Tipscan inherits it
  clCnfg = T_CL_CNFG();
  clCnfg.UseFP = 1;

  FP_EX_DATA* ex = ClientFP_ExData();
  ASSERT_NE(ex, nullptr);
  ex->isRun = 0;
  InitThrdFunct(0);
  ASSERT_NE(hTipscan, nullptr);
  EXPECT_EQ(WorkDir[WorkDir_len], 0);
  ASSERT_TRUE(PumpUntil([&] { return ex->isRun == 1; })) << ReadFile(w.Client() / "FPS.log.log");
  EXPECT_EQ(ex->Rslt, FP_RSLT_BUSY);

  DlgStandIn dlg;
  ASSERT_TRUE(dlg.Open());
  dlg.Register(ex);
  ASSERT_TRUE(SetEvent(hEvnt_Tipscan));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.results.empty(); })) << w.Trace();
  EXPECT_EQ(dlg.prompts, (std::vector<int>{1, 0, 3, 0, 2, 0, 3, 0, 2, 0, 3, 0}));
  EXPECT_EQ(dlg.results, (std::vector<std::pair<LPARAM, LPARAM>>{{1, 1}}));
  EXPECT_EQ(ex->Rslt, FP_RSLT_READY);
  BYTE got[FP_TMPL_LEN];
  CopyFP_Tmpl(got, sizeof got);
  const BYTE unit[] = {0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0};
  for (std::size_t i = 0; i < FP_TMPL_LEN; ++i) ASSERT_EQ(got[i], unit[i % sizeof unit]) << i;
  EXPECT_EQ(dlg.image.sizes.size(), 3u);

  // The main window's end: the stop event; Tipscan ends and clears its fields.
  StopTipscan();
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(hTipscan, 0) == WAIT_OBJECT_0; }));
  ReapTipscan();
  EXPECT_EQ(hTipscan, nullptr);
  EXPECT_EQ(ex->isRun, 0);
  EXPECT_EQ(ex->Rslt, FP_RSLT_BUSY);
  EXPECT_EQ(ex->hWndImage, 0u);
  EXPECT_NE(ReadFile(w.Client() / "FPS.log.log").find("Tipscan completed\r\n"), std::string::npos);

  dlg.image.DestroyWindow();
  dlg.DestroyWindow();
  FreeImgList();
  ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
