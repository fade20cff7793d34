// The hardware configuration files (see hw_json.h): byte-exact writers and the tolerant
// readers of the three formats, and the load-or-migrate hooks of the device lists.
// Called by the hardware configuration load and save of Wardesk and Server.
#include "prj/dataexch/hw_json.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "prj/funct/json.h"
#include "prj/funct/log.h"

namespace {

constexpr const char* TAG_AO = "vestral-hw-ao-1";
constexpr const char* TAG_COM = "vestral-hw-com-1";
constexpr const char* TAG_DEV = "vestral-hw-dev-1";

constexpr std::size_t KEY_SIZE = 64;
constexpr std::size_t VALUE_SIZE = 2048;
constexpr std::size_t TEXT_UTF8_SIZE = 2048;

// ---- descriptor tables ------------------------------------------------------------------

const T_DEV_VAL_DESC ValsQX[] = {
    {"SN", 0, DEV_VAL_SN},           {"SW_VER", 1, DEV_VAL_SW_VER},     {"MODEL_NUM", 2, DEV_VAL_MODEL_NUM},
    {"BATTERY_STATE", 3, DEV_VAL_NUM}, {"TIME", 4, DEV_VAL_TIME},       {"LOCK_W_TIME", 5, DEV_VAL_TIMEOUT},
    {"LOCK_MODE", 6, DEV_VAL_NUM},   {"ANTI_PASS_BACK_MODE", 7, DEV_VAL_NUM}, {"READER_FORMAT", 8, DEV_VAL_NUM},
    {"CONTROLLER_MODE", 9, DEV_VAL_NUM}};
const T_DEV_VAL_DESC ValsQX_ETH_CONN[] = {{"SN", 0, DEV_VAL_SN}, {"I_DEV", 1, DEV_VAL_NUM},
                                          {"SN_ETH", 2, DEV_VAL_SN}, {"IP_ADDR", 3, DEV_VAL_IP_ADDR},
                                          {"I_CH", 4, DEV_VAL_NUM}};
const T_DEV_VAL_DESC ValsPLX[] = {
    {"SW_VER", 0, DEV_VAL_SW_VER},   {"MODEL_NUM", 1, DEV_VAL_MODEL_NUM}, {"BATTERY_STATE", 2, DEV_VAL_NUM},
    {"TIME", 3, DEV_VAL_TIME},       {"READER_FORMAT", 4, DEV_VAL_NUM}, {"LOCK_OPEN_W_TIME", 5, DEV_VAL_TIMEOUT},
    {"ALARM_TIMEOUT", 6, DEV_VAL_TIMEOUT}, {"LOCK_TYPE", 7, DEV_VAL_NUM}, {"SENSOR_W_MODE", 8, DEV_VAL_NUM},
    {"BEEPPER_W_MODE", 9, DEV_VAL_NUM}};
const T_DEV_VAL_DESC ValsZRG[] = {
    {"SW_VER", 0, DEV_VAL_SW_VER},        {"MODEL_NUM", 1, DEV_VAL_MODEL_NUM}, {"TIME", 2, DEV_VAL_TIME},
    {"BATTERY_STATE", 3, DEV_VAL_NUM},    {"FILE_SYS_STATE", 4, DEV_VAL_NUM}, {"STORAGE_STATE", 5, DEV_VAL_NUM},
    {"READER_FORMAT", 6, DEV_VAL_NUM},    {"INDICATOR_TYPE", 7, DEV_VAL_NUM}, {"PASS_TIMEOUT", 8, DEV_VAL_TIMEOUT},
    {"PASS_TIMEOUT_USER", 9, DEV_VAL_TIMEOUT}, {"ADD_ZONE_ALARM_TIMEOUT", 10, DEV_VAL_TIMEOUT},
    {"PASS_MODE_IN", 11, DEV_VAL_NUM},    {"PASS_MODE_OUT", 12, DEV_VAL_NUM}};
const T_DEV_VAL_DESC ValsMRVT[] = {{"SW_VER", 0, DEV_VAL_SW_VER}, {"MODEL_NUM", 1, DEV_VAL_MODEL_NUM},
                                   {"TIME", 2, DEV_VAL_TIME},     {"BATTERY_STATE", 3, DEV_VAL_NUM},
                                   {"READER_FORMAT", 4, DEV_VAL_NUM}, {"BEEPPER_MODE", 5, DEV_VAL_NUM}};
const T_DEV_VAL_DESC ValsConn[] = {{"SN", 0, DEV_VAL_SN},          {"IP_ADDR", 1, DEV_VAL_IP_ADDR},
                                   {"IP_MASK", 2, DEV_VAL_IP_ADDR}, {"IP_GATEWAY", 3, DEV_VAL_IP_ADDR},
                                   {"IP_PORT", 4, DEV_VAL_IP_PORT}, {"IP_EVNT_DST_ADDR", 5, DEV_VAL_IP_ADDR},
                                   {"IP_EVNT_DST_PORT", 6, DEV_VAL_IP_PORT}};
const T_DEV_VAL_DESC ValsETH[] = {{"SN", 0, DEV_VAL_SN},          {"SW_VER", 1, DEV_VAL_SW_VER},
                                  {"IP_ADDR", 2, DEV_VAL_IP_ADDR}, {"IP_MASK", 3, DEV_VAL_IP_ADDR},
                                  {"IP_GATEWAY", 4, DEV_VAL_IP_ADDR}, {"IP_PORT", 5, DEV_VAL_IP_PORT},
                                  {"IP_DST_ADDR", 6, DEV_VAL_IP_ADDR}};

struct VAL_TABLE {
  const T_DEV_VAL_DESC* rows;
  int n;
};
template <std::size_t N>
constexpr VAL_TABLE Table(const T_DEV_VAL_DESC (&rows)[N]) {
  return {rows, static_cast<int>(N)};
}

const T_DEV_LIST_DESC DevListDesc[] = {
    {HW_DATA_FILE_HW_ETH, DEV_TYPE_ETH_UDP, sizeof(T_DEV_DATA_ETH), DEV_PART_ETH},
    {HW_DATA_FILE_HW_QX_RS485, DEV_TYPE_QX_RS485, sizeof(T_DEV_DATA_QX_RS485), DEV_PART_QX_RS485},
    {HW_DATA_FILE_HW_QX_UDP, DEV_TYPE_QX_UDP, sizeof(T_DEV_DATA_QX_UDP), DEV_PART_QX_UDP},
    {HW_DATA_FILE_HW_PLX, DEV_TYPE_PLX_UDP, sizeof(T_DEV_DATA_PLX), DEV_PART_PLX},
    {HW_DATA_FILE_HW_ZRG, DEV_TYPE_ZRG_UDP, sizeof(T_DEV_DATA_ZRG), DEV_PART_ZRG},
    {HW_DATA_FILE_HW_MRVT1, DEV_TYPE_MRVT1_UDP, sizeof(T_DEV_DATA_MRVT), DEV_PART_MRVT},
    {HW_DATA_FILE_HW_MRVT2, DEV_TYPE_MRVT2_UDP, sizeof(T_DEV_DATA_MRVT), DEV_PART_MRVT},
};

// ---- writer -------------------------------------------------------------------------------

// Writes the files' text layout: "{" and "}" lines, two spaces per level, one member per
// line, objects and arrays opening on the line after their key.
class JsonOut {
 public:
  explicit JsonOut(std::FILE* pF) : f_(pF) {}

