// The rules checker and the winner lookups: specificity, cancelling wildcard rules,
// contradictions, circles, the counting table, and which deviation wins a set under the
// tie rules.
#include "wt_test_support.h"

using namespace wttest;

namespace {

// A tag's position here is the type index used below: A is 0, B is 1, C is 2, D is 3. The number
// of tags is also the width of the Over table, so the literal 4 in later index formulas and the
// lists expected from "*" rules depend on these four.
const std::vector<std::string> kTags = {"A", "B", "C", "D"};

// Holds the outcome by value. R is worth reading only when ok is true, and err only when it is
// false. Winner keeps pointers to R, so there the PARSED objects must outlive the table of cases.
struct PARSED {
  bool ok;
  std::string err;
  T_WTD_RULES R;
};
PARSED Parse(const std::string& members) {
  PARSED p;
  p.ok = WTD_Rules_Parse(RulesText(members).c_str(), kTags, p.R, p.err);
  return p;
}

// The pairs (lower, upper) set in Over, as tags.
std::vector<std::string> OverList(const T_WTD_RULES& R) {
  std::vector<std::string> out;
  int n = int(R.Tags.size());
  // The lower type runs in the outer loop and the upper in the inner one, so the result is sorted
  // by lower index, then by upper. Expected lists must be written in that order: "B<A" comes
  // before "C<B", whatever the order of the rules in the text.
  for (int x = 0; x < n; x++)
    for (int y = 0; y < n; y++)
      if (WTD_Rules_IsOver(R, x, y)) out.push_back(R.Tags[std::size_t(x)] + "<" + R.Tags[std::size_t(y)]);
  return out;
}

using V = std::vector<std::string>;

// In "over" the outer key is the lower type and the inner key the type lying over it, so {"A":
// {"B": {}}} reads as "A<B". An empty err means the text must be accepted. For a refused text only
// the message is compared, and its over list is left empty.
TEST(RulesCheck, PrecedenceTables) {
  struct CASE {
    const char* what;
    std::string members;
    V over;           // expected when accepted
    std::string err;  // expected message when refused
  } cases[] = {
      {"type over type", R"("over": {"A": {"B": {}}})", V{"A<B"}, ""},
      {"a type never lies over itself", R"("over": {"A": {"*": {}}})", V{"A<B", "A<C", "A<D"}, ""},
      {"* over * sets nothing", R"("over": {"*": {"*": {"warn": "x"}}})", V{},
       "строка 1: правило «* над *» ничего не задаёт"},
      {"* under T and T under * cancel", R"("over": {"*": {"B": {}}, "B": {"*": {}}})", V{}, ""},
      {"group against type contradicts",
       R"("groups": {"g": ["A", "C"]}, "over": {"@g": {"B": {}}, "B": {"@g": {}}})", V{},
       "строка 1: противоречие: «B» перекрывает «A», а другое правило - наоборот"},
      {"the specific rule beats the star rule", R"("over": {"B": {"A": {}, "*": {}}})",
       V{"B<A", "B<C", "B<D"}, ""},
      {"specific against star in opposite directions", R"("over": {"*": {"B": {}}, "B": {"A": {}}})",
       V{"B<A", "C<B", "D<B"}, ""},
      {"the same pair twice with the same texts",
       R"("over": {"A": {"B": {"warn": "w"}}, "@g": {"B": {"warn": "w"}}}, "groups": {"g": ["A"]})", V{"A<B"},
       ""},
      {"the same pair twice with different texts",
       R"("over": {"@g": {"B": {"warn": "w"}}, "@h": {"B": {"warn": "v"}}}, "groups": {"g": ["A"], "h": ["A"]})",
       V{}, "строка 1: пара «A» и «B» задана дважды по-разному"},
      {"a circle", R"("over": {"A": {"B": {}}, "B": {"C": {}}, "C": {"A": {}}})", V{},
       "круг старшинства: «A», «B», «C» перекрывают друг друга по кругу"},
      {"a circle found from a later type", R"("over": {"D": {"B": {}}, "B": {"C": {}}, "C": {"D": {}}})", V{},
       "круг старшинства: «B», «C», «D» перекрывают друг друга по кругу"},
      {"unknown group", R"("over": {"A": {"@none": {}}})", V{}, "строка 1: нет группы «@none»"},
      {"group defined after its use", R"("over": {"@late": {"D": {}}}, "groups": {"late": ["A", "B"]})",
       V{"A<D", "B<D"}, ""},
  };
  // A specific rule wins even when the star rule points the other way. With {"*": {"B"}, "B":
  // {"A"}} the star alone would give A<B, C<B and D<B; the named pair turns the first into B<A and
  // the other two stay. Only rules of equal strength can cancel or contradict each other.
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    PARSED p = Parse(c.members);
    EXPECT_EQ(p.ok, c.err.empty()) << p.err;
    if (p.ok)
      EXPECT_EQ(OverList(p.R), c.over);
    else
      EXPECT_EQ(p.err, c.err);
  }
}

