// The overlap rules parser: every malformed text gives its one message with the right line
// and leaves the caller's rule set as it was; valid texts fill every setting; no text,
// however broken, crashes the parser.
#include "wt_test_support.h"

using namespace wttest;

namespace {

// The order fixes the type indexes: VACATION 0, SICK 1, TRIP 2, OFF 3, ABSENT 4. The expected Calc
// lists and Over cells below are written against it.
const std::vector<std::string> kTags = {"VACATION", "SICK", "TRIP", "OFF", "ABSENT"};

// Acceptance gets a text of its own, so an empty result can only mean a refusal without a message.
// Each call uses a fresh rule set, so nothing carries over between texts. The parser receives
// c_str(), so it sees nothing past the first zero byte.
std::string ParseError(const std::string& text) {
  T_WTD_RULES out;
  std::string err;
  if (WTD_Rules_Parse(text.c_str(), kTags, out, err)) return "(accepted)";
  return err;
}

// The one member that every accepted text must contain. It is kept without braces so that cases
// can put other members before or after it.
const char kFmt[] = "\"_format\": \"vestral-wtd-rules-1\"";

TEST(RulesParse, RefusedTextsAndTheirMessages) {
  const std::string F = kFmt;
  // Some rows sit on a limit. "абвгд" has five letters but ten bytes, over the 8 allowed for
  // "join". In "max_codes", 2.5 and 0x3 are refused as not being whole numbers, while a value too
  // large for any integer type gets the range message, the same as 0 or 5.
  struct CASE {
    std::string text;
    std::string err;
  } cases[] = {
      // shape of the text
      {"", "строка 1: правила должны быть объектом json { }"},
      {"   ", "строка 1: правила должны быть объектом json { }"},
      {"\n\n[1]", "строка 3: правила должны быть объектом json { }"},
      {"{}", "нет метки формата _format"},
      {"{ \n\t }", "нет метки формата _format"},
      {"{" + F + "}\n{}", "строка 2: после правил лишний текст"},
      {"{" + F + "} x", "строка 1: после правил лишний текст"},
      {"{" + F, "строка 1: текст не разбирается как json"},
      {"{\n\"_format\" \"vestral-wtd-rules-1\"}", "строка 2: текст не разбирается как json"},
      {"{" + F + ",\n \"" + std::string(70, 'k') + "\": 1}", "строка 2: текст не разбирается как json"},
      {"{" + F + ",\n\"x\": 1,\n\"x\": 2}", "строка 2: неизвестный ключ «x»"},
      {"{" + F + ",\n\"calc\": {},\n\"calc\": {}}", "строка 3: ключ «calc» повторяется"},
      // format tag and default
      {"{\"_format\": \"vestral-wtd-rules-2\"}",
       "строка 1: метка формата «vestral-wtd-rules-2», нужна «vestral-wtd-rules-1»"},
      {"{\"_format\": 1}", "строка 1: у «_format» должна быть строка в кавычках"},
      {"{" + F + ", \"default\": \"sooner\"}",
       "строка 1: у «default» бывает shorter или later, а не «sooner»"},
      {"{" + F + ", \"default\": later}", "строка 1: у «default» должна быть строка в кавычках"},
      // value kinds
      {"{" + F + ", \"over\": []}", "строка 1: у «over» должен быть объект { }"},
      {"{" + F + ", \"over\": {\"SICK\": \"TRIP\"}}", "строка 1: у «SICK» должен быть объект { }"},
      {"{" + F + ", \"over\": {\"SICK\": {\"TRIP\": 1}}}", "строка 1: у «TRIP» должен быть объект { }"},
      // cell
      {"{" + F + ", \"cell\": {\"max_codes\": \"3\"}}", "строка 1: у «max_codes» должно быть число"},
      {"{" + F + ", \"cell\": {\"max_codes\": 2.5}}", "строка 1: у «max_codes» должно быть целое число"},
      {"{" + F + ", \"cell\": {\"max_codes\": 0x3}}", "строка 1: у «max_codes» должно быть целое число"},
      {"{" + F + ", \"cell\": {\"max_codes\": 0}}", "строка 1: у «max_codes» допустимо от 1 до 4"},
      {"{" + F + ", \"cell\": {\"max_codes\": 5}}", "строка 1: у «max_codes» допустимо от 1 до 4"},
      {"{" + F + ", \"cell\": {\"max_codes\": 99999999999999999999}}",
       "строка 1: у «max_codes» допустимо от 1 до 4"},
      {"{" + F + ", \"cell\": {\"join\": \"абвгд\"}}", "строка 1: у «join» не больше 8 байт"},
      {"{" + F + ", \"cell\": {\"rows\": 1}}",
       "строка 1: неизвестный ключ «rows»: у cell бывают max_codes и join"},
      {"{" + F + ", \"cell\": {\"join\": \"+\", \"join\": \"-\"}}", "строка 1: ключ «join» повторяется"},
      // reports
      {"{" + F + ", \"reports\": {\"late\": {}}}",
       "строка 1: неизвестный отчёт «late»: правила бывают у hr_deviations"},
      {"{" + F + ", \"reports\": {\"hr_deviations\": {\"sum\": 1}}}",
       "строка 1: неизвестный ключ «sum»: у отчёта бывает count"},
      {"{" + F + ", \"reports\": {\"hr_deviations\": {\"count\": \"days\"}}}",
       "строка 1: у «count» бывает timesheet или documents, а не «days»"},
      // calc
      {"{" + F + ",\n\"calc\": {\"SICK\":\n \"paid\"}}",
       "строка 3: неизвестный способ расчёта «paid»: бывают credit, reduce_norm, violation"},
      {"{" + F + ", \"calc\": {\"NOPE\": \"credit\"}}", "строка 1: нет вида «NOPE» в справочнике"},
      // groups
      {"{" + F + ", \"groups\": {\"*\": []}}", "строка 1: неверное имя группы «*»"},
      {"{" + F + ", \"groups\": {\"@leave\": []}}", "строка 1: неверное имя группы «@leave»"},
      {"{" + F + ", \"groups\": {\"\": []}}", "строка 1: неверное имя группы «»"},
      {"{" + F + ", \"groups\": {\"leave\": {}}}", "строка 1: у группы «leave» должен быть список видов [ ]"},
      {"{" + F + ", \"groups\": {\"leave\": [\"SICK\"", "строка 1: список группы «leave» не разбирается"},
      {"{" + F + ",\n\"groups\": {\"leave\": [\"SICK\",\n\"NOPE\"]}}",
       "строка 3: нет вида «NOPE» в справочнике"},
      {"{" + F + ", \"groups\": {\"leave\": [\"SICK\", \"SICK\"]}}",
       "строка 1: вид «SICK» повторяется в группе «leave»"},
      {"{" + F + ", \"groups\": {\"leave\": [1]}}", "строка 1: у «leave» должна быть строка в кавычках"},
      // over
      {"{" + F + ", \"over\": {\"SICK\": {\"TRIP\": {\"note\": \"x\"}}}}",
       "строка 1: неизвестный ключ «note»: у пары видов бывают name и warn"},
      {"{" + F + ", \"over\": {\"SICK\": {\"TRIP\": {\"warn\": 5}}}}",
       "строка 1: у «warn» должна быть строка в кавычках"},
      // an empty lower object is still resolved
      {"{" + F + ",\n\"over\": {\n\"NOPE\": {}}}", "строка 3: нет вида «NOPE» в справочнике"},
      {"{" + F + ", \"over\": {\"@none\": {}}}", "строка 1: нет группы «@none»"},
  };
  for (const CASE& c : cases) EXPECT_EQ(ParseError(c.text), c.err) << c.text;
}

// Covers what the parser tolerates: a byte order mark, the format tag in any position, a comma
// after the last member, an empty join or group, a lower type with nothing over it, and a group
// used before it is defined. The last one means that group names cannot be resolved while "over"
// is being read.
TEST(RulesParse, AcceptedShapes) {
  const std::string F = kFmt;
  const std::string accepted[] = {
      "\xEF\xBB\xBF{" + F + "}",
      "{\"default\": \"later\", " + F + "}",
      "{" + F + ", \"cell\": {\"join\": \"аб\"}}",  // 4 bytes
      "{" + F + ", \"cell\": {\"join\": \"\"}}",
      "{" + F + ", \"groups\": {\"empty\": []}}",
      "{" + F + ", \"over\": {\"@leave\": {\"SICK\": {}}}, \"groups\": {\"leave\": [\"VACATION\"]}}",
      "{" + F + ", \"over\": {\"VACATION\": {}}}",
      "{" + F + ",}",
      "{\n  \"_format\": \"vestral-wtd-rules-1\",\n  \"default\": \"shorter\"\n}\n",  // the seeded text
  };
  for (const std::string& t : accepted) EXPECT_EQ(ParseError(t), "(accepted)") << t;
}

// The text uses groups, stars and every section at once, and gives the scalar settings values
// other than the defaults checked in DefaultSet, so a setting that is skipped shows up as a
// difference.
TEST(RulesParse, ValidTextFillsEverySetting) {
  const char* text =
      "{\n"
      "  \"_format\": \"vestral-wtd-rules-1\",\n"
      "  \"groups\": {\"leave\": [\"VACATION\", \"OFF\"]},\n"
      "  \"over\": {\n"
      "    \"@leave\": {\"SICK\": {\"name\": \"б/л\", \"warn\": \"Больничный перекрывает отпуск\"}},\n"
      "    \"TRIP\": {\"OFF\": {}}\n"
      "  },\n"
      "  \"default\": \"later\",\n"
      "  \"calc\": {\"*\": \"violation\", \"TRIP\": \"credit\", \"@leave\": \"reduce_norm\"},\n"
      "  \"cell\": {\"max_codes\": 3, \"join\": \"+\"},\n"
      "  \"reports\": {\"hr_deviations\": {\"count\": \"documents\"}}\n"
      "}\n";
  T_WTD_RULES R;
  // A successful parse must not write to err, unlike WTD_Rules_CheckText, which clears it.
  std::string err = "untouched";
  ASSERT_TRUE(WTD_Rules_Parse(text, kTags, R, err)) << err;
  EXPECT_EQ(err, "untouched");
  const int n = 5;
  EXPECT_EQ(R.Tags, kTags);
  // Five tags give 5 * 5 cells. The check must stop the test on failure, since the loops below
  // index the table directly.
  ASSERT_EQ(R.Over.size(), 25u);
  // Gathers (lower, upper) pairs from cells numbered lower * n + upper; SICK over OFF is cell 3 *
  // 5 + 1 = 16.
  std::vector<std::pair<int, int>> set;
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      if (R.Over[std::size_t(x * n + y)]) set.push_back({x, y});
  // SICK (1) over VACATION (0) and OFF (3); OFF (3) over TRIP (2).
  EXPECT_EQ(set, (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {3, 1}}));
  // The rule for @leave spreads its texts to both members, giving cells 1 and 16. TRIP under OFF
  // has an empty object, so it sets precedence but adds no entry here.
  ASSERT_EQ(R.Pairs.size(), 2u);
  EXPECT_EQ(R.Pairs.at(0 * n + 1).name, "б/л");
  EXPECT_EQ(R.Pairs.at(3 * n + 1).warn, "Больничный перекрывает отпуск");
  // The star gives 3 to all five types, @leave then puts 2 on VACATION and OFF, and TRIP's own
  // entry puts 1 there, leaving 3 for SICK and ABSENT.
  EXPECT_EQ(R.Calc, (std::vector<std::int32_t>{2, 3, 1, 2, 3}));
  EXPECT_EQ(R.Default, WTD_DEFAULT_LATER);
  EXPECT_EQ(R.CellMaxCodes, 3);
  EXPECT_EQ(R.CellJoin, "+");
  EXPECT_FALSE(R.HrTimesheet);
}

