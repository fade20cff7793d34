// Folder trees: creation with parents, removal that never follows a link out of the
// tree, and copies with the xcopy switches the installer relies on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "fs_test_util.h"
#include "platform/base/lasterror.h"
#include "platform/fs/files.h"

TEST(Tree, CreateWithParentsAndRemoveEverything) {
  TempDir tmp;
  std::string root = tmp / "VESTRAL_ACS";
  ASSERT_TRUE(CreateDirectoryTree(tmp.path() + "\\VESTRAL_ACS\\Data\\Backup\\"));
  EXPECT_TRUE(CreateDirectoryTree(root + "/Data"));  // existing: fine
  WriteText(root + "/Data/Backup/a.dat", "a");
  WriteText(root + "/Data/.hidden", "h");
  ASSERT_TRUE(CreateDirectoryTree(root + "/Client/Img"));
  WriteText(root + "/Client/Img/i.png", "png");
  WriteText(tmp / "blocker", "");
  EXPECT_FALSE(CreateDirectoryTree(tmp / "blocker/sub"));
  if (::geteuid() != 0) {
    // A read-only folder cannot lose its entries: the removal reports it, removes
    // everything else, and a second removal finishes once the folder is writable.
    ::chmod((root + "/Client/Img").c_str(), 0500);
    EXPECT_FALSE(RemoveTree(root));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(PathExists(root + "/Client/Img/i.png"));
    EXPECT_FALSE(PathExists(root + "/Data"));
    ::chmod((root + "/Client/Img").c_str(), 0700);
  }
  EXPECT_TRUE(RemoveTree(root));
  EXPECT_FALSE(PathExists(root));
  EXPECT_FALSE(RemoveTree(root));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A link inside the tree that points elsewhere: the link goes, the target stays.
TEST(Tree, RemoveDoesNotFollowLinks) {
  TempDir tmp;
  std::string outside = tmp / "outside";
  ASSERT_TRUE(CreateDirectoryTree(outside + "/keep"));
  WriteText(outside + "/keep/precious", "p");
  std::string root = tmp / "tree";
  ASSERT_TRUE(CreateDirectoryTree(root + "/sub"));
  ASSERT_EQ(::symlink(outside.c_str(), (root + "/sub/link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep/precious").c_str(), (root + "/filelink").c_str()), 0);
  EXPECT_TRUE(RemoveTree(root));
  EXPECT_FALSE(PathExists(root));
  EXPECT_EQ(ReadText(outside + "/keep/precious"), "p");

  // A link named as the root: only the link goes.
  ASSERT_EQ(::symlink(outside.c_str(), (tmp / "rootlink").c_str()), 0);
  EXPECT_TRUE(RemoveTree(tmp / "rootlink"));
  EXPECT_TRUE(PathExists(outside + "/keep/precious"));
  EXPECT_FALSE(RemoveTree("/"));
}

// Removal below an open folder: the folder is the one opened even when its name leads
// elsewhere by then; a link of the name goes itself; no entry is no failure.
TEST(Tree, RemoveAtStaysInTheOpenedFolder) {
  TempDir tmp;
  std::string outside = tmp / "outside";
  ASSERT_TRUE(CreateDirectoryTree(outside + "/kept"));
  WriteText(outside + "/kept/precious", "p");
  ASSERT_TRUE(CreateDirectoryTree(tmp / "data/kept/sub"));
  WriteText(tmp / "data/kept/sub/f", "f");
  ASSERT_EQ(::symlink(outside.c_str(), (tmp / "data/kept/sub/link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (tmp / "data/link").c_str()), 0);
  const int dir = ::open((tmp / "data").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::rename((tmp / "data").c_str(), (tmp / "moved").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (tmp / "data").c_str()), 0);
  EXPECT_TRUE(RemoveTreeAt(dir, "kept"));
  EXPECT_TRUE(RemoveTreeAt(dir, "link"));
  EXPECT_TRUE(RemoveTreeAt(dir, "none"));
  EXPECT_FALSE(RemoveTreeAt(dir, "a/b"));
  ::close(dir);
  EXPECT_FALSE(PathExists(tmp / "moved/kept"));
  EXPECT_FALSE(PathExists(tmp / "moved/link"));
  EXPECT_EQ(ReadText(outside + "/kept/precious"), "p");
}

class CopyTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src = tmp / "payload";
    ASSERT_TRUE(CreateDirectoryTree(src + "/Client/Img"));
    ASSERT_TRUE(CreateDirectoryTree(src + "/Empty/AlsoEmpty"));
    ASSERT_TRUE(CreateDirectoryTree(src + "/Server"));
    WriteText(src + "/Client/Wardesk", "client");
    WriteText(src + "/Client/Img/door.png", "door");
    WriteText(src + "/Server/Server", "server");
    WriteText(src + "/Server/u.sh", "script");
    ::chmod((src + "/Client/Wardesk").c_str(), 0755);
    ::chmod((src + "/Server/u.sh").c_str(), 0700);
    ::symlink("Wardesk", (src + "/Client/current").c_str());
    SetMtime(src + "/Client/Wardesk", 1600000000, 500);
    SetMtime(src + "/Server/Server", 1600000000, 0);
    ::chmod((src + "/Server").c_str(), 0750);
    SetMtime(src + "/Server", 1500000000, 0);
  }
  TempDir tmp;
  std::string src;
};

TEST_F(CopyTreeTest, KeepsModesTimesAndLinks) {
  std::string dst = tmp / "out/VESTRAL_ACS";
  ASSERT_TRUE(CopyTree(src, dst));
  EXPECT_EQ(ReadText(dst + "/Client/Img/door.png"), "door");
  EXPECT_EQ(ModeOf(dst + "/Client/Wardesk"), 0755u);
  EXPECT_EQ(ModeOf(dst + "/Server/u.sh"), 0700u);
  EXPECT_EQ(MtimeOf(dst + "/Client/Wardesk").tv_sec, 1600000000);
  EXPECT_EQ(MtimeOf(dst + "/Client/Wardesk").tv_nsec, 500);
  EXPECT_EQ(ModeOf(dst + "/Server"), 0750u);
  EXPECT_EQ(MtimeOf(dst + "/Server").tv_sec, 1500000000);
  char link[64] = {};
  ASSERT_GT(::readlink((dst + "/Client/current").c_str(), link, sizeof link - 1), 0);
  EXPECT_STREQ(link, "Wardesk");
  EXPECT_TRUE(IsFolder(dst + "/Empty/AlsoEmpty"));
}

// xcopy /S: folders that hold no file anywhere below are not created.
TEST_F(CopyTreeTest, LeavesOutEmptyFoldersWhenAsked) {
  std::string dst = tmp / "out";
  CopyTreeOptions opts;
  opts.copyEmptyFolders = false;
  ASSERT_TRUE(CopyTree(src, dst, opts));
  EXPECT_TRUE(PathExists(dst + "/Server/Server"));
  EXPECT_FALSE(PathExists(dst + "/Empty"));
  TempDir other;
  ASSERT_TRUE(CreateDirectoryTree(other / "e1/e2"));
  ASSERT_TRUE(CopyTree(other / "e1", other / "copy", opts));
  EXPECT_FALSE(PathExists(other / "copy"));
}

// xcopy /D: a target that is as new or newer stays; /Y off keeps every existing file.
TEST_F(CopyTreeTest, OnlyNewerAndNoOverwrite) {
  std::string dst = tmp / "out";
  ASSERT_TRUE(CreateDirectoryTree(dst + "/Client"));
  ASSERT_TRUE(CreateDirectoryTree(dst + "/Server"));
  WriteText(dst + "/Client/Wardesk", "newer installed");
  SetMtime(dst + "/Client/Wardesk", 1700000000, 0);
  WriteText(dst + "/Server/Server", "older installed");
  SetMtime(dst + "/Server/Server", 1000000000, 0);
  CopyTreeOptions opts;
  opts.onlyNewer = true;
  ASSERT_TRUE(CopyTree(src, dst, opts));
  EXPECT_EQ(ReadText(dst + "/Client/Wardesk"), "newer installed");
  EXPECT_EQ(ReadText(dst + "/Server/Server"), "server");
  EXPECT_EQ(ReadText(dst + "/Server/u.sh"), "script");

  WriteText(dst + "/Server/Server", "local change");
  CopyTreeOptions keep;
  keep.overwrite = false;
  ASSERT_TRUE(CopyTree(src, dst, keep));
  EXPECT_EQ(ReadText(dst + "/Server/Server"), "local change");

  EXPECT_FALSE(CopyTree(tmp / "nothing", dst));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // Into its own tree: refused before anything is copied.
  EXPECT_FALSE(CopyTree(src, src + "/Client/again"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(PathExists(src + "/Client/again"));
}

// Someone else writes the target tree and has put links there. A link in place of a folder
// stops the copy, which names it, and nothing is written where it points; a link in place of a
// file is replaced by the file (also when the link is newer, with only newer files copied, or
// without overwriting: xcopy /D, no /Y), the file it pointed at unchanged; a hard link to a
// file elsewhere is replaced by a file of its own.
TEST_F(CopyTreeTest, LinksInTheTargetAreNeverFollowed) {
  struct CASE {
    const char* what;
    const char* name;  // in the target, put in place of the source's
    bool folder;       // a link to a folder, else to (or a hard link of) a file
    bool hard;
    CopyTreeOptions opts;
  };
  CopyTreeOptions newer, keep;
  newer.onlyNewer = true;
  keep.overwrite = false;
  for (const CASE& c : {CASE{"a link in place of a folder", "Client/Img", true, false, {}},
                        CASE{"a link in place of the top folder's child", "Server", true, false, newer},
                        CASE{"a link in place of a file", "Server/Server", false, false, {}},
                        CASE{"a newer link in place of a file", "Server/Server", false, false, newer},
                        CASE{"a link in place of a file kept otherwise", "Server/Server", false, false, keep},
                        CASE{"a hard link in place of a file", "Client/Wardesk", false, true, {}}}) {
    SCOPED_TRACE(c.what);
    TempDir t;
    const std::string dst = t / "out", elsewhere = t / "elsewhere";
    ASSERT_TRUE(CreateDirectoryTree(dst + "/Client"));
    ASSERT_TRUE(CreateDirectoryTree(dst + "/Server"));
    ASSERT_TRUE(CreateDirectoryTree(elsewhere));
    const std::string target = c.folder ? elsewhere : elsewhere + "/own";
    if (!c.folder) {
      WriteText(target, "someone's own");
      SetMtime(target, 1900000000, 0);
    }
    const std::string at = dst + "/" + c.name;
    ::unlink(at.c_str());
    ::rmdir(at.c_str());
    ASSERT_EQ(c.hard ? ::link(target.c_str(), at.c_str()) : ::symlink(target.c_str(), at.c_str()), 0);
    struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    if (!c.hard) ::utimensat(AT_FDCWD, at.c_str(), now, AT_SYMLINK_NOFOLLOW);

    std::string failedAt;
    CopyTreeOptions opts = c.opts;
    opts.failedAt = &failedAt;
    const bool ok = CopyTree(src, dst, opts);
    if (c.folder) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
      EXPECT_EQ(failedAt, at);
      struct stat st {};
      EXPECT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_FALSE(PathExists(elsewhere + "/door.png"));
      EXPECT_FALSE(PathExists(elsewhere + "/Server"));
      EXPECT_FALSE(PathExists(elsewhere + "/u.sh"));
    } else {
      ASSERT_TRUE(ok) << failedAt;
      EXPECT_EQ(ReadText(target), "someone's own");
      struct stat st {};
      ASSERT_EQ(::lstat(at.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_nlink, 1u);
      EXPECT_NE(ReadText(at), "someone's own");
    }
  }
}
