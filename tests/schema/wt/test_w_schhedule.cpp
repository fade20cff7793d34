// The schedule image: every field at its offset in little-endian order (a wrong offset,
// width or byte order would corrupt schedules shared with Server and stored in WT.DATA),
// short blob segments, the fresh list element, the day norm and the schedule lookup.
#include <cstring>

#include "wt_test_support.h"

using namespace wttest;

namespace {

// A hand-built image with a distinct value in every field.
std::vector<BYTE> Fixture() {
  // Zero filling matters for the round trip below: byte 9 of each day, Holidays[1..16] and bytes
  // 248-249 are not set here, and the whole 250 bytes are later compared with what is written
  // back.
  std::vector<BYTE> img(W_SCHHEDULE_SIZE, 0);
  for (int i = 0; i < 7; i++) {
    BYTE* d = &img[std::size_t(i) * 12];
    d[0] = BYTE(8 + i);         // StartH
    d[1] = 30;                  // StartM
    d[2] = 17;                  // EndH
    d[3] = BYTE(i);             // EndM
    d[4] = i == 6 ? 0xFF : 13;  // BrkStartH (-1 on Sunday)
    d[5] = i == 6 ? 0xFF : 0;
    d[6] = i == 6 ? 0xFF : 14;
    d[7] = i == 6 ? 0xFF : 0;
    d[8] = i >= 5 ? 1 : 0;  // DayOff
    d[10] = 0x40;           // Norm 0x7E40 = 32320
    d[11] = 0x7E;
  }
  // Holidays[0] = 0x0102030405060708, Holidays[17] = 1583625600 (8 March 2020, UTC midnight)
  const BYTE h0[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  // The holiday table starts right after the seven 12-byte days (7 * 12 = 84); its 18 entries of 8
  // bytes end at 228, where the flexible-time fields begin.
  std::memcpy(&img[84], h0, 8);
  const BYTE h17[8] = {0x80, 0x35, 0x64, 0x5E, 0, 0, 0, 0};
  std::memcpy(&img[84 + 17 * 8], h17, 8);
  img[228] = 10;  // FlexStartH
  img[229] = 15;  // FlexStartM
  const BYTE week[4] = {0x04, 0x03, 0x02, 0x01};
  // 230 is not a multiple of 4, so the 32-bit fields from here on lie unaligned in the image and
  // are put in byte by byte.
  std::memcpy(&img[230], week, 4);
  const BYTE daySecs[4] = {0x80, 0x70, 0x00, 0x00};  // 28800
  std::memcpy(&img[234], daySecs, 4);
  const BYTE late[4] = {0x2C, 0x01, 0, 0};  // 300
  std::memcpy(&img[238], late, 4);
  const BYTE early[4] = {0xFF, 0xFF, 0xFF, 0xFF};  // -1
  std::memcpy(&img[242], early, 4);
  img[246] = 1;
  img[247] = 1;
  return img;
}

class ScheduleTest : public WtTest {};

TEST_F(ScheduleTest, ImageFieldsSitAtTheirOffsets) {
  std::vector<BYTE> img = Fixture();
  W_SCHHEDULE s;
  // The target is filled with a pattern first, so a field the reader forgets shows up as 0x5A
  // bytes instead of passing as an accidental zero.
  std::memset(&s, 0x5A, sizeof s);
  // The parameter is a reference to an array of exactly W_SCHHEDULE_SIZE bytes, which a vector
  // cannot supply directly; the cast holds only because Fixture() returns that many bytes.
  W_SCHHEDULE_FromImage(*reinterpret_cast<const BYTE(*)[W_SCHHEDULE_SIZE]>(img.data()), s);
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    // StartH and EndM differ from day to day, so a wrong distance between day records is noticed
    // even where the other fields repeat.
    EXPECT_EQ(s.Day[i].StartH, 8 + i);
    EXPECT_EQ(s.Day[i].StartM, 30);
    EXPECT_EQ(s.Day[i].EndH, 17);
    EXPECT_EQ(s.Day[i].EndM, i);
    EXPECT_EQ(s.Day[i].BrkStartH, i == 6 ? -1 : 13);
    EXPECT_EQ(s.Day[i].BrkEndM, i == 6 ? -1 : 0);
    EXPECT_EQ(s.Day[i].DayOff, i >= 5 ? 1 : 0);
    EXPECT_EQ(s.Day[i].Norm, 32320);
  }
  EXPECT_EQ(s.Holidays[0], 0x0102030405060708);
  EXPECT_EQ(s.Holidays[17], 1583625600);
  for (int i = 1; i < 17; i++) EXPECT_EQ(s.Holidays[i], 0);
  EXPECT_EQ(s.FlexStartH, 10);
  EXPECT_EQ(s.FlexStartM, 15);
  EXPECT_EQ(s.FlexWeekHours, 0x01020304);
  EXPECT_EQ(s.FlexDaySecs, 28800);
  EXPECT_EQ(s.LateTol, 300);
  EXPECT_EQ(s.EarlyTol, -1);
  EXPECT_EQ(s.UseHolidays, 1);
  EXPECT_EQ(s.Flexible, 1);

  BYTE back[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(s, back);
  // Comparing the whole image also covers the fields not checked one by one above, such as
  // BrkStartM and BrkEndH.
  EXPECT_EQ(std::vector<BYTE>(back, back + W_SCHHEDULE_SIZE), img);
}

TEST_F(ScheduleTest, ReservedWordIsWrittenZero) {
  std::vector<BYTE> img = Fixture();
  // The last two bytes are given non-zero values that must not survive reading and writing, while
  // the 248 bytes before them must come back unchanged.
  img[248] = 0xAB;
  img[249] = 0xCD;
  W_SCHHEDULE s{};
  W_SCHHEDULE_FromImage(*reinterpret_cast<const BYTE(*)[W_SCHHEDULE_SIZE]>(img.data()), s);
  BYTE back[W_SCHHEDULE_SIZE];
  W_SCHHEDULE_ToImage(s, back);
  EXPECT_EQ(back[248], 0);
  EXPECT_EQ(back[249], 0);
  EXPECT_EQ(std::memcmp(back, img.data(), 248), 0);
}

// Blob segments: a full one reads silently, an empty one changes nothing, a short or long
// one is reported and read as far as it goes.
TEST_F(ScheduleTest, BlobSegmentsOfEveryLength) {
  std::vector<BYTE> img = Fixture();
  struct CASE {
    std::size_t len;
    bool reported;
  } cases[] = {{250, false}, {0, false}, {100, true}, {300, true}};
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.len);
    Boxes().clear();
    std::vector<BYTE> seg = img;
    // At least one byte is kept so that data() points at real storage even for length 0; for
    // length 300 the 50 bytes past the image are filler.
    seg.resize(std::max<std::size_t>(c.len, 1), 0x77);
    T_ELEM_WT e;
    e.DATA.LateTol = 999;  // stays unless the segment reaches it
    WT_ReadSchedSeg(seg.data(), c.len, e.DATA);
    EXPECT_EQ(Boxes().size(), c.reported ? 1u : 0u);
    EXPECT_EQ(e.DATA.Day[0].StartH, c.len ? 8 : 0);
    // The last day record ends at byte 84, so the 100-byte segment still delivers all seven days
    // and the first two holidays.
    EXPECT_EQ(e.DATA.Day[6].StartH, c.len >= 84 ? 14 : 0);
    // LateTol occupies bytes 238 to 241, so it is read only from a segment of at least 242 bytes;
    // the 100-byte one leaves 999 in place.
    EXPECT_EQ(e.DATA.LateTol, c.len >= 242 ? 300 : 999);
  }
  // The log is not cleared between the cases, so this shows that the length check was logged at
  // least once, not for which length.
  EXPECT_NE(LogText().find("blob_seg_len == sizeof(W_SCHHEDULE)"), std::string::npos);
}

