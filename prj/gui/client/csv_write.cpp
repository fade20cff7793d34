// The CSV field writer (see csv_write.h).
#include "prj/gui/client/csv_write.h"

#include <string>
#include <string_view>

#include "platform/base/codepage.h"

namespace {

// Builds one CSV field in memory, trimmed and with its quotes and suffix, and passes it to
// CSV_WriteStr, which converts the text and writes it in a single call.
bool NeedsQuotes(std::u16string_view t) { return t.find_first_of(u"\";\r\n") != std::u16string_view::npos; }

std::u16string_view Trimmed(const WCHAR* text) {
  std::u16string_view t = text ? std::u16string_view(text) : std::u16string_view();
  const std::size_t b = t.find_first_not_of(u' ');
  if (b == std::u16string_view::npos) return {};
  return t.substr(b, t.find_last_not_of(u' ') - b + 1);
}

}  // namespace

bool CSV_WriteField(FILE* f, const WCHAR* text, const WCHAR* suffix) {
  const std::u16string_view t = Trimmed(text);
  const bool quoted = NeedsQuotes(t);
  std::u16string out;
  out.reserve(CSV_FIELD_MAX + 8);
  if (quoted) out += u'"';
  for (char16_t c : t) {
    // Tested before a character is added, so a doubled quote is never split. The closing quote and
    // the suffix follow the loop and are not cut, which keeps a shortened field well formed.
    if (out.size() >= static_cast<std::size_t>(CSV_FIELD_MAX)) break;
    out += c;
    if (c == u'"') out += u'"';
  }
  if (quoted) out += u'"';
  if (suffix) out += suffix;
  if (out.empty()) return true;
  return CSV_WriteStr(f, out.data(), static_cast<int>(out.size()));
}

bool CSV_WriteStr(FILE* f, const WCHAR* text, int len) {
  if (!f || !text) return false;
  const std::u16string_view t = len < 0 ? std::u16string_view(text) : std::u16string_view(text, static_cast<std::size_t>(len));
  const std::string bytes = Cp1251FromUtf16(t);
  // Nothing to write counts as success.
  if (bytes.empty()) return true;
  return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}
