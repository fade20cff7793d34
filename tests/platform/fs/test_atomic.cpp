// Atomic replacement: a writer killed at any point leaves the old file or the new one
// under the target's name, and nothing else beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include "fs_test_util.h"
#include "platform/base/lasterror.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/files.h"

namespace {

constexpr int kChunks = 40;
constexpr size_t kChunk = 4096;

std::string NewContent() {
  std::string s;
  for (int i = 0; i < kChunks; ++i) s += std::string(kChunk, static_cast<char>('A' + i % 26));
  return s;
}

// Child: writes the new content slowly, one progress byte per chunk, 'C' after Commit.
[[noreturn]] void SlowWriter(const std::string& target, int progressFd) {
  AtomicFile f;
  if (!f.Open(target)) ::_exit(2);
  std::string data = NewContent();
  for (int i = 0; i < kChunks; ++i) {
    if (!f.Write(data.data() + i * kChunk, kChunk)) ::_exit(3);
    char b = 'w';
    if (::write(progressFd, &b, 1) != 1) ::_exit(4);
    ::usleep(2000);
  }
  if (!f.Commit()) ::_exit(5);
  char c = 'C';
  if (::write(progressFd, &c, 1) != 1) ::_exit(6);
  ::pause();
  ::_exit(0);
}

size_t EntriesIn(const std::string& dir) {
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++n; }
  return n;
}


// A sticky folder lets only a file's owner replace it: another user (a member of the group the
// file is shared with) may not replace it by a rename, and writes it in place instead; the
// file keeps its owner, mode and inode, takes the new length, and a link there is not
// followed. Its own file, or one in a folder that is not sticky, it may replace.
TEST(SharedFile, InAStickyFolderAnotherUsersFileIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "two users are made by root";
  TempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
  const std::string theirs = tmp / "theirs", mine = tmp / "mine", link = tmp / "link";
  WriteText(theirs, "a longer old content");
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
  WriteText(tmp / "elsewhere", "keep");
  ASSERT_EQ(::chmod((tmp / "elsewhere").c_str(), 0666), 0);
  ::symlink((tmp / "elsewhere").c_str(), link.c_str());
  struct stat before {};
  ASSERT_EQ(::stat(theirs.c_str(), &before), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(54321) != 0) _exit(9);
    if (MayReplaceFile(theirs)) _exit(1);
    if (WriteFileAtomic(theirs, "new", 3)) _exit(2);  // what a rename gets here
    if (!WriteFileShared(theirs, "new", 3)) _exit(3);
    WriteText(mine, "x");
    if (!MayReplaceFile(mine) || !WriteFileShared(mine, "mine", 4)) _exit(4);
    if (WriteFileInPlace(link, "no", 2)) _exit(5);
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat after {};
  ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
  EXPECT_EQ(ReadText(theirs), "new");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 65534u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(ReadText(mine), "mine");
  EXPECT_EQ(ReadText(tmp / "elsewhere"), "keep");
  EXPECT_TRUE(MayReplaceFile(theirs)) << "root may replace any";
}

}  // namespace