TEST(RulesParse, DefaultSet) {
  T_WTD_RULES R;
  // These leftovers are put in on purpose: WTD_Rules_Default has to reset a set that was already
  // in use, not just fill a new one.
  R.CellJoin = "x";
  R.Pairs[1] = {"a", "b"};
  WTD_Rules_Default(kTags, R);
  EXPECT_EQ(R.Tags, kTags);
  EXPECT_EQ(R.Over, std::vector<BYTE>(25, 0));
  EXPECT_TRUE(R.Pairs.empty());
  EXPECT_EQ(R.Calc, std::vector<std::int32_t>(5, 0));
  EXPECT_EQ(R.Default, WTD_DEFAULT_SHORTER);
  EXPECT_EQ(R.CellMaxCodes, 2);
  EXPECT_EQ(R.CellJoin, "/");
  EXPECT_TRUE(R.HrTimesheet);
}

// The caller's set stays in force after a rejected text.
TEST(RulesParse, RejectedTextLeavesTheRuleSetUnchanged) {
  T_WTD_RULES R;
  std::string err;
  ASSERT_TRUE(WTD_Rules_Parse(
      RulesText("\"default\": \"later\", \"over\": {\"VACATION\": {\"SICK\": {}}}").c_str(), kTags, R, err));
  // The copy is taken after a successful parse with "later" and one precedence pair, values that
  // differ from the defaults, so a reset to defaults would be noticed as well.
  T_WTD_RULES before = R;
  // The valid "default" comes before the bad "max_codes". A parser writing straight into R would
  // already have changed Default to "shorter" by the time it met the 9, so the result has to be
  // built apart and handed over only on success.
  EXPECT_FALSE(WTD_Rules_Parse(RulesText("\"default\": \"shorter\", \"cell\": {\"max_codes\": 9}").c_str(),
                               kTags, R, err));
  EXPECT_EQ(R.Default, before.Default);
  EXPECT_EQ(R.Over, before.Over);
  EXPECT_EQ(R.CellMaxCodes, before.CellMaxCodes);
  // A null text is refused with the same message as an empty one, and R again stays as it was.
  EXPECT_FALSE(WTD_Rules_Parse(nullptr, kTags, R, err));
  EXPECT_EQ(err, "строка 1: правила должны быть объектом json { }");
  EXPECT_EQ(R.Default, before.Default);
}

