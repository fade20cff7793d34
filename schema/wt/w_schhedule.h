// The working-time schedule: the 250-byte W_SCHHEDULE image kept in column DATA of table
// WT (and sent to Server when a schedule is saved), its in-memory form, and T_ELEM_WT, the
// element of the schedules list. Read by the journal, the reports, the deviation
// calculation, the calendar functions and Server's terminal notifications; written only by
// the schedule editor.
//
// The image has unaligned 64- and 32-bit fields (the holidays start at offset 84), so the
// in-memory record has natural alignment and every move between the two goes through
// W_SCHHEDULE_ToImage / W_SCHHEDULE_FromImage, field by field, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"
#include "prj/funct/list.h"

// One weekday. Hours and minutes of -1 mean "not given"; four break bytes of -1: no break.
struct W_SCHHEDULE_DAY {
  std::int8_t StartH;
  std::int8_t StartM;
  std::int8_t EndH;
  std::int8_t EndM;
  std::int8_t BrkStartH;
  std::int8_t BrkStartM;
  std::int8_t BrkEndH;
  std::int8_t BrkEndM;
  std::uint16_t DayOff;  // non-zero: day off (decided by this field alone)
  std::uint16_t Norm;    // the day's norm in seconds
};
static_assert(sizeof(W_SCHHEDULE_DAY) == 12);

constexpr int WT_DAYS = 7;       // Monday first
constexpr int WT_HOLIDAYS = 18;  // holiday slots; 0 = empty

struct W_SCHHEDULE {
  W_SCHHEDULE_DAY Day[WT_DAYS];
  std::int64_t Holidays[WT_HOLIDAYS];  // local midnights; only day and month are compared
  std::uint8_t FlexStartH;
  std::uint8_t FlexStartM;
  std::int32_t FlexWeekHours;
  std::int32_t FlexDaySecs;
  std::int32_t LateTol;   // seconds; below 1 = lateness not tolerated
  std::int32_t EarlyTol;  // seconds; below 1 = early leave not tolerated
  std::uint8_t UseHolidays;
  std::uint8_t Flexible;
  std::uint16_t Reserved;  // written 0
};

// Offsets of the image; the last field ends at W_SCHHEDULE_SIZE.
enum : std::size_t {
  WSI_DAY = 0,
  WSI_HOLIDAYS = 84,
  WSI_FLEX_START_H = 228,
  WSI_FLEX_START_M = 229,
  WSI_FLEX_WEEK_HOURS = 230,
  WSI_FLEX_DAY_SECS = 234,
  WSI_LATE_TOL = 238,
  WSI_EARLY_TOL = 242,
  WSI_USE_HOLIDAYS = 246,
  WSI_FLEXIBLE = 247,
  WSI_RESERVED = 248,
  W_SCHHEDULE_SIZE = 250,
};
static_assert(WSI_HOLIDAYS == WSI_DAY + WT_DAYS * sizeof(W_SCHHEDULE_DAY));
static_assert(WSI_FLEX_START_H == WSI_HOLIDAYS + WT_HOLIDAYS * sizeof(std::int64_t));
static_assert(WSI_RESERVED + sizeof(std::uint16_t) == W_SCHHEDULE_SIZE);

// The record as its 250 bytes (the reserved word is written 0).
void W_SCHHEDULE_ToImage(const W_SCHHEDULE& s, BYTE (&img)[W_SCHHEDULE_SIZE]);
// The record from a full image.
void W_SCHHEDULE_FromImage(const BYTE (&img)[W_SCHHEDULE_SIZE], W_SCHHEDULE& s);
// A blob segment read into the record: its first bytes (at most 250) replace the record's,
// the rest keep what the record held; an empty segment changes nothing. A non-empty
// segment of another length than 250 fails the check "blob_seg_len == sizeof(W_SCHHEDULE)".
void WT_ReadSchedSeg(const BYTE* seg, std::size_t len, W_SCHHEDULE& s);

// Seconds between start and end of a working day less its break, or -1 when the day is not
// a valid working day (a time not given, end before start, an incomplete or misplaced
// break) or the norm does not fit the 16-bit Norm (more than 65535 s); the schedule editor
// refuses such a day rather than storing a wrapped norm.
std::int32_t WT_DayNormSecs(const W_SCHHEDULE_DAY& d);

// One element of the schedules list; iE is the schedule's ID.
constexpr int WT_NAME_LEN = 32;  // UTF-16 units with the terminator
struct T_ELEM_WT : T_ELEM_HEAD {
  std::int32_t ID;
  WCHAR NAME[WT_NAME_LEN];
  W_SCHHEDULE DATA;

  // Cleared head with the head's defaults, ID 0, empty name, all-zero schedule.
  T_ELEM_WT();
};

// The schedules list of the working-time section: T_ELEM_WT elements, one per row of WT,
// filled by the section's LoadList_WT and read by WT_GetSchedule.
extern C_LIST WT_SchedList;
