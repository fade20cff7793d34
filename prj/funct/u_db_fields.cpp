// Column values (T_DB_TBL_FIELD) and the column-name tables of the base tables.
// Pure in-memory code of the database layer; u_db.cpp turns values into bound parameters
// and fetched columns into values.
#include "u_db.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "platform/base/codepage.h"
#include "platform/base/msprintf.h"

// Names the columns of the base tables and converts one typed column value between text, SQL,
// UTF-16 and number forms. The setters store bounded text and set the type tag; every reader
// switches on that tag, so Type has to match the member of Bytes that was filled. ToTxt hands
// everything but text to ToSql, while ToWTxt has its own formatting. The name lists work by
// position: too many names fail to compile, too few leave zeroed slots at the end.
const T_DB_FIELD_NAME arr_FieldNames_STAFF[NUM_OF_FIELDS_STAFF] = {
    "ID", "CREATED_BY", "CREATED_T", "ID_GROUP", "ID_GROUP_MRV", "ID_WT_SCHEDULE",
    "CARD_ASSIGN_BY", "CARD_ASSIGN_T", "SURNAME", "NAME", "PATRONYMIC", "ID_CARD", "ID_FP",
    "INT_NUM", "BIRTHDATE", "DOC_SER", "DOC_NUM", "DOC_COUNTRY", "DOC_ISSUE_BY",
    "DOC_ISSUE_DATE", "ADDR_COUNTRY", "ADDR_REGION", "ADDR_AREA", "ADDR_CITY", "ADDR_STREET",
    "ADDR_HOUSE_FLAT", "PHONE", "ACTIVE"};
const T_DB_FIELD_NAME arr_FieldNames_STAFF_CARDS[NUM_OF_FIELDS_STAFF_CARDS] = {
    "ID", "ID_GROUP", "ID_CARD", "CREATED_BY", "CREATED_T"};
const T_DB_FIELD_NAME arr_FieldNames_PG[NUM_OF_FIELDS_PG] = {
    "ID", "ID_PARENT", "CREATED_BY", "CREATED_T", "NAME", "TYPE", "ID_WT_SCHEDULE", "CNT_PZ"};
const T_DB_FIELD_NAME arr_FieldNames_CARDS[NUM_OF_FIELDS_CARDS] = {
    "ID_CARD", "CREATED_BY", "CREATED_T", "VALID_DATE", "DEL_T",
    "DEL_BY", "DEL_REASON", "ID_P", "ID_PG", "FIO"};
const T_DB_FIELD_NAME arr_FieldNames_SW_USERS[NUM_OF_FIELDS_SW_USERS] = {
    "ID", "CREATED_BY", "CREATED_T", "LOGIN", "PASS", "ACCESS"};
const T_DB_FIELD_NAME arr_FieldNames_WT[NUM_OF_FIELDS_WT] = {"ID", "CREATED_BY", "CREATED_T",
                                                             "NAME"};
#define HW_EVNTS_NAMES                                                                     \
  "ID_EVNT", "ID_DEV", "T", "SN", "ID_CARD", "EVNT_GROUP", "EVNT_TYPE", "EVNT_STATE",      \
      "I_OBJ", "IS_HW_STATE", "IS_NA_PASS", "IS_PASS", "IS_FP"
const T_DB_FIELD_NAME arr_FieldNames_HW_EVNTS[NUM_OF_FIELDS_HW_EVNTS] = {HW_EVNTS_NAMES};
const T_DB_FIELD_NAME arr_FieldNames_HW_EVNTS_J[NUM_OF_FIELDS_HW_EVNTS] = {HW_EVNTS_NAMES};
#undef HW_EVNTS_NAMES
// Slot 0 holds no table name, so index 1 gives STAFF and 2 gives VISITORS.
const T_DB_FIELD_NAME TblNames_P[3] = {"", "STAFF", "VISITORS"};

// These value arrays are writable and process-wide; nothing here locks them, so users of one table
// must take turns.
T_DB_TBL_FIELD arr_Fields_STAFF[NUM_OF_FIELDS_STAFF];
T_DB_TBL_FIELD arr_Fields_PG[NUM_OF_FIELDS_PG];
T_DB_TBL_FIELD arr_Fields_CARDS[NUM_OF_FIELDS_CARDS];
T_DB_TBL_FIELD arr_Fields_SW_USERS[NUM_OF_FIELDS_SW_USERS];
T_DB_TBL_FIELD arr_Fields_WT[NUM_OF_FIELDS_WT];

bool T_DB_TBL_FIELD::SetTxt(const char* src) {
  return SetTxt(src, src ? std::strlen(src) : 0);
}

// The copy ends at len, at DB_TXT_MAX_SRC bytes or at a NUL, whichever comes first. The terminator
// can land at index DB_TXT_MAX_SRC, so Txt needs one byte beyond that limit. The result is true
// even when text was cut or src is null.
bool T_DB_TBL_FIELD::SetTxt(const char* src, std::size_t len) {
  Type = DB_TBL_FIELD_TYPE_TEXT;
  Bytes.Txt[0] = 0;
  if (!src) return true;
  std::size_t n = 0;
  // The length is tested before src[n] is read, so a source without a terminator is not read past
  // len.
  while (n < len && n < DB_TXT_MAX_SRC && src[n] != 0) {
    Bytes.Txt[n] = src[n];
    ++n;
  }
  Bytes.Txt[n] = 0;
  return true;
}

