// Field rows: constructors of the row records and the text <-> value conversions of the
// numeric kinds. A value is a signed 32-bit integer whose bytes b0..b3 are taken in memory
// order (b0 the lowest); every byte is printed as an unsigned number.
#include "prj/gui/cntrls/fielddata.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/net/winsock.h"
#include "prj/gui/cntrls/msgbox.h"

namespace {

// Copies at most cap - 1 units and always terminates dst, so the source needs no terminator of its
// own. A null source or a length of 0 or less gives an empty text; 300 units into a buffer of 256
// become 255 and the terminator.
void CopyText(WCHAR* dst, int cap, const WCHAR* src, LONG len) {
  LONG n = (src && len > 0) ? len : 0;
  if (n > cap - 1) n = cap - 1;
  if (n) std::memcpy(dst, src, static_cast<size_t>(n) * sizeof(WCHAR));
  dst[n] = 0;
}

// Shifts and the +1 and -1 of FIELD_NUM_1 are done unsigned, where they wrap; on a signed value an
// overflow would be undefined.
DWORD Bytes(LONG v) { return static_cast<DWORD>(v); }
unsigned B(LONG v, int i) { return (Bytes(v) >> (8 * i)) & 0xFFu; }
// Swapping twice gives the value back, so the same function serves display and parsing: 0x12345678
// becomes 0x78563412 and the reverse.
DWORD Swap32(DWORD v) { return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24); }

const char* SkipBlanks(const char* t) {
  while (*t == ' ' || (*t >= '\t' && *t <= '\r')) ++t;
  return t;
}

