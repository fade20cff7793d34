// What one event record does to the live event views, without a window: the receiver's
// half (the texts of the record: access point, access object, event and group texts, the
// holder's name; the drop of invalid records) and the GUI thread's half (the row actions on
// the all-events, equipment-state and pass-control lists and on the warning popup, in the
// order the views apply them). The pending-pass lists live here; only the GUI thread uses
// them. The monitor's windows apply the actions (cdlg_evnt_monitor.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "prj/funct/list.h"
#include "prj/server/hw_evnt_data.h"

constexpr int EVNT_TXT_LEN = 32;
extern const WCHAR DevTypeNames[9][EVNT_TXT_LEN];
extern const WCHAR PassRqstTxt[3][EVNT_TXT_LEN];
extern const WCHAR PassDoneTxt[3][EVNT_TXT_LEN];
// By the event's state byte (other values as 0).
const WCHAR* DoorStateTxt(BYTE state);

extern const WCHAR TXT_EVNT_NO_REPLY[];
extern const WCHAR TXT_EVNT_NO_REPLY_GROUP[];
extern const WCHAR TXT_EVNT_BAD_DATA[];
extern const WCHAR TXT_EVNT_CARD_READ[];
extern const WCHAR TXT_EVNT_NA_PASS[];
extern const WCHAR TXT_EVNT_REFUSED[];
extern const WCHAR TXT_EVNT_DB_ERR[];

// The last card-bearing pass record of one device (one element per serial number).
struct T_PASS_RQST : T_ELEM_HEAD {
  HW_EVNT_DATA Rec;
};
static_assert(sizeof(T_PASS_RQST) == 88);

extern C_LIST PassRqstList_QX, PassRqstList_PLX, PassRqstList_ZRG, PassRqstList_MRVT;
// The pending-pass list of a device type (2 QX, 3 PLX, 4 ZRG, 5 and 6 MRVT), else null.
C_LIST* PassRqstListOf(BYTE devType);
T_PASS_RQST* FindPassRqst(C_LIST& list, DWORD sn);
T_PASS_RQST* StorePassRqst(C_LIST& list, const HW_EVNT_DATA& rec);

// "%02u.%02u.%i %02u:%02u:%02u" of the local time; `before2000`, when given, gets
// EvntBefore2000 of the same time (one conversion for both: the journal's rows take both).
std::u16string EvntTimeTxt(std::int64_t t, bool* before2000 = nullptr);
// v in decimal, at least `width` digits, padded on the left with `pad` ("%010u", "%10u").
void AppendDec(std::u16string& s, std::uint32_t v, int width = 0, char16_t pad = u'0');
// The local year of the time lies before 2000 (the device clock was not set).
bool EvntBefore2000(std::int64_t t);

// The receiver's product for one record.
struct EVNT_MSG {
  HW_EVNT_DATA Rec;      // IS_HW_STATE set for bad data
  std::int64_t Now = 0;  // seconds since 1970 at arrival
  bool bDrop = false;    // no row (group 0, type 0)
  bool bUnknown = false; // the device is not in DevInfoList
  std::u16string AP, AO, Evnt, Group, Name;
  bool bHasAO = false, bHasEvnt = false, bHasGroup = false, bHasName = false;
};

// Looks up the device's place (DevInfoLock shared) and, for a card presented at a pass,
// the holder's short name; builds the texts. Any thread.
using PERSON_NAME_FN = bool (*)(DWORD card, std::u16string* name);
EVNT_MSG MakeEvntMsg(const HW_EVNT_DATA& rec, std::int64_t now, PERSON_NAME_FN personName);

enum EVNT_LIST { EVNT_LIST_ALL, EVNT_LIST_STATE, EVNT_LIST_PASS };
enum : int {
  IDC_WARN_AP = 1327,
  IDC_WARN_AO = 1384,
  IDC_WARN_EVNT = 1046,
  IDC_WARN_CARD = 1052,
};
constexpr int EVNT_LIST_CAP = 1000;  // a list holds at most one row more after an insertion
constexpr DWORD_PTR PASS_ROW_REFUSED = 1;

struct ROW_ACTION {
  enum KIND {
    POPUP_TEXT,   // ctrl := text
    POPUP_SHOW,
    CAP,          // list holds more than EVNT_LIST_CAP rows: delete row EVNT_LIST_CAP
    INSERT,       // a row with text in column 0 and item data: a time goes in newest first
                  // (a late event among its time), another text right above the record's row
    SET_TEXT,     // the record's row, column col := text
    SET_DATA,     // the record's row := item data
    MARK,         // first row from the top whose item data is `find`: column col := text, data
    POST_RELOAD,  // WM_EVNTS_RELOAD with wParam data to the pass view
  } Kind;
  EVNT_LIST List = EVNT_LIST_ALL;
  int Col = 0;  // the column, or the popup's control
  std::u16string Text;
  DWORD_PTR Data = 0;
  DWORD_PTR Find = 0;
  bool operator==(const ROW_ACTION&) const = default;
};

struct EVNT_COLORS {
  COLORREF HwErr, HwErr1, NaPass;
};

// The GUI thread's steps for one record: the popup, the row cap, the rows and their colours,
// the pending passes (kept in the lists above). Pure but for those lists.
std::vector<ROW_ACTION> EvntRowActions(const EVNT_MSG& m, const EVNT_COLORS& clr);