  void Begin() { Line("{"); level_ = 1; }
  void End() { level_ = 0; Line("}"); }

  void U(const char* key, DWORD v, bool more) { Member(key, "%u", v, more); }
  void I(const char* key, LONG v, bool more) { Member(key, "%i", v, more); }
  void Text(const char* key, const char* utf8, bool more) {
    Indent();
    std::fprintf(f_, "\"%s\": ", key);
    Quoted(utf8);
    EndLine(more);
  }
  void Wide(const char* key, const WCHAR* text, std::size_t cap, bool more) {
    char utf8[TEXT_UTF8_SIZE];
    ToUtf8(text, cap, utf8);
    Text(key, utf8, more);
  }
  // A value slot, serial number or address: -1 as null, an address dotted.
  void Val(const char* key, DWORD v, bool addr, bool more) {
    Indent();
    std::fprintf(f_, "\"%s\": ", key);
    PutVal(v, addr);
    EndLine(more);
  }
  void Open(const char* key, char bracket) {
    Indent();
    std::fprintf(f_, "\"%s\":\n", key);
    OpenItem(bracket);
  }
  void OpenItem(char bracket) {
    Indent();
    std::fputc(bracket, f_);
    std::fputc('\n', f_);
    level_++;
  }
  void Close(char bracket, bool more) {
    level_--;
    Indent();
    std::fputc(bracket, f_);
    EndLine(more);
  }
  // { "SN": v, "iDev": v } on one line.
  void Slot(DWORD sn, DWORD iDev, bool more) {
    Indent();
    std::fputs("{ \"SN\": ", f_);
    PutVal(sn, false);
    std::fputs(", \"iDev\": ", f_);
    PutVal(iDev, false);
    std::fputs(" }", f_);
    EndLine(more);
  }
  // "key": [ a, b, c ], with addresses.
  void AddrArray(const char* key, const DWORD* v, int n, bool more) {
    Indent();
    std::fprintf(f_, "\"%s\": [ ", key);
    for (int i = 0; i < n; i++) {
      if (i) std::fputs(", ", f_);
      PutVal(v[i], true);
    }
    std::fputs(" ]", f_);
    EndLine(more);
  }

