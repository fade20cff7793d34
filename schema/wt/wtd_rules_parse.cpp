// The "vestral-wtd-rules-1" parser: reads the rules text member by member with the JSON
// reader, collects the raw "over" and "calc" entries and the groups, and hands them to the
// checker. The first problem stops the parse with one message; nothing is half-applied.
#include <cstdlib>
#include <set>

#include "prj/funct/json.h"
#include "wtd_rules.h"

namespace {

constexpr std::size_t kKeySize = 64;    // a key longer than 63 bytes does not parse
constexpr std::size_t kStrSize = 2048;  // a string value with its terminator
constexpr std::size_t kIntSize = 64;    // an integer token with its terminator
constexpr std::size_t kMsgMax = 511;    // bytes of a message

std::string Q(const std::string& s) { return "«" + s + "»"; }

// State handed through the readers. Raw "over" and "calc" entries wait here because the members
// may come in any order: a name in "over" may be a group whose "groups" member stands later in the
// text, so names are resolved after the whole object has been read.
struct PARSER {
  WTD_RULES_CTX ctx;
  T_WTD_RULES R;
  std::vector<RAW_OVER> over;
  std::vector<RAW_CALC> calc;
  std::vector<RAW_NAME> emptyLower;  // lower names whose "over" object was empty
  const char* cur = nullptr;

