// Single-instance marks: held by one process at a time, seen by the running-program
// check, and released by the kernel when the holder is killed.
#include <gtest/gtest.h>
#include <filesystem>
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

}  // namespace
