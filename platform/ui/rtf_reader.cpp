// The RTF subset reader (see rtf_reader.h).
#include "platform/ui/rtf_reader.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/codepage.h"

namespace ui {
namespace {

// The characters of bytes 0x80..0xFF in a code page ('?' where it has none).
std::array<char16_t, 128> HighHalf(int codePage) {
  std::array<char16_t, 128> t{};
  t.fill(u'?');
  // A zero or negative page is treated as 1251, which is also the fallback when iconv does not
  // know the page.
  if (codePage == 1251 || codePage <= 0) {
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char c = static_cast<char>(b);
      const std::u16string u = Utf16FromCp1251(std::string_view(&c, 1));
      if (u.size() == 1) t[b - 0x80] = u[0];
    }
    return t;
  }
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  // Recurses once at most, since 1251 takes the branch above.
  if (cd == reinterpret_cast<iconv_t>(-1)) return HighHalf(1251);
  for (int b = 0x80; b <= 0xFF; ++b) {
    char in = static_cast<char>(b);
    char out[8] = {};
    char* pin = &in;
    char* pout = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    // Resets the converter, so a byte that failed cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a byte that yields exactly one UTF-16 unit is taken; a lead byte of a double-byte page
    // fails alone and stays '?'. The low byte comes first: 0x10 0x04 is U+0410.
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<std::size_t>(-1) && sizeof out - outLeft == 2)
      t[b - 0x80] =
          static_cast<char16_t>(static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8));
  }
  iconv_close(cd);
  return t;
}

enum class Dest { Text, FontTable, ColorTable, Skip };

// What '{' saves and '}' restores. Anything that must outlive its group, such as the font and
// colour tables, belongs in Reader instead.
struct GroupState {
  RTF_CHAR_FORMAT chr;
  RTF_PARAGRAPH para;  // the paragraph properties (no runs)
  Dest dest = Dest::Text;
  int uc = 1;
  int font = -1;  // the \f index in effect; -1: the \deff font
};

struct FONT {
  int index;
  std::u16string name;
};

// A single-pass parser: Run walks the bytes, Control splits off control words and symbols, Word
// applies them to st_, and Byte and Char send text to the current destination. Runs gather in cur_
// until EndParagraph moves them into the document.
class Reader {
 public:
  explicit Reader(RTF_DOCUMENT* doc) : doc_(doc) {}