TEST_F(ScheduleTest, FreshElementIsAllZeroWorkingDays) {
  std::vector<BYTE> dirty(sizeof(T_ELEM_WT), 0xA5);
  // Built in dirty memory and without parentheses, the element gets no zeroing from the new
  // expression; whatever is zero afterwards was set by its own initialisation.
  T_ELEM_WT* e = new (dirty.data()) T_ELEM_WT;
  EXPECT_EQ(e->iE, 0xFFFFFFFFu);
  EXPECT_EQ(e->EDT, 0xFFFFFFFFu);
  EXPECT_EQ(e->Spare, 0u);
  EXPECT_EQ(e->ID, 0);
  EXPECT_EQ(e->NAME[0], 0);
  BYTE img[W_SCHHEDULE_SIZE];
  // Going through the image compares the fields only; padding inside the struct could still hold
  // 0xA5.
  W_SCHHEDULE_ToImage(e->DATA, img);
  EXPECT_EQ(std::vector<BYTE>(img, img + W_SCHHEDULE_SIZE), std::vector<BYTE>(W_SCHHEDULE_SIZE, 0));
  // 3 March 2025 is a Monday, so the loop covers a full week; with DayOff zero everywhere,
  // Saturday and Sunday count as working days too.
  std::int64_t monday = Day(3, 3, 2025);
  for (int i = 0; i < 7; i++) EXPECT_TRUE(WT_IsWorkingDay(&e->DATA, monday + i * 86400)) << i;
  // Placement new needs an explicit destructor call, since the vector releases only the bytes.
  e->~T_ELEM_WT();
}