 private:
  void Indent() {
    for (int i = 0; i < level_; i++) std::fputs("  ", f_);
  }
  void Line(const char* text) {
    Indent();
    std::fputs(text, f_);
    std::fputc('\n', f_);
  }
  void EndLine(bool more) { std::fputs(more ? ",\n" : "\n", f_); }
  template <class T>
  void Member(const char* key, const char* fmt, T v, bool more) {
    Indent();
    std::fprintf(f_, "\"%s\": ", key);
    std::fprintf(f_, fmt, v);
    EndLine(more);
  }
  void PutVal(DWORD v, bool addr) {
    if (v == DEV_VAL_NONE)
      std::fputs("null", f_);
    else if (addr)
      std::fprintf(f_, "\"%u.%u.%u.%u\"", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    else
      std::fprintf(f_, "%u", v);
  }
  void Quoted(const char* s) {
    std::fputc('"', f_);
    for (; *s; s++) {
      unsigned char c = static_cast<unsigned char>(*s);
      switch (c) {
        case '\b': std::fputs("\\b", f_); break;
        case '\t': std::fputs("\\t", f_); break;
        case '\n': std::fputs("\\n", f_); break;
        case '\f': std::fputs("\\f", f_); break;
        case '\r': std::fputs("\\r", f_); break;
        case '"': std::fputs("\\\"", f_); break;
        case '\\': std::fputs("\\\\", f_); break;
        default:
          if (c < 32)
            std::fprintf(f_, "\\u%04X", c);
          else
            std::fputc(c, f_);
      }
    }
    std::fputc('"', f_);
  }
  // UTF-16 (up to its zero or `cap` units) to UTF-8, pairs joined; a text that does not
  // fit the buffer becomes empty.
  static void ToUtf8(const WCHAR* w, std::size_t cap, char* out) {
    std::size_t len = 0;
    out[0] = 0;
    for (std::size_t i = 0; i < cap && w[i]; i++) {
      DWORD cp = w[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < cap && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
        i++;
      }
      if (!Json_PutUtf8(out, &len, TEXT_UTF8_SIZE, cp)) {
        out[0] = 0;
        return;
      }
    }
    out[len] = 0;
  }

  std::FILE* f_;
  int level_ = 0;
};

void WriteVals(JsonOut& out, const char* key, const T_DEV_VAL* slots, VAL_TABLE t, bool more) {
  out.Open(key, '{');
  for (int i = 0; i < t.n; i++)
    out.Val(t.rows[i].Key, slots[t.rows[i].Slot].Val, t.rows[i].Kind == DEV_VAL_IP_ADDR, i + 1 < t.n);
  out.Close('}', more);
}

template <class T_REF>
void WriteSlots(JsonOut& out, const char* key, const T_REF (&slots)[MAX_QX_DEVS_ON_LINE]) {
  out.Open(key, '[');
  for (int i = 0; i < MAX_QX_DEVS_ON_LINE; i++) out.Slot(slots[i].SN, slots[i].iDev, i + 1 < MAX_QX_DEVS_ON_LINE);
  out.Close(']', false);
}

void WriteTT(JsonOut& out, const T_QX_TT& tt) {
  out.Open("TT", '{');
  out.I("State", static_cast<signed char>(tt.State), true);
  out.I("NumOfchedules", static_cast<signed char>(tt.NumOfchedules), false);
  out.Close('}', true);
}

void WriteDevCommon(JsonOut& out, const T_DEV_DATA* d) {
  out.U("iE", d->iE, true);
  out.U("EDT", d->EDT, true);
  out.U("iAP", d->Data.iAP, true);
  out.Val("SN", d->Data.SN, false, true);
  out.I("Type", static_cast<LONG>(d->Data.Type), true);
  out.I("Reader_1", static_cast<LONG>(d->Data.Reader_1), true);
  out.I("Reader_2", static_cast<LONG>(d->Data.Reader_2), true);
  out.I("PassType", static_cast<LONG>(d->Data.PassType), true);
  out.I("PZ_type", static_cast<LONG>(d->Data.PZ_type), true);
  out.I("APT", static_cast<LONG>(d->Data.APT), true);
  out.I("MRV_type", static_cast<LONG>(d->Data.MRV_type), true);
  out.U("iAO", d->Data.iAO, true);
  out.U("lLocation", d->Data.lLocation, true);
}

void WriteDevPart(JsonOut& out, int part, const T_DEV_DATA* d) {
  switch (part) {
    case DEV_PART_PLX: {
      auto* r = static_cast<const T_DEV_DATA_PLX*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SW_VER, Table(ValsPLX), true);
      WriteVals(out, "Vals_PLX_CONN", &r->DevData.Vals_PLX_CONN.SN, Table(ValsConn), false);
      break;
    }
    case DEV_PART_ZRG: {
      auto* r = static_cast<const T_DEV_DATA_ZRG*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SW_VER, Table(ValsZRG), true);
      WriteVals(out, "Vals_ZRG_CONN", &r->DevData.Vals_ZRG_CONN.SN, Table(ValsConn), false);
      break;
    }
    case DEV_PART_MRVT: {
      auto* r = static_cast<const T_DEV_DATA_MRVT*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SW_VER, Table(ValsMRVT), true);
      WriteVals(out, "Vals_MRVT_CONN", &r->DevData.Vals_MRVT_CONN.SN, Table(ValsConn), false);
      break;
    }
    case DEV_PART_QX_RS485: {
      auto* r = static_cast<const T_DEV_DATA_QX_RS485*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SN, Table(ValsQX), true);
      out.Open("Vals_QX_RS485_CONN", '{');
      out.I("iDev", r->DevData.Vals_QX_RS485_CONN.iDev, true);
      out.I("Port", r->DevData.Vals_QX_RS485_CONN.Port, true);
      out.U("SN", r->DevData.Vals_QX_RS485_CONN.SN, false);
      out.Close('}', true);
      WriteTT(out, r->DevData.TT);
      out.I("DoorSensorUsed", r->DevData.DoorSensorUsed, false);
      break;
    }
    case DEV_PART_QX_UDP: {
      auto* r = static_cast<const T_DEV_DATA_QX_UDP*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SN, Table(ValsQX), true);
      WriteVals(out, "Vals_QX_ETH_CONN", &r->DevData.Vals_QX_ETH_CONN.SN, Table(ValsQX_ETH_CONN), true);
      WriteTT(out, r->DevData.TT);
      out.I("DoorSensorUsed", r->DevData.DoorSensorUsed, false);
      break;
    }
    case DEV_PART_ETH: {
      auto* r = static_cast<const T_DEV_DATA_ETH*>(d);
      WriteVals(out, "Vals", &r->DevData.Vals.SN, Table(ValsETH), true);
      out.AddrArray("arr_IP_DST_ADDR", r->DevData.arr_IP_DST_ADDR, NUM_OF_ETH_CH, true);
      out.Open("ChData", '[');
      for (int ch = 0; ch < NUM_OF_ETH_CH; ch++) {
        out.OpenItem('{');
        out.I("NumOfQX_Devs", static_cast<LONG>(r->DevData.ChData[ch].NumOfQX_Devs), true);
        WriteSlots(out, "QX_DevData", r->DevData.ChData[ch].QX_DevData);
        out.Close('}', ch + 1 < NUM_OF_ETH_CH);
      }
      out.Close(']', false);
      break;
    }
  }
}

