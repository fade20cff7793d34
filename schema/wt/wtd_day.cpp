// Per-day deviation calculation: the day's deviations, their segments and winners, and
// what they excuse and credit.
#include "wtd_day.h"

#include <algorithm>

#include "platform/base/codepage.h"
#include "wt_dates.h"
#include "wt_settings.h"
#include "wtd_type.h"

// Works out what one person's deviations mean for one day. WTD_DayDocs filters the caller's list
// into two parallel vectors, so a position in docs is also the position of its record in recs, and
// winners are passed around as such positions. WTD_Rules_Segments cuts a time window into pieces
// with one winner each, and WTD_Rules_EvalDay turns those into main deviation, codes, remaining
// lateness and credit. The functions for the journal cell, code text, calendar and late arrivals
// build on these steps. The records are pointers into the caller's list, which must stay unchanged
// while they are used.
bool WTD_TimeOfDayInUse = false;

namespace {

constexpr std::int32_t kDay = 86400;

bool Excuses(const std::vector<WTD_DAY_DOC>& docs, const WTD_DAY_SEG& s) {
  return WTD_DocExcused(docs, s.Winner);
}

// The rule set's way comes first; with none set, or a position outside Calc, the type's own
// IS_EXCUSED flag decides between credit and violation.
std::int32_t HowOf(const T_WTD_RULES& R, int pos, const T_WTD_TYPE& type) {
  std::int32_t how = std::size_t(pos) < R.Calc.size() ? R.Calc[std::size_t(pos)] : WTD_CALC_NONE;
  if (how != WTD_CALC_NONE) return how;
  return type.IS_EXCUSED ? WTD_CALC_CREDIT : WTD_CALC_VIOLATION;
}

}  // namespace

bool WTD_DocOrder(const T_WTD_DOC& a, const T_WTD_DOC& b) {
  if (a.D0 != b.D0) return a.D0 < b.D0;
  // A range starting at 00:00 has start second 0 just like a whole-day record, so the two kinds
  // must be told apart before the start times are compared.
  if ((a.T0 == 0) != (b.T0 == 0)) return a.T0 == 0;
  std::int32_t as = 0, bs = 0, e;
  if (a.T0) WTD_TimeSecs(a.T0, as, e);
  if (b.T0) WTD_TimeSecs(b.T0, bs, e);
  return as < bs;
}

void WTD_TimeSecs(DWORD t0, std::int32_t& start, std::int32_t& end) {
  int sh, sm, eh, em;
  WTD_UnpackTime(t0, &sh, &sm, &eh, &em);
  start = sh * 3600 + sm * 60;
  end = eh * 3600 + em * 60;
}

void WTD_DayDocs(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day,
                 std::vector<WTD_DAY_DOC>& docs, std::vector<const T_WTD_DOC*>& recs) {
  docs.clear();
  recs.clear();
  const T_WTD_RULES& R = WTD_Rules_Get();
  for (const T_WTD_DOC& d : list) {
    if (d.ID_P != person || d.D0 > day || day > d.D1) continue;
    const T_WTD_TYPE* type = WTD_FindType(d.ID_TYPE);
    int pos = WTD_TypeIndex(d.ID_TYPE);
    // A deviation whose type is not loaded is dropped here, so it can neither win a piece nor show
    // a code.
    if (!type || pos < 0) continue;
    WTD_DAY_DOC v;
    v.ID = d.ID;
    v.Type = pos;
    v.Days = WTD_DaysCnt(d);
    v.Timed = d.T0 != 0;
    if (v.Timed) WTD_TimeSecs(d.T0, v.Start, v.End);
    v.How = HowOf(R, pos, *type);
    docs.push_back(v);
    recs.push_back(&d);
  }
}

// A timed deviation must contain the whole piece. That is enough because WTD_Rules_Segments cuts
// at each range bound inside the window, so no piece is partly covered.
bool WTD_DocCovers(const WTD_DAY_DOC& d, std::int32_t s0, std::int32_t s1) {
  return !d.Timed || (d.Start <= s0 && d.End >= s1);
}

// Credit and reduce_norm both count as excused; a violation does not, nor does position -1, a
// piece without a winner.
bool WTD_DocExcused(const std::vector<WTD_DAY_DOC>& docs, int i) {
  return i >= 0 && std::size_t(i) < docs.size() && docs[std::size_t(i)].How != WTD_CALC_VIOLATION;
}

