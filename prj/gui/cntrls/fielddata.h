// The rows of the field list box (cExListBox) and their values: the row records headed by
// T_FIELD_DATA with their kinds, captions and constructors, the value pair T_FIELD_VAL kept
// in the owner's storage (in the device records), the choice item T_LIST_ITEM, and the
// conversions between a stored 32-bit value and its shown text for the numeric kinds.
// The pages of the device settings build the rows; the list only points to them.
#pragma once

#include <cstddef>
#include "platform/ui/wnd.h"

// Row kinds (the Type of every row).
enum : LONG {
  FIELD_BTTNS = 2,     // a row of the owner's push buttons (T_FIELD_BTTNS)
  FIELD_HEADER = 4,    // section header (T_FIELD_DATA)
  FIELD_IMG = 5,       // section header with an image (cFieldImg)
  FIELD_TXT = 6,       // text value (T_FIELD_TXT)
  FIELD_CHOICE = 7,    // choice (T_FIELD_CHOICE)
  FIELD_NUM = 8,       // number
  FIELD_BUS_NUM = 9,   // a device's bus number
  FIELD_NUM_1 = 10,    // number counted from 1
  FIELD_SN = 11,       // serial number (bytes reversed)
  FIELD_CODE = 12,     // code
  FIELD_IP = 13,       // IPv4 address (network order)
  FIELD_PORT = 14,     // port (low two bytes big-endian)
  FIELD_VER = 15,      // version
  FIELD_MODEL = 16,    // model
  FIELD_TIME_MS = 17,  // time in milliseconds (the low byte counts tenths of a second)
  FIELD_DATETIME = 18, // date and time (big-endian seconds since 1970, local time)
};

constexpr int FIELD_CAPTION_LEN = 256;  // UTF-16 units with the terminator
constexpr int FIELD_NOTE_LEN = 256;
constexpr int FIELD_TXT_LEN = 256;
constexpr int FIELD_NUM_TXT_LEN = 32;   // bytes: 31 characters and the terminator
constexpr int LIST_ITEM_TXT_LEN = 384;

// The value pair of one parameter in the owner's storage; -1 = none. The device records
// keep these pairs consecutively, so the layout is part of their image.
struct T_FIELD_VAL {
  LONG Cur;  // as last read from the device (for a choice: the current item's index)
  LONG New;  // pending value the user entered
};
static_assert(sizeof(T_FIELD_VAL) == 8);

// One choice of a choice row and of the choice list; Mark -1 keeps it out of the list.
struct T_LIST_ITEM {
  WCHAR Txt[LIST_ITEM_TXT_LEN];
  LONG Len;
  LONG Mark;
};
static_assert(sizeof(T_LIST_ITEM) == 776 && offsetof(T_LIST_ITEM, Len) == 768);

// The first field of every row (kind 2 has nothing more in common with the others).
struct T_FIELD_HEAD {
  LONG Type;
};

// Head of every row except kind 2; alone it is the section header of kind 4.
struct T_FIELD_DATA : T_FIELD_HEAD {
  LONG hCaption;  // caption height as wrapped in the caption column; 0 until measured
  LONG hValue;    // height of one value line (kind 7: the tallest choice); 0 until measured
  WCHAR Caption[FIELD_CAPTION_LEN];
  LONG CaptionLen;

  T_FIELD_DATA();
  T_FIELD_DATA(const WCHAR* caption, LONG len);
  // The short form of pages that build their rows in their dialog initialisation.
  void SetHeader(const WCHAR* caption, LONG len);
};

// Rows that carry a value (kinds 6 to 18).
struct T_FIELD_VALUE : T_FIELD_DATA {
  WCHAR Note[FIELD_NOTE_LEN];  // neither drawn nor read by the list
  LONG NoteLen;
  BYTE ReadOnly;

  T_FIELD_VALUE();
  T_FIELD_VALUE(const WCHAR* caption, LONG len, const WCHAR* note, LONG noteLen, LONG kind, bool readOnly);
};

