// Shared fixture of the device layer tests: a temporary folder holding the log (read back
// as UTF-8), a clock whose long waits (1 s and more: port settling, restarts) return at
// once while short ones (the serial line's 100 ms pauses) are real, and byte helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "eth_udp_dev.h"
#include "family_state.h"
#include "log.h"
#include "mrvt1_udp_dev.h"
#include "mrvt2_udp_dev.h"
#include "platform/kernel/named_mutex.h"
#include "plx_udp_dev.h"
#include "zrg_udp_dev.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "tests/support/common/test_common.h"

namespace hwtest {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using vsttest::FastSleepClock;

class HwFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_hw_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    SetClock(&clock_);
    LogResetState();
    std::u16string w = Utf16FromUtf8(dir_ + "/");
    wcsncpy16(LogDir, LOG_PATH_SIZE, w);
    OverrideModuleFilePath(dir_ + "/Program");
    LogOpen(u"hw.log", false);
  }
  void TearDown() override {
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Everything logged so far, as UTF-8.
  std::string Logged() const {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind("hw.log", 0) != 0) continue;
      std::ifstream f(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(f), {});
    }
    return Utf8FromCp1251(all);
  }
  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }
  // The log from here on.
  void MarkLog() { mark_ = Logged().size(); }
  std::string LoggedSinceMark() const { return Logged().substr(mark_); }

  std::string dir_;
  FastSleepClock clock_;
  std::size_t mark_ = 0;
};

// A helper program of these tests: it lies beside the test executable.
inline std::string HelperPath(const char* name) {
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

inline Bytes B(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

inline std::string Hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < b.size(); i++) {
    if (i) s += ' ';
    s += d[b[i] >> 4];
    s += d[b[i] & 15];
  }
  return s;
}

template <class T>
Bytes ImageOf(const T& v) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
  return Bytes(p, p + sizeof v);
}

inline void PutLe32(Bytes& b, std::size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; i++) b[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace hwtest