// For a window of 32400 to 64800 and a range of 43200 to 50400 the cuts give three pieces. If a
// whole-day deviation wins all three, they are merged back into one.
std::vector<WTD_DAY_SEG> WTD_Rules_Segments(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                                            std::int32_t from, std::int32_t to) {
  std::vector<WTD_DAY_SEG> segs;
  if (to <= from) return segs;
  std::vector<std::int32_t> cuts{from, to};
  for (const WTD_DAY_DOC& d : docs) {
    if (!d.Timed) continue;
    for (std::int32_t c : {d.Start, d.End}) {
      // Bounds on or outside the window's ends are left out, since the ends are already among the
      // cuts.
      if (c > from && c < to) cuts.push_back(c);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t k = 0; k + 1 < cuts.size(); k++) {
    std::int32_t s0 = cuts[k], s1 = cuts[k + 1];
    std::vector<int> covering;
    for (std::size_t i = 0; i < docs.size(); i++) {
      if (WTD_DocCovers(docs[i], s0, s1)) covering.push_back(int(i));
    }
    int winner = WTD_Rules_Winner(R, docs, covering);
    if (!segs.empty() && segs.back().Winner == winner && segs.back().End == s0) {
      segs.back().End = s1;
    } else {
      segs.push_back({s0, s1, winner});
    }
  }
  return segs;
}

WTD_DAY_RESULT WTD_Rules_EvalDay(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs,
                                 const WTD_DAY_INFO& info) {
  WTD_DAY_RESULT res;
  res.Late = info.Late;
  res.Early = info.Early;
  if (docs.empty()) return res;

  // Main deviation and codes over the whole day (and past midnight for a late shift).
  std::int32_t window = info.WorkEnd > kDay ? info.WorkEnd : kDay;
  for (const WTD_DAY_SEG& s : WTD_Rules_Segments(R, docs, 0, window)) {
    if (s.Winner < 0) continue;
    if (res.Main < 0) res.Main = s.Winner;
    bool haveType = false;
    // Codes are unique by type, not by deviation: a second deviation of a type already listed adds
    // nothing.
    for (int c : res.Codes)
      haveType = haveType || docs[std::size_t(c)].Type == docs[std::size_t(s.Winner)].Type;
    if (!haveType) res.Codes.push_back(s.Winner);
  }
  // Without a fixed schedule there is no working window to excuse, so the measured lateness stays
  // and the credit is 0.
  if (!info.SchedApplies) return res;

  std::vector<WTD_DAY_SEG> work = WTD_Rules_Segments(R, docs, info.WorkStart, info.WorkEnd);
  // The deviation that wins the start of work replaces the day's first one; if nothing covers that
  // moment, the earlier choice stands.
  if (!work.empty() && work.front().Winner >= 0) res.Main = work.front().Winner;

  std::int32_t creditTime = 0, reduceTime = 0;
  // An empty working window must not count as excused, or the measured lateness would be wiped
  // with no deviation covering it.
  bool allExcused = !work.empty();
  for (const WTD_DAY_SEG& s : work) {
    if (!Excuses(docs, s)) {
      allExcused = false;
      continue;
    }
    std::int32_t how = docs[std::size_t(s.Winner)].How;
    if (how == WTD_CALC_CREDIT) creditTime += s.End - s.Start;
    if (how == WTD_CALC_REDUCE_NORM) reduceTime += s.End - s.Start;
  }
  // This is the most that may be credited. A norm of 28800 with 7200 reduced and 18000 worked
  // leaves 3600; a non-working day leaves 0.
  std::int32_t remaining = info.WorkingDay ? info.DayNorm - reduceTime - info.WorkedCred : 0;
  if (remaining < 0) remaining = 0;

  if (allExcused) {
    res.Late = 0;
    res.Early = 0;
    // Credit fills the remaining norm rather than adding up the pieces: a 32400-second window that
    // includes a break, with a norm of 28800 and nothing worked, credits 28800.
    res.Credit = creditTime > 0 ? remaining : 0;
    return res;
  }

  std::int32_t credit = creditTime;
  if (info.Present) {
    // Lateness and early leave count from the ends of an excused beginning and end.
    std::int32_t t = info.WorkStart;
    // Neighbouring pieces with different winners stay separate after merging, so the walk goes on
    // through each excused piece that touches the last.
    for (std::size_t i = 0; i < work.size() && work[i].Start == t && Excuses(docs, work[i]); i++)
      t = work[i].End;
    if (t > info.WorkStart) {
      // With work from 32400, lateness of 7500 and an excuse until 39600, 32400 + 7500 - 39600
      // leaves 300 seconds late.
      res.Late = std::max(0, info.WorkStart + info.Late - t);
      // WorkedCred already includes tolerated lateness, so the rest is added only if the measured
      // figure was over the tolerance and the reduced one is within it. With a tolerance of 600,
      // 7500 falls to 300 and those 300 are credited.
      if (info.Late > info.LateTol && res.Late > 0 && res.Late <= info.LateTol) credit += res.Late;
    }
    t = info.WorkEnd;
    // The test uses i before the decrement and the body after it, which lets the unsigned index
    // stop at 0 without wrapping.
    for (std::size_t i = work.size(); i-- > 0 && work[i].End == t && Excuses(docs, work[i]);)
      t = work[i].Start;
    if (t < info.WorkEnd) {
      // With work until 64800, an early leave of 3900 and an excuse from 61200, 61200 + 3900 -
      // 64800 leaves 300.
      res.Early = std::max(0, t + info.Early - info.WorkEnd);
      if (info.Early > info.EarlyTol && res.Early > 0 && res.Early <= info.EarlyTol) credit += res.Early;
    }
  }
  res.Credit = std::min(credit, remaining);
  return res;
}

bool WTD_Rules_LateStart(const T_WTD_RULES& R, const std::vector<WTD_DAY_DOC>& docs, std::int32_t end,
                         std::int32_t& t) {
  // With no deviations or no time left, lateness stands and t is not moved.
  if (docs.empty() || t >= end) return true;
  std::vector<WTD_DAY_SEG> segs = WTD_Rules_Segments(R, docs, t, end);
  bool allExcused = !segs.empty();
  for (const WTD_DAY_SEG& s : segs) allExcused = allExcused && Excuses(docs, s);
  if (allExcused) return false;
  for (std::size_t i = 0; i < segs.size() && segs[i].Start == t && Excuses(docs, segs[i]); i++)
    t = segs[i].End;
  return true;
}

void WTD_DayCell(T_MRV_DAY& slot, const W_SCHHEDULE* sched, std::int64_t day, std::int32_t workStart,
                 std::int32_t workEnd, const std::vector<T_WTD_DOC>& list, std::int32_t person) {
  // The fields are reset before the early return, so a day without deviations shows the measured
  // lateness, no codes and no credit.
  slot.CellType = slot.CellCode = slot.CellAttr = 0;
  slot.CellCodesCnt = 0;
  slot.CellCredit = 0;
  slot.CellLate = slot.Late;
  slot.CellEarly = slot.Early;

  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  WTD_DayDocs(list, person, day, docs, recs);
  if (docs.empty()) return;
  if (!WTD_TimeOfDayInUse) {
    for (WTD_DAY_DOC& d : docs) {
      // This changes the local copies alone. Both ways are excused, so lateness is still forgiven,
      // but the time now lowers the norm instead of earning credit.
      if (d.How == WTD_CALC_CREDIT) d.How = WTD_CALC_REDUCE_NORM;
    }
  }

  WTD_DAY_INFO info;
  info.SchedApplies = sched && !sched->Flexible;
  info.WorkingDay = sched && WT_IsWorkingDay(sched, day);
  info.WorkStart = workStart;
  info.WorkEnd = workEnd;  // the journal's slot has no next-day end: shifts end on their day
  info.Present = slot.dT != 0;
  info.DayNorm = std::int32_t(slot.Norm);
  info.WorkedCred = std::int32_t(slot.dTadj);
  info.Late = slot.Late;
  info.Early = slot.Early;
  info.LateTol = sched ? sched->LateTol : 0;
  info.EarlyTol = sched ? sched->EarlyTol : 0;

  WTD_DAY_RESULT res = WTD_Rules_EvalDay(WTD_Rules_Get(), docs, info);
  if (res.Main >= 0) {
    const T_WTD_DOC& m = *recs[std::size_t(res.Main)];
    // CellType receives the deviation's own ID; the ID of its type goes into CellCode.
    slot.CellType = DWORD(m.ID);
    slot.CellCode = DWORD(m.ID_TYPE);
    slot.CellAttr = m.T0;
  }
  for (int c : res.Codes) {
    // Codes come in time order, so when there are more than the slot takes, the latest in the day
    // are the ones left out.
    if (slot.CellCodesCnt >= WTD_CELL_MAX_CODES) break;
    slot.CellCodes[slot.CellCodesCnt++] = DWORD(recs[std::size_t(c)]->ID_TYPE);
  }
  slot.CellLate = res.Late;
  slot.CellEarly = res.Early;
  slot.CellCredit = res.Credit;
}

std::u16string WTD_CellCodesText(const T_MRV_DAY& slot) {
  const T_WTD_RULES& R = WTD_Rules_Get();
  std::u16string join = WTD_Rules_JoinText(), text;
  int shown = 0;
  int cnt = std::clamp(slot.CellCodesCnt, 0, WTD_CELL_MAX_CODES);
  for (int i = 0; i < cnt && shown < R.CellMaxCodes; i++) {
    const T_WTD_TYPE* type = WTD_FindType(std::int32_t(slot.CellCodes[i]));
    // A type that is no longer loaded is skipped without using up one of the CellMaxCodes places.
    if (!type) continue;
    if (shown++) text += join;
    text += type->CODE;
  }
  return text;
}

std::u16string WTD_Rules_JoinText() {
  const std::string& join = WTD_Rules_Get().CellJoin;
  if (join.empty()) return {};
  WCHAR buff[WTD_CELL_JOIN_MAX + 1];
  // Invalid UTF-8 or a text too long for the buffer makes the call return 0, and the codes are
  // then joined with nothing between them. The length is passed explicitly, so no terminator is
  // written and n sets the string's size.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, join.data(), int(join.size()), buff,
                              int(WTD_CELL_JOIN_MAX));
  return n > 0 ? std::u16string(buff, std::size_t(n)) : std::u16string();
}

