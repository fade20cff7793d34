// Shared memory blocks: one block per name for every process, zero when created, gone
// (and zero again) after its last user closed it.
#include <gtest/gtest.h>
#include <cstring>
#include "kernel_test_util.h"
#include "platform/kernel/shared_memory.h"

namespace {

bool AllBytes(const void* p, DWORD size, unsigned char v) {
  const auto* b = static_cast<const unsigned char*>(p);
  for (DWORD i = 0; i < size; ++i) {
    if (b[i] != v) return false;
  }
  return true;
}

TEST(SharedMemory, OneBlockForAllProcessesOfTheName) {
  std::string name = kt::UniqueName("blk");
  void* p = nullptr;
  EXPECT_EQ(OpenSharedBlock(name.c_str(), &p, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HANDLE h = CreateSharedBlock(name.c_str(), 875, &p);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(AllBytes(p, 875, 0));

  HANDLE child = kt::StartChild({"blk-fill", name, "165"});
  ASSERT_EQ(kt::ExitCodeAfterWait(child), 0u);
  CloseHandle(child);
  EXPECT_TRUE(AllBytes(p, 875, 165));

  void* q = nullptr;
  DWORD size = 0;
  HANDLE again = CreateSharedBlock(name.c_str(), 875, &q);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  HANDLE opened = OpenSharedBlock(name.c_str(), &q, &size);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(size, 875u);
  EXPECT_TRUE(AllBytes(q, 875, 165));
  EXPECT_EQ(CreateSharedBlock(name.c_str(), 876, &q), nullptr);  // larger than the block
  CloseHandle(opened);
  CloseHandle(again);
  CloseHandle(h);

  // The last close removed it: a new block of that name starts zeroed.
  h = CreateSharedBlock(name.c_str(), 875, &p);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(AllBytes(p, 875, 0));
  CloseHandle(h);
}

// After an explicit unlink a new block of the name is separate, and closing the old one
// later does not remove the new one's name.
TEST(SharedMemory, UnlinkSeparatesOldAndNewBlock) {
  std::string name = kt::UniqueName("blk");
  void* oldp = nullptr;
  void* newp = nullptr;
  HANDLE oldh = CreateSharedBlock(name.c_str(), 64, &oldp);
  ASSERT_NE(oldh, nullptr);
  std::memset(oldp, 1, 64);
  EXPECT_TRUE(UnlinkSharedBlock(name.c_str()));
  EXPECT_FALSE(UnlinkSharedBlock(name.c_str()));
  HANDLE newh = CreateSharedBlock(name.c_str(), 64, &newp);
  ASSERT_NE(newh, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(AllBytes(newp, 64, 0));
  CloseHandle(oldh);

  void* p = nullptr;
  HANDLE opened = OpenSharedBlock(name.c_str(), &p, nullptr);
  ASSERT_NE(opened, nullptr);
  CloseHandle(opened);
  CloseHandle(newh);
}

}  // namespace
