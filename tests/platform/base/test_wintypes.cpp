// The Windows-shaped types keep their 32-bit image widths on a 64-bit build.
#include <gtest/gtest.h>
#include "platform/base/wintypes.h"

TEST(WinTypes, WidthsMatchThe32BitImages) {
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(WCHAR), 2u);
  EXPECT_EQ(sizeof(SLOT32), 4u);
  EXPECT_EQ(RGB(1, 2, 3), 0x030201u);
  EXPECT_EQ(GetGValue(RGB(1, 2, 3)), 2);
  EXPECT_EQ(MAKELONG(0x1234, 0xABCD), 0xABCD1234u);
}