std::u16string WTD_DayCodes(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day) {
  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  WTD_DayDocs(list, person, day, docs, recs);
  if (docs.empty()) return {};
  // A default WTD_DAY_INFO has no schedule, so just the walk over 0 to 86400 is done, which is all
  // that the codes need.
  WTD_DAY_RESULT res = WTD_Rules_EvalDay(WTD_Rules_Get(), docs, WTD_DAY_INFO{});
  T_MRV_DAY slot{};
  for (int c : res.Codes) {
    if (slot.CellCodesCnt >= WTD_CELL_MAX_CODES) break;
    slot.CellCodes[slot.CellCodesCnt++] = DWORD(recs[std::size_t(c)]->ID_TYPE);
  }
  return WTD_CellCodesText(slot);
}

WTD_DAY_MAIN WTD_DayMain(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day) {
  WTD_DAY_MAIN res;
  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  WTD_DayDocs(list, person, day, docs, recs);
  if (docs.empty()) return res;
  res.Count = std::int32_t(docs.size());
  const T_WTD_RULES& R = WTD_Rules_Get();
  std::vector<int> wholeDay;
  for (std::size_t i = 0; i < docs.size(); i++) {
    if (!docs[i].Timed) wholeDay.push_back(int(i));
  }
  int main = -1;
  // Whole-day deviations compete among themselves first, so a timed one can stand for the day only
  // when there is no whole-day one, even if the rules place it higher.
  if (!wholeDay.empty()) {
    main = WTD_Rules_Winner(R, docs, wholeDay);
  } else {
    for (const WTD_DAY_SEG& s : WTD_Rules_Segments(R, docs, 0, kDay)) {
      if (s.Winner >= 0) {
        main = s.Winner;
        break;
      }
    }
    res.Timed = true;
  }
  // Timed ranges that cover no piece of the day leave no winner; the first deviation then stands
  // in, so a day with a Count above 0 has a type.
  if (main < 0) main = 0;
  res.TypeId = recs[std::size_t(main)]->ID_TYPE;
  res.DocId = recs[std::size_t(main)]->ID;
  return res;
}