// Kind 6: a text value.
struct T_FIELD_TXT : T_FIELD_VALUE {
  WCHAR Val[FIELD_TXT_LEN];     // the current text
  LONG ValLen;
  WCHAR NewVal[FIELD_TXT_LEN];  // the text the user typed
  LONG NewValLen;

  T_FIELD_TXT();
  T_FIELD_TXT(const WCHAR* caption, LONG len, bool readOnly);
};

// Kinds 7 to 18: a value pair in the owner's storage.
struct T_FIELD_LINKED : T_FIELD_VALUE {
  void* Data;          // the same pair as pVal; not read by the list
  T_FIELD_VAL* pVal;   // null: no value is shown and none can be entered

  T_FIELD_LINKED();
  T_FIELD_LINKED(const WCHAR* caption, LONG len, LONG kind, bool readOnly, void* data);
};

// Kind 7: a choice among the owner's items.
struct T_FIELD_CHOICE : T_FIELD_LINKED {
  T_LIST_ITEM* Items;
  DWORD ItemCount;

  T_FIELD_CHOICE();
  T_FIELD_CHOICE(const WCHAR* caption, LONG len, bool readOnly, T_FIELD_VAL* pair, T_LIST_ITEM* items, DWORD count);
  void Set(const WCHAR* caption, LONG len, bool readOnly, T_FIELD_VAL* pair, T_LIST_ITEM* items, DWORD count);
};

// Kinds 8 to 18: a number shown as 8-bit text.
struct T_FIELD_NUM : T_FIELD_LINKED {
  char Txt[FIELD_NUM_TXT_LEN];
  LONG TxtLen;

  T_FIELD_NUM();
  T_FIELD_NUM(const WCHAR* caption, LONG len, LONG kind, bool readOnly, T_FIELD_VAL* pair);
  void Set(const WCHAR* caption, LONG len, LONG kind, bool readOnly, T_FIELD_VAL* pair);
};

// Kind 5: a section header with an image at its right end (drawn by cFieldImg::Draw).
struct cFieldImg : T_FIELD_DATA {
  LONG Rsrv0 = 0;
  HBITMAP hBmp2 = nullptr;   // optional; selected into its own memory context, never drawn
  HBITMAP hBmp = nullptr;    // the image
  HDC hDC2 = nullptr;
  HDC hDCImg = nullptr;
  HDC hDCTarget = nullptr;   // used when Draw is given no context
  RECT ImgRect{};            // list client coordinates, set by each drawing
  LONG Rsrv1 = 0, Rsrv2 = 0;
  LONG ImgWidth = 0, ImgHeight = 0;
  BYTE ButtonLook = 0;       // drawn as a push-button frame while the mouse is over it

  cFieldImg() { Type = FIELD_IMG; }
  ~cFieldImg();
  cFieldImg(const cFieldImg&) = delete;
  cFieldImg& operator=(const cFieldImg&) = delete;
  void Draw(HDC dc, const RECT* rc);
};

class CWnd;
// One button of a buttons row: a push button of the list's parent dialog.
struct T_FIELD_BTTN {
  LONG Id;      // 0 ends the table
  LONG Rsrv;
  CWnd* Wnd;    // filled in by the list
  RECT Rect;    // the button's window rectangle in screen coordinates, filled in by the list
};

// Kind 2: a row of the owner's push buttons.
struct T_FIELD_BTTNS : T_FIELD_HEAD {
  T_FIELD_BTTN* Bttns;  // ended by an entry whose Id is 0; at least one button
  BYTE Placed;

  explicit T_FIELD_BTTNS(T_FIELD_BTTN* bttns = nullptr) : Bttns(bttns), Placed(0) { Type = FIELD_BTTNS; }
};

// The shown text of a numeric value (kinds 8 to 18) into out (FIELD_NUM_TXT_LEN bytes,
// Windows-1251); the number of characters. Other kinds: empty text, 0.
int FormatFieldVal(LONG kind, LONG value, char* out);
// The value a typed text gives (kinds 8 to 18), or -1 when it gives none. A time out of
// its limits (kind 17) is refused with a message box first.
LONG ParseFieldVal(LONG kind, const char* text);