TEST(RulesParse, LongMessagesAreCutWithinACharacter) {
  std::string value;
  for (int i = 0; i < 300; i++) value += "ж";  // two bytes each: the cut falls inside the value
  // One extra byte in front moves every two-byte letter by one, so a cut at a fixed byte count
  // falls between letters in one round and inside a letter in the other.
  for (const std::string& pad : {std::string(), std::string("x")}) {
    std::string err = ParseError(RulesText("\"default\": \"" + pad + value + "\""));
    // The message may take up to 511 bytes; the lower bound leaves room for dropping a split
    // letter but catches a cut made much too early.
    EXPECT_GE(err.size(), 509u);
    EXPECT_LE(err.size(), 511u);
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the message.
    EXPECT_EQ(err.rfind("строка 1: у «default» бывает shorter или later, а не «" + pad + "жж", 0), 0u);
    // Half a letter has no UTF-16 form, so it would not survive the conversion there and back
    // unchanged.
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(err)), err);  // whole characters only
  }
}

// The hook returns the parser's verdict without handing out a rule set. It clears an old message
// on success, and a caller who wants only the verdict may pass null for err.
TEST(RulesParse, CheckHookReportsTheSameMessage) {
  std::string err = "stale";
  EXPECT_TRUE(WTD_Rules_CheckText(RulesText("").c_str(), kTags, &err));
  EXPECT_EQ(err, "");
  EXPECT_FALSE(WTD_Rules_CheckText("{}", kTags, &err));
  EXPECT_EQ(err, "нет метки формата _format");
  EXPECT_FALSE(WTD_Rules_CheckText("{}", kTags, nullptr));
}

