// The person-list file (see pg_p_import.h).
#include "prj/gui/client/pg_p_import.h"

#include <cstdio>

#include "platform/base/codepage.h"

namespace {

const std::string& HeaderWord() {
  static const std::string w = Cp1251FromUtf8("Фамилия");
  return w;
}
std::string A(const char* utf8) { return Cp1251FromUtf8(utf8); }

bool IsBoundary(char c) { return c == ';' || c == '\t'; }
bool IsSkipped(char c) { return static_cast<unsigned char>(c) <= 32; }
// Never stored: a zero byte would end the text, the others are no part of a name.
bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 32 && c != '\t') || u == 127;
}

// The card field: digits only, within 32 bits unsigned.
bool CardValue(const std::string& f, std::uint32_t* v) {
  std::uint64_t n = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > 0xFFFFFFFFull) return false;
  }
  *v = static_cast<std::uint32_t>(n);
  return true;
}

// The line as the report shows it.
std::string Shown(std::string_view line) {
  std::string r(line);
  for (char& c : r)
    if (IsControl(c)) c = '?';
  return r;
}

// The line's number and its first bytes, "…" marking a line cut short: the report of a
// line of a megabyte is as short as any other.
std::string LinePart(int lineNo, std::string_view line) {
  char num[16];
  std::snprintf(num, sizeof num, "%5i", lineNo);
  std::string r = num;
  r += "   ";
  r += Shown(line.substr(0, IMPORT_REPORT_LINE));
  if (line.size() > IMPORT_REPORT_LINE) r += A("…");
  r += "\r\n \r\n               ";
  return r;
}
std::string NamePart(int lineNo, const std::string& surname) {
  char num[16];
  std::snprintf(num, sizeof num, "%5i", lineNo);
  return std::string(num) + "   " + surname;
}

// A character no list of persons holds: a control character but TAB, CR and LF (the C1
// controls of Unicode included).
bool NotTextChar(char32_t c) {
  return (c < 32 && c != '\t' && c != '\r' && c != '\n') || (c >= 127 && c < 160);
}
// The same for a byte of an 8-bit file, whatever its encoding.
bool NotTextByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u == 0 || NotTextChar(u < 128 ? u : 'a');
}
constexpr unsigned char kCp1251Unused = 0x98;  // the one code Windows-1251 leaves empty

// Where the first byte stands that makes an 8-bit file no text: a control character, a C1
// control in UTF-8, the unused code in Windows-1251; npos when there is none.
std::size_t FirstNotText(std::string_view b, bool utf8) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    const auto u = static_cast<unsigned char>(b[i]);
    if (NotTextByte(b[i])) return i;
    if (utf8 && u == 0xC2 && i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) < 0xA0 &&
        static_cast<unsigned char>(b[i + 1]) >= 0x80)
      return i;
    if (!utf8 && u == kCp1251Unused) return i;
  }
  return std::string_view::npos;
}

// Whether the bytes are UTF-16 (unit 2) or UTF-32 (unit 4) text in that byte order: whole
// units, paired surrogates, no zero and no control character but TAB, CR, LF.
bool WideText(std::string_view b, std::size_t unit, bool be) {
  if (b.empty() || b.size() % unit) return false;
  const auto at = [&](std::size_t i) {
    char32_t c = 0;
    for (std::size_t k = 0; k < unit; ++k) c = c << 8 | static_cast<unsigned char>(b[i + (be ? k : unit - 1 - k)]);
    return c;
  };
  for (std::size_t i = 0; i < b.size(); i += unit) {
    const char32_t c = at(i);
    if (c >= 0xD800 && c < 0xE000) {
      if (unit != 2 || c >= 0xDC00 || i + 2 >= b.size()) return false;
      i += 2;
      const char32_t low = at(i);
      if (low < 0xDC00 || low >= 0xE000) return false;
      continue;
    }
    if (c == 0 || c > 0x10FFFF || NotTextChar(c)) return false;
  }
  return true;
}
IMPORT_ENCODING Wide(bool text) { return text ? IMP_ENC_UTF16 : IMP_ENC_NOT_TEXT; }

bool ValidUtf8(std::string_view b) {
  return b.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, b.data(), static_cast<int>(b.size()), nullptr, 0) > 0;
}
bool HasHighByte(std::string_view b) {
  for (char c : b)
    if (static_cast<unsigned char>(c) > 127) return true;
  return false;
}

}  // namespace