void WriteAO(JsonOut& out) {
  out.Begin();
  out.Text("_format", TAG_AO, true);
  out.U("Ind", AO_Tree.GetNextId(), true);
  out.Open("AO", '[');
  for (LIST_ELEM* p = AO_Tree.GetFirst(); p; p = p->pNE) {
    auto* ao = static_cast<T_ELEM_AO*>(p);
    out.OpenItem('{');
    out.U("iE", ao->iE, true);
    out.U("EDT", ao->EDT, true);
    out.I("iParent", ao->iParent, true);
    out.Wide("Txt", ao->Txt, TREE_TXT_LEN, true);
    out.I("cnt_PG", ao->cnt_PG, true);
    out.U("Ind_AP", ao->list_AP.GetNextId(), true);
    out.Open("AP", '[');
    for (LIST_ELEM* q = ao->list_AP.GetFirst(); q; q = q->pNE) {
      auto* ap = static_cast<T_ELEM_AP_DEV*>(q);
      out.OpenItem('{');
      out.U("iE", ap->iE, true);
      out.U("EDT", ap->EDT, true);
      out.Wide("Txt", ap->Txt, TREE_TXT_LEN, true);
      out.I("cnt_PG_AO", ap->Data.cnt_PG_AO, true);
      out.U("iDev", ap->Data.iDev, true);
      out.U("iAO", ap->Data.iAO, false);
      out.Close('}', q->pNE.get() != nullptr);
    }
    out.Close(']', false);
    out.Close('}', p->pNE.get() != nullptr);
  }
  out.Close(']', false);
  out.End();
}

void WriteCom(JsonOut& out, DEV_LIST* pList) {
  out.Begin();
  out.Text("_format", TAG_COM, true);
  out.U("Ind", pList->GetNextId(), true);
  out.Open("Port", '[');
  for (LIST_ELEM* p = pList->GetFirst(); p; p = p->pNE) {
    auto* com = static_cast<T_ELEM_COM*>(p);
    out.OpenItem('{');
    out.U("iE", com->iE, true);
    out.U("EDT", com->EDT, true);
    out.I("iPort", com->iPort, true);
    out.Wide("FullName", com->FullName, 512, true);
    WriteSlots(out, "arr_QX_Dev", com->arr_QX_Dev);
    out.Close('}', p->pNE.get() != nullptr);
  }
  out.Close(']', false);
  out.End();
}

void WriteDevList(JsonOut& out, const T_DEV_LIST_DESC* d, DEV_LIST* pList) {
  out.Begin();
  out.Text("_format", TAG_DEV, true);
  out.Text("DevType", DevTypeTxt[d->DevType], true);
  out.U("Ind", pList->GetNextId(), true);
  out.Open("Dev", '[');
  for (LIST_ELEM* p = pList->GetFirst(); p; p = p->pNE) {
    auto* dev = static_cast<T_DEV_DATA*>(p);
    out.OpenItem('{');
    WriteDevCommon(out, dev);
    WriteDevPart(out, d->Part, dev);
    out.Close('}', p->pNE.get() != nullptr);
  }
  out.Close(']', false);
  out.End();
}

// Every element must be a whole record of the list's kind before its fields are read.
bool RecordsFit(C_LIST* pList, DWORD size, const char* name) {
  for (LIST_ELEM* p = pList->GetFirst(); p; p = p->pNE) {
    if (ListElemSize(p) < size) {
      LOG_MSSG("%s: запись %u байт вместо %u", name, ListElemSize(p), size);
      return false;
    }
  }
  return true;
}

// Writes the whole text to the temporary file and moves it over the target; the stream
// stays open (and so locked against another writer) until the move is done.
template <class F>
bool WriteDataFile(const char* name, F&& body) {
  char tmpName[DATA_FILE_TMP_NAME_SIZE];
  std::FILE* pF = CreateDataFileTmp(name, tmpName, sizeof tmpName);
  if (!pF) return false;
  JsonOut out(pF);
  body(out);
  if (std::fflush(pF) != 0 || std::ferror(pF)) {
    LOG_ERRNO("%s", tmpName);
    std::fclose(pF);
    return false;
  }
  bool ok = ReplaceDataFile(tmpName, name);
  std::fclose(pF);
  return ok;
}

// ---- reader -------------------------------------------------------------------------------

