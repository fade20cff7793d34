// The rules checker: turns the raw "over" and "calc" entries into the precedence table
// (with its pair texts) and the counting table, refusing unknown names, a pair or a type
// defined twice in different ways, contradictions and circles; and the winner lookups
// over a finished rule set.
#include <string>

#include "wtd_rules.h"

namespace {

// Builds the precedence and counting tables from the raw rule entries and picks the winning
// deviation with them. Both checks resolve a name to type positions plus a specificity; for each
// table entry the more specific rule wins whatever the order of the text, and equally specific
// rules that differ are refused with a message in ctx.err. R.Tags sizes the tables and must match
// ctx.tags, since positions index both. On a finished set, WTD_Rules_Winner compares deviations
// through WTD_Rules_Beats, which falls back to the tie rule where types have no direct precedence.
std::string Q(const std::string& s) { return "«" + s + "»"; }

bool Fail(WTD_RULES_CTX& ctx, const char* pos, const std::string& message) {
  WTD_Rules_Fail(ctx, pos, message);
  return false;
}

int TypeCount(const T_WTD_RULES& R) { return int(R.Tags.size()); }

// Depth-first search for a circle of "lies over"; the circle's types in path order.
struct CIRCLE_SEARCH {
  const T_WTD_RULES& R;
  int n;
  std::vector<int> state;  // 0 unvisited, 1 on the path, 2 finished
  std::vector<int> path;
  std::vector<int> circle;

  bool Search(int v) {
    state[v] = 1;
    path.push_back(v);
    for (int i = 0; i < n; i++) {
      if (!R.Over[std::size_t(v) * n + i]) continue;
      if (state[i] == 1) {
        std::size_t from = 0;
        while (path[from] != i) from++;
        // If the path is 0, 2, 5 and type 5 leads back to 2, the circle is 2, 5; the 0 before it
        // is cut off.
        circle.assign(path.begin() + std::ptrdiff_t(from), path.end());
        return true;
      }
      if (state[i] == 0 && Search(i)) return true;
    }
    path.pop_back();
    // A finished type leads to no circle, so later searches need not enter it again.
    state[v] = 2;
    return false;
  }
};

}  // namespace

bool WTD_Rules_ResolveName(WTD_RULES_CTX& ctx, const RAW_NAME& name, std::vector<int>& types, int& specificity) {
  const std::vector<std::string>& tags = *ctx.tags;
  types.clear();
  if (name.name == "*") {
    for (std::size_t i = 0; i < tags.size(); i++) types.push_back(int(i));
    specificity = 0;
    return true;
  }
  if (!name.name.empty() && name.name[0] == '@') {
    // Groups are stored without the leading @, while the message shows the name as written.
    auto g = ctx.groups.find(name.name.substr(1));
    if (g == ctx.groups.end()) return Fail(ctx, name.pos, "нет группы " + Q(name.name));
    types = g->second;
    specificity = 1;
    return true;
  }
  for (std::size_t i = 0; i < tags.size(); i++) {
    if (tags[i] == name.name) {
      types.push_back(int(i));
      specificity = 2;
      return true;
    }
  }
  return Fail(ctx, name.pos, "нет вида " + Q(name.name) + " в справочнике");
}

bool WTD_Rules_CheckOver(WTD_RULES_CTX& ctx, const std::vector<RAW_OVER>& raw, T_WTD_RULES& R) {
  const int n = TypeCount(R);
  const std::size_t nn = std::size_t(n) * n;
  std::vector<int> prio(nn, -1), source(nn, -1);
  std::vector<bool> wild(nn, false);

  for (std::size_t i = 0; i < raw.size(); i++) {
    const RAW_OVER& r = raw[i];
    std::vector<int> A, B;
    int a = 0, b = 0;
    if (!WTD_Rules_ResolveName(ctx, r.lower, A, a) || !WTD_Rules_ResolveName(ctx, r.upper, B, b))
      return false;
    if (a == 0 && b == 0) return Fail(ctx, r.upper.pos, "правило «* над *» ничего не задаёт");
    // The sum ranks the rule: tag with tag is 4, group with tag 3, * with group 1. Both group with
    // group and * with tag give 2, so these two can clash.
    int s = a + b;
    for (int x : A) {
      for (int y : B) {
        if (x == y) continue;  // a type never lies over itself
        std::size_t e = std::size_t(x) * n + y;
        if (s < prio[e]) continue;  // a more specific rule decided it
        if (s > prio[e]) {
          prio[e] = s;
          source[e] = int(i);
          wild[e] = a == 0 || b == 0;
          continue;
        }
        const RAW_OVER& was = raw[std::size_t(source[e])];
        // An exact repeat with the same texts is accepted, and the first rule stays as the source.
        if (was.name != r.name || was.warn != r.warn)
          return Fail(ctx, r.upper.pos,
                      "пара " + Q(R.Tags[x]) + " и " + Q(R.Tags[y]) + " задана дважды по-разному");
      }
    }
  }

  for (int j = 0; j < n; j++) {
    for (int k = j + 1; k < n; k++) {
      std::size_t jk = std::size_t(j) * n + k, kj = std::size_t(k) * n + j;
      if (prio[jk] < 0 || prio[kj] < 0) continue;
      // When both directions of a pair are set, the less specific one is dropped.
      if (prio[kj] < prio[jk]) {
        prio[kj] = -1;
      } else if (prio[jk] < prio[kj]) {
        prio[jk] = -1;
      } else if (wild[jk] && wild[kj]) {
        // If one rule puts A over * and another puts B over *, each claims the pair A and B with
        // equal weight. Both claims are removed and the tie rule decides between them.
        prio[jk] = prio[kj] = -1;
      } else {
        return Fail(ctx, raw[std::size_t(source[jk])].upper.pos,
                    "противоречие: " + Q(R.Tags[k]) + " перекрывает " + Q(R.Tags[j]) +
                        ", а другое правило - наоборот");
      }
    }
  }

  R.Over.assign(nn, 0);
  R.Pairs.clear();
  for (std::size_t e = 0; e < nn; e++) {
    if (prio[e] < 0) continue;
    R.Over[e] = 1;
    const RAW_OVER& r = raw[std::size_t(source[e])];
    // Entries without texts get no Pairs record, so a null from WTD_Rules_GetPair does not mean
    // that the types are unordered.
    if (!r.name.empty() || !r.warn.empty()) R.Pairs[std::int32_t(e)] = {r.name, r.warn};
  }

  // The search reads R.Over, so it must come after the table is filled; a circle is therefore
  // refused when R has already been changed.
  CIRCLE_SEARCH cs{R, n, std::vector<int>(std::size_t(n), 0), {}, {}};
  for (int m = 0; m < n; m++) {
    if (cs.state[m] != 0 || !cs.Search(m)) continue;
    std::string list;
    for (std::size_t i = 0; i < cs.circle.size(); i++) {
      if (i) list += ", ";
      list += Q(R.Tags[std::size_t(cs.circle[i])]);
    }
    return Fail(ctx, nullptr, "круг старшинства: " + list + " перекрывают друг друга по кругу");
  }
  return true;
}