// Texts and precedence are looked up separately: a null pair does not mean that no rule is set, so
// precedence has to be asked through WTD_Rules_IsOver. Both lookups must also take indexes outside
// 0..3 and answer with null or false.
TEST(RulesCheck, PairTexts) {
  PARSED p = Parse(R"("over": {"A": {"B": {"name": "n", "warn": "w"}, "C": {}}})");
  ASSERT_TRUE(p.ok) << p.err;
  // The arguments are the lower type, then the upper; the swapped call below finds nothing.
  const WTD_RULES_PAIR* pair = WTD_Rules_GetPair(p.R, 0, 1);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->name, "n");
  EXPECT_EQ(pair->warn, "w");
  EXPECT_EQ(WTD_Rules_GetPair(p.R, 0, 2), nullptr);  // set, but without texts
  EXPECT_EQ(WTD_Rules_GetPair(p.R, 1, 0), nullptr);
  EXPECT_EQ(WTD_Rules_GetPair(p.R, -1, 1), nullptr);
  EXPECT_EQ(WTD_Rules_GetPair(p.R, 0, 4), nullptr);
  EXPECT_FALSE(WTD_Rules_IsOver(p.R, 0, 4));
  EXPECT_FALSE(WTD_Rules_IsOver(p.R, -1, 0));
  // A set that was never parsed or filled with defaults must answer too, even for index 0.
  EXPECT_FALSE(WTD_Rules_IsOver(T_WTD_RULES{}, 0, 0));
}