// The C library's conversions with automatic base as the 32-bit programs saw them:
// out-of-range values saturate (strtol) or give all bits set (strtoul).
void ParseMagnitude(const char* s, bool* neg, unsigned long long* mag) {
  while (*s == ' ' || (*s >= 9 && *s <= 13)) s++;
  *neg = *s == '-';
  if (*s == '-' || *s == '+') s++;
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && std::isxdigit(static_cast<unsigned char>(s[2]))) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    base = 8;
  }
  unsigned long long v = 0;
  for (;; s++) {
    int d;
    if (*s >= '0' && *s <= '9') d = *s - '0';
    else if (*s >= 'a' && *s <= 'f') d = *s - 'a' + 10;
    else if (*s >= 'A' && *s <= 'F') d = *s - 'A' + 10;
    else break;
    if (d >= base) break;
    v = v * base + d;
    if (v > 0xFFFFFFFFull) v = 0x100000000ull;
  }
  *mag = v;
}

DWORD ParseU32(const char* s) {
  bool neg;
  unsigned long long mag;
  ParseMagnitude(s, &neg, &mag);
  if (mag > 0xFFFFFFFFull) return 0xFFFFFFFFu;
  DWORD v = static_cast<DWORD>(mag);
  return neg ? 0u - v : v;
}

LONG ParseI32(const char* s) {
  bool neg;
  unsigned long long mag;
  ParseMagnitude(s, &neg, &mag);
  if (neg) return mag >= 0x80000000ull ? INT32_MIN : -static_cast<LONG>(mag);
  return mag > 0x7FFFFFFFull ? INT32_MAX : static_cast<LONG>(mag);
}

// null, a dotted address (lowest byte first) or an unsigned number.
DWORD ParseVal(const char* s) {
  if (std::strcmp(s, "null") == 0) return DEV_VAL_NONE;
  DWORD addr = 0;
  const char* p = s;
  for (int part = 0; part < 4; part++) {
    if (part && *p++ != '.') return ParseU32(s);
    int digits = 0, v = 0;
    for (; *p >= '0' && *p <= '9' && digits < 4; p++, digits++) v = v * 10 + (*p - '0');
    if (digits == 0 || digits > 3 || v > 255) return ParseU32(s);
    addr |= static_cast<DWORD>(v) << (8 * part);
  }
  return *p ? ParseU32(s) : addr;
}

// Reads the next document element with the cursor.
class JsonIn {
 public:
  explicit JsonIn(const char* text) : cur_(text) {}
  const char*& cur() { return cur_; }

  // A scalar into `value_`: 1 read; 0 skipped (too long or not a scalar); -1 broken.
  int Scalar() {
    if (const char* next = Json_ReadValue(cur_, value_, sizeof value_)) {
      cur_ = next;
      return 1;
    }
    return Skip() ? 0 : -1;
  }
  const char* Value() const { return value_; }

  bool Skip() {
    const char* start = Json_SkipWs(cur_);
    const char* next = Json_SkipValue(cur_);
    if (!next || next == start) return false;  // a value that is not there cannot be skipped
    cur_ = next;
    return true;
  }
  bool U(DWORD* dst) { return Num(dst, ParseU32); }
  bool I(LONG* dst) { return Num(dst, ParseI32); }
  bool V(DWORD* dst) { return Num(dst, ParseVal); }
  bool LowByte(BYTE* dst) {
    LONG v = 0;
    if (!Num(&v, ParseI32)) return false;
    if (read_) *dst = static_cast<BYTE>(v);
    return true;
  }
  // A UTF-8 text into a UTF-16 member; a text that does not fit is an error.
  bool Wide(WCHAR* dst, int cap) {
    int r = Scalar();
    if (r < 0) return false;
    return r == 0 || Json_Utf8ToWide(value_, dst, cap) >= 0;
  }

  // Walks the members of an object: `member(key)` reads or skips each value.
  template <class F>
  bool Object(F&& member) {
    if (!Json_Expect(cur_, '{')) return false;
    char key[KEY_SIZE];
    for (;;) {
      int r = Json_NextKey(cur_, key, sizeof key);
      if (r == 0) return true;
      if (r < 0 || !member(static_cast<const char*>(key))) return false;
    }
  }
  // Walks the items of an array: `item(index)` reads or skips each one.
  template <class F>
  bool Array(F&& item) {
    if (!Json_Expect(cur_, '[')) return false;
    for (int i = 0;; i++) {
      int r = Json_NextItem(cur_);
      if (r == 0) return true;
      if (r < 0 || !item(i)) return false;
    }
  }
  bool AtObject() const { return *Json_SkipWs(cur_) == '{'; }

 private:
  template <class T, class P>
  bool Num(T* dst, P parse) {
    read_ = false;
    int r = Scalar();
    if (r < 0) return false;
    if (r > 0) {
      T v = parse(value_);
      std::memcpy(dst, &v, sizeof v);
      read_ = true;
    }
    return true;
  }

  const char* cur_;
  char value_[VALUE_SIZE];
  bool read_ = false;
};

bool Is(const char* key, const char* name) { return std::strcmp(key, name) == 0; }

// The members of a value block by their descriptor rows; other keys are ignored.
bool ReadVals(JsonIn& in, T_DEV_VAL* slots, VAL_TABLE t) {
  return in.Object([&](const char* key) {
    for (int i = 0; i < t.n; i++)
      if (Is(key, t.rows[i].Key)) return in.V(&slots[t.rows[i].Slot].Val);
    return in.Skip();
  });
}

// The 16 slot items of a serial line; items that are not objects, and items past the
// 16th, are skipped.
template <class T_REF>
bool ReadSlots(JsonIn& in, T_REF (&slots)[MAX_QX_DEVS_ON_LINE]) {
  return in.Array([&](int i) {
    if (i >= MAX_QX_DEVS_ON_LINE || !in.AtObject()) return in.Skip();
    return in.Object([&](const char* key) {
      if (Is(key, "SN")) return in.V(&slots[i].SN);
      if (Is(key, "iDev")) return in.V(&slots[i].iDev);
      return in.Skip();
    });
  });
}

