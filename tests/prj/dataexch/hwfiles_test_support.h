// Shared fixture of the hardware file tests: a work folder with its Data folder in a
// temporary folder whose name holds a blank, a manual clock (the busy waits pass at once),
// the log written to a file of the fixture, and byte helpers for hand-built fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "prj/dataexch/hw_json.h"
#include "prj/funct/log.h"

namespace hwtest {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << bytes;
}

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
    char tmpl[] = "/tmp/vst hw_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directories(dir_ / "Data");
    SetDataFileWorkDir((dir_.string() + "/").c_str());
    SetClock(&clock_);
    LogResetState();
    fs::create_directories(dir_ / "_log");
    wcsncpy16(LogDir, LOG_PATH_SIZE, Utf16FromUtf8((dir_ / "_log").string() + "/"));
    LogOpen(u"Test.log", false);
  }
  void TearDown() override {
    AO_Tree.Clear();
    for (DEV_LIST* l : {&DevList_QX_RS485, &DevList_QX_UDP, &DevList_PLX, &DevList_ZRG, &DevList_MRVT1,
                        &DevList_MRVT2, &DevList_ETH, &DevList_COM_PORT})
      l->Clear();
    LogResetState();
    SetClock(nullptr);
    SetDataFileWorkDir("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  fs::path Data(const std::string& name) const { return dir_ / "Data" / name; }
  std::string LogText() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ / "_log")) all += ReadBytes(e.path());
    return Utf8FromCp1251(all);
  }
  bool Logged(const std::string& text) const { return LogText().find(text) != std::string::npos; }

  fs::path dir_;
  ManualClock clock_{1700000000000LL, 1000};
};

}  // namespace hwtest
