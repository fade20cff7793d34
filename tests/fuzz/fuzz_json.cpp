// Fuzz target of the JSON reader: the input is read as a file would be (through a
// stream with a limit) and walked the way the file readers walk their documents, with
// a field table of every type, descents into objects and arrays, and unknown values
// skipped. Any read past the text or any undefined behaviour is a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "json.h"

namespace {

struct T_ALL {
  std::int32_t i;
  std::uint32_t u;
  COLORREF c;
  char s[8];
  WCHAR w[8];
  BYTE b;
};

const JSON_FIELD Fields[] = {
    {"i", offsetof(T_ALL, i), JSON_FT_INT, 0},   {"u", offsetof(T_ALL, u), JSON_FT_UINT, 0},
    {"c", offsetof(T_ALL, c), JSON_FT_COLOR, 0}, {"s", offsetof(T_ALL, s), JSON_FT_STR, 8},
    {"w", offsetof(T_ALL, w), JSON_FT_WSTR, 8},  {"b", offsetof(T_ALL, b), JSON_FT_BOOL, 0},
};

void WalkObject(const char*& cur, int depth);

void WalkArray(const char*& cur, int depth) {
  for (int n = 0; n < 10000; n++) {
    if (Json_NextItem(cur) != 1) return;
    const char* before = cur;
    if (depth < 16 && Json_Expect(cur, '{')) WalkObject(cur, depth + 1);
    else if (depth < 16 && Json_Expect(cur, '[')) WalkArray(cur, depth + 1);
    else if (const char* next = Json_SkipValue(cur)) cur = next;
    if (cur == before) return;  // a value that consumed nothing: stop as a reader would
  }
}

void WalkObject(const char*& cur, int depth) {
  T_ALL rec{};
  char key[64];
  for (int n = 0; n < 10000; n++) {
    if (Json_NextKey(cur, key, sizeof key) != 1) return;
    const char* before = cur;
    if (key[0] == 'o' && depth < 16 && Json_Expect(cur, '{')) WalkObject(cur, depth + 1);
    else if (key[0] == 'a' && depth < 16 && Json_Expect(cur, '[')) WalkArray(cur, depth + 1);
    else if (!Json_ReadField(key, cur, &rec, Fields, 6) && cur == before) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (!f) return 0;
  char* text = Json_ReadStream(f, 1 << 16);
  std::fclose(f);
  if (!text) return 0;
  const char* cur = Json_SkipBom(text);
  if (Json_Expect(cur, '{')) WalkObject(cur, 0);
  else if (Json_Expect(cur, '[')) WalkArray(cur, 0);
  WCHAR wide[64];
  Json_Utf8ToWide(text, wide, 64);
  char buf[32];
  Json_ReadString(text, buf, sizeof buf);
  COLORREF c;
  Json_ParseColor(text, &c);
  std::free(text);
  return 0;
}
