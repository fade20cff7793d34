// The live event views' logic (see evnt_rows.h).
#include "prj/gui/client/evnt_rows.h"

#include <ctime>
#include <cstring>

#include "platform/base/msprintf.h"
#include "prj/hw/inc/dev_info.h"
#include "prj/server/evnt_tables.h"

// Converts one device event record into display texts and then into an ordered list of view
// actions. MakeEvntMsg finds the device under the shared lock, has Texts choose the event and
// group texts and asks the caller's function for a card holder's name. EvntRowActions turns that
// message into popup, cap, insert and text steps, with Passes adding those for the pass list.
// Passes also keeps the pending-pass lists, and the address of a list element serves as the item
// data by which a later record finds its row.
const WCHAR DevTypeNames[9][EVNT_TXT_LEN] = {u"UNDEFONED", u"QX_RS485",  u"QX_UDP",  u"PLX_UDP", u"ZRG_UDP",
                                             u"MRVT1_UDP", u"MRVT2_UDP", u"ETH_UDP", u"COM_PORT"};
const WCHAR PassRqstTxt[3][EVNT_TXT_LEN] = {u"-", u"запрос на вход", u"запрос на выход"};
const WCHAR PassDoneTxt[3][EVNT_TXT_LEN] = {u"-", u"вход", u"выход"};
const WCHAR TXT_EVNT_NO_REPLY[] = u"Нет ответа от устройства";
const WCHAR TXT_EVNT_NO_REPLY_GROUP[] = u"Ошибка обмена данными с устройством";
const WCHAR TXT_EVNT_BAD_DATA[] = u"Неправильные данные от устройства";
const WCHAR TXT_EVNT_CARD_READ[] = u"Получен номер бесконтактного идентификатора";
const WCHAR TXT_EVNT_NA_PASS[] = u"Несанкционированный проход";
const WCHAR TXT_EVNT_REFUSED[] = u"доступ запрещен";
const WCHAR TXT_EVNT_DB_ERR[] = u"Ошибка записи данных в БД";

C_LIST PassRqstList_QX(nullptr), PassRqstList_PLX(nullptr), PassRqstList_ZRG(nullptr), PassRqstList_MRVT(nullptr);

