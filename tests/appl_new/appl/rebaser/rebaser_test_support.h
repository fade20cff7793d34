// The shared fixture of the converter's tests: a temporary work folder with the program in
// its Server folder (so the converter's log is <work>/Server/Rebaser.log), the work folder
// set as the readers take it, the converter's log profile on a clock standing at a fixed
// local time, and the nine generation-0 lists emptied after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "conv_log.h"
#include "funct_0.h"
#include "gen0_builder.h"
#include "platform/fs/path.h"
#include "prj/data/funct.h"
#include "prj/dataexch/datafiles.h"
#include "tests/support/common/test_common.h"

namespace rbtest {

constexpr const char* STAMP = " 28.10.2026 15:40:50   ";

// The stamped entry of one line of text, as the log file holds it.
inline std::string Line(const std::string& text) { return STAMP + Cp1251FromUtf8(text) + "\r\n"; }

inline void ClearLists0() {
  for (C_LIST* l : std::initializer_list<C_LIST*>{&Tree_PG_0, &List_PZ_0, &Tree_AP_0, &DevList_COM_0, &DevList_ETH_0,
                                                  &DevList_QX_RS485_0, &DevList_QX_UDP_0, &DevList_PLX_0,
                                                  &DevList_ZRG_0})
    l->Clear();
}

// The work folder (a new folder in parent_) and the log; Prepare in SetUp, Finish in TearDown.
class Gen0Work {
 public:
  void Prepare() {
    vsttest::UseTestZone();
    work_ = vsttest::MakeTempDir(parent_ + "/vst_rebaser_XXXXXX");
    ASSERT_FALSE(work_.empty());
    vsttest::fs::create_directories(work_ + "/Server");
    vsttest::fs::create_directories(work_ + "/Data");
    clock_.SetUtcMs(vsttest::LocalMs(2026, 10, 28, 15, 40, 50));
    SetClock(&clock_);
    LogResetState();
    ConvLogSetup();
    OverrideModuleFilePath(work_ + "/Server/Rebaser");
    LogOpen(nullptr, false);
    std::snprintf(WorkDir, WORK_DIR_SIZE, "%s/", work_.c_str());
    WorkDir_len = static_cast<std::int32_t>(std::strlen(WorkDir));
    SetDataFileWorkDir(WorkDir);
  }
  void Finish() {
    ClearLists0();
    SetDataFileWorkDir("");
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    vsttest::RemoveDir(work_);
  }

  void Write(const std::string& rel, const std::string& bytes) const { vsttest::WriteBytes(work_ + "/" + rel, bytes); }
  std::string Log() const { return vsttest::ReadBytes(work_ + "/Server/Rebaser.log"); }
  // The log with its stamps, as UTF-8.
  std::string LogUtf8() const { return Utf8FromCp1251(Log()); }

  std::string parent_ = "/tmp";
  std::string work_;
  ManualClock clock_;
};

class Gen0Test : public ::testing::Test, public Gen0Work {
 protected:
  void SetUp() override { Prepare(); }
  void TearDown() override { Finish(); }
};

template <class T>
T* Next(const LIST_ELEM* p) {
  return static_cast<T*>(p->pNE.get());
}

}  // namespace rbtest
