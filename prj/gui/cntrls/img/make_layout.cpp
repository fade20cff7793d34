// Writes the theme's default layout file (the installation's Client/layout.json): every field
// of the theme with the value the programs take when no file is there, in the form the theme
// reads ("vestral-layout-2"). Run at build time:
//   make_layout <file>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"
#include "prj/gui/cntrls/layout.h"

namespace {

// Serialises the global Layout object as JSON text. main walks LAYOUT_FIELDS, Value reads each
// field out of the record by its offset and type, and Quoted escapes the keys and strings. The
// object is filled by its constructor before main runs, and cLayout::Load is not called here, so
// the pixel lengths go out unhalved.
std::string Quoted(const std::string& utf8) {
  std::string q = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned char>(c));
      q += esc;
    } else {
      q += c;
    }
  }
  return q + "\"";
}

std::string Value(const T_LAYOUT& rec, const JSON_FIELD& f) {
  const char* at = reinterpret_cast<const char*>(&rec) + f.offset;
  char text[32];
  switch (f.type) {
    case JSON_FT_INT: {
      std::int32_t v;
      std::memcpy(&v, at, sizeof v);
      return std::to_string(v);
    }
    case JSON_FT_UINT: {
      std::uint32_t v;
      std::memcpy(&v, at, sizeof v);
      return std::to_string(v);
    }
    case JSON_FT_COLOR: {
      COLORREF c;
      std::memcpy(&c, at, sizeof c);
      // A COLORREF holds red in its lowest byte, so the parts are taken singly: 0x00C89664 becomes
      // "#6496C8".
      std::snprintf(text, sizeof text, "\"#%02X%02X%02X\"", GetRValue(c), GetGValue(c), GetBValue(c));
      return text;
    }
    case JSON_FT_STR: return Quoted(std::string(at, strnlen(at, f.size)));
    case JSON_FT_WSTR: {
      // For this type f.size counts characters, not bytes: 128 means 256 bytes. Without a
      // terminator, find gives npos and the whole array is taken.
      std::u16string w(f.size, u'\0');
      std::memcpy(w.data(), at, f.size * sizeof(WCHAR));
      return Quoted(Utf8FromUtf16(w.substr(0, w.find(u'\0'))));
    }
    case JSON_FT_BOOL: return *at ? "true" : "false";
  }
  return "null";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "use: make_layout <file>\n");
    return 2;
  }
  std::string json = "{\n  \"_format\": \"vestral-layout-2\"";
  for (const JSON_FIELD& f : LAYOUT_FIELDS) json += ",\n  " + Quoted(f.key) + ": " + Value(Layout, f);
  json += "\n}\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  const bool ok = std::fwrite(json.data(), 1, json.size(), out) == json.size();
  // fclose comes first in the condition so that the file is closed even after a short write, and a
  // failed final flush also gives exit code 1.
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
