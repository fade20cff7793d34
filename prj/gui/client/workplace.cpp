// The workplace settings file (see workplace.h).
#include "prj/gui/client/workplace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/atomic_file.h"
#include "prj/data/funct.h"
#include "prj/funct/log.h"

namespace {

constexpr char kRel[] = "Client/workplace.json";
constexpr char kFormat[] = "vestral-workplace-1";

bool Ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// End of a string value starting at its opening quote v, or npos when the text ends first.
std::size_t StringEnd(const std::string& s, std::size_t v) {
  for (std::size_t i = v + 1; i < s.size();) {
    // A backslash takes the next character with it, so an escaped quote does not close the value.
    // If the text ends right after the backslash, i passes the size and the loop ends with npos.
    if (s[i] == '\\') {
      i += 2;
      continue;
    }
    if (s[i] == '"') return i + 1;
    ++i;
  }
  return std::string::npos;
}

// End of a nested object or array starting at v (kept as its raw text), or npos.
std::size_t NestedEnd(const std::string& s, std::size_t v) {
  // One counter serves braces and brackets alike. For {"a":[1,2]} it runs 1, 2, 1, 0 and the index
  // after the last brace is returned. Strings are jumped over through StringEnd, so a bracket
  // inside a quoted text does not change the depth.
  int depth = 0;
  for (std::size_t i = v; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      const std::size_t e = StringEnd(s, i);
      if (e == std::string::npos) return e;
      i = e;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return std::string::npos;
}

}  // namespace

// The two parts are joined as they stand, so WorkDir has to end with its own separator.
std::string WP_Path() { return std::string(WorkDir, static_cast<std::size_t>(WorkDir_len)) + kRel; }

// This is a search for quoted names followed by a colon, not a full JSON parse: the outer braces
// are not checked. {"a": true, "b": 5} gives ("a", "true") and ("b", "5").
WP_PAIRS WP_Scan(const std::string& S, bool* whole) {
  WP_PAIRS out;
  bool complete = true;
  std::size_t P = 0;
  for (;;) {
    const std::size_t q1 = S.find('"', P);
    if (q1 == std::string::npos) break;
    const std::size_t q2 = S.find('"', q1 + 1);
    if (q2 == std::string::npos) {
      complete = false;
      break;
    }
    std::size_t c = q2 + 1;
    while (c < S.size() && Ws(S[c])) ++c;
    // A quoted text without a colon after it is not a key; the search goes on behind its closing
    // quote.
    if (c >= S.size() || S[c] != ':') {
      P = q2 + 1;
      continue;
    }
    std::size_t V = c + 1;
    while (V < S.size() && Ws(S[V])) ++V;
    if (V >= S.size()) {
      complete = false;
      break;
    }
    std::size_t end;
    if (S[V] == '"' || S[V] == '{' || S[V] == '[') {
      end = S[V] == '"' ? StringEnd(S, V) : NestedEnd(S, V);
      if (end == std::string::npos) {
        complete = false;
        break;
      }
    } else {
      // A bare value runs to a comma, a closing brace or the line's end, and the blanks before
      // that are cut. One that ends with the text itself is accepted and does not clear
      // `complete`.
      end = S.find_first_of(",}\r\n", V);
      if (end == std::string::npos) end = S.size();
      while (end > V && (S[end - 1] == ' ' || S[end - 1] == '\t')) --end;
    }
    out.emplace_back(S.substr(q1 + 1, q2 - q1 - 1), S.substr(V, end - V));
    // Going on behind the value keeps the names inside a nested object from being taken for keys
    // of the file.
    P = end;
  }
  if (whole) *whole = complete;
  return out;
}

namespace {

bool ReadAll(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  std::fclose(f);
  return true;
}

}  // namespace

WP_PAIRS WP_Load(bool* whole) {
  // A missing file counts as whole, so WP_SetBool makes no .bad copy for it.
  if (whole) *whole = true;
  std::string text;
  if (!ReadAll(WP_Path(), &text)) return {};
  return WP_Scan(text, whole);
}

// The first pair of the key decides, even when duplicates follow. The raw text is compared, so a
// quoted "true" is logged as neither value and gives the default.
bool WP_GetBool(const char* key, bool def) {
  for (const auto& [k, v] : WP_Load()) {
    if (k != key) continue;
    if (v == "true") return true;
    if (v == "false") return false;
    LOG_MSSG("Workplace. %s: «%s» - не true и не false, действует умолчание", key, v.c_str());
    return def;
  }
  return def;
}

std::string WP_Text(const WP_PAIRS& pairs) {
  std::string t = std::string("{\r\n  \"_format\": \"") + kFormat + "\"";
  for (const auto& [k, v] : pairs) {
    // The tag has already been written at the top; passing the loaded one through would double it.
    if (k == "_format") continue;
    t += ",\r\n  \"" + k + "\": " + v;
  }
  return t + "\r\n}\r\n";
}

bool WP_Write(const WP_PAIRS& pairs) {
  const std::string text = WP_Text(pairs);
  // Written whole through a new file that takes the old one's name: a crash leaves one or
  // the other, never a truncated file.
  if (!WriteFileAtomic(WP_Path(), text.data(), text.size())) {
    LOG_ERRNO(kRel);
    LOG_MSSG("Workplace. Не записан %s", kRel);
    return false;
  }
  return true;
}

bool WP_SetBool(const char* key, bool value) {
  bool whole = true;
  WP_PAIRS pairs = WP_Load(&whole);
  if (!whole) {
    // What the scan could not read stays in a copy beside the new file.
    std::string text;
    const std::string bad = WP_Path() + ".bad";
    if (ReadAll(WP_Path(), &text) && WriteFileAtomic(bad, text.data(), text.size()))
      LOG_MSSG("Workplace. %s прочитан не целиком, прежний файл сохранён как %s", kRel, bad.c_str());
  }
  bool found = false;
  // All duplicates are changed, so the first one, which WP_GetBool reads, cannot keep an old
  // value. Pairs of other keys go back with their raw text.
  for (auto& [k, v] : pairs)
    if (k == key) {
      v = value ? "true" : "false";
      found = true;
    }
  if (!found) pairs.emplace_back(key, value ? "true" : "false");
  return WP_Write(pairs);
}
