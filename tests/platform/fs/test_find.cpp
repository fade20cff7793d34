// Wildcard listings: the patterns the programs use on the log and data folders.
#include <gtest/gtest.h>
#include <vector>
#include "fs_test_util.h"
#include "platform/base/codepage.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"
#include "platform/fs/find.h"

// Checks wildcard matching first as a plain function over pattern and name pairs, then folder
// listings on real files. The fixture fills a Log folder with names chosen so that each pattern
// has a known number of hits, and the listing tests read it through ListDir and through the find
// handles. Both ways are held to the same count for "*.log", but they differ when nothing matches:
// ListDir succeeds with an empty list, while FindFirstFileA fails with an error code.
TEST(Wildcard, WindowsMatchingRules) {
  struct Case { const char* pattern; const char* name; bool match; } cases[] = {
      {"*.log", "Appl.log 28.10.2026 15-40-50.log", true},
      {"*.log", "Appl.log.bak", false},
      {"*.LOG", "server.log", true},  // case does not matter
      {"Appl.log*", "Appl.log 01.01.2026 00-00-03.log", true},
      {"Appl.log*", "Server.log 01.01.2026 00-00-03.log", false},
      {"HW_*.json", "HW_AO.json", true},
      {"HW_*.json", "HW_AO.json.tmp", false},
      {"HW_*.dat", "XHW_AO.dat", false},
      {"*.*", "noext", true},
      {"*", "", true},
      {"?.dat", "a.dat", true},
      {"?.dat", "ab.dat", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*.", "noext", true},
      {"*.", "has.ext", false},
      {"name.*", "name", true},
      {"name.*", "name.txt", true},
      {"name.*", "names", false},
      {"**x", "abcx", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log = tmp / "Log";
    ASSERT_TRUE(CreateDirectoryA(log.c_str()));
    // The later date is written first, so a listing in creation order would fail the check that
    // 01.01.2026 comes out on top.
    WriteText(log + "/Appl.log 02.01.2026 10-00-00.log", "b");
    WriteText(log + "/Appl.log 01.01.2026 10-00-00.log", "aa");
    WriteText(log + "/Server.log 01.01.2026 10-00-00.log", "ccc");
    WriteText(log + "/notes.txt", "d");
    WriteText(log + "/Журнал.log", "e");
    // A folder whose name ends in .log: patterns look at the name alone, so it must turn up among
    // the files.
    ASSERT_TRUE(CreateDirectoryA((log + "/old.log").c_str()));
  }
  TempDir tmp;
  std::string log;
};

TEST_F(FindTest, ListDirFiltersAndSorts) {
  std::vector<DirEntry> all;
  ASSERT_TRUE(ListDir(tmp.path() + "\\Log\\*.*", &all));
  ASSERT_EQ(all.size(), 6u);  // no "." or ".."
  std::vector<DirEntry> logs;
  ASSERT_TRUE(ListDir(log + "/Appl.log*", &logs));
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].name, "Appl.log 01.01.2026 10-00-00.log");
  EXPECT_EQ(logs[0].size, 2u);
  EXPECT_FALSE(logs[0].IsFolder());
  std::vector<DirEntry> dotLog;
  ASSERT_TRUE(ListDir(log + "/*.log", &dotLog));
  // Two Appl.log files, Server.log, Журнал.log and the folder old.log; only notes.txt stays out of
  // the six.
  EXPECT_EQ(dotLog.size(), 5u);
  bool sawFolder = false;
  for (const DirEntry& e : dotLog) {
    if (e.name == "old.log") {
      sawFolder = true;
      EXPECT_TRUE(e.IsFolder());
      EXPECT_EQ(e.attributes, FILE_ATTRIBUTE_DIRECTORY);
    }
  }
  EXPECT_TRUE(sawFolder);
  std::vector<DirEntry> none;
  EXPECT_TRUE(ListDir(log + "/*.zip", &none));
  EXPECT_TRUE(none.empty());
  // A missing folder is an error, unlike a pattern without hits in a folder that exists.
  EXPECT_FALSE(ListDir(tmp / "Nope/*.*", &none));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FindTest, FindFirstNextCloseLikeWindows) {
  SetMtime(log + "/notes.txt", 1700000000, 0);
  WIN32_FIND_DATAW d{};
  HANDLE h = FindFirstFileW(Utf16FromUtf8(log + "\\*.txt").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::u16string(d.cFileName), u"notes.txt");
  EXPECT_EQ(d.nFileSizeLow, 1u);
  FILETIME expect = FileTimeFromUnixNs(1700000000LL * 1000000000LL);
  EXPECT_EQ(d.ftLastWriteTime.dwLowDateTime, expect.dwLowDateTime);
  // notes.txt is the only .txt, so the second step already meets the end, which callers tell from
  // a real failure by this code.
  EXPECT_FALSE(FindNextFileW(h, &d));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));

  WIN32_FIND_DATAA a{};
  std::vector<std::string> names;
  h = FindFirstFileA((log + "/*.log").c_str(), &a);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do names.push_back(a.cFileName); while (FindNextFileA(h, &a));
  FindClose(h);
  EXPECT_EQ(names.size(), 5u);
  // The Cyrillic name comes last: its first UTF-8 byte, 0xD0, is above every ASCII letter.
  EXPECT_EQ(names.back(), "Журнал.log");

  EXPECT_EQ(FindFirstFileA((log + "/*.zip").c_str(), &a), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA((tmp / "missing/*").c_str(), &a), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}
