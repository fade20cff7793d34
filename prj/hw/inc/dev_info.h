// Wardesk's copy of the table DEV_INFO: one row per access object and one per device placed
// at an access point, each with the access object's name. The events views, the door and
// turnstile panel and the journal's detail reports use it to name a device's place.
//
// Every change of the list holds DevInfoLock exclusively; readers hold it shared for as
// long as they use a row or a pAO_NAME pointer, and keep no pointer after releasing it.
#pragma once

#include "list.h"
#include "platform/base/wintypes.h"
#include "platform/kernel/srw_lock.h"

constexpr int DEV_INFO_NAME_LEN = 128;  // UTF-16 units with the terminator

// One row: iE holds ID_DEV (0 for an access object), EDT holds TYPE (0 for an access object).
struct T_DEV_INFO : T_ELEM_HEAD {
  DWORD SN;
  DWORD ID_AP;
  DWORD ID_AO;
  WCHAR NAME[DEV_INFO_NAME_LEN];
  const WCHAR* pAO_NAME;  // NAME of the access-object row with the same ID_AO; null when none
  T_DEV_INFO();
};

extern SRWLOCK DevInfoLock;
extern C_LIST DevInfoList;

// Replaces the list's content by the rows of DEV_INFO. A failed select is logged by the
// database layer; the list then holds what was read before it failed.
void LoadDevInfo();