// Killed after 0 .. all chunks and after the commit: every outcome is whole.
TEST(AtomicFile, KillMidWriteLeavesOldOrNew) {
  const std::string oldText = "old contents\r\n";
  const std::string newText = NewContent();
  for (int killAfter : {0, 1, 7, 20, 39, 40, 41}) {
    TempDir tmp;
    std::string target = tmp / "HW_AO.json";
    WriteText(target, oldText);
    int pipeFd[2];
    ASSERT_EQ(::pipe(pipeFd), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipeFd[0]);
      SlowWriter(target, pipeFd[1]);
    }
    ::close(pipeFd[1]);
    int seen = 0;
    char b;
    while (seen < killAfter && ::read(pipeFd[0], &b, 1) == 1) ++seen;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(pipeFd[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "writer failed early, status " << status;

    std::string now = ReadText(target);
    EXPECT_TRUE(now == oldText || now == newText) << "kill after " << killAfter << ": " << now.size() << " bytes";
    if (killAfter == 41) {
      EXPECT_EQ(now, newText);  // committed before the kill
    }
    if (killAfter == 0) {
      EXPECT_EQ(now, oldText);
    }
    EXPECT_EQ(EntriesIn(tmp.path()), 1u) << "kill after " << killAfter;
  }
}

TEST(AtomicFile, KeepsTheTargetsModeAndCanRefuseToReplace) {
  TempDir tmp;
  std::string target = tmp / "registry";
  WriteText(target, "v1");
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(WriteFileAtomic(target, "v2", 2));
  EXPECT_EQ(ReadText(target), "v2");
  EXPECT_EQ(ModeOf(target), 0640u);

  AtomicFile f;
  ASSERT_TRUE(f.Open(target, 0600));
  ASSERT_TRUE(f.Write("v3", 2));
  EXPECT_FALSE(f.Commit(false));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadText(target), "v2");

  ASSERT_TRUE(f.Open(tmp / "fresh", 0600));
  ASSERT_TRUE(f.Write("n", 1));
  EXPECT_TRUE(f.Commit(false));
  EXPECT_EQ(ModeOf(tmp / "fresh"), 0600u);

  // Abandoned without Commit: no trace.
  {
    AtomicFile g;
    ASSERT_TRUE(g.Open(tmp / "never"));
    ASSERT_TRUE(g.Write("x", 1));
  }
  EXPECT_FALSE(PathExists(tmp / "never"));
  EXPECT_EQ(EntriesIn(tmp.path()), 2u);

  AtomicFile bad;
  EXPECT_FALSE(bad.Open(tmp / "no/such/folder/file"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A file made in a folder opened beforehand lands in that folder, even when the folder's name
// leads elsewhere by the time it is written (renamed, a link put in its place); a link under
// the file's own name is replaced, never followed; a name with a separator is refused.
TEST(AtomicFileAt, StaysInTheFolderItWasOpenedIn) {
  TempDir tmp;
  const std::string folder = tmp / "folder", elsewhere = tmp / "elsewhere";
  ASSERT_TRUE(CreateDirectoryTree(folder));
  ASSERT_TRUE(CreateDirectoryTree(elsewhere));
  WriteText(elsewhere + "/own", "someone's own");
  ASSERT_EQ(::symlink((elsewhere + "/own").c_str(), (folder + "/data").c_str()), 0);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  AtomicFile f;
  ASSERT_TRUE(f.OpenAt(dir, "data", 0640));
  ::close(dir);  // the file keeps a descriptor of its own
  ASSERT_EQ(::rename(folder.c_str(), (tmp / "moved").c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
  ASSERT_TRUE(f.Write("new", 3));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(ReadText(tmp / "moved/data"), "new");
  EXPECT_EQ(ModeOf(tmp / "moved/data"), 0640u);
  EXPECT_EQ(ReadText(elsewhere + "/own"), "someone's own");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp / "moved"), {}), 1);

  AtomicFile bad;
  EXPECT_FALSE(bad.OpenAt(AT_FDCWD, "a/b"));
  EXPECT_FALSE(bad.OpenAt(AT_FDCWD, ".."));
}

// A link under the name lends its file's mode to nothing: the new file gets the mode of a
// fresh one, the linked file keeps its own. A regular file there gives its mode.
TEST(AtomicFileAt, TakesTheModeOfAFileNeverOfALinksTarget) {
  TempDir tmp;
  const std::string own = tmp / "own";
  WriteText(own, "someone's own");
  ASSERT_EQ(::chmod(own.c_str(), 04750), 0);
  ASSERT_EQ(::symlink(own.c_str(), (tmp / "link").c_str()), 0);
  WriteText(tmp / "plain", "p");
  ASSERT_EQ(::chmod((tmp / "plain").c_str(), 0604), 0);
  const mode_t mask = ::umask(022);
  const int dir = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  for (const char* name : {"link", "plain"}) {
    AtomicFile f;
    ASSERT_TRUE(f.OpenAt(dir, name)) << name;
    ASSERT_TRUE(f.Write("new", 3));
    ASSERT_TRUE(f.Commit());
  }
  ::close(dir);
  ::umask(mask);
  EXPECT_EQ(ModeOf(tmp / "link"), 0644u);
  EXPECT_EQ(ModeOf(tmp / "plain"), 0604u);
  EXPECT_EQ(ModeOf(own), 04750u);
  EXPECT_EQ(ReadText(own), "someone's own");
}
