// W_SCHHEDULE image <-> record, the day norm, and the schedules list element.
#include "w_schhedule.h"

#include <algorithm>
#include <cstring>

#include "prj/funct/dbg_assert.h"

// Converts a schedule between its packed 250-byte image and the aligned in-memory record, and
// computes a day's norm. Both directions share the offsets and byte helpers, so a field changed in
// one must be changed in the other. Reading a stored segment runs through both: record to image,
// segment bytes over it, image back to record. The list defined here is the one WT_GetSchedule
// searches.
C_LIST WT_SchedList;

namespace {

void Put16(BYTE* p, std::uint16_t v) {
  // Low byte first whatever the machine's own byte order: a norm of 28800 (0x7080) is stored as 80
  // 70.
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}
void Put32(BYTE* p, std::uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = BYTE(v >> (8 * i));
}
void Put64(BYTE* p, std::uint64_t v) {
  for (int i = 0; i < 8; i++) p[i] = BYTE(v >> (8 * i));
}
std::uint16_t Get16(const BYTE* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t Get32(const BYTE* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}
std::uint64_t Get64(const BYTE* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

// Day entry fields in image order (the eight signed hour and minute bytes come first).
void DayToImage(const W_SCHHEDULE_DAY& d, BYTE* p) {
  const std::int8_t bytes[8] = {d.StartH,    d.StartM,    d.EndH,    d.EndM,
                                d.BrkStartH, d.BrkStartM, d.BrkEndH, d.BrkEndM};
  // A -1 is stored as 255, and the int8 cast in DayFromImage turns it back into -1.
  for (int i = 0; i < 8; i++) p[i] = BYTE(bytes[i]);
  Put16(p + 8, d.DayOff);
  Put16(p + 10, d.Norm);
}
void DayFromImage(const BYTE* p, W_SCHHEDULE_DAY& d) {
  std::int8_t* bytes[8] = {&d.StartH,    &d.StartM,    &d.EndH,    &d.EndM,
                           &d.BrkStartH, &d.BrkStartM, &d.BrkEndH, &d.BrkEndM};
  for (int i = 0; i < 8; i++) *bytes[i] = std::int8_t(p[i]);
  d.DayOff = Get16(p + 8);
  d.Norm = Get16(p + 10);
}

}  // namespace

void W_SCHHEDULE_ToImage(const W_SCHHEDULE& s, BYTE (&img)[W_SCHHEDULE_SIZE]) {
  for (int i = 0; i < WT_DAYS; i++) DayToImage(s.Day[i], img + WSI_DAY + i * sizeof(W_SCHHEDULE_DAY));
  for (int i = 0; i < WT_HOLIDAYS; i++) Put64(img + WSI_HOLIDAYS + i * 8, std::uint64_t(s.Holidays[i]));
  img[WSI_FLEX_START_H] = s.FlexStartH;
  img[WSI_FLEX_START_M] = s.FlexStartM;
  Put32(img + WSI_FLEX_WEEK_HOURS, std::uint32_t(s.FlexWeekHours));
  Put32(img + WSI_FLEX_DAY_SECS, std::uint32_t(s.FlexDaySecs));
  Put32(img + WSI_LATE_TOL, std::uint32_t(s.LateTol));
  Put32(img + WSI_EARLY_TOL, std::uint32_t(s.EarlyTol));
  img[WSI_USE_HOLIDAYS] = s.UseHolidays;
  img[WSI_FLEXIBLE] = s.Flexible;
  Put16(img + WSI_RESERVED, 0);
}

void W_SCHHEDULE_FromImage(const BYTE (&img)[W_SCHHEDULE_SIZE], W_SCHHEDULE& s) {
  for (int i = 0; i < WT_DAYS; i++) DayFromImage(img + WSI_DAY + i * sizeof(W_SCHHEDULE_DAY), s.Day[i]);
  for (int i = 0; i < WT_HOLIDAYS; i++) s.Holidays[i] = std::int64_t(Get64(img + WSI_HOLIDAYS + i * 8));
  s.FlexStartH = img[WSI_FLEX_START_H];
  s.FlexStartM = img[WSI_FLEX_START_M];
  s.FlexWeekHours = std::int32_t(Get32(img + WSI_FLEX_WEEK_HOURS));
  s.FlexDaySecs = std::int32_t(Get32(img + WSI_FLEX_DAY_SECS));
  s.LateTol = std::int32_t(Get32(img + WSI_LATE_TOL));
  s.EarlyTol = std::int32_t(Get32(img + WSI_EARLY_TOL));
  s.UseHolidays = img[WSI_USE_HOLIDAYS];
  s.Flexible = img[WSI_FLEXIBLE];
  s.Reserved = Get16(img + WSI_RESERVED);
}

void WT_ReadSchedSeg(const BYTE* seg, std::size_t len, W_SCHHEDULE& s) {
  if (!seg || !len) return;
  BYTE img[W_SCHHEDULE_SIZE];
  // Starting from the current record lets a short segment keep the rest: 84 bytes replace the
  // seven days and leave holidays and tolerances alone.
  W_SCHHEDULE_ToImage(s, img);
  std::memcpy(img, seg, std::min<std::size_t>(len, W_SCHHEDULE_SIZE));
  W_SCHHEDULE_FromImage(img, s);
  // Checked last, so a wrong length is reported after the record has been filled; the copy has
  // already cut off surplus bytes.
  if (len != W_SCHHEDULE_SIZE &&
      DbgAssertFailed(__FILE__, __LINE__, __func__, "blob_seg_len == sizeof(W_SCHHEDULE)", DBG_MODE_WARN))
    DbgBreak();
}

std::int32_t WT_DayNormSecs(const W_SCHHEDULE_DAY& d) {
  // Hour 24 is accepted so that a day can end at 24:00.
  auto given = [](std::int8_t h, std::int8_t m) { return h >= 0 && h <= 24 && m >= 0 && m <= 59; };
  if (!given(d.StartH, d.StartM) || !given(d.EndH, d.EndM)) return -1;
  std::int32_t start = d.StartH * 3600 + d.StartM * 60;
  std::int32_t end = d.EndH * 3600 + d.EndM * 60;
  if (end < start) return -1;
  std::int32_t norm = end - start;
  // All four bytes must be -1; a half-filled break goes on to the checks and is refused.
  bool noBreak = d.BrkStartH == -1 && d.BrkStartM == -1 && d.BrkEndH == -1 && d.BrkEndM == -1;
  if (!noBreak) {
    if (!given(d.BrkStartH, d.BrkStartM) || !given(d.BrkEndH, d.BrkEndM)) return -1;
    std::int32_t b0 = d.BrkStartH * 3600 + d.BrkStartM * 60;
    std::int32_t b1 = d.BrkEndH * 3600 + d.BrkEndM * 60;
    if (b0 > b1 || b0 < start || b1 > end) return -1;
    // 09:00 to 18:00 gives 32400; a break from 13:00 to 14:00 leaves 28800.
    norm -= b1 - b0;
  }
  return norm <= 0xFFFF ? norm : -1;
}

T_ELEM_WT::T_ELEM_WT() : ID(0) {
  ZeroHead();
  std::memset(NAME, 0, sizeof(NAME));
  // Zero bytes mean 00:00, not "not given": WT_DayNormSecs returns 0 for such a day, not -1.
  std::memset(&DATA, 0, sizeof(DATA));
}