bool T_DB_TBL_FIELD::SetWTxt(const WCHAR* src) {
  // The ANSI text goes through a 255-byte buffer: at most 254 bytes and the terminator.
  std::string ansi = src ? Cp1251FromUtf16(std::u16string_view(src, wcslen16(src))) : "";
  // Windows-1251 uses one byte per character, so cutting by bytes cannot split one.
  if (ansi.size() > DB_TXT_MAX_SRC - 1) ansi.resize(DB_TXT_MAX_SRC - 1);
  return SetTxt(ansi.c_str());
}

// True means the text differs and is now stored; false leaves the value UNDEFINED, marking the
// column as unchanged. Null and empty text count as equal, and src is compared before any cut.
bool T_DB_TBL_FIELD::SetTxtIfChanged(const char* src, const char* stored) {
  Bytes.Txt[0] = 0;
  const char* a = src ? src : "";
  const char* b = stored ? stored : "";
  if (std::strcmp(a, b) != 0) {
    SetTxt(a);
    return true;
  }
  Type = DB_TBL_FIELD_TYPE_UNDEFINED;
  return false;
}

namespace {

// Writes the quoted literal of the text, every quote doubled; stops before a doubled quote
// or the closing quote would not fit, so the literal stays complete.
int QuotedLiteral(const char* txt, char* out, std::size_t cap) {
  // The smallest literal is two quotes and the NUL, so below 3 bytes the result is an empty
  // string.
  if (cap < 3) {
    if (cap) out[0] = 0;
    return 0;
  }
  std::size_t n = 0;
  out[n++] = '\'';
  for (const char* p = txt; *p; ++p) {
    // With cap 6 the text a'b keeps a (1+1+2=4) and the doubled quote (2+2+2=6), but b would need
    // 7, so the literal is 'a''' with length 5.
    std::size_t need = (*p == '\'') ? 2 : 1;
    if (n + need + 2 > cap) break;  // room for the closing quote and NUL
    out[n++] = *p;
    if (*p == '\'') out[n++] = '\'';
  }
  out[n++] = '\'';
  out[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

int T_DB_TBL_FIELD::ToSql(char* out, std::size_t cap) const {
  if (!out || cap == 0) return 0;
  int n;
  switch (Type) {
    case DB_TBL_FIELD_TYPE_TEXT: return QuotedLiteral(Bytes.Txt, out, cap);
    case DB_TBL_FIELD_TYPE_8: n = ms_snprintf(out, cap, "%i", Bytes.Val_8); break;
    case DB_TBL_FIELD_TYPE_32: n = ms_snprintf(out, cap, "%i", Bytes.Val_32); break;
    case DB_TBL_FIELD_TYPE_16: n = ms_snprintf(out, cap, "%i", Bytes.Val_16); break;
    case DB_TBL_FIELD_TYPE_64:
      // The 64-bit value prints as unsigned, unlike the narrower types.
      n = ms_snprintf(out, cap, "%I64u", static_cast<unsigned long long>(Bytes.Val_64));
      break;
    default: n = ms_snprintf(out, cap, "-"); break;
  }
  if (n < 0) return 0;
  // A count that reaches cap means the text was cut: 5 with cap 4 is reported as 3.
  return n < static_cast<int>(cap) ? n : static_cast<int>(cap) - 1;
}

int T_DB_TBL_FIELD::ToTxt(char* out, std::size_t cap) const {
  if (Type != DB_TBL_FIELD_TYPE_TEXT) return ToSql(out, cap);
  if (!out || cap == 0) return 0;
  int n = ms_snprintf(out, cap, "%s", Bytes.Txt);
  if (n < 0) return 0;
  return n < static_cast<int>(cap) ? n : static_cast<int>(cap) - 1;
}

int T_DB_TBL_FIELD::ToWTxt(WCHAR* out, int cap) const {
  if (!out || cap <= 0) return 0;
  out[0] = 0;
  switch (Type) {
    case DB_TBL_FIELD_TYPE_TEXT: {
      // Empty text returns 0, not a count of 1 for the terminator alone.
      if (!Bytes.Txt[0]) return 0;
      // Cut to the buffer; the count includes the terminator, as the conversion counts.
      std::u16string w = Utf16FromCp1251(Bytes.Txt);
      return static_cast<int>(wcsncpy16(out, static_cast<std::size_t>(cap), w)) + 1;
    }
    case DB_TBL_FIELD_TYPE_8: return ms_snwprintf(out, cap, u"%i", Bytes.Val_8);
    case DB_TBL_FIELD_TYPE_32: return ms_snwprintf(out, cap, u"%i", Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_16: return ms_snwprintf(out, cap, u"%i", Bytes.Val_16);
    case DB_TBL_FIELD_TYPE_64:
      if (Bytes.Val_64 == 0) return 0;  // an unset time stamp shows as nothing
      return ms_snwprintf(out, cap, u"%I64u", static_cast<unsigned long long>(Bytes.Val_64));
    default: return ms_snwprintf(out, cap, u"-");
  }
}

// A 64-bit value keeps its low 32 bits, so 0x100000005 gives 5. Text is not parsed: it gives 0,
// like an undefined value.
std::uint32_t T_DB_TBL_FIELD::ToU32() const {
  switch (Type) {
    case DB_TBL_FIELD_TYPE_64: return static_cast<std::uint32_t>(Bytes.Val_64);
    case DB_TBL_FIELD_TYPE_32: return static_cast<std::uint32_t>(Bytes.Val_32);
    case DB_TBL_FIELD_TYPE_16: return Bytes.Val_16;
    case DB_TBL_FIELD_TYPE_8: return Bytes.Val_8;
    default: return 0;
  }
}
