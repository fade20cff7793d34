// Pieces the installation library's tests share: a private folder that is the current one
// while the test runs, whole files, and the library's log read back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace setuptest {

namespace fs = std::filesystem;

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& p, const std::string& bytes) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Seconds since 1970 of a UTC date and time.
inline time_t UtcSeconds(int y, int mo, int d, int h, int mi, int s = 0) {
  struct tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timegm(&t);
}

// A fresh folder, made the current one; removed again with the previous current folder back.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vst_setup_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    prev_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(prev_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_, prev_;
};

// The test binaries' folder (the build's tests folder) and the build folder.
inline fs::path BuildDir() {
  const char* b = getenv("VESTRAL_TEST_BIN");
  return b ? fs::path(b) : fs::path(".");
}

}  // namespace setuptest