// The codes are 0 for no rule, 1 credit, 2 reduce_norm and 3 violation, one per type in tag order.
// A type's own entry beats its group's, and a group's beats the star, whatever their order in the
// text. In "group between" A takes 1 from its own entry, B takes 2 from @g, and C and D take 3
// from the star. Two groups sharing a type must agree on it.
TEST(RulesCheck, CountingTable) {
  struct CASE {
    const char* what;
    std::string members;
    std::vector<std::int32_t> calc;
    std::string err;
  } cases[] = {
      {"none given", "", {0, 0, 0, 0}, ""},
      {"star then type", R"("calc": {"*": "violation", "B": "credit"})", {3, 1, 3, 3}, ""},
      {"type then star", R"("calc": {"B": "credit", "*": "violation"})", {3, 1, 3, 3}, ""},
      {"group between",
       R"("groups": {"g": ["A", "B"]}, "calc": {"@g": "reduce_norm", "*": "violation", "A": "credit"})",
       {1, 2, 3, 3},
       ""},
      {"two groups agree",
       R"("groups": {"g": ["A"], "h": ["A"]}, "calc": {"@g": "credit", "@h": "credit"})",
       {1, 0, 0, 0},
       ""},
      {"two groups disagree",
       R"("groups": {"g": ["A"], "h": ["A", "C"]}, "calc": {"@g": "credit", "@h": "violation"})",
       {},
       "строка 1: способ расчёта вида «A» задан дважды по-разному"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    PARSED p = Parse(c.members);
    EXPECT_EQ(p.ok, c.err.empty()) << p.err;
    if (p.ok)
      EXPECT_EQ(p.R.Calc, c.calc);
    else
      EXPECT_EQ(p.err, c.err);
  }
}

// The type is an index into kTags. Leaving out start and end makes them equal, which gives a
// whole-day deviation; different values make it timed.
WTD_DAY_DOC D(std::int32_t id, int type, int days, int start = 0, int end = 0) {
  WTD_DAY_DOC d;
  d.ID = id;
  d.Type = type;
  d.Days = days;
  d.Timed = start != end;
  d.Start = start;
  d.End = end;
  return d;
}

// Precedence is settled first and the tie rule applies only to what is left. Types 2 and 3 have no
// rule between them, so rows using them test the tie rule alone, while types 0 and 1 bring in "B
// over A". The expected winner is a position in docs, not an ID.
TEST(RulesCheck, Winner) {
  PARSED shorter = Parse(R"("over": {"A": {"B": {}}})");
  PARSED later = Parse(R"("default": "later", "over": {"A": {"B": {}}})");
  ASSERT_TRUE(shorter.ok && later.ok);
  struct CASE {
    const char* what;
    const T_WTD_RULES* R;
    std::vector<WTD_DAY_DOC> docs;
    int winner;
  } cases[] = {
      {"fewer days wins", &shorter.R, {D(1, 2, 5), D(2, 3, 3)}, 1},
      {"equal days: stored later wins", &shorter.R, {D(9, 2, 3), D(2, 3, 3)}, 0},
      {"equal days: timed shorter than whole-day", &shorter.R, {D(1, 2, 1), D(2, 3, 1, 36000, 43200)}, 1},
      {"later: larger ID whatever the length", &later.R, {D(5, 2, 30), D(4, 3, 1, 36000, 37000)}, 0},
      {"precedence beats length", &shorter.R, {D(1, 0, 1), D(2, 1, 20)}, 1},
      {"precedence beats the larger ID", &later.R, {D(9, 0, 1), D(2, 1, 20)}, 1},
      {"same type: tie rule", &shorter.R, {D(3, 0, 2), D(4, 0, 1)}, 1},
      {"unsaved deviation (-1) counts as the latest", &later.R, {D(7, 2, 1), D(-1, 3, 1)}, 1},
      {"one deviation", &shorter.R, {D(7, 2, 1)}, 0},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    // Every position competes here; candidates are passed as a list of positions, so a caller can
    // also offer only some of docs.
    std::vector<int> all;
    for (std::size_t i = 0; i < c.docs.size(); i++) all.push_back(int(i));
    EXPECT_EQ(WTD_Rules_Winner(*c.R, c.docs, all), c.winner);
  }
  // With no candidates there is no position to return, hence -1.
  EXPECT_EQ(WTD_Rules_Winner(shorter.R, {D(1, 2, 1)}, {}), -1);
}

// When every candidate is beaten by another (a set no finished rule set produces), the tie
// rule decides among all of them.
TEST(RulesCheck, WinnerWithoutSurvivors) {
  T_WTD_RULES R;
  // Defaults come first because they size the Over table to 4 by 4 zeros; the two cells set next
  // need that table to exist.
  WTD_Rules_Default(kTags, R);
  R.Over[0 * 4 + 1] = 1;  // B over A
  R.Over[1 * 4 + 0] = 1;  // A over B
  std::vector<WTD_DAY_DOC> docs = {D(1, 0, 3), D(2, 1, 2)};
  // Each beats the other, so both return to the contest, and under the default "shorter" rule 2
  // days win against 3.
  EXPECT_EQ(WTD_Rules_Winner(R, docs, {0, 1}), 1);
  // Only the listed positions compete.
  docs.push_back(D(3, 2, 1));
  // B is not listed, so its precedence over A has no effect. A and C are unrelated, and C wins
  // with 1 day against 3.
  EXPECT_EQ(WTD_Rules_Winner(R, docs, {0, 2}), 2);
  EXPECT_EQ(WTD_Rules_Winner(R, docs, {0}), 0);
}

}  // namespace