std::vector<const T_WTD_DOC*> WTD_DayPopupLines(const std::vector<T_WTD_DOC>& list, std::int32_t person,
                                                std::int64_t day) {
  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  WTD_DayDocs(list, person, day, docs, recs);
  // Sorting recs breaks its match with docs, so docs must not be indexed together with it after
  // this.
  std::stable_sort(recs.begin(), recs.end(),
                   [](const T_WTD_DOC* a, const T_WTD_DOC* b) { return WTD_DocOrder(*a, *b); });
  return recs;
}

bool WTD_IsLateExcused(const std::vector<T_WTD_DOC>& list, std::int32_t person, std::int64_t day,
                       const W_SCHHEDULE* sched, std::int32_t& t) {
  if (!sched || sched->Flexible) return true;
  std::vector<WTD_DAY_DOC> docs;
  std::vector<const T_WTD_DOC*> recs;
  WTD_DayDocs(list, person, day, docs, recs);
  if (docs.empty()) return true;
  int w = WT_WeekDay(day);
  if (w < 0) return true;
  std::int32_t end = sched->Day[w].EndH * 3600 + sched->Day[w].EndM * 60;
  // An end not after t is taken as the next day's: an end of 21600 with t at 79200 becomes 108000.
  // Without this the window would be empty and no excuse would be looked at.
  if (t >= end) end += kDay;
  return WTD_Rules_LateStart(WTD_Rules_Get(), docs, end, t);
}