  // Gives false on each call, so a reader can report and leave in one statement. A null `pos`
  // gives a message without a line number.
  bool Fail(const char* pos, const std::string& message) {
    WTD_Rules_Fail(ctx, pos, message);
    return false;
  }
};

// The member step of one object: 1 with the key and its place, 0 when the object ended,
// -1 on failure. `seen` is the object's own set of keys.
int NextKey(PARSER& P, std::set<std::string>& seen, std::string& key, const char*& keyPos) {
  const char* p = Json_SkipWs(P.cur);
  // The comma is stepped over before the place is noted, so a message names the line of the key
  // itself even when the comma ended the line above.
  if (*p == ',') p = Json_SkipWs(p + 1);
  keyPos = p;
  char buff[kKeySize];
  int r = Json_NextKey(p, buff, sizeof(buff));
  if (r < 0) {
    P.Fail(keyPos, "текст не разбирается как json");
    return -1;
  }
  // Stored for an ended object too, so that the reader of the enclosing object goes on from there.
  P.cur = p;
  if (r == 0) return 0;
  key = buff;
  // The set belongs to one object: "name" may stand in many pairs, but twice in the same pair it
  // fails instead of the later value winning.
  if (!seen.insert(key).second) {
    P.Fail(keyPos, "ключ " + Q(key) + " повторяется");
    return -1;
  }
  return 1;
}

// Leaves `cur` just inside the brace, where the caller's NextKey loop has to start.
bool ReadObjectStart(PARSER& P, const std::string& K) {
  const char* p = Json_SkipWs(P.cur);
  if (*p != '{') return P.Fail(p, "у " + Q(K) + " должен быть объект { }");
  P.cur = p + 1;
  return true;
}

bool ReadString(PARSER& P, const std::string& K, std::string& out, const char** valPos = nullptr) {
  const char* p = Json_SkipWs(P.cur);
  // Noted before the read, because `cur` has moved past the value by the time a caller finds its
  // content wrong.
  if (valPos) *valPos = p;
  char buff[kStrSize];
  bool quoted = false;
  const char* next = Json_ReadValue(p, buff, sizeof(buff), &quoted);
  // A value that could not be read and a value without quotes share this message; `out` and `cur`
  // stay as they were.
  if (!next || !quoted) return P.Fail(p, "у " + Q(K) + " должна быть строка в кавычках");
  out = buff;
  P.cur = next;
  return true;
}

bool ReadInt(PARSER& P, const std::string& K, long long& out) {
  const char* p = Json_SkipWs(P.cur);
  char buff[kIntSize];
  bool quoted = false;
  const char* next = Json_ReadValue(p, buff, sizeof(buff), &quoted);
  if (!next || quoted) return P.Fail(p, "у " + Q(K) + " должно быть число");
  char* end = nullptr;
  long long v = std::strtoll(buff, &end, 10);
  // strtoll stops at the first character it cannot use, so the whole token must be consumed: "12"
  // ends at the terminator and passes, "2.5" stops at the point and "true" at its first letter,
  // and both fail.
  if (end == buff || *end) return P.Fail(p, "у " + Q(K) + " должно быть целое число");
  out = v;  // an overflowing token saturates and fails the caller's range check
  P.cur = next;
  return true;
}

// The index found here is the type's number in a group's list, so it holds only for the tag list
// given to this parse.
int TagPos(const std::vector<std::string>& tags, const std::string& tag) {
  for (std::size_t i = 0; i < tags.size(); i++) {
    if (tags[i] == tag) return int(i);
  }
  return -1;
}

bool ReadGroups(PARSER& P) {
  if (!ReadObjectStart(P, "groups")) return false;
  std::set<std::string> seen;
  std::string G;
  const char* gPos;
  for (int r; (r = NextKey(P, seen, G, gPos)) != 0;) {
    if (r < 0) return false;
    // "*" is refused as a whole name, "@" as a first character: "*x" passes, "@x" does not.
    if (G.empty() || G[0] == '@' || G == "*") return P.Fail(gPos, "неверное имя группы " + Q(G));
    const char* p = Json_SkipWs(P.cur);
    if (*p != '[') return P.Fail(p, "у группы " + Q(G) + " должен быть список видов [ ]");
    P.cur = p + 1;
    std::vector<int> types;
    for (;;) {
      // Json_NextItem moves `cur`, so the old place is kept for the message about a broken list.
      const char* at = P.cur;
      int step = Json_NextItem(P.cur);
      if (step < 0) return P.Fail(at, "список группы " + Q(G) + " не разбирается");
      if (step == 0) break;
      const char* elemPos = P.cur;
      std::string tag;
      if (!ReadString(P, G, tag)) return false;
      int t = TagPos(*P.ctx.tags, tag);
      if (t < 0) return P.Fail(elemPos, "нет вида " + Q(tag) + " в справочнике");
      for (int have : types) {
        if (have == t) return P.Fail(elemPos, "вид " + Q(tag) + " повторяется в группе " + Q(G));
      }
      // Indexes keep the order of the text: with tags A, B, C the list ["C", "A"] becomes {2, 0}.
      types.push_back(t);
    }
    // Stored once the list has ended without an error. An empty list is accepted and gives a group
    // without types.
    P.ctx.groups[G] = types;
  }
  return true;
}

// The caller must have set `e.upper` already, since its name goes into the message. Both keys are
// optional: an empty object is a valid pair and leaves `name` and `warn` untouched.
bool ReadPair(PARSER& P, RAW_OVER& e) {
  if (!ReadObjectStart(P, e.upper.name)) return false;
  std::set<std::string> seen;
  std::string key;
  const char* keyPos;
  for (int r; (r = NextKey(P, seen, key, keyPos)) != 0;) {
    if (r < 0) return false;
    if (key == "name") {
      if (!ReadString(P, key, e.name)) return false;
    } else if (key == "warn") {
      if (!ReadString(P, key, e.warn)) return false;
    } else {
      return P.Fail(keyPos, "неизвестный ключ " + Q(key) + ": у пары видов бывают name и warn");
    }
  }
  return true;
}

bool ReadOver(PARSER& P) {
  if (!ReadObjectStart(P, "over")) return false;
  std::set<std::string> seenX;
  std::string X;
  const char* xPos;
  for (int r; (r = NextKey(P, seenX, X, xPos)) != 0;) {
    if (r < 0) return false;
    if (!ReadObjectStart(P, X)) return false;
    // Compared with the size after the inner loop to see whether this lower name added a pair.
    std::size_t before = P.over.size();
    std::set<std::string> seenY;
    std::string Y;
    const char* yPos;
    for (int q; (q = NextKey(P, seenY, Y, yPos)) != 0;) {
      if (q < 0) return false;
      RAW_OVER e;
      // Both names keep their places, so the checks that run after the reading can still name the
      // line. The places point into the caller's text, which must live until the parse ends.
      e.lower = {X, xPos};
      e.upper = {Y, yPos};
      if (!ReadPair(P, e)) return false;
      P.over.push_back(std::move(e));
    }
    // A lower name without pairs leaves no trace in `over`; it is kept apart so that
    // WTD_Rules_Parse still resolves it and a mistyped name fails.
    if (P.over.size() == before) P.emptyLower.push_back({X, xPos});
  }
  return true;
}

bool ReadCalc(PARSER& P) {
  if (!ReadObjectStart(P, "calc")) return false;
  std::set<std::string> seen;
  std::string N;
  const char* nPos;
  for (int r; (r = NextKey(P, seen, N, nPos)) != 0;) {
    if (r < 0) return false;
    std::string v;
    const char* vPos;
    if (!ReadString(P, N, v, &vPos)) return false;
    // WTD_CALC_NONE stands for an unknown word here, so the text has no way to ask for it by name;
    // a type gets it by being left out of "calc".
    std::int32_t way = v == "credit"        ? WTD_CALC_CREDIT
                       : v == "reduce_norm" ? WTD_CALC_REDUCE_NORM
                       : v == "violation"   ? WTD_CALC_VIOLATION
                                            : WTD_CALC_NONE;
    if (way == WTD_CALC_NONE)
      return P.Fail(vPos, "неизвестный способ расчёта " + Q(v) + ": бывают credit, reduce_norm, violation");
    P.calc.push_back({{N, nPos}, way});
  }
  return true;
}

bool ReadCell(PARSER& P) {
  if (!ReadObjectStart(P, "cell")) return false;
  std::set<std::string> seen;
  std::string key;
  const char* keyPos;
  for (int r; (r = NextKey(P, seen, key, keyPos)) != 0;) {
    if (r < 0) return false;
    if (key == "max_codes") {
      long long v = 0;
      if (!ReadInt(P, key, v)) return false;
      // Checked while still 64 bits wide: 4294967297 cut to 32 bits would become 1 and pass.
      if (v < 1 || v > WTD_CELL_MAX_CODES)
        return P.Fail(keyPos, "у «max_codes» допустимо от 1 до " + std::to_string(WTD_CELL_MAX_CODES));
      P.R.CellMaxCodes = std::int32_t(v);
    } else if (key == "join") {
      std::string v;
      if (!ReadString(P, key, v)) return false;
      // size() counts bytes, not characters; a Cyrillic letter in UTF-8 takes two.
      if (v.size() > WTD_CELL_JOIN_MAX) return P.Fail(keyPos, "у «join» не больше 8 байт");
      P.R.CellJoin = v;
    } else {
      return P.Fail(keyPos, "неизвестный ключ " + Q(key) + ": у cell бывают max_codes и join");
    }
  }
  return true;
}

// Without "count" the value set by WTD_Rules_Default stays, which is the timesheet.
bool ReadHrDeviations(PARSER& P) {
  if (!ReadObjectStart(P, "hr_deviations")) return false;
  std::set<std::string> seen;
  std::string key;
  const char* keyPos;
  for (int r; (r = NextKey(P, seen, key, keyPos)) != 0;) {
    if (r < 0) return false;
    if (key != "count") return P.Fail(keyPos, "неизвестный ключ " + Q(key) + ": у отчёта бывает count");
    std::string v;
    if (!ReadString(P, key, v)) return false;
    if (v == "timesheet") {
      P.R.HrTimesheet = true;
    } else if (v == "documents") {
      P.R.HrTimesheet = false;
    } else {
      return P.Fail(keyPos, "у «count» бывает timesheet или documents, а не " + Q(v));
    }
  }
  return true;
}

bool ReadReports(PARSER& P) {
  if (!ReadObjectStart(P, "reports")) return false;
  std::set<std::string> seen;
  std::string key;
  const char* keyPos;
  for (int r; (r = NextKey(P, seen, key, keyPos)) != 0;) {
    if (r < 0) return false;
    if (key != "hr_deviations")
      return P.Fail(keyPos, "неизвестный отчёт " + Q(key) + ": правила бывают у hr_deviations");
    if (!ReadHrDeviations(P)) return false;
  }
  return true;
}

// The top-level object; true when it ended with nothing after it and carried the tag.
bool ReadTop(PARSER& P, const char* text) {
  const char* p = Json_SkipWs(Json_SkipBom(text));
  if (*p != '{') return P.Fail(p, "правила должны быть объектом json { }");
  P.cur = p + 1;
  // The tag may stand anywhere among the members, so its absence is known only after the loop.
  bool format = false;
  std::set<std::string> seen;
  std::string key;
  const char* keyPos;
  for (int r; (r = NextKey(P, seen, key, keyPos)) != 0;) {
    if (r < 0) return false;
    // Carries the result of the nested readers to one test below; they have set the message
    // themselves by then.
    bool ok = true;
    if (key == "_format") {
      std::string v;
      if (!ReadString(P, key, v)) return false;
      if (v != WTD_RULES_FORMAT)
        return P.Fail(keyPos, "метка формата " + Q(v) + ", нужна " + Q(WTD_RULES_FORMAT));
      format = true;
    } else if (key == "groups") {
      ok = ReadGroups(P);
    } else if (key == "over") {
      ok = ReadOver(P);
    } else if (key == "calc") {
      ok = ReadCalc(P);
    } else if (key == "cell") {
      ok = ReadCell(P);
    } else if (key == "reports") {
      ok = ReadReports(P);
    } else if (key == "default") {
      std::string v;
      if (!ReadString(P, key, v)) return false;
      if (v == "shorter") {
        P.R.Default = WTD_DEFAULT_SHORTER;
      } else if (v == "later") {
        P.R.Default = WTD_DEFAULT_LATER;
      } else {
        return P.Fail(keyPos, "у «default» бывает shorter или later, а не " + Q(v));
      }
    } else {
      return P.Fail(keyPos, "неизвестный ключ " + Q(key));
    }
    if (!ok) return false;
  }
  p = Json_SkipWs(P.cur);
  if (*p) return P.Fail(p, "после правил лишний текст");
  // A missing member has no place in the text, hence the null position.
  if (!format) return P.Fail(nullptr, "нет метки формата _format");
  return true;
}

// Cuts a UTF-8 text to at most `max` bytes without splitting a character.
void CutUtf8(std::string& s, std::size_t max) {
  if (s.size() <= max) return;
  // s[n] is the first byte to be dropped. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back to the lead byte. With max 511 and a two-byte character at
  // 510 and 511, n goes to 510 and the whole character is dropped.
  std::size_t n = max;
  while (n > 0 && (BYTE(s[n]) & 0xC0) == 0x80) n--;
  s.resize(n);
}

}  // namespace

