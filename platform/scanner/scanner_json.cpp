// A small JSON reader for the stand-in's setting and script (strict syntax, UTF-8 texts
// kept as they are; \uXXXX escapes outside ASCII are refused, the scripts need none).
#include <cstdlib>
#include <cstring>

#include "platform/scanner/internal.h"

namespace scanner {
namespace {

// Reads one text by recursive descent: ParseJson clears the result and calls Whole, Value picks a
// branch by the first character and calls itself for members and elements, and String and Lit
// consume their tokens. They share the cursor p_, which only moves forward, so a false from any
// step ends the parse and may leave the tree partly filled. The text is not copied and must
// outlive the parser.
class Parser {
 public:
  explicit Parser(const std::string& t) : p_(t.c_str()), end_(t.c_str() + t.size()) {}
  bool Whole(Json* out) {
    if (!Value(out, 0)) return false;
    Ws();
    return p_ == end_;
  }

 private:
  void Ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n')) ++p_;
  }
  bool Lit(const char* s) {
    const std::size_t n = std::strlen(s);
    // The length is checked first so the match stays inside the text; on a mismatch p_ does not
    // move, and Value can try the next literal.
    if (static_cast<std::size_t>(end_ - p_) < n || std::strncmp(p_, s, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool String(std::string* s) {
    if (p_ >= end_ || *p_ != '"') return false;
    ++p_;
    while (p_ < end_ && *p_ != '"') {
      char c = *p_++;
      if (c == '\\') {
        if (p_ >= end_) return false;
        switch (c = *p_++) {
          case 'n': c = '\n'; break;
          case 't': c = '\t'; break;
          case 'r': c = '\r'; break;
          case 'u': {
            if (end_ - p_ < 4) return false;
            // Only 01 to 7F pass, so an escape yields one byte: 0041 becomes 'A'. Zero, which
            // strtol also gives when it finds no digit, is refused.
            const long v = std::strtol(std::string(p_, 4).c_str(), nullptr, 16);
            if (v <= 0 || v > 0x7F) return false;
            c = static_cast<char>(v);
            p_ += 4;
            break;
          }
          case '"': case '\\': case '/': break;
          default: return false;
        }
      }
      s->push_back(c);
    }
    if (p_ >= end_) return false;
    ++p_;
    return true;
  }
  bool Value(Json* v, int depth) {
    // Bounds the recursion and so the stack: the outermost value has depth 0, and 33 nested levels
    // pass.
    if (depth > 32) return false;
    Ws();
    if (p_ >= end_) return false;
    if (*p_ == '{') {
      ++p_;
      v->kind = Json::Obj;
      Ws();
      if (p_ < end_ && *p_ == '}') return ++p_, true;
      for (;;) {
        std::string key;
        Ws();
        if (!String(&key)) return false;
        Ws();
        if (p_ >= end_ || *p_++ != ':') return false;
        if (!Value(&v->obj[key], depth + 1)) return false;
        Ws();
        // After a comma the loop demands another key, so a trailing comma before the brace fails.
        if (p_ < end_ && *p_ == ',') { ++p_; continue; }
        if (p_ < end_ && *p_ == '}') return ++p_, true;
        return false;
      }
    }
    if (*p_ == '[') {
      ++p_;
      v->kind = Json::Arr;
      Ws();
      if (p_ < end_ && *p_ == ']') return ++p_, true;
      for (;;) {
        v->arr.emplace_back();
        if (!Value(&v->arr.back(), depth + 1)) return false;
        Ws();
        if (p_ < end_ && *p_ == ',') { ++p_; continue; }
        if (p_ < end_ && *p_ == ']') return ++p_, true;
        return false;
      }
    }
    if (*p_ == '"') return v->kind = Json::Str, String(&v->str);
    if (Lit("true")) return v->kind = Json::Bool, v->b = true, true;
    if (Lit("false")) return v->kind = Json::Bool, true;
    if (Lit("null")) return true;
    char* e = nullptr;
    // strtod needs a terminated string, so at most 64 characters are copied; p_ then advances by
    // the length strtod used.
    const std::string rest(p_, static_cast<std::size_t>(end_ - p_ < 64 ? end_ - p_ : 64));
    v->num = std::strtod(rest.c_str(), &e);
    if (e == rest.c_str()) return false;
    v->kind = Json::Num;
    p_ += e - rest.c_str();
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool ParseJson(const std::string& text, Json* out) {
  *out = Json{};
  return Parser(text).Whole(out);
}

const Json* Json::Get(const std::string& key) const {
  if (kind != Obj) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &it->second;
}

std::int64_t Json::Int(const std::string& key, std::int64_t dflt) const {
  const Json* v = Get(key);
  // A fraction is cut towards zero (2.9 gives 2); a missing member or one of another kind, such as
  // the string "5", gives the default.
  return v && v->kind == Num ? static_cast<std::int64_t>(v->num) : dflt;
}

std::string Json::Text(const std::string& key, const std::string& dflt) const {
  const Json* v = Get(key);
  return v && v->kind == Str ? v->str : dflt;
}

}  // namespace scanner