namespace {

const WCHAR kDoorState[3][EVNT_TXT_LEN] = {u"состояние двери не определено", u"дверь закрыта", u"дверь открыта"};

// Widens byte by byte, which is right only for ASCII; the callers here pass formatted numbers.
std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The pass-kind index of a stored or received IS_PASS: 1 and 2 as they are, 6 and 7 as the
// passes completed at once; anything else has no text of its own ("-").
int PassIndex(BYTE isPass) {
  if (isPass == 1 || isPass == 2) return isPass;
  if (isPass == 6 || isPass == 7) return isPass - 5;
  return 0;
}

// The cases run from the most decisive down: a missing reply or an empty group returns before the
// group and type tables are consulted.
void Texts(EVNT_MSG& m) {
  HW_EVNT_DATA& r = m.Rec;
  if (r.IS_NO_REPLY) {
    m.Evnt = TXT_EVNT_NO_REPLY;
    m.Group = TXT_EVNT_NO_REPLY_GROUP;
    m.bHasEvnt = m.bHasGroup = true;
    return;
  }
  if (r.EVNT_GROUP == 0) {
    if (r.EVNT_TYPE == 0) {
      m.bDrop = true;
      return;
    }
    m.Evnt = TXT_EVNT_BAD_DATA;
    m.bHasEvnt = true;
    // Changes the message's own copy of the record. EvntRowActions reads this flag later, so bad
    // data also raises the popup and gets a row in the state list.
    r.IS_HW_STATE = 1;
    return;
  }
  if (const T_EVNT_GROUP* g = GetEvntGroup(r.D_TYPE, r.EVNT_GROUP)) {
    m.Group = g->Name;
    m.bHasGroup = true;
  }
  if (const T_EVNT_TYPE* t = GetEvntType(r.D_TYPE, r.EVNT_GROUP, r.EVNT_TYPE)) {
    m.Evnt = t->Txt;
    m.bHasEvnt = true;
  }
  // For these type and group pairs the text depends on the record's state or is fixed, so it
  // replaces whatever the type table gave above.
  const BYTE type = r.D_TYPE, group = r.EVNT_GROUP;
  if (((type == 1 || type == 2) && group == 5 && r.EVNT_TYPE == 1) || (type == 3 && group == 8 && r.EVNT_TYPE == 1)) {
    m.Evnt = DoorStateTxt(r.EVNT_STATE);
    m.bHasEvnt = true;
  } else if (type == 4 && group == 7) {
    // The table has three entries, so an IS_PASS of 3 or more falls back to entry 0, "-".
    m.Evnt = PassRqstTxt[r.IS_PASS < 3 ? r.IS_PASS : 0];
    m.bHasEvnt = true;
  } else if ((type == 5 || type == 6) && group == 6) {
    m.Evnt = TXT_EVNT_CARD_READ;
    m.bHasEvnt = true;
  }
}

ROW_ACTION Popup(int ctrl, std::u16string text) { return {ROW_ACTION::POPUP_TEXT, EVNT_LIST_ALL, ctrl, std::move(text), 0, 0}; }
ROW_ACTION Show() { return {ROW_ACTION::POPUP_SHOW, EVNT_LIST_ALL, 0, {}, 0, 0}; }
ROW_ACTION Cap(EVNT_LIST l) { return {ROW_ACTION::CAP, l, 0, {}, 0, 0}; }
ROW_ACTION Insert(EVNT_LIST l, std::u16string time, DWORD_PTR data = 0) {
  return {ROW_ACTION::INSERT, l, 0, std::move(time), data, 0};
}
ROW_ACTION Text(EVNT_LIST l, int col, std::u16string t) { return {ROW_ACTION::SET_TEXT, l, col, std::move(t), 0, 0}; }
ROW_ACTION Data(EVNT_LIST l, DWORD_PTR d) { return {ROW_ACTION::SET_DATA, l, 0, {}, d, 0}; }
// The row is searched by `find` and then gets `data` as its new item data. Passes gives 0 or
// PASS_ROW_REFUSED there, so a marked row no longer carries the element's address and later marks
// pass it by.
ROW_ACTION Mark(DWORD_PTR find, int col, std::u16string t, DWORD_PTR data) {
  return {ROW_ACTION::MARK, EVNT_LIST_PASS, col, std::move(t), data, find};
}

// Handles three kinds of pass record: an unauthorised pass, a card presented, and a completion
// without a card. The first and last refer to the request stored earlier under the same serial
// number.
void Passes(const EVNT_MSG& m, const std::u16string& time, std::vector<ROW_ACTION>& a) {
  const HW_EVNT_DATA& r = m.Rec;
  C_LIST* list = PassRqstListOf(r.D_TYPE);
  if (!list || (!r.IS_PASS && !r.IS_NA_PASS)) return;
  if (r.IS_NA_PASS) {
    T_PASS_RQST* p = FindPassRqst(*list, r.SN);
    a.push_back(Popup(IDC_WARN_AP, m.AP));
    a.push_back(Popup(IDC_WARN_AO, m.AO));
    if (!p) return;
    // The card number comes from the stored request, not from the record being handled.
    a.push_back(Popup(IDC_WARN_CARD, U16(std::to_string(p->Rec.ID_CARD))));
    a.push_back(Popup(IDC_WARN_EVNT, TXT_EVNT_NA_PASS));
    a.push_back(Show());
    a.push_back(Mark(reinterpret_cast<DWORD_PTR>(p), 5, TXT_EVNT_REFUSED, PASS_ROW_REFUSED));
    return;
  }
  if (r.ID_CARD) {
    T_PASS_RQST* p = StorePassRqst(*list, r);
    if (!p) return;
    a.push_back(Insert(EVNT_LIST_PASS, time));
    a.push_back(Text(EVNT_LIST_PASS, 1, m.AP));
    a.push_back(Text(EVNT_LIST_PASS, 2, U16(std::to_string(r.ID_CARD))));
    if (r.IS_PASS == 6 || r.IS_PASS == 7) {
      // Kinds 6 and 7 are request and completion in one, so both columns are filled: 6 - 5 = 1
      // picks the entry texts, 7 - 5 = 2 the exit texts.
      a.push_back(Text(EVNT_LIST_PASS, 4, PassRqstTxt[r.IS_PASS - 5]));
      a.push_back(Text(EVNT_LIST_PASS, 5, PassDoneTxt[r.IS_PASS - 5]));
    } else if (r.IS_PASS == 1 || r.IS_PASS == 2) {
      a.push_back(Text(EVNT_LIST_PASS, 4, PassRqstTxt[r.IS_PASS]));
    }
    if (m.bHasName) a.push_back(Text(EVNT_LIST_PASS, 3, m.Name));
    // Must follow the insertion, as it applies to the record's row. The address links the row to
    // the stored request until a mark replaces it.
    a.push_back(Data(EVNT_LIST_PASS, reinterpret_cast<DWORD_PTR>(p)));
    a.push_back({ROW_ACTION::POST_RELOAD, EVNT_LIST_PASS, 0, {}, 1, 0});
    return;
  }
  // The direction is taken from the stored request: if that had IS_PASS 2, the row gets the exit
  // text. Only the row's item data is reset; the element stays in the list.
  if (T_PASS_RQST* p = FindPassRqst(*list, r.SN))
    a.push_back(Mark(reinterpret_cast<DWORD_PTR>(p), 5, PassDoneTxt[PassIndex(p->Rec.IS_PASS)], 0));
}

}  // namespace

