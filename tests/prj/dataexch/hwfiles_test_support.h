// Shared fixture of the hardware file tests: a work folder with its Data folder in a
// temporary folder whose name holds a blank, a manual clock (the busy waits pass at once),
// the log written to a file of the fixture, and byte helpers for hand-built fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/dataexch/hw_json.h"
#include "prj/funct/log.h"
#include "tests/support/common/test_common.h"

namespace hwtest {

namespace fs = std::filesystem;

using vsttest::ReadBytes;
using vsttest::WriteBytes;

// Little-endian 32-bit words and raw bytes of hand-built file images.
inline void PutU32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void SetU32(std::string& s, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; i++) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

class HwFilesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vsttest::MakeTempDir("/tmp/vst hw_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ / "Data");
    SetDataFileWorkDir((dir_.string() + "/").c_str());
    SetClock(&clock_);
    vsttest::LogInto(dir_ / "_log", u"Test.log");
  }
  void TearDown() override {
    AO_Tree.Clear();
    for (DEV_LIST* l : {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1,
                        &DevList_MRVT2, &DevList_ETH, &DevList_COM_PORT})
      l->Clear();
    LogResetState();
    SetClock(nullptr);
    SetDataFileWorkDir("");
    vsttest::RemoveDir(dir_);
  }

  fs::path Data(const std::string& name) const { return dir_ / "Data" / name; }
  std::string LogText() const { return vsttest::LogFolderText(dir_ / "_log"); }
  bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  fs::path dir_;
  ManualClock clock_{1700000000000LL, 1000};
};

}  // namespace hwtest
