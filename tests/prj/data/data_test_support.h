// Shared fixture of the common data function tests: a work folder in a temporary folder
// whose name holds a blank (paths are never handed to a command line), the program file
// placed in its Client folder, a manual clock in a zone without daylight saving, and the
// log written to a file of the fixture so that tests can read the lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "prj/data/funct.h"
#include "tests/support/common/test_common.h"

namespace datatest {

namespace fs = std::filesystem;

using vsttest::LocalMs;
using vsttest::ReadBytes;
using vsttest::WriteBytes;

class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    vsttest::UseTestZone();
    dir_ = vsttest::MakeTempDir("/tmp/vst data_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    cwd_ = fs::current_path();
    clock_.SetUtcMs(LocalMs(2026, 10, 28, 15, 40, 50));
    SetClock(&clock_);
    vsttest::LogInto(dir_ / "_log", u"Test.log");
    fs::create_directories(dir_ / "Client");
    OverrideModuleFilePath((dir_ / "Client" / "Wardesk").string());
  }
  void TearDown() override {
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    fs::current_path(cwd_);
    WorkDir[0] = 0;
    WorkDir_len = 0;
    LogDirW_len = 0;
    vsttest::RemoveDir(dir_);
  }

  // Everything logged so far, as UTF-8.
  std::string LogText() const { return vsttest::LogFolderText(dir_ / "_log"); }
  bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  fs::path dir_;
  fs::path cwd_;
  ManualClock clock_;
};

}  // namespace datatest