bool ReadTT(JsonIn& in, T_QX_TT* tt) {
  return in.Object([&](const char* key) {
    if (Is(key, "State")) return in.LowByte(&tt->State);
    if (Is(key, "NumOfchedules")) return in.LowByte(&tt->NumOfchedules);
    return in.Skip();
  });
}

bool ReadDevCommon(JsonIn& in, const char* key, T_DEV_DATA* d, bool* known) {
  *known = true;
  if (Is(key, "iE")) return in.U(&d->iE);
  if (Is(key, "EDT")) return in.U(&d->EDT);
  if (Is(key, "iAP")) return in.U(&d->Data.iAP);
  if (Is(key, "SN")) return in.V(&d->Data.SN);
  if (Is(key, "iAO")) return in.U(&d->Data.iAO);
  if (Is(key, "lLocation")) return in.U(&d->Data.lLocation);
  struct {
    const char* key;
    DWORD* field;
  } const ints[] = {{"Type", &d->Data.Type},         {"Reader_1", &d->Data.Reader_1},
                    {"Reader_2", &d->Data.Reader_2}, {"PassType", &d->Data.PassType},
                    {"PZ_type", &d->Data.PZ_type},   {"APT", &d->Data.APT},
                    {"MRV_type", &d->Data.MRV_type}};
  for (const auto& f : ints)
    if (Is(key, f.key)) return in.I(reinterpret_cast<LONG*>(f.field));
  *known = false;
  return true;
}

bool ReadEthChannel(JsonIn& in, T_ETH_CH_DATA* ch) {
  return in.Object([&](const char* key) {
    if (Is(key, "NumOfQX_Devs")) return in.I(reinterpret_cast<LONG*>(&ch->NumOfQX_Devs));
    if (Is(key, "QX_DevData")) return ReadSlots(in, ch->QX_DevData);
    return in.Skip();
  });
}

bool ReadDevPart(JsonIn& in, const char* key, int part, T_DEV_DATA* d) {
  switch (part) {
    case DEV_PART_PLX: {
      auto* r = static_cast<T_DEV_DATA_PLX*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SW_VER, Table(ValsPLX));
      if (Is(key, "Vals_PLX_CONN")) return ReadVals(in, &r->DevData.Vals_PLX_CONN.SN, Table(ValsConn));
      break;
    }
    case DEV_PART_ZRG: {
      auto* r = static_cast<T_DEV_DATA_ZRG*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SW_VER, Table(ValsZRG));
      if (Is(key, "Vals_ZRG_CONN")) return ReadVals(in, &r->DevData.Vals_ZRG_CONN.SN, Table(ValsConn));
      break;
    }
    case DEV_PART_MRVT: {
      auto* r = static_cast<T_DEV_DATA_MRVT*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SW_VER, Table(ValsMRVT));
      if (Is(key, "Vals_MRVT_CONN")) return ReadVals(in, &r->DevData.Vals_MRVT_CONN.SN, Table(ValsConn));
      break;
    }
    case DEV_PART_QX_RS485: {
      auto* r = static_cast<T_DEV_DATA_QX_RS485*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SN, Table(ValsQX));
      if (Is(key, "Vals_QX_RS485_CONN")) {
        return in.Object([&](const char* k) {
          if (Is(k, "iDev")) return in.I(&r->DevData.Vals_QX_RS485_CONN.iDev);
          if (Is(k, "Port")) return in.I(&r->DevData.Vals_QX_RS485_CONN.Port);
          if (Is(k, "SN")) return in.V(&r->DevData.Vals_QX_RS485_CONN.SN);
          return in.Skip();
        });
      }
      if (Is(key, "TT")) return ReadTT(in, &r->DevData.TT);
      if (Is(key, "DoorSensorUsed")) return in.I(&r->DevData.DoorSensorUsed);
      break;
    }
    case DEV_PART_QX_UDP: {
      auto* r = static_cast<T_DEV_DATA_QX_UDP*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SN, Table(ValsQX));
      if (Is(key, "Vals_QX_ETH_CONN")) return ReadVals(in, &r->DevData.Vals_QX_ETH_CONN.SN, Table(ValsQX_ETH_CONN));
      if (Is(key, "TT")) return ReadTT(in, &r->DevData.TT);
      if (Is(key, "DoorSensorUsed")) return in.I(&r->DevData.DoorSensorUsed);
      break;
    }
    case DEV_PART_ETH: {
      auto* r = static_cast<T_DEV_DATA_ETH*>(d);
      if (Is(key, "Vals")) return ReadVals(in, &r->DevData.Vals.SN, Table(ValsETH));
      if (Is(key, "arr_IP_DST_ADDR")) {
        return in.Array([&](int i) {
          DWORD drop = 0;
          return in.V(i < NUM_OF_ETH_CH ? &r->DevData.arr_IP_DST_ADDR[i] : &drop);
        });
      }
      if (Is(key, "ChData")) {
        return in.Array([&](int i) {
          if (i >= NUM_OF_ETH_CH) return in.Skip();
          return in.AtObject() && ReadEthChannel(in, &r->DevData.ChData[i]);
        });
      }
      break;
    }
  }
  return in.Skip();
}

