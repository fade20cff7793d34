// Exclusive opens between two processes and delete-on-close.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "fs_test_util.h"
#include "platform/base/lasterror.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/files.h"

namespace {

// A child that holds `path` exclusively until told, then optionally marks it for
// deletion, and exits. Sync bytes: child 'H' = holding; parent 'D' = delete, 'K' = keep.
class Holder {
 public:
  Holder(const std::string& path, const char* mode) {
    if (::pipe(up_) != 0 || ::pipe(down_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(up_[0]);
      ::close(down_[1]);
      std::FILE* f = OpenFileExclusive(path.c_str(), mode);
      char b = f != nullptr ? 'H' : 'F';
      if (::write(up_[1], &b, 1) != 1 || f == nullptr) ::_exit(1);
      if (::read(down_[0], &b, 1) != 1) ::_exit(2);
      if (b == 'D' && !SetDeleteOnClose(f)) ::_exit(3);
      if (b == 'D') {
        // The stream stays usable after the mark.
        std::rewind(f);
        char c;
        if (std::fread(&c, 1, 1, f) != 1) ::_exit(4);
      }
      std::fclose(f);
      ::_exit(0);
    }
    ::close(up_[1]);
    ::close(down_[0]);
    char b = 0;
    holding_ = ::read(up_[0], &b, 1) == 1 && b == 'H';
  }
  bool holding() const { return holding_; }
  int Release(char how) {
    if (::write(down_[1], &how, 1) != 1) return -1;
    int status = -1;
    ::waitpid(pid_, &status, 0);
    ::close(up_[0]);
    ::close(down_[1]);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int up_[2] = {-1, -1}, down_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace

TEST(ExclusiveFile, SecondOpenerIsRefusedWhileHeld) {
  TempDir tmp;
  std::string path = tmp / "HW_AO.dat";
  WriteText(path, "old list");
  Holder holder(path, "rb");
  ASSERT_TRUE(holder.holding());

  for (const char* mode : {"rb", "r+b", "wb"}) {
    SetLastError(0);
    EXPECT_EQ(OpenFileExclusive(path.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION) << mode;
  }
  // The refused "wb" did not empty the held file; plain opens are not excluded.
  EXPECT_EQ(ReadText(path), "old list");
  std::FILE* plain = FileOpen(path.c_str(), "rb");
  EXPECT_NE(plain, nullptr);
  if (plain != nullptr) std::fclose(plain);

  EXPECT_EQ(holder.Release('K'), 0);
  std::FILE* f = OpenFileExclusive(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Two opens in one process exclude each other too.
  EXPECT_EQ(OpenFileExclusive(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  std::fclose(f);
}

TEST(ExclusiveFile, DeleteOnCloseRemovesTheNameForEveryone) {
  TempDir tmp;
  std::string path = tmp / "HW_AO.dat";
  WriteText(path, "x");
  Holder holder(path, "rb");
  ASSERT_TRUE(holder.holding());
  EXPECT_EQ(holder.Release('D'), 0);
  EXPECT_FALSE(PathExists(path));
  EXPECT_EQ(OpenFileExclusive(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ExclusiveFile, ModesCreateOrRequireTheFile) {
  TempDir tmp;
  std::string path = tmp / "new.dat";
  EXPECT_EQ(OpenFileExclusive(path.c_str(), "rb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(OpenFileExclusive((tmp / "no\\new.dat").c_str(), "wb"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(OpenFileExclusive(path.c_str(), "ab"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  WriteText(path, "previous");
  std::FILE* f = OpenFileExclusive(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadText(path), "");  // emptied once held
  std::fputs("mine", f);
  std::fflush(f);
  EXPECT_TRUE(SetDeleteOnClose(f));
  EXPECT_FALSE(SetDeleteOnClose(f));  // the name is already gone
  std::fclose(f);
  EXPECT_FALSE(PathExists(path));
}