// The text read as decimal: blanks skipped, an optional sign, digits up to the first other
// character; 0 without digits. Values beyond 32 bits stop at the limit.
LONG ReadDecimal(const char* text) {
  const char* t = SkipBlanks(text ? text : "");
  bool neg = false;
  if (*t == '+' || *t == '-') neg = *t++ == '-';
  long long v = 0;
  for (; *t >= '0' && *t <= '9'; ++t) {
    v = v * 10 + (*t - '0');
    // The cap is applied at each digit, so v * 10 cannot overflow however long the text is. It is
    // one above INT_MAX to let "-2147483648" through; a positive value is cut to 2147483647 after
    // the sign is applied.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<LONG>(v);
}

// The same read as an unsigned 32-bit number (a serial number fills all 32 bits).
DWORD ReadUnsigned(const char* text) {
  const char* t = SkipBlanks(text ? text : "");
  bool neg = false;
  if (*t == '+' || *t == '-') neg = *t++ == '-';
  unsigned long long v = 0;
  for (; *t >= '0' && *t <= '9'; ++t) {
    v = v * 10 + static_cast<unsigned>(*t - '0');
    if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  }
  const DWORD r = static_cast<DWORD>(v);
  // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
  return neg ? static_cast<DWORD>(0u - r) : r;
}

// The attribute lets the compiler check the arguments against the format string.
int Print(char* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Every caller's buffer must hold FIELD_NUM_TXT_LEN bytes, as the size is not passed.
int Print(char* out, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(out, FIELD_NUM_TXT_LEN, fmt, ap);
  va_end(ap);
  if (n < 0) {
    out[0] = 0;
    return 0;
  }
  // vsnprintf returns the length the full text would have had, so a cut text is reported as the 31
  // characters really stored.
  return n < FIELD_NUM_TXT_LEN ? n : FIELD_NUM_TXT_LEN - 1;
}

const WCHAR TXT_MAX_TIME[] = u"Максимальное значение времени: \r\n25500 м сек / 25.5 сек";
const WCHAR TXT_MIN_TIME[] = u"Минимальное значение времени: \r\n1000 м сек / 1 сек";

}  // namespace

// ---- Row constructors -------------------------------------------------------------------
T_FIELD_DATA::T_FIELD_DATA() : hCaption(0), hValue(0), CaptionLen(0) {
  // Set in the body because Type belongs to the base T_FIELD_HEAD and cannot stand in this
  // constructor's initialiser list.
  Type = FIELD_HEADER;
  Caption[0] = 0;
}

T_FIELD_DATA::T_FIELD_DATA(const WCHAR* caption, LONG len) : T_FIELD_DATA() { SetHeader(caption, len); }

void T_FIELD_DATA::SetHeader(const WCHAR* caption, LONG len) {
  // Makes the row a section header again, so a caller that builds another kind must set Type after
  // this call, as both Set functions do.
  Type = FIELD_HEADER;
  CopyText(Caption, FIELD_CAPTION_LEN, caption, len);
  CaptionLen = len < 0 ? 0 : (len > FIELD_CAPTION_LEN - 1 ? FIELD_CAPTION_LEN - 1 : len);
}

T_FIELD_VALUE::T_FIELD_VALUE() : NoteLen(0), ReadOnly(0) {
  Type = FIELD_TXT;
  Note[0] = 0;
}

T_FIELD_VALUE::T_FIELD_VALUE(const WCHAR* caption, LONG len, const WCHAR* note, LONG noteLen, LONG kind, bool readOnly)
    : T_FIELD_DATA(caption, len), NoteLen(0), ReadOnly(readOnly ? 1 : 0) {
  // The base constructor has just set FIELD_HEADER, so the real kind is stored here.
  Type = kind;
  CopyText(Note, FIELD_NOTE_LEN, note, noteLen);
  NoteLen = (note && noteLen > 0) ? (noteLen > FIELD_NOTE_LEN - 1 ? FIELD_NOTE_LEN - 1 : noteLen) : 0;
}

T_FIELD_TXT::T_FIELD_TXT() : ValLen(0), NewValLen(0) {
  Val[0] = 0;
  NewVal[0] = 0;
}

T_FIELD_TXT::T_FIELD_TXT(const WCHAR* caption, LONG len, bool readOnly)
    : T_FIELD_VALUE(caption, len, nullptr, 0, FIELD_TXT, readOnly), ValLen(0), NewValLen(0) {
  Val[0] = 0;
  NewVal[0] = 0;
}

T_FIELD_LINKED::T_FIELD_LINKED() : Data(nullptr), pVal(nullptr) { Type = FIELD_NUM; }

// pVal stays null here; the choice and number constructors set it to the same pair they pass as
// data.
T_FIELD_LINKED::T_FIELD_LINKED(const WCHAR* caption, LONG len, LONG kind, bool readOnly, void* data)
    : T_FIELD_VALUE(caption, len, nullptr, 0, kind, readOnly), Data(data), pVal(nullptr) {}

T_FIELD_CHOICE::T_FIELD_CHOICE() : Items(nullptr), ItemCount(0) { Type = FIELD_CHOICE; }

T_FIELD_CHOICE::T_FIELD_CHOICE(const WCHAR* caption, LONG len, bool readOnly, T_FIELD_VAL* pair, T_LIST_ITEM* items,
                               DWORD count)
    : T_FIELD_LINKED(caption, len, FIELD_CHOICE, readOnly, pair), Items(items), ItemCount(count) {
  pVal = pair;
}

// Turns a default-built row into a finished one in place. Data and the note keep their earlier
// contents; the pair and the items are only pointed to and must outlive the row.
void T_FIELD_CHOICE::Set(const WCHAR* caption, LONG len, bool readOnly, T_FIELD_VAL* pair, T_LIST_ITEM* items,
                         DWORD count) {
  SetHeader(caption, len);
  Type = FIELD_CHOICE;
  ReadOnly = readOnly ? 1 : 0;
  pVal = pair;
  Items = items;
  ItemCount = count;
}

T_FIELD_NUM::T_FIELD_NUM() : TxtLen(0) { Txt[0] = 0; }

T_FIELD_NUM::T_FIELD_NUM(const WCHAR* caption, LONG len, LONG kind, bool readOnly, T_FIELD_VAL* pair)
    : T_FIELD_LINKED(caption, len, kind, readOnly, pair), TxtLen(0) {
  pVal = pair;
  Txt[0] = 0;
}

void T_FIELD_NUM::Set(const WCHAR* caption, LONG len, LONG kind, bool readOnly, T_FIELD_VAL* pair) {
  SetHeader(caption, len);
  Type = kind;
  ReadOnly = readOnly ? 1 : 0;
  pVal = pair;
}

// ---- Conversions --------------------------------------------------------------------------
int FormatFieldVal(LONG kind, LONG v, char* out) {
  if (!out) return 0;
  // Cleared first so that the paths returning 0 leave an empty text. The value -1 gets no special
  // treatment here: FIELD_NUM shows it as "-1" and FIELD_TIME_MS as 25500, so a caller must test
  // for "none" itself.
  out[0] = 0;
  switch (kind) {
    case FIELD_NUM:
    case FIELD_BUS_NUM: return Print(out, "%i", v);
    // A stored 0 is shown as 1.
    case FIELD_NUM_1: return Print(out, "%i", static_cast<LONG>(Bytes(v) + 1u));
    // Stored 0x40E20100 swaps to 0x0001E240, which is 123456, and prints as "00123456". Eight
    // digits are the minimum; a large number may take ten.
    case FIELD_SN: return Print(out, "%08u", Swap32(Bytes(v)));
    // The first two numbers are b2 and b3; no row of the system uses the kind, and the
    // remaining two show b0 and b1.
    case FIELD_CODE: return Print(out, "0000%u%u%u%u", B(v, 2), B(v, 3), B(v, 0), B(v, 1));
    case FIELD_IP:
    case FIELD_VER: return Print(out, "%u.%u.%u.%u", B(v, 0), B(v, 1), B(v, 2), B(v, 3));
    // Port 8080 is 0x1F90 and is stored as 0x901F: b0 is 31 and b1 is 144, and 31 * 256 + 144
    // gives 8080.
    case FIELD_PORT: return Print(out, "%u", B(v, 0) * 256 + B(v, 1));
    case FIELD_MODEL: return Print(out, "%u%u%u%u", B(v, 0), B(v, 1), B(v, 2), B(v, 3));
    case FIELD_TIME_MS: return Print(out, "%u", B(v, 0) * 100);
    case FIELD_DATETIME: {
      // The unsigned result widens without a sign, so times after January 2038 stay positive.
      const std::int64_t secs = Swap32(Bytes(v));  // big-endian, unsigned
      SYSTEMTIME st;
      if (!LocalTime64(secs, &st)) return 0;
      return Print(out, "%02u.%02u.%u %02u:%02u:%02u", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute, st.wSecond);
    }
    default: return 0;
  }
}

LONG ParseFieldVal(LONG kind, const char* text) {
  if (!text) text = "";
  switch (kind) {
    case FIELD_NUM:
    case FIELD_BUS_NUM: return ReadDecimal(text);
    // The reverse of the display: "1" gives 0. A text without digits reads as 0 and so gives -1,
    // the mark for no value.
    case FIELD_NUM_1: return static_cast<LONG>(Bytes(ReadDecimal(text)) - 1u);
    // Every serial row of the pages is read-only; a typed serial undoes the display's byte
    // order, as the port and the date do.
    case FIELD_SN: return static_cast<LONG>(Swap32(ReadUnsigned(text)));
    case FIELD_IP: {
      const DWORD a = ws::inet_addr(text);
      return a == 0xFFFFFFFFu ? -1 : static_cast<LONG>(a);
    }
    case FIELD_PORT: {
      const DWORD v = Bytes(ReadDecimal(text));
      // Exchanges the low two bytes, undoing the display: 8080 (0x1F90) becomes 0x901F.
      return static_cast<LONG>(((v & 0xFFu) << 8) | ((v >> 8) & 0xFFu));
    }
    case FIELD_TIME_MS: {
      // Whole tenths only: 1050 gives 10 and is shown again as 1000. A negative entry turns into a
      // huge unsigned number and is refused by the upper limit.
      const DWORD q = Bytes(ReadDecimal(text)) / 100u;
      // The value has to fit the one byte the display reads: 255 tenths are the 25500 ms named in
      // the message.
      if (q > 255) {
        MsgBox(INFO_KIND_ERR, TXT_USER_ERR, TXT_MAX_TIME, nullptr);
        return -1;
      }
      if (q < 10) {
        MsgBox(INFO_KIND_ERR, TXT_USER_ERR, TXT_MIN_TIME, nullptr);
        return -1;
      }
      return static_cast<LONG>(q);
    }
    case FIELD_DATETIME: return static_cast<LONG>(Swap32(Bytes(ReadDecimal(text))));
    // Codes, versions and models end here: they can be shown but not entered.
    default: return -1;
  }
}

// ---- cFieldImg ------------------------------------------------------------------------------
cFieldImg::~cFieldImg() {
  // Only the two memory contexts belong to the row; hDCTarget and the bitmaps are not released
  // here.
  if (hDC2) DeleteDC(hDC2);
  if (hDCImg) DeleteDC(hDCImg);
}
