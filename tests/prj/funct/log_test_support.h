// Shared fixture of the log tests: a temporary folder for every file the log writes, a
// fixed time zone without daylight saving, a manual clock and a fresh log state.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "log.h"
#include "platform/base/clock.h"
#include "platform/base/codepage.h"
#include "platform/fs/path.h"
#include "tests/support/common/test_common.h"

namespace logtest {

namespace fs = std::filesystem;

using vsttest::LocalMs;  // local times; the test's zone is UTC+3

// Windows-1251 bytes of a UTF-8 text, as the file must hold them.
inline std::string A(const std::string& utf8) { return Cp1251FromUtf8(utf8); }

class LogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    vsttest::UseTestZone();
    dir_ = vsttest::MakeTempDir("/tmp/vst_log_XXXXXX");
    ASSERT_FALSE(dir_.empty());
    clock_.SetUtcMs(LocalMs(2026, 10, 28, 15, 40, 50));
    SetClock(&clock_);
    vsttest::LogInto(dir_);
    OverrideModuleFilePath(dir_ + "/Install");
  }
  void TearDown() override {
    LogResetState();
    SetClock(nullptr);
    OverrideModuleFilePath("");
    vsttest::RemoveDir(dir_);
  }

  void SetLogDir(const std::string& utf8) {
    std::u16string w = Utf16FromUtf8(utf8);
    wcsncpy16(LogDir, LOG_PATH_SIZE, w);
  }
  void At(int y, int mo, int d, int h, int mi, int s) {
    clock_.SetUtcMs(LocalMs(y, mo, d, h, mi, s));
  }

  std::vector<std::string> Files(const std::string& sub = "") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ + sub))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Read(const std::string& name) const { return vsttest::ReadBytes(dir_ + "/" + name); }
  void Write(const std::string& name, const std::string& bytes) const {
    vsttest::WriteBytes(dir_ + "/" + name, bytes);
  }

  // Checks the header line of a file stamped at `stamp` ("28.10.2026 15:40:50") and
  // returns what follows it.
  static std::string AfterHeader(const std::string& content, const std::string& stamp) {
    // " <stamp>   Ver.<version>   <build date as "Oct 28 2026 15:40:50">" CR LF
    const auto bad = [&] {
      ADD_FAILURE() << "no header line in: " << content.substr(0, 80);
      return content;
    };
    const std::string ver = "   Ver.";
    if (content.size() < 20 || content[0] != ' ' || content.compare(20, ver.size(), ver) != 0) return bad();
    std::size_t p = 20 + ver.size();
    const std::size_t v = p;
    while (p < content.size() && (std::isdigit(static_cast<unsigned char>(content[p])) || content[p] == '.')) ++p;
    if (p == v || content.compare(p, 3, "   ") != 0) return bad();
    p += 3;
    // A upper-case letter, a lower-case one, 9 a digit, 0 a digit or a blank.
    static const std::string shape = "Aaa 09 9999 99:99:99\r\n";
    if (content.size() < p + shape.size()) return bad();
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(content[p + i]);
      const bool ok = shape[i] == 'A'   ? std::isupper(c) != 0
                      : shape[i] == 'a' ? std::islower(c) != 0
                      : shape[i] == '9' ? std::isdigit(c) != 0
                      : shape[i] == '0' ? (std::isdigit(c) != 0 || c == ' ')
                                        : c == static_cast<unsigned char>(shape[i]);
      if (!ok) return bad();
    }
    EXPECT_EQ(content.substr(1, 19), stamp);
    EXPECT_EQ(content.substr(v, p - 3 - v), LOG_VERSION);
    return content.substr(p + shape.size());
  }

  std::string dir_;
  ManualClock clock_;
};

}  // namespace logtest