void WTD_Rules_Fail(WTD_RULES_CTX& ctx, const char* pos, const std::string& message) {
  std::string m = message;
  CutUtf8(m, kMsgMax);
  if (pos && ctx.text) {
    int line = 1;
    for (const char* p = ctx.text; p < pos && *p; p++) {
      if (*p == '\n') line++;
    }
    m = "строка " + std::to_string(line) + ": " + m;
    // The prefix made the text longer, so it is cut again to keep the total within the limit.
    CutUtf8(m, kMsgMax);
  }
  ctx.err = m;
}

void WTD_Rules_Default(const std::vector<std::string>& tags, T_WTD_RULES& R) {
  std::size_t n = tags.size();
  R.Tags = tags;
  // A flat square table, one cell for each ordered pair of types: 3 tags give 9 cells, all zero.
  R.Over.assign(n * n, 0);
  R.Pairs.clear();
  R.Calc.assign(n, WTD_CALC_NONE);
  R.Default = WTD_DEFAULT_SHORTER;
  R.CellMaxCodes = 2;
  R.CellJoin = "/";
  R.HrTimesheet = true;
}

bool WTD_Rules_Parse(const char* text, const std::vector<std::string>& tags, T_WTD_RULES& out,
                     std::string& err) {
  if (!text) text = "";
  PARSER P;
  P.ctx.text = text;
  P.ctx.tags = &tags;
  // Must come before ReadTop: the readers overwrite just what the text mentions, and the rest
  // keeps these values.
  WTD_Rules_Default(tags, P.R);
  bool ok = ReadTop(P, text);
  // The resolved types are thrown away; what counts is whether the name is known.
  for (std::size_t i = 0; ok && i < P.emptyLower.size(); i++) {
    std::vector<int> types;
    int specificity = 0;
    ok = WTD_Rules_ResolveName(P.ctx, P.emptyLower[i], types, specificity);
  }
  // Each && stops at the first failure, so the message in `ctx.err` is not overwritten by a later
  // check.
  ok = ok && WTD_Rules_CheckOver(P.ctx, P.over, P.R) && WTD_Rules_CheckCalc(P.ctx, P.calc, P.R);
  if (!ok) {
    err = P.ctx.err;
    return false;
  }
  // The single place where `out` changes; after a failure the caller still has its former rules.
  out = std::move(P.R);
  return true;
}

bool WTD_Rules_CheckText(const char* text, const std::vector<std::string>& tags, std::string* err) {
  T_WTD_RULES scratch;
  std::string e;
  bool ok = WTD_Rules_Parse(text, tags, scratch, e);
  // `err` may be null; on success it is emptied, so an old message does not linger.
  if (err) *err = ok ? std::string() : e;
  return ok;
}
