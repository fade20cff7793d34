// The workplace settings file in a temporary work folder: defaults without a file, the file
// written whole with the format tag first, unknown pairs and nested values kept byte for
// byte, duplicates, non-boolean values, and a file the scan cannot read to its end kept
// beside the new one.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "prj/data/funct.h"
#include "prj/gui/client/workplace.h"

namespace {

// Runs the workplace settings calls against a real file in a folder of its own for each test.
// SetUp points the globals WorkDir and WorkDir_len at that folder before the test body runs, so
// the WP_ calls and the helpers Put and Get work on the same file. The tests then compare the
// written file as exact text, so order, spacing and CRLF line ends all count.
class Workplace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) / ("wp_" + std::to_string(++n_));
    // The counter restarts at 1 in a new process, so wp_1 may still hold files from an earlier
    // run.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "Client");
    const std::string d = dir_.string() + "/";
    std::snprintf(WorkDir, sizeof WorkDir, "%s", d.c_str());
    WorkDir_len = static_cast<std::int32_t>(d.size());
  }
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // next WP_ call reads it.
  void Put(const std::string& text) { std::ofstream(WP_Path(), std::ios::binary) << text; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path dir_;
  static inline int n_ = 0;
};

}  // namespace

TEST_F(Workplace, NoFileGivesTheDefaultAndTheFirstChangeWritesFourLines) {
  // Asking with both defaults shows that the answer is the default and not a fixed value.
  EXPECT_FALSE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", false));
  EXPECT_TRUE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", true));
  ASSERT_TRUE(WP_SetBool("WT_TOTAL_SIMPLE_VIEW", true));
  EXPECT_EQ(Get(WP_Path()), "{\r\n  \"_format\": \"vestral-workplace-1\",\r\n  \"WT_TOTAL_SIMPLE_VIEW\": true\r\n}\r\n");
  EXPECT_TRUE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", false));
  EXPECT_FALSE(std::filesystem::exists(WP_Path() + ".bad"));
}

TEST_F(Workplace, OtherPairsKeptByteForByte) {
  Put("{\"A\": \"x\\\"y\" ,\n\"WT_TOTAL_SIMPLE_VIEW\": \"true\",\t\"N\": 12.5\t,\"Z\": null,\n"
      "\"O\": {\"k\": [1, \"}\"]},\"WT_TOTAL_SIMPLE_VIEW\": false, \"_format\": \"old\"}");
  bool whole = false;
  const WP_PAIRS p = WP_Load(&whole);
  EXPECT_TRUE(whole);
  const WP_PAIRS want = {{"A", "\"x\\\"y\""}, {"WT_TOTAL_SIMPLE_VIEW", "\"true\""}, {"N", "12.5"}, {"Z", "null"},
                         {"O", "{\"k\": [1, \"}\"]}"}, {"WT_TOTAL_SIMPLE_VIEW", "false"}, {"_format", "\"old\""}};
  EXPECT_EQ(p, want);
  // The later duplicate holds a plain false, so a true here also shows that it does not override
  // the first pair.
  EXPECT_TRUE(WP_GetBool("WT_TOTAL_SIMPLE_VIEW", true)) << "a quoted true is no boolean: the default";
  ASSERT_TRUE(WP_SetBool("WT_TOTAL_SIMPLE_VIEW", true));
  // Both duplicates take the new value in their old places, and the old _format pair gives way to
  // the one written first.
  EXPECT_EQ(Get(WP_Path()),
            "{\r\n  \"_format\": \"vestral-workplace-1\",\r\n  \"A\": \"x\\\"y\",\r\n  \"WT_TOTAL_SIMPLE_VIEW\": true,\r\n"
            "  \"N\": 12.5,\r\n  \"Z\": null,\r\n  \"O\": {\"k\": [1, \"}\"]},\r\n  \"WT_TOTAL_SIMPLE_VIEW\": true\r\n}\r\n");
}

TEST_F(Workplace, AFileNotReadToItsEndIsKeptBeside) {
  const std::string broken = "{\"WT_TOTAL_SIMPLE_VIEW\": true, \"Note\": \"never closed";
  Put(broken);
  // Starts at the opposite of the expected result, so WP_Load must set it.
  bool whole = true;
  // Only the pair completed before the unclosed string counts.
  EXPECT_EQ(WP_Load(&whole).size(), 1u);
  EXPECT_FALSE(whole);
  ASSERT_TRUE(WP_SetBool("X", false));
  EXPECT_EQ(Get(WP_Path() + ".bad"), broken);
  EXPECT_EQ(Get(WP_Path()), "{\r\n  \"_format\": \"vestral-workplace-1\",\r\n  \"WT_TOTAL_SIMPLE_VIEW\": true,\r\n"
                            "  \"X\": false\r\n}\r\n");
}