// Every prefix and every one-byte damage of a rich text: a result, never a crash.
TEST(RulesParse, BrokenTextsNeverCrash) {
  const std::string text =
      "\xEF\xBB\xBF{\"_format\": \"vestral-wtd-rules-1\", \"groups\": {\"g\": [\"SICK\", \"OFF\"]},"
      " \"over\": {\"@g\": {\"VACATION\": {\"name\": \"n\\u0436\", \"warn\": \"w\\\"\"}}, \"*\": "
      "{\"ABSENT\": {}}},"
      " \"calc\": {\"*\": \"credit\"}, \"cell\": {\"max_codes\": 4, \"join\": \"\\/\"},"
      " \"reports\": {\"hr_deviations\": {\"count\": \"timesheet\"}}, \"default\": \"later\"}";
  // The undamaged text must be valid; otherwise every variant could stop at the same early error
  // and the later sections would never be reached.
  ASSERT_EQ(ParseError(text), "(accepted)");
  // Mostly characters with a meaning in JSON or in the rules, which break the structure; 'x'
  // stands for ordinary damage. Each one is tried at every byte.
  const char damage[] = {'\0', '{', '}', '[', ']', '"', ',', ':', '\\', '@', '*', '\n', 'x'};
  for (std::size_t cut = 0; cut < text.size(); cut++) {
    EXPECT_NE(ParseError(text.substr(0, cut)), "") << cut;
    for (char c : damage) {
      std::string t = text;
      t[cut] = c;
      std::string r = ParseError(t.c_str());  // up to a damaging zero byte
      // Only the presence of a result is checked, not which one: damage inside a name or warning
      // text can leave the rules valid, and then "(accepted)" is correct.
      EXPECT_FALSE(r.empty());
    }
  }
}

}  // namespace