const WCHAR* DoorStateTxt(BYTE state) { return kDoorState[state < 3 ? state : 0]; }

C_LIST* PassRqstListOf(BYTE devType) {
  switch (devType) {
    case 2: return &PassRqstList_QX;
    case 3: return &PassRqstList_PLX;
    case 4: return &PassRqstList_ZRG;
    case 5:
    case 6: return &PassRqstList_MRVT;
    default: return nullptr;
  }
}

T_PASS_RQST* FindPassRqst(C_LIST& list, DWORD sn) {
  for (LIST_ELEM* e = list.GetFirst(); e; e = e->pNE) {
    auto* p = static_cast<T_PASS_RQST*>(e);
    if (p->Rec.SN == sn) return p;
  }
  return nullptr;
}

T_PASS_RQST* StorePassRqst(C_LIST& list, const HW_EVNT_DATA& rec) {
  // A known serial number is overwritten in place. This keeps one element per device and leaves
  // its address unchanged, which matters because rows hold that address as item data.
  if (T_PASS_RQST* p = FindPassRqst(list, rec.SN)) {
    std::memcpy(&p->Rec, &rec, sizeof rec);
    return p;
  }
  T_PASS_RQST n;
  n.ZeroHead();
  std::memcpy(&n.Rec, &rec, sizeof rec);
  return static_cast<T_PASS_RQST*>(list.Add(&n, sizeof n));
}

void AppendDec(std::u16string& s, std::uint32_t v, int width, char16_t pad) {
  // Ten digits hold the largest 32-bit value, 4294967295.
  char16_t digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  // The digits were collected lowest first, so the padding goes out before they are written in
  // reverse: 75 at width 5 becomes "00075". A number longer than the width is not cut.
  for (int i = n; i < width; ++i) s += pad;
  while (n > 0) s += digits[--n];
}

// Formatted by hand: a day of the journal formats tens of thousands of these.
std::u16string EvntTimeTxt(std::int64_t t, bool* before2000) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  if (before2000) *before2000 = lt.tm_year + 1900 < 2000;
  std::u16string s;
  // The usual "dd.mm.yyyy hh:mm:ss" takes 19 characters, so one allocation is enough.
  s.reserve(20);
  const auto two = [&](int v, char16_t after) {
    AppendDec(s, static_cast<std::uint32_t>(v), 2);
    if (after) s += after;
  };
  two(lt.tm_mday, u'.');
  two(lt.tm_mon + 1, u'.');
  const int year = lt.tm_year + 1900;
  // AppendDec takes unsigned values, so the sign of a negative year is written separately.
  if (year < 0) s += u'-';
  AppendDec(s, static_cast<std::uint32_t>(year < 0 ? -year : year));
  s += u' ';
  two(lt.tm_hour, u':');
  two(lt.tm_min, u':');
  two(lt.tm_sec, 0);
  return s;
}

bool EvntBefore2000(std::int64_t t) {
  // A time of 0 falls in 1970, or in 1969 west of Greenwich, and gives true either way.
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm lt{};
  localtime_r(&tt, &lt);
  return lt.tm_year + 1900 < 2000;
}