// A fresh record of the list's type, at the record defaults.
struct DEV_REC {
  alignas(8) BYTE bytes[sizeof(T_DEV_DATA_ETH)];
  T_DEV_DATA* Make(DWORD type) {
    switch (type) {
      case DEV_TYPE_QX_RS485: return new (bytes) T_DEV_DATA_QX_RS485;
      case DEV_TYPE_QX_UDP: return new (bytes) T_DEV_DATA_QX_UDP;
      case DEV_TYPE_PLX_UDP: return new (bytes) T_DEV_DATA_PLX;
      case DEV_TYPE_ZRG_UDP: return new (bytes) T_DEV_DATA_ZRG;
      case DEV_TYPE_ETH_UDP: return new (bytes) T_DEV_DATA_ETH;
      default: return new (bytes) T_DEV_DATA_MRVT;
    }
  }
};

bool ReadDev(JsonIn& in, const T_DEV_LIST_DESC* d, DEV_LIST* pList) {
  DEV_REC rec;
  T_DEV_DATA* dev = rec.Make(d->DevType);
  bool ok = in.Object([&](const char* key) {
    bool known = false;
    if (!ReadDevCommon(in, key, dev, &known)) return false;
    return known || ReadDevPart(in, key, d->Part, dev);
  });
  return ok && pList->AddKeepId(dev, d->RecSize);
}

bool ReadCom(JsonIn& in, DEV_LIST* pList) {
  T_ELEM_COM com;
  std::memset(reinterpret_cast<BYTE*>(&com) + sizeof(T_ELEM_HEAD), 0, sizeof com - sizeof(T_ELEM_HEAD));
  for (auto& s : com.arr_QX_Dev) s.SN = s.iDev = DEV_VAL_NONE;
  bool ok = in.Object([&](const char* key) {
    if (Is(key, "iE")) return in.U(&com.iE);
    if (Is(key, "EDT")) return in.U(&com.EDT);
    if (Is(key, "iPort")) return in.I(&com.iPort);
    if (Is(key, "FullName")) return in.Wide(com.FullName, 512);
    if (Is(key, "arr_QX_Dev")) return ReadSlots(in, com.arr_QX_Dev);
    return in.Skip();
  });
  return ok && pList->AddKeepId(&com, sizeof com);
}

bool ReadAP(JsonIn& in, C_LIST* pList) {
  T_ELEM_AP_DEV ap;
  bool ok = in.AtObject() && in.Object([&](const char* key) {
    if (Is(key, "iE")) return in.U(&ap.iE);
    if (Is(key, "EDT")) return in.U(&ap.EDT);
    if (Is(key, "cnt_PG_AO")) return in.I(&ap.Data.cnt_PG_AO);
    if (Is(key, "iDev")) return in.U(&ap.Data.iDev);
    if (Is(key, "iAO")) return in.U(&ap.Data.iAO);
    if (Is(key, "Txt")) return in.Wide(ap.Txt, TREE_TXT_LEN);
    return in.Skip();
  });
  return ok && pList->AddKeepId(&ap, sizeof ap);
}

// An access object; its "AP" array is read once the object is in the tree, so that the
// points go straight into its list.
bool ReadAO(JsonIn& in) {
  T_ELEM_AO ao;
  DWORD indAP = 0;  // 0: not given
  const char* apAt = nullptr;
  bool ok = in.Object([&](const char* key) {
    if (Is(key, "iE")) return in.U(&ao.iE);
    if (Is(key, "EDT")) return in.U(&ao.EDT);
    if (Is(key, "iParent")) return in.I(&ao.iParent);
    if (Is(key, "cnt_PG")) return in.I(&ao.cnt_PG);
    if (Is(key, "Ind_AP")) return in.U(&indAP);
    if (Is(key, "Txt")) return in.Wide(ao.Txt, TREE_TXT_LEN);
    if (Is(key, "AP")) apAt = in.cur();
    return in.Skip();
  });
  if (!ok) return false;
  auto* pAO = static_cast<T_ELEM_AO*>(AO_Tree.AddKeepId(&ao, sizeof ao));
  if (!pAO) return false;
  pAO->list_AP.Init();
  if (apAt) {
    const char* after = in.cur();
    in.cur() = apAt;
    if (!in.Array([&](int) { return ReadAP(in, &pAO->list_AP); })) return false;
    in.cur() = after;
  }
  if (indAP) pAO->list_AP.SetNextId(indAP);
  return true;
}

// The members of one file: "_format" (before the array), "DevType" when `devType` is
// given, "Ind", the array of elements read by `item`; anything else is skipped.
template <class F>
bool ReadDoc(const char* text, const char* tag, const char* devType, const char* arrayKey, DWORD* ind,
             F&& item) {
  JsonIn in(Json_SkipBom(text));
  bool tagSeen = false;
  *ind = 0;
  bool ok = in.Object([&](const char* key) {
    if (Is(key, "_format")) {
      tagSeen = in.Scalar() == 1 && std::strcmp(in.Value(), tag) == 0;
      return tagSeen;
    }
    if (devType && Is(key, "DevType")) return in.Scalar() == 1 && std::strcmp(in.Value(), devType) == 0;
    if (Is(key, "Ind")) return in.U(ind);
    if (Is(key, arrayKey)) return tagSeen && in.Array([&](int) { return in.AtObject() && item(in); });
    return in.Skip();
  });
  return ok && tagSeen;
}

