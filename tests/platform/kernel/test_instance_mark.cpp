// Single-instance marks: held by one process at a time, seen by the running-program
// check, and released by the kernel when the holder is killed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <thread>
#include "kernel_test_util.h"
#include "platform/kernel/instance_mark.h"

namespace {

const char kServerMark[] = "Global\\VESTRAL_SERVER_MTX";

TEST(InstanceMark, HeldByChildUntilItIsKilled) {
  kt::TempRoot root;
  EXPECT_FALSE(InstanceMarkHeld(kServerMark));
  kt::ReadyEvent ready;
  HANDLE child = kt::StartChild({"mark-hold", kServerMark, ready.name});
  ASSERT_TRUE(ready.Wait());

  EXPECT_TRUE(InstanceMarkHeld(kServerMark));
  EXPECT_EQ(CreateInstanceMark(kServerMark), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(InstanceMarkHeld(kServerMark));  // the checks took nothing from the holder
  EXPECT_TRUE(std::filesystem::exists(root.Path() + "/run/vestral/VESTRAL_SERVER_MTX.lock"));

  ASSERT_TRUE(TerminateProcess(child, 9));
  kt::ExitCodeAfterWait(child);
  CloseHandle(child);
  EXPECT_FALSE(InstanceMarkHeld(kServerMark));
  HANDLE mine = CreateInstanceMark(kServerMark);
  EXPECT_NE(mine, nullptr);
  CloseHandle(mine);
}

// In one process a second take fails too (the second instance of a program), and
// closing the handle gives the mark back. A check of an unknown mark creates nothing.
TEST(InstanceMark, OneHolderPerMarkAndCloseReleases) {
  kt::TempRoot root;
  HANDLE a = CreateInstanceMark("Global\\VESTRAL_APPL_MTX");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CreateInstanceMark("VESTRAL_APPL_MTX"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE other = CreateInstanceMark(kServerMark);  // another mark is free
  EXPECT_NE(other, nullptr);
  CloseHandle(a);
  EXPECT_FALSE(InstanceMarkHeld("Global\\VESTRAL_APPL_MTX"));
  EXPECT_TRUE(InstanceMarkHeld(kServerMark));
  CloseHandle(other);

  EXPECT_FALSE(InstanceMarkHeld("Global\\NO_SUCH_MARK"));
  EXPECT_FALSE(std::filesystem::exists(root.Path() + "/run/vestral/NO_SUCH_MARK.lock"));
}

// The run folder and its lock files keep the group's rights whatever the umask of the
// process that made them (Server runs with 027): 2770 and 0660.
TEST(InstanceMark, RunFolderAndLockFilesAreTheGroups) {
  kt::TempRoot root;
  const mode_t old = umask(027);
  HANDLE h = CreateInstanceMark(kServerMark);
  umask(old);
  ASSERT_NE(h, nullptr);
  struct stat dir {}, file {};
  ASSERT_EQ(stat((root.Path() + "/run/vestral").c_str(), &dir), 0);
  ASSERT_EQ(stat((root.Path() + "/run/vestral/VESTRAL_SERVER_MTX.lock").c_str(), &file), 0);
  EXPECT_EQ(dir.st_mode & 07777, 02770u);
  EXPECT_EQ(file.st_mode & 07777, 0660u);
  CloseHandle(h);
}

// Wait until the child holds the mark (or has ended): its exit code, STILL_ACTIVE while it holds.
DWORD HoldOrEnd(HANDLE child) {
  for (int i = 0; i < 500 && !InstanceMarkHeld(kServerMark); i++) {
    if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(child, 0) == WAIT_OBJECT_0) GetExitCodeProcess(child, &code);
  return code;
}

// One set of marks for root and the installation's users: a lock file that root made is
// taken by a user of the folder's group, and root's check sees that user's mark; a user
// outside the group gets none (access denied). Needs root to change users.
TEST(InstanceMark, RootAndGroupUsersShareTheMarks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  kt::TempRoot root;
  constexpr int kGroup = 4242, kUser = 65534, kOther = 4343;
  ASSERT_EQ(chmod(root.Path().c_str(), 0755), 0);
  HANDLE mine = CreateInstanceMark(kServerMark);  // root makes the folder and the file
  ASSERT_NE(mine, nullptr);
  CloseHandle(mine);
  const std::string dir = root.Path() + "/run/vestral";
  ASSERT_EQ(chown(dir.c_str(), 0, kGroup), 0);  // as the installation's boot entry leaves it
  ASSERT_EQ(chown((dir + "/VESTRAL_SERVER_MTX.lock").c_str(), 0, kGroup), 0);
  ASSERT_EQ(chmod(dir.c_str(), 02770), 0);

  HANDLE user = kt::StartChild({"as-user", std::to_string(kUser), std::to_string(kGroup), "mark-try", kServerMark});
  ASSERT_EQ(HoldOrEnd(user), STILL_ACTIVE);
  EXPECT_TRUE(InstanceMarkHeld(kServerMark));
  EXPECT_EQ(CreateInstanceMark(kServerMark), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  TerminateProcess(user, 9);
  kt::ExitCodeAfterWait(user);
  CloseHandle(user);

  HANDLE other = kt::StartChild({"as-user", std::to_string(kUser), std::to_string(kOther), "mark-try", kServerMark});
  EXPECT_EQ(kt::ExitCodeAfterWait(other), 4u);
  CloseHandle(other);
  // A mark the user's group creates anew is the group's too.
  ASSERT_EQ(unlink((dir + "/VESTRAL_SERVER_MTX.lock").c_str()), 0);
  user = kt::StartChild({"as-user", std::to_string(kUser), std::to_string(kGroup), "mark-try", kServerMark});
  ASSERT_EQ(HoldOrEnd(user), STILL_ACTIVE);
  struct stat file {};
  ASSERT_EQ(stat((dir + "/VESTRAL_SERVER_MTX.lock").c_str(), &file), 0);
  EXPECT_EQ(file.st_gid, static_cast<gid_t>(kGroup));
  EXPECT_EQ(file.st_mode & 07777, 0660u);
  TerminateProcess(user, 9);
  kt::ExitCodeAfterWait(user);
  CloseHandle(user);
}

}  // namespace