EVNT_MSG MakeEvntMsg(const HW_EVNT_DATA& rec, std::int64_t now, PERSON_NAME_FN personName) {
  EVNT_MSG m;
  std::memcpy(&m.Rec, &rec, sizeof rec);
  m.Now = now;
  bool found = false;
  // The names are copied into the message's own strings while the lock is held, so the message
  // does not depend on the list after the release.
  AcquireSRWLockShared(&DevInfoLock);
  for (LIST_ELEM* e = DevInfoList.GetFirst(); e; e = e->pNE) {
    const auto* d = static_cast<const T_DEV_INFO*>(e);
    // Both the identifier and the device type must match.
    if (d->iE == rec.ID_DEV && d->EDT == rec.D_TYPE) {
      m.AP = d->NAME;
      if (d->pAO_NAME) {
        m.AO = d->pAO_NAME;
        m.bHasAO = true;
      }
      found = true;
      break;
    }
  }
  ReleaseSRWLockShared(&DevInfoLock);
  if (!found) {
    m.AP = DevTypeNames[rec.D_TYPE < 9 ? rec.D_TYPE : 0];
    m.bUnknown = true;
  }
  Texts(m);
  const HW_EVNT_DATA& r = m.Rec;
  // Runs after the device lock is released, so the name lookup does not hold it up. The conditions
  // follow the branch of Passes that writes the name column; for other records the lookup would be
  // wasted.
  if (!m.bDrop && personName && r.ID_CARD && r.IS_PASS && !r.IS_NA_PASS && PassRqstListOf(r.D_TYPE))
    m.bHasName = personName(r.ID_CARD, &m.Name);
  return m;
}

std::vector<ROW_ACTION> EvntRowActions(const EVNT_MSG& m, const EVNT_COLORS& clr) {
  std::vector<ROW_ACTION> a;
  if (m.bDrop) return a;
  const HW_EVNT_DATA& r = m.Rec;
  if (r.IS_NO_REPLY || r.IS_HW_STATE || r.IS_DB_ERR) {
    a.push_back(Popup(IDC_WARN_AP, m.AP));
    a.push_back(Popup(IDC_WARN_AO, m.AO));
    a.push_back(Popup(IDC_WARN_EVNT, m.Evnt));
    a.push_back(Show());
  }
  // The caps come before the insertions, so each list is cut back before it grows again.
  for (EVNT_LIST l : {EVNT_LIST_ALL, EVNT_LIST_PASS, EVNT_LIST_STATE}) a.push_back(Cap(l));
  const std::u16string sn = U16(ms_format("%010u", r.SN));
  auto columns = [&](EVNT_LIST l) {
    if (r.ID_CARD) a.push_back(Text(l, 3, U16(std::to_string(r.ID_CARD))));
    if (m.bHasEvnt) a.push_back(Text(l, 4, m.Evnt));
    if (m.bHasGroup) a.push_back(Text(l, 5, m.Group));
    a.push_back(Text(l, 1, sn));
    a.push_back(Text(l, 2, m.AP));
  };
  if (r.IS_NO_REPLY) {
    // A missing reply is shown at its arrival time, whereas the other rows use the record's own
    // time.
    const std::u16string now = EvntTimeTxt(m.Now);
    for (EVNT_LIST l : {EVNT_LIST_ALL, EVNT_LIST_STATE}) {
      a.push_back(Insert(l, now, l == EVNT_LIST_ALL ? clr.HwErr : 0));
      a.push_back(Text(l, 4, m.Evnt));
      a.push_back(Text(l, 5, m.Group));
      a.push_back(Text(l, 1, sn));
      a.push_back(Text(l, 2, m.AP));
    }
    return a;
  }
  const std::u16string time = EvntTimeTxt(r.T);
  // The row must exist before any data or text step for it. The colour steps below overwrite one
  // another, so the last one wins: a date before 2000 takes precedence over an unauthorised pass,
  // and that over a hardware state.
  a.push_back(Insert(EVNT_LIST_ALL, time));
  if (r.IS_HW_STATE) {
    a.push_back(Data(EVNT_LIST_ALL, clr.HwErr));
    a.push_back(Insert(EVNT_LIST_STATE, time));
  }
  if (r.IS_NA_PASS) a.push_back(Data(EVNT_LIST_ALL, clr.NaPass));
  Passes(m, time, a);
  if (EvntBefore2000(r.T)) a.push_back(Data(EVNT_LIST_ALL, clr.HwErr1));
  columns(EVNT_LIST_ALL);
  if (r.IS_HW_STATE) columns(EVNT_LIST_STATE);
  if (r.IS_DB_ERR) a.push_back(Insert(EVNT_LIST_ALL, TXT_EVNT_DB_ERR));
  return a;
}
