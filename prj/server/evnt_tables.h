// The event tables of the networked device families: every family reports an event as a
// group number and a type number within the group. The tables give each group's name and
// each type's text (the workstations' event views show them) and the number of valid
// groups and types (Server's polling threads check every event against them). Constant
// data, the same in Server and Wardesk.
//
// Group 0 of every family is "no event" and has no types; type 0 of every other group is a
// single blank. A group g is valid below the family's group count, a type t of it below the
// group's type count.
#pragma once

#include "platform/base/wintypes.h"

constexpr int EVNT_GROUP_NAME_LEN = 192;  // UTF-16 units with the terminator
constexpr int EVNT_TYPE_TXT_LEN = 196;

struct T_EVNT_TYPE {
  DWORD Code;  // the type's index
  WCHAR Txt[EVNT_TYPE_TXT_LEN];
};
static_assert(sizeof(T_EVNT_TYPE) == 396);

struct T_EVNT_GROUP {
  DWORD Code;  // the group's index
  WCHAR Name[EVNT_GROUP_NAME_LEN];
  const T_EVNT_TYPE* pTypes;  // null when the group has no types
  DWORD NumOfTypes;
};

constexpr DWORD NUM_OF_EVNT_GROUPS_QX = 18;
constexpr DWORD NUM_OF_EVNT_GROUPS_PLX = 12;
constexpr DWORD NUM_OF_EVNT_GROUPS_ZRG = 9;
constexpr DWORD NUM_OF_EVNT_GROUPS_MRVT1 = 9;
constexpr DWORD NUM_OF_EVNT_GROUPS_MRVT2 = 8;

extern const T_EVNT_GROUP EvntGroups_QX[NUM_OF_EVNT_GROUPS_QX];
extern const T_EVNT_GROUP EvntGroups_PLX[NUM_OF_EVNT_GROUPS_PLX];
extern const T_EVNT_GROUP EvntGroups_ZRG[NUM_OF_EVNT_GROUPS_ZRG];
extern const T_EVNT_GROUP EvntGroups_MRVT1[NUM_OF_EVNT_GROUPS_MRVT1];
extern const T_EVNT_GROUP EvntGroups_MRVT2[NUM_OF_EVNT_GROUPS_MRVT2];

// The table of a device type (DEV_TYPE): 1 and 2 QX, 3 PLX, 4 ZRG, 5 MRVT1, 6 MRVT2; null
// (and a count of 0) for the other types.
const T_EVNT_GROUP* GetEvntGroups(DWORD devType, DWORD* pNumOfGroups = nullptr);
// The group, or null when the device type has no table or the group is not valid.
const T_EVNT_GROUP* GetEvntGroup(DWORD devType, DWORD group);
// The type, or null when the group or the type is not valid.
const T_EVNT_TYPE* GetEvntType(DWORD devType, DWORD group, DWORD type);
// The check of the polling threads: the group and the type are both valid.
inline bool IsValidEvnt(DWORD devType, DWORD group, DWORD type) {
  return GetEvntType(devType, group, type) != nullptr;
}
