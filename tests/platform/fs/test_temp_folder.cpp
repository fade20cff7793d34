// The private temporary folder: a fresh name of its own under TMPDIR, mode 0700 whatever the
// umask, removed with everything in it, a link inside removed without its target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_test_util.h"
#include "platform/fs/files.h"
#include "platform/fs/temp_folder.h"

namespace {

class TmpDirEnv {
 public:
  explicit TmpDirEnv(const std::string& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirEnv() {
    if (old_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

TEST(TempFolder, PrivateFreshAndRemovedWhole) {
  TempDir tmp;
  TmpDirEnv env(tmp.path());
  const mode_t mask = ::umask(0);
  std::string first;
  {
    TempFolder a, b;
    ASSERT_TRUE(a.Make("_Vestral_x_"));
    ASSERT_TRUE(b.Make("_Vestral_x_"));
    first = a.Base();
    EXPECT_EQ(first.rfind(tmp.path() + "/_Vestral_x_", 0), 0u) << first;
    EXPECT_EQ(first.back(), '/');
    EXPECT_NE(a.Base(), b.Base());
    EXPECT_EQ(ModeOf(first.substr(0, first.size() - 1)) & 07777, 0700u);
    // Content, a nested folder and a link to something outside.
    ASSERT_TRUE(CreateDirectoryTree(first + "_Vestral_/sub"));
    WriteText(first + "_Vestral_/a.log", "a");
    WriteText(tmp / "outside", "keep");
    ASSERT_EQ(::symlink((tmp / "outside").c_str(), (first + "_Vestral_/link").c_str()), 0);
    EXPECT_TRUE(b.Remove());
    EXPECT_FALSE(PathExists(b.Base()));
    EXPECT_TRUE(b.Base().empty());
    EXPECT_TRUE(b.Remove());  // nothing left to do
  }
  ::umask(mask);
  EXPECT_FALSE(PathExists(first));
  EXPECT_EQ(ReadText(tmp / "outside"), "keep");

  // A temporary folder that cannot hold it.
  TmpDirEnv none(tmp / "missing");
  TempFolder c;
  EXPECT_FALSE(c.Make());
  EXPECT_TRUE(c.Base().empty());
}

}  // namespace
