// Shared fixture of the common data function tests: a work folder in a temporary folder
// whose name holds a blank (paths are never handed to a command line), the program file
// placed in its Client folder, a manual clock in a zone without daylight saving, and the
// log written to a file of the fixture so that tests can read the lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "prj/data/funct.h"

namespace datatest {

namespace fs = std::filesystem;

inline std::int64_t LocalMs(int y, int mo, int d, int h, int mi, int s) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  return MkTime64(st) * 1000;
}

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

class DataFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "MSK-3", 1);
    tzset();
    char tmpl[] = "/tmp/vst data_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cwd_ = fs::current_path();
    clock_.SetUtcMs(LocalMs(2026, 10, 28, 15, 40, 50));
    SetClock(&clock_);
    LogResetState();
    fs::create_directories(dir_ / "_log");
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8((dir_ / "_log").string() + "/"));
    LogOpen(u"Test.log", false);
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
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Everything logged so far, as UTF-8.
  std::string LogText() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ / "_log")) all += ReadBytes(e.path());
    return Utf8FromCp1251(all);
  }
  bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  fs::path dir_;
  fs::path cwd_;
  ManualClock clock_;
};

}  // namespace datatest