// Reads one file into its list: 0 without a (non-empty, not too large) file, the list
// untouched; otherwise the list is rebuilt, or emptied and -1 when the file is bad.
template <class F>
int LoadJsonFile(int iFile, std::size_t limit, C_LIST* pList, F&& parse) {
  const char* name = DataFileNames_Json[iFile];
  char path[DATA_FILE_PATH_SIZE];
  if (!DataFilePath(path, sizeof path, name)) return -1;
  char* text = Json_ReadFile(path, limit);
  if (!text) return 0;
  pList->Clear();
  DWORD ind = 0;
  bool ok = parse(text, &ind);
  std::free(text);
  if (!ok) {
    pList->Clear();
    LOG_MSSG("%s: не разобрался", name);
    return -1;
  }
  // "Ind" wins over the ids read; without it the list keeps the next id above them, so
  // that a new element never takes the id of one read.
  if (ind) pList->SetNextId(ind);
  return 1;
}

// ---- hooks of LoadDataFile ---------------------------------------------------------------

DWORD DatTypeOf(int iFile) {
  if (iFile == HW_DATA_FILE_HW_COM) return DEV_TYPE_COM_PORT;
  const T_DEV_LIST_DESC* d = GetDevListDesc(iFile);
  return d ? d->DevType : DEV_TYPE_UNDEFINED;
}

bool OnLoadDevDat(std::FILE* pF, int iFile, C_LIST* pList) {
  return static_cast<DEV_LIST*>(pList)->LoadDat(pF, DatTypeOf(iFile));
}

bool OnSaveDevJson(int iFile, C_LIST* pList) { return SaveHW_Json(iFile, static_cast<DEV_LIST*>(pList)); }

int OnLoadDevJson(int iFile, C_LIST* pList) {
  auto* list = static_cast<DEV_LIST*>(pList);
  return iFile == HW_DATA_FILE_HW_COM ? LoadComList_Json(list) : LoadDevList_Json(GetDevListDesc(iFile), list);
}

}  // namespace

const T_DEV_LIST_DESC* GetDevListDesc(int iFile) {
  for (const T_DEV_LIST_DESC& d : DevListDesc)
    if (d.iFile == iFile) return &d;
  return nullptr;
}

int LoadDevListFile(int iFile, DEV_LIST* pList) {
  if (!pList || DatTypeOf(iFile) == DEV_TYPE_UNDEFINED) return -1;
  return LoadDataFile(iFile, OnLoadDevDat, OnSaveDevJson, OnLoadDevJson, pList);
}

int LoadAO_Json() {
  int r = LoadJsonFile(HW_DATA_FILE_HW_AO, JSON_LIMIT_AO, &AO_Tree, [](const char* text, DWORD* ind) {
    return ReadDoc(text, TAG_AO, nullptr, "AO", ind, [](JsonIn& in) { return ReadAO(in); });
  });
  if (r > 0) AO_Tree.Link();
  return r;
}

int LoadComList_Json(DEV_LIST* pList) {
  if (!pList) return -1;
  return LoadJsonFile(HW_DATA_FILE_HW_COM, JSON_LIMIT_HW, pList, [&](const char* text, DWORD* ind) {
    return ReadDoc(text, TAG_COM, nullptr, "Port", ind, [&](JsonIn& in) { return ReadCom(in, pList); });
  });
}

int LoadDevList_Json(const T_DEV_LIST_DESC* pDesc, DEV_LIST* pList) {
  if (!pDesc || !pList) return -1;
  return LoadJsonFile(pDesc->iFile, JSON_LIMIT_HW, pList, [&](const char* text, DWORD* ind) {
    return ReadDoc(text, TAG_DEV, DevTypeTxt[pDesc->DevType], "Dev", ind,
                   [&](JsonIn& in) { return ReadDev(in, pDesc, pList); });
  });
}

bool SaveHW_Json(int iFile, DEV_LIST* pList) {
  if (!pList) return false;
  if (iFile == HW_DATA_FILE_HW_COM) return SaveComList_Json(pList);
  const T_DEV_LIST_DESC* d = GetDevListDesc(iFile);
  return d && SaveDevList_Json(d, pList);
}

bool SaveAO_Json() {
  const char* name = DataFileNames_Json[HW_DATA_FILE_HW_AO];
  if (!RecordsFit(&AO_Tree, sizeof(T_ELEM_AO), name)) return false;
  for (LIST_ELEM* p = AO_Tree.GetFirst(); p; p = p->pNE)
    if (!RecordsFit(&static_cast<T_ELEM_AO*>(p)->list_AP, sizeof(T_ELEM_AP_DEV), name)) return false;
  return WriteDataFile(name, [](JsonOut& out) { WriteAO(out); });
}

bool SaveComList_Json(DEV_LIST* pList) {
  const char* name = DataFileNames_Json[HW_DATA_FILE_HW_COM];
  if (!pList || !RecordsFit(pList, sizeof(T_ELEM_COM), name)) return false;
  return WriteDataFile(name, [&](JsonOut& out) { WriteCom(out, pList); });
}

bool SaveDevList_Json(const T_DEV_LIST_DESC* pDesc, DEV_LIST* pList) {
  if (!pDesc || !pList) return false;
  const char* name = DataFileNames_Json[pDesc->iFile];
  if (!RecordsFit(pList, pDesc->RecSize, name)) return false;
  return WriteDataFile(name, [&](JsonOut& out) { WriteDevList(out, pDesc, pList); });
}