T_IMPORT_LINE ParseImportLine(std::string_view raw, bool first) {
  T_IMPORT_LINE r;
  r.Blank = true;
  std::string clean;
  clean.reserve(raw.size());
  for (char c : raw) {
    if (IsControl(c)) {
      if (r.Dropped.find(c) == std::string::npos) r.Dropped += c;
      continue;
    }
    clean += c;
    if (c != ' ') r.Blank = false;
  }
  const std::string_view s = clean;
  const std::size_t n = s.size();
  std::size_t i = 0;
  int j = 0;
  bool header = false;
  while (true) {
    for (; i < n && (IsBoundary(s[i]) || IsSkipped(s[i])); ++i)
      if (IsBoundary(s[i])) ++j;
    if (i >= n || j >= IMPORT_FIELDS) break;
    if (first && j == 0 && s.find(HeaderWord()) != std::string_view::npos) {
      header = true;
      break;
    }
    std::string text;
    if (s[i] == '"') {
      // Quoted as the export writes it; without its closing quote the field is plain text.
      std::string q;
      std::size_t k = i + 1;
      bool closed = false;
      while (k < n) {
        if (s[k] != '"') {
          q += s[k++];
        } else if (k + 1 < n && s[k + 1] == '"') {
          q += '"';
          k += 2;
        } else {
          closed = true;
          ++k;
          break;
        }
      }
      if (closed) {
        text = std::move(q);
        i = k;
      }
    }
    for (; i < n && s[i] != ';'; ++i) text += s[i];
    const bool longer = text.size() > static_cast<std::size_t>(IMPORT_FIELD_MAX);
    r.Field[j] = text.substr(0, IMPORT_FIELD_MAX);
    if (j < IMP_CARD) r.Cut[j] = longer;
    // A card is never taken from part of its field.
    if (j == IMP_CARD && !text.empty() && (longer || !CardValue(text, &r.Card))) r.CardBad = true;
    ++j;
    if (i >= n) break;
    ++i;  // the ';' that ended the field
  }
  r.Bounds = j;
  if (header) r.Kind = IMP_LINE_HEADER;
  else if (j < 2) r.Kind = IMP_LINE_SHORT;
  else if (r.Field[IMP_SURNAME].empty()) r.Kind = IMP_LINE_NO_SURNAME;
  else if (r.Field[IMP_NAME].empty()) r.Kind = IMP_LINE_NO_NAME;
  else r.Kind = IMP_LINE_PERSONE;
  if (r.CardBad) r.Card = 0;
  return r;
}