bool WTD_Rules_CheckCalc(WTD_RULES_CTX& ctx, const std::vector<RAW_CALC>& raw, T_WTD_RULES& R) {
  const int n = TypeCount(R);
  std::vector<int> prio(std::size_t(n), -1), source(std::size_t(n), -1);
  R.Calc.assign(std::size_t(n), WTD_CALC_NONE);
  for (std::size_t i = 0; i < raw.size(); i++) {
    std::vector<int> set;
    int s = 0;
    if (!WTD_Rules_ResolveName(ctx, raw[i].name, set, s)) return false;
    for (int t : set) {
      if (s < prio[t]) continue;
      // A type reached through two groups is fine as long as both give the same way. A rule for
      // the tag itself overrides both, before or after them.
      if (s == prio[t] && raw[std::size_t(source[t])].way != raw[i].way)
        return Fail(ctx, raw[i].name.pos, "способ расчёта вида " + Q(R.Tags[t]) + " задан дважды по-разному");
      prio[t] = s;
      source[t] = int(i);
      R.Calc[t] = raw[i].way;
    }
  }
  return true;
}

bool WTD_Rules_IsOver(const T_WTD_RULES& R, int x, int y) {
  const int n = TypeCount(R);
  if (x < 0 || y < 0 || x >= n || y >= n) return false;
  std::size_t e = std::size_t(x) * n + y;
  // The size check covers a set whose tags are filled but whose Over table is not: nothing is
  // ordered then.
  return e < R.Over.size() && R.Over[e] != 0;
}

const WTD_RULES_PAIR* WTD_Rules_GetPair(const T_WTD_RULES& R, int x, int y) {
  const int n = TypeCount(R);
  if (x < 0 || y < 0 || x >= n || y >= n) return nullptr;
  auto it = R.Pairs.find(std::int32_t(x * n + y));
  return it == R.Pairs.end() ? nullptr : &it->second;
}

bool WTD_Rules_Beats(const T_WTD_RULES& R, const WTD_DAY_DOC& p, const WTD_DAY_DOC& q) {
  if (p.Type != q.Type) {
    // The lower type is the first argument. Only direct entries count: A over B and B over C do
    // not place A over C.
    if (WTD_Rules_IsOver(R, q.Type, p.Type)) return true;
    if (WTD_Rules_IsOver(R, p.Type, q.Type)) return false;
  }
  return WTD_Rules_TieBreak(R, p, q);
}

bool WTD_Rules_TieBreak(const T_WTD_RULES& R, const WTD_DAY_DOC& p, const WTD_DAY_DOC& q) {
  bool later = std::uint32_t(p.ID) > std::uint32_t(q.ID);
  if (R.Default == WTD_DEFAULT_LATER) return later;
  // Under the shorter rule a 3-day deviation beats a 10-day one. With equal days the time within
  // the day decides, so a two-hour range of 7200 beats a whole day's 86400, and after that the
  // larger ID.
  if (p.Days != q.Days) return p.Days < q.Days;
  auto length = [](const WTD_DAY_DOC& d) { return d.Timed ? d.End - d.Start : 86400; };
  if (length(p) != length(q)) return length(p) < length(q);
  return later;
}

int WTD_Rules_Winner(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                     const std::vector<int>& list) {
  if (list.empty()) return -1;
  std::vector<int> survivors;
  for (std::size_t i = 0; i < list.size(); i++) {
    bool beaten = false;
    for (std::size_t j = 0; j < list.size() && !beaten; j++) {
      beaten = j != i && WTD_Rules_Beats(R, docs[std::size_t(list[j])], docs[std::size_t(list[i])]);
    }
    if (!beaten) survivors.push_back(list[i]);
  }
  // Precedence and the tie rule together can form a ring. With A over B, C unordered and 10, 2 and
  // 5 days for A, B and C, A beats B, B beats C and C beats A. Nobody survives, so the tie rule
  // alone picks from the full list, and B wins under the shorter rule.
  const std::vector<int>& candidates = survivors.empty() ? list : survivors;
  int best = candidates[0];
  for (int c : candidates) {
    // On a complete tie the earlier element of the list is kept.
    if (WTD_Rules_TieBreak(R, docs[std::size_t(c)], docs[std::size_t(best)])) best = c;
  }
  return best;
}
