// The working-time data of the client without windows: the holidays blob image and the
// working-time objects of a department read as numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "prj/gui/client/cdlg_holidays.h"
#include "prj/gui/client/wt_schedlist.h"

namespace {

// 18 little-endian signed 64-bit slots in place; an empty slot is eight zero bytes.
TEST(WtHolidays, BlobImage) {
  std::int64_t list[WT_HOLIDAYS] = {};
  list[0] = 1767733200;  // 0x695D77D0
  list[2] = 1772917200;  // 0x69AC91D0
  list[17] = -1;
  BYTE img[HD_BLOB_SIZE];
  HD_ToImage(list, img);
  BYTE want[HD_BLOB_SIZE] = {};
  const BYTE a[8] = {0xD0, 0x77, 0x5D, 0x69, 0, 0, 0, 0}, b[8] = {0xD0, 0x91, 0xAC, 0x69, 0, 0, 0, 0};
  std::memcpy(want, a, 8);
  std::memcpy(want + 16, b, 8);
  std::memset(want + 136, 0xFF, 8);
  EXPECT_EQ(0, std::memcmp(img, want, HD_BLOB_SIZE));
  std::int64_t back[WT_HOLIDAYS] = {};
  HD_FromImage(img, back);
  EXPECT_EQ(0, std::memcmp(back, list, sizeof list));
}

// Ids separated by commas; empty items skipped; any other character, or an id beyond 32
// bits, gives no objects at all.
TEST(WtMrvObjs, ParsedToNumbers) {
  const struct {
    const char* text;
    bool ok;
    std::vector<DWORD> ids;
  } cases[] = {
      {"", true, {}},
      {"7", true, {7}},
      {"1,2,30", true, {1, 2, 30}},
      {",1,,2,", true, {1, 2}},
      {"4294967295", true, {4294967295u}},
      {"4294967296", false, {}},
      {"1, 2", false, {}},
      {"1) OR (1=1", false, {}},
      {"-3", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<DWORD> ids{99};
    EXPECT_EQ(WT_ParseMrvObjs(c.text, &ids), c.ok) << c.text;
    EXPECT_EQ(ids, c.ids) << c.text;
  }
  T_PG_DATA d{};
  std::strcpy(d.MRV_Objs, "3,4");
  EXPECT_EQ(WT_MrvObjsCount(d), 2);
  std::strcpy(d.MRV_Objs, "3;4");
  EXPECT_EQ(WT_MrvObjsCount(d), 0);
}

}  // namespace