TEST_F(ScheduleTest, DayNorm) {
  // Break arguments left out become -1, which stands for "not given".
  auto day = [](int sh, int sm, int eh, int em, int bsh = -1, int bsm = -1, int beh = -1, int bem = -1) {
    W_SCHHEDULE_DAY d{};
    d.StartH = std::int8_t(sh);
    d.StartM = std::int8_t(sm);
    d.EndH = std::int8_t(eh);
    d.EndM = std::int8_t(em);
    d.BrkStartH = std::int8_t(bsh);
    d.BrkStartM = std::int8_t(bsm);
    d.BrkEndH = std::int8_t(beh);
    d.BrkEndM = std::int8_t(bem);
    return d;
  };
  struct CASE {
    const char* what;
    W_SCHHEDULE_DAY d;
    // Seconds, or -1 when the day's times make no valid norm.
    std::int32_t norm;
  } cases[] = {
      {"with break", day(9, 0, 18, 0, 13, 0, 14, 0), 28800},
      {"without break", day(9, 0, 18, 0), 32400},
      {"end equals start", day(9, 0, 9, 0), 0},
      {"24:00 as end", day(16, 0, 24, 0), 28800},
      {"end before start", day(18, 0, 9, 0), -1},
      {"break without end", day(9, 0, 18, 0, 13, 0, -1, -1), -1},
      {"break outside the day", day(9, 0, 18, 0, 8, 0, 10, 0), -1},
      {"break backwards", day(9, 0, 18, 0, 14, 0, 13, 0), -1},
      {"start not given", day(-1, -1, 18, 0), -1},
      {"longest norm", day(0, 0, 18, 12, -1, -1, -1, -1), 65520},
      {"norm too long for 16 bits", day(0, 0, 19, 0), -1},
      {"too long, but the break brings it back", day(0, 0, 19, 0, 12, 0, 13, 0), 64800},
  };
  // 09:00-18:00 gives 32400, less an hour's break 28800. The 16-bit limit applies after the break
  // is taken off: 19 hours are 68400 and refused, but with a one-hour break 64800 fits. 18:12
  // gives 65520, the last whole minute below 65536.
  for (const CASE& c : cases) EXPECT_EQ(WT_DayNormSecs(c.d), c.norm) << c.what;
}

TEST_F(ScheduleTest, ScheduleLookupByIdReadsTheList) {
  W_SCHHEDULE s = FiveDays(9, 18);
  s.LateTol = 600;
  AddSchedule(7, s);
  AddSchedule(9, FiveDays(8, 17));
  const W_SCHHEDULE* p = WT_GetSchedule(7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->LateTol, 600);
  EXPECT_EQ(WT_GetSchedule(9)->Day[0].StartH, 8);
  // Neither id 0 nor an id missing from the list finds anything, and the count below shows that a
  // failed lookup adds no element.
  EXPECT_EQ(WT_GetSchedule(0), nullptr);
  EXPECT_EQ(WT_GetSchedule(8), nullptr);
  EXPECT_EQ(WT_SchedList.GetCnt(), 2u);
}

}  // namespace