IMPORT_ENCODING ImportFileEncoding(std::string_view b) {
  if (b.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return Wide(WideText(b.substr(4), 4, false));
  if (b.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return Wide(WideText(b.substr(4), 4, true));
  if (b.substr(0, 2) == "\xFF\xFE") return Wide(WideText(b.substr(2), 2, false));
  if (b.substr(0, 2) == "\xFE\xFF") return Wide(WideText(b.substr(2), 2, true));
  if (b.substr(0, 3) == "\xEF\xBB\xBF") {
    const std::string_view body = b.substr(3);
    if (!ValidUtf8(body)) return FirstNotText(body, false) != std::string_view::npos ? IMP_ENC_NOT_TEXT : IMP_ENC_MIXED;
    return FirstNotText(body, true) != std::string_view::npos ? IMP_ENC_NOT_TEXT : IMP_ENC_UTF8;
  }
  // Without a mark, UTF-16 shows by the zero bytes of its ASCII characters, line ends
  // included; zero bytes in anything else than wide text make no text.
  if (b.find('\0') != std::string_view::npos)
    return Wide(WideText(b, 2, false) || WideText(b, 2, true) || WideText(b, 4, false) || WideText(b, 4, true));
  if (!HasHighByte(b)) return FirstNotText(b, false) != std::string_view::npos ? IMP_ENC_NOT_TEXT : IMP_ENC_CP1251;
  if (ValidUtf8(b)) return FirstNotText(b, true) != std::string_view::npos ? IMP_ENC_NOT_TEXT : IMP_ENC_UTF8;
  if (FirstNotText(b, false) != std::string_view::npos) return IMP_ENC_NOT_TEXT;
  // Windows-1251 names are never valid UTF-8 (a small letter would have to be followed by
  // two of the bytes 80-BF), so a line that is holds UTF-8 pasted into the file.
  for (std::size_t i = 0; i < b.size();) {
    std::size_t e = i;
    while (e < b.size() && b[e] != '\r' && b[e] != '\n') ++e;
    const std::string_view line = b.substr(i, e - i);
    if (HasHighByte(line) && ValidUtf8(line)) return IMP_ENC_MIXED;
    i = e + 1;
  }
  return IMP_ENC_CP1251;
}

int ImportNotTextLine(std::string_view b) {
  const bool utf8 = ValidUtf8(b);
  const std::size_t at = FirstNotText(b, utf8);
  if (at == std::string_view::npos) return 0;
  int line = 1;
  for (std::size_t i = 0; i < at; ++i)
    if (b[i] == '\n' || (b[i] == '\r' && (i + 1 >= b.size() || b[i + 1] != '\n'))) ++line;
  return line;
}

std::vector<T_IMPORT_SRC_LINE> SplitImportFile(std::string_view b, bool* pUtf8) {
  return SplitImportFile(b, ImportFileEncoding(b), pUtf8);
}

std::vector<T_IMPORT_SRC_LINE> SplitImportFile(std::string_view b, IMPORT_ENCODING enc, bool* pUtf8) {
  const bool utf8 = enc == IMP_ENC_UTF8;
  if (utf8 && b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
  if (pUtf8) *pUtf8 = utf8;
  std::vector<T_IMPORT_SRC_LINE> lines;
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t e = i;
    while (e < b.size() && b[e] != '\r' && b[e] != '\n') ++e;
    T_IMPORT_SRC_LINE l;
    const std::string_view raw = b.substr(i, e - i);
    if (utf8) l.Text = Cp1251FromUtf8(raw, &l.Unmappable);
    else l.Text.assign(raw.data(), raw.size());
    lines.push_back(std::move(l));
    if (e < b.size() && b[e] == '\r' && e + 1 < b.size() && b[e + 1] == '\n') ++e;
    i = e + 1;
  }
  return lines;
}

T_IMPORT_LINE ParseImportSrcLine(const T_IMPORT_SRC_LINE& src, bool first) {
  T_IMPORT_LINE r;
  if (src.Text.size() > static_cast<std::size_t>(IMPORT_LINE_MAX)) {
    r.Kind = IMP_LINE_TOO_LONG;
    return r;
  }
  if (src.Unmappable) {
    r.Kind = IMP_LINE_BAD_CHAR;
    return r;
  }
  return ParseImportLine(src.Text, first);
}

bool ImportLineIsError(const T_IMPORT_LINE& p) {
  return p.Kind != IMP_LINE_PERSONE && p.Kind != IMP_LINE_HEADER && !p.Blank;
}

std::string ImportLineRecord(int lineNo, std::string_view line, const T_IMPORT_LINE& p) {
  const char* reason = nullptr;
  switch (p.Kind) {
    case IMP_LINE_SHORT: reason = "Недостаточно данных"; break;
    case IMP_LINE_NO_SURNAME: reason = "Нет фамилии"; break;
    case IMP_LINE_NO_NAME: reason = "Нет имени"; break;
    case IMP_LINE_TOO_LONG: reason = "Строка длиннее 999 символов"; break;
    case IMP_LINE_BAD_CHAR: reason = "Символ вне кодировки Windows-1251"; break;
    case IMP_LINE_PERSONE: reason = "Недостаточно памяти"; break;  // the list refused the person
    case IMP_LINE_HEADER: return {};
  }
  return LinePart(lineNo, line) + A(reason) + "\r\n";
}

std::string ImportChangeRecords(int lineNo, std::string_view line, const T_IMPORT_LINE& p, int* changes) {
  static const char* const kPart[IMP_CARD] = {"Фамилия", "Имя", "Отчество"};
  std::string out;
  *changes = 0;
  if (!p.Dropped.empty()) {
    std::string codes;
    for (char c : p.Dropped) {
      if (!codes.empty()) codes += ", ";
      codes += std::to_string(static_cast<unsigned char>(c));
    }
    out += LinePart(lineNo, line) + A("Удалены управляющие символы (коды: ") + codes + ")\r\n";
    ++*changes;
  }
  for (int k = 0; k < IMP_CARD; ++k) {
    if (!p.Cut[k]) continue;
    out += LinePart(lineNo, line) + A(kPart[k]) + A(" длиннее 30 символов, сохранено: ") + p.Field[k] + "\r\n";
    ++*changes;
  }
  return out;
}

std::string ImportCardFieldRecord(int lineNo, std::string_view line, const std::string& cardField) {
  return LinePart(lineNo, line) + A("Неправильный номер карты: ") + cardField + "\r\n";
}

std::string ImportDbRecord(int lineNo, const std::string& surname, bool dup) {
  return NamePart(lineNo, surname) + " \r\n               " +
         A(dup ? "Сотрудник с таким именем уже есть в БД " : "Ошибка БД") + "\r\n";
}

std::string ImportNoPZRecord(int lineNo, const std::string& surname, std::uint32_t card) {
  return NamePart(lineNo, surname) + "   " + std::to_string(card) + "\r\n               " +
         A("Карта не привязана. Для группы не определены разрешения прохода") + "\r\n";
}

std::string ImportAddCardRecord(int lineNo, const std::string& surname, std::uint32_t card, const std::string& reason) {
  return NamePart(lineNo, surname) + "   " + std::to_string(card) + "\r\n               " +
         A("Ошибка добавления карты в устройство") + "\r\n" + reason + "\r\n";
}

std::string ImportReportShown(std::string_view report, std::size_t reportSize, const std::string& path) {
  if (reportSize <= IMPORT_REPORT_SHOWN && report.size() == reportSize) return std::string(report);
  std::string_view head = report.substr(0, IMPORT_REPORT_SHOWN);
  const std::size_t end = head.rfind("\r\n");
  head = head.substr(0, end == std::string_view::npos ? 0 : end + 2);
  return std::string(head) + A("\r\n. . .\r\nПоказано начало отчета (") + std::to_string(head.size()) + A(" из ") +
         std::to_string(reportSize) + A(" байт). Отчет целиком: ") + path + "\r\n";
}