  void Run(std::string_view s) {
    high_ = HighHalf(1251);
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
      const char c = s[i];
      if (c == '{') {
        skip_ = 0;
        // st_ itself is left as it is, so the inner group inherits the outer formatting.
        stack_.push_back(st_);
        ++i;
      } else if (c == '}') {
        skip_ = 0;
        EndGroup();
        ++i;
      } else if (c == '\\') {
        i = Control(s, i + 1);
      } else if (c == '\r' || c == '\n') {
        // Raw line breaks only lay out the source; \par and \line make the visible ones.
        ++i;
      } else {
        Byte(static_cast<unsigned char>(c));
        ++i;
      }
    }
    EndParagraph(false);
  }

 private:
  void EndGroup() {
    // A last font name may lack its ';'. It must be stored before the state is restored, because
    // EndFont reads the index from st_.
    if (st_.dest == Dest::FontTable && !fontName_.empty()) EndFont();
    // A surplus '}' has nothing to restore and is ignored.
    if (stack_.empty()) return;
    st_ = stack_.back();
    stack_.pop_back();
  }

  // One text byte (or the byte of \'hh) in the current destination.
  void Byte(unsigned char b) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Char(b < 0x80 ? static_cast<char16_t>(b) : high_[b - 0x80]);
  }

  void Char(char16_t ch) {
    switch (st_.dest) {
      case Dest::Skip: return;
      case Dest::FontTable:
        if (ch == u';') EndFont();
        else fontName_ += ch;
        return;
      case Dest::ColorTable:
        if (ch == u';') {
          // Each ';' closes an entry, even an empty one. In ";\red255\green0\blue0;" entry 0 has
          // no colour and entry 1 is red, so \cf1 means red.
          colors_.push_back({hasRgb_, RGB(red_, green_, blue_)});
          red_ = green_ = blue_ = 0;
          hasRgb_ = false;
        }
        return;
      case Dest::Text: break;
    }
    RTF_CHAR_FORMAT f = st_.chr;
    f.face = FaceOf(st_.font >= 0 ? st_.font : deff_);
    // The properties in effect at the text, for a last paragraph without \par (its group
    // may have closed before the document ends).
    lastPara_ = st_.para;
    // A new run starts only when the format really differs, so repeated control words do not split
    // the text.
    if (cur_.runs.empty() || !(cur_.runs.back().format == f)) cur_.runs.push_back({{}, f});
    cur_.runs.back().text += ch;
    hasText_ = true;
  }

  void EndFont() {
    fonts_.push_back({st_.font, fontName_});
    fontName_.clear();
  }

  void EndParagraph(bool byPar) {
    // \par always yields a paragraph, so "a\par\par b" gives "a", an empty one and "b". At the end
    // of input, nothing is added when no text is pending.
    if (!byPar && !hasText_ && cur_.runs.empty()) return;
    RTF_PARAGRAPH p = byPar ? st_.para : lastPara_;
    p.runs = std::move(cur_.runs);
    doc_->paragraphs.push_back(std::move(p));
    cur_ = RTF_PARAGRAPH{};
    hasText_ = false;
  }

  std::u16string FaceOf(int index) const {
    for (const FONT& f : fonts_)
      if (f.index == index) {
        std::u16string name = f.name;
        while (!name.empty() && name.back() == u' ') name.pop_back();
        while (!name.empty() && name.front() == u' ') name.erase(0, 1);
        return name;
      }
    // An index not in the table gives an empty face, which the display replaces with its base
    // font.
    return {};
  }

  // After a backslash: a control word, a control symbol or \'hh; the position after it.
  std::size_t Control(std::string_view s, std::size_t i) {
    const std::size_t n = s.size();
    if (i >= n) return i;
    const char c = s[i];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      std::size_t j = i;
      while (j < n && j - i < 32 && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      const std::string word(s.substr(i, j - i));
      bool hasParam = false;
      long param = 0;
      // In "\fi-360 Text" the word is "fi", the parameter -360, and the text starts at "T". A '-'
      // without digits is no parameter and stays in the text.
      if (j < n && (s[j] == '-' || std::isdigit(static_cast<unsigned char>(s[j])))) {
        std::size_t k = j + (s[j] == '-' ? 1 : 0);
        std::size_t d = k;
        while (d < n && d - k < 10 && std::isdigit(static_cast<unsigned char>(s[d]))) ++d;
        if (d > k) {
          param = std::strtol(std::string(s.substr(k, d - k)).c_str(), nullptr, 10);
          if (s[j] == '-') param = -param;
          hasParam = true;
          j = d;
        }
      }
      if (j < n && s[j] == ' ') ++j;  // the delimiter belongs to the word
      Word(word, hasParam, param);
      return j;
    }
    if (c == '\'') {
      if (i + 2 < n) {
        const std::string hex(s.substr(i + 1, 2));
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        if (hex.size() == 2 && end == hex.c_str() + 2) {
          // Going through Byte makes the escape count as one character when skipping. In CP1251,
          // \'cf becomes U+041F.
          Byte(static_cast<unsigned char>(v));
          return i + 3;
        }
      }
      // Without two valid hex digits only the escape mark is dropped, and what follows is read as
      // ordinary text.
      return i + 1;
    }
    // A control symbol counts as one fallback character, but \* must still take effect or its
    // group would show up as text.
    if (skip_ > 0 && c != '*') {
      --skip_;
      return i + 1;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}': Char(static_cast<char16_t>(c)); break;
      case '~': Char(u'\u00A0'); break;
      case '_': Char(u'\u2011'); break;
      case '-': break;  // an optional hyphen
      // Drops the rest of the group, including the control word that follows; the closing brace
      // restores the old destination.
      case '*': st_.dest = Dest::Skip; break;
      case '\r':
      case '\n':
        // A backslash before a line break means the same as \par.
        if (st_.dest == Dest::Text) EndParagraph(true);
        break;
      default: break;
    }
    return i + 1;
  }

  void Word(const std::string& w, bool hasParam, long p) {
    if (w == "u" && hasParam) {
      if (skip_ > 0) --skip_;
      long v = p;
      // The parameter is a signed 16-bit number: -3913 becomes 61623, U+F0B7.
      if (v < 0) v += 65536;
      Char(static_cast<char16_t>(v & 0xFFFF));
      skip_ = st_.uc;
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // "\b" and "\b1" switch on, "\b0" switches off.
    const bool on = !hasParam || p != 0;
    if (st_.dest == Dest::FontTable) {
      // Inside the font table \f names the entry being defined; EndFont pairs it with the name.
      if (w == "f") st_.font = static_cast<int>(p);
      return;
    }
    if (st_.dest == Dest::ColorTable) {
      if (w == "red") red_ = static_cast<BYTE>(p);
      else if (w == "green") green_ = static_cast<BYTE>(p);
      else if (w == "blue") blue_ = static_cast<BYTE>(p);
      else return;
      // Tells an explicit black from an entry with no components.
      hasRgb_ = true;
      return;
    }
    if (st_.dest == Dest::Skip) return;
    if (w == "par") EndParagraph(true);
    else if (w == "line") Char(u'\n');
    else if (w == "tab") Char(u'\t');
    else if (w == "b") st_.chr.bold = on;
    else if (w == "i") st_.chr.italic = on;
    else if (w == "ul") st_.chr.underline = on;
    else if (w == "ulnone") st_.chr.underline = false;
    else if (w == "fs") st_.chr.halfPoints = hasParam && p > 0 ? static_cast<int>(p) : 24;
    else if (w == "f") st_.font = static_cast<int>(p);
    else if (w == "cf") SetColor(static_cast<int>(p));
    else if (w == "plain") {
      // Resets character properties only; \pard does the same for the paragraph.
      st_.chr = RTF_CHAR_FORMAT{};
      st_.font = -1;
    } else if (w == "pard") {
      st_.para = RTF_PARAGRAPH{};
    } else if (w == "ql" || w == "qj") {
      // Justified text is shown left aligned.
      st_.para.align = RTF_ALIGN_LEFT;
    } else if (w == "qc") {
      st_.para.align = RTF_ALIGN_CENTER;
    } else if (w == "qr") {
      st_.para.align = RTF_ALIGN_RIGHT;
    } else if (w == "li") {
      st_.para.leftTwips = static_cast<int>(p);
    } else if (w == "fi") {
      st_.para.firstTwips = static_cast<int>(p);
    } else if (w == "uc") {
      st_.uc = hasParam && p >= 0 ? static_cast<int>(p) : 1;
    } else if (w == "ansicpg") {
      // Affects only bytes read from here on; earlier text is already converted.
      if (hasParam && p > 0) high_ = HighHalf(static_cast<int>(p));
    } else if (w == "deff") {
      deff_ = static_cast<int>(p);
    } else if (w == "fonttbl") {
      st_.dest = Dest::FontTable;
    } else if (w == "colortbl") {
      st_.dest = Dest::ColorTable;
    } else if (w == "pict" || w == "stylesheet" || w == "info") {
      st_.dest = Dest::Skip;
    }
  }

  void SetColor(int index) {
    // The colour table must be read before \cf uses it. Index 0, an index outside the table or an
    // entry without components leaves the text in the default colour.
    if (index > 0 && static_cast<std::size_t>(index) < colors_.size() && colors_[index].first) {
      st_.chr.hasColor = true;
      st_.chr.color = colors_[index].second;
    } else {
      st_.chr.hasColor = false;
      st_.chr.color = 0;
    }
  }

  // Not owned; paragraphs are appended to it as they end.
  RTF_DOCUMENT* doc_;
  GroupState st_;
  std::vector<GroupState> stack_;
  RTF_PARAGRAPH cur_;
  RTF_PARAGRAPH lastPara_;
  bool hasText_ = false;
  int skip_ = 0;  // characters still to skip after \u
  std::array<char16_t, 128> high_{};
  std::vector<FONT> fonts_;
  std::u16string fontName_;
  std::vector<std::pair<bool, COLORREF>> colors_;
  BYTE red_ = 0, green_ = 0, blue_ = 0;
  bool hasRgb_ = false;
  int deff_ = -1;
};

}  // namespace

// The signature must be at the very start; even a leading space makes the bytes plain text.
bool IsRtfText(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

bool RtfRead(std::string_view bytes, RTF_DOCUMENT* doc) {
  *doc = RTF_DOCUMENT{};
  // The document is already emptied at this point, so a refusal leaves no old content. Past this
  // test the result is true, even when braces do not balance.
  if (!IsRtfText(bytes)) return false;
  Reader(doc).Run(bytes);
  return true;
}

std::u16string RtfPlainText(const RTF_DOCUMENT& doc) {
  std::u16string t;
  for (std::size_t i = 0; i < doc.paragraphs.size(); ++i) {
    // Breaks go between paragraphs, with none after the last; a \line inside a run stays a single
    // '\n'.
    if (i > 0) t += u"\r\n";
    for (const RTF_RUN& r : doc.paragraphs[i].runs) t += r.text;
  }
  return t;
}

}  // namespace ui
